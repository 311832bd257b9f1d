// Cup set-up (starters, the reshuffle of the computer jumpers' strengths) and team play.
#include "base/_util.hpp"
#include "game/ligasys.hpp"

namespace {

// The attributes that make up a computer jumper's strength, as (id, index) pairs.
struct StrengthAttr {
  sInt id, a;
};
constexpr StrengthAttr kStrength[] = {
    {ATTR_RANKING_VALUE, -1}, {ATTR_LANDING, -1}, {ATTR_SKILL4, -1}, {ATTR_SKILL5, -1}, {ATTR_JUMP_POWER, -1},
    {ATTR_FITNESS, -1},       {ATTR_MOTIVATION, -1}, {ATTR_SUIT, 0},  {ATTR_SUIT, 1},   {ATTR_SKI, 0},
    {ATTR_SKI, 1},            {ATTR_HELMET, 0},   {ATTR_HELMET, 1},   {ATTR_GOGGLES, 0}, {ATTR_GOGGLES, 1},
    {ATTR_ITEM73, 0},         {ATTR_ITEM73, 1},   {ATTR_GLOVES, 0},   {ATTR_GLOVES, 1},  {ATTR_BOOTS, 0},
    {ATTR_BOOTS, 1},          {ATTR_BINDING, 0},  {ATTR_BINDING, 1},  {ATTR_MASK, 0},    {ATTR_MASK, 1},
};

// Swaps the listed attributes between two jumpers; anything not in the list, such as the nation,
// stays with its owner. Both values are read before either is written.
void ExchangeStrength(sJumper& x, sJumper& y) {
  if (&x == &y) return;
  for (const StrengthAttr& s : kStrength) {
    sU32 vx = 0, vy = 0;
    x.GetATTR(s.id, &vx, s.a);
    y.GetATTR(s.id, &vy, s.a);
    x.SetATTR(s.id, &vy, s.a);
    y.SetATTR(s.id, &vx, s.a);
  }
}

// Team index of a nation, -1 for a nation without a team.
sInt TeamOfNation(sInt nation) {
  for (sInt t = 0; t < sTEAM_COUNT; t++)
    if (sTeamNations[t] == nation) return t;
  return -1;
}

}  // namespace

// Needs the entries from Init. Entry i is tied to starter i again, so an order left by CalcRatings
// is dropped along with the results.
void sCUP::Setup(sJumper* starters[sCUP_STARTERS]) {
  for (sInt i = 0; i < sCUP_STARTERS; i++) {
    sRatingEntry* e = entries[i];
    sVERIFY(e != nullptr);
    e->jumper = starters[i];
    e->total = 0.0f;
    e->team = -1;
    for (sInt k = 0; k < competitionCount; k++) {
      e->slots[k].place = -1;
      e->slots[k].points = 0.0f;
    }
  }
  if (sCupOpponents) {
    for (sInt tier = 0; tier < 3; tier++) {
      // Exchanges stay inside a tier of 72, so the three levels of strength do not mix.
      sJumper* opp = sCupOpponents + tier * sCUP_STARTERS;
      sInt order[sCUP_STARTERS];
      sF32 keys[sCUP_STARTERS];
      for (sInt i = 0; i < sCUP_STARTERS; i++) {
        order[i] = i;
        keys[i] = sF32(opp[i].GetInt(ATTR_RANKING_VALUE));
      }
      sSortByKey(order, keys, sCUP_STARTERS, false);
      for (sInt i = 0; i < sCUP_STARTERS; i++) ExchangeStrength(opp[i], opp[order[i]]);
      for (sInt i = 0; i < sCUP_STARTERS; i++) {
        // Picks a partner up to two places away: i = 70 with a draw of 4 gives 72, limited to 71.
        // Values moved upward can be exchanged again by a later i and so travel further than two
        // places.
        sInt j = sClamp(i + sRandomN(5) - 2, sCUP_STARTERS - 1, 0);
        ExchangeStrength(opp[i], opp[j]);
      }
    }
  }
  if (kind == sCUP_TEAM) {
    SetupTeams();
    for (sInt t = 0; t < sTEAM_COUNT; t++) {
      sTeamStandings[t].id = t;
      sTeamStandings[t].total = 0.0f;
    }
  }
}

