// The effect manager: a scene's effect resources by name, the effect list, its camera, the mesh cache, the
// sprite index, the sprite materials and the wind model.
#include <cstdint>

#include "base/_effect.hpp"
#include "base/_file.hpp"
#include "base/_util.hpp"
#include "base/bone/painter.hpp"
#include "base/render/material.hpp"
#include "base/sprite/painter.hpp"
#include "base/sprite/sprite.hpp"

// Keeps a scene's resources and effects and drives them through each frame. Loaders register
// resources by name and kind, AddEffect links effects into a list, and Init prepares the sprite
// materials before it starts them. After that Tick moves the wind and then the effects, and the
// draw passes visit effects that are enabled and whose Init succeeded. Effects call back for spawn
// records, mesh slots, materials, wind and the camera, which they may replace and then give back
// with a null record. The counter here is shared by all managers and paces the reloading of the
// sprite index.
sInt sFxIndexCalls = 0;

namespace {

// The n + 1 characters include the terminator. The caller owns the copy and frees it with
// delete[], as the destructor does for Names.
sChar* CopyText(const sChar* text) {
  const sInt n = sStrLen(text);
  sChar* t = new sChar[n + 1];
  sMemCopy(t, text, n + 1);
  return t;
}

// The class id is tested before the cast because static_cast checks nothing at run time. A missing
// file and a wrong class both stop here.
template <class T>
T* LoadObject(const sChar* name, sU32 cid) {
  sObject* o = sTheBroker->LoadFile(name);
  sVERIFY(o);
  sVERIFY(o->GetClassId() == cid);
  return static_cast<T*>(o);
}

// The kind is part of the key, so one name may stand in several kinds, and its slot counts within
// that kind's own array.
constexpr sInt kSet = 0, kTable = 1, kPainter = 2;

}  // namespace

sFxMan::sFxMan() {
  Base.Init();
  Work.Init();
  View.Init();
  ResetWind();
  Registry = new sUniPainter;
}

sFxMan::~sFxMan() {
  // Effects go first, while the set records they may point into still exist. Next is read before
  // the delete because the node is gone afterwards.
  while (Effects) {
    sFx* next = Effects->Next;
    delete Effects;
    Effects = next;
  }
  for (sInt i = 0; i < SetCount; i++) SafeRelease(Sets[i]);
  for (sInt i = 0; i < TableCount; i++) SafeRelease(Tables[i]);
  for (sInt i = 0; i < PainterCount; i++) SafeRelease(Painters[i]);
  SafeRelease(Sprites);
  SafeRelease(Sprites2);
  // Slot 0 is FindMeshSlot's answer for a missing mesh, so the clean-up starts at 1. Buffers must
  // have been allocated as sU8 arrays to match this delete[].
  for (sInt i = 1; i < MeshCount; i++)
    for (void*& b : Meshes[i].Buffers) {
      delete[] static_cast<sU8*>(b);
      b = nullptr;
    }
  sFreeFile(IndexFile);
  SafeRelease(Registry);
  for (sInt i = 0; i < NameCount; i++) delete[] Names[i].Text;
}

// ---- resources ----

sBool sFxMan::FindName(const sChar* name, sInt kind, sInt* slot) const {
  // slot is written on a match alone, and may be null when the caller just asks whether the name
  // is known.
  for (sInt i = NameCount - 1; i >= 0; i--)
    if (Names[i].Kind == kind && sStrCmp(Names[i].Text, name) == 0) {
      if (slot) *slot = Names[i].Slot;
      return true;
    }
  return false;
}

// Callers pass the current count of the matching array as slot and raise that count afterwards;
// the two steps belong together.
void sFxMan::AddName(const sChar* name, sInt kind, sInt slot) {
  sVERIFY(NameCount < NameMax);
  Names[NameCount].Text = CopyText(name);
  Names[NameCount].Kind = kind;
  Names[NameCount].Slot = slot;
  NameCount++;
}

void sFxMan::LoadSet(const sChar* name, sBool optional) {
  if (FindName(name, kSet, nullptr)) return;
  sVERIFY(SetCount < SetMax);
  sObject* o = sTheBroker->LoadFile(name);
  // A missing optional set leaves no name behind, so a later call tries the file again.
  if (!o && optional) return;
  AddName(name, kSet, SetCount);
  sVERIFY(o);
  sVERIFY(o->GetClassId() == sCID_FXST);
  Sets[SetCount++] = static_cast<sFxSet*>(o);
}

