// The cloth model and what is made of it: banners between two swaying poles, waving flags over the crowd,
// the flag poles, the windsock; the sky and fog by the weather and the start area's places.
#include "base/_object.hpp"
#include "base/_util.hpp"
#include "base/render/frame.hpp"
#include "base/render/geometry.hpp"
#include "game/effect/scenefx.hpp"

using sfx::GridVertex;

namespace {
constexpr sF32 kRest = 0.125f;      // banner strip spacing
constexpr sF32 kFlagSpacing = 0.3f;
constexpr sU32 kBannerShadow = 0xFF6078A0;

sVec3 Turn(const sVec3& p, const sMatrix3& m) {
  sVec3 out;
  out.SetTransform(p, m);
  return out;
}
}  // namespace

// ---- cloth particle ----

void Cloth::Init(const sVec3& p, sF32 pa, sF32 pb) {
  pos = p;
  vel = {0, 0, 0};
  // Each particle gets its own damping between 0.9 and 0.99, so the points of a cloth don't move
  // in lockstep.
  damping = 0.9f + sRandomF(0.09f);
  a = pa, b = pb;
}

// Moves by the previous step's velocity, then updates it for the next. Damping limits the fall:
// without wind, the speed settles at 5e-5 / (1 - damping), which is 0.0005 per step at 0.9 and
// 0.005 at 0.99.
void Cloth::StepParticle(const sVec3& w) {
  pos = sfx::Add(pos, vel);
  vel = sfx::Mul(vel, damping);
  vel.AddScaled(w, 0.0002f);
  vel.y -= 5e-5f;
}

// ---- banners ----

void Banner::Init(const sVec3& a, const sVec3& b, const sVec3& hangA, const sVec3& hangB) {
  // base keeps the resting foot of each pole, while anchor is recomputed from it in every step, so
  // the sway can't drift.
  base[0] = anchor[0] = a, base[1] = anchor[1] = b;
  hang[0] = hangA, hang[1] = hangB;
  for (sInt e = 0; e < 2; e++)
    for (sInt k = 0; k < 3; k++) freq[e][k] = 0.001f + sRandomF(0.001f), amp[e][k] = 0.1f + sRandomF(0.1f);
  frame = 0;
  for (sInt i = 0; i < Strips; i++) {
    // Strip 0 hangs at height 4 and each further strip a third of a unit lower. Step repeats this
    // formula to pin the ends, so both must change together.
    const sF32 m = 4.0f - sF32(i) * 0.25f * 1.3333334f;
    const sVec3 p0 = sfx::Add(a, sfx::Mul(hangA, m)), p1 = sfx::Add(b, sfx::Mul(hangB, m));
    for (sInt j = 0; j < Points; j++) {
      const sF32 t = sF32(j) / sF32(Points - 1);
      strips[i][j].Init(sfx::Add(p0, sfx::Mul(sfx::Sub(p1, p0), t)), 0.0f, 0.0f);
    }
  }
}

