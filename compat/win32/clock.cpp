/*
 * Serves the millisecond clock through one replaceable function pointer, gClock, which timeGetTime
 * calls. The default source picks real elapsed time or, when a valid frame step is configured, a
 * counter that moves only in FrameClockPresented. Sleep waits in real time whichever source is
 * installed.
 */
#include "compat/win32/clock.hpp"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

DWORD RealClock() {
  using namespace std::chrono;
  // Set by the first call, which therefore returns about 0.
  static const steady_clock::time_point start = steady_clock::now();
  return DWORD(uint64_t(duration_cast<milliseconds>(steady_clock::now() - start).count()));
}

// LARK_FRAME_CLOCK=MS: the clock stands still between frames and moves MS ms with each presented frame.
DWORD FrameStep() {
  // Read once, so later changes to the variable have no effect. Unset, non-numeric or out-of-range
  // values such as 0 or 1001 give 0, which selects the real clock.
  static const DWORD step = [] {
    const char* v = std::getenv("LARK_FRAME_CLOCK");
    long ms = v ? std::strtol(v, nullptr, 10) : 0;
    return DWORD(ms > 0 && ms <= 1000 ? ms : 0);
  }();
  return step;
}

std::atomic<DWORD> gFrameTime{0};
DWORD DefaultClock() { return FrameStep() ? gFrameTime.load() : RealClock(); }

std::atomic<lark_win32::ClockFn> gClock{DefaultClock};
std::atomic<int> gPeriodDepth{0};

}  // namespace

DWORD timeGetTime() { return gClock.load()(); }

UINT timeBeginPeriod(UINT) {
  gPeriodDepth++;
  return TIMERR_NOERROR;
}

UINT timeEndPeriod(UINT) {
  gPeriodDepth--;
  return TIMERR_NOERROR;
}

void Sleep(DWORD milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

lark_win32::ClockFn lark_win32::SetClock(lark_win32::ClockFn clock) { return gClock.exchange(clock ? clock : DefaultClock); }

void lark_win32::FrameClockPresented() {
  if (FrameStep()) gFrameTime += FrameStep();
}

int lark_win32::TimePeriodDepth() { return gPeriodDepth.load(); }
