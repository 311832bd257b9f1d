// Effect sets: spawn records of billboards (trees, crowd, snow), matrices, tracked records and small
// records, each table with an index by id.
#include <initializer_list>

#include "base/_effect.hpp"
#include "base/render/immediate.hpp"

namespace {

// Reads, writes and searches effect sets, and refuses a damaged record as a whole. sFxSet::Read
// checks the counts of four tables against what is left in the stream, then fills each table and
// its index in a fixed order; a failure on the way empties the set. Tracked records read their
// optional tracks through sFxSetPart. Write puts out the version 2 layout, and Find answers from
// the first table's index. kTrackMax must equal the length of Tracks, since reading counts up to
// it while writing walks the array.
constexpr sInt kTrackMax = 8;

sBool Refuse(sStream& s, const sChar* what) {
  // Failing the stream makes the refusal visible to outer readers that test just the stream; the
  // false result lets callers return it directly.
  sLog("FXST: %s\n", what);
  s.Fail();
  return false;
}

// Index entries: id, first, count in the file; each must lie inside its table.
sBool ReadIndex(sStream& s, sFxSetIndex* index, sInt n, sInt records) {
  // The count is compared with records - First because First + Count could overflow. With 10
  // records and first 8, a count of 2 passes and 3 is refused; first 10 with count 0 is a valid
  // empty entry.
  for (sInt i = 0; i < n; i++) {
    index[i].Id = s.ReadU32();
    index[i].First = s.ReadS32();
    index[i].Count = s.ReadS32();
    if (index[i].First < 0 || index[i].Count < 0 || index[i].First > records ||
        index[i].Count > records - index[i].First)
      return Refuse(s, "index entry outside its table");
  }
  return s.Ok();
}

void WriteIndex(sStream& s, const sFxSetIndex* index, sInt n) {
  for (sInt i = 0; i < n; i++) {
    s.WriteU32(index[i].Id);
    s.WriteS32(index[i].First);
    s.WriteS32(index[i].Count);
  }
}

}  // namespace

// ---- tracks ----

sFxSetPart::sFxSetPart() {
  // Word[3] holds the bits of a float, so they are copied in; an assignment would store the
  // integer 1.
  const sF32 one = 1.0f;
  sMemCopy(&Word[3], &one, 4);
}

sFxSetPart::~sFxSetPart() {
  delete[] Values;
  delete[] Times;
  delete[] Extra;
  delete Chain;
}

sBool sFxSetPart::Read(sStream& s) {
  s.ReadU32();  // version
  for (sU32& w : Word) w = s.ReadU32();
  // Words 4 and 5 are the numbers of keys and channels. The data is n * m values, n times and 4 *
  // n extras, so 10 keys with 3 channels need 80 floats, or 320 bytes. Earlier arrays are not
  // freed here, so call this on a newly made track.
  const sS64 n = sS32(Word[4]), m = sS32(Word[5]);
  if (s.Failed() || n < 0 || m < 0 || (n * m + n * 5) * 4 > s.Left()) return Refuse(s, "track does not fit");
  Values = new sF32[n * m > 0 ? n * m : 1];
  Times = new sF32[n > 0 ? n : 1];
  Extra = new sF32[n > 0 ? 4 * n : 4];
  for (sS64 i = 0; i < n * m; i++) Values[i] = s.ReadF32();
  for (sS64 i = 0; i < n; i++) Times[i] = s.ReadF32();
  for (sS64 i = 0; i < 4 * n; i++) Extra[i] = s.ReadF32();
  return s.Ok();
}

void sFxSetPart::Write(sStream& s) const {
  s.WriteU32(1);
  for (sU32 w : Word) s.WriteU32(w);
  const sInt n = Keys(), m = Channels();
  for (sInt i = 0; i < n * m; i++) s.WriteF32(Values[i]);
  for (sInt i = 0; i < n; i++) s.WriteF32(Times[i]);
  for (sInt i = 0; i < 4 * n; i++) s.WriteF32(Extra[i]);
}

// ---- tracked records ----

sFxSetRecord::~sFxSetRecord() { FreeTracks(); }

void sFxSetRecord::FreeTracks() {
  for (sFxSetPart*& t : Tracks) {
    delete t;
    t = nullptr;
  }
}

