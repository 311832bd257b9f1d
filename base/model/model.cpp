// The model node: record, copy, reflection actions and the recursive tree operations.
#include "base/_model.hpp"
#include "base/_util.hpp"

// ---- transform record ----

void sTransform::Reset() {
  Scale = {1.0f, 1.0f, 1.0f};
  Angles = {0.0f, 0.0f, 0.0f};
  Trans = {0.0f, 0.0f, 0.0f};
  Matrix.Identity();
  // With kind NONE, UpdateTransform hands the parent's placement on unchanged.
  Kind = NONE;
}

void sTransform::Compute() {
  // Only kind VECTORS is worked out, and the kind then becomes COMPUTED, so a second call costs
  // nothing. Whoever changes the vectors later must set the kind back to VECTORS.
  if (Kind != VECTORS) return;
  sF32 sa = sSin(Angles.x), ca = sCos(Angles.x);
  sF32 sb = sSin(Angles.y), cb = sCos(Angles.y);
  sF32 sc = sSin(Angles.z), cc = sCos(Angles.z);
  // The rotation runs about x, then y, then z for row vectors, and the scale is applied after it,
  // along the resulting axes. A quarter turn about z sends the x axis to y, where it is stretched
  // by Scale.y. Trans stays outside the matrix.
  Matrix.m[0][0] = cc * cb * Scale.x;
  Matrix.m[0][1] = sc * cb * Scale.y;
  Matrix.m[0][2] = -sb * Scale.z;
  Matrix.m[1][0] = (cc * sa * sb - sc * ca) * Scale.x;
  Matrix.m[1][1] = (sc * sa * sb + cc * ca) * Scale.y;
  Matrix.m[1][2] = sa * cb * Scale.z;
  Matrix.m[2][0] = (cc * ca * sb + sc * sa) * Scale.x;
  Matrix.m[2][1] = (sc * ca * sb - cc * sa) * Scale.y;
  Matrix.m[2][2] = ca * cb * Scale.z;
  Kind = COMPUTED;
}

sBool sTransform::Read(sStream& s) {
  Reset();
  if (s.ReadU32() != 1) return false;
  sU32 kind = s.ReadU32();
  if (s.Failed() || kind > VECTORS) return false;
  Kind = sInt(kind);
  if (Kind == MATRIX) {
    for (auto& row : Matrix.m)
      for (sF32& f : row) f = s.ReadF32();
    Trans.Read(s);
  } else if (Kind == VECTORS) {
    Scale.Read(s);
    Angles.Read(s);
    Trans.Read(s);
  }
  return s.Ok();
}

void sTransform::Write(sStream& s) const {
  s.WriteU32(1);
  // A computed matrix is not stored. It is written as its vectors, and the reader works it out
  // again when needed.
  if (Kind == VECTORS || Kind == COMPUTED) {
    s.WriteU32(VECTORS);
    Scale.Write(s);
    Angles.Write(s);
    Trans.Write(s);
  } else if (Kind == MATRIX) {
    s.WriteU32(MATRIX);
    for (const auto& row : Matrix.m)
      for (sF32 f : row) s.WriteF32(f);
    Trans.Write(s);
  } else {
    s.WriteU32(sU32(Kind));
  }
}

// ---- model node ----

namespace {

// One action descriptor per entry, each a list of its own (action, end).
const sFieldDesc* ModelActions() {
  // The table is filled on the first call and stays for the life of the program, so the pointers
  // handed out remain valid.
  static sFieldDesc fields[5][2];
  static sBool built = false;
  if (!built) {
    // The position of a label is the action number that SetField switches on, so both orders must
    // change together.
    static const sChar* const labels[5] = {"Convert", "Add Light", "Add Child", "Add Mesh", "Remove FCurves"};
    for (sInt i = 0; i < 5; i++) {
      fields[i][0] = {sFIELD_ACTION, 0, 0, labels[i], 0, 0, 1, 0.0f, nullptr, {0, 0, 0, 0, 0, 0}};
      fields[i][1] = {sFIELD_END, 0, 0, nullptr, 0, 0, 0, 0.0f, nullptr, {0, 0, 0, 0, 0, 0}};
    }
    built = true;
  }
  return &fields[0][0];
}

sBool ReadList(sList*& list, sStream& s) {
  sU32 present = s.ReadU32();
  if (s.Failed() || present > 1) return false;
  // An absent list leaves the pointer alone; ReadNode has already emptied existing lists through
  // Reset. Bones and Curves may thus stay null, and their users test for that.
  if (present == 0) return true;
  if (!list) list = new sList;
  return list->Read(s) && s.Ok();
}

void WriteList(sList* list, sStream& s) {
  // An empty list is written as absent, just like a null one.
  if (list && list->Count > 0) {
    s.WriteU32(1);
    list->Write(s);
  } else {
    s.WriteU32(0);
  }
}

}  // namespace

sModel::sModel() {
  // Children must exist before a child is added, since AddChild uses it without a test.
  Children = new sList;
  RandomValue = sRandom32();
  Reset();
}

