// The tutorial's take-off judge as a table, the items each fault lets be spoken again, the quiet items of a
// later run, and the reading of the box texts with their limits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/tutorial.hpp"

namespace {

std::u16string U(const std::string& s) { return std::u16string(s.begin(), s.end()); }

TEST(Tutorial, TakeoffFaultClasses) {
  struct Case {
    sF32 e, e2;
    sBool jumped;
    sF32 window;
    sInt kind, item;
  } cases[] = {
      {0.1f, 0.0f, 0, 0.5f, 6, 12},   // no jump, in time
      {0.3f, 0.0f, 0, -0.5f, 7, 13},  // no jump, late, window missed
      {0.3f, 0.0f, 0, 0.5f, 2, 8},    // no jump, late, inside the window
      {0.3f, 0.2f, 1, 0.5f, 3, 9},    // jumped late, released late
      {0.3f, 0.05f, 1, 0.5f, 4, 10},  // jumped late, inside the window
      {0.1f, 0.2f, 1, 0.5f, 5, 11},   // in time, released late
      {0.3f, 0.05f, 1, -0.5f, 8, 14}, // jumped late, window missed
      {0.1f, 0.05f, 1, 0.5f, 0, 15},  // a clean take-off
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    const sTutorialVerdict v = sJudgeTakeoff({c.e, c.e2, c.jumped, c.window});
    EXPECT_EQ(v.kind, c.kind);
    EXPECT_EQ(v.item, c.item);
  }
}

TEST(Tutorial, FaultsReopenTheirItemsAndLaterRunsStayQuietOnExplanations) {
  struct Case {
    sInt kind;
    std::vector<sInt> items;
  } cases[] = {{1, {4, 5}},
               {5, {8, 9, 10, 11, 12, 13, 14}},
               {11, {16, 18, 19, 20, 21, 22}},
               {12, {24, 25, 26, 27}},
               {18, {24, 29, 30}},
               {19, {34}},
               {20, {37}}};
  for (const Case& c : cases) {
    sInt items[8];
    const sInt n = sTutorialErrorItems(c.kind, items);
    EXPECT_EQ(std::vector<sInt>(items, items + n), c.items) << c.kind;
  }
  sInt items[8];
  EXPECT_EXIT(sTutorialErrorItems(21, items), ::testing::ExitedWithCode(1), "unknown tutorial error: 21!");

  sU8 done[sTUTORIAL_ITEMS];
  sResetTutorialDone(done, 1);
  for (sInt i = 0; i < sTUTORIAL_ITEMS; i++) {
    const sBool quiet = i <= 2 || sTutorialCheckpoint(i);
    EXPECT_EQ(done[i], quiet ? 1 : 0) << i;
  }
  sResetTutorialDone(done, 0);
  for (sInt i = 0; i < sTUTORIAL_ITEMS; i++) EXPECT_EQ(done[i], 0) << i;
}

TEST(Tutorial, BoxTextsAreReadWithTheirLimits) {
  static sTutorialEntry entries[3];
  const std::string longLine(140, 'x');
  const std::u16string text = U("header line ;\n2 300 ; \"Push off\" \"with the key\"\n"
                                "1 120 extra words ; \"" + longLine + "\"\n0 50 ;\n");
  sParseTutorial(reinterpret_cast<const sChar16*>(text.c_str()), entries, 3);
  EXPECT_EQ(entries[0].lineCount, 2);
  EXPECT_EQ(entries[0].y, 300);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(entries[0].lines[1])), u"with the key");
  EXPECT_EQ(entries[1].lineCount, 1);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(entries[1].lines[0])).size(),
            size_t(sTUTORIAL_LINE_CHARS - 1));
  EXPECT_EQ(entries[2].lineCount, 0);

  struct Bad {
    const char* text;
    const char* message;
  } bad[] = {{"h ; x 300 ;", "LOADTUT: unbekannte zeilenl"},
             {"h ; 17 300 ;", "LOADTUT: unbekannte zeilenl"},  // more lines than a box holds
             {"h ; 2 300 ; \"one\" 5", "LOADTUTORIAL: Text error, Zeile 0"}};
  for (const Bad& b : bad) {
    const std::u16string t = U(b.text);
    EXPECT_EXIT(sParseTutorial(reinterpret_cast<const sChar16*>(t.c_str()), entries, 1),
                ::testing::ExitedWithCode(1), b.message)
        << b.text;
  }
}

}  // namespace
