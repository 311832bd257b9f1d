// The effect object's scene effects: fireworks, snow and rain, the puffs (ski spray, smoke, camera flashes),
// the distance line, the sun flare, and the dressing of the hill (cloth banners, waving flags, flag poles, the
// windsock, sky and fog by the weather). Each record keeps its own state and takes what it reads of the
// session as arguments, so it can be stepped and drawn on its own.
#pragma once

#include "base/_math.hpp"
#include "base/_types.hpp"
#include "base/render/immediate.hpp"

class sGeometry;
class GSMultiMtrl;

// The camera as the scene effects see it: position and forward (view) direction.
struct sFxCamera {
  sVec3 pos = {0, 0, 0};
  sVec3 forward = {0, 0, 1};
};

// ---- fireworks ----

struct Particle {
  sInt kind = 0;
  sInt life = 0;
  sU8 drawn = 0;
  sVec3 pos = {0, 0, 0};
  sVec3 vel = {0, 0, 0};
  sF32 size = 0.0f;
  sU32 color = 0;
  sF32 gravity = 0.0f, damping = 0.0f, windFactor = 0.0f;
};

struct ParticleField {
  static constexpr sInt Count = 2048;
  sInt next = 0;
  sBillboardVertex vertices[Count];
  Particle particles[Count];
  GSMultiMtrl* material = nullptr;  // not owned
  sGeometry* geometry = nullptr;

  ParticleField() = default;
  ~ParticleField();
  ParticleField(const ParticleField&) = delete;
  ParticleField& operator=(const ParticleField&) = delete;

  void Init();
  // False when the slot at the ring's next index is still alive (nothing emitted, the ring stays).
  sBool Emit(sInt kind, const sVec3& pos, sF32 vx, sF32 vy, sF32 vz, sU32 color);
  void Step(const sVec3& wind);
  // Fills the billboard of every particle stepped since the last draw; the count of them.
  sInt BuildVertices();
  void Draw();
};

struct Trail {
  static constexpr sInt Samples = 64;
  sInt kind = 0;
  sInt head = 0;
  sInt age = 0;
  sInt phase = 0;
  sVec3 vel = {0, 0, 0};
  sInt life = 0;
  sVec3 pos[Samples] = {};
  sVec3 side[Samples] = {};
  sU32 color[Samples] = {};

  void Init(sInt kind, const sVec3& pos, const sVec3& vel);
  void Step(const sVec3& wind, const sFxCamera& cam);
  // 31 pairs of vertices (24-byte grid vertices) from the head back.
  void BuildVertices(void* out) const;
  // The colour of the palette ramp for a kind at c = phase + age.
  static sU32 RampColor(sInt kind, sInt c);
};

struct Rocket {
  static constexpr sInt Trails = 128;
  sInt kind = 0;
  sF32 power = 0.0f;
  sVec3 pos = {0, 0, 0};
  sInt countdown = -1;
  sF32 soundDelay = 0.0f;
  ParticleField* field = nullptr;   // not owned
  GSMultiMtrl* material = nullptr;  // not owned
  sGeometry* geometry = nullptr;
  Trail trails[Trails];

  Rocket() = default;
  ~Rocket();
  Rocket(const Rocket&) = delete;
  Rocket& operator=(const Rocket&) = delete;

  void Init(ParticleField* field);
  void Launch(const sVec3& pos, sInt countdown, sF32 delay);
  void Step(const sVec3& wind, const sFxCamera& cam);
  void Draw();
};

// The launch schedule's sound events of one rocket step (samples at a volume).
struct sFireworkSounds {
  sInt count = 0;
  sInt sample[24] = {};
  sF32 shake = 0.0f;  // camera shake added by a burst
};

// ---- precipitation ----

struct Flake {
  sVec3 pos = {0, 0, 0};
  sF32 size = 0.0f;
  sU32 color = 0x80808080;
  sU8 landed = 0;
  sInt fx = 0, fz = 0;  // 1/65536 units in the 32 x 32 box
};

// The flake count and kind for the competition's weather and temperature.
struct sPrecipitationAmount {
  sInt count = 0;
  sBool rain = 0;
};
sPrecipitationAmount sPrecipitationFor(sF32 weather, sF32 temperature, sBool summer);
// The far field's point count (0: none) and kind.
sPrecipitationAmount sWeatherFieldFor(sF32 weather, sF32 temperature, sBool summer);

