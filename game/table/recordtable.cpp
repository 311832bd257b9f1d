// Record tables and their two entry kinds: sorted insert, stream blocks, default records.
#include "base/_util.hpp"
#include "game/loadsave/savestream.hpp"
#include "game/main.hpp"
#include "game/menu.hpp"
#include "game/table.hpp"

// ---- entry base ----

void sRecordEntry::Copy(const sRecordEntry*) {}
// The base entry holds no data, so loading and saving report failure without touching the stream.
sBool sRecordEntry::Load(sStream&) { return false; }
sBool sRecordEntry::Save(sStream&) const { return false; }
// A result of 1 means that the other entry ranks higher. Since this one is fixed at -1, Insert
// cannot place anything in front of a plain base entry.
sInt sRecordEntry::Compare(const sRecordEntry*, sInt) const { return -1; }
void sRecordEntry::Print(sTable*, sInt) const { sFatal("Print für virtuelle Funktionen nicht definiert!"); }
sInt sRecordEntry::ColumnCount() const { return -1; }
sInt sRecordEntry::Size() const { return 0; }
void sRecordEntry::Reset() {}

// ---- result entries ----

void sRecordEntryReal::Copy(const sRecordEntry* from) {
  // Distance and points entries share one layout, so either can be copied into the other. Kind is
  // not copied, because Compare expects an entry to keep the kind its table gave it.
  sVERIFY(from && (from->Kind == sRECORD_DISTANCE || from->Kind == sRECORD_POINTS));
  const sRecordEntryReal* r = static_cast<const sRecordEntryReal*>(from);
  Result = r->Result;
  SetName(r->Name);
}

// A null name is stored as an empty one. The limit of 40 units includes the terminator.
void sRecordEntryReal::SetName(const sChar16* name) { sWStrCopy(Name, name ? name : u"", sRECORD_NAME); }

sBool sRecordEntryReal::Save(sStream& s) const {
  // Load has to read these fields in the same order. Size must agree as well: five 4-byte floats
  // and 40 name units of 2 bytes give 100, and the table's Load skips over entries by that number.
  s.WriteF32(Result.Style);
  s.WriteF32(Result.Points);
  s.WriteF32(Result.Total);
  s.WriteF32(Result.Distance);
  s.WriteF32(Result.Speed);
  sWriteText16(s, Name, sRECORD_NAME);
  return s.Ok();
}

sBool sRecordEntryReal::Load(sStream& s) {
  Result.Style = s.ReadF32();
  Result.Points = s.ReadF32();
  Result.Total = s.ReadF32();
  Result.Distance = s.ReadF32();
  Result.Speed = s.ReadF32();
  sReadText16(s, Name, sRECORD_NAME);
  return s.Ok();
}

sInt sRecordEntryReal::Compare(const sRecordEntry* other, sInt key) const {
  sVERIFY(other && other->Kind == Kind);
  const sRecordEntryReal* o = static_cast<const sRecordEntryReal*>(other);
  // The points key ranks by Total, not by the Points field. A tie gives -1, so an equal newcomer
  // does not displace the older record.
  if (key == 0) return Result.Total < o->Result.Total ? 1 : -1;
  if (key == 1) return Result.Distance < o->Result.Distance ? 1 : -1;
  return -1;
}

void sRecordEntryReal::Reset() { Name[0] = 0; }

// ---- integer entries ----

void sRecordEntryInt::Copy(const sRecordEntry* from) {
  sVERIFY(from && from->Kind == sRECORD_INT);
  const sRecordEntryInt* r = static_cast<const sRecordEntryInt*>(from);
  First = r->First;
  Second = r->Second;
  Kind = r->Kind;
  SetName(r->Name);
}

void sRecordEntryInt::SetName(const sChar16* name) { sWStrCopy(Name, name ? name : u"", sRECORD_NAME); }

sBool sRecordEntryInt::Save(sStream& s) const {
  // On disk the name lies between the two values, unlike the member order. The block is 4 + 80 + 4
  // = 88 bytes, the number Size reports.
  s.WriteS32(First);
  sWriteText16(s, Name, sRECORD_NAME);
  s.WriteS32(Second);
  return s.Ok();
}

sBool sRecordEntryInt::Load(sStream& s) {
  First = s.ReadS32();
  sReadText16(s, Name, sRECORD_NAME);
  Second = s.ReadS32();
  return s.Ok();
}

sInt sRecordEntryInt::Compare(const sRecordEntry* other, sInt) const {
  sVERIFY(other && other->Kind == Kind);
  const sRecordEntryInt* o = static_cast<const sRecordEntryInt*>(other);
  // First decides and Second only breaks ties, the larger value ranking higher in both. Against an
  // own entry of 5 and 3, another with 5 and 4 gives 1, while an exact copy gives -1 and stays
  // behind.
  if (o->First > First) return 1;
  if (o->First < First) return -1;
  return o->Second > Second ? 1 : -1;
}