sPartTable* sFxMan::LoadUSTP(const sChar* name) {
  sInt slot;
  // A known name returns the object already held. No reference is added, so the pointer is
  // borrowed from the manager.
  if (FindName(name, kTable, &slot)) return Tables[slot];
  sVERIFY(TableCount < SetMax);
  sPartTable* t = LoadObject<sPartTable>(name, sCID_USTP);
  AddName(name, kTable, TableCount);
  Tables[TableCount++] = t;
  return t;
}

sBonePainter* sFxMan::LoadUBOP(const sChar* name) {
  sInt slot;
  if (FindName(name, kPainter, &slot)) return Painters[slot];
  sVERIFY(PainterCount < SetMax);
  sBonePainter* p = LoadObject<sBonePainter>(name, sCID_UBOP);
  AddName(name, kPainter, PainterCount);
  Painters[PainterCount++] = p;
  return p;
}

void sFxMan::LoadSprites(const sChar* name) {
  if (Sprites) sFatal("FXMAN: Sprites already loaded!\n");
  Sprites = LoadObject<sSpriteHandler>(name, sCID_SPRH);
}

void sFxMan::LoadSprites2(const sChar* name) {
  if (Sprites2) sFatal("FXMAN: Sprites already loaded!\n");
  Sprites2 = LoadObject<sSpriteHandler>(name, sCID_SPRH);
}

// ---- effects ----

void sFxMan::AddEffect(sFx* effect, sInt group) {
  // The manager takes ownership and deletes the effect in its destructor. New effects go to the
  // head of the list, so the last one added runs first.
  sVERIFY(effect);
  effect->Manager = this;
  effect->Group = group;
  effect->Next = Effects;
  Effects = effect;
}

void sFxMan::Init() {
  // Sprite materials come first because an effect may take one over in its Init, as the snow cloud
  // can with material 13. An effect whose Init fails stays listed but inactive, and is tried again
  // if Init runs again.
  SetupSprites();
  for (sFx* e = Effects; e; e = e->Next) {
    if (e->Init()) {
      e->Active = true;
      e->Reload();
    } else {
      e->Active = false;
      sLog("Error: Init Failed for effect 0x%08x\n", sU32(reinterpret_cast<uintptr_t>(e)));
    }
  }
}

void sFxMan::SetupSprites() {
  if (Sprites) {
    GSMultiMtrl** m = Sprites->Mat;
    const sInt n = Sprites->MatCount;
    // Later assignments to Flags replace the whole word: 0x32 for materials 3 to 6 drops the bit
    // set here, while 0x4011 keeps it.
    for (sInt i = 0; i < n; i++)
      if (m[i]) m[i]->Flags |= 0x4000;
    sVERIFY(n >= 1 && m[0]);
    m[0]->Layer = 1;
    m[0]->Flags = 0x4041;
    auto glow = [&](sInt k, sU32 flags, sInt layer) {
      sVERIFY(m[k]);
      m[k]->TexWord[0] |= 0x200;
      m[k]->Mode = 3;
      m[k]->Flags = flags;
      m[k]->Layer = layer;
      m[k]->ReleaseStates();
    };
    if (n > 1) glow(1, 0x4032, 118);
    sVERIFY(n >= 3);
    glow(2, 0x4011, 118);
    sVERIFY(n >= 7);
    for (sInt k = 3; k <= 6; k++) glow(k, 0x32, 122);
    for (sInt k = 14; k < n; k++) {
      if (!m[k]) continue;
      m[k]->Mode = 3;
      m[k]->Layer = 97;
      m[k]->Flags = 0x4109;
      m[k]->TexWord[0] = 0x304;
    }
    auto blend = [&](sInt k, sInt source) {
      sVERIFY(m[k] && m[source]);
      m[k]->Mode = 4;
      m[k]->Layer = 124;
      m[k]->Flags = 0x401A;
      m[k]->TexWord[0] = m[k]->TexWord[1] = 0x304;
      // The second texture is the source's first one, so blend(9, 9) gives material 9 its own
      // texture again.
      m[k]->SetTexture(1, m[source]->Tex[0]);
    };
    // Material 7 takes material 8's texture: 9 materials at least.
    sVERIFY(n >= 9);
    blend(7, 8);
    sVERIFY(n > 9);
    blend(9, 9);
    // Material 13 (snow) exists only in handlers of 14 materials or more.
    if (n > 13 && m[13]) {
      m[13]->Mode = 3;
      m[13]->Layer = 124;
      m[13]->Flags = 0x401A;
    }
  }
  if (Sprites2) {
    GSMultiMtrl** m = Sprites2->Mat;
    const sInt n = Sprites2->MatCount;
    sVERIFY(n >= 4 && m[0] && m[1] && m[2]);
    for (sInt i = 0; i < n; i++)
      if (m[i]) m[i]->Flags |= 0x4000;
    m[0]->Layer = 100;
    m[0]->Flags = 0x4042;
    m[1]->Layer = 0;
    m[2]->Layer = 1;
  }
}

