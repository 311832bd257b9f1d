/*
 * Collects textured quads during a frame and hands them to the draw list as one callback record
 * per used material. AddSprite and AddQuad fill the next slot of the current half, and Link chains
 * it to its material. Flush queues the chains, switches to the other half and clears that one, so
 * queued records keep pointing at slots that are not being refilled. When a record runs, its
 * callback walks the chain by count and writes pixel-space vertices into the dynamic geometry.
 * Init has to size the tables before materials or sprites are added.
 */
#include "base/sprite/sprite.hpp"

#include "base/_start.hpp"
#include "base/render/frame.hpp"
#include "base/render/geometry.hpp"
#include "base/render/material.hpp"
#include "base/render/texture.hpp"

void sSetScreenRect(sScreenMap& map, sInt x0, sInt y0, sInt x1, sInt y1) {
  // The factors are 1/800 and 1/600: a rectangle 1600 pixels wide gives a scale of 2.
  map.ScaleX = sF32(x1 - x0) * 0.00125f;
  map.ScaleY = sF32(y1 - y0) * 0.0016666667f;
  map.OffsetX = sF32(x0);
  map.OffsetY = sF32(y0);
}

void sSetScreenRectFromScreen(sScreenMap& map) {
  RECT r;
  sGetScreenRect(&r);
  sSetScreenRect(map, r.left, r.top, r.right, r.bottom);
}

sSpriteHandler::sSpriteHandler() { sSetScreenRectFromScreen(Map); }

sSpriteHandler::~sSpriteHandler() {
  // FreeTables loops up to MaxMNr to release the materials, so the sizes may be zeroed only
  // afterwards.
  FreeTables();
  MaxMNr = MaxSNr = 0;
  SafeRelease(Geo);
}

void sSpriteHandler::FreeTables() {
  if (Mat)
    for (sInt i = 0; i < MaxMNr; i++) SafeRelease(Mat[i]);
  delete[] Mat;
  Mat = nullptr;
  for (sInt h = 0; h < 2; h++) {
    delete[] Heads[h];
    delete[] Tails[h];
    delete[] Slots[h];
    Heads[h] = Tails[h] = nullptr;
    Slots[h] = nullptr;
  }
  delete[] Counts;
  Counts = nullptr;
  MatCount = 0;
}

// Expects an object without material tables, as the check on Mat enforces. The trailing
// parentheses on the allocations zero the memory, which the null tests on materials and heads rely
// on. A size of zero leaves the matching tables null.
void sSpriteHandler::Init(sInt maxMNr, sInt maxSNr) {
  MaxMNr = maxMNr;
  Half = 0;
  stnr = 0;
  if (maxMNr > 0) {
    sVERIFY(!Mat);
    Mat = new GSMultiMtrl*[maxMNr]();
    for (sInt h = 0; h < 2; h++) {
      Heads[h] = new sSpriteSlot*[maxMNr]();
      Tails[h] = new sSpriteSlot*[maxMNr]();
    }
    Counts = new sInt[maxMNr]();
  }
  MaxSNr = maxSNr;
  if (maxSNr > 0)
    for (sInt h = 0; h < 2; h++) Slots[h] = new sSpriteSlot[maxSNr]();
  SafeRelease(Geo);
  Geo = new sGeometry;
  Clear();
}

void sSpriteHandler::InitFrom(sSpriteHandler* other) {
  Init(other->MaxMNr, other->MaxSNr);
  MatCount = other->MatCount;
  for (sInt i = 0; i < MatCount; i++) {
    if (!other->Mat[i]) continue;
    // Each handler gets its own material object, not a shared reference, so changes to one do not
    // reach the other.
    Mat[i] = new GSMultiMtrl;
    Mat[i]->Copy(other->Mat[i]);
  }
}

void sSpriteHandler::SetMaterial(sInt mnr, GSMultiMtrl* material) {
  sVERIFY(mnr >= 0 && mnr < MaxMNr);
  // The new reference is taken before the old one is released, so setting the material already in
  // the slot cannot destroy it.
  if (material) material->AddRef();
  SafeRelease(Mat[mnr]);
  Mat[mnr] = material;
  if (mnr >= MatCount) MatCount = mnr + 1;
}

// Resets the current half only; the other half may still be waiting to be drawn. Tails need no
// reset because Link reads a tail only when the head is set.
void sSpriteHandler::Clear() {
  for (sInt i = 0; i < MaxMNr; i++) {
    Heads[Half][i] = nullptr;
    Counts[i] = 0;
  }
  stnr = 0;
}

