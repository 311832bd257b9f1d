// The bone painter's object: construction, the object-file record of versions 1 to 8 (version 8 written),
// copying, the skeleton queries and the preparation for drawing.
#include <initializer_list>
#include <vector>

#include "base/bone/codec.hpp"
#include "base/bone/painter.hpp"
#include "base/render/geometry.hpp"
#include "base/render/material.hpp"

namespace {

// Versions 1 and 2 store 44 bytes per vertex and lack the last word; it then becomes 0, so
// WriteVertex can put out the full 48 bytes whatever version was read. ReadRecord ignores the
// result here and tests the stream itself after its part loop.
sBool ReadVertex(sStream& s, sBoneVertex& v, sBool withLastWord) {
  for (sF32& f : v.Pos) f = s.ReadF32();
  for (sF32& f : v.Normal) f = s.ReadF32();
  // Four bone numbers and four weights each come packed in one word, lowest byte first: 0xFF030201
  // gives bones 1, 2, 3 and the end mark, so only three weights count. The two reads are separate
  // declarators and therefore run in this order.
  sU32 bones = s.ReadU32(), weights = s.ReadU32();
  for (sInt k = 0; k < 4; k++) {
    v.Bone[k] = sU8(bones >> (8 * k));
    v.Weight[k] = sU8(weights >> (8 * k));
  }
  v.Word0 = s.ReadU32();
  v.U = s.ReadF32();
  v.V = s.ReadF32();
  v.Word1 = withLastWord ? s.ReadU32() : 0;
  return s.Ok();
}

// Field order must stay that of ReadVertex with its last word present, since only version 8 is
// written.
void WriteVertex(sStream& s, const sBoneVertex& v) {
  for (sF32 f : v.Pos) s.WriteF32(f);
  for (sF32 f : v.Normal) s.WriteF32(f);
  sU32 bones = 0, weights = 0;
  for (sInt k = 0; k < 4; k++) {
    bones |= sU32(v.Bone[k]) << (8 * k);
    weights |= sU32(v.Weight[k]) << (8 * k);
  }
  s.WriteU32(bones);
  s.WriteU32(weights);
  s.WriteU32(v.Word0);
  s.WriteF32(v.U);
  s.WriteF32(v.V);
  s.WriteU32(v.Word1);
}

void ReadMatrix(sStream& s, sMatrix& m) {
  for (auto& row : m.m)
    for (sF32& f : row) f = s.ReadF32();
}

void WriteMatrix(sStream& s, const sMatrix& m) {
  for (const auto& row : m.m)
    for (sF32 f : row) s.WriteF32(f);
}

// A refused record: one log line, the cursor marked failed.
sBool Refuse(sStream& s, const sChar* why, sInt a = 0, sInt b = 0) {
  sChar text[160];
  // The message is itself the format string, so its placeholders may only be integers and take a
  // first, then b.
  sSPrintF(text, sizeof(text), why, a, b);
  sLog("[sBonePainter::Read] refused: %s", text);
  s.Fail();
  return false;
}

}  // namespace

// A pose that was never initialised has a count of 0 and a null array, which delete[] accepts.
sBonePose::~sBonePose() {
  for (sInt i = 0; i < PartCount; i++) SafeRelease(Geometry[i]);
  delete[] Geometry;
}

sBonePainter::sBonePainter() = default;

sBonePainter::~sBonePainter() {
  FreeAnimation();
  FreeParts();
}

// The streams are freed by FrameCount, so that must still be the count they were allocated for;
// Read, ReadRecord and Copy change it only after this call. The pointers are nulled because the
// same object can be filled again.
void sBonePainter::FreeAnimation() {
  if (Streams)
    for (sInt f = 0; f < FrameCount; f++) delete[] Streams[f];
  delete[] Streams;
  delete[] RefHit;
  delete[] RefWin32;
  delete[] RefWin1024;
  delete[] DecodeA;
  delete[] DecodeB;
  delete[] QuantValues;
  Streams = nullptr;
  RefHit = RefWin32 = RefWin1024 = DecodeA = DecodeB = QuantValues = nullptr;
  ChannelCount = 0;
  TransScale = 0.0f;
}

