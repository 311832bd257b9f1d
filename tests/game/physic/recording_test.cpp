// Recording a jump into the ring and playing it back: the same positions and frames tick by tick, only the
// recorded states, nothing while fast-forwarding, the wrap of a long jump, the loop at the end, and a
// replay file's frames played through the same path; and a whole computer jump replayed.
#include <gtest/gtest.h>

#include <vector>

#include "base/_effect.hpp"
#include "base/_file.hpp"
#include "base/_util.hpp"
#include "game/physic.hpp"
#include "game/physic/replay_file.hpp"
#include "tests/support/jump_session.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/replay_writer.hpp"

namespace {

// Drives RecordFrame and PlaybackFrame directly, without a session: a test sets the state and the
// jumper's values by hand, then calls the physics once per tick.
struct Recording : ::testing::Test {
  sGame game;
  sCompetitionSetup setup;
  sWindState wind;
  sPHYSIC phys{&game, nullptr};
  void SetUp() override {
    game.setup = &setup;
    phys.Wind = &wind;
    phys.Recording = 1;
    phys.FrameCount = 0;
  }
  // A tick of a scripted jump: values that differ from tick to tick.
  void Script(sInt state, sInt i) {
    game.state = state;
    // The remainders keep some values small while neighbouring ticks still differ, so a replay
    // that is one frame off cannot match.
    phys.Pos = {0.5f * sF32(i), -0.25f * sF32(i), 0.01f * sF32(i % 7)};
    phys.Rot.Identity();
    phys.Rot.m[2][0] = 0.001f * sF32(i);
    // Carries the tick number, which the wrap test gets back as Frame - 1000.
    phys.Frame = 1000 + i;
    phys.DrawnFrame = 2000 + i;
    phys.Balance = 0.01f * sF32(i % 13);
    phys.Lean = -0.02f * sF32(i % 11);
    phys.Speed = 0.2f + 0.001f * sF32(i);
    phys.Crash = sU8(state == STATE_FALL);
    phys.Landed = sU8(state == STATE_OUTRUN);
    phys.Countdown = 500 - i;
    wind.Vec = {0.1f * sF32(i % 5), 0, 0};
    wind.Time = i;
  }
};

TEST_F(Recording, AReplayShowsTheRecordedJumpTickByTick) {
  // The recorded rows add up to 300 + 200 + 30 + 60 + 100 = 690 frames. Fast-forwarded flight is
  // in the middle on purpose: it must leave a gap in the recording, not end it.
  const struct {
    sInt state, ticks;
    sU8 fastForward;
    bool recorded;
  } script[] = {{STATE_READY, 50, 0, false},  {STATE_INRUN, 300, 0, true},  {STATE_FLIGHT, 200, 0, true},
                {STATE_FLIGHT, 40, 1, false}, {STATE_LANDING, 30, 0, true}, {STATE_FALL, 60, 0, true},
                {STATE_OUTRUN, 100, 0, true}, {STATE_PASSEND, 20, 0, false}};
  std::vector<sJumpFrame> expected;
  sInt i = 0;
  for (auto s : script) {
    game.simulating = s.fastForward;
    // The tick number i runs on through rows that are not recorded. Flight ends at tick 549 and
    // landing starts at 590, so a frame stored by mistake would shift the ones after it and fail
    // the comparison.
    for (sInt k = 0; k < s.ticks; k++, i++) {
      Script(s.state, i);
      phys.RecordFrame();
      if (!s.recorded) continue;
      sJumpFrame f;
      f.Pos = phys.Pos;
      f.Rot = phys.Rot;
      f.CurrentFrame = phys.Frame;
      f.DrawnFrame = phys.DrawnFrame;
      f.State = s.state;
      f.Balance = phys.Balance;
      f.Lean = phys.Lean;
      // The frame stores the speed already converted, so the expected value is taken at recording
      // time and not worked out from the replayed state.
      f.SpeedKmh = phys.GetSpeedKmh();
      f.Crash = phys.Crash;
      f.Landed = phys.Landed;
      f.Countdown = phys.Countdown;
      f.Wind = wind.Vec;
      f.WindTime = wind.Time;
      expected.push_back(f);
    }
  }
  game.simulating = 0;
  ASSERT_EQ(phys.FrameCount, sInt(expected.size()));

  game.state = STATE_REPLAY;
  phys.PlayIndex = 0;
  // Moves the fallen body by this much per replayed crash frame; the 60 ticks of STATE_FALL are
  // the ones that set Crash.
  phys.FallDrift[0] = {0.05f, 0, -0.01f};
  for (sInt loop = 0; loop < 2; loop++) {
    // Starts from zero in both rounds, as the drift adds up: one round gives 0.05 * 60 = 3, and
    // without the reset the second would end at 6.
    phys.FallOffset[0] = {0, 0, 0};
    for (size_t k = 0; k < expected.size(); k++) {
      // Cleared before each tick, so that a request seen afterwards was made by this very frame.
      game.requestedState = 0;
      phys.PlaybackFrame();
      const sJumpFrame& e = expected[k];
      // Exact comparison is right even for floats, because a replay copies the stored values and
      // does not compute them again.
      ASSERT_EQ(phys.Pos.x, e.Pos.x) << k;
      ASSERT_EQ(phys.Pos.y, e.Pos.y) << k;
      ASSERT_EQ(phys.Pos.z, e.Pos.z) << k;
      ASSERT_EQ(phys.Rot.m[2][0], e.Rot.m[2][0]) << k;
      ASSERT_EQ(phys.Frame, e.CurrentFrame) << k;
      // The previous frame is set to the current one too, not to the frame shown a tick earlier.
      ASSERT_EQ(phys.PrevFrame, e.CurrentFrame) << k;
      ASSERT_EQ(phys.DrawnFrame, e.DrawnFrame) << k;
      ASSERT_EQ(phys.Played.State, e.State) << k;
      ASSERT_EQ(phys.Played.Balance, e.Balance) << k;
      ASSERT_EQ(phys.Played.Lean, e.Lean) << k;
      ASSERT_EQ(phys.Played.SpeedKmh, e.SpeedKmh) << k;
      ASSERT_EQ(phys.Played.Crash, e.Crash) << k;
      ASSERT_EQ(phys.Played.Landed, e.Landed) << k;
      ASSERT_EQ(phys.Played.Countdown, e.Countdown) << k;
      ASSERT_EQ(phys.Played.Wind.x, e.Wind.x) << k;
      ASSERT_EQ(phys.Played.WindTime, e.WindTime) << k;
      // The last frame asks for the replay again and starts over.
      ASSERT_EQ(game.requestedState, k + 1 == expected.size() ? STATE_REPLAY : 0) << k;
    }
    EXPECT_EQ(phys.PlayIndex, 0);
    // The fall's drift moved the body once for every replayed crash frame.
    EXPECT_NEAR(phys.FallOffset[0].x, 0.05f * 60, 1e-4f);
  }
}

TEST_F(Recording, ALongJumpKeepsOnlyTheFramesAfterTheWrap) {
  // Five frames more than the ring holds: they overwrite the oldest ones from slot 0 on, and the
  // frame count starts again with them.
  const sInt total = sPHYS_REPLAY_FRAMES + 5;
  for (sInt i = 0; i < total; i++) {
    Script(STATE_FLIGHT, i);
    phys.RecordFrame();
  }
  EXPECT_EQ(phys.FrameCount, 5);
  game.state = STATE_REPLAY;
  phys.PlayIndex = 0;
  std::vector<sInt> shown;
  // Five frames are left, so the sixth tick shows the first of them again, tick
  // sPHYS_REPLAY_FRAMES.
  for (sInt i = 0; i < 6; i++) {
    phys.PlaybackFrame();
    shown.push_back(phys.Frame - 1000);
  }
  EXPECT_EQ(shown, (std::vector<sInt>{sPHYS_REPLAY_FRAMES, sPHYS_REPLAY_FRAMES + 1, sPHYS_REPLAY_FRAMES + 2,
                                      sPHYS_REPLAY_FRAMES + 3, sPHYS_REPLAY_FRAMES + 4, sPHYS_REPLAY_FRAMES}));
}

TEST_F(Recording, AReplayFilesFramesPlayThroughTheReplayPath) {
  // Frame k has x = k and animation frame 40 * k, so a single look at either tells which frame is
  // on show.
  std::vector<sJumpFrame> frames(25);
  for (sInt k = 0; k < 25; k++) {
    frames[k].Pos = {sF32(k), 1, 2};
    frames[k].CurrentFrame = 40 * k;
    frames[k].State = STATE_FLIGHT;
  }
  sJumper jumper;
  jumper.SetDefaults();
  // Nine values of a rotation, row by row: start[2] = 1 must arrive in m[0][2] and start[6] = -1
  // in m[2][0]. A transposed matrix would swap the two signs.
  const float start[9] = {0, 0, 1, 0, 1, 0, -1, 0, 0};
  std::vector<uint8_t> image =
      lark_test::ReplayFileImage(25, 0, start, lark_test::ReplayBody(frames, nullptr, "ramp_a", jumper));
  sReplayFile file;
  ASSERT_TRUE(file.Read(image.data(), sInt(image.size())));
  phys.LoadReplay(file);
  EXPECT_EQ(phys.FrameCount, 25);
  EXPECT_EQ(phys.FrameCountCopy, 25);
  EXPECT_EQ(phys.SavedRot.m[0][2], 1.0f);
  EXPECT_EQ(phys.SavedRot.m[2][0], -1.0f);
  game.state = STATE_REPLAY;
  // Two rounds of 25 frames. Tick 25 must show frame 0 again, though no session is there to act on
  // the request for a new replay.
  for (sInt k = 0; k < 50; k++) {
    phys.PlaybackFrame();
    EXPECT_EQ(phys.Pos.x, sF32(k % 25)) << k;
    EXPECT_EQ(phys.Frame, 40 * (k % 25)) << k;
  }
}

}  // namespace

