// Inside the bone painter: the bone fields of old records that the conversion needs, and 16-bit arrays in
// records (little-endian, padded with zero bytes to a multiple of 4).
#pragma once

#include "base/_object.hpp"

// A bone of a version 1-5 record as the conversion sees it.
struct sOldBone {
  sF32 Angles[3] = {};       // sQuat::FromEuler angles of the bind rotation
  sInt RotRaw[3] = {-1, -1, -1};  // float channels of the raw animation, -1 none
  sInt PosRaw[3] = {-1, -1, -1};
};

void sReadU16s(sStream& s, sU16* dst, sInt count);
void sWriteU16s(sStream& s, const sU16* src, sInt count);
