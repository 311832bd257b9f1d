// Helpers of the menu's shared panels that need no screen: the budgeted slider's arithmetic and the short
// forms of a jumper's name.
#pragma once

#include "base/_types.hpp"
#include "game/skijumper.hpp"

class sMenuElem;

// The whole steps a budgeted slider moved from oldValue to newValue (a change of 0.01 or more counts as at
// least one step), paid from the budget (inverse: a step up returns a point). The budget is held within
// 0-budgetMax and the steps reduced to match; returns the steps taken.
sInt sMenuBudgetSteps(sF32 oldValue, sF32 newValue, sF32 step, sInt* budget, sInt budgetMax, sBool inverse);
// "forename surname"; wider than maxWidth in the font kind: the forename's initial, "." and a blank, then the
// surname (no toolkit: never shortened).
void sMenuShortName(sChar16* out, sInt size, const sJumper& j, sMenuElem* elem, sInt fontKind, sF32 maxWidth);
// The name a record entry gets: "forename surname", above 24 characters the initial form; cut to 39 characters
// (out holds 40 units).
void sMenuRecordName(sChar16* out, const sJumper& j);
// Whether a nation fields a team (the eight team nations).
sBool sNationFieldsTeam(sInt nation);
// The animated flag of nation 1-17 at a phase 0-15 of the menu's cycle.
inline sInt sMenuFlagSprite(sInt nation, sInt phase) { return 16 * nation - 3 + phase; }
struct sUserJumpers;
// Who may join a roster: the career's rules (age, the nation career's nation and size, the league's tier) and,
// always, at most four jumpers of a nation.
struct sRosterRules {
  sBool career = false;
  sBool nationCareer = false;
  sInt nation = 1;
  sInt leagueIndex = 0;
};
// True when the jumper may not join; message gets the refusal's title and one or two texts (-1 none).
sBool sMenuRosterRefusal(const sUserJumpers& roster, const sJumper& jumper, const sRosterRules& rules,
                         sInt* message);
// The calendar's colour of each cup of a league.
extern const sU32 sCalendarCupColours[7];
// A league date (day x 100 + month) as the calendar shows it: "05. March" (the month's text 170 + month).
void sCalendarDate(sChar16* out, sInt size, sInt date);