// ---- puffs ----

constexpr sInt PUFF_NONE = 0, PUFF_POWDER = 1, PUFF_CLOD = 2, PUFF_FLASH = 3, PUFF_SMOKE = 4;

struct Puff {
  sVec3 pos = {0, 0, 0};
  sVec3 vel = {0, 0, 0};
  sF32 size = 0.0f, growth = 0.0f;
  sInt kind = PUFF_NONE;
  sF32 life = -1.0f;  // negative: free
};

// What the spray reads of the skis and the jump (physics values, or the replay's recorded ones).
struct sSprayInput {
  sInt state = 0;
  sF32 balance = 0.0f;        // in-run balance A
  sF32 inrunDistance = 40.0f; // B
  sF32 kmh = 0.0f;
  sU8 landingError = 0;
  sInt outrunTime = 0;        // ms
  sU8 outrunFlag = 0;
  sInt outrunSide = 1;
  sInt stateClock = 0;        // the effect's
  sVec3 ski = {0, 0, 0}, side = {1, 0, 0}, travel = {0, 0, 1}, up = {0, 1, 0};
};

struct PuffRing {
  sInt count = 0;
  sInt next = 0;
  Puff* puffs = nullptr;
  sBillboardVertex* spray = nullptr;  // count + 4
  sBillboardVertex flashes[64];
  sBillboardVertex smoke[640];
  sGeometry* geometry[3] = {};
  sInt sprayCount = 0, flashCount = 0, smokeCount = 0;  // of the last build

  PuffRing() = default;
  ~PuffRing();
  PuffRing(const PuffRing&) = delete;
  PuffRing& operator=(const PuffRing&) = delete;

  void Init(sInt count);
  void Reset();
  // The puff at the next index when it is free (then the index advances), else null.
  Puff* Take();
  void Step();
  // Fills the three billboard lists; smoke is drawn in the RGB of smokeColor.
  void BuildVertices(sU32 smokeColor);
};

// One spray puff at the skis (side factor k, strength a, lift b).
void sSpawnSpray(PuffRing& ring, const sSprayInput& in, sF32 k, sF32 a, sF32 b);
// The per-step spray schedule of the jump's phases.
void sSpraySchedule(PuffRing& ring, const sSprayInput& in);

// Joins the two smoke-point lists (the second first) into at most 64 points, shuffles them by random keys and
// keeps the first min(6, first + second / 2); the count kept.
sInt sPickSmokeSources(const sVec3* first, sInt firstCount, const sVec3* second, sInt secondCount, sVec3* out);
// Orders n items by random keys 0..1000 (n below 8192).
void ShuffleByRandomKeys(sVec3* items, sInt n);

// ---- distance line and sun flare ----

// The line's two points for a distance on a per-metre profile table; false when nothing is drawn.
sBool sDistanceLinePoints(const sVec3* table, sInt count, sF32 distance, sVec3* a, sVec3* b);
// The flare's grey level for the sun's distance from the screen centre and the weather.
sInt sSunFlareGrey(sF32 d, sF32 weather);

// ---- cloth ----

struct Cloth {
  sVec3 pos = {0, 0, 0};
  sVec3 vel = {0, 0, 0};
  sF32 damping = 0.0f;
  sF32 a = 0.0f, b = 0.0f;

  void Init(const sVec3& pos, sF32 a, sF32 b);
  void StepParticle(const sVec3& wind);
};

struct Banner {
  static constexpr sInt Strips = 4, Points = 32;
  sVec3 base[2] = {};
  sVec3 hang[2] = {{0, -1, 0}, {0, -1, 0}};  // each anchor's hanging vector
  sF32 freq[2][3] = {}, amp[2][3] = {};
  sVec3 anchor[2] = {};
  sInt frame = 0;
  sInt row = 0;  // the row (0..3) of the banner texture it shows
  Cloth strips[Strips][Points];
  GSMultiMtrl* material = nullptr;  // not owned