void sSpriteHandler::Register() {
  if (SaveIndex != -1) return;
  sObject::Register();
  for (sInt i = 0; i < MatCount; i++)
    if (Mat[i]) Mat[i]->Register();
}

sBool sSpriteHandler::Read(sStream& s) {
  s.ReadU32();  // version, not checked
  sInt n = s.ReadS32();
  sInt maxMNr = s.ReadS32();
  sInt maxSNr = s.ReadS32();
  // The sizes come from a file: refuse what would not fit or could not be allocated.
  if (s.Failed() || maxMNr < 0 || maxMNr > MaterialLimit || maxSNr < 0 || maxSNr > SlotLimit || n < 0 ||
      n > maxMNr || !s.Has(4 * n))
    return false;
  Init(maxMNr, maxSNr);
  MatCount = n;
  // Init left these pointers null, so there is no earlier material to lose.
  for (sInt i = 0; i < n; i++) sReadRef(Mat[i], s);
  return s.Ok();
}

sBool sSpriteHandler::Write(sStream& s) {
  s.WriteU32(1);
  s.WriteS32(MatCount);
  s.WriteS32(MaxMNr);
  s.WriteS32(MaxSNr);
  for (sInt i = 0; i < MatCount; i++) sWriteRef(Mat[i], s);
  return s.Ok();
}

// ---- adding ----

sSpriteSlot* sSpriteHandler::NextSlot(sInt mnr) {
  // The slot is only lent: stnr advances in Link, so a caller that gives up before linking leaves
  // the slot free for the next sprite.
  sVERIFY(mnr >= 0 && mnr < MaxMNr);
  sVERIFY(Mat[mnr]);
  sVERIFY(stnr < MaxSNr);
  return &Slots[Half][stnr];
}

void sSpriteHandler::Link(sInt mnr, sSpriteSlot* slot) {
  // Appending at the tail keeps sprites of one material in the order they were added, which
  // decides what covers what when they overlap.
  if (!Heads[Half][mnr])
    Heads[Half][mnr] = slot;
  else
    Tails[Half][mnr]->Next = slot;
  Tails[Half][mnr] = slot;
  stnr++;
  Counts[mnr]++;
}

// The tests here only log the reason; NextSlot then checks the same conditions with sVERIFY.
// Corners go round the rectangle from (x0, y0) through (x1, y0) and (x1, y1) to (x0, y1), the
// order WriteIndices expects.
void sSpriteHandler::AddSprite(sInt mnr, sF32 x0, sF32 y0, sF32 x1, sF32 y1, sU32 colour, sF32 z, sF32 uA,
                               sF32 vA, sF32 uB, sF32 vB, sF32 sA, sF32 tA, sF32 sB, sF32 tB) {
  if (mnr < 0 || mnr >= MaxMNr)
    sLog("failed: mnr=%d < MaxMNr=%d\n", mnr, MaxMNr);
  else if (!Mat[mnr])
    sLog("failed: Mat[mnr]=0x%08x\n", 0);
  if (!(stnr < MaxSNr)) sLog("failed: stnr=%d < MaxSNr=%d\n", stnr, MaxSNr);
  sSpriteSlot* slot = NextSlot(mnr);
  if (x1 == sSPRITE_TEXSIZE || y1 == sSPRITE_TEXSIZE) {
    sTexture* t = Mat[mnr]->Tex[0];
    // The size is added to the origin: x0 = 100 with a texture 64 wide gives x1 = 164. Without a
    // texture the width is 0.
    if (x1 == sSPRITE_TEXSIZE) x1 = x0 + sF32(t ? t->Width : 0);
    if (y1 == sSPRITE_TEXSIZE) y1 = y0 + sF32(t ? t->Height : 0);
  }
  slot->V[0].Set(x0, y0, colour, uA, vA, sA, tA, z);
  slot->V[1].Set(x1, y0, colour, uB, vA, sB, tA, z);
  slot->V[2].Set(x1, y1, colour, uB, vB, sB, tB, z);
  slot->V[3].Set(x0, y1, colour, uA, vB, sA, tB, z);
  Link(mnr, slot);
}

void sSpriteHandler::AddQuad(sInt mnr, sSpriteVertex a, sSpriteVertex b, sSpriteVertex c, sSpriteVertex d) {
  sSpriteSlot* slot = NextSlot(mnr);
  const sSpriteVertex* corners[4] = {&a, &b, &c, &d};
  for (sInt i = 0; i < 4; i++) {
    const sSpriteVertex& v = *corners[i];
    // Written as a negated "inside" test so that a NaN coordinate is rejected too. The upper
    // limits leave a margin of 0.1 for rounding. Returning here drops the quad without using up a
    // slot.
    if (!(v.x >= 0.0f && v.x < 800.1f && v.y >= 0.0f && v.y < 600.1f)) return;
    slot->V[i] = v;
  }
  Link(mnr, slot);
}

