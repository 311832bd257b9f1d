// The cockpit without a device: layout anchors, fades and colours, key tracking, state reactions and the
// in-game menu driven by key codes; with the data set: the sprite sheet and its materials.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/_file.hpp"
#include "base/render/frame.hpp"
#include "base/render/material.hpp"
#include "base/sprite/sprite.hpp"
#include "game/cockpit.hpp"
#include "game/main.hpp"
#include "game/main/parts.hpp"
#include "game/physic.hpp"
#include "game/skijumper.hpp"
#include "game/table.hpp"
#include "tests/support/broker_scope.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/sprite_classes.hpp"

namespace {

// Key codes as OnKey takes them: the key in the low bits, with kRepeat and kRelease as single flag
// bits above it that are OR-ed on. Up with kRepeat is 0x20010026, for instance, so the key can
// still be read from a flagged code.
constexpr sU32 kUp = 0x10026, kDown = 0x10027, kLeft = 0x10028, kEnter = 10, kF1 = 0x10001, kF3 = 0x10003;
constexpr sU32 kRepeat = 1u << 29, kRelease = 1u << 31;

// The hud is built on game and a null physic, so these tests run without a simulation. Init is not
// called here either, which leaves timers, flags and colours as what a test can observe. game is
// declared before hud because hud's initialiser takes its address.
struct Cockpit : ::testing::Test {
  sGame game;
  sCompetitionSetup setup;
  sCockpit hud{&game, nullptr};
  void SetUp() override {
    // sTheMain is a global that outlives each test, so the cursor and click left by an earlier one
    // are dropped first.
    sTheMain.ResetInput();
    game.setup = &setup;
    game.state = STATE_ONBAR;
  }
  // setup is declared after game and therefore destroyed before it; clearing the pointer keeps
  // game from holding a dangling one while it is destroyed.
  void TearDown() override { game.setup = nullptr; }
  // One frame: the key codes, then the HUD's frame.
  void Frame(const std::vector<sU32>& keys) {
    // All keys of a frame arrive before the one OnDraw that acts on them. A key flag is only set
    // or clear, so two steps of the cursor need two frames, not two codes in one.
    for (sU32 k : keys) hud.OnKey(k);
    hud.OnDraw();
  }
};

// At scale 0.75 the 800 layout units shrink to 600 and leave 200 over, so the offset is 100, half
// of that. Left panels add nothing, centred ones add the offset, right ones twice the offset: 449
// * 0.75 + 200 = 536.75, 188 * 0.75 + 100 = 241, and 736 forced left is 552.
TEST_F(Cockpit, LayoutKeepsLeftPanelsLeftRightPanelsRightAndCentredOnesInTheMiddle) {
  struct Case {
    sF32 scale, offset;
    sF32 x0, x1;
    sInt anchor;
    sF32 out0, out1;
  } cases[] = {
      {1.0f, 0.0f, 449, 513, sCockpit::AnchorAuto, 449, 513},           // width 800: unchanged
      {0.75f, 100.0f, 449, 513, sCockpit::AnchorAuto, 536.75f, 584.75f},  // width 1066: right half anchors right
      {0.75f, 100.0f, 400, 464, sCockpit::AnchorAuto, 300, 348},          // at 400 still left
      {0.75f, 100.0f, 188, 613, sCockpit::AnchorCentre, 241, 559.75f},
      {0.75f, 100.0f, 736, 800, sCockpit::AnchorLeft, 552, 600},
  };
  for (const Case& c : cases) {
    hud.SetLayout(c.scale, c.offset);
    // ScalePos rewrites both edges in place, so it gets copies and the case keeps its input for
    // the failure text.
    sF32 a = c.x0, b = c.x1;
    hud.ScalePos(&a, &b, c.anchor);
    EXPECT_FLOAT_EQ(a, c.out0) << c.x0 << " anchor " << c.anchor;
    EXPECT_FLOAT_EQ(b, c.out1) << c.x0 << " anchor " << c.anchor;
  }
}

TEST_F(Cockpit, FadesFlashesAndTrafficLightColours) {
  // Mode 0 fades in, mode 1 rises for one duration and falls for a second, mode 2 fades out. With
  // start 100 and duration 200, timer 200 is halfway in and gives alpha 0x80; in mode 1 with
  // duration 100, timer 250 is halfway down and gives 0x7F. Before the start, modes 0 and 2 hold
  // their first value.
  struct Fade {
    sInt timer, start, duration, mode;
    sU32 colour;
  } fades[] = {
      {99, 100, 200, 0, 0x00FFFFFF}, {200, 100, 200, 0, 0x80FFFFFF}, {300, 100, 200, 0, 0xFFFFFFFF},
      {150, 100, 100, 1, 0x80FFFFFF}, {250, 100, 100, 1, 0x7FFFFFFF}, {300, 100, 100, 1, 0x00FFFFFF},
      {50, 100, 100, 2, 0xFFFFFFFF},  {150, 100, 100, 2, 0x7FFFFFFF}, {200, 100, 100, 2, 0x00FFFFFF},
      // The judges in game state 8: the timer starts at -1000, the first flag shows 80 ms later.
      {-1000 + 1080, 80, 100, 0, 0x00FFFFFF},
  };
  for (const Fade& f : fades) {
    hud.panelTimer = f.timer;
    EXPECT_EQ(hud.FadeColour(f.start, f.duration, f.mode), f.colour) << f.timer << " mode " << f.mode;
  }
  // Only the range 0..1000 of the slide timer shows as alpha: 500 gives 0x7F, and the long
  // negative part stays transparent, which delays the return of a panel. The colour passed in
  // keeps its lower 24 bits.
  const struct {
    sInt slide;
    sU32 colour;
  } slides[] = {{-4000, 0x00123456}, {500, 0x7F123456}, {1000, 0xFF123456}};
  for (auto s : slides) {
    hud.slideTimer = s.slide;
    EXPECT_EQ(hud.SlideColour(0x123456), s.colour) << s.slide;
  }
  // The sign counts, not just the size: +29 of 100 is still green while -20 is already yellow, and
  // +45 is yellow while -40 is red. Values beyond the limit, such as 250, stay red.
  const struct {
    sF32 value, limit;
    sU32 colour;
  } ratios[] = {{0, 100, 0xFF19A62A},  {29, 100, 0xFF19A62A}, {45, 100, 0xFFA6A619}, {-20, 100, 0xFFA6A619},
                {-40, 100, 0xFFB6193A}, {250, 100, 0xFFB6193A}};
  for (auto r : ratios) EXPECT_EQ(RatioColour(r.value, r.limit), r.colour) << r.value;

  // The results are the indices of the lowest and highest mark, the first one winning a tie. They
  // must differ, or only one mark would be struck: with five equal marks the low is 0 and the high
  // moves on to 1.
  const struct {
    sF32 marks[5];
    sInt low, high;
  } judges[] = {{{18.0f, 18.0f, 18.5f, 19.0f, 19.0f}, 0, 3},
                {{19.0f, 17.0f, 17.0f, 19.0f, 18.0f}, 1, 0},
                {{18.0f, 18.0f, 18.0f, 18.0f, 18.0f}, 0, 1}};
  for (auto& j : judges) {
    sInt low, high;
    sStruckMarks(j.marks, &low, &high);
    EXPECT_EQ(low, j.low) << j.marks[0];
    EXPECT_EQ(high, j.high) << j.marks[0];
  }
}

// The flags do not all react to a release alike. Up and F1 latch until a frame consumes them, so a
// quick tap is not lost, while F3 follows the held key and drops on its release. A lone repeat
// sets no flag but still switches to keyboard mode.
TEST_F(Cockpit, KeysSetFlagsUnlessRepeatedAndEveryKeySwitchesToTheKeyboard) {
  struct Case {
    std::vector<sU32> codes;
    sU8 up, f1, f3;
  } cases[] = {
      {{kUp}, 1, 0, 0},
      {{kUp | kRepeat}, 0, 0, 0},
      {{kF1, kF3, kF3 | kRelease}, 0, 1, 0},  // a release clears only its own key
      {{kF3, 'a' | kRelease}, 0, 0, 1},
      {{kUp, kUp | kRelease}, 1, 0, 0},  // a key tapped between two frames still counts
      {{kF1, kF1 | kRelease, kF3, kF3 | kRelease}, 0, 1, 0},
  };
  for (const Case& c : cases) {
    // No frame is drawn between the cases, so the flags are cleared by hand, and both modes start
    // at the opposite of what is expected.
    hud.keyUp = hud.keyF1 = hud.keyF3 = 0;
    hud.mouseMode = 1, hud.keyboardMode = 0;
    for (sU32 code : c.codes) hud.OnKey(code);
    EXPECT_EQ(hud.keyUp, c.up) << c.codes[0];
    EXPECT_EQ(hud.keyF1, c.f1) << c.codes[0];
    EXPECT_EQ(hud.keyF3, c.f3) << c.codes[0];
    EXPECT_EQ(hud.keyboardMode, 1) << c.codes[0];
    EXPECT_EQ(hud.mouseMode, 0) << c.codes[0];
  }
  // The frame clears the key flags.
  hud.OnKey(kLeft);
  hud.OnDraw();
  EXPECT_EQ(hud.keyLeft, 0);
}

TEST_F(Cockpit, StateChangesSetTheTimersAndTheLogoFades) {
  hud.ChangeState(STATE_INTRO);
  EXPECT_EQ(hud.logoColour, 0x00FFFFFFu);
  EXPECT_EQ(hud.logoTargetColour, 0xFFFFFFFFu);
  EXPECT_EQ(hud.logoTimer, 800);
  EXPECT_EQ(hud.logoFadeIn, 1);
  // These are made non-zero first, so that the zero sum below proves that STATE_NEXTJUMPER resets
  // them.
  hud.resultsPage = 3, hud.button3Pressed = 1, hud.lowButtonUsed = 1;
  hud.ChangeState(STATE_NEXTJUMPER);
  EXPECT_EQ(hud.logoFadeOut, 1);
  EXPECT_EQ(hud.logoFadeIn, 0);
  EXPECT_EQ(hud.resultsPage + hud.button3Pressed + hud.lowButtonUsed, 0);
  hud.ChangeState(STATE_OUTRUN);
  // The negative start holds the panels back: a fade that starts at 80 begins 1080 ms after the
  // outrun is entered.
  EXPECT_EQ(hud.panelTimer, -1000);
  hud.ChangeState(STATE_REPLAY);
  EXPECT_EQ(hud.replayTimer, -5000);
  EXPECT_EQ(hud.panelTimer, 0);
  // The slide timer rises in the in-run and flight, falls otherwise, within -4000..1000.
  game.state = STATE_READY;
  // Both are needed: ChangeState runs the one-time effects of entering a state, while OnTick goes
  // by game.state to choose the timer's direction, as the outrun loop below shows.
  hud.ChangeState(STATE_READY);
  // 600 ticks of 10 ms are 6000 ms, more than the 5000 between the two limits, so the clamp is
  // reached from any starting point within them.
  for (int i = 0; i < 600; i++) hud.OnTick(0, 10);
  EXPECT_EQ(hud.slideTimer, 1000);
  EXPECT_EQ(hud.logoTimer, 0);  // the fade ran out
  EXPECT_EQ(hud.logoColour, hud.logoTargetColour);
  game.state = STATE_OUTRUN;
  for (int i = 0; i < 600; i++) hud.OnTick(0, 10);
  EXPECT_EQ(hud.slideTimer, -4000);
  // The death checks run in a child process, so the timers of this hud stay as they were.
  // ChangeState checks its argument, OnDraw checks game.state.
  EXPECT_DEATH(hud.ChangeState(15), "COCKPIT: unknown game state !");
  game.state = 15;
  EXPECT_DEATH(hud.OnDraw(), "Cockpit: unknown game state !");
  game.state = STATE_ONBAR;
}

// Each case opens a page, plays its frames and compares the whole outcome. In "resume", down moves
// the cursor to 1, up brings it back to 0, and enter then closes the menu and ends the pause. In
// the training case both keys share a frame, which requires the cursor to move before enter is
// handled.
TEST_F(Cockpit, TheInGameMenuOpensPagesAndActsOnTheConfirmedEntry) {
  struct Case {
    const char* what;
    sInt page;
    std::vector<std::vector<sU32>> frames;
    sInt cursor;
    sU8 shown, paused, quit;
    sInt pending;  // menuPage afterwards
    sInt flow;     // flow request afterwards
    sInt state;    // requested game state afterwards
  } cases[] = {
      {"open only", 1, {{}}, 0, 1, 1, 0, 1, -1, STATE_NONE},
      {"down, down stays at 1", 1, {{kDown}, {kDown}}, 1, 1, 1, 0, 1, -1, STATE_NONE},
      {"resume", 1, {{kDown}, {kUp}, {kEnter}}, 0, 0, 0, 0, 0, -1, STATE_NONE},
      {"quit request", 1, {{kDown}, {kEnter}}, 1, 1, 0, 1, 0, -1, STATE_NONE},
      {"training quit request", 6, {{kDown, kEnter}}, 1, 1, 0, 1, 0, -1, STATE_NONE},
      {"back to the menu", 2, {{kDown}, {kEnter}}, 1, 1, 1, 0, 0, FLOW_MENU, STATE_NONE},
      {"hints off", 3, {{kDown}, {kEnter}}, 1, 0, 0, 0, 0, -1, STATE_NONE},
      {"skip to the next jumper", 4, {{kDown}, {kEnter}}, 1, 0, 0, 0, 0, -1, STATE_NEXTJUMPER},
      {"close", 5, {{kEnter}}, 0, 0, 0, 0, 0, -1, STATE_NONE},
      {"repeat does not move", 1, {{kDown | kRepeat}}, 0, 1, 1, 0, 1, -1, STATE_NONE},
  };
  for (const Case& c : cases) {
    // The cases share one hud, one game and the global sTheMain, so requests left by one would
    // pass for the next one's result. The cursor is not reset here: OpenMenu has to put it back on
    // entry 0, as "close" shows after a case that ended on 1.
    game.paused = 0, game.quitRequest = 0, game.requestedState = STATE_NONE;
    sTheMain.flowRequest = -1;
    hud.menuShown = 0, hud.menuPage = 0, hud.hintsOff = 0;
    hud.OpenMenu(c.page);
    for (const auto& keys : c.frames) Frame(keys);
    EXPECT_EQ(hud.menuCursor, c.cursor) << c.what;
    EXPECT_EQ(hud.menuShown, c.shown) << c.what;
    EXPECT_EQ(game.paused, c.paused) << c.what;
    EXPECT_EQ(game.quitRequest, c.quit) << c.what;
    EXPECT_EQ(hud.menuPage, c.pending) << c.what;
    EXPECT_EQ(sTheMain.flowRequest, c.flow) << c.what;
    EXPECT_EQ(game.requestedState, c.state) << c.what;
    if (c.page == 3) {
      EXPECT_EQ(hud.hintsOff, 1) << c.what;
    }
  }
  // setup is not reset between the cases, so the mark made by the page 2 case is still there.
  EXPECT_EQ(setup.brokenOff, 1);  // left by the menu
  sTheMain.flowRequest = -1;

  // The mouse: inside x 188..613, y 264..328 is entry 0, 296..360 entry 1 (the later band wins).
  sMain& m = sTheMain;
  hud.OpenMenu(1);
  // The key codes of the last case switched the hud to the keyboard, so mouse mode has to be
  // restored before the cursor position counts.
  hud.mouseMode = 1;
  const struct {
    sF32 y;
    sInt cursor;
  } points[] = {{280, 0}, {310, 1}, {350, 1}};
  for (auto p : points) {
    m.cursorX = 400, m.cursorY = p.y;
    Frame({});
    hud.mouseMode = 1;
    EXPECT_EQ(hud.menuCursor, p.cursor) << p.y;
  }
  // 310 lies in both bands and picks entry 1, so the click asks to quit. The last menu case left
  // quitRequest at 0, so the 1 below comes from this click.
  m.cursorY = 310, m.mouseClicked = 1;
  Frame({});
  m.mouseClicked = 0;
  EXPECT_EQ(game.quitRequest, 1);
}

TEST_F(Cockpit, PanelArithmeticPairsPagesAndRatings) {
  // The knock-out pairs from the middle outwards: 1 against 50, 2 against 49, ...; both jumpers of a pair
  // share a start index's pair (bit 0 cleared).
  const struct {
    // Both start indices of a pair give the same p = index / 2; entry 0 is then 49 - p and entry 1
    // is p. Index 2 gives 48 and 1, index 49 gives 25 and 24, the innermost pair.
    sInt index, first, second;
  } pairs[] = {{0, 49, 0}, {1, 49, 0}, {2, 48, 1}, {49, 25, 24}};
  for (auto c : pairs) {
    EXPECT_EQ(sKOPairEntry(c.index, 0), c.first) << c.index;
    EXPECT_EQ(sKOPairEntry(c.index, 1), c.second) << c.index;
  }
  // The pass-end table: 50 go on after the first pass, 30 after the second.
  EXPECT_FALSE(sPassEliminated(1, 49));
  // Ranks count from 0, so 49 is the fiftieth jumper and the last to go on.
  EXPECT_TRUE(sPassEliminated(1, 50));
  EXPECT_TRUE(sPassEliminated(2, 30));
  EXPECT_EQ(sPassTableColumns(1, 0), 4);
  EXPECT_EQ(sPassTableColumns(1, 1), 5);
  EXPECT_EQ(sPassTableColumns(2, 0), 6);
  // The timing value folds back above 100 %: s - e = 1.2 r is 60 %.
  const struct {
    // The value is (s - e) / r in percent up to 100; beyond that each point over takes two off, so
    // 120 % becomes 100 - 2 * 20 = 60. A zero reference gives 0 instead of a division by zero.
    sF32 s, e, r, v;
  } timings[] = {{0.6f, 0.1f, 0.5f, 100.0f}, {0.7f, 0.1f, 0.5f, 60.0f}, {0.35f, 0.1f, 0.5f, 50.0f}, {1, 0, 0, 0}};
  for (auto t : timings) EXPECT_NEAR(sAnalysisTiming(t.s, t.e, t.r), t.v, 1e-4f) << t.s;
  // The paged standings move by four competitions, never below 0 nor onto a page past the last.
  const struct {
    // A step is refused when it would start at or past the count: from 8 of 10 the next start
    // would be 12, and from 4 of 8 it would be 8, so both stay where they are.
    sInt first, count, delta, out;
  } pages[] = {{0, 10, -4, 0}, {0, 10, 4, 4}, {8, 10, 4, 8}, {4, 8, 4, 4}, {4, 10, -4, 0}};
  for (auto c : pages) EXPECT_EQ(sStandingsFirstColumn(c.first, c.count, c.delta), c.out) << c.first << c.delta;
}

TEST_F(Cockpit, TheLogoFadesInAndOutAndTheBannerSlidesInOnTheBar) {
  // Fading in: transparent at the start, opaque at 400 ms left, the glow half as strong.
  hud.ChangeState(STATE_INTRO);
  hud.OnDraw();
  EXPECT_EQ(hud.logoColour >> 24, 0u);
  // The fade lasts 800 ms, so 40 ticks of 10 ms bring it to its halfway point; the second loop
  // runs it out, and the colour must then equal the target exactly.
  for (sInt t = 0; t < 400; t += 10) {
    hud.OnTick(0, 10);
    hud.OnDraw();
  }
  EXPECT_GE(hud.logoColour >> 24, 250u);
  EXPECT_NEAR(sInt(hud.logoGlowColour >> 24), sInt(hud.logoColour >> 24) / 2, 1);
  for (sInt t = 0; t < 400; t += 10) hud.OnTick(0, 10);
  hud.OnDraw();
  EXPECT_EQ(hud.logoColour, 0xFFFFFFFFu);
  // Fading out ends transparent; the banner then slides in from 1056 to 524 at 0.69 units a millisecond.
  hud.ChangeState(STATE_NEXTJUMPER);
  for (sInt t = 0; t < 800; t += 10) {
    hud.OnTick(0, 10);
    hud.OnDraw();
  }
  EXPECT_EQ(hud.logoColour >> 24, 0u);
  hud.hillBanner = 2;
  game.state = STATE_ONBAR;
  // OnDraw starts the banner's moves from the game state and OnTick carries them out. bannerState
  // is 1 while sliding in, 2 at rest, 3 while sliding out and 0 when gone.
  hud.OnDraw();
  EXPECT_EQ(hud.bannerState, 1);
  hud.OnTick(0, 100);
  EXPECT_FLOAT_EQ(hud.bannerX, 1056.0f - 69.0f);
  // The way from 1056 to 524 is 532 units, about 771 ms at 0.69 a millisecond; the 100 ms above
  // and these 800 cover it, and the position must stop at 524 rather than overshoot.
  for (sInt t = 0; t < 800; t += 10) hud.OnTick(0, 10);
  EXPECT_EQ(hud.bannerState, 2);
  EXPECT_FLOAT_EQ(hud.bannerX, 524.0f);
  // The in-run sends it out again, and it stays away.
  game.state = STATE_INRUN;
  hud.OnDraw();
  EXPECT_EQ(hud.bannerState, 3);
  for (sInt t = 0; t < 1000; t += 10) hud.OnTick(0, 10);
  hud.OnDraw();
  EXPECT_EQ(hud.bannerState, 0);
  EXPECT_FLOAT_EQ(hud.bannerX, 1056.0f);
}

TEST_F(Cockpit, TheRunningStandingsFadeInOnTheBarOnceTheLeaderHasAResult) {
  sJumper leader;
  leader.Clear();
  game.rankingList[0] = &leader;
  setup.type = SETUP_COMPETITION;
  game.state = STATE_ONBAR;
  for (sInt i = 0; i < 10; i++) hud.OnTick(0, 10);
  EXPECT_FLOAT_EQ(hud.standingsFade, 0.0f);  // no result yet
  leader.Rounds[0].Total = 120.0f;
  // The fade moves by 0.001 a millisecond, so 1500 ms are enough to fill it and the 500 ms of
  // in-run below take it back to a half. The tolerance of 0.011 allows for one tick of 0.01.
  for (sInt i = 0; i < 150; i++) hud.OnTick(0, 10);
  EXPECT_NEAR(hud.standingsFade, 1.0f, 0.011f);
  game.state = STATE_INRUN;
  for (sInt i = 0; i < 50; i++) hud.OnTick(0, 10);
  EXPECT_NEAR(hud.standingsFade, 0.5f, 0.02f);
  game.state = STATE_PASSEND;
  // The pass end clears the fade in a single tick instead of running it down, since the results
  // table takes over the screen.
  hud.OnTick(0, 10);
  EXPECT_FLOAT_EQ(hud.standingsFade, 0.0f);
  // The leader still has a result, so only the setup type can hold the standings back here.
  setup.type = SETUP_SINGLE;
  game.state = STATE_ONBAR;
  for (sInt i = 0; i < 10; i++) hud.OnTick(0, 10);
  EXPECT_FLOAT_EQ(hud.standingsFade, 0.0f);  // single jumps have no standings
  // leader is a local while game belongs to the fixture, so the pointer must go before the
  // function returns.
  game.rankingList[0] = nullptr;
}

// ---- with the data set ----

struct CockpitWithSprites : Cockpit {
  // scope is a member of the derived fixture and is destroyed before the hud in the base. That is
  // why TearDown releases the hud's sprites explicitly, while the sprite classes are still
  // registered.
  lark_test::BrokerScope scope;
  // The pack file is opened once for the whole suite and stays open until its last test is done.
  static void SetUpTestSuite() { ASSERT_TRUE(sOpenPakFile((lark_test::DataSetDir() + "/packfile.pak").c_str())); }
  static void TearDownTestSuite() { sClosePakFiles(); }
  void SetUp() override {
    lark_test::AddSpriteClasses(scope);
    Cockpit::SetUp();
  }
  void TearDown() override {
    hud.Release();
    Cockpit::TearDown();
  }
};

TEST_F(CockpitWithSprites, InitLoadsTheSheetWithItsMaterialsFlagsAndJudges) {
  hud.Init();
  ASSERT_NE(hud.sprites, nullptr);
  ASSERT_EQ(hud.sprites->MatCount, sCockpit::SpriteCount);
  for (sInt i = 0; i < sCockpit::SpriteCount; i++) ASSERT_NE(hud.sprites->Mat[i], nullptr) << i;
  // 305 is 0x131 and 113 is 0x71, so these two are the usual 0x31 with one more bit each. 70 and
  // 86 are the first and last of the 17 flags.
  const struct {
    sInt material, layer;
    sU32 flags;
  } materials[] = {{0, 28, 0x31}, {7, 29, 0x31}, {50, 41, 0x31}, {51, 51, 0x31}, {55, 22, 305},
                   {69, 24, 113},  {66, 52, 0x31}, {70, 30, 0x40030}, {86, 30, 0x40030}};
  for (auto m : materials) {
    EXPECT_EQ(hud.sprites->Mat[m.material]->Layer, m.layer) << m.material;
    EXPECT_EQ(hud.sprites->Mat[m.material]->Flags, m.flags) << m.material;
  }
  EXPECT_EQ(hud.sprites->Mat[6]->Mode, 5u);
  EXPECT_EQ(hud.sprites->Mat[6]->Tex[1], hud.sprites->Mat[6]->Tex[0]);
  // Five distinct judge nations of 17, each with a flag.
  for (sInt i = 0; i < 5; i++) {
    EXPECT_GE(hud.judgeNation[i], 0);
    EXPECT_LT(hud.judgeNation[i], 17);
    for (sInt j = 0; j < i; j++) EXPECT_NE(hud.judgeNation[i], hud.judgeNation[j]);
    EXPECT_EQ(hud.SpriteWidth(70 + hud.judgeNation[i]), 32.0f);
  }
  // The buttons are 64 units wide, their highlighted pictures follow them.
  for (sInt b = 18; b <= 33; b++) EXPECT_EQ(hud.SpriteWidth(b), 64.0f) << b;
  EXPECT_NE(hud.standingsTable, nullptr);
  EXPECT_EQ(hud.mouseMode, 1);

  // The button hit test uses the transformed edges: width 1066, a 64 wide button at layout 449.
  hud.SetLayout(0.75f, 100.0f);
  hud.mouseMode = 1;
  sMain& m = sTheMain;
  // The edges are 449 * 0.75 + 200 = 536.75 and, 48 units on, 584.75; the left one belongs to the
  // button and the right one does not. 470 lies within the untransformed button and must miss.
  const struct {
    sF32 x;
    sBool hit;
  } clicks[] = {{536.7f, 0}, {536.75f, 1}, {584.7f, 1}, {584.75f, 0}, {470, 0}};
  for (auto c : clicks) {
    m.cursorX = c.x, m.cursorY = 540, m.mouseClicked = 1;
    EXPECT_EQ(hud.Button(449, 538, 28, 0), c.hit) << c.x;
  }
  m.mouseClicked = 0;
}

TEST_F(CockpitWithSprites, EachStateQueuesItsPanels) {
  hud.Init();
  ASSERT_NE(hud.sprites, nullptr);
  sPHYSIC phys(&game, nullptr);
  // The fixture's hud has no physic; it borrows this local one, which has to be detached again at
  // the end of the test.
  hud.physic = &phys;
  sJumper j;
  sJumperCareer career;
  j.Clear();
  j.Career = &career;
  // Jumper nations count from 1, so nation 3 shows sprite 72, or 70 + 3 - 1. judgeNation counts
  // from 0 and is added to 70 directly.
  j.SetInt(ATTR_NATION, 3);
  game.currentJumper = &j;
  // The readout filled in by each case decides which flight sprites appear. The logo colour
  // already equals its transparent target, so no fade runs in between.
  hud.readoutFixed = 1;
  hud.logoColour = hud.logoTargetColour = 0x00FFFFFFu;
  // Sprites queued in the sheet since its last flush.
  auto queued = [&](sInt i) { return hud.sprites->Counts[i] > 0; };
  // In flight, balance 0.2 draws 45, -0.2 draws 46 and 0 neither. Height 4 draws 48; at height 1
  // the posture is compared with its target of 0.6, so 0.8 draws 47 and 0.6 draws 44. On the bar,
  // buttons 18, 20 and 22 appear only for a computer jumper.
  struct Case {
    const char* what;
    sInt state;
    sU8 human;
    sF32 flightBalance, height, posture;
    std::vector<sInt> drawn, absent;
  } cases[] = {
      {"bar, computer jumper", STATE_ONBAR, 0, 0, 0, 0, {35, 72, 18, 20, 22}, {8, 43}},
      {"bar, the player's jumper", STATE_ONBAR, 1, 0, 0, 0, {35, 72}, {18, 20, 22}},
      {"flight, leaning right and high", STATE_FLIGHT, 1, 0.2f, 4.0f, 0.5f, {45, 48}, {46, 35, 44, 47}},
      {"flight, low and wide open", STATE_FLIGHT, 1, -0.2f, 1.0f, 0.8f, {46, 47}, {45, 48, 44}},
      {"flight, low and closed", STATE_FLIGHT, 1, 0.0f, 1.0f, 0.6f, {44}, {45, 46, 47, 48}},
      {"outrun", STATE_OUTRUN, 1, 0, 0, 0, {35, 8, 9, 10, 70 + hud.judgeNation[0]}, {43}},
      {"pass end", STATE_PASSEND, 1, 0, 0, 0, {28, 24, 26}, {35, 8}},
  };
  for (const Case& c : cases) {
    game.state = c.state;
    j.SetByte(ATTR_CAREER, c.human);
    hud.readout = {};
    hud.readout.shown = c.human;
    hud.readout.flightBalance = c.flightBalance;
    hud.readout.height = c.height;
    hud.readout.posture = c.posture;
    hud.readout.postureTarget = 0.6f;
    hud.readout.distance = 80.0f, hud.readout.referenceDistance = 120.0f;
    // 3000 is well past the start of the panel fades, so no panel is left out for being
    // transparent.
    hud.panelTimer = 3000;
    // The counts add up until they are cleared, so without this a sprite from the previous case
    // would still pass as drawn.
    hud.sprites->Clear();
    hud.OnDraw();
    for (sInt i : c.drawn) EXPECT_TRUE(queued(i)) << c.what << ": sprite " << i;
    for (sInt i : c.absent) EXPECT_FALSE(queued(i)) << c.what << ": sprite " << i;
  }
  // The flight instrument goes with the overlay, after the flush: panel, timing and vertical bars, marker.
  game.state = STATE_FLIGHT;
  hud.sprites->Clear();
  // The readout is still that of the last case: shown, with distance 80 of 120.
  hud.DrawOverlay();
  for (sInt i : {2, 0, 34, 1, 52, 53, 49, 7}) EXPECT_TRUE(queued(i)) << "instrument sprite " << i;
  // The menu hides the panels.
  hud.OpenMenu(1);
  game.state = STATE_ONBAR;
  hud.sprites->Clear();
  hud.OnDraw();
  EXPECT_TRUE(queued(50));
  EXPECT_FALSE(queued(35));
  // The test flushes nothing, so the queued sprites and the shared draw list are emptied by hand;
  // otherwise they would carry over beyond this test.
  hud.sprites->Clear();
  game.currentJumper = nullptr;
  hud.physic = nullptr;
  sDL.Count = sDL.PoolUsed = 0;
}

}  // namespace
