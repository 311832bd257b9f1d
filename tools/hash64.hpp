// A fast 64-bit content hash for telling whether data changed (not for security).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace larkdata {

inline uint64_t HashMix(uint64_t x) {
  x ^= x >> 33;
  x *= 0xFF51AFD7ED558CCDull;
  x ^= x >> 33;
  x *= 0xC4CEB9FE1A85EC53ull;
  x ^= x >> 33;
  return x;
}

// Continues hash h over size bytes; byte order independent of the host (words are read little-endian).
inline uint64_t Hash64(const void* data, size_t size, uint64_t h = 0x6C61726B64617461ull) {
  const auto* p = static_cast<const uint8_t*>(data);
  h ^= HashMix(uint64_t(size) + 0x9E3779B97F4A7C15ull);
  for (; size >= 8; p += 8, size -= 8) {
    uint64_t w = 0;
    for (int i = 7; i >= 0; i--) w = w << 8 | p[i];
    h = (h ^ HashMix(w)) * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull;
  }
  uint64_t tail = 0;
  for (size_t i = 0; i < size; i++) tail |= uint64_t(p[i]) << (8 * i);
  return HashMix(h ^ HashMix(tail ^ 0xA0761D6478BD642Full));
}

inline uint64_t HashText(const std::string& text, uint64_t h) { return Hash64(text.data(), text.size(), h); }

// 16 lower-case hex digits.
inline std::string HashHex(uint64_t h) {
  static const char kHex[] = "0123456789abcdef";
  std::string s(16, '0');
  for (int i = 15; i >= 0; i--, h >>= 4) s[size_t(i)] = kHex[h & 15];
  return s;
}

}  // namespace larkdata
