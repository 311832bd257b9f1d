// The base library's effects without a device: snow physics and spawning, the trees' recolouring, thinning
// and sway, and the billboard bands.
#include <gtest/gtest.h>

#include <vector>

#include "base/_effect.hpp"
#include "base/_util.hpp"
#include "base/render/immediate.hpp"
#include "tests/support/broker_scope.hpp"

namespace {

// A manager whose one effect set holds n spawn points of id 256 around the origin.
struct Scene {
  sFxMan m;
  sFxSet* set = new sFxSet;
  explicit Scene(sInt n) {
    set->ACount = n;
    set->A = new sBillboardVertex[n > 0 ? n : 1];
    for (sInt i = 0; i < n; i++) set->A[i].SetCorner(sVec3{sF32(i), 0, 0}, 8.0f, 0xFF406080, 0);
    set->AIndexCount = 1;
    set->AIndex = new sFxSetIndex[1];
    set->AIndex[0] = {0, n, 256};
    m.Sets[m.SetCount++] = set;
    sViewParams cam;
    cam.Init();
    cam.Rot.Identity();
    cam.Pos = sVec3{0, 0, 50};  // 50 units behind is the origin
    m.SetCamera(cam);
  }
};

TEST(FxSnowCloud, OffWithoutSnowKindAndIdleWithFewSpawnPoints) {
  lark_test::BrokerScope broker;
  sFxTrees trees(nullptr);
  trees.snowKind = 0;
  sFxSnowCloud off(500, &trees);
  EXPECT_EQ(off.Count, 0);
  EXPECT_FALSE(off.Init());

  trees.snowKind = 1;
  Scene scene(9);
  sFxSnowCloud* snow = new sFxSnowCloud(500, &trees);
  scene.m.AddEffectAll(snow);
  snow->Particles[0].Life = 5;
  snow->Particles[0].Vel = sVec3{1, 0, 0};
  scene.m.Wind.Vec = sVec3{10, 0, 0};
  scene.m.Wind.Speed = 10.0f;
  snow->Tick(1);
  EXPECT_EQ(snow->Particles[0].Life, 5);  // nine spawn points: nothing moves
  EXPECT_EQ(snow->Particles[0].Pos.x, 0.0f);
}

TEST(FxSnowCloud, ParticleStepAndSpawningAboveSpeedTwo) {
  lark_test::BrokerScope broker;
  sFxTrees trees(nullptr);
  Scene scene(10);
  sFxSnowCloud* snow = new sFxSnowCloud(500, &trees);
  scene.m.AddEffectAll(snow);
  sSnowParticle& p = snow->Particles[7];
  p.Life = 3;
  p.Vel = sVec3{0.5f, 0.25f, 0};
  p.Size = 1.0f;
  p.Growth = 0.5f;
  p.SpinRate = 0.01f;
  scene.m.Wind.Vec = sVec3{2, 0, -1};
  scene.m.Wind.Speed = 2.0f;  // exactly 2.0: no spawn
  snow->Tick(1);
  EXPECT_EQ(p.Pos.x, 0.5f);
  EXPECT_EQ(p.Vel.x, (0.5f + 2.0f * 0.0002f) * 0.995f);
  EXPECT_EQ(p.Vel.y, (0.25f - 0.0001f) * 0.995f);
  EXPECT_EQ(p.Size, 1.5f);
  EXPECT_EQ(p.Growth, 0.5f * 0.995f);
  EXPECT_EQ(p.Life, 2);
  EXPECT_EQ(p.SpinRate, (0.01f + 3.0f * 0.00003f) * 0.995f);
  EXPECT_EQ(snow->Particles[0].Life, 0);
  EXPECT_EQ(snow->NextSpawn, 0);

  sSetRandomSeed(1);
  scene.m.Wind.Speed = 2.5f;
  snow->Tick(1);
  EXPECT_EQ(snow->NextSpawn, 300);  // every attempt near the camera spawns three
  for (sInt i = 0; i < 3; i++) {
    const sSnowParticle& s = snow->Particles[i];
    EXPECT_EQ(s.Life, 1000);
    EXPECT_EQ(s.Size, 0.01f);
    EXPECT_EQ(s.Vel.x, 2.0f * 0.005f);
    EXPECT_GE(s.Pos.y, -5.0f);
    EXPECT_LT(s.Pos.y, 7.0f);
  }
  // Spawn points 80 units or more from the point behind the camera give nothing.
  sViewParams far = *scene.m.CameraRecord();
  far.Pos = sVec3{0, 0, 130};
  scene.m.SetCamera(far);
  snow->Tick(1);
  EXPECT_EQ(snow->NextSpawn, 300);
}

TEST(FxTrees, ThinningKeepsTheFractionAndRecolourMode1BlendsByBrightness) {
  sSetRandomSeed(7);
  std::vector<sBillboardVertex> v(100);
  for (sInt i = 0; i < 100; i++) v[size_t(i)].SetCorner(sVec3{sF32(i), 0, 0}, 1.0f, 0xFF000000u + sU32(i), 0);
  EXPECT_EQ(sThinInstances(v.data(), 100, 0x8000), 50);
  EXPECT_EQ(sThinInstances(v.data(), 50, 0x10000), 50);
  EXPECT_EQ(sThinInstances(v.data(), 51, 0x5555), 16);

  sFxTrees trees(nullptr);
  sBillboardVertex one[1];
  one[0].SetCorner(sVec3{1, 2, 3}, 1.0f, 0xFF50A0F0, 0);
  trees.Instances = one;
  trees.InstanceCount = 1;
  trees.sizeSpread = 0.0f;
  trees.sizeBase = 8.0f;
  trees.Recolour();
  const sInt w = (3 * 0x50 + 5 * 0xA0 + 2 * 0xF0) / 8;
  EXPECT_EQ(one[0].Color, sColorBlend(0xFFFFFFFF, 0xFF000000, w));
  EXPECT_EQ(one[0].Pos.y, 2.0f + 0.85f * 8.0f);
  EXPECT_EQ(one[0].Size, sKeepLowBits(8.0f, 1.0f));
}

TEST(FxTrees, SwayOfOneVertexAndVariantThreeTakesFourTenthsOfTheWind) {
  const sVec3 p = {0, 0, 0};
  // At the origin with time 0 the flutter waves are w(0) = 0: only bend and sag remain.
  const sVec3 a = sFxTrees::Sway(p, 2.0f, 1.0f, sVec3{1, 0, 0}, 1.0f, 0, 0);
  EXPECT_EQ(a.x, 2.0f);
  EXPECT_EQ(a.y, -0.6f);
  const sVec3 b = sFxTrees::Sway(p, 2.0f, 1.0f, sVec3{1, 0, 0}, 1.0f, 0, 3);
  EXPECT_EQ(b.x, 2.0f * (1.0f - 0.2f * 3.0f));
  // Flutter: x = 0.5 / 6.047888 gives w(0.5) = 0.125 - 0.5.
  const sVec3 c = sFxTrees::Sway(sVec3{0.5f / 6.047888f, 0, 0}, 0.0f, 2.0f, sVec3{0, 0, 0}, 1.0f, 0, 0);
  EXPECT_NEAR(c.x - 0.5f / 6.047888f, 2.0f * (0.125f - 0.5f), 1e-6f);
}

TEST(FxTrees, RelightAddsAmbientAndTheLightsFacingTheNormal) {
  sLightSet l;
  l.Init();
  l.Ambient = 0xFF404040;
  l.LightColor[0] = 0xFF808080;
  l.LightDir[0] = sVec3{0, -1, 0};  // shining down
  l.LightColor[1] = 0xFF800000;
  l.LightDir[1] = sVec3{1, 0, 0};
  l.Prepare();
  struct Case {
    sU32 colour;
    sVec3 normal;
    sU32 lit;
  } cases[] = {
      {0xFFFFFFFF, {0, 1, 0}, 0xFFC0C0C0},   // ambient 0x40 + 0x80 from above
      {0xFFFFFFFF, {0, -1, 0}, 0xFF404040},  // facing away: ambient only
      {0x80FFFFFF, {-1, 0, 0}, 0x80C04040},  // the red light from the side, alpha kept
      {0xFFFF8000, {0, 1, 0}, 0xFFC06000},   // scales the vertex colour
      {0xFFFFFFFF, {-0.6f, 0.8f, 0}, 0xFFF3A6A6},  // both, by the cosines
  };
  for (const Case& c : cases) EXPECT_EQ(sFxTrees::Relight(c.colour, c.normal, l), c.lit) << std::hex << c.colour;
  // Sums above white saturate.
  l.Ambient = 0xFFFFFFFF;
  EXPECT_EQ(sFxTrees::Relight(0xFFC0C0C0, sVec3{-1, 1, 0}, l), 0xFFFFFFFF);
}

TEST(PointField, CoordinatesWrapAroundTheCentreEvery8Units) {
  struct Case {
    sF32 p, speed, drift, offset, centre, out;
  } cases[] = {
      {0x2000, 0, 0, 0, 0, 0.0f},                       // the middle of the field is the centre
      {0x2000 + 1024, 0, 0, 0, 10, 10.5f},              // 2048 field units a world unit
      {0x3FFF, 0, 0, 0, 0, 4.0f - 1.0f / 2048.0f},      // the last point before the edge
      {0x3FFF, 1, 1, 0, 0, -4.0f},                      // one more unit reaches 0x4000: the opposite side
      {100, 0.5f, 64, 0x4000 * 3, 0, sF32(132 - 0x2000) / 2048.0f},  // drift x speed, whole turns of offset
      {10.75f, 0, 0, 0, 0, sF32(10 - 0x2000) / 2048.0f},            // rounded down
      {-0.25f, 0, 0, 0, 0, sF32(0x3FFF - 0x2000) / 2048.0f},        // below 0 as well
  };
  for (const Case& c : cases) EXPECT_EQ(sPointField::Wrap(c.p, c.speed, c.drift, c.offset, c.centre), c.out) << c.p;
}

TEST(BillboardSet, BandBoundariesRiseStrictlyAndEndAtTheBucketCount) {
  sBillboardSet b;
  b.Buckets = 8192;
  b.Range = 3072.0f;
  b.Factor = 0.1f;
  b.Levels = 5;
  b.Divisor = 2;
  b.Width0 = 256;
  b.InvColumns = 0.5f;
  b.ComputeBands(800.0f, 1.0f, 7.0f, 2.5f);
  // d = 800 x 7 / 128 x 8192/3072 x 2.5 = 291.666...
  const sInt want[11] = {0, 219, 292, 438, 583, 875, 1167, 1750, 2333, 2334, 8192};  // 819 raised past 2333
  ASSERT_EQ(b.BoundCount, 11);
  for (sInt i = 0; i < 11; i++) EXPECT_EQ(b.Bounds[i], want[i]) << i;
}

// True when (x, y) lies in the clockwise (y down) polygon, on its edges included.
bool InOutline(const sF32* c, sInt n, sF32 x, sF32 y) {
  for (sInt i = 0; i < n; i++) {
    const sF32* a = c + 2 * i;
    const sF32* b = c + 2 * ((i + 1) % n);
    if ((b[0] - a[0]) * (y - a[1]) - (b[1] - a[1]) * (x - a[0]) < -1e-5f) return false;
  }
  return true;
}

sF32 OutlineArea(const sF32* c, sInt n) {
  sF32 a = 0.0f;
  for (sInt i = 0; i < n; i++) {
    const sF32* p = c + 2 * i;
    const sF32* q = c + 2 * ((i + 1) % n);
    a += p[0] * q[1] - q[0] * p[1];
  }
  return a * 0.5f;  // positive for clockwise with y down
}

TEST(BillboardSet, OutlinesHoldEveryPaddedPointInAConvexShapeWithinTheCell) {
  struct Case {
    const char* what;
    std::vector<sF32> xy;
    sF32 pad;
    sF32 maxArea;  // share of the cell the outline may take
  };
  const Case cases[] = {
      // A spruce: apex, a wide base and a trunk below it; the outline cuts the top corners away.
      {"spruce", {0.5f, 0.1f, 0.1f, 0.8f, 0.9f, 0.8f, 0.3f, 0.5f, 0.7f, 0.45f, 0.45f, 0.95f, 0.55f, 0.95f}, 0.01f,
       0.62f},
      {"leaning apex", {0.8f, 0.05f, 0.0f, 0.9f, 1.0f, 0.9f}, 0.0f, 0.55f},
      {"upright line", {0.5f, 0.2f, 0.5f, 0.5f, 0.5f, 0.8f}, 0.02f, 0.03f},
      {"one point", {0.25f, 0.75f}, 0.05f, 0.0101f},
      {"beyond the cell", {-0.5f, 0.5f, 1.5f, 0.5f, 0.5f, -0.2f, 0.5f, 1.3f}, 0.0f, 1.0f},
  };
  for (const Case& c : cases) {
    const sInt n = sInt(c.xy.size() / 2);
    sF32 out[2 * sBILLBOARD_OUTLINE];
    const sInt m = sBillboardSet::Outline(c.xy.data(), n, c.pad, c.pad, out);
    ASSERT_GE(m, 3) << c.what;
    ASSERT_LE(m, sBILLBOARD_OUTLINE) << c.what;
    for (sInt i = 0; i < 2 * m; i++) EXPECT_TRUE(out[i] >= 0.0f && out[i] <= 1.0f) << c.what << " corner " << i / 2;
    EXPECT_GT(OutlineArea(out, m), 0.0f) << c.what << ": clockwise";
    EXPECT_LE(OutlineArea(out, m), c.maxArea) << c.what;
    // Every point grown by the pad, as far as it lies in the cell.
    auto clamp = [](sF32 v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); };
    for (sInt i = 0; i < n; i++)
      for (sInt k = 0; k < 4; k++) {
        const sF32 x = clamp(c.xy[2 * i] + (k & 1 ? c.pad : -c.pad)), y = clamp(c.xy[2 * i + 1] + (k & 2 ? c.pad : -c.pad));
        EXPECT_TRUE(InOutline(out, m, x, y)) << c.what << " point " << i << " corner " << k;
      }
  }
  EXPECT_EQ(sBillboardSet::Outline(nullptr, 0, 0.1f, 0.1f, nullptr), 0);
}

