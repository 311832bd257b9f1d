// The single events' hills and the set-ups their start screens hand to the game.
#pragma once

#include "base/_types.hpp"
#include "game/game.hpp"
#include "game/menu/careerdata.hpp"
#include "game/skijumper.hpp"

struct sCUP;
class sRecordTable;

constexpr sInt sSINGLE_HILLS = 41;
// Flags of a hill row.
constexpr sInt sHILL_PLAIN = 1;
constexpr sInt sHILL_NIGHT = 2;
constexpr sInt sHILL_SUMMER = 4;
constexpr sInt sHILL_GAMEFLAG = 8;  // read by the game only

struct sHillRow {
  sInt kPoint;  // shown on the hill screens
  sInt flags;
};
extern const sHillRow sHillRows[sSINGLE_HILLS];
// Hill number + 1 for each position of the hill pick.
extern const sInt sHillOrder[sSINGLE_HILLS];
// The summer flag of a hill; false outside 0-40.
sBool sIsSummerHill(sInt hill);

// Applies the conditions to the set-up; a summer hill has no snow: c3 and its stored value become 1.0.
void sApplyHillConditions(sCompetitionSetup& setup, sConditions& conditions);
// The form of the day for the set-up's conditions (wax taken from nobody's stock).
sF32 sRateForSetup(sJumper& jumper, const sCompetitionSetup& setup, const sWaxKind* waxSorts);

// The one jump on a fixed hill the main menu asks for: hill 23, gate 1, a set weather, form 0.8.
void sSetupJumpStart(sCompetitionSetup& setup, sOptions* options, sJumper& starter);
// The single event's jump: the chosen hill, start mode and conditions; the starter gets the form `form`.
void sSetupSingleJump(sCompetitionSetup& setup, sOptions* options, sInt hill, sInt jumpMode,
                      sConditions& conditions, sJumper& starter, sF32 form);
// A quick competition of the first 72 computer opponents on a random hill (never 20 or 21) in fresh random
// weather; each starter is rated and numbered by start index, then the cup is set up with them.
void sSetupQuickCompetition(sCompetitionSetup& setup, sOptions* options, sConditions& conditions,
                            sJumper* opponents, sCUP* cup, const sWaxKind* waxSorts);
// The three detail lines logged after a jump start (trees, their animation, video memory).
void sLogStartDetail(const sOptions* options);
// The record slots of a single or training jump: the best entries of the hill's distance and points tables.
void sSetupRecordSlots(sCompetitionSetup& setup, sRecordTable* distance, sRecordTable* points);
// The hill pick's speed line: the first value of the hill's tuning row times 3.6.
sF32 sHillTopSpeed(sInt hill);
// The outcome of the training jump's task on the round: 1 done, 2 too few points, 3 outside the distance
// window, 4 not done, 5 the jump does not count.
sInt sJudgeTrainingTask(const sJumperRound& round, sInt kind, sInt points, sF32 distMin, sF32 distMax, sU8 flag);
