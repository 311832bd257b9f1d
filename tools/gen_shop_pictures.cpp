// The shop pictures: procedural painters for every piece of the body texture, the catalogue's sprites with
// their colours, and the shop sprite set.
#include "tools/gen_shop_pictures.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/_bitmap.hpp"
#include "tools/dataset.hpp"
#include "tools/objfile.hpp"

namespace larkdata {
namespace {

struct Rgb {
  float r, g, b;
};
Rgb Unpack(sU32 c) { return {float((c >> 16) & 255), float((c >> 8) & 255), float(c & 255)}; }
sU32 Pack(Rgb c) {
  auto b = [](float v) { return sU32(std::clamp(int(std::lround(v)), 0, 255)); };
  return 0xFF000000u | (b(c.r) << 16) | (b(c.g) << 8) | b(c.b);
}
Rgb Mix(Rgb a, Rgb b, float t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }
Rgb Shade(Rgb a, float s) { return {a.r * s, a.g * s, a.b * s}; }

// A small deterministic noise for fabric and skin.
float Noise(int x, int y) {
  sU32 h = sU32(x) * 374761393u + sU32(y) * 668265263u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return float((h ^ (h >> 16)) & 1023) / 1023.0f;
}

float Smooth(float e0, float e1, float x) {
  float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
  return t * t * (3 - 2 * t);
}

// 1 inside a band of half width w around c (soft over a pixel of size px), else 0.
float Band(float x, float c, float w, float px) { return 1.0f - Smooth(w - px, w + px, std::fabs(x - c)); }

// Distance of s (around a body part, 0.25 the front) to its nearest flank (0, 0.5, 1).
float Flank(float s) { return std::min({std::fabs(s), std::fabs(s - 0.5f), std::fabs(s - 1.0f)}); }

struct Painter {
  const PieceStyle& st;
  Rgb main, accent, third;
  float px;  // one pixel in s
  float py;  // one pixel in t

  Rgb Torso(float s, float t, float n) const {
    Rgb c = main;
    const float side = Flank(s);
    const float front = std::min(std::fabs(s - 0.25f), std::fabs(s - 0.75f));
    switch (st.pattern % 5) {
      case 0:  // side stripes with piping
        c = Mix(c, third, Band(side, 0.0f, 0.045f, px));
        c = Mix(c, accent, Band(side, 0.0f, 0.03f, px));
        break;
      case 1:  // a band across the chest
        c = Mix(c, accent, Band(t, 0.28f, 0.09f, py));
        c = Mix(c, third, Band(t, 0.18f, 0.012f, py) + Band(t, 0.38f, 0.012f, py));
        c = Mix(c, accent, Band(side, 0.0f, 0.02f, px));
        break;
      case 2:  // a yoke over the shoulders
        c = Mix(c, accent, Smooth(0.42f + py, 0.42f - py, t + 0.25f * front));
        c = Mix(c, third, Band(t + 0.25f * front, 0.42f, 0.015f, py));
        break;
      case 3:  // a chevron front and back
        c = Mix(c, accent, Band(t, 0.12f + 1.3f * front, 0.07f, py));
        c = Mix(c, third, Band(side, 0.0f, 0.015f, px));
        break;
      default:  // coloured flanks
        c = Mix(c, accent, Band(side, 0.0f, 0.09f, px));
        c = Mix(c, third, Band(side, 0.09f, 0.01f, px));
        break;
    }
    // A darker seam down the middle front and back.
    c = Shade(c, 1.0f - 0.12f * Band(front, 0.0f, 0.004f, px));
    return Shade(c, 0.93f + 0.07f * n);
  }

