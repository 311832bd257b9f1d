// The session's state machine (module order, no-op, one follow-up, restore, the set-up's reset) and the start
// list (knock-out order, pass sizes, pre-qualification, team order, the cup's rating of the day).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/_file.hpp"
#include "game/game.hpp"
#include "game/ligasys.hpp"
#include "game/loadsave.hpp"
#include "game/main.hpp"
#include "game/skijumper.hpp"
#include "tests/support/log_capture.hpp"

namespace {

// Runs a real sGame against four recording modules and checks which calls reach them, in what
// order, and what the session leaves in its own fields and in the jumpers. The recorders write
// into this one list, so calls to different modules compare as a single sequence; the fixture
// empties it before each test, and a test empties it again before the part it examines. Session
// wires modules, set-up and a full start list together, and Enter pushes a state through request
// and execution in one go. The later tests mostly bypass the state machine and call the start
// order, sorting and rating functions directly on the jumpers.
std::vector<std::string> gCalls;

// Deriving from the module interface passed as Base lets one ChangeState override serve all four
// modules.
template <class Base>
struct Recorder : Base {
  std::string name;
  sGame* game = nullptr;
  // -1 equals none of the states entered here, so a recorder asks for nothing until a test sets
  // followUpOn.
  sInt followUpOn = -1, followUp = 0;  // asks for a follow-up state when entering followUpOn
  explicit Recorder(std::string n) : name(std::move(n)) {}
  void ChangeState(sInt s) override {
    gCalls.push_back(name + " " + std::to_string(s));
    // Writes into the session while it is still running the change. The game pointer is followed
    // only on a match, so it has to be set by then.
    if (s == followUpOn) game->followUpState = followUp;
  }
};

struct Effect : Recorder<sGameEffect> {
  using Recorder::Recorder;
  // Recorded without a name or state number, so tests expect the bare word after the module calls.
  void RestorePhysicState() override { gCalls.push_back("restore"); }
};

struct Cockpit : Recorder<sGameCockpit> {
  using Recorder::Recorder;
  void OpenMenu(sInt page) override { gCalls.push_back("menu " + std::to_string(page)); }
};

struct Physic : Recorder<sGamePhysic> {
  using Recorder::Recorder;
  // What the session receives from Result(); a test fills it in before entering the landing or
  // fall state.
  sPhysicResult result;
  sF32 GroundHeight(const sVec3&, sBool) override { return 0.0f; }
  sPhysicResult Result() const override { return result; }
  sVec3 JumperPos() const override { return {0, 0, 0}; }
  sMatrix3 JumperRot() const override { return {}; }
};

struct Session : ::testing::Test {
  static void SetUpTestSuite() { ASSERT_TRUE(sOpenPakFile((lark_test::DataSetDir() + "/packfile.pak").c_str())); }
  Recorder<sGameCamera> camera{"camera"};
  Physic physic{"physic"};
  Effect effect{"effect"};
  Cockpit cockpit{"cockpit"};
  sGame game;
  sLevelData level;
  sCompetitionSetup setup;
  sJumperCareer career;
  // One contiguous array, which IndexOf relies on to turn a starter pointer back into its number.
  sJumper jumpers[sSTARTER_COUNT];

