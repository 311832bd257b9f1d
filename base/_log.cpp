// Logging, fatal errors, assertions and the text accumulation buffer.
#include <cstdio>
#include <cstdlib>
#include <atomic>
#include <mutex>
#include <thread>

#include "base/_types.hpp"

namespace {

constexpr sInt kLogSize = 1024;
sChar gLogBuffer[kLogSize];
sChar gFatalBuffer[kLogSize];
sChar gTextBuffer[sTEXTBUFFER_SIZE];
sInt gTextLength = 0;

// The main thread and the sound thread both log; formatting and hand-over happen under this lock.
std::recursive_mutex& LogLock() {
  static std::recursive_mutex m;
  return m;
}

void DefaultLogSink(const sChar* text) {
  std::fputs(text, stderr);
  std::fflush(stderr);
}

[[noreturn]] void DefaultFatal(const sChar* text) {
  std::fputs(text, stderr);
  std::fputs("\n", stderr);
  std::fflush(stderr);
  std::fflush(stdout);
  std::_Exit(1);
}

sLogSinkFn gLogSink = DefaultLogSink;
sFatalFn gFatal = DefaultFatal;

}  // namespace

sLogSinkFn sSetLogSink(sLogSinkFn sink) {
  std::lock_guard<std::recursive_mutex> lock(LogLock());
  sLogSinkFn old = gLogSink;
  gLogSink = sink ? sink : DefaultLogSink;
  return old;
}

sFatalFn sSetFatalHandler(sFatalFn handler) {
  std::lock_guard<std::recursive_mutex> lock(LogLock());
  sFatalFn old = gFatal;
  gFatal = handler ? handler : DefaultFatal;
  return old;
}

void sDebugOutput(const sChar* text) { gLogSink(text); }

void sWriteLog(const sChar* text, sBool error) {
  std::FILE* f = error ? stderr : stdout;
  std::fputs(text, f);
  std::fflush(f);
}

void CriticalError(const sChar* text) {
  gFatal(text);
  std::_Exit(1);  // a handler that returns still ends the process
}

void sLog(const sChar* format, ...) {
  std::lock_guard<std::recursive_mutex> lock(LogLock());
  va_list args;
  va_start(args, format);
  sVSPrintF(gLogBuffer, kLogSize, format, args);
  va_end(args);
  sDebugOutput(gLogBuffer);
}

void sLogFile(const sChar* format, ...) {
  std::lock_guard<std::recursive_mutex> lock(LogLock());
  va_list args;
  va_start(args, format);
  sVSPrintF(gLogBuffer, kLogSize, format, args);
  va_end(args);
  sWriteLog(gLogBuffer, false);
}

void sFatal(const sChar* format, ...) {
  // The first fatal error owns the fatal buffer. Its path runs with the log lock free: it stops the sound
  // thread, which logs on its way out. A fatal error of another thread meanwhile only logs and ends.
  static std::atomic<std::thread::id> owner{};
  std::thread::id none{};
  const sBool first = owner.compare_exchange_strong(none, std::this_thread::get_id()) ||
                      none == std::this_thread::get_id();
  sChar other[kLogSize];
  {
    std::lock_guard<std::recursive_mutex> lock(LogLock());
    va_list args;
    va_start(args, format);
    sVSPrintF(first ? gFatalBuffer : other, kLogSize, format, args);
    va_end(args);
    if (!first) {
      sDebugOutput(other);
      sDebugOutput("\n");
    }
  }
  if (!first) {
    std::fflush(nullptr);
    std::_Exit(1);
  }
  CriticalError(gFatalBuffer);
}

void sAssert(sInt line, const sChar* file) {
  sChar text[256];
  sSPrintF(text, sizeof(text), "\n%s(%d) : Assertion", file, line);
  sFatal(text);
}

sChar* sTextBufferReset() {
  gTextLength = 0;
  gTextBuffer[0] = 0;
  return gTextBuffer;
}

sChar* sGetTextBuffer() { return gTextBuffer; }

void sTextBufferPrintF(const sChar* format, ...) {
  va_list args;
  va_start(args, format);
  sVSPrintF(gTextBuffer + gTextLength, sTEXTBUFFER_SIZE - gTextLength, format, args);
  va_end(args);
  gTextLength += sStrLen(gTextBuffer + gTextLength);
}
