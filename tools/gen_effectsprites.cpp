// The effect sheets of the jump scene, drawn from code in the look of TV graphics.
#include "tools/gen_effectsprites.hpp"

#include <cmath>

#include "tools/dataset.hpp"
#include "tools/objfile.hpp"
#include "tools/paint.hpp"

namespace larkdata {

namespace {

// The sheet's accent colours: a cold broadcast blue in winter, a warm orange in summer.
struct Palette {
  Argb accent, deep, light;
};

Palette PaletteOf(bool summer) {
  if (summer) return {{1, 0.98f, 0.55f, 0.16f}, {1, 0.36f, 0.14f, 0.05f}, {1, 1.0f, 0.93f, 0.72f}};
  return {{1, 0.18f, 0.55f, 0.98f}, {1, 0.04f, 0.10f, 0.30f}, {1, 0.85f, 0.94f, 1.0f}};
}

Argb Mix(Argb a, Argb b, float t) {
  return {a.a + (b.a - a.a) * t, a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

Argb WithAlpha(Argb c, float a) { return {Clamp01(a), c.r, c.g, c.b}; }

// An insert bar: a deep band with a bright accent edge at its top and a gloss.
Argb InsertBar(const Palette& p, float x, float y, float w, float h) {
  float t = y / h;
  Argb c = Mix(p.deep, p.accent, 0.35f * (1.0f - t));
  if (y < 3.0f) c = p.accent;
  if (y > 3.0f && y < h * 0.45f) c = Mix(c, p.light, 0.12f);
  float fade = Clamp01(x / 6.0f) * Clamp01((w - x) / 6.0f);
  return WithAlpha(c, 0.9f * fade);
}

// A flare: a bright core, a soft halo and k rays.
Argb Flare(const Palette& p, float x, float y, float s, int rays, float tint) {
  float dx = x - s / 2, dy = y - s / 2, r = std::sqrt(dx * dx + dy * dy) / (s / 2);
  float ang = std::atan2(dy, dx);
  float core = Clamp01(1.0f - r * 4.0f);
  float halo = Clamp01(1.0f - r) * Clamp01(1.0f - r) * 0.6f;
  float ray = std::pow(std::fabs(std::cos(ang * rays * 0.5f)), 24.0f) * Clamp01(1.0f - r) * 0.8f;
  Argb c = Mix(p.light, p.accent, tint * Clamp01(r * 1.5f));
  return WithAlpha(c, core + halo + ray);
}

// A horizontal light line, thinner or wider, fading out at both ends.
Argb LightLine(const Palette& p, float x, float y, float w, float h, float width) {
  float d = std::fabs(y - h / 2) / width;
  float fade = std::sin(3.14159265f * Clamp01(x / w));
  return WithAlpha(Mix(p.light, p.accent, Clamp01(d)), Clamp01(1.0f - d) * fade);
}

// A banner plate: a rounded plate of the accent colour with a white stripe and a dark rim.
Argb Banner(const Palette& p, float x, float y, float w, float h, int variant) {
  float d = RoundBox(x, y, w, h, 1, 6);
  if (d > 0.5f) return {0, 0, 0, 0};
  Argb c = variant % 2 ? p.deep : p.accent;
  float stripe = std::fabs(y - h * (0.3f + 0.1f * float(variant))) < h * 0.08f ? 1.0f : 0.0f;
  c = Mix(c, p.light, stripe * 0.85f);
  if (d > -2.0f) c = Mix(c, p.deep, 0.7f);
  return WithAlpha(c, Cover(d));
}

// A soft round puff (smoke, snow dust).
Argb Puff(float x, float y, float s, float grey) {
  float dx = x - s / 2, dy = y - s / 2, r = std::sqrt(dx * dx + dy * dy) / (s / 2);
  float n = 0.85f + 0.15f * std::sin(x * 0.9f) * std::cos(y * 0.7f);
  float a = Clamp01(1.0f - r);
  return {a * a * n, grey, grey, grey};
}

// A spark or flake: a small sharp dot with a short cross.
Argb Spark(const Palette& p, float x, float y, float s, int kind) {
  float dx = std::fabs(x - s / 2), dy = std::fabs(y - s / 2);
  float dot = Clamp01(1.0f - std::sqrt(dx * dx + dy * dy) / (s * 0.18f));
  float cross = kind % 2 ? Clamp01(1.0f - std::fmin(dx, dy) / 1.2f) * Clamp01(1.0f - std::fmax(dx, dy) / (s / 2)) : 0;
  return WithAlpha(kind < 3 ? p.light : Mix(p.light, p.accent, 0.5f), dot + cross * 0.7f);
}

// A distance marker and the scene's small signs: a bar with a number of ticks, a chevron, a ring, a box.
Argb Marker(const Palette& p, float x, float y, float s, int kind) {
  switch (kind % 4) {
    case 0: {  // a vertical bar with ticks
      float bar = Cover(std::fabs(x - s / 2) - 2.0f);
      float tick = (int(y) % 8 < 2) ? Cover(std::fabs(x - s / 2) - 6.0f) : 0.0f;
      return WithAlpha(p.light, std::fmax(bar, tick));
    }
    case 1: {  // a chevron
      float d = SegmentDist(x, y, s * 0.2f, s * 0.3f, s * 0.5f, s * 0.7f);
      d = std::fmin(d, SegmentDist(x, y, s * 0.5f, s * 0.7f, s * 0.8f, s * 0.3f));
      return WithAlpha(p.accent, Cover(d - 2.5f));
    }
    case 2: {  // a ring
      float r = std::sqrt((x - s / 2) * (x - s / 2) + (y - s / 2) * (y - s / 2));
      return WithAlpha(p.light, Cover(std::fabs(r - s * 0.35f) - 1.5f));
    }
    default: {  // a framed box
      float d = RoundBox(x, y, s, s, 2, 3);
      float rim = Cover(std::fabs(d + 1.0f) - 1.0f);
      return Over(WithAlpha(p.deep, d < 0 ? 0.6f : 0.0f), WithAlpha(p.accent, rim));
    }
  }
}

SpritePicture Picture(sBitmap* bitmap) {
  SpritePicture pic;
  pic.bitmap = bitmap;
  return pic;
}

// Picture k of the effect sheet.
sBitmap* EffectPicture(const Palette& p, int k) {
  if (k == 0) return Paint(128, 32, [&](float x, float y) { return InsertBar(p, x, y, 128, 32); });
  if (k >= 1 && k <= 6)
    return Paint(64, 64, [&, k](float x, float y) { return Flare(p, x, y, 64, 4 + 2 * (k % 3), 0.2f * float(k)); });
  if (k == 7 || k == 8 || k == 9 || k == 15 || k == 16) {
    const float width = 1.5f + float(k % 5);
    return Paint(128, 16, [&, width](float x, float y) { return LightLine(p, x, y, 128, 16, width); });
  }
  if (k >= 10 && k <= 13)
    return Paint(128, 32, [&, k](float x, float y) { return Banner(p, x, y, 128, 32, k - 10); });
  if (k == 14) return Paint(64, 64, [](float x, float y) { return Puff(x, y, 64, 0.92f); });
  if (k >= 17 && k <= 20) {
    // 17 and 19 draw over the textures of 18 and 20: a bright sweep over a banner.
    if (k % 2) return Paint(64, 32, [&](float x, float y) { return WithAlpha(p.light, Clamp01(1.0f - std::fabs(x - y * 2.0f - 16.0f) / 10.0f) * 0.7f); });
    return Paint(64, 32, [&, k](float x, float y) { return Banner(p, x, y, 64, 32, k - 17); });
  }
  if (k >= 21 && k <= 26) return Paint(16, 16, [&, k](float x, float y) { return Spark(p, x, y, 16, k - 21); });
  return Paint(32, 32, [&, k](float x, float y) { return Marker(p, x, y, 32, k - 27); });
}

// Picture k of the insert sheet (drawn into render targets).
sBitmap* InsertPicture(const Palette& p, int k) {
  switch (k) {
    case 0: return Paint(128, 32, [&](float x, float y) { return InsertBar(p, x, y, 128, 32); });
    case 1: return Paint(128, 32, [&](float x, float y) { return Banner(p, x, y, 128, 32, 1); });
    case 2:
      return Paint(64, 16, [&](float, float y) { return WithAlpha(y < 8 ? p.accent : p.light, 1.0f); });
    case 3: return Paint(64, 64, [&](float x, float y) { return Flare(p, x, y, 64, 6, 0.4f); });
    default:
      return Paint(64, 32, [&](float, float y) { return WithAlpha(p.light, 0.35f * Clamp01(1.0f - y / 16.0f)); });
  }
}

// A sheet of count pictures drawn by the season's palette.
Bytes Sheet(bool summer, int count, sBitmap* (*picture)(const Palette&, int), sInt maxSprites) {
  ObjectBroker broker;
  const Palette p = PaletteOf(summer);
  std::vector<SpritePicture> pictures;
  for (int k = 0; k < count; k++) pictures.push_back(Picture(picture(p, k)));
  return SheetOf(std::move(pictures), maxSprites);
}

}  // namespace

Bytes MakeEffectSprites(bool summer) { return Sheet(summer, kEffectSheetSize, EffectPicture, 2048); }
Bytes MakeInsertSprites(bool summer) { return Sheet(summer, kInsertSheetSize, InsertPicture, 256); }

void EffectSprites(DataSet& ds) {
  ds.Add(Pack::Main, "gfx/game/effectsprite_pch.fin", MakeEffectSprites(false));
  ds.Add(Pack::Main, "gfx/game/effectsprite_pch_sommer.fin", MakeEffectSprites(true));
  ds.Add(Pack::Main, "gfx/game/effectRTTsprite_pch.fin", MakeInsertSprites(false));
  ds.Add(Pack::Main, "gfx/game/effectRTTsprite_pch_sommer.fin", MakeInsertSprites(true));
}

}  // namespace larkdata