  Rgb Sleeve(float s, float t, float n) const {
    Rgb c = main;
    const float side = Flank(s);
    if (st.pattern % 5 == 2) c = Mix(c, accent, Smooth(0.3f + py, 0.3f - py, t));
    if (st.pattern % 5 == 1) c = Mix(c, accent, Band(t, 0.45f, 0.06f, py));
    c = Mix(c, accent, Band(side, 0.0f, st.pattern % 5 == 4 ? 0.08f : 0.035f, px));
    c = Mix(c, third, Smooth(0.9f, 0.92f, t));  // cuff
    return Shade(c, 0.93f + 0.07f * n);
  }

  Rgb Leg(float s, float t, float n) const {
    Rgb c = main;
    const float side = Flank(s);
    const float front = std::min(std::fabs(s - 0.25f), std::fabs(s - 0.75f));
    const float stripe = st.pattern % 5 == 4 ? 0.08f : st.pattern % 5 == 0 ? 0.04f : 0.025f;
    c = Mix(c, third, Band(side, 0.0f, stripe + 0.012f, px));
    c = Mix(c, accent, Band(side, 0.0f, stripe, px));
    if (st.pattern % 5 == 1) c = Mix(c, accent, Band(t, 0.2f, 0.05f, py));
    // Knee panel.
    if (std::fabs(s - 0.25f) < 0.1f) c = Mix(c, Shade(main, 0.8f), Band(t, 0.5f, 0.09f, py));
    (void)front;
    return Shade(c, 0.93f + 0.07f * n);
  }

