// Billboard sets: thousands of camera-facing quads sorted by depth into buckets and drawn in distance bands,
// each band with its level of a render-target texture chain; point fields; object pairs.
#include "base/_start.hpp"
#include "base/_util.hpp"
#include "base/render/device.hpp"
#include "base/render/frame.hpp"
#include "base/render/geometry.hpp"
#include "base/render/immediate.hpp"
#include "base/render/material.hpp"
#include "base/render/texture.hpp"

namespace {

// Position, colour and one texture coordinate pair make 24 bytes. The quads handed to AddQuads24
// and the locked vertices in sPointField::Render both use this layout, so a new member would break
// both.
struct Vertex24 {
  sF32 x, y, z;
  sU32 c;
  sF32 u, v;
};

}  // namespace

// The first call decides the sizes, and a later one returns without touching them. Capacity bounds
// the instance count that Draw accepts, because BucketNext and Depths are indexed by instance.
// Zero or negative sizes still get arrays of one element.
void sBillboardSet::Init(sInt capacity, sInt buckets, sF32 range, sF32 factor) {
  if (Ready || Unusable) return;
  Ready = true;
  Capacity = capacity;
  Buckets = buckets;
  Range = Range2 = range;
  Factor = factor;
  BucketHeads = new sInt[buckets > 0 ? buckets : 1];
  BucketNext = new sInt[capacity > 0 ? capacity : 1];
  Depths = new sF32[capacity > 0 ? capacity : 1];
  for (sInt i = 0; i < 2; i++) {
    Own[i] = new GSMultiMtrl;
    Own[i]->Flags = 120;
    Own[i]->Mode = 1;
  }
  Own[1]->Layer = 17;
  for (sGeometry*& g : Extra) g = new sGeometry;
}

// Makes the chain of level textures, each side divided by divisor from one level to the next: 256
// x 256 with 5 levels and divisor 2 gives 256, 128, 64, 32 and 16. If a target can't be made, all
// is freed and Unusable turns the other calls into early returns.
void sBillboardSet::CreateTargets(sInt width, sInt height, sInt levels, sInt divisor, sInt layerBase, sInt columns,
                                  sInt rows, sBool flag) {
  if (Unusable) return;
  sVERIFY(levels >= 1 && levels <= sBILLBOARD_LEVELS && divisor >= 1 && columns >= 1 && rows >= 1 &&
          columns * rows <= sBILLBOARD_CELLS);
  Levels = levels;
  Columns = columns;
  Rows = rows;
  // With no points each cell gets the full quad as its outline, so Draw has a valid shape even if
  // no outline is ever set. A changed atlas layout also drops outlines set before.
  for (sInt c = 0; c < sBILLBOARD_CELLS; c++) SetCellOutline(c, nullptr, 0);
  Divisor = divisor;
  InvColumns = 1.0f / sF32(columns);
  InvRows = 1.0f / sF32(rows);
  Width0 = width;
  Height0 = height;
  for (sGeometry*& g : Batches)
    if (!g) g = new sGeometry;
  sInt w = width, h = height;
  for (sInt l = 0; l < levels; l++) {
    sTexture* t = new sTexture;
    // The texture is stored before its target is created, so that Free also reaches it when
    // creation fails.
    LevelTex[l] = t;
    if (!CreateRenderTarget(t, w, h, 1, sRTF_SOFTFAIL | sRTF_NOCLAMP)) {
      Free();
      Unusable = true;
      return;
    }
    GSMultiMtrl* m = new GSMultiMtrl;
    m->Mode = 2;
    m->Flags = 120;
    m->SetTexture(0, t);
    m->TexWord[0] = 256;
    LevelMtrl[l] = m;
    w /= divisor;
    h /= divisor;
  }
  // Two bands per level: an even band shows one level, an odd band mixes it with the next coarser
  // one. The layer falls as the band gets farther, so with 5 levels and layerBase 30 band 0 has
  // layer 40 and band 9 has layer 31.
  for (sInt k = 0; k < 2 * levels; k++) {
    GSMultiMtrl* m = new GSMultiMtrl;
    m->Layer = 2 * levels - k + layerBase;
    m->TexWord[0] = m->TexWord[1] = 256;
    m->Flags = flag ? 0x4101 : 0x4001;
    // With 5 levels, band 3 binds levels 2 and 1, while band 9 has no coarser level to mix with
    // and binds level 4 alone.
    if (k == 2 * levels - 1 || k % 2 == 0) {
      m->Mode = 3;
      m->SetTexture(0, LevelTex[k / 2]);
    } else {
      m->Mode = 25;
      m->SetTexture(0, LevelTex[k / 2 + 1]);
      m->SetTexture(1, LevelTex[k / 2]);
    }
    BandMtrl[k] = m;
  }
}

