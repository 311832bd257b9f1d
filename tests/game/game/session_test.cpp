// The session's set-up and tear-down on a hill of the data set: the log lines in their order, the loading
// steps, a missing game-object selection, and a whole single jump of a human jumper from the bar to the
// outrun with scripted go input.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/_effect.hpp"
#include "base/_file.hpp"
#include "base/_start.hpp"
#include "base/_util.hpp"
#include "base/bone/painter.hpp"
#include "base/render/geometry.hpp"
#include "base/render/material.hpp"
#include "game/game.hpp"
#include "game/ligasys.hpp"
#include "game/loadsave.hpp"
#include "game/main.hpp"
#include "game/physic.hpp"
#include "game/skijumper.hpp"
#include "tests/support/broker_scope.hpp"
#include "tests/support/jump_session.hpp"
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

TEST_F(GameSession, TheHillsEffectsInitialiseAndTheSnowCloudOnlyWithSnowOnTheTrees) {
  // The trees' snow kind is drawn at random: try seeds until both a hill with snow on the trees and one
  // without have been set up.
  sBool seen[2] = {0, 0};
  for (sU32 seed = 1; seed < 40 && !(seen[0] && seen[1]); seed++) {
    sSetRandomSeed(seed);
    lark_test::LogCapture log;
    game->OnInit(&setup);
    ASSERT_NE(game->fxMan, nullptr);
    ASSERT_NE(game->trees, nullptr);
    const sBool snow = game->trees->snowKind != 0;
    sInt effects = 0, failed = 0;
    for (sFx* e = game->fxMan->Effects; e; e = e->Next, effects++) {
      const sBool snowCloud = dynamic_cast<sFxSnowCloud*>(e) != nullptr;
      EXPECT_EQ(e->Active, snowCloud ? snow : sBool(1)) << "effect " << effects << " seed " << seed;
      failed += !e->Active;
    }
    EXPECT_GE(effects, 2);
    // Only the snow cloud without snow is left inactive, and it is the one line the manager logs.
    size_t lines = 0;
    for (size_t at = 0; (at = log.Text().find("Init Failed for effect", at)) != std::string::npos; at++) lines++;
    EXPECT_EQ(lines, size_t(failed));
    EXPECT_EQ(failed, snow ? 0 : 1);
    seen[snow] = 1;
    game->OnExit();
  }
  EXPECT_TRUE(seen[0] && seen[1]);
}

TEST_F(GameSession, TheIntroFliesTheHillsCameraPathsAndHandsOverToTheNextJumperWithoutInput) {
  sSetRandomSeed(7);
  game->OnInit(&setup);
  ASSERT_EQ(game->state, STATE_INTRO);
  const sVec3 start = sTheMain.view.Pos;
  sF32 moved = 0.0f;
  sInt t = 0;
  for (; t < 60000 && game->state == STATE_INTRO; t += 10) {
    game->physic->AdvanceState();
    game->RunStateChange();
    game->OnTick(t, 10);
    const sVec3 p = sTheMain.view.Pos;
    const sF32 d = sFabs(p.x - start.x) + sFabs(p.y - start.y) + sFabs(p.z - start.z);
    moved = d > moved ? d : moved;
  }
  // The data set's paths last seconds, not hours: the camera flies across the hill, and when the paths
  // have been flown the next jumper is chosen.
  EXPECT_GT(moved, 50.0f);
  EXPECT_GT(t, 3000);
  EXPECT_NE(game->state, STATE_INTRO);
  game->OnExit();
}

TEST_F(GameSession, TheJumperAndThePodiumFiguresStandAsTallAsAManAtTheScaleTheFrameDrawsThemWith) {
  game->OnInit(&setup);
  ASSERT_NE(game->currentLook, nullptr);
  for (sBonePainter* m : {game->currentLook->Model, game->podiumJumpers[0]->Model}) {
    ASSERT_NE(m, nullptr);
    m->EvalAnimation(0, 0.019f, 0, nullptr);
    const sInt top = m->FindBone(0xF102);  // the top of the head
    ASSERT_GE(top, 0);
    const sF32 height = m->WorldMatrices[top].m[3][1] * 0.019f;
    EXPECT_GT(height, 1.5f);
    EXPECT_LT(height, 2.2f);
  }
  game->OnExit();
}

