// The memory-card switch "-m": the user's card is played on as "memcard.raw" while the standard card waits in
// "memcard.bak"; a crash leaves the backup, which the next start restores first; the exit copies the run's
// card back to the user's name.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "base/_file.hpp"
#include "game/main.hpp"
#include "tests/support/log_capture.hpp"

namespace {

using Files = std::map<std::string, std::string>;

// Each test runs inside its own scratch directory, made the current one because the card names are
// relative. Write lays out files, Start parses a command line and runs the switch, and Read
// returns the whole directory, so a file too many fails a comparison just as a missing one does.
struct CardSwitch : ::testing::Test {
  lark_test::ScratchDir dir{"cardswitch"};
  // Taken while the fixture is built, before SetUp changes the directory.
  std::string previous = std::filesystem::current_path().string();

  void SetUp() override {
    std::filesystem::current_path(dir.Path());
    // sTheMain is shared by the tests, so file functions replaced by one test and the card name it
    // set must not reach the next.
    sTheMain.cardFiles = sDefaultCardFiles();
    sTheMain.userCardName[0] = 0;
    // While this is true the exit copies nothing back; Start clears it once the switch has run.
    cardSwitchPending = true;
  }
  void TearDown() override {
    std::filesystem::current_path(previous);
    sParseShellParams("");
  }
  // Named files are overwritten and others stay as they are, so writing only "memcard.raw" during
  // a run leaves the backup alone.
  void Write(const Files& files) {
    for (const auto& [name, text] : files) std::ofstream(dir.File(name), std::ios::binary) << text;
  }
  // The map sorts by name, so the comparison does not depend on the order in which the directory
  // is listed.
  Files Read() {
    Files out;
    for (const auto& e : std::filesystem::directory_iterator(dir.Path())) {
      std::ifstream in(e.path(), std::ios::binary);
      out[e.path().filename().string()] = std::string(std::istreambuf_iterator<char>(in), {});
    }
    return out;
  }
  // The switch takes its value from the parsed command line, so parsing comes first.
  void Start(const char* commandLine) {
    sParseShellParams(commandLine);
    sTheMain.CardSwitchAtStart();
    cardSwitchPending = false;
  }
};

TEST_F(CardSwitch, FileStatesThroughARun) {
  struct Case {
    const char* what;
    // The files laid out, those expected after the switch, those the run writes, and those
    // expected after the exit. With both cards, STD moves to the backup and RED is played on; the
    // run writes RED+1, which goes to the user's card, and STD comes back from the backup.
    Files before, during, played, after;
  } cases[] = {
      {"both cards",
       {{"memcard.raw", "STD"}, {"red_memcard.raw", "RED"}},
       {{"memcard.raw", "RED"}, {"memcard.bak", "STD"}, {"red_memcard.raw", "RED"}},
       {{"memcard.raw", "RED+1"}},
       {{"memcard.raw", "STD"}, {"red_memcard.raw", "RED+1"}}},
      {"no user card: the standard card's contents are played on",
       {{"memcard.raw", "STD"}},
       {{"memcard.raw", "STD"}, {"memcard.bak", "STD"}},
       {{"memcard.raw", "STD+1"}},
       {{"memcard.raw", "STD"}, {"red_memcard.raw", "STD+1"}}},
      {"no card at all: the run's card stays the standard card",
       {},
       {},
       {{"memcard.raw", "NEW"}},
       {{"memcard.raw", "NEW"}, {"red_memcard.raw", "NEW"}}},
      {"no standard card: the user's card becomes it",
       {{"red_memcard.raw", "RED"}},
       {{"memcard.raw", "RED"}, {"red_memcard.raw", "RED"}},
       {{"memcard.raw", "RED+1"}},
       {{"memcard.raw", "RED+1"}, {"red_memcard.raw", "RED+1"}}},
  };
  for (const Case& c : cases) {
    // The cases share one directory. A user's card left by the first case would spoil the second,
    // which needs it to be absent.
    for (const auto& e : std::filesystem::directory_iterator(dir.Path())) std::filesystem::remove(e.path());
    Write(c.before);
    Start("-m red");
    EXPECT_STREQ(sTheMain.userCardName, "red_memcard.raw");
    EXPECT_EQ(Read(), c.during) << c.what;
    Write(c.played);
    sTheMain.CardSwitchAtExit();
    EXPECT_EQ(Read(), c.after) << c.what;
  }
}

TEST_F(CardSwitch, AfterACrashTheNextStartRestoresTheStandardCardFirst) {
  Write({{"memcard.raw", "STD"}, {"red_memcard.raw", "RED"}});
  // The statement runs in a child process: its files remain in the directory, but its changes to
  // sTheMain and to the pending flag do not reach this process.
  EXPECT_EXIT(
      {
        Start("-m red");
        sFatal("crash in the middle of the run");
      },
      ::testing::ExitedWithCode(1), "crash in the middle");
  EXPECT_EQ(Read(), (Files{{"memcard.raw", "RED"}, {"memcard.bak", "STD"}, {"red_memcard.raw", "RED"}}));
  lark_test::LogCapture log;
  Start("-m red");
  EXPECT_TRUE(log.Contains("Backup of 'memcard.raw' found! Game crashed?")) << log.Text();
  // The backup still holds STD. Had the switch run without restoring first, the RED left in
  // "memcard.raw" would have been backed up over it and the standard card lost.
  EXPECT_EQ(Read(), (Files{{"memcard.raw", "RED"}, {"memcard.bak", "STD"}, {"red_memcard.raw", "RED"}}));
  sTheMain.CardSwitchAtExit();
  EXPECT_EQ(Read(), (Files{{"memcard.raw", "STD"}, {"red_memcard.raw", "RED"}}));
}

TEST_F(CardSwitch, WithoutAValueOrBeforeTheSwitchRanNothingIsCopied) {
  Write({{"memcard.raw", "STD"}, {"red_memcard.raw", "RED"}});
  // An empty value and a value with a path in it are treated like a missing switch, so neither
  // card is touched at start or exit.
  for (const char* line : {"", "-m \"\"", "-m ../red", "-m /tmp/red"}) {
    lark_test::LogCapture log;
    Start(line);
    EXPECT_TRUE(log.Contains("using standard 'memcard.raw'")) << line;
    sTheMain.CardSwitchAtExit();
    EXPECT_EQ(Read(), (Files{{"memcard.raw", "STD"}, {"red_memcard.raw", "RED"}})) << line;
  }
  // A fatal error before start-up passed the switch skips the copy-back.
  sParseShellParams("-m red");
  // Called directly, not through Start, to keep the pending flag under the test's control. It is
  // set again below, so LOST must not reach the user's card.
  sTheMain.CardSwitchAtStart();
  Write({{"memcard.raw", "LOST"}});
  cardSwitchPending = true;
  sTheMain.CardSwitchAtExit();
  EXPECT_EQ(Read()["red_memcard.raw"], "RED");
}

TEST_F(CardSwitch, AFailedCopyIsFatalWithItsMessage) {
  Write({{"memcard.raw", "STD"}, {"red_memcard.raw", "RED"}});
  // The first copy of a start is the backup, so that is the message expected. This Copy writes
  // nothing, so the files are unchanged for the second half.
  sTheMain.cardFiles.Copy = [](const sChar*, const sChar*) -> sBool { return false; };
  EXPECT_EXIT(Start("-m red"), ::testing::ExitedWithCode(1),
              "Could not backup 'memcard.raw' to 'memcard.bak'! Make sure 'memcard.bak' is not write-protected.");
  sTheMain.cardFiles = sDefaultCardFiles();
  Start("-m red");
  // Replaced only after a real start, so that a backup exists for the exit to delete.
  sTheMain.cardFiles.Delete = [](const sChar*) -> sBool { return false; };
  EXPECT_EXIT(sTheMain.CardSwitchAtExit(), ::testing::ExitedWithCode(1),
              "Could not delete backup of standard-memcard 'memcard.bak'! File must be deleted of it will");
}

}  // namespace
