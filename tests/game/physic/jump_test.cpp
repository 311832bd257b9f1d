// Whole jumps on a hill of the data set, driven headless from the bar to the outrun.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "base/_effect.hpp"
#include "base/_file.hpp"
#include "base/_util.hpp"
#include "tests/support/jump_session.hpp"
#include "tests/support/log_capture.hpp"
#include "tools/gen_hills.hpp"

namespace {

using lark_test::JumpSession;

constexpr sInt HILL = 22;  // oberstdorf_t_137: K 137, 1.8 points per metre

class Jump : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(sOpenPakFile((lark_test::DataSetDir() + "/levels.pak").c_str()));
    level = new sLevelData;
    ASSERT_TRUE(level->Load("oberstdorf_t_137", 0, true));
  }
  static void TearDownTestSuite() {
    level->Release();
    level = nullptr;
  }
  static sLevelData* level;
};
sLevelData* Jump::level = nullptr;

// The player's inputs: go on the bar and after 5 s ready, the take-off press from `pressAt` metres before
// the edge until `releaseAt` (negative: held over the edge), skis open while high, closed near the ground,
// and the telemark when the jumper is ready to land (unless `telemark` is off).
struct Player {
  sF32 pressAt = 20.0f, releaseAt = 0.0f;
  sBool telemark = true;
  sU8 pressed = 0, released = 0, landed = 0;

  void operator()(JumpSession& s) {
    sPHYSIC& p = s.phys;
    auto tap = [&] {
      s.Key(4, true);
      s.Key(4, false);
    };
    switch (s.state) {
      case STATE_ONBAR:
        if (p.StateTimer >= 1000) tap();
        break;
      case STATE_READY:
        if (p.StateTimer > 5000) tap();
        break;
      case STATE_INRUN:
        if (!pressed && p.EdgeDistance <= pressAt) {
          s.Key(4, true);
          pressed = 1;
        }
        if (pressed && !released && releaseAt >= 0 && p.EdgeDistance <= releaseAt) {
          s.Key(4, false);
          released = 1;
        }
        break;
      case STATE_FLIGHT:
        if (!released) s.Key(4, false), released = 1;
        s.Key(1, p.Height > 1.0f);
        s.Key(0, p.Height <= 1.0f);
        if (telemark && p.LandingReady && !landed) tap(), landed = 1;
        break;
      default:
        s.Key(0, false);
        s.Key(1, false);
        break;
    }
  }
};

struct Result {
  sF32 distance, takeOffKmh, judges[5], total;
  sInt end;  // the state after touch-down
};

// `maxHeight`, when given, takes the highest the jumper flew over the ground.
Result RunJump(sLevelData* level, Player player, sF32 windX, sBool human, sInt hill = HILL, sF32 skill = 60.0f,
               sF32* maxHeight = nullptr) {
  sSetRandomSeed(20261219);
  JumpSession s(level, hill);
  sJumper j;
  sJumperCareer career;
  lark_test::MakeJumper(j, skill, human ? &career : nullptr);
  s.currentJumper = &j;
  s.Start();
  s.phys.Wind->Vec = {windX, 0, 0};
  s.SetState(STATE_NEXTJUMPER, false);
  s.RunStateChange();
  s.script = [&](JumpSession& ss) { player(ss); };
  Result r{};
  EXPECT_TRUE(s.RunUntil(STATE_FLIGHT, 60000));
  r.takeOffKmh = s.phys.Kmh;
  for (sInt t = 0; t < 30000 && s.state == STATE_FLIGHT; t += 10) {
    s.Step();
    if (maxHeight && s.state == STATE_FLIGHT && s.phys.Height > *maxHeight) *maxHeight = s.phys.Height;
  }
  r.end = s.state;
  EXPECT_TRUE(s.RunUntil(STATE_OUTRUN, 60000));
  r.distance = s.phys.JumpDistance;
  for (sInt i = 0; i < 5; i++) r.judges[i] = s.phys.Judges[i];
  r.total = s.phys.TotalPoints;
  return r;
}

