// The effect object on the data set's sheets: the fixed material settings of both sheets and seasons, and
// the per-jumper rhythm of its state changes as a recording commentator sees it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/_file.hpp"
#include "base/_start.hpp"
#include "base/render/material.hpp"
#include "base/sprite/sprite.hpp"
#include "game/effect.hpp"
#include "game/game.hpp"
#include "game/skijumper.hpp"
#include "tests/support/broker_scope.hpp"
#include "tests/support/log_capture.hpp"

namespace {

// Writes every commentator call as "prepare 1", "free 7", "comment 5 forced", ...
struct RecordingComments : sEffectComments {
  // One log for all calls, in call order, so a test can compare sequences; tests clear it between
  // phases to drop what came earlier.
  std::vector<std::string> calls;
  void ResetCommentTimers() override { calls.push_back("timers"); }
  void PrepareCommentGroup(sInt g) override { calls.push_back("prepare " + std::to_string(g)); }
  void FreeCommentGroup(sInt g) override { calls.push_back("free " + std::to_string(g)); }
  void Comment(sInt g, sBool force) override {
    calls.push_back("comment " + std::to_string(g) + (force ? " forced" : ""));
  }
  void PlayIntroComment() override { calls.push_back("intro"); }
  // Keeps the entries that begin with "comment", in order, so prepare, free, timers and intro
  // calls drop out and a test can compare just the spoken lines.
  std::vector<std::string> Comments() const {
    std::vector<std::string> out;
    for (const std::string& c : calls)
      if (c.rfind("comment", 0) == 0) out.push_back(c);
    return out;
  }
};

// The effect object gets null for its physics and camera, so these tests drive it through Init,
// ChangeState, OnTick and OnDraw without a running jump.
struct Effect : ::testing::Test {
  static void SetUpTestSuite() {
    ASSERT_TRUE(sOpenPakFile((lark_test::DataSetDir() + "/packfile.pak").c_str()));
  }
  lark_test::BrokerScope broker;
  sGame game;
  sJumperCareer career;
  sJumper jumper;
  RecordingComments rec;
  sEffect* effect = nullptr;

