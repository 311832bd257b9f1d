/*
 * Turns a hill's versioned binary scene file into arrays in memory, loads the scene model that
 * goes with it, and finds key records and camera paths by key. Load builds both file names and
 * goes through ReadDataFile to ReadData, which clears the old arrays and lets Parse walk the data
 * once from front to back. The version word at the start decides which blocks follow, so the order
 * of the reads is the file format itself. Refusals mark the cursor as failed, and ReadData relies
 * on that mark to decide whether to drop what was read. Clear also releases the model, so the data
 * must be read before the model is loaded.
 */
#include "game/loadsave/leveldata.hpp"

#include "base/_effect.hpp"
#include "base/_file.hpp"
#include "base/render/material.hpp"
#include "game/camera.hpp"

namespace {

const sChar* gLevelFile = "";

// Logs why a level data file is refused and marks the cursor.
sBool Refuse(sStream& s, const sChar* what) {
  sLog("level data <%s> refused: %s at byte %d\n", gLevelFile, what, s.Pos());
  s.Fail();
  return false;
}

// A count word, refused when the file cannot hold count elements of elemBytes each.
sBool ReadCount(sStream& s, sInt& count, sInt elemBytes, const sChar* what) {
  // The product is taken in 64 bits because a damaged count could wrap in 32: 0x40000000 elements
  // of 12 bytes would come out as 0 and pass. Checking before the caller allocates also keeps such
  // a count from asking for a huge array.
  sU32 n = s.ReadU32();
  if (s.Failed()) return Refuse(s, what);
  if (sU64(n) * sU64(elemBytes) > sU64(s.Left())) return Refuse(s, what);
  count = sInt(n);
  return true;
}

sVec3 ReadVec(sStream& s) {
  sVec3 v;
  v.x = s.ReadF32();
  v.y = s.ReadF32();
  v.z = s.ReadF32();
  return v;
}

// count vec3s into a new array, the first read stored last when reversed.
sVec3* ReadVecs(sStream& s, sInt count, sBool reversed) {
  // There is no check of the remaining bytes here, so callers must have checked count first. With
  // count 3 and reversed set, the first vector read lands at index 2.
  if (count == 0) return nullptr;
  sVec3* a = new sVec3[count];
  for (sInt i = 0; i < count; i++) a[reversed ? count - 1 - i : i] = ReadVec(s);
  return a;
}

sBool ReadSet(sStream& s, sLevelPointSet& set, const sChar* what) {
  sInt n = 0;
  if (!ReadCount(s, n, 12, what)) return false;
  // The old pointer is overwritten without being freed, so the set must be empty on entry; the
  // Clear in ReadData sees to that.
  set.Pos = ReadVecs(s, n, true);
  set.Count = n;
  return true;
}

void FreeSet(sLevelPointSet& set) {
  delete[] set.Pos;
  set.Pos = nullptr;
  set.Count = 0;
}

}  // namespace

sLevelData::sLevelData() { SetDefaultLights(); }

sLevelData::~sLevelData() { Clear(); }

void sLevelData::SetDefaultLights() {
  sF32 a = 252 * 0.003921569f, c = 79 * 0.003921569f;
  Lights.Kind = 0;
  Lights.A.Init(a, a, a);
  Lights.B.Init(1.0f, 1.0f, 1.0f);
  Lights.C.Init(c, c, c);
  Lights.D.Init(0.0f, 0.0f, 0.0f);
  Lights.E.Init(1.0f, 0.43f, 0.1f);
  Lights.F.Init(0.1f, 0.19f, 0.03f);
}

void sLevelData::Clear() {
  // Releases what the object owns and restores the default lights, which files below version 21 do
  // not replace. The mark and profile counts, name and scene values are left alone.
  SafeRelease(SceneModel);
  delete[] Set1Pos;
  delete[] Set1Values;
  Set1Pos = nullptr;
  Set1Values = nullptr;
  Set1Count = 0;
  FreeSet(Set2);
  FreeSet(Set3);
  for (sLevelTrees& t : Trees) {
    delete[] t.Pos;
    delete[] t.Values;
    t = sLevelTrees();
  }
  FreeSet(Set4);
  FreeSet(Set5);
  FreeSet(Set6);
  FreeSet(Set7);
  delete[] Keys;
  Keys = nullptr;
  KeyCount = 0;
  delete[] Paths;
  Paths = nullptr;
  PathCount = 0;
  delete[] Blocks;
  delete[] BlockKeys;
  Blocks = nullptr;
  BlockKeys = nullptr;
  BlockCount = 0;
  SetDefaultLights();
}

