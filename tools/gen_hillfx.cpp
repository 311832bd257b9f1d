// The hills' effect sets: tree places on the slopes around each hill and spectator places on its stands,
// laid out on the ground and the stands of the hill's scene model (tools/gen_hillscene.cpp).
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

// The scene's ground beside the hill at a profile point: the hill's surface out to its half width, a bank of
// 6 m, then the slope that climbs 12 m (falls 10 m beside the in-run) over the next 84 m.
constexpr float kBankWidth = 6.0f, kSlopeWidth = 84.0f;

float GroundBeside(const HillPoint& p, float lateral) {
  const float bank = p.x < 0 ? 4.0f : 0.6f, rise = p.x < 0 ? -10.0f : 12.0f;
  if (lateral <= p.z) return p.y;
  if (lateral <= p.z + kBankWidth) return p.y - bank * (lateral - p.z) / kBankWidth;
  const float t = std::fmin((lateral - p.z - kBankWidth) / kSlopeWidth, 1.0f);
  return p.y - bank + rise * t;
}

// The ground at x (between profile points) and a distance from the hill's axis.
float GroundAt(const HillShape& s, float x, float lateral) {
  const std::vector<HillPoint>& p = s.profile;
  size_t i = 0;
  while (i + 2 < p.size() && p[i + 1].x < x) i++;
  const float span = p[i + 1].x - p[i].x;
  const float t = span > 0 ? std::fmin(std::fmax((x - p[i].x) / span, 0.0f), 1.0f) : 0.0f;
  return GroundBeside(p[i], lateral) * (1 - t) + GroundBeside(p[i + 1], lateral) * t;
}

float HalfWidthAt(const HillShape& s, float x) {
  const std::vector<HillPoint>& p = s.profile;
  size_t i = 0;
  while (i + 2 < p.size() && p[i + 1].x < x) i++;
  return std::fmax(p[i].z, p[i + 1].z);
}

uint32_t Grey(float r, float g, float b) {
  auto c = [](float v) { return uint32_t(std::lround(std::fmin(std::fmax(v, 0.0f), 255.0f))); };
  return 0xFF000000u | c(r) << 16 | c(g) << 8 | c(b);
}

}  // namespace

FxSetData HillEffectPlaces(const HillSpec& spec) {
  const HillShape s = MakeHillShape(spec);
  Rng rng(spec.name);
  // What the scene model puts beside the hill: the judges' tower at the K point, the stands by the outrun.
  const HillPoint kp = s.At(spec.k);
  const HillPoint out = s.profile[s.profile.size() - 12];
  auto clear = [&](float x, float z) {
    const float az = std::fabs(z);
    const bool tower = z < 0 && x > kp.x - 20 && x < kp.x + 2 && az > kp.z + 8 && az < kp.z + 30;
    const bool stands = x > out.x - 50 && x < out.x + 10 && az > out.z + 3 && az < out.z + 22;
    return !tower && !stands;
  };

  // Trees: a jittered grid over the slopes, thin near the hill and denser further out.
  std::vector<FxSpawn> trees;
  const float cell = 7.0f;
  const float x0 = s.profile.front().x + 4, x1 = s.profile.back().x - 2;
  for (float x = x0; x < x1; x += cell)
    for (int side = -1; side <= 1; side += 2)
      for (float d = 12.0f; d < kBankWidth + kSlopeWidth - 2; d += cell) {
        const float jx = (rng.Unit() - 0.5f) * cell * 0.9f, jd = (rng.Unit() - 0.5f) * cell * 0.9f;
        const float keep = 0.3f + 0.45f * (d / (kBankWidth + kSlopeWidth));
        const float shade = rng.Unit();
        if (rng.Unit() >= keep) continue;
        const float px = std::fmin(std::fmax(x + jx, x0), x1);
        const float lateral = HalfWidthAt(s, px) + d + jd;
        const float pz = float(side) * lateral;
        if (!clear(px, pz)) continue;
        FxSpawn t;
        t.x = px;
        t.y = GroundAt(s, px, lateral) - 0.3f;
        t.z = pz;
        // Darker deeper in the forest; the trees effect recolours by each tree's place in this range.
        const float l = 150.0f - 70.0f * (d / (kBankWidth + kSlopeWidth)) + 40.0f * (shade - 0.5f);
        t.colour = Grey(0.8f * l, l, 0.8f * l);
        t.corner = uint32_t(trees.size() % 4);
        trees.push_back(t);
      }

  // Spectators: rows on the five steps of each stand, a few gaps.
  std::vector<FxSpawn> crowd;
  for (int side = -1; side <= 1; side += 2)
    for (int step = 0; step < 5; step++) {
      const float z = float(side) * (out.z + 7.0f + 2.0f * float(step));
      const float y = out.y + 0.6f + 0.8f * float(step);
      for (float x = out.x - 44.0f; x < out.x + 4.0f; x += 0.75f) {
        const float jx = (rng.Unit() - 0.5f) * 0.3f, jz = (rng.Unit() - 0.5f) * 0.5f;
        const float shade = rng.Unit();
        if (rng.Unit() < 0.12f) continue;
        FxSpawn p;
        p.x = x + jx;
        p.y = y;
        p.z = z + jz;
        const float l = 96.0f + 80.0f * shade;
        p.colour = Grey(l, l, l);
        p.corner = uint32_t(crowd.size() % 4);
        crowd.push_back(p);
      }
    }

  FxSetData set;
  set.AddSpawns(kFxTreeId, trees);
  set.AddSpawns(kFxCrowdId, crowd);
  return set;
}

Bytes HillEffectSet(const HillSpec& spec) { return WriteFxSetFile(HillEffectPlaces(spec)); }

void HillEffectSets(DataSet& ds) {
  const std::vector<HillSpec> hills = HillTable(ds);
  for (size_t i = 0; i < hills.size(); i++) {
    ds.Add(Pack::Levels, "gfx/level/" + hills[i].name + "_fx_pch.scl", HillEffectSet(hills[i]));
    ds.Progress(int(i + 1), int(hills.size()));
  }
}

}  // namespace larkdata