// Works on a half-read model too: ReadRecord sets PartCount before filling the parts, and entries
// it did not reach still hold their null defaults.
void sBonePainter::FreeParts() {
  for (sInt i = 0; i < PartCount && Parts; i++) {
    sBonePart& p = Parts[i];
    SafeRelease(p.Material);
    SafeRelease(p.Geometry);
    SafeRelease(p.Material2);
    delete[] p.Vertices;
    delete[] p.Indices;
  }
  delete[] Parts;
  delete[] Bones;
  delete[] SkinMatrices;
  delete[] WorldMatrices;
  Parts = nullptr;
  Bones = nullptr;
  SkinMatrices = WorldMatrices = nullptr;
  // Not deleted: the block belongs to a draw record, and this is only a pointer into it.
  SharedBlock = nullptr;
  PartCount = BoneCount = 0;
}

// Needs BoneCount to be set first. At least one matrix is allocated, so both arrays exist for a
// model without bones, and identity gives them defined contents before an animation is evaluated.
void sBonePainter::AllocMatrices() {
  delete[] SkinMatrices;
  delete[] WorldMatrices;
  SkinMatrices = new sMatrix[BoneCount > 0 ? BoneCount : 1];
  WorldMatrices = new sMatrix[BoneCount > 0 ? BoneCount : 1];
  for (sInt i = 0; i < (BoneCount > 0 ? BoneCount : 1); i++) {
    SkinMatrices[i].Identity();
    WorldMatrices[i].Identity();
  }
}

void sBonePainter::Register() {
  // An index other than -1 means this object is already registered, so a painter reached by
  // several references registers its materials once.
  if (SaveIndex != -1) return;
  sObject::Register();
  for (sInt i = 0; i < PartCount; i++) {
    if (Parts[i].Material) Parts[i].Material->Register();
    if (Parts[i].Material2) Parts[i].Material2->Register();
  }
}

// ---- record ----

sBool sBonePainter::Read(sStream& s) {
  if (ReadRecord(s)) return true;
  // A refused record leaves an empty painter.
  FreeAnimation();
  FreeParts();
  FrameCount = 0;
  s.Fail();
  return false;
}

