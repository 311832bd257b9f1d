// The jumper record: attribute table, accessors guarded by the CRC, Clear and SetDefaults.
#include <cstddef>
#include <cstring>

#include "base/_util.hpp"
#include "game/loadsave/cardkeys.hpp"
#include "game/skijumper.hpp"

// Byte positions belong to the stored format, so a field that moves has to stop the build. The two
// names take 64 bytes each, from 830 to 894 and on to 958, and three rounds of 24 bytes fill 960
// to 1032, where the link begins.
static_assert(offsetof(sJumper, Crc) == 824);
static_assert(offsetof(sJumper, InCareer) == 828);
static_assert(offsetof(sJumper, Changed) == 829);
static_assert(offsetof(sJumper, FirstName) == 830);
static_assert(offsetof(sJumper, LastName) == 894);
static_assert(offsetof(sJumper, DayMark) == 958);
static_assert(offsetof(sJumper, Rounds) == 960);
static_assert(sizeof(sJumperRound) == 24);
static_assert(offsetof(sJumper, Career) == 1032);

namespace {

enum AttrKind : sU8 {
  kWord,    // one i32 or f32
  kByte,    // one u8
  kList,    // element a of a list of 4-byte values
  kTriple,  // element 3a + b of rows of three 4-byte values
  kPair,    // a = 0: i32 item, a = 1: f32 condition
  kBlock,   // five i32, always whole
};

// Says where an attribute lies in Attr and how its indices a and b are read. Count serves as the
// index limit for lists and triples; the other kinds don't consult it.
struct AttrDesc {
  sU16 Offset;
  AttrKind Kind;
  sU8 Count;  // list length or row count
};

constexpr AttrDesc W(sU16 o) { return {o, kWord, 1}; }
constexpr AttrDesc B(sU16 o) { return {o, kByte, 1}; }
constexpr AttrDesc L(sU16 o, sU8 n) { return {o, kList, n}; }
constexpr AttrDesc T(sU16 o, sU8 n) { return {o, kTriple, n}; }
constexpr AttrDesc P(sU16 o) { return {o, kPair, 2}; }

// The position in this table is the attribute id, so inserting a row would renumber every later
// attribute. The offsets are the stored layout. Bytes between entries, such as 86 and 87, belong
// to no attribute but still count in the CRC.
constexpr AttrDesc kAttrs[sJUMPER_ATTR_COUNT] = {
    W(0),   W(4),   W(8),   W(12),  W(16),  W(20),  W(24),  W(28),  W(32),  W(36),       // 0-9
    W(40),  W(44),  W(48),  W(52),  W(56),  W(60),  W(64),  W(68),  W(72),  W(76),       // 10-19
    W(80),  B(84),  B(85),  W(88),  W(92),  W(96),  W(100), B(104), B(105), B(106),      // 20-29
    B(107), B(108), W(112), W(116), W(120), W(124), W(128), B(132), B(133), W(136),      // 30-39
    W(140), W(144), W(148), B(152), W(156), W(160), W(164), W(168), L(172, 20), L(252, 20),  // 40-49
    L(332, 10), L(372, 10), W(412), T(416, 15), W(596), L(600, 5), W(620), T(624, 5), B(684), B(685),  // 50-59
    W(688), W(692), W(696), W(700), W(704), W(708), W(712), W(716), W(720), P(724),     // 60-69
    P(732), P(740), P(748), P(756), P(764), P(772), P(780), P(788), P(796), {804, kBlock, 1},  // 70-79
};

// PutI and PutF leave the CRC alone; whoever uses them has to end with UpdateCrc.
void PutI(sU8* attr, sInt offset, sInt v) { std::memcpy(attr + offset, &v, 4); }
void PutF(sU8* attr, sInt offset, sF32 v) { std::memcpy(attr + offset, &v, 4); }

// Byte position and length of one access, or length 0 for an index that selects nothing. Indices past the
// end of a list are a caller's fault and fatal.
struct Access {
  sInt Offset;
  sU32 Bytes;   // count returned to the caller
  sBool Copy;   // false: nothing is copied (negative index)
};

// The caller must have checked id against the table size, since it's used as an index at once.
Access Locate(sInt id, sInt a, sInt b) {
  const AttrDesc& d = kAttrs[id];
  switch (d.Kind) {
    case kWord: return {d.Offset, 4, true};
    case kByte: return {d.Offset, 1, true};
    case kList:
      // A negative index, the default of the accessors, reports the element size but copies
      // nothing. GetInt on a list without an index therefore returns its initial 0.
      if (a < 0) return {d.Offset, 4, false};
      sVERIFY(a < d.Count);
      return {d.Offset + 4 * a, 4, true};
    case kTriple:
      if (a < 0 || b < 0) return {d.Offset, 4, false};
      sVERIFY(a < d.Count && b < 3);
      // Item table 53 with a = 2 and b = 1 gives 416 + 4 * (3 * 2 + 1) = 444.
      return {d.Offset + 4 * (3 * a + b), 4, true};
    case kPair:
      if (a != 0 && a != 1) return {d.Offset, 0, false};
      // For the suit, a = 0 is the item number at 724 and a = 1 the float at 728.
      return {d.Offset + 4 * a, 4, true};
    case kBlock: return {d.Offset, 20, true};
  }
  return {d.Offset, 0, false};
}

}  // namespace

