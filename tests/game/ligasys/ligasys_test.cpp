// Cups and leagues: the calendar, league days, simulated standings, the cup set-up and team play.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <vector>

#include "base/_util.hpp"
#include "game/ligasys.hpp"
#include "tests/support/log_capture.hpp"

namespace {

// Strength levels whose simulated ranges [40 + 0.2 s, 40 + 0.4 s) do not overlap: level 0 is exactly 40.
constexpr sF32 kLevels[8] = {0, 100, 300, 1000, 3000, 10000, 30000, 100000};

// A field of starters whose simulated results are known in advance. `list` points into `jumpers`,
// and each jumper points at its own element of `careers`, so an instance has to stay where it was
// built: a copy would still refer to the original's jumpers. Tests change single jumpers after
// construction and before the cup's Setup.
struct Starters {
  std::vector<sJumperCareer> careers = std::vector<sJumperCareer>(sCUP_STARTERS);
  std::vector<sJumper> jumpers = std::vector<sJumper>(sCUP_STARTERS);
  sJumper* list[sCUP_STARTERS];

  // Jumpers 4t .. 4t+3 of team nation t at level t; the other 40 of nation 5 (no team) at level 0.
  Starters() {
    for (sInt i = 0; i < sCUP_STARTERS; i++) {
      sJumper& j = jumpers[i];
      careers[i].Clear();
      j.Career = &careers[i];
      j.Clear();
      // No random part beyond the landing skill: weight 100, height 0, items 0.
      j.SetFloat(ATTR_WEIGHT, 100.0f);
      for (sInt id = ATTR_SUIT; id <= ATTR_MASK; id++) j.SetInt(id, 0, 0);
      // Dividing by four gives the team: jumper 13 belongs to team 3 and gets landing skill 1000,
      // while jumper 32 is the first one outside the teams.
      bool team = i < 32;
      j.SetInt(ATTR_NATION, team ? sTeamNations[i / 4] : 5);
      j.SetFloat(ATTR_LANDING, team ? kLevels[i / 4] : 0.0f);
      j.SetInt(ATTR_ID, 100 + i);
      list[i] = &j;
    }
  }
  // In a simulated day a career jumper counts with strength 0 and drops behind the computer
  // jumpers, whose lowest result is 40. In a team cup's Setup career jumpers are preferred over
  // computer jumpers.
  void MakeCareer(sInt i) { jumpers[i].SetByte(ATTR_CAREER, 1); }
  // Pointer subtraction turns a jumper back into its start number. It is valid only for elements
  // of this `jumpers` vector, so entries of a cleared cup, whose jumper is null, must not be
  // passed in.
  sInt Index(const sJumper* j) const { return sInt(j - jumpers.data()); }
};

// Runs Init on an entry of the shared league table and Free at the end of the scope, also when a
// failed ASSERT leaves the test early. The reference works on the table itself, so changes to its
// cups are visible through sCups.
struct LeagueScope {
  sLEAGUE& l;
  explicit LeagueScope(sInt index) : l(sLeagues[index]) { l.Init(); }
  ~LeagueScope() { l.Free(); }
};

TEST(Calendar, EveryLeagueDayIsHeldAndSharedDaysNameOneHill) {
  const sInt days[3] = {23, 27, 39};
  for (sInt li = 0; li < sLEAGUE_COUNT; li++) {
    const sLEAGUE& l = sLeagues[li];
    EXPECT_EQ(l.id, li);
    EXPECT_EQ(l.dayCount, days[li]);
    for (sInt d = 0; d < l.dayCount; d++) {
      SCOPED_TRACE(testing::Message() << "league " << li << " day " << d);
      EXPECT_GT(l.date[d] % 100, 0);
      std::set<sInt> hills;
      for (sInt c = 0; c < l.cupCount; c++) {
        // A negative result means that the cup holds nothing on that day; otherwise it is the
        // index into the cup's own hill list, not a hill number.
        sInt k = l.cups[c]->CompetitionOnDay(d);
        if (k >= 0) hills.insert(l.cups[c]->hill[k]);
      }
      // Exactly one hill covers both rules at once: an empty set would be a day that no cup holds,
      // and two hills would be cups disagreeing about a shared day.
      EXPECT_EQ(hills.size(), 1u);
    }
    for (sInt c = 0; c < l.cupCount; c++) {
      const sCUP& cup = *l.cups[c];
      EXPECT_EQ(cup.league, li);
      EXPECT_LE(cup.competitionCount, sCUP_COMPETITIONS);
      for (sInt k = 0; k < cup.competitionCount; k++) {
        EXPECT_GE(cup.hill[k], 0);
        EXPECT_LT(cup.hill[k], sHILL_NAMES);
        EXPECT_LT(cup.day[k], l.dayCount);
      }
    }
  }
  EXPECT_EQ(sCups[14].competitionCount, 8);
  EXPECT_EQ(sCups[8].prize[0], 40000);
  EXPECT_STREQ(sHillNames[40], "zakopane_t_134");
  EXPECT_EQ(sPlacePointsOf(0), 100.0f);
  // Places count from zero, so 29 is the thirtieth jumper and the last one to score.
  EXPECT_EQ(sPlacePointsOf(29), 1.0f);
  EXPECT_EQ(sPlacePointsOf(30), 0.0f);
  EXPECT_EQ(sLeagueOf(3), nullptr);
}

// A league day and a cup's competition index are different numbers. On day 8 of league 2, cup 8 is
// at its competition 8 but cup 9 only at its competition 0, and cups 10 to 14 have not begun,
// which leaves them at -1.
TEST(League, DaysStartAndEvaluateTheCupsThatHoldThem) {
  Starters s;
  LeagueScope scope(2);
  sLEAGUE& l = scope.l;
  EXPECT_EQ(l.currentDay, -1);
  l.SetupCups(s.list);
  l.START(8);
  EXPECT_EQ(l.currentDay, 8);
  EXPECT_EQ(sCups[8].current, 8);
  EXPECT_EQ(sCups[9].current, 0);
  for (sInt c = 10; c <= 14; c++) EXPECT_EQ(sCups[c].current, -1);
  EXPECT_EQ(l.GetDayHill(8), 21);
  l.CALCDAY(8);
  EXPECT_NE(sCups[8].entries[0]->slots[8].place, -1);
  EXPECT_NE(sCups[9].entries[0]->slots[0].place, -1);
  // Evaluating the day fills only the slot of the competition held on it, so cup 9's next slot and
  // all of cup 10 keep the unset place -1.
  EXPECT_EQ(sCups[9].entries[0]->slots[1].place, -1);
  EXPECT_EQ(sCups[10].entries[0]->slots[0].place, -1);

  // EXPECT_EXIT runs the call in a child process, so the exit and any changes made before it don't
  // reach the league used here.
  EXPECT_EXIT(l.START(-1), testing::ExitedWithCode(1), "sLEAGUE::START: wrong day");
  EXPECT_EXIT(l.CALCDAY(39), testing::ExitedWithCode(1), "sLEAGUE::CALCDAY: wrong day");
  // Day 23 is the first one past league 0's calendar. The message names START although GetDayHill
  // was called, and the same holds for the CALCDAY call below.
  EXPECT_EXIT(sLeagues[0].GetDayHill(23), testing::ExitedWithCode(1), "sLEAGUE::START: wrong day");
  // A day within the calendar that no cup holds.
  sLEAGUE lone = sLeagues[1];
  lone.cupCount = 1;  // cup 4 alone does not hold day 2
  EXPECT_EXIT(lone.CALCDAY(2), testing::ExitedWithCode(1), "sLEAGUE::START: day not found");
  const sInt names[4] = {11, 12, 13, 14};
  sLeagues[0].SetCupNames(names);
  EXPECT_EQ(sCups[3].nameText, 14);
}

// The skills 1000, 300 and 100 give results in [240, 440), [100, 160) and [60, 80), so the first
// three places are certain whatever the random numbers are. The 68 jumpers tied at 40 fill places
// 3 to 70, and the career jumper comes last.
TEST(Cup, SimulatedDayPlacesAndPointsByKind) {
  // Three strong jumpers, one career jumper, the rest tied at exactly 40.
  struct Case {
    sInt kind;
    // Left empty where the points of the first three places are not checked.
    std::vector<sF32> top;  // points of places 0, 1, 2
    sF32 tie30, tie49, tie50;  // points at places 29 (last full), 30 to 49, from 50 on
  };
  const Case cases[] = {
      {sCUP_SEASON, {100, 80, 60}, 1.0f, 0.0f, 0.0f},
      {sCUP_ORDINARY, {}, 40.0f, 20.0f, 0.0f},
      {sCUP_TOUR, {}, 40.0f, 20.0f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind);
    Starters s;
    for (sInt i = 0; i < 32; i++) s.jumpers[i].SetFloat(ATTR_LANDING, 0.0f);
    s.jumpers[10].SetFloat(ATTR_LANDING, 1000.0f);
    s.jumpers[20].SetFloat(ATTR_LANDING, 300.0f);
    s.jumpers[30].SetFloat(ATTR_LANDING, 100.0f);
    s.MakeCareer(40);
    // A copy lets the kind be changed without touching the shared table. Init has to come before
    // Setup, and the copy needs its own Free.
    sCUP cup = sCups[2];
    cup.kind = c.kind;
    cup.Init();
    cup.Setup(s.list);
    sSetRandomSeed(77);
    cup.CalcDay(3);
    std::map<sInt, const sRatingEntry*> byPlace;
    for (const sRatingEntry* e : cup.entries) byPlace[e->slots[3].place] = e;
    // Equal places would collapse into one key, so 72 keys prove that tied jumpers still get
    // distinct places.
    ASSERT_EQ(byPlace.size(), 72u);
    EXPECT_EQ(byPlace.begin()->first, 0);
    EXPECT_EQ(s.Index(byPlace[0]->jumper), 10);
    EXPECT_EQ(s.Index(byPlace[1]->jumper), 20);
    EXPECT_EQ(s.Index(byPlace[2]->jumper), 30);
    EXPECT_EQ(s.Index(byPlace[71]->jumper), 40);  // strength 0
    for (sInt p = 0; p < 3 && !c.top.empty(); p++) EXPECT_EQ(byPlace[p]->slots[3].points, c.top[p]);
    EXPECT_EQ(byPlace[29]->slots[3].points, c.tie30);
    EXPECT_EQ(byPlace[30]->slots[3].points, c.tie49);
    EXPECT_EQ(byPlace[49]->slots[3].points, c.tie49);
    EXPECT_EQ(byPlace[50]->slots[3].points, c.tie50);
    EXPECT_EQ(byPlace[71]->slots[3].points, 0.0f);
    // Totals sum the slots, and the standings are ordered by them, highest first.
    for (const sRatingEntry* e : cup.entries) EXPECT_EQ(e->total, e->slots[3].points);
    for (sInt i = 1; i < 72; i++) EXPECT_GE(cup.entries[i - 1]->total, cup.entries[i]->total);
    EXPECT_EQ(cup.entries[0], byPlace[0]);
    cup.CLEAR();
    EXPECT_EQ(cup.entries[5]->jumper, nullptr);
    EXPECT_EQ(cup.entries[5]->slots[3].place, -1);
    cup.Free();
  }
  sCUP broken = sCups[2];
  broken.Init();
  // The slots are released before the pointer is cleared, so that nothing leaks while CLEAR meets
  // an entry without them. The whole entry is removed in the same way further down, after which
  // Free has to cope with the gap.
  delete[] broken.entries[3]->slots;
  broken.entries[3]->slots = nullptr;
  EXPECT_EXIT(broken.CLEAR(), testing::ExitedWithCode(1), "sCUP::CLEAR: no rating");
  delete broken.entries[3];
  broken.entries[3] = nullptr;
  EXPECT_EXIT(broken.CLEAR(), testing::ExitedWithCode(1), "sCUP::CLEAR: no cuptable");
  broken.Free();
}

// Plays a whole season in calendar order, with START before CALCDAY on each day. Because the
// levels' ranges don't overlap, the order of the teams is fixed and only the order within a team's
// four is random; the checks therefore look at blocks of four and their sums.
TEST(Cup, SeasonSimulatedDayByDay) {
  Starters s;
  LeagueScope scope(0);
  sLEAGUE& l = scope.l;
  l.SetupCups(s.list);
  sSetRandomSeed(2026);
  for (sInt d = 0; d < l.dayCount; d++) {
    l.START(d);
    l.CALCDAY(d);
  }
  auto team = [&](const sRatingEntry* e) { return s.Index(e->jumper) < 32 ? s.Index(e->jumper) / 4 : -1; };
  auto sumOf = [](const sCUP& cup, sInt from, sInt to) {
    sF32 sum = 0;
    for (sInt i = from; i < to; i++) sum += cup.entries[i]->total;
    return sum;
  };
  // Season cup, 8 competitions: team 7's four take places 1-4 every time, team 6's places 5-8.
  const sCUP& season = sCups[0];
  for (sInt i = 0; i < 4; i++) EXPECT_EQ(team(season.entries[i]), 7);
  for (sInt i = 4; i < 8; i++) EXPECT_EQ(team(season.entries[i]), 6);
  // The four share places 0 to 3 in some order each time, so only their sum is certain: 8 * 290 =
  // 2320.
  EXPECT_EQ(sumOf(season, 0, 4), 8 * (100 + 80 + 60 + 50));
  EXPECT_EQ(sumOf(season, 4, 8), 8 * (45 + 40 + 36 + 32));
  EXPECT_EQ(season.entries[71]->total, 0.0f);
  // Ordinary cup: the blocks of four follow the levels.
  const sCUP& ordinary = sCups[2];
  // Stops at row 27, the last of team 1. Team 0 has level 0 and ties with the jumpers without a
  // team, so its rows are not predictable.
  for (sInt i = 0; i < 28; i++) EXPECT_EQ(team(ordinary.entries[i]), 7 - i / 4) << "row " << i;
  // Team cup, 4 competitions: team t gets 50 (t + 1) each day.
  for (sInt r = 0; r < sTEAM_COUNT; r++) {
    EXPECT_EQ(sTeamStandings[r].id, 7 - r);
    EXPECT_EQ(sTeamStandings[r].total, 4 * sTeamPoints[r]);
  }
  const sCUP& teams = sCups[3];
  for (const sRatingEntry* e : teams.entries) {
    if (e->team < 0) continue;
    EXPECT_EQ(e->total, 4 * 50 * (e->team + 1));
    // In the team cup the slot's `place` holds the team's points of the day instead of a rank: 400
    // for team 7, which makes its total 1600 after four days.
    EXPECT_EQ(e->slots[2].place, 50 * (e->team + 1));
  }
}

TEST(Teams, MembersStartersAndTheTeamDay) {
  Starters s;
  sCUP cup = sCups[3];
  cup.Init();
  // Five career jumpers of nation 1 all start; only the first four become its team.
  for (sInt i = 32; i < 34; i++) s.jumpers[i].SetInt(ATTR_NATION, 1);
  s.MakeCareer(1);
  s.MakeCareer(3);
  s.MakeCareer(32);
  s.MakeCareer(33);
  // Jumper 2 is marked last but still comes second in the team: members are taken in the order of
  // the start list, not of these calls. Jumper 33 is the fifth and stays without a team.
  s.MakeCareer(2);
  s.jumpers[4].SetInt(ATTR_NATION, 1);  // a computer jumper of nation 1 on a full team
  s.jumpers[35].SetInt(ATTR_NATION, 2);  // team 1 lost jumper 4; a computer jumper fills it
  cup.Setup(s.list);
  EXPECT_EQ(s.jumpers[32].GetByte(ATTR_QUALIFIED), 1);
  EXPECT_EQ(s.jumpers[0].GetByte(ATTR_QUALIFIED), 0);  // computer jumper of a full team
  EXPECT_EQ(s.jumpers[4].GetByte(ATTR_QUALIFIED), 0);
  EXPECT_EQ(s.jumpers[35].GetByte(ATTR_QUALIFIED), 1);
  EXPECT_EQ(s.jumpers[40].GetByte(ATTR_QUALIFIED), 0);  // nation without a team
  std::vector<sInt> team0;
  for (const sRatingEntry* m : sTeamStandings[0].members) team0.push_back(s.Index(m->jumper));
  EXPECT_EQ(team0, (std::vector<sInt>{1, 2, 3, 32}));
  EXPECT_EQ(cup.entries[33]->team, -1);
  EXPECT_EQ(cup.entries[35]->team, 1);

  // Pass totals: pass 0 round 1, pass 1 round 2, pass 2 rounds 2 and 3.
  for (sInt i = 0; i < 72; i++)
    for (sInt r = 0; r < 3; r++) s.jumpers[i].Rounds[r].Total = 0.0f;
  for (const sRatingEntry* m : sTeamStandings[5].members) {
    m->jumper->Rounds[0].Total = 1000.0f;
    m->jumper->Rounds[1].Total = 1.0f;
    m->jumper->Rounds[2].Total = 500.0f;
  }
  for (const sRatingEntry* m : sTeamStandings[2].members) m->jumper->Rounds[1].Total = 10.0f;
  // Only round index 1 counts here: team 2 has 4 * 10 = 40 and team 5 has 4 * 1 = 4. The large
  // totals of team 5 in the other rounds would put it first if they leaked in.
  cup.EvaluateResults(1);
  EXPECT_EQ(sPassRanking[0].id, 2);
  EXPECT_EQ(sPassRanking[0].total, 40.0f);
  EXPECT_EQ(sPassRanking[1].id, 5);
  EXPECT_EQ(sPassRanking[1].total, 4.0f);
  cup.EvaluateResults(2);
  EXPECT_EQ(sPassRanking[0].id, 5);
  // Rounds 2 and 3 added up over four members: 4 * (1 + 500) = 2004, against team 2's 40.
  EXPECT_EQ(sPassRanking[0].total, 2004.0f);
  EXPECT_EQ(sPassRanking[0].members[0], sTeamStandings[5].members[0]);

  // Another kind of cup leaves the start marks alone.
  sCUP other = sCups[2];
  other.Init();
  other.Setup(s.list);
  EXPECT_EQ(s.jumpers[40].GetByte(ATTR_QUALIFIED), 0);
  other.SetupTeams();
  EXPECT_EQ(s.jumpers[40].GetByte(ATTR_QUALIFIED), 0);
  other.Free();

  // Three jumpers of nation 6 cannot make a team.
  s.jumpers[16].SetInt(ATTR_NATION, 5);
  // Jumper 16 was one of team 4's four, and no other jumper has its nation. The exit happens in
  // the child process, so the cup can still be freed here.
  EXPECT_EXIT(cup.Setup(s.list), testing::ExitedWithCode(1), "too less jumpers for teamplay!");
  cup.Free();
}

// The values derived from i make every opponent's strength recognisable after it has moved. Since
// 37 and 72 have no common factor, each tier of 72 holds every ranking value from 0 to 71 once.
TEST(Teams, SetupReshufflesStrengthsAmongTheComputerJumpers) {
  std::vector<sJumper> opponents(sOPPONENT_COUNT);
  for (sInt i = 0; i < sOPPONENT_COUNT; i++) {
    sJumper& j = opponents[i];
    j.Clear();
    j.SetInt(ATTR_ID, i);
    j.SetInt(ATTR_RANKING_VALUE, (i * 37) % 72);
    j.SetFloat(ATTR_LANDING, sF32(i));
    j.SetInt(ATTR_SKI, i + 1000, 0);
    j.SetFloat(ATTR_MASK, sF32(i) * 0.5f, 1);
  }
  // A multiset ignores the order within a tier, so equal sets before and after mean that strengths
  // were only exchanged inside the tier, with none lost, doubled or moved to another one.
  auto tuples = [&](sInt tier) {
    std::multiset<std::vector<sF32>> set;
    for (sInt i = 72 * tier; i < 72 * tier + 72; i++) {
      const sJumper& j = opponents[i];
      set.insert({sF32(j.GetInt(ATTR_RANKING_VALUE)), j.GetFloat(ATTR_LANDING), sF32(j.GetInt(ATTR_SKI, 0)),
                  j.GetFloat(ATTR_MASK, 1)});
    }
    return set;
  };
  std::vector<std::multiset<std::vector<sF32>>> before = {tuples(0), tuples(1), tuples(2)};
  Starters s;
  sCUP cup = sCups[2];
  cup.Init();
  // Setup reaches the opponents through this global pointer. It is set back to null right after
  // the second Setup, before any check, so that it never outlives the local vector.
  sCupOpponents = opponents.data();
  sSetRandomSeed(9);
  cup.Setup(s.list);
  std::vector<sF32> first;
  for (const sJumper& j : opponents) first.push_back(j.GetFloat(ATTR_LANDING));
  cup.Setup(s.list);
  sCupOpponents = nullptr;
  std::vector<sF32> second;
  for (const sJumper& j : opponents) second.push_back(j.GetFloat(ATTR_LANDING));
  // The second Setup shuffles again from where the first one left off, rather than restoring or
  // keeping an order.
  EXPECT_NE(first, second);
  for (sInt t = 0; t < 3; t++) EXPECT_EQ(tuples(t), before[t]) << "tier " << t;
  // The ids stay in place: the jumpers keep their identity and only the strengths travel between
  // them.
  for (sInt i = 0; i < sOPPONENT_COUNT; i++) EXPECT_EQ(opponents[i].GetInt(ATTR_ID), i);
  // Each strength tuple moved together.
  for (const sJumper& j : opponents) EXPECT_EQ(sF32(j.GetInt(ATTR_SKI, 0) - 1000), j.GetFloat(ATTR_LANDING));
  // Reshuffling the opponents does not disturb the starters, which enter the table in list order.
  EXPECT_EQ(cup.entries[7]->jumper, &s.jumpers[7]);
  cup.Free();
}

}  // namespace
