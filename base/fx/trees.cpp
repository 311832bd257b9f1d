// The trees effect: the forest's instances recoloured, resized and thinned; four tree meshes rendered into
// the cells of a billboard texture every frame; the billboards drawn in distance bands.
#include "base/_effect.hpp"
#include "base/_util.hpp"
#include "base/render/frame.hpp"
#include "base/render/geometry.hpp"
#include "base/render/immediate.hpp"
#include "base/render/material.hpp"

namespace {

// Prepares the forest in Init and shows it in two passes per frame. Init recolours and thins the
// records inside the set's own array, finds four meshes and, if a light was given, copies their
// vertices for swaying. Draw films each mesh into its cell from the scene camera's direction;
// Draw2 places the billboards with the margins Draw measured and so must come after it. Swayed
// parts go through SwayCallback, which finds the frame's wind in its draw record. Outline and the
// callback share Sway, so both put the vertices in the same places.
sInt Clamp(sInt v, sInt lo, sInt hi) { return v < lo ? lo : (v > hi ? hi : v); }

sU32 Channel(sU32 c, sInt shift) { return (c >> shift) & 0xFF; }

// Wraps u into [-1, 1) with period 2 and gives v^3 - v.
sF32 Wave(sF32 u) {
  // Truncation leaves v between -2 and 2, and the two corrections finish the wrap: 2.5 becomes 0.5
  // and gives -0.375, 1.5 becomes -0.5 and gives 0.375. The curve is 0 at both ends, so it repeats
  // without a jump.
  sF32 v = u - 2.0f * sF32(sInt(u * 0.5f));
  if (v >= 1.0f) v -= 2.0f;
  if (v < -1.0f) v += 2.0f;
  return v * v * v - v;
}

}  // namespace

// Puts the lowest 8 bits of old's float pattern into size, which moves a normal value by less than
// one part in 30000. Those bits of an instance's size therefore survive the resizing.
sF32 sKeepLowBits(sF32 size, sF32 old) {
  sU32 a, b;
  sMemCopy(&a, &size, 4);
  sMemCopy(&b, &old, 4);
  a = (a & ~0xFFu) | (b & 0xFFu);
  sF32 r;
  sMemCopy(&r, &a, 4);
  return r;
}

sInt sThinInstances(sBillboardVertex* items, sInt count, sInt keep) {
  // keep is a fraction of 65536: 32768 with 1001 items leaves 500. The product needs 64 bits for
  // large counts. The last item fills each gap, so the order of the array is not kept.
  const sInt target = sInt((sS64(keep) * count) >> 16);
  while (count > target) {
    const sInt i = sRandomN(count);
    items[i] = items[count - 1];
    count--;
  }
  return count;
}

sFxTrees::sFxTrees(const sLightSet* light) {
  Light.Init();
  // A given light is copied and switches swaying on; without one the meshes are drawn unswayed.
  if (light) {
    Light = *light;
    Sway_ = true;
  }
}

sFxTrees::~sFxTrees() {
  // Instances is not freed here, because it points into a set that the manager owns.
  delete Billboards;
  SafeRelease(SwayGeometry);
  FreeSwayParts();
}

void sFxTrees::FreeSwayParts() {
  for (sInt i = 0; i < SwayPartCount; i++) {
    sFxTreePart& p = SwayParts[i];
    SafeRelease(p.Material);
    delete[] p.Verts;
    delete[] p.Indices;
    p = sFxTreePart{};
  }
  SwayPartCount = 0;
}

