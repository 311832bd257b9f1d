// Logging, fatal errors and the text accumulation buffer.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "base/_types.hpp"
#include "tests/support/log_capture.hpp"

namespace {

// Both calls must arrive as one line each. The 2000 characters come out as 1023, which with a
// terminator fill 1024 bytes; the rest is dropped, not passed on as a third line.
TEST(Log, LinesReachTheSinkAndAreCutAt1023) {
  lark_test::LogCapture log;
  sLog("<SOUND> %d samples\n", 3);
  std::string longText(2000, 'x');
  sLog("%s", longText.c_str());
  auto lines = log.Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "<SOUND> 3 samples\n");
  EXPECT_EQ(lines[1], std::string(1023, 'x'));
}

// Two threads write 200 lines each, of 200 equal letters and a newline. If the first character
// that differs from l[0] sits at index 200, it is the newline, so no letter of the other thread
// got in.
TEST(Log, ConcurrentLinesDoNotMix) {
  lark_test::LogCapture log;
  auto worker = [](char c) {
    std::string s(200, c);
    for (int i = 0; i < 200; i++) sLog("%s\n", s.c_str());
  };
  std::thread a(worker, 'a'), b(worker, 'b');
  a.join();
  b.join();
  auto lines = log.Lines();
  ASSERT_EQ(lines.size(), 400u);
  for (const auto& l : lines) {
    ASSERT_EQ(l.size(), 201u);
    EXPECT_EQ(l.find_first_not_of(l[0]), 200u);
  }
}

TEST(Log, TextBufferAppendsAndResets) {
  sTextBufferReset();
  sTextBufferPrintF("vs.1.1\n");
  sTextBufferPrintF("mov %s, %d\n", "oPos", 0);
  EXPECT_STREQ(sGetTextBuffer(), "vs.1.1\nmov oPos, 0\n");
  EXPECT_STREQ(sTextBufferReset(), "");
  std::string chunk(1000, 'y');
  // 70 rounds of 1000 characters offer 70000, which has to exceed sTEXTBUFFER_SIZE for the cut to
  // be reached; a larger buffer needs more rounds.
  for (int i = 0; i < 70; i++) sTextBufferPrintF("%s", chunk.c_str());
  EXPECT_EQ(sStrLen(sGetTextBuffer()), sTEXTBUFFER_SIZE - 1);  // cut, never past the end
  // The buffer outlives the test, so it is left empty for the next user.
  sTextBufferReset();
}

TEST(FatalDeathTest, FatalExitsWithCodeOneAndItsText) {
  EXPECT_EXIT(sFatal("FXMAN: unknown wind kind!\n"), testing::ExitedWithCode(1), "FXMAN: unknown wind kind!");
}

TEST(FatalDeathTest, AssertionNamesFileAndLine) {
  // The expected text is a regular expression matched against the child's stderr, hence the
  // escaped parentheses.
  EXPECT_EXIT(sAssert(1149, "base/_types.hpp"), testing::ExitedWithCode(1), "\nbase/_types.hpp\\(1149\\) : Assertion");
  EXPECT_EXIT(sVERIFY(1 + 1 == 3), testing::ExitedWithCode(1), "log_test.cpp\\([0-9]+\\) : Assertion");
}

TEST(FatalDeathTest, InstalledHandlerReceivesText) {
  EXPECT_EXIT(
      {
        sSetFatalHandler([](const char* t) {
          fprintf(stderr, "handler:%s", t);
          // Ends the child without static destructors or atexit handlers; code 1 here is the
          // handler's own.
          std::_Exit(1);
        });
        sFatal("boom %d", 5);
      },
      testing::ExitedWithCode(1), "handler:boom 5");
}

// The fatal path runs with the log free: another thread may still log (the sound thread does on its way out),
// and a fatal error of another thread meanwhile ends the process at once.
TEST(FatalDeathTest, OtherThreadsLogAndFailDuringTheFatalPath) {
  // Threads are started inside the statement, so the child runs the test binary afresh instead of
  // going on from a plain fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        sSetFatalHandler([](const char* t) {
          fprintf(stderr, "handler:%s\n", t);
          std::thread([] { sLog("still logging\n"); }).join();
          // The nested error has to end the process with code 1 before join returns. Exit code 5
          // would mean that it came back to the handler, and a second "handler:" that the handler
          // was entered again.
          std::thread([] { sFatal("second %d", 2); }).join();
          std::_Exit(5);
        });
        sFatal("first");
      },
      testing::ExitedWithCode(1), "handler:first\nstill logging\nsecond 2\n");
}

}  // namespace