  sU32 Texel(ShopPiece piece, float s, float t, int x, int y) const {
    const float n = Noise(x, y);
    switch (piece) {
      case ShopPiece::SuitTop: {
        // Torso from the neck (top) to the hips, collar, then the arms from shoulder to wrist.
        constexpr float kNeck = 80.0f / 128.0f, kArm = 88.0f / 128.0f;
        if (t < kNeck) return Pack(Torso(s, t / kNeck, n));
        if (t < kArm) return Pack(Shade(Mix(accent, third, Band(t, (kNeck + kArm) * 0.5f, 0.01f, py)), 0.95f + 0.05f * n));
        return Pack(Sleeve(s, (t - kArm) / (1.0f - kArm), n));
      }
      case ShopPiece::SuitBottom: return Pack(Leg(s, t, n));
      case ShopPiece::Gloves: {
        // An ellipsoid: longitude s (0.5 the back of the hand), latitude t from the wrist.
        Rgb c = main;
        c = Mix(c, accent, Smooth(0.24f, 0.22f, t));
        c = Mix(c, third, Band(t, 0.24f, 0.015f, py));
        if (t > 0.35f) c = Shade(c, 1.0f - 0.25f * Band(std::fmod(s * 8.0f, 1.0f), 0.5f, 0.04f, px * 8.0f));
        if (st.pattern % 3 == 1 && std::fabs(s - 0.5f) < 0.2f && t > 0.4f && t < 0.8f)
          c = Mix(c, accent, 0.5f * Band(std::fmod(t * 10.0f, 1.0f), 0.5f, 0.2f, py * 10.0f));
        return Pack(Shade(c, 0.9f + 0.1f * n));
      }
      case ShopPiece::Boots: {
        if (t < 0.5f) {  // the shaft: around and down to the ankle
          const float tt = t * 2.0f;
          Rgb c = main;
          c = Mix(c, third, Band(tt, 0.25f, 0.05f, py * 2) + Band(tt, 0.65f, 0.05f, py * 2));
          c = Mix(c, accent, Band(Flank(s), 0.0f, 0.05f, px));
          c = Mix(c, Shade(main, 0.6f), Smooth(0.08f, 0.0f, tt));
          return Pack(Shade(c, 0.9f + 0.1f * n));
        }
        const float tt = (t - 0.5f) * 2.0f;  // the foot: latitude from the top
        Rgb c = main;
        c = Mix(c, accent, Band(tt, 0.35f, 0.06f, py * 2));
        c = Mix(c, Rgb{30, 30, 34}, Smooth(0.62f, 0.68f, tt));  // sole
        return Pack(Shade(c, 0.9f + 0.1f * n));
      }
      case ShopPiece::Helmet: {
        // Longitude s (0.5 the front), latitude t from the top to the rim.
        Rgb c = main;
        const float stripe = std::min(std::fabs(s - 0.5f), std::min(s, 1.0f - s));
        switch (st.pattern % 3) {
          case 0: c = Mix(c, accent, Band(stripe, 0.0f, 0.05f, px)); break;
          case 1: c = Mix(c, accent, Band(stripe, 0.08f, 0.03f, px)); break;
          default: c = Mix(c, accent, Smooth(0.55f, 0.6f, t)); break;
        }
        c = Mix(c, third, Band(t, 0.7f, 0.03f, py));
        c = Mix(c, Shade(main, 0.55f), Smooth(0.86f, 0.9f, t));  // rim
        return Pack(Shade(c, 0.88f + 0.16f * (1.0f - t) + 0.03f * n));
      }
      case ShopPiece::Goggles: {
        // Around the head (0.5 the front) and across the band: a tinted lens in front, the strap behind.
        const float lens = 1.0f - Smooth(0.28f, 0.31f, std::fabs(s - 0.5f));
        Rgb band = Shade(Mix(Rgb{30, 30, 30}, accent, st.pattern % 2 ? 0.6f : 0.15f), 0.9f + 0.1f * n);
        Rgb glass = Mix(main, Shade(main, 0.5f), t);
        glass = Mix(glass, Rgb{255, 255, 255}, 0.35f * Band(s - t * 0.3f, 0.42f, 0.03f, px));  // glint
        Rgb c = Mix(band, glass, lens);
        if (lens > 0.5f && (t < 0.14f || t > 0.86f)) c = Rgb{24, 24, 26};
        return Pack(c);
      }
      case ShopPiece::Mask: {
        // Across the lower face (0.5 the middle) from the nose down: knitted rows, a breathing vent.
        Rgb c = Mix(main, accent, st.pattern % 2 ? Band(std::fmod(t * 4.0f, 1.0f), 0.5f, 0.15f, py * 4) : 0.0f);
        c = Shade(c, 0.9f + 0.1f * Band(std::fmod(s * 16.0f, 1.0f), 0.5f, 0.3f, px * 16));
        c = Mix(c, Shade(main, 0.45f), Band(s, 0.5f, 0.08f, px) * Band(t, 0.6f, 0.12f, py));
        return Pack(Shade(c, 0.92f + 0.08f * n));
      }
      case ShopPiece::Ski: {
        // Along s from the tail to the tip, across t: the top colour, a long stripe, the maker's panel,
        // chevrons towards the tip, dark edges.
        Rgb c = main;
        c = Mix(c, accent, Band(t, 0.5f, 0.12f, py));
        c = Mix(c, third, Band(s, 0.45f, 0.07f, px) * Band(t, 0.5f, 0.28f, py));
        if (s > 0.72f && s < 0.94f)
          c = Mix(c, st.pattern % 2 ? accent : third,
                  Band(std::fmod((s - std::fabs(t - 0.5f) * 0.3f) * 14.0f, 1.0f), 0.5f, 0.18f, px * 14));
        c = Mix(c, Rgb{36, 36, 40}, 1.0f - Smooth(0.14f, 0.2f, std::min(t, 1.0f - t)));
        return Pack(Shade(c, 0.95f + 0.05f * n));
      }
      case ShopPiece::Binding: {
        Rgb c = main;
        c = Mix(c, accent, Band(std::fmod(s * 6.0f, 1.0f), 0.5f, 0.12f, px * 6));
        c = Mix(c, third, Band(t, 0.5f, 0.06f, py));
        return Pack(Shade(c, 0.85f + 0.15f * n));
      }
      case ShopPiece::Face: {
        // Longitude s (0.5 the front), latitude t from the top: skin, hair on top and at the back, eyes,
        // brows, nose, mouth, ears.
        Rgb c = Shade(main, 0.95f + 0.05f * n);
        const float du = s - 0.5f, dv = t;
        const float hairLine = 0.28f + 0.03f * float(st.pattern % 3);
        const bool back = std::fabs(du) > 0.22f;
        if (dv < hairLine || (back && dv < 0.6f + 0.06f * float(st.pattern % 2))) return Pack(Shade(accent, 0.85f + 0.15f * n));
        for (float ex : {-0.055f, 0.055f}) {
          const float d = std::hypot(du - ex, (dv - 0.45f) * 1.6f);
          if (d < 0.032f) c = Rgb{245, 245, 245};
          if (d < 0.018f) c = third;
          if (d < 0.008f) c = Rgb{15, 15, 20};
          if (std::fabs(dv - 0.4f) < 0.012f && std::fabs(du - ex) < 0.035f) c = Shade(accent, 0.7f);
        }
        if (std::fabs(du) < 0.014f && dv > 0.46f && dv < 0.57f) c = Shade(c, 0.82f);
        if (std::fabs(dv - 0.645f) < 0.012f && std::fabs(du) < 0.045f) c = Rgb{160, 72, 72};
        if (std::fabs(du) > 0.2f && std::fabs(du) < 0.24f && dv > 0.42f && dv < 0.56f) c = Shade(c, 0.85f);
        if (st.pattern % 4 == 3 && dv > 0.68f && std::fabs(du) < 0.16f) c = Shade(accent, 0.8f + 0.2f * n);  // beard
        return Pack(c);
      }
      case ShopPiece::Place: {
        // The bib: white, the venue's colours and a hill in the upper band, a thin frame; the lower half
        // stays white for the start number multiplied over it.
        Rgb c = third;
        if (t < 0.42f) {
          c = main;
          const float hill = 0.36f - 0.5f * std::fabs(s - 0.5f - 0.1f * std::sin(float(st.value)));
          if (t > hill) c = accent;
          c = Mix(c, third, Band(t, 0.36f, 0.02f, py));
        }
        const float edge = std::min({s, 1.0f - s, t, 1.0f - t});
        c = Mix(c, Rgb{120, 124, 132}, 1.0f - Smooth(0.0f, 0.05f, edge));
        return Pack(Shade(c, 0.97f + 0.03f * n));
      }
      case ShopPiece::Number: {
        // Dark digits on white (multiplied over the bib).
        return Pack(Mix(Rgb{255, 255, 255}, Rgb{18, 18, 24}, DigitInk(s, t)));
      }
    }
    return Pack(main);
  }

