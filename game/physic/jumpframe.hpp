// One tick of a recorded jump, as the recording and replay files hold it.
#pragma once

#include "base/_math.hpp"
#include "base/_types.hpp"

class sStream;

constexpr sInt sJUMP_FRAME_BYTES = 124;  // one stored frame
constexpr sInt sREPLAY_FRAMES = 12288;   // frames a recording holds

// One tick of a jump, in the order of its stored form.
struct sJumpFrame {
  sMatrix3 Rot = {};           // rows 0-2, row 2 the direction of motion
  sVec3 Pos = {0, 0, 0};
  sInt DrawnFrame = 0;         // animation frame drawn
  sInt CurrentFrame = 0;       // animation frame of the body
  sInt State = 0;              // game state of the tick
  sF32 Balance = 0.0f;         // in-run balance
  sF32 EdgeDistance = 0.0f;
  sF32 SpeedKmh = 0.0f;
  sU8 Crash = 0;               // crash flag of the fall
  sF32 Lean = 0.0f;
  sF32 Opening = 0.0f;         // ski opening
  sF32 InputSum = 0.0f;        // the three slowly smoothed x inputs added
  sVec3 Wind = {0, 0, 0};
  sVec3 WindChange = {0, 0, 0};
  sInt WindTime = 0;
  sU8 Landed = 0;
  sInt Countdown = 0;          // animation countdown

  // Reads the 124 stored bytes at the cursor (the cursor fails when fewer are left).
  void Read(sStream& s);
};