namespace {

// Keeps the part of a convex polygon (clockwise) with nx * x + ny * y <= c; the new corner count.
sInt ClipPolygon(const sF32* in, sInt n, sF32 nx, sF32 ny, sF32 c, sF32* out) {
  sInt m = 0;
  for (sInt i = 0; i < n; i++) {
    const sF32* a = in + 2 * i;
    const sF32* b = in + 2 * ((i + 1) % n);
    const sF32 da = nx * a[0] + ny * a[1] - c, db = nx * b[0] + ny * b[1] - c;
    // A corner on the line counts as inside and is kept here. The crossing test below is strict on
    // both sides, so such a corner isn't written a second time.
    if (da <= 0.0f) out[2 * m] = a[0], out[2 * m + 1] = a[1], m++;
    if ((da < 0.0f && db > 0.0f) || (da > 0.0f && db < 0.0f)) {
      // The distances have opposite signs, so the divisor can't be zero. With da = -1 and db = 3,
      // t is 0.25 and the new corner lies a quarter of the way from a to b.
      const sF32 t = da / (da - db);
      out[2 * m] = a[0] + t * (b[0] - a[0]);
      out[2 * m + 1] = a[1] + t * (b[1] - a[1]);
      m++;
    }
  }
  return m;
}

}  // namespace

// Points and padding are in cell units, 0 to 1 with y downwards. The padded box has four corners
// and each of the two cuts adds at most one, so out receives up to six corners, or none for an
// empty input.
sInt sBillboardSet::Outline(const sF32* xy, sInt n, sF32 padX, sF32 padY, sF32* out) {
  if (n <= 0) return 0;
  // The bounding box, and two slanted sides from the topmost point past the leftmost and the rightmost one.
  sInt top = 0, left = 0, right = 0;
  sF32 lo[2] = {xy[0], xy[1]}, hi[2] = {xy[0], xy[1]};
  for (sInt i = 0; i < n; i++) {
    const sF32 x = xy[2 * i], y = xy[2 * i + 1];
    lo[0] = x < lo[0] ? x : lo[0], hi[0] = x > hi[0] ? x : hi[0];
    lo[1] = y < lo[1] ? y : lo[1], hi[1] = y > hi[1] ? y : hi[1];
    if (y < xy[2 * top + 1]) top = i;
    // Of several points equally far left the lowest is taken, so the slanted side runs to the
    // bottom of a vertical edge. The right side does the same.
    if (x < xy[2 * left] || (x == xy[2 * left] && y > xy[2 * left + 1])) left = i;
    if (x > xy[2 * right] || (x == xy[2 * right] && y > xy[2 * right + 1])) right = i;
  }
  auto clamp = [](sF32 v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); };
  const sF32 x0 = clamp(lo[0] - padX), x1 = clamp(hi[0] + padX), y0 = clamp(lo[1] - padY), y1 = clamp(hi[1] + padY);
  sF32 a[2 * sBILLBOARD_OUTLINE] = {x0, y0, x1, y0, x1, y1, x0, y1}, b[2 * sBILLBOARD_OUTLINE];
  sInt m = 4;
  for (sInt side = 0; side < 2; side++) {
    const sInt k = side == 0 ? left : right;
    const sF32 dx = xy[2 * k] - xy[2 * top], dy = xy[2 * k + 1] - xy[2 * top + 1];
    // The topmost point is also the outermost on this side, so there is no direction for a slanted
    // line and the box edge stays.
    if (dx * dx + dy * dy <= 1e-12f) continue;
    // The outward normal of the side and the plane through the farthest point (every point lies inside).
    const sF32 nx = side == 0 ? -dy : dy, ny = side == 0 ? dx : -dx;
    sF32 c = nx * xy[0] + ny * xy[1];
    for (sInt i = 1; i < n; i++) {
      const sF32 d = nx * xy[2 * i] + ny * xy[2 * i + 1];
      c = d > c ? d : c;
    }
    // The normal isn't of unit length, and c is in the same scale. This sum is how far a box of
    // half sizes padX and padY reaches along the normal, so the line clears the padding around
    // each point.
    c += sFabs(nx) * padX + sFabs(ny) * padY;
    m = ClipPolygon(a, m, nx, ny, c, b);
    for (sInt i = 0; i < 2 * m; i++) a[i] = b[i];
  }
  for (sInt i = 0; i < 2 * m; i++) out[i] = a[i];
  return m;
}

