// The single event's screens driven through the menu flow with the data set (lark_test::DataSetDir): the jump's
// start and the record check when the menu comes back, the hill pick with its cancel and the wax it gives a
// fresh jumper, the hub's jumper index and entries, the weather screen, and the budgeted slider's arithmetic.
#include <gtest/gtest.h>

#include <string>

#include "game/ligasys.hpp"
#include "game/menu/careermoney.hpp"
#include "game/menu/panels.hpp"
#include "game/menu/singleevent.hpp"
#include "tests/game/menu/screen_fixture.hpp"

namespace {

using Hub = lark_test::MenuScreens;

const sRecordEntryReal* Best(sRecordTable* t) { return static_cast<const sRecordEntryReal*>(t->GetEntry(0)); }

std::string Narrow(const sChar16* s) {
  std::string out;
  for (; *s; s++) out += char(*s);
  return out;
}

TEST_F(Hub, TheJumpStartsWithTheHillsRecordsAndTheMenuEntersOnlyRecordsThatWereBeaten) {
  struct Case {
    const char* what;
    const char16_t* first;
    const char16_t* last;
    sF32 longer, morePoints;  // what the jump added to the slots
    const char* distanceHolder;  // "" when the table must stay as it was
    const char* pointsHolder;
  };
  const Case cases[] = {
      {"neither record beaten", u"Anna", u"Lindqvist", 0.0f, 0.0f, "", ""},
      {"distance only", u"Anna", u"Lindqvist", 4.5f, 0.0f, "Anna Lindqvist", ""},
      {"both, a 25-letter name is shortened", u"Maximiliane", u"Oberhollenzer", 1.0f, 3.0f, "M. Oberhollenzer",
       "M. Oberhollenzer"},
      {"both, 24 letters stay whole", u"Maximilian", u"Oberhollenzer", 1.0f, 3.0f, "Maximilian Oberhollenzer",
       "Maximilian Oberhollenzer"},
  };
  sMenu& mn = *menu;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    save.InitNew(mn.computerOpponents);
    mn.singleHill = 12;
    mn.singleJumperIndex = 2;
    mn.defaultHumans[2].SetName(c.first, c.last);
    sRecordTable* dist = save.singleDistanceRecords[12];
    sRecordTable* points = save.singlePointsRecords[12];
    const sRecordEntryReal before = *Best(dist);
    const sRecordEntryReal beforePoints = *Best(points);
    const sInt counts[2] = {dist->Count, points->Count};
    sTheMain.flowRequest = -1;
    mn.currentScreen = 15;
    (mn.*sMenu::screenTable[15].tick)();
    EXPECT_EQ(sTheMain.flowRequest, FLOW_GAME);
    EXPECT_EQ(mn.setup.hill, 12);
    EXPECT_EQ(mn.setup.distanceRecord.distance, before.Result.Distance);
    EXPECT_EQ(mn.setup.pointsRecord.total, beforePoints.Result.Total);
    EXPECT_EQ(mn.singleRecordCheck, 1);
    EXPECT_EQ(mn.currentScreen, 0);
    EXPECT_EQ(mn.nextScreen, 5);
    EXPECT_EQ(mn.returnScreen, 15);
    // The game writes a beaten record into the slots.
    mn.setup.distanceRecord.distance += c.longer;
    mn.setup.pointsRecord.total += c.morePoints;
    lark_test::LogCapture log;
    (mn.*sMenu::screenTable[5].enter)();
    EXPECT_NE(log.Text().find("Searching for new record:\n"), std::string::npos);
    EXPECT_EQ(mn.singleRecordCheck, 0);
    if (*c.distanceHolder) {
      EXPECT_EQ(Narrow(Best(dist)->Name), c.distanceHolder);
      EXPECT_EQ(Best(dist)->Result.Distance, before.Result.Distance + c.longer);
      EXPECT_EQ(Best(dist)->Result.Total, before.Result.Total);
    } else {
      EXPECT_EQ(Narrow(Best(dist)->Name), Narrow(before.Name));
      EXPECT_EQ(dist->Count, counts[0]);
    }
    if (*c.pointsHolder) {
      EXPECT_EQ(Narrow(Best(points)->Name), c.pointsHolder);
      EXPECT_EQ(Best(points)->Result.Total, beforePoints.Result.Total + c.morePoints);
    } else {
      EXPECT_EQ(Narrow(Best(points)->Name), Narrow(beforePoints.Name));
      EXPECT_EQ(points->Count, counts[1]);
    }
    // A second visit of the hub looks for nothing.
    log.Clear();
    (mn.*sMenu::screenTable[5].enter)();
    EXPECT_EQ(log.Text().find("Searching"), std::string::npos);
  }
}

