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
