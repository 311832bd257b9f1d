// The jump physics piece by piece on a small hill: set-up, state requests, keys, take-off, flight lift,
// braking and scoring.
#include <gtest/gtest.h>

#include "base/_effect.hpp"
#include "base/_util.hpp"
#include "game/main.hpp"
#include "tests/support/jump_session.hpp"

namespace {

using lark_test::JumpSession;

// Table 10 m at 10 degrees down to the edge, a landing slope of about 35 degrees, flat from x = 100; marks
// every metre along x from the edge.
struct SmallHill {
  sLevelData* level = new sLevelData;
  explicit SmallHill(sF32 k = 120.0f) {
    const sF32 pts[][3] = {{-60, 40, 2}, {-10, 1.76f, 2}, {0, 0, 3}, {10, -3, 4}, {40, -24, 6}, {100, -66, 8},
                           {140, -70, 10}, {200, -70, 10}, {260, -70, 10}, {320, -70, 10}};
    level->ProfileCount = 10;
    for (sInt i = 0; i < 10; i++) level->Profile[i].Init(pts[i][0], pts[i][1], pts[i][2]);
    level->MarkCount = 200;
    // Mark i lies at x = i - 1, so Marks[1] is at the edge. The flight tests want a distance of d
    // metres and therefore set x to d + 1 - 0.001: for d = 60 that is 60.999, past Marks[61] at x
    // = 60 but just short of Marks[62].
    for (sInt i = 0; i < 200; i++) level->Marks[i].Init(sF32(i) - 1.0f, 0, 0);
    // The K point that set-up reads. The default 120 falls in the class of 1.8 points per metre,
    // and the lift and scoring numbers below rest on it.
    level->SceneValues[21] = k;
    level->SceneValues[3] = -50.0f;
  }
  ~SmallHill() { level->Release(); }
};

struct Physics : ::testing::Test {
  // The hill stands before the session because members are destroyed in reverse order: the
  // session, which was given the hill's level, has to go before the hill releases it.
  SmallHill hill;
  JumpSession s{hill.level, 22};
  sJumper jumper;
  sJumperCareer career;
  // The fixed seed makes the random draws repeat from run to run. The null career makes this a
  // computer jumper; a test that needs a human sets Career and ATTR_CAREER and then lets
  // PrepareJumper or the entry into STATE_NEXTJUMPER take them up.
  void SetUp() override {
    sSetRandomSeed(1);
    lark_test::MakeJumper(jumper, 50.0f, nullptr);
    s.currentJumper = &jumper;
    s.Start();
  }
  // Requests the state and carries out the change at once, so the entry work is done when this
  // returns. Values that the entry reads must be set before the call, values meant to override its
  // outcome after it.
  void Enter(sInt state) {
    s.SetState(state, false);
    s.RunStateChange();
  }
};

TEST(PhysicsInit, DistanceFactorByKPointClass) {
  struct {
    sF32 k, factor;
  } cases[] = {{80, 2.0f}, {99.9f, 2.0f}, {100, 1.8f}, {144.9f, 1.8f}, {145, 1.2f}, {240, 1.2f}};
  for (auto c : cases) {
    SmallHill h(c.k);
    JumpSession s(h.level, 0);
    s.Start();
    EXPECT_FLOAT_EQ(s.phys.DistanceFactor, c.factor) << c.k;
  }
  SmallHill small(79.5f);
  JumpSession s(small.level, 0);
  // EXPECT_EXIT runs its statement in a child process, so the fatal exit leaves this process and
  // its session alone. The pattern is matched against what the child wrote to stderr.
  EXPECT_EXIT(s.Start(), testing::ExitedWithCode(1), "FATAL-ERROR: unknown ramp-kpoint");
  SmallHill ok;
  JumpSession t(ok.level, 0);
  t.Start();
  EXPECT_EXIT(t.phys.CHANGESTATE(15), testing::ExitedWithCode(1), "Physic: unknown game state !");
}

// The geometry is the same for all indices, so a difference in ExtraBrake or Gravity can come from
// the hill index alone.
TEST(PhysicsInit, ExtraOutrunBrakeOnEightHills) {
  for (sInt hill = 0; hill < sHILL_COUNT; hill++) {
    SmallHill h;
    JumpSession s(h.level, hill);
    s.Start();
    sBool brakes = hill == 12 || hill == 13 || hill == 14 || hill == 15 || hill == 19 || hill == 25 ||
                   hill == 26 || hill == 35;
    EXPECT_FLOAT_EQ(s.phys.ExtraBrake, brakes ? 0.001f : 0.0f) << hill;
    EXPECT_FLOAT_EQ(s.phys.Gravity, sHillTuningTable[hill].Gravity);
  }
}

// A computer jumper goes from the bar straight to the in-run, without STATE_READY. The window of
// 8000 to 8020 ms leaves room for two steps of 10 ms around the limit.
TEST_F(Physics, ComputerLeavesTheBarAfter8SecondsOrAtOnceInFastForward) {
  Enter(STATE_NEXTJUMPER);
  Enter(STATE_ONBAR);
  EXPECT_TRUE(s.RunUntil(STATE_INRUN, 9000));
  EXPECT_GE(s.phys.StateTimer, 0);
  EXPECT_GT(s.time, 8000);
  EXPECT_LE(s.time, 8020);

  Enter(STATE_NEXTJUMPER);
  Enter(STATE_ONBAR);
  // With simulating set, one AdvanceState right after reaching the bar is enough; no time has to
  // pass.
  s.simulating = 1;
  s.phys.AdvanceState();
  EXPECT_EQ(s.requestedState, STATE_INRUN);
}

// Both limits are exclusive: the key does nothing at exactly 5000 ms and works at 5010, and
// without a key the start comes after 10000 ms, so 9990 still waits and 10010 goes.
TEST_F(Physics, HumanReadyNeedsMoreThan5SecondsAndStartsAloneAfter10) {
  jumper.Career = &career;
  jumper.SetByte(ATTR_CAREER, 1);
  Enter(STATE_NEXTJUMPER);
  Enter(STATE_ONBAR);
  EXPECT_EQ(s.phys.Human, 1);
  struct {
    sInt timer;
    sBool go;
    sBool starts;
  } cases[] = {{5000, true, false}, {5010, true, true}, {9990, false, false}, {10010, false, true}};
  for (auto c : cases) {
    Enter(STATE_READY);
    // Sets the baseline, so that a start seen below can only have been requested by this
    // AdvanceState.
    s.requestedState = STATE_READY;
    s.phys.StateTimer = c.timer;
    // Press and release both come before the next AdvanceState; a tap this short must still count
    // as the go.
    if (c.go) s.Key(4, true), s.Key(4, false);
    s.phys.AdvanceState();
    EXPECT_EQ(s.requestedState == STATE_INRUN, c.starts) << c.timer << " go " << c.go;
  }
}

// Keys 0 and 1 pull y to -9 and 9, keys 2 and 3 pull x to -4 and 4. The contributions add up, so
// both keys of a pair give 0 instead of the last one winning.
TEST_F(Physics, OpposingKeysCancel) {
  struct {
    sInt keys[4];
    sF32 x, y;
  } cases[] = {{{1, 0, 0, 0}, 0, -9}, {{0, 1, 0, 0}, 0, 9}, {{1, 1, 0, 0}, 0, 0},
               {{0, 0, 1, 0}, -4, 0}, {{0, 0, 0, 1}, 4, 0}, {{0, 0, 1, 1}, 0, 0}};
  for (auto c : cases) {
    for (sInt k = 0; k < 4; k++) s.Key(k, c.keys[k]);
    s.phys.AdvanceState();
    EXPECT_FLOAT_EQ(s.phys.Keys.rawX, c.x);
    EXPECT_FLOAT_EQ(s.phys.Keys.rawY, c.y);
  }
  // Other codes and releases of keys that are not held change nothing.
  for (sInt k = 0; k < 4; k++) s.Key(k, false);
  s.phys.OnKey(0x41);
  s.phys.AdvanceState();
  EXPECT_FLOAT_EQ(s.phys.Keys.rawX, 0.0f);
  EXPECT_FLOAT_EQ(s.phys.Keys.rawY, 0.0f);
}

TEST_F(Physics, TakeOffErrorAndPower) {
  struct {
    sF32 press, release;
    sU8 released, held, human;
    sF32 error, factor;
    sU8 perfect, good;
  } cases[] = {
      {0.5f, 0.0f, 1, 0, 1, 0.0f, 1.0f, 1, 0},     // held for 20 m, let go at the edge
      {0.75f, 0.0f, 1, 0, 1, 1.0f, 0.4f, 0, 0},    // 30 m: held too long counts double
      {0.5f, 0.25f, 1, 0, 0, 0.5f, 0.25f, 0, 0},   // let go 10 m early (computer: no floor)
      {0.53f, 0.03f, 1, 0, 1, 0.0f, 0.97f, 0, 1},  // good, released a little early
      {1.0f, 1.0f, 0, 0, 1, 1.0f, 0.4f, 0, 0},     // never pressed
      {0.5f, 0.1f, 0, 1, 0, 0.0f, 0.6f, 0, 0},     // still held over the edge
  };
  for (auto c : cases) {
    s.phys.IdealHold = 0.5f;
    s.phys.PressFraction = c.press;
    s.phys.ReleaseFraction = c.release;
    s.phys.Released = c.released;
    s.phys.PressHeld = c.held;
    s.phys.Human = c.human;
    // TakeOff scales the power in place, so it has to be set again for each case or the factors
    // would multiply up.
    s.phys.TakeOffPower = 2.0f;
    s.phys.TakeOff();
    EXPECT_NEAR(s.phys.TakeOffError, c.error, 1e-5f) << c.press << " " << c.release;
    EXPECT_NEAR(s.phys.TakeOffPower, 2.0f * c.factor, 1e-5f) << c.press << " " << c.release;
    EXPECT_EQ(s.phys.PerfectTakeOff, c.perfect);
    EXPECT_EQ(s.phys.GoodTakeOff, c.good);
    EXPECT_EQ(s.phys.MissedTakeOff, !c.released);
  }
}

// The twenty rounds draw on from one random sequence, so they see different errors, and with this
// skill none may leave the perfect range. The draw must precede TakeOff, which judges it.
TEST_F(Physics, SkilledComputerAlwaysTakesOffPerfectly) {
  for (sInt i = 0; i < 20; i++) {
    s.phys.InrunSkill = 0.3f;
    s.phys.IdealHold = 0.5f;
    s.phys.Human = 0;
    s.phys.RandomTakeOffError();
    s.phys.TakeOff();
    EXPECT_EQ(s.phys.PerfectTakeOff, 1);
  }
}

// Wear is (100 - condition) / 20: a suit at 40 gives 3 in slot 0, gloves at 0 give 5 in slot 4.
// Bindings at 0 leave all seven slots empty.
TEST_F(Physics, WearFromEquipmentButNotBindings) {
  struct {
    sInt item;
    sF32 condition;
    sF32 wear[7];
  } cases[] = {{ATTR_SUIT, 100, {0, 0, 0, 0, 0, 0, 0}},
               {ATTR_BINDING, 0, {0, 0, 0, 0, 0, 0, 0}},
               {ATTR_SUIT, 40, {3, 0, 0, 0, 0, 0, 0}},
               {ATTR_GLOVES, 0, {0, 0, 0, 0, 5, 0, 0}}};
  for (auto c : cases) {
    // Builds the jumper afresh, so that the worn item of the previous case does not add to this
    // one.
    lark_test::MakeJumper(jumper, 50.0f, nullptr);
    jumper.SetFloat(c.item, c.condition, 1);
    s.phys.PrepareJumper();
    for (sInt i = 0; i < 7; i++) EXPECT_FLOAT_EQ(s.phys.Wear[i], c.wear[i]) << c.item << " wear " << i;
    EXPECT_FLOAT_EQ(s.phys.MinOpening, -5.0f * s.phys.InrunSkill);
    EXPECT_GE(s.phys.Strength, 60.0f);
    EXPECT_LE(s.phys.Strength, 125.0f);
  }
}

// One flight tick's lift against the distance flown: none below K/4, capped at 0.15 beyond
// K/4 + 0.15 / (0.002 - K x 0.000002); closed skis give no lift and the drag (1 - minimum) x 0.0001.
TEST_F(Physics, LiftGrowsWithDistanceAndOpening) {
  // For K 120 the slope is 0.002 - 0.00024 = 0.00176 per metre and the cap is reached at 30 + 0.15
  // / 0.00176 = 115.2 m.
  const sF32 k = 120.0f, slope = 0.002f - k * 0.000002f, cap = k * 0.25f + 0.15f / slope;
  struct {
    sF32 distance, opening;
  } cases[] = {{20, 1}, {k * 0.25f, 1}, {60, 1}, {60, 0.5f}, {cap + 5, 1}, {60, -0.5f}};
  s.phys.LiftSkill = 0.6f;
  s.phys.FlightSkill = 0.2f;
  s.phys.AeroQuality = 1.0f;
  s.phys.MinOpening = -0.5f;
  for (auto c : cases) {
    s.phys.StateTimer = 5000;
    s.phys.Pos = {c.distance + 1.0f - 1e-3f, 100.0f, 0.0f};  // high above the ground, mark c.distance + 1
    // Starting from rest, the velocity after a single tick is just that tick's lift, gravity and
    // drag, times the damping.
    s.phys.Velocity = {0, 0, 0};
    s.phys.Opening = c.opening;
    s.phys.Lean = 0.0f;
    s.phys.Telemark = 1;  // no controls
    s.phys.TickFlight(10);
    sF32 l = (c.distance - k * 0.25f) * slope;
    l = l < 0 ? 0 : l > 0.15f ? 0.15f : l;
    sF32 a = c.opening > 0 ? c.opening : 0.0f;
    // For 60 m and opening 1 the distance term is 30 x 0.00176 = 0.0528, the skill term 0.0006 +
    // 0.002 = 0.0026, and the lift their product, about 0.000137.
    sF32 lift = (0.6f * 0.005f * 0.2f + 0.002f) * l * a;
    sF32 want = (lift + s.phys.Gravity - (1.0f - c.opening) * 0.0001f) * s.phys.FlightDamping;
    EXPECT_NEAR(s.phys.Velocity.y, want, 1e-7f) << c.distance << " " << c.opening;
  }
}

// The telemark needs both distance and closed skis: 19 m is too short, and at 25 m an opening of
// 0.2 still blocks it. TickFlight sets LandingReady, so it has to run before the tap that
// AdvanceState then accepts or ignores.
TEST_F(Physics, HumanWithoutTelemarkFallsAndTelemarkNeeds20Metres) {
  jumper.Career = &career;
  jumper.SetByte(ATTR_CAREER, 1);
  s.phys.PrepareJumper();
  // Assigned directly to reach the flight code without the work of a state entry.
  s.state = STATE_FLIGHT;
  struct {
    sF32 distance, opening;
    sU8 ready;
  } cases[] = {{19, 0.0f, 0}, {25, 0.0f, 1}, {25, 0.2f, 0}};
  for (auto c : cases) {
    s.phys.Telemark = 0;
    s.phys.Pos = {c.distance + 1.0f - 1e-3f, 100.0f, 0.0f};
    s.phys.Opening = c.opening;
    s.phys.TickFlight(10);
    EXPECT_EQ(s.phys.LandingReady, c.ready) << c.distance;
    s.Key(4, true);
    s.Key(4, false);
    s.phys.AdvanceState();
    EXPECT_EQ(s.phys.Telemark, c.ready) << c.distance;
  }
  s.phys.Telemark = 0;
  // No telemark was set for this touch-down, so the human jumper falls instead of landing.
  s.phys.Pos = {30, -100, 0};  // below the ground
  s.phys.TickFlight(10);
  EXPECT_EQ(s.requestedState, STATE_FALL);
}

// Within 20 m of the last profile point the factor loses 0.00033 per metre: 10 m before the end it
// is 1 - 0.0033 = 0.9967, at the end 0.9934. At exactly 20 m nothing is lost yet.
TEST_F(Physics, ProfileEndBrakesTheLast20Metres) {
  const sVec3 end = hill.level->Profile[hill.level->ProfileCount - 1];
  struct {
    sF32 before, factor;
  } cases[] = {{30, 1.0f}, {20, 1.0f}, {10, 1.0f - 10 * 0.00033f}, {0, 1.0f - 20 * 0.00033f}};
  for (auto c : cases) {
    s.phys.Pos = {end.x - c.before, end.y, 0};
    EXPECT_NEAR(s.phys.LowSpeedDrag(1.0f), c.factor, 1e-6f) << c.before;
  }
}

// The distance is cut down to half metres before the points are taken: 119.9 shows 119.5 and
// scores 60 - 0.5 x 1.8 = 59.1. At 40 m the sum would be 60 - 80 x 1.8 = -84, which is raised to
// 0.
TEST_F(Physics, DistanceRoundingAndPoints) {
  struct {
    sF32 distance, shown, points;
  } cases[] = {{120.4f, 120.0f, 60.0f}, {119.9f, 119.5f, 59.1f}, {135.75f, 135.5f, 87.9f}, {40.0f, 40.0f, 0.0f}};
  for (auto c : cases) {
    s.phys.Distance = c.distance;
    s.phys.ScoreJump();
    EXPECT_FLOAT_EQ(s.phys.JumpDistance, c.shown);
    EXPECT_NEAR(s.phys.DistancePoints, c.points, 1e-4f) << c.distance;
  }
}

// The judges from the deduction sum D: judge 5 exactly, judges 1-4 with their spread; style points drop the
// best and the worst mark.
TEST_F(Physics, JudgesMarksFromTheDeduction) {
  // One value goes into both MinOpening and Opening, so the skis count as closed and add no
  // deduction; with lean and flight errors at zero the landing alone is left.
  auto score = [&](sF32 landing, sU8 noRecord, sF32 opening) {
    s.phys.Distance = 120.0f;
    s.phys.FlightTicks = 100;
    s.phys.FlightErrorSum = 0.0f;
    s.phys.Released = 1;
    s.phys.MinOpening = opening;
    s.phys.Opening = opening;
    s.phys.Lean = 0.0f;
    s.phys.LandingDeduction = landing;
    s.phys.NoRecord = noRecord;
    s.phys.ScoreJump();
  };
  for (sInt i = 0; i < 50; i++) {
    score(0.0f, 0, 0.0f);
    EXPECT_FLOAT_EQ(s.phys.Judges[4], 20.0f);
    for (sInt j = 0; j < 4; j++) EXPECT_TRUE(s.phys.Judges[j] == 20.0f || s.phys.Judges[j] == 19.5f);
    // The lowest case is 20 from judge 5 and 19.5 from the other four: 98 less the best and the
    // worst mark is 58.5.
    EXPECT_GE(s.phys.StylePoints, 58.5f);
    EXPECT_LE(s.phys.StylePoints, 60.0f);
    EXPECT_FLOAT_EQ(s.phys.TotalPoints, s.phys.DistancePoints + s.phys.StylePoints);
  }
  s.phys.FlightErrorSum = 0.0f;
  score(5.0f, 0, 0.0f);
  // 4 x 500 / 100 ticks would be 20 without the cap.
  s.phys.FlightErrorSum = 500.0f;  // flight term capped at 5
  s.phys.Opening = 1.0f, s.phys.Lean = 1.0f;
  s.phys.MinOpening = -1.0f;
  s.phys.NoRecord = 1;
  s.phys.ScoreJump();  // 5 + 2 + 2 + a fall's 10 at most: 19
  // The three capped terms take 9 and a touch-down without telemark at least 5 more, so judge 5
  // can give 6 at most.
  EXPECT_LE(s.phys.Judges[4], 20.0f - 9.0f - 5.0f);
  for (sInt i = 0; i < 20; i++) {
    score(0.0f, 1, -0.1f);  // a touch-down without telemark always costs at least 5
    EXPECT_LE(s.phys.Judges[4], 15.0f);
    EXPECT_TRUE(s.phys.FallKind == 0 || s.phys.FallKind == 1 || s.phys.FallKind == 2);
  }
  // A deduction of 25 would make the marks negative; they stop at 0.
  s.phys.LandingDeduction = 25.0f;
  s.phys.NoRecord = 0;
  s.phys.ScoreJump();
  for (sF32 m : s.phys.Judges) EXPECT_FLOAT_EQ(m, 0.0f);
  EXPECT_FLOAT_EQ(s.phys.StylePoints, 0.0f);
}

// Opening, lean and landing risk add up to a deduction between 0 and 5, and a larger one picks a
// later clip, up to the last of the 13. A risk below 0.2 would count negative, (0 - 0.2) x 2.5 =
// -0.5, and must not push the sum under 0.
TEST_F(Physics, LandingEntryByDeduction) {
  static sAnimClip clips[13];
  // The first frame and the length both carry the index, so ClipFirst and Countdown each show
  // which entry was taken. The array is static because the fixture holding the pointer outlives
  // the test body.
  for (sInt i = 0; i < 13; i++) clips[i] = {1000 * i, 1000 * i + 100 + i, 100 + i};
  s.phys.Groups[9] = {0xa00, 13, clips};
  struct {
    sF32 opening, lean, risk;
    sInt entry;
  } cases[] = {{0, 0, 0.2f, 0},          {0, 0, 0.25f, 0}, {0, 0.05f, 0.2f, 1},
               {0, 0.25f, 0.2f, 6},      {0.5f, 0.25f, 0.2f, 10},            {1, 1, 0.2f, 12},
               {0, 0, 0.0f, 0}};
  for (auto c : cases) {
    s.phys.MinOpening = 0.0f;
    s.phys.Opening = c.opening;
    s.phys.Lean = c.lean;
    s.phys.LandingRisk = c.risk;
    s.phys.Telemark = 1;
    s.phys.RateLanding();
    EXPECT_EQ(s.phys.ClipFirst, 1000 * c.entry) << c.opening << " " << c.lean << " " << c.risk;
    EXPECT_EQ(s.phys.Countdown, 100 + c.entry);
    EXPECT_GE(s.phys.LandingDeduction, 0.0f);
    EXPECT_LE(s.phys.LandingDeduction, 5.0f);
  }
  s.phys.Groups[9] = {};
  s.phys.Telemark = 0;
  s.phys.RateLanding();
  EXPECT_EQ(s.phys.NoRecord, 1);
}

}  // namespace

