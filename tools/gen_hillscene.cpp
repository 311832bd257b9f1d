// The hills' scene models: the landing hill and the valley around it, the in-run on its trestles with the
// start tower, the K and hill-size lines, fences, the judges' tower, stands, floodlight masts at night, the
// forest, the mountains around the valley and the sky (part 37009). Light is baked into the vertex colours
// from the level data's own light (and the floodlights at night), so the hill reads the same in every view.
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "base/_bitmap.hpp"
#include "base/_effect.hpp"
#include "base/render/geometry.hpp"
#include "base/render/material.hpp"
#include "tools/gen_hills.hpp"
#include "tools/objfile.hpp"

namespace larkdata {
namespace {

constexpr float kPi = 3.14159265f;
constexpr sU32 kSkyId = 37009;

struct V3 {
  float x, y, z;
};
V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 operator*(V3 a, float f) { return {a.x * f, a.y * f, a.z * f}; }
V3 Mul(V3 a, V3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
float Dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 Cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
V3 Unit(V3 a) {
  float l = std::sqrt(Dot(a, a));
  return l > 1e-12f ? a * (1 / l) : V3{0, 1, 0};
}
V3 Mix(V3 a, V3 b, float t) { return a + (b - a) * t; }
float Clamp01(float v) { return v < 0 ? 0 : v > 1 ? 1 : v; }
float Smooth(float u) { return u <= 0 ? 0 : u >= 1 ? 1 : u * u * (3 - 2 * u); }

sU32 Argb(V3 c, float a = 1) {
  auto b = [](float f) { return sU32(std::lround(Clamp01(f) * 255)); };
  return b(a) << 24 | b(c.x) << 16 | b(c.y) << 8 | b(c.z);
}

unsigned Hash(int x, int y, unsigned seed) {
  unsigned h = unsigned(x) * 73856093u ^ unsigned(y) * 19349663u ^ seed * 83492791u;
  h ^= h >> 13, h *= 0x5bd1e995u, h ^= h >> 15;
  return h;
}
float Rand(int x, int y, unsigned seed) { return float(Hash(x, y, seed) % 10000) / 10000.0f; }

// Value noise that repeats every `period` units in x (for textures that tile and the sky's wrap).
float TileNoise(float x, float y, int period, unsigned seed) {
  const int i = int(std::floor(x)), j = int(std::floor(y));
  const float u = Smooth(x - float(i)), v = Smooth(y - float(j));
  auto l = [&](int a, int b) { return Rand(((a % period) + period) % period, b, seed); };
  const float a = l(i, j) + (l(i + 1, j) - l(i, j)) * u, b = l(i, j + 1) + (l(i + 1, j + 1) - l(i, j + 1)) * u;
  return a + (b - a) * v;
}
float TileFbm(float x, float y, int period, unsigned seed) {
  float s = 0, w = 0.5f;
  for (int o = 0; o < 4; o++, x *= 2, y *= 2, period *= 2, w *= 0.5f) s += w * TileNoise(x, y, period, seed + unsigned(o));
  return s / 0.9375f;
}

struct Vtx {
  float x, y, z, nx, ny, nz;
  sU32 c;
  float u, v;
};

struct Mesh {
  std::vector<Vtx> v;
  std::vector<sU16> i;
  int Add(const Vtx& a) {
    v.push_back(a);
    return int(v.size()) - 1;
  }
  void Join(sU16 a, sU16 b, sU16 c, sU16 d) { i.insert(i.end(), {a, b, c, a, c, d}); }
  void Quad(const Vtx& a, const Vtx& b, const Vtx& c, const Vtx& d) {
    sU16 n = sU16(v.size());
    v.insert(v.end(), {a, b, c, d});
    i.insert(i.end(), {n, sU16(n + 1), sU16(n + 2), n, sU16(n + 2), sU16(n + 3)});
  }
};

// Baked light: the level data's sun and ambient colour, and at night the floodlights' pools.
struct Lamp {
  V3 p;
  float range;
  V3 c;
};
struct Shader {
  V3 toSun, sun, amb;
  std::vector<Lamp> lamps;
  V3 Light(V3 n, V3 p) const {
    V3 c = amb * 0.78f + sun * (0.85f * std::fmax(0.0f, Dot(n, toSun)));
    for (const Lamp& l : lamps) {
      V3 d = l.p - p;
      float r2 = Dot(d, d);
      if (r2 > 16 * l.range * l.range) continue;
      float facing = std::fmax(0.0f, Dot(n, d) / std::sqrt(r2));
      c = c + l.c * ((0.25f + 0.75f * facing) * l.range * l.range / (l.range * l.range + r2));
    }
    return c;
  }
  sU32 Colour(V3 albedo, V3 n, V3 p) const { return Argb(Mul(albedo, Light(n, p))); }
};

// A box of six faces, each face lit by the shader, texture coordinates in metres over `tile`.
void Box(Mesh& m, const Shader& sh, V3 lo, V3 size, V3 albedo, float tile = 4) {
  const V3 hi = lo + size;
  const V3 n[6] = {{0, 1, 0}, {0, -1, 0}, {0, 0, -1}, {0, 0, 1}, {-1, 0, 0}, {1, 0, 0}};
  for (int f = 0; f < 6; f++) {
    V3 c[4];
    switch (f) {
      case 0: c[0] = {lo.x, hi.y, lo.z}, c[1] = {hi.x, hi.y, lo.z}, c[2] = {hi.x, hi.y, hi.z}, c[3] = {lo.x, hi.y, hi.z}; break;
      case 1: c[0] = {lo.x, lo.y, lo.z}, c[1] = {lo.x, lo.y, hi.z}, c[2] = {hi.x, lo.y, hi.z}, c[3] = {hi.x, lo.y, lo.z}; break;
      case 2: c[0] = {lo.x, lo.y, lo.z}, c[1] = {hi.x, lo.y, lo.z}, c[2] = {hi.x, hi.y, lo.z}, c[3] = {lo.x, hi.y, lo.z}; break;
      case 3: c[0] = {hi.x, lo.y, hi.z}, c[1] = {lo.x, lo.y, hi.z}, c[2] = {lo.x, hi.y, hi.z}, c[3] = {hi.x, hi.y, hi.z}; break;
      case 4: c[0] = {lo.x, lo.y, hi.z}, c[1] = {lo.x, lo.y, lo.z}, c[2] = {lo.x, hi.y, lo.z}, c[3] = {lo.x, hi.y, hi.z}; break;
      default: c[0] = {hi.x, lo.y, lo.z}, c[1] = {hi.x, lo.y, hi.z}, c[2] = {hi.x, hi.y, hi.z}, c[3] = {hi.x, hi.y, lo.z}; break;
    }
    Vtx q[4];
    for (int k = 0; k < 4; k++) {
      // walls: along the face and up; top and bottom: x and z
      float u = f < 2 ? c[k].x : f < 4 ? c[k].x : c[k].z;
      float v = f < 2 ? c[k].z : c[k].y;
      q[k] = {c[k].x, c[k].y, c[k].z, n[f].x, n[f].y, n[f].z, sh.Colour(albedo, n[f], c[k]), u / tile, -v / (tile * 2)};
    }
    m.Quad(q[0], q[1], q[2], q[3]);
  }
}

// A vertical strip from a to b (both at their base), `h` high, lit from the side it faces.
void Panel(Mesh& m, const Shader& sh, V3 a, V3 b, float h, V3 albedo, float u0 = 0, float u1 = 1, float v0 = 0, float v1 = 1) {
  V3 n = Unit(Cross(b - a, {0, 1, 0}));
  for (int side = 0; side < 2; side++) {
    V3 nn = side ? n * -1 : n;
    Vtx p0{a.x, a.y, a.z, nn.x, nn.y, nn.z, sh.Colour(albedo, nn, a), u0, v1};
    Vtx p1{b.x, b.y, b.z, nn.x, nn.y, nn.z, sh.Colour(albedo, nn, b), u1, v1};
    Vtx p2{b.x, b.y + h, b.z, nn.x, nn.y, nn.z, sh.Colour(albedo, nn, b + V3{0, h, 0}), u1, v0};
    Vtx p3{a.x, a.y + h, a.z, nn.x, nn.y, nn.z, sh.Colour(albedo, nn, a + V3{0, h, 0}), u0, v0};
    m.Quad(p0, p1, p2, p3);
  }
}

// A quad lying on the ground between four points (a flat strip such as a painted line).
void Flat(Mesh& m, const Shader& sh, V3 a, V3 b, V3 c, V3 d, V3 albedo) {
  V3 n = Unit(Cross(c - a, b - d));
  if (n.y < 0) n = n * -1;
  auto vx = [&](V3 p, float u, float v) { return Vtx{p.x, p.y, p.z, n.x, n.y, n.z, sh.Colour(albedo, n, p), u, v}; };
  m.Quad(vx(a, 0, 0), vx(b, 1, 0), vx(c, 1, 1), vx(d, 0, 1));
}

// ---- textures ----

sBitmap* MakeTexture(int w, int h, bool mips, const std::function<sU32(int, int)>& px) {
  sBitmap* b = new sBitmap;
  b->Create(sBF_ARGB8888, w, h, mips ? 8 : 1);
  for (int y = 0; y < h; y++) {
    sU32* row = reinterpret_cast<sU32*>(b->Pixels + size_t(y) * size_t(b->Pitch));
    for (int x = 0; x < w; x++) row[x] = px(x, y);
  }
  if (mips) b->BuildMips();
  return b;
}

// Snow with grain and soft drifts, or meadow grass in summer.
sBitmap* GroundTexture(bool summer) {
  return MakeTexture(128, 128, true, [summer](int x, int y) {
    float g = Rand(x, y, 1), drift = TileFbm(float(x) / 32, float(y) / 32, 4, 2);
    if (summer) {
      float blade = Rand(x, y / 3, 3);
      return Argb({0.42f + 0.14f * drift + 0.06f * g, 0.62f + 0.16f * drift + 0.08f * blade, 0.3f + 0.06f * g});
    }
    float v = 0.9f + 0.07f * drift + 0.03f * g;
    return Argb({v * 0.97f, v * 0.985f, v});
  });
}

// The prepared landing hill: groomed snow with the machine's ridges down the fall line, or the summer mats
// (green bristles with the mats' seams).
sBitmap* SlopeTexture(bool summer) {
  return MakeTexture(128, 128, true, [summer](int x, int y) {
    float g = Rand(x, y, 5);
    float ridge = 0.5f + 0.5f * std::sin(2 * kPi * float(x) / 12.8f);
    if (summer) {
      bool seam = (x % 64) == 0 || (y % 64) == 0;
      float b = 0.6f + 0.1f * ridge + 0.12f * g;
      V3 c{0.3f * b, 0.72f * b + 0.1f, 0.3f * b};
      return Argb(seam ? c * 1.25f : c);
    }
    float v = 0.86f + 0.1f * ridge + 0.04f * g;
    return Argb({v * 0.96f, v * 0.98f, v});
  });
}

// Forest roof seen from above: crowns of firs, snow on them in winter.
sBitmap* ForestTexture(bool summer) {
  return MakeTexture(128, 128, true, [summer](int x, int y) {
    float best = 9;
    int cx = x / 16, cy = y / 16;
    float shade = 0;
    for (int j = -1; j <= 1; j++)
      for (int i = -1; i <= 1; i++) {
        int gx = cx + i, gy = cy + j;
        float px = float(gx * 16) + 16 * Rand((gx + 8) % 8, (gy + 8) % 8, 9), py = float(gy * 16) + 16 * Rand((gx + 8) % 8, (gy + 8) % 8, 10);
        float dx = float(x) - px, dy = float(y) - py, d = std::sqrt(dx * dx + dy * dy) / 11;
        if (d < best) best = d, shade = (dx - dy) / 16;
      }
    float crown = Clamp01(1 - best);
    float g = Rand(x, y, 12);
    V3 dark = summer ? V3{0.07f, 0.16f, 0.08f} : V3{0.06f, 0.12f, 0.1f};
    V3 needles = summer ? V3{0.14f, 0.32f, 0.14f} : V3{0.12f, 0.22f, 0.17f};
    V3 c = Mix(dark, needles * (1.0f - 0.4f * shade), crown);
    if (!summer && crown > 0.35f && shade > 0.15f && g > 0.35f) c = Mix(c, {0.85f, 0.88f, 0.93f}, 0.55f);
    return Argb(c);
  });
}

// The forest's edge seen from the side: a row of firs against the sky (alpha), snowed on in winter.
sBitmap* TreelineTexture(bool summer) {
  return MakeTexture(128, 64, true, [summer](int x, int y) {
    const float v = 1 - float(y) / 63.0f;  // 0 ground, 1 top; the forest roof lies at 0.7
    const float g = Rand(x, y, 23), streak = TileNoise(float(x) / 3, v * 12, 43, 24);
    V3 c = summer ? V3{0.08f + 0.05f * g, 0.18f + 0.08f * streak, 0.09f} : V3{0.07f + 0.04f * g, 0.14f + 0.06f * streak, 0.12f};
    if (!summer && streak > 0.7f && g > 0.5f) c = Mix(c, {0.8f, 0.84f, 0.9f}, 0.6f);
    if (v < 0.08f) c = c * 0.6f;
    if (v <= 0.76f) return Argb(c, 1);
    for (int t = 0; t < 9; t++) {
      float cx = float(t) * 14.2f + 6 * Rand(t, 0, 20), top = 0.88f + 0.12f * Rand(t, 1, 21), half = 7 + 3 * Rand(t, 2, 22);
      for (int k = -1; k <= 1; k++) {
        float dx = std::fabs(float(x) - cx - float(k * 128));
        float tier = 0.8f + 0.2f * std::fabs(std::sin(v * 40));
        if (v < top && dx < half * (top - v) / (top - 0.7f) * tier) return Argb(c, 1);
      }
    }
    return Argb(c, 0);
  });
}

// The in-run's track: two grooves along the deck (ice in winter, ceramic in summer) on snow or wood.
sBitmap* TrackTexture(bool summer) {
  return MakeTexture(64, 128, true, [summer](int x, int y) {
    float u = (float(x) + 0.5f) / 64, g = Rand(x, y, 30);
    float groove = std::fmin(std::fabs(u - 0.33f), std::fabs(u - 0.67f));
    if (groove < 0.05f) {
      float e = groove / 0.05f;
      return summer ? Argb({0.9f - 0.2f * e, 0.9f - 0.2f * e, 0.92f - 0.2f * e}) : Argb({0.62f + 0.2f * e, 0.72f + 0.16f * e, 0.82f + 0.1f * e});
    }
    if (summer) {
      float plank = (y % 16) < 1 ? 0.6f : 1.0f;
      return Argb({0.42f * plank + 0.05f * g, 0.36f * plank + 0.04f * g, 0.3f * plank});
    }
    float v = 0.9f + 0.06f * g;
    return Argb({v * 0.96f, v * 0.98f, v});
  });
}

// Walls of the buildings: panels with a row of windows on every floor (3 texels high per metre).
sBitmap* WallTexture(bool night) {
  return MakeTexture(64, 64, true, [night](int x, int y) {
    float g = Rand(x, y, 40);
    int fy = y % 32, fx = x % 16;
    bool window = fy >= 6 && fy < 20 && fx >= 2 && fx < 14;
    if (window) {
      bool lit = night && Rand(x / 16, y / 32, 41) > 0.3f;
      return lit ? Argb({1.0f, 0.86f, 0.55f}) : Argb({0.18f + 0.1f * float(fy - 6) / 14, 0.26f + 0.1f * float(fy - 6) / 14, 0.36f});
    }
    float seam = (x % 32) == 0 || fy == 31 ? 0.8f : 1.0f;
    return Argb({(0.82f + 0.05f * g) * seam, (0.8f + 0.05f * g) * seam, (0.76f + 0.05f * g) * seam});
  });
}

// The sky around the dome (u wraps): blue to a pale horizon with clouds, or the night's dark blue with stars.
sBitmap* SkyTexture(HillSetting s) {
  return MakeTexture(256, 128, false, [s](int x, int y) {
    float t = float(y) / 127.0f;  // 0 zenith, 1 horizon and below
    if (s == HillSetting::Night) {
      V3 c = Mix({0.01f, 0.015f, 0.05f}, {0.07f, 0.09f, 0.17f}, t * t);
      if (t < 0.8f && Hash(x, y, 50) % 131 == 0) c = Mix(c, {0.9f, 0.9f, 1.0f}, 0.3f + 0.5f * Rand(x, y, 51));
      return Argb(c);
    }
    V3 zenith = s == HillSetting::Summer ? V3{0.2f, 0.42f, 0.82f} : V3{0.28f, 0.48f, 0.8f};
    V3 horizon = s == HillSetting::Summer ? V3{0.75f, 0.85f, 0.95f} : V3{0.82f, 0.87f, 0.93f};
    V3 c = Mix(zenith, horizon, std::pow(t, 1.6f));
    float cloud = TileFbm(float(x) / 32, float(y) / 20, 8, s == HillSetting::Summer ? 52u : 53u);
    float band = Smooth((t - 0.25f) / 0.3f) * (1 - Smooth((t - 0.9f) / 0.1f));
    float a = Clamp01((cloud - 0.55f) * 2.2f) * band;
    return Argb(Mix(c, {0.96f, 0.96f, 0.97f}, a * 0.75f));
  });
}

// ---- the scene ----

struct Builder {
  const HillSpec& h;
  const HillShape& s;
  Shader sh;
  bool night, summer;
  float dim;
  Mesh ground, slope, forest, treeline, treewall, track, walls, build, lines, hills, sky;

  Builder(const HillSpec& spec, const HillShape& shape) : h(spec), s(shape) {
    night = h.setting == HillSetting::Night, summer = h.setting == HillSetting::Summer;
    dim = night ? 0.8f : 1.0f;
    const HillLight l = HillLighting(h.setting);
    sh.toSun = Unit({-l.dir[0], -l.dir[1], -l.dir[2]});
    sh.sun = {l.sun[0], l.sun[1], l.sun[2]};
    sh.amb = {l.ambient[0], l.ambient[1], l.ambient[2]};
    if (night) sh.sun = sh.sun * 0.12f, sh.amb = {0.1f, 0.12f, 0.2f};
  }

  V3 GroundNormal(float x, float z, float e) const {
    float dx = s.Ground(x + e, z) - s.Ground(x - e, z), dz = s.Ground(x, z + e) - s.Ground(x, z - e);
    return Unit({-dx / (2 * e), 1, -dz / (2 * e)});
  }

  // Rows of the ground across the hill: far behind the in-run to far beyond the outrun.
  std::vector<float> Rows() const {
    std::vector<float> xs;
    const float first = s.profile.front().x, last = s.profile.back().x;
    for (float x = first - 330; x < first - 1; x += 15) xs.push_back(x);
    for (const HillPoint& p : s.profile) xs.push_back(p.x);
    for (float x = last + 12; x < last + 340; x += 15) xs.push_back(x);
    return xs;
  }

  void Lamps() {
    if (!night) return;
    const float hs = std::max(h.size, h.k * 1.05f);
    for (float d = 0.15f * h.k; d < hs + 60; d += 0.22f * h.k) {
      HillPoint p = s.At(d);
      for (int side = -1; side <= 1; side += 2) {
        float z = float(side) * (p.z + 12);
        float gy = s.Ground(p.x, z);
        sh.lamps.push_back({{p.x, gy + 26, z}, 26.0f, {0.95f, 0.9f, 0.75f}});
      }
    }
    for (size_t r = 0; r < s.profile.size() && s.profile[r].x < 0; r += 8) {
      const HillPoint& p = s.profile[r];
      sh.lamps.push_back({{p.x, p.y + 3, 0}, 5.0f, {0.9f, 0.85f, 0.7f}});
    }
  }

  // The ground: the valley, the flanks beside the hill and the strip under the in-run; the forest roof
  // beyond the forest's edge with its row of firs facing the hill.
  void Ground() {
    const std::vector<float> xs = Rows();
    // metres beside the hill's edge: the bank, the forest's edge (column 4), then out across the valley
    const float offs[] = {0, 1, 3, 0, 0, 8, 20, 40, 70, 110, 170, 250, 350, 480};
    const int cols = int(sizeof(offs) / sizeof(offs[0])), edgeCol = 4, outerCol = 9;
    const float canopy = 13;
    for (int side = -1; side <= 1; side += 2) {
      std::vector<V3> g(xs.size() * cols);
      for (size_t r = 0; r < xs.size(); r++) {
        const float x = xs[r], w = s.Surface(x).z, fe = s.ForestEdge(x);
        for (int c = 0; c < cols; c++) {
          float d = c < 3 ? offs[c] : c == 3 ? std::fmax(0.6f * fe, 4.5f) : fe + offs[c] + (c == 4 ? 1.5f : 0);
          float z = float(side) * (w + d);
          g[r * cols + size_t(c)] = {x, s.Ground(x, z), z};
        }
      }
      // corners of three kinds: the ground, the forest roof (lifted) and woods further out (on the ground)
      auto vx = [&](size_t r, int c, int kind) {
        V3 p = g[r * cols + size_t(c)];
        V3 n = kind ? GroundNormal(p.x, p.z, 9) : GroundNormal(p.x, p.z, 1.2f);
        if (kind == 1) p.y += canopy;
        float tile = kind ? 1.0f / 24 : 1.0f / 9;
        return Vtx{p.x, p.y, p.z, n.x, n.y, n.z, sh.Colour({1, 1, 1}, n, p), p.x * tile, p.z * tile};
      };
      std::vector<int> at[3] = {std::vector<int>(g.size(), -1), std::vector<int>(g.size(), -1), std::vector<int>(g.size(), -1)};
      auto corner = [&](size_t r, int c, int kind) {
        int& k = at[kind][r * cols + size_t(c)];
        if (k < 0) k = (kind ? forest : ground).Add(vx(r, c, kind));
        return sU16(k);
      };
      for (size_t r = 0; r + 1 < xs.size(); r++) {
        for (int c = 0; c + 1 < cols; c++) {
          int kind = c >= edgeCol && c < outerCol ? 1 : 0;
          if (c > outerCol + 1) {
            V3 mid = (g[r * cols + size_t(c)] + g[(r + 1) * cols + size_t(c + 1)]) * 0.5f;
            if (HillNoise(mid.x / 170, mid.z / 170, 5) + 0.4f * HillNoise(mid.x / 40, mid.z / 40, 6) > 0.05f) kind = 2;
          }
          Mesh& m = kind ? forest : ground;
          sU16 a = corner(r, c, kind), b = corner(r + 1, c, kind), cc = corner(r + 1, c + 1, kind), d = corner(r, c + 1, kind);
          if (side > 0) m.Join(a, b, cc, d);
          else m.Join(a, d, cc, b);
        }
      }
      // the forest's edges, towards the hill and towards the valley: a wall of firs along the row of corners,
      // the trunks' solid lower band apart from the crowns against the sky (only these need the alpha test)
      for (int e = 0; e < 2; e++) {
        const int col = e ? outerCol : edgeCol;
        const V3 n = {0, 0, e ? float(side) : -float(side)};
        const float bottom = -1.0f, top = canopy * 1.4f, cut = 0.35f;  // the texture is solid from `cut` down
        for (int band = 0; band < 2; band++) {
          Mesh& m = band ? treeline : treewall;
          const float v0 = band ? 0.0f : cut, v1 = band ? cut : 1.0f;
          const size_t base = m.v.size();
          for (size_t r = 0; r < xs.size(); r++) {
            V3 p = g[r * cols + size_t(col)];
            for (int k = 0; k < 2; k++) {
              const float v = k ? v0 : v1;
              V3 q = p + V3{0, top + (bottom - top) * v, 0};
              m.Add({q.x, q.y, q.z, n.x, n.y, n.z, sh.Colour({1, 1, 1}, Unit(n + V3{0, 0.4f, 0}), q), p.x / 22, v});
            }
          }
          for (size_t r = 0; r + 1 < xs.size(); r++) {
            sU16 a = sU16(base + 2 * r);
            m.Join(a, sU16(a + 2), sU16(a + 3), sU16(a + 1));
          }
        }
      }
      // the strip under the in-run and the take-off (the landing hill has its own surface)
      if (side > 0) {
        for (size_t r = 0; r + 1 < xs.size(); r++) {
          if (xs[r] >= 0.3f && xs[r] < s.profile.back().x) continue;
          for (int k = 0; k < 2; k++) {
            float x0 = xs[r], x1 = xs[r] < 0.3f ? std::fmin(xs[r + 1], 0.3f) : xs[r + 1];
            float w0 = s.Surface(x0).z, w1 = s.Surface(x1).z;
            V3 p[4] = {{x0, s.Ground(x0, 0), k ? 0 : -w0}, {x1, s.Ground(x1, 0), k ? 0 : -w1}, {x1, s.Ground(x1, 0), k ? w1 : 0}, {x0, s.Ground(x0, 0), k ? w0 : 0}};
            auto sv = [&](V3 q) {
              V3 n = GroundNormal(q.x, q.z, 1.2f);
              return Vtx{q.x, q.y, q.z, n.x, n.y, n.z, sh.Colour({1, 1, 1}, n, q), q.x / 9, q.z / 9};
            };
            ground.Quad(sv(p[0]), sv(p[1]), sv(p[2]), sv(p[3]));
          }
        }
      }
    }
  }

  // The landing hill's prepared surface from the knoll to the outrun's end, with the distance lines.
  void Slope() {
    size_t first = 0;
    while (first < s.profile.size() && s.profile[first].x <= 0) first++;
    const int cols = 8;
    const size_t base = slope.v.size();
    for (size_t r = first; r < s.profile.size(); r++) {
      const HillPoint& a = s.profile[r];
      const HillPoint& b = s.profile[r + 1 < s.profile.size() ? r + 1 : r];
      const HillPoint& z = s.profile[r > first ? r - 1 : r];
      V3 n = Unit({-(b.y - z.y), b.x - z.x, 0});
      for (int c = 0; c <= cols; c++) {
        float t = float(c) / cols * 2 - 1;
        V3 p{a.x, a.y, t * a.z};
        slope.Add({p.x, p.y, p.z, n.x, n.y, n.z, sh.Colour({1, 1, 1}, n, p), t * a.z / 4, a.x / 7});
      }
    }
    for (size_t r = 0; r + first + 1 < s.profile.size(); r++)
      for (int c = 0; c < cols; c++) {
        auto k = [&](size_t rr, int cc) { return sU16(base + rr * (cols + 1) + size_t(cc)); };
        slope.Join(k(r, c), k(r + 1, c), k(r + 1, c + 1), k(r, c + 1));
      }
    // lines across: every ten metres of distance (spruce twigs), the K line red, the hill size blue
    const float hs = std::max(h.size, h.k * 1.05f);
    auto across = [&](float d, float width, V3 colour, float lift) {
      HillPoint p = s.At(d), q = s.At(d + width);
      float wp = s.Surface(p.x).z, wq = s.Surface(q.x).z;
      Flat(lines, sh, {p.x, p.y + lift, -wp}, {p.x, p.y + lift, wp}, {q.x, q.y + lift, wq}, {q.x, q.y + lift, -wq}, colour);
    };
    for (float d = std::ceil(0.5f * h.k / 10) * 10; d < hs; d += 10)
      if (std::fabs(d - h.k) > 3) across(d, 0.25f, summer ? V3{0.85f, 0.85f, 0.8f} : V3{0.25f, 0.42f, 0.3f}, 0.03f);
    across(h.k - 0.4f, 0.8f, {0.85f, 0.08f, 0.06f}, 0.05f);
    across(hs - 0.4f, 0.8f, {0.1f, 0.3f, 0.9f}, 0.05f);
    // the knoll's green table-end mark and the fall line's distance boards along the fences
    for (float d = std::ceil(0.5f * h.k / 5) * 5; d <= hs + 5; d += 5) {
      HillPoint p = s.At(d);
      for (int side = -1; side <= 1; side += 2) {
        float z = float(side) * (s.Surface(p.x).z + 1.6f);
        V3 c = d == h.k ? V3{0.9f, 0.1f, 0.08f} : std::fabs(d - hs) < 2.5f ? V3{0.1f, 0.3f, 0.9f} : V3{0.95f, 0.95f, 0.95f};
        Box(build, sh, {p.x - 0.5f, s.Ground(p.x, z) + 0.1f, z - 0.05f}, {1.0f, 0.7f, 0.1f}, c);
      }
    }
  }

  // Fences along both sides of the landing hill and the outrun: advertising boards in banner colours.
  void Fences() {
    const V3 colours[] = {{0.1f, 0.25f, 0.7f}, {0.92f, 0.92f, 0.95f}, {0.8f, 0.12f, 0.1f}, {0.95f, 0.75f, 0.1f}, {0.1f, 0.5f, 0.25f}, {0.92f, 0.92f, 0.95f}};
    for (size_t r = 0; r + 1 < s.profile.size(); r++) {
      const HillPoint &a = s.profile[r], &b = s.profile[r + 1];
      if (a.x < 3 || a.x > s.outrunX + 70) continue;
      V3 c = colours[size_t(a.x / 8) % 6] * dim;
      for (int side = -1; side <= 1; side += 2) {
        V3 pa{a.x, a.y, float(side) * (a.z + 0.4f)}, pb{b.x, b.y, float(side) * (b.z + 0.4f)};
        Panel(lines, sh, pa, pb, 1.1f, c);
      }
    }
  }

  // The in-run: the deck with its track, side walls and stairs, on trestles down to the ground, the table's
  // front under the edge, and the start tower at the top with the start bench.
  void Inrun() {
    std::vector<HillPoint> pts;
    for (const HillPoint& p : s.profile)
      if (p.x <= 0) pts.push_back(p);
    const V3 wood = summer ? V3{0.55f, 0.42f, 0.3f} : V3{0.62f, 0.6f, 0.58f};
    const V3 steel = {0.45f, 0.47f, 0.5f}, concrete = {0.7f, 0.69f, 0.66f};
    float along = 0;
    for (size_t r = 0; r + 1 < pts.size(); r++) {
      const HillPoint &a = pts[r], &b = pts[r + 1];
      float len = std::hypot(b.x - a.x, b.y - a.y);
      V3 n = Unit({-(b.y - a.y), b.x - a.x, 0});
      // the track surface, a little narrower than the walls
      auto tv = [&](float x, float y, float z, float u, float v) { return Vtx{x, y, z, n.x, n.y, n.z, sh.Colour({1, 1, 1}, n, {x, y, z}), u, v}; };
      track.Quad(tv(a.x, a.y, -1.2f, 0, along / 5), tv(b.x, b.y, -1.2f, 0, (along + len) / 5), tv(b.x, b.y, 1.2f, 1, (along + len) / 5), tv(a.x, a.y, 1.2f, 1, along / 5));
      along += len;
      // side walls and the deck's sides down to its underside or the ground
      float ga = s.Ground(a.x, 0), gb = s.Ground(b.x, 0);
      bool solid = a.y - ga < 3.5f;
      for (int side = -1; side <= 1; side += 2) {
        float z = float(side) * 1.35f;
        Panel(build, sh, {a.x, a.y - 0.05f, z}, {b.x, b.y - 0.05f, z}, 0.75f, wood);
        float za = float(side) * 1.55f;
        float da = solid ? a.y - ga + 0.5f : 1.4f, db = solid ? b.y - gb + 0.5f : 1.4f;
        V3 p0{a.x, a.y - da, za}, p1{b.x, b.y - db, za};
        V3 nn{0, 0, float(side)};
        auto pv = [&](V3 p) { return Vtx{p.x, p.y, p.z, nn.x, nn.y, nn.z, sh.Colour(steel, nn, p), 0, 0}; };
        build.Quad(pv(p0), pv(p1), pv({b.x, b.y + 0.8f, za}), pv({a.x, a.y + 0.8f, za}));
        // the stairs beside the in-run
        if (side > 0 && a.x < -8) {
          V3 sa{a.x, a.y + 0.1f, 1.6f}, sb{b.x, b.y + 0.1f, 1.6f};
          Flat(build, sh, sa, sb, sb + V3{0, 0, 1.1f}, sa + V3{0, 0, 1.1f}, wood * 0.85f);
          Panel(build, sh, sa + V3{0, 0, 1.1f}, sb + V3{0, 0, 1.1f}, 1.0f, steel);
        }
      }
      // underside
      if (!solid) {
        V3 d{0, -1.4f, 0};
        Flat(build, sh, V3{a.x, a.y, -1.55f} + d, V3{b.x, b.y, -1.55f} + d, V3{b.x, b.y, 1.55f} + d, V3{a.x, a.y, 1.55f} + d, steel * 0.7f);
      }
      // trestles: two legs and a cross beam every few points
      if (r % 4 == 2 && a.y - ga > 3.5f) {
        float top = a.y - 1.4f;
        for (int side = -1; side <= 1; side += 2) Box(build, sh, {a.x - 0.35f, ga - 1, float(side) * 1.3f - 0.35f}, {0.7f, top - ga + 1, 0.7f}, concrete);
        for (float y = ga + 4; y < top - 1; y += 7) Box(build, sh, {a.x - 0.2f, y, -1.3f}, {0.4f, 0.4f, 2.6f}, steel);
      }
      if (night && r % 6 == 3)
        for (int side = -1; side <= 1; side += 2) Box(lines, sh, {a.x - 0.2f, a.y + 0.8f, float(side) * 1.45f - 0.1f}, {0.4f, 0.25f, 0.2f}, {3, 3, 2.6f});
    }
    // the table's front, from the edge down to the knoll
    const float ge = s.Ground(-0.2f, 0);
    V3 nf{1, 0, 0};
    auto fv = [&](V3 p) { return Vtx{p.x, p.y, p.z, nf.x, nf.y, nf.z, sh.Colour(concrete, nf, p), p.z / 3, p.y / 3}; };
    build.Quad(fv({0, ge - 0.5f, -1.55f}), fv({0, ge - 0.5f, 1.55f}), fv({0, 0, 1.55f}), fv({0, 0, -1.55f}));
    // the start tower around the in-run's top, its roof and the start bench at the bar
    const HillPoint top = pts.front();
    const float gt = s.Ground(top.x, 0);
    Box(walls, sh, {top.x - 9, gt - 1, -4.5f}, {9.5f, top.y - gt + 6, 9}, concrete * dim, 4);
    Box(build, sh, {top.x - 9.6f, top.y + 5, -5.1f}, {10.7f, 0.6f, 10.2f}, V3{0.55f, 0.2f, 0.15f} * dim);
    HillPoint bar = pts.front();
    for (const HillPoint& p : pts)
      if (p.x <= s.startX) bar = p;
    Box(build, sh, {bar.x - 0.3f, bar.y + 0.1f, -1.3f}, {0.6f, 0.35f, 2.6f}, {0.3f, 0.3f, 0.32f});
  }

  // The judges' tower beside the K point, the coaches' platform by the knoll, stands along the outrun and
  // across its end, a few buildings in the valley, and the floodlight masts at night.
  void Buildings() {
    const HillPoint kp = s.At(h.k);
    const float wk = s.Surface(kp.x).z;
    const V3 concrete = V3{0.72f, 0.7f, 0.66f} * dim, roof = V3{0.3f, 0.32f, 0.36f} * dim;
    {  // judges' tower, windows towards the slope
      float z0 = -(wk + 15), gx = s.Ground(kp.x - 12, z0 - 4);
      float topY = kp.y + 10;
      Box(walls, sh, {kp.x - 17, gx - 2, z0 - 8}, {10, topY - gx + 2, 8}, concrete, 3);
      Box(build, sh, {kp.x - 17.8f, topY, z0 - 8.8f}, {11.6f, 0.6f, 9.6f}, roof);
    }
    {  // coaches' platform beside the knoll, on the stairs' side
      const HillPoint p = s.At(0.2f * h.k);
      const float z0 = s.Surface(p.x).z + 11, floor = std::fmax(s.Ground(p.x, z0 + 3), p.y - 2) + 2.5f;
      Box(build, sh, {p.x - 8, floor, z0}, {16, 0.4f, 5}, V3{0.42f, 0.4f, 0.38f} * dim);
      for (int side = 0; side < 2; side++) Panel(build, sh, {p.x - 8, floor + 0.4f, z0 + 0.1f + 4.8f * float(side)}, {p.x + 8, floor + 0.4f, z0 + 0.1f + 4.8f * float(side)}, 1.0f, {0.45f, 0.47f, 0.5f});
      for (int k = 0; k < 3; k++) {
        float x = p.x - 7.5f + 7.3f * float(k), g = s.Ground(x, z0 + 2.5f);
        Box(build, sh, {x, g - 1, z0 + 2.2f}, {0.5f, floor - g + 1, 0.5f}, {0.45f, 0.47f, 0.5f});
      }
    }
    // stands on both sides of the outrun's flat: rows of steps
    const float wo = s.Surface(s.outrunX + 30).z;
    const V3 seats[] = {{0.75f, 0.2f, 0.15f}, {0.2f, 0.35f, 0.75f}, {0.7f, 0.7f, 0.72f}};
    for (int side = -1; side <= 1; side += 2)
      for (int row = 0; row < 6; row++) {
        float z = float(side) * (wo + 7 + 1.6f * float(row)) - (side < 0 ? 1.6f : 0);
        Box(build, sh, {s.outrunX + 5, s.floorY - 0.5f, z}, {55, 1.0f + 0.7f * float(row), 1.6f}, seats[row % 3] * dim);
      }
    // the stand across the outrun's end, rising away from the hill
    const float xe = s.profile.back().x + 14, ge = s.Ground(xe, 0);
    for (int row = 0; row < 8; row++)
      Box(build, sh, {xe + 1.6f * float(row), ge - 0.5f, -40}, {1.6f, 1.0f + 0.8f * float(row), 80}, seats[row % 3] * dim);
    Box(walls, sh, {xe + 13, ge - 0.5f, -40}, {4, 12, 80}, concrete, 3);
    // a few buildings by the outrun: the jumpers' house, the press centre, chalets
    const V3 spots[] = {{s.outrunX - 20, 0, -(wo + 48)}, {s.outrunX + 75, 0, wo + 45}, {s.outrunX + 30, 0, -(wo + 58)}, {s.outrunX + 95, 0, -(wo + 40)}};
    for (int k = 0; k < 4; k++) {
      V3 p = spots[k];
      float g = s.Ground(p.x, p.z);
      float w = 10 + 4 * float(k % 2), d = 8, ht = 6 + 3 * float(k % 3);
      Box(walls, sh, {p.x - w / 2, g - 1, p.z - d / 2}, {w, ht + 1, d}, concrete, 3);
      // a pitched roof: two sloped quads and the gables
      V3 r0{p.x - w / 2 - 0.6f, g + ht, p.z - d / 2 - 0.6f}, r1{p.x + w / 2 + 0.6f, g + ht, p.z - d / 2 - 0.6f};
      V3 r2{p.x + w / 2 + 0.6f, g + ht, p.z + d / 2 + 0.6f}, r3{p.x - w / 2 - 0.6f, g + ht, p.z + d / 2 + 0.6f};
      V3 ra{p.x - w / 2 - 0.6f, g + ht + 3, p.z}, rb{p.x + w / 2 + 0.6f, g + ht + 3, p.z};
      V3 roofc = summer ? V3{0.55f, 0.25f, 0.18f} * dim : V3{0.92f, 0.93f, 0.96f} * dim;
      Flat(build, sh, r0, r1, rb, ra, roofc);
      Flat(build, sh, ra, rb, r2, r3, roofc);
    }
    if (night)
      for (const Lamp& l : sh.lamps) {
        if (l.range < 10) continue;
        float g = s.Ground(l.p.x, l.p.z);
        Box(build, sh, {l.p.x - 0.35f, g - 1, l.p.z - 0.35f}, {0.7f, l.p.y - g + 1, 0.7f}, {0.35f, 0.35f, 0.38f});
        float face = l.p.z < 0 ? 1.0f : -1.0f;
        Box(lines, sh, {l.p.x - 1.8f, l.p.y, l.p.z - 0.4f + face * 0.2f}, {3.6f, 1.6f, 0.8f}, {4, 3.8f, 3.2f});
      }
  }

  // Mountains around the valley: a ring of slopes rising to peaks, forest below, rock and snow above, in the
  // haze of the distance.
  void Mountains() {
    const float cx = (s.profile.front().x + s.profile.back().x) / 2;
    const int segs = 120, rings = 9;
    const float r0 = 650, r1 = 1500;
    const V3 haze = night ? V3{0.05f, 0.06f, 0.1f} : summer ? V3{0.72f, 0.8f, 0.88f} : V3{0.78f, 0.84f, 0.92f};
    std::vector<V3> p(size_t(segs + 1) * rings);
    for (int j = 0; j < rings; j++)
      for (int i = 0; i <= segs; i++) {
        float a = 2 * kPi * float(i) / segs, rr = r0 + (r1 - r0) * float(j) / (rings - 1);
        float ridge = TileFbm(float(i) / 10, float(j) * 0.35f, segs / 10, 60);
        float rise = std::sin(kPi * 0.85f * float(j) / (rings - 1));
        float hgt = 40 + (120 + 420 * ridge * ridge) * rise + 30 * float(j) / (rings - 1);
        p[size_t(j) * (segs + 1) + size_t(i)] = {cx + rr * std::cos(a), s.floorY + hgt - 40, rr * std::sin(a)};
      }
    auto at = [&](int i, int j) { return p[size_t(j) * (segs + 1) + size_t(i)]; };
    auto vx = [&](int i, int j) {
      V3 q = at(i, j);
      V3 di = at(i < segs ? i + 1 : i, j) - at(i > 0 ? i - 1 : i, j), dj = at(i, j < rings - 1 ? j + 1 : j) - at(i, j > 0 ? j - 1 : j);
      V3 n = Unit(Cross(dj, di));
      if (n.y < 0) n = n * -1;
      float alt = q.y - s.floorY + 80 * (TileFbm(float(i) / 4, float(j), segs / 4, 61) - 0.5f);
      float snowLine = summer ? 380 : 150, treeLine = summer ? 250 : 200;
      V3 forestC = summer ? V3{0.16f, 0.3f, 0.16f} : V3{0.3f, 0.36f, 0.34f}, rock{0.5f, 0.5f, 0.52f}, snow{0.95f, 0.96f, 0.98f};
      V3 alb = Mix(forestC, rock, Smooth((alt - treeLine) / 60));
      alb = Mix(alb, snow, Smooth((alt - snowLine) / 80) * (summer ? 1.0f : 0.6f + 0.4f * Smooth((n.y - 0.6f) / 0.3f)));
      V3 c = Mul(alb, sh.Light(n, q));
      c = Mix(c, haze, night ? 0.6f : 0.3f);
      return Vtx{q.x, q.y, q.z, n.x, n.y, n.z, Argb(c), 0, 0};
    };
    const size_t base = hills.v.size();
    for (int j = 0; j < rings; j++)
      for (int i = 0; i <= segs; i++) hills.Add(vx(i, j));
    auto k = [&](int i, int j) { return sU16(base + size_t(j) * (segs + 1) + size_t(i)); };
    for (int j = 0; j + 1 < rings; j++)
      for (int i = 0; i < segs; i++) hills.Join(k(i, j), k(i + 1, j), k(i + 1, j + 1), k(i, j + 1));
  }

  // The sky dome, part 37009: the game takes it out of the drawing and tints it by the weather.
  void Sky() {
    const float cx = (s.profile.front().x + s.profile.back().x) / 2, cy = s.floorY - 150, r = 1750;
    const int segs = 32, rings = 6;
    auto at = [&](int i, int j) {
      float a = 2 * kPi * float(i) / segs, e = -0.2f + (kPi / 2 + 0.2f) * float(j) / rings;
      float v = 1 - Clamp01(e / (kPi / 2));  // 0 at the zenith, 1 at the horizon and below
      return Vtx{cx + r * std::cos(e) * std::cos(a), cy + r * std::sin(e), r * std::cos(e) * std::sin(a), 0, 1, 0, 0xFFFFFFFF,
                 3.0f * float(i) / segs, 0.02f + 0.96f * v};
    };
    for (int i = 0; i < segs; i++)
      for (int j = 0; j < rings; j++) sky.Quad(at(i, j), at(i, j + 1), at(i + 1, j + 1), at(i + 1, j));
  }
};

// Cuts a mesh into pieces of `cell` metres across the ground (by each triangle's centre), so that the part
// table's box culling leaves out what the view does not hold. Pieces come in the order of their first triangle.
std::vector<Mesh> Pieces(const Mesh& m, float cell) {
  std::vector<Mesh> out;
  std::vector<std::vector<int>> maps;  // per piece: the mesh's vertex to the piece's
  std::map<std::pair<int, int>, size_t> at;
  for (size_t t = 0; t + 2 < m.i.size(); t += 3) {
    const Vtx &a = m.v[m.i[t]], &b = m.v[m.i[t + 1]], &c = m.v[m.i[t + 2]];
    const std::pair<int, int> key{int(std::floor((a.x + b.x + c.x) / (3 * cell))), int(std::floor((a.z + b.z + c.z) / (3 * cell)))};
    const auto [it, fresh] = at.try_emplace(key, out.size());
    if (fresh) out.emplace_back(), maps.emplace_back(m.v.size(), -1);
    Mesh& piece = out[it->second];
    std::vector<int>& map = maps[it->second];
    for (size_t k = 0; k < 3; k++) {
      const sU16 i = m.i[t + k];
      if (map[i] < 0) map[i] = piece.Add(m.v[i]);
      piece.i.push_back(sU16(map[i]));
    }
  }
  return out;
}

GSMultiMtrl* Material(sBitmap* tex, sU32 flags, sU32 texWord) {
  GSMultiMtrl* m = tex ? MakeTexturedMaterial(tex) : new GSMultiMtrl;
  if (tex) tex->Release();
  m->Mode = tex ? 3 : 0;
  m->Flags = flags;
  m->TexWord[0] = texWord;
  return m;
}

}  // namespace

Bytes HillScene(const HillSpec& h) {
  ObjectBroker broker;
  const HillShape s = MakeHillShape(h);
  Builder b(h, s);
  b.Lamps();
  b.Ground();
  b.Slope();
  b.Fences();
  b.Inrun();
  b.Buildings();
  b.Mountains();
  b.Sky();

  // Opaque surfaces skip the alpha test (so the rasteriser tests depth before shading). The ground's surfaces
  // are seen from above and the mountains from inside the valley only: their back faces lie behind their front
  // faces and are culled (the mountains' ring winds the other way round).
  const sU32 lit = sMF_NOCULL | sMF_FOG, solid = lit | sMF_NOALPHATEST, top = sMF_FOG | sMF_CCW | sMF_NOALPHATEST;
  const sU32 tiled = sMTW_BILINEAR | sMTW_MIPLINEAR;
  struct Layer {
    Mesh* mesh;
    GSMultiMtrl* mat;
    sU32 id;
    float cell;  // metres per piece; 0 keeps the layer whole
  };
  const float near = 150, far = 800;
  const bool summer = b.summer;
  const Layer layers[] = {
      {&b.ground, Material(GroundTexture(summer), top, tiled), 0x100, near},
      {&b.slope, Material(SlopeTexture(summer), top, tiled), 0x101, near},
      {&b.forest, Material(ForestTexture(summer), top, tiled), 0x102, near},
      {&b.treeline, Material(TreelineTexture(summer), lit | sMF_ALPHAREF96, tiled), 0x103, near},
      {&b.treewall, Material(TreelineTexture(summer), solid, tiled), 0x103, near},
      {&b.track, Material(TrackTexture(summer), solid, tiled), 0x104, near},
      {&b.walls, Material(WallTexture(b.night), solid, tiled), 0x200, near},
      {&b.build, Material(nullptr, solid, 0), 0x201, near},
      {&b.lines, Material(nullptr, solid, 0), 0x300, near},
      {&b.hills, Material(nullptr, sMF_FOG | sMF_NOALPHATEST, 0), 0x400, far},
      {&b.sky, Material(SkyTexture(h.setting), sMF_NOCULL, sMTW_BILINEAR), kSkyId, 0},
  };

  std::vector<sPart> parts;
  std::vector<sPartBox> boxes;
  for (const Layer& layer : layers)
    for (const Mesh& mesh : layer.cell > 0 ? Pieces(*layer.mesh, layer.cell) : std::vector<Mesh>{*layer.mesh}) {
      if (mesh.v.empty()) continue;
      if (mesh.v.size() > 65535) throw DataError("hill scene: a part with too many vertices");
      sGeometry* g = new sGeometry;
      g->Alloc(sInt(mesh.v.size()), sInt(mesh.i.size()), kLitMeshFormat);
      sU32* w = static_cast<sU32*>(g->Verts);
      sPartBox box = EmptyBox();
      for (const Vtx& t : mesh.v) {
        const float p[3] = {t.x, t.y, t.z}, n[3] = {t.nx, t.ny, t.nz};
        PutLitVertex(w, p, n, t.c, t.u, t.v, box);
      }
      for (size_t i = 0; i < mesh.i.size(); i++) g->Indices[i] = mesh.i[i];
      AddPart(parts, boxes, g, layer.mat, layer.id, box);
    }
  sPartTable* t = NewPartTable(boxes, parts, 0x80000001);  // light preset 1, the session's scene lights
  for (const Layer& layer : layers) layer.mat->Release();
  return SaveObjectFileAndRelease(t);
}

}  // namespace larkdata
