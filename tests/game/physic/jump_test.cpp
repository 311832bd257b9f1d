// Whole jumps on a hill of the data set, driven headless from the bar to the outrun.
#include <gtest/gtest.h>

#include <cstdio>

#include "base/_effect.hpp"
#include "base/_file.hpp"
#include "base/_util.hpp"
#include "tests/support/jump_session.hpp"
#include "tests/support/log_capture.hpp"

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

Result RunJump(sLevelData* level, Player player, sF32 windX, sBool human) {
  sSetRandomSeed(20261219);
  JumpSession s(level, HILL);
  sJumper j;
  sJumperCareer career;
  lark_test::MakeJumper(j, 60.0f, human ? &career : nullptr);
  s.currentJumper = &j;
  s.Start();
  s.phys.Wind->Vec = {windX, 0, 0};
  s.SetState(STATE_NEXTJUMPER, false);
  s.RunStateChange();
  s.script = [&](JumpSession& ss) { player(ss); };
  Result r{};
  EXPECT_TRUE(s.RunUntil(STATE_FLIGHT, 60000));
  r.takeOffKmh = s.phys.Kmh;
  for (sInt t = 0; t < 30000 && s.state == STATE_FLIGHT; t += 10) s.Step();
  r.end = s.state;
  EXPECT_TRUE(s.RunUntil(STATE_OUTRUN, 60000));
  r.distance = s.phys.JumpDistance;
  for (sInt i = 0; i < 5; i++) r.judges[i] = s.phys.Judges[i];
  r.total = s.phys.TotalPoints;
  return r;
}

// Seeded jumps with scripted inputs. The numbers come from one run and guard against drift. The perfect
// jump, checked by hand:
//   take-off: press at fraction 0.497204 (19.9 m), release at 0.002870; e = 0.5 - (0.497204 - 0.002870)
//     = 0.005666, error = e / 0.5 = 0.011333 (< 0.05, release < 0.025: perfect), power factor
//     f = 1 - 0.011333 - 0.002870 = 0.985797;
//   touch-down with the telemark at 51.657 m: opening 0.013682 over the minimum -0.779616, lean 0, landing
//     risk 0.238486: landing deduction min(3 x 0.793298, 3) + 0 + (0.238486 - 0.2) x 2.5 = 2.476109;
//   D = min(4 x 28.526512 / 165 flight ticks, 5) + min(3 x 0.793298, 2) + 0 + 2.476107 = 5.167659;
//   judge 5: 20 - trunc(2 x 5.167659) / 2 = 15.0; judges 1-4 differ by their draws r (15.0 for r in
//     [1.032, 1.532), 14.5 above, 15.5 below);
//   distance trunc(2 x 51.657) / 2 = 51.5; distance points max((51.5 - 137) x 1.8 + 60, 0) = 0;
//   style 75 - 14.5 - 15.5 = 45.0 = total.
TEST_F(Jump, ScriptedJumpsArePinned) {
  struct Case {
    const char* name;
    Player player;
    sF32 wind;
    sBool human;
    Result want;
  } cases[] = {
      {"perfect", {20.0f, 0.35f, true}, 0.0f, true, {51.5f, 105.1289f, {15.0f, 14.5f, 15.0f, 15.5f, 15.0f}, 45.0f, 7}},
      {"early", {25.0f, 5.0f, true}, 0.0f, true, {50.0f, 105.1289f, {15.0f, 14.5f, 15.0f, 15.5f, 15.0f}, 45.0f, 7}},
      {"late", {20.0f, -1.0f, true}, 0.0f, true, {46.5f, 105.1289f, {14.0f, 13.5f, 13.5f, 14.5f, 14.0f}, 41.5f, 7}},
      {"head wind", {20.0f, 0.35f, true}, -3.0f, true,
       {61.5f, 104.9986f, {15.5f, 14.5f, 15.0f, 15.5f, 15.0f}, 45.5f, 7}},
      {"tail wind", {20.0f, 0.35f, true}, 3.0f, true,
       {47.0f, 105.2594f, {15.0f, 14.5f, 14.5f, 15.5f, 15.0f}, 44.5f, 7}},
      {"fall", {20.0f, 0.35f, false}, 0.0f, true, {51.0f, 105.1289f, {13.0f, 13.5f, 14.0f, 14.0f, 13.5f}, 41.0f, 9}},
      {"computer", {}, 0.0f, false, {51.0f, 104.5833f, {15.5f, 16.5f, 16.5f, 15.0f, 16.0f}, 48.0f, 7}},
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
