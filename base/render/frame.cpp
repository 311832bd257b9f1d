/*
 * Views and drawings are queued as records in one fixed list and painted together at the end of
 * the frame. AddView, DrawGeometry and EndView fill records and the matrix pool. EndFrame then
 * runs PaintDrawList, which sorts the records by layer, band and texture, walks them on the
 * Direct3D device and presents the result. Views may not nest, and each must be closed before
 * EndFrame. The background picture at the end is queued through the same list as a textured quad
 * in screen coordinates.
 */
#include "base/render/frame.hpp"

#include "base/_bitmap.hpp"
#include "base/render/immediate.hpp"
#include "base/render/material.hpp"
#include "base/media/sound.hpp"
#include "base/render/texture.hpp"
#include "base/_start.hpp"
#include "compat/win32/clock.hpp"

namespace {

sDrawList gList;

sInt MaterialLayer(GSMultiMtrl* m) { return m->Layer; }
sObject* MaterialTexture0(GSMultiMtrl* m) { return m->Tex[0]; }
sBool TargetHasTexture(sTexture* t) { return t->Texture != nullptr; }
IDirect3DTexture9* TargetTexture(sTexture* t) { return t->Texture; }
sU32 PathMask() { return sDX.MaterialPathMask; }

// Open view (between AddView and EndView).
sBool gViewOpen = false;
// AddView has already written the record when a caller gets at this copy through
// GetCurrentViewMatrix, so changes made here do not reach the queued view.
sViewParams gViewCopy;
sU32 gViewClearFlags = 0;
// Written twice: by AddView while recording, so that billboards can face the camera, and again by
// BeginView, so that code called during painting sees the camera of the view being painted.
sMatrix gCameraMatrix = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};

// Execution state.
sMatrix gViewMatrix, gProjection, gViewProj, gScreen;
// -1 means that no transforms of the current view are on the device yet. Each view start sets it,
// because the view and projection have changed even if the mode has not.
sInt gMatrixMode = -1;
sU32 gLight = 0;
sDrawRecord* gDrawing = nullptr;
// A view whose viewport is empty returns before BeginScene, so its end record must not call
// EndScene.
sBool gSceneOpen = false;
sInt gLastPixelRect[4] = {};
sU32 gNewDelBase = 0;
// 0 swap chain's, 1 large, 2 none; -1 until the first view of a frame sets it (a device reset between frames
// binds the swap chain's surface again).
sInt gDepthChoice = -1;

D3DMATRIX ToD3D(const sMatrix& m) {
  D3DMATRIX d;
  for (sInt r = 0; r < 4; r++)
    for (sInt c = 0; c < 4; c++) d.m[r][c] = m.m[r][c];
  return d;
}

void SetTransform(D3DTRANSFORMSTATETYPE t, const sMatrix& m) {
  D3DMATRIX d = ToD3D(m);
  sGEOCHECK(sDX.Device->SetTransform(t, &d));
}

// Transposed matrix into four vertex-shader constants.
void SetConstants(UINT reg, const sMatrix& m) {
  // Transposing puts one column of the matrix in each register, so a shader can form each output
  // component as a single dot product with the row vector.
  sMatrix t;
  t.Transpose(m);
  sGEOCHECK(sDX.Device->SetVertexShaderConstantF(reg, &t.m[0][0], 4));
}

// Render states take a 32-bit integer, so the fog distances travel as the float's bit pattern, not
// as a converted number.
sU32 FloatBits(sF32 f) {
  sU32 u;
  sMemCopy(&u, &f, 4);
  return u;
}

}  // namespace

sDrawList& sDL = gList;
sFrameHooks sFrameLink = {MaterialLayer, MaterialTexture0, SetMaterial, TargetHasTexture, TargetTexture, PathMask};
sFrameStats sStatsCurrent, sStatsPrevious;

// ---- records ----

sDrawRecord* AllocDrawRecord(sInt matrixSlots) {
  // Both limits are hard stops. The pool test is strict, so a request that would fill the pool to
  // its last slot is refused too.
  sVERIFY(gList.Count < sDRAWRECORD_MAX);
  sVERIFY(matrixSlots >= 0 && gList.PoolUsed + matrixSlots < sMATRIXPOOL_SIZE);
  sDrawRecord* r = &gList.Records[gList.Count++];
  *r = {};
  r->Layer = gList.Layer;
  r->Kind = sDR_GEOMETRY;
  // With a matrix the record starts in mode 1, world space seen through the view; without one it
  // starts in mode 2, screen coordinates.
  r->MatrixMode = matrixSlots > 0 ? 1 : 2;
  r->MatrixSlots = sU32(matrixSlots);
  if (matrixSlots) {
    r->Matrix = &gList.Pool[gList.PoolUsed];
    gList.PoolUsed += matrixSlots;
  }
  return r;
}

