// A replay file writer for tests and fuzz seeds, written from the file's layout field by field: the 44-byte
// head, then the body packed with the 'b' encoder.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base/_object.hpp"
#include "game/physic/replay_file.hpp"
#include "tests/support/word_buffer.hpp"
#include "tools/pack_encode.hpp"

namespace lark_test {

// One 124-byte frame: orientation rows, position, drawn, current frame, state, balance, edge distance, km/h,
// crash byte and 3 padding bytes, lean, opening, input sum, wind, wind change, wind time, landed byte and
// 3 padding bytes, countdown.
inline void PutJumpFrame(WordBuffer& b, const sJumpFrame& f) {
  for (int r = 0; r < 3; r++) b.F32s({f.Rot.m[r][0], f.Rot.m[r][1], f.Rot.m[r][2]});
  b.F32s({f.Pos.x, f.Pos.y, f.Pos.z});
  b.U32(uint32_t(f.DrawnFrame)).U32(uint32_t(f.CurrentFrame)).U32(uint32_t(f.State));
  b.F32s({f.Balance, f.EdgeDistance, f.SpeedKmh});
  b.Byte(f.Crash).Byte(0).Byte(0).Byte(0);
  b.F32s({f.Lean, f.Opening, f.InputSum});
  b.F32s({f.Wind.x, f.Wind.y, f.Wind.z, f.WindChange.x, f.WindChange.y, f.WindChange.z});
  b.U32(uint32_t(f.WindTime));
  b.Byte(f.Landed).Byte(0).Byte(0).Byte(0);
  b.U32(uint32_t(f.Countdown));
}

// The unpacked body: frames, the 700-byte hand-over block, the name length with the name and its zero, the
// 1036-byte jumper record.
inline std::vector<uint8_t> ReplayBody(const std::vector<sJumpFrame>& frames, const uint8_t* handOver,
                                       const std::string& hill, const sJumper& jumper) {
  WordBuffer b;
  for (const sJumpFrame& f : frames) PutJumpFrame(b, f);
  for (int i = 0; i < sReplayFile::HandOverBytes; i++) b.Byte(handOver ? handOver[i] : 0);
  b.U32(uint32_t(hill.size() + 1));
  for (char c : hill) b.Byte(uint8_t(c));
  b.Byte(0);
  std::vector<uint8_t> record(sJumper::RecordBytes);
  sStream s(static_cast<void*>(record.data()), int(record.size()));
  jumper.WriteRecord(s);
  b.bytes.insert(b.bytes.end(), record.begin(), record.end());
  return b.bytes;
}

// The whole file: frame count, set-up word, nine start values, then the packed body.
inline std::vector<uint8_t> ReplayFileImage(uint32_t frameCount, int32_t setupWord, const float (&start)[9],
                                            const std::vector<uint8_t>& body) {
  WordBuffer b;
  b.U32(frameCount).U32(uint32_t(setupWord));
  for (float v : start) b.F32(v);
  larkdata::Bytes packed = larkdata::EncodeBits(body.data(), body.size());
  b.bytes.insert(b.bytes.end(), packed.begin(), packed.end());
  return b.bytes;
}

}  // namespace lark_test