sU32 sFxTrees::Relight(sU32 colour, const sVec3& n, const sLightSet& light) {
  sF32 sum[3];
  for (sInt k = 0; k < 3; k++) sum[k] = sF32(Channel(light.Ambient, 16 - 8 * k)) / 255.0f;
  for (sInt l = 0; l < 4; l++) {
    if (!light.LightColor[l]) continue;
    const sVec3& d = light.LightDir[l];
    // LightDir points away from the light, hence the minus sign, and a surface turned away gets
    // nothing. An ambient of 0x40 plus a white light head-on adds up to about 1.25, so a channel
    // of 100 becomes 125.
    const sF32 f = -(n.x * d.x + n.y * d.y + n.z * d.z);
    if (f <= 0.0f) continue;
    for (sInt k = 0; k < 3; k++) sum[k] += f * sF32(Channel(light.LightColor[l], 16 - 8 * k)) / 255.0f;
  }
  sU32 out = colour & 0xFF000000;
  for (sInt k = 0; k < 3; k++) {
    const sInt c = sInt(sF32(Channel(colour, 16 - 8 * k)) * sum[k] + 0.5f);
    out |= sU32(Clamp(c, 0, 255)) << (16 - 8 * k);
  }
  return out;
}

// Copies the source vertices of a mesh's parts while the geometry still holds them (the part table's first
// drawing makes them static and frees them), relit, with each vertex's bend factor and flutter amplitude.
void sFxTrees::KeepSwayParts(sInt mesh, const sFxMeshEntry& e) {
  for (sPart* p = e.Chain; p; p = p->Next) {
    sGeometry* g = p->Geometry;
    const sU32* src = g ? static_cast<const sU32*>(g->State == sGeometry::SYSTEM ? g->Verts : g->SysVerts) : nullptr;
    const sU16* idx = g ? (g->State == sGeometry::SYSTEM ? g->Indices : g->SysIndices) : nullptr;
    // Parts without source data, or beyond the room in SwayParts, are left out. If a mesh keeps no
    // part, Draw falls back to its unswayed chain.
    if (!src || !idx || SwayPartCount == SwayPartMax) continue;
    const sU32 need = sGF_NORMAL | sGF_DIFFUSE;
    // Nine words are read from each vertex: position, normal, colour and one texture pair.
    sVERIFY(g->StrideWords >= 9 && (g->Format & need) == need && !(g->Format & sGF_RHW) &&
            (g->Format & sGF_UVMASK) != 0);
    // 2047 is the length of the static arrays in SwayCallback, for vertices and triangles alike.
    sVERIFY(g->VertexCount <= 2047 && g->IndexCount / 3 <= 2047);
    sFxTreePart& t = SwayParts[SwayPartCount++];
    t.Mesh = mesh;
    t.Material = p->Material;
    if (t.Material) t.Material->AddRef();
    t.VertexCount = g->VertexCount;
    // An incomplete last triangle is cut off, so 100 indices become 99. Indices beyond the
    // vertices are replaced by 0 below.
    t.IndexCount = g->IndexCount - g->IndexCount % 3;
    t.Verts = new sF32[size_t(8 * (t.VertexCount > 0 ? t.VertexCount : 1))];
    t.Indices = new sU16[size_t(t.IndexCount > 0 ? t.IndexCount : 1)];
    for (sInt i = 0; i < t.IndexCount; i++) t.Indices[i] = sU16(idx[i] < t.VertexCount ? idx[i] : 0);
    for (sInt v = 0; v < t.VertexCount; v++) {
      const sU32* w = src + sS64(v) * g->StrideWords;
      sF32 f[6];
      sMemCopy(f, w, sizeof f);
      // Each kept vertex takes eight floats: position, colour bits, texture pair, bend factor and
      // flutter amplitude.
      sF32* d = t.Verts + 8 * v;
      d[0] = f[0], d[1] = f[1], d[2] = f[2];
      const sU32 c = Relight(w[6], sVec3{f[3], f[4], f[5]}, Light);
      sMemCopy(&d[3], &c, 4);
      sMemCopy(&d[4], &w[7], 8);
      // The bend grows with the square of the height, so the foot stands still and a height of 10
      // gives 0.33. The flutter grows with the distance from the vertical axis: 3 gives 0.1.
      d[6] = f[1] * f[1] * 0.0033333334f;
      d[7] = sSqrt(f[0] * f[0] + f[2] * f[2]) / 30.0f;
    }
  }
}