  // Coverage of the value's digits, seven-segment strokes, centred.
  float DigitInk(float s, float t) const {
    char text[8];
    std::snprintf(text, sizeof(text), "%d", std::clamp(st.value, 0, 999));
    const int count = int(std::char_traits<char>::length(text));
    // Each digit 0.3 of the picture's width (which is twice its height) and 0.8 of its height, gaps 0.06.
    const float dw = 0.3f, gap = 0.06f, total = float(count) * dw + float(count - 1) * gap;
    float ink = 0.0f;
    for (int i = 0; i < count; i++) {
      const float x0 = 0.5f - total * 0.5f + float(i) * (dw + gap);
      ink = std::max(ink, Segments(text[i] - '0', (s - x0) / dw, (t - 0.1f) / 0.8f));
    }
    return ink;
  }

  // One seven-segment digit in a unit box (x across, y down).
  float Segments(int d, float x, float y) const {
    static const unsigned char kOn[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};
    if (d < 0 || d > 9) return 0.0f;
    // Segments a (top), b (top right), c (bottom right), d (bottom), e (bottom left), f (top left), g (middle)
    // as lines in the box; strokes of a half width of sx across and sy down.
    struct Seg {
      float x0, y0, x1, y1;
    };
    static const Seg kSeg[7] = {{0, 0, 1, 0}, {1, 0, 1, 0.5f}, {1, 0.5f, 1, 1}, {0, 1, 1, 1},
                                {0, 0.5f, 0, 1}, {0, 0, 0, 0.5f}, {0, 0.5f, 1, 0.5f}};
    float ink = 0.0f;
    const float sx = 0.14f, sy = 0.1f;
    for (int k = 0; k < 7; k++) {
      if (!(kOn[d] & (1 << k))) continue;
      const Seg& g = kSeg[k];
      // Distance to the segment in stroke units.
      const float ax = std::clamp(x, std::min(g.x0, g.x1), std::max(g.x0, g.x1));
      const float ay = std::clamp(y, std::min(g.y0, g.y1), std::max(g.y0, g.y1));
      const float dist = std::hypot((x - ax) / sx, (y - ay) / sy);
      ink = std::max(ink, 1.0f - Smooth(0.7f, 1.3f, dist));
    }
    return ink;
  }
};

// The catalogue's colours.
constexpr sU32 kSuitColours[20][3] = {
    {0xFF1F4FA8, 0xFFE8C020, 0xFFF0F0F4}, {0xFFE8E8EC, 0xFF2A5C9C, 0xFF9AA4B0}, {0xFF128C8C, 0xFFF2F2F2, 0xFF0A4A50},
    {0xFFC42020, 0xFFF0F0F0, 0xFF401010}, {0xFF3E7A2E, 0xFFE6D24A, 0xFFF0F0E8}, {0xFF5C626C, 0xFFE05A20, 0xFFD8DCE0},
    {0xFFE8741C, 0xFF2A2A30, 0xFFFFF0D8}, {0xFF18181C, 0xFFD02828, 0xFF808088}, {0xFFA8D8F0, 0xFF1F4FA8, 0xFFFFFFFF},
    {0xFFD8A018, 0xFF202024, 0xFFFFF4D0}, {0xFF7A4AA8, 0xFFF0C8F0, 0xFF2A1840}, {0xFF1E4A30, 0xFFB8C8B0, 0xFF0A1A10},
    {0xFFF0D020, 0xFF1F4FA8, 0xFF202020}, {0xFFF07060, 0xFFFFF0E8, 0xFF903030}, {0xFF1A2448, 0xFFE8E8F0, 0xFFC02020},
    {0xFF6AB0E8, 0xFFFFFFFF, 0xFF1F4FA8}, {0xFF8A8270, 0xFF3A3428, 0xFFE8E0D0}, {0xFF20A080, 0xFF8040C0, 0xFFE0F8F0},
    {0xFF6A4A2A, 0xFFF0A020, 0xFFF8E8D0}, {0xFFF4F4F8, 0xFFC42020, 0xFF1F4FA8},
};
constexpr sU32 kGearColours[10][3] = {
    {0xFF2A2E36, 0xFFE8C020, 0xFFD0D0D4}, {0xFF6A3C20, 0xFF2A1A10, 0xFFD8C0A0}, {0xFF202024, 0xFFE05A20, 0xFF808088},
    {0xFFC42020, 0xFF202020, 0xFFF0F0F0}, {0xFF1F4FA8, 0xFFF0F0F0, 0xFF0A2050}, {0xFFF0F0F0, 0xFFC42020, 0xFF303030},
    {0xFF3E7A2E, 0xFF202020, 0xFFE6D24A}, {0xFF5A6470, 0xFFA8D8F0, 0xFFF0F0F0}, {0xFF18181C, 0xFFD8A018, 0xFFF0F0F0},
    {0xFF7A4AA8, 0xFFF0F0F0, 0xFF202024},
};
constexpr sU32 kLensColours[10] = {0xFFC8E0F0, 0xFF505860, 0xFFE0A030, 0xFF90A8C8, 0xFFE07890,
                                   0xFF60C8F0, 0xFFE0C040, 0xFF40B080, 0xFF6878A0, 0xFFB0E0F8};
constexpr sU32 kSkin[10] = {0xFFE8B896, 0xFFF0C8A8, 0xFFD8A078, 0xFFC08860, 0xFFF2D0B8,
                            0xFFE0AC88, 0xFFA87050, 0xFFEAC0A0, 0xFFD09870, 0xFFF4D8C4};
constexpr sU32 kHair[10] = {0xFF6A4A30, 0xFFD8B070, 0xFF2A2018, 0xFF8A3A1C, 0xFFC8A060,
                            0xFF3A2A1E, 0xFF181412, 0xFFA07040, 0xFF504030, 0xFFE0C890};
constexpr sU32 kEyes[4] = {0xFF3C5A8C, 0xFF5A4030, 0xFF4A7050, 0xFF707880};

std::string Name(const char* stem, int i, const char* tail = "") {
  char text[48];
  std::snprintf(text, sizeof(text), "%s_%02d%s", stem, i, tail);
  return text;
}

PieceStyle Style(const sU32 (&c)[3], int pattern, int value = 0) { return {c[0], c[1], c[2], pattern, value}; }

}  // namespace

BodyLayout ReadBodyLayout(const std::string& text) {
  BodyLayout layout;
  // Skip to the first comment (a quoted text beginning with ";"), then entries: id "name" x y w h "...;...".
  size_t p = 0;
  auto comment = [&]() {
    for (;;) {
      p = text.find('"', p);
      if (p == std::string::npos) throw DataError("texturkoordinaten: an entry does not end in a comment");
      const size_t end = text.find('"', p + 1);
      if (end == std::string::npos) throw DataError("texturkoordinaten: unclosed quote");
      const bool isComment = end > p + 1 && text[p + 1] == ';';
      p = end + 1;
      if (isComment) return;
    }
  };
  comment();
  for (;;) {
    while (p < text.size() && std::isspace(static_cast<unsigned char>(text[p]))) p++;
    if (p >= text.size()) break;
    int id = 0, x = 0, y = 0, w = 0, h = 0, used = 0;
    if (std::sscanf(text.c_str() + p, "%d%n", &id, &used) != 1) throw DataError("texturkoordinaten: id expected");
    p += size_t(used);
    const size_t q0 = text.find('"', p), q1 = q0 == std::string::npos ? q0 : text.find('"', q0 + 1);
    if (q1 == std::string::npos) throw DataError("texturkoordinaten: name expected");
    p = q1 + 1;
    if (std::sscanf(text.c_str() + p, "%d %d %d %d%n", &x, &y, &w, &h, &used) != 4)
      throw DataError("texturkoordinaten: four integers expected");
    p += size_t(used);
    comment();
    if (id < 1 || id >= kShopPieceIds) continue;
    if (x < 0 || y < 0 || w < 1 || h < 1 || x + w > layout.size || y + h > layout.size)
      throw DataError("texturkoordinaten: a rectangle lies outside the body texture");
    layout.rect[id] = {x, y, w, h};
  }
  return layout;
}

void PaintPiece(ShopPiece piece, const PieceStyle& style, sU32* pixels, int pitch, int w, int h) {
  const Painter p{style, Unpack(style.main), Unpack(style.accent), Unpack(style.third), 1.0f / float(w),
                  1.0f / float(h)};
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++)
      pixels[size_t(y) * size_t(pitch) + size_t(x)] =
          p.Texel(piece, (float(x) + 0.5f) / float(w), (float(y) + 0.5f) / float(h), x, y);
}

