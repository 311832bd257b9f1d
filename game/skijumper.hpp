// The jumper record sJumper with its attribute ids, its save block and its career history.
#pragma once

#include <bit>

#include "base/_types.hpp"

class sStream;

// ---- attribute ids (sJumper::GetATTR / SetATTR) ----

enum sJumperAttr : sInt {
  ATTR_RANKING_POS = 0,
  ATTR_HEIGHT = 1,
  ATTR_WEIGHT = 2,
  ATTR_LANDING = 3,
  ATTR_SKILL4 = 4,
  ATTR_SKILL5 = 5,
  ATTR_JUMP_POWER = 6,
  ATTR_FITNESS = 7,
  ATTR_MOTIVATION = 8,
  ATTR_POPULARITY = 9,
  ATTR_VALUE10 = 10,
  ATTR_VALUE11 = 11,
  ATTR_NEGOTIATION = 12,
  ATTR_SKI_LENGTH = 13,
  ATTR_SKI_PERCENT = 14,
  ATTR_AGE = 15,
  ATTR_CONDITION16 = 16,
  ATTR_CONDITION17 = 17,
  ATTR_CONDITION18 = 18,
  ATTR_CONDITION19 = 19,
  ATTR_DAY_VALUE20 = 20,
  ATTR_FLAG21 = 21,
  ATTR_QUALIFIED = 22,
  ATTR_GAME_VALUE23 = 23,
  ATTR_VALUE24 = 24,
  ATTR_MONEY = 25,
  ATTR_TRAINER = 26,
  ATTR_DAY_FLAG27 = 27,
  ATTR_DAY_FLAG28 = 28,
  ATTR_DAY_FLAG29 = 29,
  ATTR_DAY_FLAG30 = 30,
  ATTR_DAY_FLAG31 = 31,
  ATTR_EVENT = 32,
  ATTR_LEVEL = 33,
  ATTR_EXPERIENCE = 34,
  ATTR_POINTS35 = 35,
  ATTR_POINTS36 = 36,
  ATTR_FLAG37 = 37,
  ATTR_FLAG38 = 38,
  ATTR_VALUE39 = 39,
  ATTR_VALUE40 = 40,
  ATTR_VALUE41 = 41,
  ATTR_VALUE42 = 42,
  ATTR_FLAG43 = 43,
  ATTR_SPONSOR = 44,
  ATTR_VALUE45 = 45,
  ATTR_MONEY_DUE = 46,
  ATTR_WAX_TECHNICIAN = 47,
  ATTR_HISTORY48 = 48,
  ATTR_HISTORY49 = 49,
  ATTR_HISTORY50 = 50,
  ATTR_HISTORY51 = 51,
  ATTR_FORM = 52,
  ATTR_ITEMS = 53,
  ATTR_RECENT_COUNT = 54,
  ATTR_RECENT_PLACES = 55,
  ATTR_TRIPLE_COUNT = 56,
  ATTR_RECENT_TRIPLES = 57,
  ATTR_CAREER = 58,
  ATTR_DONE = 59,
  ATTR_ID = 60,
  ATTR_RANKING_VALUE = 61,
  ATTR_FACE = 62,
  ATTR_NATION = 63,
  ATTR_CAREER64 = 64,
  ATTR_CAREER65 = 65,
  ATTR_CAREER66 = 66,
  ATTR_CAREER67 = 67,
  ATTR_CAREER68 = 68,
  ATTR_SUIT = 69,
  ATTR_SKI = 70,
  ATTR_HELMET = 71,
  ATTR_GOGGLES = 72,
  ATTR_ITEM73 = 73,
  ATTR_GLOVES = 74,
  ATTR_BOOTS = 75,
  ATTR_BINDING = 76,
  ATTR_LOOK77 = 77,
  ATTR_MASK = 78,
  ATTR_BLOCK79 = 79,
};
constexpr sInt sJUMPER_ATTR_COUNT = 80;

// ---- records ----

// Result of one round of the current competition (24 bytes in the stored record).
struct sJumperRound {
  sF32 Distance = 0;      // metres
  sF32 Speed = 0;         // km/h
  sF32 Points = 0;        // before style points
  sF32 Style = 0;         // style points
  sF32 Total = 0;         // total points
  sU8 NoRecord = 0;       // touch-down without telemark
  sU8 Pad[3] = {};
};
void ClearFloatBlock(sJumperRound& round);

struct sBytePair {
  sU8 A = 0, B = 0;
};
void ClearBytePair(sBytePair& pair);

// A career jumper's history (3596 bytes in the save block, stored field by field).
struct sJumperCareer {
  static constexpr sInt SeriesMax = 30;
  static constexpr sInt SnapshotMax = 50;
  static constexpr sInt StoredSize = 3596;

  sInt SeriesCount = 0;
  sF32 Series[SeriesMax][4] = {};  // training entries, stored as a, c, b, d
  sF32 SeriesRatio[4] = {};        // in the order a, b, c, d
  sInt PairCount = 0;
  sF32 Pairs[SeriesMax][2] = {};   // points before style, style points of rounds 2 and 3
  sF32 PairRatio[2] = {};
  // Counter groups of the front end.
  sBytePair Counts0[20], Counts1[30], Counts2[20], Counts3[10], Counts4[10], Counts5[10], Counts6[10],
      Counts7[10];
  sInt SnapshotCount = 0;
  sF32 Snapshots[SnapshotMax][13] = {};  // attributes 1-12, then the ranking position

