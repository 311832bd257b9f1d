// Test helper: the larkfell program run headless in a folder of its own, its output and exit code, and the
// screenshots it leaves.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "tests/support/log_capture.hpp"

namespace lark_test {

struct ProgramRun {
  int code;
  std::string output;
};

// The data set's files as links in the folder, and its temporary folder "tmp".
inline void LinkDataSet(const ScratchDir& dir) {
  for (const auto& e : std::filesystem::directory_iterator(DataSetDir())) {
    std::filesystem::path link = std::filesystem::path(dir.Path()) / e.path().filename();
    std::error_code ec;
    if (!std::filesystem::exists(link)) std::filesystem::create_symlink(std::filesystem::absolute(e.path()), link, ec);
  }
  std::filesystem::create_directories(dir.File("tmp"));
}

// Runs the program in a folder of its own that holds the data set's files (as links), with a registry, user
// folders and a temporary folder of its own, and ends it when it hangs (exit code 124 then; the limit leaves
// room for a full jump scene under the sanitizers on a loaded machine).
inline ProgramRun RunLarkfell(const ScratchDir& dir, const std::string& args, const std::string& env = "") {
  const char* build = std::getenv("LARK_BUILD_DIR");
  LinkDataSet(dir);
  std::string cmd = "cd '" + dir.Path() + "' && LARK_REGISTRY='" + dir.File("registry.ini") + "' XDG_DATA_HOME='" +
                    dir.File("data") + "' TMPDIR='" + dir.File("tmp") + "' LARK_AUDIO_SINK=null " + env +
                    " timeout -k 5 420 '" + std::string(build ? build : ".") + "/larkfell' " + args + " 2>&1";
  ProgramRun r{-1, {}};
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
  int status = pclose(p);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// A script of key presses for LARK_INPUT_SCRIPT: each key down for 40 ms; times in milliseconds from the
// first input.
struct KeyScript {
  std::string text;
  int at = 0;
  void Press(const char* key, int after) {
    at += after;
    text += std::to_string(at) + " key down " + key + "\n" + std::to_string(at + 40) + " key up " + key + "\n";
  }
  void Write(const std::string& path) const { std::ofstream(path) << text; }
};

// Whether the lines come in this order (the sound thread's lines may fall between them).
inline bool InOrder(const std::string& output, std::initializer_list<const char*> lines) {
  size_t at = 0;
  for (const char* line : lines) {
    at = output.find(line, at);
    if (at == std::string::npos) return false;
    at += std::string(line).size();
  }
  return true;
}

inline uint32_t LeU32(const std::string& b, size_t at) {
  return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
         uint32_t(uint8_t(b[at + 3])) << 24;
}

// A 24-bit bottom-up BMP as 0xFFRRGGBB pixels, top row first; empty when it is no such file.
inline std::vector<uint32_t> ReadBmp24(const std::string& path, int* width, int* height) {
  std::ifstream f(path, std::ios::binary);
  std::string b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  if (b.size() < 54 || b.compare(0, 2, "BM") != 0 || (LeU32(b, 28) & 0xFFFF) != 24) return {};
  const int w = int(LeU32(b, 18)), h = int(LeU32(b, 22));
  const size_t offset = LeU32(b, 10), pitch = (size_t(w) * 3 + 3) & ~size_t(3);
  if (w <= 0 || h <= 0 || b.size() < offset + pitch * size_t(h)) return {};
  std::vector<uint32_t> px(size_t(w) * h);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      const size_t at = offset + pitch * size_t(h - 1 - y) + size_t(x) * 3;
      px[size_t(y) * w + x] =
          0xFF000000u | uint32_t(uint8_t(b[at + 2])) << 16 | uint32_t(uint8_t(b[at + 1])) << 8 | uint8_t(b[at]);
    }
  *width = w;
  *height = h;
  return px;
}

// The share of pixels of two pictures of one size that differ by more than `tolerance` in a colour channel (1
// when the sizes differ or they are empty).
inline double ChangedShare(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int tolerance) {
  if (a.size() != b.size() || a.empty()) return 1.0;
  size_t changed = 0;
  for (size_t i = 0; i < a.size(); i++)
    for (int shift = 0; shift < 24; shift += 8) {
      const int d = int((a[i] >> shift) & 0xFF) - int((b[i] >> shift) & 0xFF);
      if (d > tolerance || d < -tolerance) {
        changed++;
        break;
      }
    }
  return double(changed) / double(a.size());
}

}  // namespace lark_test