void sFxTrees::Recolour() {
  sInt lo = 0x7FFFFFFF, hi = -0x7FFFFFFF;
  for (sInt i = 0; i < InstanceCount; i++) {
    const sU32 c = Instances[i].Color;
    // The weights 3, 6 and 1 over 8 add up to more than one, so a grey of 100 counts as 125.
    const sInt b = sInt(((Channel(c, 16) + 2 * Channel(c, 8)) * 3 + Channel(c, 0)) / 8);
    lo = b < lo ? b : lo;
    hi = b > hi ? b : hi;
  }
  // Raising the upper end keeps a dark forest from being stretched over the full range: with lo at
  // 0, a tree of brightness 80 lands halfway and not at the top.
  if (colourMode == 3 && hi < 160) hi = 160;
  for (sInt i = 0; i < InstanceCount; i++) {
    sBillboardVertex& it = Instances[i];
    const sU32 c = it.Color;
    const sInt r = sInt(Channel(c, 16)), g = sInt(Channel(c, 8)), bl = sInt(Channel(c, 0));
    const sInt b = ((r + 2 * g) * 3 + bl) / 8;
    const sF32 size = sRandomF(sizeSpread) + sizeBase;
    sVec3 pos = it.Pos;
    pos.y += 0.85f * size;
    // The brightness's place between the extremes, guarded for a forest of one brightness.
    const sInt place = hi > lo ? sInt((sS64(b - lo) * 65536) / (hi - lo)) : 0;
    sU32 col = c;
    // place runs from 0 at lo to 65536 at hi; halfway, mode 2 gets 64 + 48 = 112 before its random
    // part. Modes 2 and 3 force full alpha, and an unknown mode leaves the colour as it was.
    switch (colourMode) {
      case 0:
        break;
      case 1:
        col = sColorBlend(blendColourB, blendColourA, Clamp((3 * r + 5 * g + 2 * bl) / 8, 0, 255));
        break;
      case 2:
        col = sColorBlend(blendColourB, 0xFF000208, Clamp(place / 512 + 48, 64, 128) - sRandomN(16)) | 0xFF000000;
        break;
      case 3:
        col = sColorBlend(blendColourB, blendColourA, Clamp(place / 256 - sRandomN(16), 4, 160)) | 0xFF000000;
        break;
      case 4:
        col = sColorBlend(blendColourB, blendColourA, sRandomN(256));
        break;
      default:
        break;
    }
    const sF32 kept = sKeepLowBits(size, it.Size);
    it.SetCorner(pos, kept, col, sRandomN(4));
  }
}

