// The jumper save block and the stored form of the record and of its career block.
#include "base/_object.hpp"
#include "game/loadsave/savestream.hpp"
#include "game/skijumper.hpp"

namespace {

// Writes 24 bytes: five floats, the mark and three zero bytes. The padding is written as constants
// so that equal rounds give equal bytes whatever Pad holds.
void WriteRound(sStream& s, const sJumperRound& r) {
  s.WriteF32(r.Distance);
  s.WriteF32(r.Speed);
  s.WriteF32(r.Points);
  s.WriteF32(r.Style);
  s.WriteF32(r.Total);
  sWriteU8(s, r.NoRecord);
  const sU8 pad[3] = {0, 0, 0};
  s.WriteBytes(pad, 3);
}

void ReadRound(sStream& s, sJumperRound& r) {
  r.Distance = s.ReadF32();
  r.Speed = s.ReadF32();
  r.Points = s.ReadF32();
  r.Style = s.ReadF32();
  r.Total = s.ReadF32();
  r.NoRecord = sReadU8(s);
  s.ReadBytes(r.Pad, 3);
}

void WriteFloats(sStream& s, const sF32* v, sInt n) {
  for (sInt i = 0; i < n; i++) s.WriteF32(v[i]);
}
void ReadFloats(sStream& s, sF32* v, sInt n) {
  for (sInt i = 0; i < n; i++) v[i] = s.ReadF32();
}
void WritePairs(sStream& s, const sBytePair* p, sInt n) {
  for (sInt i = 0; i < n; i++) {
    sWriteU8(s, p[i].A);
    sWriteU8(s, p[i].B);
  }
}
void ReadPairs(sStream& s, sBytePair* p, sInt n) {
  for (sInt i = 0; i < n; i++) {
    p[i].A = sReadU8(s);
    p[i].B = sReadU8(s);
  }
}

// Builds the value from its little-endian bytes, highest first, straight from Attr. GetInt would
// end the program on a bad CRC, which must not happen while a record is still being judged.
sInt RawInt(const sJumper& j, sInt offset) {
  sInt v = 0;
  for (sInt i = 3; i >= 0; i--) v = sInt(sU32(v) << 8 | j.Attr[offset + i]);
  return v;
}

}  // namespace

// ---- career block ----

void sJumperCareer::Write(sStream& s) const {
  // The arrays are written whole, whatever the counts say, so that the block keeps its fixed size:
  // 4 + 480 + 16 for the series, 4 + 240 + 8 for the pairs, 240 for the counters and 4 + 2600 for
  // the snapshots make 3596 bytes.
  s.WriteS32(SeriesCount);
  WriteFloats(s, &Series[0][0], SeriesMax * 4);
  WriteFloats(s, SeriesRatio, 4);
  s.WriteS32(PairCount);
  WriteFloats(s, &Pairs[0][0], SeriesMax * 2);
  WriteFloats(s, PairRatio, 2);
  WritePairs(s, Counts0, 20);
  WritePairs(s, Counts1, 30);
  WritePairs(s, Counts2, 20);
  WritePairs(s, Counts3, 10);
  WritePairs(s, Counts4, 10);
  WritePairs(s, Counts5, 10);
  WritePairs(s, Counts6, 10);
  WritePairs(s, Counts7, 10);
  s.WriteS32(SnapshotCount);
  WriteFloats(s, &Snapshots[0][0], SnapshotMax * 13);
}

sBool sJumperCareer::Read(sStream& s) {
  // Everything is read into a local block first, so a short stream or a bad count leaves the
  // current history as it was. The order of the reads must mirror Write.
  sJumperCareer c;
  c.SeriesCount = s.ReadS32();
  ReadFloats(s, &c.Series[0][0], SeriesMax * 4);
  ReadFloats(s, c.SeriesRatio, 4);
  c.PairCount = s.ReadS32();
  ReadFloats(s, &c.Pairs[0][0], SeriesMax * 2);
  ReadFloats(s, c.PairRatio, 2);
  ReadPairs(s, c.Counts0, 20);
  ReadPairs(s, c.Counts1, 30);
  ReadPairs(s, c.Counts2, 20);
  ReadPairs(s, c.Counts3, 10);
  ReadPairs(s, c.Counts4, 10);
  ReadPairs(s, c.Counts5, 10);
  ReadPairs(s, c.Counts6, 10);
  ReadPairs(s, c.Counts7, 10);
  c.SnapshotCount = s.ReadS32();
  ReadFloats(s, &c.Snapshots[0][0], SnapshotMax * 13);
  if (s.Failed()) return false;
  // The limits match what the adding methods accept: 30 rows are allowed for series and pairs, but
  // snapshots must stay below 50 because AddCareerRecord stores at the count.
  if (c.SeriesCount < 0 || c.SeriesCount > SeriesMax || c.PairCount < 0 || c.PairCount > SeriesMax ||
      c.SnapshotCount < 0 || c.SnapshotCount >= SnapshotMax)
    return false;
  *this = c;
  return true;
}

