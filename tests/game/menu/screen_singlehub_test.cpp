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

// Entry 0 is the table's best. The cast is unchecked, so pass only tables whose entries are
// sRecordEntryReal, as the distance and points tables here are.
const sRecordEntryReal* Best(sRecordTable* t) { return static_cast<const sRecordEntryReal*>(t->GetEntry(0)); }

// Cuts each 16-bit unit down to one char and stops at the zero unit, so the result is faithful for
// ASCII names only. The pointer must not be null.
std::string Narrow(const sChar16* s) {
  std::string out;
  for (; *s; s++) out += char(*s);
  return out;
}

// Plays both halves of a jump without the game in between: screen 15's tick fills the set-up, the
// test raises the record slots as a jump would, and screen 5's enter compares the slots with the
// tables and enters what was beaten.
TEST_F(Hub, TheJumpStartsWithTheHillsRecordsAndTheMenuEntersOnlyRecordsThatWereBeaten) {
  struct Case {
    const char* what;
    const char16_t* first;
    const char16_t* last;
    sF32 longer, morePoints;  // what the jump added to the slots
    const char* distanceHolder;  // "" when the table must stay as it was
    const char* pointsHolder;
  };
  // The two long names sit on either side of the length limit: Maximiliane Oberhollenzer has 11 +
  // 1 + 13 = 25 letters and gets an initial, Maximilian Oberhollenzer has 24 and stays whole.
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
    // Fresh records for each case; otherwise the record entered by one case would be the best the
    // next one starts from.
    save.InitNew(mn.computerOpponents);
    mn.singleHill = 12;
    mn.singleJumperIndex = 2;
    mn.defaultHumans[2].SetName(c.first, c.last);
    sRecordTable* dist = save.singleDistanceRecords[12];
    sRecordTable* points = save.singlePointsRecords[12];
    // Copied by value, because a beaten record changes what entry 0 holds and the checks below
    // still need the old numbers.
    const sRecordEntryReal before = *Best(dist);
    const sRecordEntryReal beforePoints = *Best(points);
    const sInt counts[2] = {dist->Count, points->Count};
    // Cleared so that the FLOW_GAME seen after the tick must have been requested by this tick.
    sTheMain.flowRequest = -1;
    mn.currentScreen = 15;
    (mn.*sMenu::screenTable[15].tick)();
    EXPECT_EQ(sTheMain.flowRequest, FLOW_GAME);
    EXPECT_EQ(mn.setup.hill, 12);
    // The slots start out equal to the current bests, so a case that adds 0.0 leaves them level,
    // and a level slot does not count as beaten.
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
      // Only the slot's distance was raised, so the new entry still carries the total of the
      // record it replaces at the top.
      EXPECT_EQ(Best(dist)->Result.Total, before.Result.Total);
    } else {
      EXPECT_EQ(Narrow(Best(dist)->Name), Narrow(before.Name));
      // The unchanged count also rules out an equal entry having been added further down the
      // table.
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
    // The first enter set singleRecordCheck back to 0, so the slots, which still hold the raised
    // values, are not entered twice.
    EXPECT_EQ(log.Text().find("Searching"), std::string::npos);
  }
}

// The wax amounts are kept in singleJumper while the form must land on the jumper who starts, so
// each case checks the starter that the index picks.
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
  // The index counts the own jumpers first and the default humans after them: with one own jumper,
  // 0 is that jumper and 3 is default human 3 - 1 = 2. The summer hill comes last because the
  // check after the loop reads the set-up it leaves.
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
    // Rated again from the conditions stored in the set-up, with the same function and inputs,
    // which is why the comparison below can be exact.
    const sF32 expected = sRateJumperForm(mn.singleJumper, mn.waxSorts, mn.setup.conditions[4], mn.setup.conditions[5],
                                          mn.setup.conditions[3], sIsSummerHill(c.hill), 0);
    // Guards against an empty match: the starter's form would also equal a rating of zero if no
    // wax had counted.
    EXPECT_GT(expected, 0.0f);
    EXPECT_EQ(c.starter->GetFloat(ATTR_FORM), expected) << c.hill;
    EXPECT_EQ(c.starter->GetInt(ATTR_RANKING_POS), 33);
  }
  EXPECT_EQ(mn.setup.conditions[4], 1.0f);  // hill 27 is a summer hill
}