sBool sFxTrees::Init() {
  // Init can run again: the kept parts are dropped here, while Billboards and SwayGeometry are
  // reused.
  FreeSwayParts();
  if (keepFraction == 0) return false;
  InstanceCount = Manager->FindInSets(spawnId, &Instances);
  if (InstanceCount == 0 || !Instances) return false;
  // The light must be final before KeepSwayParts, which works it into the vertex colours. If the
  // index has no matching entry, Light stays as it was.
  if (lightFromIndex) {
    const sU8* e = Manager->FindSprite(6, lightSelection & 0xFFFF, 17, 1);
    if (e) {
      auto word = [&](sInt k) { return sU32(e[4 * k] | e[4 * k + 1] << 8 | e[4 * k + 2] << 16 | sU32(e[4 * k + 3]) << 24); };
      auto flt = [&](sInt k) {
        const sU32 w = word(k);
        sF32 f;
        sMemCopy(&f, &w, 4);
        return f;
      };
      // The entry holds four groups of one colour word and three direction floats, followed by the
      // ambient colour as word 16.
      for (sInt l = 0; l < 4; l++) {
        const sU32 c = word(4 * l) & 0xFFFFFF;
        // Zero stays zero because Relight takes it as an unused light; other colours get full
        // alpha.
        Light.LightColor[l] = c ? c | 0xFF000000 : 0;
        Light.LightDir[l] = sVec3{flt(4 * l + 1), flt(4 * l + 2), flt(4 * l + 3)};
      }
      Light.Ambient = word(16) | 0xFF000000;
      Light.Prepare();
    }
  }
  // Recolouring comes before thinning, so the brightness extremes are those of the whole forest.
  Recolour();
  InstanceCount = sThinInstances(Instances, InstanceCount, keepFraction);

  if (!Billboards) Billboards = new sBillboardSet;
  Billboards->Init(InstanceCount, 8192, Distance, 0.1f);
  switch (textureDetail) {
    case 0:
      Billboards->CreateTargets(256, 256, 5, 2, TextureParam, 2, 2, TextureFlag != 0);
      break;
    case 1:
      Billboards->CreateTargets(512, 512, 6, 2, TextureParam, 2, 2, TextureFlag != 0);
      break;
    case 2:
      Billboards->CreateTargets(1024, 1024, 7, 2, TextureParam, 2, 2, TextureFlag != 0);
      break;
    default:
      sFatal("FXMAN_TREES: illegal texture detail\n");
  }
  for (sInt i = 0; i < 4; i++) {
    // Each snow kind has a block of 16 ids: kind 2 with mesh 3 is meshIdBase + 35.
    const sU32 id = meshIdBase + 16 * sU32(snowKind) + sU32(i);
    MeshSlot[i] = Manager->FindMeshSlot(id);
    if (!MeshSlot[i]) sFatal("FxMan->GetMesh(%05x): mesh not found!\n", id);
    BoxMin[i] = sVec3{0, 0, 0};
    BoxMax[i] = sVec3{0, 0, 0};
    const sFxMeshEntry& e = Manager->MeshEntry(MeshSlot[i]);
    sBool first = true;
    if (Sway_) KeepSwayParts(i, e);
    for (sPart* p = e.Chain; p; p = p->Next) {
      // This changes the part's own material, so the bits stay cleared for others who draw with
      // it.
      if (p->Material) p->Material->Flags &= Sway_ ? ~0x84u : ~0xC0003u;
      if (!e.Table || p->Box < 0 || p->Box >= e.Table->BoxCount) continue;
      const sPartBox& b = e.Table->Boxes[p->Box];
      for (sInt k = 0; k < 3; k++) {
        sF32* lo = k == 0 ? &BoxMin[i].x : (k == 1 ? &BoxMin[i].y : &BoxMin[i].z);
        sF32* hi = k == 0 ? &BoxMax[i].x : (k == 1 ? &BoxMax[i].y : &BoxMax[i].z);
        // The first box replaces the zeros, which would otherwise take part in the comparison. A
        // mesh without boxes keeps a zero box.
        if (first || b.Min[k] < *lo) *lo = b.Min[k];
        if (first || b.Max[k] > *hi) *hi = b.Max[k];
      }
      first = false;
    }
  }
  if (!SwayGeometry) SwayGeometry = new sGeometry;
  return true;
}