  // Base points, hanging vectors and the six random sine values of each end; hangs the strips straight.
  void Init(const sVec3& a, const sVec3& b, const sVec3& hangA, const sVec3& hangB);
  void Step(const sVec3& wind);
  // 4 x 32 grid vertices (24 bytes each), shaded against the light direction.
  void BuildVertices(void* out, const sVec3& lightDir) const;
};

struct Flag {
  static constexpr sInt Cols = 12, Rows = 8;
  GSMultiMtrl* material = nullptr;  // not owned
  sVec3 pos = {0, 0, 0};
  sMatrix3 frame = {};
  sF32 stiffness = 0.0f;
  sF32 speed = 0.0f;
  sGeometry* geometry = nullptr;
  sVec3 points[Rows][Cols] = {};

  Flag() = default;
  ~Flag();
  Flag(const Flag&) = delete;
  Flag& operator=(const Flag&) = delete;

  void Init(const sVec3& pos, const sVec3& facing);
  // Moves the cloth for time t (ms) and the wind; fills 12 x 8 grid vertices when out is given.
  void Step(sF32 t, const sVec3& wind);
  void BuildVertices(void* out, const sVec3& lightDir, sU32 color1, sU32 color2) const;
  void Draw(sF32 t, const sVec3& wind, const sVec3& lightDir, sU32 color1, sU32 color2);
};

struct FlagPole {
  sF32 phase[2] = {}, speed[2] = {};
  sMatrix parts[4];
  sVec3 positions[4] = {};
  sVec3 base = {0, 0, 0}, dir = {0, 1, 0};

  void Init(const sVec3& base, const sVec3& dir);
  // The part matrices for time t (ms).
  void Draw(sF32 t);
};

struct Windsock {
  static constexpr sInt Chain = 60, Rings = 14, RingPoints = 32;
  sVec3 chain[Chain] = {};
  sVec3 ring[Rings][RingPoints] = {};  // the template
  sVec3 place = {0, 0, 0};
  sGeometry* geometry = nullptr;

  Windsock() = default;
  ~Windsock();
  Windsock(const Windsock&) = delete;
  Windsock& operator=(const Windsock&) = delete;

  void Init();
  void Step(const sVec3& wind);
  // 32 x 14 grid vertices (24 bytes each).
  void BuildVertices(void* out, const sVec3& lightDir, sU32 shade1, sU32 shade2) const;
};

// ---- sky and fog ----

struct sSkyFog {
  sF32 fogNear = 0.0f, fogFar = 0.0f;
  sVec3 color = {0, 0, 0};
  sInt skyAlpha = 0;  // the sky's vertex alpha is 255 minus this
};
// The fog and sky fade for weather c from the hill's fog values and two light colours (RGB 0..1).
sSkyFog sSkyFogByWeather(sF32 c, sF32 fogNear, sF32 fogFar, const sVec3& color1, const sVec3& color2);
// A light colour reduced towards its luminance.
sVec3 sReduceLightColor(const sVec3& c);

// ---- start area ----

struct sStartArea {
  sVec3 gate = {0, 0, 0};
  sVec3 windsock = {0, 0, 0};
};
// The gate and windsock places for a round at (x, y, z); ground gives the height at a point.
sStartArea sPlaceStartArea(sInt round, const sVec3& p, sInt hill, sF32 (*ground)(void*, const sVec3&), void* ctx);

// The packed ARGB of an RGB colour 0..1 with an alpha.
sU32 sPackColor(const sVec3& rgb, sInt alpha);

