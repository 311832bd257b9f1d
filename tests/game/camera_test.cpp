// The in-game camera against a fake physics (a jumper placed by hand over flat ground) and hand-made hill
// data whose camera paths each hold one fixed point, with a fixed random seed.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "base/_object.hpp"
#include "base/_util.hpp"
#include "base/render/view.hpp"
#include "game/camera.hpp"
#include "game/loadsave.hpp"
#include "game/main.hpp"

namespace {

// Drives the camera without a running game. A rig joins a bare game, this fixed physics, a
// generated hill and a view record, enters states directly and advances time in 10 ms ticks; the
// tests then read the pose from the view record and the choices from the camera's fields. Since a
// generated path stands still at its own x, the view position tells which path is being flown. The
// random seed is set before the camera exists, so shuffles and random picks repeat from run to
// run.
class FakePhysic : public sGamePhysic {
 public:
  sF32 GroundHeight(const sVec3&, sBool) override { return ground; }
  sF32 GroundSlope(const sVec3&) override { return slope; }
  sPhysicResult Result() const override { return {}; }
  sVec3 JumperPos() const override { return jumper; }
  sMatrix3 JumperRot() const override {
    sMatrix3 m;
    m.Identity();
    return m;
  }
  sVec3 jumper = {20.0f, -10.0f, 0.0f};
  sF32 ground = -60.0f;
  sF32 slope = -0.5f;
};

// A path that stays at (100 + n, 50, 0) for duration seconds.
void MakePath(sCameraPath& p, sU32 key, sInt n, sF32 duration) {
  p.Key = key;
  p.Duration = duration;
  sCurveTrack* t = new sCurveTrack;
  t->Channels = 3;
  t->Count = 4;
  t->Width = 3;
  t->Values = new sF32[12];
  t->Times = new sF32[4]{0.0f, 1.0f / 3, 2.0f / 3, 1.0f};
  // Four values per key rise evenly from that key's time to the next: key 1 gets 3/9, 4/9, 5/9 and
  // 6/9. As the four positions are equal, the path stays on its point whatever the time.
  t->Easing = new sF32[16];
  for (sInt i = 0; i < 4; i++) {
    t->Values[i * 3 + 0] = 100.0f + sF32(n), t->Values[i * 3 + 1] = 50.0f, t->Values[i * 3 + 2] = 0.0f;
    for (sInt k = 0; k < 4; k++) t->Easing[i * 4 + k] = sF32(i) / 3 + sF32(k) / 9;
  }
  p.Tracks[0] = t;
}

// Hill data with n key-0 paths of one second (and one path of another key in between).
void MakeLevel(sLevelData& level, sInt n, const char* name = "testhill") {
  delete[] level.Paths;
  level.Paths = new sCameraPath[n + 1];
  level.PathCount = n + 1;
  // The record with the other key sits at index 1, or at 0 when it is the sole one. For n = 3 the
  // keys are 0, 3, 0, 0 and the x values 100, 199, 101, 102, so from path 1 on a path's number is
  // one less than its record index.
  const sInt other = n < 1 ? n : 1;
  for (sInt i = 0, k = 0; i <= n; i++) {
    if (i == other)
      MakePath(level.Paths[i], 3, 99, 1.0f);
    else
      MakePath(level.Paths[i], 0, k++, 1.0f);
  }
  // Clearing the whole field first leaves the copied name terminated, provided it is shorter than
  // sLEVEL_NAME.
  for (sInt i = 0; i < sLEVEL_NAME; i++) level.Name[i] = 0;
  for (sInt i = 0; name[i]; i++) level.Name[i] = sChar16(name[i]);
  level.SceneValues[4] = 15.0f;   // width
  level.SceneValues[5] = 110.0f;  // landing x
  level.SceneValues[6] = 1.9f;    // bar orbit scale
  level.ScenePoint = {100.0f, -50.0f, 10.0f};
}

// Stands in where a test needs a cockpit to watch replayTimer; opening a menu does nothing.
class Cockpit : public sGameCockpit {
 public:
  void OpenMenu(sInt) override {}
};

// The camera keeps working with the game, physics, level and view held here, so tests change those
// members in place between ticks. The seed comes first in the constructor, and the level is filled
// before LoadPaths collects its records.
struct Rig {
  explicit Rig(sInt paths, const char* name = "testhill") {
    sSetRandomSeed(1234);
    MakeLevel(level, paths, name);
    game.cockpit = nullptr;
    cam = new sCamera(&game, &phys, &level);
    cam->view = &view;
    cam->clock = [] { return sU32(5000); };
    cam->Reset();
    cam->LoadPaths(&level);
  }
  // The destructor body runs before the members are destroyed, so the camera goes while the
  // objects it was given still exist.
  ~Rig() { delete cam; }
  // Sets the state and informs the camera in one go, without the game's own state change.
  // ChangeState may pick cameras, so a test that wants a certain one sets it after this call.
  void Enter(sInt s) {
    game.state = s;
    cam->ChangeState(s);
  }
  // Time runs on across calls, 10 ms per tick: Tick(100) is one second, the length of a generated
  // path.
  void Tick(sInt n = 1) {
    for (sInt i = 0; i < n; i++) cam->OnTick(time += 10, 10);
  }
  sGame game;
  FakePhysic phys;
  sLevelData level;
  sViewParams view = {};
  sCamera* cam = nullptr;
  sInt time = 0;
};

void ExpectOrthonormal(const sMatrix3& m, const std::string& what) {
  for (sInt a = 0; a < 3; a++)
    for (sInt b = 0; b < 3; b++) {
      const sF32 d = m.GetRow(a).Dot(m.GetRow(b));
      EXPECT_NEAR(d, a == b ? 1.0f : 0.0f, 2e-4f) << what << " rows " << a << "," << b;
    }
  sVec3 c;
  // The dot products alone would accept a mirrored matrix; row 0 x row 1 must also point along row
  // 2.
  c.Cross(m.GetRow(0), m.GetRow(1));
  EXPECT_GT(c.Dot(m.GetRow(2)), 0.99f) << what << ": not right-handed";
}

sF32 Dist(const sVec3& a, const sVec3& b) {
  sVec3 d;
  d.Sub(a, b);
  return d.Length();
}

TEST(CameraLookAt, BuildsAnOrthonormalFrameWithRowTwoFromTargetToCamera) {
  struct Case {
    sVec3 cam, target;
  } cases[] = {
      {{0, 0, 10}, {0, 0, 0}},       {{-30, 5, 2}, {40, -20, 0}},  {{3, 100, 0.5f}, {3.2f, -1, 0}},
      {{-1, -1, -1}, {1, 1, 1}},     {{35, -44, 7}, {34, -45, 6.5f}},
  };
  sGame game;
  FakePhysic phys;
  sCamera cam(&game, &phys, nullptr);
  for (const Case& c : cases) {
    cam.pos = c.cam;
    cam.LookAt(c.target);
    ExpectOrthonormal(cam.rot, "look-at");
    sVec3 d;
    // The direction runs from the target back to the camera: for a camera at (0, 0, 10) and a
    // target at the origin it is (0, 0, 1), and row 2 has to match it.
    d.Sub(c.cam, c.target);
    d.Normalize();
    EXPECT_NEAR(cam.rot.GetRow(2).Dot(d), 1.0f, 1e-5f);
    EXPECT_NEAR(cam.rot.m[0][1], 0.0f, 1e-6f) << "row 0 stays level";
  }
}

// Every state and every camera choice gives an orthonormal pose with a sane zoom, written to the view.
TEST(CameraPose, EveryStateAndCameraGivesAnOrthonormalPose) {
  struct Case {
    const char* what;
    sInt state;
    sInt replayed;  // -1: not in a replay
    sInt id;        // TV camera id, after-landing kind or view mode
    sBool human;
  } cases[] = {
      {"intro paths", STATE_INTRO, -1, 0, 0},        {"bar", STATE_ONBAR, -1, 0, 0},
      {"in-run 0", STATE_INRUN, -1, 0, 0},           {"in-run 1", STATE_INRUN, -1, 1, 0},
      {"in-run 2", STATE_INRUN, -1, 2, 0},           {"in-run 3", STATE_INRUN, -1, 3, 0},
      {"in-run 4", STATE_INRUN, -1, 4, 0},           {"flight 0", STATE_FLIGHT, -1, 0, 0},
      {"flight 1", STATE_FLIGHT, -1, 1, 0},          {"flight 2", STATE_FLIGHT, -1, 2, 0},
      {"flight 3", STATE_FLIGHT, -1, 3, 0},          {"flight 4", STATE_FLIGHT, -1, 4, 0},
      {"landing 0", STATE_LANDING, -1, 0, 0},        {"fall 0", STATE_FALL, -1, 0, 0},
      {"outrun kind 0", STATE_OUTRUN, -1, 0, 0},     {"replay outrun kind 1", STATE_REPLAY, STATE_OUTRUN, 1, 0},
      {"ready ride-along", STATE_READY, -1, 0, 0},   {"passend", STATE_PASSEND, -1, 0, 0},
      {"results", STATE_RESULTS, -1, 0, 0},          {"ceremony", STATE_CEREMONY, -1, 0, 0},
      {"netwait", STATE_NETWAIT, -1, 0, 0},          {"view mode 1 ready", STATE_READY, -1, 1, 1},
      {"view mode 2 flight", STATE_FLIGHT, -1, 2, 1}, {"view mode 3 inrun", STATE_INRUN, -1, 3, 1},
  };
  for (const Case& c : cases) {
    Rig rig(3);
    rig.Enter(STATE_ONBAR);
    const sInt state = c.state == STATE_REPLAY ? STATE_REPLAY : c.state;
    rig.Enter(state);
    // Set after Enter, so the case's camera replaces whatever ChangeState picked.
    rig.cam->concamid1 = rig.cam->concamid2 = c.id;
    if (state == STATE_REPLAY) rig.cam->landingCamKind = c.id;
    sJumper human;
    sJumperCareer career;
    human.Career = &career;
    human.SetByte(ATTR_CAREER, 1);
    if (c.human) rig.game.viewInForce = c.id, rig.game.currentJumper = &human;
    // Three seconds of ticks, so moving cameras are checked along their way and not just at the
    // start.
    for (sInt step = 0; step < 300; step++) {
      rig.Tick();
      ExpectOrthonormal(rig.view.Rot, c.what);
      EXPECT_GE(rig.view.ZoomX, 0.5f) << c.what;
      EXPECT_EQ(rig.view.ZoomX, rig.view.ZoomY) << c.what;
      EXPECT_TRUE(std::isfinite(rig.view.Pos.x) && std::isfinite(rig.view.Pos.y) && std::isfinite(rig.view.Pos.z))
          << c.what;
    }
    const sF32 far = Dist(rig.view.Pos, rig.phys.jumper);
    // The range test relies on the numeric order of the state constants from STATE_READY to
    // STATE_FALL.
    if ((state >= STATE_READY && state <= STATE_FALL) || state == STATE_REPLAY) {
      EXPECT_LT(far, 400.0f) << c.what;
      // The view record's camera looks along its row 2: the jumper lies ahead (in-run camera 4 aims past
      // him at the start; view mode 1 looks out of his eyes).
      sVec3 ahead;
      ahead.Sub(rig.phys.jumper, rig.view.Pos);
      ahead.Normalize();
      if (!(state == STATE_INRUN && c.id == 4 && !c.human) && rig.game.viewInForce != 1) {
        // A dot product above 0.5 keeps the jumper within 60 degrees of the view direction.
        EXPECT_GT(ahead.Dot(rig.view.Rot.GetRow(2)), 0.5f) << c.what;
      }
    }
    // The jumper was created after the rig and is destroyed before it, so the game must not keep
    // the pointer.
    rig.game.currentJumper = nullptr;
  }
}

TEST(CameraKeys, F5AndF6StepTheCurrentTvCameraAndWrap) {
  struct Case {
    sInt state;
    sU32 key;
    sInt id;
    sInt id1, id2;  // expected
  } cases[] = {
      {STATE_INRUN, sKEY_CAMERA_DOWN, 0, 3, 0},  {STATE_INRUN, sKEY_CAMERA_UP, 3, 0, 3},
      {STATE_INRUN, sKEY_CAMERA_UP, 1, 2, 1},    {STATE_FLIGHT, sKEY_CAMERA_DOWN, 0, 0, 3},
      {STATE_FLIGHT, sKEY_CAMERA_UP, 3, 3, 0},   {STATE_FLIGHT, sKEY_CAMERA_DOWN, 2, 2, 1},
      {STATE_ONBAR, sKEY_CAMERA_UP, 2, 2, 2},    {STATE_REPLAY, sKEY_CAMERA_DOWN, 1, 1, 1},
      {STATE_OUTRUN, sKEY_CAMERA_UP, 3, 3, 3},    {STATE_INRUN, sKEY_CAMERA_UP | 0x20000u, 2, 3, 2},
  };
  // The in-run steps concamid1 and the flight concamid2, through 0 to 3 with wrap-around: down
  // from 0 gives 3, up from 3 gives 0. Both ids start equal, so a step applied to the wrong one
  // shows. The last case adds a further bit to the key code, which must not stop the step.
  for (const Case& c : cases) {
    Rig rig(2);
    Cockpit cockpit;
    rig.game.cockpit = &cockpit;
    rig.game.state = c.state;
    rig.cam->concamid1 = rig.cam->concamid2 = c.id;
    cockpit.replayTimer = 1234;
    rig.cam->OnKey(c.key);
    EXPECT_EQ(rig.cam->concamid1, c.id1) << c.state << " " << c.key;
    EXPECT_EQ(rig.cam->concamid2, c.id2) << c.state << " " << c.key;
    EXPECT_EQ(cockpit.replayTimer, -5000) << "the label timer restarts";
    cockpit.replayTimer = 77;
    rig.cam->OnKey('a');
    rig.cam->OnKey(c.key | 0x80000000u);
    EXPECT_EQ(cockpit.replayTimer, 77) << "other keys and releases leave it";
    EXPECT_EQ(rig.cam->concamid1, c.id1);
    EXPECT_EQ(rig.cam->concamid2, c.id2);
    // The cockpit is destroyed before the rig, so the game lets go of it first.
    rig.game.cockpit = nullptr;
  }
}

TEST(CameraKeys, PadButtonsStepTheReplayedStatesCameraOnTheirPressEdge) {
  Rig rig(2);
  Cockpit cockpit;
  rig.game.cockpit = &cockpit;
  sMain& app = sTheMain;
  rig.game.state = STATE_REPLAY;  // the fake physics replays no frame: its state counts as the outrun
  rig.cam->concamid1 = rig.cam->concamid2 = 0;
  struct Case {
    sU32 now, before;
    sInt id2;
  } cases[] = {{1u << 8, 0, 1}, {1u << 8, 1u << 8, 1}, {1u << 7, 0, 0}, {1u << 7, 0, 3}, {0, 1u << 7, 3}};
  // The cases build on one another: bit 8 steps from 0 to 1, holding it changes nothing, bit 7
  // steps back to 0 and then wraps to 3, and letting go leaves 3.
  for (const Case& c : cases) {
    app.padButtons = c.now, app.padButtonsPrev = c.before;
    rig.cam->OnFrame();
    EXPECT_EQ(rig.cam->concamid2, c.id2);
    EXPECT_EQ(rig.cam->concamid1, 0);
  }
  rig.game.state = STATE_FLIGHT;
  app.padButtons = 1u << 8, app.padButtonsPrev = 0;
  rig.cam->OnFrame();
  EXPECT_EQ(rig.cam->concamid2, 3) << "outside a replay the pad leaves the cameras";
  // The application object is global, so the buttons are cleared for the tests that follow.
  app.padButtons = app.padButtonsPrev = 0;
  rig.game.cockpit = nullptr;
}

TEST(CameraBar, OneOrTwoPathsAlwaysOrbitThreeMayFlyAPath) {
  for (sInt paths : {0, 1, 2, 3, 5}) {
    Rig rig(paths);
    std::set<sInt> seen;
    rig.Enter(STATE_INTRO);
    rig.Enter(STATE_ONBAR);
    EXPECT_EQ(rig.cam->barOrbit, 1) << "the bar after the intro orbits";
    // One entry shows one pick, so 40 are gathered into a set: with three or more paths both modes
    // must turn up, with fewer just the orbit.
    for (sInt i = 0; i < 40; i++) {
      rig.Enter(STATE_ONBAR);
      seen.insert(rig.cam->barOrbit);
    }
    const std::set<sInt> expected = paths < 3 ? std::set<sInt>{1} : std::set<sInt>{0, 1};
    EXPECT_EQ(seen, expected) << paths;
  }
}

TEST(CameraBar, PathModeFliesThePathThenOrbitsAndComesBackAfterSevenSeconds) {
  Rig rig(3);
  rig.Enter(STATE_INTRO);
  rig.Enter(STATE_ONBAR);
  // The bar after the intro starts in orbit, so path mode is forced here.
  rig.cam->barOrbit = 0;
  rig.Tick();
  // Paths lie at y = 50 and the jumper at y = -10, so the height alone tells path from orbit.
  EXPECT_NEAR(rig.view.Pos.y, 50.0f, 1e-3f) << "a path point";
  rig.Tick(100);  // the one-second path ends: orbit around the jumper
  EXPECT_EQ(rig.cam->barOrbit, 1);
  EXPECT_LT(Dist(rig.view.Pos, rig.phys.jumper), 10.0f);
  // After 101 ticks the one-second path has just ended. Another 698 make 799, still inside the 700
  // ticks of orbit; the 4 after that reach 803, past its end. The gap leaves room for the exact
  // tick of the change.
  rig.Tick(698);
  EXPECT_EQ(rig.cam->barOrbit, 1);
  rig.Tick(4);
  EXPECT_EQ(rig.cam->barOrbit, 0) << "path mode returns after seven seconds";
}

TEST(CameraAfterLanding, KindOneHoldsItsDistanceOnceTheSwingIsOver) {
  Rig rig(2);
  rig.Enter(STATE_ONBAR);
  rig.Enter(STATE_REPLAY);
  rig.cam->landingCamKind = 1;
  rig.cam->shakePhase = 1000;
  const sVec3 centre = {rig.phys.jumper.x, rig.phys.jumper.y + 0.8f, rig.phys.jumper.z};
  std::vector<sF32> early;
  for (sInt t = 0; t < 8000; t += 10) {
    rig.Tick();
    const sF32 d = Dist(rig.view.Pos, centre);
    // Samples from 3000 to 4010 fall in neither branch: the approach is judged on the first three
    // seconds, the constant 2.5 on what comes after the fourth.
    if (t > 4000 + 10) {
      EXPECT_NEAR(d, 2.5f, 1e-3f) << "at " << t;
    } else if (t < 3000) {
      early.push_back(d);
    }
  }
  EXPECT_GT(early.front() - early.back(), 0.5f) << "it closes in first";
  // Kind 0 sweeps past the jumper instead.
  Rig other(2);
  other.Enter(STATE_ONBAR);
  other.Enter(STATE_REPLAY);
  other.cam->landingCamKind = 0;
  other.Tick();
  const sF32 first = Dist(other.view.Pos, other.phys.jumper);
  // Six seconds on, the distance must have changed, which tells kind 0 from the constant radius of
  // kind 1.
  other.Tick(600);
  EXPECT_GT(std::fabs(Dist(other.view.Pos, other.phys.jumper) - first), 0.1f);
}

TEST(CameraIntro, FirstIntroPlaysThreeShuffledPathsThenAsksForTheNextJumper) {
  Rig rig(5);
  rig.Enter(STATE_INTRO);
  EXPECT_EQ(rig.cam->pathsToPlay, 3);
  std::vector<sInt> flown;
  // 600 steps are six seconds, twice what three paths need, so a camera that never asks for the
  // next jumper ends the loop and fails below.
  for (sInt step = 0; step < 600 && rig.game.requestedState != STATE_NEXTJUMPER; step++) {
    rig.Tick();
    // The x offset is the path's number: 102 means path 2, and the record with the other key would
    // show as 99.
    const sInt n = sInt(std::lround(rig.view.Pos.x - 100.0f));
    // Just changes are noted, so a path held for about a hundred ticks counts once.
    if (flown.empty() || flown.back() != n) flown.push_back(n);
  }
  EXPECT_EQ(rig.game.requestedState, STATE_NEXTJUMPER);
  EXPECT_EQ(rig.game.cameraCut, 1);
  ASSERT_EQ(flown.size(), 3u);
  EXPECT_EQ(std::set<sInt>(flown.begin(), flown.end()).size(), 3u);
  std::vector<sInt> order(rig.cam->pathOrder, rig.cam->pathOrder + 5);
  EXPECT_NE(order, (std::vector<sInt>{0, 1, 2, 3, 4})) << "seed 1234 shuffles";
  EXPECT_EQ(flown, std::vector<sInt>(order.begin(), order.begin() + 3));
  EXPECT_EQ(rig.cam->pathPosition, 2) << "stays on the last path";

  // A later intro plays every path in the stored order.
  rig.game.requestedState = STATE_NONE;
  // The earlier request is cleared first, as the second loop would otherwise end before its first
  // tick.
  rig.Enter(STATE_INTRO);
  EXPECT_EQ(rig.cam->pathsToPlay, 5);
  std::vector<sInt> second;
  for (sInt step = 0; step < 800 && rig.game.requestedState != STATE_NEXTJUMPER; step++) {
    rig.Tick();
    const sInt n = sInt(std::lround(rig.view.Pos.x - 100.0f));
    if (second.empty() || second.back() != n) second.push_back(n);
  }
  EXPECT_EQ(second, order);
}

TEST(CameraIntro, APathWithoutDurationIsOverAtOnce) {
  Rig rig(2);
  // With two paths the key-0 records are 0 and 2, so neither usable path has any length. A
  // division by that length would show in the finite checks below.
  rig.level.Paths[0].Duration = 0.0f;
  rig.level.Paths[2].Duration = 0.0f;
  rig.Enter(STATE_INTRO);
  rig.Tick(3);
  EXPECT_EQ(rig.game.requestedState, STATE_NEXTJUMPER);
  EXPECT_TRUE(std::isfinite(rig.view.Pos.x) && std::isfinite(rig.view.Rot.m[0][0]));
  rig.Enter(STATE_ONBAR);
  rig.cam->barOrbit = 0;
  rig.Tick();
  EXPECT_EQ(rig.cam->barOrbit, 1) << "the bar orbits instead";
  EXPECT_LT(Dist(rig.view.Pos, rig.phys.jumper), 10.0f);
}

TEST(CameraIntro, TorinoNeverFliesPathZero) {
  for (sU32 seed = 1; seed <= 20; seed++) {
    Rig rig(4, "Torino 140");
    // The rig's constructor has just set seed 1234, so the loop's own seed must come after it to
    // vary the shuffle.
    sSetRandomSeed(seed);
    rig.Enter(STATE_INTRO);
    EXPECT_EQ(rig.cam->pathCount, 3);
    EXPECT_EQ(rig.cam->pathsToPlay, 3);
    // The stored order keeps the numbering of the hill's key-0 paths: three of the four remain and
    // 0 is not among them.
    for (sInt i = 0; i < 3; i++) EXPECT_NE(rig.cam->pathOrder[i], 0);
    for (sInt i = 0; i < 40; i++) {
      rig.Enter(STATE_ONBAR);
      // Forcing path mode makes each bar entry fly a path, so the view position can reveal path 0,
      // which lies at x = 100.
      rig.cam->barOrbit = 0;
      rig.Tick();
      EXPECT_NE(sInt(std::lround(rig.view.Pos.x - 100.0f)), 0);
    }
  }
}

TEST(CameraIntro, WithoutPathsLooksFromTheGateTableBetweenItsPoints) {
  Rig rig(0);
  rig.Enter(STATE_INTRO);
  rig.Tick();
  ExpectOrthonormal(rig.view.Rot, "fixed intro");
  sVec3 p = rig.view.Pos;
  p.Normalize();
  // Row 2 of the view record points ahead, and p runs from the origin to the camera, so looking at
  // the origin gives -1.
  EXPECT_NEAR(rig.view.Rot.GetRow(2).Dot(p), -1.0f, 1e-5f) << "the view looks towards the hill's origin";
  EXPECT_EQ(rig.game.requestedState, STATE_NONE);
}

TEST(CameraSkip, SkipModeFreezesTheCamera) {
  Rig rig(2);
  rig.Enter(STATE_ONBAR);
  rig.Enter(STATE_INRUN);
  rig.Tick(10);
  const sViewParams before = rig.view;
  const sInt shot = rig.cam->shotTime, wobble = rig.cam->wobbleTime;
  rig.game.skipping = 1;
  // The jumper moves while the camera is frozen. A camera still following him would turn during
  // the 50 ticks, and the first tick after skip mode has to show the turn.
  rig.phys.jumper.x += 30.0f;
  rig.Tick(50);
  EXPECT_EQ(rig.view.Pos.x, before.Pos.x);
  EXPECT_EQ(rig.view.Pos.y, before.Pos.y);
  EXPECT_EQ(rig.view.Rot.m[2][0], before.Rot.m[2][0]);
  EXPECT_EQ(rig.cam->shotTime, shot);
  EXPECT_EQ(rig.cam->wobbleTime, wobble);
  rig.game.skipping = 0;
  rig.Tick();
  EXPECT_NE(rig.view.Rot.m[2][0], before.Rot.m[2][0]);
}

// Each block runs in a child process that has to exit with code 1 and print the message, so the
// rig is built inside it. The values lie just past those used elsewhere: ids 0 to 4 and
// after-landing kinds 0 and 1 are accepted.
TEST(CameraFatal, BadStatesIdsAndKindsAreFatal) {
  EXPECT_EXIT(
      {
        Rig rig(1);
        rig.cam->ChangeState(15);
      },
      testing::ExitedWithCode(1), "unknown game state !");
  EXPECT_EXIT(
      {
        Rig rig(1);
        rig.Enter(STATE_INRUN);
        rig.cam->concamid1 = 5;
        rig.Tick();
      },
      testing::ExitedWithCode(1), "Camera ontick: illegal concamid1!!");
  EXPECT_EXIT(
      {
        Rig rig(1);
        rig.Enter(STATE_FLIGHT);
        rig.cam->concamid2 = 5;
        rig.Tick();
      },
      testing::ExitedWithCode(1), "Camera ontick: illegal concamid2!!");
  EXPECT_EXIT(
      {
        Rig rig(1);
        rig.Enter(STATE_OUTRUN);
        rig.cam->landingCamKind = 2;
        rig.Tick();
      },
      testing::ExitedWithCode(1), "unknown cam");
}

TEST(CameraPaths, LoadPathsTakesTheKeyZeroRecordsOfTheHill) {
  Rig rig(3);
  ASSERT_EQ(rig.cam->pathCount, 3);
  EXPECT_EQ(rig.cam->paths[0], &rig.level.Paths[0]);
  EXPECT_EQ(rig.cam->paths[1], &rig.level.Paths[2]) << "the key-3 record is skipped";
  EXPECT_EQ(rig.cam->paths[2], &rig.level.Paths[3]);
  // Releasing the camera drops its list of paths and leaves the level's four records, three with
  // key 0 and one with key 3, in place.
  rig.cam->Release();
  EXPECT_EQ(rig.cam->pathCount, 0);
  EXPECT_EQ(rig.level.PathCount, 4) << "the records stay the hill's";
}

TEST(CameraRecord, ReadFixedRecordCopiesOneRecordAndMovesTheCursor) {
  // One record and four bytes more: the first read fits, the second finds too little.
  std::vector<sU8> bytes(sCAMERA_RECORD_BYTES + 4);
  for (size_t i = 0; i < bytes.size(); i++) bytes[i] = sU8(i * 7 + 1);
  sStream s(static_cast<const void*>(bytes.data()), sInt(bytes.size()));
  std::vector<sU8> record(sCAMERA_RECORD_BYTES);
  ReadFixedRecord(s, record.data());
  EXPECT_TRUE(s.Ok());
  EXPECT_EQ(s.Pos(), sCAMERA_RECORD_BYTES);
  EXPECT_TRUE(std::equal(record.begin(), record.end(), bytes.begin()));
  ReadFixedRecord(s, record.data());
  EXPECT_FALSE(s.Ok()) << "four bytes left";
  // The first byte of the pattern is 1, so a 0 here shows that the failed read overwrote the
  // earlier record.
  EXPECT_EQ(record[0], 0) << "zero-filled";
}

}  // namespace
