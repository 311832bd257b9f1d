// The multimedia clock: a 32-bit millisecond counter that wraps after about 49.7 days.
#pragma once

#include "compat/win32/types.hpp"

constexpr UINT TIMERR_NOERROR = 0;

// Milliseconds since the clock's start, modulo 2^32. With LARK_FRAME_CLOCK=MS set (1-1000) the clock is a
// frame clock instead: it starts at 0, stands still between frames and moves MS ms with each presented frame,
// so that scripted runs see the same times at the same frames however fast the machine is.
DWORD timeGetTime();
// The resolution requests are counted but change nothing: the clock always has 1 ms resolution.
UINT timeBeginPeriod(UINT period);
UINT timeEndPeriod(UINT period);
void Sleep(DWORD milliseconds);

namespace lark_win32 {
// Tests replace the clock with their own source; nullptr restores the real one. Returns the previous source.
using ClockFn = DWORD (*)();
ClockFn SetClock(ClockFn clock);
// Called by the device for each presented frame: moves the frame clock on (nothing without it).
void FrameClockPresented();
// Number of timeBeginPeriod calls not yet matched by timeEndPeriod.
int TimePeriodDepth();
}  // namespace lark_win32

