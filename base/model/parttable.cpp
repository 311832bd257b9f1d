// The static part table: parts of one geometry and one material each, placed by the table's matrices and
// culled by its boxes; selections take parts out of the general drawing.
#include "base/_bitmap.hpp"
#include "base/_effect.hpp"
#include "base/render/frame.hpp"
#include "base/render/geometry.hpp"
#include "base/render/material.hpp"
#include "base/render/texture.hpp"

sPartTable::sPartTable() = default;

sPartTable::~sPartTable() { FreeAll(); }

// Leaves null pointers and zero counts, so it can run repeatedly. It frees the storage that
// selection chains point into, so no chain may be used afterwards.
void sPartTable::FreeAll() {
  for (sInt i = 0; i < PartCount; i++) {
    SafeRelease(Parts[i].Material);
    SafeRelease(Parts[i].Geometry);
  }
  delete[] Boxes;
  delete[] Matrices;
  delete[] Parts;
  Boxes = nullptr;
  Matrices = nullptr;
  Parts = nullptr;
  BoxCount = MatrixCount = PartCount = 0;
}

void sPartTable::SetContents(sInt boxes, const sPartBox* box, sInt matrices, const sMatrix* mat, sInt parts,
                             const sPart* part) {
  // The old contents go first, so the arrays passed in must not be this table's own; Copy returns
  // early for itself for that reason.
  FreeAll();
  BoxCount = boxes;
  MatrixCount = matrices;
  PartCount = parts;
  Boxes = new sPartBox[boxes > 0 ? boxes : 1]();
  Matrices = new sMatrix[matrices > 0 ? matrices : 1];
  Parts = new sPart[parts > 0 ? parts : 1];
  for (sInt i = 0; i < boxes; i++) Boxes[i] = box[i];
  for (sInt i = 0; i < matrices; i++) Matrices[i] = mat[i];
  for (sInt i = 0; i < parts; i++) {
    Parts[i] = part[i];
    // A copied link would lead into the source array's parts.
    Parts[i].Next = nullptr;
    if (Parts[i].Material) Parts[i].Material->AddRef();
    if (Parts[i].Geometry) Parts[i].Geometry->AddRef();
  }
  NewFlag = 1;
}

void sPartTable::Copy(sObject* source) {
  sVERIFY(source && source->GetClassId() == sCID_USTP);
  sPartTable* o = static_cast<sPartTable*>(source);
  if (o == this) return;
  SetContents(o->BoxCount, o->Boxes, o->MatrixCount, o->Matrices, o->PartCount, o->Parts);
  for (sInt i = 0; i < PartCount; i++) Parts[i].Used = o->Parts[i].Used;
  LightSel = o->LightSel;
  NewFlag = 0;
}

void sPartTable::Register() {
  if (SaveIndex != -1) return;
  sObject::Register();
  for (sInt i = 0; i < PartCount; i++) {
    if (Parts[i].Material) Parts[i].Material->Register();
    if (Parts[i].Geometry) Parts[i].Geometry->Register();
  }
}

// ---- record ----

sBool sPartTable::Read(sStream& s) {
  FreeAll();
  NewFlag = 1;
  const sU32 version = s.ReadU32();
  if (version < 1 || version > 3) {
    sLog("USTP: unknown version %d\n", sInt(version));
    s.Fail();
    return false;
  }
  const sInt boxes = s.ReadS32(), matrices = s.ReadS32(), parts = s.ReadS32();
  const sU32 light = s.ReadU32();
  s.Skip(12);
  // Counts that cannot fit what is left of the record are refused before anything is allocated.
  const sS64 left = s.Left();
  // The sizes are the least a record can need: 2 boxes, 1 matrix and 3 parts take 64 + 64 + 48 =
  // 176 bytes. The 64-bit products keep huge counts from wrapping around. Later versions add a
  // word or two per part, and running short there is caught after the loop.
  if (s.Failed() || boxes < 0 || matrices < 0 || parts < 0 ||
      sS64(boxes) * 32 + sS64(matrices) * 64 + sS64(parts) * 16 > left) {
    sLog("USTP: counts %d, %d and %d do not fit the record\n", boxes, matrices, parts);
    s.Fail();
    return false;
  }
  LightSel = light;
  Boxes = new sPartBox[boxes > 0 ? boxes : 1]();
  Matrices = new sMatrix[matrices > 0 ? matrices : 1];
  Parts = new sPart[parts > 0 ? parts : 1];
  BoxCount = boxes;
  MatrixCount = matrices;
  for (sInt i = 0; i < boxes; i++) {
    for (sF32& f : Boxes[i].Min) f = s.ReadF32();
    for (sF32& f : Boxes[i].Max) f = s.ReadF32();
  }
  for (sInt i = 0; i < matrices; i++)
    for (sInt r = 0; r < 4; r++)
      for (sInt c = 0; c < 4; c++) Matrices[i].m[r][c] = s.ReadF32();
  for (sInt i = 0; i < parts && !s.Failed(); i++) {
    sPart& p = Parts[i];
    // Raised before the references are read, so that FreeAll also releases those of a part that
    // fails halfway.
    PartCount = i + 1;
    p.Box = s.ReadS32();
    p.Matrix = s.ReadS32();
    sReadRef(p.Material, s);
    sReadRef(p.Geometry, s);
    p.Id = version >= 2 ? s.ReadU32() : 0;
    // Older records get defaults here, and Write stores them in the version 3 form at the next
    // save.
    p.Mask = version >= 3 ? s.ReadU32() : 65535;
    p.Used = 0;
    p.Next = nullptr;
    // Drawing indexes the box and matrix arrays with these.
    if (p.Box < 0 || p.Box >= boxes || p.Matrix < 0 || p.Matrix >= matrices) {
      sLog("USTP: part %d names box %d and matrix %d of %d and %d\n", i, p.Box, p.Matrix, boxes, matrices);
      s.Fail();
    }
  }
  if (s.Failed()) {
    FreeAll();
    return false;
  }
  return true;
}