  void Clear();
  void ClearSeries4();
  void ClearPairs();
  void Write(sStream& s) const;
  // Fills the block from the stream; false (block unchanged) when a count lies outside its list.
  sBool Read(sStream& s);
};

// The jumper record. Its byte image of 1036 bytes is a storage format: the attribute area (bytes 0-823) is
// reached only through GetATTR/SetATTR and guarded by the CRC at 824; the career link takes the last four
// bytes of the stored record and is never stored.
struct sJumper {
  static constexpr sInt AttrBytes = 824;
  static constexpr sInt RecordBytes = 1036;
  static constexpr sInt SaveSize = 4644;
  static constexpr sU32 SaveTag = 14;
  static constexpr sU32 SaveMagic = 0xEEFFDDCCu;
  static constexpr sU32 SaveEnd = 0xEEFFDDDDu;

  alignas(8) sU8 Attr[AttrBytes] = {};
  sU32 Crc = 0;
  sU8 InCareer = 0;         // own jumper whose id equals a career jumper's
  sU8 Changed = 0;          // career jumper changed by a career screen
  sChar16 FirstName[32] = {};
  sChar16 LastName[32] = {};
  sU8 DayMark = 0;          // tested and cleared by the career day
  sU8 Pad959 = 0;
  sJumperRound Rounds[3];
  sJumperCareer* Career = nullptr;  // owned by the record's owner; copies share it

  // Reads attribute id into buffer (null: byte count only). Fatal on a CRC mismatch or an unknown id.
  sU32 GetATTR(sInt id, void* buffer, sInt a = -1, sInt b = -1) const;
  // Writes attribute id from buffer (null: nothing copied) and recomputes the CRC.
  sU32 SetATTR(sInt id, const void* buffer, sInt a = -1, sInt b = -1);

  // Typed shorthands over GetATTR/SetATTR.
  sInt GetInt(sInt id, sInt a = -1, sInt b = -1) const {
    sInt v = 0;
    GetATTR(id, &v, a, b);
    return v;
  }
  sF32 GetFloat(sInt id, sInt a = -1, sInt b = -1) const {
    sF32 v = 0;
    GetATTR(id, &v, a, b);
    return v;
  }
  sU8 GetByte(sInt id) const {
    sU8 v = 0;
    GetATTR(id, &v);
    return v;
  }
  void SetInt(sInt id, sInt v, sInt a = -1, sInt b = -1) { SetATTR(id, &v, a, b); }
  void SetFloat(sInt id, sF32 v, sInt a = -1, sInt b = -1) { SetATTR(id, &v, a, b); }
  void SetByte(sInt id, sU8 v) { SetATTR(id, &v); }

  void Clear();
  void SetDefaults();
  void UpdateCrc();
  sU32 CalcCrc() const;
  sBool CrcValid() const { return CalcCrc() == Crc; }

  // The names, copied into their 32-unit fields (at most 31 characters) and terminated.
  void SetName(const sChar16* first, const sChar16* last);

  // Save block: tag 14, 0xEEFFDDCC, the record, the career block (career jumpers), 0xEEFFDDDD.
  sBool WriteSave(sStream& s) const;
  // False, with the record unchanged, for a foreign or damaged block (tags, record check value, counts).
  sBool ReadSave(sStream& s);
  static sInt GetSaveSize() { return SaveSize; }
  // The stored 1036-byte record (the link bytes written as zero) and its reader, which keeps the link.
  void WriteRecord(sStream& s) const;
  void ReadRecord(sStream& s);
  // Whether a record read from outside is one the accessors accept (check value, rolling list lengths).
  sBool RecordUsable() const;

  // Rolling lists inside the record.
  void AddRecentResult(sInt place);
  sInt RecentTrend() const;
  sInt RecentAverage() const;
  void AddRecentTriple(sF32 x, sF32 y, sF32 z);
  sF32 RecentTripleTrend() const;
  sF32 RecentTripleMean0() const { return RecentTripleMean(0); }
  sF32 RecentTripleMean1() const { return RecentTripleMean(1); }
  sF32 RecentTripleMean2() const { return RecentTripleMean(2); }
  sF32 RecentTripleMean(sInt component) const;

  // Career history (fatal without a career block).
  void AddCareerRecord();
  void AddCareerSeries4(sF32 reference, sF32 a, sF32 b, sF32 c, sF32 d);
  void GetCareerSeries4(sInt i, sF32 out[4]) const;
  void AddCareerPair(sF32 reference);
  void GetCareerPair(sInt i, sF32 out[2]) const;

  // Random strength for the computer's evaluation of competitions and the odds.
  sF32 CalcStrength() const;
};

static_assert(std::endian::native == std::endian::little, "the jumper record's attribute area is little-endian");
#include "game/skijumper/look.hpp"
