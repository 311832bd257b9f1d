// Career money, level-up and the form of the day, as exact values.
#include "game/menu/careermoney.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "base/_util.hpp"
#include "tests/support/log_capture.hpp"

namespace {

// One row of test input. Ids may repeat, because a player can own several jumpers, as player 4
// does in the first case below.
struct Human {
  sInt id, level, money;
};

// Builds the jumpers and the purse that refers to them. The purse holds the vector's data pointer,
// so the vector must not grow after construction, and a copied Purse would still refer to the
// source's jumpers.
struct Purse {
  explicit Purse(const std::vector<Human>& humans, sBool shared) {
    jumpers.resize(humans.size());
    for (size_t i = 0; i < humans.size(); i++) {
      jumpers[i].Clear();
      jumpers[i].SetInt(ATTR_ID, humans[i].id);
      jumpers[i].SetInt(ATTR_LEVEL, humans[i].level);
      jumpers[i].SetInt(ATTR_MONEY, humans[i].money);
    }
    purse = {jumpers.data(), sInt(jumpers.size()), shared, true};
  }
  std::vector<sInt> Money() const {
    std::vector<sInt> m;
    for (const sJumper& j : jumpers) m.push_back(j.GetInt(ATTR_MONEY));
    return m;
  }
  std::vector<sJumper> jumpers;
  sCareerPurse purse;
};

TEST(CareerMoney, PaymentsAndCharges) {
  struct Case {
    const char* what;
    std::vector<Human> humans;
    sBool shared;
    sInt player, amount;
    std::vector<sInt> money;
  };
  // The shared rows fit a weight of level + 1. Levels 0 and 2 split 10 as 1/4 and 3/4, truncated
  // to 2 and 7, and the remaining 1 goes to the richer jumper, giving 2 and 8. With -10 and levels
  // 0 and 1 the parts are -3 and -6, and the rest of -1 falls on the one left with 97. In the
  // charge of 100 the first jumper can give only 10 of its 50, so the other pays 90. Players 0 and
  // 7 match no id there, so a shared purse pays regardless of the id.
  const Case cases[] = {
      {"own purse: only the id's jumpers", {{4, 0, 10}, {5, 0, 10}, {4, 3, 1}}, false, 4, 25, {35, 10, 26}},
      {"own purse: a charge may go below 0", {{4, 0, 10}}, false, 4, -30, {-20}},
      {"own purse: an unknown id pays nobody", {{4, 0, 10}}, false, 9, 30, {10}},
      {"own purse: no wrap past the limit", {{4, 0, 2147483600}}, false, 4, 1000, {2147483647}},
      {"shared: by level, the rest to the richest", {{1, 0, 0}, {2, 2, 0}}, true, 0, 10, {2, 8}},
      {"shared: the poor one's part falls on the richest", {{1, 0, 10}, {2, 0, 200}}, true, 7, -100, {0, 110}},
      {"shared: a negative rest keeps the sign", {{1, 0, 100}, {2, 1, 100}}, true, 1, -10, {96, 94}},
      {"shared: the first of equal richest", {{1, 0, 50}, {2, 0, 50}}, true, 1, 1, {51, 50}},
  };
  for (const Case& c : cases) {
    Purse p(c.humans, c.shared);
    sPayCareerMoney(p.purse, c.player, c.amount);
    EXPECT_EQ(p.Money(), c.money) << c.what;
  }
}

// The purse holds 20 against a charge of 100, so 80 stays unpaid. The jumpers end at 0 rather than
// below it, unlike an own purse, which may go negative.
TEST(CareerMoney, OverdrawnSharedPurseStopsAtZeroAndLogs) {
  lark_test::LogCapture log;
  Purse p({{1, 0, 10}, {2, 0, 10}}, true);
  sPayCareerMoney(p.purse, 1, -100);
  EXPECT_EQ(p.Money(), (std::vector<sInt>{0, 0}));
  EXPECT_TRUE(log.Contains("<MENU> Critical Error!!!"));
  EXPECT_TRUE(log.Contains("Bezahlschleife did not terminate!!! Check for funds before paying!!!!"));
  EXPECT_TRUE(log.Contains("<MENU> Not all money has been paid, CareerJumpers are broke now"));

  // Without this the messages of the first charge would still be there and fail the check below.
  log.Clear();
  // The boundary: a charge of exactly the 20 available empties the purse without an error.
  Purse fine({{1, 0, 10}, {2, 0, 10}}, true);
  sPayCareerMoney(fine.purse, 1, -20);
  EXPECT_EQ(fine.Money(), (std::vector<sInt>{0, 0}));
  EXPECT_FALSE(log.Contains("Critical Error"));

  Purse none({}, true);
  sPayCareerMoney(none.purse, 1, -20);  // nobody to pay: nothing happens
}

// Player 4 owns 10 and 30 and gets 30, not the sum of 40, and an unknown id reads 0. The shared
// purse adds up 10 + 20 + 30 for any id, even 99.
TEST(CareerMoney, ReadsTheLastMatchOrTheWholeSharedPurse) {
  Purse own({{4, 0, 10}, {5, 0, 20}, {4, 0, 30}}, false);
  EXPECT_EQ(sGetCareerMoney(own.purse, 4), 30);
  EXPECT_EQ(sGetCareerMoney(own.purse, 5), 20);
  EXPECT_EQ(sGetCareerMoney(own.purse, 6), 0);
  Purse shared({{4, 0, 10}, {5, 0, 20}, {4, 0, 30}}, true);
  EXPECT_EQ(sGetCareerMoney(shared.purse, 99), 60);
}

// Each call runs in a child process, so its abort does not end the test run. The empty pattern
// accepts any error output.
TEST(CareerMoneyDeathTest, NeedsTheCareerData) {
  Purse p({{4, 0, 10}}, false);
  p.purse.present = false;
  EXPECT_DEATH(sGetCareerMoney(p.purse, 4), "");
  EXPECT_DEATH(sPayCareerMoney(p.purse, 4, 1), "");
}

TEST(LevelUp, ClimbsPastEveryThresholdBelowTheExperience) {
  struct Case {
    sInt level, experience, newLevel, points;
  };
  // The rows fit a threshold of 1200 doubled per level, which must be exceeded: level 0 is left at
  // 1201, level 5 at 38401 (1200 x 32 + 1). Level 12 is the last, and a negative level climbs as
  // if from 0.
  const Case cases[] = {
      {0, 0, 0, 0},       {0, 1200, 0, 0},         {0, 1201, 1, 2},        {0, 4801, 3, 10},
      {3, 4801, 3, 0},    {5, 10000, 5, 0},        {5, 19201, 5, 0},       {5, 38401, 6, 14},
      {0, 2457600, 11, 149}, {0, 2457601, 12, 180}, {12, 99999999, 12, 0}, {-3, 1201, 1, 2},
  };
  for (const Case& c : cases) {
    sJumper j;
    j.Clear();
    j.SetInt(ATTR_LEVEL, c.level);
    j.SetInt(ATTR_EXPERIENCE, c.experience);
    // Different starting values show that the points are added to both counters rather than stored
    // over them.
    j.SetInt(ATTR_POINTS35, 5);
    j.SetInt(ATTR_POINTS36, 7);
    sLevelUp(j);
    EXPECT_EQ(j.GetInt(ATTR_LEVEL), c.newLevel) << c.level << " " << c.experience;
    EXPECT_EQ(j.GetInt(ATTR_POINTS35), 5 + c.points) << c.level << " " << c.experience;
    EXPECT_EQ(j.GetInt(ATTR_POINTS36), 7 + c.points) << c.level << " " << c.experience;
    EXPECT_EQ(j.GetInt(ATTR_EXPERIENCE), c.experience);
  }
}

// Values carry 16 fraction bits: 2 x 65536 / 7 is 18724.57, cut to 18724, and its negative is cut
// to -18724, not rounded down.
TEST(FixedPoint, TruncatesTowardZero) {
  EXPECT_EQ(sFixDiv(2, 7), 18724);
  EXPECT_EQ(sFixDiv(-2, 7), -18724);
  EXPECT_EQ(sFixDiv(15, 30), 32768);
  EXPECT_EQ(sFixMul(18724, 65536), 18724);
  EXPECT_EQ(sFixMul(-3, 1), -1);  // the shift is arithmetic: rounds down
  EXPECT_EQ(sFixMul(65536 * 300, 65536 * 300), sInt(sU32(90000u * 65536u)));  // kept to 32 bits
  EXPECT_EQ(sFixFrom(0.6f), 39321);
  EXPECT_EQ(sFixFrom(-0.6f), -39321);
  EXPECT_EQ(sFixFrom(1.0f), 65536);
}

// One applied wax: kind index, amount.
struct Wax {
  // Indexes both the table of wax kinds and the jumper's per-kind wax amounts.
  sInt kind;
  sF32 amount;
};

// A career jumper with the applied winter and summer wax.
struct CareerJumper {
  CareerJumper(const std::vector<Wax>& winter, const std::vector<Wax>& summer) {
    j.Clear();
    j.Career = &career;
    j.SetByte(ATTR_CAREER, 1);
    // A stored form above 0.05 would be returned as it is, so 0 makes sure the wax gets rated.
    j.SetFloat(ATTR_FORM, 0.0f);
    for (const Wax& w : winter) j.SetFloat(ATTR_HISTORY49, w.amount, w.kind);
    for (const Wax& w : summer) j.SetFloat(ATTR_HISTORY51, w.amount, w.kind);
  }
  sJumperCareer career;
  sJumper j;
};

TEST(FormRating, WaxAgainstTheDayAsExactValues) {
  sWaxKind sorts[sWAXKIND_COUNT];
  auto kind = [](sInt art, sInt temp, sInt humidity, sInt quality) {
    sWaxKind k;
    k.Art = art, k.Temperatur = temp, k.Feuchte = humidity, k.Guete = quality;
    return k;
  };
  sorts[0] = kind(1, 10, 3, 5);   // warm, wet, best quality
  sorts[1] = kind(1, 10, 3, 0);   // the same, plain quality
  sorts[2] = kind(1, -5, 2, 5);   // middle temperature and humidity
  sorts[3] = kind(2, 10, 3, 5);   // the other art
  sorts[12] = kind(1, 10, 3, 5);  // a winter-only kind
  struct Case {
    const char* what;
    std::vector<Wax> winter, summer;
    // The day: the wanted share of art 1, then temperature and humidity, where 0.5 fits the middle
    // kind and 1 the warm, wet one.
    sF32 c0, c1, c2;
    sU8 summerHill;
    sInt fixed;  // expected rating x 65536
  };
  // Quality weighs half: falling from 7/7 to 2/7 costs (65536 - 18724) / 2 = 23406, hence 46226. A
  // temperature gap of 39321 - 32768 = 6553 costs half of that, 3276, hence 66356. An art share of
  // 0.5 against 0.25 costs 16384.
  const Case cases[] = {
      {"no wax at all", {}, {}, 0.5f, 0.5f, 0.5f, 0, 0},
      {"ten units matching the day", {{0, 10.0f}}, {}, 1.0f, 1.0f, 1.0f, 0, 69632},
      {"plain quality: 2/7 truncated", {{1, 10.0f}}, {}, 1.0f, 1.0f, 1.0f, 0, 46226},
      {"temperature off by 0.1: fix(0.6) truncated", {{2, 10.0f}}, {}, 1.0f, 0.6f, 0.5f, 0, 66356},
      {"half and half against a quarter of art 1", {{0, 5.0f}, {3, 5.0f}}, {}, 0.25f, 1.0f, 1.0f, 0, 53248},
      {"only art 1 when half is asked", {{0, 5.0f}}, {}, 0.5f, 1.0f, 1.0f, 0, 25942},
      {"winter-only kind counts in winter", {{12, 10.0f}}, {}, 1.0f, 1.0f, 1.0f, 0, 69632},
      {"summer reads the summer wax", {}, {{0, 10.0f}}, 1.0f, 1.0f, 1.0f, 1, 69632},
      {"summer ignores the winter wax", {{0, 10.0f}}, {}, 1.0f, 1.0f, 1.0f, 1, 0},
      {"winter ignores the summer wax", {}, {{0, 10.0f}}, 1.0f, 1.0f, 1.0f, 0, 0},
  };
  for (const Case& c : cases) {
    CareerJumper cj(c.winter, c.summer);
    // Dividing by a power of two loses nothing at this size, so exact comparison works.
    EXPECT_EQ(sRateJumperForm(cj.j, sorts, c.c0, c.c1, c.c2, c.summerHill, 0), sF32(c.fixed) / 65536.0f) << c.what;
  }
}

// Attributes 48 and 50 are the winter and summer stock, 49 and 51 the applied amounts. Kind 2 is
// in stock but not applied, so it must not change.
TEST(FormRating, ConsumingTakesTheAppliedWaxFromTheStock) {
  sWaxKind sorts[sWAXKIND_COUNT];
  CareerJumper cj({{0, 10.0f}, {1, 2.5f}}, {{0, 4.0f}});
  sJumper& j = cj.j;
  j.SetFloat(ATTR_HISTORY48, 3.0f, 0);
  j.SetFloat(ATTR_HISTORY48, 12.0f, 1);
  j.SetFloat(ATTR_HISTORY48, 7.0f, 2);
  j.SetFloat(ATTR_HISTORY50, 6.0f, 0);
  sRateJumperForm(j, sorts, 1.0f, 1.0f, 1.0f, 0, 0);
  EXPECT_EQ(j.GetFloat(ATTR_HISTORY48, 1), 12.0f);  // not consumed
  sRateJumperForm(j, sorts, 1.0f, 1.0f, 1.0f, 0, 1);
  EXPECT_EQ(j.GetFloat(ATTR_HISTORY48, 0), 0.0f);  // 3 - 10 stops at 0
  EXPECT_EQ(j.GetFloat(ATTR_HISTORY48, 1), 9.5f);
  EXPECT_EQ(j.GetFloat(ATTR_HISTORY48, 2), 7.0f);
  EXPECT_EQ(j.GetFloat(ATTR_HISTORY50, 0), 6.0f);  // the summer stock is left alone in winter
  EXPECT_EQ(j.GetFloat(ATTR_HISTORY49, 0), 10.0f);  // the applied wax stays applied

  // A stored form above 0.05 is kept and nothing is consumed; 0.05 itself is rated anew.
  j.SetFloat(ATTR_FORM, 0.4f);
  EXPECT_EQ(sRateJumperForm(j, sorts, 1.0f, 1.0f, 1.0f, 1, 1), 0.4f);
  EXPECT_EQ(j.GetFloat(ATTR_HISTORY50, 0), 6.0f);
  j.SetFloat(ATTR_FORM, 0.05f);
  EXPECT_NE(sRateJumperForm(j, sorts, 1.0f, 1.0f, 1.0f, 1, 1), 0.05f);
  // The same arguments as above now consume: 6 in stock less the 4 applied.
  EXPECT_EQ(j.GetFloat(ATTR_HISTORY50, 0), 2.0f);
}

TEST(FormRating, ComputerJumpersFromTheirSkill) {
  sWaxKind sorts[sWAXKIND_COUNT];
  struct Case {
    sF32 skill, low, high;
  };
  const Case cases[] = {{50.0f, 0.65f, 0.85f}, {100.0f, 0.99f, 0.99f}, {-200.0f, 0.03f, 0.03f}};
  for (const Case& c : cases) {
    // The form has a random part, so many seeds are tried. Skill 50 must stay within its band,
    // while the extreme skills hit the limits 0.99 and 0.03 every time.
    for (sU32 seed = 1; seed < 40; seed++) {
      sSetRandomSeed(seed);
      sJumper j;
      j.Clear();
      j.SetFloat(ATTR_SKILL5, c.skill);
      // Unlike a career jumper's, this stored form is neither returned nor overwritten.
      j.SetFloat(ATTR_FORM, 0.5f);
      const sF32 f = sRateJumperForm(j, sorts, 1.0f, 1.0f, 1.0f, 0, 1);
      EXPECT_GE(f, c.low) << c.skill;
      EXPECT_LE(f, c.high) << c.skill;
      EXPECT_EQ(j.GetFloat(ATTR_FORM), 0.5f);
    }
  }
}

}  // namespace
