// Test helpers for reference images: binary PPM files of 32-bit pixels and a tolerant comparison.
#pragma once

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace lark_test {

// Pixels 0xAARRGGBB of a w x h P6 file; false when the file is missing or of another size.
inline bool ReadPpm(const std::string& path, int w, int h, std::vector<unsigned>& out) {
  std::ifstream f(path, std::ios::binary);
  std::string magic;
  int fw = 0, fh = 0, max = 0;
  if (!(f >> magic >> fw >> fh >> max) || magic != "P6" || fw != w || fh != h) return false;
  f.get();
  out.assign(size_t(w) * size_t(h), 0);
  for (unsigned& p : out) {
    unsigned char rgb[3];
    if (!f.read(reinterpret_cast<char*>(rgb), 3)) return false;
    p = 0xFF000000u | (unsigned(rgb[0]) << 16) | (unsigned(rgb[1]) << 8) | rgb[2];
  }
  return true;
}

inline void WritePpm(const std::string& path, int w, int h, const std::vector<unsigned>& px) {
  std::ofstream f(path, std::ios::binary);
  f << "P6\n" << w << " " << h << "\n255\n";
  for (unsigned p : px) {
    const char rgb[3] = {char((p >> 16) & 0xFF), char((p >> 8) & 0xFF), char(p & 0xFF)};
    f.write(rgb, 3);
  }
}

// Pixels whose red, green or blue differs from the reference by more than the tolerance.
inline int PixelsOff(const std::vector<unsigned>& got, const std::vector<unsigned>& ref, int tolerance) {
  int off = 0;
  for (size_t i = 0; i < ref.size() && i < got.size(); i++)
    for (int s = 0; s < 24; s += 8)
      if (std::abs(int((got[i] >> s) & 0xFF) - int((ref[i] >> s) & 0xFF)) > tolerance) {
        off++;
        break;
      }
  return off;
}

// True when LARK_UPDATE_FIXTURES=1 asks the tests to write their references.
inline bool UpdateFixtures() {
  const char* v = std::getenv("LARK_UPDATE_FIXTURES");
  return v && *v == '1';
}

}  // namespace lark_test