  void SetUp() override {
    for (sInt i = 0; i < sBASECLASS_COUNT; i++)
      if (sObject* o = sNewBaseClass(i)) broker.AddClass(o);
    jumper.Clear();
    jumper.Career = &career;
    game.currentJumper = &jumper;
    effect = new sEffect(nullptr, &game, nullptr);
    // Hooked up before any test calls Init, since Init already makes commentator calls that the
    // tests check.
    effect->comments = &rec;
  }
  // Runs before the fixture's members are destroyed, so game, jumper and rec still exist while the
  // effect object that points to them goes away.
  void TearDown() override { delete effect; }
  // Sets the session's state as well as telling the effect object, so both agree during the
  // change.
  void Enter(sInt s) {
    game.state = s;
    effect->ChangeState(s);
  }
};

TEST_F(Effect, BothSeasonsLoadSheetsWithTheirFixedMaterialSettings) {
  struct Row {
    sInt k;
    sU32 mode;
    sInt layer;
    sU32 flags, tex0;
  };
  // The effect sheet's fixed rows (tex0: the first texture word).
  const Row effectRows[] = {
      {1, 3, 120, 0x405A, 0x300}, {6, 3, 120, 0x405A, 0x300}, {14, 3, 124, 0x4108, 0x303},
      {17, 4, 124, 0x401A, 0x304}, {19, 4, 124, 0x401A, 0x304}, {27, 3, 0, 0x4108, 0x304},
      {43, 3, 0, 0x4108, 0x304},
  };
  const sU32 lineFlags[][2] = {{7, 0x4012}, {8, 0x4032}, {9, 0x4011}, {15, 0x4012}, {16, 0x4112}};
  // One effect object goes through both seasons, so Release has to leave it ready for a second
  // Init; the null checks at the end of each pass cover that.
  for (sU8 summer : {0, 1}) {
    SCOPED_TRACE(summer ? "summer" : "winter");
    game.summer = summer;
    effect->Init();
    sSpriteHandler* fx = effect->effectSheet;
    sSpriteHandler* in = effect->insertSheet;
    ASSERT_NE(fx, nullptr);
    ASSERT_NE(in, nullptr);
    // The highest index used below is 43, the last of these 44 materials.
    EXPECT_EQ(fx->MatCount, 44);
    EXPECT_EQ(in->MatCount, 5);
    for (const Row& r : effectRows) {
      SCOPED_TRACE(r.k);
      EXPECT_EQ(fx->Mat[r.k]->Mode, r.mode);
      EXPECT_EQ(fx->Mat[r.k]->Layer, r.layer);
      EXPECT_EQ(fx->Mat[r.k]->Flags, r.flags);
      EXPECT_EQ(fx->Mat[r.k]->TexWord[0], r.tex0);
    }
    for (const auto& l : lineFlags) {
      GSMultiMtrl* m = fx->Mat[l[0]];
      EXPECT_EQ(m->Flags, l[1]);
      EXPECT_EQ(m->Layer, 118);
      // Tests a single bit of the texture word; the other bits may differ between these rows.
      EXPECT_TRUE(m->TexWord[0] & 0x200);
    }
    EXPECT_EQ(fx->Mat[0]->Flags, 0x4051u);
    EXPECT_EQ(fx->Mat[0]->Layer, 1);
    EXPECT_EQ(fx->Mat[11]->Flags, 0x32u);  // the banner plates lose the 0x4000 all others get
    EXPECT_TRUE(fx->Mat[21]->Flags & 0x4000);
    // The overlays draw over the next material's texture as their second layer.
    EXPECT_EQ(fx->Mat[17]->Tex[1], fx->Mat[18]->Tex[0]);
    EXPECT_EQ(fx->Mat[19]->Tex[1], fx->Mat[20]->Tex[0]);
    EXPECT_NE(fx->Mat[17]->Tex[1], nullptr);
    EXPECT_EQ(in->Mat[0]->Flags, 0x4042u);
    const sInt insertLayers[] = {100, 0, 1, 100};
    for (sInt k = 0; k < 4; k++) EXPECT_EQ(in->Mat[k]->Layer, insertLayers[k]);
    EXPECT_TRUE(in->Mat[4]->Flags & 0x4000);
    effect->Release();
    EXPECT_EQ(effect->effectSheet, nullptr);
    EXPECT_EQ(effect->insertSheet, nullptr);
  }
}

TEST_F(Effect, InitPreparesTheIntroAndAnUnknownStateIsFatal) {
  effect->Init();
  // Comparing the whole log also proves that Init speaks nothing and frees no group.
  EXPECT_EQ(rec.calls, (std::vector<std::string>{"timers", "prepare 0"}));
  EXPECT_EQ(effect->commentStarted, 1);
  EXPECT_EQ(effect->resultCommentArmed, 0);
  // The death test runs the call in a child process, so the exit with code 1 does not end the test
  // program.
  EXPECT_EXIT(effect->ChangeState(15), ::testing::ExitedWithCode(1), "Effect: unknown game state !");
}

TEST_F(Effect, ResultCommentsPlayOncePerJumperAndTheBarCommentWaitsItsTime) {
  effect->Init();
  jumper.SetByte(ATTR_CAREER, 1);
  rec.calls.clear();
  for (sInt s : {STATE_NEXTJUMPER, STATE_ONBAR}) Enter(s);
  EXPECT_EQ(effect->startLightMode, 1);
  // The bar comment starts once the state clock passes 2500 ms, and only once.
  effect->OnTick(0, 2500);
  // At exactly 2500 the line is still held back; the 10 ms tick makes it 2510 and releases it, and
  // at 7510 the log still has that one entry.
  effect->OnDraw();
  EXPECT_TRUE(rec.Comments().empty());
  effect->OnTick(0, 10);
  effect->OnDraw();
  effect->OnTick(0, 5000);
  effect->OnDraw();
  EXPECT_EQ(rec.Comments(), (std::vector<std::string>{"comment 1"}));
  rec.calls.clear();
  for (sInt s : {STATE_INRUN, STATE_FLIGHT, STATE_FALL, STATE_OUTRUN, STATE_REPLAY, STATE_OUTRUN, STATE_REPLAY})
    Enter(s);
  EXPECT_EQ(effect->startLightMode, 0);
  // Seven state changes give four lines: the second visit to the outrun and the replay repeats
  // neither 4 nor 6.
  EXPECT_EQ(rec.Comments(),
            (std::vector<std::string>{"comment 2", "comment 5 forced", "comment 4", "comment 6"}));
  EXPECT_EQ(effect->tickerFlag, 0);
  // The next jumper arms them again.
  rec.calls.clear();
  for (sInt s : {STATE_NEXTJUMPER, STATE_OUTRUN}) Enter(s);
  EXPECT_EQ(rec.Comments(), (std::vector<std::string>{"comment 4"}));
}

TEST_F(Effect, SkippedComputerJumpsLoadAndPlayNoCommentButRestartTheClock) {
  effect->Init();
  game.skipping = 1;
  // Moves the clock off zero, so that the zero expected after the state changes proves a restart.
  effect->OnTick(0, 4000);
  // Drops the "prepare 0" that Init logged before skipping was set; the filter below would
  // otherwise count it.
  rec.calls.clear();
  for (sInt s : {STATE_NEXTJUMPER, STATE_ONBAR}) Enter(s);
  EXPECT_EQ(effect->stateClock, 0);
  EXPECT_EQ(effect->startLightMode, 1);
  for (sInt s : {STATE_INRUN, STATE_FLIGHT, STATE_LANDING, STATE_OUTRUN, STATE_REPLAY}) Enter(s);
  // Collects loading and speaking calls alone; freeing a group or resetting the timers is still
  // allowed while jumps are skipped.
  std::vector<std::string> loads;
  for (const std::string& c : rec.calls)
    if (c.rfind("prepare", 0) == 0 || c.rfind("comment", 0) == 0) loads.push_back(c);
  EXPECT_TRUE(loads.empty());
}

}  // namespace
