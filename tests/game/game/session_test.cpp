// The session's set-up and tear-down on a hill of the data set: the log lines in their order, the loading
// steps, a missing game-object selection, and a whole single jump of a human jumper from the bar to the
// outrun with scripted go input.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/_effect.hpp"
#include "base/_file.hpp"
#include "base/_start.hpp"
#include "base/render/geometry.hpp"
#include "base/render/material.hpp"
#include "game/game.hpp"
#include "game/ligasys.hpp"
#include "game/loadsave.hpp"
#include "game/main.hpp"
#include "game/skijumper.hpp"
#include "tests/support/broker_scope.hpp"
#include "tests/support/log_capture.hpp"

namespace {

constexpr sInt kHill = 3;  // engelberg_t_137

struct GameSession : ::testing::Test {
  static void SetUpTestSuite() {
    for (const char* pak : {"packfile.pak", "balance.pak", "levels.pak", "speech.pak"})
      ASSERT_TRUE(sOpenPakFile((lark_test::DataSetDir() + "/" + pak).c_str()));
  }
  lark_test::BrokerScope broker;
  sGame* game = nullptr;
  sCompetitionSetup setup;
  sOptions options;
  sJumperCareer career;
  sJumper jumper;

  void SetUp() override {
    for (sInt i = 0; i < sBASECLASS_COUNT; i++)
      if (sObject* o = sNewBaseClass(i)) broker.AddClass(o);
    game = new sGame;
    setup.Reset(SETUP_SINGLE, &options);
    setup.hill = kHill;
    setup.hillName = sHillNames[kHill];
    jumper.Clear();
    jumper.Career = &career;
    jumper.SetByte(ATTR_CAREER, 1);
    setup.starters[0] = &jumper;
    for (sU8& b : sTheMain.padPressed) b = 0;
    sTheMain.BeginLoadingScreen(24, 2);
  }
  void TearDown() override {
    delete game;
    sTheMain.LogProgressOff();
  }
  // The wanted texts that the output holds one after the other (stops at the first missing one).
  static std::vector<std::string> InOrder(const std::string& text, const std::vector<std::string>& wanted) {
    std::vector<std::string> out;
    size_t at = 0;
    for (const std::string& w : wanted) {
      size_t f = text.find(w, at);
      if (f == std::string::npos) break;
      out.push_back(w);
      at = f + w.size();
    }
    return out;
  }
};

TEST_F(GameSession, InitAndExitLogTheirStepsInOrderAndExitRunsOnce) {
  const std::vector<std::string> init = {
      "\n\nGame OnInit started!\n\n",
      "init jumper\n",                 "init leagues\n",                   "init winner ceremony\n",
      "init effectmanager\n",          "init sound\n",                     "init physic\n",
      "init camera\n",                 "init cockpit\n",                   "init effect\n",
      "\n\nchangestate\n\n",           "prepare 1 jumpers \n",             "set career data\n",
      "set fitness and form\n",        "prepare viewport\n",               "call reset\n",
      "init fxchain\n",                "init jumpershadow\n",              "Game OnInit done!\n"};
  const std::vector<std::string> exit = {
      "game::onexit - Ramp released\n",        "game::onexit - Camera released\n",
      "game::onexit - Cockpit released\n",     "game::onexit - Physic released\n",
      "game::onexit - Effect released\n",      "game::onexit - GS released\n",
      "game::onexit - Jumper released\n",      "game::onexit - Winner1BP released\n",
      "game::onexit - GameModels released\n",  "game::onexit - JumperShadow released\n",
      "game::onexit - SkipPic released\n",     "game::onexit - FXChain released\n",
      "game::onexit - FXMan released\n"};
  lark_test::LogCapture log;
  ::testing::internal::CaptureStdout();
  game->OnInit(&setup);
  EXPECT_EQ(InOrder(::testing::internal::GetCapturedStdout(), init), init);
  EXPECT_EQ(InOrder(log.Text(), {"Starting ramp: engelberg_t_137\n", "RampLoadName: engelberg_t_137\n"}).size(), 2u);
  EXPECT_EQ(sTheMain.loadProgress, 19.0f);
  EXPECT_EQ(game->state, STATE_INTRO);
  EXPECT_EQ(game->currentJumper, &jumper);
  EXPECT_EQ(game->jumpersLeft, 0);
  // The human's day form does not depend on chance.
  EXPECT_FLOAT_EQ(jumper.GetFloat(ATTR_VALUE11), 95.0f + 0.0375f * jumper.GetFloat(ATTR_FITNESS));
  for (sU32 id : {0x1001u, 0x1002u, 0x100eu, 0x1104u, 0x101cu}) EXPECT_NE(game->Sel(id), nullptr) << std::hex << id;
  ::testing::internal::CaptureStdout();
  game->OnExit();
  const std::string once = ::testing::internal::GetCapturedStdout();
  ::testing::internal::CaptureStdout();
  game->OnExit();
  EXPECT_EQ(InOrder(once, exit), exit);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(game->physic, nullptr);
  EXPECT_EQ(game->level, nullptr);
}

TEST_F(GameSession, AMissingGameObjectIsFatal) {
  // A game-object table with the start bar only.
  sPartTable* t = new sPartTable;
  GSMultiMtrl* m = new GSMultiMtrl;
  sGeometry* g = new sGeometry;
  sPartBox box{{-1, -1, -1, 0}, {1, 1, 1, 0}};
  sMatrix identity;
  identity.Identity();
  sPart part;
  part.Material = m, part.Geometry = g, part.Id = 0x1001;
  t->SetContents(1, &box, 1, &identity, 1, &part);
  m->Release(), g->Release();
  game->gameModels = t;
  EXPECT_DEATH(game->SelectGameObjects(), "game");
  game->gameModels = nullptr;
  t->Release();
}

TEST_F(GameSession, AHumanSingleJumpRunsFromTheBarToTheOutrunWithItsResultInTheRecords) {
  game->OnInit(&setup);
  std::vector<sInt> states = {game->state};
  sInt t = 0;
  auto step = [&](sBool go) {
    sTheMain.padPressed[0] = go;
    game->OnTick(t, 10);
    // The frame's state advance.
    game->physic->AdvanceState();
    game->RunStateChange();
    t += 10;
    if (states.back() != game->state) states.push_back(game->state);
  };
  // Go on the bar after a second, and again once the jumper is ready.
  for (sInt i = 0; i < 6000 && game->state != STATE_OUTRUN; i++)
    step((game->state == STATE_ONBAR || game->state == STATE_READY) && i % 100 == 0);
  EXPECT_EQ(states, (std::vector<sInt>{STATE_INTRO, STATE_NEXTJUMPER, STATE_ONBAR, STATE_READY, STATE_INRUN,
                                       STATE_FLIGHT, STATE_LANDING, STATE_OUTRUN}));
  const sJumperRound& r = jumper.Rounds[0];
  EXPECT_GT(r.Distance, 0.0f);
  // A human's first jump on the hill is its distance and points record.
  EXPECT_EQ(setup.distanceRecord.distance, r.Distance);
  EXPECT_EQ(setup.pointsRecord.total, r.Total);
  EXPECT_EQ(game->newDistanceRecord, 1);
  EXPECT_EQ(game->newPointsRecord, 1);
  sTheMain.padPressed[0] = 0;
  game->OnExit();
}

}  // namespace
