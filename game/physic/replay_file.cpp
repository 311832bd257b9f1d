// The jump's stored frame and the replay file reader.
#include "game/physic/replay_file.hpp"

#include "base/_file.hpp"
#include "base/_object.hpp"
#include "base/_pack.hpp"

namespace {

// The value takes four bytes in the stream; the last three are read only to keep the position
// right.
sU8 ReadPaddedByte(sStream& s) {
  sU8 b[4] = {};
  s.ReadBytes(b, 4);
  return b[0];
}

constexpr sInt kLastState = 14;  // the game states are 0-14

}  // namespace

// The order of these reads is the stored layout. A field added, dropped or moved here shifts all
// that follow, and sJUMP_FRAME_BYTES must agree with the bytes read.
void sJumpFrame::Read(sStream& s) {
  Rot.Read(s);
  Pos.Read(s);
  DrawnFrame = s.ReadS32();
  CurrentFrame = s.ReadS32();
  State = s.ReadS32();
  Balance = s.ReadF32();
  EdgeDistance = s.ReadF32();
  SpeedKmh = s.ReadF32();
  Crash = ReadPaddedByte(s);
  Lean = s.ReadF32();
  Opening = s.ReadF32();
  InputSum = s.ReadF32();
  Wind.Read(s);
  WindChange.Read(s);
  WindTime = s.ReadS32();
  Landed = ReadPaddedByte(s);
  Countdown = s.ReadS32();
}

// ---- the replay file ----

void sReplayFile::Free() {
  delete[] Frames;
  // Clearing the pointer lets Free run again, as it does when Load, Read and the destructor follow
  // one another.
  Frames = nullptr;
  FrameCount = 0;
  SetupWord = 0;
  for (sF32& v : StartValues) v = 0.0f;
  for (sU8& b : HandOver) b = 0;
  HillName[0] = 0;
  Jumper.Clear();
}

sBool sReplayFile::Read(const sU8* data, sInt size) {
  Free();
  // Frames may be half filled when a check fails, so each refusal goes through here to empty the
  // record.
  auto refuse = [&](const sChar* why) {
    sLog("Replay-file refused: %s\n", why);
    Free();
    return false;
  };
  // The 44 head bytes are the frame count, the set-up word and nine floats: 4 + 4 + 36.
  if (!data || size < HeadBytes) return refuse("shorter than its head");
  sStream head(static_cast<const void*>(data), HeadBytes);
  const sU32 n = head.ReadU32();
  if (n == 0) return refuse("no frames");
  // Compared as unsigned and before the sizes are computed, so a huge count can neither turn
  // negative nor overflow the products below.
  if (n > sU32(sREPLAY_FRAMES)) return refuse("more frames than a replay holds");
  const sInt setupWord = head.ReadS32();
  sF32 start[9];
  for (sF32& v : start) v = head.ReadF32();

  // The body: n frames, the hand-over block, the name length, the name and the jumper record.
  const sInt fixed = HandOverBytes + 4 + sJumper::RecordBytes;
  const sInt room = sInt(n) * sJUMP_FRAME_BYTES + fixed + NameMax;
  const sInt packed = size - HeadBytes;
  sU8* body = new sU8[room];
  sBitUnpacker unpacker(data + HeadBytes, body, packed, room);
  // The body is shorter than the room unless the name takes all of its room: what was produced before the
  // packed bytes ran out is checked field by field below.
  unpacker.Run();
  const sInt produced = unpacker.Produced();
  // Releases the unpacked body on every return from here on, refusals included.
  struct Owner {
    sU8* p;
    ~Owner() { delete[] p; }
  } own{body};
  const sInt frameBytes = sInt(n) * sJUMP_FRAME_BYTES;
  // The 4 is the name length, so the reads up to and including it stay inside the produced bytes.
  if (produced < frameBytes + HandOverBytes + 4) return refuse("body cut short");

  sStream s(static_cast<const void*>(body), produced);
  Frames = new sJumpFrame[n];
  for (sU32 i = 0; i < n; i++) {
    Frames[i].Read(s);
    const sJumpFrame& f = Frames[i];
    if (f.State < 0 || f.State > kLastState) return refuse("a frame with an unknown game state");
    if (f.DrawnFrame < 0 || f.CurrentFrame < 0) return refuse("a frame with a negative animation frame");
  }
  s.ReadBytes(HandOver, HandOverBytes);
  const sU32 nameBytes = s.ReadU32();
  // The length includes the terminator, so 1 means an empty name.
  if (nameBytes < 1 || nameBytes > sU32(NameMax)) return refuse("hill name length out of range");
  if (!s.Has(sInt(nameBytes) + sJumper::RecordBytes)) return refuse("body cut short");
  s.ReadBytes(HillName, sInt(nameBytes));
  if (HillName[nameBytes - 1] != 0) return refuse("hill name not terminated");
  Jumper.ReadRecord(s);
  if (s.Failed()) return refuse("body cut short");
  if (s.Left() != 0) return refuse("body longer than its fields");
  if (!Jumper.RecordUsable()) return refuse("jumper record damaged");

  // The head's values are stored only after every check has passed; until then FrameCount stays 0.
  FrameCount = sInt(n);
  SetupWord = setupWord;
  for (sInt i = 0; i < 9; i++) StartValues[i] = start[i];
  return true;
}

sBool sReplayFile::Load(const sChar* name) {
  Free();
  sInt size = 0;
  sU8* data = sLoadFileDisk(name, &size);
  if (!data) {
    sLog("File-error: Could not open replay-file '%s'!\n", name);
    return false;
  }
  const sBool ok = Read(data, size);
  // The file image is released whether Read accepted it or not.
  sFreeFile(data);
  return ok;
}