void sBillboardSet::SetCellOutline(sInt cell, const sF32* xy, sInt n) {
  if (cell < 0 || cell >= sBILLBOARD_CELLS) return;
  // Level l's texel takes the mean of a block of 2^l level-0 texels and is filtered with its neighbours.
  const sF32 w = sF32(Width0) * InvColumns, h = sF32(Height0) * InvRows;
  for (sInt l = 0; l < sBILLBOARD_LEVELS; l++) {
    sF32* s = Shape[cell][l];
    // The padding is in level-0 texels and grows with the level: 3 at level 0, 5 at level 1, 33 at
    // level 4. In a cell 64 texels wide, level 0 thus pads by 3 / 64, about 0.047.
    const sF32 pad = sF32(2 << l) + 1.0f;
    const sInt m = n > 0 && w > 0.0f && h > 0.0f ? Outline(xy, n, pad / w, pad / h, s) : 0;
    // A cell size of zero, no points, or an outline cut down to fewer than three corners all end
    // in the full quad below.
    if (m >= 3) {
      ShapeCount[cell][l] = m;
      continue;
    }
    const sF32 full[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    for (sInt i = 0; i < 8; i++) s[i] = full[i];
    ShapeCount[cell][l] = 4;
  }
}

// Sets the bucket indices between the bands. d starts as the depth at which a quad of half width
// sizeX is as wide on screen as its level-0 cell, turned into buckets and scaled by levelScale.
// Width 1024, zoom 1, size 2.5, cell 64, 4096 buckets over 1536 and scale 1.5 give d = 160.
void sBillboardSet::ComputeBands(sF32 screenWidth, sF32 zoomX, sF32 sizeX, sF32 levelScale) {
  const sF32 perBucket = sF32(Buckets) / Range;
  sF32 d = screenWidth * zoomX * sizeX / (sF32(Width0) * InvColumns) * perBucket * levelScale;
  sInt n = 0;
  Bounds[n++] = 0;
  // Each level ends in a mixing band over the last quarter before d. From d = 160 with divisor 2
  // and 5 levels the bounds run 0, 120, 160, 240, 320, 480, 640, 960, 1280; a Factor of 0.75 then
  // adds 3072 and 4096.
  for (sInt l = 1; l < Levels; l++) {
    Bounds[n++] = sRoundToInt(0.75f * d);
    Bounds[n++] = sRoundToInt(d);
    d *= sF32(Divisor);
  }
  Bounds[n++] = sRoundToInt(sF32(Buckets) * Factor);
  Bounds[n++] = Buckets;
  sVERIFY(n == 2 * Levels + 1);
  BoundCount = n;
  // Each band is at least one bucket wide, so the band length that Draw divides by isn't zero.
  // Pushing bounds up can carry them past Buckets, which is why Draw checks the bucket index
  // before reading a list.
  for (sInt i = 1; i < n; i++)
    if (Bounds[i] < Bounds[i - 1] + 1) Bounds[i] = Bounds[i - 1] + 1;
  for (sInt i = n - 2; i >= 0; i--)
    if (Bounds[i] > Bounds[i + 1] - 1) Bounds[i] = Bounds[i + 1] - 1;
}

void sBillboardSet::Draw(const sBillboardVertex* items, sInt count, sF32 sizeX, sF32 sizeY, sF32 levelScale,
                         sF32 marginX, sF32 marginY, const sMatrix* matrix) {
  // Set ahead of the early returns, so it stays at 10000 when nothing is drawn.
  Nearest = 10000.0f;
  if (Unusable || !Ready || Levels == 0) return;
  sVERIFY(count <= Capacity);
  const sViewParams* view = GetCurrentViewMatrix();
  RECT screen;
  sGetScreenRect(&screen);
  ComputeBands(sF32(screen.right - screen.left), view->ZoomX, sizeX, levelScale);

  // Depth along the view direction; buckets hold their instances as linked lists.
  const sVec3 dir = {view->Rot.m[2][0], view->Rot.m[2][1], view->Rot.m[2][2]};
  const sVec3 cam = view->Pos;
  const sF32 perBucket = sF32(Buckets) / Range;
  for (sInt b = 0; b < Buckets; b++) BucketHeads[b] = -1;
  for (sInt i = 0; i < count; i++) {
    sVec3 p = items[i].Pos;
    if (matrix) {
      const sMatrix& m = *matrix;
      p = sVec3{p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0],
                p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1],
                p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2]};
    }
    const sF32 depth = (p.x - cam.x) * dir.x + (p.y - cam.y) * dir.y + (p.z - cam.z) * dir.z;
    Depths[i] = depth;
    const sF32 fb = depth * perBucket;
    // Instances behind the camera or beyond Range join no list and aren't drawn. The negated
    // comparison also rejects a depth that isn't a number, before it is converted to an index.
    if (!(fb >= 0.0f) || fb >= sF32(Buckets)) continue;
    const sInt b = sInt(fb);
    // New entries go to the head, so instances within one bucket aren't sorted among themselves.
    // The depth order is as fine as Range / Buckets, for example 1536 / 4096 = 0.375.
    BucketNext[i] = BucketHeads[b];
    BucketHeads[b] = i;
  }

  // Corner axes: the horizontal right vector and an up vector between upright and camera-facing.
  sF32 rx = view->Rot.m[0][0], rz = view->Rot.m[0][2];
  const sF32 rl = sSqrt(rx * rx + rz * rz);
  if (rl > 0.0f) rx /= rl, rz /= rl;
  // Looking level, k is 0 and the quads stand upright; looking straight down, k is 1 and they take
  // the camera's up vector. HalfAngle stops the tilt halfway.
  sF32 k = sFabs(dir.y);
  if (HalfAngle) k *= 0.5f;
  const sVec3 camUp = {view->Rot.m[1][0], view->Rot.m[1][1], view->Rot.m[1][2]};
  const sVec3 up = {camUp.x * k, 1.0f - k + camUp.y * k, camUp.z * k};
  // Each quad takes its instance's own size (the owners lift an instance by a share of it); the owner's sizes
  // set the bands.
  const sF32 hx = (1.0f - marginX), hy = (1.0f - marginY);

  sInt batch = 0;
  const sU8 layer = sDL.Layer;
  sMatrix identity;
  identity.Identity();
  // Bands and their buckets are walked from far to near, so blended quads are added back to front.
  for (sInt band = 2 * Levels - 1; band >= 0; band--) {
    const sInt b0 = Bounds[band], b1 = Bounds[band + 1];
    const sBool fade = band % 2 == 1;
    const sF32 start = sF32(b0) / perBucket, length = sF32(b1 - b0) / perBucket;
    sInt inBatch = 0;
    sGeometry* g = nullptr;
    sBool first = true;
    for (sInt bucket = b1 - 1; bucket >= b0; bucket--) {
      for (sInt i = bucket >= 0 && bucket < Buckets ? BucketHeads[bucket] : -1; i >= 0; i = BucketNext[i]) {
        if (first) {
          first = false;
          Nearest = Depths[i];
        }
        const sBillboardVertex& it = items[i];
        // The instance's cell outline at the band's (coarser) level, as a fan of up to two quads.
        sInt cell = sRoundToInt(it.DU / InvColumns) + Columns * sRoundToInt(it.DV / InvRows);
        // The cell comes from the texture offset: in a 4 x 2 atlas, DU 0.75 and DV 0.5 give 3 + 4
        // * 1 = 7. An offset outside the table falls back to cell 0 to keep the Shape lookup in
        // bounds.
        cell = cell < 0 || cell >= sBILLBOARD_CELLS ? 0 : cell;
        const sInt level = (band + 1) / 2 < Levels ? (band + 1) / 2 : Levels - 1;
        const sF32* shape = Shape[cell][level];
        const sInt corners = ShapeCount[cell][level];
        sU32 c = it.Color;
        if (fade) {
          // Alpha runs from 255 at the band's near bound to 0 at its far one, 127 halfway, and
          // replaces the instance's own alpha. In the farthest band, which has a single texture,
          // it runs out towards Range.
          sInt a = 255 - sInt((Depths[i] - start) * 256.0f / length);
          a = a < 0 ? 0 : (a > 255 ? 255 : a);
          c = (c & 0xFFFFFF) | sU32(a) << 24;
        }
        const sVec3& p = it.Pos;
        const sF32 sx = (it.Size > 0.0f ? it.Size : sizeX) * hx, sy = (it.Size > 0.0f ? it.Size : sizeY) * hy;
        const sVec3 R = {rx * sx, 0.0f, rz * sx}, U = {up.x * sy, up.y * sy, up.z * sy};
        auto corner = [&](sInt k) {
          const sF32 a = shape[2 * k], b = shape[2 * k + 1];
          const sF32 fr = 2.0f * a - 1.0f, fu = 1.0f - 2.0f * b;
          return Vertex24{p.x + fr * R.x + fu * U.x, p.y + fr * R.y + fu * U.y, p.z + fr * R.z + fu * U.z, c,
                          it.DU + a * InvColumns, it.DV + b * InvRows};
        };
        // Four corners make one quad and six make two, 0-1-2-3 and 0-3-4-5. With five, the second
        // quad repeats its last corner and shrinks to a triangle.
        for (sInt k = 1; k + 1 < corners; k += 2) {
          if (!g) {
            // Once the batches are used up, the remaining quads are dropped. Because of the
            // far-to-near order these are the nearest ones.
            if (batch >= sBILLBOARD_BATCHES) break;
            g = Batches[batch++];
            g->BeginDyn();
          }
          // Quad order top left, top right, bottom left, bottom right: the fan 0, k, k + 1, k + 2.
          const sInt k2 = k + 2 < corners ? k + 2 : corners - 1;
          const Vertex24 q[4] = {corner(0), corner(k), corner(k2), corner(k + 1)};
          g->AddQuads24(q, 1);
          if (++inBatch == sBILLBOARD_BATCHQUADS) {
            g->EndDyn();
            DrawGeometry(g, BandMtrl[band], &identity, 17);
            g = nullptr;
            inBatch = 0;
          }
        }
      }
    }
    // The rest of the band is drawn now, since the next band uses another material.
    if (g) {
      g->EndDyn();
      DrawGeometry(g, BandMtrl[band], &identity, 17);
    }
  }
  sDL.Layer = layer;
}

