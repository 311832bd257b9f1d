// Integer, memory and string helpers.
#include "base/_types.hpp"

#include <cstdlib>
#include <cstring>

// Supplies the low-level memory and text routines, using plain loops or thin wrappers over the C
// library. The 8-bit and 16-bit copy, append and length functions share templates, while the
// comparisons are separate because their character rules differ. Text sizes count the whole
// destination including its terminator, and a size of zero or less writes nothing. The counter is
// shared by the two aligned-memory functions.
sU32 sNewDelCount = 0;

void sMemCopy(void* dst, const void* src, sInt bytes) {
  // A negative count would become a huge size_t, so it is ignored along with zero.
  if (bytes > 0) std::memcpy(dst, src, size_t(bytes));
}

void sMemSet(void* dst, sInt value, sInt bytes) {
  if (bytes > 0) std::memset(dst, value, size_t(bytes));
}

void sMemFill32(void* dst, sU32 value, sInt words) {
  sU32* d = static_cast<sU32*>(dst);
  for (sInt i = 0; i < words; i++) d[i] = value;
}

sInt sMemCmp(const void* a, const void* b, sInt bytes) {
  const sU8* pa = static_cast<const sU8*>(a);
  const sU8* pb = static_cast<const sU8*>(b);
  for (sInt i = 0; i < bytes; i++) {
    if (pa[i] != pb[i]) return pa[i] < pb[i] ? -1 : 1;
  }
  return 0;
}

void* sAlignedAlloc(sInt size, sInt align) {
  sNewDelCount++;
  // aligned_alloc needs a supported alignment and a size that is a multiple of it. With 8-byte
  // pointers, size 10 and align 4 become align 8 and 16 bytes. The rounding masks bits, so align
  // must be a power of two.
  if (align < sInt(sizeof(void*))) align = sInt(sizeof(void*));
  size_t bytes = size_t(sAlignUp(size > 0 ? size : 1, align));
  return std::aligned_alloc(size_t(align), bytes);
}

void sAlignedFree(void* block) {
  sNewDelCount++;
  std::free(block);
}

// ---- shared text routines, for both widths ----

namespace {

template <typename C>
sInt StrLen(const C* s) {
  sInt n = 0;
  while (s[n]) n++;
  return n;
}

template <typename C>
void StrCopy(C* dst, const C* src, sInt size) {
  if (size <= 0) return;
  sInt i = 0;
  // One place is held back for the terminator: "hello" with size 4 is stored as "hel".
  for (; i < size - 1 && src[i]; i++) dst[i] = src[i];
  dst[i] = 0;
}

template <typename C>
void StrCat(C* dst, const C* src, sInt size) {
  if (size <= 0) return;
  sInt n = 0;
  while (n < size - 1 && dst[n]) n++;
  // If dst has no terminator within size - 1 characters, n stops there and StrCopy gets size 1,
  // which only writes the terminator.
  StrCopy(dst + n, src, size - n);
}

inline sInt Sign(sInt d) { return d < 0 ? -1 : (d > 0 ? 1 : 0); }

}  // namespace

sInt sStrLen(const sChar* s) { return StrLen(s); }
void sStrCopy(sChar* dst, const sChar* src, sInt size) { StrCopy(dst, src, size); }
void sStrCat(sChar* dst, const sChar* src, sInt size) { StrCat(dst, src, size); }

sInt sStrCmp(const sChar* a, const sChar* b) {
  for (;; a++, b++) {
    // Bytes compare as signed on every platform, so 0xE9 counts as -23 and sorts before "A".
    sInt ca = sS8(*a), cb = sS8(*b);
    if (ca != cb) return Sign(ca - cb);
    if (!ca) return 0;
  }
}

sInt sStrICmp(const sChar* a, const sChar* b) {
  auto up = [](sChar c) -> sInt {
    sInt v = sS8(c);
    // Only a to z are folded; accented letters stay distinct.
    return (v >= 'a' && v <= 'z') ? v - 'a' + 'A' : v;
  };
  for (;; a++, b++) {
    sInt ca = up(*a), cb = up(*b);
    if (ca != cb) return Sign(ca - cb);
    if (!ca) return 0;
  }
}

sInt sStrFind(const sChar* text, const sChar* part) {
  sInt lt = sStrLen(text), lp = sStrLen(part);
  if (lp > lt) return -1;
  // An empty part matches at once and gives 0, even in an empty text.
  for (sInt i = 0; i + lp <= lt; i++) {
    if (std::memcmp(text + i, part, size_t(lp)) == 0) return i;
  }
  return -1;
}

sInt sWStrLen(const sChar16* s) { return StrLen(s); }
void sWStrCopy(sChar16* dst, const sChar16* src, sInt size) { StrCopy(dst, src, size); }
void sWStrCat(sChar16* dst, const sChar16* src, sInt size) { StrCat(dst, src, size); }

sInt sWStrCmp(const sChar16* a, const sChar16* b) {
  for (;; a++, b++) {
    sInt ca = sU16(*a), cb = sU16(*b);
    if (ca != cb) return Sign(ca - cb);
    if (!ca) return 0;
  }
}

// Compares without regard to ASCII case or slash direction, so "Data\A.bin" equals "data/a.BIN".
sInt sPathCmp(const sChar16* a, const sChar16* b) {
  auto fold = [](sChar16 c) -> sInt {
    sInt v = sU16(c);
    if (v >= 'a' && v <= 'z') return v - 'a' + 'A';
    if (v == '\\') return '/';
    return v;
  };
  for (;; a++, b++) {
    sInt ca = fold(*a), cb = fold(*b);
    if (ca != cb) return Sign(ca - cb);
    if (!ca) return 0;
  }
}

void sWStrToStr(sChar* dst, const sChar16* src, sInt size) {
  if (size <= 0) return;
  sInt i = 0;
  // Only low bytes are kept. A unit such as 0x0100 ends the text, as its low byte would be stored
  // as a terminator.
  for (; i < size - 1 && (src[i] & 0xff); i++) dst[i] = sChar(src[i] & 0xff);
  dst[i] = 0;
}

void sStrToWStr(sChar16* dst, const sChar* src, sInt size) {
  if (size <= 0) return;
  sInt i = 0;
  // The cast through sU8 prevents sign extension: 0xE9 becomes 0x00E9, not 0xFFE9.
  for (; i < size - 1 && src[i]; i++) dst[i] = sChar16(sU8(src[i]));
  dst[i] = 0;
}

sInt sWStrToInt(const sChar16*& cursor) {
  const sChar16* p = cursor;
  sBool neg = false;
  if (*p == '-') {
    neg = true;
    p++;
  }
  // Without a digit the caller's cursor stays put, even after a minus sign, which tells a failed
  // read from a real 0. For "-12," the result is -12 and the cursor ends on the comma.
  if (*p < '0' || *p > '9') return 0;
  sU32 v = 0;
  while (*p >= '0' && *p <= '9') v = v * 10 + sU32(*p++ - '0');
  cursor = p;
  return neg ? sInt(0u - v) : sInt(v);
}
