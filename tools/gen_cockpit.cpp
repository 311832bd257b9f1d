// The cockpit sprite set, drawn from code in the look of a TV sports graphic: deep blue glass panels with a
// bright rim, white symbols, orange accents.
#include "tools/gen_cockpit.hpp"

#include <cmath>

#include "base/_bitmap.hpp"
#include "tools/dataset.hpp"
#include "tools/gen_menusprites.hpp"
#include "tools/objfile.hpp"
#include "tools/paint.hpp"

namespace larkdata {

namespace {

constexpr int kCount = 87;

// A glass panel: dark blue, lighter at the top, a bright rim.
Argb Glass(float x, float y, float w, float h, float radius, float alpha = 0.88f) {
  float d = RoundBox(x, y, w, h, 1, radius);
  float t = Clamp01(y / h);
  float gloss = y < h * 0.45f ? 0.08f : 0.0f;
  Argb body = {Cover(d) * alpha, 0.05f + 0.05f * (1 - t) + gloss, 0.12f + 0.10f * (1 - t) + gloss,
               0.30f + 0.18f * (1 - t) + gloss};
  float rim = Clamp01(1.2f - std::fabs(d + 1.2f)) * 0.9f;
  return Over(body, {rim, 0.55f, 0.8f, 1.0f});
}

sBitmap* Panel(int w, int h, float radius) {
  return Paint(w, h, [=](float x, float y) { return Glass(x, y, float(w), float(h), radius); });
}

sBitmap* White(int w = 8, int h = 8) {
  return Paint(w, h, [](float, float) { return Argb{1, 1, 1, 1}; });
}

// A filled arrow pointing along (dx, dy) from the picture's centre, white with a dark outline.
sBitmap* Arrow(int size, float dx, float dy, Argb fill) {
  return Paint(size, size, [=](float x, float y) {
    float s = float(size);
    float cx = x - s / 2, cy = y - s / 2;
    float along = cx * dx + cy * dy, across = -cx * dy + cy * dx;
    float head = along > s * 0.05f ? (s * 0.38f - along) - std::fabs(across) * 0.9f : -1.0f;
    float shaft = along <= s * 0.05f && along > -s * 0.36f ? s * 0.11f - std::fabs(across) : -1.0f;
    float d = -std::fmax(head, shaft);
    Argb out = {Cover(d - 2.0f) * 0.7f, 0.02f, 0.05f, 0.15f};
    return Over(out, {Cover(d) * fill.a, fill.r, fill.g, fill.b});
  });
}

// A round key hint: glass disc with an arrow.
sBitmap* KeyHint(float dx, float dy, Argb fill) {
  return Paint(64, 64, [=](float x, float y) {
    float r = std::sqrt((x - 32) * (x - 32) + (y - 32) * (y - 32));
    Argb disc = Glass(x, y, 64, 64, 30, 0.8f);
    disc.a *= Cover(r - 30);
    float cx = x - 32, cy = y - 32;
    float along = cx * dx + cy * dy, across = -cx * dy + cy * dx;
    float head = along > 0 ? (17 - along) - std::fabs(across) * 1.0f : -1.0f;
    float shaft = along <= 0 && along > -16 ? 5 - std::fabs(across) : -1.0f;
    return Over(disc, {Cover(-std::fmax(head, shaft)), fill.r, fill.g, fill.b});
  });
}

// A button: glass bar with a white symbol (0 play, 1 fast forward, 2 skip, 3 left, 4 right, 5 up, 6 down,
// 7 double left, 8 double right); highlighted: an orange body.
sBitmap* Button(int symbol, bool lit) {
  return Paint(64, 32, [=](float x, float y) {
    float d = RoundBox(x, y, 64, 32, 1, 8);
    float t = y / 32.0f;
    Argb body = lit ? Argb{Cover(d), 0.98f, 0.55f - 0.2f * t, 0.12f} : Argb{Cover(d) * 0.9f, 0.07f, 0.16f + 0.1f * (1 - t), 0.42f};
    body = Over(body, {Clamp01(1.2f - std::fabs(d + 1.2f)) * 0.9f, 0.7f, 0.9f, 1.0f});
    auto tri = [&](float cx, float dir) {  // a triangle pointing along x (dir +1 or -1) or y (dir +2 or -2)
      float px = x - cx, py = y - 16;
      if (std::fabs(dir) > 1.5f) std::swap(px, py), dir /= 2.0f;
      float along = px * dir;
      return std::fmin(6 - along - 0.0f, 6 + along) > 0 ? (6 - along) * 0.6f - std::fabs(py) * 1.0f + 0.0f : -1.0f;
    };
    float s = -1.0f;
    switch (symbol) {
      case 0: s = tri(32, 1); break;
      case 1: s = std::fmax(tri(27, 1), tri(37, 1)); break;
      case 2: s = std::fmax(std::fmax(tri(24, 1), tri(34, 1)), 2.0f - std::fabs(x - 42) - (std::fabs(y - 16) > 7 ? 9 : 0)); break;
      case 3: s = tri(32, -1); break;
      case 4: s = tri(32, 1); break;
      case 5: s = tri(32, -2); break;
      case 6: s = tri(32, 2); break;
      case 7: s = std::fmax(tri(27, -1), tri(37, -1)); break;
      case 8: s = std::fmax(tri(27, 1), tri(37, 1)); break;
      default: break;
    }
    return Over(body, {Cover(-s) * Cover(d), 1, 1, 1});
  });
}

// A flag with a thin dark border.
sBitmap* Flag(int nation) {
  return Paint(32, 16, [=](float x, float y) {
    Argb c = NationFlagColour(nation, Clamp01((x - 1) / 30), Clamp01((y - 1) / 14));
    bool edge = x < 1 || x > 31 || y < 1 || y > 15;
    return edge ? Argb{1, 0.1f, 0.1f, 0.15f} : c;
  });
}

// The logo: a stylised jumper in flight over a swoosh, white on transparent (the glow a blurred copy).
sBitmap* Logo(bool glow, float hue) {
  return Paint(256, 128, [=](float x, float y) {
    float body = SegmentDist(x, y, 70, 70, 150, 42) - 6;
    float skiA = SegmentDist(x, y, 58, 88, 186, 40) - 2.5f;
    float skiB = SegmentDist(x, y, 66, 96, 196, 52) - 2.5f;
    float head = std::sqrt((x - 164) * (x - 164) + (y - 34) * (y - 34)) - 9;
    float arc = std::fabs(std::sqrt((x - 128) * (x - 128) * 0.25f + (y - 260) * (y - 260)) - 160) - 3;
    float d = std::fmin(std::fmin(std::fmin(body, skiA), std::fmin(skiB, head)), arc);
    if (glow) return Argb{Clamp01(1.0f - (d + 2) / 10.0f) * 0.8f, 1.0f, 0.55f + 0.3f * hue, 0.2f + 0.6f * hue};
    return Argb{Cover(d), 1, 1, 1};
  });
}

sBitmap* Placeholder() { return White(8, 8); }

}  // namespace

Bytes MakeCockpitSprites() {
  ObjectBroker broker;
  std::vector<sBitmap*> s(kCount, nullptr);
  // Flight instrument, panel style: the lower bar's housing, the right-hand corner (plain and alert), the
  // upper part of the vertical scale and the arc's panel.
  s[0] = Panel(256, 64, 12);
  s[1] = Panel(64, 64, 12);
  s[2] = Panel(64, 256, 12);
  s[3] = Paint(64, 64, [](float x, float y) {
    Argb g = Glass(x, y, 64, 64, 12);
    return Over(g, {Cover(RoundBox(x, y, 64, 64, 6, 8)) * 0.55f, 0.9f, 0.1f, 0.1f});
  });
  // Arc scales: white dashes (4), a light band (5) and the two-layer timing band (6); the marker (7).
  s[4] = Paint(256, 16, [](float x, float y) {
    float tick = std::fmod(x, 16.0f) < 2.0f ? 1.0f : 0.45f;
    return Argb{tick * Cover(std::fabs(y - 8) - 6), 1, 1, 1};
  });
  s[5] = Paint(256, 16, [](float x, float y) {
    float t = x / 256.0f;
    float centre = 1.0f - std::fabs(t - 0.5f) * 1.2f;
    return Argb{Cover(std::fabs(y - 8) - 6) * (0.5f + 0.5f * centre), 0.75f + 0.25f * centre, 0.9f, 1.0f};
  });
  s[6] = Paint(256, 16, [](float x, float y) {
    float band = std::fmod(x, 32.0f) < 16.0f ? 1.0f : 0.7f;
    return Argb{Cover(std::fabs(y - 8) - 6), band, band, band};
  });
  s[7] = Paint(32, 32, [](float x, float y) {
    float r = std::sqrt((x - 16) * (x - 16) + (y - 16) * (y - 16));
    return Over(Argb{Cover(r - 13) * 0.6f, 0, 0, 0}, Argb{Cover(r - 10), 1, 1, 1});
  });
  // Judges: the mark field (8), the struck one (9), the flash (10).
  // The field's right part (u 0.625..1) is drawn again behind it, so it runs on without a right edge; an
  // orange accent marks the left end.
  s[8] = Paint(64, 32, [](float x, float y) {
    Argb g = Glass(x, y, 160, 32, 6);
    return Over(g, {x > 2 && x < 5 && y > 5 && y < 27 ? 0.95f : 0.0f, 0.98f, 0.55f, 0.12f});
  });
  // The struck mark: dimmer, with a red line through the value.
  s[9] = Paint(64, 32, [](float x, float y) {
    Argb g = Glass(x, y, 160, 32, 6, 0.6f);
    g.r *= 0.6f, g.g *= 0.6f, g.b *= 0.6f;
    return Over(g, {x > 30 ? Cover(std::fabs(y - 16) - 1.2f) * 0.85f : 0.0f, 0.9f, 0.2f, 0.2f});
  });
  s[10] = Paint(128, 64, [](float x, float y) {
    float dx = (x - 64) / 64, dy = (y - 32) / 32;
    float r = std::sqrt(dx * dx + dy * dy);
    return Argb{Clamp01(1 - r) * Clamp01(1 - r) * 0.9f, 1, 1, 0.85f};
  });
  s[11] = Placeholder();
  // The speed box, drawn in three parts.
  s[12] = Panel(64, 32, 10);
  // The wind arrow, the wind meter and the start light (off, red, green).
  s[13] = Arrow(64, 1, 0, {1, 1, 1, 1});
  s[14] = Paint(128, 32, [](float x, float y) {
    Argb g = Glass(x, y, 128, 32, 8);
    float tick = std::fmod(x, 16.0f) < 1.5f && y > 20 ? 0.8f : 0.0f;
    return Over(g, {tick, 1, 1, 1});
  });
  for (int i = 0; i < 3; i++) {
    const Argb lamp[3] = {{1, 0.2f, 0.22f, 0.25f}, {1, 0.95f, 0.1f, 0.1f}, {1, 0.15f, 0.85f, 0.25f}};
    s[size_t(15 + i)] = Paint(32, 32, [=](float x, float y) {
      float r = std::sqrt((x - 16) * (x - 16) + (y - 16) * (y - 16));
      float shine = Clamp01(1 - std::sqrt((x - 12) * (x - 12) + (y - 11) * (y - 11)) / 6) * 0.6f;
      Argb body = Over(Argb{Cover(r - 15), 0.05f, 0.08f, 0.15f}, Argb{Cover(r - 11), lamp[i].r, lamp[i].g, lamp[i].b});
      return Over(body, {shine * Cover(r - 11), 1, 1, 1});
    });
  }
  // Buttons with their highlighted pictures: 18 skip, 20 fast, 22 go, 24 previous, 26 next, 28 continue,
  // 30 page back, 32 page forward.
  const int symbols[8] = {2, 1, 0, 5, 6, 4, 7, 8};
  for (int i = 0; i < 8; i++) {
    s[size_t(18 + 2 * i)] = Button(symbols[i], false);
    s[size_t(19 + 2 * i)] = Button(symbols[i], true);
  }
  s[34] = Panel(128, 128, 16);
  // The jumper bar: a glass strip with an orange start-number block at its left.
  s[35] = Paint(512, 64, [](float x, float y) {
    Argb g = Glass(x, y, 512, 64, 10);
    float block = RoundBox(x - 0, y, 112, 64, 6, 8);
    if (x < 112) g = Over(g, {Cover(block), 0.98f, 0.5f - 0.15f * y / 64, 0.1f});
    return g;
  });
  // The replay mark: a red dot and bars.
  s[36] = Paint(64, 32, [](float x, float y) {
    Argb g = Glass(x, y, 64, 32, 8);
    float r = std::sqrt((x - 16) * (x - 16) + (y - 16) * (y - 16));
    g = Over(g, {Cover(r - 7), 0.95f, 0.1f, 0.1f});
    float bars = (std::fmod(x - 30, 8.0f) < 4 && x > 30 && x < 58 && std::fabs(y - 16) < 7) ? 1.0f : 0.0f;
    return Over(g, {bars, 1, 1, 1});
  });
  for (int i = 37; i <= 42; i++) s[size_t(i)] = Placeholder();
  // Key hints: 43 jump, 44 take-off now, 45 lean left, 46 lean right, 47 up, 48 down.
  s[43] = KeyHint(0, -1, {1, 1, 1, 1});
  s[44] = KeyHint(0, -1, {1, 0.98f, 0.6f, 0.1f});
  s[45] = KeyHint(-1, 0, {1, 1, 1, 1});
  s[46] = KeyHint(1, 0, {1, 1, 1, 1});
  s[47] = KeyHint(0, -1, {1, 0.6f, 0.9f, 1});
  s[48] = KeyHint(0, 1, {1, 0.6f, 0.9f, 1});
  s[49] = White(4, 32);
  s[50] = White();
  s[51] = Paint(64, 32, [](float x, float y) { return Argb{Cover(RoundBox(x, y, 64, 32, 1, 10)), 1, 1, 1}; });
  // Bars: timing (two halves over the sheet's height) and the vertical bar.
  s[52] = Paint(256, 32, [](float, float y) {
    float gloss = std::fmod(y, 16.0f) < 6 ? 0.25f : 0.0f;
    return Argb{1, Clamp01(0.75f + gloss), Clamp01(0.75f + gloss), Clamp01(0.75f + gloss)};
  });
  s[53] = Paint(32, 256, [](float x, float) {
    float gloss = x < 12 ? 0.25f : 0.0f;
    return Argb{1, Clamp01(0.75f + gloss), Clamp01(0.75f + gloss), Clamp01(0.75f + gloss)};
  });
  // Logos: front and glow, language 0 and the others.
  s[54] = Logo(false, 0);
  s[55] = Logo(true, 0);
  s[56] = Logo(false, 1);
  s[57] = Logo(true, 1);
  s[58] = Paint(256, 64, [](float x, float y) {
    Argb g = Glass(x, y, 256, 64, 12);
    float stripe = std::fabs(y - 46) < 3 ? 1.0f : 0.0f;
    return Over(g, {stripe, 0.98f, 0.55f, 0.12f});
  });
  for (int i = 59; i <= 64; i++) s[size_t(i)] = Placeholder();
  // Tutorial box pieces: corner, edge, fill, pointer.
  for (int i = 65; i <= 68; i++) s[size_t(i)] = Panel(32, 32, 6);
  s[69] = White();
  for (int n = 1; n <= 17; n++) s[size_t(69 + n)] = Flag(n);
  std::vector<SpritePicture> pictures;
  for (sBitmap* b : s) {
    SpritePicture p;
    p.bitmap = b;
    pictures.push_back(p);
  }
  return SheetOf(std::move(pictures), 4096);
}

void CockpitSprites(DataSet& ds) { ds.Add(Pack::Main, "gfx/game/cockpitsprite_pch.fin", MakeCockpitSprites()); }

}  // namespace larkdata
