// The skinned-figure builder: meshes from tubes, ellipsoids and skis weighted to the skeleton, procedural
// textures, the animation sampled from the clips' key poses, and the bone painter written as an object file.
#include "tools/gen_figure.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/_animation.hpp"
#include "base/_bitmap.hpp"
#include "base/render/geometry.hpp"
#include "base/render/material.hpp"
#include "base/render/texture.hpp"
#include "tools/dataset.hpp"
#include "tools/objfile.hpp"

namespace larkdata {
namespace {

namespace jb = jumper_bone;

constexpr float kPi = 3.14159265f;

struct V3 {
  float x, y, z;
  V3 operator+(const V3& o) const { return {x + o.x, y + o.y, z + o.z}; }
  V3 operator-(const V3& o) const { return {x - o.x, y - o.y, z - o.z}; }
  V3 operator*(float s) const { return {x * s, y * s, z * s}; }
  float Dot(const V3& o) const { return x * o.x + y * o.y + z * o.z; }
  V3 Cross(const V3& o) const { return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x}; }
  float Length() const { return std::sqrt(Dot(*this)); }
  V3 Unit() const {
    float l = Length();
    return l > 1e-9f ? *this * (1.0f / l) : V3{0, 1, 0};
  }
};

// Up to four bones with weights that sum to 255.
struct Weights {
  sU8 bone[4] = {sBONE_NONE, sBONE_NONE, sBONE_NONE, sBONE_NONE};
  sU8 weight[4] = {0, 0, 0, 0};
};

Weights One(sInt b) {
  Weights w;
  w.bone[0] = sU8(b);
  w.weight[0] = 255;
  return w;
}

// Bone a blended into bone b by f (0: all a).
Weights Blend(sInt a, sInt b, float f) {
  if (b < 0 || f <= 0.0f) return One(a);
  if (f >= 1.0f) return One(b);
  Weights w;
  const sInt wb = sInt(std::lround(255.0f * f));
  w.bone[0] = sU8(a), w.weight[0] = sU8(255 - wb);
  w.bone[1] = sU8(b), w.weight[1] = sU8(wb);
  return w;
}

struct UvRect {
  float u0, v0, u1, v1;
};

struct Mesh {
  std::vector<sBoneVertex> v;
  std::vector<sU16> i;