void sRecordEntryInt::Reset() {
  Name[0] = 0;
  First = Second = 0;
}

// ---- table ----

sRecordTable::~sRecordTable() { Clear(); }

void sRecordTable::Clear() {
  // The pointers are nulled after deletion so that Clear can run repeatedly, from Create and again
  // from the destructor; Create also checks that the slots are empty.
  for (sRecordEntry*& e : Entries) {
    delete e;
    e = nullptr;
  }
  delete SpareReal;
  delete SpareInt;
  SpareReal = nullptr;
  SpareInt = nullptr;
}

void sRecordTable::Create(sInt n, sInt kind, sInt) {
  // The old entries go first, so creating a table again discards its records. Count and Kind are
  // fixed from here on, and Load accepts only blocks that match them.
  Clear();
  sVERIFY(n >= 0 && n <= EntryMax);
  sVERIFY(kind >= sRECORD_INT && kind <= sRECORD_POINTS);
  Count = n;
  for (sInt i = 0; i < n; i++) {
    sVERIFY(Entries[i] == nullptr);
    if (kind == sRECORD_INT)
      Entries[i] = new sRecordEntryInt;
    else
      Entries[i] = new sRecordEntryReal(kind);
  }
  // Both spares exist whatever the kind, because GetSaveSize asks them for the entry size. It can
  // therefore measure a kind other than the table's own, but only after Create.
  SpareReal = new sRecordEntryReal(kind);
  SpareInt = new sRecordEntryInt;
  Kind = kind;
}

sInt sRecordTable::GetSaveSize(sInt n, sInt kind) const {
  sInt entry = 0;
  if (kind == sRECORD_INT) {
    sVERIFY(SpareInt != nullptr);
    entry = SpareInt->Size();
  } else {
    sVERIFY(kind == sRECORD_DISTANCE || kind == sRECORD_POINTS);
    sVERIFY(SpareReal != nullptr);
    entry = SpareReal->Size();
  }
  // The extra 20 bytes are the magic, version, count and kind in front and the end mark behind, 4
  // bytes each. Ten integer records need 10 * 88 + 20 = 900 bytes.
  sInt size = n * entry + 20;
  sVERIFY(size % 4 == 0);
  return size;
}

sBool sRecordTable::Save(sStream& s) const {
  s.WriteU32(Magic);
  s.WriteU32(Version);
  s.WriteS32(Count);
  s.WriteS32(Kind);
  for (sInt i = 0; i < Count; i++) Entries[i]->Save(s);
  s.WriteU32(EndMagic);
  return true;
}

sBool sRecordTable::Load(sStream& s) {
  // The whole block is checked on a copy of the cursor before anything changes. A table keeps the size it
  // was created with, so a block of another count is refused like a foreign one.
  sStream probe = s;
  // Only the low byte of the stored version is compared.
  if (probe.ReadU32() != Magic || (probe.ReadU32() & 0xFF) != Version) return false;
  sInt count = probe.ReadS32();
  sInt kind = probe.ReadS32();
  if (kind != Kind || count != Count) return false;
  // The end mark is found by skipping whole entries, so an entry whose Size differs from what its
  // Save writes would make every block look damaged.
  probe.Skip(Count > 0 ? Count * Entries[0]->Size() : 0);
  if (probe.ReadU32() != EndMagic || probe.Failed()) return false;
  // The header is already verified, so the real cursor passes its 16 bytes here and the 4-byte end
  // mark after the entries. A refused block leaves this cursor where it was.
  s.Skip(16);
  for (sInt i = 0; i < Count; i++) Entries[i]->Load(s);
  s.Skip(4);
  return s.Ok();
}

sInt sRecordTable::Insert(const sRecordEntry* entry) {
  sInt key;
  // The key selects the field the entries compare: Total for points and Distance for distance.
  // Integer entries ignore it.
  switch (Kind) {
    case sRECORD_INT: key = 0; break;
    case sRECORD_DISTANCE: key = 1; break;
    case sRECORD_POINTS: key = 0; break;
    default: return -1;
  }
  sInt at = -1;
  for (sInt i = 0; i < Count; i++) {
    // The first entry that the new one beats marks its rank. This relies on the table being sorted
    // from best to worst, and places ties below the records they equal.
    if (Entries[i]->Compare(entry, key) == 1) {
      at = i;
      break;
    }
  }
  if (at < 0) return -1;
  // Shifting runs from the bottom up so that no entry is overwritten before it has moved down. The
  // last record drops out: with 10 entries and rank 3, entry 8 goes to 9 first and entry 3 to 4
  // last.
  for (sInt j = Count - 2; j >= at; j--) Entries[j + 1]->Copy(Entries[j]);
  Entries[at]->Copy(entry);
  return at;
}

sRecordEntry* sRecordTable::GetEntry(sInt i) const {
  // An empty table has no entry to fall back on and gives null; a negative rank gives the first
  // entry.
  if (Count <= 0) return nullptr;
  if (i >= Count) i = Count - 1;
  if (i < 0) i = 0;
  return Entries[i];
}