// The world matrix is copied, so it may be a temporary. Geometry and material are kept as plain
// pointers without taking a reference here, so both must live until the list has been painted. A
// matrixMode of 0xFF keeps the mode AllocDrawRecord chose.
void DrawGeometry(sGeometry* geo, GSMultiMtrl* material, const sMatrix* world, sU32 matrixMode) {
  sDrawRecord* r = AllocDrawRecord(world ? 1 : 0);
  r->Geometry = geo;
  r->Material = material;
  if (world) *r->Matrix = *world;
  if (matrixMode != 0xFF) r->MatrixMode = sU8(matrixMode);
}

void AddRectRecord(sTexture* target, const sF32* rect) {
  sDrawRecord* r = AllocDrawRecord(1);
  r->Kind = sDR_COPYTOTARGET;
  // The copy belongs to the pass just finished: after sEndPassView closes a pass on layer 3 the
  // current layer is 4, and the record goes back to layer 3, where its band places it behind the
  // view's end.
  r->Layer = sU8(gList.Layer - 1);
  r->Target = target;
  sMemSet(r->Matrix, 0, sizeof(sMatrix));
  // The four fractions of the rectangle occupy the first matrix row; CopyToTarget reads them back
  // from there.
  sMemCopy(r->Matrix, rect, 16);
}

void AddFullScreenRect(sTexture* target) {
  const sF32 full[4] = {0.0f, 0.0f, 1.0f, 1.0f};
  AddRectRecord(target, full);
}

sBool AddView(const sViewParams& p, sTexture* target, const sInt* pixelRect, sBool aspect) {
  sVERIFY(!gViewOpen);
  sVERIFY(!target || sFrameLink.TargetHasTexture(target));
  sVERIFY(p.Viewport[0] < p.Viewport[2] && p.Viewport[1] < p.Viewport[3]);
  if (pixelRect) sVERIFY(pixelRect[2] > pixelRect[0] && pixelRect[3] > pixelRect[1]);
  gViewCopy = p;
  gViewOpen = true;
  gViewClearFlags = p.ClearFlags;
  // The three slots hold no matrices: they are raw storage for one sViewRecord, which BeginView
  // copies out again. The structure must not outgrow them.
  sDrawRecord* r = AllocDrawRecord(3);
  r->Kind = sDR_VIEWBEGIN;
  r->Target = target;
  r->User2 = p.ClearFlags;
  sViewRecord v = {};
  v.Camera.FromRotPos(p.Rot, p.Pos);
  v.Far = p.Far;
  v.Near = p.Near;
  v.ClearColor = p.ClearColor;
  v.ZoomX = p.ZoomX;
  v.ZoomY = p.ZoomY;
  // The aspect correction for a texture target has to happen here, since BeginView corrects only
  // views on the back buffer. With an aspect of 16:9, ZoomX is multiplied by 0.75 and ZoomY by
  // 1.3333.
  if (target && aspect) {
    v.ZoomX = p.ZoomX / sGetAspect() * 1.3333334f;
    v.ZoomY = p.ZoomY * 1.3333334f;
  }
  v.FogColor = p.FogColor;
  // A fog end of 0 is how the record says that fog is off; BeginView tests for a value above 0.
  v.FogEnd = p.Fog ? p.FogEnd : 0.0f;
  v.FogStart = p.Fog ? p.FogStart : 0.0f;
  for (sInt i = 0; i < 4; i++) {
    v.Viewport[i] = p.Viewport[i];
    v.PixelRect[i] = pixelRect ? pixelRect[i] : 0;
  }
  v.Ortho = p.Ortho;
  sMemSet(r->Matrix, 0, 3 * sizeof(sMatrix));
  sMemCopy(r->Matrix, &v, sizeof(v));
  gCameraMatrix = v.Camera;
  return true;
}

void EndView() {
  sVERIFY(gViewOpen);
  sDrawRecord* r = AllocDrawRecord(1);
  r->Kind = sDR_VIEWEND;
  r->User2 = gViewClearFlags;
  gViewOpen = false;
}

// An empty view is enough, because the clear is done when the view begins and not by anything
// drawn in it.
void AddClearView(sTexture* target, sU32 color, sU32 flags) {
  sViewParams p;
  p.Init();
  p.ClearColor = color;
  p.ClearFlags = flags;
  AddView(p, target, nullptr, false);
  EndView();
}

// Within a layer all view starts sort to the front and all view ends to the back, so two views on
// one layer would get mixed up. The layer is therefore raised until no queued view uses it: with
// views on layers 0 and 1, the pass gets layer 2.
sBool sAddPassView(const sViewParams& params, sTexture* target) {
  auto taken = [](sU8 layer) {
    for (sInt i = 0; i < gList.Count; i++)
      if (gList.Records[i].Kind == sDR_VIEWBEGIN && gList.Records[i].Layer == layer) return true;
    return false;
  };
  while (taken(gList.Layer)) {
    sVERIFY(gList.Layer < 255);
    gList.Layer++;
  }
  return AddView(params, target, nullptr, false);
}