// The field order must mirror Read, including the three zero words that it skips as 12 bytes. Used
// and Next are not stored, so selections do not survive a save.
sBool sPartTable::Write(sStream& s) {
  s.WriteU32(3);
  s.WriteS32(BoxCount);
  s.WriteS32(MatrixCount);
  s.WriteS32(PartCount);
  s.WriteU32(LightSel);
  for (sInt i = 0; i < 3; i++) s.WriteU32(0);
  for (sInt i = 0; i < BoxCount; i++) {
    for (sF32 f : Boxes[i].Min) s.WriteF32(f);
    for (sF32 f : Boxes[i].Max) s.WriteF32(f);
  }
  for (sInt i = 0; i < MatrixCount; i++)
    for (sInt r = 0; r < 4; r++)
      for (sInt c = 0; c < 4; c++) s.WriteF32(Matrices[i].m[r][c]);
  for (sInt i = 0; i < PartCount; i++) {
    const sPart& p = Parts[i];
    s.WriteS32(p.Box);
    s.WriteS32(p.Matrix);
    sWriteRef(p.Material, s);
    sWriteRef(p.Geometry, s);
    s.WriteU32(p.Id);
    s.WriteU32(p.Mask);
  }
  return s.Ok();
}

// ---- selections ----

sPart* sPartTable::Select(sU32 value, sU32 mask) {
  sPart* chain = nullptr;
  for (sInt i = 0; i < PartCount; i++) {
    sPart& p = Parts[i];
    // The value must lie within the mask to match at all: Id 0x1203 with mask 0xFF00 matches
    // 0x1200 but not 0x1203. A used part is passed over because its single Next link may belong to
    // an earlier chain.
    if ((p.Id & mask) != value || p.Used) continue;
    // Parts are put in front, so the chain runs against the table order: matches 0, 2 and 5 link
    // as 5, 2, 0.
    p.Next = chain;
    chain = &p;
    p.Used = 1;
  }
  return chain;
}

void sFlagListObjects(sPart* chain) {
  for (sPart* p = chain; p; p = p->Next)
    if (p->Geometry) p->Geometry->Word0 |= 1;
}

// An id of 0 takes in every part. The layer is written into the material itself, so every other
// holder of that material sees the change.
void sPartTable::ReplaceValue(sInt oldLayer, sInt newLayer, sU32 id) {
  for (sInt i = 0; i < PartCount; i++) {
    sPart& p = Parts[i];
    if (id != 0 && p.Id != id) continue;
    if (p.Material && p.Material->Layer == oldLayer) p.Material->Layer = newLayer;
  }
}

// ---- preparation ----

sU32 sPartMaterialKey(const GSMultiMtrl* m) {
  // The compiled states decide the key: render mode, flags and the first texture's stage word.
  return (m->Mode & 0xFF) << 24 | (m->Flags & 0xFFFF) << 8 | (m->TexWord[0] & 0xFF);
}

// Runs before the first drawing of new contents. Materials are compiled before the sort because
// its keys are read from them. The first two textures of each material give up their bitmaps here,
// so whatever needs those must run earlier.
void sPartTable::Prepare() {
  for (sInt i = 0; i < PartCount; i++) {
    sPart& p = Parts[i];
    sVERIFY(p.Material);
    p.Material->Compile();
    if (p.Geometry && p.Geometry->State == sGeometry::SYSTEM) p.Geometry->MakeStatic();
    for (sInt k = 0; k < 2; k++)
      if (p.Material->Tex[k] && p.Material->Tex[k]->Bitmap) SafeRelease(p.Material->Tex[k]->Bitmap);
  }
  for (sInt i = 0; i + 1 < PartCount; i++)
    for (sInt j = i + 1; j < PartCount; j++) {
      sPart& a = Parts[i];
      sPart& b = Parts[j];
      // Selected parts keep their slots, because chains hold pointers to them. Keys 5, 9 and 3
      // with the middle part used become 3, 9, 5.
      if (a.Used || b.Used) continue;
      if (sPartMaterialKey(a.Material) > sPartMaterialKey(b.Material)) {
        const sPart t = a;
        a = b;
        b = t;
      }
    }
  NewFlag = 0;
}