// Reads header, parts, bones and animation in that order. Sizes are checked against the bytes left
// before arrays are allocated from them, and indices before anything can use them. On a refusal it
// returns with the object partly built; Read does the cleaning up, so call Read instead.
sBool sBonePainter::ReadRecord(sStream& s) {
  FreeAnimation();
  FreeParts();
  FrameCount = 0;
  PrepareFlag = 1;

  const sU32 version = s.ReadU32();
  const sBool known = version >= 1 && version <= 8;
  const sInt parts = s.ReadS32(), bones = s.ReadS32(), frames = s.ReadS32();
  // Only versions 1 to 5 have this word, so reading it for a later version would shift the rest of
  // the header.
  const sInt rawChannels = known && version <= 5 ? s.ReadS32() : 0;
  sVec3 bmin, bmax;
  for (sF32* f : {&bmin.x, &bmin.y, &bmin.z}) *f = s.ReadF32();
  for (sF32* f : {&bmax.x, &bmax.y, &bmax.z}) *f = s.ReadF32();
  const sU32 light = s.ReadU32();
  const sInt countWord = s.ReadS32(), transCount = s.ReadS32();
  const sU32 flags = s.ReadU32(), further = s.ReadU32();
  // An unknown version is rejected before its counts are used, as their meaning cannot be relied
  // on.
  if (!known) {
    s.Fail();
    return false;
  }
  if (s.Failed()) return false;
  // Every part entry takes at least 3 words, every bone at least 24, every frame at least one word.
  const sS64 left = s.Left();
  // The products are formed in 64 bits: 50,000,000 bones times 96 is 4,800,000,000, which would
  // overflow 32 bits and could pass the test.
  if (parts < 0 || bones < 0 || frames < 0 || sS64(parts) * 12 > left || sS64(bones) * 96 > left ||
      sS64(frames) * 4 > left)
    return Refuse(s, "counts %d and %d do not fit the record\n", parts, bones);
  // Bone numbers are bytes and 255 is the end mark, which leaves 0 to 254 as usable numbers.
  if (bones > 255) return Refuse(s, "%d bones (vertices name at most 255)\n", bones);
  if (version <= 5 && (rawChannels < 0 || sS64(rawChannels) * frames * 4 > left))
    return Refuse(s, "%d float channels do not fit the record\n", rawChannels);

  BoxMin = bmin;
  BoxMax = bmax;
  LightSel = light;
  // Bit 0 is dropped on reading, so a stored 7 is kept, and later written, as 6.
  BoxFlags = flags & ~1u;
  BoxWord = further;

  // The default member values matter here: if a later part is refused, FreeParts still walks the
  // whole array.
  Parts = new sBonePart[parts > 0 ? parts : 1];
  PartCount = parts;
  for (sInt i = 0; i < parts; i++) {
    sBonePart& p = Parts[i];
    sReadRef(p.Material, s);
    const sInt nv = s.ReadS32(), ni = s.ReadS32();
    if (version >= 2) {
      p.NameID = s.ReadU32();
      p.GeoFlags = s.ReadU32();
      // A missing second material is stored as a plain zero word, not as a reference, so the word
      // is peeked at before choosing how to consume it. Write makes the same distinction.
      if (s.PeekU32() == 0)
        s.ReadU32();
      else
        sReadRef(p.Material2, s);
      s.ReadU32();
      s.ReadU32();
    }
    const sInt vbytes = version <= 2 ? 44 : 48;
    // Leaves the loop for the stream test after it, which ends the read.
    if (s.Failed()) break;
    // For a version 1 part with 100 vertices and 300 indices, 4400 + 600 = 5000 bytes must remain.
    // Testing before the allocations keeps a bad count from requesting huge arrays.
    if (nv < 0 || ni < 0 || sS64(nv) * vbytes + sS64(ni) * 2 > s.Left())
      return Refuse(s, "part %d: %d vertices do not fit the record\n", i, nv);
    if (!p.Material) return Refuse(s, "part %d has no material\n", i);
    p.VertexCount = nv;
    p.IndexCount = ni;
    p.Vertices = new sBoneVertex[nv > 0 ? nv : 1];
    for (sInt v = 0; v < nv; v++) ReadVertex(s, p.Vertices[v], version >= 3);
    // Five indices get six entries, the sixth set to 0 below. Copy relies on this rounding when it
    // duplicates the array.
    p.Indices = new sU16[(ni + 1) & ~1];
    sReadU16s(s, p.Indices, ni);
    if (ni & 1) p.Indices[ni] = 0;
    for (sInt k = 0; k < ni; k++)
      if (p.Indices[k] >= nv) return Refuse(s, "part %d: index %d past its vertices\n", i, p.Indices[k]);
    // Stops at the end mark exactly as SkinPart does, so each bone number that skinning uses has a
    // matrix.
    for (sInt v = 0; v < nv; v++)
      for (sInt k = 0; k < 4 && p.Vertices[v].Bone[k] != sBONE_NONE; k++)
        if (p.Vertices[v].Bone[k] >= bones)
          return Refuse(s, "part %d: vertex weighted to bone %d\n", i, p.Vertices[v].Bone[k]);
    p.Geometry = new sGeometry;
    p.Geometry->Word0 = p.GeoFlags;
  }
  if (s.Failed()) return false;

  Bones = new sBone[bones > 0 ? bones : 1];
  BoneCount = bones;
  // Holds entries only for versions 1 to 5, the only ones whose branch indexes it or passes it on.
  std::vector<sOldBone> old(version <= 5 ? size_t(bones) : 0);
  for (sInt i = 0; i < bones; i++) {
    sBone& b = Bones[i];
    if (version >= 6) {
      b.RotChannel = s.ReadS32();
      for (sInt& c : b.PosChannel) c = s.ReadS32();
      ReadMatrix(s, b.InvBind);
      b.Rot.x = s.ReadF32(), b.Rot.y = s.ReadF32(), b.Rot.z = s.ReadF32(), b.Rot.w = s.ReadF32();
      for (sInt k = 0; k < 3; k++) b.Pos[k] = s.ReadF32();
      b.Pos[3] = 1.0f;
      b.Parent = s.ReadS32();
      b.Mode = s.ReadS32();
      if (version >= 7) {
        b.NameId = s.ReadU32();
        // Three words are passed over here; Write puts three zeros in their place.
        s.Skip(12);
      } else {
        s.Skip(4);
      }
    } else {
      sOldBone& o = old[size_t(i)];
      s.Skip(12);
      for (sF32& f : o.Angles) f = s.ReadF32();
      for (sInt k = 0; k < 3; k++) b.Pos[k] = s.ReadF32();
      b.Pos[3] = 1.0f;
      s.Skip(12);
      for (sInt& c : o.RotRaw) c = s.ReadS32();
      for (sInt& c : o.PosRaw) c = s.ReadS32();
      ReadMatrix(s, b.InvBind);
      b.Parent = s.ReadS32();
      b.Mode = version >= 4 ? s.ReadS32() : 0;
      s.Skip(4);
      // -1 means no channel; with 60 raw channels, 0 to 59 are accepted.
      for (sInt c : o.RotRaw)
        if (c < -1 || c >= rawChannels) return Refuse(s, "bone %d: float channel %d\n", i, c);
      for (sInt c : o.PosRaw)
        if (c < -1 || c >= rawChannels) return Refuse(s, "bone %d: float channel %d\n", i, c);
    }
    // A parent must come before its child, so bone 0 can only be a root, the hierarchy has no
    // cycles, and one ascending pass meets parents first.
    if (b.Parent < -1 || b.Parent >= i) return Refuse(s, "bone %d: parent %d not below it\n", i, b.Parent);
  }
  if (s.Failed()) return false;
  if (bones > 0 && Bones[0].Mode != 0) return Refuse(s, "the first bone's mode word is %d\n", Bones[0].Mode);
  AllocMatrices();

  // Set before the animation is read, because FreeAnimation needs it to release streams if reading
  // fails partway.
  FrameCount = frames;
  sBool ok;
  // The count word changes meaning with the version: versions 6 and 7 pass it on as the number of
  // quaternions beside a translation count, version 8 as the number of channels.
  if (version <= 5)
    ok = ReadRawFloats(s, version, rawChannels, countWord, old.data());
  else if (version <= 7)
    ok = ReadPackedV6(s, countWord, transCount);
  else
    ok = ReadStreams(s, countWord);
  return ok && s.Ok();
}