// Fills levels 1 and up, each from the one before it, so the order matters and level 0 must
// already be rendered. It needs Init for the Extra geometries as well as CreateTargets for the
// textures.
void sBillboardSet::BuildLevels() {
  if (Unusable || Levels == 0) return;
  sInt w = Width0, h = Height0;
  for (sInt l = 1; l < Levels; l++) {
    w /= Divisor;
    h /= Divisor;
    sViewParams params;
    params.Init();
    params.ClearFlags = 0;
    if (!sAddPassView(params, LevelTex[l])) continue;
    struct Vertex32 {
      sF32 x, y, z;
      sU32 c;
      sF32 u0, v0, u1, v1;
    };
    // Shifting the quad by half a pixel puts pixel centres, which lie at whole coordinates here,
    // onto the matching texture positions.
    const sF32 x0 = -0.5f, y0 = -0.5f, x1 = sF32(w) - 0.5f, y1 = sF32(h) - 0.5f;
    const Vertex32 q[4] = {{x0, y0, 0, 0xFFFFFFFF, 0, 0, 0, 0},
                           {x1, y0, 0, 0xFFFFFFFF, 1, 0, 1, 0},
                           {x0, y1, 0, 0xFFFFFFFF, 0, 1, 0, 1},
                           {x1, y1, 0, 0xFFFFFFFF, 1, 1, 1, 1}};
    sGeometry* g = Extra[l % 16];
    g->BeginDyn();
    g->AddQuads32(q, 1);
    g->EndDyn();
    DrawGeometry(g, LevelMtrl[l - 1], nullptr, 2);
    // This changes the record that DrawGeometry has just added, so nothing that adds a record may
    // come between the two lines.
    sDL.Records[sDL.Count - 1].Priority = 255;
    sEndPassView();
  }
}

