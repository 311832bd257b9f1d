// The frame clock of scripted runs (LARK_FRAME_CLOCK): read once by the process's first clock call, so this
// test is a program of its own.
#include <gtest/gtest.h>

#include <cstdlib>

#include "compat/win32/clock.hpp"

TEST(FrameClock, StandsStillBetweenFramesAndMovesItsStepWithEachPresentedFrame) {
  setenv("LARK_FRAME_CLOCK", "25", 1);
  const DWORD start = timeGetTime();
  EXPECT_EQ(start, 0u);
  Sleep(30);
  EXPECT_EQ(timeGetTime(), start);
  lark_win32::FrameClockPresented();
  lark_win32::FrameClockPresented();
  EXPECT_EQ(timeGetTime(), start + 50);
  // A test's own clock replaces it, and giving that back brings the frame clock back where it stood.
  lark_win32::ClockFn previous = lark_win32::SetClock([]() -> DWORD { return 7; });
  EXPECT_EQ(timeGetTime(), 7u);
  lark_win32::SetClock(previous);
  EXPECT_EQ(timeGetTime(), start + 50);
  lark_win32::SetClock(nullptr);
  EXPECT_EQ(timeGetTime(), start + 50);
}
