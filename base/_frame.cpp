/*
 * Collects a frame's drawing as records in one fixed list and replays them in sorted order when
 * the frame ends. AddView, EndView and the draw calls append records whose matrices sit in a
 * shared pool. PaintDrawList orders them by a 32-bit key, so layers and bands decide the sequence,
 * not the order of the calls. It then drives the device, presents and empties the list. EndFrame
 * wraps this with the change of statistics blocks and needs the current view closed. The execution
 * globals shadow what the device has loaded, so unchanged matrices and lights are not sent again.
 */
#include "base/_frame.hpp"

#include "base/_immediate.hpp"
#include "base/_start.hpp"
#include "compat/win32/clock.hpp"

namespace {

sDrawList gList;

sBool NoTexture(sTexture*) { return true; }
sU32 FixedPath() { return 3; }

// Open view (between AddView and EndView).
sBool gViewOpen = false;
sViewParams gViewCopy;
sU32 gViewClearFlags = 0;
// Set by AddView while recording and again by BeginView while painting, so its meaning follows the
// phase. It is the identity until the first view.
sMatrix gCameraMatrix = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};

// Execution state.
sMatrix gViewMatrix, gProjection, gViewProj, gScreen;
// The mode whose matrices the device holds; -1 matches no record, so the next one loads
// everything.
sInt gMatrixMode = -1;
sU32 gLight = 0;
// The record being executed, null outside PaintDrawList; GetViewMatrix with mode 1 depends on it.
sDrawRecord* gDrawing = nullptr;
// BeginView can give up before it opens a scene, so the view's end record checks this before
// calling EndScene.
sBool gSceneOpen = false;
// Rectangle of the last view executed, kept across frames, since Present uses it even when nothing
// was drawn.
sInt gLastPixelRect[4] = {};
sU32 gNewDelBase = 0;

D3DMATRIX ToD3D(const sMatrix& m) {
  D3DMATRIX d;
  for (sInt r = 0; r < 4; r++)
    for (sInt c = 0; c < 4; c++) d.m[r][c] = m.m[r][c];
  return d;
}

void SetTransform(D3DTRANSFORMSTATETYPE t, const sMatrix& m) {
  D3DMATRIX d = ToD3D(m);
  sGEOCHECK(sRDevice()->SetTransform(t, &d));
}

// Transposed matrix into four vertex-shader constants.
void SetConstants(UINT reg, const sMatrix& m) {
  // Positions are row vectors, so a shader needs the matrix columns for its dot products;
  // transposing puts one column in each register.
  sMatrix t;
  t.Transpose(m);
  sGEOCHECK(sRDevice()->SetVertexShaderConstantF(reg, &t.m[0][0], 4));
}

// Render states take a DWORD, so a float is passed by its bit pattern and not by its converted
// value.
sU32 FloatBits(sF32 f) {
  sU32 u;
  sMemCopy(&u, &f, 4);
  return u;
}

}  // namespace

sDrawList& sDL = gList;
sFrameHooks sFrameLink = {nullptr, nullptr, nullptr, NoTexture, nullptr, FixedPath};
sFrameStats sStatsCurrent, sStatsPrevious;

// ---- records ----

sDrawRecord* AllocDrawRecord(sInt matrixSlots) {
  // Hands out the next record, cleared of last frame's contents, with consecutive pool slots for
  // its matrices. The slots are not cleared. Both stay valid until PaintDrawList resets the
  // counters.
  sVERIFY(gList.Count < sDRAWRECORD_MAX);
  sVERIFY(matrixSlots >= 0 && gList.PoolUsed + matrixSlots < sMATRIXPOOL_SIZE);
  sDrawRecord* r = &gList.Records[gList.Count++];
  *r = {};
  r->Layer = gList.Layer;
  r->Kind = sDR_GEOMETRY;
  // Mode 1 draws through a world matrix and the view; mode 2 has no matrix and takes vertices in
  // pixels.
  r->MatrixMode = matrixSlots > 0 ? 1 : 2;
  r->MatrixSlots = sU32(matrixSlots);
  if (matrixSlots) {
    r->Matrix = &gList.Pool[gList.PoolUsed];
    gList.PoolUsed += matrixSlots;
  }
  return r;
}

