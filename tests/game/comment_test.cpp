// The commentator: its conditions and variant rules, the probe and the shuffled file orders, the intro and the
// lines played for a scripted jump, recorded from a fake host.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "base/_util.hpp"
#include "game/comment.hpp"
#include "tests/support/log_capture.hpp"

namespace {

// A game with voice files by name, and a stream that records what it plays.
struct FakeHost : sCommentHost {
  // Both FileExists and LoadFile look a name up here, so erasing an entry makes that voice file
  // missing for the probe as well as for loading.
  std::set<std::string> files;
  // Names that FileExists still reports but LoadFile refuses, which makes a file pass the probe
  // and fail only when its line is prepared.
  std::set<std::string> unloadable;
  std::vector<std::string> played;
  // Buffers handed out by LoadFile minus those given back through FreeFile; zero at the end of a
  // test means that the commentator kept none.
  sInt loaded = 0;
  sBool on = 1, training = 0, team = 0, playing = 0;
  sInt language = 1, type = 1, hill = 0, nation = 0, pass = 1;
  sBool cup = 0;
  sInt cupKind = 0, cupEvent = 0, cupEvents = 1;
  sCommentConditions conditions;
  sCommentJump jump;

  sBool CommentatorOn() override { return on; }
  sBool Training() override { return training; }
  sInt Language() override { return language; }
  sInt SetupType() override { return type; }
  sInt HillNumber() override { return hill; }
  sInt Nation() override { return nation; }
  sBool Team() override { return team; }
  sInt Pass() override { return pass; }
  // The three outputs are written even when the result is 0, so kind, event and event count hold
  // definite values with no cup running.
  sBool Cup(sInt* k, sInt* e, sInt* n) override {
    *k = cupKind, *e = cupEvent, *n = cupEvents;
    return cup;
  }
  sCommentConditions Conditions() override { return conditions; }
  sCommentJump Jump() override { return jump; }
  sBool FileExists(const sChar* name) override { return files.count(name) != 0; }
  // Null is returned without touching size or the counter. On success the four bytes stay
  // uninitialised, which is enough because PlayStream here records the name and ignores the data.
  sU8* LoadFile(const sChar* name, sInt* size) override {
    if (!files.count(name) || unloadable.count(name)) return nullptr;
    *size = 4;
    loaded++;
    return static_cast<sU8*>(std::malloc(4));
  }
  void FreeFile(sU8* data) override {
    loaded--;
    std::free(data);
  }
  void PlayStream(const sChar* name, const void*, sInt) override { played.push_back(name); }
  sBool StreamPlaying() override { return playing; }
  void StopStream() override {}

  // One file for every row in both languages, n files for the given prefix.
  void AllRows(const std::string& multi = "", sInt n = 1) {
    // Both languages get the same rows, so a test may switch host.language without adding files.
    for (const std::string lang : {"de", "en"})
      for (const sCommentRow& r : sCommentRowTable) {
        // Only the row whose prefix equals multi gets n files; with the default empty multi each
        // row of the table gets one.
        const sInt count = multi == r.prefix ? n : 1;
        for (sInt i = 1; i <= count; i++) {
          sChar name[64];
          // Numbers start at 1 and take two digits: the prefix "19_02_" with i = 3 gives
          // "sound/voice/en/19_02_03.ogg".
          sSPrintF(name, sizeof(name), "sound/voice/%s/%s%02d.ogg", lang.c_str(), r.prefix, i);
          files.insert(name);
        }
      }
  }
};

// The commentator keeps pointers to the host and the bank, so both are declared before it: they
// are built first and destroyed last.
struct Commentator : ::testing::Test {
  FakeHost host;
  sCommentBank bank;
  sCommentator com{&host, &bank};

