// The scene effects on their own: the precipitation and far-field amounts by the weather, the particle ring,
// the rockets' bursts and trails, the puff ring and the spray schedule by speed, the smoke sources, the
// distance line, the sun flare's brightness, the cloth strips of a banner, the windsock's settling, the waving
// flags' thresholds, the sky and fog by the weather, the start area and the fireworks schedule at night.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "base/_effect.hpp"
#include "base/_util.hpp"
#include "base/render/geometry.hpp"
#include "base/render/material.hpp"
#include "game/effect.hpp"
#include "game/effect/scenefx.hpp"
#include "game/game.hpp"
#include "game/loadsave.hpp"
#include "game/main.hpp"
#include "game/physic.hpp"

namespace {

// Each row pins both amount and kind. In winter the snow rows fit (0.6 - weather) / 0.3 of 3072
// flakes, capped at full: 0.45 gives half, 1536, and 0.59 gives 102.4, cut to 102. The rain rows
// fit (weather - 0.6) / 0.2: 0.7 gives 1536, and 0.8 and above the full 3072. Summer rains even at
// temperature 0 but never snows here.
TEST(Precipitation, AmountsFollowWeatherTemperatureAndSeason) {
  struct Row {
    sF32 weather, temperature;
    sBool summer;
    sInt count;
    sBool rain;
  };
  const Row rows[] = {
      {0.6f, 0.5f, 1, 0, 1},     {0.6f, 0.5f, 0, 0, 1},     {0.59f, 0.5f, 0, 102, 0},  {0.45f, 0.5f, 0, 1536, 0},
      {0.25f, 0.5f, 0, 3072, 0}, {0.0f, 0.5f, 0, 3072, 0},  {0.7f, 0.7f, 0, 1536, 1},  {0.7f, 0.66f, 0, 0, 1},
      {0.8f, 0.9f, 0, 3072, 1},  {1.0f, 0.9f, 0, 3072, 1},  {0.7f, 0.0f, 1, 1536, 1},  {0.3f, 0.0f, 1, 0, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.weather << " " << r.temperature << " summer " << r.summer);
    const sPrecipitationAmount a = sPrecipitationFor(r.weather, r.temperature, r.summer);
    EXPECT_EQ(a.count, r.count);
    // The kind is compared only when something falls; with a count of zero the row's rain value is
    // just a filler.
    if (a.count) { EXPECT_EQ(a.rain, r.rain); }
  }
  // The far field starts only above weather 0.6, but its rows fit a ramp counted from 0.5: (0.7 -
  // 0.5) * 2 * 6143 is 2457, and weather 1.0 gives 6143. So it jumps in at about a fifth of its
  // full amount instead of growing from zero. Temperature 0.5 in winter gives snow; 0.67, or
  // summer at 0.1, gives rain.
  const Row far[] = {{0.6f, 0.9f, 0, 0, 0},    {0.55f, 0.9f, 0, 0, 0},  {0.7f, 0.5f, 0, 2457, 0},
                     {0.7f, 0.67f, 0, 2457, 1}, {0.7f, 0.1f, 1, 2457, 1}, {1.0f, 0.5f, 0, 6143, 0}};
  for (const Row& r : far) {
    SCOPED_TRACE(testing::Message() << "far " << r.weather << " " << r.temperature << " summer " << r.summer);
    const sPrecipitationAmount a = sWeatherFieldFor(r.weather, r.temperature, r.summer);
    EXPECT_EQ(a.count, r.count);
    if (a.count) { EXPECT_EQ(a.rain, r.rain); }
  }
}

// The seed is fixed before every test because emission draws random sizes and velocity jitter;
// Init gives each test an empty ring that starts at slot 0.
struct Fireworks : testing::Test {
  ParticleField field;
  void SetUp() override {
    sSetRandomSeed(35);
    field.Init();
  }
};

TEST_F(Fireworks, EmittedKindsTakeTheirLifeSizeAndMotion) {
  struct Row {
    sInt kind, life;
    // A negative size marks a kind whose size is drawn at random, so that a range is checked
    // instead of a value.
    sF32 size, damping, gravity, wind;
  };
  const Row rows[] = {{0, 20, 80.0f, 0.97f, 0.001f, 0.0001f},
                      {1, 200, 1.0f, 0.98f, 0.001f, 0.0001f},
                      {2, 256, 2.0f, 0.97f, 0.0005f, 0.0001f},
                      {3, 150, -1.0f, 0.97f, 0.0005f, 0.0002f}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.kind);
    // Emit advances next, so the slot has to be noted before the call to find the new particle
    // afterwards.
    const sInt at = field.next;
    ASSERT_TRUE(field.Emit(r.kind, {1, 2, 3}, 0.5f, 0.25f, -0.5f, 0xFF123456));
    const Particle& p = field.particles[at];
    EXPECT_EQ(p.life, r.life);
    if (r.size > 0) EXPECT_FLOAT_EQ(p.size, r.size);
    else EXPECT_TRUE(p.size >= 0.1f && p.size < 0.3f);
    EXPECT_FLOAT_EQ(p.damping, r.damping);
    EXPECT_FLOAT_EQ(p.gravity, r.gravity);
    EXPECT_FLOAT_EQ(p.windFactor, r.wind);
    EXPECT_FLOAT_EQ(p.vel.y, 0.25f);
    // Sparks and glitter scatter sideways, the others keep the caller's velocity.
    const sF32 jitter = r.kind == 2 ? 0.05f : r.kind == 3 ? 0.01f : 0.0f;
    EXPECT_LE(sFabs(p.vel.x - 0.5f), jitter);
    EXPECT_LE(sFabs(p.vel.z + 0.5f), jitter);
  }
  // Kinds above 3 keep the caller's values and are dead at once.
  const sInt at = field.next;
  ASSERT_TRUE(field.Emit(7, {4, 5, 6}, 1, 1, 1, 0xFF00FF00));
  EXPECT_EQ(field.particles[at].life, 0);
  EXPECT_FLOAT_EQ(field.particles[at].pos.y, 5.0f);

