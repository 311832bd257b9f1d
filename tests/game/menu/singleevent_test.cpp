// The single events' hills and the set-ups their start screens hand to the game.
#include "game/menu/singleevent.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "base/_util.hpp"
#include "game/ligasys.hpp"
#include "game/loadsave.hpp"

namespace {

// Collects the hills by walking the whole table, so a hill wrongly added to either list fails as
// well as a missing one.
TEST(SingleEventHills, SummerAndNightHillsAndKPoints) {
  std::vector<sInt> summer, night;
  for (sInt h = 0; h < sSINGLE_HILLS; h++) {
    if (sIsSummerHill(h)) summer.push_back(h);
    if (sHillRows[h].flags & sHILL_NIGHT) night.push_back(h);
    // The order table holds numbers from 1, while hills are indexed from 0.
    EXPECT_EQ(sHillOrder[h], h + 1);
  }
  EXPECT_EQ(summer, (std::vector<sInt>{2, 7, 9, 10, 27, 39}));
  EXPECT_EQ(night, (std::vector<sInt>{1, 6, 12, 13, 14, 16, 18, 21, 28, 33, 37, 38}));
  // Indexes on either side of 0 to 40 must answer false.
  EXPECT_FALSE(sIsSummerHill(-1));
  EXPECT_FALSE(sIsSummerHill(41));
  EXPECT_EQ(sHillRows[0].kPoint, 203);
  EXPECT_EQ(sHillRows[23].kPoint, 213);
  EXPECT_EQ(sHillRows[26].kPoint, 215);
  EXPECT_EQ(sHillRows[36].kPoint, 98);
  EXPECT_EQ(sHillRows[40].kPoint, 134);
}

struct Expect {
  sInt type, hill, word4, jumperCount;
  sU8 startJump, quickStart, byte48;
  sF32 windPower, weather, snow, temperature;  // stored conditions 1, 3, 4, 5
  sF32 form;
};

// Calls each start function on a fresh set-up and compares what it stored, with wind as a share of
// 6 and temperature as (t + 20) / 30: 1.5 becomes 0.25 and -10 becomes 10 / 30.
TEST(StartScreens, SetUpHandedToTheGame) {
  sOptions options;
  sJumper jumper;
  jumper.Clear();
  sConditions single{0.9f, 1.5f, 0.5f, 0.5f, 0.0f, -10.0f};
  struct Case {
    const char* what;
    std::function<void(sCompetitionSetup&)> start;
    Expect e;
  };
  // The lambdas share one jumper and one set of conditions by reference. The summer hill has to
  // come last, because it writes 1.0 into single.c3 and the winter case before it expects 0.5.
  const Case cases[] = {
      {"jump start", [&](sCompetitionSetup& s) { sSetupJumpStart(s, &options, jumper); },
       {SETUP_SINGLE, 23, 1, 1, 1, 0, 0, 2.5f / 6.0f, 0.0f, 0.5f, 10.0f / 30.0f, 0.8f}},
      {"single jump, winter hill",
       [&](sCompetitionSetup& s) { sSetupSingleJump(s, &options, 40, 2, single, jumper, 0.61f); },
       {SETUP_SINGLE, 40, 2, 1, 0, 0, 0, 1.5f / 6.0f, 0.0f, 0.5f, 10.0f / 30.0f, 0.61f}},
      {"single jump, summer hill: no snow",
       [&](sCompetitionSetup& s) { sSetupSingleJump(s, &options, 27, 0, single, jumper, 0.5f); },
       {SETUP_SINGLE, 27, 0, 1, 0, 0, 0, 1.5f / 6.0f, 0.0f, 1.0f, 10.0f / 30.0f, 0.5f}},
  };
  for (const Case& c : cases) {
    sCompetitionSetup s;
    // Set beforehand so that the 1 expected of the jump start must be written by it.
    s.startJump = 0;
    c.start(s);
    EXPECT_EQ(s.type, c.e.type) << c.what;
    EXPECT_EQ(s.hill, c.e.hill) << c.what;
    EXPECT_EQ(s.hillName, sHillNames[c.e.hill]) << c.what;
    EXPECT_EQ(s.word4, c.e.word4) << c.what;
    EXPECT_EQ(s.jumperCount, c.e.jumperCount) << c.what;
    EXPECT_EQ(s.startJump, c.e.startJump) << c.what;
    EXPECT_EQ(s.options, &options) << c.what;
    EXPECT_FLOAT_EQ(s.conditions[1], c.e.windPower) << c.what;
    EXPECT_FLOAT_EQ(s.conditions[3], c.e.weather) << c.what;
    EXPECT_FLOAT_EQ(s.conditions[4], c.e.snow) << c.what;
    EXPECT_FLOAT_EQ(s.conditions[5], c.e.temperature) << c.what;
    // The set-up points at the caller's jumper, so the form and ranking position are written into
    // that jumper.
    EXPECT_EQ(s.starters[0], &jumper) << c.what;
    EXPECT_EQ(jumper.GetFloat(ATTR_FORM), c.e.form) << c.what;
    EXPECT_EQ(jumper.GetInt(ATTR_RANKING_POS), 33) << c.what;
  }
  EXPECT_EQ(single.c3, 1.0f);  // the summer hill took the snow out of the single event's weather
}

// Repeats the draw with 60 fixed seeds, which keeps the random results repeatable while checking
// limits that must hold for each of them.
TEST(StartScreens, QuickCompetitionOfSeventyTwoRatedStarters) {
  sOptions options;
  sWaxKind sorts[sWAXKIND_COUNT];
  std::vector<sJumper> opponents(sSTARTER_COUNT);
  for (sJumper& j : opponents) {
    j.Clear();
    // This skill fixes the form's range: 0.7 x 60 + 30 = 72, plus a random part below 20, over
    // 100.
    j.SetFloat(ATTR_SKILL5, 60.0f);
  }
  std::vector<sInt> hills;
  for (sU32 seed = 1; seed <= 60; seed++) {
    sSetRandomSeed(seed);
    sCompetitionSetup s;
    sConditions tour;
    sSetupQuickCompetition(s, &options, tour, opponents.data(), nullptr, sorts);
    EXPECT_EQ(s.type, SETUP_COMPETITION);
    EXPECT_EQ(s.jumperCount, 72);
    EXPECT_EQ(s.word4, 0);
    EXPECT_EQ(s.quickStart, 1);
    EXPECT_EQ(s.brokenOff, 0);
    EXPECT_EQ(s.sharedPurse, 0);
    EXPECT_EQ(s.byte48, 1);
    EXPECT_NE(s.hill, 20);
    EXPECT_NE(s.hill, 21);
    EXPECT_EQ(s.hillName, sHillNames[s.hill]);
    // The drawn weather comes back through tour, and the set-up must hold the same temperature in
    // its stored scale.
    EXPECT_FLOAT_EQ(s.conditions[5], (tour.c5 + 20.0f) / 30.0f);
    if (sIsSummerHill(s.hill)) {
      EXPECT_EQ(s.conditions[4], 1.0f);
    }
    for (sInt i = 0; i < sSTARTER_COUNT; i++) {
      // Starters are the opponents themselves in their given order; the check stops the test at
      // the first wrong pointer.
      ASSERT_EQ(s.starters[i], &opponents[i]);
      EXPECT_EQ(opponents[i].GetInt(ATTR_RANKING_POS), i);
      const sF32 form = opponents[i].GetFloat(ATTR_FORM);
      EXPECT_GE(form, 0.72f);  // (0..20 + 0.7 x 60 + 30) / 100
      EXPECT_LT(form, 0.92f);
    }
    hills.push_back(s.hill);
  }
  // Sorted first because std::unique drops only neighbouring duplicates. More than 15 different
  // hills in 60 draws shows that the hill is not fixed.
  std::sort(hills.begin(), hills.end());
  EXPECT_GT(std::unique(hills.begin(), hills.end()) - hills.begin(), 15);  // the hill is drawn
}

}  // namespace