// First drives the pick by keyboard through a change and a cancel, then calls the screen's leave
// directly to see which snow share and wax it settles on for each kind of hill.
TEST_F(Hub, TheHillPickTakesTheShownHillUnlessCancelledAndItsLeaveGivesAFreshJumperTheStandardWax) {
  sMenu& mn = *menu;
  mn.singleHill = 5;
  Show(16);
  // Entering the screen saves the hill; this backup is what the cancel restores.
  EXPECT_EQ(mn.singleHillBackup, 5);
  EXPECT_EQ(mn.singleHill, 5);
  // The spinner's right arrow key moves to the next hill, which the pick takes at once.
  mn.elem->SetFocus(0);
  // The key moves the spinner, and the new hill is checked after one more frame without a key.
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
  // On leaving, a summer hill forces c3 to 1.0. A winter hill turns the extremes 0.0 and 1.0 into
  // 0.5 and keeps a share between them, such as 0.7. Standard wax is given only where no amount is
  // set: 10 of summer kind 9, or 5 each of winter kinds 9 and 19.
  const Case cases[] = {
      {"summer hill, no wax", 27, 0.3f, 0.0f, 1.0f, {10.0f, 0.0f, 0.0f}},
      {"summer hill, own wax", 39, 0.3f, 2.0f, 1.0f, {0.0f, 0.0f, 0.0f}},
      {"winter hill from a summer one", 40, 1.0f, 0.0f, 0.5f, {0.0f, 5.0f, 5.0f}},
      {"winter hill, no snow", 3, 0.0f, 1.5f, 0.5f, {0.0f, 0.0f, 0.0f}},
      {"winter hill, a set share", 3, 0.7f, 0.0f, 0.7f, {0.0f, 5.0f, 5.0f}},
  };
  for (const Case& c : cases) {
    sJumper& j = mn.singleJumper;
    // Both seasons' amounts are cleared, since singleJumper is shared by the cases: the 10.0 given
    // in the first would otherwise pass for own wax in the second.
    for (sInt i = 0; i < 20; i++) j.SetFloat(ATTR_HISTORY49, 0.0f, i);
    for (sInt i = 0; i < 10; i++) j.SetFloat(ATTR_HISTORY51, 0.0f, i);
    // The amount goes to the season of the hill being left.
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

// With no own jumpers the valid indexes end at sDEFAULT_HUMAN_COUNT - 1. The first index past them
// must come back as 0, not as the last jumper.
TEST_F(Hub, TheHubWrapsAStaleJumperIndexAndOffersItsEntries) {
  sMenu& mn = *menu;
  mn.singleJumperIndex = sDEFAULT_HUMAN_COUNT;  // no own jumpers: one past the default humans
  Show(5);
  EXPECT_EQ(mn.singleJumperIndex, 0);
  EXPECT_EQ(mn.elem->previewJumper, nullptr);  // asked for and drawn by the frame
  // Keyboard: down to the jumper entry, Enter.
  mn.elem->keyMode = 1, mn.elem->mouseMode = 0;
  // The focus is put on entry 0 first, so that the two Down presses start from a known place and
  // Enter opens screen 17.
  mn.elem->SetFocus(0);
  Frame({sKEY_DOWN}, 200);  // past the key repeat
  Frame({sKEY_DOWN}, 200);
  Frame({sKEY_ENTER}, 200);
  EXPECT_EQ(mn.nextScreen, 17);
}

// Runs a summer and a winter hill through entering the screen and one more frame, to separate what
// the draw changes from what later frames must leave alone.
TEST_F(Hub, TheWeatherScreenDrawsFreshWeatherOnceAndASummerHillKeepsItsTrackDry) {
  sMenu& mn = *menu;
  for (sInt hill : {27, 3}) {
    mn.singleHill = hill;
    // c1 and c2 start at zero so that a draw shows up in them, and c3 starts at 0.25 so that the
    // 1.0 of the summer hill must have been set by the screen.
    mn.singleConditions = {0.1f, 0.0f, 0.0f, 0.25f, 0.0f, -10.0f};
    mn.singleRandomize = 1;
    Show(18);
    // The request is used up by the visit; left at 1, it would ask for new weather again.
    EXPECT_EQ(mn.singleRandomize, 0);
    const sConditions drawn = mn.singleConditions;
    // Either value is enough, so a draw that gives zero for one of them still passes.
    EXPECT_TRUE(drawn.c1 != 0.0f || drawn.c2 != 0.0f) << hill;
    if (hill == 27) {
      EXPECT_EQ(drawn.c3, 1.0f);
    }
    Frame();
    EXPECT_EQ(mn.singleConditions.c1, drawn.c1);  // drawn once
    EXPECT_EQ(mn.singleConditions.c5, drawn.c5);  // the summer slider writes back only a change
  }
}

// The result counts the steps the value really moves, signed by direction, and the budget is
// changed through the pointer by the same number.
TEST(BudgetedSlider, StepsArePaidFromTheBudgetAndNeverTakeItOutsideItsRange) {
  struct Case {
    const char* what;
    sF32 from, to, step;
    sInt budget, max;
    sBool inverse;
    sInt steps, budgetAfter;
  };
  // Forward moves cost and backward moves refund; inverse swaps the two. From 10 to 12 in halves
  // asks for 4 steps, but a budget of 3 pays for 3. From 10 back to 5 would refund 5, but 8 of 10
  // leaves room for 2, so the move stops after 2 steps. Inverse, 70 to 71 asks for 2 steps and
  // gets 1, because 9 of 10 has room for one point.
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
    // A copy, because the call writes the new budget back.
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
  // The record name goes by letters, not by width: 11 + 1 + 25 = 37 is too long, so the first name
  // shrinks to an initial. The result still has 28 letters and is not shortened further.
  sChar16 record[sRECORD_NAME];
  j.SetName(u"Maximiliane", u"Oberhollenzer-Weissenbach");
  sMenuRecordName(record, j);
  EXPECT_EQ(Narrow(record), "M. Oberhollenzer-Weissenbach");
}

}  // namespace

namespace {

// Each case passes the same limits, 120 points and a window of 100 to 110 m, and the kind picks
// which one counts: 0 the points, 1 the distance, 2 the flag.
TEST(TrainingTask, TheTaskIsJudgedOnTheTruncatedPointsAndDistancesOfTheJump) {
  struct Case {
    const char* what;
    sInt kind;
    sF32 distance, total;
    sU8 noRecord, flag;
    sInt outcome;
  };
  // Outcome 1 is done; 2, 3 and 4 are the failures of kinds 0, 1 and 2; 5 is a jump with NoRecord
  // set, which comes before the task itself: 500 points and a set flag do not help it. Values just
  // under a lower limit, 99.9 m or 119.9 points, are not rounded up to it.
  const Case cases[] = {
      {"window 100-110: 110.4 m is inside", 1, 110.4f, 0, 0, 0, 1},
      {"110.5 m rounds out of it", 1, 110.5f, 0, 0, 0, 3},
      {"99.9 m is short", 1, 99.9f, 0, 0, 0, 3},
      {"100.0 m is inside", 1, 100.0f, 0, 0, 0, 1},
      {"119.9 points are not 120", 0, 0, 119.9f, 0, 0, 2},
      {"120 points", 0, 0, 120.0f, 0, 0, 1},
      {"telemark done", 2, 0, 0, 0, 1, 1},
      {"telemark missed", 2, 0, 0, 0, 0, 4},
      {"a jump that does not count", 0, 0, 500.0f, 1, 1, 5},
  };
  for (const Case& c : cases) {
    sJumperRound r;
    r.Distance = c.distance;
    r.Total = c.total;
    r.NoRecord = c.noRecord;
    EXPECT_EQ(sJudgeTrainingTask(r, c.kind, 120, 100.0f, 110.0f, c.flag), c.outcome) << c.what;
  }
}

// Sets up a running career league with one career jumper and the separate weatherJumper that jumps
// in his place. They have different career blocks, 16 and 17, so a test can tell a copied jumper
// from a swapped block.
struct Training : lark_test::MenuScreens {
  void SetUp() override {
    MenuScreens::SetUp();
    sMenu& mn = *menu;
    StartCareerLeague();
    sJumper& j = mn.careerJumpers[0];
    j.SetDefaults();
    j.Career = &mn.careerBlocks[16];
    j.SetByte(ATTR_CAREER, 1);
    j.SetName(u"Ola", u"Brekke");
    j.SetInt(ATTR_WAX_TECHNICIAN, -1);
    mn.weatherJumper.SetDefaults();
    mn.weatherJumper.Career = &mn.careerBlocks[17];
  }
  void TearDown() override {
    // The league started in SetUp is freed while the menu of the base fixture still exists.
    sLeagueOf(0)->Free();
    MenuScreens::TearDown();
  }
};

// Runs screen 69's tick once per source of the form: the prepared wax, the technician, or the form
// already stored today.
TEST_F(Training, TheTrainingJumpStartsOnTheNextLeagueDaysHillWithTheFormOfTheWaxOrOfTheTechnician) {
  sMenu& mn = *menu;
  // The call returns the day's hill and also leaves the day in nextLeagueDay, which the check
  // below reads.
  const sInt hill = mn.FindNextLeagueDay(nullptr);
  // Stops the test on a negative result, since the hill indexes the name and record tables further
  // down.
  ASSERT_GE(hill, 0);
  EXPECT_EQ(hill, sLeagueOf(0)->GetDayHill(mn.nextLeagueDay));
  struct Case {
    const char* what;
    sInt technician;
    sU8 waxedToday;
    sF32 stored;
    sF32 form;  // < 0: the single event's wax rated for the day
  };
  const Case cases[] = {
      {"no technician: the prepared wax", -1, 0, 0.5f, -1.0f},
      {"technician 3 with full accuracy", 3, 0, 0.5f, 0.9f},
      {"waxed today: the stored form", 3, 1, 0.5f, 0.5f},
  };
  // At accuracy 100 the form is expected to be exactly power / 100, so 90 gives the 0.9 of the
  // technician's case.
  mn.waxManTable[7].power = 90;
  mn.waxManTable[7].accurracy = 100;
  for (const Case& c : cases) {
    sJumper& active = mn.careerJumpers[0];
    active.SetInt(ATTR_WAX_TECHNICIAN, c.technician);
    active.SetByte(ATTR_DAY_FLAG27, c.waxedToday);
    active.SetFloat(ATTR_FORM, c.stored);
    mn.jumpTaskHill = hill;
    mn.jumpTaskRounds = 2;
    mn.weatherConditions = {0.2f, 3.0f, 1.0f, 0.4f, 0.6f, -5.0f};
    sTheMain.flowRequest = -1;
    mn.currentScreen = 69;
    (mn.*sMenu::screenTable[69].tick)();
    const sCompetitionSetup& s = mn.setup;
    EXPECT_EQ(s.type, SETUP_TRAINING) << c.what;
    EXPECT_EQ(s.hill, hill) << c.what;
    EXPECT_EQ(s.hillName, sHillNames[hill]) << c.what;
    EXPECT_EQ(s.word4, 2) << c.what;
    // Wind is stored as c1 / 6 and temperature as (c5 + 20) / 30, so 3.0 and -5.0 both become 0.5.
    EXPECT_FLOAT_EQ(s.conditions[1], 0.5f) << c.what;
    EXPECT_FLOAT_EQ(s.conditions[5], 0.5f) << c.what;
    // The records come from the competition tables, not from the single event's.
    EXPECT_EQ(s.distanceRecord.distance, Best(save.compDistanceRecords[hill])->Result.Distance) << c.what;
    EXPECT_EQ(s.pointsRecord.total, Best(save.compPointsRecords[hill])->Result.Total) << c.what;
    EXPECT_EQ(s.starters[0], &mn.weatherJumper) << c.what;
    EXPECT_EQ(mn.weatherJumper.Career, &mn.careerBlocks[17]) << c.what;  // its own block kept
    EXPECT_EQ(Narrow(mn.weatherJumper.LastName), "Brekke") << c.what;
    // A negative form stands for the rating, which is worked out here after the tick.
    const sF32 expected = c.form >= 0.0f ? c.form : mn.RateSingleJumper();
    EXPECT_FLOAT_EQ(mn.weatherJumper.GetFloat(ATTR_FORM), expected) << c.what;
    EXPECT_EQ(mn.trainingJumpDone, 1) << c.what;
    EXPECT_EQ(mn.currentScreen, 0) << c.what;
    EXPECT_EQ(mn.nextScreen, 68) << c.what;
    EXPECT_EQ(mn.returnScreen, 69) << c.what;
    EXPECT_EQ(sTheMain.flowRequest, FLOW_GAME) << c.what;
  }
}

// Each case arms the return from a jump by hand, enters screen 68 and then closes its message.
TEST_F(Training, BackFromTheJumpTheTaskGivesItsMessageItsBonusAndTheDaysMark) {
  sMenu& mn = *menu;
  struct Case {
    const char* what;
    sU8 bonusTask, flag;
    sF32 total;
    sInt subState, dayValue, bonus;
  };
  // The target is 120 points, so 130 passes and 100 fails. Only the ordinary task that is done
  // pays the bonus of 40 and marks the day with 2; a failure or a bonus task marks it with 1. The
  // sub-state tells the four messages apart.
  const Case cases[] = {
      {"done", 0, 0, 130.0f, 1, 2, 40},
      {"too few points", 0, 0, 100.0f, 2, 1, 0},
      {"bonus task done", 1, 0, 130.0f, 6, 1, 0},
      {"bonus task failed", 1, 0, 100.0f, 4, 1, 0},
  };
  for (const Case& c : cases) {
    mn.trainingJumpDone = 1;
    mn.trainingDayFresh = 1;
    mn.trainingBonus = 0;
    mn.jumpTaskKind = 0;
    mn.jumpTaskPoints = 120;
    mn.jumpTaskBonus = c.bonusTask;
    mn.jumpTaskFlag = c.flag;
    // The result is read from round 1, which is reset so that nothing from the case before is left
    // in it.
    mn.weatherJumper.Rounds[1] = sJumperRound();
    mn.weatherJumper.Rounds[1].Total = c.total;
    Show(68);
    EXPECT_EQ(mn.screenSubState, c.subState) << c.what;
    EXPECT_EQ(mn.careerJumpers[0].GetInt(ATTR_DAY_VALUE20), c.dayValue) << c.what;
    EXPECT_EQ(mn.trainingBonus, c.bonus) << c.what;
    EXPECT_EQ(mn.trainingJumpDone, 0) << c.what;
    EXPECT_EQ(mn.trainingDayFresh, 0) << c.what;
    // The message is open; OK closes it and goes on to the training.
    EXPECT_EQ(mn.elem->dialogOpen, 1) << c.what;
    // Enter presses OK, and the further frame lets the closed dialog take effect before the
    // sub-state is checked.
    Frame({sKEY_ENTER}, 200);
    Frame();
    EXPECT_EQ(mn.screenSubState, 0) << c.what;
    EXPECT_EQ(mn.nextScreen, 59) << c.what;
  }
}

}  // namespace

namespace {

// Finds a real competition day, then changes the kind of its cup and the jumper's nation to reach
// both answers.
TEST_F(Training, ANationWithoutATeamIsNotQualifiedForADayWhoseCupIsATeamCup) {
  sMenu& mn = *menu;
  sLEAGUE* league = sLeagueOf(0);
  sInt day = -1, cup = -1;
  // Stops at the first day on which a cup has a competition; a negative CompetitionOnDay means
  // none, and cup stays -1 if nothing is found.
  for (sInt d = 0; d < league->dayCount && cup < 0; d++)
    for (sInt c = 0; c < league->cupCount && cup < 0; c++)
      if (league->cups[c]->CompetitionOnDay(d) >= 0) day = d, cup = c;
  ASSERT_GE(cup, 0);
  const sInt kind = league->cups[cup]->kind;
  struct Case {
    sInt nation, cupKind;
    sBool qualified;
  };
  // Nation 5 fails for a team cup but passes for kind 0, so the refusal depends on nation and cup
  // together.
  const Case cases[] = {{5, sCUP_TEAM, false}, {2, sCUP_TEAM, true}, {11, sCUP_TEAM, true}, {5, 0, true}};
  for (const Case& c : cases) {
    league->cups[cup]->kind = c.cupKind;
    mn.careerJumpers[0].SetInt(ATTR_NATION, c.nation);
    EXPECT_EQ(mn.CheckEligibility(day), c.qualified) << c.nation << " " << c.cupKind;
    // The call also writes its answer to the jumper, so this has to be read after it.
    EXPECT_EQ(mn.careerJumpers[0].GetByte(ATTR_QUALIFIED), c.qualified ? 1 : 0);
  }
  // Puts back the league's own cup kind; the loop's checks do not end the test early, so this line
  // is reached.
  league->cups[cup]->kind = kind;
}

}  // namespace
