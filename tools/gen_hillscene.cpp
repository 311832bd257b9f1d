// The hills' scene models: the ground of the hill and its surroundings, the in-run, the K and hill-size
// lines, the judges' tower, stands, fences, floodlight masts at night and the sky (part 37009).
#include <cmath>
#include <cstring>
#include <vector>

#include "base/_bitmap.hpp"
#include "base/_effect.hpp"
#include "base/render/geometry.hpp"
#include "base/render/material.hpp"
#include "tools/gen_hills.hpp"
#include "tools/objfile.hpp"

namespace larkdata {
namespace {

constexpr sU32 kSkyId = 37009;
constexpr sU32 kFormat = 0x1000106;  // triangles; position, normal, colour, one coordinate pair

struct Vtx {
  float x, y, z, nx, ny, nz;
  sU32 c;
  float u, v;
};

struct Mesh {
  std::vector<Vtx> v;
  std::vector<sU16> i;
  void Quad(const Vtx& a, const Vtx& b, const Vtx& c, const Vtx& d) {
    sU16 n = sU16(v.size());
    v.insert(v.end(), {a, b, c, d});
    i.insert(i.end(), {n, sU16(n + 1), sU16(n + 2), n, sU16(n + 2), sU16(n + 3)});
  }
  // An axis-aligned box from its lower corner and size, six lit faces.
  void Box(float x, float y, float z, float sx, float sy, float sz, sU32 c) {
    const float X = x + sx, Y = y + sy, Z = z + sz;
    Quad({x, Y, z, 0, 1, 0, c, 0, 0}, {X, Y, z, 0, 1, 0, c, 1, 0}, {X, Y, Z, 0, 1, 0, c, 1, 1}, {x, Y, Z, 0, 1, 0, c, 0, 1});
    Quad({x, y, z, 0, 0, -1, c, 0, 0}, {x, Y, z, 0, 0, -1, c, 0, 1}, {X, Y, z, 0, 0, -1, c, 1, 1}, {X, y, z, 0, 0, -1, c, 1, 0});
    Quad({X, y, Z, 0, 0, 1, c, 0, 0}, {X, Y, Z, 0, 0, 1, c, 0, 1}, {x, Y, Z, 0, 0, 1, c, 1, 1}, {x, y, Z, 0, 0, 1, c, 1, 0});
    Quad({x, y, Z, -1, 0, 0, c, 0, 0}, {x, Y, Z, -1, 0, 0, c, 0, 1}, {x, Y, z, -1, 0, 0, c, 1, 1}, {x, y, z, -1, 0, 0, c, 1, 0});
    Quad({X, y, z, 1, 0, 0, c, 0, 0}, {X, Y, z, 1, 0, 0, c, 0, 1}, {X, Y, Z, 1, 0, 0, c, 1, 1}, {X, y, Z, 1, 0, 0, c, 1, 0});
  }
};

sU32 Argb(float r, float g, float b) {
  auto c = [](float f) { return sU32(std::lround((f < 0 ? 0 : f > 1 ? 1 : f) * 255)); };
  return 0xFF000000u | c(r) << 16 | c(g) << 8 | c(b);
}

// Snow with faint grain, or grass in summer; the landing area gets mats (lighter stripes) in summer.
sBitmap* GroundTexture(bool summer) {
  sBitmap* b = new sBitmap;
  const int n = 128;
  b->Create(sBF_ARGB8888, n, n, 8);
  for (int y = 0; y < n; y++) {
    sU32* row = reinterpret_cast<sU32*>(b->Pixels + size_t(y) * size_t(b->Pitch));
    for (int x = 0; x < n; x++) {
      unsigned h = unsigned(x) * 73856093u ^ unsigned(y) * 19349663u;
      h ^= h >> 13, h *= 0x5bd1e995u, h ^= h >> 15;
      float g = float(h % 1000) / 1000.0f;
      float wave = 0.5f + 0.5f * std::sin(float(x) * 0.19f + float(y) * 0.07f);
      if (summer)
        row[x] = Argb(0.28f + 0.08f * g, 0.5f + 0.12f * g + 0.05f * wave, 0.2f + 0.05f * g);
      else
        row[x] = Argb(0.9f + 0.06f * g, 0.93f + 0.05f * g, 0.97f + 0.03f * g - 0.02f * wave);
    }
  }
  b->BuildMips();
  return b;
}

sBitmap* SkyTexture(HillSetting s) {
  sBitmap* b = new sBitmap;
  b->Create(sBF_ARGB8888, 4, 64, 1);
  for (int y = 0; y < 64; y++) {
    float t = float(y) / 63.0f;  // 0 zenith, 1 horizon
    sU32 c = s == HillSetting::Night ? Argb(0.01f + 0.05f * t, 0.02f + 0.06f * t, 0.06f + 0.12f * t)
                                     : Argb(0.25f + 0.55f * t, 0.45f + 0.42f * t, 0.85f + 0.12f * t);
    sU32* row = reinterpret_cast<sU32*>(b->Pixels + size_t(y) * size_t(b->Pitch));
    for (int x = 0; x < 4; x++) row[x] = c;
  }
  return b;
}

}  // namespace

Bytes HillScene(const HillSpec& h) {
  ObjectBroker broker;
  const HillShape s = MakeHillShape(h);
  const bool night = h.setting == HillSetting::Night, summer = h.setting == HillSetting::Summer;
  const float dim = night ? 0.8f : 1.0f;

  std::vector<Mesh> meshes(4);  // 0 ground (textured), 1 buildings, 2 lines and fences, 3 sky
  Mesh& ground = meshes[0];
  // Ground: rows across the profile; the hill's surface, a bank on each side, the slope around it.
  const float outer = 90.0f;
  for (size_t r = 0; r + 1 < s.profile.size(); r++) {
    const HillPoint &a = s.profile[r], &b = s.profile[r + 1];
    for (int side = -1; side <= 1; side += 2) {
      auto row = [&](const HillPoint& p, float& z0, float& y0, float& z1, float& y1, int band) {
        float bank = p.x < 0 ? 4.0f : 0.6f;  // the in-run stands above the slope
        if (band == 0) z0 = 0, y0 = p.y, z1 = p.z, y1 = p.y;
        else if (band == 1) z0 = p.z, y0 = p.y, z1 = p.z + 6, y1 = p.y - bank;
        else z0 = p.z + 6, y0 = p.y - bank, z1 = p.z + outer, y1 = p.y - bank + (p.x < 0 ? -10 : 12);
      };
      for (int band = 0; band < 3; band++) {
        float az0, ay0, az1, ay1, bz0, by0, bz1, by1;
        row(a, az0, ay0, az1, ay1, band);
        row(b, bz0, by0, bz1, by1, band);
        float dx = b.x - a.x, dy = b.y - a.y, len = std::sqrt(dx * dx + dy * dy);
        float nx = dy / len * -1, ny = dx / len;
        // steeper ground a little darker, so that the slope's shape reads
        float shade = dim * (0.62f + 0.38f * (ny < 0 ? -ny : ny) * (ny < 0 ? -ny : ny));
        sU32 c = band == 0 ? Argb(shade, shade, shade) : Argb(0.85f * shade, 0.88f * shade, 0.95f * shade);
        if (band == 0 && a.x < 0 && summer) c = Argb(0.75f, 0.75f, 0.78f);  // in-run track in summer
        float sc = 1.0f / 8;
        Vtx p0{a.x, ay0, side * az0, nx, ny, 0, c, a.x * sc, az0 * sc};
        Vtx p1{a.x, ay1, side * az1, nx, ny, 0, c, a.x * sc, az1 * sc};
        Vtx p2{b.x, by1, side * bz1, nx, ny, 0, c, b.x * sc, bz1 * sc};
        Vtx p3{b.x, by0, side * bz0, nx, ny, 0, c, b.x * sc, bz0 * sc};
        if (side > 0) ground.Quad(p0, p3, p2, p1);
        else ground.Quad(p0, p1, p2, p3);
      }
    }
  }
  // K line (red) and hill-size line (blue) across the landing slope, just above it.
  Mesh& lines = meshes[2];
  const float hs = std::max(h.size, h.k * 1.05f);
  for (auto [d, c] : {std::pair{h.k, Argb(0.85f, 0.1f, 0.1f)}, std::pair{hs, Argb(0.1f, 0.3f, 0.9f)}}) {
    HillPoint p = s.At(d), q = s.At(d + 0.6f);
    float w = 8 + 0.09f * d;
    lines.Quad({p.x, p.y + 0.05f, -w, 0, 1, 0, c, 0, 0}, {p.x, p.y + 0.05f, w, 0, 1, 0, c, 1, 0},
               {q.x, q.y + 0.05f, w, 0, 1, 0, c, 1, 1}, {q.x, q.y + 0.05f, -w, 0, 1, 0, c, 0, 1});
  }
  // Fences along the landing slope and the outrun, in alternating banner colours.
  for (size_t r = s.profile.size() / 3; r + 1 < s.profile.size(); r++) {
    const HillPoint &a = s.profile[r], &b = s.profile[r + 1];
    if (a.x < 5) continue;
    sU32 c = (r / 3) % 2 ? Argb(0.1f * dim, 0.25f * dim, 0.7f * dim) : Argb(0.85f * dim, 0.85f * dim, 0.9f * dim);
    for (int side = -1; side <= 1; side += 2) {
      float z = side * (a.z + 1.0f), zb = side * (b.z + 1.0f);
      lines.Quad({a.x, a.y, z, 0, 0, -float(side), c, 0, 0}, {a.x, a.y + 1.2f, z, 0, 0, -float(side), c, 0, 1},
                 {b.x, b.y + 1.2f, zb, 0, 0, -float(side), c, 1, 1}, {b.x, b.y, zb, 0, 0, -float(side), c, 1, 0});
      lines.Quad({b.x, b.y, zb, 0, 0, float(side), c, 0, 0}, {b.x, b.y + 1.2f, zb, 0, 0, float(side), c, 0, 1},
                 {a.x, a.y + 1.2f, z, 0, 0, float(side), c, 1, 1}, {a.x, a.y, z, 0, 0, float(side), c, 1, 0});
    }
  }
  // In-run rails, the judges' tower beside the K point, stands by the outrun, the start hut.
  Mesh& build = meshes[1];
  for (size_t r = 0; r + 1 < s.profile.size() && s.profile[r + 1].x <= 0; r++) {
    const HillPoint &a = s.profile[r], &b = s.profile[r + 1];
    for (int side = -1; side <= 1; side += 2) {
      sU32 c = Argb(0.55f * dim, 0.58f * dim, 0.62f * dim);
      float z = side * 1.6f;
      build.Quad({a.x, a.y, z, 0, 0, -float(side), c, 0, 0}, {a.x, a.y + 0.9f, z, 0, 0, -float(side), c, 0, 1},
                 {b.x, b.y + 0.9f, z, 0, 0, -float(side), c, 1, 1}, {b.x, b.y, z, 0, 0, -float(side), c, 1, 0});
      build.Quad({b.x, b.y, z, 0, 0, float(side), c, 0, 0}, {b.x, b.y + 0.9f, z, 0, 0, float(side), c, 0, 1},
                 {a.x, a.y + 0.9f, z, 0, 0, float(side), c, 1, 1}, {a.x, a.y, z, 0, 0, float(side), c, 1, 0});
    }
    if (r % 6 == 0) build.Box(a.x - 0.4f, a.y - 14, -1.8f, 0.8f, 14, 3.6f, Argb(0.45f * dim, 0.45f * dim, 0.48f * dim));
  }
  const HillPoint kp = s.At(h.k), top = s.profile[0], out = s.profile[s.profile.size() - 12];
  const float towerZ = -(kp.z + 14);
  build.Box(kp.x - 14, kp.y - 6, towerZ - 8, 10, 20, 8, Argb(0.7f * dim, 0.68f * dim, 0.62f * dim));
  build.Box(kp.x - 14.5f, kp.y + 12, towerZ - 8.5f, 11, 4, 9, Argb(0.25f * dim, 0.35f * dim, 0.45f * dim));
  build.Box(top.x - 6, top.y - 1, -4, 6, 5, 8, Argb(0.6f * dim, 0.3f * dim, 0.2f * dim));
  for (int side = -1; side <= 1; side += 2)
    for (int step = 0; step < 5; step++) {
      float z = side > 0 ? out.z + 6 + 2.0f * step : -(out.z + 6 + 2.0f * step) - 2.0f;
      build.Box(out.x - 45, out.y, z, 50, 0.6f + 0.8f * step, 2.0f, Argb(0.5f * dim, 0.52f * dim, 0.58f * dim));
    }
  if (night) {  // floodlight masts along the landing hill, heads lit
    for (float d = 0.2f * h.k; d < hs + 40; d += 0.25f * h.k) {
      HillPoint p = s.At(d);
      for (int side = -1; side <= 1; side += 2) {
        float z = side * (p.z + 10);
        build.Box(p.x - 0.3f, p.y, z - 0.3f, 0.6f, 22, 0.6f, Argb(0.3f, 0.3f, 0.32f));
        lines.Box(p.x - 1.2f, p.y + 22, z - 1.2f, 2.4f, 1.2f, 2.4f, Argb(1, 0.97f, 0.85f));
      }
    }
  }
  // Sky: a dome around the hill, unlit.
  Mesh& sky = meshes[3];
  {
    const float cx = (top.x + out.x) / 2, cy = out.y, r = 1400;
    const int segs = 24;
    for (int j = 0; j < segs; j++) {
      float a0 = 2 * 3.14159265f * float(j) / segs, a1 = 2 * 3.14159265f * float(j + 1) / segs;
      for (int ring = 0; ring < 4; ring++) {
        float e0 = 2.1f * float(ring) / 4 - 0.55f, e1 = 2.1f * float(ring + 1) / 4 - 0.55f;
        auto at = [&](float a, float e) {
          float v = 1 - (e + 0.15f) / 1.72f; v = v > 1 ? 1 : v;
          return Vtx{cx + r * std::cos(e) * std::cos(a), cy + r * std::sin(e), r * std::cos(e) * std::sin(a), 0, 1, 0,
                     0xFFFFFFFF, 0.5f, v < 0.02f ? 0.02f : v};
        };
        sky.Quad(at(a0, e0), at(a0, e1), at(a1, e1), at(a1, e0));
      }
    }
  }

  sBitmap* groundTex = GroundTexture(summer);
  sBitmap* skyTex = SkyTexture(h.setting);
  GSMultiMtrl* mats[4] = {MakeTexturedMaterial(groundTex), new GSMultiMtrl, new GSMultiMtrl, MakeTexturedMaterial(skyTex)};
  groundTex->Release();
  skyTex->Release();
  mats[0]->Mode = 3;
  mats[0]->Flags = sMF_LIGHT | sMF_NOCULL;
  mats[0]->TexWord[0] = sMTW_BILINEAR | sMTW_MIPLINEAR;
  mats[1]->Mode = 0;
  mats[1]->Flags = sMF_LIGHT | sMF_NOCULL;
  mats[2]->Mode = 0;
  mats[2]->Flags = sMF_NOCULL;
  mats[3]->Mode = 3;
  mats[3]->Flags = sMF_NOCULL;
  mats[3]->TexWord[0] = sMTW_BILINEAR;
  const sU32 ids[4] = {0x100, 0x200, 0x300, kSkyId};

  std::vector<sPart> parts;
  std::vector<sPartBox> boxes;
  for (size_t m = 0; m < meshes.size(); m++) {
    const Mesh& mesh = meshes[m];
    if (mesh.v.empty()) continue;
    if (mesh.v.size() > 65535) throw DataError("hill scene: a part with too many vertices");
    sGeometry* g = new sGeometry;
    g->Alloc(sInt(mesh.v.size()), sInt(mesh.i.size()), kFormat);
    sU32* w = static_cast<sU32*>(g->Verts);
    sPartBox box{{1e9f, 1e9f, 1e9f, 0}, {-1e9f, -1e9f, -1e9f, 0}};
    for (const Vtx& t : mesh.v) {
      const float f[6] = {t.x, t.y, t.z, t.nx, t.ny, t.nz};
      for (float x : f) std::memcpy(w++, &x, 4);
      *w++ = t.c;
      std::memcpy(w++, &t.u, 4);
      std::memcpy(w++, &t.v, 4);
      const float p[3] = {t.x, t.y, t.z};
      for (int k = 0; k < 3; k++) box.Min[k] = std::fmin(box.Min[k], p[k]), box.Max[k] = std::fmax(box.Max[k], p[k]);
    }
    for (size_t i = 0; i < mesh.i.size(); i++) g->Indices[i] = mesh.i[i];
    sPart part;
    part.Box = sInt(boxes.size());
    part.Material = mats[m];
    part.Geometry = g;
    part.Id = ids[m];
    parts.push_back(part);
    boxes.push_back(box);
  }
  sMatrix identity;
  identity.Identity();
  sPartTable* t = new sPartTable;
  t->SetContents(sInt(boxes.size()), boxes.data(), 1, &identity, sInt(parts.size()), parts.data());
  for (sPart& p : parts) p.Geometry->Release();
  t->LightSel = 0x80000001;  // light preset 1, the session's scene lights
  for (GSMultiMtrl* m : mats) m->Release();
  Bytes file;
  try {
    file = SaveObjectFile(t);
  } catch (...) {
    t->Release();
    throw;
  }
  t->Release();
  return file;
}

}  // namespace larkdata
