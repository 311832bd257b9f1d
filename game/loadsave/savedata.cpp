// The save data: its parts, defaults, size rule and serialised form.
#include "game/loadsave.hpp"
#include "game/loadsave/savestream.hpp"

namespace {

// The four record tables of a hill, in stored order.
struct HillTables {
  sRecordTable* t[4];
};

// Returns copies of the table pointers. Their order is the stored order and must match kHillKinds;
// creating a table needs the members themselves, which is why Init builds its own slot list.
HillTables TablesOf(const sSaveData& d, sInt h) {
  return {{d.compDistanceRecords[h], d.compPointsRecords[h], d.singleDistanceRecords[h], d.singlePointsRecords[h]}};
}

constexpr sInt kHillKinds[4] = {sRECORD_DISTANCE, sRECORD_POINTS, sRECORD_DISTANCE, sRECORD_POINTS};

// The marker stands before each part after the hill tables, so a reader that has lost its place is
// stopped at the next part.
sBool ReadPart(sStream& s) { return s.ReadU32() == sSAVE_PART; }

}  // namespace

// ---- names ----

void sNameEntry::Write(sStream& s) const {
  sWriteText16(s, First, 32);
  sWriteText16(s, Last, 32);
}

void sNameEntry::Read(sStream& s) {
  sReadText16(s, First, 32);
  sReadText16(s, Last, 32);
}

// ---- own jumpers ----

void sUserJumpers::Clear() {
  count = 0;
  for (sInt i = 0; i < Stored; i++) jumpers[i].Clear();
  for (sInt& c : counters) c = 0;
}

void sUserJumpers::Write(sStream& s) const {
  sWriteU8(s, 1);
  sWriteU8(s, 0xAA);
  sWriteU8(s, 0xCC);
  sWriteU8(s, sU8(count));
  // All slots are written whatever count says, which keeps the block at a fixed size.
  for (sInt i = 0; i < Stored; i++) jumpers[i].WriteSave(s);
}

sBool sUserJumpers::Read(sStream& s) {
  if (sReadU8(s) > 1) return false;
  sReadU8(s);
  sReadU8(s);
  sInt n = sReadU8(s);
  if (n > Stored) return false;  // only ten own jumpers are kept
  for (sInt i = 0; i < Stored; i++)
    if (!jumpers[i].ReadSave(s)) return false;
  // Taken over only once every jumper has been read; after a failure the old count stands, though
  // some jumpers may already be replaced.
  count = n;
  return s.Ok();
}

// ---- save data ----

sSaveData::~sSaveData() { Clear(); }

// Builds empty tables and leaves valid at 0. Write and Read insist on valid, so InitNew has to
// follow before either is used.
void sSaveData::Init(const sChar16* netName1, const sChar16* netName2) {
  sLog("Init Save Data\n");
  Clear();
  quizRecords = new sRecordTable;
  quizRecords->Create(10, sRECORD_INT);
  for (sInt h = 0; h < sSAVE_HILLS; h++) {
    sRecordTable** slots[4] = {&compDistanceRecords[h], &compPointsRecords[h], &singleDistanceRecords[h],
                               &singlePointsRecords[h]};
    for (sInt k = 0; k < 4; k++) {
      *slots[k] = new sRecordTable;
      (*slots[k])->Create(5, kHillKinds[k], h);
    }
  }
  for (sU8& c : challenges) c = 0;
  challenges[0] = 1;
  valid = 0;
  sWStrCopy(savedNetName1, netName1 ? netName1 : u"", 16);
  sWStrCopy(savedNetName2, netName2 ? netName2 : u"", 16);
  sWStrCopy(savedHostAddress, u"255.255.255.255", 32);
}

// Needs the tables from Init, and an array of at least sUserJumpers::Stored jumpers.
void sSaveData::InitNew(sJumper* jumpers) {
  sLog("Initnew Save Data\n");
  valid = 1;
  userJumpers.Clear();
  // Only the pointer is taken: the own jumpers share their career blocks with the caller's array,
  // so these must live as long as the links are used.
  for (sInt i = 0; i < sUserJumpers::Stored; i++) userJumpers.jumpers[i].Career = jumpers[i].Career;
  for (sInt h = 0; h < sSAVE_HILLS; h++)
    for (sRecordTable* t : TablesOf(*this, h).t) t->FillDefaults(jumpers, h);
  career.Clear();
  options.Reset();
}

