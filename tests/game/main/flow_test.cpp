// The application object's flow machine: requests carried out after the step, key or frame that made them,
// never inside the caller; the step count of its own clock; the replay viewer's quit; the screenshot key.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/_file.hpp"
#include "compat/win32/clock.hpp"
#include "game/main.hpp"
#include "tests/support/log_capture.hpp"

namespace {

// The flow objects append "name.action" to this one list, so a test can compare the order of calls
// across both flows. SetUp empties it.
std::vector<std::string> gCalls;
// The time the fake clock reports. It moves only when a test sets it, which makes the number of
// steps exact.
sU32 gNow = 0;
DWORD FakeClock() { return gNow; }

// A flow object that records its calls and may make a request from one of them.
struct FakeFlow : sFlowObject {
  std::string name;
  // The value -1 means no request.
  sInt requestOnInit = -1, requestOnTick = -1, requestOnKey = -1;
  sBool reenter = false;
  explicit FakeFlow(std::string n) : name(std::move(n)) {}
  void OnInit() override {
    gCalls.push_back(name + ".init");
    // Tries to start a second change from inside the one that is calling OnInit.
    if (reenter) sTheMain.ChangeFlowState();
    if (requestOnInit != -1) sTheMain.SetFlowState(requestOnInit);
  }
  void OnExit() override { gCalls.push_back(name + ".exit"); }
  void OnTick(sInt, sInt) override {
    gCalls.push_back(name + ".tick");
    // The exchange makes this request a single one; the requests from OnInit and OnKey are
    // repeated at each call.
    if (requestOnTick != -1) sTheMain.SetFlowState(std::exchange(requestOnTick, -1));
  }
  void OnKey(sU32 code) override {
    gCalls.push_back(name + ".key " + std::to_string(code));
    if (requestOnKey != -1) sTheMain.SetFlowState(requestOnKey);
  }
};

// Runs the real sTheMain with both of its flows replaced by recording ones. Since the object
// outlives each test, SetUp puts its flow fields back to the idle state: no current flow, no
// request, no change running.
struct Flow : ::testing::Test {
  FakeFlow menu{"menu"}, game{"game"};
  lark_win32::ClockFn previous = nullptr;

