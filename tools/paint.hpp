// Small painting helpers for generators that draw pictures from code: a picture from a colour function with
// four samples a pixel, and signed distances of the common shapes.
#pragma once

#include <cmath>
#include <functional>
#include <vector>

#include "tools/objfile.hpp"

class sBitmap;

namespace larkdata {

inline float Clamp01(float v) { return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v; }

// A colour as (alpha, red, green, blue) in 0..1.
struct Argb {
  float a, r, g, b;
};

// An ARGB8888 picture whose pixels f gives (the caller holds the one reference).
sBitmap* Paint(int w, int h, const std::function<Argb(float x, float y)>& f);

// A sprite sheet of the pictures; the pictures' references are given up whether it succeeds or throws.
Bytes SheetOf(std::vector<SpritePicture> pictures, sInt maxSprites);

// Signed distance to a rounded rectangle centred in a w x h picture (negative inside).
inline float RoundBox(float x, float y, float w, float h, float inset, float radius) {
  float hx = w / 2.0f - inset - radius, hy = h / 2.0f - inset - radius;
  float dx = std::fabs(x - w / 2.0f) - hx, dy = std::fabs(y - h / 2.0f) - hy;
  float ox = dx > 0 ? dx : 0, oy = dy > 0 ? dy : 0;
  return std::sqrt(ox * ox + oy * oy) + std::fmin(std::fmax(dx, dy), 0.0f) - radius;
}

// Distance from a point to the segment a-b.
inline float SegmentDist(float px, float py, float ax, float ay, float bx, float by) {
  float vx = bx - ax, vy = by - ay;
  float t = ((px - ax) * vx + (py - ay) * vy) / (vx * vx + vy * vy);
  t = Clamp01(t);
  float dx = px - ax - vx * t, dy = py - ay - vy * t;
  return std::sqrt(dx * dx + dy * dy);
}

// Coverage 0..1 of an edge at signed distance d (anti-aliased over about one pixel).
inline float Cover(float d) { return Clamp01(0.5f - d); }

// Source-over of b onto a.
inline Argb Over(Argb a, Argb b) {
  float oa = b.a + a.a * (1.0f - b.a);
  if (oa <= 0.0f) return {0, 0, 0, 0};
  auto ch = [&](float ca, float cb) { return (cb * b.a + ca * a.a * (1.0f - b.a)) / oa; };
  return {oa, ch(a.r, b.r), ch(a.g, b.g), ch(a.b, b.b)};
}

}  // namespace larkdata
