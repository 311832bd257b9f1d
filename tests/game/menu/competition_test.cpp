// Competition start, the starter lookup and the name plate's room.
#include <gtest/gtest.h>

#include <memory>

#include "game/main.hpp"
#include "game/menu.hpp"
#include "game/skijumper.hpp"

namespace {

TEST(CompetitionStart, KeepsTheStartListAndRequestsTheGame) {
  auto menu = std::make_unique<sMenu>();
  sJumper a, b;
  // The first and last of the 72 slots, so a copy that stops short is noticed.
  menu->setup.starters[0] = &a;
  menu->setup.starters[71] = &b;
  // The application object is global, so the request is cleared first to prove that the call below
  // sets it.
  sTheMain.flowRequest = FLOW_NONE;
  menu->StartCompetition();
  EXPECT_EQ(menu->starterCopy[0], &a);
  EXPECT_EQ(menu->starterCopy[71], &b);
  EXPECT_EQ(menu->starterCopy[1], nullptr);
  EXPECT_EQ(menu->competitionStarted, 1);
  EXPECT_EQ(sTheMain.flowRequest, FLOW_GAME);
}

TEST(StarterLookup, MatchesIdAndCareerFlag) {
  sJumperCareer career;
  sJumper computer, human, other;
  for (sJumper* j : {&computer, &human, &other}) j->Clear();
  human.Career = &career;
  computer.SetInt(ATTR_ID, 7);
  human.SetInt(ATTR_ID, 7);
  human.SetByte(ATTR_CAREER, 1);
  other.SetInt(ATTR_ID, 3);
  sJumper* entries[72] = {};
  entries[2] = &other;
  entries[5] = &computer;
  entries[9] = &human;
  EXPECT_EQ(sFindStarterIndex(human, entries, 72), 9);
  EXPECT_EQ(sFindStarterIndex(computer, entries, 72), 5);
  // The computer jumper with the same id 7 is still listed, but the lookup must end the program
  // rather than settle for it.
  entries[9] = nullptr;
  EXPECT_EXIT(sFindStarterIndex(human, entries, 72), testing::ExitedWithCode(1),
              "Spieler nicht gefunden!\n(.|\n)*Assertion");
}

TEST(NamePlate, RoomForEachName) {
  struct Case {
    sF32 w1, w2, first, second;
  };
  // Four rows leave 110 minus the name's own width: 60 and 80 give 50 and 30. The widest pair, 140
  // and 135, gets -35 for both instead of -30 and -25.
  for (Case c : {Case{100, 120, 10, -10}, Case{140, 135, -35, -35}, Case{60, 80, 50, 30}, Case{130, 130, -20, -20},
                 Case{20, 100, 90, 10}}) {
    sF32 first = 0, second = 0;
    sLayoutNameRoom(c.w1, c.w2, first, second);
    EXPECT_EQ(first, c.first) << c.w1 << " " << c.w2;
    EXPECT_EQ(second, c.second) << c.w1 << " " << c.w2;
  }
}

}  // namespace
