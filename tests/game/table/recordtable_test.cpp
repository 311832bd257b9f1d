// Record tables: ranking on insert, the stream block against hand-made bytes, default records.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/_util.hpp"
#include "game/menu.hpp"
#include "game/table.hpp"

namespace {

// Builds an entry for a distance or points table. Both values can be set whatever the kind, so a
// test can show which of them ranks; the other result fields keep what the constructor gave.
sRecordEntryReal Result(sInt kind, sF32 distance, sF32 points, const char16_t* name = u"x") {
  sRecordEntryReal e(kind);
  e.Result.Distance = distance;
  e.Result.Total = points;
  e.SetName(name);
  return e;
}

sRecordEntryInt Quiz(sInt first, sInt second, const char16_t* name = u"q") {
  sRecordEntryInt e;
  e.First = first;
  e.Second = second;
  e.SetName(name);
  return e;
}

// Returns the exact bytes Save writes. The buffer starts as 0xEE, so a byte that Save leaves out
// shows up in a comparison with zero, and it is cut to the stream position, which makes the
// vector's size the block size. 1024 bytes are enough for the largest block here, 900.
std::vector<sU8> Saved(const sRecordTable& t) {
  std::vector<sU8> b(1024, 0xEE);
  sStream s(b.data(), sInt(b.size()));
  EXPECT_TRUE(t.Save(s));
  b.resize(s.Pos());
  return b;
}

TEST(RecordTable, InsertRanksBestFirstAndTiesGoBehind) {
  sRecordTable dist;
  dist.Create(5, sRECORD_DISTANCE);
  const sF32 d[5] = {130, 120, 110, 100, 90};
  for (sInt i = 0; i < 5; i++) static_cast<sRecordEntryReal*>(dist.Entries[i])->Result.Distance = d[i];

  auto r = Result(sRECORD_DISTANCE, 80, 500);
  EXPECT_EQ(dist.Insert(&r), -1);  // worse than the last, points do not count for distance
  r = Result(sRECORD_DISTANCE, 130, 0, u"tie");
  EXPECT_EQ(dist.Insert(&r), 1);
  const sF32 after[5] = {130, 130, 120, 110, 100};
  for (sInt i = 0; i < 5; i++)
    EXPECT_EQ(static_cast<sRecordEntryReal*>(dist.GetEntry(i))->Result.Distance, after[i]);
  EXPECT_EQ(std::u16string(static_cast<sRecordEntryReal*>(dist.GetEntry(1))->Name), u"tie");
  // An index past the end gives the last entry: 7 in a table of five reads entry 4.
  EXPECT_EQ(dist.GetEntry(7), dist.Entries[4]);

  sRecordTable pts;
  pts.Create(5, sRECORD_POINTS);
  r = Result(sRECORD_POINTS, 0, 50.5f);
  EXPECT_EQ(pts.Insert(&r), 0);
  EXPECT_EQ(static_cast<sRecordEntryReal*>(pts.GetEntry(0))->Result.Total, 50.5f);

  // Quiz: first value ranks, equal firsts rank the greater second value first.
  sRecordTable quiz;
  quiz.Create(10, sRECORD_INT);
  // Traced by second value: 9, then 9 7, then 9 8 7 as c passes b, then 9 9 8 7 as d stops behind
  // its equal a.
  auto q = Quiz(500, 9, u"a");
  EXPECT_EQ(quiz.Insert(&q), 0);
  q = Quiz(500, 7, u"b");
  EXPECT_EQ(quiz.Insert(&q), 1);
  q = Quiz(500, 8, u"c");
  EXPECT_EQ(quiz.Insert(&q), 1);
  q = Quiz(500, 9, u"d");
  EXPECT_EQ(quiz.Insert(&q), 1);
  const char16_t* order[4] = {u"a", u"d", u"c", u"b"};
  for (sInt i = 0; i < 4; i++)
    EXPECT_EQ(std::u16string(static_cast<sRecordEntryInt*>(quiz.GetEntry(i))->Name), order[i]);
  EXPECT_EXIT(pts.Insert(&q), testing::ExitedWithCode(1), "Assertion");  // kinds must match
}

TEST(RecordTable, BlocksAgainstHandMadeBytes) {
  sRecordTable t;
  t.Create(5, sRECORD_DISTANCE, 17);
  // A 16 byte head and a 4 byte end mark enclose the entries: 16 + 5 * 100 + 4 = 520 for
  // distances, 16 + 10 * 88 + 4 = 900 for the quiz.
  EXPECT_EQ(t.GetSaveSize(5, sRECORD_DISTANCE), 520);
  EXPECT_EQ(t.GetSaveSize(10, sRECORD_INT), 900);
  auto* e = static_cast<sRecordEntryReal*>(t.Entries[0]);
  // Six different values, so that two fields swapped on saving cannot go unnoticed; the total 88
  // is 70 before style plus 18 for style.
  e->Result = {135.5f, 91.0f, 70.0f, 18.0f, 88.0f, 1};
  e->SetName(u"Ab");
  std::vector<sU8> b = Saved(t);
  ASSERT_EQ(b.size(), 520u);
  const sU8 head[16] = {0xAB, 0xBC, 0xCA, 0xAB, 0x0E, 0, 0, 0, 5, 0, 0, 0, 2, 0, 0, 0};
  EXPECT_EQ(std::vector<sU8>(b.begin(), b.begin() + 16), std::vector<sU8>(head, head + 16));
  const sU8 tail[4] = {0x98, 0xBA, 0xDC, 0xFE};
  EXPECT_EQ(std::vector<sU8>(b.end() - 4, b.end()), std::vector<sU8>(tail, tail + 4));
  // Entry 0: style, points before style, total, distance, speed, then the name.
  sF32 v[5];
  memcpy(v, &b[16], 20);
  EXPECT_EQ(v[0], 18.0f);
  EXPECT_EQ(v[1], 70.0f);
  EXPECT_EQ(v[2], 88.0f);
  EXPECT_EQ(v[3], 135.5f);
  EXPECT_EQ(v[4], 91.0f);
  EXPECT_EQ(b[36], 'A');
  EXPECT_EQ(b[38], 'b');
  EXPECT_EQ(b[40], 0);
  EXPECT_EQ(b[16 + 99], 0);  // zero-filled behind the terminator

  // Kind 1: first value, name, second value.
  sRecordTable quiz;
  quiz.Create(10, sRECORD_INT);
  auto* q = static_cast<sRecordEntryInt*>(quiz.Entries[0]);
  q->First = 0x01020304;
  q->Second = 77;
  std::vector<sU8> qb = Saved(quiz);
  ASSERT_EQ(qb.size(), 900u);
  EXPECT_EQ(qb[16], 4);
  EXPECT_EQ(qb[16 + 84], 77);

  // Reading back; a version word whose low byte is 14 is accepted.
  std::vector<sU8> v2 = b;
  // The version word becomes 0x010E. Saving afterwards writes 14 again, which is why the last
  // comparison is with b and not with v2.
  v2[5] = 1;
  sRecordTable back;
  back.Create(5, sRECORD_DISTANCE);
  sStream r(static_cast<const void*>(v2.data()), sInt(v2.size()));
  ASSERT_TRUE(back.Load(r));
  EXPECT_EQ(r.Pos(), 520);
  auto* be = static_cast<sRecordEntryReal*>(back.Entries[0]);
  EXPECT_EQ(be->Result.Distance, 135.5f);
  EXPECT_EQ(be->Result.Speed, 91.0f);
  EXPECT_EQ(be->Result.NoRecord, 0);  // the flag is not stored
  EXPECT_EQ(std::u16string(be->Name), u"Ab");
  EXPECT_EQ(Saved(back), b);
}

TEST(RecordTable, DamagedOrForeignBlocksAreRefusedAndChangeNothing) {
  sRecordTable t;
  t.Create(5, sRECORD_POINTS);
  static_cast<sRecordEntryReal*>(t.Entries[0])->Result.Total = 42.0f;
  const std::vector<sU8> good = Saved(t);
  struct Case {
    const char* what;
    size_t at;
    sU8 value;
  };
  const Case cases[] = {{"magic", 0, 0}, {"version", 4, 15}, {"count", 8, 4}, {"kind", 12, 2}, {"end", 519, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<sU8> bad = good;
    bad[c.at] = c.value;
    sRecordTable target;
    target.Create(5, sRECORD_POINTS);
    sStream r(static_cast<const void*>(bad.data()), sInt(bad.size()));
    EXPECT_FALSE(target.Load(r));
    // The block holds 42 and the fresh table 0, so even a partly read entry 0 would show. This
    // matters most for the end mark, which comes after the entries in the stream.
    EXPECT_EQ(static_cast<sRecordEntryReal*>(target.Entries[0])->Result.Total, 0.0f);
  }
  sRecordTable target;
  target.Create(5, sRECORD_POINTS);
  sStream cut(static_cast<const void*>(good.data()), 300);
  EXPECT_FALSE(target.Load(cut));
  // A name stored without terminator comes back cut to 39 characters.
  std::vector<sU8> longName = good;
  // Fills the low bytes of all 40 characters of entry 0's name, leaving no room for a terminator;
  // loading must give up the last character for one.
  for (sInt i = 0; i < 80; i += 2) longName[16 + 20 + i] = 'n';
  sStream r(static_cast<const void*>(longName.data()), sInt(longName.size()));
  ASSERT_TRUE(target.Load(r));
  EXPECT_EQ(sWStrLen(static_cast<sRecordEntryReal*>(target.Entries[0])->Name), 39);
}

TEST(RecordTable, DefaultRecordsFromTheFirstTwentyJumpers) {
  std::vector<sJumper> jumpers(20);
  const char16_t* firsts[3] = {u"Ann", u"Bartholomew", u"Maximiliane"};
  const char16_t* lasts[3] = {u"Berg", u"Stone", u"Oberhollenzer-Wald"};
  for (sInt i = 0; i < 20; i++) jumpers[i].SetName(firsts[i % 3], lasts[i % 3]);

  sRecordTable t;
  t.Create(5, sRECORD_DISTANCE);
  // The seed is set again before checking, so the loop below draws the same numbers. That holds
  // while FillDefaults draws one sRandomN(20) per entry, in entry order, and nothing else.
  sSetRandomSeed(5);
  hillKPoints[3] = 120.0f;
  t.FillDefaults(jumpers.data(), 3);
  sSetRandomSeed(5);
  for (sInt i = 0; i < 5; i++) {
    auto* e = static_cast<sRecordEntryReal*>(t.Entries[i]);
    EXPECT_EQ(e->Result.Distance, 120.0f - 10.0f * i);
    EXPECT_EQ(e->Result.Total, 120.0f - 10.0f * i);
    // Names are fitted into 16 characters here: the first name shrinks to an initial, and if that
    // is still too long the text is cut to 15 and ends in a dot.
    const char16_t* expect[3] = {u"Ann Berg", u"B. Stone", u"M. Oberhollenze."};
    EXPECT_EQ(std::u16string(e->Name), expect[sRandomN(20) % 3]);
  }
}

TEST(RecordTable, CreateRefusesImpossibleKindsAndSizes) {
  sRecordTable t;
  // Exit tests run in a child process, so t is still unused when Create is called for real below.
  EXPECT_EXIT(t.Create(5, 4), testing::ExitedWithCode(1), "Assertion");
  EXPECT_EXIT(t.Create(65, 2), testing::ExitedWithCode(1), "Assertion");
  t.Create(10, sRECORD_INT);
  EXPECT_EXIT(t.FillDefaults(nullptr, 0), testing::ExitedWithCode(1), "Assertion");
  sRecordEntry base(2);
  EXPECT_EXIT(base.Print(nullptr, 0), testing::ExitedWithCode(1), "Print für virtuelle Funktionen nicht definiert!");
}

}  // namespace
