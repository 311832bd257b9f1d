// The jumper save block, the rolling lists and the career history, and the random strength.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "base/_object.hpp"
#include "base/_util.hpp"
#include "game/skijumper.hpp"

namespace {

// Assembles the value byte by byte, so the layout checks hold whatever the host's byte order.
// There is no bounds check: at + 3 must lie inside the buffer.
sU32 LE32(const std::vector<sU8>& b, size_t at) {
  return sU32(b[at]) | sU32(b[at + 1]) << 8 | sU32(b[at + 2]) << 16 | sU32(b[at + 3]) << 24;
}

// A jumper linked to a career block that lives beside it. The block is cleared and linked before
// SetDefaults runs, so no call on j meets an unset link.
struct CareerJumper {
  sJumperCareer career;
  sJumper j;
  CareerJumper() {
    career.Clear();
    j.Career = &career;
    j.SetDefaults();
  }
};

TEST(JumperSave, BlockLayoutAndRoundTripWithACareer) {
  CareerJumper src;
  src.j.SetInt(ATTR_ID, 501);
  src.j.SetByte(ATTR_CAREER, 1);
  src.j.Rounds[1].Points = 60.0f;
  src.j.Rounds[2].Style = 18.5f;
  src.j.AddCareerSeries4(10.0f, 1, 2, 3, 4);
  src.career.Counts7[9].B = 7;
  src.j.LastName[31] = u'Z';  // a name without terminator is stored terminated

  // The 0xAA fill makes skipped bytes visible: the zeros expected below, for the link and the
  // name's terminator, must really have been written. The 8 spare bytes let Pos() show an overrun.
  std::vector<sU8> buf(sJumper::SaveSize + 8, 0xAA);
  sStream w(buf.data(), sInt(buf.size()));
  EXPECT_TRUE(src.j.WriteSave(w));
  ASSERT_EQ(w.Pos(), 4644);
  EXPECT_EQ(LE32(buf, 0), 14u);
  EXPECT_EQ(LE32(buf, 4), 0xEEFFDDCCu);
  // The record starts at 8, after tag and magic, and takes 1036 bytes, so the career block follows
  // at 1044.
  EXPECT_EQ(LE32(buf, 8 + 688), 501u);                  // attribute 60 inside the record
  EXPECT_EQ(LE32(buf, 8 + 824), src.j.Crc);
  EXPECT_EQ(buf[8 + 830], 'V');                         // first name, UTF-16 little-endian
  EXPECT_EQ(buf[8 + 894 + 62], 0);                      // the 32nd unit of the last name is a terminator
  sF32 pts;
  // The rounds start at 960 in the record, 24 bytes each, with the points 8 bytes in: 960 + 24 + 8
  // is Rounds[1].Points.
  std::memcpy(&pts, &buf[8 + 960 + 24 + 8], 4);         // round 2's points before style
  EXPECT_EQ(pts, 60.0f);
  EXPECT_EQ(LE32(buf, 8 + 1032), 0u);                   // no link stored
  EXPECT_EQ(LE32(buf, 1044), 1u);                       // one training entry
  // The pairs start at 972 with one byte per counter, so B of pair 9 is at 9 * 2 + 1 = 19.
  EXPECT_EQ(buf[1044 + 972 + 19], 7);                   // last counter pair
  EXPECT_EQ(LE32(buf, 4640), 0xEEFFDDDDu);

  CareerJumper dst;
  sJumperCareer* own = dst.j.Career;
  sStream r(static_cast<const void*>(buf.data()), sInt(buf.size()));
  ASSERT_TRUE(dst.j.ReadSave(r));
  EXPECT_EQ(r.Pos(), 4644);
  EXPECT_EQ(dst.j.Career, own);                          // the target keeps its own link
  EXPECT_EQ(dst.j.GetInt(ATTR_ID), 501);
  EXPECT_EQ(dst.career.SeriesCount, 1);
  EXPECT_EQ(dst.career.Counts7[9].B, 7);
  EXPECT_EQ(dst.j.Rounds[2].Style, 18.5f);
  EXPECT_EQ(dst.j.LastName[31], 0);
}

TEST(JumperSave, ForeignOrDamagedBlocksAreRefusedAndChangeNothing) {
  CareerJumper src;
  std::vector<sU8> good(sJumper::SaveSize, 0);
  sStream w(good.data(), sInt(good.size()));
  src.j.SetInt(ATTR_ID, 7);
  src.j.WriteSave(w);

  // One byte overwritten in a good block; each case must be enough on its own for a refusal.
  struct Case {
    const char* what;
    size_t offset;
    sU8 value;
  };
  const Case cases[] = {
      {"tag", 0, 15},
      {"magic", 5, 0},
      {"end", 4643, 0},
      {"record check value", 8 + 100, 0x33},
      {"recent-places count", 8 + 596, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<sU8> bad = good;
    bad[c.offset] = c.value;
    // Without a new check value this case would already fail on the checksum and never reach the
    // range check. The checksum covers the 824 attribute bytes and is stored right behind them.
    if (std::string(c.what) == "recent-places count") {  // a valid check value over an impossible count
      sJumper probe;
      std::memcpy(probe.Attr, &bad[8], 824);
      sU32 crc = probe.CalcCrc();
      std::memcpy(&bad[8 + 824], &crc, 4);
    }
    CareerJumper dst;
    sStream r(static_cast<const void*>(bad.data()), sInt(bad.size()));
    EXPECT_FALSE(dst.j.ReadSave(r));
    // The source carries id 7 and a fresh jumper -1, so a record copied before the refusal would
    // show here.
    EXPECT_EQ(dst.j.GetInt(ATTR_ID), -1);
  }
  CareerJumper dst;
  // 4000 bytes hold the whole record, which ends at 1044, but not the end mark at 4640.
  sStream cut(static_cast<const void*>(good.data()), 4000);
  EXPECT_FALSE(dst.j.ReadSave(cut));
}

TEST(JumperSave, RecordWithoutCareerMarkSkipsTheBlockAndKeepsTheTargets) {
  CareerJumper src;  // attribute 58 clear
  std::vector<sU8> buf(sJumper::SaveSize, 0x11);
  sStream w(buf.data(), sInt(buf.size()));
  src.j.WriteSave(w);
  EXPECT_EQ(buf[1044], 0x11);  // career bytes not written

  CareerJumper dst;
  dst.career.SeriesCount = 5;
  sStream r(static_cast<const void*>(buf.data()), sInt(buf.size()));
  ASSERT_TRUE(dst.j.ReadSave(r));
  // The career area keeps its place even when unused, so the block's size is the same with and
  // without a career.
  EXPECT_EQ(r.Pos(), 4644);
  EXPECT_EQ(dst.career.SeriesCount, 5);

  // A career record needs a block on the reading side.
  CareerJumper withCareer;
  withCareer.j.SetByte(ATTR_CAREER, 1);
  sStream w2(buf.data(), sInt(buf.size()));
  withCareer.j.WriteSave(w2);
  sJumper noLink;
  noLink.Clear();
  sStream r2(static_cast<const void*>(buf.data()), sInt(buf.size()));
  EXPECT_FALSE(noLink.ReadSave(r2));
}

// 1313 stands for "no trend" while there are fewer than two results. Otherwise the trend is the
// mean of the newer half minus that of the older half, over at most four entries.
TEST(JumperHistory, RecentPlacesAndJumps) {
  sJumper j;
  j.Clear();
  EXPECT_EQ(j.RecentTrend(), 1313);
  EXPECT_EQ(j.RecentAverage(), 0);
  j.AddRecentResult(1);
  EXPECT_EQ(j.RecentTrend(), 1313);
  j.AddRecentResult(4);
  EXPECT_EQ(j.RecentTrend(), 3);
  for (sInt p : {3, 4, 5}) j.AddRecentResult(p);
  // 1, 4, 3, 4, 5 -> the oldest drops: 4, 3, 4, 5 (the trend halves truncate: 9/2 - 7/2 = 4 - 3).
  EXPECT_EQ(j.GetInt(ATTR_RECENT_COUNT), 4);
  EXPECT_EQ(j.GetInt(ATTR_RECENT_PLACES, 0), 4);
  EXPECT_EQ(j.RecentTrend(), 1);
  EXPECT_EQ(j.RecentAverage(), 4);
  sJumper k;
  k.Clear();
  // The 1 drops out, leaving 2, 3, 4, 5: 9/2 - 5/2 = 4 - 2 = 2 in whole numbers.
  for (sInt p : {1, 2, 3, 4, 5}) k.AddRecentResult(p);
  EXPECT_EQ(k.RecentTrend(), 2);

  EXPECT_EQ(j.RecentTripleTrend(), 1313.0f);
  EXPECT_EQ(j.RecentTripleMean1(), 0.0f);
  j.AddRecentTriple(10, 1, 100);
  j.AddRecentTriple(20, 2, 200);
  EXPECT_EQ(j.RecentTripleTrend(), 10.0f);
  // Five triples in all, so the 10 drops out and 20, 30, 40, 50 remain. The third column is then
  // 200, 0, 0, 0, with mean 50.
  for (sF32 x : {30.0f, 40.0f, 50.0f}) j.AddRecentTriple(x, 3, 0);
  EXPECT_EQ(j.GetInt(ATTR_TRIPLE_COUNT), 4);
  EXPECT_EQ(j.RecentTripleTrend(), (50.0f + 40.0f) * 0.5f - 0.5f * (30.0f + 20.0f));
  EXPECT_EQ(j.RecentTripleMean0(), 35.0f);
  EXPECT_EQ(j.RecentTripleMean2(), 50.0f);
  // The adding calls must renew the check value themselves, or a later ReadSave would refuse the
  // record.
  EXPECT_TRUE(j.CrcValid());
}

TEST(JumperHistory, TrainingEntriesResultPairsAndSnapshots) {
  CareerJumper c;
  sJumper& j = c.j;
  // The first argument is the numerator of the ratios, the others are a, b, c, d. The negative b
  // is stored as 0. Ratios are indexed a, b, c although the entry is stored a, c, b, d.
  j.AddCareerSeries4(8.0f, 4.0f, -1.0f, 2.0f, 0.0f);
  sF32 e[4];
  j.GetCareerSeries4(0, e);
  EXPECT_EQ(e[0], 4.0f);  // stored a, c, b, d
  EXPECT_EQ(e[1], 2.0f);
  EXPECT_EQ(e[2], 0.0f);
  EXPECT_EQ(e[3], 0.0f);
  EXPECT_EQ(c.career.SeriesRatio[0], 2.0f);  // 8 / 4
  EXPECT_EQ(c.career.SeriesRatio[1], 0.0f);  // maximum of b is 0
  EXPECT_EQ(c.career.SeriesRatio[2], 4.0f);  // 8 / 2
  j.GetCareerSeries4(1, e);
  // An index past the last entry reads as -1 instead of failing; the pairs below behave the same.
  EXPECT_EQ(e[0], -1.0f);
  // With the entry above this makes 31, one more than the list holds.
  for (sInt i = 1; i <= 30; i++) j.AddCareerSeries4(1.0f, sF32(i), 1, 1, 1);
  EXPECT_EQ(c.career.SeriesCount, 30);
  j.GetCareerSeries4(0, e);
  EXPECT_EQ(e[0], 1.0f);  // the first entry (4) dropped
  j.GetCareerSeries4(29, e);
  EXPECT_EQ(e[0], 30.0f);

  j.Rounds[1].Points = 50.0f;
  j.Rounds[2].Points = 70.0f;
  j.Rounds[1].Style = 17.0f;
  j.Rounds[2].Style = 18.0f;
  // The pair comes from Rounds[1] and Rounds[2]: points 50 + 70 = 120 and style 17 + 18 = 35. The
  // ratio is the argument over the points, 60 / 120.
  j.AddCareerPair(60.0f);
  sF32 p[2];
  j.GetCareerPair(0, p);
  EXPECT_EQ(p[0], 120.0f);
  EXPECT_EQ(p[1], 35.0f);
  EXPECT_EQ(c.career.PairRatio[0], 0.5f);
  j.GetCareerPair(1, p);
  EXPECT_EQ(p[0], -1.0f);
  EXPECT_EQ(p[1], -1.0f);

  j.SetInt(ATTR_RANKING_POS, 6);
  // Fifty snapshots for 49 places: height 100 drops out, so the list runs from 101 to 149.
  for (sInt i = 0; i < 50; i++) {
    j.SetFloat(ATTR_HEIGHT, sF32(100 + i));
    j.AddCareerRecord();
  }
  EXPECT_EQ(c.career.SnapshotCount, 49);
  EXPECT_EQ(c.career.Snapshots[0][0], 101.0f);
  EXPECT_EQ(c.career.Snapshots[48][0], 149.0f);
  EXPECT_EQ(c.career.Snapshots[48][1], 80.0f);  // weight
  EXPECT_EQ(c.career.Snapshots[48][12], 6.0f);

  sJumper none;
  none.Clear();
  // The failed assertion ends the process with code 1, so the call runs in a child process.
  EXPECT_EXIT(none.AddCareerRecord(), testing::ExitedWithCode(1), "Assertion");
  EXPECT_EXIT(none.GetCareerPair(0, p), testing::ExitedWithCode(1), "Assertion");
}

// Replays the generator from the same seed and rebuilds the sum term by term. Number, order and
// ranges of the draws in CalcStrength are therefore fixed by this test, not just the weights.
TEST(JumperHistory, StrengthIsTheFixedPartPlusDrawsOfTheSameWeights) {
  sJumper j;
  j.SetDefaults();  // skills 20, height 175, weight 80, items 0 except the mask (-1)
  j.SetInt(ATTR_SUIT, 10, 0);
  j.SetInt(ATTR_SKI, 6, 0);
  j.SetInt(ATTR_GLOVES, 4, 0);
  j.SetInt(ATTR_LOOK77, 50, 0);  // the look slot does not count
  sSetRandomSeed(321);
  sF32 got = j.CalcStrength();
  // Taken directly after the call, this value marks where CalcStrength left the generator.
  sInt next = sRandom();

  sSetRandomSeed(321);
  sF32 skillDraw = 0;
  for (int i = 0; i < 6; i++) skillDraw += sRandomF(20.0f);
  // Height enters with its full 175, while weight 80 enters as 20, both here and in the fixed
  // part.
  sF32 h = sRandomF(175.0f), w = sRandomF(20.0f);
  sInt suit = sRandomN(10), ski = sRandomN(6);
  // A draw with range 0 adds nothing but still moves the generator on, so empty slots count among
  // the draws. The missing mask draws from 0 too, though its -1 counts in the fixed part.
  sInt rest = sRandomN(0) + sRandomN(0) + sRandomN(0) + sRandomN(4) + sRandomN(0) + sRandomN(0) + sRandomN(0);
  sF32 expect = 20.0f + 0.1f * skillDraw + 0.05f * h + 0.1f * w + 0.2f * sF32(suit) + 0.15f * sF32(ski);
  expect += 0.1f * sF32(rest);
  // Together with the leading 20 and the gloves and mask term, the fixed part is 20 + 12 + 8.75 +
  // 2 + 2 + 0.9 + 0.3 = 45.95.
  expect += 0.1f * 120.0f + 0.05f * 175.0f + 0.1f * 20.0f + 0.2f * 10.0f + 0.15f * 6.0f;
  expect += 0.1f * sF32(4 - 1);  // gloves 4 and the missing mask -1
  EXPECT_FLOAT_EQ(got, expect);
  // Seventeen draws, one per term.
  sSetRandomSeed(321);
  // Six skills, height and weight, suit and ski, and seven other items: 6 + 2 + 2 + 7 = 17.
  for (int i = 0; i < 17; i++) sRandom();
  EXPECT_EQ(sRandom(), next);
}

}  // namespace
