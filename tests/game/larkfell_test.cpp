// The larkfell program runs headless: it opens its window, runs frames and quits cleanly.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>

#include "tests/support/log_capture.hpp"

namespace {

struct ProgramRun {
  int code;
  std::string output;
};

// Runs the program in a folder of its own, with a registry and user folders of its own, and ends it when it
// hangs (exit code 124 then).
ProgramRun RunLarkfell(const std::string& args) {
  lark_test::ScratchDir dir("larkfell_run");
  const char* build = std::getenv("LARK_BUILD_DIR");
  std::string cmd = "cd '" + dir.Path() + "' && LARK_REGISTRY='" + dir.File("registry.ini") + "' XDG_DATA_HOME='" +
                    dir.File("data") + "' timeout -k 5 120 '" + std::string(build ? build : ".") + "/larkfell' " +
                    args + " 2>&1";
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
bool InOrder(const std::string& output, std::initializer_list<const char*> lines) {
  size_t at = 0;
  for (const char* line : lines) {
    at = output.find(line, at);
    if (at == std::string::npos) return false;
    at += std::string(line).size();
  }
  return true;
}

TEST(Larkfell, RunsFramesHeadlessAndQuits) {
  ProgramRun r = RunLarkfell("-frames 200");
  EXPECT_EQ(r.code, 0) << r.output;
  EXPECT_TRUE(InOrder(r.output, {"Current CPU ", "Shell Parameters\n", "  -frames 200\n", "WM_ACTIVATE 1\n", "-> pause 0\n",
                                 "larkfell: 200 frames", "SoundThread killed!\n"}))
      << r.output;
  EXPECT_EQ(r.output.find("forgotten Fonts"), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("unreleased objects"), std::string::npos) << r.output;
}

}  // namespace