sModel::~sModel() {
  Reset();
  SafeRelease(Children);
  SafeRelease(Bones);
  SafeRelease(Curves);
  FreeAttached();
}

void sModel::FreeAttached() {
  delete[] Attached;
  Attached = nullptr;
}

// Returns the node to its starting values but keeps the list objects for reuse. RandomValue is
// left as it is, and so is the Attached array, which callers drop through FreeAttached.
void sModel::Reset() {
  SafeRelease(AttachedObject);
  if (Children) Children->Clear();
  if (Bones) Bones->Clear();
  if (Curves) Curves->Clear();
  BoundsMin = {0, 0, 0};
  BoundsMax = {0, 0, 0};
  FloatA = FloatB = 0.0f;
  WordAfter = 0;
  TransA.Reset();
  TransB.Reset();
  Paint.Init();
  NodeFlags[0] = NodeFlags[1] = 1;
  NodeFlags[2] = NodeFlags[3] = NodeFlags[4] = 0;
  Stored = 0;
  Further[0] = Further[1] = 0;
  Words[0] = Words[1] = Words[2] = 0;
  AttachedWord = 0;
  SetName("new model");
  Last = -1;
}

sU32 sModel::GetClassId() const { return sCID_MO3D; }
sObject* sModel::New() const { return new sModel; }

// Takes over the node's own values only. The name and the Children, Bones and Curves lists are not
// copied, and attached data is dropped instead of shared.
void sModel::Copy(sObject* source) {
  sModel* o = dynamic_cast<sModel*>(source);
  if (!o || o == this) return;
  for (sInt i = 0; i < 5; i++) NodeFlags[i] = o->NodeFlags[i];
  Stored = o->Stored;
  Further[1] = o->Further[1];
  RandomValue = o->RandomValue;
  for (sInt i = 0; i < 3; i++) Words[i] = o->Words[i];
  BoundsMin = o->BoundsMin;
  BoundsMax = o->BoundsMax;
  FloatA = o->FloatA;
  FloatB = o->FloatB;
  WordAfter = o->WordAfter;
  TransA = o->TransA;
  TransB = o->TransB;
  FreeAttached();
  SafeRelease(AttachedObject);
  AttachedWord = 0;
}

void sModel::Register() {
  sObject::Register();
  if (Children) Children->Register();
  if (Bones) Bones->Register();
  if (Curves) Curves->Register();
}

sBool sModel::ReadNode(sStream& s) {
  // Starting from a reset node matters for version 6, which has no Stored word: the value then
  // stays 0.
  Reset();
  sU32 version = s.ReadU32();
  if (s.Failed() || (version != 6 && version != 7)) return false;
  s.ReadU32();
  // Version 7 adds six words, Stored and five that are skipped; WriteNode fills those five with
  // zeros.
  if (version == 7) {
    Stored = s.ReadU32();
    s.Skip(5 * 4);
  }
  if (!sName::Read(s)) return false;
  if (!ReadList(Children, s) || !ReadList(Bones, s) || !ReadList(Curves, s)) return false;
  BoundsMin.Read(s);
  BoundsMax.Read(s);
  FloatA = s.ReadF32();
  FloatB = s.ReadF32();
  if (s.Failed()) return false;
  // TransB comes before TransA in the stream, and WriteNode keeps the same order.
  return TransB.Read(s) && TransA.Read(s);
}

void sModel::WriteNode(sStream& s) {
  s.WriteU32(7);
  s.WriteU32(0);
  s.WriteU32(Stored);
  for (sInt i = 0; i < 5; i++) s.WriteU32(0);
  sName::Write(s);
  WriteList(Children, s);
  WriteList(Bones, s);
  WriteList(Curves, s);
  BoundsMin.Write(s);
  BoundsMax.Write(s);
  s.WriteF32(FloatA);
  s.WriteF32(FloatB);
  TransB.Write(s);
  TransA.Write(s);
}

sBool sModel::Read(sStream& s) { return ReadNode(s); }

sBool sModel::Write(sStream& s) {
  WriteNode(s);
  return true;
}

sInt sModel::GetFieldCount() const { return sName::GetFieldCount() + 5; }

const sFieldDesc* sModel::GetField(sInt index) const {
  sInt base = sName::GetFieldCount();
  if (index < base) return sName::GetField(index);
  // Each action takes two descriptors, itself and its end mark, so the third action begins at
  // descriptor 4.
  if (index < base + 5) return ModelActions() + 2 * (index - base);
  return nullptr;
}

sBool sModel::SetField(sInt index, const void* value) {
  sInt base = sName::GetFieldCount();
  if (index < base) return sName::SetField(index, value);
  switch (index - base) {
    case 0:
      ConvertMeshes(0, 0, true);
      return true;
    case 1:
    case 3:
      return true;
    case 2: {
      sModel* child = new sModel;
      AddChild(child);
      // Drops the reference from creation, leaving the child to the list.
      child->Release();
      return true;
    }
    case 4:
      if (Curves) Curves->Clear();
      return true;
    default:
      return false;
  }
}