TEST_F(Hub, TheStartingJumperGetsTheFormOfTheSingleEventsWaxForTheHillsWeather) {
  sMenu& mn = *menu;
  save.userJumpers.count = 1;
  save.userJumpers.jumpers[0].SetDefaults();
  save.userJumpers.jumpers[0].Career = &mn.careerBlocks[15];
  save.userJumpers.jumpers[0].SetByte(ATTR_CAREER, 1);
  struct Case {
    sInt hill, index;
    sJumper* starter;
  };
  const Case cases[] = {{40, 0, &save.userJumpers.jumpers[0]}, {27, 3, &mn.defaultHumans[2]}};
  for (const Case& c : cases) {
    mn.singleHill = c.hill;
    mn.singleJumperIndex = c.index;
    mn.singleJumper.SetFloat(ATTR_FORM, 0.0f);  // rated from the wax
    mn.singleJumper.SetFloat(ATTR_HISTORY49, 5.0f, 9);  // the standard waxes
    mn.singleJumper.SetFloat(ATTR_HISTORY49, 5.0f, 19);
    mn.singleJumper.SetFloat(ATTR_HISTORY51, 10.0f, 9);
    (mn.*sMenu::screenTable[15].tick)();
    EXPECT_EQ(mn.setup.starters[0], c.starter);
    EXPECT_EQ(mn.setup.type, SETUP_SINGLE);
    EXPECT_EQ(mn.setup.word4, mn.singleJumpMode);
    const sF32 expected = sRateJumperForm(mn.singleJumper, mn.waxSorts, mn.setup.conditions[4], mn.setup.conditions[5],
                                          mn.setup.conditions[3], sIsSummerHill(c.hill), 0);
    EXPECT_GT(expected, 0.0f);
    EXPECT_EQ(c.starter->GetFloat(ATTR_FORM), expected) << c.hill;
    EXPECT_EQ(c.starter->GetInt(ATTR_RANKING_POS), 33);
  }
  EXPECT_EQ(mn.setup.conditions[4], 1.0f);  // hill 27 is a summer hill
}

TEST_F(Hub, TheHillPickTakesTheShownHillUnlessCancelledAndItsLeaveGivesAFreshJumperTheStandardWax) {
  sMenu& mn = *menu;
  mn.singleHill = 5;
  Show(16);
  EXPECT_EQ(mn.singleHillBackup, 5);
  EXPECT_EQ(mn.singleHill, 5);
  // The spinner's right arrow key moves to the next hill, which the pick takes at once.
  mn.elem->SetFocus(0);
  Frame({sKEY_RIGHT});
  Frame();
  EXPECT_EQ(mn.singleHill, 6);
  // Escape is the Back button: the hill before the pick comes back, and the hub follows.
  Frame({sKEY_ESCAPE});
  EXPECT_EQ(mn.singleHillCancel, 1);
  EXPECT_EQ(mn.singleHill, 5);
  EXPECT_EQ(mn.nextScreen, 5);

  struct Case {
    const char* what;
    sInt hill;
    sF32 c3, firstWax;  // c3 and the applied amount of kind 0 before leaving
    sF32 c3After;
    sF32 standard[3];  // summer kind 9, winter kinds 9 and 19 after leaving
  };
  const Case cases[] = {
      {"summer hill, no wax", 27, 0.3f, 0.0f, 1.0f, {10.0f, 0.0f, 0.0f}},
      {"summer hill, own wax", 39, 0.3f, 2.0f, 1.0f, {0.0f, 0.0f, 0.0f}},
      {"winter hill from a summer one", 40, 1.0f, 0.0f, 0.5f, {0.0f, 5.0f, 5.0f}},
      {"winter hill, no snow", 3, 0.0f, 1.5f, 0.5f, {0.0f, 0.0f, 0.0f}},
      {"winter hill, a set share", 3, 0.7f, 0.0f, 0.7f, {0.0f, 5.0f, 5.0f}},
  };
  for (const Case& c : cases) {
    sJumper& j = mn.singleJumper;
    for (sInt i = 0; i < 20; i++) j.SetFloat(ATTR_HISTORY49, 0.0f, i);
    for (sInt i = 0; i < 10; i++) j.SetFloat(ATTR_HISTORY51, 0.0f, i);
    j.SetFloat(sIsSummerHill(c.hill) ? ATTR_HISTORY51 : ATTR_HISTORY49, c.firstWax, 0);
    mn.singleHill = c.hill;
    mn.singleConditions.c3 = c.c3;
    (mn.*sMenu::screenTable[16].leave)();
    EXPECT_EQ(mn.singleConditions.c3, c.c3After) << c.what;
    EXPECT_EQ(j.GetFloat(ATTR_HISTORY51, 9), c.standard[0]) << c.what;
    EXPECT_EQ(j.GetFloat(ATTR_HISTORY49, 9), c.standard[1]) << c.what;
    EXPECT_EQ(j.GetFloat(ATTR_HISTORY49, 19), c.standard[2]) << c.what;
  }
}