// Small vector helpers of the scene effects.
namespace sfx {
constexpr sF32 kPi = 3.14159265f;
inline sVec3 Add(const sVec3& a, const sVec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline sVec3 Sub(const sVec3& a, const sVec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline sVec3 Mul(const sVec3& a, sF32 s) { return {a.x * s, a.y * s, a.z * s}; }
inline sVec3 Cross(const sVec3& a, const sVec3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline sVec3 Unit(sVec3 v) {
  if (v.Length() > 0.0f) v.Normalize();
  return v;
}
inline sF32 Clamp(sF32 v, sF32 lo, sF32 hi) { return v < lo ? lo : v > hi ? hi : v; }
inline sInt ClampI(sInt v, sInt lo, sInt hi) { return v < lo ? lo : v > hi ? hi : v; }
// One vertex of a 24-byte grid.
struct GridVertex {
  sF32 x, y, z;
  sU32 c;
  sF32 u, v;
};
static_assert(sizeof(GridVertex) == 24);
inline GridVertex Vertex(const sVec3& p, sU32 c, sF32 u, sF32 v) { return {p.x, p.y, p.z, c, u, v}; }
}  // namespace sfx

// ---- what the effect object keeps of its scene effects ----

#include "base/_util.hpp"

constexpr sInt sFX_ROCKETS = 4;
constexpr sInt sFX_FLAKES = 3072;
constexpr sInt sFX_PUFFS = 1024;
constexpr sInt sFX_BANNERS = 8;
constexpr sInt sFX_FLAGS = 16;
constexpr sInt sFX_FLAGPOLES = 16;
constexpr sInt sFX_SMOKESOURCES = 6;

// While one lives, the shared random functions draw from the given state instead: the hill's dressing (crew,
// flags, flag poles, smoke, flashes, the replay's spray) must not change the session's draws (its wind, its
// jumps).
struct DressingDraws {
  sU32& own;
  sU32 saved;
  explicit DressingDraws(sU32& state) : own(state), saved(sRandomState()) { sSetRandomSeed(own); }
  ~DressingDraws() {
    own = sRandomState();
    sSetRandomSeed(saved);
  }
  DressingDraws(const DressingDraws&) = delete;
  DressingDraws& operator=(const DressingDraws&) = delete;
};

struct sEffectScene {
  // fireworks
  ParticleField field;
  Rocket rockets[sFX_ROCKETS];
  sF32 fireworksTimer = 0.0f;
  // flakes near the camera and the far field
  Flake flakes[sFX_FLAKES];
  sInt flakeCount = 0;
  sBool flakeRain = 0;
  sInt flakePhase = 0;
  sInt camFixX = 0, camFixZ = 0;
  sBool camKnown = 0;
  sBillboardVertex flakeVertices[sFX_FLAKES];
  sGeometry* flakeGeometry = nullptr;
  sPointField weatherField;
  sInt weatherCount = 0;
  sBool weatherRain = 0;
  sF32 weatherPhase = 0.0f;
  sVec3 weatherOffset = {0, 0, 0};
  sVec3 lastCamera = {0, 0, 0};
  // puffs
  PuffRing puffs;
  sInt crowdCount = 0;
  const sVec3* crowd = nullptr;  // the hill's crowd spots
  sVec3 smokeSources[sFX_SMOKESOURCES] = {};
  sInt smokeCount = 0;
  // distance line and sun flare
  sGeometry* lineGeometry = nullptr;
  sU8 sunEnabled = 0;
  sVec3 sun = {0, 0, 0};
  sF32 sunDistance = 1.0f;
  sGeometry* flareGeometry[4] = {};
  sBillboardVertex flareVertices[7];  // the glow, then the flares in pairs (kept until the frame is drawn)
  // dressing
  Banner banners[sFX_BANNERS];
  sInt bannerCount = 0;
  sGeometry* bannerGeometry = nullptr;
  Flag flags[sFX_FLAGS];
  sInt flagCount = 0;
  FlagPole poles[sFX_FLAGPOLES];
  sInt poleCount = 0;
  Windsock windsock;
  sInt windsockDone = 0;
  sStartArea start;
  sU8 startPlaced = 0;
  sSkyFog sky;
  // the scoreboard's pose (the hill's first key-1 record: position and Euler angles)
  sVec3 boardPos = {0, 0, 0};
  sMatrix3 boardRot = {};
  // the anemometer on the windsock's mast turns by the wind it has blown
  sF32 spin = 0.0f;
  // the camera's shake from the fireworks' bursts (radians) and the time it still runs (ms)
  sF32 shake = 0.0f;
  sInt shakeTimer = 0;
  // the replayed jump's state and the time it has been shown (ms): the replay's outrun timer
  sInt replayState = -1;
  sInt replayStateTime = 0;

  sEffectScene() = default;
  ~sEffectScene();
  sEffectScene(const sEffectScene&) = delete;
  sEffectScene& operator=(const sEffectScene&) = delete;
};