  // One step of an ember in a wind.
  Particle& e = field.particles[1];
  // Copied before the step, as the expectations below are built from the old values: the position
  // moves by the old velocity, and only then is the velocity damped and given its wind and
  // gravity. Wind 10 at factor 0.0001 adds 0.001, and gravity is taken off after the damping.
  const sVec3 pos = e.pos, vel = e.vel;
  field.Step({10, 0, 0});
  EXPECT_FLOAT_EQ(e.pos.x, pos.x + vel.x);
  EXPECT_FLOAT_EQ(e.vel.x, vel.x * 0.98f + 10 * 0.0001f);
  EXPECT_FLOAT_EQ(e.vel.y, vel.y * 0.98f - 0.001f);
  EXPECT_EQ(e.life, 199);
  EXPECT_EQ(e.drawn, 1);
}

// The ring never overwrites a living particle. When the slot at next is still alive, Emit returns
// false and next stays put, so the following call tries the same slot again.
TEST_F(Fireworks, AFullRingDropsTheEmissionAndKeepsItsPlace) {
  for (sInt i = 0; i < ParticleField::Count; i++) ASSERT_TRUE(field.Emit(1, {0, 0, 0}, 0, 0, 0, 0xFFFFFFFF));
  // Exactly Count emissions bring next round to 0, where the oldest particle is still alive.
  EXPECT_EQ(field.next, 0);
  EXPECT_FALSE(field.Emit(1, {9, 9, 9}, 0, 0, 0, 0xFF000000));
  EXPECT_EQ(field.next, 0);
  EXPECT_EQ(field.particles[0].color, 0xFFFFFFFFu);
  // Once the slot's particle dies, the ring takes the next emission there.
  field.particles[0].life = 0;
  EXPECT_TRUE(field.Emit(1, {9, 9, 9}, 0, 0, 0, 0xFF000000));
  EXPECT_EQ(field.next, 1);
}

// The drawn size is worked out from kind and remaining life when the vertices are built. The flash
// scales by life / 20, so 10 gives 40. A spark takes its size of 2 times the low five bits of its
// life over 32: life 40 is 32 + 8 and gives 0.5, while 63 gives 2 * 31 / 32 = 1.9375.
TEST_F(Fireworks, DrawnSizesBlinkAndFade) {
  struct Row {
    sInt kind, life;
    sF32 size;
  };
  // The burst flash shrinks with its life; sparks show while bit 5 of their life is set.
  const Row rows[] = {{0, 20, 80.0f}, {0, 10, 40.0f}, {1, 200, 1.0f}, {1, 10, 0.15f},
                      {2, 40, 0.5f},  {2, 63, 1.9375f}, {2, 70, 0.0f}, {2, 31, 0.0f}};
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.kind << " at " << r.life);
    field.Init();
    field.Emit(r.kind, {0, 0, 0}, 0, 0, 0, 0xFF102030);
    // Life and the drawn mark are set by hand, standing in for the Step that would normally set
    // the mark.
    field.particles[0].life = r.life;
    field.particles[0].drawn = 1;
    // A spark in its dark phase still counts as one vertex, only with size 0. Building also clears
    // the drawn mark, so a particle needs another step to be marked again.
    EXPECT_EQ(field.BuildVertices(), 1);
    EXPECT_NEAR(field.vertices[0].Size, r.size, 1e-5f);
    EXPECT_EQ(field.particles[0].drawn, 0);
    if (r.kind == 0) {  // the flash is white
      // Each of the four colour bytes may fall one short of 0xFF, so rounding in the colour
      // arithmetic does not fail the test.
      for (sInt shift = 0; shift < 32; shift += 8) EXPECT_GE((field.vertices[0].Color >> shift) & 0xFF, 0xFEu);
    }
    if (r.kind == 2) { EXPECT_EQ(field.vertices[0].Color, 0xFF102030u); }
  }
}

// Follows one rocket from countdown to burst and on until a trail has ended. The rocket gets the
// particle field in Init because its burst emits into it: a flash lands in slot 0, then one ember
// for each trail of kind 3.
TEST_F(Fireworks, RocketsBurstIntoTrailsAtTheirPowerAndFadeAfterTheirLife) {
  Rocket r;
  r.Init(&field);
  r.Launch({0, 50, 0}, 3, 0.0f);
  // Power and kind are overwritten after Launch so that the speed range and the trail kinds below
  // are known. At power 0.5 the trails start at speeds from 0.175 to 0.275.
  r.power = 0.5f;
  r.kind = 3;
  const sFxCamera cam{{0, 0, -100}, {0, 0, 1}};
  // A countdown of 3 lasts through three steps; the burst comes with the fourth, below.
  for (sInt i = 0; i < 3; i++) r.Step({}, cam);
  EXPECT_EQ(r.trails[0].life, 0) << "no burst before the countdown ends";
  r.Step({}, cam);
  sInt threes = 0, embers = 0;
  for (const Trail& t : r.trails) {
    const sF32 speed = t.vel.Length();
    EXPECT_GE(speed, 0.175f - 1e-5f);
    EXPECT_LT(speed, 0.275f + 1e-5f);
    // A rocket of kind 3 gives each of its trails kind 3 or 4, which is why the embers are
    // compared with a count and not with the number of trails.
    EXPECT_TRUE(t.kind == 3 || t.kind == 4);
    EXPECT_TRUE(t.life >= 150 && t.life < 300);
    threes += t.kind == 3;
  }
  for (const Particle& p : field.particles) embers += p.life > 0 && p.kind == 1;
  EXPECT_EQ(embers, threes) << "every kind-3 trail throws an ember";
  EXPECT_EQ(field.particles[0].kind, 0);
  EXPECT_EQ(field.particles[0].color, 0xFF5060BBu);

  // A trail narrows to nothing over 20 steps after its life.
  Trail& t = r.trails[0];
  // A trail goes on ageing for 20 steps past its life while its width shrinks, so it is finished
  // at life + 20 and not at life.
  const sInt end = t.life + 20;
  while (t.age < end) r.Step({}, cam);
  const sVec3 last = t.side[t.head];
  EXPECT_NEAR(last.Length(), 0.0f, 0.02f);
  // The samples form a ring with head as the newest. Adding Samples before taking off 15 keeps the
  // index from going negative when head is below 15. The sample 15 steps back dates from early in
  // the narrowing and must still be wider.
  EXPECT_GT(t.side[(t.head + Trail::Samples - 15) % Trail::Samples].Length(), last.Length());
  const sInt age = t.age;
  r.Step({}, cam);
  EXPECT_EQ(t.age, age) << "a finished trail stays still";
}