void DrawGeometry(sGeometry* geo, GSMultiMtrl* material, const sMatrix* world, sU32 matrixMode) {
  sDrawRecord* r = AllocDrawRecord(world ? 1 : 0);
  r->Geometry = geo;
  r->Material = material;
  if (world) *r->Matrix = *world;
  // 0xFF keeps the mode that AllocDrawRecord chose from the presence of a world matrix.
  if (matrixMode != 0xFF) r->MatrixMode = sU8(matrixMode);
}

void AddRectRecord(sTexture* target, const sF32* rect) {
  sDrawRecord* r = AllocDrawRecord(1);
  r->Kind = sDR_COPYTOTARGET;
  // The copy joins the layer below, where its key puts it behind that layer's view end. Called at
  // layer 3, it runs after the views of layer 2 and before layer 3 clears anything.
  r->Layer = sU8(gList.Layer - 1);
  r->Target = target;
  sMemSet(r->Matrix, 0, sizeof(sMatrix));
  // The rectangle travels in the first matrix row, where CopyToTarget reads it back as left, top,
  // right, bottom.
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
  // GetCurrentViewMatrix hands out this copy; changing it later does not alter the queued view.
  gViewCopy = p;
  gViewOpen = true;
  gViewClearFlags = p.ClearFlags;
  // The three matrix slots are plain storage for the sViewRecord copied in below; BeginView copies
  // it out again.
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
  // Texture views get their aspect correction here, back buffer views in BeginView. With zooms of
  // 1 and an aspect of 1.6, X becomes 0.8333 and Y 1.3333.
  if (target && aspect) {
    v.ZoomX = p.ZoomX / sGetAspect() * 1.3333334f;
    v.ZoomY = p.ZoomY * 1.3333334f;
  }
  v.FogColor = p.FogColor;
  // Disabled fog is stored as an end of 0, which BeginView reads as no fog.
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
  // Begin and end records each take the layer current at their own call, so a layer change inside
  // a view separates them in the sort.
  sDrawRecord* r = AllocDrawRecord(1);
  r->Kind = sDR_VIEWEND;
  r->User2 = gViewClearFlags;
  gViewOpen = false;
}

void AddClearView(sTexture* target, sU32 color, sU32 flags) {
  sViewParams p;
  p.Init();
  p.ClearColor = color;
  p.ClearFlags = flags;
  AddView(p, target, nullptr, false);
  EndView();
}

sViewParams* GetCurrentViewMatrix() {
  sVERIFY(gViewOpen);
  return &gViewCopy;
}

sBool sViewIsOpen() { return gViewOpen; }

// Mode 0 gives the camera's own matrix, not its inverse. Mode 1 gives world times view for the
// record being painted, so it works only during PaintDrawList and only for a record with a matrix.
void GetViewMatrix(sMatrix& out, sInt mode) {
  if (mode == 0) {
    out = gCameraMatrix;
  } else {
    sVERIFY(mode == 1 && gDrawing && gDrawing->Matrix);
    out.Mul(*gDrawing->Matrix, gViewMatrix);
  }
}

void AddFacingBillboards(sGeometry* geo, const sBillboardVertex* items, sInt n) {
  const sF32 uv[4] = {0.0f, 0.0f, 1.0f, 1.0f};
  // The camera's first two rows are read now, not at paint time, so the view these billboards
  // belong to must have been added before.
  geo->AddBillboardsAxes(items, n, uv, gCameraMatrix.GetRow(0), gCameraMatrix.GetRow(1));
}

// ---- sort ----

