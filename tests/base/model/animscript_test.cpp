// Animation scripts: the parser as a table of texts and log lines, the sequence queries, and cursors played
// through Advance (looping, queued and overriding sequences, holding the last frame, random choices).
#include <gtest/gtest.h>

#include "base/_animation.hpp"
#include "base/_util.hpp"
#include "tests/support/log_capture.hpp"

namespace {

TEST(AnimationScript, ParsesRecordsAndLogsTheFaultsOfATable) {
  struct Case {
    const char* text;
    bool ok;
    int count;
    std::vector<const char*> lines;
  };
  const Case cases[] = {
      {"", false, 0, {"[sAnimationScript::ParseText] WARNING: No sequences found in prescan!\n"}},
      {"# only a comment\n\n", false, 0, {"No sequences found in prescan!"}},
      {"1 10 20\n2 30\n", true, 2, {}},
      {"0xA001 0 100 50 3 0x10 20 0xA002\n", true, 1, {}},
      {"5 11 21\n", true, 1, {"[ERROR] Odd frame number 11 not ps2 compatible!\n", "Odd frame number 21"}},
      {"1 2 4\nfoo 3\n", true, 1,
       {"[sAnimationScript::ParseText] Expected integer token, got 4 instead\n"}},
      {"1 2 4\n3 4 @\n", false, 0, {"[sAnimationScript::ParseText] prescan failed\n"}},
      {"1 2 12ab\n", false, 0, {"prescan failed"}},
      // More than eight integers: the ninth begins the next record, in both passes.
      {"1 2 4 5 6 7 8 9 10 12\n", true, 2, {}},
      {"1 2 4 5 6 7 8 9 10 12 14 16 18 20 22 24 26 28\n", true, 3, {}},
  };
  for (const Case& c : cases) {
    sAnimationScript s;
    lark_test::LogCapture log;
    EXPECT_EQ(s.ParseText(c.text), c.ok) << c.text;
    EXPECT_EQ(s.Count, c.count) << c.text;
    for (const char* line : c.lines) EXPECT_TRUE(log.Contains(line)) << c.text << ": " << log.Text();
    if (c.lines.empty()) {
      EXPECT_EQ(log.Text(), "") << c.text;
    }
  }
  sAnimationScript s;
  ASSERT_TRUE(s.ParseText("0xA001 0 100 50 3 0x10 20 0xA002\n7 8\n"));
  const sAnimSequence* a = s.FindSequence(0xA001);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->First, 0);
  EXPECT_EQ(a->Last, 100);
  EXPECT_EQ(a->Group, 50);
  EXPECT_EQ(a->Weight, 3);
  EXPECT_EQ(a->Flags, 0x10);
  EXPECT_EQ(a->Speed, 20);
  EXPECT_EQ(a->Param, 0xA002);
  const sAnimSequence* b = s.FindSequence(7);
  EXPECT_EQ(b->Last, 8);
  EXPECT_EQ(b->Group, 50);
  EXPECT_EQ(b->Speed, 40);
  EXPECT_EQ(s.GetFrameCount(0xA001), 2000);
  EXPECT_EQ(s.GetFirstFrame(7), 320);
  EXPECT_EQ(s.GetFrameCount(99), 0);
  EXPECT_EQ(s.GetFirstFrame(99), -1);
  s.RemoveSequence(0);
  EXPECT_EQ(s.Count, 1);
  EXPECT_EQ(s.Sequences[0]->Id, 7);
}

TEST(AnimationScript, LoadNamesItsFailures) {
  sAnimationScript s;
  lark_test::LogCapture log;
  EXPECT_FALSE(s.Load("a.t"));
  EXPECT_TRUE(log.Contains("[sAnimationScript::Load] WARNING: Invalid file name a.t\n"));
  EXPECT_FALSE(s.Load("gfx/none_animations.txt"));
  EXPECT_TRUE(log.Contains("[sAnimationScript::Load] WARNING: Unable to load text from file gfx/none_animations.txt\n"));
}

TEST(AnimationScript, AdvancePlaysLoopsQueuesAndHolds) {
  sAnimationScript s;
  // 1: frames 10-20 at 40 units per frame (D = 400); 2: frames 30-32 at 20 (D = 40); 3: one frame.
  ASSERT_TRUE(s.ParseText("1 10 20\n2 30 32 50 0 0 20\n3 40\n"));
  sAnimCursor c;
  EXPECT_EQ(s.Advance(&c, 0), 0);  // nothing current
  c.Start(1);
  EXPECT_EQ(s.Advance(&c, 0), 400);
  EXPECT_EQ(s.Advance(&c, 100), 500);
  // Next equals current: loops.
  EXPECT_EQ(s.Advance(&c, 400), 500);
  // Queue 2 and let 1 run out: 2 plays, then holds its last frame.
  c.Next = 2;
  EXPECT_EQ(s.Advance(&c, 310), 30 * 40 + 10 * 40 / 20);
  // 2 is now current and its own next: it loops.
  EXPECT_EQ(c.Current, 2);
  c.Next = 0;
  EXPECT_EQ(s.Advance(&c, 40), 32 * 40);
  EXPECT_EQ(c.Time, 40);
  // The override goes first, and is cleared.
  c.Start(1);
  c.Override = 3;
  c.Next = 2;
  EXPECT_EQ(s.Advance(&c, 400), 40 * 40);  // a single frame: D = 0
  EXPECT_EQ(c.Override, 0);
  EXPECT_EQ(c.Time, 0);
}

TEST(AnimationScript, RandomChoicesFromAGroup) {
  sAnimationScript s;
  // Class 0xA000: three sequences; 0xA003 plays once, 0xA002 queues 0xB001.
  ASSERT_TRUE(s.ParseText("0xA001 0 2 50 1\n0xA002 4 6 50 1 0x10 40 0xB001\n0xA003 8 10 50 1 1\n0xB001 12 14\n"));
  sAnimCursor c;
  sSetRandomSeed(1);
  s.PickGroup(&c, 0xA000, -1, 0.25f);
  EXPECT_EQ(c.Count, 3);
  EXPECT_NE(c.Current, -1);
  // Play for a long time: 0xA003 is chosen at most once and leaves the list; 0xB001 follows 0xA002.
  int last = c.Current;
  int chosen3 = last == 0xA003 ? 1 : 0;
  bool queued = false;
  for (int i = 0; i < 400; i++) {
    s.Advance(&c, 80);
    if (c.Current != last) {
      if (c.Current == 0xA003) chosen3++;
      if (last == 0xA002 && c.Current == 0xB001) queued = true;
      last = c.Current;
    }
  }
  EXPECT_LE(chosen3, 1);
  EXPECT_EQ(c.Count, 3 - chosen3);
  EXPECT_TRUE(queued);
  // Group penalty: with spread 0 only the cursor's group has weight.
  sAnimationScript g;
  ASSERT_TRUE(g.ParseText("0xA001 0 2 10 5\n0xA002 4 6 20 5\n"));
  for (int seed = 0; seed < 20; seed++) {
    sAnimCursor k;
    sSetRandomSeed(sU32(seed) * 2654435761u);
    g.PickGroup(&k, 0xA000, 20, 0.0f);
    EXPECT_EQ(k.Current, 0xA002) << seed;
  }
}

}  // namespace
