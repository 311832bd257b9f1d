// The shared panels with the data set's toolkit (lark_test::DataSetDir), driven as a player drives them: the
// roster editor's rules and its mouse and key paths, the league calendar's rows, dates and ticks, the hill
// record list's table, the text-entry box, the competition choice and the human results list.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/menu/panels.hpp"
#include "tests/game/menu/drawn_log.hpp"
#include "tests/game/menu/screen_fixture.hpp"

namespace {

using Panels = lark_test::MenuScreens;
using lark_test::DrawnLog;

void MakeJumper(sJumper& j, sInt id, sInt nation, const sChar16* first, const sChar16* last) {
  j.SetDefaults();
  j.SetName(first, last);
  j.SetInt(ATTR_ID, id);
  j.SetInt(ATTR_NATION, nation);
  j.SetInt(ATTR_AGE, 25);
  j.SetInt(ATTR_VALUE45, 2);
}

TEST(RosterRules, WhoMayJoinARoster) {
  struct Case {
    const char* what;
    sBool career, nationCareer;
    sInt league;
    std::vector<sInt> members;  // their nations
    sInt nation, age, tier;
    sInt title, text, text2;  // -1: accepted
  };
  const Case cases[] = {
      {"four of a nation refuse a fifth of it", false, false, 0, {2, 2, 2, 2}, 2, 25, 0, 43, 155, -1},
      {"four of a nation take one of another", false, false, 0, {2, 2, 2, 2}, 3, 25, 0, -1, -1, -1},
      {"career: older than 39", true, false, 0, {}, 1, 40, 2, 45, 88, -1},
      {"career: 39 joins", true, false, 0, {}, 1, 39, 2, -1, -1, -1},
      {"nation career: another nation", true, true, 0, {}, 6, 25, 2, 43, 89, -1},
      {"nation career: a fifth of the nation", true, true, 0, {5, 5, 5, 5}, 5, 25, 2, 43, 136, -1},
      {"nation career: a fourth of the nation", true, true, 0, {5, 5, 5}, 5, 25, 0, -1, -1, -1},
      {"advanced league: a beginner as first member", true, false, 1, {}, 1, 25, 0, 43, 109, 110},
      {"professional league: an advanced jumper first", true, false, 2, {}, 1, 25, 1, 43, 109, 111},
      {"professional league: a professional first", true, false, 2, {}, 1, 25, 2, -1, -1, -1},
      {"professional league: a beginner behind a member", true, false, 2, {3}, 1, 25, 0, -1, -1, -1},
      {"fun mode: no tier or age rules", false, false, 2, {}, 1, 60, 0, -1, -1, -1},
  };
  for (const Case& c : cases) {
    sUserJumpers roster;
    for (sInt n : c.members) {
      MakeJumper(roster.jumpers[roster.count], 10 + roster.count, n, u"A", u"B");
      roster.count++;
    }
    sJumper j;
    MakeJumper(j, 99, c.nation, u"C", u"D");
    j.SetInt(ATTR_AGE, c.age);
    j.SetInt(ATTR_VALUE45, c.tier);
    sRosterRules rules;
    rules.career = c.career, rules.nationCareer = c.nationCareer, rules.nation = 5, rules.leagueIndex = c.league;
    sInt message[3];
    EXPECT_EQ(sMenuRosterRefusal(roster, j, rules, message), c.title >= 0) << c.what;
    EXPECT_EQ(message[0], c.title) << c.what;
    EXPECT_EQ(message[1], c.text) << c.what;
    EXPECT_EQ(message[2], c.text2) << c.what;
  }
}

struct Roster : Panels {
  sUserJumpers roster;
  sJumper* own = nullptr;
  void SetUp() override {
    Panels::SetUp();
    save.userJumpers.count = 3;
    own = save.userJumpers.jumpers;
    MakeJumper(own[0], 1, 2, u"Ola", u"Berg");
    MakeJumper(own[1], 2, 3, u"Kari", u"Dahl");
    MakeJumper(own[2], 3, 4, u"Per", u"Lund");
    menu->currentScreen = menu->nextScreen = 23;
  }
  void Draw(sBool career = false) { FrameOf([&] { menu->DrawJumperPanel(roster, career); }, 200); }
  void Settle() {
    for (int i = 0; i < 40 && (i < 2 || menu->elem->fading); i++) Draw();
  }
  // The mouse over a point, then a click there.
  void Click(sF32 x, sF32 y) {
    sTheMain.cursorX = x, sTheMain.cursorY = y;
    Draw();
    sTheMain.mouseClicked = 1;
    Draw();
  }
  static sF32 RowY(sInt row) { return 140.0f + 23.0f * sF32(row) + 11.0f; }
};

TEST_F(Roster, TheMouseMakesTheRowsListActiveAndItsArrowButtonsAddRemoveAndShow) {
  sMenu& mn = *menu;
  ASSERT_EQ(mn.elem->xScale, 1.0f);
  mn.elem->mouseMode = 1, mn.elem->keyMode = 0;
  Settle();
  // Left list: three own jumpers, then the five default humans.
  sTheMain.cursorX = 200, sTheMain.cursorY = RowY(2);
  DrawnLog log;
  Draw();
  EXPECT_TRUE(mn.rosterLeftActive && !mn.rosterRightActive);
  EXPECT_EQ(mn.rosterCursor, 2);
  EXPECT_NE(log.Text(u"Per Lund"), nullptr);
  EXPECT_NE(log.Text(u"Anna Lindqvist"), nullptr);
  EXPECT_EQ(log.Sprites(405, 375).size(), 1u) << "the add button on the cursor's row";
  EXPECT_TRUE(log.Sprites(407).empty()) << "no remove button without a roster row";
  // Add (405 at x 375): the third own jumper joins and leaves the left list.
  Click(391, RowY(2));
  ASSERT_EQ(roster.count, 1);
  EXPECT_EQ(roster.jumpers[0].GetInt(ATTR_ID), 3);
  sTheMain.cursorX = 200, sTheMain.cursorY = RowY(2);
  log.Clear();
  Draw();
  EXPECT_EQ(log.Text(u"Per Lund")->x0, 434.0f + 10.0f) << "drawn only in the roster";
  const std::vector<std::u16string> texts = log.Texts();
  EXPECT_EQ(std::count(texts.begin(), texts.end(), u"Per Lund"), 1);
  // Show (403 at x 24) the left row under the cursor: the first default human now.
  Click(40, RowY(2));
  EXPECT_EQ(mn.nextScreen, 109);
  EXPECT_EQ(mn.returnScreen2, 23);
  EXPECT_EQ(mn.rosterDetailJumper, &mn.defaultHumans[0]);
  EXPECT_EQ(mn.participantPick, 3);
  // A roster row under the mouse makes the roster active; remove (407 at x 393).
  mn.nextScreen = 23;
  sTheMain.cursorX = 600, sTheMain.cursorY = RowY(0);
  Draw();
  EXPECT_TRUE(mn.rosterRightActive && !mn.rosterLeftActive);
  Click(409, RowY(0));
  EXPECT_EQ(roster.count, 0);
}

TEST_F(Roster, KeysAddTheLeftRowRemoveTheRosterRowAndARefusalIsSaidAndChangesNothing) {
  sMenu& mn = *menu;
  mn.elem->keyMode = 1, mn.elem->mouseMode = 0;
  Settle();
  auto key = [&](sU32 k) {
    sTheMain.OnKey(k);
    Draw();
  };
  key(sKEY_RIGHT);  // adds the first row, Ola
  key(sKEY_RIGHT);  // and the next first row, Kari
  ASSERT_EQ(roster.count, 2);
  EXPECT_EQ(roster.jumpers[1].GetInt(ATTR_ID), 2);
  key(sKEY_DOWN);
  EXPECT_EQ(mn.rosterCursor, 1);
  key(sKEY_LEFT);  // removes roster row 1, Kari
  ASSERT_EQ(roster.count, 1);
  EXPECT_EQ(roster.jumpers[0].GetInt(ATTR_ID), 1);
  key(sKEY_UP);
  key(sKEY_F1 + 1);  // shows the roster row under the cursor
  EXPECT_EQ(mn.nextScreen, 109);
  EXPECT_EQ(mn.rosterDetailJumper, &roster.jumpers[0]);
  mn.nextScreen = 23;
  key(sKEY_F1);  // shows the left row under the cursor: Kari is back at its top
  EXPECT_EQ(mn.nextScreen, 109);
  EXPECT_EQ(mn.rosterDetailJumper, &own[1]);
  EXPECT_EQ(mn.participantPick, 1);
  mn.nextScreen = 23;

  // Career: a jumper of 45 is refused with a message; OK closes it, the roster is as it was.
  own[1].SetInt(ATTR_AGE, 45);
  mn.rosterCursor = 0;
  FrameOf([&] { mn.DrawJumperPanel(roster, true); }, 200);
  sTheMain.OnKey(sKEY_RIGHT);
  FrameOf([&] { mn.DrawJumperPanel(roster, true); }, 200);
  EXPECT_EQ(roster.count, 1);
  EXPECT_EQ(mn.rosterMessage[1], 88);
  FrameOf([&] { mn.DrawJumperPanel(roster, true); }, 200);
  EXPECT_TRUE(mn.elem->dialogOpen);
  EXPECT_EQ(std::u16string(mn.elem->dialogTitle), u"Attention");
  sTheMain.OnKey(sKEY_ENTER);
  FrameOf([&] { mn.DrawJumperPanel(roster, true); }, 200);  // the toolkit's dialog takes the answer
  FrameOf([&] { mn.DrawJumperPanel(roster, true); }, 200);
  EXPECT_EQ(mn.rosterMessage[0], -1);
  EXPECT_FALSE(mn.elem->dialogOpen);
  EXPECT_EQ(roster.count, 1);
}

TEST_F(Roster, ThePadAddsAndRemovesOnAPressButNotOnItsHoldRepeat) {
  sMenu& mn = *menu;
  sMain& m = sTheMain;
  Settle();
  // A frame's pad state as the input poll leaves it: a press, or the press a held direction's repeat makes.
  auto pad = [&](sInt button, sBool repeat) {
    m.padHeld[button] = m.padPressed[button] = 1;
    m.padRepeatFired = repeat;
    Draw();
    m.padHeld[button] = m.padPressed[button] = 0;
    m.padRepeatFired = 0;
    Draw();
  };
  pad(5, false);  // right: add
  ASSERT_EQ(roster.count, 1);
  EXPECT_TRUE(mn.elem->padMode);
  pad(5, true);  // held: its repeat adds nothing
  EXPECT_EQ(roster.count, 1);
  pad(7, true);
  EXPECT_EQ(roster.count, 1);
  pad(7, false);  // left: remove
  EXPECT_EQ(roster.count, 0);
}

struct Calendar : Panels {
  void SetUp() override {
    Panels::SetUp();
    StartCareerLeague();  // league 0: 23 days, its fourth cup a team cup on days 18, 19, 21 and 22
    MakeJumper(menu->careerJumpers[0], 1, 5, u"Ola", u"Berg");  // nation 5 fields no team
    menu->careerLeague->currentDay = 16;
  }
  void TearDown() override {
    sLeagueOf(0)->Free();
    menu->careerLeague = nullptr;
    Panels::TearDown();
  }
  void Page() { FrameOf([&] { menu->DrawLeagueCalendar(14, 27); }, 200); }
};

TEST_F(Calendar, APageShowsItsDaysDatesAndCupsAndTicksOnlyTheDaysAhead) {
  sMenu& mn = *menu;
  mn.elem->mouseMode = 1, mn.elem->keyMode = 0;
  for (int i = 0; i < 40 && (i < 2 || mn.elem->fading); i++) Page();
  mn.calendarTicks[19] = 1;  // a team cup's day: refused, shown unticked
  mn.calendarTicks[20] = 1;
  DrawnLog log;
  Page();
  // Days 14-22 in rows 0-8 (the league has 23 days); day 18 is "05. Feb." in row 4.
  const DrawnLog::Item* date = log.Text(u"05. Feb.");
  ASSERT_NE(date, nullptr);
  EXPECT_EQ(date->x0, 380.0f);
  EXPECT_EQ(date->y0, 194.0f + 19.0f * 4);
  ASSERT_NE(log.Text(u"19. Jan."), nullptr);
  EXPECT_EQ(log.Text(u"19. Jan.")->y0, 194.0f);
  sInt dates = 0;
  for (const auto& i : log.items) dates += i.sprite < 0 && i.x0 == 380.0f;
  EXPECT_EQ(dates, 9) << "the page ends with the league's last day";
  EXPECT_NE(log.Text(u"Autumn Cup"), nullptr);
  // Toggles for days 17-22 only; day 19 unticked (not eligible), day 20 ticked.
  EXPECT_EQ(log.Sprites(387, 354).size() + log.Sprites(389, 354).size(), 6u);
  EXPECT_EQ(log.Sprites(387, 354, 194.0f + 19.0f * 5 + 1.0f).size(), 1u);
  EXPECT_EQ(log.Sprites(389, 354, 194.0f + 19.0f * 6 + 1.0f).size(), 1u);
  EXPECT_EQ(mn.careerJumpers[0].GetByte(ATTR_QUALIFIED), 0) << "the last day checked is a team cup's";
  // Day 18's marker in the team cup's colour.
  bool teamMarker = false;
  for (const auto& s : log.Sprites(4, -1.0f, 194.0f + 19.0f * 4 + 4.0f))
    if (s.x0 >= 601.0f && s.colour == sCalendarCupColours[3]) teamMarker = true;
  EXPECT_TRUE(teamMarker);
  // A click on day 21's toggle ticks it.
  sTheMain.cursorX = 362, sTheMain.cursorY = 194.0f + 19.0f * 7 + 9.0f;
  Page();
  sTheMain.mouseClicked = 1;
  Page();
  EXPECT_EQ(mn.calendarTicks[21], 1);
  EXPECT_EQ(mn.calendarTicks[17], 0);
}

TEST(CalendarDates, DaysBelowTenGetALeadingZeroAndTheMonthsName) {
  // No texts loaded: only the day part is checked here; the month names are checked on the page.
  struct Case {
    sInt date;
    const char16_t* start;
  } cases[] = {{503, u"05. "}, {1012, u"10. "}, {3101, u"31. "}, {101, u"01. "}};
  for (const Case& c : cases) {
    sChar16 out[64];
    sCalendarDate(out, 64, c.date);
    EXPECT_EQ(std::u16string(out), std::u16string(c.start)) << c.date;
  }
}

TEST_F(Panels, TheHillRecordListFillsTheSharedTableWithTheHillsRecordsUnderAHeaderRow) {
  sMenu& mn = *menu;
  // Position 3 shows hill 4 (order entry 4): its five distance records.
  mn.DrawHillRecordList(save.singleDistanceRecords, 3, 0, 0);
  sTable& t = *sMenuSharedTable();
  EXPECT_EQ(t.rows, 6);
  EXPECT_EQ(t.columns, 3);
  EXPECT_EQ(t.x, 330.0f);
  EXPECT_EQ(t.y, 358.0f);
  EXPECT_FLOAT_EQ(t.columnWidth[0], 211.0f);
  EXPECT_FLOAT_EQ(t.columnWidth[1], 105.5f);
  EXPECT_EQ(t.font, sTheMain.fonts[2]);
  t.Reset();
  // The toolkit's frame draws the filled table and leaves it reset for the next frame.
  FrameOf([&] {
    mn.DrawHillRecordList(save.singleDistanceRecords, 3, 0, 0);
    EXPECT_EQ(t.rows, 6);
  });
  EXPECT_EQ(t.rows, -1);
}

TEST_F(Panels, TheTextEntryBoxTypesIntoTheTextAndLeavesToTheConfirmOrCancelScreen) {
  sMenu& mn = *menu;
  mn.elem->keyMode = 1, mn.elem->mouseMode = 0;
  struct Case {
    const char* what;
    sU32 last;
    sInt next;
  } cases[] = {{"Escape cancels", sKEY_ESCAPE, 31}, {"Enter confirms", sKEY_ENTER, 30}};
  for (const Case& c : cases) {
    sChar16 text[32] = u"";
    mn.nextScreen = 84;
    auto box = [&] { mn.TextEntryBox(text, 30, 31); };
    for (int i = 0; i < 40 && (i < 2 || mn.elem->fading); i++) FrameOf(box, 200);
    EXPECT_EQ(mn.elem->arrowKeysTracked, 1) << c.what;
    for (sU32 k : {sU32('o'), sU32('l'), sU32('a')}) {
      sTheMain.OnKey(k);
      FrameOf(box, 200);
    }
    EXPECT_EQ(std::u16string(text), u"ola") << c.what;
    mn.elem->SetFocus(1);
    sTheMain.OnKey(c.last);
    FrameOf(box, 200);
    EXPECT_EQ(mn.nextScreen, c.next) << c.what;
    EXPECT_EQ(mn.elem->arrowKeysTracked, 0) << c.what;
  }
}

TEST_F(Panels, TheCompetitionChoiceShowsTheLeagueAndItsSpinnerChoosesAnother) {
  sMenu& mn = *menu;
  mn.elem->keyMode = 1, mn.elem->mouseMode = 0;
  struct Case {
    sF32 offset, y, top;
  } places[] = {{0, -1, 336}, {10, 200, 210}};
  for (const Case& p : places) {
    sInt league = 0;
    auto panel = [&] { mn.DrawCompetitionChoice(&league, p.offset, p.y); };
    for (int i = 0; i < 40 && (i < 2 || mn.elem->fading); i++) FrameOf(panel, 200);
    mn.elem->SetFocus(0);
    sTheMain.OnKey(sKEY_RIGHT);
    DrawnLog log;
    FrameOf(panel, 200);
    EXPECT_EQ(league, 1);
    log.Clear();
    FrameOf(panel, 200);
    const DrawnLog::Item* name = log.Text(std::u16string(sGetText(379)));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->y0, p.top + 26.0f);
    EXPECT_NE(log.Text(u"Level: Advanced"), nullptr);
    EXPECT_NE(log.TextWith(u"4 cups"), nullptr);
    EXPECT_EQ(log.Sprites(293, 340, p.top + 26.0f).size(), 1u);
  }
}