void ClearFloatBlock(sJumperRound& round) {
  round.Distance = round.Speed = round.Points = round.Style = round.Total = 0;
  round.NoRecord = 0;
}

// Covers the attribute area alone, so names, rounds, marks and the career link can change without
// a new check value.
sU32 sJumper::CalcCrc() const { return sCrc32(Attr, AttrBytes, sSAVE_CRC_START); }

void sJumper::UpdateCrc() { Crc = CalcCrc(); }

sU32 sJumper::GetATTR(sInt id, void* buffer, sInt a, sInt b) const {
  // The whole area is summed on every read, so a stale CRC shows up at the next access, and loops
  // over many attributes pay for it each time.
  if (CalcCrc() != Crc) sFatal("Checksum of jumper data is INCORRECT\n");
  if (id < 0 || id >= sJUMPER_ATTR_COUNT) sFatal("ERROR! sJumper::GetATTR - UNKNOWN JUMPER ATTRIBUTE!\n");
  Access x = Locate(id, a, b);
  // Byte attributes copy one byte. GetInt still reads them correctly because its variable starts
  // at 0 and the byte lands in the lowest place on a little-endian machine.
  if (buffer && x.Copy && x.Bytes) std::memcpy(buffer, Attr + x.Offset, x.Bytes);
  return x.Bytes;
}

sU32 sJumper::SetATTR(sInt id, const void* buffer, sInt a, sInt b) {
  if (id < 0 || id >= sJUMPER_ATTR_COUNT) sFatal("ERROR! sJumper::SetATTR - UNKNOWN JUMPER ATTRIBUTE!\n");
  Access x = Locate(id, a, b);
  if (x.Bytes == 0) return 0;  // pair index other than 0 or 1
  if (buffer && x.Copy) std::memcpy(Attr + x.Offset, buffer, x.Bytes);
  // This runs for a null buffer and for a mark of 0 as well, so a record without a career block
  // can't have attribute 58 written through here. Copies of the record share the block and lose
  // their history with it.
  if (id == ATTR_CAREER) {
    // Every write of the career mark starts the history afresh.
    sVERIFY(Career != nullptr);
    Career->Clear();
  }
  UpdateCrc();
  return x.Bytes;
}

