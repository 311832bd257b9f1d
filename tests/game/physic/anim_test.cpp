// The jumper's animation sequences: the groups built from a script, the data set's script, and the clip
// each game state chooses (idle gestures on the bar, in-run reactions and take-off, landing lean, outrun
// reactions, falls) with the flags they set and the ski parts they show.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "base/_file.hpp"
#include "base/_util.hpp"
#include "base/model/animscript.hpp"
#include "game/physic.hpp"
#include "tests/support/log_capture.hpp"

namespace {

// A hand-written script: two bar sides, four idle entries, a group cut by a gap and one by an empty entry.
constexpr const char* kFixture =
    "# id first last\n"
    "0x100 0 10\n"
    "0x101 10 20\n"
    "0x200 20 30\n0x201 30 34\n0x202 34 38\n0x203 38 42\n"
    "0x300 42 52 50 0 0 20\n"  // speed 20: half the frame time
    "0x301 52 62 50 0 0 20\n"
    "0x303 72 82\n"            // 0x302 missing: the group ends before it
    "0x400 82 92\n0x401 92 92\n0x402 92 96\n";  // 0x401 has no frames

TEST(AnimGroups, BuiltFromAHandWrittenScript) {
  sAnimationScript script;
  ASSERT_TRUE(script.ParseText(kFixture));
  sPHYSIC phys;
  struct Case {
    sInt id, count;
    std::vector<sAnimClip> entries;
  } cases[] = {
      {0x100, 2, {{0, 400, 400}, {400, 800, 400}}},
      {0x200, 4, {{800, 1200, 400}, {1200, 1360, 160}, {1360, 1520, 160}, {1520, 1680, 160}}},
      {0x300, 2, {{840, 1040, 200}, {1040, 1240, 200}}},
      {0x400, 1, {{3280, 3680, 400}}},
      {0x500, 0, {}},
  };
  for (const Case& c : cases) {
    sAnimGroup g;
    phys.BuildSequenceGroup(g, c.id, &script);
    EXPECT_EQ(g.id, c.id);
    ASSERT_EQ(g.count, c.count) << std::hex << c.id;
    for (sInt k = 0; k < g.count; k++) {
      EXPECT_EQ(g.entries[k].first, c.entries[k].first) << std::hex << c.id << " " << k;
      EXPECT_EQ(g.entries[k].last, c.entries[k].last) << std::hex << c.id << " " << k;
      EXPECT_EQ(g.entries[k].count, c.entries[k].count) << std::hex << c.id << " " << k;
    }
    delete[] g.entries;
  }
}

// The physics on the data set's script, in a session of its own.
struct Anim : ::testing::Test {
  sGame game;
  sCompetitionSetup setup;
  sPHYSIC phys{&game, nullptr};