sVec3 sFxTrees::Sway(const sVec3& p, sF32 h, sF32 a, const sVec3& w, sF32 s, sInt t, sInt variant) {
  // Variants 0 to 3 take 1, 0.8, 0.6 and 0.4 of the wind.
  const sF32 f = 1.0f - 0.2f * sF32(variant);
  const sVec3 ww = {w.x * f, w.y * f, w.z * f};
  const sF32 ss = s * f;
  // The mask keeps the products within 32 bits, and each phase falls in [0, 2), one period of
  // Wave: time 1000 gives 97928 / 65536 for ta, about 1.49.
  const sU32 tt = sU32(t) & 0xFFFF;
  const sF32 ta = sF32((tt * 229) % 131072) / 65536.0f;
  const sF32 tb = sF32((tt * 104) % 131072) / 65536.0f;
  const sF32 tc = sF32((tt * 146) % 131072) / 65536.0f;
  // h scales the lean with the wind and a the flutter. The extra term in y lowers a vertex as it
  // leans, so a bent top also sinks.
  return sVec3{p.x + h * ww.x + ss * a * Wave(p.x * 6.047888f + ta),
               p.y + h * ww.y - 0.3f * h * ss + ss * a * Wave(p.y * 9.867606f + tb),
               p.z + h * ww.z + ss * a * Wave(p.z * 5.4112678f + tc)};
}

void sFxTrees::SwayCallback(sDrawRecord* r) {
  const sFxTrees* self = static_cast<const sFxTrees*>(r->Object);
  sVERIFY(self && r->User0 < sU32(self->SwayPartCount) && r->MatrixSlots >= 2);
  const sFxTreePart& part = self->SwayParts[r->User0];
  sVERIFY(part.VertexCount <= 2047 && part.IndexCount / 3 <= 2047);
  // The frame's values come from the record and not from the manager, whose state may have moved
  // on. Row 0 holds the wind and its strength; row 1 holds the variant and the raw bits of the
  // time.
  const sMatrix& w = r->Matrix[1];
  const sVec3 wind = {w.m[0][0], w.m[0][1], w.m[0][2]};
  const sF32 strength = w.m[0][3];
  const sInt variant = sInt(w.m[1][0]);
  sU32 time;
  sMemCopy(&time, &w.m[1][1], 4);

  // Swayed positions and their view depths.
  static sVec3 pos[2047];
  // The static arrays are shared between calls, so two callbacks must not overlap.
  static sF32 depth[2047];
  sMatrix view;
  GetViewMatrix(view, 1);
  for (sInt v = 0; v < part.VertexCount; v++) {
    const sF32* s = part.Verts + 8 * v;
    pos[v] = Sway(sVec3{s[0], s[1], s[2]}, s[6], s[7], wind, strength, sInt(time), variant);
    const sVec3& p = pos[v];
    depth[v] = p.x * view.m[0][2] + p.y * view.m[1][2] + p.z * view.m[2][2] + view.m[3][2];
  }
  // Triangles far to near through 64 depth buckets.
  constexpr sInt kBuckets = 64;
  static sInt head[kBuckets];
  static sInt next[2047];
  for (sInt& h : head) h = -1;
  const sInt tris = part.IndexCount / 3;
  // Walking down from the last triangle and pushing to the front leaves each bucket in the mesh's
  // original order.
  for (sInt t = tris - 1; t >= 0; t--) {
    const sU16* c = part.Indices + 3 * t;
    // The camera stands about 17 units off: three corners at depth 17 sum to 51, less 36 leaves
    // 15, which is bucket 30. Mean depths outside about 12 to 22.7 go into the end buckets.
    const sF32 sum = depth[c[0]] + depth[c[1]] + depth[c[2]] - 36.0f;
    const sInt b = Clamp(sInt(2.0f * sum), 0, kBuckets - 1);
    next[t] = head[b];
    head[b] = t;
  }
  sGeometry* geo = r->Geometry;
  const sU32 format = (sGP_TRIANGLES << sGF_PRIMSHIFT) | sGF_DIFFUSE | 0x100u;
  geo->LockDyn(part.VertexCount, part.IndexCount, format, false);
  sF32* dst = static_cast<sF32*>(geo->Verts);
  // Six words are written per vertex, matching the format: position, colour bits and texture pair.
  for (sInt v = 0; v < part.VertexCount; v++) {
    const sF32* s = part.Verts + 8 * v;
    *dst++ = pos[v].x;
    *dst++ = pos[v].y;
    *dst++ = pos[v].z;
    *dst++ = s[3];
    *dst++ = s[4];
    *dst++ = s[5];
  }
  sU16* ix = geo->Indices;
  for (sInt b = kBuckets - 1; b >= 0; b--)
    for (sInt t = head[b]; t >= 0; t = next[t])
      for (sInt k = 0; k < 3; k++) *ix++ = part.Indices[3 * t + k];
  geo->Commit(true);
}