// The order matters: the poles sway, the strip ends are pinned to them, the free points move, and
// then stretched links are pulled in. Strips are not linked to each other and hold together only
// through their shared poles.
void Banner::Step(const sVec3& wind) {
  // With frequencies of 0.001 to 0.002, one step turns the sway by 0.01 to 0.02 radians, so a full
  // swing takes about 314 to 628 steps.
  frame += 10;
  const sF32 t = sF32(frame);
  for (sInt e = 0; e < 2; e++)
    anchor[e] = sfx::Add(base[e], {amp[e][0] * sSin(freq[e][0] * t), amp[e][1] * sSin(freq[e][1] * t),
                                   amp[e][2] * sSin(freq[e][2] * t)});
  for (sInt i = 0; i < Strips; i++) {
    Cloth* s = strips[i];
    const sF32 m = 4.0f - sF32(i) * 0.25f * 1.3333334f;
    s[0].pos = sfx::Add(anchor[0], sfx::Mul(hang[0], m));
    s[Points - 1].pos = sfx::Add(anchor[1], sfx::Mul(hang[1], m));
    // The two end points are left out here and in the correction below, since they must stay on
    // the poles.
    for (sInt j = 1; j < Points - 1; j++) s[j].StepParticle(wind);
    sVec3 before[Points];
    // Distances are measured on this copy, so the result doesn't depend on the direction in which
    // the points are visited.
    for (sInt j = 0; j < Points; j++) before[j] = s[j].pos;
    for (sInt j = 1; j < Points - 1; j++)
      for (sInt n = j - 1; n <= j + 1; n += 2) {
        const sVec3 d = sfx::Sub(before[n], before[j]);
        const sF32 len = d.Length();
        // Each of a pair takes half the stretch (the whole of it from both ends overshoots and diverges).
        if (len > kRest) {
          // Only stretched links are corrected; slack ones may fold. A link of 0.165 is 0.04 too
          // long, so this end moves 0.02 towards its neighbour. len is above kRest here, so the
          // division can't be by zero.
          s[j].pos.AddScaled(sfx::Mul(d, 1.0f / len), 0.5f * (len - kRest));
          s[j].vel = sfx::Mul(s[j].vel, 0.999f);
        }
      }
  }
}

void Banner::BuildVertices(void* out, const sVec3& lightDir) const {
  GridVertex* v = static_cast<GridVertex*>(out);
  for (sInt i = 0; i < Strips; i++)
    for (sInt j = 0; j < Points; j++) {
      // The slope runs between the neighbours on both sides; at an edge the point itself stands in
      // for the missing one. across works the same way between strips.
      const sVec3 along = sfx::Sub(strips[i][j < Points - 1 ? j + 1 : j].pos, strips[i][j > 0 ? j - 1 : j].pos);
      const sVec3 across =
          sfx::Sub(strips[i < Strips - 1 ? i + 1 : i][j].pos, strips[i > 0 ? i - 1 : i][j].pos);
      // The absolute value shades both faces of the cloth alike. The cross product isn't
      // normalised, so shade also grows with the size of the cell; a product of 0.0625 already
      // reaches 256.
      const sInt shade = sfx::ClampI(sInt(sFabs(sfx::Cross(along, across).Dot(lightDir)) * 4096.0f), 0, 256);
      // The texture holds four rows of 4 : 1; a banner shows its own row, strip by strip.
      const sF32 u = sF32(j) / sF32(Points - 1), v0 = 0.25f * (sF32(row) + sF32(i) / 3.0f);
      *v++ = sfx::Vertex(strips[i][j].pos, sColorBlend(0xFFFFFFFF, kBannerShadow, shade), u, v0);
    }
}

// ---- waving flags ----

Flag::~Flag() { SafeRelease(geometry); }

// Only the horizontal direction to facing counts. If facing lies straight above or below p, the
// flag looks along +z. The geometry is kept when Init runs again.
void Flag::Init(const sVec3& p, const sVec3& facing) {
  pos = p;
  sVec3 d = sfx::Sub(facing, p);
  d.y = 0.0f;
  frame.LookDir(sfx::Unit(d).Length() > 0.0f ? sfx::Unit(d) : sVec3{0, 0, 1});
  // Ranges from 0.0005 to 0.0025 and serves twice in Step: as the speed of the pole's sway and as
  // the strength of the outward pull.
  stiffness = 0.0005f + sRandomF(0.002f);
  speed = stiffness;
  if (!geometry) geometry = new sGeometry;
  // The cloth starts straight out from the pole, rows 0.3 apart from 5 above the foot down.
  const sVec3 out = frame.GetRow(0);
  for (sInt r = 0; r < Rows; r++)
    for (sInt c = 0; c < Cols; c++)
      points[r][c] = sfx::Add(sfx::Add(p, {0, 5.0f - kFlagSpacing * sF32(r), 0}), sfx::Mul(out, kFlagSpacing * sF32(c)));
}

