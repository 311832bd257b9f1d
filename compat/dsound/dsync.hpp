// Thread, auto-reset event, re-entrant lock and millisecond clock for the sound engine's streaming thread.
// Windows semantics (time-critical thread, auto-reset event with a timeout, re-entrant critical section,
// wrapping 32-bit millisecond clock) over the C++ standard library.
#pragma once

#include "compat/win32/types.hpp"

using DSoundThreadProc = DWORD (*)(void* arg);

// Starts proc(arg) on a new thread at the highest priority the system grants. Null on failure.
HANDLE DSoundCreateThread(DSoundThreadProc proc, void* arg);
// Waits until the thread has returned and frees the handle.
void DSoundCloseThread(HANDLE thread);

// Auto-reset event: a wait consumes the signal. Wait returns true when signalled, false on timeout.
HANDLE DSoundCreateEvent();
void DSoundSetEvent(HANDLE event);
bool DSoundWaitEvent(HANDLE event, DWORD milliseconds);
void DSoundCloseEvent(HANDLE event);

// Re-entrant lock.
struct DSoundLock {
  alignas(16) unsigned char storage[64];
};
void DSoundLockInit(DSoundLock* lock);
void DSoundLockEnter(DSoundLock* lock);
void DSoundLockLeave(DSoundLock* lock);
void DSoundLockDelete(DSoundLock* lock);

void DSoundSleep(DWORD milliseconds);

// Milliseconds of a steady clock, wrapping at 32 bits. Tests may install their own source (null restores).
DWORD DSoundTime();
void DSoundSetTimeSource(DWORD (*source)());