void sEndPassView() {
  EndView();
  sVERIFY(gList.Layer < 255);
  // Moving on makes later records sort behind this pass and lets AddRectRecord find the pass one
  // layer below. The limit of 255 comes from the eight bits the layer has in the sort key.
  gList.Layer++;
}

sViewParams* GetCurrentViewMatrix() {
  sVERIFY(gViewOpen);
  return &gViewCopy;
}

sBool sViewIsOpen() { return gViewOpen; }

void GetViewMatrix(sMatrix& out, sInt mode) {
  if (mode == 0) {
    out = gCameraMatrix;
  } else {
    // World times view exists only while a record with a matrix is being painted, for example
    // inside its callback.
    sVERIFY(mode == 1 && gDrawing && gDrawing->Matrix);
    out.Mul(*gDrawing->Matrix, gViewMatrix);
  }
}

// The camera's first two axes span the quads, which makes them parallel to the picture plane. The
// camera is the one of the latest AddView, so that call must come first.
void AddFacingBillboards(sGeometry* geo, const sBillboardVertex* items, sInt n) {
  const sF32 uv[4] = {0.0f, 0.0f, 1.0f, 1.0f};
  geo->AddBillboardsAxes(items, n, uv, gCameraMatrix.GetRow(0), gCameraMatrix.GetRow(1));
}

// ---- sort ----

void sRadixSortRecords(sDrawRecord** out, sDrawRecord* records, sInt count) {
  // Static because of its size, which makes the sort non-reentrant.
  static sDrawRecord* scratch[sDRAWRECORD_MAX];
  // Four passes between out and scratch end in out.
  sDrawRecord** src = out;
  sDrawRecord** dst = scratch;
  for (sInt i = 0; i < count; i++) out[i] = &records[i];
  // Each pass orders by one byte, lowest first, and keeps the order of equal bytes. The later
  // passes rely on that, and it also means that records with equal keys are painted in the order
  // they were queued.
  for (sInt pass = 0; pass < 4; pass++) {
    sInt shift = pass * 8;
    sInt start[256] = {};
    for (sInt i = 0; i < count; i++) start[(src[i]->SortKey >> shift) & 0xFF]++;
    sInt pos = 0;
    // Turns counts into first positions: counts of 2, 0 and 3 become 0, 2 and 2.
    for (sInt b = 0; b < 256; b++) {
      sInt n = start[b];
      start[b] = pos;
      pos += n;
    }
    sVERIFY(pos == count);  // every record placed
    for (sInt i = 0; i < count; i++) dst[start[(src[i]->SortKey >> shift) & 0xFF]++] = src[i];
    sDrawRecord** t = src;
    src = dst;
    dst = t;
  }
}

void sSortDrawList() {
  sInt n = gList.Count;
  if (n == 0) return;
  auto texture0 = [](const sDrawRecord& r) -> sObject* {
    return r.Material && sFrameLink.MaterialTexture0 ? sFrameLink.MaterialTexture0(r.Material) : nullptr;
  };
  // SaveIndex is a scratch field on the object and may still hold a number from an earlier sort,
  // so it is cleared for every texture before numbering begins.
  for (sInt i = 0; i < n; i++)
    if (sObject* t = texture0(gList.Records[i])) t->SaveIndex = -1;
  sInt textures = 0;
  for (sInt i = 0; i < n; i++) {
    sDrawRecord& r = gList.Records[sInt(i)];
    sU32 band, low = 0;
    // Bands 0 and 255 are kept for the view's edges. Within them a low word of 1 puts a copy to
    // the back buffer just after the view begins, under its drawings, and a copy to a target just
    // after the view ends.
    switch (r.Kind) {
      case sDR_VIEWBEGIN:
        band = 0;
        break;
      case sDR_VIEWEND:
        band = 255;
        break;
      case sDR_COPYTOTARGET:
        band = 255, low = 1;
        break;
      case sDR_COPYTOBACK:
        band = 0, low = 1;
        break;
      default: {
        if (r.Kind == sDR_GEOMETRY) sVERIFY(r.Material);
        // Clamping to 1..254 keeps a drawing between its view's start and end whatever its
        // priority and bias; a sum of 300 becomes 254.
        sInt b = sInt(r.Priority) + 1 + (r.Material && sFrameLink.MaterialBias ? sFrameLink.MaterialBias(r.Material) : 0);
        band = sU32(b < 1 ? 1 : b > 254 ? 254 : b);
      }
    }
    if (sObject* t = texture0(r)) {
      // Textures are numbered from 1 in order of first appearance, leaving 0 for records without
      // one. Equal numbers bring drawings with the same texture together and save texture changes.
      if (t->SaveIndex < 0) t->SaveIndex = ++textures;
      low |= sU32(t->SaveIndex) & 0xFFFF;
    }
    // Layer 2, priority 0, no bias and the third texture give 0x02010003.
    r.SortKey = (sU32(r.Layer) << 24) | (band << 16) | low;
  }
  sRadixSortRecords(gList.Sorted, gList.Records, n);
}