// Palette entries lie 64 apart, and the position between two of them becomes a blend weight of
// four per unit. Position 96 is 32 past the entry at 64, giving weight 128, half way; 383 is 63
// past the one at 320, giving 252. From 384, six entries on, the colour is fully transparent.
TEST(TrailColours, RampsRunBetweenPaletteEntriesAndEndTransparent) {
  EXPECT_EQ(Trail::RampColor(0, 0), 0xFFD04000u);
  EXPECT_EQ(Trail::RampColor(1, 128), 0xFF6070FFu);  // entry 2
  EXPECT_EQ(Trail::RampColor(1, 96), sColorBlend(0xFF6070FF, 0xFFD04000, 128));
  EXPECT_EQ(Trail::RampColor(3, 383), sColorBlend(0xFF000000, 0xFFFF0000, 252));
  EXPECT_EQ(Trail::RampColor(2, 384), 0u);
  EXPECT_EQ(Trail::RampColor(4, 1000), 0u);
}

// A puff is alive while its life is zero or more, and only a negative life frees its slot. That is
// why a life of 10 lasts eleven steps and not ten.
TEST(PuffRing, AFlashStaysElevenStepsAndABusySlotDropsTheSpawn) {
  PuffRing ring;
  ring.Init(4);
  Puff* p = ring.Take();
  ASSERT_NE(p, nullptr);
  p->kind = PUFF_FLASH;
  p->life = 10.0f;
  for (sInt step = 0; step < 11; step++) {
    EXPECT_GE(ring.puffs[0].life, 0.0f) << step;
    ring.Step();
  }
  EXPECT_LT(ring.puffs[0].life, 0.0f);
  // Around the ring: a slot in use stops it.
  ring.Reset();
  ring.next = 0;
  // Take hands out the slot and the caller fills in the life. Four takes in a ring of four bring
  // next back to 0, where the first puff still lives, so the fifth take returns null without
  // moving next.
  for (sInt i = 0; i < 4; i++) ring.Take()->life = 5.0f;
  EXPECT_EQ(ring.Take(), nullptr);
  EXPECT_EQ(ring.next, 0);
  ring.Reset();
  EXPECT_NE(ring.Take(), nullptr);
}

// Flashes and smoke go into separate vertex lists with their own limits, 64 and 640. Of the 100
// flashes and 924 smoke puffs here the surplus is left out of the drawing.
TEST(PuffRing, FullListsDropTheRestOfAFramesFlashesAndSmoke) {
  PuffRing ring;
  ring.Init(1024);
  for (sInt i = 0; i < 1024; i++) {
    Puff* p = ring.Take();
    p->kind = i < 100 ? PUFF_FLASH : PUFF_SMOKE;
    p->life = 200.0f;
  }
  ring.BuildVertices(0x00FFAA00);
  EXPECT_EQ(ring.flashCount, 64);
  EXPECT_EQ(ring.smokeCount, 640);
  // The colour passed in has no alpha; the builder adds it for each puff, 0x40 here at life 200.
  EXPECT_EQ(ring.smoke[0].Color, 0x40FFAA00u);
}

// Runs the schedule once on a fresh ring and counts the living puffs. 64 slots are far more than
// the four puffs a row expects at most, so a full ring cannot hide a spawn. The random draws come
// from the global state, so the caller seeds it first.
sInt Spawned(const sSprayInput& in) {
  PuffRing ring;
  ring.Init(64);
  sSpraySchedule(ring, in);
  sInt n = 0;
  for (sInt i = 0; i < ring.count; i++) n += ring.puffs[i].life >= 0.0f;
  return n;
}

