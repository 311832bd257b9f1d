// Cups, leagues and points: the static season calendar, cup standings, the computer's evaluation of a league
// day, the cup set-up and team play.
#pragma once

#include "base/_types.hpp"
#include "game/skijumper.hpp"

constexpr sInt sCUP_COUNT = 15;
constexpr sInt sLEAGUE_COUNT = 3;
constexpr sInt sCUP_STARTERS = 72;
constexpr sInt sCUP_COMPETITIONS = 40;
constexpr sInt sLEAGUE_CUPS = 8;
constexpr sInt sLEAGUE_DAYS = 64;
constexpr sInt sTEAM_COUNT = 8;
constexpr sInt sTEAM_MEMBERS = 4;
constexpr sInt sHILL_NAMES = 41;
constexpr sInt sOPPONENT_COUNT = 3 * sCUP_STARTERS;  // three tiers of 72 computer jumpers

// Cup kinds.
constexpr sInt sCUP_ORDINARY = 0;
constexpr sInt sCUP_SEASON = 1;  // scored with the points table
constexpr sInt sCUP_TOUR = 2;    // knock-out pairs in round 1
constexpr sInt sCUP_TEAM = 3;

// A result slot of one competition: place (-1 not yet held; the team points in a team cup) and points.
struct sResultSlot {
  sInt place = -1;
  sF32 points = 0.0f;
  sInt spare = 0;
};

// One starter's line of a cup's standings.
struct sRatingEntry {
  sF32 total = 0.0f;
  sJumper* jumper = nullptr;  // not owned
  sResultSlot* slots = nullptr;
  sInt team = -1;
};

// A team of the team standings or of the pass ranking.
struct sTeamRecord {
  sInt id = 0;
  sF32 total = 0.0f;
  sRatingEntry* members[sTEAM_MEMBERS] = {};
};

struct sCUP {
  sInt id;
  sInt nameText;
  sInt prize[6];
  sInt competitionCount;
  sInt league;
  sInt kind;
  sInt grade;
  sInt current;  // competition of the current league day, -1 none
  sInt page;     // first row of the standings display, in pages of 11 rows
  sInt hill[sCUP_COMPETITIONS];
  sInt day[sCUP_COMPETITIONS];
  sRatingEntry* entries[sCUP_STARTERS];

  void Init();
  void CLEAR();
  void Free();
  // The competition held on a league day, -1 none.
  sInt CompetitionOnDay(sInt day) const;
  void CalcDay(sInt k);
  void CalcRatings();
  void Setup(sJumper* starters[sCUP_STARTERS]);
  void SetupTeams();
  // SetupTeams without the fatal end: false when a team does not get four members.
  sBool SetupTeamsChecked();
  void EvaluateResults(sInt pass);
};

struct sLEAGUE {
  sInt id;
  sInt cupCount;
  sInt dayCount;
  sInt currentDay;
  sInt date[sLEAGUE_DAYS];  // day * 100 + month
  sCUP* cups[sLEAGUE_CUPS];

  void Init();
  void Free();
  void START(sInt day);
  sInt GetDayHill(sInt day) const;
  void CALCDAY(sInt day);
  void SetCupNames(const sInt* textIds);
  void SetupCups(sJumper* starters[sCUP_STARTERS]);
};

extern sCUP sCups[sCUP_COUNT];
extern sLEAGUE sLeagues[sLEAGUE_COUNT];
// The team standings and the pass ranking of the team cup being played.
extern sTeamRecord sTeamStandings[sTEAM_COUNT];
extern sTeamRecord sPassRanking[sTEAM_COUNT];
// The front end's 216 computer jumpers in three tiers of 72, which the cup set-up reshuffles in place.
extern sJumper* sCupOpponents;

extern const sChar* const sHillNames[sHILL_NAMES];
extern const sF32 sPlacePoints[30];
extern const sF32 sTeamPoints[sTEAM_COUNT];
extern const sInt sTeamNations[sTEAM_COUNT];
// Points of a place (0-based) in a season cup: 0 from place 31 on.
sF32 sPlacePointsOf(sInt place);
// The league of an index 0-2, null for any other index.
sLEAGUE* sLeagueOf(sInt index);
