// The view aspect of the 800 x 600 layout and the random competition conditions.
#include "base/_start.hpp"
#include "base/_util.hpp"
#include "game/game.hpp"

// Keeps the scale and offset that fit the 800-wide layout to the chosen aspect, set by
// CalcViewAspect from the mode and screen size, and turns random conditions into set-up values.
sViewAspect viewAspect;

sInt sVirtualWidth(sInt mode, sInt screenWidth, sInt screenHeight) {
  switch (mode) {
    case 1: return 800;
    case 2: return 750;
    case 3: return 1066;
    case 4: return 960;
    default: {
      // 1920 x 1080 gives 1066. The product is taken in 64 bits so that it cannot overflow.
      sInt w = screenHeight > 0 ? sInt(sS64(screenWidth) * 600 / screenHeight) : 800;
      return w < 600 ? 600 : w;
    }
  }
}

sViewAspect sComputeViewAspect(sInt mode, sInt screenWidth, sInt screenHeight, sF32* rendererAspect) {
  sF32 a = sF32(sVirtualWidth(mode, screenWidth, screenHeight)) * (1.0f / 600.0f);
  if (rendererAspect) *rendererAspect = a;
  sViewAspect r;
  sF32 h = sF32(screenHeight > 0 ? screenHeight : 600);
  sF32 width = sF32(sInt(a * h));
  // Mode 3 at height 1080 gives a width of 1918, a scale of 1440 / 1918, about 0.75, and an offset
  // near 100.
  r.scale = width > 0.0f ? (4.0f / 3.0f * h) / width : 1.0f;
  r.offset = (800.0f - 800.0f * r.scale) * 0.5f;
  return r;
}

void CalcViewAspect(sInt mode) {
  sInt w = 0, h = 0;
  sGetScreenSize(&w, &h);
  if (w <= 0 || h <= 0) w = 800, h = 600;
  sF32 a = 1.0f;
  viewAspect = sComputeViewAspect(mode, w, h, &a);
  sSetAspect(a);
}

void sConditions::Randomize() {
  c0 = sRandomF(1.0f);
  c1 = sRandomF(6.0f);
  c2 = sRandomF(6.0f);
  c3 = sRandomF(1.0f);
  c4 = sRandomF(1.0f);
  c5 = sRandomF(30.0f) - 20.0f;
}

void sConditions::Apply(sCompetitionSetup& setup) const {
  const sF32 pi = 3.14159265f;
  // Turns a fraction of a circle into radians, starting from a quarter turn.
  setup.conditions[0] = c0 * 2.0f * pi + pi / 2.0f;
  setup.conditions[1] = c1 / 6.0f;
  setup.conditions[2] = c2 / 6.0f;
  setup.conditions[3] = c4;
  setup.conditions[4] = c3;
  // Maps -20 to 10 onto 0 to 1, so -5 gives 0.5.
  setup.conditions[5] = (c5 + 20.0f) / 30.0f;
}