namespace {

// A session that notes the jumper's pose after every physics step, before the state changes run.
class WatchedSession : public lark_test::JumpSession {
 public:
  using JumpSession::JumpSession;
  struct Pose {
    sInt state;
    sVec3 pos;
    sF32 rot02;
    sInt frame, drawn;
  };
  std::vector<Pose> poses;
  void RunStateChange() override {
    // Noted before the base class runs, since a state change may alter the state and the pose that
    // belong to this step.
    poses.push_back({state, phys.Pos, phys.Rot.m[0][2], phys.Frame, phys.DrawnFrame});
    JumpSession::RunStateChange();
  }
};

TEST(RecordingDriven, AComputerJumpReplaysTickByTick) {
  ASSERT_TRUE(sOpenPakFile((lark_test::DataSetDir() + "/levels.pak").c_str()));
  ASSERT_TRUE(sOpenPakFile((lark_test::DataSetDir() + "/packfile.pak").c_str()));
  sLevelData* level = new sLevelData;
  ASSERT_TRUE(level->Load("oberstdorf_t_137", 0, true));
  // Fixes the random numbers, so the computer jumper makes the same jump in every run.
  sSetRandomSeed(5);
  {
    // Lives in a block of its own so that it is gone before the level it uses is released below.
    WatchedSession s(level, 22);
    sJumper j;
    lark_test::MakeJumper(j, 60.0f, nullptr);
    s.currentJumper = &j;
    s.Start();
    s.SetState(STATE_NEXTJUMPER, false);
    s.RunStateChange();
    ASSERT_TRUE(s.RunUntil(STATE_OUTRUN, 60000));
    for (sInt i = 0; i < 200; i++) s.Step();  // two seconds of outrun, recorded too
    std::vector<WatchedSession::Pose> recorded;
    // Keeps just the states that RecordFrame stores. Poses from the start procedure before the
    // inrun would otherwise shift the comparison.
    for (const auto& p : s.poses)
      if (p.state >= STATE_INRUN && p.state <= STATE_FALL) recorded.push_back(p);
    ASSERT_EQ(s.phys.FrameCount, sInt(recorded.size()));
    // Guards against a jump that ended early and left too little to compare.
    ASSERT_GT(recorded.size(), 500u);

    s.SetState(STATE_REPLAY, false);
    s.RunStateChange();
    // Drops the jump's poses and the one noted by the state change itself, so that index 0 is the
    // first replayed step.
    s.poses.clear();
    // Three steps past the end, to see the replay begin anew: with n recorded poses, step n is
    // compared with pose 0.
    for (size_t i = 0; i < recorded.size() + 3; i++) s.Step();
    ASSERT_GE(s.poses.size(), recorded.size() + 3);
    for (size_t i = 0; i < s.poses.size(); i++) {
      const auto& want = recorded[i % recorded.size()];
      const auto& got = s.poses[i];
      ASSERT_EQ(got.state, STATE_REPLAY) << i;
      ASSERT_EQ(got.pos.x, want.pos.x) << i;
      ASSERT_EQ(got.pos.y, want.pos.y) << i;
      ASSERT_EQ(got.pos.z, want.pos.z) << i;
      ASSERT_EQ(got.rot02, want.rot02) << i;
      ASSERT_EQ(got.frame, want.frame) << i;
      ASSERT_EQ(got.drawn, want.drawn) << i;
    }
  }
  level->Release();
  sClosePakFiles();
}

}  // namespace