void sFxTrees::Draw() {
  if (!Billboards || !Billboards->HasTexture() || InstanceCount <= 10) return;
  // The record is copied because the manager's working camera is replaced for each cell below.
  const sViewParams scene = *Manager->CameraRecord();
  sViewParams rc = scene;
  const sVec3 dir = {scene.Rot.m[2][0], scene.Rot.m[2][1], scene.Rot.m[2][2]};
  // The camera looks along the scene's direction at a point 5.1 above the origin from 17 units
  // away, so the cells show the trees at the scene's own angle.
  rc.Pos = sVec3{-17.0f * dir.x, -17.0f * dir.y + 5.1f, -17.0f * dir.z};
  // The margins are measured at the base zoom.
  rc.ZoomX = 3.0f;
  rc.ZoomY = 2.7f;
  rc.Viewport[0] = rc.Viewport[1] = 0.0f;
  rc.Viewport[2] = rc.Viewport[3] = 1.0f;
  rc.Fog = 0;

  // Coverage margins from the projected corners of the four boxes (scaled by 0.75).
  sView probe;
  probe.Init();
  probe.SetCameraRecord(rc, nullptr);
  probe.UpdateMatrices();
  sF32 ex = 0.0f, ey = 0.0f;
  for (sInt i = 0; i < 4; i++)
    for (sInt k = 0; k < 8; k++) {
      const sVec3 c = {(k & 1 ? BoxMax[i].x : BoxMin[i].x) * 0.75f, (k & 2 ? BoxMax[i].y : BoxMin[i].y) * 0.75f,
                       (k & 4 ? BoxMax[i].z : BoxMin[i].z) * 0.75f};
      sVec3 s;
      if (!probe.Project(c, &s)) continue;
      ex = sFabs(s.x - 0.5f) > ex ? sFabs(s.x - 0.5f) : ex;
      ey = sFabs(s.y - 0.5f) > ey ? sFabs(s.y - 0.5f) : ey;
    }
  auto margin = [](sF32 e) {
    // An offset is 0 at the centre and 0.5 at the edge: 0.4 leaves a margin of 0.2, and the zoom
    // becomes 3 / 0.8 = 3.75. The cap of 0.9 below keeps the division finite when no corner
    // projects, which gives a margin of 1.
    sF32 v = 2.0f * e;
    v = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
    return 1.0f - v;
  };
  Margin[0] = margin(ex);
  Margin[1] = margin(ey);
  if (Margin[0] > 0.9f) Margin[0] = 0.9f;
  if (Margin[1] > 0.9f) Margin[1] = 0.9f;
  rc.ZoomX = 3.0f / (1.0f - Margin[0]);
  rc.ZoomY = 2.7f / (1.0f - Margin[1]);
  rc.ClearFlags = 3;
  rc.ClearColor = 0x00203020;

  const sVec3 wind = Manager->Wind.Vec;
  const sF32 strength = Manager->Wind.Strength;
  // This must follow the change of zoom, because the outlines have to be measured with the camera
  // that draws the cells.
  if (SwayPartCount > 0) Outline(rc, wind, strength);
  for (sInt i = 0; i < 4; i++) {
    sViewParams cell = rc;
    // Bit 1 of i picks the column and bit 0 the row: mesh 1 starts at (0, 0.5) and mesh 2 at (0.5,
    // 0).
    cell.Viewport[0] = sF32(i & 2) * 0.25f;
    cell.Viewport[1] = sF32(i & 1) * 0.5f;
    cell.Viewport[2] = cell.Viewport[0] + 0.5f;
    cell.Viewport[3] = cell.Viewport[1] + 0.5f;
    // Without a pass view the cell is skipped together with sEndPassView, which closes an opened
    // view.
    if (!sAddPassView(cell, Billboards->LevelTex[0])) continue;
    Manager->SetCameraRecord(&cell);
    const sFxMeshEntry& e = Manager->MeshEntry(MeshSlot[i]);
    if (e.Table && e.Table->NewFlag) e.Table->Prepare();
    sBool swayed = false;
    for (sInt k = 0; k < SwayPartCount; k++) {
      const sFxTreePart& part = SwayParts[k];
      if (part.Mesh != i || !part.Material) continue;
      sDrawRecord* r = AllocDrawRecord(2);
      r->Kind = sDR_CALLBACK;
      r->Callback = SwayCallback;
      r->MatrixMode = 17;
      r->Matrix[0].Identity();
      // Wind, strength and time of this frame; the variant's share is taken when the vertices move.
      sMatrix& w = r->Matrix[1];
      w.Identity();
      w.m[0][0] = wind.x, w.m[0][1] = wind.y, w.m[0][2] = wind.z, w.m[0][3] = strength;
      w.m[1][0] = sF32(i);
      sU32 time = sU32(Manager->Wind.Time);
      // The time travels as raw bits, since a float would round large integers.
      sMemCopy(&w.m[1][1], &time, 4);
      r->Material = part.Material;
      r->Light = lightSelection;
      // One geometry serves all swayed parts, because the callback refills it for its own record.
      r->Geometry = SwayGeometry;
      r->Object = this;
      r->User0 = sU32(k);
      swayed = true;
    }
    if (!swayed && e.Table) e.Table->DrawChainEx(&Manager->View, e.Chain, lightSelection);
    sEndPassView();
  }
  // The scene's camera record is given back for the effects that follow.
  Manager->SetCameraRecord(nullptr);
  Manager->QueueLevels(Billboards);
}