void sBillboardSet::Free() {
  for (GSMultiMtrl*& m : Own) SafeRelease(m);
  for (sInt l = 0; l < sBILLBOARD_LEVELS; l++) {
    if (LevelTex[l]) RemoveRenderTarget(LevelTex[l]);
    SafeRelease(LevelTex[l]);
    SafeRelease(LevelMtrl[l]);
  }
  for (GSMultiMtrl*& m : BandMtrl) SafeRelease(m);
  for (sGeometry*& g : Batches) SafeRelease(g);
  for (sGeometry*& g : Extra) SafeRelease(g);
  delete[] BucketHeads;
  delete[] BucketNext;
  delete[] Depths;
  BucketHeads = BucketNext = nullptr;
  Depths = nullptr;
  // With no levels, Draw and BuildLevels return before they touch the released objects.
  Levels = 0;
}

// ---- point fields ----

sPointField::~sPointField() {
  for (sGeometry*& g : Geo) SafeRelease(g);
  delete[] Points;
}

void sPointField::Init(sInt count, sBool fine) {
  for (sGeometry*& g : Geo)
    if (!g) g = new sGeometry;
  delete[] Points;
  Count = count > 0 ? count : 0;
  Points = new sF32[4 * (Count > 0 ? Count : 1)];
  // Each point is three grid coordinates for Wrap and a fourth value that serves as both its size
  // and its drift speed, so larger points also move faster.
  for (sInt i = 0; i < Count; i++) {
    for (sInt k = 0; k < 3; k++) Points[4 * i + k] = sF32(sRandomN(65535));
    Points[4 * i + 3] = fine ? sRandomF(0.001f) + 0.003f : sRandomF(0.004f) + 0.006f;
  }
  Drawn = Count;
}