// Points keep no velocity: each call shifts them by fixed amounts whatever the change in t, so the
// number of calls affects the motion.
void Flag::Step(sF32 t, const sVec3& wind) {
  // The pole swings up to 0.9 radians around upright; at pi/2 the cosine is 0 and it stands
  // vertical.
  const sF32 a = sfx::kPi / 2 + 0.9f * sSin(t * speed);
  const sVec3 side = frame.GetRow(0), normal = frame.GetRow(2);
  const sVec3 pole = sfx::Add(sfx::Mul(side, sCos(a)), {0, sSin(a), 0});
  for (sInt r = 0; r < Rows; r++) {
    points[r][0] = sfx::Add(pos, sfx::Mul(pole, 5.0f - kFlagSpacing * sF32(r)));
    // The top row gets no ripple and lower rows get more, up to 0.06 * w when the three waves peak
    // together.
    const sF32 w = sF32(r) / 7.0f;
    const sF32 ripple =
        (sSin(0.01f * t + sF32(r)) + sSin(0.02f * t + sF32(r)) + sSin(0.03f * t + sF32(r))) * w * 0.02f;
    // Must run outward from the pole, because each point is limited against a neighbour already
    // placed in this step.
    for (sInt c = 1; c < Cols; c++) {
      sVec3& p = points[r][c];
      // Gravity, the wind, a pull away from the swaying pole and the row's ripple.
      p.y -= 2.0f * 0.025f;
      p.AddScaled(wind, 0.01f);
      // With the pole upright only the stiffness term is left: 0.001 gives an outward push of
      // 0.01.
      p.AddScaled(side, -sCos(a) * 0.05f + stiffness * 10.0f);
      p.AddScaled(normal, ripple);
      const sVec3 d = sfx::Sub(p, points[r][c - 1]);
      const sF32 len = d.Length();
      // A link of 0.4 is scaled by 0.75 back to 0.3. Shorter links stay, so the cloth can fold.
      if (len > kFlagSpacing) p = sfx::Add(points[r][c - 1], sfx::Mul(d, kFlagSpacing / len));
    }
  }
}

void Flag::BuildVertices(void* out, const sVec3& lightDir, sU32 color1, sU32 color2) const {
  GridVertex* v = static_cast<GridVertex*>(out);
  for (sInt r = 0; r < Rows; r++)
    for (sInt c = 0; c < Cols; c++) {
      const sVec3 along = sfx::Sub(points[r][c < Cols - 1 ? c + 1 : c], points[r][c > 0 ? c - 1 : c]);
      const sVec3 down = sfx::Sub(points[r < Rows - 1 ? r + 1 : r][c], points[r > 0 ? r - 1 : r][c]);
      const sVec3 n = sfx::Unit(sfx::Cross(along, down));
      // Unlike the banners' shading this keeps the sign: a normal turned away from lightDir gives
      // 0, and a dot product of 0.5 gives 128.
      const sInt t = sfx::ClampI(sInt(n.Dot(lightDir) * 256.0f), 0, 256);
      *v++ = sfx::Vertex(points[r][c], sColorBlend(color1, color2, t), sF32(c) / sF32(Cols - 1),
                         sF32(r) / sF32(Rows - 1));
    }
}

// Stepping comes first, so the cloth keeps moving even when it can't be drawn. The points are
// already in world space, hence the identity matrix.
void Flag::Draw(sF32 t, const sVec3& wind, const sVec3& lightDir, sU32 color1, sU32 color2) {
  Step(t, wind);
  if (!geometry || !material) return;
  GridVertex v[Rows * Cols];
  BuildVertices(v, lightDir, color1, color2);
  geometry->BeginDyn();
  geometry->AddGrid24(v, Cols, Rows, Cols);
  geometry->EndDyn();
  sMatrix identity;
  identity.Identity();
  DrawGeometry(geometry, material, &identity, 17);
}

// ---- flag poles ----

void FlagPole::Init(const sVec3& b, const sVec3& d) {
  base = b, dir = d;
  // Random phases and speeds of 2.5e-5 to 1e-4 radians per unit of t keep the poles out of step.
  for (sInt k = 0; k < 2; k++) phase[k] = sRandomF(2.0f * sfx::kPi), speed[k] = (0.5f + sRandomF(1.5f)) * 5e-5f;
  for (sMatrix& m : parts) m.Identity();
}