// The inputs of the schedule are varied by jump phase. In the in-run, spray needs either a small
// distance to the edge or a lean; a lean sprays one ski with two puffs, closeness both with four.
// Speed 0 gives nothing there, yet braking in the outrun sprays even at rest.
TEST(Spray, ChancesFollowTheSpeedAndTheJumpsPhase) {
  struct Row {
    const char* name;
    sInt state;
    sF32 kmh, balance, inrun;
    sU8 error;
    // Side 0 brakes on the left ski, 1 on the right and 2 on both. The clock counts milliseconds
    // in the state: the early outrun gives two puffs at 0 but four at 1600.
    sInt outrunTime, side, clock;
    sInt puffs;
  };
  const Row rows[] = {
      {"in-run near the edge sprays both skis", 5, 100, 0, 10, 0, 0, 1, 0, 4},
      {"in-run balanced far up sprays nothing", 5, 100, 0, 30, 0, 0, 1, 0, 0},
      {"in-run leaning left", 5, 100, 0.3f, 30, 0, 0, 1, 0, 2},
      {"in-run leaning right", 5, 100, -0.3f, 30, 0, 0, 1, 0, 2},
      {"standing still never sprays", 5, 0, 0, 10, 0, 0, 1, 0, 0},
      {"landing", 7, 100, 0, 40, 0, 0, 1, 0, 4},
      {"landing error", 9, 100, 0, 40, 1, 0, 1, 0, 4},
      {"early outrun", 8, 100, 0, 40, 0, 500, 1, 0, 2},
      {"early outrun after 1.5 s", 8, 100, 0, 40, 0, 500, 1, 1600, 4},
      {"braking on the left ski at rest", 8, 0, 0, 40, 0, 2000, 0, 0, 2},
      {"braking on the right ski at rest", 8, 0, 0, 40, 0, 2000, 1, 0, 2},
      {"outrun chances of limit 50 at 50 km/h", 8, 50, 0, 40, 0, 2000, 2, 0, 4},
      {"flight", 6, 100, 0, 10, 0, 0, 1, 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // Seeding anew for each row keeps its draws independent of the rows before it, so rows can be
    // added or reordered.
    sSetRandomSeed(7);
    sSprayInput in;
    in.state = r.state, in.kmh = r.kmh, in.balance = r.balance, in.inrunDistance = r.inrun;
    in.landingError = r.error, in.outrunTime = r.outrunTime, in.outrunSide = r.side, in.stateClock = r.clock;
    EXPECT_EQ(Spawned(in), r.puffs);
  }
}

// Checks single spawns without the schedule. The ring has as many slots as there are spawns, so
// none is dropped and each of the 400 slots holds a puff to look at.
TEST(Spray, PuffsTakeTheirSortsLivesAndFall) {
  sSetRandomSeed(11);
  PuffRing ring;
  ring.Init(400);
  sSprayInput in;
  in.kmh = 90.0f;
  in.ski = {10, 5, 0};
  for (sInt i = 0; i < 400; i++) sSpawnSpray(ring, in, 1.0f, 0.3f, 0.005f);
  sInt powder = 0;
  for (sInt i = 0; i < 400; i++) {
    const Puff& p = ring.puffs[i];
    ASSERT_TRUE(p.kind == PUFF_POWDER || p.kind == PUFF_CLOD);
    EXPECT_EQ(p.life, p.kind == PUFF_POWDER ? 140.0f : 100.0f);
    // The centre is the ski's x of 10 plus an offset of 0.2; the scatter may move a puff by up to
    // 1 from there.
    EXPECT_NEAR(p.pos.x, 10.2f, 1.0f);  // along the travel direction within 1
    powder += p.kind == PUFF_POWDER;
  }
  // 40 in 100 of 400 spawns is 160; the wide margin leaves room for the spread of the random
  // choice.
  EXPECT_NEAR(powder, 160, 40);  // 40 in 100
  Puff& clod = *std::find_if(ring.puffs, ring.puffs + 400, [](const Puff& p) { return p.kind == PUFF_CLOD; });
  const sF32 vy = clod.vel.y;
  ring.Step();
  // The fall is damped first and gravity is taken off afterwards, so the 0.0001 is not damped in
  // the same step.
  EXPECT_FLOAT_EQ(clod.vel.y, vy * 0.995f - 0.0001f);
}

// The x coordinate tells where a point came from: below 100 it is from the first list, from 1000
// on from the second. That lets the test check that each kept point is a real input from within
// the counts passed.
TEST(SmokeSources, TheJoinedListStaysWithin64AndKeepsAtMostSix) {
  std::vector<sVec3> first(100), second(63);
  for (sInt i = 0; i < 100; i++) first[i] = {sF32(i), 0, 0};
  for (sInt i = 0; i < 63; i++) second[i] = {sF32(1000 + i), 0, 0};
  struct Row {
    sInt first, second, kept;
  };
  // The working list holds 64 points and the second list has priority. With 100 and 63 given, just
  // one place is left for the first list, and its point 0 takes it.
  for (const Row& r : {Row{1, 0, 1}, Row{0, 3, 1}, Row{2, 2, 3}, Row{10, 10, 6}, Row{100, 63, 6}, Row{0, 0, 0}}) {
    SCOPED_TRACE(testing::Message() << r.first << " + " << r.second);
    sSetRandomSeed(3);
    sVec3 out[6];
    ASSERT_EQ(sPickSmokeSources(first.data(), r.first, second.data(), r.second, out), r.kept);
    for (sInt i = 0; i < r.kept; i++) {
      const sF32 x = out[i].x;
      EXPECT_TRUE((x >= 0 && x < r.first) || (x >= 1000 && x < 1000 + r.second)) << x;
      // With a full second list only one point of the first fits the working list.
      if (r.second == 63) { EXPECT_TRUE(x == 0 || x >= 1000) << x; }
    }
  }
  // A second list of 64 ends the program with code 1. The death test runs this in a child process,
  // so the exit does not stop the other tests.
  EXPECT_EXIT(
      {
        std::vector<sVec3> many(64);
        sVec3 out[6];
        sPickSmokeSources(first.data(), 1, many.data(), 64, out);
      },
      testing::ExitedWithCode(1), "");
}

// The line runs from one unit before the distance to the distance itself, both ends interpolated
// on the profile and lifted by 0.025. For 4.25, point a is at 3.25, between the entries at 2.5 and
// 3.5, so its height is -2.75 before the lift.
TEST(DistanceLine, PointsLieOnTheProfileFromItsFirstPositiveEntry) {
  std::vector<sVec3> table = {{-1, 0, 0}, {0, 0, 0}};
  for (sInt i = 0; i < 10; i++) table.push_back({0.5f + sF32(i), -sF32(i), 0});
  sVec3 a, b;
  ASSERT_TRUE(sDistanceLinePoints(table.data(), sInt(table.size()), 1.5f, &a, &b));
  EXPECT_FLOAT_EQ(a.x, 0.5f);
  EXPECT_FLOAT_EQ(a.y, 0.025f);
  EXPECT_FLOAT_EQ(b.x, 1.5f);
  ASSERT_TRUE(sDistanceLinePoints(table.data(), sInt(table.size()), 4.25f, &a, &b));
  EXPECT_FLOAT_EQ(a.x, 3.25f);
  EXPECT_FLOAT_EQ(a.y, -2.75f + 0.025f);
  EXPECT_FLOAT_EQ(b.x, 4.25f);
  // At 1.4 the near end would lie at 0.4, before the first positive entry at 0.5, so no line is
  // given.
  EXPECT_FALSE(sDistanceLinePoints(table.data(), sInt(table.size()), 1.4f, &a, &b));
  EXPECT_TRUE(sDistanceLinePoints(table.data(), sInt(table.size()), 8.9f, &a, &b));   // entries 7 to 9
  EXPECT_FALSE(sDistanceLinePoints(table.data(), sInt(table.size()), 9.5f, &a, &b));  // entry 10 missing
}

// Both fades multiply: 160 * (1 - d) * (1 - weather / 0.7). For d 0.25 and weather 0.35 that is
// 160 * 0.75 * 0.5 = 60. Past either limit the result must stay at 0 and not turn negative, which
// the rows with 1.5 and 1.0 cover.
TEST(SunFlare, GreyFadesTowardsTheScreenEdgeAndWithTheWeather) {
  struct Row {
    sF32 d, weather;
    sInt grey;
  };
  for (const Row& r : {Row{0, 0, 160}, Row{0.5f, 0, 80}, Row{0, 0.35f, 80}, Row{0.25f, 0.35f, 60}, Row{0, 0.7f, 0},
                       Row{0, 1.0f, 0}, Row{1.0f, 0, 0}, Row{1.5f, 0, 0}}) {
    SCOPED_TRACE(testing::Message() << r.d << " " << r.weather);
    EXPECT_EQ(sSunFlareGrey(r.d, r.weather), r.grey);
  }
}

TEST(Cloth, BannerStripsHangBetweenTheAnchorsAndKeepTheirSpacing) {
  sSetRandomSeed(5);
  Banner b;
  const sVec3 hang = {0, -0.5f, 0};
  // The anchors are 3.875 apart, which is 31 links of 0.125, so the cloth starts with its links at
  // rest length.
  b.Init({0, 10, 0}, {3.875f, 10, 0}, hang, hang);
  b.Step({});
  // How many hang vectors each strip lies below the anchor. The first strip is the lowest: 4 * 0.5
  // puts it 2 below, the last one only 1.5.
  const sF32 below[4] = {4.0f, 3.6666667f, 3.3333333f, 3.0f};
  for (sInt i = 0; i < Banner::Strips; i++) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(b.strips[i][0].pos.y, b.anchor[0].y - 0.5f * below[i], 1e-4f);
    EXPECT_NEAR(b.strips[i][31].pos.x, b.anchor[1].x, 1e-4f);
  }
  // In still air the cloth sags between the anchors, its links pulled back near the rest length.
  for (sInt s = 0; s < 3000; s++) b.Step({});
  const Cloth* strip = b.strips[0];
  EXPECT_LT(strip[16].pos.y, strip[0].pos.y - 0.05f);
  for (sInt j = 1; j < Banner::Points; j++)
    EXPECT_LT(sfx::Sub(strip[j].pos, strip[j - 1].pos).Length(), 0.125f * 1.4f) << j;
  // A wind along z blows the middle out sideways.
  for (sInt s = 0; s < 500; s++) b.Step({0, 0, 2});
  EXPECT_GT(b.strips[0][16].pos.z, b.strips[0][0].pos.z + 0.05f);
  // Shading: white facing the light, the shadow colour edge on.
  sfx::GridVertex v[Banner::Strips * Banner::Points];
  b.BuildVertices(v, {0, 0, 1});
  // A zero light direction gives no light on any normal, whatever shape the cloth has taken, so
  // the shadow colour can be compared exactly.
  b.BuildVertices(v, {0, 0, 0});
  EXPECT_EQ(v[40].c, 0xFF6078A0u);
}

