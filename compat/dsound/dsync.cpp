// Sound thread helpers over the C++ standard library.
#include "compat/dsound/dsync.hpp"

#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>

namespace {

// The flag holds a signal sent before anyone waits, since a bare condition variable would lose it.
// It is read and written under m.
struct Event {
  std::mutex m;
  std::condition_variable cv;
  bool signalled = false;
};

std::atomic<DWORD (*)()> gTimeSource{nullptr};

// The cast keeps the low 32 bits, so intervals must be taken by unsigned subtraction: from
// 0xFFFFFFF0 to 0x10 gives 32.
DWORD SteadyMilliseconds() {
  using namespace std::chrono;
  return DWORD(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

static_assert(sizeof(std::recursive_mutex) <= sizeof(DSoundLock::storage), "DSoundLock too small");

// The mutex is built inside the raw storage, so DSoundLockInit must have run first and
// DSoundLockDelete must not yet have.
std::recursive_mutex* AsMutex(DSoundLock* lock) {
  return std::launder(reinterpret_cast<std::recursive_mutex*>(lock->storage));
}

}  // namespace

HANDLE DSoundCreateThread(DSoundThreadProc proc, void* arg) {
  try {
    // The thread object lives on the heap until DSoundCloseThread. The result of proc is dropped,
    // and a failed allocation or thread start ends in the null return below.
    auto* t = new std::thread([proc, arg] { proc(arg); });
    // Time-critical priority where the system allows it (real-time scheduling needs privileges; without them
    // the thread keeps the normal priority).
    sched_param param{};
    param.sched_priority = sched_get_priority_max(SCHED_FIFO);
    pthread_setschedparam(t->native_handle(), SCHED_FIFO, &param);
    return t;
  } catch (...) {
    return nullptr;
  }
}

void DSoundCloseThread(HANDLE thread) {
  auto* t = static_cast<std::thread*>(thread);
  if (!t) return;
  // Destroying a std::thread that is still joinable terminates the program, so the join comes
  // first. A thread must not close its own handle, as it would be joining itself.
  if (t->joinable()) t->join();
  delete t;
}

HANDLE DSoundCreateEvent() { return new (std::nothrow) Event(); }

void DSoundSetEvent(HANDLE event) {
  auto* e = static_cast<Event*>(event);
  {
    std::lock_guard<std::mutex> lock(e->m);
    e->signalled = true;
  }
  e->cv.notify_one();
}

bool DSoundWaitEvent(HANDLE event, DWORD milliseconds) {
  auto* e = static_cast<Event*>(event);
  std::unique_lock<std::mutex> lock(e->m);
  // The predicate catches a signal set before the wait and ignores spurious wake-ups. Several
  // signals before one wait count as one, and 0 ms just polls.
  bool got = e->cv.wait_for(lock, std::chrono::milliseconds(milliseconds), [e] { return e->signalled; });
  e->signalled = false;
  return got;
}

void DSoundCloseEvent(HANDLE event) { delete static_cast<Event*>(event); }

void DSoundLockInit(DSoundLock* lock) { new (lock->storage) std::recursive_mutex(); }
void DSoundLockEnter(DSoundLock* lock) { AsMutex(lock)->lock(); }
void DSoundLockLeave(DSoundLock* lock) { AsMutex(lock)->unlock(); }
void DSoundLockDelete(DSoundLock* lock) { AsMutex(lock)->~recursive_mutex(); }

void DSoundSleep(DWORD milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

DWORD DSoundTime() {
  DWORD (*source)() = gTimeSource.load();
  return source ? source() : SteadyMilliseconds();
}

void DSoundSetTimeSource(DWORD (*source)()) { gTimeSource.store(source); }