sBool sBonePainter::Write(sStream& s) {
  // Frames without coded streams cannot be written, so an animation must be coded before saving.
  sVERIFY(Streams || FrameCount == 0);
  s.WriteU32(sBONEPAINTER_VERSION);
  s.WriteS32(PartCount);
  s.WriteS32(BoneCount);
  s.WriteS32(FrameCount);
  BoxMin.Write(s);
  BoxMax.Write(s);
  s.WriteU32(LightSel);
  // This is the count word that ReadRecord hands to ReadStreams for version 8; the zero after it
  // fills the translation count, which that version does not use.
  s.WriteS32(ChannelCount);
  s.WriteS32(0);
  s.WriteU32(BoxFlags);
  s.WriteU32(BoxWord);
  for (sInt i = 0; i < PartCount; i++) {
    const sBonePart& p = Parts[i];
    sWriteRef(p.Material, s);
    s.WriteS32(p.VertexCount);
    s.WriteS32(p.IndexCount);
    s.WriteU32(p.NameID);
    s.WriteU32(p.GeoFlags);
    if (p.Material2)
      sWriteRef(p.Material2, s);
    else
      s.WriteU32(0);
    s.WriteU32(0);
    s.WriteU32(0);
    for (sInt v = 0; v < p.VertexCount; v++) WriteVertex(s, p.Vertices[v]);
    // The true count is passed although the array may be one longer; the helper adds the padding.
    sWriteU16s(s, p.Indices, p.IndexCount);
  }
  for (sInt i = 0; i < BoneCount; i++) {
    const sBone& b = Bones[i];
    s.WriteS32(b.RotChannel);
    for (sInt c : b.PosChannel) s.WriteS32(c);
    WriteMatrix(s, b.InvBind);
    s.WriteF32(b.Rot.x), s.WriteF32(b.Rot.y), s.WriteF32(b.Rot.z), s.WriteF32(b.Rot.w);
    for (sInt k = 0; k < 3; k++) s.WriteF32(b.Pos[k]);
    s.WriteS32(b.Parent);
    s.WriteS32(b.Mode);
    s.WriteU32(b.NameId);
    for (sInt k = 0; k < 3; k++) s.WriteU32(0);
  }
  WriteStreams(s);
  return s.Ok();
}

