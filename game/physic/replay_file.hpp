// The jump's frame record as stored, and the replay file that carries a recorded jump.
#pragma once

#include "base/_math.hpp"
#include "base/_types.hpp"
#include "game/skijumper.hpp"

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

// What a replay file holds.
struct sReplayFile {
  static constexpr sInt HeadBytes = 44;
  static constexpr sInt HandOverBytes = 700;
  static constexpr sInt NameMax = 1024;  // hill name bytes, its terminator included

  sInt FrameCount = 0;
  sInt SetupWord = 0;       // word 4 of the competition set-up
  sF32 StartValues[9] = {}; // the saved start orientation, rows 0-2
  sJumpFrame* Frames = nullptr;
  sU8 HandOver[HandOverBytes] = {};  // the menu's hand-over block as stored
  sChar HillName[NameMax] = {};
  sJumper Jumper;

  sReplayFile() = default;
  ~sReplayFile() { Free(); }
  sReplayFile(const sReplayFile&) = delete;
  sReplayFile& operator=(const sReplayFile&) = delete;
  void Free();

  // Reads a file image. False, with a log line that says what is wrong and the record left empty, for a
  // file that is cut short, claims more frames than a recording holds, or whose body does not unpack to
  // exactly its fields.
  sBool Read(const sU8* data, sInt size);
  // Reads the file from disk; false (logged) when it cannot be read or is refused.
  sBool Load(const sChar* name);
};