// The order within a step matters: the position uses the old velocity, which is damped only
// afterwards. Wind 10 adds 0.002 to the velocity and gravity takes off 5e-5. The damping is random
// for each particle, hence the range check and the comparison with c.damping.
TEST(Cloth, AParticleStepsWithDampingWindAndGravity) {
  sSetRandomSeed(9);
  Cloth c;
  c.Init({1, 2, 3}, 0, 0);
  EXPECT_TRUE(c.damping >= 0.9f && c.damping < 0.99f);
  c.vel = {1, 0, 0};
  c.StepParticle({0, 0, 10});
  EXPECT_FLOAT_EQ(c.pos.x, 2.0f);
  EXPECT_FLOAT_EQ(c.vel.x, c.damping);
  EXPECT_FLOAT_EQ(c.vel.y, -5e-5f);
  EXPECT_FLOAT_EQ(c.vel.z, 0.002f);
}

// The chain is a delay line: each step the head takes a new value from the wind and the older
// values move one link towards the tail, shrinking by 0.999 per link. A full chain of steps is
// needed before the tail shows the first wind.
TEST(Windsock, SettlesInto60StepsOfTheWindAndTrailsDownwind) {
  Windsock w;
  w.Init();
  const sVec3 wind = {1, 0, 0};
  w.Step(wind);
  EXPECT_EQ(w.chain[1].x, 0.0f) << "the tail has not heard of the wind yet";
  for (sInt i = 1; i < Windsock::Chain; i++) w.Step(wind);
  const sVec3 head = w.chain[0];
  // The head points against the wind at five times its strength, with a sway on top that has
  // reached a phase of 4.0 after these steps.
  EXPECT_NEAR(head.x, -5.0f + sSin(4.0f), 1e-5f);
  EXPECT_NEAR(head.y, sCos(4.0f), 1e-5f);
  sF32 f = 1.0f;
  for (sInt i = 0; i < Windsock::Chain; i++, f *= 0.999f) {
    EXPECT_NEAR(w.chain[i].x, head.x * f, 1e-4f) << i;
    EXPECT_NEAR(w.chain[i].z, head.z * f, 1e-4f) << i;
  }
  // The rings turn along the chain: the tail lies out along -x from the mouth, raised 2.2 at the place.
  w.place = {5, 1, 0};
  sfx::GridVertex v[Windsock::Rings * Windsock::RingPoints];
  w.BuildVertices(v, {0, -1, 0}, 0xFFFFFFFF, 0xFF000000);
  sVec3 mouth = {0, 0, 0}, tail = {0, 0, 0};
  // The mean of a ring's points is its centre; ring 0 is the mouth and ring 13 stands for the
  // tail.
  for (sInt j = 0; j < 31; j++) {
    mouth.AddScaled({v[j].x, v[j].y, v[j].z}, 1.0f / 31);
    const sfx::GridVertex& t = v[13 * Windsock::RingPoints + j];
    tail.AddScaled({t.x, t.y, t.z}, 1.0f / 31);
  }
  EXPECT_NEAR(mouth.x, 5.0f, 1e-3f);
  EXPECT_NEAR(mouth.y, 3.2f, 1e-3f);
  EXPECT_LT(tail.x, mouth.x - 0.4f);
  EXPECT_EQ(v[5].c, 0xFF000000u) << "the first ring has no normal";
  // A change of wind reaches the tail only after the chain has run through.
  for (sInt i = 0; i < 30; i++) w.Step({-1, 0, 0});
  EXPECT_GT(w.chain[0].x, 0.0f);
  EXPECT_LT(w.chain[59].x, 0.0f);
}

