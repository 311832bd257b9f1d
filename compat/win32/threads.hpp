// Threads, events and critical sections over the C++ standard library. Thread and event handles are
// kernel objects (compat/win32/kernel.hpp): CloseHandle frees them.
#pragma once

#include <cstddef>

#include "compat/win32/kernel.hpp"

// ---- waiting ----

constexpr DWORD INFINITE = 0xFFFFFFFFu;
constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_TIMEOUT = 0x102;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFFu;

// Kernel objects that can be waited on (threads until they end, events until signalled).
struct Win32Waitable : Win32Object {
  virtual DWORD Wait(DWORD milliseconds) = 0;
};

// WAIT_FAILED for null and for handles that cannot be waited on.
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);

// ---- threads ----

using LPTHREAD_START_ROUTINE = DWORD (*)(LPVOID parameter);
constexpr DWORD CREATE_SUSPENDED = 0x4;
constexpr DWORD STILL_ACTIVE = 0x103;

constexpr int THREAD_PRIORITY_LOWEST = -2;
constexpr int THREAD_PRIORITY_BELOW_NORMAL = -1;
constexpr int THREAD_PRIORITY_NORMAL = 0;
constexpr int THREAD_PRIORITY_ABOVE_NORMAL = 1;
constexpr int THREAD_PRIORITY_HIGHEST = 2;
constexpr int THREAD_PRIORITY_TIME_CRITICAL = 15;

// The security attributes are ignored; CREATE_SUSPENDED is honoured (ResumeThread starts the thread).
// A thread handle is signalled when the thread has returned. Closing the handle of a running thread leaves
// the thread running.
HANDLE CreateThread(void* security, std::size_t stackSize, LPTHREAD_START_ROUTINE start, LPVOID parameter, DWORD flags,
                    DWORD* threadId);
DWORD ResumeThread(HANDLE thread);
// Priorities are remembered for GetThreadPriority only; all threads run at the system's normal priority.
BOOL SetThreadPriority(HANDLE thread, int priority);
int GetThreadPriority(HANDLE thread);
BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode);
DWORD GetCurrentThreadId();

// ---- events ----

// A manual-reset event stays signalled until ResetEvent; an auto-reset event releases one waiter and resets.
// Names are ignored (every event is private to the process).
HANDLE CreateEventA(void* security, BOOL manualReset, BOOL initialState, LPCSTR name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);

// ---- critical sections (recursive locks) ----

struct CRITICAL_SECTION {
  void* Lock;  // owned by Initialize/DeleteCriticalSection
};
using LPCRITICAL_SECTION = CRITICAL_SECTION*;

void InitializeCriticalSection(LPCRITICAL_SECTION section);
void DeleteCriticalSection(LPCRITICAL_SECTION section);
void EnterCriticalSection(LPCRITICAL_SECTION section);
BOOL TryEnterCriticalSection(LPCRITICAL_SECTION section);
void LeaveCriticalSection(LPCRITICAL_SECTION section);