sBool sCUP::SetupTeamsChecked() {
  if (kind != sCUP_TEAM) return true;
  sInt count[sTEAM_COUNT] = {};
  for (sTeamRecord& rec : sTeamStandings)
    for (sRatingEntry*& m : rec.members) m = nullptr;
  // Career jumpers of a team nation always start; computer jumpers fill each nation up to four.
  for (sInt pass = 0; pass < 2; pass++) {
    // Career jumpers are counted in the first round, so they use up places before the computer
    // jumpers. With two of them in a nation, the next two computer jumpers raise the count to 4
    // and a third is refused.
    for (sRatingEntry* e : entries) {
      if (!e || !e->jumper) continue;
      sJumper& j = *e->jumper;
      sBool career = j.GetByte(ATTR_CAREER) != 0;
      if (career != (pass == 0)) continue;
      sInt t = TeamOfNation(j.GetInt(ATTR_NATION));
      sU8 starts = t >= 0 && (career || count[t] < sTEAM_MEMBERS);
      if (starts) count[t]++;
      // Written for refused jumpers as well, which clears a flag left from an earlier set-up.
      j.SetByte(ATTR_QUALIFIED, starts);
    }
  }
  // Team t is the nation of entry t of the nation list; its members are its first four starters.
  sInt members[sTEAM_COUNT] = {};
  for (sRatingEntry* e : entries) {
    if (!e || !e->jumper) continue;
    sInt t = TeamOfNation(e->jumper->GetInt(ATTR_NATION));
    if (t < 0 || !e->jumper->GetByte(ATTR_QUALIFIED) || members[t] >= sTEAM_MEMBERS) continue;
    sTeamStandings[t].members[members[t]++] = e;
    e->team = t;
  }
  // On false the flags and member tables have already been changed; nothing is put back.
  for (sInt t = 0; t < sTEAM_COUNT; t++)
    if (members[t] != sTEAM_MEMBERS) return false;
  return true;
}

void sCUP::SetupTeams() {
  if (!SetupTeamsChecked()) sFatal("too less jumpers for teamplay!\n");
}

// Ranks the teams by their members' points. Pass 0 and pass 1 count alone, while pass 2 adds pass
// 1, as the sort key of the start list does.
void sCUP::EvaluateResults(sInt pass) {
  if (kind != sCUP_TEAM) return;
  sF32 sums[sTEAM_COUNT] = {};
  sInt order[sTEAM_COUNT];
  for (sInt t = 0; t < sTEAM_COUNT; t++) {
    order[t] = t;
    // Here t is a position in the standings, which CalcRatings may have reordered, and not a team
    // id. The copied record brings its id along for RateCupDay to look up.
    for (const sRatingEntry* m : sTeamStandings[t].members) {
      if (!m || !m->jumper) continue;
      const sJumperRound* r = m->jumper->Rounds;
      if (pass == 0) sums[t] += r[0].Total;
      if (pass == 1) sums[t] += r[1].Total;
      if (pass == 2) sums[t] += r[1].Total + r[2].Total;
    }
  }
  sF32 keys[sTEAM_COUNT];
  // The sort gets a copy, as sums must stay in order of position for the reading below.
  for (sInt t = 0; t < sTEAM_COUNT; t++) keys[t] = sums[t];
  sSortByKey(order, keys, sTEAM_COUNT, false);
  for (sInt r = 0; r < sTEAM_COUNT; r++) {
    const sTeamRecord& team = sTeamStandings[order[sTEAM_COUNT - 1 - r]];
    sPassRanking[r] = team;
    // Replaces the cup total in the copy with the sum for this pass; the standings keep theirs.
    sPassRanking[r].total = sums[order[sTEAM_COUNT - 1 - r]];
  }
}