  static void SetUpTestSuite() { ASSERT_TRUE(sOpenPakFile((lark_test::DataSetDir() + "/packfile.pak").c_str())); }
  static void TearDownTestSuite() { sClosePakFiles(); }
  void SetUp() override {
    gCalls.clear();
    previous = lark_win32::SetClock(FakeClock);
    sMain& m = sTheMain;
    m.menuFlow = &menu;
    m.gameFlow = &game;
    m.gameIsReplay = false;
    m.flowChanging = 0;
    m.flowState = FLOW_NONE;
    m.flowRequest = -1;
    m.lastStepTime = 0;
    gNow = 0;
  }
  void TearDown() override {
    // The pointers refer to members of this fixture and would dangle once it is destroyed.
    sTheMain.menuFlow = sTheMain.gameFlow = nullptr;
    // The replay test ends with this still 1, which would block any further change.
    sTheMain.flowChanging = 0;
    lark_win32::SetClock(previous);
  }
};

// A step is due for each multiple of ten after the last time, up to and including now: 1007 to
// 1012 passes 1010 and gives one, 1011 to 1019 passes none, 1000 to 1010 counts its end. From 1000
// to 1999 there are 99, cut to 20.
TEST_F(Flow, StepsAreTheMultiplesOfTenMillisecondsTheClockPassedAtMostTwenty) {
  struct Case {
    sU32 last, now;
    size_t steps;
  } cases[] = {
      {1007, 1012, 1}, {1011, 1019, 0}, {1000, 1010, 1}, {1000, 1999, 20}, {5000, 6000, 20},
      {1000, 1000, 0}, {0xFFFFFFFAu, 0x00000010u, 2},  // over the clock's wrap: 22 ms from ...FA
  };
  for (const Case& c : cases) {
    // Runs again for each case, as the recorded calls must be counted from zero.
    SetUp();
    sTheMain.flowState = FLOW_MENU;
    sTheMain.lastStepTime = c.last;
    gNow = c.now;
    sTheMain.OnTick(0, 10);
    EXPECT_EQ(gCalls.size(), c.steps) << c.last << " -> " << c.now;
    // The time is taken over even when the steps were cut, so the dropped ones are not made up for
    // in the next frame.
    EXPECT_EQ(sTheMain.lastStepTime, c.now);
  }
}

TEST_F(Flow, ARequestMadeInAStepIsCarriedOutBeforeTheNextStep) {
  sTheMain.flowState = FLOW_MENU;
  menu.requestOnTick = FLOW_GAME;
  // From 0 to 30 makes three steps. The first makes the request, the change follows, and the
  // remaining two already go to the game.
  gNow = 30;
  sTheMain.OnTick(0, 10);
  EXPECT_EQ(gCalls, (std::vector<std::string>{"menu.tick", "menu.exit", "game.init", "game.tick", "game.tick"}));
  EXPECT_EQ(sTheMain.GetFlowState(), FLOW_GAME);
  EXPECT_EQ(sTheMain.flowRequest, -1);
}

TEST_F(Flow, RequestsAreOnlyStoredTheLastOneWinsAndEnterActionsChainInOneChange) {
  sTheMain.flowState = FLOW_NONE;
  // The second request overwrites the first, so the menu is not entered on the way to the game.
  sTheMain.SetFlowState(FLOW_MENU);
  sTheMain.SetFlowState(FLOW_GAME);
  EXPECT_TRUE(gCalls.empty());
  EXPECT_EQ(sTheMain.GetFlowState(), FLOW_NONE);
  game.requestOnInit = FLOW_MENU;  // the game's set-up sends the flow straight back
  sTheMain.ChangeFlowState();
  // No exit comes before "game.init", since there was no current flow. The request made during
  // that set-up is picked up by the same ChangeFlowState call.
  EXPECT_EQ(gCalls, (std::vector<std::string>{"game.init", "game.exit", "menu.init"}));
  EXPECT_EQ(sTheMain.GetFlowState(), FLOW_MENU);
}

TEST_F(Flow, AChangeThatRunsIsNeverEnteredAgain) {
  game.reenter = true;
  sTheMain.SetFlowState(FLOW_GAME);
  sTheMain.ChangeFlowState();
  // The inner call returns without doing anything, so the set-up is recorded once, and the outer
  // call still brings flowChanging back to 0.
  EXPECT_EQ(gCalls, (std::vector<std::string>{"game.init"}));
  EXPECT_EQ(sTheMain.flowChanging, 0);
}

TEST_F(Flow, KeysGoToTheCurrentFlowAndTheirRequestsFollowAtOnce) {
  sTheMain.flowState = FLOW_MENU;
  menu.requestOnKey = FLOW_NONE;
  sTheMain.OnKey(0);  // no code: nothing is handed on
  sTheMain.OnKey(0x41);
  // The code 0x41 is 65. Going to FLOW_NONE leaves the menu and enters nothing.
  EXPECT_EQ(gCalls, (std::vector<std::string>{"menu.key 65", "menu.exit"}));
  EXPECT_EQ(sTheMain.GetFlowState(), FLOW_NONE);
  // While a change runs nothing is handed on.
  sTheMain.flowState = FLOW_MENU;
  sTheMain.flowChanging = 1;
  sTheMain.OnKey(0x41);
  gNow = 100;
  sTheMain.OnTick(0, 10);
  // Still the two calls from before: neither the key nor the ten steps due at 100 ms arrived.
  EXPECT_EQ(gCalls.size(), 2u);
}

TEST_F(Flow, LeavingTheReplayViewerQuitsAndNothingIsHandedOnAnyMore) {
  sTheMain.flowState = FLOW_GAME;
  sTheMain.gameIsReplay = true;
  sTheMain.SetFlowState(FLOW_MENU);
  // The flow's messages go to the standard output.
  ::testing::internal::CaptureStdout();
  sTheMain.ChangeFlowState();
  std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(gCalls, (std::vector<std::string>{"game.exit"}));
  EXPECT_NE(out.find("Game->OnExit....\nSystem->Exit....\n"), std::string::npos) << out;
  EXPECT_EQ(sTheMain.GetFlowState(), FLOW_GAME);
  // The change is left open on purpose of the flow: with flowChanging at 1, later steps, keys and
  // changes are all turned away, and the state stays FLOW_GAME because the menu is not entered.
  EXPECT_EQ(sTheMain.flowChanging, 1);
  gNow = 50;
  sTheMain.OnTick(0, 10);
  sTheMain.OnKey(0x41);
  sTheMain.ChangeFlowState();
  EXPECT_EQ(gCalls.size(), 1u);
}

TEST_F(Flow, AnUnknownFlowStateIsFatal) {
  // SetFlowState accepts any number; the check comes with the change. Each exit happens in a child
  // process, so the second state starts from the same conditions as the first.
  for (sInt state : {0, 6}) {
    EXPECT_EXIT(
        {
          sTheMain.SetFlowState(state);
          sTheMain.ChangeFlowState();
        },
        ::testing::ExitedWithCode(1), "sorry, unknown flowstate!");
  }
}

}  // namespace