TEST_F(Hub, TheHubWrapsAStaleJumperIndexAndOffersItsEntries) {
  sMenu& mn = *menu;
  mn.singleJumperIndex = sDEFAULT_HUMAN_COUNT;  // no own jumpers: one past the default humans
  Show(5);
  EXPECT_EQ(mn.singleJumperIndex, 0);
  EXPECT_EQ(mn.elem->previewJumper, nullptr);  // asked for and drawn by the frame
  // Keyboard: down to the jumper entry, Enter.
  mn.elem->keyMode = 1, mn.elem->mouseMode = 0;
  mn.elem->SetFocus(0);
  Frame({sKEY_DOWN}, 200);  // past the key repeat
  Frame({sKEY_DOWN}, 200);
  Frame({sKEY_ENTER}, 200);
  EXPECT_EQ(mn.nextScreen, 17);
}

TEST_F(Hub, TheWeatherScreenDrawsFreshWeatherOnceAndASummerHillKeepsItsTrackDry) {
  sMenu& mn = *menu;
  for (sInt hill : {27, 3}) {
    mn.singleHill = hill;
    mn.singleConditions = {0.1f, 0.0f, 0.0f, 0.25f, 0.0f, -10.0f};
    mn.singleRandomize = 1;
    Show(18);
    EXPECT_EQ(mn.singleRandomize, 0);
    const sConditions drawn = mn.singleConditions;
    EXPECT_TRUE(drawn.c1 != 0.0f || drawn.c2 != 0.0f) << hill;
    if (hill == 27) {
      EXPECT_EQ(drawn.c3, 1.0f);
    }
    Frame();
    EXPECT_EQ(mn.singleConditions.c1, drawn.c1);  // drawn once
    EXPECT_EQ(mn.singleConditions.c5, drawn.c5);  // the summer slider writes back only a change
  }
}

TEST(BudgetedSlider, StepsArePaidFromTheBudgetAndNeverTakeItOutsideItsRange) {
  struct Case {
    const char* what;
    sF32 from, to, step;
    sInt budget, max;
    sBool inverse;
    sInt steps, budgetAfter;
  };
  const Case cases[] = {
      {"three points pay three half steps", 10.0f, 12.0f, 0.5f, 3, 10, false, 3, 0},
      {"moving back returns them", 11.5f, 10.0f, 0.5f, 0, 10, false, -3, 3},
      {"never above the maximum", 10.0f, 5.0f, 1.0f, 8, 10, false, -2, 10},
      {"a small move is one step", 10.0f, 10.2f, 1.0f, 4, 10, false, 1, 3},
      {"below a hundredth is none", 10.0f, 10.005f, 1.0f, 4, 10, false, 0, 4},
      {"inverse: lighter costs", 70.0f, 69.0f, 0.5f, 5, 10, true, -2, 3},
      {"inverse: heavier returns", 70.0f, 71.0f, 0.5f, 9, 10, true, 1, 10},
  };
  for (const Case& c : cases) {
    sInt budget = c.budget;
    EXPECT_EQ(sMenuBudgetSteps(c.from, c.to, c.step, &budget, c.max, c.inverse), c.steps) << c.what;
    EXPECT_EQ(budget, c.budgetAfter) << c.what;
  }
}

TEST(ShortNames, AWideNameBecomesInitialAndSurname) {
  sJumper j;
  j.Clear();
  j.SetName(u"Maximiliane", u"Oberhollenz");
  sChar16 out[64];
  sMenuShortName(out, 64, j, nullptr, 1, 10.0f);  // nothing to measure with: kept whole
  EXPECT_EQ(Narrow(out), "Maximiliane Oberhollenz");
  sChar16 record[sRECORD_NAME];
  j.SetName(u"Maximiliane", u"Oberhollenzer-Weissenbach");
  sMenuRecordName(record, j);
  EXPECT_EQ(Narrow(record), "M. Oberhollenzer-Weissenbach");
}

}  // namespace