sBitmap* PieceBitmap(ShopPiece piece, const PieceStyle& style, int w, int h) {
  sBitmap* b = new sBitmap;
  b->Create(sBF_ARGB8888, w, h, 1);
  PaintPiece(piece, style, reinterpret_cast<sU32*>(b->Pixels), b->Pitch / 4, w, h);
  return b;
}

const std::vector<ShopSprite>& ShopSprites() {
  static const std::vector<ShopSprite> list = [] {
    std::vector<ShopSprite> s;
    for (int i = 0; i < 20; i++) {
      s.push_back({Name("anzug", i, "_oben"), ShopPiece::SuitTop, Style(kSuitColours[i], i % 5)});
      s.push_back({Name("anzug", i, "_unten"), ShopPiece::SuitBottom, Style(kSuitColours[i], i % 5)});
    }
    for (int i = 0; i < 30; i++) {
      const sU32* c = kSuitColours[(i * 7) % 20];
      s.push_back({Name("ski", i), ShopPiece::Ski, {c[0], c[1], c[2], i / 6, 0}});
    }
    for (int i = 0; i < 10; i++) s.push_back({Name("bindung", i), ShopPiece::Binding, Style(kGearColours[i], i)});
    for (int i = 0; i < 10; i++)
      s.push_back({Name("brille", i), ShopPiece::Goggles, {kLensColours[i], kGearColours[i][0], 0xFF202020, i, 0}});
    for (int i = 0; i < 10; i++) s.push_back({Name("handschuh", i), ShopPiece::Gloves, Style(kGearColours[i], i)});
    for (int i = 0; i < 20; i++) {
      const sU32* c = kSuitColours[(i * 3) % 20];
      s.push_back({Name("helm", i), ShopPiece::Helmet, {c[0], c[1], c[2], i % 3, 0}});
    }
    for (int i = 0; i < 10; i++) s.push_back({Name("schuh", i), ShopPiece::Boots, Style(kGearColours[i], i)});
    for (int i = 0; i < 10; i++) s.push_back({Name("gesicht", i), ShopPiece::Face, {kSkin[i], kHair[i], kEyes[i % 4], i, 0}});
    for (int i = 0; i < 10; i++) s.push_back({Name("maske", i), ShopPiece::Mask, Style(kGearColours[(i + 3) % 10], i)});
    for (int i = 0; i < 80; i++) s.push_back({Name("nummer", i), ShopPiece::Number, {0, 0, 0, 0, i}});
    for (int i = 0; i < 40; i++) {
      const sU32* c = kSuitColours[(i * 11) % 20];
      // Item 29 is the bib without a venue.
      const PieceStyle st = i == 29 ? PieceStyle{0xFFF4F4F8, 0xFFF4F4F8, 0xFFF4F4F8, 0, i}
                                    : PieceStyle{c[0], c[1] == 0xFFFFFFFF ? 0xFFD8E4F0 : c[1], 0xFFF8F8FA, 0, i};
      s.push_back({Name("ort", i), ShopPiece::Place, st});
    }
    return s;
  }();
  return list;
}