// The rows cover two stretches that meet at weather 0.75. From 0.5 the near fog falls to 0, the
// far fog by 500, the sky alpha from 255 to 19, and the colour goes from c1 to c2. At 0.625, half
// way, that gives 250, 2750, 137 and 0.75. At 0.75 the far fog jumps to 4000 and then falls to
// 150, while the alpha runs out to 0.
TEST(SkyFog, TheWeatherFadesTheSkyAndDrawsTheFogIn) {
  const sVec3 c1 = {1, 1, 1}, c2 = {0.5f, 0.5f, 0.5f};
  struct Row {
    sF32 weather, fogNear, fogFar;
    sInt alpha;  // the sky's vertex alpha
    sF32 colour;
  };
  const Row rows[] = {{0.25f, 500, 3000, 255, 1.0f}, {0.5f, 500, 3000, 255, 1.0f},  {0.625f, 250, 2750, 137, 0.75f},
                      {0.74f, 20, 2520, 29, 0.52f},   {0.75f, 0, 4000, 19, 0.5f},     {0.875f, -125, 2075, 9, 0.5f},
                      {1.0f, -250, 150, 0, 0.5f}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.weather);
    const sSkyFog f = sSkyFogByWeather(r.weather, 500, 3000, c1, c2);
    EXPECT_NEAR(f.fogNear, r.fogNear, 0.05f);
    EXPECT_NEAR(f.fogFar, r.fogFar, 0.5f);
    // skyAlpha holds how much is taken away from the sky, so the vertex alpha is what remains of
    // 255.
    EXPECT_EQ(255 - f.skyAlpha, r.alpha);
    EXPECT_NEAR(f.color.x, r.colour, 1e-4f);
  }
  // The clamp to 0 and 4000 applies to the distances passed in. The near fog may still go below 0
  // in bad weather, as the rows at 0.875 and 1.0 show.
  const sSkyFog clamped = sSkyFogByWeather(0.0f, -10, 5000, c1, c2);
  EXPECT_EQ(clamped.fogNear, 0.0f);
  EXPECT_EQ(clamped.fogFar, 4000.0f);
  const sVec3 grey = sReduceLightColor({0.5f, 0.5f, 0.5f});
  // The light is scaled by 1.1 and raised by 0.1, and the result is not capped: full white gives
  // 1.2.
  EXPECT_NEAR(grey.x, 0.1f + 0.55f, 1e-5f);
  EXPECT_NEAR(sReduceLightColor({1, 1, 1}).y, 1.2f, 1e-5f);
}

// Each round moves the gate and the windsock two units back in x: 13, 11, 9 for a start at 10.
// Heights come from the ground callback at the new x, not from the start point's 50. Hill 4 has
// its own z for the windsock.
TEST(StartArea, TheGateAndWindsockMoveWithTheRound) {
  // A slope in x instead of level ground, so that a height taken at the wrong x would show.
  auto flat = [](void*, const sVec3& p) { return p.x * 0.1f; };
  struct Row {
    sInt round, hill;
    sF32 gateX, sockZ;
  };
  for (const Row& r : {Row{0, 1, 13, -3.8f}, Row{1, 1, 11, -3.8f}, Row{2, 1, 9, -3.8f}, Row{1, 4, 11, -3.3f}}) {
    SCOPED_TRACE(testing::Message() << "round " << r.round << " hill " << r.hill);
    const sStartArea a = sPlaceStartArea(r.round, {10, 50, 4}, r.hill, flat, nullptr);
    EXPECT_FLOAT_EQ(a.gate.x, r.gateX);
    EXPECT_FLOAT_EQ(a.gate.y, r.gateX * 0.1f + 0.1f);
    EXPECT_FLOAT_EQ(a.gate.z, 3.8f);
    EXPECT_FLOAT_EQ(a.windsock.x, r.gateX);
    EXPECT_FLOAT_EQ(a.windsock.y, r.gateX * 0.1f - 0.1f);
    EXPECT_FLOAT_EQ(a.windsock.z, r.sockZ);
  }
}

// An effect object on a hill of its own making, without sheets.
struct SceneEffect : testing::Test {
  sGame game;
  sCompetitionSetup setup;
  sOptions options;
  sLevelData* level = new sLevelData;
  sEffect effect{nullptr, &game, nullptr};

  void SetUp() override {
    sSetRandomSeed(1);
    setup.options = &options;
    game.setup = &setup;
    game.level = level;
    game.audience = 1;
    effect.scene = new sEffectScene;
  }
  // The game's pointer is cleared before the level is released, so the game, which is destroyed
  // later, does not keep a pointer to it.
  void TearDown() override {
    game.level = nullptr;
    level->Release();
  }
  // Replaces the crowd with n spots in a row at z 30. The old array is freed with delete[], so
  // whatever is stored in Set1Pos must come from new[].
  void Crowd(sInt n) {
    delete[] level->Set1Pos;
    level->Set1Pos = new sVec3[n];
    for (sInt i = 0; i < n; i++) level->Set1Pos[i] = {sF32(i), 0, 30};
    level->Set1Count = n;
  }
};

// All three conditions must hold: at least 48 spots, a crowd, and a detail of at least 0.1. The
// last row has to be one with flags, since the checks after the loop look at flag 0.
TEST_F(SceneEffect, WavingFlagsNeed48CrowdSpotsTheCrowdAndDetail) {
  struct Row {
    sInt spots;
    sU8 audience;
    sF32 detail;
    sInt flags;
  };
  const Row rows[] = {{48, 1, 0.1f, 16}, {47, 1, 1.0f, 0}, {200, 1, 0.09f, 0}, {200, 0, 1.0f, 0}, {200, 1, 1.0f, 16}};
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.spots << " spots, crowd " << sInt(r.audience) << ", detail " << r.detail);
    Crowd(r.spots);
    game.audience = r.audience;
    options.pairs[3].value = r.detail;
    effect.InitFlags();
    EXPECT_EQ(effect.scene->flagCount, r.flags);
  }
  // Placed over the crowd, facing the reference point, the cloth 5 above the foot.
  const Flag& f = effect.scene->flags[0];
  EXPECT_FLOAT_EQ(f.pos.z, 30.0f);
  EXPECT_FLOAT_EQ(f.points[0][0].y, 5.0f);
  EXPECT_TRUE(f.stiffness >= 0.0005f && f.stiffness < 0.0025f);
}

