// Byte-cursor helpers of the save formats: single bytes and fixed-size 16-bit texts, little-endian.
#pragma once

#include "base/_object.hpp"

inline void sWriteU8(sStream& s, sU8 v) { s.WriteBytes(&v, 1); }
inline sU8 sReadU8(sStream& s) {
  sU8 v = 0;
  s.ReadBytes(&v, 1);
  return v;
}

// A text field of `units` 16-bit units: at most units - 1 characters, zero-filled behind the terminator.
void sWriteText16(sStream& s, const sChar16* text, sInt units);
// Reads a field of `units` units into dst[units]; the last unit is always made a terminator.
void sReadText16(sStream& s, sChar16* dst, sInt units);