// The swayed trees' projected vertices give the billboard set each cell's outline (the vertices move as the
// sway callback moves them, with this frame's wind and time).
void sFxTrees::Outline(const sViewParams& rc, const sVec3& wind, sF32 strength) const {
  sView fit;
  fit.Init();
  fit.SetCameraRecord(rc, nullptr);
  fit.UpdateMatrices();
  static sF32 xy[2 * 4 * 2047];
  const sInt time = sInt(sU32(Manager->Wind.Time));
  for (sInt i = 0; i < 4; i++) {
    sInt n = 0;
    sBool whole = false;
    for (sInt k = 0; k < SwayPartCount && !whole; k++) {
      const sFxTreePart& part = SwayParts[k];
      if (part.Mesh != i || !part.Material) continue;
      for (sInt v = 0; v < part.VertexCount; v++) {
        const sF32* s = part.Verts + 8 * v;
        sVec3 at;
        // One vertex that does not project, or a full buffer, gives up the outline: a partial one
        // could cut off the tree, so 0 points are passed.
        if (n == 4 * 2047 || !fit.Project(Sway(sVec3{s[0], s[1], s[2]}, s[6], s[7], wind, strength, time, i), &at)) {
          whole = true;
          break;
        }
        xy[2 * n] = at.x, xy[2 * n + 1] = at.y;
        n++;
      }
    }
    // The cell of mesh i: column i / 2, row i % 2.
    Billboards->SetCellOutline((i >> 1) + 2 * (i & 1), xy, whole ? 0 : n);
  }
}

void sFxTrees::Draw2() {
  // The limit of 10 is the same as in Draw, which fills no cells for so few trees.
  if (!Billboards || InstanceCount <= 10 || !sViewIsOpen()) return;
  Billboards->Draw(Instances, InstanceCount, 7.0f, 7.0f, 2.5f, Margin[0], Margin[1], Placement);
}
