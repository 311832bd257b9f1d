// Processor features, the memory-card image and the GDI font table.
#include "base/_startpc.hpp"

#include "base/_file.hpp"
#include "compat/win32/cpu.hpp"
#include "compat/win32/files.hpp"

// Keeps three independent services: a processor feature word, a save image in one file, and a
// table of live font descriptors. sDetectCPU must run before sCpuFeatures is anything but 0. The
// font functions share gTable and gCount, where descriptors with equal metrics hold the same GDI
// handle. FontTableInit has to come before other Create calls, since it empties the table.
sU32 sCpuFeatures = 0;

// ---- processor features ----

sU32 sDetectCPUWith(sCpuIdFn cpuid, sSseProbeFn sseRuns) {
  sU32 r[4];
  cpuid(0, r);
  // Leaf 0 returns the highest basic leaf in EAX, so 0 means leaf 1 cannot be asked.
  if (r[0] == 0) return 0;
  // The vendor text is EBX, EDX, ECX.
  const sBool amd = r[1] == 0x68747541 && r[3] == 0x69746E65 && r[2] == 0x444D4163;  // "AuthenticAMD"

  sU32 f = 0;
  cpuid(1, r);
  const sU32 edx = r[3];
  if (edx & (1u << 4)) f |= sCPU_RDTSC;
  if (edx & (1u << 15)) f |= sCPU_CMOVE;
  if (edx & (1u << 23)) f |= sCPU_MMX;
  if (edx & (1u << 25)) f |= sCPU_SSE | sCPU_MMX2;
  if (edx & (1u << 26)) f |= sCPU_SSE2;

  // Extended leaves have their own maximum, which must be read before 0x80000001 is used.
  cpuid(0x80000000u, r);
  if (r[0] >= 0x80000001u) {
    cpuid(0x80000001u, r);
    const sU32 ext = r[3];
    if (ext & (1u << 31)) f |= sCPU_3DNOW;
    // Bits 22 and 30 are read only when the vendor text matches.
    if (amd) {
      if (ext & (1u << 22)) f |= sCPU_MMX2;
      if (ext & (1u << 30)) f |= sCPU_3DNOW2;
    }
  }
  // The CPUID bit alone does not prove that SSE instructions run, so a failed probe drops SSE and
  // SSE2 together but leaves MMX2 set.
  if ((f & sCPU_SSE) && !sseRuns()) f &= ~(sCPU_SSE | sCPU_SSE2);
  return f;
}

void sDetectCPU() {
  sCpuFeatures = sDetectCPUWith([](sU32 leaf, sU32 regs[4]) { lark_win32::Cpuid(regs, leaf); },
                                [] { return sBool(lark_win32::SseRuns()); });
}

// ---- memory card ----

sInt sMemcardSave(const void* data, sInt size, sInt, sInt, sInt) {
  return size >= 0 && sSaveFile(sMEMCARD_FILE, data, size) ? sMEMCARD_OK : sMEMCARD_READFAIL;
}

sInt sMemcardLoad(void* buffer, sInt size, sInt* read) {
  if (read) *read = 0;
  HANDLE file = CreateFileA(sMEMCARD_FILE, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return sMEMCARD_NOFILE;
  DWORD got = 0;
  // A negative size fails here before the cast to DWORD could turn it into a huge count.
  sBool ok = size >= 0 && ReadFile(file, buffer, DWORD(size), &got, nullptr);
  CloseHandle(file);
  if (!ok) return sMEMCARD_READFAIL;
  // With size 100 and a 60-byte file, bytes 60 to 99 become zero.
  sMemSet(static_cast<sU8*>(buffer) + got, 0, size - sInt(got));
  if (read) *read = sInt(got);
  return sMEMCARD_OK;
}

// ---- GDI fonts ----

namespace {

sFontDesc* gTable[sFONTTABLE_MAX];
sInt gCount = 0;
sFontDesc gDefault;

}  // namespace

void sFontDesc::Create() {
  sVERIFY(gCount < sFONTTABLE_MAX);
  Font = nullptr;
  for (sInt i = 0; i < gCount; i++) {
    const sFontDesc* d = gTable[i];
    if (sStrCmp(d->Face, Face) == 0 && d->Width == Width && d->Height == Height && d->Angle == Angle) {
      Font = d->Font;
      break;
    }
  }
  if (!Font) {
    LOGFONTA lf = {};
    lf.lfHeight = -Height;
    lf.lfWidth = Width;
    // GDI wants tenths of a degree: a quarter turn of 16384 gives 16384 * 3600 / 65536 = 900. The
    // mask wraps negative or larger angles into one turn and keeps the product within 32 bits.
    lf.lfEscapement = lf.lfOrientation = LONG((sU32(Angle) & 0xFFFF) * 3600 / 65536);
    lf.lfWeight = (Flags & sFONT_BOLD) ? FW_BOLD : FW_DONTCARE;
    lf.lfItalic = (Flags & sFONT_ITALIC) ? 1 : 0;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfOutPrecision = OUT_TT_PRECIS;
    lf.lfClipPrecision = CLIP_DEFAULT_PRECIS;
    lf.lfQuality = ANTIALIASED_QUALITY;
    lf.lfPitchAndFamily = DEFAULT_PITCH | FF_DONTCARE;
    sStrCopy(lf.lfFaceName, Face, LF_FACESIZE);
    Font = CreateFontIndirectA(&lf);
  }
  // The table stores the descriptor's address, so the descriptor must stay in place until Release.
  gTable[gCount++] = this;
}

void sFontDesc::Release() {
  if (!Font) return;
  sInt at = -1;
  for (sInt i = 0; i < gCount && at < 0; i++)
    if (gTable[i] == this) at = i;
  sVERIFY(at >= 0);
  // The last entry fills the gap, so table order is not kept. Removal comes before the search
  // below, which would otherwise find this descriptor itself and never delete the font.
  gTable[at] = gTable[--gCount];
  sBool shared = false;
  for (sInt i = 0; i < gCount; i++)
    if (gTable[i]->Font == Font) shared = true;
  if (!shared) DeleteObject(Font);
  Font = nullptr;
}

void FontTableInit() {
  gCount = 0;
  gDefault.Create();
}

void FontTableExit() {
  gDefault.Release();
  if (gCount > 0) sLog("%d forgotten Fonts!", gCount);
}

sInt sFontTableCount() { return gCount; }