// ---- statistics ----

void TimingMarker(sU32 color) {
  sU32& n = sStatsCurrent.Words[sST_MARKERCOUNT];
  if (n >= sSTAT_MARKERS) return;
  sStatsCurrent.Words[sST_MARKERCOLORS + n] = color;
  sStatsCurrent.Words[sST_MARKERTIMES + n] = timeGetTime();
  n++;
}

void CountFrameStep() { sStatsCurrent.Words[sST_TICKS]++; }

// Event counts come from the last finished frame, as the current block is still filling, while
// memory and buffer figures are read live. The subtraction of ADDTRI below works on the caller's
// copy, so repeated calls do not subtract twice.
void CopyFrameStats(sFrameStats* out) {
  *out = sStatsPrevious;
  sU32* w = out->Words;
  sInt entries = 0;
  for (sInt i = 0; i < sBuffers.Count; i++)
    if (sBuffers.Entries[i]->VB || sBuffers.Entries[i]->IB) entries++;
  w[sST_CREATEVB] = sU32(sGeoStats.Buffers);
  w[sST_MEMUSED] = 0;
  w[sST_TEXUSED] = sU32(sRenderStats.TexMemory);
  w[sST_DYNVBMEM] = sU32(sGeoStats.DynVBMem);
  w[sST_STATVBMEM] = sU32(sGeoStats.StatVBMem);
  w[sST_CONST1] = 134217728;
  w[sST_CONST2] = 33554432;
  w[sST_DYNTRI] -= w[sST_ADDTRI];
  w[sST_ENTRIES] = sU32(entries);
}

namespace {
// Moves the geometry counters of the frame into the current block.
void CollectFrameCounters() {
  sU32* w = sStatsCurrent.Words;
  w[sST_LOCKSTAT] += sGeoStats.LockStat;
  w[sST_LOCKDYN] += sGeoStats.LockDyn;
  w[sST_PAINTSTAT] += sGeoStats.PaintStat;
  w[sST_PAINTDYN] += sGeoStats.PaintDyn;
  w[sST_STATTRI] += sGeoStats.StatTri;
  w[sST_DYNTRI] += sGeoStats.DynTri;
  w[sST_LINES] += sGeoStats.LinesPoints;
  w[sST_ADDTRI] += sImm.AddTri;
  w[sST_NEWDEL] += sNewDelCount - gNewDelBase;
  w[sST_SETMATERIAL] += sMtrlStats.SetMaterial;
  w[sST_SETSTATES] += sMtrlStats.SetStates;
  w[sST_SETOTHER] += sMtrlStats.Transform + sMtrlStats.DeviceMaterial;
  w[sST_SETTEXTURE] += sRenderStats.SetTexture;
  w[sST_CREATETEX] += sRenderStats.CreateTex;
  w[sST_UPDATETEX] += sRenderStats.UpdateTex;
  sMtrlStats = {};
  sRenderStats.SetTexture = sRenderStats.CreateTex = sRenderStats.UpdateTex = 0;
  gNewDelBase = sNewDelCount;
  sGeoStats.LockStat = sGeoStats.LockDyn = sGeoStats.PaintStat = sGeoStats.PaintDyn = 0;
  sGeoStats.StatTri = sGeoStats.DynTri = sGeoStats.LinesPoints = 0;
  sImm.AddTri = 0;
}
}  // namespace

// ---- execution ----

