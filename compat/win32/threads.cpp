/*
 * Builds waitable thread and event handles and recursive locks from the C++ standard library. A
 * handle is a Win32Object pointer stored as void*; each call casts it back and uses dynamic_cast
 * to find out whether it is the right kind, so a handle of another kind gives a failure result.
 * Waiting goes through the virtual Wait of the object, which sleeps on that object's own mutex and
 * condition variable until its flag is set.
 */
#include "compat/win32/threads.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// Waits on a condition variable for pred, INFINITE meaning no time-out.
template <class Pred>
bool WaitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, DWORD ms, Pred pred) {
  // INFINITE needs its own branch: taken as a number, 4294967295 ms would time out after about
  // 49.7 days. With ms 0 the condition is tested and the call returns without sleeping.
  if (ms == INFINITE) {
    cv.wait(lock, pred);
    return true;
  }
  return cv.wait_for(lock, std::chrono::milliseconds(ms), pred);
}

// Ids start at 1, so 0 in tThreadId can mean that the thread has no id yet.
std::atomic<DWORD> gNextThreadId{1};
thread_local DWORD tThreadId = 0;

// What the thread itself touches; shared so that a closed handle never pulls it away from a running thread.
struct ThreadState {
  LPTHREAD_START_ROUTINE start = nullptr;
  LPVOID parameter = nullptr;
  DWORD id = 0;
  std::mutex mutex;
  std::condition_variable cv;
  bool done = false;
  DWORD exitCode = STILL_ACTIVE;
};

struct ThreadObject : Win32Waitable {
  std::shared_ptr<ThreadState> state = std::make_shared<ThreadState>();
  std::thread thread;
  bool started = false;  // owner thread only
  int priority = THREAD_PRIORITY_NORMAL;

  void Start() {
    if (started) return;
    started = true;
    // The lambda holds its own shared_ptr to the state, not the ThreadObject, which may be deleted
    // while the thread runs.
    thread = std::thread([s = state] {
      tThreadId = s->id;
      DWORD code = s->start(s->parameter);
      // Exit code and done change under one lock, so a waiter that sees done also finds the final
      // code.
      std::lock_guard<std::mutex> lock(s->mutex);
      s->exitCode = code;
      s->done = true;
      s->cv.notify_all();
    });
  }

  DWORD Wait(DWORD ms) override {
    std::unique_lock<std::mutex> lock(state->mutex);
    return WaitFor(state->cv, lock, ms, [this] { return state->done; }) ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
  }

  ~ThreadObject() override {
    if (!thread.joinable()) return;
    bool finished;
    {
      std::lock_guard<std::mutex> lock(state->mutex);
      finished = state->done;
    }
    // A running thread keeps running after its handle is closed, as on Windows.
    if (finished)
      thread.join();
    else
      thread.detach();
  }
};

struct EventObject : Win32Waitable {
  std::mutex mutex;
  std::condition_variable cv;
  bool manual = false;
  bool signalled = false;

  DWORD Wait(DWORD ms) override {
    std::unique_lock<std::mutex> lock(mutex);
    if (!WaitFor(cv, lock, ms, [this] { return signalled; })) return WAIT_TIMEOUT;
    // Reset while the lock is still held, so one signal lets one waiter through. Signals do not
    // add up: two SetEvent calls before a wait release a single waiter.
    if (!manual) signalled = false;
    return WAIT_OBJECT_0;
  }
};

Win32Object* FromHandle(HANDLE h) {
  return h && h != INVALID_HANDLE_VALUE ? static_cast<Win32Object*>(h) : nullptr;
}
ThreadObject* AsThread(HANDLE h) { return dynamic_cast<ThreadObject*>(FromHandle(h)); }
EventObject* AsEvent(HANDLE h) { return dynamic_cast<EventObject*>(FromHandle(h)); }

}  // namespace

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  auto* object = dynamic_cast<Win32Waitable*>(FromHandle(handle));
  return object ? object->Wait(milliseconds) : WAIT_FAILED;
}

HANDLE CreateThread(void*, std::size_t, LPTHREAD_START_ROUTINE start, LPVOID parameter, DWORD flags, DWORD* threadId) {
  if (!start) return nullptr;
  auto* t = new ThreadObject;
  t->state->start = start;
  t->state->parameter = parameter;
  t->state->id = gNextThreadId++;
  // Stored before the thread starts, so the start routine can already read it.
  if (threadId) *threadId = t->state->id;
  if (!(flags & CREATE_SUSPENDED)) t->Start();
  // The cast to the base comes first because FromHandle turns the void* back into exactly that
  // type.
  return static_cast<Win32Object*>(t);
}

DWORD ResumeThread(HANDLE thread) {
  ThreadObject* t = AsThread(thread);
  if (!t) return DWORD(-1);
  // The result is the earlier suspend count: 1 for a thread that had not started, 0 for one
  // already started, which is left alone.
  bool wasSuspended = !t->started;
  t->Start();
  return wasSuspended ? 1 : 0;
}

BOOL SetThreadPriority(HANDLE thread, int priority) {
  ThreadObject* t = AsThread(thread);
  if (!t) return FALSE;
  t->priority = priority;
  return TRUE;
}

int GetThreadPriority(HANDLE thread) {
  ThreadObject* t = AsThread(thread);
  return t ? t->priority : THREAD_PRIORITY_NORMAL;
}

BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode) {
  ThreadObject* t = AsThread(thread);
  if (!t || !exitCode) return FALSE;
  // Until the thread has returned this yields STILL_ACTIVE (0x103); a thread that returns 0x103
  // itself looks the same.
  std::lock_guard<std::mutex> lock(t->state->mutex);
  *exitCode = t->state->exitCode;
  return TRUE;
}

DWORD GetCurrentThreadId() {
  // Threads not made by CreateThread, such as the main thread, draw an id from the same counter on
  // their first call.
  if (!tThreadId) tThreadId = gNextThreadId++;
  return tThreadId;
}

HANDLE CreateEventA(void*, BOOL manualReset, BOOL initialState, LPCSTR) {
  auto* e = new EventObject;
  e->manual = manualReset != FALSE;
  e->signalled = initialState != FALSE;
  return static_cast<Win32Object*>(e);
}

BOOL SetEvent(HANDLE event) {
  EventObject* e = AsEvent(event);
  if (!e) return FALSE;
  std::lock_guard<std::mutex> lock(e->mutex);
  e->signalled = true;
  // A manual event stays set, so all waiters may pass; with an auto-reset event a second woken
  // waiter would find the signal used up.
  if (e->manual)
    e->cv.notify_all();
  else
    e->cv.notify_one();
  return TRUE;
}

BOOL ResetEvent(HANDLE event) {
  EventObject* e = AsEvent(event);
  if (!e) return FALSE;
  std::lock_guard<std::mutex> lock(e->mutex);
  e->signalled = false;
  return TRUE;
}

void InitializeCriticalSection(LPCRITICAL_SECTION section) { section->Lock = new std::recursive_mutex; }

void DeleteCriticalSection(LPCRITICAL_SECTION section) {
  delete static_cast<std::recursive_mutex*>(section->Lock);
  section->Lock = nullptr;
}

void EnterCriticalSection(LPCRITICAL_SECTION section) { static_cast<std::recursive_mutex*>(section->Lock)->lock(); }

BOOL TryEnterCriticalSection(LPCRITICAL_SECTION section) {
  return static_cast<std::recursive_mutex*>(section->Lock)->try_lock() ? TRUE : FALSE;
}

void LeaveCriticalSection(LPCRITICAL_SECTION section) {
  static_cast<std::recursive_mutex*>(section->Lock)->unlock();
}