// Gives null for an index out of range and for a list entry that is not a model, so callers test
// the result before using it.
sModel* sModel::Child(sInt i) const {
  if (!Children || i < 0 || i >= Children->Count) return nullptr;
  return dynamic_cast<sModel*>(Children->Items[i]);
}

void sModel::AddChild(sModel* node) { Children->PushBack(node); }

void sModel::NumberVertices() {
  // A plain node has no vertices of its own and only passes the call on. sMesh calls this version
  // first and then numbers its own vertices.
  for (sInt i = ChildCount() - 1; i >= 0; i--)
    if (sModel* c = Child(i)) c->NumberVertices();
}

void sModel::CopyVertices(sModel* a, sModel* b) {
  for (sInt i = ChildCount() - 1; i >= 0; i--) {
    sModel* c = Child(i);
    sModel* ca = a ? a->Child(i) : nullptr;
    sModel* cb = b ? b->Child(i) : nullptr;
    if (c) c->CopyVertices(cb, ca);
  }
}

void sModel::Tick(sF32 factor) {
  for (sInt i = 0; i < ChildCount(); i++)
    if (sModel* c = Child(i)) c->Tick(factor);
}

void sModel::Render(const sMatrix&, sF32, const sMatrix*, sU8, sInt) {}

void sModel::UpdateTransform(const sPaintParams& parent) {
  // The top bit of Words[1] gates the whole branch: without it neither this node nor its children
  // are visited.
  if (!(Words[1] & 0x80000000u)) return;
  // Works on a copy, so the parent's values stay intact for the node's siblings.
  sPaintParams derived = parent;
  if (TransB.Kind != sTransform::NONE) {
    if (TransB.Kind == sTransform::VECTORS) TransB.Compute();
    // The offset is turned by the parent's rotation before the parent's position is added. With an
    // unrotated parent at (10, 0, 0), an offset of (1, 0, 0) gives (11, 0, 0).
    derived.Pos.SetTransform(TransB.Trans, parent.Rot);
    derived.Pos.Add(parent.Pos);
    // The node's own matrix stands on the left, so it acts before the parent's rotation.
    derived.Rot.Mul(TransB.Matrix, parent.Rot);
  }
  for (sInt i = 0; i < ChildCount(); i++)
    if (sModel* c = Child(i)) c->UpdateTransform(derived);
}

void sModel::Translate(sF32, sF32, sF32) {}
void sModel::Draw(const sPaintParams&, sU32, const sRotPos*) {}

void sModel::Optimize(sBool keepNumbers, sBool) {
  for (sInt i = 0; i < ChildCount(); i++)
    if (sModel* c = Child(i)) c->Optimize(keepNumbers, false);
  if (!Curves) return;
  // Runs backwards because a removal moves the later entries down, and those have been checked
  // already. If B is constant in A, B, C, then C moves to slot 1 and the count becomes 2.
  for (sInt i = Curves->Count - 1; i >= 0; i--) {
    sFCurve* curve = dynamic_cast<sFCurve*>(Curves->Items[i]);
    if (curve && curve->IsConstant()) {
      // The entry is taken out by hand, so the list's reference to it has to be released here.
      if (Curves->Items[i]) Curves->Items[i]->Release();
      for (sInt j = i; j + 1 < Curves->Count; j++) Curves->Items[j] = Curves->Items[j + 1];
      Curves->Count--;
    }
  }
}

// Bit 0 stands for layer 0, the answer of a node without materials of its own.
sU32 sModel::GetLayerMask() { return 1; }

void sModel::GetBounds(sVec3& min, sVec3& max) {
  min = {0, 0, 0};
  max = {0, 0, 0};
  sBool first = true;
  for (sInt i = 0; i < ChildCount(); i++) {
    sModel* c = Child(i);
    if (!c) continue;
    sVec3 cmin, cmax;
    c->GetBounds(cmin, cmax);
    // The first child starts the box, so the origin is not included by accident. Child boxes are
    // joined as they are, without applying TransA or TransB.
    if (first) {
      min = cmin;
      max = cmax;
      first = false;
      continue;
    }
    min = {cmin.x < min.x ? cmin.x : min.x, cmin.y < min.y ? cmin.y : min.y, cmin.z < min.z ? cmin.z : min.z};
    max = {cmax.x > max.x ? cmax.x : max.x, cmax.y > max.y ? cmax.y : max.y, cmax.z > max.z ? cmax.z : max.z};
  }
}

// Stores the box in the fields that WriteNode saves. They do not follow later changes, so call
// this again after moving vertices or children.
void sModel::UpdateBounds() { GetBounds(BoundsMin, BoundsMax); }

void sModel::Prepare() {
  for (sInt i = ChildCount() - 1; i >= 0; i--)
    if (sModel* c = Child(i)) c->Prepare();
}
