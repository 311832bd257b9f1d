// The game session's step and key handling: the modules' order, the in-game menu's pause, the view key, the
// keyboard's pad bytes; the view aspect of the 800 x 600 layout; the competition conditions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/_file.hpp"
#include "base/_util.hpp"
#include "game/game.hpp"
#include "game/main.hpp"
#include "game/skijumper.hpp"
#include "tests/support/log_capture.hpp"

namespace {

// Steps a real sGame and sends it keys while recording modules log each tick, key, state and menu
// call in this shared list, whose order the tests compare. Input and program flow pass through the
// global sTheMain, so the fixture resets its pad bytes and quick-jump flag, and tests that touch
// the flow request put it back themselves. The last two tests need no session: they check the
// screen layout arithmetic and the random competition conditions.
std::vector<std::string> gCalls;

// A module that records its calls under its name.
template <class Base>
struct Recorder : Base {
  std::string name;
  explicit Recorder(std::string n) : name(std::move(n)) {}
  void ChangeState(sInt s) override { gCalls.push_back(name + ".state " + std::to_string(s)); }
  void OnTick(sInt, sInt) override { gCalls.push_back(name + ".tick"); }
  void OnKey(sU32 code) override { gCalls.push_back(name + ".key " + std::to_string(code)); }
};

struct Cockpit : Recorder<sGameCockpit> {
  using Recorder::Recorder;
  void OpenMenu(sInt page) override { gCalls.push_back(name + ".menu " + std::to_string(page)); }
};

struct Physic : Recorder<sGamePhysic> {
  using Recorder::Recorder;
  sF32 GroundHeight(const sVec3&, sBool) override { return 0.0f; }
  sPhysicResult Result() const override { return {}; }
  sVec3 JumperPos() const override { return {0, 0, 0}; }
  sMatrix3 JumperRot() const override { return {}; }
};

struct GameStep : ::testing::Test {
  static void SetUpTestSuite() { ASSERT_TRUE(sOpenPakFile((lark_test::DataSetDir() + "/packfile.pak").c_str())); }
  Recorder<sGameCamera> camera{"camera"};
  Physic physic{"physic"};
  Cockpit cockpit{"cockpit"};
  Recorder<sGameEffect> effect{"effect"};
  sGame game;
  sCompetitionSetup setup;
  sJumperCareer career;
  sJumper jumper;
  // Some table tests call this again between cases, so it also has to wipe what an earlier case
  // left in the list and the pad bytes.
  void SetUp() override {
    gCalls.clear();
    game.camera = &camera;
    game.physic = &physic;
    game.cockpit = &cockpit;
    game.effect = &effect;
    game.setup = &setup;
    jumper.Clear();
    jumper.Career = &career;
    game.currentJumper = &jumper;
    for (sU8& b : sTheMain.padPressed) b = 0;
    for (sU8& b : sTheMain.padHeld) b = 0;
    sTheMain.quickJump = 0;
  }
  // The modules belong to the fixture, so the session lets go of them before it is destroyed.
  void TearDown() override { game.camera = nullptr, game.physic = nullptr, game.cockpit = nullptr, game.effect = nullptr; }
};

// The two orders differ: a tick reaches the cockpit before the effects, a state change the effects
// before the cockpit.
TEST_F(GameStep, ModulesRunInTheirOrderAndTheMenuPausesAllButTheHud) {
  // A state requested before the step is entered after the modules' steps.
  game.SetState(STATE_ONBAR, 0);
  game.OnTick(0, 10);
  EXPECT_EQ(gCalls, (std::vector<std::string>{"camera.tick", "physic.tick", "cockpit.tick", "effect.tick",
                                              "camera.state 3", "physic.state 3", "effect.state 3",
                                              "cockpit.state 3"}));
  gCalls.clear();
  game.paused = 1;
  game.OnTick(0, 10);
  EXPECT_EQ(gCalls, (std::vector<std::string>{"cockpit.tick"}));
  // Keys reach every module but the effects object while the menu is open; only Escape looks at the menu.
  gCalls.clear();
  // With the game paused, Escape (27) reaches the cockpit as a key but opens no further menu.
  game.OnKey(0x1B);
  EXPECT_EQ(gCalls, (std::vector<std::string>{"camera.key 27", "physic.key 27", "cockpit.key 27"}));
}

// The high bit 0x80000000 marks a release: 0x0A writes 1 to pad byte 0 and 0x8000000A writes 0.
// The extra bit 0x20000 does not stop 0x1000C from changing the view.
TEST_F(GameStep, KeysAsATable) {
  struct Case {
    sU32 code;
    sInt view;         // view choice after the key (from 0)
    sInt padIndex;     // pad byte written, -1 none
    sU8 padValue;
    const char* menu;  // the HUD call, or ""
  } cases[] = {
      {0x1000C, 1, -1, 0, ""},   {0x76, 1, -1, 0, ""},      {0x1000C | 0x20000, 1, -1, 0, ""},
      {0x0A, 0, 0, 1, ""},       {0x8000000A, 0, 0, 0, ""}, {0x10026, 0, 4, 1, ""},
      {0x10029, 0, 5, 1, ""},    {0x10027, 0, 6, 1, ""},    {0x10028, 0, 7, 1, ""},
      {0x80010028, 0, 7, 0, ""}, {0x1B, 0, -1, 0, "cockpit.menu 1"},
  };
  for (const Case& c : cases) {
    SetUp();
    game.chosenViewMode = 0;
    // Every byte starts at the opposite of the expected value, so the check passes only if the key
    // really wrote it.
    for (sU8& b : sTheMain.padHeld) b = c.padValue ? 0 : 1;
    game.OnKey(c.code);
    EXPECT_EQ(game.chosenViewMode, c.view) << std::hex << c.code;
    if (c.padIndex >= 0) {
      EXPECT_EQ(sTheMain.padHeld[c.padIndex], c.padValue) << std::hex << c.code;
    }
    // Every module receives the code with its modifier bits.
    EXPECT_EQ(gCalls[c.menu[0] ? 1 : 0], "camera.key " + std::to_string(c.code));
    if (c.menu[0]) {
      EXPECT_EQ(gCalls[0], c.menu);
    }
  }
  game.chosenViewMode = 0;
  // Four presses lead back to 0, so the choice wraps around.
  for (int i = 0; i < 4; i++) game.OnKey(0x76);
  EXPECT_EQ(game.chosenViewMode, 0);
  setup.type = SETUP_TRAINING;
  gCalls.clear();
  game.OnKey(0x1B);
  EXPECT_EQ(gCalls[0], "cockpit.menu 6");
}

// The choice stays at 2 throughout; each tick works out anew whether it applies. It does in states
// 5 to 7 for a career jumper who is neither skipping nor in the tutorial, otherwise view 0 is in
// force.
TEST_F(GameStep, TheViewChoiceCountsOnlyInTheJumpForACareerJumper) {
  game.chosenViewMode = 2;
  struct Case {
    sInt state;
    sU8 career, skipping, tutorial;
    sInt view;
  } cases[] = {{5, 1, 0, 0, 2}, {6, 1, 0, 0, 2}, {7, 1, 0, 0, 2}, {4, 1, 0, 0, 0},
               {8, 1, 0, 0, 0}, {6, 0, 0, 0, 0}, {6, 1, 1, 0, 0}, {6, 1, 0, 1, 0}};
  for (const Case& c : cases) {
    game.state = c.state;
    jumper.SetByte(ATTR_CAREER, c.career);
    game.skipping = c.skipping;
    game.tutorial = c.tutorial;
    game.OnTick(0, 10);
    EXPECT_EQ(game.viewInForce, c.view) << c.state << " " << int(c.career) << int(c.skipping) << int(c.tutorial);
  }
}

TEST_F(GameStep, TheMenuButtonOpensTheMenuOrEndsAQuickJump) {
  sTheMain.padPressed[8] = 1;
  game.OnTick(0, 10);
  EXPECT_EQ(gCalls.back(), "cockpit.menu 1");
  sTheMain.quickJump = 1;
  sTheMain.flowRequest = -1;
  gCalls.clear();
  // The button byte is still set, but in a quick jump it requests the end of the flow, and the
  // last call is the effects' tick because no menu opens.
  game.OnTick(0, 10);
  EXPECT_EQ(sTheMain.flowRequest, FLOW_NONE);
  EXPECT_EQ(gCalls.back(), "effect.tick");
  // SetUp does not reset the flow request, so the test restores it for those that follow.
  sTheMain.flowRequest = -1;
  sTheMain.quickJump = 0;
  sTheMain.padPressed[8] = 0;
}

TEST_F(GameStep, TheQuitRequestLeavesTheCompetitionForTheMenuOrEndsAQuickJump) {
  struct Case {
    sU8 quickJump;
    sInt flow;
  } cases[] = {{0, FLOW_MENU}, {1, FLOW_NONE}};
  for (const Case& c : cases) {
    SetUp();
    sTheMain.quickJump = c.quickJump;
    sTheMain.flowRequest = -1;
    setup.brokenOff = 0;
    game.OnTick(0, 10);  // no request: the flow stays
    EXPECT_EQ(sTheMain.flowRequest, -1);
    game.quitRequest = 1;
    game.OnTick(0, 10);
    EXPECT_EQ(sTheMain.flowRequest, c.flow) << int(c.quickJump);
    EXPECT_EQ(setup.brokenOff, 1) << int(c.quickJump);
    // The request is used up by the step that serves it, so the next step does not leave again.
    EXPECT_EQ(game.quitRequest, 0) << int(c.quickJump);
    EXPECT_EQ(gCalls.back(), "effect.tick");  // the step itself ran
  }
  sTheMain.flowRequest = -1;
  sTheMain.quickJump = 0;
}

// One step of 10 from 14330 is enough to end the helicopter. Of the slots, the current one (3) and
// the next with paths (6) advance, each path by 10, while slot 2 has to wait.
TEST_F(GameStep, TimersAndEventSlots) {
  game.helicopterActive = 1;
  game.helicopterTime = 14330;
  game.pathSlot = 3;
  game.pathSlots[3].pathCount = 2;
  game.pathSlots[6].pathCount = 1;
  game.pathSlots[2].pathCount = 1;
  game.OnTick(0, 10);
  EXPECT_EQ(game.helicopterActive, 0);
  EXPECT_EQ(game.pathSlots[3].times[0], 10);
  EXPECT_EQ(game.pathSlots[3].times[1], 10);
  EXPECT_EQ(game.pathSlots[6].times[0], 10);  // the next slot with paths after 3
  EXPECT_EQ(game.pathSlots[2].times[0], 0);   // at most two slots advance
  EXPECT_EQ(game.pathSlot, 3);
  EXPECT_EQ(game.stepCounters[0], 10);
  EXPECT_EQ(game.stepCounters[1], 10);
}

// Widths belong to a height of 600. Mode 0 takes the screen's own shape: 1280 x 1024 gives 750,
// 1280 x 720 gives 1066 with the fraction cut off, and 800 x 1200 would give 400 but is held at
// 600.
TEST(ViewAspect, VirtualWidthsAndTheLayoutsPlace) {
  struct Case {
    sInt mode, w, h, virtualWidth;
  } cases[] = {{1, 1280, 1024, 800}, {2, 800, 600, 750},  {3, 800, 600, 1066}, {4, 800, 600, 960},
               {0, 1280, 1024, 750}, {0, 800, 1200, 600}, {0, 1280, 720, 1066}};
  for (const Case& c : cases) EXPECT_EQ(sVirtualWidth(c.mode, c.w, c.h), c.virtualWidth) << c.mode;
  sF32 a = 0;
  sViewAspect v = sComputeViewAspect(1, 800, 600, &a);
  EXPECT_NEAR(v.scale, 1.0f, 0.002f);
  EXPECT_NEAR(v.offset, 0.0f, 1.0f);
  v = sComputeViewAspect(3, 800, 600, &a);
  EXPECT_NEAR(a, 1066.0f / 600.0f, 1e-6f);
  // 800 of 1066 units is about 0.75, so the layout covers 600 of the 800 pixels and is centred
  // with 100 on either side.
  EXPECT_NEAR(v.scale, 0.75f, 0.002f);
  EXPECT_NEAR(v.offset, 100.0f, 1.0f);
}

TEST(Conditions, RandomizeThenApplyStoresTheDrawsInTheirOrder) {
  sSetRandomSeed(1234);
  sConditions c;
  c.Randomize();
  // The same seed replays the same numbers, provided the draws below keep both the order and the
  // ranges used by Randomize.
  sSetRandomSeed(1234);
  sF32 r[6];
  r[0] = sRandomF(1);
  r[1] = sRandomF(6);
  r[2] = sRandomF(6);
  r[3] = sRandomF(1);
  r[4] = sRandomF(1);
  r[5] = sRandomF(30) - 20;
  sCompetitionSetup s;
  c.Apply(s);
  EXPECT_FLOAT_EQ(s.conditions[0], r[0] * 2.0f * 3.14159265f + 3.14159265f / 2.0f);
  EXPECT_FLOAT_EQ(s.conditions[1], r[1] / 6.0f);
  EXPECT_FLOAT_EQ(s.conditions[2], r[2] / 6.0f);
  // The fourth and fifth draws are stored crosswise: draw 4 goes to condition 3 and draw 3 to
  // condition 4.
  EXPECT_FLOAT_EQ(s.conditions[3], r[4]);
  EXPECT_FLOAT_EQ(s.conditions[4], r[3]);
  // The draw lies between -20 and 10; adding 20 and dividing by 30 brings it to the range 0 to 1.
  EXPECT_NEAR(s.conditions[5], (r[5] + 20.0f) / 30.0f, 1e-6f);
  // Starts at 1 because condition 0 is an angle that begins at a quarter turn, not a share between
  // 0 and 1.
  for (int i = 1; i < 6; i++) EXPECT_TRUE(s.conditions[i] >= 0.0f && s.conditions[i] < 1.0f) << i;
}

}  // namespace