// Seeded jumps with scripted inputs. The numbers come from one run and guard against drift. The perfect
// jump, checked by hand:
//   take-off: press at fraction 0.494768 (19.8 m), release at 0.007557; e = 0.5 - (0.494768 - 0.007557)
//     = 0.012789, error = e / 0.5 = 0.025578 (< 0.05, release < 0.025: perfect), power factor
//     f = 1 - 0.025578 - 0.007557 = 0.966865;
//   touch-down with the telemark at 137.957 m: opening 0.013685 over the minimum -0.779616, lean 0, landing
//     risk 0.238486: landing deduction min(3 x 0.793301, 3) + 0 + (0.238486 - 0.2) x 2.5 = 2.476118;
//   D = min(4 x 28.526474 / 559 flight ticks, 5) + min(3 x 0.793301, 2) + 0 + 2.476118 = 4.680243;
//   judge 5: 20 - trunc(2 x 4.680243) / 2 = 15.5; judges 1-4 differ by their draws r (15.5 for r in
//     [1.020, 1.520), 15.0 above, 16.0 below);
//   distance trunc(2 x 137.957) / 2 = 137.5; distance points (137.5 - 137) x 1.8 + 60 = 60.9;
//   style 77.5 - 15.0 - 16.0 = 46.5; total 60.9 + 46.5 = 107.4.
TEST_F(Jump, ScriptedJumpsArePinned) {
  struct Case {
    const char* name;
    Player player;
    sF32 wind;
    sBool human;
    Result want;
  } cases[] = {
      {"perfect", {20.0f, 0.35f, true}, 0.0f, true, {137.5f, 94.6281f, {15.5f, 15.0f, 15.5f, 16.0f, 15.5f}, 107.4f, 7}},
      {"early", {25.0f, 5.0f, true}, 0.0f, true, {134.5f, 94.6281f, {15.5f, 15.0f, 15.0f, 16.0f, 15.5f}, 101.5f, 7}},
      {"late", {20.0f, -1.0f, true}, 0.0f, true, {126.5f, 94.6281f, {14.5f, 14.0f, 14.0f, 15.0f, 14.5f}, 84.1f, 7}},
      {"head wind", {20.0f, 0.35f, true}, -3.0f, true,
       {162.0f, 94.4972f, {16.0f, 15.0f, 15.5f, 16.0f, 15.5f}, 152.0f, 7}},
      {"tail wind", {20.0f, 0.35f, true}, 3.0f, true,
       {112.0f, 94.7220f, {15.5f, 15.0f, 15.0f, 16.0f, 15.5f}, 61.0f, 7}},
      {"fall", {20.0f, 0.35f, false}, 0.0f, true, {137.5f, 94.6281f, {14.0f, 14.5f, 15.0f, 15.0f, 14.5f}, 104.9f, 9}},
      {"computer", {}, 0.0f, false, {126.5f, 94.1513f, {19.5f, 20.0f, 20.0f, 19.0f, 19.5f}, 100.1f, 7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result r = RunJump(level, c.player, c.wind, c.human);
    EXPECT_FLOAT_EQ(r.distance, c.want.distance);
    EXPECT_NEAR(r.takeOffKmh, c.want.takeOffKmh, 1e-3f);
    for (sInt i = 0; i < 5; i++) EXPECT_FLOAT_EQ(r.judges[i], c.want.judges[i]) << "judge " << i + 1;
    EXPECT_FLOAT_EQ(r.total, c.want.total);
    EXPECT_EQ(r.end, c.want.end);
  }
}

// On every hill of the data set the flight fits the landing slope: a good jumper's clean jump lands near
// the K point with the hill's take-off speed, flying a few metres over the ground; an average jumper lands
// short of K, a missed take-off clearly shorter.
TEST(JumpHills, EveryHillFitsTheFlight) {
  ASSERT_TRUE(sOpenPakFile((lark_test::DataSetDir() + "/levels.pak").c_str()));
  larkdata::DataSet ds(lark_test::SourceDir() + "/data");
  std::vector<larkdata::HillSpec> hills = larkdata::HillTable(ds);
  ASSERT_EQ(hills.size(), size_t(sHILL_COUNT));
  sLevelData* level = new sLevelData;
  for (sInt i = 0; i < sHILL_COUNT; i++) {
    const larkdata::HillSpec& h = hills[i];
    SCOPED_TRACE(h.name);
    ASSERT_TRUE(level->Load(h.name.c_str(), 0, true));
    const sF32 hs = std::max(h.size, h.k * 1.05f);
    sF32 up = 0.0f;
    Result good = RunJump(level, {20.0f, 0.35f, true}, 0.0f, true, i, 60.0f, &up);
    Result average = RunJump(level, {20.0f, 0.35f, true}, 0.0f, true, i, 45.0f);
    Result poor = RunJump(level, {-1.0f, 0.0f, true}, 0.0f, true, i, 25.0f);
    std::printf("%-22s K %5.1f HS %5.1f  good %6.1f (%4.2f K, %5.1f km/h of %5.1f, %4.1f m up)  average %6.1f (%4.2f K)  poor %6.1f (%4.2f K)\n",
                h.name.c_str(), h.k, hs, good.distance, good.distance / h.k, good.takeOffKmh, h.speed, up,
                average.distance, average.distance / h.k, poor.distance, poor.distance / h.k);
    EXPECT_GE(good.distance, 0.95f * h.k);
    EXPECT_LE(good.distance, hs);
    EXPECT_EQ(good.end, STATE_LANDING);
    EXPECT_NEAR(good.takeOffKmh, h.speed, 3.0f);
    EXPECT_GT(up, 1.5f);
    EXPECT_LT(up, 8.0f);
    EXPECT_GE(average.distance, 0.78f * h.k);
    EXPECT_LT(average.distance, 0.95f * h.k);
    EXPECT_LT(poor.distance, 0.78f * h.k);
  }
  level->Release();
  sClosePakFiles();
}

// A computer jumper goes through every state of a jump without input: bar, in-run, flight, landing,
// outrun, and after 12 s of outrun the next jumper.
TEST_F(Jump, ComputerJumperFromBarToNextJumper) {
  sSetRandomSeed(7);
  JumpSession s(level, HILL);
  sJumper j;
  lark_test::MakeJumper(j, 60.0f, nullptr);
  s.currentJumper = &j;
  s.Start();
  std::vector<sInt> seen = {s.state};
  s.Key(4, true);
  s.Step();
  s.Key(4, false);
  for (sInt t = 0; t < 120000 && seen.size() < 8; t += 10) {
    if (seen.empty() || seen.back() != s.state) seen.push_back(s.state);
    s.Step();
  }
  EXPECT_EQ(seen, (std::vector<sInt>{STATE_INTRO, STATE_NEXTJUMPER, STATE_ONBAR, STATE_INRUN, STATE_FLIGHT,
                                     STATE_LANDING, STATE_OUTRUN, STATE_NEXTJUMPER}));
  EXPECT_GT(s.phys.JumpDistance, 20.0f);
  EXPECT_EQ(j.GetInt(ATTR_TRIPLE_COUNT), 1);  // the result went into the jumper's recent results
}

}  // namespace
