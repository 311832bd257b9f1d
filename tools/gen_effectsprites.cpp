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

// The banner rim: a rounded outline two pixels wide, white (the banner draws it tinted).
Argb BannerRim(float x, float y, float w, float h) {
  float d = std::fabs(RoundBox(x, y, w, h, 1.5f, 4)) - 1.0f;
  return {Clamp01(0.5f - d), 1, 1, 1};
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

// The banner plate: white paper with a faint cool shade to the bottom and an accent stripe at its foot.
Argb BannerPlate(const Palette& p, float, float y, float, float h) {
  Argb c = Mix({1, 1, 1, 1}, p.light, 0.5f * y / h);
  if (y > h - 3.0f) c = p.accent;
  return WithAlpha(c, 1.0f);
}

// A white heart filling most of a square picture of side s.
Argb Heart(float x, float y, float s) {
  const float u = (x - s / 2) / (0.36f * s), v = (s * 0.45f - y) / (0.36f * s);
  const float a = u * u + v * v - 1;
  const float f = a * a * a - u * u * v * v * v;  // <= 0 inside
  return {f <= 0 ? 1.0f : Clamp01(1.0f - f * 40.0f), 1, 1, 1};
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

// A soft radial glow, white, with a brighter core.
Argb Glow(float x, float y, float s, float core) {
  float dx = x - s / 2, dy = y - s / 2, r = std::sqrt(dx * dx + dy * dy) / (s / 2);
  float a = Clamp01(1.0f - r);
  return {Clamp01(a * a * (1.0f - core) + core * Clamp01(1.0f - r * 3.0f)), 1, 1, 1};
}

// A lens-flare ghost: a ring (kind 0), a filled disc with a bright rim (1) or a soft hexagon (2), tinted.
Argb Ghost(float x, float y, float s, int kind) {
  float dx = x - s / 2, dy = y - s / 2, r = std::sqrt(dx * dx + dy * dy) / (s / 2);
  float a = 0;
  if (kind == 0) a = Clamp01(1.0f - std::fabs(r - 0.8f) * 8.0f);
  if (kind == 1) a = Clamp01(1.0f - r) > 0 ? 0.35f + 0.65f * Clamp01((r - 0.75f) * 5.0f) * Clamp01((1.0f - r) * 12.0f) : 0;
  if (kind == 2) {
    float ang = std::atan2(dy, dx), sector = 3.14159265f / 3.0f;
    float hex = std::cos(sector / 2) / std::cos(std::fmod(std::fabs(ang) + sector / 2, sector) - sector / 2);
    a = Clamp01((hex - r) * 6.0f) * 0.6f;
  }
  const float tint[3][3] = {{0.7f, 0.85f, 1.0f}, {1.0f, 0.85f, 0.6f}, {0.75f, 1.0f, 0.8f}};
  return {a, tint[kind][0], tint[kind][1], tint[kind][2]};
}

// A falling-rain streak or a snow flake for the far precipitation.
Argb Precip(float x, float y, float s, bool rain) {
  float dx = std::fabs(x - s / 2) / (s / 2), dy = std::fabs(y - s / 2) / (s / 2);
  if (rain) return {Clamp01(1.0f - dx * 1.6f) * Clamp01(1.0f - dy), 0.85f, 0.9f, 1.0f};
  float r = std::sqrt(dx * dx + dy * dy);
  return {Clamp01(1.0f - r) * Clamp01(1.0f - r) * 1.4f, 1, 1, 1};
}

// The windsock's cloth: red and white bands along its length, around it a slight weave.
Argb WindsockCloth(float x, float y, float h) {
  bool red = int(y / h * 5.0f) % 2 == 0;
  float weave = 0.93f + 0.07f * std::sin(x * 1.7f) * std::sin(y * 1.3f);
  return red ? Argb{1, 0.86f * weave, 0.12f * weave, 0.08f * weave} : Argb{1, 0.97f * weave, 0.96f * weave, 0.93f * weave};
}

// A rocket's trail across its width: bright in the middle, fading to both edges.
Argb TrailStrip(float, float y, float h) {
  float d = std::fabs(y - h / 2) / (h / 2);
  return {Clamp01(1.0f - d) * Clamp01(1.0f - d), 1, 1, 1};
}

// A flag of the crowd: three bands of a kind's colours, a little shading at the hoist.
Argb CrowdFlag(float x, float y, float w, float h, int kind) {
  const float bands[4][3][3] = {{{0.9f, 0.1f, 0.1f}, {1, 1, 1}, {0.9f, 0.1f, 0.1f}},
                                {{0.05f, 0.2f, 0.7f}, {1, 1, 1}, {0.85f, 0.1f, 0.1f}},
                                {{0.1f, 0.1f, 0.1f}, {0.85f, 0.1f, 0.1f}, {1.0f, 0.8f, 0.1f}},
                                {{0.05f, 0.45f, 0.2f}, {1, 1, 1}, {0.05f, 0.3f, 0.7f}}};
  const float* c = bands[kind % 4][int(y / h * 3.0f) % 3];
  float shade = 0.85f + 0.15f * Clamp01(x / (w * 0.2f));
  return {1, c[0] * shade, c[1] * shade, c[2] * shade};
}

// Picture k of the effect sheet.
sBitmap* EffectPicture(const Palette& p, int k) {
  switch (k) {
    case 0:  // the distance line: white, soft at its ends across the hill
      return Paint(64, 16, [](float x, float) { return Argb{Clamp01(std::sin(3.14159265f * x / 64.0f) * 3.0f), 1, 1, 1}; });
    case 1: case 4: return Paint(16, 16, [](float x, float y) { return Precip(x, y, 16, false); });
    case 2: case 5: return Paint(8, 32, [](float x, float y) { return Precip(x * 4, y, 32, true); });
    case 7: return Paint(32, 32, [](float x, float y) { return Puff(x, y, 32, 1.0f); });
    case 8: return Paint(64, 64, [](float x, float y) { return Argb{Flare(Palette{{1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}}, x, y, 64, 4, 0).a, 1, 1, 1}; });
    case 9: return Paint(64, 64, [](float x, float y) { return Puff(x, y, 64, 1.0f); });
    case 10: return Paint(128, 128, [](float x, float y) { return Glow(x, y, 128, 0.5f); });
    case 11: case 12: case 13: return Paint(64, 64, [k](float x, float y) { return Ghost(x, y, 64, k - 11); });
    case 14: return Paint(32, 32, [](float x, float y) { return WindsockCloth(x, y, 32); });
    case 15: return Paint(16, 16, [&](float x, float y) { return Spark(p, x, y, 16, 1); });
    case 16: return Paint(16, 16, [](float x, float y) { return Marker(Palette{{1, 0.8f, 0.9f, 1}, {1, 0.2f, 0.3f, 0.4f}, {1, 0.85f, 0.9f, 1}}, x * 2, y * 2, 32, 2); });
    case 17: return Paint(32, 16, [](float x, float y) { return TrailStrip(x, y, 16); });
    case 19: return Paint(32, 32, [](float x, float y) { return Glow(x, y, 32, 0.7f); });
    // 18 and 20 are added over 17 and 19: a faint white core that warms the colours without washing them out.
    case 18: case 20:
      return Paint(32, 16 * (k - 16) / 2, [k](float x, float y) {
        const Argb g = k == 18 ? TrailStrip(x, y, 16) : Glow(x, y, 32, 0.7f);
        return Argb{0, 0.18f * g.a, 0.16f * g.a, 0.12f * g.a};
      });
    default: break;
  }
  if (k >= 1 && k <= 6)
    return Paint(64, 64, [&, k](float x, float y) { return Flare(p, x, y, 64, 4 + 2 * (k % 3), 0.2f * float(k)); });
  if (k >= 21 && k <= 25) return Paint(16, 16, [&, k](float x, float y) { return Spark(p, x, y, 16, k - 21); });
  if (k >= 26 && k <= 29) return Paint(64, 32, [k](float x, float y) { return CrowdFlag(x, y, 64, 32, k - 26); });
  return Paint(32, 32, [&, k](float x, float y) { return Marker(p, x, y, 32, k - 27); });
}

// Picture k of the insert sheet (drawn into render targets).
sBitmap* InsertPicture(const Palette& p, int k) {
  switch (k) {
    case 0: return Paint(128, 32, [](float x, float y) { return BannerRim(x, y, 128, 32); });
    case 1: return Paint(128, 32, [&](float x, float y) { return BannerPlate(p, x, y, 128, 32); });
    case 2: return Paint(32, 32, [](float x, float y) { return Heart(x, y, 32); });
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