void sRadixSortRecords(sDrawRecord** out, sDrawRecord* records, sInt count) {
  // Sorts by one byte per pass, lowest first. Each pass is stable, so equal keys keep their
  // recording order. Keys 0x0102 and 0x0201 swap on the low byte and swap back on the next. The
  // static scratch array limits count to sDRAWRECORD_MAX and rules out nested calls.
  static sDrawRecord* scratch[sDRAWRECORD_MAX];
  // Four passes between out and scratch end in out.
  sDrawRecord** src = out;
  sDrawRecord** dst = scratch;
  for (sInt i = 0; i < count; i++) out[i] = &records[i];
  for (sInt pass = 0; pass < 4; pass++) {
    sInt shift = pass * 8;
    sInt start[256] = {};
    for (sInt i = 0; i < count; i++) start[(src[i]->SortKey >> shift) & 0xFF]++;
    sInt pos = 0;
    // Turns the counts into start positions: counts of 2, 0, 3 become 0, 2, 2.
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

// Builds each key from layer (8 bits), band (8 bits) and texture number (16 bits), then sorts
// pointers and leaves the records in place. Layer 2, priority 10, no bias and texture 3 give
// 0x020B0003. Grouping by texture within a band reduces texture changes.
void sSortDrawList() {
  sInt n = gList.Count;
  if (n == 0) return;
  auto texture0 = [](const sDrawRecord& r) -> sObject* {
    return r.Material && sFrameLink.MaterialTexture0 ? sFrameLink.MaterialTexture0(r.Material) : nullptr;
  };
  // SaveIndex may hold old values, so it is cleared for every texture before numbering starts in
  // order of first use.
  for (sInt i = 0; i < n; i++)
    if (sObject* t = texture0(gList.Records[i])) t->SaveIndex = -1;
  sInt textures = 0;
  for (sInt i = 0; i < n; i++) {
    sDrawRecord& r = gList.Records[sInt(i)];
    sU32 band, low = 0;
    // Within a layer the view begin (band 0, low 0) comes first and a copy to back follows it.
    // Draws fill bands 1 to 254; the view end and then copies to a target close the layer.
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
        sInt b = sInt(r.Priority) + 1 + (r.Material && sFrameLink.MaterialBias ? sFrameLink.MaterialBias(r.Material) : 0);
        // Clamping keeps draws out of bands 0 and 255, where they would fall outside their view; a
        // sum of 300 becomes 254.
        band = sU32(b < 1 ? 1 : b > 254 ? 254 : b);
      }
    }
    if (sObject* t = texture0(r)) {
      if (t->SaveIndex < 0) t->SaveIndex = ++textures;
      low |= sU32(t->SaveIndex) & 0xFFFF;
    }
    r.SortKey = (sU32(r.Layer) << 24) | (band << 16) | low;
  }
  sRadixSortRecords(gList.Sorted, gList.Records, n);
}

// ---- statistics ----

void TimingMarker(sU32 color) {
  sU32& n = sStatsCurrent.Words[sST_MARKERCOUNT];
  // Markers past the limit are dropped, since the arrays have fixed room in the block.
  if (n >= sSTAT_MARKERS) return;
  sStatsCurrent.Words[sST_MARKERCOLORS + n] = color;
  sStatsCurrent.Words[sST_MARKERTIMES + n] = timeGetTime();
  n++;
}

void CopyFrameStats(sFrameStats* out) {
  *out = sStatsPrevious;
  sU32* w = out->Words;
  sInt entries = 0;
  for (sInt i = 0; i < sBuffers.Count; i++)
    if (sBuffers.Entries[i]->VB || sBuffers.Entries[i]->IB) entries++;
  w[sST_CREATEVB] = sU32(sGeoStats.Buffers);
  w[sST_MEMUSED] = 0;
  w[sST_DYNVBMEM] = sU32(sGeoStats.DynVBMem);
  w[sST_STATVBMEM] = sU32(sGeoStats.StatVBMem);
  w[sST_CONST1] = 134217728;
  w[sST_CONST2] = 33554432;
  // Done on the caller's copy, so repeated calls do not subtract twice.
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
  // The allocation counter is never reset here, so the base is moved instead: from 1000 to 1012
  // counts 12 for this frame.
  gNewDelBase = sNewDelCount;
  sGeoStats.LockStat = sGeoStats.LockDyn = sGeoStats.PaintStat = sGeoStats.PaintDyn = 0;
  sGeoStats.StatTri = sGeoStats.DynTri = sGeoStats.LinesPoints = 0;
  sImm.AddTri = 0;
}
}  // namespace

// ---- execution ----

