// The in-game text tables: the line rules of the text file, the language switch, and a text in the data set
// for every id the code asks for.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/_file.hpp"
#include "game/text.hpp"
#include "tests/support/log_capture.hpp"

namespace {

// Copies the entry up to its terminating zero, so the returned string stays valid after FreeTexts
// has released the table.
std::u16string Table(sChar16** table, sInt n) { return std::u16string(reinterpret_cast<const char16_t*>(table[n])); }

// The table of a file's lines (joined with CR LF, behind a byte-order mark).
std::vector<std::u16string> Parse(const std::u16string& lines, sInt count) {
  // The local string has to outlive the parse, because ParseTextTable gets only a pointer into it.
  std::u16string text = u"\uFEFF" + lines;
  sChar16** table = ParseTextTable(reinterpret_cast<const sChar16*>(text.c_str()));
  std::vector<std::u16string> out;
  for (sInt i = 0; i < count; i++) out.push_back(Table(table, i));
  // FreeTexts takes no argument and works on the global tables, so the parsed one is parked in
  // textTableA to be released. The copies in out are made before that.
  textTableA = table;
  FreeTexts();
  return out;
}

TEST(TextTable, LineRules) {
  struct Case {
    const char* what;
    std::u16string file;
    // Expected texts from id 0 on. An entry listed beyond the last stored text checks that no
    // further line of the file took an id.
    std::vector<std::u16string> texts;
  } cases[] = {
      {"the number before the quote plays no part", u"17 \"Start\"\r\n3 \"Stop\"\r\n", {u"Start", u"Stop", u""}},
      {"only the first quoted text of a line", u"\"one\" \"two\"\n\"three\"\n", {u"one", u"three"}},
      {"an unclosed quote yields nothing", u"\"open\n\"closed\"\n", {u"closed", u""}},
      {"a line without quotes yields nothing", u"plain words\n\n\"x\"\n", {u"x", u""}},
      {"PS2 blocks are skipped, PC and END markers too",
       u"\"a\"\n###PS2\n\"console\"\n\"only\"\n###END\n###PC\n\"b\"\n###END\n\"c\"\n", {u"a", u"b", u"c", u""}},
      {"a lone # opens the text", u"#comment\"\n#no quote at all\n\"after\"\n", {u"comment", u"after"}},
      {"an empty text takes an id", u"\"\"\n\"second\"\n", {u"", u"second"}},
      {"a PS2 block without its end runs to the file's end", u"\"a\"\n###PS2\n\"b\"\n", {u"a", u""}},
      {"Polish letters take the fonts' codes, the two Z swapped",
       u"\"\u0104\u0105\u0141\u0142\u0179\u017B\u00F3\"\n", {u"\u00A5\u00B9\u00A3\u00B3\u00AF\u008F\u00F3"}},
  };
  // The number of expected texts decides how many entries Parse reads. In the first case that is
  // three: ids 0 and 1 go to Start and Stop in file order, although their lines begin with 17 and
  // 3.
  for (const Case& c : cases) EXPECT_EQ(Parse(c.file, sInt(c.texts.size())), c.texts) << c.what;
}

TEST(TextTable, TextsUsedAsFormatsTakeOnlyTheArgumentsGiven) {
  struct Case {
    std::u16string format;
    const sChar16 *a, *b, *c;
    std::u16string out;
    bool logged;
  };
  const Case cases[] = {
      {u"Reading the %s in %s ...", u"card", u"folder", nullptr, u"Reading the card in folder ...", false},
      {u"%s could not read the %s in %s.", u"Lark", u"card", u"folder", u"Lark could not read the card in folder.",
       false},
      {u"100%% of %s", u"it", nullptr, nullptr, u"100% of it", false},
      {u"%s and %s and %s", u"one", u"two", nullptr, u"%s and %s and %s", true},  // one argument short
      {u"%d jumps", u"one", nullptr, nullptr, u"%d jumps", true},                // not a text conversion
  };
  for (const Case& c : cases) {
    // A new capture for each case, so that a message logged by one format cannot satisfy the check
    // of the next.
    lark_test::LogCapture log;
    sChar16 out[128];
    sFormatTextArgs(out, 128, reinterpret_cast<const sChar16*>(c.format.c_str()), c.a, c.b, c.c);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(out)), c.out);
    EXPECT_EQ(log.Contains("does not fit its arguments"), c.logged);
  }
}

TEST(TextTable, ReadsNoMoreThanItsEntries) {
  std::u16string file;
  // Together with the extra line this writes two texts more than the table has entries. Each text
  // ends in the last digit of its id, so entry 1828 must read t8; if the following line had
  // overwritten it, it would read t9.
  for (int i = 0; i < sTEXT_COUNT + 1; i++) file += u"\"t" + std::u16string(1, char16_t('0' + i % 10)) + u"\"\n";
  file += u"\"extra\"\n";
  std::u16string text = u"\uFEFF" + file;
  sChar16** table = ParseTextTable(reinterpret_cast<const sChar16*>(text.c_str()));
  EXPECT_EQ(Table(table, sTEXT_COUNT - 1), u"t8");  // entry 1828 is the 1829th text
  textTableA = table;
  FreeTexts();
  EXPECT_EQ(textTableA, nullptr);
}

struct DataSetTexts : ::testing::Test {
  static void SetUpTestSuite() { ASSERT_TRUE(sOpenPakFile((lark_test::DataSetDir() + "/packfile.pak").c_str())); }
  static void TearDownTestSuite() { sClosePakFiles(); }
  // Runs after a failed test too, so no table is left over for the next one.
  void TearDown() override { FreeTexts(); }
};

TEST_F(DataSetTexts, LanguagesPickTheirTableAndFreeingLeavesNoTable) {
  LoadTexts();
  SetTextLanguage(1);
  EXPECT_EQ(textTable, textTableA);
  SetTextLanguage(0);
  EXPECT_EQ(textTable, textTableB);
  SetTextLanguage(2);
  EXPECT_EQ(textTable, textTableB);
  EXPECT_EQ(Table(textTableA, sTXT_LOADING), Table(textTableB, sTXT_LOADING));
  // The death test makes this call in a child process, so the exit leaves the tables of this
  // process in place for the checks below.
  EXPECT_EXIT(SetTextLanguage(3), ::testing::ExitedWithCode(1), "no language !!!");
  FreeTexts();
  EXPECT_EQ(textTable, nullptr);
  EXPECT_EQ(textTableA, nullptr);
  EXPECT_EQ(sGetText(sTXT_LOADING)[0], 0);  // no table: an empty text
}

TEST_F(DataSetTexts, EveryIdTheCodeAsksForHasAText) {
  LoadTexts();
  SetTextLanguage(1);
  // Language 1 was chosen above, so the ids are looked up in textTableA only.
  for (sInt id : sTextIdsUsed) EXPECT_NE(sGetText(id)[0], 0) << "text " << id << " is empty in the data set";
}

}  // namespace