TEST_F(SceneEffect, FlagPolesAreLimitedTo15) {
  level->Set4.Count = 15;
  // One position more than the first count, so that raising the count to 16 below meets a valid
  // array and the exit comes from the limit itself.
  level->Set4.Pos = new sVec3[16]();
  effect.InitFlagPoles();
  EXPECT_EQ(effect.scene->poleCount, 15);
  for (sInt i = 0; i < 15; i++) {
    const FlagPole& p = effect.scene->poles[i];
    EXPECT_TRUE(p.speed[0] >= 2.5e-5f && p.speed[0] < 1e-4f);
  }
  level->Set4.Count = 16;
  EXPECT_EXIT(effect.InitFlagPoles(), testing::ExitedWithCode(1), "");
}

// Flashes need night, a crowd and more than 30 spots; the rows with 31 and 30 pin that limit. The
// jumper is in flight, a state without spray.
TEST_F(SceneEffect, FlashesOnlyOnNightHillsWithACrowd) {
  struct Row {
    sU8 night, audience;
    sInt spots;
    sBool flashes;
  };
  for (const Row& r : {Row{1, 1, 31, 1}, Row{1, 1, 30, 0}, Row{0, 1, 100, 0}, Row{1, 0, 100, 0}}) {
    SCOPED_TRACE(testing::Message() << "night " << sInt(r.night) << " crowd " << sInt(r.audience) << " spots " << r.spots);
    Crowd(r.spots);
    game.night = r.night, game.audience = r.audience, game.summer = 1, game.state = STATE_FLIGHT;
    effect.InitPuffs(1024);
    // 150 m down the landing profile a flash comes about every 12th step.
    sPHYSIC phys(&game, nullptr);
    phys.Level = level;
    level->MarkCount = 200;
    for (sInt i = 0; i < 200; i++) level->Marks[i] = {sF32(i) + 0.5f, 0, 0};
    phys.Pos.x = 150.0f;
    effect.physic = &phys;
    sInt flashes = 0;
    for (sInt step = 0; step < 1000; step++) {
      effect.UpdatePuffs();
      for (sInt i = 0; i < 1024; i++) {
        const Puff& p = effect.scene->puffs.puffs[i];
        // A flash has life 10 only in the step that spawned it, so this counts each flash once.
        // One in about 12 steps makes some 83 over 1000 steps.
        flashes += p.kind == PUFF_FLASH && p.life == 10.0f;
      }
    }
    effect.physic = nullptr;
    if (r.flashes) EXPECT_NEAR(flashes, 85, 40);
    else EXPECT_EQ(flashes, 0);
  }
}

// Launching needs night, fireworks switched on and no training, but the timer is started in every
// case. The rows expecting no rockets also rely on InitFireworks clearing those launched by the
// first row.
TEST_F(SceneEffect, FireworksLaunchOneToFourRocketsOnNightHillsOnly) {
  level->ScenePoint = {100, 20, 0};
  struct Row {
    sU8 night, fireworks, training;
    sBool launched;
  };
  for (const Row& r : {Row{1, 1, 0, 1}, Row{1, 0, 0, 0}, Row{0, 1, 0, 0}, Row{1, 1, 1, 0}}) {
    SCOPED_TRACE(testing::Message() << sInt(r.night) << sInt(r.fireworks) << sInt(r.training));
    game.night = r.night, game.fireworks = r.fireworks, game.training = r.training;
    effect.InitFireworks();
    EXPECT_GE(effect.scene->fireworksTimer, 4000.0f);
    EXPECT_LT(effect.scene->fireworksTimer, 5500.0f);
    // Moves the timer past the launch point directly, so one short update decides instead of
    // seconds of simulated time.
    effect.scene->fireworksTimer = 6001.0f;
    effect.UpdateFireworks(10);
    sInt rockets = 0;
    for (const Rocket& k : effect.scene->rockets) {
      // A rocket without power is an idle slot of the array.
      if (k.power <= 0.0f) continue;
      rockets++;
      EXPECT_NEAR(k.pos.x, 100.0f, 20.0f);
      EXPECT_NEAR(k.pos.y, 70.0f, 5.0f);
      EXPECT_TRUE(k.power >= 0.5f && k.power < 1.5f);
    }
    if (r.launched) {
      EXPECT_TRUE(rockets >= 1 && rockets <= 4) << rockets;
      EXPECT_LE(effect.scene->fireworksTimer, 1010.0f);
      EXPECT_GT(effect.scene->fireworksTimer, -1000.0f);
    } else {
      EXPECT_EQ(rockets, 0);
    }
  }
}

// A burst shakes the camera by its power for 1750 ms; the shake is gone when the time has run out.
TEST_F(SceneEffect, ABurstShakesTheCameraByItsPowerUntilItsTimeRunsOut) {
  game.night = 1, game.fireworks = 1;
  effect.InitFireworks();
  effect.scene->fireworksTimer = -1.0e9f;  // no launches of its own
  Rocket& r = effect.scene->rockets[0];
  // Launched by hand with a countdown of 30, so the moment of the burst is known.
  r.Launch({0, 50, 0}, 30, 0.0f);
  sInt steps = 0;
  while (effect.scene->shakeTimer == 0 && steps++ < 100) effect.UpdateFireworks(10);
  // Once the shake has begun the loop condition stops before its increment, so steps is the number
  // of updates made. The limit of 100 ends the loop if no burst comes.
  EXPECT_EQ(steps, 30);
  EXPECT_FLOAT_EQ(effect.scene->shake, (r.power - 0.5f) * 0.05f);
  EXPECT_EQ(effect.scene->shakeTimer, 1750);
  // 174 calls of 10 ms use up 1740 of the 1750 ms, so the shake must still be there; the next call
  // brings the timer to exactly 0 and clears it.
  for (sInt i = 0; i < 174; i++) effect.ShakeCamera(10);
  EXPECT_GT(effect.scene->shake, 0.0f);
  effect.ShakeCamera(10);
  EXPECT_EQ(effect.scene->shakeTimer, 0);
  EXPECT_EQ(effect.scene->shake, 0.0f);
}