  sU16 Add(const V3& p, const V3& n, const Weights& w, float u, float vv) {
    sBoneVertex x = {};
    x.Pos[0] = p.x, x.Pos[1] = p.y, x.Pos[2] = p.z;
    V3 un = n.Unit();
    x.Normal[0] = un.x, x.Normal[1] = un.y, x.Normal[2] = un.z;
    for (int k = 0; k < 4; k++) x.Bone[k] = w.bone[k], x.Weight[k] = w.weight[k];
    x.U = u, x.V = vv;
    v.push_back(x);
    return sU16(v.size() - 1);
  }
  void Quad(sU16 a, sU16 b, sU16 c, sU16 d) { i.insert(i.end(), {a, b, c, a, c, d}); }
  // A grid of rows x cols vertices added from index first, columns wrapping when closed.
  void Grid(sU16 first, int rows, int cols, bool wrap) {
    const int cc = wrap ? cols : cols - 1;
    for (int r = 0; r + 1 < rows; r++)
      for (int c = 0; c < cc; c++) {
        const int c1 = (c + 1) % cols;
        Quad(sU16(first + r * cols + c), sU16(first + (r + 1) * cols + c), sU16(first + (r + 1) * cols + c1),
             sU16(first + r * cols + c1));
      }
  }
};

// A frame across an axis: u and w perpendicular to d, u as near to +x as the axis allows.
void CrossFrame(const V3& d, V3& u, V3& w) {
  V3 ref = std::fabs(d.x) > 0.9f ? V3{0, 0, 1} : V3{1, 0, 0};
  w = ref.Cross(d).Unit();  // for a vertical axis: +z or -z
  if (w.z < 0 || (std::fabs(w.z) < 1e-6f && w.y < 0)) w = w * -1.0f;
  u = d.Cross(w).Unit();
  if (u.x < 0 || (std::fabs(u.x) < 1e-6f && u.y > 0)) u = u * -1.0f;
}

// A tube from a to b with elliptical sections (radii across u and w at each end), domed ends. The weights
// run from the start bone (blended from its parent over the first part) to the end bone.
struct TubeSpec {
  V3 a, b;
  float ra[2], rb[2];
  sInt parent, bone, child;  // blend partners at the ends (-1 none)
  UvRect uv;
  int ring = 12, rows = 8;
  float bulge = 0.0f;  // extra radius in the middle (muscle)
};

void Tube(Mesh& m, const TubeSpec& t) {
  const V3 d = (t.b - t.a).Unit();
  V3 u, w;
  CrossFrame(d, u, w);
  const float len = (t.b - t.a).Length();
  // Rows: a dome at the start, the body, a dome at the end.
  struct Row {
    float along;   // distance from a along d
    float scale;   // of the section radius
    float f;       // parameter 0..1 for weights and texture
  };
  std::vector<Row> rows;
  const float capA = std::min(t.ra[0], t.ra[1]) * 0.8f, capB = std::min(t.rb[0], t.rb[1]) * 0.8f;
  rows.push_back({-capA * 0.95f, 0.3f, 0.0f});
  rows.push_back({-capA * 0.6f, 0.8f, 0.0f});
  for (int r = 0; r <= t.rows; r++) rows.push_back({len * float(r) / float(t.rows), 1.0f, float(r) / float(t.rows)});
  rows.push_back({len + capB * 0.6f, 0.8f, 1.0f});
  rows.push_back({len + capB * 0.95f, 0.3f, 1.0f});
  const sU16 first = sU16(m.v.size());
  const int cols = t.ring + 1;  // a seam column for the texture
  for (const Row& row : rows) {
    const float f = row.f;
    const float rx = (t.ra[0] + (t.rb[0] - t.ra[0]) * f) * row.scale * (1.0f + t.bulge * std::sin(kPi * f));
    const float rw = (t.ra[1] + (t.rb[1] - t.ra[1]) * f) * row.scale * (1.0f + t.bulge * std::sin(kPi * f));
    Weights wt = One(t.bone);
    if (f < 0.3f && t.parent >= 0) wt = Blend(t.parent, t.bone, 0.5f + f / 0.3f * 0.5f);
    if (f > 0.7f && t.child >= 0) wt = Blend(t.bone, t.child, (f - 0.7f) / 0.3f * 0.5f);
    const V3 centre = t.a + d * row.along;
    const float slope = row.scale < 1.0f ? (row.along < 0 ? -1.0f : 1.0f) * (1.0f - row.scale) * 1.6f : 0.0f;
    for (int c = 0; c < cols; c++) {
      const float ang = 2.0f * kPi * float(c) / float(t.ring);
      const float cs = std::cos(ang), sn = std::sin(ang);
      const V3 p = centre + u * (cs * rx) + w * (sn * rw);
      const V3 n = u * (cs / std::max(rx, 1e-4f)) + w * (sn / std::max(rw, 1e-4f)) + d * (slope / std::max(rx, 1e-4f));
      const float tu = t.uv.u0 + (t.uv.u1 - t.uv.u0) * float(c) / float(t.ring);
      const float tv = t.uv.v0 + (t.uv.v1 - t.uv.v0) * std::clamp(row.along / std::max(len, 1e-4f), 0.0f, 1.0f);
      m.Add(p, n, wt, tu, tv);
    }
  }
  m.Grid(first, int(rows.size()), cols, false);
}

// An ellipsoid around a centre with its axes along x, y and z (optionally turned about x), one weight set.
void Ellipsoid(Mesh& m, const V3& c, const V3& r, const Weights& wt, const UvRect& uv, int rings, int segs,
               float pitch = 0.0f, float frontU = 0.5f) {
  const sU16 first = sU16(m.v.size());
  const float cp = std::cos(pitch), sp = std::sin(pitch);
  for (int i = 0; i <= rings; i++) {
    const float th = kPi * float(i) / float(rings);  // from the top
    for (int j = 0; j <= segs; j++) {
      // Longitude 0 at the front (+z) when frontU is 0.5.
      const float ph = 2.0f * kPi * (float(j) / float(segs) - frontU);
      V3 e = {std::sin(th) * std::sin(ph), std::cos(th), std::sin(th) * std::cos(ph)};
      V3 p = {e.x * r.x, e.y * r.y, e.z * r.z};
      V3 n = {e.x / r.x, e.y / r.y, e.z / r.z};
      p = {p.x, p.y * cp - p.z * sp, p.y * sp + p.z * cp};
      n = {n.x, n.y * cp - n.z * sp, n.y * sp + n.z * cp};
      m.Add(c + p, n, wt, uv.u0 + (uv.u1 - uv.u0) * float(j) / float(segs),
            uv.v0 + (uv.v1 - uv.v0) * float(i) / float(rings));
    }
  }
  m.Grid(first, rings + 1, segs + 1, false);
}

V3 Joint(const FigureSpec& s, sInt b) { return {s.bones[size_t(b)].joint[0], s.bones[size_t(b)].joint[1], s.bones[size_t(b)].joint[2]}; }

// A piece of the body texture in texture coordinates.
UvRect PieceUv(const BodyLayout& l, ShopPiece p) {
  const PieceRect& r = l[p];
  const float n = float(l.size);
  return {float(r.x) / n, float(r.y) / n, float(r.x + r.w) / n, float(r.y + r.h) / n};
}
// Rows f0 to f1 (fractions from the top) of a piece, v0 at f0.
UvRect Rows(const UvRect& r, float f0, float f1) {
  return {r.u0, r.v0 + (r.v1 - r.v0) * f0, r.u1, r.v0 + (r.v1 - r.v0) * f1};
}
// The head's and the gear's pieces with the atlas, else the whole texture.
UvRect GearUv(const FigureSpec& s, ShopPiece p) { return s.atlas ? PieceUv(s.layout, p) : UvRect{0, 0, 1, 1}; }

// Rows of the suit's upper piece (as the suit painter lays them out): the torso from the neck down to the
// hips, the collar, the arms from the shoulder to the wrist; the torso's waist at 0.45 of it.
constexpr float kTorsoEnd = 80.0f / 128.0f, kCollarEnd = 88.0f / 128.0f, kWaist = 0.45f;
constexpr float kTexel = 2.0f / 128.0f;  // the torso's lowest row kept off the collar's

// The body: pelvis and torso, neck, arms with gloves, legs with boots; girth scales the suit's sections.
Mesh BodyMesh(const FigureSpec& s, float girth, bool low = false) {
  Mesh m;
  const float g = girth;
  // The low-detail body (crowd figures seen from afar) has coarser rings.
  auto Tube = [low](Mesh& mesh, TubeSpec t) {
    if (low) t.ring = std::max(6, t.ring / 2), t.rows = std::max(1, t.rows / 3);
    larkdata::Tube(mesh, t);
  };
  auto Ellipsoid = [low](Mesh& mesh, const V3& c, const V3& r, const Weights& wt, const UvRect& uv, int rings,
                         int segs) { larkdata::Ellipsoid(mesh, c, r, wt, uv, low ? 3 : rings, low ? 6 : segs); };
  const UvRect top = PieceUv(s.layout, ShopPiece::SuitTop), legs = PieceUv(s.layout, ShopPiece::SuitBottom);
  const UvRect gloves = PieceUv(s.layout, ShopPiece::Gloves), boots = PieceUv(s.layout, ShopPiece::Boots);
  auto arm = [&](float f0, float f1) { return Rows(top, kCollarEnd + (1.0f - kCollarEnd) * f0, kCollarEnd + (1.0f - kCollarEnd) * f1); };
  // Torso: pelvis to upper chest, wider across than deep; the texture's top row at the neck.
  Tube(m, {Joint(s, jb::Pelvis) + V3{0, -0.06f, 0}, Joint(s, jb::Spine2), {0.16f * g, 0.11f * g}, {0.15f * g, 0.1f * g},
           -1, jb::Pelvis, jb::Spine2, Rows(top, kTorsoEnd - kTexel, kTorsoEnd * kWaist), 16, 4});
  Tube(m, {Joint(s, jb::Spine2), Joint(s, jb::NeckBase), {0.15f * g, 0.1f * g}, {0.19f * g, 0.11f * g}, jb::Spine2,
           jb::Chest, jb::Neck, Rows(top, kTorsoEnd * kWaist, 0.0f), 16, 6, 0.05f});
  Tube(m, {Joint(s, jb::NeckBase), Joint(s, jb::Head), {0.055f, 0.055f}, {0.05f, 0.05f}, jb::Chest, jb::Neck,
           jb::Head, Rows(top, kTorsoEnd, kCollarEnd), 10, 2});
  for (sInt side = 0; side < 2; side++) {
    const sInt leg = side == 0 ? jb::LeftLeg : jb::RightLeg;
    const sInt a = side == 0 ? jb::LeftArm : jb::RightArm;
    // Shoulders to wrists.
    Tube(m, {Joint(s, a + jb::Clavicle), Joint(s, a + jb::Shoulder), {0.06f * g, 0.06f * g}, {0.065f * g, 0.06f * g},
             jb::UpperChest, a + jb::Clavicle, a + jb::Shoulder, arm(0.0f, 0.1f), 10, 2});
    Tube(m, {Joint(s, a + jb::Shoulder), Joint(s, a + jb::Elbow), {0.06f * g, 0.06f * g}, {0.048f * g, 0.048f * g},
             a + jb::Clavicle, a + jb::Shoulder, a + jb::Elbow, arm(0.1f, 0.55f), 10, 5, 0.08f});
    Tube(m, {Joint(s, a + jb::Elbow), Joint(s, a + jb::Wrist), {0.047f * g, 0.047f * g}, {0.036f, 0.033f},
             a + jb::Shoulder, a + jb::Elbow, a + jb::Wrist, arm(0.55f, 1.0f), 10, 5, 0.06f});
    // Glove: palm and fingers as a mitten, a thumb.
    const V3 wrist = Joint(s, a + jb::Wrist), palm = Joint(s, a + jb::Palm);
    const V3 down = (palm - wrist).Unit();
    Ellipsoid(m, wrist + down * 0.07f, {0.03f, 0.075f, 0.045f}, Blend(a + jb::Wrist, a + jb::Fingers + 4, 0.3f),
              gloves, 6, 10);
    Ellipsoid(m, wrist + down * 0.045f + V3{0, 0, 0.035f}, {0.016f, 0.035f, 0.016f}, One(a + jb::Wrist), gloves,
              4, 6);
    // Hip to ankle.
    Tube(m, {Joint(s, leg + jb::Hip), Joint(s, leg + jb::Knee), {0.085f * g, 0.09f * g}, {0.058f * g, 0.06f * g},
             jb::Pelvis, leg + jb::Hip, leg + jb::Knee, Rows(legs, 0.0f, 0.5f), 12, 6, 0.06f});
    Tube(m, {Joint(s, leg + jb::Knee), Joint(s, leg + jb::BootTop), {0.058f * g, 0.06f * g}, {0.05f, 0.05f},
             leg + jb::Hip, leg + jb::Knee, leg + jb::Ankle, Rows(legs, 0.5f, 1.0f), 12, 6, 0.1f});
    // Boot: a shaft and the foot.
    Tube(m, {Joint(s, leg + jb::BootTop), Joint(s, leg + jb::Ankle), {0.055f, 0.06f}, {0.058f, 0.07f}, leg + jb::Knee,
             leg + jb::Ankle, -1, Rows(boots, 0.0f, 0.5f), 12, 3});
    const V3 heel = Joint(s, leg + jb::Heel), toe = Joint(s, leg + jb::Toe);
    Ellipsoid(m, (heel + toe) * 0.5f + V3{0, 0.045f, 0}, {0.055f, 0.05f, (toe - heel).Length() * 0.58f},
              Blend(leg + jb::Foot, leg + jb::Ankle, 0.3f), Rows(boots, 0.5f, 1.0f), 6, 12);
  }
  return m;
}

Mesh HeadMesh(const FigureSpec& s) {
  Mesh m;
  Ellipsoid(m, Joint(s, jb::Head) + V3{0, 0.1f, 0.01f}, {0.095f, 0.118f, 0.108f}, One(jb::Head),
            GearUv(s, ShopPiece::Face), 14, 20);
  return m;
}

// A dome over the top and back of the head, open at the face; the round form reaches further down.
Mesh HelmetMesh(const FigureSpec& s, bool round = false) {
  Mesh m;
  const UvRect uv = GearUv(s, ShopPiece::Helmet);
  const float reach = round ? 0.62f : 0.58f;
  const V3 c = Joint(s, jb::Head) + V3{0, 0.11f, 0.0f};
  const sU16 first = sU16(m.v.size());
  const int rings = 8, segs = 24;
  for (int i = 0; i <= rings; i++) {
    const float th = reach * kPi * float(i) / float(rings);
    for (int j = 0; j <= segs; j++) {
      const float ph = 2.0f * kPi * (float(j) / float(segs) - 0.5f);
      // The front edge stops higher (above the goggles).
      const float front = std::max(0.0f, std::cos(ph));
      const float t = th * (1.0f - 0.3f * front * float(i) / float(rings));
      V3 e = {std::sin(t) * std::sin(ph), std::cos(t), std::sin(t) * std::cos(ph)};
      V3 r = round ? V3{0.122f, 0.135f, 0.136f} : V3{0.118f, 0.128f, 0.13f};
      m.Add(c + V3{e.x * r.x, e.y * r.y, e.z * r.z - 0.01f}, {e.x / r.x, e.y / r.y, e.z / r.z}, One(jb::Head),
            uv.u0 + (uv.u1 - uv.u0) * float(j) / float(segs), uv.v0 + (uv.v1 - uv.v0) * float(i) / float(rings));
    }
  }
  m.Grid(first, rings + 1, segs + 1, false);
  return m;
}

// A band around the head, its front (the middle of the texture) before the eyes or the lower face.
Mesh BandMesh(const FigureSpec& s, const V3& offset, float height, int rows, const UvRect& uv) {
  Mesh m;
  const V3 c = Joint(s, jb::Head) + offset;
  const sU16 first = sU16(m.v.size());
  const int segs = 20;
  for (int i = 0; i < rows; i++) {
    const float f = float(i) / float(rows - 1);
    const float y = (0.5f - f) * height;  // the texture's top row at the top
    for (int j = 0; j <= segs; j++) {
      const float ph = -1.9f + 3.8f * float(j) / float(segs);
      const float r = 0.112f + 0.006f * std::cos(ph);
      const V3 n = {std::sin(ph), 0.0f, std::cos(ph)};
      m.Add(c + V3{n.x * r * 0.95f, y, n.z * r * 1.05f}, n, One(jb::Head), uv.u0 + (uv.u1 - uv.u0) * float(j) / float(segs),
            uv.v0 + (uv.v1 - uv.v0) * f);
    }
  }
  m.Grid(first, rows, segs + 1, false);
  return m;
}

// A ski along +z: flat, thin, its tip bent up; weighted along the ski bones.
Mesh SkiMesh(const FigureSpec& s, sInt leg) {
  Mesh m;
  // The ski's piece: from the tail to the tip across the texture, from side to side down it.
  const UvRect uv = GearUv(s, ShopPiece::Ski);
  const V3 centre = Joint(s, leg + jb::SkiCentre);
  const float back = 0.95f, front = 1.45f, width = 0.105f, thick = 0.022f;
  const int sections = 40;
  // Bone per position: the rear segments behind the centre, the front ones ahead of it.
  std::vector<std::pair<float, sInt>> chain = {{Joint(s, leg + jb::SkiCentre + 7).z, leg + jb::SkiCentre + 7},
                                               {Joint(s, leg + jb::SkiCentre + 6).z, leg + jb::SkiCentre + 6},
                                               {Joint(s, leg + jb::SkiCentre + 5).z, leg + jb::SkiCentre + 5},
                                               {centre.z, leg + jb::SkiCentre}};
  for (int k = 1; k <= 4; k++) chain.push_back({Joint(s, leg + jb::SkiCentre + k).z, leg + jb::SkiCentre + k});
  auto weightAt = [&](float z) {
    for (size_t k = 0; k + 1 < chain.size(); k++)
      if (z <= chain[k + 1].first) {
        const float f = std::clamp((z - chain[k].first) / (chain[k + 1].first - chain[k].first), 0.0f, 1.0f);
        return Blend(chain[k].second, chain[k + 1].second, f);
      }
    return One(chain.back().second);
  };
  const sU16 first = sU16(m.v.size());
  // Each section: four corners (top left, top right, bottom right, bottom left), duplicated per face.
  for (int k = 0; k <= sections; k++) {
    const float f = float(k) / float(sections);
    const float z = centre.z - back + (back + front) * f;
    const float tip = std::max(0.0f, (z - (centre.z + front - 0.28f)) / 0.28f);
    const float lift = 0.12f * tip * tip;
    const float w = width * 0.5f * (tip > 0 ? 1.0f - 0.45f * tip * tip : 1.0f) * (0.94f + 0.06f * std::fabs(f - 0.4f));
    const float y = centre.y - 0.03f + lift;
    const V3 up = V3{0, 1.0f, -2.0f * 0.12f * tip / 0.28f}.Unit();
    const Weights wt = weightAt(z);
    // A texel in from the piece's edges, which the neighbouring pieces would bleed into.
    const float inset = (uv.v1 - uv.v0) / 16.0f;
    const float u = uv.u0 + (uv.u1 - uv.u0) * f, v0 = uv.v0 + inset, v1 = uv.v1 - inset;
    m.Add({centre.x - w, y, z}, up, wt, u, v0);
    m.Add({centre.x + w, y, z}, up, wt, u, v1);
    m.Add({centre.x + w, y, z}, {1, 0, 0}, wt, u, v1);
    m.Add({centre.x + w, y - thick, z}, {1, 0, 0}, wt, u, v1);
    m.Add({centre.x + w, y - thick, z}, up * -1.0f, wt, u, v1);
    m.Add({centre.x - w, y - thick, z}, up * -1.0f, wt, u, v0);
    m.Add({centre.x - w, y - thick, z}, {-1, 0, 0}, wt, u, v0);
    m.Add({centre.x - w, y, z}, {-1, 0, 0}, wt, u, v0);
  }
  for (int k = 0; k < sections; k++)
    for (int face = 0; face < 4; face++) {
      const sU16 a = sU16(first + k * 8 + face * 2), b = sU16(a + 1);
      m.Quad(a, sU16(a + 8), sU16(b + 8), b);
    }
  return m;
}

Mesh BindingMesh(const FigureSpec& s, sInt leg) {
  Mesh m;
  const V3 c = Joint(s, leg + jb::SkiCentre) + V3{0, -0.005f, 0.04f};
  const UvRect uv = GearUv(s, ShopPiece::Binding);
  Ellipsoid(m, c + V3{0, 0, -0.13f}, {0.05f, 0.02f, 0.06f}, One(leg + jb::SkiCentre), uv, 4, 8);
  Ellipsoid(m, c + V3{0, 0, 0.17f}, {0.05f, 0.018f, 0.05f}, One(leg + jb::SkiCentre), uv, 4, 8);
  return m;
}

Mesh PartMesh(const FigureSpec& s, FigureShape shape) {
  switch (shape) {
    case FigureShape::Body: return BodyMesh(s, 1.0f);
    case FigureShape::HeavyBody: return BodyMesh(s, 1.22f);
    case FigureShape::ThinBody: return BodyMesh(s, 0.84f);
    case FigureShape::CrowdBody: return BodyMesh(s, 1.0f, true);
    case FigureShape::Head: return HeadMesh(s);
    case FigureShape::Helmet: return HelmetMesh(s);
    case FigureShape::HelmetRound: return HelmetMesh(s, true);
    case FigureShape::Goggles: return BandMesh(s, {0, 0.125f, 0.012f}, 0.05f, 3, GearUv(s, ShopPiece::Goggles));
    case FigureShape::Mask: return BandMesh(s, {0, 0.045f, 0.006f}, 0.08f, 5, GearUv(s, ShopPiece::Mask));
    case FigureShape::LeftSki: return SkiMesh(s, jb::LeftLeg);
    case FigureShape::RightSki: return SkiMesh(s, jb::RightLeg);
    case FigureShape::LeftBinding: return BindingMesh(s, jb::LeftLeg);
    case FigureShape::RightBinding: return BindingMesh(s, jb::RightLeg);
  }
  return {};
}

// ---- textures ----

// A piece painted into its rectangle of a body texture of n x n pixels.
void PaintInto(sBitmap* b, const BodyLayout& l, ShopPiece piece, const PieceStyle& style) {
  const PieceRect& r = l[piece];
  const int n = b->Width;
  const int x0 = r.x * n / l.size, y0 = r.y * n / l.size, w = r.w * n / l.size, h = r.h * n / l.size;
  if (w < 1 || h < 1) return;
  sU32* px = reinterpret_cast<sU32*>(b->Pixels) + size_t(y0) * size_t(b->Pitch / 4) + size_t(x0);
  PaintPiece(piece, style, px, b->Pitch / 4, w, h);
}

sBitmap* MakeTexture(const FigureMaterial& m, const BodyLayout& layout) {
  sBitmap* b = new sBitmap;
  const int n = m.size;
  b->Create(sBF_ARGB8888, n, n, 16);
  sU32* px = reinterpret_cast<sU32*>(b->Pixels);
  const PieceStyle style{m.colour, m.accent, 0xFFF0F0F4, 0, 0};
  switch (m.texture) {
    case FigureTexture::Body:
      std::fill(px, px + size_t(n) * size_t(b->Pitch / 4), 0xFF303036u);
      for (const ShopSprite& piece : DefaultLook()) PaintInto(b, layout, piece.piece, piece.style);
      break;
    case FigureTexture::Suit:
      std::fill(px, px + size_t(n) * size_t(b->Pitch / 4), m.colour);
      for (ShopPiece p : {ShopPiece::SuitTop, ShopPiece::SuitBottom, ShopPiece::Gloves, ShopPiece::Boots})
        PaintInto(b, layout, p, style);
      break;
    case FigureTexture::Face: PaintPiece(ShopPiece::Face, {m.colour, m.accent, 0xFF3C5A8C, 0, 0}, px, b->Pitch / 4, n, n); break;
    case FigureTexture::Helmet: PaintPiece(ShopPiece::Helmet, style, px, b->Pitch / 4, n, n); break;
    case FigureTexture::Goggles: PaintPiece(ShopPiece::Goggles, style, px, b->Pitch / 4, n, n); break;
    case FigureTexture::Ski: PaintPiece(ShopPiece::Ski, style, px, b->Pitch / 4, n, n); break;
    case FigureTexture::Binding: PaintPiece(ShopPiece::Binding, style, px, b->Pitch / 4, n, n); break;
    case FigureTexture::Plain: std::fill(px, px + size_t(n) * size_t(b->Pitch / 4), m.colour); break;
  }
  b->BuildMips();
  return b;
}

// ---- animation ----

// The pose of a clip at frame f: keys eased into one another.
FigurePose PoseAt(const FigureClip& c, sInt f, size_t bones) {
  FigurePose out;
  out.angles.assign(bones, {0, 0, 0});
  if (c.keys.empty()) return out;
  size_t k = 0;
  while (k + 1 < c.keys.size() && c.keys[k + 1].first <= f) k++;
  const auto& a = c.keys[k];
  const auto& b = c.keys[std::min(k + 1, c.keys.size() - 1)];
  float t = b.first > a.first ? float(f - a.first) / float(b.first - a.first) : 0.0f;
  t = std::clamp(t, 0.0f, 1.0f);
  t = t * t * (3 - 2 * t);
  for (size_t i = 0; i < bones; i++)
    for (int j = 0; j < 3; j++) {
      const float va = i < a.second.angles.size() ? a.second.angles[i][size_t(j)] : 0.0f;
      const float vb = i < b.second.angles.size() ? b.second.angles[i][size_t(j)] : 0.0f;
      out.angles[i][size_t(j)] = va + (vb - va) * t;
    }
  for (int j = 0; j < 3; j++) out.pelvis[j] = a.second.pelvis[j] + (b.second.pelvis[j] - a.second.pelvis[j]) * t;
  return out;
}

// First frame of each clip on the time line (even; a clip of n frames takes n + 1 frames).
std::vector<sInt> ClipStarts(const FigureSpec& s, sInt* total) {
  std::vector<sInt> starts;
  sInt f = 0;
  for (const FigureClip& c : s.clips) {
    starts.push_back(f);
    f += c.frames + 1;
    f = (f + 1) & ~1;
  }
  *total = f > 0 ? f : 1;
  return starts;
}

}  // namespace

