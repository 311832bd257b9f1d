#include "compat/win32/clock.hpp"

#include <atomic>
#include <chrono>
#include <thread>

namespace {

DWORD RealClock() {
  using namespace std::chrono;
  static const steady_clock::time_point start = steady_clock::now();
  return DWORD(uint64_t(duration_cast<milliseconds>(steady_clock::now() - start).count()));
}

std::atomic<lark_win32::ClockFn> gClock{RealClock};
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

lark_win32::ClockFn lark_win32::SetClock(lark_win32::ClockFn clock) { return gClock.exchange(clock ? clock : RealClock); }

int lark_win32::TimePeriodDepth() { return gPeriodDepth.load(); }
