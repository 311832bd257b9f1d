// The tick dispatcher: fixed 10 ms steps from the clock, key delivery, and the clock's 32-bit wrap.
#include <gtest/gtest.h>

#include "base/render/frame.hpp"
#include "tests/base/start_fixture.hpp"

namespace {

using lark_test::gFakeNow;
using lark_test::gHookCalls;

class Dispatch : public lark_test::ShellTest {
 protected:
  void StartClockAt(sU32 t) {
    gFakeNow = t;
    sShellVars.StepClock = sInt(t);
    sShellVars.LastTime = t;
  }
  std::vector<std::string> Ticks() const {
    std::vector<std::string> t;
    for (const auto& c : app.calls)
      if (c.rfind("tick", 0) == 0) t.push_back(c);
    return t;
  }
};

TEST_F(Dispatch, StepsFollowTheClockAndKeepTheRemainder) {
  StartClockAt(1000);
  gFakeNow = 1035;
  TickDispatch();
  EXPECT_EQ(app.calls, (std::vector<std::string>{"time 1035", "tick 1000 10", "tick 1010 10", "tick 1020 10"}));
  EXPECT_EQ(sShellVars.StepClock, 1030);

  app.calls.clear();
  gFakeNow = 1040;  // the 5 ms kept make a full step with 5 more
  TickDispatch();
  EXPECT_EQ(app.calls, (std::vector<std::string>{"time 1040", "tick 1030 10"}));
}

TEST_F(Dispatch, AStallRunsTwentyStepsAndDropsTheRest) {
  StartClockAt(1000);
  gFakeNow = 6000;
  TickDispatch();
  auto ticks = Ticks();
  ASSERT_EQ(ticks.size(), 20u);
  EXPECT_EQ(ticks.front(), "tick 5800 10");
  EXPECT_EQ(ticks.back(), "tick 5990 10");
  EXPECT_EQ(app.CountPrefix("time"), 1);
  EXPECT_EQ(sShellVars.StepClock, 6000);
}

TEST_F(Dispatch, AnUnchangedClockCallsNothingAndKeepsTheClicks) {
  StartClockAt(1000);
  sShellVars.MouseClicks = 3;
  TickDispatch();
  EXPECT_TRUE(app.calls.empty());
  EXPECT_EQ(sShellVars.MouseClicks, 3u);

  gFakeNow = 1001;
  TickDispatch();
  EXPECT_EQ(app.calls, std::vector<std::string>{"time 1001"});
  EXPECT_EQ(sShellVars.MouseClicks, 0u);
}

TEST_F(Dispatch, TheClockWrapDoesNotBreakStepCounting) {
  StartClockAt(0xFFFFFFF0u);
  gFakeNow = 0x13;  // 35 ms later, across 2^32
  TickDispatch();
  EXPECT_EQ(Ticks(), (std::vector<std::string>{"tick -16 10", "tick -6 10", "tick 4 10"}));
  EXPECT_EQ(sShellVars.StepClock, 14);

  app.calls.clear();
  StartClockAt(0xFFFFFF00u);
  gFakeNow = 0x1000;  // a stall across the wrap is still capped
  TickDispatch();
  EXPECT_EQ(Ticks().size(), 20u);
}

// Keys come from the keyboard reader, which appends to the queue at the start of each dispatch.
sU32 gPendingKeys[4];
sInt gPendingCount = 0;
void PollFake() {
  for (sInt i = 0; i < gPendingCount; i++) sShellVars.KeyQueue[sShellVars.KeyCount++] = gPendingKeys[i];
  gPendingCount = 0;
}

TEST_F(Dispatch, KeysAreDeliveredOnlyWhileRunning) {
  sHooks.PollKeyboard = PollFake;
  StartClockAt(1000);
  gPendingKeys[0] = 'a';
  gPendingKeys[1] = 0x80000000u | 'a';
  gPendingCount = 2;
  TickDispatch();
  EXPECT_EQ(app.calls, (std::vector<std::string>{"key 0x61", "key 0x80000061"}));

  app.calls.clear();
  AppState = sAPP_QUIT;
  gPendingKeys[0] = 'b';
  gPendingCount = 1;
  gFakeNow = 1100;
  TickDispatch();
  AppState = sAPP_RUNNING;
  TickDispatch();  // the dropped key does not come later
  EXPECT_EQ(app.Count("key 0x62"), 0);
  EXPECT_EQ(sShellVars.KeyCount, 0);
}

TEST_F(Dispatch, QuitInsideAKeyStopsDeliveryAndTheClock) {
  sHooks.PollKeyboard = PollFake;
  StartClockAt(1000);
  app.onKey = [](sU32 code) {
    if (code == 'q') sQuit();
  };
  gPendingKeys[0] = 'x';
  gPendingKeys[1] = 'q';
  gPendingKeys[2] = 'y';
  gPendingCount = 3;
  gFakeNow = 1050;
  TickDispatch();
  EXPECT_EQ(app.calls, (std::vector<std::string>{"key 0x78", "key 0x71"}));
  EXPECT_EQ(AppState, sAPP_QUIT);
  EXPECT_EQ(sShellVars.KeyCount, 0);
}

TEST_F(Dispatch, EachStepIsCountedInTheFrameStatistics) {
  static int steps;
  steps = 0;
  sHooks.CountStep = [] { steps++; };
  StartClockAt(1000);
  gFakeNow = 1045;
  TickDispatch();
  EXPECT_EQ(steps, 4);
}

TEST_F(Dispatch, StepsReachTheFrameStatisticsByDefault) {
  // The default hooks count into word 18 of the current block, which the next frame end hands on.
  sStatsCurrent.Words[sST_TICKS] = 0;
  StartClockAt(1000);
  gFakeNow = 1045;
  TickDispatch();
  EXPECT_EQ(sStatsCurrent.Words[sST_TICKS], 4u);
  gFakeNow = 6000;
  TickDispatch();
  EXPECT_EQ(sStatsCurrent.Words[sST_TICKS], 24u);
  sStatsCurrent.Words[sST_TICKS] = 0;
}

TEST(KeyCode, BaseClearsOnlyTheModifierBits) {
  EXPECT_EQ(sKeyCodeBase(0xFFFFFFFFu), 0x8001FFFFu);
  EXPECT_EQ(sKeyCodeBase(0x20040041u), 0x41u);
}

}  // namespace
