/*
 * Maps virtual-screen points to pixels and holds counted references to fonts and to pairs of
 * objects. SetScreen captures the real screen size and SetTransform turns it into the matrix T,
 * which is then pushed to the fonts in the table; AddFont hands the same matrix to a newcomer.
 * SelectFont must find a font before SetScale has an effect. Entries hang in insertion order on a
 * ring closed by Sentinel. Read accepts a long version-1 record or a short version-2 one, and
 * Write produces version 2.
 */
#include "base/sprite/painter.hpp"

#include "base/_start.hpp"
#include "base/font/unifont.hpp"

sUniPainter::sUniPainter() {
  // An empty ring points at itself, so appending and walking need no null checks.
  Sentinel.Next = Sentinel.Prev = &Sentinel;
  SetScreen(800.0f, 600.0f);
}

sUniPainter::~sUniPainter() {
  for (sInt i = 0; i < FontCount; i++) SafeRelease(FontTable[i].Font);
  FontCount = 0;
  SafeRelease(V1Font);
  ClearEntries();
}

void sUniPainter::ClearEntries() {
  sPainterEntry* e = Sentinel.Next;
  while (e != &Sentinel) {
    sPainterEntry* next = e->Next;
    SafeRelease(e->A);
    SafeRelease(e->B);
    delete e;
    e = next;
  }
  Sentinel.Next = Sentinel.Prev = &Sentinel;
}

void sUniPainter::Copy(sObject*) { sFatal("sUniPainter::Copy() not implemented"); }

void sUniPainter::Register() {
  // An object that already has a save index stops here, which also ends the recursion when objects
  // refer to each other in a circle.
  if (SaveIndex != -1) return;
  sObject::Register();
  for (sInt i = 0; i < FontCount; i++) FontTable[i].Font->Register();
  for (sPainterEntry* e = Sentinel.Next; e != &Sentinel; e = e->Next) {
    if (e->A) e->A->Register();
    if (e->B) e->B->Register();
  }
}

sPainterEntry* sUniPainter::AddEntry(sObject* a, sObject* b, sU32 id, sF32 f, sU32 word) {
  sPainterEntry* e = new sPainterEntry;
  if (a) a->AddRef();
  if (b) b->AddRef();
  e->A = a, e->B = b, e->Id = id, e->Float = f, e->Word = word;
  e->Prev = Sentinel.Prev;
  e->Next = &Sentinel;
  Sentinel.Prev->Next = e;
  Sentinel.Prev = e;
  return e;
}

// Ids are not checked for duplicates when added; the oldest entry with the id wins.
sPainterEntry* sUniPainter::FindEntry(sU32 id) {
  for (sPainterEntry* e = Sentinel.Next; e != &Sentinel; e = e->Next)
    if (e->Id == id) return e;
  return nullptr;
}

sBool sUniPainter::Read(sStream& s) {
  sU32 version = s.ReadU32();
  if (version != 1 && version != 2) return false;
  sInt n = s.ReadS32();
  if (s.Failed() || n < 0 || !s.Has(20 * n)) return false;
  for (sInt i = 0; i < n; i++) {
    sObject* a = sReadRefObject(s);
    sObject* b = sReadRefObject(s);
    sU32 id = s.ReadU32();
    sF32 f = s.ReadF32();
    sU32 word = s.ReadU32();
    AddEntry(a, b, id, f, word);
    // AddEntry took its own references, so the ones obtained by reading are given back here.
    if (a) a->Release();
    if (b) b->Release();
  }
  // The list ends with a 0; anything else is not a painter record.
  if (s.ReadU32() != 0) return false;
  if (version == 2) {
    // Only the first six words are stored in version 2; the screen mapping keeps the values it
    // already had.
    for (sInt i = 0; i < 6; i++) Kept[i] = s.ReadU32();
  } else {
    ScreenWidth = s.ReadF32();
    ScreenHeight = s.ReadF32();
    OffsetX = s.ReadF32();
    OffsetY = s.ReadF32();
    VirtualWidth = s.ReadF32();
    VirtualHeight = s.ReadF32();
    for (sF32& t : T) t = s.ReadF32();
    Layer = s.ReadS32();
    WordA = s.ReadU32();
    WordB = s.ReadU32();
    SafeRelease(V1Font);
    sReadRef(V1Font, s);
    s.ReadBytes(V1Block, sizeof(V1Block));
    V1Words[0] = s.ReadU32();
    V1Words[1] = s.ReadU32();
    s.ReadBytes(V1Blocks[0], 16);
    s.ReadBytes(V1Blocks[1], 16);
    for (sU32& w : Kept) w = s.ReadU32();
  }
  Ready = 1;
  return s.Ok();
}