sBool BeginView(sDrawRecord* rec) {
  IDirect3DDevice9* dev = sDX.Device;
  sStatsCurrent.Words[sST_BEGINVIEW]++;
  sViewRecord v;
  sMemCopy(&v, rec->Matrix, sizeof(v));

  // A windowed resize: the device takes the requested size before the view draws anything.
  sShellState& shell = sShellVars;
  if (shell.ReqWidth > 0 && shell.ReqHeight > 0 &&
      (shell.ReqWidth != shell.DevWidth || shell.ReqHeight != shell.DevHeight)) {
    sLog("resize %d %d -> %d %d\n", shell.DevWidth, shell.DevHeight, shell.ReqWidth, shell.ReqHeight);
    shell.DevWidth = shell.ReqWidth;
    shell.DevHeight = shell.ReqHeight;
    CreateDevice(false, shell.ReqWidth, shell.ReqHeight);
    // The reset has bound the swap chain's depth surface, so the remembered choice no longer holds
    // and the code below must set it again.
    gDepthChoice = -1;
    dev = sDX.Device;
  }

  // Render target and the size of the drawable area.
  IDirect3DSurface9* surface = nullptr;
  IDirect3DTexture9* tex = rec->Target && sFrameLink.TargetTexture ? sFrameLink.TargetTexture(rec->Target) : nullptr;
  if (tex)
    sGEOCHECK(tex->GetSurfaceLevel(0, &surface));
  else
    sGEOCHECK(dev->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &surface));
  sGEOCHECK(dev->SetRenderTarget(0, surface));
  D3DSURFACE_DESC desc;
  sGEOCHECK(surface->GetDesc(&desc));
  // Both getters add a reference. The device holds its own while the surface is bound, and a
  // reference left over here would make a later device reset fail.
  surface->Release();
  // Depth surface for targets bigger than the screen: none for unclamped targets (which may be bigger than
  // the large one as well), else the large one.
  sInt depth = 0;
  // Direct3D wants a depth surface at least as large as the target in both directions. A clamped
  // 1024 x 512 target on an 800 x 600 device is too wide for the screen's surface and takes the
  // large one.
  if (tex && (sInt(desc.Width) > shell.DevWidth || sInt(desc.Height) > shell.DevHeight)) {
    if (rec->Target->RTFlags & sRTF_NOCLAMP) depth = 2;
    else if (sDX.LargeZ) depth = 1;
  }
  if (depth != gDepthChoice) {
    IDirect3DSurface9* z = depth == 0 ? sDX.PrimaryZ : depth == 1 ? sDX.LargeZ : nullptr;
    sGEOCHECK(dev->SetDepthStencilSurface(z));
    gDepthChoice = depth;
  }
  sBool rect = v.PixelRect[2] > v.PixelRect[0] && v.PixelRect[3] > v.PixelRect[1];
  sInt ax = 0, ay = 0, aw = sInt(desc.Width), ah = sInt(desc.Height);
  // A pixel rectangle narrows only views on the back buffer; a texture target is used whole.
  if (rect && !tex) {
    ax = v.PixelRect[0], ay = v.PixelRect[1];
    aw = v.PixelRect[2] - v.PixelRect[0], ah = v.PixelRect[3] - v.PixelRect[1];
  }
  // PaintDrawList presents this rectangle, so the last view painted in the frame decides which
  // part of the window is updated.
  for (sInt i = 0; i < 4; i++) gLastPixelRect[i] = v.PixelRect[i];

  // Viewport: the normalised rectangle times the area, clipped to it.
  sInt x0 = sInt(v.Viewport[0] * sF32(aw)), y0 = sInt(v.Viewport[1] * sF32(ah));
  // The size is added to the unclipped corner, and clipping follows. A viewport from -0.5 to 0.5
  // on a width of 640 gives -320 to 320, which is cut to 0 to 320.
  sInt x1 = x0 + sInt((v.Viewport[2] - v.Viewport[0]) * sF32(aw));
  sInt y1 = y0 + sInt((v.Viewport[3] - v.Viewport[1]) * sF32(ah));
  if (x1 <= 0 || y1 <= 0) return false;
  x0 = x0 < 0 ? 0 : x0, y0 = y0 < 0 ? 0 : y0;
  x1 = x1 > aw ? aw : x1, y1 = y1 > ah ? ah : y1;
  if (x1 <= x0 || y1 <= y0) return false;
  D3DVIEWPORT9 vp = {DWORD(ax + x0), DWORD(ay + y0), DWORD(x1 - x0), DWORD(y1 - y0), 0.0f, 1.0f};
  sGEOCHECK(dev->SetViewport(&vp));

  // Without a depth surface there is no depth to clear (the device would refuse the whole clear).
  DWORD clear = (rec->User2 & 1 ? D3DCLEAR_TARGET : 0) | (rec->User2 & 2 && depth != 2 ? D3DCLEAR_ZBUFFER : 0);
  if (clear) sGEOCHECK(dev->Clear(0, nullptr, clear, v.ClearColor, 1.0f, 0));
  sGEOCHECK(dev->BeginScene());
  gSceneOpen = true;

  // View matrix: the camera's inverse with the x axis mirrored.
  gCameraMatrix = v.Camera;
  gViewMatrix.InvertRigid(v.Camera);
  for (sInt r = 0; r < 4; r++) gViewMatrix.m[r][0] = -gViewMatrix.m[r][0];

  sF32 zx = v.ZoomX, zy = v.ZoomY;
  // Without a rectangle the screen's aspect corrects both zooms; with one, its own proportions do:
  // 400 x 200 pixels and a ZoomY of 1 give zy = 2. Texture targets use the recorded zooms as they
  // are.
  if (!tex) {
    if (!rect) {
      zx = v.ZoomX / sGetAspect() * (4.0f / 3.0f);
      zy = v.ZoomY * (4.0f / 3.0f);
    } else {
      zy = sF32(aw) * v.ZoomY / sF32(ah);
    }
  }
  if (zx == 0.0f || zy == 0.0f) zx = zy = 1.0f;
  sF32 n = v.Near, f = v.Far;
  sMemSet(&gProjection, 0, sizeof(gProjection));
  if (!v.Ortho) {
    gProjection.m[0][0] = zx;
    gProjection.m[1][1] = zy;
    // Maps near to depth 0 and far to 1 after division by z. With near 1 and far 101 the terms are
    // 1.01 and -1.01: z = 1 gives 0, and z = 101 gives 101 / 101 = 1. Near and far must differ.
    gProjection.m[2][2] = f / (f - n);
    gProjection.m[3][2] = -n * f / (f - n);
    gProjection.m[2][3] = 1.0f;
  } else {
    // At zoom 1, 500 units on either side of the centre fill the viewport.
    gProjection.m[0][0] = zx * 0.002f;
    gProjection.m[1][1] = zy * 0.002f;
    gProjection.m[2][2] = 2.0f / (f - n);
    gProjection.m[3][3] = 1.0f;
  }
  gViewProj.Mul(gViewMatrix, gProjection);
  gScreen.Identity();
  // Takes pixels counted from the viewport's top left corner to clip space. At a width of 640, x =
  // 0, 320 and 640 become -1, 0 and 1; y is negated because pixels count downwards.
  gScreen.m[0][0] = 2.0f / sF32(vp.Width);
  gScreen.m[1][1] = -2.0f / sF32(vp.Height);
  gScreen.m[3][0] = -1.0f;
  gScreen.m[3][1] = 1.0f;

  // Fog, linear per vertex.
  SetCachedState(D3DRS_FOGCOLOR, v.FogColor);
  sBool fog = v.FogEnd > 0.0f;
  sMtrlFrame.FogOn = fog;
  sMtrlFrame.FogColor = v.FogColor;
  sMtrlFrame.View = gViewMatrix;
  sMtrlFrame.ViewProj = gViewProj;
  SetCachedState(D3DRS_FOGENABLE, fog ? 1 : 0);
  // With fog off, both distances lie beyond the far plane (1500 and 2000 for a far plane of 1000),
  // so nothing in view would be fogged even if the state were enabled.
  SetCachedState(D3DRS_FOGSTART, FloatBits(fog ? v.FogStart : 1.5f * f));
  SetCachedState(D3DRS_FOGEND, FloatBits(fog ? v.FogEnd : 2.0f * f));
  SetCachedState(D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR);
  return true;
}