sBool BeginView(sDrawRecord* rec) {
  // Sets up target, viewport, clear, scene and matrices. It returns false for a viewport that is
  // empty after clipping, before clearing or opening a scene, and PaintDrawList then skips the
  // view's draws.
  IDirect3DDevice9* dev = sRDevice();
  sStatsCurrent.Words[sST_BEGINVIEW]++;
  sViewRecord v;
  sMemCopy(&v, rec->Matrix, sizeof(v));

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
  // Both getters added a reference; the device holds its own for the current target.
  surface->Release();
  sBool rect = v.PixelRect[2] > v.PixelRect[0] && v.PixelRect[3] > v.PixelRect[1];
  sInt ax = 0, ay = 0, aw = sInt(desc.Width), ah = sInt(desc.Height);
  // The pixel rectangle moves and sizes only back buffer views; a texture target is used whole.
  if (rect && !tex) {
    ax = v.PixelRect[0], ay = v.PixelRect[1];
    aw = v.PixelRect[2] - v.PixelRect[0], ah = v.PixelRect[3] - v.PixelRect[1];
  }
  for (sInt i = 0; i < 4; i++) gLastPixelRect[i] = v.PixelRect[i];

  // Viewport: the normalised rectangle times the area, clipped to it.
  sInt x0 = sInt(v.Viewport[0] * sF32(aw)), y0 = sInt(v.Viewport[1] * sF32(ah));
  // The width is truncated separately from the start: 0.5 to 1 on 641 pixels gives 320 to 640.
  sInt x1 = x0 + sInt((v.Viewport[2] - v.Viewport[0]) * sF32(aw));
  sInt y1 = y0 + sInt((v.Viewport[3] - v.Viewport[1]) * sF32(ah));
  if (x1 <= 0 || y1 <= 0) return false;
  x0 = x0 < 0 ? 0 : x0, y0 = y0 < 0 ? 0 : y0;
  x1 = x1 > aw ? aw : x1, y1 = y1 > ah ? ah : y1;
  if (x1 <= x0 || y1 <= y0) return false;
  D3DVIEWPORT9 vp = {DWORD(ax + x0), DWORD(ay + y0), DWORD(x1 - x0), DWORD(y1 - y0), 0.0f, 1.0f};
  sGEOCHECK(dev->SetViewport(&vp));

  DWORD clear = (rec->User2 & 1 ? D3DCLEAR_TARGET : 0) | (rec->User2 & 2 ? D3DCLEAR_ZBUFFER : 0);
  // Without rectangles Clear covers the current viewport, so it has to follow SetViewport.
  if (clear) sGEOCHECK(dev->Clear(0, nullptr, clear, v.ClearColor, 1.0f, 0));
  sGEOCHECK(dev->BeginScene());
  gSceneOpen = true;

  // View matrix: the camera's inverse with the x axis mirrored.
  gCameraMatrix = v.Camera;
  gViewMatrix.InvertRigid(v.Camera);
  for (sInt r = 0; r < 4; r++) gViewMatrix.m[r][0] = -gViewMatrix.m[r][0];

  sF32 zx = v.ZoomX, zy = v.ZoomY;
  if (!tex) {
    if (!rect) {
      zx = v.ZoomX / sGetAspect() * (4.0f / 3.0f);
      zy = v.ZoomY * (4.0f / 3.0f);
    } else {
      // Scaling Y by width over height keeps squares square: an area of 400 by 200 doubles the Y
      // zoom.
      zy = sF32(aw) * v.ZoomY / sF32(ah);
    }
  }
  if (zx == 0.0f || zy == 0.0f) zx = zy = 1.0f;
  sF32 n = v.Near, f = v.Far;
  sMemSet(&gProjection, 0, sizeof(gProjection));
  if (!v.Ortho) {
    gProjection.m[0][0] = zx;
    gProjection.m[1][1] = zy;
    // Maps near to depth 0 and far to 1. Near 1 and far 101 give 1.01 and -1.01, so z = 101 yields
    // 101, divided by w = 101.
    gProjection.m[2][2] = f / (f - n);
    gProjection.m[3][2] = -n * f / (f - n);
    gProjection.m[2][3] = 1.0f;
  } else {
    // At zoom 1 the view spans -500 to 500 units, as 500 times 0.002 is 1.
    gProjection.m[0][0] = zx * 0.002f;
    gProjection.m[1][1] = zy * 0.002f;
    gProjection.m[2][2] = 2.0f / (f - n);
    gProjection.m[3][3] = 1.0f;
  }
  gViewProj.Mul(gViewMatrix, gProjection);
  // Maps viewport pixels to clip space with y pointing down: on a width of 640, x = 0 becomes -1
  // and x = 320 becomes 0.
  gScreen.Identity();
  gScreen.m[0][0] = 2.0f / sF32(vp.Width);
  gScreen.m[1][1] = -2.0f / sF32(vp.Height);
  gScreen.m[3][0] = -1.0f;
  gScreen.m[3][1] = 1.0f;

  // Fog, linear per vertex.
  sRLink.SetState(D3DRS_FOGCOLOR, v.FogColor);
  sBool fog = v.FogEnd > 0.0f;
  sRLink.SetState(D3DRS_FOGENABLE, fog ? 1 : 0);
  sRLink.SetState(D3DRS_FOGSTART, FloatBits(fog ? v.FogStart : 1.5f * f));
  sRLink.SetState(D3DRS_FOGEND, FloatBits(fog ? v.FogEnd : 2.0f * f));
  sRLink.SetState(D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR);
  return true;
}

