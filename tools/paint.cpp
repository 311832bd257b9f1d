// Painting helpers of the generators.
#include "tools/paint.hpp"

#include "base/_bitmap.hpp"

namespace larkdata {

sBitmap* Paint(int w, int h, const std::function<Argb(float x, float y)>& f) {
  sBitmap* b = new sBitmap;
  b->Create(sBF_ARGB8888, w, h, 1);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      // Four samples a pixel for smooth edges.
      float a = 0, r = 0, g = 0, bl = 0;
      // The samples sit at offsets 0.25 and 0.75 on each axis. Colours are summed weighted by
      // alpha, so clear samples add no tint: two opaque red and two clear ones give a = 0.5 and r
      // = 0.5, and the division below restores r to 1.
      for (int s = 0; s < 4; s++) {
        Argb c = f(float(x) + 0.25f + 0.5f * float(s & 1), float(y) + 0.25f + 0.5f * float(s >> 1));
        a += c.a / 4.0f, r += c.r * c.a / 4.0f, g += c.g * c.a / 4.0f, bl += c.b * c.a / 4.0f;
      }
      if (a > 0.0f) r /= a, g /= a, bl /= a;
      // Rows are Pitch bytes apart; within a pixel the order is blue, green, red, alpha.
      sU8* p = b->Pixels + size_t(y) * size_t(b->Pitch) + size_t(x) * 4;
      p[0] = sU8(std::lround(Clamp01(bl) * 255.0f));
      p[1] = sU8(std::lround(Clamp01(g) * 255.0f));
      p[2] = sU8(std::lround(Clamp01(r) * 255.0f));
      p[3] = sU8(std::lround(Clamp01(a) * 255.0f));
    }
  return b;
}

Bytes SheetOf(std::vector<SpritePicture> pictures, sInt maxSprites) {
  Bytes file;
  try {
    file = WriteSpriteSheet(pictures, maxSprites);
  } catch (...) {
    for (auto& p : pictures) p.bitmap->Release();
    throw;
  }
  // The sheet is already bytes here, so the pictures are no longer needed.
  for (auto& p : pictures) p.bitmap->Release();
  return file;
}

}  // namespace larkdata