sBool sFxSetRecord::Read(sStream& s) {
  // Old tracks go first, so a record can be read again. Lead is not part of the file and starts at
  // -1.
  FreeTracks();
  Lead[0] = Lead[1] = Lead[2] = -1.0f;
  const sU32 version = s.ReadU32();
  Id = s.ReadU32();
  // Version 0 stores this value as an integer, later ones as a float. Write always uses the float
  // form.
  Value = version == 0 ? sF32(s.ReadU32()) : s.ReadF32();
  Word = s.ReadU32();
  for (sInt k = 0; k < kTrackMax && s.Ok(); k++) {
    if (s.ReadU32() == 0) continue;
    Tracks[k] = new sFxSetPart;
    // A partly read track stays in Tracks, where FreeTracks or the destructor removes it.
    if (!Tracks[k]->Read(s)) return false;
  }
  return s.Ok();
}

void sFxSetRecord::Write(sStream& s) const {
  s.WriteU32(2);
  s.WriteU32(Id);
  s.WriteF32(Value);
  s.WriteU32(Word);
  for (const sFxSetPart* t : Tracks) {
    s.WriteU32(t ? 1 : 0);
    if (t) t->Write(s);
  }
}

// ---- the set ----

sFxSet::sFxSet() = default;

sFxSet::~sFxSet() { FreeAll(); }

void sFxSet::FreeAll() {
  delete[] A;
  delete[] ASource;
  delete[] AIndex;
  delete[] B;
  delete[] BIndex;
  delete[] C;
  delete[] CIndex;
  delete[] D;
  delete[] DIndex;
  // Clearing the pointers and counts allows repeated calls: Read frees before it starts and again
  // on failure, and the destructor frees once more.
  A = nullptr;
  ASource = nullptr;
  AIndex = BIndex = CIndex = DIndex = nullptr;
  B = nullptr;
  C = nullptr;
  D = nullptr;
  ACount = AIndexCount = BCount = BIndexCount = CCount = CIndexCount = DCount = DIndexCount = 0;
}

sBool sFxSet::Read(sStream& s) {
  FreeAll();
  const sU32 version = s.ReadU32();
  if (version < 1 || version > 2) return Refuse(s, "unknown version");
  sInt counts[8] = {};
  // Counts come in pairs, records and then index entries. Version 1 has no fourth table, so that
  // pair stays 0.
  for (sInt i = 0; i < (version == 2 ? 8 : 6); i++) counts[i] = s.ReadS32();
  s.ReadU32();
  if (s.Failed()) return Refuse(s, "record cut short");
  // Records and index must come together; only table C may leave its index out. Every record takes at least
  // four bytes, so a count beyond the record's length is refused before anything is allocated.
  for (sInt t = 0; t < 4; t++) {
    const sInt rc = counts[2 * t], ic = counts[2 * t + 1];
    if (rc < 0 || ic < 0 || sS64(rc) * 4 > s.Left() || sS64(ic) * 12 > s.Left())
      return Refuse(s, "table counts do not fit the record");
    if ((rc >= 1) != (ic >= 1) && !(t == 2 && ic == 0)) return Refuse(s, "table with records but no index");
  }
  sBool ok = true;
  if (counts[0] >= 1) {
    ACount = counts[0];
    A = new sBillboardVertex[ACount];
    ASource = new sFxSetSpawn[ACount];
    for (sInt i = 0; i < ACount; i++) {
      sFxSetSpawn& r = ASource[i];
      r.Pos.x = s.ReadF32();
      r.Pos.y = s.ReadF32();
      r.Pos.z = s.ReadF32();
      r.Size = s.ReadF32();
      r.Color = s.ReadU32();
      r.Corner = s.ReadU32();
      // The vertex is computed from the record, whose original form stays in ASource for Write.
      // Two bits choose the corner, but the whole word is kept.
      A[i].SetCorner(r.Pos, r.Size, r.Color, sInt(r.Corner & 3));
    }
    AIndexCount = counts[1];
    AIndex = new sFxSetIndex[AIndexCount];
    ok = ok && ReadIndex(s, AIndex, AIndexCount, ACount);
  }
  if (ok && counts[2] >= 1) {
    BCount = counts[2];
    B = new sMatrix[BCount];
    for (sInt i = 0; i < BCount; i++)
      for (sInt r = 0; r < 4; r++)
        for (sInt c = 0; c < 4; c++) B[i].m[r][c] = s.ReadF32();
    BIndexCount = counts[3];
    BIndex = new sFxSetIndex[BIndexCount];
    ok = ok && ReadIndex(s, BIndex, BIndexCount, BCount);
  }
  if (ok && counts[4] >= 1) {
    CCount = counts[4];
    C = new sFxSetRecord[CCount];
    for (sInt i = 0; i < CCount && ok; i++) ok = C[i].Read(s);
    if (ok && counts[5] >= 1) {
      CIndexCount = counts[5];
      CIndex = new sFxSetIndex[CIndexCount];
      ok = ReadIndex(s, CIndex, CIndexCount, CCount);
    } else if (ok) {
      CIndexCount = CCount;
      CIndex = new sFxSetIndex[CCount];
      // Without a stored index each record gets an entry of its own under its id. The
      // initialiser's order is first, count, id, unlike the file's id, first, count.
      for (sInt i = 0; i < CCount; i++) CIndex[i] = {i, 1, C[i].Id};
    }
  }
  if (ok && counts[6] >= 1) {
    DCount = counts[6];
    D = new sFxSetWord4[DCount];
    for (sInt i = 0; i < DCount; i++) {
      s.ReadU32();  // version
      D[i].A = s.ReadU32();
      D[i].B = s.ReadF32();
      D[i].C = s.ReadF32();
      D[i].D = s.ReadU32();
    }
    DIndexCount = counts[7];
    DIndex = new sFxSetIndex[DIndexCount];
    ok = ok && ReadIndex(s, DIndex, DIndexCount, DCount);
  }
  // A set is loaded whole or left empty, so its users do not meet a half-filled table.
  if (!ok || s.Failed()) {
    FreeAll();
    return Refuse(s, "damaged record");
  }
  return true;
}

