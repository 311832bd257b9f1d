// The jump start and the quick competition, entered through the menu's screen table.
#include <gtest/gtest.h>

#include <memory>

#include "game/ligasys.hpp"
#include "game/main.hpp"
#include "game/menu.hpp"
#include "game/menu/singleevent.hpp"

namespace {

// The handler is taken from the screen table, so the table's entry is tested too. A failed
// ASSERT_NE leaves only this helper, which avoids the call through a null handler, and the calling
// test goes on.
void Enter(sMenu& menu, sInt screen) {
  const sMenu::Handler enter = sMenu::screenTable[screen].enter;
  ASSERT_NE(enter, nullptr);
  (menu.*enter)();
}

TEST(SingleEventScreens, JumpStartHandsOneJumpOnHill23ToTheGame) {
  auto menu = std::make_unique<sMenu>();
  // The jumper is emptied first, so the form of 0.8 checked below must come from entering the
  // screen.
  menu->defaultHumans[2].Clear();
  // sTheMain is shared by the tests, so an old FLOW_GAME request is removed before it can satisfy
  // the check at the end.
  sTheMain.flowRequest = FLOW_NONE;
  Enter(*menu, 14);
  EXPECT_EQ(menu->setup.type, SETUP_SINGLE);
  EXPECT_EQ(menu->setup.hill, 23);
  EXPECT_EQ(menu->setup.startJump, 1);
  // The setup points at the menu's own jumper, not at a copy, so the menu has to outlive its use.
  EXPECT_EQ(menu->setup.starters[0], &menu->defaultHumans[2]);
  EXPECT_EQ(menu->starterCopy[0], &menu->defaultHumans[2]);
  EXPECT_EQ(menu->defaultHumans[2].GetFloat(ATTR_FORM), 0.8f);
  EXPECT_EQ(menu->currentScreen, 0);
  EXPECT_EQ(menu->nextScreen, 4);
  EXPECT_EQ(menu->returnScreen, 14);
  EXPECT_EQ(sTheMain.flowRequest, FLOW_GAME);
  EXPECT_EQ(sMenu::screenTable[14].tick, nullptr);  // never ticked: the enter leaves the screen
}

TEST(SingleEventScreens, QuickCompetitionStartsSeventyTwoOpponents) {
  sLEAGUE& league = *sLeagueOf(2);
  // The league is global: Init must come before the screen uses its first cup, and Free at the end
  // releases it again.
  league.Init();
  auto menu = std::make_unique<sMenu>();
  for (sJumper& j : menu->computerOpponents) j.Clear();
  sTheMain.flowRequest = FLOW_NONE;
  Enter(*menu, 13);
  EXPECT_EQ(menu->setup.type, SETUP_COMPETITION);
  // With 72 starters, index 71 in the following checks is the last slot filled.
  EXPECT_EQ(menu->setup.jumperCount, 72);
  EXPECT_EQ(menu->setup.starters[71], &menu->computerOpponents[71]);
  EXPECT_EQ(menu->starterCopy[71], &menu->computerOpponents[71]);
  EXPECT_EQ(menu->setup.hillName, sHillNames[menu->setup.hill]);
  EXPECT_EQ(menu->setup.cup, league.cups[0]);
  EXPECT_EQ(league.cups[0]->entries[71]->jumper, &menu->computerOpponents[71]);  // the cup was set up
  EXPECT_EQ(menu->currentScreen, 4);
  EXPECT_EQ(menu->nextScreen, 4);
  EXPECT_EQ(menu->returnScreen, 4);
  EXPECT_EQ(sTheMain.flowRequest, FLOW_GAME);
  // Unlike screen 14, this screen has a tick, and it must clear the mark of a competition that was
  // broken off.
  menu->setup.brokenOff = 1;
  (menu.get()->*sMenu::screenTable[13].tick)();
  EXPECT_EQ(menu->setup.brokenOff, 0);
  league.Free();
}

}  // namespace