namespace {

void SetMatrixMode(sDrawRecord* r) {
  sU32 mask = sFrameLink.MaterialPathMask();
  // The test for -1 is needed because -1 & 15 would give 15 and look like a real mode.
  sInt low = r->MatrixMode & 15, prev = gMatrixMode < 0 ? -1 : (gMatrixMode & 15);
  if (low == 1) {
    sVERIFY(r->Matrix);
    sMtrlFrame.World = *r->Matrix;
    if (mask & 3) {
      // View and projection stay the same for a whole view, so they are sent only on entering mode
      // 1; the world matrix differs per record and is sent each time.
      if (prev != 1) {
        SetTransform(D3DTS_VIEW, gViewMatrix);
        SetTransform(D3DTS_PROJECTION, gProjection);
      }
      SetTransform(D3DTS_WORLD, *r->Matrix);
    }
    if (mask & 4) {
      sMatrix wvp, wv;
      wvp.Mul(*r->Matrix, gViewProj);
      wv.Mul(*r->Matrix, gViewMatrix);
      SetConstants(0, wvp);
      SetConstants(4, wv);
    }
  } else if (low == 2 && prev != 2) {
    sMatrix id;
    id.Identity();
    if (mask & 3) {
      SetTransform(D3DTS_WORLD, id);
      SetTransform(D3DTS_VIEW, id);
      SetTransform(D3DTS_PROJECTION, gScreen);
    }
    if (mask & 4) {
      SetConstants(0, gScreen);
      SetConstants(4, id);
    }
  }
  gMatrixMode = r->MatrixMode;
}

void CopyToTarget(sDrawRecord* r) {
  IDirect3DDevice9* dev = sDX.Device;
  IDirect3DTexture9* tex = sFrameLink.TargetTexture ? sFrameLink.TargetTexture(r->Target) : nullptr;
  if (!tex) return;
  IDirect3DSurface9* dst = nullptr;
  IDirect3DSurface9* back = nullptr;
  sGEOCHECK(tex->GetSurfaceLevel(0, &dst));
  sGEOCHECK(dev->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back));
  D3DSURFACE_DESC d;
  back->GetDesc(&d);
  const sF32* n = &r->Matrix->m[0][0];
  // The fractions scale with the back buffer: 0.5 on a width of 800 is pixel 400. If the stretch
  // fails the target is filled with opaque black, so it does not keep an old picture.
  RECT src = {LONG(n[0] * sF32(d.Width)), LONG(n[1] * sF32(d.Height)), LONG(n[2] * sF32(d.Width)),
              LONG(n[3] * sF32(d.Height))};
  if (FAILED(dev->StretchRect(back, &src, dst, nullptr, D3DTEXF_LINEAR))) dev->ColorFill(dst, nullptr, 0xFF000000);
  back->Release();
  dst->Release();
}

