// A quick competition from the menu's screen 13 to its results through the real session on the data set
// (lark_test::DataSetDir): the 72 computer opponents of the set-up jump the qualification, the best 50 the
// first pass and the best 30 the second (each jumping by himself), the continue button on the pass ends and the
// results, and the session hands the results back to the menu, whose next visit comes back on the main menu; and the qualification skipped from the HUD.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>

#include "base/_file.hpp"
#include "base/_start.hpp"
#include "base/_util.hpp"
#include "game/game.hpp"
#include "game/ligasys.hpp"
#include "game/loadsave.hpp"
#include "game/main.hpp"
#include "game/menu.hpp"
#include "game/text.hpp"
#include "tests/support/broker_scope.hpp"
#include "tests/support/log_capture.hpp"

namespace {

struct QuickCompetition : ::testing::Test {
  static void SetUpTestSuite() {
    for (const char* pak : {"packfile.pak", "balance.pak", "levels.pak", "speech.pak"})
      ASSERT_TRUE(sOpenPakFile((lark_test::DataSetDir() + "/" + pak).c_str()));
  }
  static void TearDownTestSuite() { sClosePakFiles(); }
  lark_test::BrokerScope broker;
  lark_test::ScratchDir dir{"quick_competition"};
  std::filesystem::path previous = std::filesystem::current_path();

