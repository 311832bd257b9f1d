// Logging, fatal errors, assertions and the text accumulation buffer.
#include <cstdio>
#include <cstdlib>
#include <mutex>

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
  LogLock().lock();  // held until the process ends
  va_list args;
  va_start(args, format);
  sVSPrintF(gFatalBuffer, kLogSize, format, args);
  va_end(args);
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