TEST(BillboardSet, CellOutlinesGrowWithTheLevelAndFallBackToTheWholeCell) {
  sBillboardSet b;
  b.Width0 = b.Height0 = 256;
  b.InvColumns = b.InvRows = 0.5f;
  const sF32 spruce[6] = {0.5f, 0.1f, 0.2f, 0.9f, 0.8f, 0.9f};
  b.SetCellOutline(1, spruce, 3);
  sF32 last = 0.0f;
  for (sInt l = 0; l < sBILLBOARD_LEVELS; l++) {
    const sF32 a = OutlineArea(b.Shape[1][l], b.ShapeCount[1][l]);
    EXPECT_GE(a, last) << "level " << l;
    last = a;
  }
  EXPECT_LT(OutlineArea(b.Shape[1][0], b.ShapeCount[1][0]), 0.5f);
  // Level 6 pads by 129 of the cell's 128 texels: the whole cell.
  EXPECT_FLOAT_EQ(OutlineArea(b.Shape[1][6], b.ShapeCount[1][6]), 1.0f);
  b.SetCellOutline(1, nullptr, 0);
  const sF32 whole[8] = {0, 0, 1, 0, 1, 1, 0, 1};
  ASSERT_EQ(b.ShapeCount[1][0], 4);
  for (sInt i = 0; i < 8; i++) EXPECT_EQ(b.Shape[1][0][i], whole[i]);
}

