// The game session's step and key handling: the modules' order, the in-game menu's pause, the view key, the
// keyboard's pad bytes; the view aspect of the 800 x 600 layout; the competition conditions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/_util.hpp"
#include "game/game.hpp"
#include "game/main.hpp"
#include "game/skijumper.hpp"

namespace {

std::vector<std::string> gCalls;

struct Module : sGameCockpit {
  std::string name;
  explicit Module(std::string n) : name(std::move(n)) {}
  void OnTick(sInt, sInt) override { gCalls.push_back(name + ".tick"); }
  void OnKey(sU32 code) override { gCalls.push_back(name + ".key " + std::to_string(code)); }
  void OpenMenu(sInt page) override { gCalls.push_back(name + ".menu " + std::to_string(page)); }
};

struct Session : sGame {
  void RunStateChange() override { gCalls.push_back("statechange"); }
};

struct GameStep : ::testing::Test {
  Module camera{"camera"}, physic{"physic"}, cockpit{"cockpit"}, effect{"effect"}, fx{"fx"};
  Session game;
  sCompetitionSetup setup;
  sJumperCareer career;
  sJumper jumper;
  void SetUp() override {
    gCalls.clear();
    game.camera = &camera;
    game.physic = &physic;
    game.cockpit = &cockpit;
    game.effect = &effect;
    game.fxMan = &fx;
    game.setup = &setup;
    jumper.Clear();
    jumper.Career = &career;
    game.currentJumper = &jumper;
    for (sU8& b : sTheMain.padPressed) b = 0;
    for (sU8& b : sTheMain.padHeld) b = 0;
    sTheMain.quickJump = 0;
  }
};

TEST_F(GameStep, ModulesRunInTheirOrderAndTheMenuPausesAllButTheHud) {
  game.OnTick(0, 10);
  EXPECT_EQ(gCalls, (std::vector<std::string>{"camera.tick", "physic.tick", "cockpit.tick", "effect.tick",
                                              "fx.tick", "statechange"}));
  gCalls.clear();
  game.inMenu = 1;
  game.OnTick(0, 10);
  EXPECT_EQ(gCalls, (std::vector<std::string>{"cockpit.tick"}));
  // Keys reach every module but the effects object while the menu is open; only Escape looks at the menu.
  gCalls.clear();
  game.OnKey(0x1B);
  EXPECT_EQ(gCalls, (std::vector<std::string>{"camera.key 27", "physic.key 27", "cockpit.key 27", "fx.key 27",
                                              "statechange"}));
}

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
    game.viewChoice = 0;
    for (sU8& b : sTheMain.padHeld) b = c.padValue ? 0 : 1;
    game.OnKey(c.code);
    EXPECT_EQ(game.viewChoice, c.view) << std::hex << c.code;
    if (c.padIndex >= 0) {
      EXPECT_EQ(sTheMain.padHeld[c.padIndex], c.padValue) << std::hex << c.code;
    }
    // Every module receives the code with its modifier bits.
    EXPECT_EQ(gCalls[c.menu[0] ? 1 : 0], "camera.key " + std::to_string(c.code));
    if (c.menu[0]) {
      EXPECT_EQ(gCalls[0], c.menu);
    }
  }
  game.viewChoice = 0;
  for (int i = 0; i < 4; i++) game.OnKey(0x76);
  EXPECT_EQ(game.viewChoice, 0);
  setup.type = SETUP_TRAINING;
  gCalls.clear();
  game.OnKey(0x1B);
  EXPECT_EQ(gCalls[0], "cockpit.menu 6");
}

TEST_F(GameStep, TheViewChoiceCountsOnlyInTheJumpForACareerJumper) {
  game.viewChoice = 2;
  struct Case {
    sInt state;
    sU8 career, simulating, lock;
    sInt view;
  } cases[] = {{5, 1, 0, 0, 2}, {6, 1, 0, 0, 2}, {7, 1, 0, 0, 2}, {4, 1, 0, 0, 0},
               {8, 1, 0, 0, 0}, {6, 0, 0, 0, 0}, {6, 1, 1, 0, 0}, {6, 1, 0, 1, 0}};
  for (const Case& c : cases) {
    game.state = c.state;
    jumper.SetByte(ATTR_CAREER, c.career);
    game.simulating = c.simulating;
    game.viewLock = c.lock;
    game.OnTick(0, 10);
    EXPECT_EQ(game.activeView, c.view) << c.state << " " << int(c.career) << int(c.simulating) << int(c.lock);
  }
}

TEST_F(GameStep, TheMenuButtonOpensTheMenuOrEndsAQuickJump) {
  sTheMain.padPressed[8] = 1;
  game.OnTick(0, 10);
  EXPECT_EQ(gCalls.back(), "cockpit.menu 1");
  sTheMain.quickJump = 1;
  sTheMain.flowRequest = -1;
  gCalls.clear();
  game.OnTick(0, 10);
  EXPECT_EQ(sTheMain.flowRequest, FLOW_NONE);
  EXPECT_EQ(gCalls.back(), "statechange");
  sTheMain.flowRequest = -1;
  sTheMain.quickJump = 0;
  sTheMain.padPressed[8] = 0;
}

TEST_F(GameStep, TimersAndEventSlots) {
  game.effectTimerOn = 1;
  game.effectTimer = 14330;
  game.eventSlot = 3;
  game.eventSlots[3].count = 2;
  game.eventSlots[6].count = 1;
  game.eventSlots[2].count = 1;
  game.OnTick(0, 10);
  EXPECT_EQ(game.effectTimerOn, 0);
  EXPECT_EQ(game.eventSlots[3].timers[0], 10);
  EXPECT_EQ(game.eventSlots[3].timers[1], 10);
  EXPECT_EQ(game.eventSlots[6].timers[0], 10);  // the next slot with entries after 3
  EXPECT_EQ(game.eventSlots[2].timers[0], 0);   // at most two slots advance
  EXPECT_EQ(game.eventSlot, 3);
  EXPECT_EQ(game.counters[2], 10);
}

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
  EXPECT_NEAR(v.scale, 0.75f, 0.002f);
  EXPECT_NEAR(v.offset, 100.0f, 1.0f);
}

TEST(Conditions, RandomizeThenApplyStoresTheDrawsInTheirOrder) {
  sSetRandomSeed(1234);
  sConditions c;
  c.Randomize();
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
  EXPECT_FLOAT_EQ(s.conditions[3], r[4]);
  EXPECT_FLOAT_EQ(s.conditions[4], r[3]);
  EXPECT_NEAR(s.conditions[5], (r[5] + 20.0f) / 30.0f, 1e-6f);
  for (int i = 1; i < 6; i++) EXPECT_TRUE(s.conditions[i] >= 0.0f && s.conditions[i] < 1.0f) << i;
}

}  // namespace