sBool sUniPainter::Write(sStream& s) {
  s.WriteU32(2);
  sInt n = 0;
  for (sPainterEntry* e = Sentinel.Next; e != &Sentinel; e = e->Next) n++;
  s.WriteS32(n);
  for (sPainterEntry* e = Sentinel.Next; e != &Sentinel; e = e->Next) {
    sWriteRef(e->A, s);
    sWriteRef(e->B, s);
    s.WriteU32(e->Id);
    s.WriteF32(e->Float);
    s.WriteU32(e->Word);
  }
  s.WriteU32(0);
  for (sInt i = 0; i < 6; i++) s.WriteU32(Kept[i]);
  return s.Ok();
}

void sUniPainter::SetScreen(sF32 virtualWidth, sF32 virtualHeight) {
  sInt w = 0, h = 0;
  sGetScreenSize(&w, &h);
  ScreenWidth = sF32(w);
  ScreenHeight = sF32(h);
  OffsetX = OffsetY = 0.0f;
  VirtualWidth = virtualWidth;
  VirtualHeight = virtualHeight;
  // The matrix is derived from the sizes and offsets above, so it has to be rebuilt after them.
  SetTransform(0.0f, 0.0f, 1.0f, 1.0f);
}

// Scales about the virtual point (cx, cy), which stays on its pixel. With 1600 pixels for 800
// units, p is 2; cx = 400 and sx = 0.5 give T[0] = 1 and T[2] = 399.5, so x = 400 lands on 799.5,
// just as it does with sx = 1. The 0.5 subtracted is the half-pixel shift of Direct3D 9.
void sUniPainter::SetTransform(sF32 cx, sF32 cy, sF32 sx, sF32 sy, sU32) {
  sF32 p = ScreenWidth / VirtualWidth, q = ScreenHeight / VirtualHeight;
  T[0] = p * sx;
  T[1] = 0.0f;
  T[2] = OffsetX - 0.5f + p * (1.0f - sx) * cx;
  T[3] = 0.0f;
  T[4] = q * sy;
  T[5] = OffsetY - 0.5f + q * (1.0f - sy) * cy;
  for (sInt i = 0; i < FontCount; i++) FontTable[i].Font->SetTransform(T);
}

void sUniPainter::Map(sF32 x, sF32 y, sF32* px, sF32* py) const {
  *px = T[0] * x + T[1] * y + T[2];
  *py = T[3] * x + T[4] * y + T[5];
}

void sUniPainter::AddFont(sU32 id, sUniFont* font, sF32 scale) {
  sVERIFY(font && FontCount < FontMax);
  font->AddRef();
  FontTable[FontCount++] = {id, font, scale};
  font->SetTransform(T);
}

void sUniPainter::SelectFont(sU32 id) {
  // Selecting the current font again keeps its scale and spacing as they were last set.
  if (Current && CurrentId == sInt(id)) return;
  // Cleared before the search, so an unknown id leaves no font selected.
  Current = nullptr;
  CurrentEntry = -1;
  CurrentId = -1;
  ScaleX = ScaleY = 1.0f;
  for (sInt i = 0; i < FontCount; i++) {
    if (FontTable[i].Id != id) continue;
    Current = FontTable[i].Font;
    CurrentEntry = i;
    CurrentId = sInt(id);
    ScaleX = ScaleY = FontTable[i].Scale;
    Spacing = 0.0f;
    return;
  }
}

void sUniPainter::SetScale(sF32 sx, sF32 sy) {
  if (!Current) return;
  // Starts from the table's scale, so calls do not accumulate: a font scale of 2 with sx = 0.5
  // gives 1 however often it is set.
  ScaleX = FontTable[CurrentEntry].Scale * sx;
  ScaleY = FontTable[CurrentEntry].Scale * sy;
}