// The scoreboard and the start clock of the game objects: each chain starts with its display face, a
// textured quad whose coordinates span the whole texture, for the effect object's display textures.
TEST_F(GameSession, TheScoreboardAndTheStartClockAreTheGameObjectsDisplayFaces) {
  game->OnInit(&setup);
  for (sPart* model : {game->scoreboardModel, game->startClockModel}) {
    ASSERT_NE(model, nullptr);
    ASSERT_NE(model->Material, nullptr);
    EXPECT_EQ(model->Material->Mode, 3u);
    EXPECT_NE(model->Material->Tex[0], nullptr);
    EXPECT_NE(model->Next, nullptr);  // the frame behind the face
    const sGeometry* g = model->Geometry;
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(g->VertexCount, 4);
    const sInt stride = sVertexStride(g->Format);
    sF32 lo = 1, hi = 0;
    for (sInt i = 0; i < 4; i++)
      for (sInt k = 0; k < 2; k++) {
        sF32 uv;
        sMemCopy(&uv, static_cast<const sU8*>(g->Verts) + i * stride + stride - 8 + 4 * k, 4);
        lo = uv < lo ? uv : lo, hi = uv > hi ? uv : hi;
      }
    EXPECT_EQ(lo, 0.0f);
    EXPECT_EQ(hi, 1.0f);
  }
  game->OnExit();
}

TEST_F(GameSession, AHumanSingleJumpRunsFromTheBarToTheOutrunWithItsResultInTheRecords) {
  sSetRandomSeed(20261219);
  lark_test::MakeJumper(jumper, 60.0f, &career);
  setup.hill = 22;  // oberstdorf_t_137
  setup.hillName = sHillNames[22];
  game->OnInit(&setup);
  sPHYSIC* phys = dynamic_cast<sPHYSIC*>(game->physic);
  ASSERT_NE(phys, nullptr);
  std::vector<sInt> states = {game->state};
  // The player's keys as input codes through the session: go (space) on the bar and when ready, the
  // take-off press from 20 m before the edge until 0.35 m, skis open while high, closed near the ground,
  // the telemark when ready to land.
  const sU32 go = options.jumpKeys[4], open = options.jumpKeys[1], close = options.jumpKeys[0];
  auto key = [&](sU32 code, sBool down) { game->OnKey(down ? code : code | 0x80000000u); };
  sU8 pressed = 0, released = 0, landed = 0;
  auto script = [&] {
    switch (game->state) {
      case STATE_INTRO:
      case STATE_ONBAR:
        if (phys->StateTimer >= 1000) key(go, 1), key(go, 0);
        break;
      case STATE_READY:
        if (phys->StateTimer > 5000) key(go, 1), key(go, 0);
        break;
      case STATE_INRUN:
        if (!pressed && phys->EdgeDistance <= 20.0f) key(go, 1), pressed = 1;
        if (pressed && !released && phys->EdgeDistance <= 0.35f) key(go, 0), released = 1;
        break;
      case STATE_FLIGHT:
        if (!released) key(go, 0), released = 1;
        key(open, phys->Height > 1.0f);
        key(close, phys->Height <= 1.0f);
        if (phys->LandingReady && !landed) key(go, 1), key(go, 0), landed = 1;
        break;
      default:
        key(open, 0), key(close, 0);
        break;
    }
  };
  for (sInt t = 0; t < 120000 && game->state != STATE_OUTRUN; t += 10) {
    script();
    // The frame's state advance, then the fixed step.
    game->physic->AdvanceState();
    game->RunStateChange();
    game->OnTick(t, 10);
    if (states.back() != game->state) states.push_back(game->state);
  }
  // The short jump of this jumper tips over where the slope flattens after the landing (the physics' fall
  // after landing), then the outrun.
  EXPECT_EQ(states, (std::vector<sInt>{STATE_INTRO, STATE_NEXTJUMPER, STATE_ONBAR, STATE_READY, STATE_INRUN,
                                       STATE_FLIGHT, STATE_LANDING, STATE_FALL, STATE_OUTRUN}));
  // The physics' result in the jumper's first result block and, as the human's first jump here, in the
  // hill's records.
  const sJumperRound& r = jumper.Rounds[0];
  EXPECT_GT(r.Distance, 20.0f);
  EXPECT_EQ(r.Distance, phys->JumpDistance);
  EXPECT_EQ(r.Total, phys->TotalPoints);
  EXPECT_EQ(r.Style, phys->StylePoints);
  EXPECT_EQ(r.NoRecord, 0);
  EXPECT_EQ(setup.distanceRecord.distance, r.Distance);
  EXPECT_EQ(setup.pointsRecord.total, r.Total);
  EXPECT_EQ(game->newDistanceRecord, 1);
  EXPECT_EQ(game->newPointsRecord, 1);
  game->OnExit();
}

}  // namespace
