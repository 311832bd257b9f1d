// The bone painter's skinning and drawing: callback records that skin a part when the draw list runs, poses
// skinned once and drawn as plain geometry, and the blending of a part between two shapes.
#include "base/bone/painter.hpp"
#include "base/render/frame.hpp"
#include "base/render/geometry.hpp"
#include "base/render/material.hpp"
#include "base/render/view.hpp"

namespace {

// Filter 0 lets each part through; any other value selects the parts with exactly that name.
sBool Admits(sU32 filter, sU32 nameId) { return filter == 0 || nameId == filter; }

// A light preset beyond the table (as -1, the value of a painter made in code) draws with preset 0.
sU32 RecordLight(sU32 light) {
  if ((light & sLIGHT_PRESET) && (light & ~sLIGHT_PRESET) >= sU32(sLIGHTPRESET_COUNT)) return sLIGHT_PRESET;
  return light;
}

}  // namespace

sBool sBonePainter::Render(sView* view, sU32 filter, sBool cull, GSMultiMtrl* material, sInt priority) {
  return QueueParts(view, filter, cull, material, priority, nullptr);
}

// Render's callback records, or with a pose its geometry records; one matrix block for all of them.
sBool sBonePainter::QueueParts(sView* view, sU32 filter, sBool cull, GSMultiMtrl* material, sInt priority,
                               sBonePose* pose) {
  if (PrepareFlag) Prepare();
  // Cleared on each call, so the first admitted part allocates a fresh block instead of reusing
  // one from an earlier call.
  SharedBlock = nullptr;
  if (cull && view->ProjectBox(BoxMin, BoxMax) == 0) return false;
  for (sInt i = 0; i < PartCount; i++) {
    const sBonePart& part = Parts[i];
    if (!Admits(filter, part.NameID)) continue;
    // A pose may have been made for fewer parts, or with a filter that left this one without
    // geometry.
    if (pose && (i >= pose->PartCount || !pose->Geometry[i])) continue;
    sDrawRecord* r;
    // With 20 bones and three admitted parts, the first record gets 21 matrices and the other two
    // point at them. Copying the skin matrices now means that evaluating another animation time
    // later does not alter what is already queued.
    if (!SharedBlock) {
      // The view's world matrix, then (for skinning when the list runs) a copy of the skin matrices.
      r = AllocDrawRecord(pose ? 1 : BoneCount + 1);
      r->Matrix[0] = view->World;
      if (!pose)
        for (sInt b = 0; b < BoneCount; b++) r->Matrix[b + 1] = SkinMatrices[b];
      SharedBlock = r->Matrix;
    } else {
      r = AllocDrawRecord(0);
      r->Matrix = SharedBlock;
      r->MatrixSlots = 1;
    }
    r->MatrixMode = 1;
    // A negative priority selects the painter's own.
    r->Priority = sU8(priority >= 0 ? priority : Priority);
    r->Light = RecordLight(LightSel);
    r->Material = material ? material : part.Material;
    if (pose) {
      r->Kind = sDR_GEOMETRY;
      r->Geometry = pose->Geometry[i];
    } else {
      // Only the matrices are captured. The callback reads the part's vertices and PosScale when
      // the list runs, so the painter and its parts must survive until then, and a BlendPart call
      // in between shows.
      r->Kind = sDR_CALLBACK;
      r->Callback = RenderCallback;
      r->Object = this;
      r->Data = &Parts[i];
    }
  }
  return true;
}

void sBonePainter::RenderCallback(sDrawRecord* record) {
  static_cast<sBonePainter*>(record->Object)->SkinRecord(record);
}

void sBonePainter::SkinRecord(sDrawRecord* record) {
  const sBonePart& part = *static_cast<const sBonePart*>(record->Data);
  // Skips the world matrix in slot 0, so bone 0 uses slot 1.
  SkinPart(part.Geometry, part, record->Matrix + 1, true);
}