// ---- drawing ----

sBool sPartTable::BoxVisible(const sView* view, const sPart& p) const {
  // Projects with the view's current matrices, so the part's world matrix must be set and
  // UpdateMatrices called first.
  const sPartBox& b = Boxes[p.Box];
  return view->ProjectBox(sVec3{b.Min[0], b.Min[1], b.Min[2]}, sVec3{b.Max[0], b.Max[1], b.Max[2]}) != 0;
}

void sPartTable::DrawFree(sView* view, sU32 id, sU32) {
  if (NewFlag) Prepare();
  sVERIFY(view->TestFlags(1));
  sInt previous = -1;
  for (sInt i = 0; i < PartCount; i++) {
    sPart& p = Parts[i];
    if (p.Used || (id != 0 && p.Id != id)) continue;
    if (p.Matrix != previous) {
      view->SetWorldMatrix(Matrices[p.Matrix]);
      // Matrix 0 is treated as the identity; the flag selects the record's matrix mode below.
      if (p.Matrix == 0) view->SetFlags(1);
      view->UpdateMatrices();
      previous = p.Matrix;
    }
    if (!BoxVisible(view, p)) continue;
    sDrawRecord* r = AllocDrawRecord(0);
    r->Kind = sDR_GEOMETRY;
    r->MatrixMode = view->TestFlags(1) ? 17 : 1;
    r->MatrixSlots = 1;
    // The record points into the table instead of holding a copy, so the matrices must stay in
    // place until the queued records are drawn.
    r->Matrix = &Matrices[p.Matrix];
    r->Light = LightSel;
    r->Material = p.Material;
    r->Geometry = p.Geometry;
  }
  sMatrix identity;
  identity.Identity();
  view->SetWorldMatrix(identity);
  view->SetFlags(1);
  view->UpdateMatrices();
}

namespace {

// Draws a chain relative to the view's world matrix and restores that matrix at the end. Prepare
// may run with the chain already built, since it does not move used parts. Records hold their own
// matrix here, unlike those of DrawFree.
void WalkChain(sPartTable& t, sView* view, sPart* chain, sU32 light, sBool cull) {
  if (t.NewFlag) t.Prepare();
  const sMatrix saved = view->World;
  const sBool savedIdentity = view->TestFlags(1);
  sInt previous = -1;
  for (sPart* p = chain; p; p = p->Next) {
    if (p->Matrix != previous) {
      const sMatrix& m = t.Matrices[p->Matrix];
      if (savedIdentity) {
        // Without culling, the world matrix need not be set for matrix 0: the flag alone makes the
        // record below take an identity and ignore the view's matrix.
        if (cull || p->Matrix != 0) view->SetWorldMatrix(m);
        if (p->Matrix == 0) view->SetFlags(1);
      } else {
        sMatrix w;
        w.MulAffine(m, saved);
        view->SetWorldMatrix(w);
      }
      // Only the box test needs the derived matrices at this point, so the unculled walk leaves
      // the update to the end.
      if (cull) view->UpdateMatrices();
      previous = p->Matrix;
    }
    if (cull) {
      const sPartBox& b = t.Boxes[p->Box];
      if (!view->ProjectBox(sVec3{b.Min[0], b.Min[1], b.Min[2]}, sVec3{b.Max[0], b.Max[1], b.Max[2]})) continue;
    }
    sDrawRecord* r = AllocDrawRecord(1);
    r->Kind = sDR_GEOMETRY;
    r->Light = light;
    if (view->TestFlags(1)) {
      r->MatrixMode = 17;
      r->Matrix[0].Identity();
    } else {
      r->MatrixMode = 1;
      r->Matrix[0] = view->World;
    }
    r->Material = p->Material;
    r->Geometry = p->Geometry;
  }
  view->SetWorldMatrix(saved);
  if (savedIdentity) view->SetFlags(1);
  view->UpdateMatrices();
}

}  // namespace

void sPartTable::DrawChain(sView* view, sPart* chain, sU32 light, sU32) { WalkChain(*this, view, chain, light, true); }

void sPartTable::DrawChainEx(sView* view, sPart* chain, sU32 light, sU32) {
  WalkChain(*this, view, chain, light, false);
}
