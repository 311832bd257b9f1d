// The jumper record: attribute positions, byte counts, the check value, Clear and SetDefaults.
#include <gtest/gtest.h>

#include <cstring>

#include "base/_util.hpp"
#include "game/loadsave/cardkeys.hpp"
#include "game/skijumper.hpp"

namespace {

sU32 Word(const sJumper& j, sInt offset) {
  sU32 v;
  // Copying the bytes reads the value without asking for an aligned address or treating the byte
  // array as another type.
  std::memcpy(&v, j.Attr + offset, 4);
  return v;
}

// A new record has no valid check value, and the getters end the program over that. Clear leaves a
// valid one.
sJumper Cleared() {
  sJumper j;
  j.Clear();
  return j;
}

// Every attribute lands at its byte position with its width; a, b pick the element.
TEST(JumperRecord, EveryAttributeAtItsPositionWithItsByteCount) {
  struct Case {
    sInt id, a, b, offset;
    sU32 bytes;
  };
  // An index of -1 means the attribute is a single value. Tables with two indices are stored row
  // by row, three to a row: attribute 53 at [14,2] is 416 + 4 * (14 * 3 + 2) = 592. Gaps such as
  // 86 and 87 after the byte at 85 are padding.
  const Case cases[] = {
      {0, -1, -1, 0, 4},     {1, -1, -1, 4, 4},     {12, -1, -1, 48, 4},   {13, -1, -1, 52, 4},
      {15, -1, -1, 60, 4},   {19, -1, -1, 76, 4},   {20, -1, -1, 80, 4},   {21, -1, -1, 84, 1},
      {22, -1, -1, 85, 1},   {23, -1, -1, 88, 4},   {26, -1, -1, 100, 4},  {27, -1, -1, 104, 1},
      {31, -1, -1, 108, 1},  {32, -1, -1, 112, 4},  {36, -1, -1, 128, 4},  {37, -1, -1, 132, 1},
      {38, -1, -1, 133, 1},  {39, -1, -1, 136, 4},  {42, -1, -1, 148, 4},  {43, -1, -1, 152, 1},
      {44, -1, -1, 156, 4},  {47, -1, -1, 168, 4},  {48, 0, -1, 172, 4},   {48, 19, -1, 248, 4},
      {49, 0, -1, 252, 4},   {50, 9, -1, 368, 4},   {51, 0, -1, 372, 4},   {51, 9, -1, 408, 4},
      {52, -1, -1, 412, 4},  {53, 0, 0, 416, 4},    {53, 14, 2, 592, 4},   {53, 2, 1, 416 + 4 * 7, 4},
      {54, -1, -1, 596, 4},  {55, 4, -1, 616, 4},   {56, -1, -1, 620, 4},  {57, 0, 0, 624, 4},
      {57, 4, 2, 680, 4},    {59, -1, -1, 685, 1},  {60, -1, -1, 688, 4},  {63, -1, -1, 700, 4},
      {64, -1, -1, 704, 4},  {68, -1, -1, 720, 4},  {69, 0, -1, 724, 4},   {69, 1, -1, 728, 4},
      {73, 0, -1, 756, 4},   {77, 1, -1, 792, 4},   {78, 0, -1, 796, 4},   {78, 1, -1, 800, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "attribute " << c.id << " [" << c.a << "," << c.b << "]");
    // Starts afresh for each attribute, so one case cannot hide a stray write of another.
    sJumper j = Cleared();
    sU8 before[sJumper::AttrBytes];
    std::memcpy(before, j.Attr, sizeof before);
    // Four different bytes show a wrong order or width; an attribute of one byte takes just the
    // first.
    const sU8 value[4] = {0x5A, 0x6B, 0x7C, 0x8D};
    EXPECT_EQ(j.SetATTR(c.id, value, c.a, c.b), c.bytes);
    EXPECT_TRUE(j.CrcValid());
    for (sInt i = 0; i < sJumper::AttrBytes; i++) {
      bool inside = i >= c.offset && i < c.offset + sInt(c.bytes);
      // Bytes outside the attribute must stay as they were, padding included, so a write that is
      // too wide fails here.
      ASSERT_EQ(j.Attr[i], inside ? value[i - c.offset] : before[i]) << "byte " << i;
    }
    sU8 back[4] = {};
    EXPECT_EQ(j.GetATTR(c.id, back, c.a, c.b), c.bytes);
    EXPECT_EQ(std::memcmp(back, value, c.bytes), 0);
    // Without a buffer the call only tells the size.
    EXPECT_EQ(j.GetATTR(c.id, nullptr, c.a, c.b), c.bytes);
  }
  // The career block of attribute 79 is 20 bytes at 804.
  sJumper j = Cleared();
  const sInt block[5] = {7, 8, 9, 10, 11};
  // The block ends at 804 + 20 = 824, which is also the length the check value covers.
  EXPECT_EQ(j.SetATTR(ATTR_BLOCK79, block), 20u);
  EXPECT_EQ(Word(j, 804), 7u);
  EXPECT_EQ(Word(j, 820), 11u);
  EXPECT_EQ(j.GetATTR(ATTR_BLOCK79, nullptr), 20u);
}

TEST(JumperRecord, NullBufferNegativeIndexAndPairIndexOutsideZeroOne) {
  sJumper j = Cleared();
  j.SetInt(ATTR_MONEY, 1234);
  EXPECT_EQ(j.SetATTR(ATTR_MONEY, nullptr), 4u);  // nothing stored, check value still valid
  EXPECT_EQ(j.GetInt(ATTR_MONEY), 1234);

  sF32 f = 5.0f;
  EXPECT_EQ(j.SetATTR(ATTR_HISTORY48, &f, -1), 4u);  // negative index: nothing written
  // A negative index into the history still answers with the size of one element, whereas the pair
  // below answers 0 for an index other than 0 or 1. In both cases the caller's buffer stays as it
  // was.
  EXPECT_EQ(j.GetATTR(ATTR_HISTORY48, &f, -1), 4u);
  EXPECT_EQ(f, 5.0f);
  sU8 before[sJumper::AttrBytes];
  std::memcpy(before, j.Attr, sizeof before);
  sU32 crc = j.Crc;

  sU32 untouched = 0xDEADBEEF;
  EXPECT_EQ(j.GetATTR(ATTR_SUIT, &untouched, 2, -1), 0u);
  EXPECT_EQ(untouched, 0xDEADBEEFu);
  EXPECT_EQ(j.SetATTR(ATTR_SUIT, &untouched, 2, -1), 0u);
  EXPECT_EQ(j.SetATTR(ATTR_SUIT, &untouched, -1, -1), 0u);
  EXPECT_EQ(std::memcmp(before, j.Attr, sizeof before), 0);
  // A refused write must leave the check value alone as well as the bytes.
  EXPECT_EQ(j.Crc, crc);
}

TEST(JumperRecord, CheckValueGuardsTheAttributeAreaOnly) {
  sJumper j = Cleared();
  // Recomputed here from the stored bytes, so the test fixes both the covered length and the start
  // value.
  ASSERT_EQ(j.Crc, sCrc32(j.Attr, 824, sSAVE_CRC_START));
  // Names, marks and round results lie outside the guarded area.
  j.FirstName[3] = u'x';
  j.InCareer = 1;
  j.Changed = 1;
  j.DayMark = 1;
  j.Rounds[2].Total = 99.0f;
  // Reading an attribute checks the value first and would end the program if one of the changes
  // above had touched it.
  EXPECT_EQ(j.GetInt(ATTR_ID), -1);

  sJumper tampered = j;
  tampered.Attr[86] ^= 1;  // padding is guarded too
  // The call runs in a child process that is expected to exit, so the test goes on here with the
  // same damaged record.
  EXPECT_EXIT(tampered.GetATTR(ATTR_ID, nullptr), testing::ExitedWithCode(1), "Checksum of jumper data is INCORRECT");
  sJumper zeroed;  // only zeroed: no valid check value yet
  EXPECT_EXIT(zeroed.GetInt(ATTR_MONEY), testing::ExitedWithCode(1), "Checksum of jumper data is INCORRECT");
  // A write leaves a valid check value behind without checking the old one.
  tampered.SetInt(ATTR_MONEY, 5);
  EXPECT_EQ(tampered.GetInt(ATTR_MONEY), 5);
}

TEST(JumperRecord, UnknownIdsAndTheCareerMarkWithoutABlockAreFatal) {
  sJumper j = Cleared();
  // Attribute 79 is the last one known, so 80 is the first id past the end.
  EXPECT_EXIT(j.GetATTR(80, nullptr), testing::ExitedWithCode(1), "sJumper::GetATTR - UNKNOWN JUMPER ATTRIBUTE");
  EXPECT_EXIT(j.SetATTR(80, nullptr), testing::ExitedWithCode(1), "sJumper::SetATTR - UNKNOWN JUMPER ATTRIBUTE");
  sU8 zero = 0;
  // Writing the career mark resets the career block, so the record must have one by then.
  EXPECT_EXIT(j.SetATTR(ATTR_CAREER, &zero), testing::ExitedWithCode(1), "Assertion");
  // The history has 20 elements, 0 to 19; too large an index is fatal, unlike a negative one.
  EXPECT_EXIT(j.SetATTR(ATTR_HISTORY48, &zero, 20), testing::ExitedWithCode(1), "Assertion");

  // With a block, every write of the mark starts the history afresh.
  sJumperCareer career;
  career.Clear();
  j.Career = &career;
  // Filled with something first, since zero counts after the write would prove nothing if they had
  // been zero before.
  career.SeriesCount = 3;
  career.SnapshotCount = 2;
  // Even without a buffer, when there is no mark to store, the history is reset.
  j.SetATTR(ATTR_CAREER, nullptr);
  EXPECT_EQ(career.SeriesCount, 0);
  EXPECT_EQ(career.SnapshotCount, 0);
  EXPECT_EQ(career.Series[5][2], -1.0f);
}

TEST(JumperRecord, ClearAndDefaultsTables) {
  sJumper j;
  // Values Clear keeps: 13, 14, 32, 52, 65-68 and pair 77.
  j.Clear();
  j.SetInt(ATTR_SKI_LENGTH, 250);
  j.SetFloat(ATTR_SKI_PERCENT, 146.0f);
  j.SetInt(ATTR_EVENT, 4);
  j.SetFloat(ATTR_FORM, 0.5f);
  // Each of the four gets its own id as its value, so a mix-up between them would show.
  for (sInt id = ATTR_CAREER65; id <= ATTR_CAREER68; id++) j.SetInt(id, id);
  j.SetInt(ATTR_LOOK77, 3, 0);
  j.SetFloat(ATTR_LOOK77, 0.25f, 1);
  j.SetInt(ATTR_MONEY, 77);
  j.SetInt(ATTR_NATION, 9);
  j.FirstName[0] = u'A';
  j.Rounds[0].Distance = 120.0f;
  j.Rounds[1].NoRecord = 1;

  j.Clear();
  // One expected value: isFloat chooses whether f or i is compared, and the other is ignored.
  struct Value {
    sInt id, a;
    sInt i;
    sF32 f;
    bool isFloat;
  };
  const Value cleared[] = {
      {ATTR_RANKING_POS, -1, -1, 0, false}, {ATTR_HEIGHT, -1, 0, 0.0f, true},     {ATTR_AGE, -1, -1, 0, false},
      {ATTR_CONDITION17, -1, 0, 100.0f, true}, {ATTR_TRAINER, -1, 21, 0, false}, {ATTR_VALUE39, -1, -1, 0, false},
      {ATTR_SPONSOR, -1, -1, 0, false},     {ATTR_WAX_TECHNICIAN, -1, -1, 0, false}, {ATTR_ID, -1, -1, 0, false},
      {ATTR_RANKING_VALUE, -1, -1, 0, false}, {ATTR_FACE, -1, -1, 0, false},  {ATTR_NATION, -1, -1, 0, false},
      {ATTR_SUIT, 0, -1, 0, false},         {ATTR_MASK, 0, -1, 0, false},        {ATTR_MONEY, -1, 0, 0, false},
      // kept
      {ATTR_SKI_LENGTH, -1, 250, 0, false}, {ATTR_SKI_PERCENT, -1, 0, 146.0f, true}, {ATTR_EVENT, -1, 4, 0, false},
      {ATTR_FORM, -1, 0, 0.5f, true},       {ATTR_CAREER66, -1, 66, 0, false},   {ATTR_LOOK77, 0, 3, 0, false},
  };
  // Holds j by reference, so the same check serves again after SetDefaults has changed the record.
  auto check = [&j](const Value& v) {
    SCOPED_TRACE(testing::Message() << "attribute " << v.id);
    if (v.isFloat)
      EXPECT_EQ(j.GetFloat(v.id, v.a), v.f);
    else
      EXPECT_EQ(j.GetInt(v.id, v.a), v.i);
  };
  for (const Value& v : cleared) check(v);
  EXPECT_EQ(j.GetByte(ATTR_FLAG21), 1);
  EXPECT_EQ(j.GetByte(ATTR_QUALIFIED), 1);
  const sInt block[5] = {-1, 0, 0, 0, 0};
  sInt got[5];
  j.GetATTR(ATTR_BLOCK79, got);
  EXPECT_EQ(std::memcmp(got, block, sizeof block), 0);
  EXPECT_EQ(j.FirstName[0], 0);
  EXPECT_EQ(j.Rounds[0].Distance, 0.0f);
  EXPECT_EQ(j.Rounds[1].NoRecord, 0);

  // Runs on the cleared record, which still has the values Clear keeps. Some of those are
  // overwritten now: the event goes from 4 to -1 and the first of pair 77 from 3 to 0. The ski
  // length, form and career values survive this too.
  j.SetDefaults();
  const Value defaults[] = {
      {ATTR_HEIGHT, -1, 0, 175.0f, true},   {ATTR_WEIGHT, -1, 0, 80.0f, true},    {ATTR_LANDING, -1, 0, 20.0f, true},
      {ATTR_MOTIVATION, -1, 0, 20.0f, true}, {ATTR_POPULARITY, -1, 0, 0.0f, true}, {ATTR_AGE, -1, 15, 0, false},
      {ATTR_MONEY, -1, 1000, 0, false},     {ATTR_EVENT, -1, -1, 0, false},      {ATTR_FACE, -1, 0, 0, false},
      {ATTR_NATION, -1, 2, 0, false},       {ATTR_SUIT, 0, 0, 0, false},         {ATTR_BINDING, 0, 0, 0, false},
      {ATTR_LOOK77, 0, 0, 0, false},        {ATTR_LOOK77, 1, 0, 0.0f, true},     {ATTR_MASK, 0, -1, 0, false},
      {ATTR_ID, -1, -1, 0, false},
      // kept by the defaults too
      {ATTR_SKI_LENGTH, -1, 250, 0, false}, {ATTR_FORM, -1, 0, 0.5f, true},      {ATTR_CAREER68, -1, 68, 0, false},
  };
  for (const Value& v : defaults) check(v);
  // The comparison ends at the first zero, so it also proves that the name is terminated.
  EXPECT_EQ(std::u16string(j.FirstName), u"Velmor");
  EXPECT_EQ(std::u16string(j.LastName), u"Grauzahn");
}

}  // namespace