  void SetUp() override {
    for (sInt i = 0; i < sBASECLASS_COUNT; i++)
      if (sObject* o = sNewBaseClass(i)) broker.AddClass(o);
    std::filesystem::current_path(dir.Path());
    LoadTexts();
    sTheMain.saveData.Init();
    for (sU8& b : sTheMain.padPressed) b = 0;
    sTheMain.padButtons = sTheMain.padButtonsPrev = 0;
    sTheMain.BeginLoadingScreen(24, 2);
  }
  void TearDown() override {
    sTheMain.LogProgressOff();
    for (sLEAGUE& l : sLeagues) l.Free();
    sCupOpponents = nullptr;
    sTheMain.saveData.Clear();
    FreeTexts();
    std::filesystem::current_path(previous);
  }
};

TEST_F(QuickCompetition, SeventyTwoOpponentsQualifyJumpTwoPassesToTheResultsAndTheSessionReturnsToTheMenu) {
  lark_test::LogCapture log;
  sSetRandomSeed(72);
  auto menu = std::make_unique<sMenu>(1);
  sTheMain.flowRequest = FLOW_NONE;
  (menu.get()->*sMenu::screenTable[13].enter)();
  ASSERT_EQ(sTheMain.flowRequest, FLOW_GAME);
  sCompetitionSetup& setup = menu->setup;
  ASSERT_EQ(setup.jumperCount, 72);
  ASSERT_NE(setup.hill, 20);
  ASSERT_NE(setup.hill, 21);

  auto game = std::make_unique<sGame>();
  game->OnInit(&setup);
  ASSERT_NE(game->physic, nullptr);
  std::vector<sInt> passEnds;
  sInt jumps = 0;
  sJumper* last = nullptr;
  sTheMain.flowRequest = FLOW_NONE;
  for (sInt t = 0; t < 9000000 && sTheMain.flowRequest != FLOW_MENU; t += 10) {
    // The continue button on the intro, the pass ends and the results; the computer jumpers go by themselves.
    sTheMain.padButtonsPrev = sTheMain.padButtons;
    const sBool waits = game->state == STATE_INTRO || game->state == STATE_PASSEND || game->state == STATE_RESULTS;
    sTheMain.padButtons = waits && (t / 10) % 2 ? 1 : 0;
    if (game->state == STATE_PASSEND && (passEnds.empty() || passEnds.back() != game->pass)) passEnds.push_back(game->pass);
    if (game->currentJumper != last) last = game->currentJumper, jumps++;
    game->physic->AdvanceState();
    game->RunStateChange();
    game->OnTick(t, 10);
  }
  ASSERT_EQ(sTheMain.flowRequest, FLOW_MENU) << "state " << game->state << ", pass " << game->pass;
  EXPECT_EQ(passEnds, (std::vector<sInt>{1, 2, 3}));

  // Every opponent jumped the qualification; the best 50 of it the first pass, the best 30 of that the second.
  std::set<const sJumper*> starters;
  sInt second = 0, final = 0;
  for (sInt i = 0; i < 72; i++) {
    const sJumper* j = setup.starters[i];
    ASSERT_NE(j, nullptr);
    starters.insert(j);
    EXPECT_GT(j->Rounds[0].Distance, 0.0f) << i;
    second += j->Rounds[1].Distance > 0.0f;
    final += j->Rounds[2].Distance > 0.0f;
  }
  EXPECT_EQ(starters.size(), 72u);
  EXPECT_EQ(second, 50);
  EXPECT_EQ(final, 30);
  for (sInt i = 0; i < 72; i++) EXPECT_TRUE(starters.count(&menu->computerOpponents[i])) << i;
  // The ranking of the results: the finalists first, by the points of the two passes (the qualification does not count).
  auto total = [](const sJumper* j) { return j->Rounds[1].Total + j->Rounds[2].Total; };
  for (sInt i = 0; i < 30; i++) {
    ASSERT_NE(game->rankingList[i], nullptr);
    EXPECT_GT(game->rankingList[i]->Rounds[2].Distance, 0.0f) << i;
    if (i > 0) {
      EXPECT_GE(total(game->rankingList[i - 1]), total(game->rankingList[i])) << i;
    }
  }
  game->OnExit();

  // Back in the menu: the visit puts the menu's starters back in their order (the session sorted the start
  // list) and comes back on the main menu.
  menu->OnInit();
  EXPECT_EQ(menu->competitionStarted, 0);
  for (sInt i = 0; i < 72; i++) EXPECT_EQ(setup.starters[i], &menu->computerOpponents[i]) << i;
  EXPECT_EQ(menu->currentScreen, 4);
  EXPECT_EQ(menu->nextScreen, 4);
  menu->OnExit();
}

// The HUD's third skip button in the qualification: the rest of the pass is jumped without presentation. The
// skipped jumps land where jumps in real time land (no speed carried over from the last landing into the next
// in-run) and every starter gets his result before the pass ends.
TEST_F(QuickCompetition, SkippingTheQualificationGivesEveryStarterADistanceLikeARealTimeJump) {
  lark_test::LogCapture log;
  sSetRandomSeed(31);
  auto menu = std::make_unique<sMenu>(1);
  sTheMain.flowRequest = FLOW_NONE;
  (menu.get()->*sMenu::screenTable[13].enter)();
  sCompetitionSetup& setup = menu->setup;
  auto game = std::make_unique<sGame>();
  game->OnInit(&setup);
  ASSERT_NE(game->physic, nullptr);
  const sF32 k = game->level->KPoint();

  // Three jumpers in real time, then the third skip button for the rest of the qualification.
  std::vector<sF32> realTime;
  sInt frames = 0;
  for (sInt t = 0; t < 3000000 && game->state != STATE_PASSEND; t += 10) {
    sTheMain.padButtonsPrev = sTheMain.padButtons;
    sTheMain.padButtons = game->state == STATE_INTRO && (t / 10) % 2 ? 1 : 0;
    if (realTime.size() < 3) {
      const sInt before = game->state;
      game->physic->AdvanceState();
      game->RunStateChange();
      game->OnTick(t, 10);
      if (before != STATE_LANDING && before != STATE_FALL &&
          (game->state == STATE_LANDING || game->state == STATE_FALL))
        realTime.push_back(game->currentJumper->Rounds[0].Distance);
      continue;
    }
    if (!game->skipping) {
      ASSERT_EQ(frames, 0) << "skipping ended before the pass did, in state " << game->state;
      game->jumpsToSkip = game->skipTotal = 72.0f;
      game->skipping = 1;
    }
    game->RunSkipMode();  // the frame's skip work; a frame runs one whole jump
    frames++;
  }
  ASSERT_EQ(game->state, STATE_PASSEND);
  ASSERT_EQ(realTime.size(), 3u);
  EXPECT_GE(frames, 69);
  EXPECT_EQ(game->skipping, 0);

  sF32 lo = realTime[0], hi = realTime[0];
  for (sF32 d : realTime) lo = std::min(lo, d), hi = std::max(hi, d);
  for (sF32 d : realTime) EXPECT_GT(d, k * 0.5f);
  for (sInt i = 0; i < 72; i++) {
    const sJumper* j = setup.starters[i];
    ASSERT_NE(j, nullptr);
    const sF32 d = j->Rounds[0].Distance;
    EXPECT_GE(d, std::min(lo, k * 0.6f)) << "starter " << i << " (real-time jumps " << lo << " .. " << hi << ")";
    EXPECT_LE(d, std::max(hi, k * 1.3f)) << "starter " << i << " (real-time jumps " << lo << " .. " << hi << ")";
  }
  game->OnExit();
}

}  // namespace