// ---- record ----

void sJumper::WriteRecord(sStream& s) const {
  s.WriteBytes(Attr, AttrBytes);
  s.WriteU32(Crc);
  sWriteU8(s, InCareer);
  sWriteU8(s, Changed);
  sWriteText16(s, FirstName, 32);
  sWriteText16(s, LastName, 32);
  sWriteU8(s, DayMark);
  sWriteU8(s, 0);
  for (const sJumperRound& r : Rounds) WriteRound(s, r);
  s.WriteU32(0);  // the career link is not stored
}

void sJumper::ReadRecord(sStream& s) {
  // Nothing is checked here. Whoever reads a record from outside has to ask RecordUsable before
  // calling an accessor, or a bad CRC becomes fatal.
  s.ReadBytes(Attr, AttrBytes);
  Crc = s.ReadU32();
  InCareer = sReadU8(s);
  Changed = sReadU8(s);
  sReadText16(s, FirstName, 32);
  sReadText16(s, LastName, 32);
  DayMark = sReadU8(s);
  Pad959 = sReadU8(s);
  for (sJumperRound& r : Rounds) ReadRound(s, r);
  // Passes over the stored link bytes, so Career keeps its present value.
  s.Skip(4);
}

sBool sJumper::WriteSave(sStream& s) const {
  s.WriteU32(SaveTag);
  s.WriteU32(SaveMagic);
  WriteRecord(s);
  // GetByte tests the CRC, so writing a record with a stale check value is fatal at this point.
  if (GetByte(ATTR_CAREER)) {
    sVERIFY(Career != nullptr);
    Career->Write(s);
  } else {
    // Jumpers without a career leave the same space, which keeps the block at 4 + 4 + 1036 + 3596
    // + 4 = 4644 bytes for both sorts.
    s.Skip(sJumperCareer::StoredSize);
  }
  s.WriteU32(SaveEnd);
  return true;
}

sBool sJumper::RecordUsable() const {
  // The accessors' check value, and the rolling lists within their lengths.
  if (!CrcValid()) return false;
  // 596 and 620 are the counts of the two rolling lists. The limit of 4 is the one ListCount
  // enforces; a larger count would end the program there at the first use.
  sInt recent = RawInt(*this, 596), triples = RawInt(*this, 620);
  return recent >= 0 && recent <= 4 && triples >= 0 && triples <= 4;
}

sBool sJumper::ReadSave(sStream& s) {
  if (!s.Has(SaveSize)) return false;
  sInt start = s.Pos();
  // The two reads run from left to right, and the second is left out when the tag is wrong. On
  // failure the stream has moved on, so a caller who wants to try something else must reposition
  // it.
  if (s.ReadU32() != SaveTag || s.ReadU32() != SaveMagic) return false;
  sJumper j;
  j.ReadRecord(s);
  if (!j.RecordUsable()) return false;
  sBool career = j.Attr[684] != 0;
  sJumperCareer history;
  if (career) {
    // 684 is the career mark. A career jumper can be loaded only into a record that already has a
    // career block, because none is created here.
    if (!Career || !history.Read(s)) return false;
  } else {
    s.Skip(sJumperCareer::StoredSize);
  }
  // The end tag and the position together show that the parts read add up to the block size.
  if (s.ReadU32() != SaveEnd || s.Failed() || s.Pos() != start + SaveSize) return false;
  // j has no link of its own, so without this line the assignment would replace the record's link
  // with null.
  j.Career = Career;  // the record keeps its own link
  *this = j;
  // The history is replaced last, after every test has passed. Other copies of the record that
  // share the block see the new history too.
  if (career) *Career = history;
  return true;
}
