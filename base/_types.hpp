// Base types, integer/memory/string helpers, the formatting engine, logging and fatal errors.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

using sInt = int32_t;
using sU8 = uint8_t;
using sU16 = uint16_t;
using sU32 = uint32_t;
using sU64 = uint64_t;
using sS8 = int8_t;
using sS16 = int16_t;
using sS32 = int32_t;
using sS64 = int64_t;
using sF32 = float;
using sF64 = double;
using sChar = char;
using sChar16 = char16_t;  // 16-bit text unit (UTF-16 as stored in the data files)
using sBool = bool;

// Four-letter class id, first letter in the lowest byte.
constexpr sU32 sMakeId(const char (&s)[5]) {
  return sU32(sU8(s[0])) | sU32(sU8(s[1])) << 8 | sU32(sU8(s[2])) << 16 | sU32(sU8(s[3])) << 24;
}

// ---- integer and float helpers ----

inline sInt sMin(sInt a, sInt b) { return a < b ? a : b; }
inline sInt sMax(sInt a, sInt b) { return a > b ? a : b; }
inline sF32 sMaxF(sF32 a, sF32 b) { return a > b ? a : b; }
inline sInt sAbs(sInt a) { return a < 0 ? -a : a; }
// Argument order is value, upper bound, lower bound.
inline sInt sClamp(sInt v, sInt hi, sInt lo) { return v < lo ? lo : (v < hi ? v : hi); }
inline sInt sAlignUp(sInt v, sInt align) { return (v + align - 1) & ~(align - 1); }
inline sInt sNextPow2(sInt size, sInt start) {
  while (start < size) start *= 2;
  return start;
}

// ---- memory ----

void sMemCopy(void* dst, const void* src, sInt bytes);
void sMemSet(void* dst, sInt value, sInt bytes);
void sMemFill32(void* dst, sU32 value, sInt words);
sInt sMemCmp(const void* a, const void* b, sInt bytes);
void* sAlignedAlloc(sInt size, sInt align);
void sAlignedFree(void* block);
// Counts sAlignedAlloc/sAlignedFree calls; the frame statistics read it as "New/Del".
extern sU32 sNewDelCount;

// ---- 8-bit texts ----

sInt sStrLen(const sChar* s);
void sStrCopy(sChar* dst, const sChar* src, sInt size);
void sStrCat(sChar* dst, const sChar* src, sInt size);
sInt sStrCmp(const sChar* a, const sChar* b);
sInt sStrICmp(const sChar* a, const sChar* b);
sInt sStrFind(const sChar* text, const sChar* part);

// ---- 16-bit texts ----

sInt sWStrLen(const sChar16* s);
void sWStrCopy(sChar16* dst, const sChar16* src, sInt size);
void sWStrCat(sChar16* dst, const sChar16* src, sInt size);
sInt sWStrCmp(const sChar16* a, const sChar16* b);
sInt sPathCmp(const sChar16* a, const sChar16* b);
void sWStrToStr(sChar* dst, const sChar16* src, sInt size);
void sStrToWStr(sChar16* dst, const sChar* src, sInt size);
sInt sWStrToInt(const sChar16*& cursor);

// ---- formatting engine (the library's own; supports d i x c s f) ----

sBool sVSPrintF(sChar* dst, sInt size, const sChar* format, va_list args);
sBool sVSPrintFW(sChar16* dst, sInt size, const sChar16* format, va_list args);
sBool sSPrintF(sChar* dst, sInt size, const sChar* format, ...);
sBool sSPrintFW(sChar16* dst, sInt size, const sChar16* format, ...);
sBool sVSNPrintF(sChar* dst, sInt size, const sChar* format, va_list args);
sBool sVSNPrintFW(sChar16* dst, sInt size, const sChar16* format, va_list args);

// ---- logging, fatal errors, assertions ----

void sLog(const sChar* format, ...);
void sLogFile(const sChar* format, ...);
[[noreturn]] void sFatal(const sChar* format, ...);
[[noreturn]] void sAssert(sInt line, const sChar* file);

#define sVERIFY(cond)                                                                               \
  do {                                                                                              \
    if (!(cond)) sAssert(__LINE__, __FILE__);                                                       \
  } while (0)

sChar* sTextBufferReset();
sChar* sGetTextBuffer();
void sTextBufferPrintF(const sChar* format, ...);
constexpr sInt sTEXTBUFFER_SIZE = 65536;

// ---- platform hand-over ----
// Where finished log and fatal texts go. The start-up layer installs the application's OnLog and the
// critical-error procedure; until then log text goes to stderr, and a fatal text goes to stderr and the
// process exits with code 1. Tests install their own sinks.

using sLogSinkFn = void (*)(const sChar* text);
using sFatalFn = void (*)(const sChar* text);  // must not return

// Installs the sink that sDebugOutput hands lines to; nullptr restores the default. Returns the previous one.
sLogSinkFn sSetLogSink(sLogSinkFn sink);
// Installs the critical-error procedure; nullptr restores the default. Returns the previous one.
sFatalFn sSetFatalHandler(sFatalFn handler);

// Hands a log line to the installed sink (the application's OnLog).
void sDebugOutput(const sChar* text);
// Writes text to the standard output; with error set, to the standard error.
void sWriteLog(const sChar* text, sBool error);
// The critical-error procedure (the installed fatal handler): does not return.
[[noreturn]] void CriticalError(const sChar* text);
