// CRC-32, the one pseudo-random generator, and the sort of an index array by float keys.
#pragma once

#include "base/_types.hpp"

// The reflected CRC-32 register (polynomial 0xEDB88320) after the bytes, from the given start value. No
// inversion before or after: the standard CRC-32 is ~sCrc32(data, n, 0xFFFFFFFF).
sU32 sCrc32(const void* data, sInt length, sU32 start);
extern const sU32 sCrcTable[256];

// One global state, 0x12345678 at program start. Draw order matters: every random choice of the game comes
// from here.
sInt sRandom();             // next 16-bit value
sInt sRandomN(sInt n);      // (sRandom() x n) >> 16: 0..n-1 for n > 0
sF32 sRandomF(sF32 f);      // 0 up to (not including) f
sU32 sRandom32();           // two draws, the first in the upper half
void sSetRandomSeed(sU32 value);

// Exchange sort of items by their keys (both arrays permuted together). Equal keys are never swapped, so the
// order of ties is the one this sort leaves, not the input's.
void sSortByKey(sInt* items, sF32* keys, sInt count, sBool descending);

// min(255, |d|) for a difference d from -256 to 255: the colour distance of the DXT encoder and the
// palette quantizers.
inline sInt sColorError(sInt d) {
  sInt a = d < 0 ? -d : d;
  return a < 255 ? a : 255;
}