// ---- the frame ----

void sSpriteHandler::PrepareMaterials() {
  for (sInt i = 0; i < MaxMNr; i++) {
    GSMultiMtrl* m = Mat[i];
    if (!m) continue;
    m->Compile();
    // The source bitmaps are not needed once the device has its copy; a texture without one keeps its
    // bitmap, so that it can still be made later.
    for (sInt layer = 0; layer < 2; layer++) {
      sTexture* t = m->Tex[layer];
      if (t && t->Texture) t->SetBitmap(nullptr);
    }
  }
}

// Records are allocated in material index order, whatever order the sprites were added in. Each
// stores its head and count by value, because Clear resets the tables for the next batch.
void sSpriteHandler::Flush(sBool refit) {
  if (refit) sSetScreenRectFromScreen(Map);
  if (Prepare) {
    PrepareMaterials();
    Prepare = 0;
  }
  for (sInt i = 0; i < MaxMNr; i++) {
    if (Counts[i] <= 0) continue;
    sDrawRecord* r = AllocDrawRecord(0);
    r->Kind = sDR_CALLBACK;
    r->Material = Mat[i];
    // Modes 2 and 3 take vertices of six floats (24 bytes) with one texture coordinate pair; the
    // rest take eight floats (32 bytes) with two.
    r->Callback = (Mat[i]->Mode == 2 || Mat[i]->Mode == 3) ? DrawCallback24 : DrawCallback32;
    r->Object = this;
    r->Data = Heads[Half][i];
    r->User0 = sU32(Counts[i]);
  }
  // Switching comes before Clear, which would otherwise wipe the heads of the half just queued.
  Half = 1 - Half;
  Clear();
}

void sSpriteHandler::DrawCallback24(sDrawRecord* r) {
  static_cast<sSpriteHandler*>(r->Object)->DrawChain24(static_cast<sSpriteSlot*>(r->Data), sInt(r->User0));
}

void sSpriteHandler::DrawCallback32(sDrawRecord* r) {
  static_cast<sSpriteHandler*>(r->Object)->DrawChain32(static_cast<sSpriteSlot*>(r->Data), sInt(r->User0));
}

namespace {

// Two triangles share the diagonal between corners 1 and 3. For b = 4 the indices are 5, 4, 7 and
// 5, 7, 6.
void WriteIndices(sU16* ix, sInt b) {
  ix[0] = sU16(b + 1), ix[1] = sU16(b), ix[2] = sU16(b + 3);
  ix[3] = sU16(b + 1), ix[4] = sU16(b + 3), ix[5] = sU16(b + 2);
}

}  // namespace

void sSpriteHandler::DrawChain24(sSpriteSlot* head, sInt count) { DrawChain(head, count, false); }

void sSpriteHandler::DrawChain32(sSpriteSlot* head, sInt count) { DrawChain(head, count, true); }

// Map is applied here and not when sprites are added, so a rectangle set between Flush and drawing
// still takes effect.
void sSpriteHandler::DrawChain(sSpriteSlot* head, sInt count, sBool wide) {
  Geo->LockDyn(4 * count, 6 * count, wide ? 0x1000204 : 0x1000104, false);
  sF32* out = static_cast<sF32*>(Geo->Verts);
  sU16* ix = Geo->Indices;
  sInt b = Geo->BaseVertex;
  sSpriteSlot* slot = head;
  // The count ends the walk. The last step copies a stale Next pointer into slot but never follows
  // it.
  for (sInt k = 0; k < count; k++, slot = slot->Next, b += 4, ix += 6) {
    for (const sSpriteVertex& v : slot->V) {
      out[0] = v.x * Map.ScaleX + Map.OffsetX;
      out[1] = v.y * Map.ScaleY + Map.OffsetY;
      out[2] = 0.1f;
      // Copies the colour's bits unchanged; an assignment would convert the integer to a float
      // value.
      sMemCopy(&out[3], &v.Colour, 4);
      out[4] = v.u;
      out[5] = v.v;
      if (wide) out[6] = v.s, out[7] = v.t;
      out += wide ? 8 : 6;
    }
    WriteIndices(ix, b);
  }
  Geo->Commit(true);
}