void CopyToBack(sDrawRecord* r) {
  IDirect3DDevice9* dev = sDX.Device;
  IDirect3DSurface9* back = nullptr;
  sGEOCHECK(dev->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back));
  IDirect3DSurface9* src = r->Target ? r->Target->Surface : nullptr;
  if (!src || FAILED(dev->StretchRect(src, nullptr, back, nullptr, D3DTEXF_NONE)))
    dev->ColorFill(back, nullptr, 0xFF000000);
  back->Release();
}

// Keeps the processor at most two frames ahead: locking the surface filled two frames ago waits for it.
void LimitLatency() {
  if (sDX.BlocksMissing || !sDX.Block[0]) return;
  IDirect3DDevice9* dev = sDX.Device;
  dev->ColorFill(sDX.Block[sDX.BlockIndex], nullptr, 0xFF002050);
  // Moves to the oldest of the three surfaces. Counting from frame 0, frame 5 fills surface 2 and
  // then locks surface 0, which frame 3 filled.
  sDX.BlockIndex = (sDX.BlockIndex + 1) % sDXBLOCK_COUNT;
  D3DLOCKED_RECT lr;
  IDirect3DSurface9* next = sDX.Block[sDX.BlockIndex];
  if (SUCCEEDED(next->LockRect(&lr, nullptr, D3DLOCK_READONLY))) next->UnlockRect();
}

}  // namespace

