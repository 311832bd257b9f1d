// Encoders for the packfile compressions 'b' and 'k' (the game only decodes them, base/_pack.hpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/_pack.hpp"

namespace larkdata {

using Bytes = std::vector<uint8_t>;

// A 'b' stream of the data. Its size may reach or pass the input's: a packfile must then store the entry
// plainly, because a 'b' entry whose packed size equals its unpacked size is read as stored.
Bytes EncodeBits(const uint8_t* data, size_t size);

// A 'k' stream of the data, ended by the end marker. Empty input gives an empty result (store it plainly:
// the decoder always produces one literal first).
Bytes EncodeRange(const uint8_t* data, size_t size);

// Writes a 'k' stream token by token (EncodeRange chooses the tokens; tests build streams by hand).
// The first token must be a literal. Match lengths are at least 2, plus 1 at distances of 96 or more and 1
// more at 2048 or more, except for a repeat of the last distance, which is used whenever it is allowed
// (directly after a literal) and the distance equals the last one.
class RangeTokenWriter {
 public:
  RangeTokenWriter();
  void Literal(uint8_t byte);
  void Match(size_t dist, size_t len);
  // Writes the end marker and returns the stream.
  Bytes Finish();
  bool CanRepeat() const { return !prevMatch_ && lastDist_ != 0; }
  size_t LastDist() const { return lastDist_; }

 private:
  template <bool Literal>
  void Bit(uint16_t& p, uint32_t bit);
  void ShiftLow();
  void Gamma(int base, uint64_t v, int bits);

  Bytes out_;
  uint64_t low_ = 0;
  uint32_t range_ = 0xFFFFFFFFu;
  uint8_t cache_ = 0;
  uint64_t cacheSize_ = 1;
  uint16_t p_[sRANGE_PROBS];
  uint32_t prevMatch_ = 0;
  size_t lastDist_ = 0;
  bool first_ = true;
};

}  // namespace larkdata
