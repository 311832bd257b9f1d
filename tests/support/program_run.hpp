// Test helper: the larkfell program run headless in a folder of its own, its output and exit code.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <sys/wait.h>

#include "tests/support/log_capture.hpp"

namespace lark_test {

struct ProgramRun {
  int code;
  std::string output;
};

// Runs the program in a folder of its own that holds the data set's files (as links), with a registry, user
// folders and a temporary folder of its own, and ends it when it hangs (exit code 124 then).
inline ProgramRun RunLarkfell(const ScratchDir& dir, const std::string& args, const std::string& env = "") {
  const char* build = std::getenv("LARK_BUILD_DIR");
  for (const auto& e : std::filesystem::directory_iterator(DataSetDir())) {
    std::filesystem::path link = std::filesystem::path(dir.Path()) / e.path().filename();
    std::error_code ec;
    if (!std::filesystem::exists(link)) std::filesystem::create_symlink(std::filesystem::absolute(e.path()), link, ec);
  }
  std::filesystem::create_directories(dir.File("tmp"));
  std::string cmd = "cd '" + dir.Path() + "' && LARK_REGISTRY='" + dir.File("registry.ini") + "' XDG_DATA_HOME='" +
                    dir.File("data") + "' TMPDIR='" + dir.File("tmp") + "' LARK_AUDIO_SINK=null " + env +
                    " timeout -k 5 240 '" + std::string(build ? build : ".") + "/larkfell' " + args + " 2>&1";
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

}  // namespace lark_test