// Materials and part geometry are shared by reference, while vertices, indices and bones are
// duplicated, so BlendPart on one painter leaves the other's vertices alone.
void sBonePainter::Copy(sObject* source) {
  sVERIFY(source && source->GetClassId() == GetClassId());
  const sBonePainter* o = static_cast<const sBonePainter*>(source);
  if (o == this) return;
  FreeAnimation();
  FreeParts();
  PosScale = o->PosScale;
  LightSel = o->LightSel;
  Priority = o->Priority;
  BoxMin = o->BoxMin, BoxMax = o->BoxMax;
  BoxFlags = o->BoxFlags, BoxWord = o->BoxWord;
  PartCount = o->PartCount, BoneCount = o->BoneCount, FrameCount = o->FrameCount;
  PrepareFlag = o->PrepareFlag;
  Bones = new sBone[BoneCount > 0 ? BoneCount : 1];
  for (sInt i = 0; i < BoneCount; i++) Bones[i] = o->Bones[i];
  Parts = new sBonePart[PartCount > 0 ? PartCount : 1];
  for (sInt i = 0; i < PartCount; i++) {
    sBonePart& p = Parts[i];
    // This also copies the source's array pointers, so Vertices and Indices must be replaced
    // below, or both painters would free the same memory.
    p = o->Parts[i];
    if (p.Material) p.Material->AddRef();
    if (p.Geometry) p.Geometry->AddRef();
    if (p.Material2) p.Material2->AddRef();
    p.Vertices = new sBoneVertex[p.VertexCount > 0 ? p.VertexCount : 1];
    for (sInt v = 0; v < p.VertexCount; v++) p.Vertices[v] = o->Parts[i].Vertices[v];
    const sInt ni = (p.IndexCount + 1) & ~1;
    p.Indices = new sU16[ni > 0 ? ni : 1];
    for (sInt k = 0; k < ni; k++) p.Indices[k] = o->Parts[i].Indices[k];
  }
  AllocMatrices();
  CopyAnimation(*o);
}

// ---- skeleton ----

sInt sBonePainter::FindBone(sU32 nameId) const {
  for (sInt i = 0; i < BoneCount; i++)
    if (Bones[i].NameId == nameId) return i;
  return -1;
}

sBool sBonePainter::HasPart(sU32 nameId) const {
  for (sInt i = 0; i < PartCount; i++)
    if (Parts[i].NameID == nameId) return true;
  return false;
}

void sBonePainter::GetBoneMatrix(sInt i, sMatrix& out) const {
  sVERIFY(i >= 0 && i < BoneCount);
  out = WorldMatrices[i];
}

void sBonePainter::SetAttach(sInt bone, sInt index, sInt mode) {
  sVERIFY(bone >= 0 && bone < BoneCount);
  Bones[bone].AttachIndex = index;
  Bones[bone].AttachMode = mode;
}

// Runs from QueueParts or ApplyPose while PrepareFlag is set, which reading a record does, so
// materials are compiled before the first draw.
void sBonePainter::Prepare() {
  for (sInt i = 0; i < PartCount; i++) {
    sBonePart& p = Parts[i];
    sVERIFY(p.Material);
    p.Material->Compile();
    // The part's geometry is filled by skinning each frame; only data put into it by its owner is uploaded.
    if (p.Geometry && p.Geometry->State == sGeometry::SYSTEM) p.Geometry->MakeStatic();
    if (p.Material2) p.Material2->Compile();
  }
  PrepareFlag = 0;
}
