// The budgeted attribute pages with the data set's toolkit (lark_test::DataSetDir), moved with the mouse as a
// player drags their sliders: what each step costs and returns, the caps, and the lower limits of the career.
#include <gtest/gtest.h>

#include "game/ligasys.hpp"
#include "game/skijumper/look.hpp"
#include "tests/game/menu/drawn_log.hpp"
#include "tests/game/menu/screen_fixture.hpp"

namespace {

using Pages = lark_test::MenuScreens;

// The x of a slider's track at x0 for a value of a range.
sF32 TrackX(sF32 x0, sF32 value, sF32 min, sF32 max) { return x0 + 8.0f + 240.0f * (value - min) / (max - min); }

// The steps run on one jumper and one budget, so each drag starts from what the one before left
// behind. A slider step is a hundredth of its range: 1 for power, 0.5 kg for weight, 0.6 for
// height.
TEST_F(Pages, ThePhysiquePageChargesAPointAStepOfPowerAndHalfAPointAStepOfWeightOrHeight) {
  sMenu& mn = *menu;
  sJumper& j = mn.editJumper;
  j.SetDefaults();
  j.SetFloat(ATTR_JUMP_POWER, 20.0f);
  j.SetFloat(ATTR_WEIGHT, 80.0f);
  j.SetFloat(ATTR_HEIGHT, 175.0f);
  sBudgetRecord record;
  record.physiquePoints = 20.0f, record.physiqueCap = 50.0f;
  // Captures by reference, so every frame drawn during a drag edits the same jumper and takes from
  // the same record.
  auto page = [&] { mn.DrawPhysiquePage(j, record); };
  // At least two frames are drawn, then more until the page has faded in. The limit of 40 keeps a
  // fade that never ends from hanging the test.
  for (int i = 0; i < 40 && (i < 2 || mn.elem->fading); i++) FrameOf(page);
  // Slider tracks at y + 46 below their labels: power 254, weight 414, height 494.
  struct Step {
    const char* what;
    sInt attr;
    // y is the top of the slider's track, and to is the value the mouse is dragged to.
    sF32 y, min, max, to;
    // The attribute and the remaining budget expected after the drag.
    sF32 value, points;
  };
  const Step steps[] = {
      {"power +5 costs five points", ATTR_JUMP_POWER, 300, 0, 100, 25.0f, 25.0f, 15.0f},
      {"a kilogram lighter costs one more", ATTR_WEIGHT, 460, 50, 100, 79.0f, 79.0f, 14.0f},
      {"heavier again returns it", ATTR_WEIGHT, 460, 50, 100, 80.0f, 80.0f, 15.0f},
      {"power back below the start returns points up to the cap", ATTR_JUMP_POWER, 300, 0, 100, 0.0f, 0.0f, 40.0f},
  };
  for (const Step& s : steps) {
    // Power 25 of 0 to 100 gives x = 330 + 8 + 240 * 0.25 = 398. The 4 added to y puts the pointer
    // inside the track instead of on its edge.
    DragTo(TrackX(330, s.to, s.min, s.max), s.y + 4.0f, page);
    EXPECT_NEAR(j.GetFloat(s.attr), s.value, 0.01f) << s.what;
    // The budget runs 20, 15, 14, 15, 40: the last drag takes power from 25 to 0 and returns 25
    // points.
    EXPECT_FLOAT_EQ(record.physiquePoints, s.points) << s.what;
  }
  // Never beyond the cap: 20 kg heavier would return 20 points; only the ten steps up to the cap of 50 are
  // taken, worth half a point each.
  DragTo(TrackX(330, 99.0f, 50, 100), 464, page);
  // Ten steps of 0.5 kg from 80 kg end at 85 kg, well short of the 99 kg dragged to.
  EXPECT_NEAR(j.GetFloat(ATTR_WEIGHT), 85.0f, 0.01f);
  EXPECT_FLOAT_EQ(record.physiquePoints, 45.0f);
  // Height 175 -> 178 is five steps of 0.6: 2.5 points, the shown budget 42.5 + 0.4 truncated.
  DragTo(TrackX(330, 178.0f, 160, 220), 544, page);
  EXPECT_NEAR(j.GetFloat(ATTR_HEIGHT), 178.0f, 0.01f);
  EXPECT_FLOAT_EQ(record.physiquePoints, 42.5f);
  // 42.5 + 0.4 = 42.9, which the cast cuts to 42, so a half point left over is not shown as a
  // whole one.
  EXPECT_EQ(sInt(record.physiquePoints + 0.4f), 42);
}

// Here a step of 1 costs one whole point and the budget is an integer. A lower limit of 40 stands
// for the career, a limit of 0 for the fun mode.
TEST_F(Pages, TheSkillPageKeepsTheCareersSkillsAboveTheirEntryValuesAndTheBudgetWithinItsCap) {
  sMenu& mn = *menu;
  sJumper& j = mn.editJumper;
  struct Case {
    const char* what;
    sF32 before;  // the lower limit of the flight skill
    sInt points, cap;
    sF32 to;
    sF32 skill;
    // Follows from the skill reached: 40 up to 45 uses all 5 points, 40 down to 30 makes 5 into
    // 15, and from 95 points only 5 fit under the cap, so the skill stops at 35.
    sInt pointsAfter;
  };
  const Case cases[] = {
      {"career: not below the entry value", 40.0f, 5, 100, 10.0f, 40.0f, 5},
      {"career: up as far as the points go", 40.0f, 5, 100, 60.0f, 45.0f, 0},
      {"fun mode: down to 0 returns points", 0.0f, 5, 100, 30.0f, 30.0f, 15},
      {"fun mode: never above the cap", 0.0f, 95, 100, 0.0f, 35.0f, 100},
  };
  for (const Case& c : cases) {
    // Each case starts afresh at skill 40, unlike the physique steps, which build on each other.
    j.SetDefaults();
    j.SetFloat(ATTR_SKILL5, 40.0f);
    for (sF32& b : mn.skillsBefore) b = 0.0f;
    // Entry 0 is the lower limit that belongs to ATTR_SKILL5, the skill dragged below.
    mn.skillsBefore[0] = c.before;
    // A copy, because the page writes the remaining points back through the pointer while the
    // table of cases is const.
    sInt points = c.points;
    auto page = [&] { mn.DrawSkillPage(j, &points, 0, c.cap); };
    for (int i = 0; i < 40 && (i < 2 || mn.elem->fading); i++) FrameOf(page);
    DragTo(TrackX(330, c.to, 0, 100), 304, page);  // the flight skill's track at 254 + 46
    EXPECT_NEAR(j.GetFloat(ATTR_SKILL5), c.skill, 0.01f) << c.what;
    EXPECT_EQ(points, c.pointsAfter) << c.what;
  }
}

TEST_F(Pages, TheNationPageSaysWhichNationsFieldNoTeamAndItsSpinnerMovesTheNation) {
  sMenu& mn = *menu;
  sJumper& j = mn.editJumper;
  j.SetDefaults();
  j.SetInt(ATTR_FACE, 0);
  mn.elem->keyMode = 1, mn.elem->mouseMode = 0;
  const std::u16string noTeam(sGetText(720));
  for (sInt nation = 1; nation <= 17; nation++) {
    j.SetInt(ATTR_NATION, nation);
    // A new log for each nation, so that a text drawn for the previous nation cannot be found by
    // mistake.
    lark_test::DrawnLog log;
    FrameOf([&] { mn.DrawNationPage(j, true); });
    const bool team = nation == 1 || nation == 2 || nation == 3 || nation == 4 || nation == 6 || nation == 8 ||
                      nation == 10 || nation == 11;
    // Checks both directions: the notice has to appear for a nation without a team and has to be
    // absent for one of the eight that have one.
    EXPECT_EQ(log.Text(noTeam) != nullptr, !team) << "nation " << nation;
    // Drawing alone, without input, must leave the nation as it was.
    EXPECT_EQ(j.GetInt(ATTR_NATION), nation);
  }
  // The nation's spinner is the page's third widget (face, nation) after the card: Right moves 17 on to 1.
  auto page = [&] { mn.DrawNationPage(j, true); };
  // The loop above left the nation at 17, the last one, which is what makes the wrap to 1 visible
  // below.
  for (int i = 0; i < 40 && (i < 2 || mn.elem->fading); i++) FrameOf(page);
  mn.elem->SetFocus(1);
  sTheMain.OnKey(sKEY_RIGHT);
  FrameOf(page);
  EXPECT_EQ(j.GetInt(ATTR_NATION), 1);
}

TEST_F(Pages, AFaceWhoseChallengeIsNotDoneShowsNoJumperOnTheNationPagesCard) {
  sMenu& mn = *menu;
  sSkiJumper* look = mn.elem->previewModel;
  ASSERT_NE(look, nullptr);
  // The cases overwrite the item of face 1, so the model needs at least two faces. The assertion
  // ends the test before the index could run past them.
  ASSERT_GE(look->ItemCount[sSHOP_FACE], 2);
  sJumper& j = mn.editJumper;
  j.SetDefaults();
  j.SetInt(ATTR_FACE, 1);
  struct Case {
    const char* what;
    sInt challenge;
    sU8 done;
    bool shown;
  } cases[] = {{"no challenge", 0, 0, true},  {"challenge 3 done", 3, 1, true}, {"challenge 3 not done", 3, 0, false},
               {"a negative challenge", -1, 1, false}, {"beyond the challenges", 24, 1, false}};
  for (const Case& c : cases) {
    look->Items[sSHOP_FACE][1].Challenge = c.challenge;
    // Only flag 3 is ever written. In the last two cases it is set although the challenge number
    // is -1 or 24, so a face that counted as available there would show that the range is not
    // checked.
    save.challenges[3] = c.done;
    EXPECT_EQ(mn.FaceAvailable(j), c.shown) << c.what;
    // Cleared first, so that finding the jumper here afterwards proves that this very call put him
    // on the card.
    mn.elem->previewJumper = nullptr;
    // The card is drawn on its own and not through FrameOf, so the font batch has to be opened and
    // closed by hand around it.
    sMainBeginFonts();
    mn.DrawJumperCard(&j, 2, false, true);
    sMainEndFrameBatches();
    EXPECT_EQ(mn.elem->previewJumper == &j, c.shown) << c.what;
    mn.elem->previewJumper = nullptr;
  }
}

TEST_F(Pages, ThePodiumFindsTheBestHumanAndListsTheFirstThree) {
  sMenu& mn = *menu;
  static sJumper jumpers[sCUP_STARTERS];
  static sJumperCareer careers[sCUP_STARTERS];
  static sRatingEntry entries[sCUP_STARTERS];
  static sCUP cup{};
  for (sInt i = 0; i < sCUP_STARTERS; i++) {
    jumpers[i].SetDefaults();
    jumpers[i].Career = &careers[i];
    jumpers[i].SetName(u"Computer", u"Jumper");
    jumpers[i].SetInt(ATTR_NATION, 1 + i % 17);
    // Entry i holds jumper i and the cup lists the entries in the same order, so a jumper's index
    // is also his place, counted from 0.
    entries[i].jumper = &jumpers[i];
    cup.entries[i] = &entries[i];
  }
  // Each team takes the next four entries: team 0 has jumpers 0 to 3, team 1 has 4 to 7, team 2
  // has 8 to 11.
  for (sInt t = 0; t < sTEAM_COUNT; t++)
    for (sInt m = 0; m < sTEAM_MEMBERS; m++) sTeamStandings[t].members[m] = &entries[t * sTEAM_MEMBERS + m];
  struct Case {
    const char* what;
    // human is the index of the jumper marked as human, or -1 for none.
    sInt kind, human, type;
    sU8 done;
    sInt place;
  } cases[] = {
      {"a single cup, the human fourth", sCUP_SEASON, 3, SETUP_SINGLE, 0, 3},
      {"a single cup, the human first", sCUP_SEASON, 0, SETUP_SINGLE, 0, 0},
      {"a team cup won by the human's team", sCUP_TEAM, 2, SETUP_SINGLE, 0, 0},
      {"a team cup, the human in the third team", sCUP_TEAM, 9, SETUP_SINGLE, 0, 2},
      {"network: a human who is done does not count", sCUP_SEASON, 1, SETUP_NETWORK, 1, -1},
      {"network: one who is not done does", sCUP_SEASON, 1, SETUP_NETWORK, 0, 1},
      {"no human", sCUP_SEASON, -1, SETUP_SINGLE, 0, -1},
  };
  for (const Case& c : cases) {
    // Both flags are cleared on all jumpers, or the human of the previous case would still count.
    for (sJumper& j : jumpers) j.SetByte(ATTR_CAREER, 0), j.SetByte(ATTR_DONE, 0);
    if (c.human >= 0) jumpers[c.human].SetByte(ATTR_CAREER, 1), jumpers[c.human].SetByte(ATTR_DONE, c.done);
    cup.kind = c.kind;
    mn.setup.type = c.type;
    // In a team cup the place is the team's: jumper 9 is in team 9 / 4 = 2. Without a human who
    // counts, the result is -1.
    EXPECT_EQ(mn.BestHumanPlace(cup), c.place) << c.what;
  }
  // The lines: a team cup by the nation of each team's fourth member, the human's team in the dark colour.
  mn.setup.type = SETUP_SINGLE;
  for (sJumper& j : jumpers) j.SetByte(ATTR_CAREER, 0);
  jumpers[7].SetByte(ATTR_CAREER, 1);  // the fourth member of team 1
  cup.kind = sCUP_TEAM;
  auto podium = [&] { mn.DrawTeamTable(&cup); };
  for (int i = 0; i < 40 && (i < 2 || mn.elem->fading); i++) FrameOf(podium);
  // The log starts only after the fade has ended, so it holds one finished frame.
  lark_test::DrawnLog log;
  FrameOf(podium);
  for (sInt t = 0; t < 3; t++) {
    // Jumpers 3, 7 and 11 have the nations 4, 8 and 12, so the three lines name different nations
    // and cannot be confused.
    const sInt nation = jumpers[t * sTEAM_MEMBERS + 3].GetInt(ATTR_NATION);
    const std::u16string line = std::u16string(t == 0 ? u"1: " : t == 1 ? u"2: " : u"3: ") + sGetText(784 + nation);
    const lark_test::DrawnLog::Item* item = log.Text(line);
    ASSERT_NE(item, nullptr) << t;
    EXPECT_EQ(item->colour, t == 1 ? 0xAF333A55u : sMENU_WHITE) << t;
  }
  // The standings are global and outlive this test, so its entries are taken out again for the
  // tests that follow.
  for (sTeamRecord& r : sTeamStandings)
    for (sRatingEntry*& m : r.members) m = nullptr;
}

}  // namespace
