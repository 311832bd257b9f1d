// The main and table sprite sets of the free data set, drawn from code.
#include "tools/gen_sprites.hpp"

#include <cmath>

#include "base/_bitmap.hpp"
#include "tools/dataset.hpp"
#include "tools/objfile.hpp"
#include "tools/paint.hpp"

namespace larkdata {

namespace {

// Whether the point lies inside the triangle a, b, c.
bool InTriangle(float px, float py, float ax, float ay, float bx, float by, float cx, float cy) {
  auto side = [](float x0, float y0, float x1, float y1, float x, float y) {
    return (x1 - x0) * (y - y0) - (y1 - y0) * (x - x0);
  };
  float d1 = side(ax, ay, bx, by, px, py), d2 = side(bx, by, cx, cy, px, py), d3 = side(cx, cy, ax, ay, px, py);
  return (d1 >= 0 && d2 >= 0 && d3 >= 0) || (d1 <= 0 && d2 <= 0 && d3 <= 0);
}

// The cursor: a white arrow with a dark outline and a soft shadow, its point at the top left.
Argb Cursor(float x, float y) {
  const float ax = 2, ay = 2, bx = 2, by = 26, cx = 19, cy = 19;
  if (InTriangle(x, y, ax + 1.5f, ay + 3.0f, bx + 1.5f, by - 3.0f, cx - 3.0f, cy - 1.0f)) {
    float t = (y - 2.0f) / 24.0f;
    return {1, 1.0f - 0.15f * t, 1.0f - 0.1f * t, 1.0f};
  }
  if (InTriangle(x, y, ax, ay, bx, by, cx, cy)) return {1, 0.08f, 0.12f, 0.22f};
  if (InTriangle(x - 1.5f, y - 2.0f, ax, ay, bx, by, cx, cy)) return {0.35f, 0, 0, 0};
  return {0, 0, 0, 0};
}

SpritePicture Sprite(sBitmap* bitmap, sU32 mode = 3) {
  SpritePicture p;
  p.bitmap = bitmap;
  p.mode = mode;
  return p;
}

}  // namespace

Bytes MakeMainSprites() {
  ObjectBroker broker;
  std::vector<SpritePicture> pictures;
  pictures.push_back(Sprite(Paint(32, 32, Cursor)));
  // 1: plain white (flashes, bars, fills).
  pictures.push_back(Sprite(Paint(8, 8, [](float, float) { return Argb{1, 1, 1, 1}; })));
  // 2: a frame with a light inner glow.
  pictures.push_back(Sprite(Paint(64, 64, [](float x, float y) {
    float d = RoundBox(x, y, 64, 64, 1, 10);
    float edge = Clamp01(1.0f - std::fabs(d + 2.0f) / 2.0f);
    float inside = d < 0 ? 0.35f * Clamp01(-d / 20.0f) : 0.0f;
    return Argb{Clamp01(edge + inside), 1, 1, 1};
  })));
  // 3: the empty segment of the loading bar: a rounded cell, a bright rim around a faint inside.
  pictures.push_back(Sprite(Paint(32, 32, [](float x, float y) {
    float d = RoundBox(x, y, 32, 32, 3, 7);
    float rim = Clamp01(1.2f - std::fabs(d + 1.5f));
    float inside = d < -1.5f ? 0.28f : 0.0f;
    float shadow = Clamp01(0.6f - RoundBox(x, y - 1.5f, 32, 32, 2, 8) / 2.0f) * 0.25f;
    float a = Clamp01(rim + inside + (rim + inside < 0.01f ? shadow : 0.0f));
    return Argb{a, rim > 0 ? 0.75f : 1.0f, rim > 0 ? 0.75f : 1.0f, rim > 0 ? 0.75f : 1.0f};
  })));
  // 4: the full segment: a glossy filled cell (tinted by the bar's colour), lighter at the top.
  pictures.push_back(Sprite(Paint(32, 32, [](float x, float y) {
    float d = RoundBox(x, y, 32, 32, 5, 5);
    float a = Clamp01(0.5f - d);
    float light = 0.78f + 0.22f * Clamp01(1.0f - (y - 5.0f) / 10.0f);
    float gloss = y < 14.0f && d < -2.0f ? 0.2f : 0.0f;
    return Argb{a, Clamp01(light + gloss), Clamp01(light + gloss), Clamp01(light + gloss)};
  })));
  return SheetOf(std::move(pictures), 4096);
}

// A frame drawn over a square sheet in quarters: corners in the corner quarters, edges in the middle halves.
// d is the distance from the sheet's outer edge toward the inside (0 at the rim), measured round the corners.
static float FrameDistance(float x, float y, float size) {
  const float q = size * 0.25f, r = q;
  float cx = std::fmin(std::fmax(x, r), size - r), cy = std::fmin(std::fmax(y, r), size - r);
  float inside = std::fmin(std::fmin(x, size - x), std::fmin(y, size - y));
  if ((x < q || x > size - q) && (y < q || y > size - q))
    return r - std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy));
  return inside;
}

