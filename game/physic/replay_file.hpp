// The replay file that carries a recorded jump.
#pragma once

#include "game/physic/jumpframe.hpp"
#include "game/skijumper.hpp"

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
