// The effect manager's files of the free data set: its two sprite sheets (glows, flares, smoke, sparks, a
// snow flake, clouds; the render-to-texture sheet), the crowd figure with its eight looks and the crowd's
// animation script, each in its winter and "_sommer" form.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "base/_bitmap.hpp"
#include "base/_effect.hpp"
#include "base/render/geometry.hpp"
#include "base/render/material.hpp"
#include "tools/dataset.hpp"
#include "tools/gen_figure.hpp"
#include "tools/objfile.hpp"

namespace larkdata {
namespace {

constexpr float kPi = 3.14159265f;

// Clamps each channel before scaling, so the drawing code may overshoot: 1.2 becomes 255 and
// cannot spill into the neighbouring channel.
sU32 Argb(float a, float r, float g, float b) {
  auto c = [](float v) { return sU32(std::lround(std::fmin(std::fmax(v, 0.0f), 1.0f) * 255.0f)); };
  return c(a) << 24 | c(r) << 16 | c(g) << 8 | c(b);
}

enum class Look { Glow, Flare, Smoke, Spark, Flake, Cloud, Ring, Plain };

// A sprite picture of n x n pixels drawn from a shape and a colour.
sBitmap* Picture(Look look, int n, float r, float g, float b, unsigned seed) {
  // The caller owns the reference made here; both sprite sheet functions release it after writing
  // the sheet.
  sBitmap* bmp = new sBitmap;
  bmp->Create(sBF_ARGB8888, n, n, 1);
  for (int y = 0; y < n; y++) {
    sU32* row = reinterpret_cast<sU32*>(bmp->Pixels + size_t(y) * size_t(bmp->Pitch));
    for (int x = 0; x < n; x++) {
      // Maps pixel centres to -1..1 on both axes. With n = 64 the first and last centres are
      // -0.984 and 0.984, so the shapes are symmetrical and d is never exactly 0.
      const float u = (float(x) + 0.5f) / float(n) * 2.0f - 1.0f, v = (float(y) + 0.5f) / float(n) * 2.0f - 1.0f;
      const float d = std::sqrt(u * u + v * v), ang = std::atan2(v, u);
      float a = 0.0f;
      switch (look) {
        // Squaring the falloff concentrates the light: halfway to the edge the alpha is 0.25.
        case Look::Glow: a = std::pow(std::fmax(0.0f, 1.0f - d), 2.0f); break;
        // The cosine of three times the angle peaks every 60 degrees in absolute value, giving six
        // rays; between them half of the radial glow remains.
        case Look::Flare: a = std::fmax(0.0f, 1.0f - d) * (0.5f + 0.5f * std::pow(std::fabs(std::cos(ang * 3.0f)), 8.0f)); break;
        case Look::Smoke: {
          // The waves keep w between 0.25 and 0.75, so the factor 1.4 reaches 1.05 at most and
          // Argb clamps it. The seed shifts the pattern, so smoke entries with different indices
          // look different.
          const float w = 0.5f + 0.25f * std::sin(u * 7.0f + float(seed)) * std::cos(v * 5.0f - float(seed));
          a = std::fmax(0.0f, 1.0f - d) * w * 1.4f;
          break;
        }
        // The smaller of |u| and |v| is 0 on the axes, which leaves an upright cross. Its arms
        // fade out sideways at 0.25 and lengthwise at distance 1.
        case Look::Spark: a = std::fmax(0.0f, 1.0f - 4.0f * std::fmin(std::fabs(u), std::fabs(v))) * std::fmax(0.0f, 1.0f - d); break;
        case Look::Flake: {
          // A higher power than the flare's makes the six arms thin; a solid core of radius one
          // third joins them.
          const float arms = std::pow(std::fabs(std::cos(ang * 3.0f)), 20.0f);
          a = std::fmax(std::fmax(0.0f, 1.0f - 3.0f * d), arms * std::fmax(0.0f, 1.0f - d));
          break;
        }
        case Look::Cloud: {
          // The cloud is the union of five discs of radius 0.55. Their centres lie within 0.45
          // horizontally and 0.25 vertically, so no disc passes the picture's edge. The seed moves
          // them only sideways.
          float m = 0.0f;
          for (int k = 0; k < 5; k++) {
            const float cx = 0.45f * std::cos(float(k) * 1.3f + float(seed)), cy = 0.25f * std::sin(float(k) * 2.1f);
            const float dd = std::sqrt((u - cx) * (u - cx) + (v - cy) * (v - cy));
            m = std::fmax(m, 1.0f - dd / 0.55f);
          }
          a = std::fmax(0.0f, m);
          break;
        }
        // Full at distance 0.7 and gone 1/6 to either side, so the band runs from about 0.53 to
        // 0.87.
        case Look::Ring: a = std::fmax(0.0f, 1.0f - std::fabs(d - 0.7f) * 6.0f); break;
        case Look::Plain: a = 1.0f; break;
      }
      // Clouds darken from about 1.0 in the first row to 0.8 in the last.
      const float shade = look == Look::Cloud ? 0.8f + 0.2f * (1.0f - v) * 0.5f : 1.0f;
      row[x] = Argb(a, r * shade, g * shade, b * shade);
    }
  }
  return bmp;
}


// ---- the static part table: tree meshes ----

struct TreeVertex {
  float x, y, z, nx, ny, nz;
  sU32 colour;
  float u, v;
};

// A spruce of variant k (0-3) for snow kind 0 (bare), 1 (snowy) or 2 (heavy snow): a trunk and stacked
// cones, about 10 units tall, in vertex colours over a needle texture.
void Spruce(int kind, int variant, bool summer, std::vector<TreeVertex>& v, std::vector<sU16>& idx) {
  const int segs = 12;
  const float height = 9.0f + 0.6f * float(variant);
  // The product modulo 4 shuffles the widths against the heights: variants 0 to 3 get 3.2, 4.25,
  // 3.9 and 3.55, so the tallest tree is not the widest.
  const float width = 3.2f + 0.35f * float((variant * 3) % 4);
  auto ring = [&](float y, float r, float yTip, sU32 colour, float vv) {
    const sU16 first = sU16(v.size());
    // One vertex more than there are segments: the last repeats the first position with u = 1, so
    // the texture closes without running backwards over the final segment.
    for (int j = 0; j <= segs; j++) {
      const float a = 2.0f * kPi * float(j) / float(segs) + 0.3f * float(variant);
      const float c = std::cos(a), s = std::sin(a);
      // The normal points outwards and tilts up with the cone's slope. The floor of 0.1 avoids
      // dividing by zero in the tip ring, where y equals yTip; its radius of 0 then gives a level
      // normal.
      const float slope = r / std::fmax(yTip - y, 0.1f);
      const float nl = std::sqrt(1.0f + slope * slope);
      v.push_back({r * c, y, r * s, c / nl, slope / nl, s / nl, colour, float(j) / float(segs), vv});
    }
    return first;
  };
  auto cone = [&](float y0, float y1, float r, sU32 bottom, sU32 top) {
    const sU16 a = ring(y0, r, y1, bottom, 1.0f);
    // The tip is a full ring of coincident vertices, so each side keeps its own normal and u. The
    // second triangle of each segment therefore has no area here, though it does in the trunk.
    const sU16 b = ring(y1, 0.0f, y1, top, 0.0f);
    for (int j = 0; j < segs; j++) {
      idx.insert(idx.end(), {sU16(a + j), sU16(b + j), sU16(a + j + 1)});
      idx.insert(idx.end(), {sU16(a + j + 1), sU16(b + j), sU16(b + j + 1)});
    }
  };
  // Trunk.
  {
    // The height 3.0 passed as the tip only tilts the normals. The trunk ends uncapped at 2.0,
    // hidden inside the lowest cone, which starts at 1.4.
    const sU16 a = ring(0.0f, 0.28f, 3.0f, 0xFF5A3E28, 1.0f);
    const sU16 b = ring(2.0f, 0.22f, 3.0f, 0xFF6A4A30, 0.0f);
    for (int j = 0; j < segs; j++) {
      idx.insert(idx.end(), {sU16(a + j), sU16(b + j), sU16(a + j + 1)});
      idx.insert(idx.end(), {sU16(a + j + 1), sU16(b + j), sU16(b + j + 1)});
    }
  }
  const sU32 green = summer ? 0xFF2E6A2A : 0xFF24502C;
  const sU32 dark = summer ? 0xFF1E4A1C : 0xFF18381E;
  // This colour goes only to the tip ring, so every cone blends from the dark green of its rim to
  // snow, or to plain green for kind 0.
  const sU32 snow = kind == 0 ? green : (kind == 1 ? 0xFFB8C8C8 : 0xFFE8F0F4);
  const int tiers = 4 + variant % 2;
  for (int t = 0; t < tiers; t++) {
    const float f = float(t) / float(tiers);
    // Each tier starts below the tip of the one before, leaving no gap. For variant 0 the first
    // spans 1.4 to 4.82 and the second 2.9 to about 5.89.
    const float y0 = 1.4f + f * (height - 3.0f), y1 = y0 + (height - 1.4f) * 0.45f * (1.0f - 0.5f * f);
    cone(y0, y1 > height ? height : y1, width * (1.0f - 0.75f * f), dark, snow);
  }
}

sBitmap* NeedleTexture() {
  sBitmap* b = new sBitmap;
  const int n = 64;
  b->Create(sBF_ARGB8888, n, n, 16);
  for (int y = 0; y < n; y++) {
    sU32* row = reinterpret_cast<sU32*>(b->Pixels + size_t(y) * size_t(b->Pitch));
    for (int x = 0; x < n; x++) {
      // Hashing the coordinates gives the same noise in every run. It adds up to 0.2 to a streak
      // of 0.5 to 1.0, and Argb clamps the excess. The result is grey, so the hue comes from the
      // vertex colours.
      const unsigned h = unsigned(x) * 73856093u ^ unsigned(y) * 19349663u;
      const float streak = 0.75f + 0.25f * std::sin(float(x) * 1.7f + float(y) * 0.4f) + float(h % 17) / 80.0f;
      row[x] = Argb(1.0f, streak, streak, streak);
    }
  }
  // The smaller levels derive from the full-size picture, so this must follow the pixel loop.
  b->BuildMips();
  return b;
}

}  // namespace

Bytes FxStaticTable(bool summer) {
  ObjectBroker broker;
  sBitmap* tex = NeedleTexture();
  GSMultiMtrl* mat = MakeTexturedMaterial(tex);
  tex->Release();
  mat->Mode = 3;
  mat->TexWord[0] = 0x300;
  std::vector<sPart> parts;
  std::vector<sPartBox> boxes;
  for (int kind = 0; kind < 3; kind++)
    for (int variant = 0; variant < 4; variant++) {
      std::vector<TreeVertex> v;
      std::vector<sU16> idx;
      Spruce(kind, variant, summer, v, idx);
      sGeometry* g = new sGeometry;
      // The sizes are known only once Spruce has filled the vectors. A four-tier tree has 130
      // vertices and 360 indices, well within 16-bit indices.
      g->Alloc(sInt(v.size()), sInt(idx.size()), kLitMeshFormat);
      sU32* w = static_cast<sU32*>(g->Verts);
      sPartBox box = EmptyBox();
      for (const TreeVertex& t : v) {
        const float p[3] = {t.x, t.y, t.z}, n[3] = {t.nx, t.ny, t.nz};
        PutLitVertex(w, p, n, t.colour, t.u, t.v, box);
      }
      for (size_t i = 0; i < idx.size(); i++) g->Indices[i] = idx[i];
      // The id encodes the tree: kind 2, variant 3 gives 0xF0123. Steps of 16 keep the kinds apart
      // while there are at most 16 variants.
      AddPart(parts, boxes, g, mat, 0xF0100 + 16 * sU32(kind) + sU32(variant), box);
    }
  sPartTable* t = NewPartTable(boxes, parts, 0x80000001);
  // All twelve trees share this material, so the local reference is kept until the table is built.
  mat->Release();
  return SaveObjectFileAndRelease(t);
}

Bytes FxSpriteSheet(bool summer) {
  ObjectBroker broker;  // the pictures are objects too
  // Material 13 is the snow flake of the snow cloud; the others are the game's glows, flares and smoke.
  struct Entry {
    Look look;
    float r, g, b;
  };
  // Affects only the two clouds: in summer red and green drop by a tenth while blue stays, giving
  // a cooler tone.
  const float tint = summer ? 0.9f : 1.0f;
  const Entry entries[16] = {
      {Look::Glow, 1, 1, 0.9f},     {Look::Flare, 1, 0.95f, 0.8f}, {Look::Glow, 1, 0.8f, 0.5f},
      {Look::Smoke, 0.9f, 0.9f, 0.9f}, {Look::Smoke, 0.8f, 0.8f, 0.85f}, {Look::Smoke, 0.95f, 0.95f, 1},
      {Look::Smoke, 0.7f, 0.7f, 0.7f}, {Look::Ring, 1, 1, 1},        {Look::Glow, 0.9f, 0.9f, 1},
      {Look::Spark, 1, 0.9f, 0.6f},  {Look::Spark, 0.6f, 0.8f, 1},   {Look::Flare, 0.8f, 0.9f, 1},
      {Look::Glow, 1, 0.6f, 0.3f},   {Look::Flake, 1, 1, 1},         {Look::Cloud, tint, tint, 1},
      {Look::Cloud, 0.85f * tint, 0.85f * tint, 0.95f}};
  std::vector<SpritePicture> pics;
  // The position in entries is both the material number and the picture's seed, so reordering the
  // list changes which effect uses a picture and how its smoke or cloud looks.
  for (int i = 0; i < 16; i++) {
    const Entry& e = entries[i];
    SpritePicture p;
    p.bitmap = Picture(e.look, e.look == Look::Cloud ? 128 : 64, e.r, e.g, e.b, unsigned(i));
    pics.push_back(p);
  }
  Bytes file = WriteSpriteSheet(pics, 4096);
  for (SpritePicture& p : pics) p.bitmap->Release();
  return file;
}

// Takes no season: FxFiles stores the same sheet under both names. None of its shapes reads the
// seed.
Bytes FxSpriteSheetRTT() {
  ObjectBroker broker;
  std::vector<SpritePicture> pics;
  const Look looks[4] = {Look::Glow, Look::Plain, Look::Glow, Look::Ring};
  for (int i = 0; i < 4; i++) {
    SpritePicture p;
    p.bitmap = Picture(looks[i], 32, 1, 1, 1, unsigned(i));
    pics.push_back(p);
  }
  Bytes file = WriteSpriteSheet(pics, 1024);
  for (SpritePicture& p : pics) p.bitmap->Release();
  return file;
}

// The spectator: the jumper's skeleton in eight looks (parts 0x1301-0x1308: a body and a head each) and
// sequences of class 0xA000: standing, cheering with both arms, waving with one.
FigureSpec CrowdFigure(bool summer) {
  const FigureSpec jumper = JumperFigure();
  FigureSpec s;
  // Sharing the jumper's bones is what makes the jumper_bone indices in pose valid here.
  s.bones = jumper.bones;
  s.animatedRotations = jumper.animatedRotations;
  s.lightSelection = 0x80000000;
  const sU32 coats[8] = {0xFFB02020, 0xFF2040A0, 0xFF208040, 0xFFD0A020, 0xFF602080, 0xFF303030, 0xFFD06020, 0xFF20A0B0};
  for (int i = 0; i < 8; i++) {
    // Setting bits lifts dark channels without carrying into the next: 0xFFB02020 becomes
    // 0xFFB03030, while 0xFF303030 stays as it is.
    const sU32 c = summer ? (coats[i] | 0x00303030) : coats[i];
    s.materials.push_back({0, FigureTexture::Suit, c, 0xFFE0E0E0, 64});
  }
  // Must follow the eight coats, as every head refers to this material by index 8.
  s.materials.push_back({0, FigureTexture::Face, 0xFFE8B896, 0xFF6A4A30, 64});
  for (sU32 i = 0; i < 8; i++) {
    s.parts.push_back({0x1301 + i, FigureShape::CrowdBody, sInt(i)});
    s.parts.push_back({0x1301 + i, FigureShape::Head, 8});
  }
  const size_t bones = s.bones.size();
  // Every bone starts at zero and only shoulders and elbows turn. An arm's base index plus the
  // joint's offset selects the bone, and the third shoulder angle changes sign between the sides
  // to mirror the arms.
  auto pose = [&](float left, float right, float bend) {
    FigurePose p;
    p.angles.assign(bones, {0, 0, 0});
    p.angles[size_t(sInt(jumper_bone::LeftArm) + jumper_bone::Shoulder)] = {-left, 0, -0.2f * left};
    p.angles[size_t(sInt(jumper_bone::RightArm) + jumper_bone::Shoulder)] = {-right, 0, 0.2f * right};
    p.angles[size_t(sInt(jumper_bone::LeftArm) + jumper_bone::Elbow)][0] = -bend;
    p.angles[size_t(sInt(jumper_bone::RightArm) + jumper_bone::Elbow)][0] = -bend;
    return p;
  };
  auto clip = [&](sInt id, sInt frames, const FigurePose& a, const FigurePose& b, sInt weight) {
    FigureClip c;
    c.id = id;
    c.frames = frames;
    // The first and last keys are the same pose, so the clip can repeat without a jump. The frame
    // counts used below are even, which puts the middle key exactly halfway.
    c.keys = {{0, a}, {frames / 2, b}, {frames, a}};
    c.weight = weight;
    return c;
  };
  const FigurePose rest = pose(0.1f, 0.1f, 0.3f);
  // The weights of the four clips add up to 100, with standing the highest at 40.
  s.clips.push_back(clip(0xA000, 40, rest, pose(0.2f, 0.15f, 0.4f), 40));
  s.clips.push_back(clip(0xA001, 20, pose(2.6f, 2.6f, 0.2f), pose(2.9f, 2.9f, 0.5f), 30));
  s.clips.push_back(clip(0xA002, 24, pose(0.1f, 2.7f, 0.6f), pose(0.1f, 2.9f, 1.2f), 20));
  // Both arms are only half raised (1.2 against 2.6 when cheering), with the elbows bent more than
  // in the other clips.
  s.clips.push_back(clip(0xA003, 16, pose(1.2f, 1.2f, 1.8f), pose(1.4f, 1.4f, 2.0f), 10));
  return s;
}

void FxFiles(DataSet& ds) {
  for (bool summer : {false, true}) {
    const std::string tail = summer ? "_sommer.fin" : ".fin";
    ds.Add(Pack::Main, "gfx/fx_man/fx_sprite_pch" + tail, FxSpriteSheet(summer));
    ds.Add(Pack::Main, "gfx/fx_man/fx_spriteRTT_pch" + tail, FxSpriteSheetRTT());
    ds.Add(Pack::Main, "gfx/fx_man/fx_bone_pch" + tail, BuildFigureFile(CrowdFigure(summer)));
    ds.Add(Pack::Main, "gfx/fx_man/fx_static_pch" + tail, FxStaticTable(summer));
  }
  // The season changes only coat colours, not clips, so one script built from the winter figure
  // serves both forms.
  const std::string script = BuildFigureScript(CrowdFigure(false));
  ds.Add(Pack::Main, "gfx/fx_man/audience_animations.txt", Bytes(script.begin(), script.end()));
}

}  // namespace larkdata
