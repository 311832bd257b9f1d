// CRC-32, random numbers and the key sort.
#include "base/_util.hpp"

namespace {

struct CrcTableBuilder {
  sU32 t[256];
  constexpr CrcTableBuilder() : t() {
    for (sU32 i = 0; i < 256; i++) {
      sU32 c = i;
      // Eight single-bit steps of the reflected register: index 0x80 shifts down to 1 in seven
      // steps and the eighth turns it into 0xEDB88320, which becomes t[128].
      for (sInt k = 0; k < 8; k++) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
      t[i] = c;
    }
  }
};
constexpr CrcTableBuilder kCrc;

sU32 RandomState = 0x12345678u;

}  // namespace

const sU32 sCrcTable[256] = {
#define R(i) kCrc.t[i], kCrc.t[i + 1], kCrc.t[i + 2], kCrc.t[i + 3], kCrc.t[i + 4], kCrc.t[i + 5], kCrc.t[i + 6], kCrc.t[i + 7]
    R(0),   R(8),   R(16),  R(24),  R(32),  R(40),  R(48),  R(56),  R(64),  R(72),  R(80),
    R(88),  R(96),  R(104), R(112), R(120), R(128), R(136), R(144), R(152), R(160), R(168),
    R(176), R(184), R(192), R(200), R(208), R(216), R(224), R(232), R(240), R(248)
#undef R
};

sU32 sCrc32(const void* data, sInt length, sU32 start) {
  const sU8* p = static_cast<const sU8*>(data);
  sU32 crc = start;
  for (sInt i = 0; i < length; i++) crc = (crc >> 8) ^ sCrcTable[(crc ^ p[i]) & 255];
  return crc;
}

sInt sRandom() {
  RandomState = RandomState * 214013u + 2531011u;
  return sInt((RandomState >> 16) & 65535);
}

sInt sRandomN(sInt n) {
  sInt r = sRandom();
  // The largest draw gives 65535 x 32767 = 2147385345, just below the signed 32-bit limit; a
  // larger n needs the 64-bit product.
  if (n < 32768 && n > -32768) return (r * n) >> 16;  // fits in 32 bits
  return sInt((sS64(r) * n) >> 16);
}

sF32 sRandomF(sF32 f) { return sF32(sRandom()) * f * (1.0f / 65536.0f); }

sU32 sRandom32() {
  // Two statements, because C++ does not fix the order in which the operands of | are evaluated,
  // and the first draw must be the upper half.
  sU32 hi = sU32(sRandom());
  sU32 lo = sU32(sRandom());
  return hi << 16 | lo;
}

void sSetRandomSeed(sU32 value) { RandomState = value; }

sU32 sRandomState() { return RandomState; }

void sSortByKey(sInt* items, sF32* keys, sInt count, sBool descending) {
  for (sInt i = 0; i < count - 1; i++) {
    for (sInt j = i + 1; j < count; j++) {
      // Strict comparison: ascending keys 2, 2, 1 swap the first and last entries, so the two tied
      // items come out reversed.
      if (descending ? keys[j] > keys[i] : keys[j] < keys[i]) {
        sF32 k = keys[i];
        keys[i] = keys[j];
        keys[j] = k;
        sInt t = items[i];
        items[i] = items[j];
        items[j] = t;
      }
    }
  }
}
