// libFuzzer target: a replay file (sReplayFile::Read), then every frame and the jumper record.
// fuzz-options: -max_len=262144
#include <cstdint>
#include <vector>

#include "game/physic/replay_file.hpp"
#include "tests/fuzz/fuzz.hpp"
#include "tests/support/replay_writer.hpp"

// Seeds one well-formed three-frame replay, then lets a single sReplayFile, kept for the whole
// process, read input after input. When Read accepts the bytes, the frames are summed and the
// jumper queried inside Refusable. Free follows accepted and refused inputs alike, so no replay is
// carried into the next one.
extern "C" void LarkFuzzSeeds() {
  std::vector<sJumpFrame> frames(3);
  for (int k = 0; k < 3; k++) {
    frames[k].Rot.Identity();
    frames[k].Pos = {float(k), -float(k), 0};
    frames[k].State = 5 + k;
    frames[k].CurrentFrame = 100 * k;
  }
  sJumper jumper;
  jumper.SetDefaults();
  const float start[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  lark_fuzz::Seed("three_frames", lark_test::ReplayFileImage(3, 0, start,
                                                             lark_test::ReplayBody(frames, nullptr, "ramp_a", jumper)));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static sReplayFile* file = new sReplayFile;
  lark_fuzz::Refusable([&] {
    // The length is passed as sInt, so a larger size is capped at 0x7FFFFFFF.
    if (!file->Read(data, sInt(size > 0x7FFFFFFF ? 0x7FFFFFFF : size))) return;
    sF32 sum = 0;
    for (sInt i = 0; i < file->FrameCount; i++) sum += file->Frames[i].Pos.x;
    (void)sum;
    (void)file->Jumper.GetFloat(1);
  });
  file->Free();
  return 0;
}