// The result speaks for the data file only; a missing or dropped model is not reported through it.
// A variant outside 0 to 2 falls back to "pcl".
sBool sLevelData::Load(const sChar* hill, sInt variant, sBool menu) {
  static const sChar* const kinds[3] = {"pcl", "pch", "ps2"};
  sChar dataName[128], modelName[128];
  sSPrintF(dataName, sizeof(dataName), "gfx/level/%s_data.exp", hill);
  sSPrintF(modelName, sizeof(modelName), "gfx/level/%s_%s.fin", hill, kinds[variant >= 0 && variant < 3 ? variant : 0]);
  MenuFlag = menu ? 1 : 0;
  sLog("dataname <%s>, modelname <%s>\n", dataName, modelName);
  sBool ok = ReadDataFile(dataName);
  if (!MenuFlag && sTheBroker) {
    // Needed although Clear releases the model too: when the data file could not be loaded, Clear
    // has not run and the previous model is still held.
    SafeRelease(SceneModel);
    SceneModel = sTheBroker->LoadFile(modelName);
    if (SceneModel && SceneModel->GetClassId() != sCID_USTP) {
      sLog("scene model <%s> is not a part table\n", modelName);
      SafeRelease(SceneModel);
    }
    if (sPartTable* t = static_cast<sPartTable*>(SceneModel)) {
      for (sInt i = 0; i < t->PartCount; i++) {
        GSMultiMtrl* m = t->Parts[i].Material;
        if (!m || !(m->Flags & 0x80)) continue;
        sLog("extended light in paintjob %04x\n", t->Parts[i].Id);
        // Clears bits 0x2000 and 0x80 and sets 0x1000 and 0x4, so 0x2081 becomes 0x1005. With 0x80
        // gone, a material shared by several parts is changed only once.
        m->Flags = (m->Flags & ~0x2080u) | 0x1004u;
      }
    }
  }
  return ok;
}

sBool sLevelData::ReadDataFile(const sChar* name) {
  sInt size = 0;
  sU8* data = sLoadFile(name, &size);
  if (!data) return false;
  gLevelFile = name;
  sBool ok = ReadData(data, size);
  // The name may sit in a buffer of the caller, as it does in Load, so the pointer must not
  // outlive this call.
  gLevelFile = "";
  sFreeFile(data);
  return ok;
}

sBool sLevelData::ReadData(const sU8* data, sInt size) {
  Clear();
  sStream s(static_cast<const void*>(data), size);
  if (Parse(s)) return true;
  // A refused file leaves no half-read arrays and no profile for the physics to run on.
  if (s.Failed()) {
    Clear();
    MarkCount = ProfileCount = 0;
  }
  return false;
}

