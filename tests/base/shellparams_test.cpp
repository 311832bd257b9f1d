// The shell parameter parser and its queries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/_start.hpp"
#include "tests/support/log_capture.hpp"

namespace {

// The table as "-name=value" for options and "value" for plain entries, read back through the queries.
std::vector<std::string> Table(const std::vector<std::string>& names) {
  std::vector<std::string> out;
  // A null name selects the plain entries, and the index counts matches until the query returns
  // null.
  for (sInt n = 0; const sChar* v = sGetShellParam(nullptr, n); n++) out.push_back(v);
  // Options can only be asked for by name, so one missing from the list goes unnoticed. Plain
  // entries come first here, whatever their place on the command line.
  for (const auto& name : names)
    for (sInt n = 0; const sChar* v = sGetShellParam(name.c_str(), n); n++) out.push_back("-" + name + "=" + v);
  return out;
}

// An option takes the next word as its value, or "1" if another option or the end follows: "-p -m
// x" gives p = 1 and m = x. A quote groups words only at the start of a word and may stay
// unclosed; elsewhere it is an ordinary character.
TEST(ShellParams, SplitsTheCommandLine) {
  struct Case {
    const char* line;
    std::vector<std::string> names;
    std::vector<std::string> table;
  } cases[] = {
      {"-m tom -r hill.ral", {"m", "r"}, {"-m=tom", "-r=hill.ral"}},
      {"replay.dat", {}, {"replay.dat"}},
      {"-p -m \"my card\"", {"p", "m"}, {"-p=1", "-m=my card"}},
      {"-", {""}, {"-=1"}},
      {"-M x", {"m"}, {"-m=x"}},
      {"-r a -r b", {"r"}, {"-r=a", "-r=b"}},
      {"a b -x c", {"x"}, {"a", "b", "-x=c"}},
      {"-x \"a b", {"x"}, {"-x=a b"}},
      {"ab\"c", {}, {"ab\"c"}},
      {"-x\"y\" z", {"x\"y\""}, {"-x\"y\"=z"}},
      {"\t-a\r\n-b  ", {"a", "b"}, {"-a=1", "-b=1"}},
      {"\"\" -q", {"q"}, {"", "-q=1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // Each parse replaces the table of the one before, so the cases do not affect each other.
    sParseShellParams(c.line);
    EXPECT_EQ(Table(c.names), c.table);
  }
}

TEST(ShellParams, QueriesIgnoreCaseAndCountMatches) {
  sParseShellParams("-r a -R b");
  EXPECT_TRUE(sHasShellParam("r"));
  EXPECT_STREQ(sGetShellParam("r", 1), "b");
  EXPECT_EQ(sGetShellParam("r", 2), nullptr);
  EXPECT_FALSE(sHasShellParam("m"));
  // Both words "a" and "b" were taken as option values, so no plain entry is left.
  EXPECT_EQ(sGetShellParam(nullptr, 0), nullptr);
  sParseShellParams("");
  EXPECT_FALSE(sHasShellParam("r"));
  EXPECT_EQ(sGetShellParam("r", 0), nullptr);
}

TEST(ShellParams, LogsTheTableUnlessEmpty) {
  // The capture has to exist before parsing, because the table is logged during the parse.
  lark_test::LogCapture log;
  sParseShellParams("  ");
  EXPECT_TRUE(log.Lines().empty());
  sParseShellParams("-m tom replay.dat -p");
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{"Shell Parameters\n", "  -m tom\n", "  replay.dat\n", "  -p 1\n"}));
}

TEST(ShellParams, LimitsEntriesAndText) {
  std::string many;
  for (int i = 0; i < 70; i++) many += "v" + std::to_string(i) + " ";
  many += "-late x";
  // The line has 71 entries but the table holds 64, so v63 is the last kept and the rest are
  // dropped without an error.
  sParseShellParams(many.c_str());
  EXPECT_STREQ(sGetShellParam(nullptr, 63), "v63");
  EXPECT_EQ(sGetShellParam(nullptr, 64), nullptr);
  EXPECT_FALSE(sHasShellParam("late"));

  // 4096 bytes hold the texts and their terminators; the text that does not fit ends at the buffer's end.
  std::string first(3000, 'a'), second(2000, 'b');
  // The first text takes 3000 + 1 bytes, leaving 1095, which hold 1094 letters and a terminator.
  // Nothing remains for "c", so it gets no entry.
  sParseShellParams((first + " " + second + " c").c_str());
  EXPECT_EQ(std::string(sGetShellParam(nullptr, 0)), first);
  EXPECT_EQ(std::string(sGetShellParam(nullptr, 1)), std::string(4096 - 3001 - 1, 'b'));
  EXPECT_EQ(sGetShellParam(nullptr, 2), nullptr);
}

}  // namespace