// Moves a coordinate and folds it into a box of 8 units around centre, from -4 up to just under 4,
// in steps of 1/2048. A point leaving on one side comes back on the other.
sF32 sPointField::Wrap(sF32 p, sF32 speed, sF32 drift, sF32 offset, sF32 centre) {
  sF32 x = speed * drift + p + offset;
  // Far outside any field (or not a number): the wrap of the nearest representable integer.
  if (!(x > -2.0e9f)) x = -2.0e9f;
  if (x > 2.0e9f) x = 2.0e9f;
  sInt i = sInt(x);
  // The conversion cuts towards zero, so negative values need one less to round down: -0.5 gives
  // 0, then -1. Masked, that is 16383, which lands at 8191 / 2048, just below the upper edge,
  // without a double-width step around zero.
  if (sF32(i) > x) i--;
  return sF32((i & 0x3FFF) - 0x2000) * 0.00048828125f + centre;
}

// v holds five vectors: colour, drift, offset, centre, and in the last one the horizontal and
// vertical size factors. They travel to Render in the record's spare matrices. The record keeps a
// pointer to this field, so the field must live until the record is drawn.
void sPointField::Draw(sInt geometry, const sVec4* v, sU8 layer, GSMultiMtrl* material) {
  sVERIFY(geometry == 0 || geometry == 1);
  if (Drawn > Count) Drawn = Count;
  if (Drawn <= 0 || !Geo[geometry]) return;
  // The layer orders the field within the open view's layer (a record of another layer would fall outside
  // the view).
  sDrawRecord* r = AllocDrawRecord(3);
  r->Priority = layer;
  r->Kind = sDR_CALLBACK;
  r->Callback = Render;
  r->MatrixMode = 17;
  r->Material = material;
  r->Geometry = Geo[geometry];
  r->Object = this;
  r->User0 = sU32(Drawn);
  r->Matrix[0].Identity();
  for (sInt k = 0; k < 4; k++) {
    r->Matrix[1].m[k][0] = v[k + 1].x, r->Matrix[1].m[k][1] = v[k + 1].y;
    r->Matrix[1].m[k][2] = v[k + 1].z, r->Matrix[1].m[k][3] = v[k + 1].w;
  }
  r->Matrix[2].Identity();
  r->Matrix[2].m[2][0] = v[0].x, r->Matrix[2].m[2][1] = v[0].y, r->Matrix[2].m[2][2] = v[0].z;
  r->Matrix[2].m[2][3] = v[0].w;
}