namespace {

TEST_F(Physics, LyingFallLeavesForTheOutrunAfter4SecondsWhateverTheSlope) {
  Enter(STATE_NEXTJUMPER);
  s.phys.Pos = {20, s.phys.GroundHeight({20, 0, 0}, false), 0};  // on the steep slope
  s.phys.Speed = 0.2f;
  Enter(STATE_FALL);
  // Set after Enter, so that nothing the entry chooses can replace it.
  s.phys.Lying = 1;  // the fall animation's choice
  ASSERT_TRUE(s.RunUntil(STATE_OUTRUN, 6000));
  EXPECT_GT(s.time, 4000);
  EXPECT_LT(s.time, 4100);
  // Taken out of the outrun: at the replay start point without moving, 4 s to go.
  const sVec3 start = hill.level->Profile[hill.level->ProfileCount - 7];
  // With 10 profile points this is index 3, so x is 10, while y is 0 and not the profile's -3.
  EXPECT_FLOAT_EQ(s.phys.Pos.x, start.x);
  EXPECT_FLOAT_EQ(s.phys.Pos.y, 0.0f);
  EXPECT_EQ(s.phys.Recording, 0);
  EXPECT_FLOAT_EQ(s.phys.Speed, 0.0f);
  s.Step();
  EXPECT_FLOAT_EQ(s.phys.Pos.x, start.x);
  // The outrun lasts 12 s, so a timer that starts at 8000 leaves the 4 s waited for below.
  EXPECT_GE(s.phys.StateTimer, 8000);
  EXPECT_TRUE(s.RunUntil(STATE_NEXTJUMPER, 4100));
}

// A telemark touch-down on the steep slope whose lean is pushed past the limit at a given time: once the
// landing clip (1 s here) has ended that is a fall, rescored on the fall and kept from the session's best
// distance; while the clip plays the tip-over waits for its end; in the outrun the lean no longer counts.
TEST_F(Physics, TippingOverAfterTheLandingIsAFall) {
  jumper.Career = &career;
  jumper.SetByte(ATTR_CAREER, 1);
  struct Case {
    sInt pushIn, pushAt;  // the state and its time (ms) at which the lean is pushed
    sF32 lean;
    sU8 fall;
  } cases[] = {{STATE_LANDING, 1500, 0.97f, 1}, {STATE_LANDING, 1500, -0.97f, 1}, {STATE_LANDING, 300, 0.97f, 1},
               {STATE_OUTRUN, 500, 0.97f, 0},   {STATE_OUTRUN, 500, -0.97f, 0},  {-1, 0, 0.0f, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.pushIn << " " << c.pushAt << " " << c.lean);
    Enter(STATE_NEXTJUMPER);
    Enter(STATE_ONBAR);
    s.phys.Pos = {30, s.phys.GroundHeight({30, 0, 0}, false), 0};
    s.phys.Rot.FromEuler(-3.14159265f / 2, s.phys.GroundSlope(s.phys.Pos), 0.0f);
    s.phys.Speed = 0.2f;
    // There was no flight, so the values it would have left are filled in by hand. They must stand
    // before the entry into STATE_LANDING, which rates and scores them: 60.2 becomes 60.0, and
    // closed skis with a telemark keep it from being a fall.
    s.phys.Distance = 60.2f;
    s.phys.Opening = s.phys.MinOpening;
    s.phys.Telemark = 1;
    Enter(STATE_LANDING);
    s.phys.Countdown = 1000;  // the landing clip
    const sF32 landedStyle = s.phys.StylePoints;
    ASSERT_EQ(s.phys.Result().fall, 0);
    sU8 pushed = 0, fell = 0;
    sInt fallAt = -1;
    const sInt start = s.time;
    s.script = [&](lark_test::JumpSession& j) {
      // The lean is pushed once and then left to the physics. A pushIn of -1 matches no state,
      // which makes the last case the undisturbed control.
      if (!pushed && j.state == c.pushIn && j.phys.StateTimer >= c.pushAt) j.phys.Lean = c.lean, pushed = 1;
      if (j.state == STATE_FALL && !fell) fell = 1, fallAt = j.time - start;
    };
    ASSERT_TRUE(s.RunUntil(STATE_OUTRUN, 20000));
    // No state is -1, so this runs the full 1000 ms; the outrun cases get their push at 500 ms in
    // here.
    s.RunUntil(-1, 1000);  // a while into the outrun
    // The script refers to locals of this loop pass and must be gone before they are.
    s.script = nullptr;
    EXPECT_EQ(fell, c.fall);
    EXPECT_EQ(s.phys.Result().fall, c.fall);
    EXPECT_FLOAT_EQ(s.phys.Result().values.distance, 60.0f);
    if (c.fall) {
      EXPECT_GE(fallAt, 1000);  // not before the clip ended
      EXPECT_LT(s.phys.StylePoints, landedStyle);  // the fall's marks replace the landing's
    } else {
      EXPECT_FLOAT_EQ(s.phys.StylePoints, landedStyle);
    }
    s.bestDistance = 0.0f;
    s.firstRound = 0;
    // Leaving for the next jumper is what enters the distance as the session's best; a fall has to
    // leave the 0 set above.
    Enter(STATE_NEXTJUMPER);
    EXPECT_FLOAT_EQ(s.bestDistance, c.fall ? 0.0f : 60.0f);
  }
}

// The landing slope ends at x = 100, but up to 140 the profile still drops 4 m in 40, a slope of
// about -0.1, before it is level.
TEST_F(Physics, FallWithoutLyingEndsWhereTheSlopeFlattens) {
  Enter(STATE_NEXTJUMPER);
  s.phys.Pos = {90, s.phys.GroundHeight({90, 0, 0}, false), 0};
  s.phys.Rot.FromEuler(-3.14159265f / 2, s.phys.GroundSlope(s.phys.Pos), 0.0f);
  s.phys.Speed = 0.3f;
  Enter(STATE_FALL);
  s.phys.FallKind = 0;  // the falls of kind 0 leave the jumper on his skis
  ASSERT_TRUE(s.RunUntil(STATE_OUTRUN, 20000));
  EXPECT_EQ(s.phys.Lying, 0);
  EXPECT_GT(s.phys.GroundSlope(s.phys.Pos), -0.01f - 0.05f);
  EXPECT_GT(s.phys.Pos.x, 95.0f);
}

TEST_F(Physics, OutrunSteeringTowardsANearEdgeIsCancelled) {
  jumper.Career = &career;
  jumper.SetByte(ATTR_CAREER, 1);
  s.phys.PrepareJumper();
  s.state = STATE_OUTRUN;
  // The third profile value is 10 here, so z = 9.7 is 0.3 m from the edge. Yaw of the same sign as
  // z steers outwards and is cancelled; steering back from the edge, or outwards near the middle,
  // is kept.
  struct {
    sF32 z, yaw;
    sBool kept;
  } cases[] = {{9.7f, 0.1f, false}, {-9.7f, -0.1f, false}, {-9.7f, 0.1f, true}, {0.5f, 0.1f, true}};
  for (auto c : cases) {
    s.phys.Pos = {250, -70, c.z};
    s.phys.Rot.FromEuler(-3.14159265f / 2, 0.0f, 0.0f);
    s.phys.Speed = 0.0f;
    s.phys.Yaw = c.yaw;
    s.phys.StateTimer = 0;  // no steering weight yet
    s.phys.TickOutrun();
    if (c.kept)
      EXPECT_NE(s.phys.Yaw, 0.0f) << c.z;
    else
      EXPECT_FLOAT_EQ(s.phys.Yaw, 0.0f) << c.z;
  }
}

TEST_F(Physics, PassEndGoesOnByPassAndSetUp) {
  struct {
    sInt type, pass;
    sInt state;  // requested, or -1 for the menu flow
  } cases[] = {{SETUP_TRAINING, 0, -1}, {SETUP_SINGLE, 0, STATE_NEXTJUMPER}, {SETUP_COMPETITION, 3, STATE_RESULTS}};
  for (auto c : cases) {
    s.setupRecord.type = c.type;
    s.pass = c.pass;
    s.state = STATE_PASSEND;
    s.requestedState = STATE_PASSEND;
    // Clears an earlier request, so that FLOW_MENU can only come from this pass; the training case
    // must leave the requested state alone.
    sTheMain.flowRequest = 0;
    sTheMain.padButtons = 1;  // the pad's button goes down this frame
    sTheMain.padButtonsPrev = 0;
    s.phys.AdvanceState();
    sTheMain.padButtons = 0;
    if (c.state < 0) {
      EXPECT_EQ(sTheMain.flowRequest, FLOW_MENU);
      EXPECT_EQ(s.requestedState, STATE_PASSEND);
    } else {
      EXPECT_EQ(s.requestedState, c.state) << c.type << " " << c.pass;
    }
  }
  // sTheMain is global and outlives the fixture, so the request must not stay behind for other
  // tests.
  sTheMain.flowRequest = -1;
}

// A longer distance replaces the best unless NoRecord is set. The last two cases differ in
// modeFlags alone: in the first round of pass 1 the same 130 m gives 60 without the flag and 130
// with it.
TEST_F(Physics, BestDistanceOfTheSession) {
  struct {
    sF32 before, distance;
    sU8 noRecord, firstRound;
    sInt pass, flags;
    sF32 best;
  } cases[] = {{0, 110.5f, 0, 0, 0, 0, 110.5f},   {100, 140.0f, 1, 0, 0, 0, 100.0f},
               {100, 90.0f, 0, 0, 0, 0, 100.0f},  {100, 130.0f, 0, 1, 1, 0, 60.0f},
               {100, 130.0f, 0, 1, 1, 1, 130.0f}};
  for (auto c : cases) {
    s.bestDistance = c.before;
    s.phys.JumpDistance = c.distance;
    s.phys.NoRecord = c.noRecord;
    s.firstRound = c.firstRound;
    s.pass = c.pass;
    s.modeFlags = c.flags;
    s.phys.CHANGESTATE(STATE_NEXTJUMPER);
    EXPECT_FLOAT_EQ(s.bestDistance, c.best) << c.distance;
  }
}

}  // namespace