void sRecordTable::FillDefaults(const sJumper* jumpers, sInt hill) {
  sVERIFY(Kind == sRECORD_DISTANCE || Kind == sRECORD_POINTS);
  sVERIFY(hill >= 0 && hill < sHILL_COUNT);
  sF32 kPoint = hillKPoints[hill];
  for (sInt i = 0; i < Count; i++) {
    sVERIFY(Entries[i] != nullptr);
    sRecordEntryReal* e = static_cast<sRecordEntryReal*>(Entries[i]);
    // Each record draws its jumper independently, so a name can appear more than once. The array
    // must hold at least 20 jumpers.
    const sJumper& j = jumpers[sRandomN(20)];
    sChar16 name[sRECORD_NAME * 2];
    sInt first = sWStrLen(j.FirstName), last = sWStrLen(j.LastName);
    // Full names are kept up to 14 letters, 15 characters with the space. Longer ones shrink to an
    // initial, as in "A. Lastname".
    if (first + last < 15) {
      sWStrCopy(name, j.FirstName, sRECORD_NAME);
      sWStrCat(name, u" ", sRECORD_NAME);
    } else {
      name[0] = j.FirstName[0];
      name[1] = 0;
      sWStrCat(name, u". ", sRECORD_NAME);
    }
    sWStrCat(name, j.LastName, sRECORD_NAME);
    // A name still longer than 16 characters keeps its first 15 and ends in a full stop, so the
    // result is exactly 16 long.
    if (sWStrLen(name) > 16) {
      name[15] = u'.';
      name[16] = 0;
    }
    e->SetName(name);
    // Both values fall by 10 per rank, so the list is already in the order Insert needs under
    // either key.
    e->Result.Total = 120.0f - 10.0f * sF32(i);
    e->Result.Distance = kPoint - 10.0f * sF32(i);
  }
}

// ---- drawing ----

namespace {

constexpr sU32 kCellWhite = 0xFFFFFFFFu;
constexpr sU32 kCellShadow = 0xFF467098u;

// Font n (1-9) of the application.
mFont* AppFont(sInt n) { return sTheMain.fonts[n - 1]; }

}  // namespace

void sRecordEntryReal::Print(sTable* table, sInt row) const {
  sChar16 value[32];
  table->DrawCell(Name, row, 0, 0, kCellWhite, kCellShadow, 2);
  // The buffer is filled again for the next cell, so DrawCell has to be finished with the text
  // when it returns.
  sSPrintFW(value, 32, u"%.1f", double(Result.Total));
  table->DrawCell(value, row, 1, 1, kCellWhite, kCellShadow, 2);
  sSPrintFW(value, 32, u"%.1f", double(Result.Distance));
  table->DrawCell(value, row, 2, 1, kCellWhite, kCellShadow, 2);
}

void sRecordEntryInt::Print(sTable* table, sInt row) const {
  sChar16 value[32];
  table->DrawCell(Name, row, 0, 0, kCellWhite, kCellShadow, 2);
  sSPrintFW(value, 32, u"%d", First);
  table->DrawCell(value, row, 1, 0, kCellWhite, kCellShadow, 2);
  sSPrintFW(value, 32, u"%d", Second);
  table->DrawCell(value, row, 2, 0, kCellWhite, kCellShadow, 2);
}

void sRecordTable::DrawList(sTable* table, sF32 x0, sF32 y0, sF32 x1, sF32 y1, const sChar16* title, sInt, sInt,
                            sInt fontSelect, const sChar16* header0, const sChar16* header1,
                            const sChar16* header2) const {
  if (!table || Count <= 0 || !Entries[0]) return;
  const sChar16* headers[3] = {header0, header1, header2};
  // One header text is enough to reserve row 0; the records then start at row 1.
  const sInt headerRow = header0 || header1 || header2 ? 1 : 0;
  table->Init(AppFont(fontSelect == 2 ? 4 : 3), Count + headerRow, Entries[0]->ColumnCount(), nullptr, 0);
  table->SetRect(x0, y0, x1, y1);
  // The name column takes half the width and the second a quarter; the layout gives the rest to
  // the third. A list 400 units wide gets 200, 100 and 100.
  const sF32 w = (x1 - x0) * 0.25f;
  table->SetColumnWidth(0, 2.0f * w);
  table->SetColumnWidth(1, w);
  table->DrawHeader(title ? title : u"", 1, AppFont(fontSelect == 2 ? 2 : 4), kCellWhite, kCellShadow, 3);
  for (sInt i = 0; i < Count; i++)
    if (Entries[i]) Entries[i]->Print(table, headerRow + i);
  for (sInt c = 0; c < 3; c++)
    if (headers[c]) table->DrawCell(headers[c], 0, c, 1, kCellWhite, kCellShadow, 2);
}
