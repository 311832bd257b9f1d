// The jumper's pose: blending the baked landing lean and the bone overrides of the procedural layers.
#include <gtest/gtest.h>

#include "base/_effect.hpp"
#include "base/bone/painter.hpp"
#include "game/skijumper/look.hpp"
#include "tests/support/jump_session.hpp"

namespace {

constexpr sInt BONES = 110;

// A skeleton of BONES bones under one root, bone b at (b, 0, 0), and a baked sequence of two frames (three
// records per bone) whose bone b sits at (b, f, 0) in frame f.
struct PoseFixture : ::testing::Test {
  sLevelData* level = new sLevelData;
  sSkiJumper look;
  sBonePainter* model = new sBonePainter;
  // Created in SetUp and not here, because the level and the model must be filled before Start
  // reads them.
  lark_test::JumpSession* s = nullptr;

  void SetUp() override {
    const sF32 pts[][3] = {{-60, 40, 2}, {0, 0, 3}, {100, -60, 8}, {200, -60, 10}};
    level->ProfileCount = 4;
    for (sInt i = 0; i < 4; i++) level->Profile[i].Init(pts[i][0], pts[i][1], pts[i][2]);
    level->SceneValues[21] = 120.0f;
    model->BoneCount = BONES;
    model->Bones = new sBone[BONES];
    model->SkinMatrices = new sMatrix[BONES];
    model->WorldMatrices = new sMatrix[BONES];
    // Starts at 1: bone 0 is the root and keeps its default parent and position.
    for (sInt b = 1; b < BONES; b++) {
      model->Bones[b].Parent = 0;
      model->Bones[b].Pos[0] = sF32(b);
    }
    look.Model = model;
    s = new lark_test::JumpSession(level, 0);
    s->jumperLook = &look;
    s->Start();
    sBakedSequence& k = s->phys.Baked;
    delete[] k.Records;  // what Init baked from the data set's script gives way to the fixture's frames
    delete[] k.Pose;
    // Two frames, yet three records per bone: a blend that starts in the last frame also reads the
    // record after it.
    k.Frames = 2;
    k.Bones = BONES;
    k.Records = new sBakedBone[3 * BONES];
    k.Pose = new sBakedBone[BONES];
    for (sInt f = 0; f < 3; f++)
      for (sInt b = 0; b < BONES; b++) k.Records[f * BONES + b] = {{0, 0, 0, 1}, {sF32(b), sF32(f), 0}};
  }
  // The session goes first, as it still points to the look and the level. The look is a member and
  // outlives this function, so it must let go of the model before that is released.
  void TearDown() override {
    delete s;
    look.Model = nullptr;
    model->Release();
    level->Release();
  }
  // AttachIndex is the bone's slot in the matrix pool, and -1 means the bone is not overridden.
  sInt Overridden() const {
    sInt n = 0;
    for (sInt b = 0; b < BONES; b++) n += model->Bones[b].AttachIndex != -1;
    return n;
  }
};

TEST_F(PoseFixture, BakedFrameByFractionAndWeight) {
  struct {
    sF32 fraction, weight, y;
  } cases[] = {{0.0f, 1.0f, 0.0f}, {-1.0f, 1.0f, 0.0f}, {0.5f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f + 39.0f / 40.0f},
               {1.0f, 0.0f, 0.0f}, {1.0f, 0.5f, (1.0f + 39.0f / 40.0f) * 0.5f}};
  for (auto c : cases) {
    s->phys.ApplyAnimFrame(model, &s->phys.Baked, s->phys.Pool, c.fraction, c.weight);
    for (sInt b : {1, 57, BONES - 1}) {
      EXPECT_EQ(model->Bones[b].AttachIndex, b);
      EXPECT_NEAR(s->phys.Pool[b].m[3][1], c.y, 1e-5f) << c.fraction << " " << c.weight;
      EXPECT_NEAR(s->phys.Pool[b].m[3][0], sF32(b), 1e-4f);
    }
  }
}

TEST_F(PoseFixture, LandingBlendsTheLeanAndTheAirSwaysOnlyInFlight) {
  s->state = STATE_LANDING;
  s->phys.Lean = -1.0f;  // the start of the sequence
  s->phys.Countdown = 0;
  s->phys.UpdatePose(10);
  EXPECT_EQ(Overridden(), BONES);
  EXPECT_NEAR(s->phys.Pool[5].m[3][1], 0.0f, 1e-6f);

  s->state = STATE_OUTRUN;
  // Gestures, lift and hold are put at rest, so no layer may touch a bone in the outrun. The 0
  // also shows that the landing's overrides were cleared. The flight update below reuses these
  // values, so its overrides come from the change of state.
  s->phys.ShownOpening = 1.0f;
  s->phys.HeadGesture.timer = s->phys.BodyGesture.timer = -1;
  s->phys.Lift = 0.0f;
  s->phys.HoldTimer = 0;
  s->phys.Wind->Time = 1234;
  s->phys.UpdatePose(10);
  EXPECT_EQ(Overridden(), 0);

  s->state = STATE_FLIGHT;
  s->phys.UpdatePose(10);
  for (sInt b : {13, 30, 45, 48, 74, 77}) EXPECT_NE(model->Bones[b].AttachIndex, -1) << b;
  EXPECT_EQ(model->Bones[103].AttachIndex, -1);
  EXPECT_LT(Overridden(), 40);
}

TEST_F(PoseFixture, OverridePoolIsBounded) {
  // The pool has 200 slots, so 199 is the last free one. The push stores there and advances the
  // counter, and the next push must end the program instead of writing past the pool.
  sInt counter = 199;
  s->phys.PushBoneMatrix(4, counter, 0.1f, 0, 0);
  EXPECT_EQ(counter, 200);
  EXPECT_EQ(model->Bones[4].AttachIndex, 199);
  EXPECT_NEAR(s->phys.Pool[199].m[3][0], 4.0f, 1e-6f);
  EXPECT_EXIT(s->phys.PushBoneMatrix(4, counter, 0.1f, 0, 0), testing::ExitedWithCode(1), "no more matrixes!");
}

TEST(PoseEase, EaseCosAndQuarterSine) {
  struct {
    sF32 x, ease;
  } cases[] = {{0.0f, 1.0f}, {3.14159265f, -1.0f}, {3.14159265f / 3, 0.75f}, {2 * 3.14159265f / 3, -0.75f}};
  for (auto c : cases) EXPECT_NEAR(sPHYSIC::EaseCos(c.x), c.ease, 1e-5f) << c.x;
  EXPECT_NEAR(sPHYSIC::SinQuarter(1.0f), 1.0f, 1e-6f);
  EXPECT_NEAR(sPHYSIC::SinQuarter(-2.0f), 0.0f, 1e-6f);
}

}  // namespace
