// Threads, events, critical sections and the replaceable clock of the win32 stand-in.
#include <gtest/gtest.h>

#include <atomic>

#include "compat/win32/clock.hpp"
#include "compat/win32/threads.hpp"

namespace {

TEST(Win32Events, AutoResetReleasesOneWaitAndManualStaysSignalled) {
  // The second argument selects manual reset, the third the initial state. This event starts
  // unsignalled, the next one signalled.
  HANDLE autoEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  HANDLE manual = CreateEventA(nullptr, TRUE, TRUE, nullptr);
  EXPECT_EQ(WaitForSingleObject(autoEvent, 0), WAIT_TIMEOUT);
  SetEvent(autoEvent);
  SetEvent(autoEvent);  // signals do not add up
  EXPECT_EQ(WaitForSingleObject(autoEvent, 0), WAIT_OBJECT_0);
  // The wait before this one consumed the signal, so although SetEvent ran twice, nothing is left.
  EXPECT_EQ(WaitForSingleObject(autoEvent, 5), WAIT_TIMEOUT);

  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
  ResetEvent(manual);
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_TIMEOUT);
  EXPECT_TRUE(CloseHandle(autoEvent));
  EXPECT_TRUE(CloseHandle(manual));
  EXPECT_FALSE(CloseHandle(nullptr));
  EXPECT_EQ(WaitForSingleObject(nullptr, 0), WAIT_FAILED);
}

// Shared by the test's thread and WorkerProc; lock guards counter. It lives on the test's stack,
// so the test must wait for the thread to end before it returns.
struct Worker {
  HANDLE wake;
  HANDLE done;
  CRITICAL_SECTION lock;
  int counter = 0;
};

// Does three rounds of wait, count and report. The exit code tells the outcomes apart: 7 after
// three rounds, 99 if a wake-up does not come within 5 seconds.
DWORD WorkerProc(LPVOID p) {
  auto* w = static_cast<Worker*>(p);
  for (int i = 0; i < 3; i++) {
    if (WaitForSingleObject(w->wake, 5000) != WAIT_OBJECT_0) return 99;
    EnterCriticalSection(&w->lock);
    EnterCriticalSection(&w->lock);  // re-entrant
    w->counter++;
    // Each enter needs its own leave. With one missing, the worker would still own the section and
    // the test's thread would block when it enters.
    LeaveCriticalSection(&w->lock);
    LeaveCriticalSection(&w->lock);
    SetEvent(w->done);
  }
  return 7;
}

TEST(Win32Threads, AThreadWakesOnEventsAndEndsWithItsCode) {
  Worker w;
  w.wake = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  w.done = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  InitializeCriticalSection(&w.lock);
  DWORD id = 0;
  // Created suspended, so that the priority and STILL_ACTIVE can be checked before the procedure
  // has run.
  HANDLE t = CreateThread(nullptr, 0, WorkerProc, &w, CREATE_SUSPENDED, &id);
  ASSERT_NE(t, nullptr);
  EXPECT_NE(id, 0u);
  EXPECT_TRUE(SetThreadPriority(t, THREAD_PRIORITY_TIME_CRITICAL));
  EXPECT_EQ(GetThreadPriority(t), THREAD_PRIORITY_TIME_CRITICAL);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(t, &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  // The return value is the suspend count before the call, so 1 means the thread now runs.
  EXPECT_EQ(ResumeThread(t), 1u);
  // Waiting for done before the next wake keeps the rounds in step. Signals do not add up, so
  // three quick SetEvent calls could merge and leave the worker waiting.
  for (int i = 0; i < 3; i++) {
    SetEvent(w.wake);
    ASSERT_EQ(WaitForSingleObject(w.done, 5000), WAIT_OBJECT_0);
  }
  EXPECT_EQ(WaitForSingleObject(t, 5000), WAIT_OBJECT_0);
  EXPECT_TRUE(GetExitCodeThread(t, &code));
  EXPECT_EQ(code, 7u);
  EnterCriticalSection(&w.lock);
  EXPECT_EQ(w.counter, 3);
  LeaveCriticalSection(&w.lock);
  CloseHandle(t);
  CloseHandle(w.wake);
  CloseHandle(w.done);
  DeleteCriticalSection(&w.lock);
}

std::atomic<bool> gRelease{false};
DWORD WaitForRelease(LPVOID) {
  while (!gRelease) Sleep(1);
  return 0;
}

TEST(Win32Threads, ClosingARunningThreadsHandleLeavesItRunning) {
  HANDLE t = CreateThread(nullptr, 0, WaitForRelease, nullptr, 0, nullptr);
  // The timeout shows that the thread is still running when its handle is closed.
  EXPECT_EQ(WaitForSingleObject(t, 10), WAIT_TIMEOUT);
  CloseHandle(t);
  // Released after the close. Without a handle the thread cannot be waited for, so the pause gives
  // it time to end.
  gRelease = true;
  Sleep(20);
}

DWORD gNow;
DWORD Fake() { return gNow; }

TEST(Win32Clock, IsReplaceableAndWrapsAt32Bits) {
  DWORD a = timeGetTime();
  Sleep(2);
  EXPECT_GE(DWORD(timeGetTime() - a), 2u);
  lark_win32::ClockFn previous = lark_win32::SetClock(Fake);
  // The largest 32-bit value: adding 2 wraps to 1, and timeGetTime must pass that on unchanged.
  gNow = 0xFFFFFFFFu;
  EXPECT_EQ(timeGetTime(), 0xFFFFFFFFu);
  gNow += 2;
  EXPECT_EQ(timeGetTime(), 1u);
  lark_win32::SetClock(previous);
  EXPECT_NE(timeGetTime(), 1u);
}

}  // namespace
