// The hills' effect sets: tree places on the slopes around each hill and spectator places on its stands,
// laid out on the ground (HillShape::Ground) and the stands of the hill's scene model (tools/gen_hillscene.cpp).
#include "tools/gen_hillfx.hpp"

#include <cmath>

namespace larkdata {
namespace {

// A small deterministic generator (same hill, same places on every build and platform).
struct Rng {
  uint32_t s;
  explicit Rng(const std::string& seed) : s(2166136261u) {
    for (char c : seed) s = (s ^ uint8_t(c)) * 16777619u;
    if (!s) s = 1;
  }
  uint32_t Next() {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
  }
  float Unit() { return float(Next() >> 8) / 16777216.0f; }  // [0, 1)
};

uint32_t Grey(float r, float g, float b) {
  auto c = [](float v) { return uint32_t(std::lround(std::fmin(std::fmax(v, 0.0f), 255.0f))); };
  return 0xFF000000u | c(r) << 16 | c(g) << 8 | c(b);
}

}  // namespace

FxSetData HillEffectPlaces(const HillSpec& spec) {
  const HillShape s = MakeHillShape(spec);
  Rng rng(spec.name);
  // What the scene model puts beside the hill: the judges' tower by the K point, the coaches' platform by the
  // knoll, the stands beside the outrun's flat and across its end, the buildings in the valley.
  const HillPoint kp = s.At(spec.k), knoll = s.At(0.2f * spec.k);
  const float wk = s.Surface(kp.x).z, wc = s.Surface(knoll.x).z, wo = s.Surface(s.outrunX + 30).z;
  const float xe = s.profile.back().x + 14, ge = s.Ground(xe, 0);
  const float houses[4][2] = {{s.outrunX - 20, -(wo + 48)}, {s.outrunX + 75, wo + 45}, {s.outrunX + 30, -(wo + 58)},
                              {s.outrunX + 95, -(wo + 40)}};
  auto clear = [&](float x, float z) {
    const float az = std::fabs(z);
    if (z < 0 && x > kp.x - 21 && x < kp.x - 3 && az > wk + 11 && az < wk + 27) return false;
    if (z > 0 && x > knoll.x - 11 && x < knoll.x + 11 && az > wc + 8 && az < wc + 19) return false;
    if (x > s.outrunX + 1 && x < s.outrunX + 64 && az > wo + 3 && az < wo + 21) return false;
    if (x > xe - 4 && x < xe + 21 && az < 44) return false;
    for (const auto& h : houses)
      if (std::fabs(x - h[0]) < 12 && std::fabs(z - h[1]) < 10) return false;
    return true;
  };

  // Trees: a loose band in front of the forest's edge on both sides, from behind the in-run to beyond the
  // outrun, densest at the edge, and a few lone trees out in the open towards the hill.
  std::vector<FxSpawn> trees;
  const float cell = 4.0f;
  for (float x = s.profile.front().x - 40; x < s.profile.back().x + 60; x += cell)
    for (int side = -1; side <= 1; side += 2)
      for (float d = 0; d < 1.0f; d += 0.125f) {
        const float jx = (rng.Unit() - 0.5f) * cell, jd = rng.Unit(), shade = rng.Unit(), pick = rng.Unit();
        const float px = x + jx, edge = s.ForestEdge(px), w = s.Surface(px).z;
        const float near = std::fmax(0.6f * edge, 6.0f), span = edge + 3 - near;
        const float t = d + jd * 0.125f;  // 0 at the open side, 1 at the forest
        if (pick >= 0.06f + 0.8f * t * t) continue;
        const float lateral = w + near + span * t;
        const float pz = float(side) * lateral;
        if (!clear(px, pz)) continue;
        FxSpawn tree;
        tree.x = px;
        tree.y = s.Ground(px, pz) - 0.3f;
        tree.z = pz;
        // Darker towards the forest; the trees effect recolours by each tree's place in this range.
        const float l = 150.0f - 70.0f * t + 40.0f * (shade - 0.5f);
        tree.colour = Grey(0.8f * l, l, 0.8f * l);
        tree.corner = uint32_t(trees.size() % 4);
        trees.push_back(tree);
      }

  // Spectators: the steps of the two stands beside the outrun's flat and of the stand across its end.
  std::vector<FxSpawn> crowd;
  auto place = [&](float x, float y, float z) {
    const float jx = (rng.Unit() - 0.5f) * 0.3f, jz = (rng.Unit() - 0.5f) * 0.3f, shade = rng.Unit();
    if (rng.Unit() < 0.12f) return;
    FxSpawn p;
    p.x = x + jx;
    p.y = y;
    p.z = z + jz;
    const float l = 96.0f + 80.0f * shade;
    p.colour = Grey(l, l, l);
    p.corner = uint32_t(crowd.size() % 4);
    crowd.push_back(p);
  };
  for (int side = -1; side <= 1; side += 2)
    for (int row = 0; row < kSideRows; row++)
      for (float x = s.outrunX + 6; x < s.outrunX + 59; x += 0.75f)
        place(x, SideStepTop(s, row), float(side) * SideStepMiddle(s, row));
  for (int row = 0; row < kEndRows; row++)
    for (float z = -39; z < 39; z += 0.75f) place(xe + 0.8f + 1.6f * float(row), ge + 0.5f + 0.8f * float(row), z);

  FxSetData set;
  set.AddSpawns(kFxTreeId, trees);
  set.AddSpawns(kFxCrowdId, crowd);
  return set;
}

float SideStepTop(const HillShape& s, int row) { return s.floorY + 0.5f + 0.7f * float(row); }
float SideStepMiddle(const HillShape& s, int row) { return s.Surface(s.outrunX + 30).z + 7.8f + 1.6f * float(row); }

Bytes HillEffectSet(const HillSpec& spec) { return WriteFxSetFile(HillEffectPlaces(spec)); }

void HillEffectSets(DataSet& ds) {
  const std::vector<HillSpec> hills = HillTable(ds);
  for (size_t i = 0; i < hills.size(); i++) {
    ds.Add(Pack::Levels, "gfx/level/" + hills[i].name + "_fx_pch.scl", HillEffectSet(hills[i]));
    ds.Progress(int(i + 1), int(hills.size()));
  }
}

}  // namespace larkdata