  // A fixed seed makes the shuffles and random choices repeat from run to run.
  void SetUp() override { sSetRandomSeed(0x12345678); }
  // Put the files into the host before calling this, because loading the table probes them and
  // stores the count of each row. After a change to the files it has to run again.
  void Start() {
    com.LoadCommentTable(1);
    com.ResetCommentTimers();
  }
  // Lets the category win its group's choice.
  void Favour(sInt category) {
    // The least used category is preferred, so 100 everywhere against 0 for the wanted one decides
    // the choice. Call this before PrepareCommentGroup, which makes the choice; by the time of
    // Comment it is already fixed.
    for (sF32& u : com.usage) u = 100;
    com.usage[category] = 0;
  }
  std::string Played() { return host.played.empty() ? "" : host.played.back(); }
};

// Each row sets the inputs of one condition and says whether it holds. Pairs of rows that differ
// in one value pin a limit: condition 12 at strength 0.3 holds for directions 0.25 and 0.7 but not
// for 0.5, so the direction alone rejects the last one.
TEST(CommentRules, ConditionsHoldInTheirRangesOnly) {
  struct Case {
    sInt c;
    // The ranking rows need both values: condition 1 holds for type 1 with a0 = 40, fails with a0
    // = 60, and fails for type 0 although 45 lies between them.
    sInt type, a0;
    // Precipitation, temperature, wind strength and wind direction, in this order. The direction
    // is in turns from 0 to 1, not in radians.
    sF32 p, t, s, d;
    sBool summer, team;
    sInt pass;
    sBool holds;
  };
  const Case cases[] = {
      {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1},
      // Ranking rules, never in a single or training jump.
      {1, 1, 40, 0, 0, 0, 0, 0, 0, 1, 1}, {1, 1, 60, 0, 0, 0, 0, 0, 0, 1, 0}, {1, 0, 45, 0, 0, 0, 0, 0, 0, 1, 0},
      {2, 1, 39, 0, 0, 0, 0, 0, 0, 1, 1}, {3, 3, 10, 0, 0, 0, 0, 0, 0, 1, 1}, {4, 1, 9, 0, 0, 0, 0, 0, 0, 1, 1},
      {4, 1, 2, 0, 0, 0, 0, 0, 0, 1, 0}, {5, 1, 0, 0, 0, 0, 0, 0, 0, 1, 1}, {5, 5, 0, 0, 0, 0, 0, 0, 0, 1, 0},
      // Weather.
      {6, 0, 0, 0.8f, 0, 0.7f, 0.5f, 0, 0, 1, 1}, {6, 0, 0, 0.8f, 0, 0.7f, 0.9f, 0, 0, 1, 0},
      {7, 0, 0, 0.7f, 0, 0.5f, 0.5f, 0, 0, 1, 1}, {7, 0, 0, 0.8f, 0, 0.5f, 0.5f, 0, 0, 1, 0},
      {8, 0, 0, 0.4f, 0, 0.3f, 0, 0, 0, 1, 1}, {8, 0, 0, 0.5f, 0, 0.3f, 0, 0, 0, 1, 0},
      {9, 0, 0, 0.2f, 0, 0.5f, 0.95f, 0, 0, 1, 1}, {9, 0, 0, 0.2f, 0, 0.5f, 0.5f, 0, 0, 1, 0},
      // Wind: strength bands by head, side and tail directions.
      {10, 0, 0, 0, 0, 0.5f, 0.05f, 0, 0, 1, 1}, {10, 0, 0, 0, 0, 0.1f, 0.05f, 0, 0, 1, 0},
      {11, 0, 0, 0, 0, 0.6f, 0.9f, 0, 0, 1, 1}, {11, 0, 0, 0, 0, 0.5f, 0.9f, 0, 0, 1, 0},
      {12, 0, 0, 0, 0, 0.3f, 0.25f, 0, 0, 1, 1}, {12, 0, 0, 0, 0, 0.3f, 0.7f, 0, 0, 1, 1},
      {12, 0, 0, 0, 0, 0.3f, 0.5f, 0, 0, 1, 0}, {13, 0, 0, 0, 0, 0.9f, 0.3f, 0, 0, 1, 1},
      {14, 0, 0, 0, 0, 0.3f, 0.5f, 0, 0, 1, 1}, {15, 0, 0, 0, 0, 0.8f, 0.5f, 0, 0, 1, 1},
      {15, 0, 0, 0, 0, 0.8f, 0.3f, 0, 0, 1, 0},
      // Rain or snow by temperature and season.
      {16, 0, 0, 0.7f, 0.6f, 0, 0, 0, 0, 1, 1}, {16, 0, 0, 0.7f, 0.2f, 0, 0, 1, 0, 1, 1},
      {16, 0, 0, 0.7f, 0.2f, 0, 0, 0, 0, 1, 0}, {17, 0, 0, 0.9f, 0.6f, 0, 0, 0, 0, 1, 1},
      {18, 0, 0, 0.7f, 0.5f, 0, 0, 0, 0, 1, 1}, {18, 0, 0, 0.7f, 0.5f, 0, 0, 1, 0, 1, 0},
      {19, 0, 0, 1.0f, 0.1f, 0, 0, 0, 0, 1, 1}, {20, 0, 0, 0.92f, 0, 0, 0, 0, 0, 1, 1},
      {20, 0, 0, 0.95f, 0, 0, 0, 0, 0, 1, 0}, {21, 0, 0, 0.95f, 0, 0, 0, 0, 0, 1, 1},
      // Passes; the first two not in team competitions.
      {24, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1}, {24, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0}, {25, 0, 0, 0, 0, 0, 0, 0, 0, 2, 1},
      {25, 0, 0, 0, 0, 0, 0, 0, 1, 2, 0}, {26, 0, 0, 0, 0, 0, 0, 0, 1, 3, 1}, {26, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0},
      {22, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0},
  };
  for (const Case& k : cases) {
    // Built anew for each row, so no value from the row before can make a condition hold.
    sCommentConditions v;
    v.setupType = k.type, v.a0 = k.a0, v.precipitation = k.p, v.temperature = k.t, v.windStrength = k.s;
    v.windDir = k.d, v.summer = k.summer, v.team = k.team, v.pass = k.pass;
    EXPECT_EQ(sCommentCondition(k.c, v), k.holds) << "condition " << k.c << " a0 " << k.a0 << " p " << k.p
                                                   << " s " << k.s << " d " << k.d;
  }
}

// The conversion turns radians into a fraction of a full turn and moves the zero to a quarter
// turn: three quarters of a turn minus one quarter gives 0.5.
TEST(CommentRules, WindTurnsStartAtAQuarterTurnAndWrap) {
  EXPECT_NEAR(sCommentWindTurns(3.14159265f / 2), 0, 1e-5);
  EXPECT_NEAR(sCommentWindTurns(3.14159265f * 1.5f), 0.5f, 1e-5);
  // An angle of 0 lies a quarter turn before the start, at -0.25, and has to wrap to 0.75 to stay
  // within 0 to 1.
  EXPECT_NEAR(sCommentWindTurns(0), 0.75f, 1e-5);
}

// The variant picks the row within a category from the values of the jump. A result of -1 means
// that no variant fits, as for category 26 between its bands: dp = 5 gives 0, 10 and 40 give -1,
// 50 gives 2 and 71 gives 3. Category 37 answers a default jump with -2, a value distinct from -1.
TEST(CommentRules, VariantsFollowTheJumpValues) {
  struct Case {
    sInt category;
    sCommentJump v;
    sInt variant;
  };
  // Starts from a default jump and lets the lambda change it, so a row names only the values that
  // matter and depends on the defaults of sCommentJump for the rest. A changed default can
  // therefore shift many rows.
  auto J = [](auto f) {
    sCommentJump v;
    f(v);
    return v;
  };
  const Case cases[] = {
      {12, J([](sCommentJump&) {}), -1},
      {12, J([](sCommentJump& v) { v.tr = 10; }), 0},
      {10, J([](sCommentJump& v) { v.tr = -9; }), 1},
      {14, J([](sCommentJump& v) { v.tr = -10; }), 2},
      {19, J([](sCommentJump& v) { v.nc = 1, v.q = 0.75f, v.a52 = 0.5f; }), 0},
      {19, J([](sCommentJump& v) { v.q = 0.7f; }), 1},
      {19, J([](sCommentJump& v) { v.nc = 1, v.q = 0.8f, v.a52 = 0.7f; }), 2},
      {19, J([](sCommentJump& v) { v.nc = 1, v.j = 1, v.q = 0.9f, v.e = 0.1f, v.e2 = 0.05f, v.a52 = 0.9f; }), 3},
      {19, J([](sCommentJump& v) { v.q = 0.9f, v.a52 = 0.9f; }), -1},
      {20, J([](sCommentJump& v) { v.j = 1, v.e = 0.6f; }), 4},
      {20, J([](sCommentJump& v) { v.j = 1, v.e = 0.1f, v.e2 = 0.2f; }), 0},
      {20, J([](sCommentJump& v) { v.j = 1, v.q = 0.75f, v.e = 0.2f; }), 1},
      {20, J([](sCommentJump& v) { v.j = 1, v.q = 0.9f, v.e = 0.05f, v.e2 = 0.01f; }), 2},
      {20, J([](sCommentJump& v) { v.e = 0.1f; }), 3},
      {20, J([](sCommentJump& v) { v.e = 0.6f; }), 5},
      {20, J([](sCommentJump& v) { v.e = 0.3f; }), -1},
      {21, J([](sCommentJump& v) { v.e = 0.6f, v.e2 = 0.4f; }), 0},
      {21, J([](sCommentJump& v) { v.e = 0.3f, v.e2 = 0.3f; }), 1},
      {21, J([](sCommentJump& v) { v.e = 0.4f, v.e2 = 0.1f; }), 2},
      {21, J([](sCommentJump& v) { v.q = 0.9f, v.e = 0.4f, v.e2 = 0.3f; }), 3},
      {21, J([](sCommentJump& v) { v.j = 1, v.q = 0.5f, v.e = 0.2f, v.e2 = 0.2f; }), 4},
      {22, J([](sCommentJump& v) { v.f = 0.65f, v.u = 0.3f; }), 1},
      {22, J([](sCommentJump& v) { v.f = 0.5f; }), 0},
      {22, J([](sCommentJump& v) { v.f = 0.9f, v.w = 0.5f; }), 3},
      {22, J([](sCommentJump& v) { v.f = 0.9f, v.j = 1, v.q = 0.9f, v.e = 0.1f; }), 4},
      {23, J([](sCommentJump& v) { v.j = 1, v.q = 0.9f, v.e = 0.1f, v.e2 = 0.05f, v.u = 0.2f; }), 0},
      {23, J([](sCommentJump& v) { v.j = 1, v.q = 0.9f, v.e = 0.1f, v.e2 = 0.05f, v.f = 0.6f; }), 1},
      {23, J([](sCommentJump& v) { v.j = 1, v.q = 0.9f, v.e = 0.1f, v.e2 = 0.05f, v.f = 0.9f; }), -1},
      {23, J([](sCommentJump& v) { v.j = 1, v.q = 0.9f, v.e = 0, v.e2 = 0, v.f = 0.9f; }), -1},
      {23, J([](sCommentJump& v) { v.f = 0.9f; }), 3},
      {24, J([](sCommentJump& v) { v.w = 2.5f; }), 0},
      {24, J([](sCommentJump& v) { v.w = 1, v.sp = 55; }), 1},
      {24, J([](sCommentJump& v) { v.w = 0.1f, v.sp = 55; }), 2},
      {24, J([](sCommentJump& v) { v.w = 0.1f, v.sp = 55, v.j = 1, v.q = 0.9f, v.f = 0.8f; }), 3},
      {25, J([](sCommentJump& v) { v.w = 2, v.j = 1, v.q = 0.9f, v.f = 0.8f; }), 3},
      {25, J([](sCommentJump& v) { v.w = 2, v.m = 700, v.b1 = 0.5f; }), 1},
      {25, J([](sCommentJump& v) { v.w = 2, v.b1 = 0.5f; }), 2},
      {25, J([](sCommentJump& v) { v.w = 2, v.b2 = 0.5f; }), 0},
      {25, J([](sCommentJump& v) { v.w = 0.5f, v.q = 0.9f, v.f = 0.5f; }), 4},
      {26, J([](sCommentJump& v) { v.dp = 5; }), 0},
      {26, J([](sCommentJump& v) { v.dp = 10; }), -1},
      {26, J([](sCommentJump& v) { v.dp = 40; }), -1},
      {26, J([](sCommentJump& v) { v.dp = 50; }), 2},
      {26, J([](sCommentJump& v) { v.dp = 71; }), 3},
      {27, J([](sCommentJump& v) { v.xd = 21, v.sp = 40; }), 0},
      {27, J([](sCommentJump& v) { v.xd = 20, v.sp = 55; }), 1},
      {27, J([](sCommentJump& v) { v.xd = 0, v.sp = 58; }), 2},
      {28, J([](sCommentJump& v) { v.sp = 45; }), -1},
      {28, J([](sCommentJump& v) { v.sp = 50; }), 1},
      {28, J([](sCommentJump& v) { v.sp = 60; }), 2},
      {29, J([](sCommentJump& v) { v.xs = 11, v.dp = 20; }), 0},
      {29, J([](sCommentJump& v) { v.xs = 0, v.dp = 71; }), 2},
      {30, J([](sCommentJump& v) { v.tp = 70, v.av = 5; }), 0},
      {30, J([](sCommentJump& v) { v.tp = 120, v.sp = 56; }), 3},
      {30, J([](sCommentJump& v) { v.tp = 80, v.av = 9; }), -1},
      {31, J([](sCommentJump& v) { v.xt = 16, v.sp = 50, v.av = 3; }), 0},
      {31, J([](sCommentJump& v) { v.xt = 16, v.sp = 56; }), -1},
      {31, J([](sCommentJump& v) { v.xt = -5; }), 2},
      {32, J([](sCommentJump& v) { v.xt = 11; }), -1},
      {32, J([](sCommentJump& v) { v.q = 0.9f, v.j = 1, v.sp = 56, v.w = 2; }), 4},
      {32, J([](sCommentJump& v) { v.q = 0.9f, v.j = 1, v.sp = 56, v.m = 501; }), 3},
      {33, J([](sCommentJump& v) { v.xt = 10; }), -1},
      {33, J([](sCommentJump& v) { v.xt = 11, v.q = 0.9f, v.e = 0.5f, v.j = 1; }), 1},
      {34, J([](sCommentJump& v) { v.t3 = -8, v.av = 3, v.sp = 50; }), 0},
      {34, J([](sCommentJump& v) { v.t3 = -8, v.av = 3, v.sp = 56; }), -1},
      {34, J([](sCommentJump& v) { v.t3 = 8; }), 2},
      {35, J([](sCommentJump& v) { v.crash = 0; }), 2},
      {35, J([](sCommentJump& v) { v.crash = 2; }), 0},
      {35, J([](sCommentJump& v) { v.crash = 3; }), 3},
      {37, J([](sCommentJump&) {}), -2},
  };
  for (const Case& k : cases) EXPECT_EQ(sCommentVariant(k.category, k.v), k.variant) << "category " << k.category;
  // The table covers the crash values 0, 2 and 3, and the scripted jump further down uses 1. The
  // value 4 is outside the known kinds and must end the program with a message instead of picking
  // a line.
  sCommentJump crash;
  crash.crash = 4;
  EXPECT_DEATH(sCommentVariant(35, crash), "coms: unknown crash kind!");
}

// The host has no files at all here: loading the table fills rows and weights whatever the probe
// finds.
TEST(CommentRules, EveryCategoryOfAnEventGroupHasAWeight) {
  sCommentBank bank;
  FakeHost host;
  sCommentator com(&host, &bank);
  com.LoadCommentTable(1);
  // Group 0 holds the intro lines and is left out; the weights are checked for the event groups 1
  // to 7 only.
  for (const sCommentRow& r : bank.rows)
    if (r.group >= 1 && r.group <= 7) {
      EXPECT_GT(bank.weights[r.category], 0) << r.prefix;
    }
  // Two exact weights, so that a shifted weight table is noticed even when all its entries remain
  // above zero.
  EXPECT_EQ(bank.weights[35], 15);
  EXPECT_EQ(bank.weights[6], 2);
}

// Rows share one pool, and each row's part begins where the part before it ends. With three files
// in row 186 and one in each other row, row 186 starts at 186 and row 187 at 189, two further than
// its index.
TEST_F(Commentator, TheProbeCountsFilesAndGivesEachRowItsPoolPart) {
  host.AllRows("19_02_", 3);
  // Language 0 reads the "de" names, while the other tests mostly use the fixture's 1 for "en".
  host.language = 0;
  Start();
  EXPECT_EQ(bank.rowCount, sCOMMENT_ROWS);
  for (sInt i = 0; i < sCOMMENT_ROWS; i++) {
    EXPECT_EQ(bank.rows[i].index, i);
    EXPECT_EQ(bank.rows[i].count, i == 186 ? 3 : 1) << i;
    EXPECT_EQ(bank.rows[i].poolOffset, i <= 186 ? i : i + 2) << i;
  }
  // The three pool entries of row 186 hold file indices counted from 0, though the file names
  // count from 1. Their order is random, so they are compared as a set.
  std::set<sInt> order(bank.pool + 186, bank.pool + 189);
  EXPECT_EQ(order, (std::set<sInt>{0, 1, 2}));
}

TEST_F(Commentator, ARowPlaysEachFileOncePerRoundAndReshuffles) {
  host.AllRows("19_02_", 3);
  Start();
  // Take-off comment: category 19, variant 1 is row 186 ("19_02_").
  host.jump.q = 0.5f;
  std::vector<std::string> names;
  // Collects the play orders of the rounds; equal orders fall together, so its size is the number
  // of different ones.
  std::set<std::vector<std::string>> rounds;
  for (sInt round = 0; round < 4; round++) {
    std::set<std::string> seen;
    std::vector<std::string> order;
    for (sInt i = 0; i < 3; i++) {
      // Repeated before each line so that group 2 settles on category 19 each time and the three
      // plays all draw from the same row.
      Favour(19);
      com.PrepareCommentGroup(2);
      com.Comment(2, 0);
      seen.insert(Played());
      order.push_back(Played());
    }
    // Three plays that yield three different names leave no room for a repeat within the round.
    EXPECT_EQ(seen, (std::set<std::string>{"sound/voice/en/19_02_01.ogg", "sound/voice/en/19_02_02.ogg",
                                           "sound/voice/en/19_02_03.ogg"}));
    rounds.insert(order);
  }
  // One differing round out of four is enough. Three files have six orders, so with an even
  // shuffle all four rounds would agree only once in 216 seeds, and the seed is fixed.
  EXPECT_GT(rounds.size(), 1u) << "the order is reshuffled after each round";
}

// Runs one jump through groups 1 to 7 with conditions and jump values set once at the start. Each
// step checks the category chosen by PrepareCommentGroup first and then the file played by
// Comment, so a failure shows which half went wrong.
TEST_F(Commentator, ScriptedJumpPlaysTheChosenLines) {
  host.AllRows();
  host.hill = 41;
  host.nation = 5;
  Start();
  struct Step {
    sInt group, category;
    std::string name;
  };
  // One jump feeds several steps: j with e = 0.6 selects variant 4 of category 20, w = 2.6 variant
  // 0 of category 24, and crash the line of category 35.
  host.jump.j = 1, host.jump.e = 0.6f, host.jump.w = 2.6f, host.jump.crash = 1, host.jump.sp = 40;
  // Above zero enough to count as a rising trend, which together with a0 = 45 in setup type 1
  // leads to "18_01_".
  host.jump.tr = 12;
  host.conditions.a0 = 45, host.conditions.pass = 2, host.conditions.setupType = 1;
  const Step steps[] = {
      {1, 36, "15_00_"},  // the hill's line; hill 41 is the pointer row itself
      {1, 38, "17_05_"},  // the jumper's nation
      {1, 10, "18_01_"},  // ranked 40..59 with a rising trend
      {2, 20, "20_08_"},  // jumped late
      {3, 24, "21_01_"},  // a bad landing
      {4, 28, "24_01_"},  // poor style
      {5, 35, "22_02_"},  // a fall
      {6, 85, "30_01_"},
      {7, 86, "31_02_"},  // second pass
  };
  for (const Step& s : steps) {
    Favour(s.category);
    com.PrepareCommentGroup(s.group);
    EXPECT_EQ(com.groups[s.group].category, s.category) << s.name;
    // The second argument lets a line play over a busy stream and is set for the fall only. The
    // stream is idle here, so the other steps play without it.
    com.Comment(s.group, s.group == 5);
    EXPECT_EQ(Played(), "sound/voice/en/" + s.name + "01.ogg");
  }
  // Exactly one line per step: an additional line played before the expected one would escape the
  // check on the last name.
  EXPECT_EQ(host.played.size(), std::size(steps));
  com.FreeCommentSamples();
  com.FreeCommentGroup(7);
  // Group 1 was prepared three times, so this also requires that the lines it held earlier were
  // freed and not just overwritten. Group 7 gets a call of its own above.
  EXPECT_EQ(host.loaded, 0);
}

TEST_F(Commentator, WeatherRowsNeedTheirWeatherAndABusyStreamWaits) {
  host.AllRows();
  host.language = 0;
  Start();
  host.conditions.precipitation = 0.95f;
  host.conditions.temperature = 0.2f;
  Favour(17);
  com.PrepareCommentGroup(1);
  // Stops here if no line was prepared, since the silence checked next would then prove nothing
  // about the busy stream.
  ASSERT_EQ(com.groups[1].count, 1);
  host.playing = 1;
  com.Comment(1, 0);
  EXPECT_TRUE(host.played.empty());
  // The refused call must leave the prepared line in place: it plays now without another
  // PrepareCommentGroup.
  com.Comment(1, 1);
  EXPECT_EQ(Played(), "sound/voice/de/11_02_01.ogg");
  // Nothing holds in group 7 in a third pass of a team... except pass 3 itself; pass 4 has no line.
  host.conditions.pass = 4;
  // Finding no line is not fatal at this point; the group just stays empty, and the message comes
  // from Comment.
  com.PrepareCommentGroup(7);
  // Created before the call whose message it has to catch.
  lark_test::LogCapture log;
  com.Comment(7, 1);
  EXPECT_TRUE(log.Contains("no sample loaded! group:7\n")) << log.Text();
}

// Hill n has the line numbered n + 1, so hill 3 gives "05_04_", while hill 41 gives "05_00_".
// Which cup line is used depends on the kind and on whether the event is the first, a middle or
// the last one.
TEST_F(Commentator, IntroQueuesHillCupAndClosingLines) {
  host.AllRows();
  struct Case {
    sInt type, hill;
    sBool cup;
    // Events count from 0: with three events, 0 is the first, 1 the middle and 2 the last.
    sInt kind, event, events;
    std::string hillLine, cupLine;
  };
  const Case cases[] = {
      {0, 41, 1, 0, 0, 3, "05_00_", ""},        // single jump: no cup line
      {1, 0, 1, 0, 0, 3, "05_01_", "06_01_"},   // first event of kind 0
      {1, 3, 1, 2, 1, 3, "05_04_", "06_08_"},   // middle event of kind 2
      {1, 3, 1, 8, 2, 3, "05_04_", "08_03_"},   // last event of kind 8
      {1, 3, 1, 11, 1, 3, "05_04_", ""},        // kind 11 has no middle line
      {1, 3, 1, 14, 0, 3, "05_04_", "08_04_"},
      {1, 3, 0, 0, 0, 3, "05_04_", ""},         // no cup
  };
  for (const Case& k : cases) {
    host.type = k.type, host.hill = k.hill, host.cup = k.cup;
    host.cupKind = k.kind, host.cupEvent = k.event, host.cupEvents = k.events;
    // Called repeatedly on the same commentator, so each call has to replace the lines of the case
    // before; leftovers would break the totals below.
    com.PrepareIntro();
    std::vector<std::string> lines;
    for (sInt i = 0; i < com.groups[0].count; i++) lines.push_back(com.groups[0].lines[i].name);
    // The slash ties the prefix to the start of the file name, so digits further along in a name
    // cannot match.
    auto has = [&](const std::string& p) {
      for (const std::string& l : lines)
        if (l.find("/" + p) != std::string::npos) return true;
      return false;
    };
    EXPECT_TRUE(has(k.hillLine)) << k.hillLine;
    // An empty prefix would match every path through its slash. That no cup line was queued is
    // proved by the expected total instead.
    if (!k.cupLine.empty()) {
      EXPECT_TRUE(has(k.cupLine)) << k.cupLine;
    }
    EXPECT_TRUE(has("03_01_") && has("04_01_"));
    EXPECT_FALSE(has("02_01_"));
    EXPECT_EQ(com.introTotal, (sInt)lines.size());
    // The fixed three are the hill's line, "03_01_" and "04_01_". The lines "01_01_" and "14_01_"
    // are there only in some draws and so are counted when found: a cup case with both has 3 + 1 +
    // 1 + 1 = 6 lines.
    const sInt expected = 3 + (k.cupLine.empty() ? 0 : 1) + (has("01_01_") ? 1 : 0) + (has("14_01_") ? 1 : 0);
    EXPECT_EQ(com.introTotal, expected) << k.hillLine << k.cupLine;
  }
}

TEST_F(Commentator, IntroPlaysLineByLineAndLaterPassesDropTheLast) {
  host.AllRows();
  Start();
  // Find a draw with the drop-last-intro flag.
  for (sU32 seed = 1; !com.dropLastIntro; seed++) {
    // Seeds are tried in order from 1, so the same draw is found in each run.
    sSetRandomSeed(seed);
    com.PrepareIntro();
  }
  const sInt total = com.introTotal;
  // The three fixed lines plus the closing "14_01_" make at least four; no cup is set in this
  // test.
  ASSERT_GE(total, 4);
  EXPECT_NE(std::string(com.groups[0].lines[total - 1].name).find("14_01_"), std::string::npos);
  host.playing = 1;
  // A busy stream must not use up a line: the position stays, and the full total still plays once
  // the stream is idle.
  com.PlayIntroComment();
  EXPECT_TRUE(host.played.empty());
  host.playing = 0;
  // One call plays at most one line. Ten calls are more than the intro has lines, so the surplus
  // ones must do nothing.
  for (sInt i = 0; i < 10; i++) com.PlayIntroComment();
  EXPECT_EQ((sInt)host.played.size(), total);
  host.pass = 2;
  // Rewinds to the first line without a new PrepareIntro, so the same loaded lines play again and
  // only the changed pass can account for the missing last one.
  com.introPos = 0;
  host.played.clear();
  for (sInt i = 0; i < 10; i++) com.PlayIntroComment();
  EXPECT_EQ((sInt)host.played.size(), total - 1);
  com.Release();
  EXPECT_EQ(host.loaded, 0);
}

TEST_F(Commentator, SwitchedOffOrTrainingSaysNothingButStillProbes) {
  host.AllRows();
  // Mode 0 is switched off without training, mode 1 is switched on with training, so each of the
  // two silences the commentator by itself.
  for (sInt mode = 0; mode < 2; mode++) {
    // A new bank and commentator for each mode, so the counts checked below come from this mode's
    // own probe.
    sCommentBank b;
    host.on = mode != 0;
    host.training = mode == 1;
    sCommentator c(&host, &b);
    c.LoadCommentTable(1);
    EXPECT_EQ(b.rowCount, sCOMMENT_ROWS);
    EXPECT_EQ(b.rows[0].count, 1);
    c.ResetCommentTimers();
    c.PrepareIntro();
    // The 1 would play over a busy stream, yet it must not get past the switch or training.
    for (sInt g = 1; g <= 7; g++) c.PrepareCommentGroup(g), c.Comment(g, 1);
    c.PlayIntroComment();
    // No buffer is held either: the lines are already dropped when they are prepared, not just
    // when they would play.
    EXPECT_EQ(host.loaded, 0);
    EXPECT_TRUE(host.played.empty());
  }
}

TEST_F(Commentator, MissingFilesAndTooManyIntroLinesAreFatal) {
  host.AllRows();
  host.files.erase("sound/voice/en/03_01_01.ogg");
  // The probe accepts the missing file and only counts it; the program ends later, when the intro
  // needs the line.
  Start();
  // The death check runs the call in a child process, so this commentator remains usable for the
  // cases below.
  EXPECT_DEATH(com.PrepareIntro(), "cs-sample -sound/voice/en/03_01_01.ogg- not found !");
  // Puts the erased file back; names already in the set stay as they are.
  host.AllRows();
  host.unloadable.insert("sound/voice/en/04_01_01.ogg");
  // Probes again, because the bank still holds the count taken while "03_01_01.ogg" was missing.
  Start();
  EXPECT_DEATH(com.PrepareIntro(), "cs-sample -sound/voice/en/04_01_01.ogg- not found !");
  // Without this the unloadable file could end the program first, with the wrong message.
  host.unloadable.clear();
  // A table with eight closing intro rows.
  for (sInt i = 3; i < 11; i++) bank.rows[i].group = 0, bank.rows[i].category = 2;
  EXPECT_DEATH(com.PrepareIntro(), "too much intro coms!");
}

}  // namespace
