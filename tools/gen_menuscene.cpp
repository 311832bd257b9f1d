// The menu scene ("gfx/menu/menuobjects_pch.fin"): the turning ring of large boxes behind every menu screen
// (45317), the quiz stage (45314), and the career scene's groups with the anchor materials whose pictures the
// career hub swaps.
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "base/_bitmap.hpp"
#include "base/_effect.hpp"
#include "base/render/geometry.hpp"
#include "base/render/material.hpp"
#include "tools/gen_menuscene.hpp"
#include "tools/objfile.hpp"

namespace larkdata {
namespace {

constexpr float kPi = 3.14159265f;

struct Corner {
  float p[3], n[3];
  sU32 colour;
  float uv[2];
};

// Triangles of one part, with its bounds.
struct Shape {
  std::vector<Corner> corners;
  std::vector<sU16> index;

  void Quad(const float (&a)[3], const float (&b)[3], const float (&c)[3], const float (&d)[3], sU32 colour) {
    float u[3], v[3], n[3];
    for (int k = 0; k < 3; k++) u[k] = b[k] - a[k], v[k] = d[k] - a[k];
    n[0] = u[1] * v[2] - u[2] * v[1], n[1] = u[2] * v[0] - u[0] * v[2], n[2] = u[0] * v[1] - u[1] * v[0];
    float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    for (float& x : n) x = len > 0 ? x / len : 0;
    const float* p[4] = {a, b, c, d};
    const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    sU16 first = sU16(corners.size());
    for (int i = 0; i < 4; i++)
      corners.push_back({{p[i][0], p[i][1], p[i][2]}, {n[0], n[1], n[2]}, colour, {uv[i][0], uv[i][1]}});
    for (int i : {0, 1, 2, 0, 2, 3}) index.push_back(sU16(first + i));
  }
  // A box around a centre, turned by yaw about the vertical axis, with a lighter top.
  void Box(float cx, float cy, float cz, float sx, float sy, float sz, float yaw, sU32 side, sU32 top) {
    float c = std::cos(yaw), s = std::sin(yaw);
    float q[8][3];
    for (int i = 0; i < 8; i++) {
      float x = (i & 1 ? 0.5f : -0.5f) * sx, y = (i & 2 ? 0.5f : -0.5f) * sy, z = (i & 4 ? 0.5f : -0.5f) * sz;
      q[i][0] = cx + c * x + s * z, q[i][1] = cy + y, q[i][2] = cz - s * x + c * z;
    }
    Quad(q[2], q[6], q[7], q[3], top);     // top
    Quad(q[0], q[1], q[5], q[4], side);    // bottom
    Quad(q[0], q[2], q[3], q[1], side);    // -z
    Quad(q[5], q[7], q[6], q[4], side);    // +z
    Quad(q[4], q[6], q[2], q[0], side);    // -x
    Quad(q[1], q[3], q[7], q[5], side);    // +x
  }
  // A flat ring in the plane y, from radius r0 to r1.
  void Ring(float y, float r0, float r1, int segments, sU32 colour) {
    for (int i = 0; i < segments; i++) {
      float a0 = 2 * kPi * float(i) / float(segments), a1 = 2 * kPi * float(i + 1) / float(segments);
      float p0[3] = {r0 * std::cos(a0), y, r0 * std::sin(a0)}, p1[3] = {r1 * std::cos(a0), y, r1 * std::sin(a0)};
      float p2[3] = {r1 * std::cos(a1), y, r1 * std::sin(a1)}, p3[3] = {r0 * std::cos(a1), y, r0 * std::sin(a1)};
      Quad(p0, p3, p2, p1, colour);
    }
  }
  // A surface of revolution about the vertical axis through a profile of (radius, height) points, facing out.
  void Lathe(const std::vector<std::pair<float, float>>& profile, int segments, sU32 colour) {
    for (size_t k = 0; k + 1 < profile.size(); k++) {
      const float r0 = profile[k].first, y0 = profile[k].second;
      const float r1 = profile[k + 1].first, y1 = profile[k + 1].second;
      for (int i = 0; i < segments; i++) {
        float a0 = 2 * kPi * float(i) / float(segments), a1 = 2 * kPi * float(i + 1) / float(segments);
        float p0[3] = {r0 * std::cos(a0), y0, r0 * std::sin(a0)}, p1[3] = {r0 * std::cos(a1), y0, r0 * std::sin(a1)};
        float p2[3] = {r1 * std::cos(a1), y1, r1 * std::sin(a1)}, p3[3] = {r1 * std::cos(a0), y1, r1 * std::sin(a0)};
        Quad(p0, p3, p2, p1, colour);
      }
    }
  }
  // A wall on the circle of radius r from angle a0 to a1, between the heights y0 and y1, facing inwards.
  void Wall(float r, float a0, float a1, float y0, float y1, int segments, sU32 colour) {
    for (int i = 0; i < segments; i++) {
      float b0 = a0 + (a1 - a0) * float(i) / float(segments), b1 = a0 + (a1 - a0) * float(i + 1) / float(segments);
      float p0[3] = {r * std::cos(b0), y0, r * std::sin(b0)}, p1[3] = {r * std::cos(b1), y0, r * std::sin(b1)};
      float p2[3] = {r * std::cos(b1), y1, r * std::sin(b1)}, p3[3] = {r * std::cos(b0), y1, r * std::sin(b0)};
      Quad(p0, p1, p2, p3, colour);
    }
  }
};

sU32 Rgb(sU32 rgb, sU32 alpha = 0xFF) { return alpha << 24 | (rgb & 0xFFFFFF); }

// A lit material over vertex colours, alpha blended when translucent.
GSMultiMtrl* ColourMaterial(bool translucent) {
  GSMultiMtrl* m = new GSMultiMtrl;
  m->Mode = 0;
  m->Flags = sMF_LIGHT | sMF_NOCULL | (translucent ? 0x1u : 0u);
  return m;
}

// A picture for an anchor or swap material: a soft diagonal gradient in one hue with a light frame.
sBitmap* Picture(sU32 hue, int variant) {
  sBitmap* b = new sBitmap;
  const int n = 32;
  b->Create(sBF_ARGB8888, n, n, 1);
  for (int y = 0; y < n; y++) {
    sU32* row = reinterpret_cast<sU32*>(b->Pixels + size_t(y) * size_t(b->Pitch));
    for (int x = 0; x < n; x++) {
      float t = float(x + y + variant * 7) / float(2 * n);
      float f = 0.55f + 0.45f * (t - std::floor(t));
      bool frame = x < 2 || y < 2 || x >= n - 2 || y >= n - 2;
      sU32 r = (hue >> 16) & 0xFF, g = (hue >> 8) & 0xFF, bl = hue & 0xFF;
      if (frame)
        row[x] = 0xFFF0F6FF;
      else
        row[x] = 0xFF000000u | sU32(float(r) * f) << 16 | sU32(float(g) * f) << 8 | sU32(float(bl) * f);
    }
  }
  return b;
}

GSMultiMtrl* PictureMaterial(sU32 id, sU32 hue, int variant) {
  sBitmap* picture = Picture(hue, variant);
  GSMultiMtrl* m = MakeTexturedMaterial(picture);
  picture->Release();
  m->WordA = id;
  m->Mode = 3;
  m->Flags = sMF_LIGHT | sMF_NOCULL;
  m->TexWord[0] = sMTW_BILINEAR;
  return m;
}

struct PartSpec {
  sU32 id;
  Shape shape;
  GSMultiMtrl* material;  // one reference held here
};

// The turning background: large boxes on a wide ring around the menu's camera, with a thin ring of light;
// the jumper previews stand inside it.
void BoxRing(std::vector<PartSpec>& parts) {
  const sU32 sides[3] = {0x6FB8F2, 0xE4F1FF, 0x3E86D0};
  Shape boxes, ring;
  const float radius = 300.0f;
  for (int i = 0; i < 14; i++) {
    float a = 2 * kPi * (float(i) + 0.3f * float(i % 3)) / 14.0f;
    float size = i % 2 ? 34.0f : 48.0f;
    float lift = float((i * 37) % 5) * 18.0f - 30.0f;
    sU32 side = Rgb(sides[i % 3], 0xA0);
    sU32 top = Rgb(0xFFFFFF, 0xB8);
    boxes.Box(radius * std::cos(a), lift, radius * std::sin(a), size, size, size, -a + 0.4f * float(i % 4), side, top);
  }
  ring.Ring(-60.0f, radius - 3.0f, radius + 3.0f, 96, Rgb(0xFFFFFF, 0x70));
  parts.push_back({45317, boxes, ColourMaterial(true)});
  parts.push_back({45317, ring, ColourMaterial(true)});
}

// The quiz stage: a round floor with a rim, a curved back wall with light bands, and light columns.
void Stage(std::vector<PartSpec>& parts) {
  Shape floor, walls, lights;
  floor.Ring(0.0f, 0.0f, 9.0f, 48, Rgb(0x1E3F73));
  floor.Ring(0.01f, 8.4f, 9.0f, 48, Rgb(0x6FB8F2));
  floor.Wall(9.0f, 0.0f, 2 * kPi, -0.6f, 0.0f, 48, Rgb(0x2A5CA0));
  walls.Wall(16.0f, 0.0f, 2 * kPi, -0.6f, 9.0f, 64, Rgb(0x16305A));
  for (int band = 0; band < 3; band++) {
    float y = 2.0f + 2.2f * float(band);
    walls.Wall(15.9f, 0.0f, 2 * kPi, y, y + 0.25f, 64, Rgb(band == 1 ? 0xF0A040 : 0x6FB8F2));
  }
  for (int i = 0; i < 12; i++) {
    float a = 2 * kPi * (float(i) + 0.5f) / 12.0f;
    lights.Box(12.5f * std::cos(a), 3.5f, 12.5f * std::sin(a), 0.5f, 8.0f, 0.5f, -a, Rgb(0xDCEBFF), Rgb(0xFFFFFF));
  }
  parts.push_back({45314, floor, ColourMaterial(false)});
  parts.push_back({45314, walls, ColourMaterial(false)});
  parts.push_back({45314, lights, ColourMaterial(false)});
}

// The career scene: every group holds a plinth and picture boards on anchor materials 2000-2003; 0xB101 the
// blank trophy (a plain cup about 13.5 units high standing on its origin), 0xB104 the three pictures (2001-2003) the
// hub puts on a group's boards.
void CareerGroups(std::vector<PartSpec>& parts) {
  const sU32 groups[15] = {0xB001, 0xB002, 0xB003, 0xB004, 0xB011, 0xB012, 0xB013, 0xB014,
                           0xB021, 0xB022, 0xB023, 0xB024, 0xB025, 0xB026, 0xB027};
  const sU32 hues[4] = {0x3E86D0, 0xF0A040, 0x60C080, 0xC06080};
  for (int g = 0; g < 15; g++) {
    float x = -14.0f + 2.0f * float(g);
    Shape plinth;
    plinth.Box(x, -0.5f, -4.0f, 1.6f, 1.0f, 1.6f, 0.0f, Rgb(0x2A5CA0), Rgb(0x6FB8F2));
    parts.push_back({groups[g], plinth, ColourMaterial(false)});
    for (int k = 0; k < 2; k++) {
      Shape board;
      float y0 = 0.2f + 1.1f * float(k);
      float a[3] = {x - 0.7f, y0, -4.0f}, b[3] = {x + 0.7f, y0, -4.0f}, c[3] = {x + 0.7f, y0 + 1.0f, -4.0f},
            d[3] = {x - 0.7f, y0 + 1.0f, -4.0f};
      board.Quad(a, b, c, d, 0xFFFFFFFF);
      sU32 id = 2000 + sU32((g + k) % 4);
      parts.push_back({groups[g], board, PictureMaterial(id, hues[id - 2000], g)});
    }
  }
  Shape trophy;
  std::vector<std::pair<float, float>> cup = {{0.0f, -10.0f}, {6.0f, -10.0f}, {6.0f, -8.6f}, {4.6f, -8.0f},
                                              {1.3f, -7.0f},  {1.0f, -3.2f},  {2.2f, -1.6f}, {5.6f, 0.8f},
                                              {7.0f, 4.6f},   {7.5f, 8.8f},   {6.9f, 9.3f},  {6.2f, 8.4f},
                                              {0.0f, 7.6f}};
  for (auto& [r, y] : cup) r *= 0.65f, y = y * 0.7f + 5.0f;  // about 13.5 units high, its foot just below the origin
  trophy.Lathe(cup, 32, Rgb(0xA9B0BB));
  parts.push_back({0xB101, trophy, ColourMaterial(false)});
  for (sU32 id = 2001; id <= 2003; id++) {
    Shape swatch;
    float x = 16.0f + 1.6f * float(id - 2001);
    float a[3] = {x, 0, -4}, b[3] = {x + 1.4f, 0, -4}, c[3] = {x + 1.4f, 1, -4}, d[3] = {x, 1, -4};
    swatch.Quad(a, b, c, d, 0xFFFFFFFF);
    parts.push_back({0xB104, swatch, PictureMaterial(id, hues[id - 2000], int(id))});
  }
}

}  // namespace

Bytes MenuSceneFile() {
  ObjectBroker broker;
  std::vector<PartSpec> specs;
  BoxRing(specs);
  Stage(specs);
  CareerGroups(specs);

  std::vector<sPart> parts;
  std::vector<sPartBox> boxes;
  for (const PartSpec& spec : specs) {
    const Shape& s = spec.shape;
    if (s.corners.size() > 65535) throw DataError("menu scene: a part with too many corners");
    sGeometry* g = new sGeometry;
    g->Alloc(sInt(s.corners.size()), sInt(s.index.size()), kLitMeshFormat);
    sU32* w = static_cast<sU32*>(g->Verts);
    sPartBox box = EmptyBox();
    for (const Corner& c : s.corners) PutLitVertex(w, c.p, c.n, c.colour, c.uv[0], c.uv[1], box);
    for (size_t i = 0; i < s.index.size(); i++) g->Indices[i] = s.index[i];
    AddPart(parts, boxes, g, spec.material, spec.id, box);
  }
  sPartTable* table = NewPartTable(boxes, parts, 0x80000003);
  for (PartSpec& spec : specs) spec.material->Release();
  return SaveObjectFileAndRelease(table);
}

void MenuScene(DataSet& ds) { ds.Add(Pack::Main, "gfx/menu/menuobjects_pch.fin", MenuSceneFile()); }

}  // namespace larkdata
