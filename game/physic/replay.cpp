// Recording the jump tick by tick into the ring of frames, playing it back, and taking a replay file's frames.
#include "base/_effect.hpp"
#include "game/physic.hpp"
#include "game/physic/replay_file.hpp"

static_assert(sREPLAY_FRAMES == sPHYS_REPLAY_FRAMES, "a replay file holds what a recording holds");

void sJumpFrames::Alloc() {
  // An existing ring is kept, so each user can call this first without losing recorded frames.
  if (!Frames) Frames = new sJumpFrame[sPHYS_REPLAY_FRAMES];
}

void sJumpFrames::Free() {
  delete[] Frames;
  Frames = nullptr;
}

void sPHYSIC::RecordFrame() {
  const sInt state = Game ? Game->state : STATE_NONE;
  if (FastForward() || !Recording || state < STATE_INRUN || state > STATE_FALL) return;
  Ring.Alloc();
  // LoadReplay can leave FrameCount one past the last slot, so the index is brought into range
  // before the write.
  if (FrameCount < 0 || FrameCount >= sPHYS_REPLAY_FRAMES) FrameCount = 0;
  sJumpFrame& f = Ring.Frames[FrameCount];
  f.Rot = Rot;
  f.Pos = Pos;
  f.DrawnFrame = DrawnFrame;
  f.CurrentFrame = Frame;
  f.State = state;
  f.Balance = Balance;
  f.EdgeDistance = EdgeDistance;
  f.SpeedKmh = GetSpeedKmh();
  f.Crash = Crash;
  f.Lean = Lean;
  f.Opening = Opening;
  f.InputSum = Mouse.slowX + Joy.slowX + Keys.slowX;
  if (Wind) {
    f.Wind = Wind->Vec;
    f.WindChange = Wind->VecChange;
    f.WindTime = Wind->Time;
  }
  f.Landed = Landed;
  f.Countdown = Countdown;
  // FrameCount is both the next slot to write and the end that PlaybackFrame compares against.
  if (++FrameCount >= sPHYS_REPLAY_FRAMES) FrameCount = 0;
}

void sPHYSIC::PlaybackFrame() {
  Ring.Alloc();
  if (PlayIndex < 0 || PlayIndex >= sPHYS_REPLAY_FRAMES) PlayIndex = 0;
  const sJumpFrame& f = Ring.Frames[PlayIndex];
  Pos = f.Pos;
  Rot = f.Rot;
  DrawnFrame = f.DrawnFrame;
  Frame = PrevFrame = f.CurrentFrame;
  Played = f;
  // The last frame has already been applied when playback restarts from slot 0.
  if (++PlayIndex >= FrameCount) {
    if (Game) {
      Game->RetriggerState();
      Game->SetState(STATE_REPLAY, false);
    }
    PlayIndex = 0;
  }
  // The fall offsets are not stored in the frames; they build up by one drift step for each crash
  // frame played.
  if (Played.Crash)
    for (sInt i = 0; i < 2; i++) {
      FallOffset[i].x += FallDrift[i].x;
      FallOffset[i].y += FallDrift[i].y;
      FallOffset[i].z += FallDrift[i].z;
    }
}

void sPHYSIC::LoadReplay(const sReplayFile& file) {
  Ring.Alloc();
  sInt n = file.FrameCount;
  if (n < 0) n = 0;
  // The ring has a fixed size, so the count is limited before the copy.
  if (n > sPHYS_REPLAY_FRAMES) n = sPHYS_REPLAY_FRAMES;
  for (sInt i = 0; i < n; i++) Ring.Frames[i] = file.Frames[i];
  FrameCount = FrameCountCopy = n;
  PlayIndex = 0;
  for (sInt r = 0; r < 3; r++)
    for (sInt c = 0; c < 3; c++) SavedRot.m[r][c] = file.StartValues[r * 3 + c];
}