TEST_F(Panels, TheHumanResultsListOnlyTheCareerJumpersWithTheirPlaces) {
  sMenu& mn = *menu;
  static sCUP cup{};
  static sRatingEntry entries[sCUP_STARTERS];
  static sJumper jumpers[sCUP_STARTERS];
  static sJumperCareer careers[sCUP_STARTERS];
  for (sInt i = 0; i < sCUP_STARTERS; i++) {
    MakeJumper(jumpers[i], 100 + i, 1, u"Computer", u"Jumper");
    jumpers[i].Career = &careers[i];
    entries[i].jumper = &jumpers[i];
    cup.entries[i] = &entries[i];
  }
  jumpers[2].SetByte(ATTR_CAREER, 1);
  jumpers[2].SetName(u"Anna", u"Lindqvist");
  jumpers[39].SetByte(ATTR_CAREER, 1);
  jumpers[39].SetName(u"Bartholomew-Maximilian", u"Vanderstraaten-Oberhuber");
  cup.entries[50] = nullptr;  // a missing entry is passed over
  DrawnLog log;
  FrameOf([&] { mn.DrawHumanResults(&cup); });
  std::vector<std::u16string> places;
  for (const std::u16string& t : log.Texts())
    if (t.find(u": ") != std::u16string::npos) places.push_back(t);
  ASSERT_EQ(places.size(), 2u);
  EXPECT_EQ(places[0], u"3: Anna Lindqvist");
  EXPECT_EQ(places[1], u"40: B. Vanderstraaten-Oberhuber");
}

}  // namespace
