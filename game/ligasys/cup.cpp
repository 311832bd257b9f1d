// Cup standings: entries and result slots, the computer's evaluation of a competition, the ordering.
#include <initializer_list>

#include "base/_util.hpp"
#include "game/ligasys.hpp"

namespace {

// Strength of a starter in a simulated competition: two draws for a computer jumper, 0 for a career jumper
// (and for an empty entry).
sF32 SimulatedStrength(const sRatingEntry& e) {
  if (!e.jumper || e.jumper->GetByte(ATTR_CAREER)) return 0.0f;
  sF32 a = e.jumper->CalcStrength();
  sF32 b = e.jumper->CalcStrength();
  return a + b;
}

}  // namespace

void sCUP::Init() {
  Free();
  for (sRatingEntry*& e : entries) {
    e = new sRatingEntry;
    e->slots = competitionCount > 0 ? new sResultSlot[competitionCount] : nullptr;
  }
  page = 0;
  CLEAR();
}

void sCUP::CLEAR() {
  for (sRatingEntry* e : entries) {
    if (!e) sFatal("sCUP::CLEAR: no cuptable\n");
    if (!e->slots && competitionCount > 0) sFatal("sCUP::CLEAR: no rating\n");
    e->total = 0.0f;
    e->jumper = nullptr;
    for (sInt k = 0; k < competitionCount; k++) {
      e->slots[k].place = -1;
      e->slots[k].points = 0.0f;
    }
  }
}

void sCUP::Free() {
  for (sRatingEntry*& e : entries) {
    if (!e) continue;
    // The team tables must not keep members of a freed cup.
    for (sTeamRecord* table : {sTeamStandings, sPassRanking})
      for (sInt t = 0; t < sTEAM_COUNT; t++)
        for (sRatingEntry*& m : table[t].members)
          if (m == e) m = nullptr;
    delete[] e->slots;
    delete e;
    e = nullptr;
  }
}

sInt sCUP::CompetitionOnDay(sInt d) const {
  for (sInt k = 0; k < competitionCount; k++)
    if (day[k] == d) return k;
  return -1;
}

void sCUP::CalcDay(sInt k) {
  sVERIFY(k >= 0 && k < competitionCount);
  sInt order[sCUP_STARTERS];
  sF32 strength[sCUP_STARTERS];
  for (sInt i = 0; i < sCUP_STARTERS; i++) {
    sVERIFY(entries[i] != nullptr);
    strength[i] = SimulatedStrength(*entries[i]);
    entries[i]->slots[k].points = strength[i];
    order[i] = i;
  }
  sSortByKey(order, strength, sCUP_STARTERS, false);  // the strongest last

  // Places by finish: the entry with the p-th strength takes place p.
  for (sInt p = 0; p < sCUP_STARTERS; p++) {
    sResultSlot& slot = entries[order[sCUP_STARTERS - 1 - p]]->slots[k];
    slot.place = p;
    if (kind == sCUP_TEAM) continue;
    if (kind == sCUP_SEASON)
      slot.points = sPlacePointsOf(p);
    else if (p >= 50)
      slot.points = 0.0f;
    else if (p >= 30)
      slot.points *= 0.5f;
  }

  if (kind == sCUP_TEAM) {
    sF32 sums[sTEAM_COUNT] = {};
    for (sRatingEntry* e : entries)
      if (e->team >= 0 && e->team < sTEAM_COUNT) sums[e->team] += e->slots[k].points;
    sInt teams[sTEAM_COUNT];
    for (sInt t = 0; t < sTEAM_COUNT; t++) teams[t] = t;
    sSortByKey(teams, sums, sTEAM_COUNT, false);
    for (sInt r = 0; r < sTEAM_COUNT; r++) {
      sInt t = teams[r];
      sF32 points = sTeamPoints[sTEAM_COUNT - 1 - r];  // the weakest 50, the strongest 400
      for (sRatingEntry* e : entries) {
        if (e->team != t) continue;
        e->slots[k].place = sInt(points);
        // A team member's total is its team's points over the competitions held so far.
        sInt sum = 0;
        for (sInt c = 0; c < competitionCount; c++)
          if (e->slots[c].place >= 0) sum += e->slots[c].place;
        e->total = sF32(sum);
      }
      for (sTeamRecord& rec : sTeamStandings)
        if (rec.id == t) rec.total += points;
    }
  } else {
    for (sRatingEntry* e : entries) {
      sF32 total = 0.0f;
      for (sInt c = 0; c < competitionCount; c++) total += e->slots[c].points;
      e->total = total;
    }
  }
  CalcRatings();
}

void sCUP::CalcRatings() {
  if (kind == sCUP_TEAM) {
    sInt order[sTEAM_COUNT];
    sF32 keys[sTEAM_COUNT];
    sTeamRecord before[sTEAM_COUNT];
    for (sInt t = 0; t < sTEAM_COUNT; t++) {
      order[t] = t;
      keys[t] = sTeamStandings[t].total;
      before[t] = sTeamStandings[t];
    }
    sSortByKey(order, keys, sTEAM_COUNT, false);
    for (sInt r = 0; r < sTEAM_COUNT; r++) sTeamStandings[r] = before[order[sTEAM_COUNT - 1 - r]];
    return;
  }
  sInt order[sCUP_STARTERS];
  sF32 keys[sCUP_STARTERS];
  sRatingEntry* before[sCUP_STARTERS];
  for (sInt i = 0; i < sCUP_STARTERS; i++) {
    order[i] = i;
    keys[i] = entries[i] ? entries[i]->total : 0.0f;
    before[i] = entries[i];
  }
  sSortByKey(order, keys, sCUP_STARTERS, false);
  for (sInt r = 0; r < sCUP_STARTERS; r++) entries[r] = before[order[sCUP_STARTERS - 1 - r]];
}