  static void SetUpTestSuite() { ASSERT_TRUE(sOpenPakFile((lark_test::DataSetDir() + "/packfile.pak").c_str())); }
  static void TearDownTestSuite() { sClosePakFiles(); }
  void SetUp() override {
    game.setup = &setup;
    phys.LoadAnimations();
    phys.Human = 1;
    sSetRandomSeed(7);
  }
  void TearDown() override { phys.FreeAnimations(); }
  const sAnimClip& Entry(sInt group, sInt k) { return phys.Group(group).entries[k]; }
  // One tick in a state at a state time.
  void Tick(sInt state, sInt timer) {
    game.state = state;
    phys.StateTimer = timer;
    phys.UpdateAnimation(0, 10);
  }
  // The group entry whose clip is current (-1 when none).
  sInt CurrentEntry(sInt group) {
    const sAnimGroup& g = phys.Group(group);
    for (sInt k = 0; k < g.count; k++)
      if (phys.ClipFirst == g.entries[k].first && phys.ClipLast == g.entries[k].last) return k;
    return -1;
  }
};

TEST_F(Anim, TheDataSetScriptHoldsEveryGroupTheRulesIndex) {
  const struct {
    sInt id, atLeast;
  } groups[] = {{0x100, 2}, {0x200, 2},  {0x300, 4},  {0x400, 1},  {0x500, 2},  {0x600, 1},  {0x700, 2},  {0x800, 1},
                {0x900, 1}, {0xa00, 13}, {0xb00, 1},  {0xc00, 3},  {0xd00, 1},  {0xe00, 3},  {0xf00, 6},  {0x1000, 3},
                {0x1100, 3}, {0x1200, 10}, {0x1300, 2}, {0x2000, 1}, {0x2100, 2}, {0x2200, 1}};
  for (auto g : groups) {
    EXPECT_GE(phys.Group(g.id).count, g.atLeast) << std::hex << g.id;
    for (sInt k = 0; k < phys.Group(g.id).count; k++) {
      const sAnimClip& c = Entry(g.id, k);
      EXPECT_GT(c.count, 0);
      EXPECT_EQ(c.last, c.first + c.count);
    }
  }
  EXPECT_EQ(phys.SkiBounds[0], Entry(0x1200, 2).last - 800);
  EXPECT_EQ(phys.SkiBounds[1], Entry(0x1200, 3).last - 1040);
  EXPECT_EQ(phys.SkiBounds[2], Entry(0x1200, 4).first - 320);
  EXPECT_EQ(phys.SkiBounds[3], Entry(0x1200, 4).last - 400);
  // Ski parts: the switched pair inside the two spans, the plain pair at their ends.
  const struct {
    sInt frame;
    sU32 part;
  } frames[] = {{phys.SkiBounds[0], 0xA270}, {phys.SkiBounds[1] - 1, 0xA270}, {phys.SkiBounds[1], 0xA260},
                {phys.SkiBounds[2], 0xA270}, {phys.SkiBounds[3], 0xA260},     {0, 0xA260}};
  for (auto f : frames) {
    phys.Frame = f.frame;
    phys.ChooseSkiParts();
    EXPECT_EQ(phys.SkiParts[0], f.part) << f.frame;
    EXPECT_EQ(phys.SkiParts[1], f.part + 1) << f.frame;
  }
}

TEST_F(Anim, OnTheBarGesturesAndTheBaseLoopTakeTurns) {
  const sInt n = phys.Group(0x200).count;
  const sInt barEnd = Entry(0x100, 0).count;
  // The bar sequence, by bar side.
  phys.BarVariant = 1;
  Tick(STATE_ONBAR, 30);
  EXPECT_EQ(phys.Frame, Entry(0x100, 1).first + 30);
  // Afterwards: an idle clip whenever the last one ended. Record which.
  std::vector<sInt> chosen;
  for (sInt t = barEnd; t < barEnd + 200000; t += 10) {
    Tick(STATE_ONBAR, t);
    if (phys.Countdown == phys.ClipLast - phys.ClipFirst - 10) chosen.push_back(phys.IdleChoice);  // just begun
    EXPECT_EQ(phys.Frame, phys.ClipLast - (phys.Countdown + 10 > 0 ? phys.Countdown + 10 : 0));
  }
  ASSERT_GT(chosen.size(), 20u);
  EXPECT_GE(chosen[0], 0);
  EXPECT_LE(chosen[0], n - 2);  // the first is one of entries 0 .. n - 2
  std::set<sInt> afterLoop;
  for (size_t i = 1; i < chosen.size(); i++) {
    if (chosen[i - 1] < n - 1)
      EXPECT_EQ(chosen[i], n - 1) << i;  // after a gesture the base loop
    else
      afterLoop.insert(chosen[i]);  // after the base loop 0 .. 2n - 1
  }
  EXPECT_EQ(*afterLoop.begin(), 0);
  EXPECT_EQ(*afterLoop.rbegin(), 2 * n - 1);
}

TEST_F(Anim, InrunReactionsAndTheTakeOffStartAtTheirBounds) {
  const sInt startEnd = Entry(0x300, 0).count;
  const struct {
    sF32 edge, balance;
    sInt group, entry;
    sU8 reaction, takeOff;
  } cases[] = {
      {30.0f, 0.2f, 0x400, 0, 0, 0},  {30.0f, -0.2f, 0x400, 0, 0, 0}, {30.0f, 0.21f, 0x500, 0, 1, 0},
      {30.0f, -0.21f, 0x500, 1, 1, 0}, {16.0f, 0.5f, 0x400, 0, 0, 0},  {12.0f, 0.0f, 0x400, 0, 0, 0},
      {11.99f, 0.5f, 0x600, 0, 0, 1},
  };
  for (auto c : cases) {
    phys.TakeOffClip = phys.ReactionPlaying = 0;
    phys.Countdown = -1;
    phys.StartDelay = 2;
    Tick(STATE_INRUN, 20);
    EXPECT_EQ(phys.Frame, Entry(0x300, 0).first + (Entry(0x300, 1).first - Entry(0x300, 0).first) * 2 + 20);
    phys.EdgeDistance = c.edge;
    phys.Balance = c.balance;
    Tick(STATE_INRUN, startEnd);
    EXPECT_EQ(CurrentEntry(c.group), c.entry) << c.edge << " " << c.balance;
    EXPECT_EQ(phys.ReactionPlaying, c.reaction) << c.edge << " " << c.balance;
    EXPECT_EQ(phys.TakeOffClip, c.takeOff) << c.edge << " " << c.balance;
  }
  // A reaction plays to its end, then the mark clears and the crouch follows.
  phys.TakeOffClip = 0;
  phys.ReactionPlaying = 0;
  phys.Countdown = -1;
  phys.EdgeDistance = 30;
  phys.Balance = 0.5f;
  Tick(STATE_INRUN, startEnd);
  phys.Balance = 0;
  sInt t = startEnd;
  while (phys.ReactionPlaying) Tick(STATE_INRUN, t += 10);
  Tick(STATE_INRUN, t += 10);
  EXPECT_EQ(CurrentEntry(0x400), 0);
}

TEST_F(Anim, FallsRotateThroughTheirKindsAndSetTheirFlags) {
  const struct {
    sInt kind;
    sInt group;
    std::vector<sInt> entries;
    sU8 lying, crash;
    sF32 damping;
  } cases[] = {
      {0, 0x1000, {0, 1, 2, 0}, 0, 0, 0.9985f},
      {1, 0x1100, {0, 1, 2, 0}, 1, 0, 0.998f},
      {2, 0x1200, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0}, 1, 1, 0.998f},
  };
  for (const auto& c : cases) {
    for (size_t i = 0; i < c.entries.size(); i++) {
      phys.FallChoice = -1;
      phys.FallenAfterLanding = 0;
      phys.Lying = phys.Crash = 0;
      phys.FallKind = c.kind;
      Tick(STATE_FALL, 0);
      EXPECT_EQ(CurrentEntry(c.group), c.entries[i]) << c.kind << " " << i;
      EXPECT_EQ(phys.Lying, c.lying);
      EXPECT_EQ(phys.Crash, c.crash);
      EXPECT_EQ(phys.FallDamping, c.damping);
    }
  }
  // Played to the end and held on the last frame.
  for (sInt t = 0; t < 5000; t += 10) Tick(STATE_FALL, t);
  EXPECT_EQ(phys.Frame, phys.ClipLast);
  // Tipping over after the landing waits for a lean of 0.9 either way.
  phys.FallChoice = -1;
  phys.FallenAfterLanding = 1;
  phys.TipOverChosen = 0;
  phys.Lying = 0;
  phys.Lean = 0.89f;
  Tick(STATE_FALL, 0);
  EXPECT_EQ(phys.TipOverChosen, 0);
  phys.Lean = -0.9f;
  Tick(STATE_FALL, 10);
  EXPECT_EQ(CurrentEntry(0x1300), 0);
  EXPECT_EQ(phys.Lying, 1);
  EXPECT_EQ(phys.TipOverChosen, 1);
}

