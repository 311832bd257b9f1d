// The hills: every setting of the game's hill table made from its K point and size.
#include "tools/gen_hills.hpp"

#include <cmath>
#include <cstring>
#include <sstream>

#include "game/ligasys.hpp"
#include "tools/gen_hillfx.hpp"
#include "game/physic.hpp"

namespace larkdata {
namespace {

constexpr float kPi = 3.14159265f;
constexpr float kDeg = kPi / 180.0f;
constexpr uint32_t kLevelVersion = 29;

float Smooth(float u) { return u <= 0 ? 0 : u >= 1 ? 1 : 0.5f - 0.5f * std::cos(kPi * u); }
float Clamp(float v, float a, float b) { return v < a ? a : v > b ? b : v; }

void U32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; i++) b.push_back(uint8_t(v >> (8 * i)));
}
void F32(Bytes& b, float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  U32(b, v);
}
void Vec(Bytes& b, float x, float y, float z) { F32(b, x), F32(b, y), F32(b, z); }

// A camera track of three channels through the given control points (four per segment), each segment one
// equal share of the track's time, eased linearly.
void Track(Bytes& b, const std::vector<HillPoint>& pts) {
  uint32_t n = uint32_t(pts.size());
  uint32_t segs = n / 4;
  U32(b, 2);  // version
  U32(b, 0);  // kind
  U32(b, 3);  // channels
  F32(b, 1.0f);
  U32(b, n);
  U32(b, 3);
  for (const HillPoint& p : pts) Vec(b, p.x, p.y, p.z);
  float d = 1.0f / float(segs);
  for (uint32_t i = 0; i < segs; i++) F32(b, 0), F32(b, d / 3), F32(b, 2 * d / 3), F32(b, d);
  for (uint32_t i = 0; i < segs; i++) {
    for (int j = 0; j < 4; j++) {
      float a = float(j) / 3;
      F32(b, a), F32(b, a + 1.0f / 9), F32(b, a + 2.0f / 9), F32(b, a + 1.0f / 3);
    }
  }
}

// A straight Bezier segment from a to b.
void Line(std::vector<HillPoint>& pts, HillPoint a, HillPoint b) {
  for (int i = 0; i < 4; i++) {
    float t = float(i) / 3;
    pts.push_back({a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t});
  }
}

// A camera path's duration is whole seconds.
void Path(Bytes& b, uint32_t key, uint32_t seconds, const std::vector<HillPoint>& pos,
          const std::vector<HillPoint>& aim) {
  U32(b, 3);  // version
  U32(b, key);
  U32(b, seconds);
  U32(b, 0);  // flags
  for (int i = 0; i < 8; i++) {
    const std::vector<HillPoint>* t = i == 0 ? &pos : i == 3 ? &aim : nullptr;
    U32(b, t ? 1 : 0);
    if (t) Track(b, *t);
  }
}

}  // namespace

HillPoint HillShape::At(float distance) const {
  size_t j0 = 0;
  while (j0 < marks.size() && !(marks[j0].x > 0)) j0++;
  float f = Clamp(distance, 0, float(marks.size() - j0 - 1));
  size_t i = j0 + size_t(f);
  if (i + 1 >= marks.size()) return marks.back();
  float t = f - std::floor(f);
  const HillPoint &a = marks[i], &c = marks[i + 1];
  return {a.x + (c.x - a.x) * t, a.y + (c.y - a.y) * t, 0};
}