Bytes MakeTableSprites() {
  ObjectBroker broker;
  std::vector<SpritePicture> pictures;
  // 0: small tiles: a rounded light panel in quarters.
  pictures.push_back(Sprite(Paint(32, 32, [](float x, float y) {
    float d = FrameDistance(x, y, 32.0f);
    return Argb{Clamp01(d), 0.92f, 0.95f, 1.0f};
  })));
  // 1: the background: white, the table's vertex colours shade it; a soft sheen at the top.
  pictures.push_back(Sprite(Paint(64, 64, [](float, float y) {
    float t = y / 64.0f;
    return Argb{1, 1.0f - 0.1f * t, 1.0f - 0.1f * t, 1.0f - 0.05f * t};
  })));
  // 2: border corners and edges: a bright rim with a soft glow inside, rounded at the corners.
  pictures.push_back(Sprite(Paint(32, 32, [](float x, float y) {
    float d = FrameDistance(x, y, 32.0f);
    float rim = Clamp01(1.6f - std::fabs(d - 3.0f));
    float glow = d > 3.0f ? 0.35f * Clamp01(1.0f - (d - 3.0f) / 5.0f) : 0.0f;
    return Argb{Clamp01(rim + glow), 1, 1, 1};
  })));
  // 3: the three-part bar: rounded caps left and right, a glossy middle.
  pictures.push_back(Sprite(Paint(32, 32, [](float x, float y) {
    float cx = std::fmin(std::fmax(x, 8.0f), 24.0f);
    float d = std::sqrt((x - cx) * (x - cx) * 0.25f + 0.0f) + std::fabs(y - 16.0f) / 16.0f * 8.0f;
    float gloss = y < 14.0f ? 0.15f : 0.0f;
    return Argb{Clamp01(8.5f - d), Clamp01(0.85f + gloss), Clamp01(0.9f + gloss), 1.0f};
  })));
  // 4: the column separator: a thin vertical line fading at both ends.
  pictures.push_back(Sprite(Paint(8, 32, [](float x, float y) {
    float across = Clamp01(1.5f - std::fabs(x - 4.0f));
    float along = Clamp01(std::fmin(y, 32.0f - y) / 6.0f);
    return Argb{0.7f * across * along, 1, 1, 1};
  })));
  // 5 and 6: plain white (the table makes them untextured).
  pictures.push_back(Sprite(Paint(8, 8, [](float, float) { return Argb{1, 1, 1, 1}; })));
  pictures.push_back(Sprite(Paint(8, 8, [](float, float) { return Argb{1, 1, 1, 1}; })));
  return SheetOf(std::move(pictures), 4096);
}

void MainSprites(DataSet& ds) {
  ds.Add(Pack::Main, "gfx/mainsprite_pch.fin", MakeMainSprites());
  ds.Add(Pack::Main, "gfx/menu/tablesprite_pch.fin", MakeTableSprites());
}

}  // namespace larkdata