void PaintDrawList() {
  IDirect3DDevice9* dev = sDX.Device;
  if (gList.Count > 0) {
    sSortDrawList();
    // The caches may disagree with the device after work done between frames, so each list starts
    // from a known state, which the variables below mirror.
    sForgetVertexFormat();
    sResetMaterialState();
    sGEOCHECK(dev->SetVertexShader(nullptr));
    sGEOCHECK(dev->SetPixelShader(nullptr));
    D3DMATERIAL9 m = {{1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {0, 0, 0, 0}, 0.0f};
    sGEOCHECK(dev->SetMaterial(&m));
    sMtrl.MaterialColors = false;
    ApplyLightPreset(0);
    gLight = sLIGHT_PRESET;
    sGEOCHECK(dev->SetFVF(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1));
    gMatrixMode = -1;
    gDepthChoice = -1;
    sBool skip = false;  // inside a view that draws nothing
    for (sInt i = 0; i < gList.Count; i++) {
      sDrawRecord* r = gList.Sorted[i];
      gDrawing = r;
      if (r->Kind == sDR_VIEWBEGIN) {
        skip = !BeginView(r);
        gMatrixMode = -1;
        continue;
      }
      if (r->Kind == sDR_VIEWEND) {
        if (gSceneOpen) sGEOCHECK(dev->EndScene());
        gSceneOpen = false;
        skip = false;
        continue;
      }
      if (skip) continue;
      SetMatrixMode(r);
      if (r->Light != gLight) {
        if (r->Light & sLIGHT_PRESET)
          ApplyLightPreset(sInt(r->Light - sLIGHT_PRESET));
        else
          EnableLights(r->Light);
        gLight = r->Light;
      }
      // Comes after SetMatrixMode, so sMtrlFrame.World already belongs to this record.
      if (r->Material && sFrameLink.SetMaterial) sFrameLink.SetMaterial(r->Material);
      switch (r->Kind) {
        case sDR_GEOMETRY:
          sVERIFY(!r->Callback && r->Geometry);
          r->Geometry->Paint();
          break;
        case sDR_CALLBACK:
          sVERIFY(r->Callback);
          r->Callback(r);
          break;
        case sDR_COPYTOTARGET:
          CopyToTarget(r);
          break;
        case sDR_COPYTOBACK:
          CopyToBack(r);
          break;
        default:
          break;
      }
    }
    gDrawing = nullptr;
  }
  // From here on the records and matrix slots are handed out again, so no pointer from
  // AllocDrawRecord may be kept past this point.
  gList.Count = 0;
  gList.PoolUsed = 0;

  LimitLatency();
  if (sSound) sSound->Signal();
  const RECT* rect = nullptr;
  RECT pr = {gLastPixelRect[0], gLastPixelRect[1], gLastPixelRect[2], gLastPixelRect[3]};
  // The same rectangle serves as source and destination, so the picture stays in place.
  // Full-screen mode and views without a rectangle present everything.
  if (!(WindowFlags & sWF_FULLSCREEN) && pr.right > pr.left && pr.bottom > pr.top) rect = &pr;
  if (dev->Present(rect, rect, nullptr, nullptr) == D3DERR_DEVICELOST) {
    DeviceLostState = 1;
    sLog("*** Device Lost\n");
  }
  // Must wait until the list is painted, because the queued records still draw from vertices
  // written during recording.
  sRewindDynamicBuffers();
  ++sDX.FrameCounter;
}

void EndFrame() {
  sVERIFY(!gViewOpen);
  PaintDrawList();
  TimingMarker(0xFFFF0000);
  CollectFrameCounters();
  sStatsPrevious = sStatsCurrent;
  sMemSet(&sStatsCurrent, 0, sizeof(sStatsCurrent));
  // Has to follow the clearing, which would wipe it out. The red marker above closes the finished
  // block and this one opens the next.
  TimingMarker(0xFF00FF00);
  gList.Layer = 0;
  sClearLightCache();
  sEndFrameDynamic();
}

// ---- background picture ----

namespace {
sBitmap* gBackPicture = nullptr;
sTexture* gBackTexture = nullptr;
GSMultiMtrl* gBackMaterial = nullptr;
sGeometry* gBackGeometry = nullptr;

void InstallBackgroundHook() { sDXHooks.ReleaseBackgrounds = sReleaseBackgrounds; }
// Initialising this constant runs the installation at start-up, without any call from outside.
const sBool gBackHook = (InstallBackgroundHook(), true);
}  // namespace

void sUseBackgroundPicture(sBitmap* picture) {
  // Passing the same bitmap again also keeps the texture made from it, so changed pixels in it are
  // not uploaded.
  if (picture == gBackPicture) return;
  SafeRelease(gBackPicture);
  SafeRelease(gBackTexture);
  gBackPicture = picture;
  if (picture) picture->AddRef();
}

void sSetBackgroundPicture(const void* pixels, sInt bytes) {
  SafeRelease(gBackPicture);
  SafeRelease(gBackTexture);
  sInt format, w, h;
  // The byte count alone selects the layout: 640 x 512 x 2 = 655360, 800 x 600 x 4 = 1920000 and
  // 1280 x 1024 x 4 = 5242880. Any other size stops at the check.
  if (bytes == 655360) {
    format = sBF_ARGB1555, w = 640, h = 512;
  } else if (bytes == 1920000) {
    format = sBF_ARGB8888, w = 800, h = 600;
  } else {
    sVERIFY(bytes == 5242880);
    format = sBF_ARGB8888, w = 1280, h = 1024;
  }
  gBackPicture = new sBitmap;
  gBackPicture->Create(format, w, h, 1);
  sVERIFY(gBackPicture->DataSize >= bytes);
  sMemCopy(gBackPicture->Pixels, pixels, bytes);
}

void sDrawBackgroundPicture(sF32 factor) {
  if (!gBackPicture) return;
  // Texture, material and geometry are made at the first draw, and the texture again after each
  // change of picture.
  if (!gBackTexture) {
    gBackTexture = new sTexture;
    gBackTexture->Upload(gBackPicture);
  }
  if (!gBackMaterial) {
    gBackMaterial = new GSMultiMtrl;
    gBackMaterial->Mode = 2;
    gBackMaterial->Flags = 0x78;
    gBackMaterial->TexWord[0] = 0x304;
  }
  if (gBackMaterial->Tex[0] != gBackTexture) gBackMaterial->SetTexture(0, gBackTexture);
  if (!gBackGeometry) gBackGeometry = new sGeometry;
  RECT r;
  sGetScreenRect(&r);
  sInt width = r.right - r.left;
  sF32 left = sF32(r.left), right = sF32(r.right);
  // Narrows the picture horizontally only; 0 means no scaling. For a screen from 0 to 800 and a
  // factor of 0.75 the shift is 100 and the edges become 100 and 700.
  if (factor != 0.0f) {
    sF32 shift = sF32(width) * (1.0f - factor) / 2.0f;
    left = sF32(sRoundToInt(left * factor + shift));
    right = sF32(sRoundToInt(right * factor + shift));
  }
  sF32 top = sF32(r.top), bottom = sF32(r.bottom);
  sF32 tw = gBackTexture->Width > 0 ? sF32(gBackTexture->Width) : 1.0f;
  sF32 th = gBackTexture->Height > 0 ? sF32(gBackTexture->Height) : 1.0f;
  // Half a texel of inset puts the corners on the centres of the border texels, so filtering does
  // not reach past the edge. For a width of 800, u runs from 0.000625 to 0.999375.
  sF32 u0 = 0.5f / tw, u1 = 1.0f - 0.5f / tw, v0 = 0.5f / th, v1 = 1.0f - 0.5f / th;
  struct {
    sF32 x, y, z;
    sU32 c;
    sF32 u, v;
  } q[4] = {{left, top, 0, 0xFFFFFFFF, u0, v0},
            {right, top, 0, 0xFFFFFFFF, u1, v0},
            {left, bottom, 0, 0xFFFFFFFF, u0, v1},
            {right, bottom, 0, 0xFFFFFFFF, u1, v1}};
  gBackGeometry->BeginDyn();
  gBackGeometry->AddQuads24(q, 1);
  gBackGeometry->EndDyn();
  DrawGeometry(gBackGeometry, gBackMaterial, nullptr, 2);
}

// Leaves all four pointers null, so the objects can be built again later.
void sReleaseBackgrounds() {
  SafeRelease(gBackPicture);
  SafeRelease(gBackTexture);
  if (gBackMaterial) static_cast<sObject*>(gBackMaterial)->Release();  // the reference, not GSMultiMtrl::Release
  gBackMaterial = nullptr;
  SafeRelease(gBackGeometry);
}