HillPoint HillShape::Surface(float x) const {
  // the landing hill's points follow the in-run's in the profile
  size_t first = 0;
  while (first < profile.size() && profile[first].x <= 0) first++;
  if (first == profile.size() || x < profile[first].x) {
    float back = x < 0 ? -x : 0;
    return {x, -edgeDrop + 0.3f * std::min(back, 260.0f), 3};
  }
  const HillPoint& last = profile.back();
  if (x >= last.x) return {x, last.y + std::min(12.0f, 0.12f * (x - last.x)), last.z};
  size_t lo = first, hi = profile.size() - 1;
  while (hi - lo > 1) {
    size_t mid = (lo + hi) / 2;
    (profile[mid].x <= x ? lo : hi) = mid;
  }
  const HillPoint &a = profile[lo], &b = profile[hi];
  float t = (x - a.x) / (b.x - a.x);
  return {x, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
}

float HillShape::Ground(float x, float z) const {
  const HillPoint p = Surface(x);
  const float az = std::fabs(z), d = az - p.z;
  if (d <= 0) return p.y;
  // the landing hill stands a little above its banks; the flanks fall away to the valley
  float bank = x < 2 ? 0 : x < outrunX ? 1.4f : 1.4f * (1 - Smooth((x - outrunX) / 30));
  float h = p.y - bank * Smooth(d / 3) - 0.5f * Clamp(d - 3, 0, 50) - 0.25f * std::max(d - 53, 0.0f);
  float valley = floorY + 0.22f * std::max(az - 220, 0.0f) + 0.25f * std::max(profile.front().x - 60 - x, 0.0f);
  if (!profile.empty() && x > profile.back().x) valley += std::min(12.0f, 0.12f * (x - profile.back().x));
  float g = std::max(h, valley);
  float rough = Smooth((d - 8) / 140);
  return g + rough * (9 * HillNoise(x / 90, z / 90, 7) + 3 * HillNoise(x / 23, z / 23, 11));
}

float HillShape::ForestEdge(float x) const {
  const float n = HillNoise(x / 35, 0.5f, 3);
  if (x < 0) return 9 + 3 * n;
  float near = 20 + 7 * n;
  return near + (100 - near) * Smooth((x - outrunX + 40) / 50);
}

HillLight HillLighting(HillSetting s) {
  HillLight l{};
  auto set = [](float* v, float a, float b, float c) { v[0] = a, v[1] = b, v[2] = c; };
  if (s == HillSetting::Night) {
    set(l.dir, 0.2f, -1.0f, 0.3f);  // the floodlights, from high above
    set(l.sun, 0.95f, 0.92f, 0.8f);
    set(l.ambient, 0.12f, 0.14f, 0.22f);
  } else {
    set(l.dir, 0.25f, -0.55f, 0.8f);
    if (s == HillSetting::Summer) set(l.sun, 1.0f, 0.96f, 0.86f), set(l.ambient, 0.42f, 0.46f, 0.52f);
    else set(l.sun, 1.0f, 0.97f, 0.9f), set(l.ambient, 0.45f, 0.5f, 0.62f);
  }
  float n = std::sqrt(l.dir[0] * l.dir[0] + l.dir[1] * l.dir[1] + l.dir[2] * l.dir[2]);
  for (float& v : l.dir) v /= n;
  return l;
}

float HillNoise(float x, float z, unsigned seed) {
  auto lattice = [seed](int i, int j) {
    uint32_t h = uint32_t(i) * 0x8DA6B343u ^ uint32_t(j) * 0xD8163841u ^ seed * 0xCB1AB31Fu;
    h ^= h >> 13, h *= 0x5BD1E995u, h ^= h >> 15;
    return float(h & 0xFFFF) / 32767.5f - 1.0f;
  };
  const float fx = std::floor(x), fz = std::floor(z);
  const int i = int(fx), j = int(fz);
  const float u = x - fx, v = z - fz;
  const float su = u * u * (3 - 2 * u), sv = v * v * (3 - 2 * v);
  const float a = lattice(i, j) + (lattice(i + 1, j) - lattice(i, j)) * su;
  const float b = lattice(i, j + 1) + (lattice(i + 1, j + 1) - lattice(i, j + 1)) * su;
  return a + (b - a) * sv;
}

namespace {

// The physics reads a profile angle through its fixed-point arc tangent, 1/10500 per unit.
constexpr float kFixAngle = 65536.0f / 10500.0f / (2 * kPi);

// The jump the hills are fitted to: a good jumper (every skill 60, 175 cm, 80 kg, new equipment, in form)
// with a clean take-off and no wind, skis open in the air; these are the jump values the physics gives such
// a jumper on the bar, its draws taken at their middle.
struct FitJumper {
  float glide = 0.992f;         // in-run glide
  float inrunSkill = 0.16032f;  // in-run skill
  float power = 0.8345f;        // take-off power after a clean take-off
  float lift = 0.0027978f;      // lift skill x 0.005 x flight skill + 0.002
  float aero = 0.21348f;        // aero quality
};

const sHillTuning& TuningOf(const std::string& name) {
  for (int i = 0; i < sHILL_NAMES && i < sHILL_COUNT; i++)
    if (name == sHillNames[i]) return sHillTuningTable[i];
  return sHillTuningTable[22];
}

// Speed at the edge (metres per tick) of the fit jumper setting off at arc length u0 up an in-run whose
// angle at arc length u before the edge is th(u), ticked as the physics ticks the in-run.
template <class Angle>
float EdgeSpeed(const Angle& th, float u0, const sHillTuning& t, const FitJumper& j) {
  const float keep = t.InrunFriction + j.inrunSkill * 0.0005f;
  float v = 0, u = u0;
  for (int n = 0; u > 0 && n < 100000; n++) {
    v = (v + th(u) * kFixAngle * -t.SlopeGain * j.glide) * keep;
    u -= v;
  }
  return v;
}

// A ground polyline from x0 on, 0.125 m apart, with its arc length: the flown distance under a point.
struct GroundArc {
  float x0 = 0.3f, dx = 0.125f;
  std::vector<float> y, arc;
  float Distance(float x) const {
    if (arc.empty()) return 1.2f * std::max(x - x0, 0.0f);
    float f = (x - x0) / dx;
    if (f <= 0) return 0;
    size_t i = size_t(f);
    if (i + 1 >= arc.size()) return arc.back() + 1.3f * (x - x0 - dx * float(arc.size() - 1));
    return arc[i] + (arc[i + 1] - arc[i]) * (f - float(i));
  }
};

// The fit jumper's flight from the edge, one point per 10 ms tick, ticked as the physics ticks the flight;
// the lift reads the flown distance from `ground`.
std::vector<HillPoint> FitFlight(float v, float angle, float k, const sHillTuning& t, const FitJumper& j,
                                 const GroundArc& ground, float until) {
  std::vector<HillPoint> path;
  float x = 0, y = 0, vx = v * std::cos(angle * kFixAngle), vy = -v * std::sin(angle * kFixAngle);
  const float m = t.FlightDamping - (1 - j.aero) * 0.0001f;
  for (int ms = 0; ms < 30000; ms += 10) {
    if (ms < 300) vy += j.power * 0.00012f, y += j.power * 0.012f;
    if (ms < 2000) y += (1 - std::sin(float(ms) * 0.0005f * kPi / 2)) * 0.04f;
    float d = ground.Distance(x);
    vy += j.lift * Clamp((0.002f - k * 0.000002f) * (d - k * 0.25f), 0, 0.15f);
    vy += t.Gravity;
    vx *= m, vy *= m;
    x += vx, y += vy;
    path.push_back({x, y, 0});
    if (d > until) break;
  }
  return path;
}

float PathY(const std::vector<HillPoint>& path, float x) {
  if (x <= path.front().x) return path.front().y + (x - path.front().x) * (path[1].y - path[0].y) / (path[1].x - path[0].x);
  size_t lo = 0, hi = path.size() - 1;
  while (hi - lo > 1) {
    size_t mid = (lo + hi) / 2;
    (path[mid].x <= x ? lo : hi) = mid;
  }
  float f = (x - path[lo].x) / (path[hi].x - path[lo].x);
  return path[lo].y + (path[hi].y - path[lo].y) * f;
}

}  // namespace

HillShape MakeHillShape(const HillSpec& h) {
  HillShape s;
  const FitJumper jumper;
  const sHillTuning& tuning = TuningOf(h.name);
  const float k = h.k, hs = std::max(h.size, h.k * 1.05f);
  const float v0 = h.speed / 3.6f;
  // table and in-run angles
  const float alpha = 10.5f * kDeg, gamma = 35.0f * kDeg;
  const float table = 0.25f * v0, curve = 0.14f * h.inrun;
  const float under = 0.025f * k;  // table edge above the knoll
  s.tableLength = table;
  s.tableAngle = alpha;
  const float ds = 0.125f;

  // in-run: the start lies where the jumper reaches the hill's take-off speed at the edge
  auto inrunAngle = [&](float u) { return u < table ? alpha : alpha + (gamma - alpha) * Smooth((u - table) / curve); };
  const float target = h.speed / 360.0f;
  float lo = 0.5f, hi = 4 * h.inrun + 100;
  for (int i = 0; i < 40; i++) {
    float mid = 0.5f * (lo + hi);
    (EdgeSpeed(inrunAngle, mid, tuning, jumper) < target ? lo : hi) = mid;
  }
  const float start = 0.5f * (lo + hi), length = std::max(h.inrun, start + 0.04f * h.inrun);
  std::vector<HillPoint> inrun;
  float x = 0, y = 0;
  s.startX = 0;
  for (float u = 0; u <= length + 1e-3f; u += ds) {
    int step = int(std::lround(u / ds));
    if (step % 16 == 0) inrun.push_back({x, y, 1.3f});
    float th = inrunAngle(u);
    if (u <= start && start < u + ds) s.startX = x - std::cos(th) * (start - u);
    x -= std::cos(th) * ds;
    y += std::sin(th) * ds;
  }
  for (size_t i = inrun.size(); i-- > 0;) s.profile.push_back(inrun[i]);

  // knoll and landing slope: under the fit jump's path, a few metres below it in the middle of the flight
  // and meeting it 13 % beyond the K point (closing the skis near the ground ends a jump about that much
  // earlier)
  const float aim = 1.13f * k, rise = 0.05f * k;
  GroundArc ground;
  float xAim = 0;
  for (int pass = 0; pass < 4; pass++) {
    std::vector<HillPoint> path = FitFlight(target, alpha, k, tuning, jumper, ground, aim + 2);
    xAim = path.back().x;
    for (size_t i = 1; i < path.size(); i++) {
      if (ground.Distance(path[i].x) >= aim) {
        float d0 = ground.Distance(path[i - 1].x), d1 = ground.Distance(path[i].x);
        xAim = path[i - 1].x + (path[i].x - path[i - 1].x) * (aim - d0) / std::max(d1 - d0, 1e-6f);
        break;
      }
    }
    GroundArc next;
    for (float gx = next.x0; gx <= xAim + 1e-4f; gx += next.dx) {
      float u = gx / xAim;
      next.y.push_back(PathY(path, gx) - (1 - u) * (under + rise * u));
      float a = next.arc.empty() ? 0 : next.arc.back() + std::hypot(next.dx, next.y[next.y.size() - 1] - next.y[next.y.size() - 2]);
      next.arc.push_back(a);
    }
    ground = next;
  }
  // the landing slope's angle by arc length, from the fitted ground
  std::vector<float> fitAngle;
  for (size_t i = 0; i + 1 < ground.y.size(); i++) fitAngle.push_back(std::atan2(ground.y[i] - ground.y[i + 1], ground.dx));
  const float fitEnd = ground.arc.back();
  size_t seg = 0;
  auto angleAt = [&](float u) {
    while (seg + 1 < fitAngle.size() && ground.arc[seg + 1] <= u) seg++;
    return fitAngle[seg];
  };
  const float thAim = fitAngle.back();

  // then flattening by 4.5 degrees to the hill size, the transition, the outrun and its counter slope
  const float sl = std::max(hs, fitEnd + 5), trans = 0.45f * k, flat = 0.4f * k + 40, counter = 20;
  const float thHs = thAim - 4.5f * kDeg;
  const float widthK = 6 + 0.08f * k, widthOut = 12 + 0.1f * k;
  x = ground.x0, y = ground.y.front();
  s.edgeDrop = -y;
  s.marks.push_back({-1, 0, 0});
  float end = sl + trans + flat + counter;
  for (float u = 0; u <= end + 1e-3f; u += ds) {
    int step = int(std::lround(u / ds));
    float th, w;
    if (u < fitEnd) {
      th = angleAt(u);
      w = 3 + (widthK - 3) * Smooth(u / k);
    } else if (u < sl) {
      th = thAim + (thHs - thAim) * (u - fitEnd) / (sl - fitEnd);
      w = u < k ? 3 + (widthK - 3) * Smooth(u / k) : widthK + (widthOut - widthK) * Smooth((u - k) / (sl + trans - k));
    } else if (u < sl + trans) {
      th = thHs * (1 - Smooth((u - sl) / trans));
      w = widthK + (widthOut - widthK) * Smooth((u - k) / (sl + trans - k));
    } else if (u < sl + trans + flat) {
      th = 0, w = widthOut;
    } else {
      th = -4.0f * kDeg * Smooth((u - sl - trans - flat) / 6), w = widthOut;
    }
    if (std::fabs(u - k) < ds / 2) s.landingAngle = th;
    if (u >= sl + trans && s.outrunX == 0) s.outrunX = x, s.floorY = y;
    if (step % 8 == 0) s.marks.push_back({step == 0 ? 0.0001f : x, y, 0});
    if (step % 16 == 0) s.profile.push_back({x, y, w});
    x += std::cos(th) * ds;
    y -= std::sin(th) * ds;
  }
  return s;
}

Bytes HillLevelData(const HillSpec& h) {
  HillShape s = MakeHillShape(h);
  const bool night = h.setting == HillSetting::Night, summer = h.setting == HillSetting::Summer;
  Bytes b;
  U32(b, kLevelVersion);
  for (char c : h.name) U32(b, uint8_t(c));
  U32(b, 0);
  U32(b, uint32_t(s.marks.size()));
  for (const HillPoint& p : s.marks) Vec(b, p.x, p.y, p.z);
  U32(b, uint32_t(s.profile.size()));
  for (const HillPoint& p : s.profile) Vec(b, p.x, p.y, p.z);
  // shades: flat ground lit best
  size_t shades = (s.profile.size() + 3) & ~size_t(3);
  for (size_t i = 0; i < shades; i++) {
    float c = 1;
    if (i + 1 < s.profile.size()) {
      const HillPoint &a = s.profile[i], &n = s.profile[i + 1];
      c = std::cos(std::atan2(a.y - n.y, n.x - a.x));
    }
    b.push_back(uint8_t(std::lround(80 + 175 * c * c)));
  }
  U32(b, 1);  // hill mode
  // scene values: 3 start x, 4 width, 5 landing x, 6 bar orbit scale, 7 start z (the start area's objects
  // stand at about 1.5 m either side: on the in-run deck's rim outside its walls), 20 hill size, 21 K point
  const HillPoint landing = s.At(h.k);
  float values[22] = {};
  values[3] = s.startX;
  values[7] = 1.6f;
  values[4] = 8 + 0.08f * h.k;
  values[5] = landing.x;
  values[6] = 1.9f;
  values[20] = std::max(h.size, h.k * 1.05f);
  values[21] = h.k;
  for (float v : values) F32(b, v);
  for (int i = 0; i < 9; i++) U32(b, 0);
  // light direction and the two light colours (the scene is shaded with the same light)
  const HillLight light = HillLighting(h.setting);
  Vec(b, light.dir[0], light.dir[1], light.dir[2]);
  F32(b, light.sun[0]), F32(b, light.sun[1]), F32(b, light.sun[2]), F32(b, 1);
  F32(b, light.ambient[0]), F32(b, light.ambient[1]), F32(b, light.ambient[2]), F32(b, 1);
  // fogs
  float fc[3] = {0.78f, 0.84f, 0.92f};
  if (night) fc[0] = 0.05f, fc[1] = 0.06f, fc[2] = 0.1f;
  if (summer) fc[0] = 0.72f, fc[1] = 0.8f, fc[2] = 0.88f;
  // fog far enough out that the mountains around the valley show through a haze
  for (int f = 0; f < 2; f++) Vec(b, fc[0], fc[1], fc[2]), F32(b, f ? 600.0f : 500.0f), F32(b, f ? 3000.0f : 3500.0f);
  const HillPoint kp = s.At(h.k), out = s.profile[s.profile.size() - 12];
  // The point sets, in the roles game/effect/hillpoints.hpp gives them; each is stored reversed.
  auto pointSet = [&](const std::vector<HillPoint>& set) {
    U32(b, uint32_t(set.size()));
    for (size_t i = set.size(); i-- > 0;) Vec(b, set[i].x, set[i].y, set[i].z);
  };
  // point set 1: the crowd's spots on the stands beside the outrun's flat (four rows of eight on each side);
  // values are the rows
  std::vector<HillPoint> crowd;
  std::vector<uint32_t> rows;
  for (int side = -1; side <= 1; side += 2)
    for (int row = 1; row <= 4; row++)
      for (int i = 0; i < 8; i++) {
        crowd.push_back({s.outrunX + 9 + 6.5f * float(i), SideStepTop(s, row), float(side) * SideStepMiddle(s, row)});
        rows.push_back(uint32_t(row - 1));
      }
  pointSet(crowd);
  for (size_t i = rows.size(); i-- > 0;) U32(b, rows[i]);
  // point sets 2 and 3: the start crew's spots on the platforms left and right of the start, on the
  // in-run's height a little above and below the bar
  auto inrunY = [&](float x) {
    for (size_t i = 0; i + 1 < s.profile.size() && s.profile[i + 1].x <= 0; i++)
      if (s.profile[i].x <= x && x <= s.profile[i + 1].x) {
        const float f = (x - s.profile[i].x) / std::max(1e-3f, s.profile[i + 1].x - s.profile[i].x);
        return s.profile[i].y + f * (s.profile[i + 1].y - s.profile[i].y);
      }
    return s.profile[0].y;
  };
  for (float side : {-1.0f, 1.0f}) {
    const float along[4] = {-2.0f, -0.5f, 1.5f, 3.5f}, out[4] = {2.6f, 3.6f, 2.8f, 3.8f};
    std::vector<HillPoint> spots;
    for (int i = 0; i < 4; i++) spots.push_back({s.startX + along[i], inrunY(s.startX + along[i]), side * out[i]});
    pointSet(spots);
  }
  for (int t = 0; t < 3; t++) U32(b, 0), U32(b, 0);  // tree kinds: the effect set places the trees
  // point set 4: a row of eight flag poles in front of the stand across the outrun's end
  const float xe = s.profile.back().x + 14;
  std::vector<HillPoint> poles;
  for (int i = 0; i < 8; i++) {
    const float z = -28 + 8 * float(i);
    poles.push_back({xe - 2.5f, s.Ground(xe - 2.5f, z), z});
  }
  pointSet(poles);
  U32(b, 0);  // point set 5
  // point sets 6 and 7: smoke from the roofs of the buildings by the outrun, then from the fire baskets at
  // the ends of the side stands (the smoke sources are drawn from both)
  const float wo = s.Surface(s.outrunX + 30).z;
  const float houses[4][2] = {{s.outrunX - 20, -(wo + 48)}, {s.outrunX + 75, wo + 45}, {s.outrunX + 30, -(wo + 58)},
                              {s.outrunX + 95, -(wo + 40)}};
  std::vector<HillPoint> roofs, baskets;
  for (int k = 0; k < 4; k++) {
    const float x = houses[k][0] + 2.5f, z = houses[k][1] + 1.5f;
    roofs.push_back({x, s.Ground(houses[k][0], houses[k][1]) + 6 + 3 * float(k % 3) + 2.5f, z});
  }
  for (float x : {s.outrunX + 3.5f, s.outrunX + 62.0f})
    for (float side : {-1.0f, 1.0f}) baskets.push_back({x, s.Ground(x, side * (wo + 5)) + 1.2f, side * (wo + 5)});
  pointSet(roofs);
  pointSet(baskets);
  // key records: key 1 ramp objects, stored reversed. The first is the scoreboard (position and Euler
  // angles): beside the outrun's start, facing up the hill and a little towards the landing.
  struct Key {
    uint32_t key;
    HillPoint p, v;
  };
  const float boardX = s.outrunX - 8, boardZ = -(s.Surface(s.outrunX + 30).z + 26);
  std::vector<Key> keys = {{1, {boardX, s.Ground(boardX, boardZ), boardZ}, {-0.5f, 0, 0}},
                           {1, {kp.x + 10, kp.y + 12, -(0.08f * h.k + 30)}, {0, 0, 1}},
                           {1, {s.startX, s.profile[0].y, 0}, {1, 0, 0}},
                           {2, {out.x, out.y, 0}, {0, 1, 0}}};
  // key 0: the banners' places (the banner runs along the hill; those on the +z side turned half round so
  // that both rows read from the hill), four on each side of the outrun's first part, outside the fences,
  // the cloth 3 to 4 m above the ground
  for (int i = 0; i < 8; i++) {
    float x = s.outrunX - 45 + 18 * float(i / 2), z = (i % 2 ? 1.0f : -1.0f) * (s.Surface(x).z + 4);
    keys.push_back({0, {x, s.Ground(x, z), z}, {i % 2 ? kPi : 0.0f, 0, 0}});
  }
  U32(b, uint32_t(keys.size()));
  for (size_t i = keys.size(); i-- > 0;) {
    U32(b, keys[i].key);
    Vec(b, keys[i].p.x, keys[i].p.y, keys[i].p.z);
    Vec(b, keys[i].v.x, keys[i].v.y, keys[i].v.z);
  }
  Vec(b, kp.x, kp.y, 0);  // scene point
  // light record: a skipped word, kind, then B, C, D, A, E, F
  U32(b, 0);
  U32(b, night ? 1 : 0);
  const float a = night ? 0.55f : 252 / 255.0f, c = night ? 0.12f : 79 / 255.0f;
  Vec(b, 1, 1, 1);
  Vec(b, c, c, night ? c * 1.3f : c);
  Vec(b, 0, 0, 0);
  Vec(b, a, a, a);
  Vec(b, 1.0f, 0.43f, 0.1f);
  Vec(b, 0.1f, 0.19f, 0.03f);
  U32(b, 0);  // block records
  U32(b, 0);  // bar side
  // camera paths (key 0): a flight down the landing slope and a sweep up from the outrun
  const HillPoint top = s.profile[0];
  U32(b, 2);
  std::vector<HillPoint> pos, aim;
  Line(pos, {top.x - 20, top.y + 25, 40}, {kp.x, kp.y + 30, 70});
  Line(pos, {kp.x, kp.y + 30, 70}, {out.x + 40, out.y + 15, 60});
  Line(aim, {0, 0, 0}, {kp.x, kp.y, 0});
  Line(aim, {kp.x, kp.y, 0}, {out.x, out.y, 0});
  Path(b, 0, 9, pos, aim);
  pos.clear(), aim.clear();
  Line(pos, {out.x + 60, out.y + 8, -50}, {kp.x, kp.y + 40, -90});
  Line(aim, {out.x, out.y, 0}, {0, 0, 0});
  Path(b, 0, 7, pos, aim);
  U32(b, 0xDEADBEEF);
  return b;
}

std::vector<HillSpec> HillTable(const DataSet& ds) {
  const std::string src = "career/hills.txt";
  Bytes bytes = ds.Source(src);
  std::istringstream in(std::string(bytes.begin(), bytes.end()));
  std::vector<HillSpec> hills;
  for (std::string line; std::getline(in, line);) {
    size_t start = line.find_first_not_of(" \t\r");
    if (start == std::string::npos || line[start] == '#') continue;
    std::vector<std::string> f;
    std::istringstream cols(line);
    for (std::string c; std::getline(cols, c, '|');) f.push_back(c);
    if (f.size() != 6 || hills.size() >= size_t(sHILL_NAMES)) throw DataError(src + ": not the hill table");
    HillSpec h;
    h.name = sHillNames[hills.size()];
    h.size = std::strtof(f[2].c_str(), nullptr);
    h.speed = std::strtof(f[3].c_str(), nullptr);
    h.inrun = std::strtof(f[4].c_str(), nullptr);
    h.k = std::strtof(f[5].c_str(), nullptr);
    size_t us = h.name.find('_');
    char kind = us + 1 < h.name.size() ? h.name[us + 1] : 't';
    h.setting = kind == 'n' ? HillSetting::Night : kind == 's' ? HillSetting::Summer : HillSetting::Day;
    hills.push_back(h);
  }
  if (hills.size() != size_t(sHILL_NAMES)) throw DataError(src + ": the hill table has 41 hills");
  return hills;
}

void HillLevels(DataSet& ds) {
  std::vector<HillSpec> hills = HillTable(ds);
  for (size_t i = 0; i < hills.size(); i++) {
    ds.Add(Pack::Levels, "gfx/level/" + hills[i].name + "_data.exp", HillLevelData(hills[i]));
    Bytes scene = HillScene(hills[i]);
    // the range coder packs these best; trying the other coder as well would only double the packing time
    for (const char* v : {"pcl", "pch", "ps2"})
      ds.Add(Pack::Levels, "gfx/level/" + hills[i].name + "_" + v + ".fin", scene, Method::Range);
    ds.Progress(int(i + 1), int(hills.size()));
  }
}

}  // namespace larkdata