// In the replay the spray follows the replayed frame's state, balance, in-run distance and speed.
TEST_F(SceneEffect, TheReplaySpraysByTheReplayedFrame) {
  struct Row {
    sInt state;
    sF32 balance, kmh;
    sBool spray;
  };
  for (const Row& r : {Row{STATE_INRUN, 0.5f, 90.0f, 1}, Row{STATE_INRUN, 0.0f, 90.0f, 0},
                       Row{STATE_FLIGHT, 0.5f, 90.0f, 0}, Row{STATE_LANDING, 0.0f, 80.0f, 1}}) {
    SCOPED_TRACE(testing::Message() << "state " << r.state << " balance " << r.balance);
    sPHYSIC phys(&game, nullptr);
    phys.Level = level;
    phys.Played.State = r.state;
    phys.Played.Balance = r.balance;
    // Far from the edge, so in the in-run only the balance can cause spray; the first two rows
    // differ in nothing else.
    phys.Played.EdgeDistance = 30.0f;
    phys.Played.SpeedKmh = r.kmh;
    phys.Played.Rot.Identity();
    phys.Played.Pos = {10, 2, 0};
    effect.physic = &phys;
    game.state = STATE_REPLAY, game.summer = 0, game.audience = 0;
    effect.InitPuffs(1024);
    for (sInt step = 0; step < 50; step++) effect.UpdatePuffs();
    sInt spray = 0;
    for (sInt i = 0; i < 1024; i++) {
      const Puff& p = effect.scene->puffs.puffs[i];
      if (p.kind != PUFF_POWDER && p.kind != PUFF_CLOD) continue;
      spray++;
      EXPECT_NEAR(p.pos.x, 10.0f, 3.0f);  // beside the replayed skis, which run along z
    }
    // The physics object is local to the loop, so the effect must drop its pointer before the
    // object goes away.
    effect.physic = nullptr;
    if (r.spray) EXPECT_GT(spray, 20);
    else EXPECT_EQ(spray, 0);
  }
}

// Smoke and flashes draw from the dressing's own random state: a step of them leaves the session's draws
// where they were.
TEST_F(SceneEffect, SmokeAndFlashesLeaveTheSessionsRandomDraws) {
  Crowd(100);
  level->MarkCount = 200;
  for (sInt i = 0; i < 200; i++) level->Marks[i] = {sF32(i) + 0.5f, 0, 0};
  sPHYSIC phys(&game, nullptr);
  phys.Level = level;
  phys.Pos.x = 150.0f;
  effect.physic = &phys;
  game.night = 1, game.summer = 0, game.state = STATE_FLIGHT;
  effect.InitPuffs(1024);
  effect.scene->smokeCount = 6;
  sSetRandomSeed(77);
  // The first draw after seed 77 is noted and the seed set again. If the updates drew even once
  // from the session's state, the draw after them would differ.
  const sInt expected = sRandom();
  sSetRandomSeed(77);
  for (sInt step = 0; step < 200; step++) effect.UpdatePuffs();
  EXPECT_EQ(sRandom(), expected);
  sInt smoke = 0, flashes = 0;
  for (sInt i = 0; i < 1024; i++) {
    smoke += effect.scene->puffs.puffs[i].kind == PUFF_SMOKE;
    flashes += effect.scene->puffs.puffs[i].kind == PUFF_FLASH;
  }
  // Without these two checks the test would also pass if nothing had been spawned and so nothing
  // drawn.
  EXPECT_GT(smoke, 100);
  EXPECT_GT(flashes, 0);
  effect.physic = nullptr;
}

// Builds a small hill model and checks that only its sky part is changed: taken into the game's
// sky chain, marked as used, given another material mode and recoloured. The ground part is there
// to show that everything else stays as it was.
TEST_F(SceneEffect, TheSkyLeavesTheGeneralDrawingAndFadesIntoTheFog) {
  // A hill model of a sky part (id 37009) of four vertices and a ground part.
  sPartTable* model = new sPartTable;
  model->PartCount = 2;
  model->Parts = new sPart[2];
  for (sInt i = 0; i < 2; i++) {
    sPart& p = model->Parts[i];
    p.Id = i == 0 ? 37009 : 5;
    p.Material = new GSMultiMtrl;
    p.Material->Flags = 0x4000;
    p.Geometry = new sGeometry;
    p.Geometry->Alloc(4, 6, 0x1000106);
  }
  level->SceneModel = model;
  const sU32 groundMode = model->Parts[1].Material->Mode;
  level->LightColor1 = {1, 1, 1, 1};
  level->LightColor2 = {0.5f, 0.5f, 0.5f, 1};
  // Condition 3 is the weather. At 0.75 the colour is fully LightColor2 and the sky's alpha is 19,
  // which is what the expected vertex colour below is packed from.
  setup.conditions[3] = 0.75f;
  effect.SetupSkyByWeather();
  ASSERT_EQ(game.skyParts, &model->Parts[0]);
  EXPECT_EQ(game.skyParts->Next, nullptr);
  EXPECT_EQ(model->Parts[0].Used, 1);
  EXPECT_EQ(model->Parts[1].Used, 0);
  const GSMultiMtrl* m = model->Parts[0].Material;
  EXPECT_EQ(m->Mode, 15u);
  EXPECT_EQ(m->Flags & 0x4000u, 0u);
  EXPECT_EQ(m->Flags & 0x40u, 0x40u);
  const sU8* v = static_cast<const sU8*>(model->Parts[0].Geometry->Verts);
  const sInt stride = sVertexStride(0x1000106);
  const sU32 fog = sPackColor(sReduceLightColor({0.5f, 0.5f, 0.5f}), 19);
  for (sInt i = 0; i < 4; i++) {
    sU32 c;
    // The vertices are raw bytes with the colour 24 bytes into each; copying it out avoids reading
    // an integer through a byte pointer.
    sMemCopy(&c, v + i * stride + 24, 4);
    EXPECT_EQ(c, fog) << i;
  }
  EXPECT_EQ(model->Parts[1].Material->Mode, groundMode) << "the ground keeps its material";
  EXPECT_EQ(model->Parts[1].Material->Flags, 0x4000u);
  // A second set-up leaves the chain alone; a hill without a sky keeps drawing as it is.
  effect.SetupSkyByWeather();
  EXPECT_EQ(game.skyParts, &model->Parts[0]);
  // The chain, the id and the used mark are all undone by hand, so the last set-up starts fresh
  // with a model that has no sky part and must leave the chain empty.
  game.skyParts = nullptr;
  model->Parts[0].Id = 6;
  model->Parts[0].Used = 0;
  effect.SetupSkyByWeather();
  EXPECT_EQ(game.skyParts, nullptr);
}

}  // namespace