// Table A goes out in the file's form kept from reading (or set by whoever built the set).
sBool sFxSet::Write(sStream& s) {
  sVERIFY(ACount == 0 || ASource);
  s.WriteU32(2);
  // The order must match the pairs in Read. An index that Read built for table C is counted and
  // written like a stored one.
  for (sInt v : {ACount, AIndexCount, BCount, BIndexCount, CCount, CIndexCount, DCount, DIndexCount}) s.WriteS32(v);
  s.WriteU32(0);
  // Changes made to A through Find's pointer, such as the trees' recolouring, are not written.
  for (sInt i = 0; i < ACount; i++) {
    const sFxSetSpawn& r = ASource[i];
    s.WriteF32(r.Pos.x);
    s.WriteF32(r.Pos.y);
    s.WriteF32(r.Pos.z);
    s.WriteF32(r.Size);
    s.WriteU32(r.Color);
    s.WriteU32(r.Corner);
  }
  WriteIndex(s, AIndex, AIndexCount);
  for (sInt i = 0; i < BCount; i++)
    for (sInt r = 0; r < 4; r++)
      for (sInt c = 0; c < 4; c++) s.WriteF32(B[i].m[r][c]);
  WriteIndex(s, BIndex, BIndexCount);
  for (sInt i = 0; i < CCount; i++) C[i].Write(s);
  WriteIndex(s, CIndex, CIndexCount);
  for (sInt i = 0; i < DCount; i++) {
    s.WriteU32(1);
    s.WriteU32(D[i].A);
    s.WriteF32(D[i].B);
    s.WriteF32(D[i].C);
    s.WriteU32(D[i].D);
  }
  WriteIndex(s, DIndex, DIndexCount);
  return s.Ok();
}

sInt sFxSet::Find(sU32 id, sBillboardVertex** data) const {
  // The first entry with the id wins, and data may be null. The pointer stays valid until the set
  // is freed or read again.
  for (sInt i = 0; i < AIndexCount; i++)
    if (AIndex[i].Id == id) {
      if (data) *data = A + AIndex[i].First;
      return AIndex[i].Count;
    }
  if (data) *data = nullptr;
  return 0;
}