void sPointField::Render(sDrawRecord* r) {
  const sPointField* f = static_cast<const sPointField*>(r->Object);
  sVERIFY(f && r->MatrixSlots >= 3);
  // Count is checked again because Init may have made the field smaller after the record was
  // added.
  const sInt n = sInt(r->User0) < f->Count ? sInt(r->User0) : f->Count;
  if (n <= 0) return;
  const sMatrix& m = r->Matrix[1];
  const sF32* colour = r->Matrix[2].m[2];
  auto channel = [](sF32 c) {
    const sInt v = sInt(c * 255.0f + 0.5f);
    return sU32(v < 0 ? 0 : (v > 255 ? 255 : v));
  };
  const sU32 c = channel(colour[3]) << 24 | channel(colour[0]) << 16 | channel(colour[1]) << 8 | channel(colour[2]);
  // The diagonals from the camera's right and up vectors.
  sMatrix cam;
  GetViewMatrix(cam, 0);
  const sVec3 right = {cam.m[0][0] * m.m[3][0], cam.m[0][1] * m.m[3][0], cam.m[0][2] * m.m[3][0]};
  const sVec3 up = {cam.m[1][0] * m.m[3][1], cam.m[1][1] * m.m[3][1], cam.m[1][2] * m.m[3][1]};
  const sVec3 A = {right.x - up.x, right.y - up.y, right.z - up.z};
  const sVec3 B = {-right.x - up.x, -right.y - up.y, -right.z - up.z};
  sGeometry* geo = r->Geometry;
  // One lock holds at most sQUAD_COUNT quads; points beyond that aren't drawn.
  const sInt count = n < sQUAD_COUNT ? n : sQUAD_COUNT;
  geo->LockDyn(4 * count, 0, (sGP_QUADS << sGF_PRIMSHIFT) | sGF_DIFFUSE | 0x100u, false);
  Vertex24* q = static_cast<Vertex24*>(geo->Verts);
  for (sInt i = 0; i < count; i++) {
    const sF32* p = f->Points + 4 * i;
    const sF32 s = p[3];
    const sVec3 at = {Wrap(p[0], s, m.m[0][0], m.m[1][0], m.m[2][0]), Wrap(p[1], s, m.m[0][1], m.m[1][1], m.m[2][1]),
                      Wrap(p[2], s, m.m[0][2], m.m[1][2], m.m[2][2])};
    // Corners in quad order: top left, top right, bottom left, bottom right.
    *q++ = {at.x - s * A.x, at.y - s * A.y, at.z - s * A.z, c, 0.0f, 0.0f};
    *q++ = {at.x - s * B.x, at.y - s * B.y, at.z - s * B.z, c, 1.0f, 0.0f};
    *q++ = {at.x + s * B.x, at.y + s * B.y, at.z + s * B.z, c, 0.0f, 1.0f};
    *q++ = {at.x + s * A.x, at.y + s * A.y, at.z + s * A.z, c, 1.0f, 1.0f};
  }
  geo->Commit(true);
}

// Buffer is deleted as an array of bytes, so it must have been allocated as one. Clearing it lets
// a second call pass over it.
void sReleaseObjectPair(sObjectPair* pair) {
  SafeRelease(pair->A);
  SafeRelease(pair->B);
  delete[] static_cast<sU8*>(pair->Buffer);
  pair->Buffer = nullptr;
}