TEST(BillboardSetDeathTest, TooManyInstancesAreFatal) {
  sBillboardSet b;
  b.Ready = true;
  b.Levels = 1;
  b.Capacity = 4;
  sBillboardVertex v[5];
  EXPECT_DEATH(b.Draw(v, 5, 1, 1, 1, 0, 0), "");
}

}  // namespace

namespace {

TEST(FxAudience, CellsDecodeToTheFourByTwoAtlasAndInitPlacesAndThinsTheCrowd) {
  const sF32 want[8][2] = {{0, 0}, {0.25f, 0}, {0.5f, 0}, {0.75f, 0}, {0, 0.5f}, {0.25f, 0.5f}, {0.5f, 0.5f}, {0.75f, 0.5f}};
  for (sInt k = 0; k < 8; k++) {
    sBillboardVertex v;
    v.Set(sVec3{0, 0, 0}, 1.0f, 0);
    sFxAudience::SetCell(v, k);
    EXPECT_EQ(v.DU, want[k][0]) << k;
    EXPECT_EQ(v.DV, want[k][1]) << k;
  }
  lark_test::BrokerScope broker;
  sFxMan m;
  sFxAudience* a = new sFxAudience("gfx/fx_man/audience_animations.txt");
  a->spawnId = 99;
  m.AddEffectAll(a);
  EXPECT_FALSE(a->Init());  // no spawn records of its id
  a->keepFraction = 0;
  EXPECT_FALSE(a->Init());
}

}  // namespace
