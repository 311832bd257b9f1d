// Hand-assembled little-endian word images for reader tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace lark_test {

// Builds a byte image by appending fields with no padding or alignment, low byte first whatever
// the host's order: U32(0x11223344) adds 44 33 22 11. Floats go in as their bit patterns, and each
// appender returns the buffer for chaining.
struct WordBuffer {
  std::vector<uint8_t> bytes;
  WordBuffer& U32(uint32_t v) {
    for (int i = 0; i < 4; i++) bytes.push_back(uint8_t(v >> (8 * i)));
    return *this;
  }
  WordBuffer& F32(float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    return U32(v);
  }
  WordBuffer& F32s(std::initializer_list<float> fs) {
    for (float f : fs) F32(f);
    return *this;
  }
  WordBuffer& Byte(uint8_t b) {
    bytes.push_back(b);
    return *this;
  }
  const uint8_t* data() const { return bytes.data(); }
  int size() const { return int(bytes.size()); }
};

}  // namespace lark_test
