// Menu set-up and settings: the hill information file, volumes, the screen size file.
#include <cmath>

#include "base/_file.hpp"
#include "base/_math.hpp"
#include "game/menu.hpp"

// Reads the hill file's fixed-size, low-byte-first records into hillInfo, with each K point
// repeated in hillKPoints, and turns settings into other forms: a volume into an attenuation, a
// screen size into eight bytes, a quality into a mip bias. LoadHillInfo must run before
// hillKPoints holds file values.
sF32 hillKPoints[sHILL_COUNT];

const sInt sScreenModes[sSCREEN_MODE_COUNT][2] = {{640, 480}, {800, 600}, {1024, 768}, {1280, 1024}};

namespace {

sU32 ReadU32(const sU8* p) { return sU32(p[0]) | sU32(p[1]) << 8 | sU32(p[2]) << 16 | sU32(p[3]) << 24; }
sF32 ReadF32(const sU8* p) {
  sU32 v = ReadU32(p);
  sF32 f;
  sMemCopy(&f, &v, 4);
  return f;
}

}  // namespace

void sMenu::LoadHillInfo() {
  sInt size = 0;
  sU8* data = sLoadFile(sHILLINFO_FILE, &size);
  if (!data) size = 0;
  sLog("size RampX: %d   size RampInfoMem: %d\n", sHILLINFO_SIZE, size);
  sVERIFY(size == sHILLINFO_SIZE);
  for (sInt h = 0; h < sHILL_COUNT; h++) {
    const sU8* p = data + h * sHILLINFO_RECORD;
    sHillInfo& info = hillInfo[h];
    for (sInt i = 0; i < 64; i++) info.name[i] = sChar16(p[2 * i] | p[2 * i + 1] << 8);
    // Forces an end on a name that fills all 64 characters.
    info.name[63] = 0;
    info.country = ReadU32(p + 128);
    for (sInt i = 0; i < 3; i++) info.shown[i] = ReadF32(p + 132 + 4 * i);
    info.extra1[0] = ReadF32(p + 144);
    info.extra1[1] = ReadF32(p + 148);
    info.kPoint = ReadF32(p + 152);
    info.extra2[0] = ReadF32(p + 156);
    info.extra2[1] = ReadF32(p + 160);
    hillKPoints[h] = info.kPoint;
  }
  sFreeFile(data);
}

// The result falls exponentially: volume 1.0 gives -90, 0.5 gives -854, and values just above 0
// approach -8103. Zero or less jumps to -65536 instead of following the curve.
sInt sVolumeAttenuation(sF32 volume) {
  if (volume <= 0.0f) return -65536;
  sF32 x = 9.0f * (1.0f - volume * 0.5f);
  return -sInt(std::floor(sExp(x)));
}

sBool sWriteScreenSize(sInt width, sInt height) {
  sU8 bytes[8];
  // Both numbers go out low byte first, so a width of 1024 starts 0, 4, 0, 0.
  for (sInt i = 0; i < 4; i++) {
    bytes[i] = sU8(sU32(width) >> (8 * i));
    bytes[4 + i] = sU8(sU32(height) >> (8 * i));
  }
  return sSaveFile("res.sav", bytes, 8);
}

sF32 sMipBiasForQuality(sInt quality) {
  switch (quality) {
    case 0:
      return 1.0f;
    case 2:
      return -0.6f;
    case 3:
      return -1.0f;
    default:
      return 0.0f;
  }
}