TEST_F(Anim, LandingLeanAndOutrunPhases) {
  // The landing clip plays, then the lean picks the frame of the lean pose.
  phys.StartClip(0xa00, 4);
  phys.Lean = 0.5f;
  sInt t = 0;
  while (!phys.Landed) Tick(STATE_LANDING, t += 10);
  const sAnimClip& lean = Entry(0xb00, 0);
  EXPECT_EQ(phys.Frame, lean.first + sInt(1.5f * sF32(lean.count) / 2.0f));
  // The outrun eases the lean back, then runs reaction, glide, turn and stop, and holds the stop.
  Tick(STATE_OUTRUN, 0);
  EXPECT_EQ(phys.Frame, lean.first + sInt(1.5f * sF32(lean.count) / 2.0f));
  Tick(STATE_OUTRUN, 350);
  EXPECT_EQ(phys.Frame, lean.first + sInt(1.25f * sF32(lean.count) / 2.0f));
  phys.TurnKind = 1;
  phys.BrakeSide = 2;
  std::vector<sInt> groups;
  for (t = 700; t < 30000; t += 10) {
    Tick(STATE_OUTRUN, t);
    for (sInt g : {0xc00, 0xd00, 0xe00, 0xf00})
      if (CurrentEntry(g) >= 0 && (groups.empty() || groups.back() != g)) groups.push_back(g);
  }
  EXPECT_EQ(groups, (std::vector<sInt>{0xc00, 0xd00, 0xe00, 0xf00}));
  EXPECT_EQ(CurrentEntry(0xe00) == 1 || CurrentEntry(0xf00) >= 4, true);
  EXPECT_GE(CurrentEntry(0xf00), 4);
  EXPECT_EQ(phys.Frame, phys.ClipLast);
  EXPECT_EQ(phys.Stopping, 1);
}