sBool sLevelData::Parse(sStream& s) {
  sU32 v = s.ReadU32();
  if (s.Failed()) return Refuse(s, "no version");

  // name
  sChar16 name[sLEVEL_NAME] = {};
  for (sInt i = 0;; i++) {
    // Each character takes a whole 4-byte word, of which the low byte is kept. The name is
    // gathered in a local array, so a refused one leaves Name as it was.
    sU8 c = sU8(s.ReadU32());
    if (s.Failed()) return Refuse(s, "name without end");
    if (c == 0) break;
    if (i >= sLEVEL_NAME - 1) return Refuse(s, "name longer than 63 characters");
    name[i] = sChar16(c);
  }
  for (sInt i = 0; i < sLEVEL_NAME; i++) Name[i] = name[i];

  sInt m = 0, n = 0;
  if (!ReadCount(s, m, 12, "distance marks past the end")) return false;
  if (m > sLEVEL_MAXPOINTS) return Refuse(s, "more than 1000 distance marks");
  for (sInt i = 0; i < m; i++) Marks[i] = ReadVec(s);
  MarkCount = m;
  if (!ReadCount(s, n, 12, "profile points past the end")) return false;
  if (n > sLEVEL_MAXPOINTS) return Refuse(s, "more than 1000 profile points");
  for (sInt i = 0; i < n; i++) Profile[i] = ReadVec(s);
  ProfileCount = n;

  if (v >= 19) {
    // From version 22 the shades are padded to a multiple of 4, so 5 points take 8 bytes.
    sInt bytes = v >= 22 ? (n + 3) & ~3 : n;
    if (!s.Has(bytes)) return Refuse(s, "profile shades past the end");
    s.ReadBytes(Shades, bytes);
    sU8 top = 0;
    for (sInt i = 0; i < bytes; i++) top = Shades[i] > top ? Shades[i] : top;
    // Stretches the shades so that the brightest becomes 255: with a top of 100, a shade of 50
    // becomes 127. An all-zero set is skipped, as it would divide by zero.
    if (top) {
      sF32 scale = 255.0f / sF32(top);
      for (sInt i = 0; i < bytes; i++) Shades[i] = sU8(sInt(sF32(Shades[i]) * scale));
    }
  }
  if (v >= 10) HillMode = s.ReadS32();
  for (sF32& f : SceneValues) f = s.ReadF32();
  for (sU32& w : SceneWords) w = s.ReadU32();
  if (v >= 5) {
    LightDir = ReadVec(s);
    LightDir.Normalize();
    // Only one read stands in the argument list because C++ does not fix the order in which
    // arguments are evaluated; the comma expressions below run left to right.
    LightColor1.Set(s.ReadF32(), 0, 0, 0);
    LightColor1.y = s.ReadF32(), LightColor1.z = s.ReadF32(), LightColor1.w = s.ReadF32();
    LightColor2.x = s.ReadF32(), LightColor2.y = s.ReadF32(), LightColor2.z = s.ReadF32();
    LightColor2.w = s.ReadF32();
  }
  if (v >= 26) {
    Fog1.Color = ReadVec(s), Fog1.Start = s.ReadF32(), Fog1.End = s.ReadF32();
    Fog2.Color = ReadVec(s), Fog2.Start = s.ReadF32(), Fog2.End = s.ReadF32();
  } else {
    Fog1 = Fog2 = {{1.0f, 1.0f, 1.0f}, 3000.0f, 3100.0f};
  }
  if (s.Failed()) return Refuse(s, "scene values past the end");

  if (v >= 7) {
    sInt p = 0;
    if (!ReadCount(s, p, 12, "point set 1 past the end")) return false;
    Set1Pos = ReadVecs(s, p, true);
    // Versions 7 to 15 store no values, so these stay zero. Later ones are filled in the same
    // reversed order as the positions, which keeps value i with point i.
    Set1Values = p ? new sU32[p]() : nullptr;
    Set1Count = p;
    if (v >= 16) {
      if (!s.Has(4 * p)) return Refuse(s, "point set 1 values past the end");
      for (sInt i = 0; i < p; i++) Set1Values[p - 1 - i] = s.ReadU32();
    }
  }
  if (v >= 8 && !(ReadSet(s, Set2, "point set 2 past the end") && ReadSet(s, Set3, "point set 3 past the end")))
    return false;
  if (v >= 9) {
    for (sInt k = 0; k < 3; k++) {
      if ((k == 1 && v < 13) || (k == 2 && v < 14)) continue;
      sInt t = 0;
      // The element size is 0 because from version 24 another word lies between the count and the
      // points; the real size check follows once that word is consumed.
      if (!ReadCount(s, t, 0, "trees past the end")) return false;
      if (v >= 24) s.ReadU32();
      if (s.Failed() || sU64(t) * 12 > sU64(s.Left())) return Refuse(s, "trees past the end");
      Trees[k].Pos = ReadVecs(s, t, false);
      Trees[k].Values = t ? new sU32[t] : nullptr;
      for (sInt i = 0; i < t; i++) Trees[k].Values[i] = 0xFFFFFFFFu;
      Trees[k].Count = t;
      sLog("%d Trees Original  %d loaded\n", t, t);
    }
    for (sLevelTrees& tr : Trees) {
      if (!tr.Count || v < 23) continue;
      if (!s.Has(4 * tr.Count)) return Refuse(s, "tree values past the end");
      for (sInt i = 0; i < tr.Count; i++) tr.Values[i] = s.ReadU32();
    }
  }
  if (v >= 15 && !ReadSet(s, Set4, "point set 4 past the end")) return false;
  if (v >= 17 && !ReadSet(s, Set5, "point set 5 past the end")) return false;
  if (v >= 20 && !(ReadSet(s, Set6, "point set 6 past the end") && ReadSet(s, Set7, "point set 7 past the end")))
    return false;
  if (v >= 27) {
    sInt r = 0, bytes = v >= 28 ? 28 : 24;
    if (!ReadCount(s, r, bytes, "key records past the end")) return false;
    Keys = r ? new sLevelKeyRecord[r] : nullptr;
    for (sInt i = 0; i < r; i++) {
      sLevelKeyRecord& k = Keys[r - 1 - i];
      k.Key = v >= 28 ? s.ReadU32() : 0;
      k.Pos = ReadVec(s);
      k.Vec = ReadVec(s);
    }
    KeyCount = r;
  }
  if (v >= 18) ScenePoint = ReadVec(s);
  if (v >= 21) {
    s.ReadU32();
    Lights.Kind = s.ReadU32();
    // The file holds the vectors in the order B, C, D, A, E, F, not in that of the struct.
    sVec3* order[6] = {&Lights.B, &Lights.C, &Lights.D, &Lights.A, &Lights.E, &Lights.F};
    for (sVec3* t : order) *t = ReadVec(s);
  }
  if (s.Failed()) return Refuse(s, "light record past the end");
  if (v >= 11) {
    sInt b = 0, bytes = sLEVEL_BLOCKBYTES + (v >= 25 ? 4 : 0);
    if (!ReadCount(s, b, bytes, "block records past the end")) return false;
    Blocks = b ? new sU8[sU64(b) * sLEVEL_BLOCKBYTES] : nullptr;
    BlockKeys = b ? new sU32[b] : nullptr;
    for (sInt i = 0; i < b; i++) {
      sInt at = b - 1 - i;
      ReadFixedRecord(s, Blocks + sU64(at) * sLEVEL_BLOCKBYTES);
      BlockKeys[at] = v >= 25 ? s.ReadU32() : 0;
    }
    BlockCount = b;
  }
  if (v >= 12) BarSide = s.ReadS32();
  if (s.Failed()) return Refuse(s, "bar side past the end");
  if (v >= 29) {
    sInt c = 0;
    // The 36 bytes per path only bound the count before allocating; each path's own Read can still
    // refuse its data.
    if (!ReadCount(s, c, 36, "camera paths past the end")) return false;
    Paths = c ? new sCameraPath[c] : nullptr;
    PathCount = c;
    for (sInt i = 0; i < c; i++)
      if (!Paths[i].Read(s)) return Refuse(s, "damaged camera path");
  }
  sU32 end = s.ReadU32();
  if (s.Failed()) return Refuse(s, "no end tag");
  // A wrong end tag returns false without marking the cursor, so ReadData keeps everything that
  // was read.
  if (end != sLEVEL_ENDTAG) {
    sLog("level data <%s>: wrong end tag %08x\n", gLevelFile, end);
    return false;
  }
  return true;
}