std::vector<ShopSprite> DefaultLook() {
  std::vector<ShopSprite> look;
  for (const char* name : {"anzug_00_oben", "anzug_00_unten", "ski_00", "bindung_00", "brille_00", "handschuh_00",
                           "helm_00", "schuh_00", "gesicht_00", "ort_29"})
    for (const ShopSprite& s : ShopSprites())
      if (s.name == name) look.push_back(s);
  return look;
}

std::string ShopSpriteList() {
  std::string list;
  for (const ShopSprite& s : ShopSprites()) list += "gfx/shop/" + s.name + "\n";
  return list;
}

Bytes MakeShopSpriteSet(const BodyLayout& layout) {
  ObjectBroker broker;
  std::vector<SpritePicture> pictures;
  for (const ShopSprite& s : ShopSprites()) {
    const PieceRect& r = layout[s.piece];
    if (r.w < 1) throw DataError("shop sprites: the coordinates file gives no rectangle for " + s.name);
    SpritePicture p;
    p.bitmap = PieceBitmap(s.piece, s.style, r.w, r.h);
    pictures.push_back(p);
  }
  Bytes file;
  try {
    file = WriteSpriteSheet(pictures, 16);
  } catch (...) {
    for (SpritePicture& p : pictures) p.bitmap->Release();
    throw;
  }
  for (SpritePicture& p : pictures) p.bitmap->Release();
  return file;
}

}  // namespace larkdata