void sFxMan::Tick(sInt step) {
  // The wind moves first, so effects ticked below read this step's wind and not the previous one.
  UpdateWind(step);
  for (sFx* e = Effects; e; e = e->Next)
    if (e->Active && e->Enabled) e->Tick(step);
}

void sFxMan::OnKey(sU32 key) {
  for (sFx* e = Effects; e; e = e->Next)
    if (e->Active && e->Enabled) e->OnKey(key);
}

void sFxMan::Draw(sInt group) {
  // While this flag is set, QueueLevels collects billboard sets instead of building them. Group -1
  // marks an effect that is drawn with every group.
  DrawingEffects = true;
  for (sFx* e = Effects; e; e = e->Next)
    if (e->Active && e->Enabled && (e->Group == -1 || e->Group == group)) e->Draw();
  DrawingEffects = false;
  // The level chains come after all the cells: each level reads the one before it, which makes the renderer
  // wait, and the cells of the next set are prepared meanwhile instead of after that wait.
  for (sInt i = 0; i < LevelQueueCount; i++) LevelQueue[i]->BuildLevels();
  LevelQueueCount = 0;
}

void sFxMan::QueueLevels(sBillboardSet* set) {
  // A set that is already waiting is not added twice. The queue holds bare pointers, so a queued
  // set must live until the end of Draw.
  for (sInt i = 0; i < LevelQueueCount; i++)
    if (LevelQueue[i] == set) return;
  // Outside Draw (or with the queue full) the levels are built at once.
  if (DrawingEffects && LevelQueueCount < LevelQueueMax)
    LevelQueue[LevelQueueCount++] = set;
  else
    set->BuildLevels();
}

void sFxMan::Draw2(sInt group) {
  for (sFx* e = Effects; e; e = e->Next)
    if (e->Active && e->Enabled && (e->Group == -1 || e->Group == group)) e->Draw2();
}

void sFxMan::Draw3() {
  for (sFx* e = Effects; e; e = e->Next)
    if (e->Active && e->Enabled) e->Draw3();
}

// ---- camera ----

void sFxMan::RebuildView() {
  // View is derived from Work and does not follow it by itself, so a change of Work must end with
  // this call.
  View.Init();
  View.SetCameraRecord(Work, nullptr);
  View.UpdateMatrices();
}

void sFxMan::SetCamera(const sViewParams& record) {
  Base = record;
  Work = record;
  RebuildView();
}

void sFxMan::SetCameraRecord(const sViewParams* record) {
  // Base is left alone, so a null record brings the scene's camera back however often Work was
  // replaced.
  Work = record ? *record : Base;
  RebuildView();
}

// ---- look-ups ----

sInt sFxMan::FindInSets(sU32 id, sBillboardVertex** data) const {
  // Sets are asked in loading order and the first with records for the id wins; an entry with no
  // records counts as a miss. The pointer leads into the set's own array, so writing through it
  // changes the set.
  for (sInt i = 0; i < SetCount; i++) {
    const sInt n = Sets[i]->Find(id, data);
    if (n) return n;
  }
  if (data) *data = nullptr;
  return 0;
}

sInt sFxMan::FindMeshSlot(sU32 id) {
  // A mesh gets its slot on the first request and keeps it. Painters are asked before tables,
  // which settles an id known to both. A miss returns 0 and is not remembered, so a mesh loaded
  // later can still be found.
  for (sInt i = 1; i < MeshCount; i++)
    if (Meshes[i].Id == id) return i;
  for (sInt i = 0; i < PainterCount; i++)
    if (Painters[i]->HasPart(id)) {
      sVERIFY(MeshCount < MeshMax);
      sFxMeshEntry& e = Meshes[MeshCount];
      e = sFxMeshEntry{};
      e.Painter = Painters[i];
      e.Id = id;
      e.PainterIndex = i;
      return MeshCount++;
    }
  for (sInt i = 0; i < TableCount; i++)
    if (sPart* chain = Tables[i]->Select(id, 0xFFFFFFFF)) {
      sVERIFY(MeshCount < MeshMax);
      sFxMeshEntry& e = Meshes[MeshCount];
      e = sFxMeshEntry{};
      e.Table = Tables[i];
      e.Id = id;
      e.Chain = chain;
      return MeshCount++;
    }
  return 0;
}

