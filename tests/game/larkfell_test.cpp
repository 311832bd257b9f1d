// The larkfell program runs headless: it opens its window, runs frames and quits cleanly.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>

namespace {

struct ProgramRun {
  int code;
  std::string output;
};

ProgramRun RunLarkfell(const std::string& args) {
  const char* build = std::getenv("LARK_BUILD_DIR");
  std::string cmd = std::string(build ? build : ".") + "/larkfell " + args + " 2>&1";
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

TEST(Larkfell, RunsFramesHeadlessAndQuits) {
  ProgramRun r = RunLarkfell("-frames 200");
  EXPECT_EQ(r.code, 0) << r.output;
  EXPECT_NE(r.output.find("Current CPU "), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("  -frames 200\n"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("WM_ACTIVATE 1\n-> pause 0\n"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("larkfell: 200 frames"), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("forgotten Fonts"), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("unreleased objects"), std::string::npos) << r.output;
}

}  // namespace
