// The effect object in a jump session on a hill of the data set: the start crew of the data set placed by
// the start, and the tutorial's run with a fault whose restart goes back through the session's restore to
// the physics snapshot. The hill comes from the built data set (lark_test::DataSetDir, through HillTest).
#include <gtest/gtest.h>

#include <vector>

#include "base/_effect.hpp"
#include "base/_file.hpp"
#include "base/_start.hpp"
#include "base/_util.hpp"
#include "base/bone/painter.hpp"
#include "game/camera.hpp"
#include "game/effect.hpp"
#include "game/effect/hillpoints.hpp"
#include "game/loadsave/leveldata.hpp"
#include "game/main.hpp"
#include "game/skijumper.hpp"
#include "tests/support/broker_scope.hpp"
#include "tests/support/effect_session.hpp"
#include "tests/support/log_capture.hpp"

namespace {

constexpr sInt kHill = lark_test::HillTest::hill;  // oberstdorf_t_137

using lark_test::EffectJumpSession;

struct EffectScene : lark_test::HillTest {
  sJumper jumper;
  sJumperCareer career;

  void SetUp() override {
    HillTest::SetUp();
    lark_test::MakeJumper(jumper, 60.0f, &career);
    sTheMain.mouseClicked = 0;
  }
};

TEST_F(EffectScene, TheDataSetsCrewStandsOnTheHillsSpotsNearestTheStartInBothSeasons) {
  for (sU8 summer : {0, 1}) {
    SCOPED_TRACE(summer ? "summer" : "winter");
    sSetRandomSeed(5);
    EffectJumpSession s(level, kHill);
    s.summer = summer;
    s.level = level;
    s.startPos = sHillStartPoint(*level);
    s.options.pairs[1].on = 0;
    sEffect effect(&s.phys, &s, nullptr);
    effect.Init();
    const sStartCrew& crew = effect.crew;
    ASSERT_EQ(crew.modelCount, 2);
    for (sInt i = 0; i < crew.modelCount; i++) {
      ASSERT_EQ(crew.models[i]->GetClassId(), sCID_UBOP);
      const sBonePainter* m = static_cast<const sBonePainter*>(crew.models[i]);
      EXPECT_EQ(m->LightSel, 0x80000004u);
      EXPECT_GT(m->PartCount, 0);
      EXPECT_GT(m->FrameCount, 1);
    }
    ASSERT_EQ(crew.objectCount, 4);
    EXPECT_EQ(crew.animCount, 16);
    for (sInt i = 0; i < crew.animCount; i++) EXPECT_LT(crew.anims[i].start, crew.anims[i].end);
    // The hill has crew spots on both sides of the start; every member stands on one, upright, facing the
    // start, and no spot is taken twice.
    ASSERT_GE(sCrewSpots(*level, 0).Count + sCrewSpots(*level, 1).Count, 5);
    EXPECT_GE(crew.memberCount, 3);
    EXPECT_LE(crew.memberCount, 5);
    for (sInt i = 0; i < crew.memberCount; i++) {
      const sCrewMember& m = crew.members[i];
      const sLevelPointSet& list = sCrewSpots(*level, m.kind);
      sInt found = 0;
      for (sInt k = 0; k < list.Count; k++) found += list.Pos[k].x == m.pos.x && list.Pos[k].z == m.pos.z;
      EXPECT_EQ(found, 1) << i;
      for (sInt j = 0; j < i; j++) EXPECT_FALSE(crew.members[j].pos.x == m.pos.x && crew.members[j].pos.z == m.pos.z);
      sVec3 to;
      to.Sub(s.startPos, m.pos);
      EXPECT_LT(sSqrt(to.x * to.x + to.z * to.z), 10.0f);  // beside the start, on the in-run's height
      EXPECT_GT(m.rot.GetRow(2).x * to.x + m.rot.GetRow(2).z * to.z, 0.0f);
      EXPECT_EQ(m.rot.GetRow(1).y, 1.0f);
    }
    effect.Release();
    EXPECT_EQ(effect.crew.modelCount, 0);
  }
}

TEST_F(EffectScene, TheWindTurnsToTheNextOfFiveDirectionsEveryRun) {
  EffectJumpSession s(level, kHill);
  s.tutorial = 1;
  s.options.pairs[1].on = 0;
  s.Start();
  sEffect effect(&s.phys, &s, nullptr);
  effect.InitTutorial();
  std::vector<sF32> seen = {s.phys.Wind->Direction};
  for (sInt run = 0; run < 5; run++) {
    effect.ResetTutorialItems(1);
    seen.push_back(s.phys.Wind->Direction);
  }
  EXPECT_EQ(seen, (std::vector<sF32>{0.9f, 2.7f, 1.2f, 2.4f, 0.6f, 0.9f}));
  // A later run keeps the explanations and checkpoints quiet.
  EXPECT_TRUE(effect.tut.done[3] && effect.tut.done[38] && !effect.tut.done[4] && !effect.tut.done[42]);
  effect.FreeTutorialSamples();
}

TEST_F(EffectScene, AnInrunFaultRestartsTheInrunFromTheSnapshotThroughTheSessionsRestore) {
  sSetRandomSeed(11);
  EffectJumpSession s(level, kHill);
  s.tutorial = 1;
  s.options.pairs[1].on = 0;
  s.currentJumper = &jumper;
  sCamera camera(&s, &s.phys, level);
  camera.Reset();
  camera.LoadPaths(level);
  s.camera = &camera;
  sEffect effect(&s.phys, &s, &camera);
  effect.Init();
  ASSERT_TRUE(effect.tutorial);
  s.effect = &effect;
  s.Start();
  s.SetState(STATE_NEXTJUMPER, false);
  s.RunStateChange();
  sTutorialState& tut = effect.tut;
  std::vector<sInt> spoken;
  sU8 leaning = 0, restarted = 0;
  sPhysicSnapshot taken;
  // Confirms every item two frames after it is shown; goes on the bar once the ready item was spoken;
  // leans right in the in-run after the first checkpoint until the fault is named.
  for (sInt t = 0; t < 90000 && !restarted; t += 10) {
    sTheMain.mouseClicked = tut.current != -1 && tut.frameCounter >= 2;
    if (tut.current == -1) {
      if ((s.state == STATE_ONBAR && tut.done[1]) || (s.state == STATE_READY && tut.step == 1))
        s.Key(4, 1), s.Key(4, 0);
      if (s.state == STATE_INRUN && tut.done[3] && !tut.done[4] && !leaning) s.Key(3, 1), leaning = 1;
    }
    if (leaning == 1 && tut.shown == 4) s.Key(3, 0), leaning = 2;
    const sInt before = tut.shown;
    s.Step();
    effect.OnDraw();
    if (tut.shown != before && tut.shown >= 0) spoken.push_back(tut.shown);
    if (tut.shown == 6 && tut.restartState == STATE_INRUN) taken = tut.snapshot;
    if (spoken.size() >= 6 && spoken.back() >= 43 && spoken[spoken.size() - 2] == 6) {
      // The tip after the restart; the next step's state change restores.
      s.Step();
      restarted = 1;
    }
  }
  sTheMain.mouseClicked = 0;
  ASSERT_TRUE(restarted) << spoken.size();
  // Bar, ready, the in-run checkpoint and its tip, the lean, the failed in-run, and a tip after the restart.
  ASSERT_EQ(spoken.size(), 7u);
  EXPECT_EQ(std::vector<sInt>(spoken.begin(), spoken.begin() + 3), (std::vector<sInt>{1, 2, 3}));
  EXPECT_GE(spoken[3], 43);
  EXPECT_EQ(spoken[4], 4);
  EXPECT_EQ(spoken[5], 6);
  EXPECT_EQ(s.state, STATE_INRUN);
  EXPECT_EQ(tut.errorCount, 1);
  EXPECT_EQ(tut.errorKind, 0);
  EXPECT_EQ(tut.done[4], 0);  // the lean may be named again
  EXPECT_EQ(tut.restartState, sTUTORIAL_NORESTART);
  // The snapshot is the in-run's checkpoint (40 m and more before the edge), the physics is back there
  // with the lean cleared and no key held; the jumper then runs on from it.
  EXPECT_GE(sSqrt(taken.pos.x * taken.pos.x + taken.pos.y * taken.pos.y), 40.0f);
  EXPECT_EQ(s.phys.Pos.x, taken.pos.x);
  EXPECT_EQ(s.phys.Pos.y, taken.pos.y);
  EXPECT_EQ(s.phys.Speed, taken.speed);
  EXPECT_EQ(s.phys.EdgeDistance, taken.edgeDistance);
  EXPECT_EQ(s.phys.BalanceSum, taken.balanceSum);
  EXPECT_EQ(s.phys.Balance, 0.0f);
  for (sInt k = 0; k < sPHYS_KEYS; k++) EXPECT_EQ(s.phys.KeyHeld[k], 0);
  // The camera rides along from where it was at the checkpoint.
  EXPECT_GT(taken.rideTimer, 0);
  EXPECT_EQ(camera.rideTimer, taken.rideTimer);
  EXPECT_EQ(camera.rideZoom, taken.rideZoom);
  EXPECT_EQ(camera.ridePitch, taken.ridePitch);
  s.effect = nullptr;
  s.camera = nullptr;
  camera.Release();
  effect.Release();
}

}  // namespace