namespace {

void SetMatrixMode(sDrawRecord* r) {
  // Mask bits 1 and 2 load the fixed-function transforms, bit 4 the shader constants. World
  // matrices are loaded for each mode 1 record, while view, projection and the whole of mode 2 are
  // loaded only on a mode change. BeginView's new matrices therefore need gMatrixMode reset to -1.
  sU32 mask = sFrameLink.MaterialPathMask();
  sInt low = r->MatrixMode & 15, prev = gMatrixMode < 0 ? -1 : (gMatrixMode & 15);
  if (low == 1) {
    sVERIFY(r->Matrix);
    if (mask & 3) {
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
  IDirect3DDevice9* dev = sRDevice();
  IDirect3DTexture9* tex = sFrameLink.TargetTexture ? sFrameLink.TargetTexture(r->Target) : nullptr;
  if (!tex) return;
  IDirect3DSurface9* dst = nullptr;
  IDirect3DSurface9* back = nullptr;
  sGEOCHECK(tex->GetSurfaceLevel(0, &dst));
  sGEOCHECK(dev->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back));
  D3DSURFACE_DESC d;
  back->GetDesc(&d);
  const sF32* n = &r->Matrix->m[0][0];
  // Fractions become back buffer pixels: 0.5 of a width of 800 is 400.
  RECT src = {LONG(n[0] * sF32(d.Width)), LONG(n[1] * sF32(d.Height)), LONG(n[2] * sF32(d.Width)),
              LONG(n[3] * sF32(d.Height))};
  // If the stretch fails the target is filled with opaque black, so it does not keep an old
  // picture.
  if (FAILED(dev->StretchRect(back, &src, dst, nullptr, D3DTEXF_LINEAR))) dev->ColorFill(dst, nullptr, 0xFF000000);
  back->Release();
  dst->Release();
}

}  // namespace

void PaintDrawList() {
  IDirect3DDevice9* dev = sRDevice();
  if (gList.Count > 0) {
    sSortDrawList();
    sForgetVertexFormat();
    sGEOCHECK(dev->SetVertexShader(nullptr));
    sGEOCHECK(dev->SetPixelShader(nullptr));
    D3DMATERIAL9 m = {{1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {0, 0, 0, 0}, 0.0f};
    sGEOCHECK(dev->SetMaterial(&m));
    ApplyLightPreset(0);
    // Matches the preset 0 just applied, so records using it cause no further light change.
    gLight = sLIGHT_PRESET;
    sGEOCHECK(dev->SetFVF(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1));
    gMatrixMode = -1;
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
        // A view that BeginView rejected has no scene to end.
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
        default:
          break;  // kind 9 needs the offscreen surface of a render target
      }
    }
    gDrawing = nullptr;
  }
  gList.Count = 0;
  gList.PoolUsed = 0;

  // Only the last view's rectangle is presented when it has an area; otherwise the whole back
  // buffer is.
  const RECT* rect = nullptr;
  RECT pr = {gLastPixelRect[0], gLastPixelRect[1], gLastPixelRect[2], gLastPixelRect[3]};
  if (pr.right > pr.left && pr.bottom > pr.top) rect = &pr;
  if (dev->Present(rect, rect, nullptr, nullptr) == D3DERR_DEVICELOST) {
    DeviceLostState = 1;
    sLog("*** Device Lost\n");
  }
  sRewindDynamicBuffers();
  ++*sRLink.FrameCounter;
}

void EndFrame() {
  sVERIFY(!gViewOpen);
  PaintDrawList();
  TimingMarker(0xFFFF0000);
  CollectFrameCounters();
  // The end marker and the counters must be in before the block is copied. The green marker then
  // becomes the first entry of the new frame.
  sStatsPrevious = sStatsCurrent;
  sMemSet(&sStatsCurrent, 0, sizeof(sStatsCurrent));
  TimingMarker(0xFF00FF00);
  gList.Layer = 0;
  sClearLightCache();
  sEndFrameDynamic();
}