  void SetUp() override {
    gCalls.clear();
    camera.game = physic.game = effect.game = cockpit.game = &game;
    game.camera = &camera;
    game.physic = &physic;
    game.effect = &effect;
    game.cockpit = &cockpit;
    game.setup = &setup;
    game.level = &level;
    for (sInt i = 0; i < sSTARTER_COUNT; i++) {
      jumpers[i].Clear();
      jumpers[i].Career = &career;
      // Place 20 keeps every jumper outside the pre-qualified group; tests that need one inside
      // lower the value, for instance to 3.
      jumpers[i].SetInt(ATTR_RANKING_POS, 20);
      jumpers[i].SetInt(ATTR_ID, 1000 + i);
      setup.starters[i] = &jumpers[i];
    }
    game.currentJumper = &jumpers[0];
  }
  void TearDown() override {
    // The modules and the level are members of the fixture, not heap objects, so the session must
    // not still hold them when it is destroyed.
    game.camera = nullptr, game.physic = nullptr, game.effect = nullptr, game.cockpit = nullptr;
    game.level = nullptr;
  }
  // SetState only places the request and RunStateChange carries it out; the tests that use this
  // helper see both as one step.
  void Enter(sInt s, sU8 restore = 0) {
    game.SetState(s, restore);
    game.RunStateChange();
  }
  // The expected record of one complete state change. The effects come before the cockpit here, so
  // a changed module order shows up as a different sequence.
  std::vector<std::string> Modules(sInt s) {
    const std::string n = std::to_string(s);
    return {"camera " + n, "physic " + n, "effect " + n, "cockpit " + n};
  }
  // Valid only for pointers into the jumpers array, which holds for every starter the fixture sets
  // up.
  sInt IndexOf(const sJumper* j) const { return sInt(j - jumpers); }
};

using Strings = std::vector<std::string>;
Strings Join(Strings a, const Strings& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The rows build on each other: each starts in the state the row before it left, so reordering
// them changes what counts as "the same state".
TEST_F(Session, EveryChangeRunsTheModulesInOrderOnceAndTheSameStateIsANoOp) {
  struct Step {
    const char* what;
    sInt state;
    sU8 restore;
    bool retrigger;
    bool entered;
  } steps[] = {
      {"first change", STATE_ONBAR, 0, false, true},
      {"same state again", STATE_ONBAR, 0, false, false},
      {"same state with restore", STATE_ONBAR, 1, false, true},
      {"same state retriggered", STATE_ONBAR, 0, true, true},
      {"another state", STATE_FLIGHT, 0, false, true},
  };
  for (const Step& st : steps) {
    gCalls.clear();
    // Has to come before the request: it makes the next SetState count as a change although the
    // state is equal.
    if (st.retrigger) game.RetriggerState();
    Enter(st.state, st.restore);
    // Stays empty for the no-op row, so that row also proves that no module was called.
    Strings want;
    if (st.entered) want = Modules(st.state);
    // The restore copy comes after every module and the session's own work.
    if (st.restore) want.push_back("restore");
    EXPECT_EQ(gCalls, want) << st.what;
    EXPECT_EQ(game.state, st.state) << st.what;
    // Once a change has run, previousState has caught up with state; a difference between the two
    // would mean a change still waiting.
    EXPECT_EQ(game.previousState, st.state) << st.what;
    EXPECT_EQ(game.restoreFlag, 0) << st.what;
  }
}

// The camera asks for flight while the in-run is entered, and the physics asks for landing while
// that flight is entered. The first request is served within the same run, the second is not.
TEST_F(Session, AFollowUpRunsOnceAndOneAskedForDuringItIsDropped) {
  Enter(STATE_ONBAR);
  camera.followUpOn = STATE_INRUN, camera.followUp = STATE_FLIGHT;
  physic.followUpOn = STATE_FLIGHT, physic.followUp = STATE_LANDING;
  gCalls.clear();
  Enter(STATE_INRUN);
  EXPECT_EQ(gCalls, Join(Modules(STATE_INRUN), Modules(STATE_FLIGHT)));
  EXPECT_EQ(game.state, STATE_FLIGHT);
  EXPECT_EQ(game.followUpState, STATE_LANDING);  // left over, cleared by the next run
  gCalls.clear();
  // No new state is requested, so this run calls no module and merely clears the leftover landing
  // request.
  game.RunStateChange();
  EXPECT_TRUE(gCalls.empty());
  EXPECT_EQ(game.followUpState, 0);
}

// EXPECT_EXIT runs the statement in a child process, so the exit does not end the test program.
TEST_F(Session, AnUnknownStateIsFatal) {
  EXPECT_EXIT(Enter(15), ::testing::ExitedWithCode(1), "Game: unknown game state !");
}

// The result is copied into the jumper's round on landing or fall, and the records are compared on
// the outrun. For example, 125 m with 120 points beats the 120 m record but not the 130 points,
// while a fall at 200 m with 200 points beats neither.
TEST_F(Session, ResultRecordsAndTheHelicopterOnLandingAndOutrun) {
  jumpers[0].SetByte(ATTR_CAREER, 1);
  setup.distanceRecord.distance = 120.0f;
  setup.pointsRecord.total = 130.0f;
  struct Case {
    sF32 distance, total;
    sU8 fall;
    sU8 newDistance, newPoints;
  } cases[] = {{125, 120, 0, 1, 0}, {110, 140, 0, 0, 1}, {150, 160, 0, 1, 1}, {200, 200, 1, 0, 0}};
  for (const Case& c : cases) {
    // Restored for every case, because a new record replaces the old one: the 125 m of the first
    // row would otherwise raise the mark for the 150 m row.
    setup.distanceRecord = {120.0f, 0, 0, 0, 0};
    setup.pointsRecord = {0, 0, 0, 0, 130.0f};
    // The first value ends up as the round's distance and the last as its total, as the checks
    // below read them.
    physic.result.values = {c.distance, 90.0f, 60.0f, 55.0f, c.total};
    physic.result.fall = c.fall;
    // Selects Rounds[1] as the place where the result is stored.
    game.pass = 1;
    game.ClearJumpFlags();
    Enter(STATE_FLIGHT);
    Enter(c.fall ? STATE_FALL : STATE_LANDING);
    EXPECT_EQ(jumpers[0].Rounds[1].Distance, c.distance);
    EXPECT_EQ(jumpers[0].Rounds[1].Total, c.total);
    EXPECT_EQ(jumpers[0].Rounds[1].NoRecord, c.fall);
    Enter(STATE_OUTRUN);
    EXPECT_EQ(game.newDistanceRecord, c.newDistance) << c.distance;
    EXPECT_EQ(game.newPointsRecord, c.newPoints) << c.distance;
    EXPECT_EQ(setup.distanceRecord.distance, c.newDistance ? c.distance : 120.0f);
    EXPECT_EQ(setup.pointsRecord.total, c.newPoints ? c.total : 130.0f);
  }
  // The helicopter starts only on hills that have one, at about every second outrun.
  sInt started = 0;
  for (sInt hill : {0, 1}) {
    game.hillHasHelicopter = sU8(hill);
    for (sInt i = 0; i < 40; i++) {
      // Cleared by hand, otherwise a helicopter started on an earlier outrun would be counted
      // again.
      game.helicopterActive = 0;
      // Leaving the outrun in between matters: entering it twice in a row would be a no-op and
      // draw nothing.
      Enter(STATE_FLIGHT);
      Enter(STATE_OUTRUN);
      started += game.helicopterActive;
      if (!hill) {
        EXPECT_EQ(game.helicopterActive, 0);
      }
      if (game.helicopterActive) {
        EXPECT_TRUE(game.helicopterKind >= 0 && game.helicopterKind <= 2);
      }
    }
  }
  // Forty outruns on the hill with a helicopter give about twenty starts, so these wide bounds
  // leave room for the random draws.
  EXPECT_GT(started, 5);
  EXPECT_LT(started, 35);
}

// In a competition, page 4 opens for a career jumper placed 5th but not 20th, and not in pass 1 or
// without the career flag. A team cup opens page 5 instead, and the shared purse flag adds page 3
// in front for a single jump or a league day.
TEST_F(Session, ReadyOpensTheMenuPagesOfTheSetUp) {
  struct Case {
    sInt type;
    sU8 page3, career, team;
    sInt ranking, pass;
    Strings menus;
  } cases[] = {
      {SETUP_COMPETITION, 0, 1, 0, 5, 0, {"menu 4"}},  {SETUP_COMPETITION, 0, 1, 0, 20, 0, {}},
      {SETUP_COMPETITION, 0, 1, 1, 20, 0, {"menu 5"}}, {SETUP_COMPETITION, 0, 1, 0, 5, 1, {}},
      {SETUP_COMPETITION, 0, 0, 0, 5, 0, {}},          {SETUP_SINGLE, 1, 1, 0, 5, 0, {"menu 3"}},
      {SETUP_LEAGUEDAY, 1, 1, 0, 5, 0, {"menu 3", "menu 4"}},
  };
  for (const Case& c : cases) {
    setup.type = c.type;
    // The column named page3 feeds this flag, which is what opens that page.
    setup.sharedPurse = c.page3;
    jumpers[0].SetByte(ATTR_CAREER, c.career);
    jumpers[0].SetInt(ATTR_RANKING_POS, c.ranking);
    game.teamCup = c.team;
    game.pass = c.pass;
    Enter(STATE_ONBAR);
    // Drops the calls made on the bar. Entering the bar first also makes READY a real change in
    // every row.
    gCalls.clear();
    Enter(STATE_READY);
    Strings menus;
    // The module calls land in the same list; rfind with position 0 keeps just the entries that
    // start with "menu".
    for (const std::string& s : gCalls)
      if (s.rfind("menu", 0) == 0) menus.push_back(s);
    EXPECT_EQ(menus, c.menus) << c.type << " " << int(c.page3) << int(c.career) << int(c.team) << c.ranking;
  }
}

// Every field gets a value the reset would not produce, so a value found afterwards was kept. Type
// 1, for instance, keeps the cup, drops the league and sets the count to 72, while types 4 and 7
// keep everything listed in the table.
TEST(CompetitionSetup, ResetClearsWhatTheTypeDoesNotUse) {
  sOptions options;
  sCUP cup{};
  sLEAGUE league{};
  struct Case {
    sInt type, count;
    bool cupKept, leagueKept, gateKept, b47Kept, b48Kept, b49Kept;
  } cases[] = {
      {0, 1, false, false, false, false, false, false}, {1, 72, true, false, false, false, false, false},
      {2, 72, false, true, false, true, false, false},  {3, 72, true, true, false, false, false, true},
      {4, 9, true, true, true, true, true, true},       {5, 1, false, false, true, false, false, false},
      {7, 9, true, true, true, true, true, true},
  };
  for (const Case& c : cases) {
    sCompetitionSetup s;
    // 9 differs from both 1 and 72, so a kept count cannot be mistaken for one the reset has set.
    s.jumperCount = 9;
    s.cup = &cup, s.league = &league, s.word4 = 2;
    s.startJump = s.brokenOff = s.sharedPurse = s.byte48 = s.byte49 = 1;
    s.landingGoal = s.fairLanding = s.goodTakeOff = s.perfectTakeOff = 1;
    s.quickStart = 1;
    s.Reset(c.type, &options);
    EXPECT_EQ(s.type, c.type);
    EXPECT_EQ(s.jumperCount, c.count) << c.type;
    EXPECT_EQ(s.cup != nullptr, c.cupKept) << c.type;
    EXPECT_EQ(s.league != nullptr, c.leagueKept) << c.type;
    EXPECT_EQ(s.word4 == 2, c.gateKept) << c.type;
    EXPECT_EQ(s.sharedPurse == 1, c.b47Kept) << c.type;
    EXPECT_EQ(s.byte48 == 1, c.b48Kept) << c.type;
    EXPECT_EQ(s.byte49 == 1, c.b49Kept) << c.type;
    // Common to every type: 44, 46 and 50-53 cleared, 45 kept, the options pointer set.
    EXPECT_EQ(s.startJump + s.brokenOff + s.landingGoal + s.fairLanding + s.goodTakeOff + s.perfectTakeOff, 0);
    EXPECT_EQ(s.quickStart, 1);
    EXPECT_EQ(s.options, &options);
  }
}

// ---- start list ----

TEST_F(Session, TheKnockOutPassStartsFromTheMiddlePairOutwards) {
  setup.type = SETUP_COMPETITION;
  game.knockOutCup = 1;
  game.pass = 1;
  game.jumpersLeft = 50;
  std::vector<sInt> order;
  for (sInt i = 0; i < 50; i++) {
    game.NEXTJUMPER();
    order.push_back(IndexOf(game.currentJumper));
    EXPECT_EQ(game.jumpersLeft, 49 - i);
  }
  std::vector<sInt> want;
  // k = 0 gives 25, 24 and k = 24 gives 49, 0: within a pair the lower-placed jumper starts first.
  for (sInt k = 0; k < 25; k++) want.push_back(25 + k), want.push_back(24 - k);
  EXPECT_EQ(order, want);
  EXPECT_EQ(game.followUpState, 0);
  // The fifty-first call finds nobody left, so it advances the pass and asks for the pass-end
  // state.
  game.NEXTJUMPER();
  EXPECT_EQ(game.pass, 2);
  EXPECT_EQ(game.followUpState, STATE_PASSEND);
}

TEST_F(Session, ACompetitionRuns72Then50Then30JumpsAndTheGatesChange) {
  setup.type = SETUP_COMPETITION;
  game.jumpersLeft = 72;
  game.startGate = 2;
  struct Pass {
    sInt jumps, gateAfter;
  } passes[] = {{72, 1}, {50, 2}, {30, 2}};
  for (sInt p = 0; p < 3; p++) {
    sInt jumps = 0;
    // No state change is run in this test, so the pass-end request of the pass before would stay
    // set and the loop would not start.
    game.followUpState = 0;
    while (game.followUpState == 0) {
      game.NEXTJUMPER();
      if (game.followUpState == 0) {
        jumps++;
        // jumpersLeft is already counted down here and doubles as the index: the first jump of
        // pass 0 is starters[71], the last starters[0].
        EXPECT_EQ(game.currentJumper, setup.starters[game.jumpersLeft]);
        // Each jumper gets points so that the sort after the pass has something to order.
        game.currentJumper->Rounds[p].Total = sF32(game.jumpersLeft % 7);
      }
    }
    EXPECT_EQ(jumps, passes[p].jumps) << p;
    EXPECT_EQ(game.pass, p + 1);
    EXPECT_EQ(game.startGate, passes[p].gateAfter) << p;
  }
  game.pass = 4;
  game.jumpersLeft = 0;
  EXPECT_EXIT(game.NEXTJUMPER(), ::testing::ExitedWithCode(1), "sGAME::NEXTJUMPER: unknown passnr!");
}

TEST_F(Session, SingleJumpsNeverEndTheirPassAndTrainingEndsAfterOne) {
  for (sInt type : {SETUP_SINGLE, SETUP_REPLAY}) {
    setup.type = type;
    game.pass = 0;
    for (sInt i = 0; i < 3; i++) game.NEXTJUMPER();
    EXPECT_EQ(game.pass, 0);
    EXPECT_EQ(game.followUpState, 0);
    EXPECT_EQ(game.currentJumper, &jumpers[0]);
  }
  setup.type = SETUP_TRAINING;
  // The main object is global, so the request is set to -1 first; FLOW_MENU afterwards can then
  // only come from these calls.
  sTheMain.flowRequest = -1;
  game.NEXTJUMPER();
  EXPECT_EQ(game.pass, 1);
  EXPECT_EQ(game.paused, 0);
  // The first call only raised the pass to 1; the second finds the single training jump done,
  // pauses the game and asks for the menu.
  game.NEXTJUMPER();
  EXPECT_EQ(game.paused, 1);
  EXPECT_EQ(sTheMain.flowRequest, FLOW_MENU);
  sTheMain.flowRequest = -1;
}

TEST_F(Session, TheSortOrdersByThePassKeyAndPassTwoCountsPassesOneAndTwo) {
  setup.type = SETUP_COMPETITION;
  // Pass 1 and pass 2 points cross, so only the sum gives the order; pass 0 is the reverse of it.
  for (sInt i = 0; i < 30; i++) {
    jumpers[i].Rounds[0].Total = sF32(i);
    // For odd i the two passes sum to 300 - i, for even i to 200 + i. Jumper 1 therefore leads
    // with 299 and jumper 0 closes the thirty with 200, although his pass 1 points are the
    // highest.
    jumpers[i].Rounds[1].Total = sF32(i % 2 ? 100 + i : 200 - i);
    jumpers[i].Rounds[2].Total = sF32(i % 2 ? 200 - 2 * i : 2 * i);
  }
  sJumper* list[sSTARTER_COUNT];
  for (sInt i = 0; i < sSTARTER_COUNT; i++) list[i] = &jumpers[i];
  game.SortStartList(list, 2, 1);
  for (sInt i = 1; i < 30; i++) {
    auto key = [](const sJumper* j) { return j->Rounds[1].Total + j->Rounds[2].Total; };
    EXPECT_GE(key(list[i - 1]), key(list[i])) << i;
  }
  // Every entry records its place.
  for (sInt i = 0; i < sSTARTER_COUNT; i++) EXPECT_EQ(list[i]->GetInt(ATTR_VALUE39), i);
  // A sort for display in a network competition leaves the list alone.
  setup.type = SETUP_NETWORK;
  // On points jumper 40 would now lead by far, so an unchanged first entry shows that no sort took
  // place.
  jumpers[40].Rounds[2].Total = 1000.0f;
  sJumper* before = list[0];
  game.SortStartList(list, 2, 1);
  EXPECT_EQ(list[0], before);
}

TEST_F(Session, KnockOutPairsSwapOnlyWhenTheLowerPlacedWins) {
  setup.type = SETUP_COMPETITION;
  game.knockOutCup = 1;
  // Equal points everywhere mean that only the pairs altered below can change places.
  for (sInt i = 0; i < 50; i++) jumpers[i].Rounds[1].Total = 50.0f;
  jumpers[30].Rounds[1].Total = 90.0f;  // beats jumper 19 of its pair
  jumpers[26].Rounds[1].Total = 50.0f;  // ties jumper 23: the higher-placed keeps its place
  jumpers[0].Rounds[1].Total = 10.0f;   // loses to 49
  // The duels are decided first, then winners (places 0 to 24) and losers (25 to 49) are each
  // ordered by points. That puts jumper 30 with 90 points on top and jumper 0 with 10 at the very
  // end.
  game.SortStartList(setup.starters, 1, 0);
  std::vector<sInt> winners, losers;
  for (sInt i = 0; i < 25; i++) winners.push_back(IndexOf(setup.starters[i]));
  for (sInt i = 25; i < 50; i++) losers.push_back(IndexOf(setup.starters[i]));
  auto has = [](const std::vector<sInt>& v, sInt x) { return std::find(v.begin(), v.end(), x) != v.end(); };
  EXPECT_EQ(winners[0], 30);  // the best winner first
  EXPECT_TRUE(has(losers, 19));
  EXPECT_TRUE(has(winners, 23));
  EXPECT_TRUE(has(losers, 26));
  EXPECT_TRUE(has(winners, 49));
  EXPECT_EQ(losers.back(), 0);  // the worst loser last
}

TEST_F(Session, PreQualifiedJumpersTakeTheLastQualifiersPlace) {
  setup.type = SETUP_COMPETITION;
  // Points fall with the index, so the list starts out sorted and any move comes from the
  // pre-qualification.
  for (sInt i = 0; i < sSTARTER_COUNT; i++) jumpers[i].Rounds[0].Total = sF32(200 - i);
  jumpers[60].SetInt(ATTR_RANKING_POS, 3);  // 61st, pre-qualified
  jumpers[49].SetInt(ATTR_RANKING_POS, 4);  // 50th, pre-qualified too: not replaceable
  game.SortStartList(setup.starters, 0, 0);
  std::vector<sInt> in, out;
  for (sInt i = 0; i < 50; i++) in.push_back(IndexOf(setup.starters[i]));
  for (sInt i = 50; i < 72; i++) out.push_back(IndexOf(setup.starters[i]));
  EXPECT_NE(std::find(in.begin(), in.end(), 60), in.end());
  EXPECT_NE(std::find(in.begin(), in.end(), 49), in.end());
  EXPECT_NE(std::find(out.begin(), out.end(), 48), out.end());  // the lowest replaceable qualifier
  // Both halves are in the order of their pass-0 points again.
  EXPECT_EQ(in.back(), 60);
  // Jumper 60 has 140 points, the fewest among the first fifty, and jumper 48 has 152, ahead of
  // jumper 50 with 150.
  EXPECT_EQ(out.front(), 48);
  // Index 50 is left out because the order breaks at the border: 48 with 152 points follows 60
  // with 140.
  for (sInt i = 1; i < 72; i++)
    if (i != 50) {
      EXPECT_GE(setup.starters[i - 1]->Rounds[0].Total, setup.starters[i]->Rounds[0].Total) << i;
    }

  // Nobody replaceable left: the search stops at index 0 and nothing is lost.
  for (sInt i = 0; i < sSTARTER_COUNT; i++) jumpers[i].SetInt(ATTR_RANKING_POS, 1);
  for (sInt i = 0; i < sSTARTER_COUNT; i++) setup.starters[i] = &jumpers[i];
  game.SortStartList(setup.starters, 0, 0);
  std::vector<bool> seen(72);
  // Marks each jumper found; 72 marks in 72 places mean that none was lost or entered twice.
  for (sInt i = 0; i < 72; i++) seen[IndexOf(setup.starters[i])] = true;
  EXPECT_EQ(std::count(seen.begin(), seen.end(), true), 72);
}

TEST_F(Session, TheTeamOrderStartsTheWeakestTeamFirstInEachRound) {
  setup.type = SETUP_COMPETITION;
  // Eight nations of four members; nation n's total is 4 x (30 - n) (nation 8 the smallest).
  for (sInt i = 0; i < sSTARTER_COUNT; i++) jumpers[i].SetByte(ATTR_QUALIFIED, 0);
  for (sInt n = 1; n <= 8; n++)
    for (sInt k = 0; k < 4; k++) {
      // Nation 1 sits at 10 to 13 and nation 8 at 38 to 41, so the members are not at the head of
      // the list to begin with.
      sJumper& j = jumpers[(n - 1) * 4 + k + 10];
      j.SetByte(ATTR_QUALIFIED, 1);
      j.SetInt(ATTR_NATION, n);
      j.SetInt(ATTR_RANKING_POS, 30 - n);
    }
  game.BuildTeamOrder();
  for (sInt t = 0; t < 8; t++)
    for (sInt k = 0; k < 4; k++) {
      // The smallest sum of ranking places, nation 8, gets the front of each block of eight.
      // Jumpers are taken from the end, so nation 1 with the largest sum starts first, at index
      // 31.
      const sJumper* j = setup.starters[8 * k + t];
      EXPECT_EQ(j->GetInt(ATTR_NATION), 8 - t) << t << " " << k;
      EXPECT_EQ(j->GetInt(ATTR_GAME_VALUE23), t + 8 * k);
    }
  EXPECT_EQ(game.jumpersLeft, 32);
  EXPECT_EQ(game.currentJumper, setup.starters[31]);
  // A team short of a member is fatal.
  jumpers[10].SetByte(ATTR_QUALIFIED, 0);
  // The call above has rearranged the starters, so the full list is put back before the failing
  // case.
  for (sInt i = 0; i < sSTARTER_COUNT; i++) setup.starters[i] = &jumpers[i];
  EXPECT_EXIT(game.BuildTeamOrder(), ::testing::ExitedWithCode(1), "missing jumpers for teamcup!!!");
}

// The cup points into the entries and slots of this same object, so a copy would still refer to
// the original.
struct CupFixture {
  sCUP cup{};
  sRatingEntry entries[sCUP_STARTERS];
  sResultSlot slots[sCUP_STARTERS][3];
  CupFixture(sInt kind, sJumper* jumpers) {
    cup.kind = kind;
    cup.competitionCount = 3;
    // The day being rated is slot 1; slot 0 holds the 7 points of an earlier day, which the total
    // must include.
    cup.current = 1;
    for (sInt i = 0; i < sCUP_STARTERS; i++) {
      // A rating that matched entries to starters by index would therefore give the points to the
      // wrong jumper.
      entries[i].jumper = &jumpers[sCUP_STARTERS - 1 - i];  // entries in another order than the start list
      entries[i].slots = slots[i];
      entries[i].team = i % 8;
      slots[i][0] = {0, 7.0f, 0};
      cup.entries[i] = &entries[i];
    }
  }
  const sRatingEntry* Of(const sJumper* j) const {
    for (const sRatingEntry& e : entries)
      if (e.jumper == j) return &e;
    return nullptr;
  }
};

// A season cup pays by place: 100, 80, down to 1 for index 29 and nothing after it. An ordinary
// cup adds both passes, each clamped to 0 to 200 first: jumper 5 gets 200 + 70 = 270 and jumper 6
// gets 150 + 0 = 150.
TEST_F(Session, TheCupDayGivesPlacePointsOrClampedPoints) {
  for (sInt i = 0; i < sSTARTER_COUNT; i++) jumpers[i].Rounds[1].Total = 150.0f, jumpers[i].Rounds[2].Total = 70.0f;
  jumpers[5].Rounds[1].Total = 250.0f;  // clamped at 200
  jumpers[6].Rounds[2].Total = -30.0f;  // clamped at 0
  struct Case {
    sInt kind, place;
    sF32 points;
  } cases[] = {{sCUP_SEASON, 0, 100}, {sCUP_SEASON, 1, 80},  {sCUP_SEASON, 29, 1},   {sCUP_SEASON, 30, 0},
               {sCUP_SEASON, 71, 0},  {sCUP_ORDINARY, 3, 220}, {sCUP_ORDINARY, 5, 270}, {sCUP_ORDINARY, 6, 150}};
  for (const Case& c : cases) {
    // Built anew for each case, so the totals hold one rated day and not the points of earlier
    // rows.
    CupFixture f(c.kind, jumpers);
    game.RateCupDay(&f.cup);
    const sRatingEntry* e = f.Of(&jumpers[c.place]);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->slots[1].place, c.place) << c.kind << " " << c.place;
    EXPECT_FLOAT_EQ(e->slots[1].points, c.points) << c.kind << " " << c.place;
    EXPECT_FLOAT_EQ(e->total, 7.0f + c.points) << c.kind << " " << c.place;
  }
}

TEST_F(Session, TheTeamCupDayGivesTeamPointsByTheTeamsScore) {
  for (sInt t = 0; t < 8; t++) {
    sPassRanking[t].id = t;
    // Multiplying by 5 modulo 8 gives every team a different score from 0 to 7, so there are no
    // ties.
    sPassRanking[t].total = sF32((t * 5) % 8);  // team 0 lowest, team 5 (score 1) next, ... team 3 (7) best
    sTeamStandings[t].id = t;
    sTeamStandings[t].total = 0.0f;
  }
  for (sInt i = 0; i < sSTARTER_COUNT; i++) jumpers[i].Rounds[1].Total = 60.0f, jumpers[i].Rounds[2].Total = 40.0f;
  CupFixture f(sCUP_TEAM, jumpers);
  game.RateCupDay(&f.cup);
  for (sInt t = 0; t < 8; t++) {
    // The best score takes the first entry: team 3 with 7 gets sTeamPoints[0], team 0 with 0 gets
    // sTeamPoints[7].
    const sF32 p = sTeamPoints[7 - (t * 5) % 8];
    for (const sRatingEntry& e : f.entries)
      if (e.team == t) {
        // In a team cup the place field carries the team's points, while the points field keeps
        // the jumper's own 60 + 40 = 100.
        EXPECT_EQ(e.slots[1].place, sInt(p)) << t;
        EXPECT_FLOAT_EQ(e.slots[1].points, 100.0f);
        EXPECT_FLOAT_EQ(e.total, 107.0f);
      }
    // Found by id, so the check holds whatever order the rating leaves the standings in.
    for (const sTeamRecord& r : sTeamStandings)
      if (r.id == t) {
        EXPECT_FLOAT_EQ(r.total, p) << t;
      }
  }
}

}  // namespace
