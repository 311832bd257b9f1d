// Byte-cursor helpers of the save formats.
#include "game/loadsave/savestream.hpp"

// Converts texts to and from fixed-length fields, low byte first. Writing reads nothing behind the
// source's terminator and turns a null text into zeros; reading fills the whole destination.
void sWriteText16(sStream& s, const sChar16* text, sInt units) {
  sBool ended = !text;
  for (sInt i = 0; i < units; i++) {
    sU16 c = 0;
    if (!ended && i < units - 1) {
      c = sU16(text[i]);
      ended = c == 0;
    }
    sU8 b[2] = {sU8(c), sU8(c >> 8)};
    s.WriteBytes(b, 2);
  }
}

void sReadText16(sStream& s, sChar16* dst, sInt units) {
  for (sInt i = 0; i < units; i++) {
    sU8 b[2] = {0, 0};
    s.ReadBytes(b, 2);
    dst[i] = sChar16(b[0] | b[1] << 8);
  }
  if (units > 0) dst[units - 1] = 0;
}
