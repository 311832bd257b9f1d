// PC services: processor features, the memory-card image file and the GDI font table.
#pragma once

#include "base/_types.hpp"
#include "compat/win32/gdi.hpp"

// ---- processor features ----

constexpr sU32 sCPU_CMOVE = 0x01;
constexpr sU32 sCPU_RDTSC = 0x02;
constexpr sU32 sCPU_MMX = 0x04;
constexpr sU32 sCPU_MMX2 = 0x08;
constexpr sU32 sCPU_SSE = 0x10;
constexpr sU32 sCPU_SSE2 = 0x20;
constexpr sU32 sCPU_3DNOW = 0x40;
constexpr sU32 sCPU_3DNOW2 = 0x80;

extern sU32 sCpuFeatures;
inline sU32 GetCpuFeatures() { return sCpuFeatures; }

// The register values of one CPUID leaf (EAX, EBX, ECX, EDX), and the probe that runs one SSE instruction.
using sCpuIdFn = void (*)(sU32 leaf, sU32 regs[4]);
using sSseProbeFn = sBool (*)();
// The feature word for a processor described by these two; sDetectCPU uses the real instruction.
sU32 sDetectCPUWith(sCpuIdFn cpuid, sSseProbeFn sseRuns);
void sDetectCPU();

// ---- memory card image ("memcard.raw" in the working folder) ----

constexpr const sChar* sMEMCARD_FILE = "memcard.raw";
constexpr sInt sMEMCARD_OK = 0;
constexpr sInt sMEMCARD_READFAIL = -1;
constexpr sInt sMEMCARD_NOFILE = -3;

// Replaces the whole file; the previous file stays untouched when the write fails. 0 ok, -1 failure.
sInt sMemcardSave(const void* data, sInt size, sInt = 0, sInt = 0, sInt = 0);
// Reads up to size bytes: 0 ok, -1 read failure, -3 no such file (or it cannot be opened). A shorter file
// still reads as 0: the bytes it did not fill are zeroed and their count is *read (when given), so that the
// caller's size and check value find the card cut short.
sInt sMemcardLoad(void* buffer, sInt size, sInt* read = nullptr);

// ---- GDI fonts ----

constexpr sInt sFONTTABLE_MAX = 16;
constexpr sU32 sFONT_ITALIC = 1;
constexpr sU32 sFONT_BOLD = 2;

// A font description owned by its user; Create makes or shares its GDI font, Release gives it up.
struct sFontDesc {
  const sChar* Face = "arial";
  sInt Width = 0;
  sInt Height = 12;
  sInt Angle = 0;  // 65536 units per turn
  sU32 Flags = 0;  // sFONT_ITALIC, sFONT_BOLD
  HFONT Font = nullptr;

  void Create();
  void Release();
};

void FontTableInit();
void FontTableExit();
// Descriptors in the table (the default one included).
sInt sFontTableCount();