TEST_F(Anim, AJumpWithoutTelemarkShowsOneOfTheLastThreeReactions) {
  const sInt n = phys.Group(0xc00).count;
  std::set<sInt> seen;
  for (sInt i = 0; i < 60; i++) {
    phys.Reacting = phys.Skiing = phys.Turning = phys.Stopping = phys.Landed = 0;
    phys.Countdown = -1;
    phys.NoRecord = 1;
    Tick(STATE_OUTRUN, 1000);
    seen.insert(CurrentEntry(0xc00));
  }
  EXPECT_EQ(seen, (std::set<sInt>{n - 3, n - 2, n - 1}));
  // A clean jump far above the jumper's strength shows the best reaction unless the 21 % draw takes the
  // middle one.
  seen.clear();
  for (sInt i = 0; i < 60; i++) {
    phys.Reacting = 0;
    phys.Countdown = -1;
    phys.NoRecord = 0;
    phys.TotalPoints = 140;
    phys.Strength = 80;
    Tick(STATE_OUTRUN, 1000);
    seen.insert(CurrentEntry(0xc00));
  }
  EXPECT_EQ(seen, (std::set<sInt>{0, n / 2}));
}

TEST_F(Anim, IdleGesturesStartInTheBaseLoopOfAHumanJumper) {
  const sF32 points[] = {-50, 1, 0, 0.5f, 2, 0, 30, 4, 5};  // behind, just ahead, far ahead
  phys.LookPoints = points;
  phys.LookPointCount = 3;
  phys.LookPointStride = 3;
  phys.Pos = {0, 0, 0};
  struct Start {
    sInt kind, duration, pause;
    sVec3 look;
  };
  auto run = [&](sU8 human) {
    std::vector<Start> head, body;
    phys.Human = human;
    phys.IdleChoice = -1;
    phys.Countdown = -1;
    phys.HeadGesture = phys.BodyGesture = sPhysGesture{};
    for (sInt t = Entry(0x100, 0).count; t < 3000000; t += 10) {
      Tick(STATE_ONBAR, t);
      const sPhysGesture& h = phys.HeadGesture;
      const sPhysGesture& b = phys.BodyGesture;
      if (h.timer == h.duration && h.timer > 0) head.push_back({h.kind, h.duration, h.pause, h.lookAt});
      if (b.timer == b.duration && b.timer > 0) body.push_back({b.kind, b.duration, b.pause, {}});
    }
    return std::pair{head, body};
  };
  auto [none, noBody] = run(0);
  EXPECT_TRUE(none.empty());
  EXPECT_TRUE(noBody.empty());
  auto [head, body] = run(1);
  ASSERT_GT(head.size(), 50u);
  ASSERT_GT(body.size(), 50u);
  std::set<sInt> headKinds, bodyKinds;
  for (const Start& g : head) {
    headKinds.insert(g.kind);
    const bool shortOne = g.kind == 6 || g.kind == 7;
    EXPECT_GE(g.duration, shortOne ? 800 : 1700) << g.kind;
    EXPECT_LE(g.duration, shortOne ? 1099 : 3699) << g.kind;
    EXPECT_GE(g.pause, 500);
    EXPECT_LE(g.pause, 2499);
    if (g.kind <= 1) {
      EXPECT_EQ(g.look.x, 30.0f);  // only the point beyond x + 1
    }
  }
  for (const Start& g : body) {
    bodyKinds.insert(g.kind);
    const bool shortOne = g.kind == 6 || g.kind == 7;
    EXPECT_GE(g.duration, shortOne ? 1600 : 2100) << g.kind;
    EXPECT_LE(g.duration, shortOne ? 1661 : 4099) << g.kind;
  }
  EXPECT_EQ(headKinds.size(), 13u);
  EXPECT_EQ(bodyKinds.size(), 12u);
  // Without a point ahead, the head's kinds 0 and 1 never start.
  phys.LookPointCount = 2;
  auto [blind, body2] = run(1);
  for (const Start& g : blind) EXPECT_GT(g.kind, 1);
}

}  // namespace