void sLevelData::DrawObjects(const sViewParams& params, sU32 pass, sBool careerJumperTurn) {
  sView view;
  view.Init();
  view.SetCameraRecord(params, nullptr);
  view.UpdateMatrices();
  if (SceneModel) static_cast<sPartTable*>(SceneModel)->DrawFree(&view, pass, careerJumperTurn ? 0 : 1);
}

sInt sLevelData::CountObjects(sU32 key) const {
  sInt n = 0;
  for (sInt i = 0; i < KeyCount; i++) n += Keys[i].Key == key;
  return n;
}

// Start with index 0 and pass the same variable again for the next match. With matches at 2 and 5,
// index is left at 3, then at 6, and the third call returns null. FindNextPath works the same way.
const sLevelKeyRecord* sLevelData::FindNextObject(sU32 key, sInt& index) const {
  for (; index < KeyCount; index++)
    if (Keys[index].Key == key) return &Keys[index++];
  return nullptr;
}

sInt sLevelData::CountPaths(sU32 key) const {
  sInt n = 0;
  for (sInt i = 0; i < PathCount; i++) n += Paths[i].Key == key;
  return n;
}

sCameraPath* sLevelData::FindNextPath(sU32 key, sInt& index) const {
  for (; index < PathCount; index++)
    if (Paths[index].Key == key) return &Paths[index++];
  return nullptr;
}

void sLevelData::Register() {
  // An object that already has an index is not registered twice, and its model is then not visited
  // again either.
  if (SaveIndex != -1) return;
  sObject::Register();
  if (SceneModel) SceneModel->Register();
}

sBool sLevelData::Write(sStream& s) {
  sWriteRef(SceneModel, s);
  return true;
}

sBool sLevelData::Read(sStream& s) {
  // A bad index from the stream gives no model and a failed cursor, never an assertion.
  SafeRelease(SceneModel);
  SceneModel = sReadRefObject(s);
  return s.Ok();
}