std::vector<sInt> FigureClipStarts(const FigureSpec& spec, sInt* total) { return ClipStarts(spec, total); }

Bytes BuildFigureFile(const FigureSpec& spec, float unit) {
  ObjectBroker broker;
  const sInt B = sInt(spec.bones.size());
  if (B < 1 || B > 255) throw DataError("figure: bone count out of range");
  sBonePainter* p = new sBonePainter;
  p->LightSel = spec.lightSelection;
  p->BoneCount = B;
  p->Bones = new sBone[size_t(B)];
  p->SkinMatrices = new sMatrix[size_t(B)];
  p->WorldMatrices = new sMatrix[size_t(B)];
  for (sInt i = 0; i < B; i++) {
    const FigureBone& fb = spec.bones[size_t(i)];
    if (fb.parent >= i) throw DataError("figure: a bone's parent must come before it");
    sBone& b = p->Bones[i];
    b.Parent = fb.parent;
    b.NameId = fb.nameId;
    b.InvBind.Identity();
    for (int k = 0; k < 3; k++) {
      b.InvBind.m[3][k] = -fb.joint[k] * unit;
      b.Pos[k] = (fb.joint[k] - (fb.parent >= 0 ? spec.bones[size_t(fb.parent)].joint[k] : 0.0f)) * unit;
    }
    p->SkinMatrices[i].Identity();
    p->WorldMatrices[i].Identity();
  }

  // Materials and textures.
  // Every Body material draws the one body texture (the texture puzzle paints into it).
  std::vector<GSMultiMtrl*> materials;
  sTexture* body = nullptr;
  for (const FigureMaterial& fm : spec.materials) {
    GSMultiMtrl* m;
    if (fm.texture == FigureTexture::Body && body) {
      m = new GSMultiMtrl;
      m->SetTexture(0, body);
    } else {
      sBitmap* bmp = MakeTexture(fm, spec.layout);
      m = MakeTexturedMaterial(bmp);
      bmp->Release();
      if (fm.texture == FigureTexture::Body) body = m->Tex[0];
    }
    m->WordA = fm.id;
    m->Flags = sMF_LIGHT | sMF_NOCULL;
    m->TexWord[0] = sMTW_BILINEAR | sMTW_MIPLINEAR;
    materials.push_back(m);
  }

  // Parts, and the box around the figure with room for its motion.
  p->PartCount = sInt(spec.parts.size());
  p->Parts = new sBonePart[spec.parts.size()];
  for (size_t i = 0; i < spec.parts.size(); i++) {
    const FigurePart& fp = spec.parts[i];
    Mesh mesh = PartMesh(spec, fp.shape);
    if (mesh.v.size() > 65535) throw DataError("figure: part with too many vertices");
    sBonePart& part = p->Parts[i];
    part.NameID = fp.nameId;
    part.Material = materials.at(size_t(fp.material));
    part.Material->AddRef();
    part.Geometry = new sGeometry;
    part.VertexCount = sInt(mesh.v.size());
    part.IndexCount = sInt(mesh.i.size());
    part.Vertices = new sBoneVertex[mesh.v.size()];
    std::copy(mesh.v.begin(), mesh.v.end(), part.Vertices);
    for (sInt k = 0; k < part.VertexCount; k++)
      for (sF32& c : part.Vertices[k].Pos) c *= unit;
    part.Indices = new sU16[(mesh.i.size() + 2) & ~size_t(1)]();
    std::copy(mesh.i.begin(), mesh.i.end(), part.Indices);
  }
  for (GSMultiMtrl* m : materials) m->Release();
  p->BoxMin = {-1.3f * unit, -0.4f * unit, -1.4f * unit};
  p->BoxMax = {1.3f * unit, 2.2f * unit, 1.9f * unit};

  // Channels: four per animated rotation, then the pelvis translation.
  sInt channels = 0;
  for (sInt b : spec.animatedRotations) {
    p->Bones[b].RotChannel = channels;
    channels += 4;
  }
  for (sInt k = 0; k < 3; k++) p->Bones[spec.pelvisBone].PosChannel[k] = channels + k;
  channels += 3;
  sInt frames = 0;
  const std::vector<sInt> starts = ClipStarts(spec, &frames);
  std::vector<FigurePose> poses(static_cast<size_t>(frames));
  for (FigurePose& pose : poses) pose.angles.assign(size_t(B), {0, 0, 0});
  for (size_t c = 0; c < spec.clips.size(); c++)
    for (sInt f = 0; f <= spec.clips[c].frames; f++)
      poses[size_t(starts[c] + f)] = PoseAt(spec.clips[c], f, size_t(B));
  float largest = 0.0f;
  const sBone& pelvis = p->Bones[spec.pelvisBone];
  for (const FigurePose& pose : poses)
    for (int k = 0; k < 3; k++) largest = std::max(largest, std::fabs(pelvis.Pos[k] + pose.pelvis[k] * unit));
  const float scale = largest * (1.0f / 32767.0f);
  std::vector<sS16> values(size_t(frames) * size_t(channels));
  for (sInt f = 0; f < frames; f++) {
    sS16* row = values.data() + size_t(f) * size_t(channels);
    const FigurePose& pose = poses[size_t(f)];
    for (sInt b : spec.animatedRotations) {
      sQuat q;
      const auto& a = pose.angles[size_t(b)];
      q.FromEuler(a[0], a[1], a[2]);
      q.ToPacked(row + p->Bones[b].RotChannel);
    }
    for (int k = 0; k < 3; k++)
      row[pelvis.PosChannel[k]] = scale > 0 ? sS16(int((pelvis.Pos[k] + pose.pelvis[k] * unit) / scale)) : 0;
  }
  p->SetAnimation(frames, channels, values.data(), scale);

  return SaveObjectFileAndRelease(p);
}