const sFxMeshEntry& sFxMan::MeshEntry(sInt slot) const {
  sVERIFY(slot >= 0 && slot < MeshCount);
  return Meshes[slot];
}

sObject* sFxMan::FindMaterial(sU32 id) {
  // The object is returned with an added reference that the caller must release. Null means there
  // is no entry or it holds no object.
  sPainterEntry* e = Registry->FindEntry(id);
  if (!e || !e->A) return nullptr;
  e->A->AddRef();
  return e->A;
}

// ---- sprite index ----

void sFxMan::LoadSpriteIndex() {
  // The old index is dropped before the new one is read, so an empty name, a missing file or a
  // refused one leaves no index. Pointers obtained from FindSprite must not be used after this
  // call.
  sFreeFile(IndexFile);
  IndexFile = nullptr;
  IndexSize = IndexCount = 0;
  IndexEntries = nullptr;
  if (!IndexName[0]) return;
  sInt size = 0;
  sU8* data = sLoadFile(IndexName, &size);
  if (!data) return;
  sStream s(static_cast<const void*>(data), size);
  const sInt version = sCheckGuardBlock(s, 0x4000001, 1);
  // Another version gives a count of -1, which the test below refuses. That test multiplies in 64
  // bits: 0x20000000 entries of 8 bytes would wrap to 0 in 32.
  const sInt count = version == 1 ? s.ReadS32() : -1;
  s.Skip(12);
  // Entries are two words each and must lie inside the payload.
  if (version != 1 || s.Failed() || count < 0 || sS64(count) * 8 > s.Left()) {
    sFreeFile(data);
    return;
  }
  IndexFile = data;
  IndexSize = size;
  IndexCount = count;
  IndexEntries = s.Ptr();
}

// Entry: key 1 (16 bits), key 2 (8 bits), byte, value with bit 7 as the "gone" mark, word offset.
sU8* sFxMan::FindSprite(sU32 k1, sU32 k2, sU8 byte, sU8 value) const {
  for (sInt i = 0; i < IndexCount; i++) {
    const sU8* e = IndexEntries + 8 * i;
    const sU32 key1 = sU32(e[0] | e[1] << 8), key2 = e[2];
    // Entries marked as gone are passed over, so a live one with the same keys can still match
    // further on. The first live match decides: if its byte or value differs, the search ends with
    // null.
    if (key1 != k1 || key2 != k2 || (e[4] & 0x80)) continue;
    if (e[3] != byte || (e[4] & 0x7F) != value) return nullptr;
    // The offset counts four-byte words from the start of the file: bytes 0x10, 0x01, 0x00 give
    // 0x110, which is byte 1088.
    const sU32 offset = sU32(e[5] | e[6] << 8 | e[7] << 16);
    if (sS64(offset) * 4 >= IndexSize) return nullptr;
    return IndexFile + 4 * sS64(offset);
  }
  return nullptr;
}

sBool sFxMan::UpdateSpriteIndex() {
  sFxIndexCalls++;
  if (ReloadIndex && sFxIndexCalls % 4 == 0) {
    // The stamp is the little-endian word at byte 20 and must be read before LoadSpriteIndex frees
    // the old file.
    const sU32 stamp = IndexFile ? sU32(IndexFile[20] | IndexFile[21] << 8 | IndexFile[22] << 16 |
                                        sU32(IndexFile[23]) << 24)
                                 : 0;
    LoadSpriteIndex();
    const sU32 now = IndexFile ? sU32(IndexFile[20] | IndexFile[21] << 8 | IndexFile[22] << 16 |
                                      sU32(IndexFile[23]) << 24)
                               : 0;
    if (IndexFile && now != stamp)
      for (sFx* e = Effects; e; e = e->Next)
        if (e->Active && e->Enabled) e->Reload();
  }
  // This runs on every call, not just on each fourth one that looks at the file.
  for (sFx* e = Effects; e; e = e->Next)
    if (e->Active && e->Enabled) e->FrameUpdate();
  return IndexFile != nullptr;
}

// ---- wind ----

void sFxMan::ResetWind() {
  Wind = sWindState{};
  Wind.Time = sRandomN(65535);
}

void sFxMan::SetWind(sF32 direction, sF32 power, sF32 blast, sInt kind) {
  // The reset wipes Direction and Kind too, so it must come before they are set. A kind outside 0
  // to 2 is fatal later, in UpdateWind.
  ResetWind();
  Wind.Direction = direction;
  BaseDirection = direction;
  Power = power;
  Blast = blast;
  Wind.Kind = kind;
  sLog("FxMan: SetWind  direction = %f  power = %f  blast = %f  kind = %d\n", direction, power, blast, kind);
}

