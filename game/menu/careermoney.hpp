// Career money, level-up and the form of the day: the purse of the human career jumpers.
#pragma once

#include "base/_types.hpp"
#include "game/menu/careerdata.hpp"
#include "game/skijumper.hpp"

// The human career jumpers the operations work on. `present` is the career data's present mark: money read
// or paid without it is a fatal assertion.
struct sCareerPurse {
  sJumper* jumpers = nullptr;
  sInt count = 0;
  sBool shared = false;  // all human career jumpers share one purse
  sBool present = false;
};

// The money of the (last) jumper with the id, 0 when none; with a shared purse the sum of all of them.
sInt sGetCareerMoney(const sCareerPurse& purse, sInt playerId);
// Adds a signed amount to a player's money. A shared purse spreads it by level (weight level + 1); what poorer
// jumpers cannot bear falls on the richest in turn, and a rest left after six rounds is logged and dropped.
void sPayCareerMoney(sCareerPurse& purse, sInt playerId, sInt amount);

constexpr sInt sMAX_LEVEL = 12;
// Experience beyond which level n is reached, and the points it brings to each of the two pools.
extern const sInt sLevelThreshold[sMAX_LEVEL + 1];
extern const sInt sLevelPoints[sMAX_LEVEL + 1];
// Raises the level while the experience is above the next threshold; several levels may come at once.
void sLevelUp(sJumper& jumper);

// Signed 16.16 fixed point on 32-bit integers (65536 = 1.0).
sInt sFixMul(sInt a, sInt b);
sInt sFixDiv(sInt a, sInt b);  // b != 0; truncates toward zero
sInt sFixFrom(sF32 x);         // truncates toward zero

constexpr sInt sWAX_SUMMER_KINDS = 10;
// The form of the day, 0 and above. Computer jumpers get a random form from their skill; a career jumper keeps
// a stored form above 0.05, else his applied wax is rated against the day: c0 the share of kind-1 wax, c1 the
// temperature as (t + 20) / 30, c2 the humidity. With consume the applied wax leaves the stock.
sF32 sRateJumperForm(sJumper& jumper, const sWaxKind* waxSorts, sF32 c0, sF32 c1, sF32 c2, sU8 summer,
                     sU8 consume);