std::string BuildFigureScript(const FigureSpec& spec) {
  sInt total = 0;
  const std::vector<sInt> starts = ClipStarts(spec, &total);
  std::string out = "# id first last group weight flags speed parameter\n";
  for (size_t c = 0; c < spec.clips.size(); c++) {
    const FigureClip& k = spec.clips[c];
    char line[160];
    std::snprintf(line, sizeof(line), "0x%04X %d %d %d %d 0x%X %d 0x%X\n", unsigned(k.id), starts[c],
                  starts[c] + k.frames, k.group, k.weight, unsigned(k.flags), k.speed, unsigned(k.param));
    out += line;
  }
  return out;
}

void Figures(DataSet& ds) {
  FigureSpec jumper = JumperFigure();
  const Bytes layout = ds.Source("shop/texturkoordinaten.txt");
  jumper.layout = ReadBodyLayout(std::string(layout.begin(), layout.end()));
  // One figure serves the game, the podium and the menu preview; the game and the podium draw it at 0.019
  // units a metre, the menu preview in metres.
  const Bytes game = BuildFigureFile(jumper, kGameFigureUnit);
  for (const char* name : {"gfx/jumper/jumper2007_game_pch.fin", "gfx/jumper/jumper2007_podium_pch.fin"})
    ds.Add(Pack::Main, name, game);
  ds.Add(Pack::Main, "gfx/jumper/jumper2007_menu_pch.fin", BuildFigureFile(jumper));
  const std::string script = BuildFigureScript(jumper);
  ds.Add(Pack::Main, "gfx/jumper/jumper2007_game_animations.txt", Bytes(script.begin(), script.end()));
}

}  // namespace larkdata