// The pose follows from t alone, so skipped frames do no harm. All four parts receive the same
// rotation and place, 1200 units along dir from the base.
void FlagPole::Draw(sF32 t) {
  const sF32 a = 2.0f * sSin(t * speed[0] + phase[0]), b = sSin(t * speed[1] + phase[1]);
  const sVec3 at = sfx::Add(base, sfx::Mul(dir, 1200.0f));
  for (sInt k = 0; k < 4; k++) {
    sMatrix3 r;
    r.FromEuler(a, 0.0f, b);
    parts[k].FromRotPos(r, at);
    positions[k] = at;
  }
}

// ---- windsock ----

Windsock::~Windsock() { SafeRelease(geometry); }

void Windsock::Init() {
  for (sVec3& c : chain) c = {0, 0, 0};
  sF32 radius = 0.12f;
  // Each ring is 8% narrower than the one before: 0.12, 0.1104, about 0.1016.
  for (sInt k = 0; k < Rings; k++, radius *= 0.92f)
    for (sInt j = 0; j < RingPoints; j++) {
      // A full turn is 31 steps of j, so an index of 31 lands on the place of index 0 and closes
      // the seam.
      const sF32 a = sF32(j) * 2.0f * sfx::kPi / 31.0f;
      ring[k][j] = {radius * sCos(a), radius * sSin(a), 0.05f * sF32(k)};
    }
  if (!geometry) geometry = new sGeometry;
}

void Windsock::Step(const sVec3& w) {
  // Runs from the tail forward; the other way round, chain[0] would be copied through the whole
  // chain in one step. A change in the wind thus reaches link i after i steps.
  for (sInt i = Chain - 1; i > 0; i--) chain[i] = sfx::Mul(chain[i - 1], 0.999f);
  const sF32 s = w.Length();
  // The head points against w, with a wobble that depends on its strength. Without wind it is (0,
  // 1, 0).
  chain[0] = sfx::Add(sfx::Mul(w, -5.0f), {sSin(4.0f * s), sCos(4.0f * s), sSin(2.8f * s)});
}

void Windsock::BuildVertices(void* out, const sVec3& lightDir, sU32 shade1, sU32 shade2) const {
  GridVertex* v = static_cast<GridVertex*>(out);
  sF32 scale = 96.0f;
  for (sInt k = 0; k < Rings; k++, scale *= 1.08f) {
    // Every fourth link steers a ring, so ring k follows the wind 4 * k steps late, which bends
    // the sock.
    const sVec3& c = chain[4 * k];
    sVec3 d = {2.5f * c.x, sF32(k) + 2.5f * c.y, 2.5f * c.z};
    // Before the first Step the chain is all zero, so ring 0 has no direction and takes straight
    // up.
    d = d.Length() > 0.0f ? sfx::Unit(d) : sVec3{0, 1, 0};
    sMatrix3 frame;
    frame.LookDir(d);
    for (sInt j = 0; j < RingPoints; j++) {
      const sVec3 p = sfx::Add(sfx::Add(place, Turn(ring[k][j], frame)), {0, 2.2f, 0});
      sInt weight = 0;
      if (k > 0) {
        // Reads the same point of the previous ring back from the output, so out must be readable
        // and filled in order. Ring 0 has no predecessor and keeps weight 0.
        const GridVertex& prev = v[-RingPoints];
        const sVec3 back = sfx::Sub(p, {prev.x, prev.y, prev.z});
        // The neighbour of the same ring, from the template turned alike.
        const sVec3 q = sfx::Add(sfx::Add(place, Turn(ring[k][(j + 1) % RingPoints], frame)), {0, 2.2f, 0});
        const sF32 dot = sfx::Mul(sfx::Cross(back, sfx::Sub(q, p)), scale).Dot(lightDir);
        // The two signs are scaled differently: -0.1 gives 204, while +0.1 gives 76.
        weight = dot < 0.0f ? sfx::ClampI(sInt(-2048.0f * dot), 0, 256) : sfx::ClampI(sInt(768.0f * dot), 0, 256);
      }
      *v++ = sfx::Vertex(p, sColorBlend(shade1, shade2, weight), sF32(j) / 32.0f, sF32(k) / 14.0f);
    }
  }
}