void sFxMan::UpdateWind(sInt step) {
  sWindState& w = Wind;
  const sF32 t = sF32(w.Time), p = Power, b = Blast;
  auto ts = [](sF32 x) { return sTabSin(sRoundToInt(x)); };
  if (w.Kind == 0 || w.Kind == 1) {
    const sF32 g = ts(t * 24.137932f) * b * ts(t * 9.0128756f) * ts(t * 5.3435116f) * p * 4.0f;
    const sF32 w1 = (ts(t * 9.859155f) + ts(t * 4.496788f) + ts(t * 1.2448133f) + ts(t * 2.217529f)) * 0.25f;
    const sF32 w2 = (2.0f * ts(t * 14.285714f + 0.1f) + 1.5f * ts(t * 31.343283f + 0.3f) +
                     3.0f * ts(t * 9.0128756f + 0.5f) + ts(t * 2.8112450f + 0.2f)) *
                    0.25f;
    // Kind 0 swings about BaseDirection and keeps returning to it. Kind 1 adds a small turn to the
    // current direction on each call, whatever the step, and so can wander off.
    if (w.Kind == 0)
      w.Direction = BaseDirection + 0.75f * w1;
    else
      w.Direction = w.Direction + w1 * 0.00390625f;
    w.Gust = g;
    w.Strength = (w2 * p + g) * 0.15f + (p + 1.0f) * 0.6f;
    const sInt a = sRoundToInt(w.Direction * 10500.0f);
    w.Vec = sVec3{-sTabSin(a) * w.Strength, 0.0f, sTabCos(a) * w.Strength};
  } else if (w.Kind == 2) {
    sF32 q = sSin(t * 0.0011560693f) + sSin(t * 0.00085251493f) + sSin(t * 0.0017699115f) +
             sSin(t * 0.0037313432f) + sSin(t * 0.005076142f) + sSin(t * 0.004255319f);
    q = q * 0.3f;
    // The scaled sum can reach 1.8. Clamping it to a quarter turn keeps sSin(q) rising with q, so
    // the gust peaks at 3 * blast * power instead of folding back.
    if (q < -1.5707964f) q = -1.5707964f;
    if (q > 1.5707964f) q = 1.5707964f;
    const sF32 g = sSin(q) * 6.0f * b * p * 0.5f;
    const sF32 r =
        (sSin(t * 0.00042826551f) + sSin(t * 0.00029112081f) + sSin(t * 0.00093896716f) + sSin(t * 0.00057636888f)) *
        0.25f;
    const sF32 v = (1.5f * sSin(t * 0.0029850747f + 0.3f) + 3.0f * sSin(t * 0.00085836911f + 0.5f) +
                    2.0f * sSin(t * 0.0013605442f + 0.1f) + sSin(t * 0.0002677376f + 0.2f)) *
                   0.25f;
    w.Direction = w.Direction + r * 0.00390625f;
    sF32 s = v * p + p * 4.0f + g;
    // Weak wind follows a curve that joins the straight part without a jump: 1 gives 1, 0 gives
    // 0.5, and no input gives less than 0.5.
    if (s < 1.0f) s = 1.0f - 0.5f * sCos(s * 1.5707964f);
    w.Gust = g;
    w.Strength = s;
    w.Vec = sVec3{-sSin(w.Direction) * s, 0.0f, sCos(w.Direction) * s};
  } else {
    sFatal("FXMAN: unknown wind kind!\n");
  }
  w.Speed = sSqrt(w.Vec.x * w.Vec.x + w.Vec.y * w.Vec.y + w.Vec.z * w.Vec.z);
  // The change is taken before PrevSpeed is overwritten; VecChange and PrevVec keep the same
  // order.
  w.SpeedChange = w.Speed - w.PrevSpeed;
  w.PrevSpeed = w.Speed;
  w.Accum = sVec3{w.Accum.x + w.Vec.x, w.Accum.y + w.Vec.y, w.Accum.z + w.Vec.z};
  // The running sum starts again from zero once it is large, so a reader of Accum must expect a
  // jump.
  if (sFabs(w.Accum.x) + sFabs(w.Accum.y) + sFabs(w.Accum.z) > 20000.0f) w.Accum = sVec3{0, 0, 0};
  w.VecChange = sVec3{w.Vec.x - w.PrevVec.x, w.Vec.y - w.PrevVec.y, w.Vec.z - w.PrevVec.z};
  w.PrevVec = w.Vec;
  // Time moves on last: the waves above used the old value, while effects ticked after this call
  // see the new one.
  w.Time += step;
}