// Writes the raw offsets, which costs one CRC at the end instead of one per value. It also clears
// the career mark at 684 without passing through SetATTR, so the linked history stays untouched,
// as does the link.
void sJumper::Clear() {
  sU8* p = Attr;
  PutI(p, 0, -1);
  for (sInt id = ATTR_HEIGHT; id <= ATTR_NEGOTIATION; id++) PutF(p, kAttrs[id].Offset, 0.0f);
  // 13 and 14 are kept.
  PutI(p, 60, -1);
  for (sInt id = ATTR_CONDITION16; id <= ATTR_CONDITION19; id++) PutF(p, kAttrs[id].Offset, 100.0f);
  PutI(p, 80, 0);
  p[84] = 1;
  p[85] = 1;
  PutI(p, 88, 0);
  PutI(p, 92, 0);
  PutI(p, 96, 0);
  PutI(p, 100, 21);
  for (sInt i = 104; i <= 108; i++) p[i] = 0;
  // 32 is kept.
  for (sInt o = 116; o <= 128; o += 4) PutI(p, o, 0);
  p[132] = p[133] = 0;
  for (sInt o = 136; o <= 148; o += 4) PutI(p, o, -1);
  p[152] = 0;
  PutI(p, 156, -1);
  PutI(p, 160, 0);
  PutI(p, 164, 0);
  PutI(p, 168, -1);
  for (sInt o = 172; o < 412; o += 4) PutF(p, o, 0.0f);  // histories 48-51
  // 52 is kept.
  for (sInt o = 416; o < 596; o += 4) PutI(p, o, 0);     // item table
  PutI(p, 596, 0);
  for (sInt o = 600; o < 620; o += 4) PutI(p, o, 0);
  PutI(p, 620, 0);
  for (sInt o = 624; o < 684; o += 4) PutF(p, o, 0.0f);
  p[684] = p[685] = 0;
  for (sInt o = 688; o <= 700; o += 4) PutI(p, o, -1);  // 60-63
  PutI(p, 704, 0);
  // 65-68 are kept.
  for (sInt id = ATTR_SUIT; id <= ATTR_MASK; id++) {
    // Attribute 77 lies inside the range 69 to 78 but keeps its value, so the loop has to step
    // over it.
    if (id == ATTR_LOOK77) continue;
    PutI(p, kAttrs[id].Offset, -1);
    PutF(p, kAttrs[id].Offset + 4, 0.0f);
  }
  PutI(p, 804, -1);
  for (sInt o = 808; o < 824; o += 4) PutI(p, o, 0);

  FirstName[0] = LastName[0] = 0;
  InCareer = Changed = 0;
  DayMark = 0;
  for (sJumperRound& r : Rounds) ClearFloatBlock(r);
  UpdateCrc();
}

void sJumper::SetDefaults() {
  Clear();
  sU8* p = Attr;
  PutF(p, 4, 175.0f);
  PutF(p, 8, 80.0f);
  for (sInt id = ATTR_LANDING; id <= ATTR_MOTIVATION; id++) PutF(p, kAttrs[id].Offset, 20.0f);
  PutI(p, 60, 15);
  PutI(p, 96, 1000);
  // Attribute 32 is one of those Clear keeps, so it's set here explicitly.
  PutI(p, 112, -1);
  PutI(p, 696, 0);
  PutI(p, 700, 2);
  // Runs to 77, which includes the pair Clear passes over, and stops before the mask, which keeps
  // the -1 for no item.
  for (sInt id = ATTR_SUIT; id <= ATTR_LOOK77; id++) {
    PutI(p, kAttrs[id].Offset, 0);
    PutF(p, kAttrs[id].Offset + 4, 0.0f);
  }
  static const sChar16 first[] = u"Velmor";
  static const sChar16 last[] = u"Grauzahn";
  SetName(first, last);
  UpdateCrc();
}

void sJumper::SetName(const sChar16* first, const sChar16* last) {
  // A null name is stored as an empty one. The names lie outside the CRC area, so no update
  // follows.
  sWStrCopy(FirstName, first ? first : u"", 32);
  sWStrCopy(LastName, last ? last : u"", 32);
}