// Sums each vertex's position and normal over its bones by weight. Vectors are rows, so
// translation sits in matrix row 3 and is left out for normals. Weights are not normalised: 128
// and 127 add up to exactly 1, while a smaller sum pulls the vertex towards the origin. With an
// end mark in the first place, position and normal stay zero.
void sBonePainter::SkinPart(sGeometry* geo, const sBonePart& part, const sMatrix* skin, sBool draw) const {
  const sInt nv = part.VertexCount, ni = part.IndexCount;
  if (draw)
    geo->LockDyn(nv, ni, sBONE_SKINFORMAT, false);
  else
    geo->Alloc(nv, ni, sBONE_SKINFORMAT);
  // Part indices are copied without an offset, so the vertices have to start at 0.
  sVERIFY(geo->BaseVertex == 0);
  sSkinVertex* out = static_cast<sSkinVertex*>(geo->Verts);
  const sF32 scale = PosScale;
  for (sInt i = 0; i < nv; i++) {
    const sBoneVertex& v = part.Vertices[i];
    sF32 p[3] = {0, 0, 0}, n[3] = {0, 0, 0};
    for (sInt k = 0; k < 4 && v.Bone[k] != sBONE_NONE; k++) {
      const sMatrix& m = skin[v.Bone[k]];
      const sF32 a = sF32(v.Weight[k]) / 255.0f;
      for (sInt c = 0; c < 3; c++) {
        p[c] += a * (v.Pos[0] * m.m[0][c] + v.Pos[1] * m.m[1][c] + v.Pos[2] * m.m[2][c] + m.m[3][c]);
        n[c] += a * (v.Normal[0] * m.m[0][c] + v.Normal[1] * m.m[1][c] + v.Normal[2] * m.m[2][c]);
      }
    }
    sSkinVertex& o = out[i];
    o.Pos[0] = p[0] * scale, o.Pos[1] = p[1] * scale, o.Pos[2] = p[2] * scale;
    o.Normal[0] = n[0], o.Normal[1] = n[1], o.Normal[2] = n[2];
    o.U = v.U;
    o.V = v.V;
  }
  for (sInt k = 0; k < ni; k++) geo->Indices[k] = part.Indices[k];
  geo->Commit(draw);
}

// ---- poses ----

sBonePose* sBonePainter::CreatePose(sU32 filter, sU8 flag) {
  sBonePose* pose = new sBonePose;
  InitPose(pose, filter, flag);
  return pose;
}

void sBonePainter::InitPose(sBonePose* pose, sU32 filter, sU8 flag) {
  pose->PartCount = PartCount;
  pose->Filter = filter;
  pose->Flag = flag;
  // Overwrites the pointer without freeing, so pass a pose that holds no array yet.
  pose->Geometry = new sGeometry*[PartCount > 0 ? PartCount : 1];
  for (sInt i = 0; i < PartCount; i++) {
    pose->Geometry[i] = nullptr;
    if (!Admits(filter, Parts[i].NameID)) continue;
    pose->Geometry[i] = new sGeometry;
    pose->Geometry[i]->KeepData = 1;
  }
}

void sBonePainter::ApplyPose(sBonePose* pose, sU32 word) {
  sVERIFY(pose);
  sVERIFY(word != 0);
  if (PrepareFlag) Prepare();
  for (sInt i = 0; i < PartCount && i < pose->PartCount; i++)
    if (Admits(pose->Filter, Parts[i].NameID) && pose->Geometry[i])
      SkinPart(pose->Geometry[i], Parts[i], SkinMatrices, false);
}

sBool sBonePainter::Update(sBonePose* pose, sView* view, sU32 filter, sBool cull, sInt priority,
                           GSMultiMtrl* material) {
  // A pose made with a filter has geometry only for those parts, so it can be drawn only with the
  // same filter; one made with filter 0 can serve any.
  sVERIFY(pose && (pose->Filter == filter || pose->Filter == 0));
  return QueueParts(view, filter, cull, material, priority, pose);
}

// ---- blending ----

void sBonePainter::BlendPart(sU32 nameId, const sF32* a, const sF32* b, sF32 f) {
  sInt found = -1;
  // There is no early exit, so the last part with this name is the one blended.
  for (sInt i = 0; i < PartCount; i++)
    if (Parts[i].NameID == nameId) found = i;
  if (found < 0) {
    sLog("<BonePainter> Could not find NameID for Blending!\n");
    return;
  }
  sBonePart& part = Parts[found];
  const sF32 g = 1.0f - f;
  // Both arrays need six floats per vertex, position then normal. With f = 0.25, values 2 and 6
  // give 1.5 + 1.5 = 3. The result replaces the part's source vertices, so later skinning starts
  // from it; normals are not renormalised.
  for (sInt i = 0; i < part.VertexCount; i++) {
    sBoneVertex& v = part.Vertices[i];
    const sF32* pa = a + sS64(i) * 6;
    const sF32* pb = b + sS64(i) * 6;
    for (sInt k = 0; k < 3; k++) {
      v.Pos[k] = pa[k] * g + pb[k] * f;
      v.Normal[k] = pa[k + 3] * g + pb[k + 3] * f;
    }
  }
}