void sSaveData::Clear() {
  if (quizRecords) sLog("Clear Save Data\n");
  SafeRelease(quizRecords);
  for (sInt h = 0; h < sSAVE_HILLS; h++) {
    SafeRelease(compDistanceRecords[h]);
    SafeRelease(compPointsRecords[h]);
    SafeRelease(singleDistanceRecords[h]);
    SafeRelease(singlePointsRecords[h]);
  }
  valid = 0;
}

// Must add up to what Write produces, because the card image is sized by it and a card of another
// length is refused. A new field in Write and Read needs its bytes here too.
sInt sSaveData::GetSize() const {
  sVERIFY(quizRecords != nullptr);
  // The 8 bytes are the tag and the hill count.
  sInt size = 8 + quizRecords->GetSaveSize(10, sRECORD_INT);
  sVERIFY(size % 4 == 0);
  for (sInt h = 0; h < sSAVE_HILLS; h++) {
    HillTables t = TablesOf(*this, h);
    for (sInt k = 0; k < 4; k++) size += t.t[k]->GetSaveSize(5, kHillKinds[k]);
    sVERIFY(size % 4 == 0);
  }
  // Each 4 is a part marker. A name entry takes 2 texts x 32 units x 2 bytes = 128; the closing
  // 128 is the two net names and the host address, (16 + 16 + 32) x 2.
  const sInt parts[] = {4, sUserJumpers::GetSize(), 4, sCareerData::GetSize(), 4, sOptions::GetSize(),
                        4, sSAVE_CHALLENGES, 4, sSAVE_NAMES * 128, 128};
  for (sInt p : parts) {
    size += p;
    sVERIFY(size % 4 == 0);
  }
  return size;
}

sInt sSaveData::GetInfo() {
  sLog("->GetInfo\n");
  info = 0;  // the card check has nothing to refuse on this platform
  return info;
}

// The order of these calls is the file format, and Read repeats it exactly.
sBool sSaveData::Write(sStream& s) const {
  sVERIFY(valid);
  s.WriteU32(sSAVE_TAG);
  quizRecords->Save(s);
  s.WriteU32(sSAVE_HILLS);
  for (sInt h = 0; h < sSAVE_HILLS; h++)
    for (sRecordTable* t : TablesOf(*this, h).t) t->Save(s);
  s.WriteU32(sSAVE_PART);
  userJumpers.Write(s);
  s.WriteU32(sSAVE_PART);
  career.Write(s);
  s.WriteU32(sSAVE_PART);
  options.Write(s);
  s.WriteU32(sSAVE_PART);
  s.WriteBytes(challenges, sSAVE_CHALLENGES);
  s.WriteU32(sSAVE_PART);
  for (const sNameEntry& n : names) n.Write(s);
  sWriteText16(s, savedNetName1, 16);
  sWriteText16(s, savedNetName2, 16);
  sWriteText16(s, savedHostAddress, 32);
  return s.Ok();
}

// Fills the members while reading, so false can leave a mixture of old and new data. ReadMemcard
// keeps a backup for this case.
sBool sSaveData::Read(sStream& s) {
  sVERIFY(valid);
  if (s.ReadU32() != sSAVE_TAG) return false;
  if (!quizRecords->Load(s)) return false;
  sU32 hills = s.ReadU32();
  // Compared unsigned, so a huge count cannot turn negative and slip through. A smaller count is
  // accepted, and the remaining hills keep their present records.
  if (hills > sU32(sSAVE_HILLS)) return false;  // a card from outside: refused, not fatal
  for (sInt h = 0; h < sInt(hills); h++)
    for (sRecordTable* t : TablesOf(*this, h).t)
      if (!t->Load(s)) return false;
  if (!ReadPart(s) || !userJumpers.Read(s)) return false;
  if (!ReadPart(s) || !career.Read(s)) return false;
  if (!ReadPart(s) || !options.Read(s)) return false;
  if (!ReadPart(s)) return false;
  s.ReadBytes(challenges, sSAVE_CHALLENGES);
  if (!ReadPart(s)) return false;
  for (sNameEntry& n : names) n.Read(s);
  sReadText16(s, savedNetName1, 16);
  sReadText16(s, savedNetName2, 16);
  sReadText16(s, savedHostAddress, 32);
  return s.Ok();
}