// ---- sky, fog and start area ----

sVec3 sReduceLightColor(const sVec3& c) {
  // Brightness is raised by 10% and capped at 1, then added to a fifth of the colour. White gives
  // 1.2 per channel, so the result can exceed 1.
  const sF32 lum = sfx::Clamp((0.3f * c.x + 0.59f * c.y + 0.11f * c.z) * 1.1f, 0.0f, 1.0f);
  return {0.2f * c.x + lum, 0.2f * c.y + lum, 0.2f * c.z + lum};
}

// Below 0.5 the given fog stays, merely limited to 0 and 4000. From 0.5 it blends towards color2,
// and from 0.75 it closes in. At c = 0.625, t is 0.5: a far distance of 4000 becomes 3250, near is
// halved and skyAlpha is 118.
sSkyFog sSkyFogByWeather(sF32 c, sF32 fogNear, sF32 fogFar, const sVec3& color1, const sVec3& color2) {
  sSkyFog f;
  f.fogNear = fogNear > 0.0f ? fogNear : 0.0f;
  f.fogFar = fogFar < 4000.0f ? fogFar : 4000.0f;
  f.color = color1;
  if (c < 0.5f) return f;
  if (c < 0.75f) {
    const sF32 t = (c - 0.5f) * 4.0f;
    f.fogFar = f.fogFar * (1.0f - t) + 2500.0f * t;
    f.fogNear = f.fogNear * (1.0f - t);
    f.color = sfx::Add(sfx::Mul(color1, 1.0f - t), sfx::Mul(color2, t));
    f.skyAlpha = sInt(236.0f * t);
    return f;
  }
  // At c = 1, t is 1: fog runs from -250 to 150, so there is some at the eye itself. The alpha of
  // 256 is clamped to 255.
  const sF32 t = (c - 0.75f) * 4.0f;
  f.fogNear = -250.0f * t;
  f.fogFar = 4000.0f * (1.0f - t) + 150.0f * t;
  f.color = color2;
  f.skyAlpha = sfx::ClampI(sInt(236.0f + 20.0f * t), 0, 255);
  return f;
}

// Rounds 0 and 2 shift x by 2 in opposite directions; other rounds use p.x. Gate and windsock lie
// on opposite sides in z: p.z = 10 gives 9.5 and -9.5.
sStartArea sPlaceStartArea(sInt round, const sVec3& p, sInt hill, sF32 (*ground)(void*, const sVec3&), void* ctx) {
  sF32 x = p.x;
  if (round == 0) x += 2.0f;
  if (round == 2) x -= 2.0f;
  sStartArea a;
  a.gate = {x + 1.0f, 0.0f, p.z * 0.95f};
  // x and z are set before the call because ground looks up the height at that place. Without
  // ground, p.y serves as the height.
  a.gate.y = (ground ? ground(ctx, a.gate) : p.y) + 0.1f;
  a.windsock = {x + 1.0f, 0.0f, -0.95f * p.z};
  a.windsock.y = (ground ? ground(ctx, a.windsock) : p.y) - 0.1f;
  // Applied after the height lookup, so y stays that of the unshifted place.
  if (hill == 4) a.windsock.z += 0.5f;
  return a;
}

// Packs alpha, red, green, blue from the top byte down. Channels are clamped before shifting, so a
// value above 1 becomes 255 and can't spill into its neighbour; 0.5 truncates to 127.
sU32 sPackColor(const sVec3& rgb, sInt alpha) {
  auto ch = [](sF32 v) { return sU32(sfx::ClampI(sInt(v * 255.0f), 0, 255)); };
  return sU32(sfx::ClampI(alpha, 0, 255)) << 24 | ch(rgb.x) << 16 | ch(rgb.y) << 8 | ch(rgb.z);
}
