// The start list and the passes: the next jumper, pass sizes and gates, the sorts after each pass with
// knock-out pairs, pre-qualified jumpers and the team order, the start place, and the cup's rating of the day.
#include "base/_util.hpp"
#include "game/game.hpp"
#include "game/ligasys.hpp"
#include "game/loadsave.hpp"
#include "game/main.hpp"

namespace {

// Carries a competition from jumper to jumper and pass to pass. NEXTJUMPER picks from the start
// list, from its end forward except for knock-out pairs; once the pass is used up it raises the
// pass number, has SortStartList work on the points just scored, copies the list for display and
// asks for the pass-end state. PlaceJumper then works out the start place for the gate in use.
// RateCupDay comes last: it reads places from the final order, or team sums from the pass ranking,
// so both must be settled before it runs.
sF32 PassPoints(const sJumper* j, sInt p) { return j->Rounds[p].Total; }

// The key a pass sorts by: pass 2 counts passes 1 and 2.
sF32 SortKey(const sJumper* j, sInt p) {
  if (p == 2) return PassPoints(j, 1) + PassPoints(j, 2);
  return PassPoints(j, p);
}

// Sorts list[first .. first + count) into descending order of the keys: an ascending exchange sort whose
// result is read back from its end.
void SortRange(sJumper** list, sInt first, sInt count, sF32 (*key)(const sJumper*, sInt), sInt p) {
  if (count <= 1) return;
  // These buffers hold sSTARTER_COUNT items, so count must not be larger. The pointers are copied
  // first because the list is overwritten while the sorted order is read.
  sInt items[sSTARTER_COUNT];
  sF32 keys[sSTARTER_COUNT];
  sJumper* copy[sSTARTER_COUNT];
  for (sInt i = 0; i < count; i++) {
    items[i] = i;
    copy[i] = list[first + i];
    keys[i] = key(copy[i], p);
  }
  // Keys 90, 120, 100 leave the items as 0, 2, 1; read from the end they give 1, 2, 0, that is
  // 120, 100, 90.
  sSortByKey(items, keys, count, 0);
  for (sInt i = 0; i < count; i++) list[first + i] = copy[items[count - 1 - i]];
}

sF32 Pass1Key(const sJumper* j, sInt) { return PassPoints(j, 1); }
sF32 Pass0Key(const sJumper* j, sInt) { return PassPoints(j, 0); }

}  // namespace

sInt sGame::FirstGate(sInt leagueIndex) {
  switch (leagueIndex) {
    case 0: return 2;
    case 1: return 1;
    default: return 0;
  }
}

void sGame::NEXTJUMPER() {
  switch (setup->type) {
    case SETUP_COMPETITION:
    case SETUP_LEAGUEDAY: {
      if (jumpersLeft > 0) {
        // Counting down first makes n a valid index: 50 left gives entry 49, and the last jumper
        // is entry 0.
        jumpersLeft--;
        const sInt n = jumpersLeft;
        // With 50 left, n = 49, 48, 47, 46 picks entries 25, 24, 26, 23, and n = 1, 0 picks 49 and
        // 0. These are the pairs SortStartList compares, so both lists of indexes must change
        // together.
        if (knockOutCup && pass == 1) {
          // The pairs from the middle outwards; jumpers left stays the count, or the order would be lost.
          currentJumper = setup->starters[(n & 1) ? 49 - n / 2 : n / 2];
        } else if (teamCup) {
          // Entries not qualified are skipped. If none is left, i ends at -1, the return below is
          // not taken and the pass ends in this same call.
          sInt i = n;
          while (i >= 0 && !setup->starters[i]->GetByte(ATTR_QUALIFIED)) i--;
          jumpersLeft = i;
          if (i >= 0) currentJumper = setup->starters[i];
        } else {
          currentJumper = setup->starters[n];
        }
        if (jumpersLeft >= 0) return;
      }
      // The pass is raised before sorting, so case 1 sorts by pass 0, and the pass-end state finds
      // the finished pass at pass - 1. Case 3 sets no new count because no further pass follows.
      pass++;
      if (teamCup) {
        switch (pass) {
          case 1: SortStartList(setup->starters, 0, 0), CopyStartList(), startGate = 1, jumpersLeft = 32; break;
          case 2: SortStartList(setup->starters, 1, 0), CopyStartList(), jumpersLeft = 32, startGate = 2; break;
          case 3: SortStartList(setup->starters, 2, 0), CopyStartList(); break;
          default: sFatal("sGAME::NEXTJUMPER: unknown passnr!\n");
        }
      } else {
        switch (pass) {
          case 1: SortStartList(setup->starters, 0, 0), CopyStartList(), jumpersLeft = 50, startGate = 1; break;
          case 2: SortStartList(setup->starters, 1, 0), CopyStartList(), jumpersLeft = 30, startGate = 2; break;
          case 3: SortStartList(setup->starters, 2, 0), CopyStartList(); break;
          default: sFatal("sGAME::NEXTJUMPER: unknown passnr!\n");
        }
      }
      // Only noted here: RunStateChange enters it after the work of the current state is done.
      followUpState = STATE_PASSEND;
      break;
    }
    case SETUP_NETWORK:
      // In a network game jumpersLeft is the index of the jumper chosen, not a count. NetNextPass
      // sets it to 50 or 30, so the next search begins at entry 49 or 29.
      jumpersLeft = FindNextLocalJumper();
      if (jumpersLeft >= 0)
        currentJumper = setup->starters[jumpersLeft];
      else
        NetNextPass();
      break;
    case SETUP_TRAINING:
      if (pass == 1) {
        paused = 1;
        sTheMain.SetFlowState(FLOW_MENU);
      } else {
        pass++;
      }
      break;
    default: break;  // single jumps and replays: the same jumper again
  }
}

sInt sGame::FindNextLocalJumper() const {
  if (jumpersLeft < 0) return jumpersLeft;
  for (sInt i = jumpersLeft - 1; i >= 0; i--)
    if (setup->starters[i] && !setup->starters[i]->GetByte(ATTR_DONE)) return i;
  return -1;
}

void sGame::NetNextPass() {
  pass++;
  NetReportPass();
  switch (pass) {
    case 1: jumpersLeft = 50, startGate = 1; break;
    case 2: jumpersLeft = 30, startGate = 2; break;
    case 3: break;
    default: sFatal("sGame::NetNextPass: unknown passnr!\n");
  }
  followUpState = STATE_NETWAIT;
}

// Called with the start list and display 0 at the end of a pass, or with the ranking list and
// display 1 after each change of jumper. A display call records no recent results and exchanges no
// pre-qualified jumpers.
void sGame::SortStartList(sJumper** list, sInt p, sBool display) {
  const sInt type = setup->type;
  if (display && type == SETUP_NETWORK) return;
  sInt count = p == 0 ? 72 : p == 1 ? 50 : 30;
  if (p > 1) p = 2;
  sInt listed = sSTARTER_COUNT;
  if (knockOutCup && p == 1) {
    // The previous display sort has broken up the pairs in this list, so they are taken afresh
    // from the start order.
    if (display)
      for (sInt i = 0; i < 50; i++) list[i] = setup->starters[i];
    for (sInt k = 0; k < 25; k++) {
      sJumper*& a = list[24 - k];
      sJumper*& b = list[25 + k];
      // The winner of each pair goes to the upper half, and a tie leaves the jumper with the lower
      // index there.
      if (PassPoints(b, 1) > PassPoints(a, 1)) {
        sJumper* t = a;
        a = b;
        b = t;
      }
    }
    // Sorting the halves apart keeps each loser below all 25 winners, whatever the points. As pass
    // 2 starts with 30, the five best losers go on as well.
    SortRange(list, 0, 25, Pass1Key, 1);
    SortRange(list, 25, 25, Pass1Key, 1);
    if (!display)
      for (sInt i = 0; i < 50; i++) list[i]->AddRecentResult(i);
  } else if (teamCup) {
    if (p < 0) sFatal("sGAME:CHANGESTATE: unknown passnr.\n");
    // The start list itself keeps the order from BuildTeamOrder; only the displayed copy is
    // ranked.
    if (display) SortRange(list, 0, 32, SortKey, p);
    listed = 32;
  } else {
    if (p < 0) p = 0;
    SortRange(list, 0, count, SortKey, p);
    if (!display)
      for (sInt i = 0; i < count; i++)
        if (PassPoints(list[i], p) >= 0.0f) list[i]->AddRecentResult(i);
    if (p == 0 && !display) {
      // Pre-qualified jumpers (ranking value below 15) who missed the 50 take the place of the lowest
      // qualifier who is not pre-qualified; the search stops at index 0.
      auto replaceable = [&](const sJumper* j) {
        if (j->GetInt(ATTR_RANKING_POS) < 15) return false;
        if (type == SETUP_NETWORK && (j->GetByte(ATTR_CAREER) || j->GetByte(ATTR_DONE))) return false;
        return true;
      };
      // Index j only moves down, and a jumper just brought in is passed over since his value is
      // below 15. If indexes 49, 53 and 60 are pre-qualified and 48 and 47 are replaceable, 53
      // goes to 48 and 60 to 47.
      sInt j = 49;
      for (sInt i = 50; i < 72; i++) {
        if (list[i]->GetInt(ATTR_RANKING_POS) >= 15) continue;
        while (j > 0 && !replaceable(list[j])) j--;
        if (!replaceable(list[j])) break;
        sJumper* t = list[i];
        list[i] = list[j];
        list[j] = t;
      }
      // Two separate sorts keep a pre-qualified jumper among the 50 even when someone left out has
      // more points.
      SortRange(list, 0, 50, Pass0Key, 0);
      SortRange(list, 50, 22, Pass0Key, 0);
      if (level) halfKPoint = level->KPoint() * 0.5f;
    }
  }
  for (sInt i = 0; i < listed; i++) {
    list[i]->SetInt(ATTR_VALUE39, i);
    list[i]->SetInt(ATTR_VALUE40, i);
  }
}

// Collects the members by nation before writing any slot, then lays the teams out in four groups
// of eight, so each team has one jumper per group.
void sGame::BuildTeamOrder() {
  constexpr sInt kNations = 26;  // nations 1..25
  sF32 totals[kNations] = {};
  sJumper* members[kNations][sTEAM_MEMBERS] = {};
  for (sInt i = 0; i < sSTARTER_COUNT; i++) {
    sJumper* j = setup->starters[i];
    j->SetInt(ATTR_GAME_VALUE23, -1);
    if (!j->GetByte(ATTR_QUALIFIED)) continue;
    sInt nation = j->GetInt(ATTR_NATION);
    if (nation < 1 || nation >= kNations) continue;
    totals[nation] += sF32(j->GetInt(ATTR_RANKING_POS));
    for (sJumper*& m : members[nation])
      if (!m) {
        m = j;
        break;
      }
  }
  // At most eight teams: the nations with a total, in nation order.
  sInt teams[sTEAM_COUNT];
  sInt teamCount = 0;
  for (sInt n = 1; n < kNations && teamCount < sTEAM_COUNT; n++)
    if (totals[n] != 0.0f) teams[teamCount++] = n;
  // The lowest sum of ranking positions comes first. As the list is run from its end, that team
  // jumps last in each group.
  for (sInt i = 0; i < teamCount; i++)
    for (sInt j = i + 1; j < teamCount; j++)
      if (totals[teams[i]] > totals[teams[j]]) {
        sInt t = teams[i];
        teams[i] = teams[j];
        teams[j] = t;
      }
  for (sInt t = 0; t < sTEAM_COUNT; t++)
    for (sInt k = 0; k < sTEAM_MEMBERS; k++) {
      sJumper* m = t < teamCount ? members[teams[t]][k] : nullptr;
      if (!m) sFatal("missing jumpers for teamcup!!!");
      // Team 2's third member (k = 2) gets slot 2 + 16 = 18, the same index as in the start list.
      m->SetInt(ATTR_GAME_VALUE23, t + 8 * k);
      setup->starters[8 * k + t] = m;
    }
  jumpersLeft = 32;
  currentJumper = setup->starters[31];
}

void sGame::PlaceJumper(sInt gate) {
  const sVec3 s = sHillStartPoint(*level);
  const sF32 l = sHillStartValue(*level);
  sVec3 p = s;
  if (gate == 0) p.x += 2.0f;
  if (gate == 2) p.x -= 2.0f;
  // A start value of 45 shifts x by 0.06 + 0.26 = 0.32. Both x and z must be final before the
  // ground height is asked for at that point.
  p.x += (l - 39.0f) * 0.01f + 0.26f;
  p.z = 0.0f;
  p.y = physic ? physic->GroundHeight(p, 0) : s.y;
  startPos = p;
  barRot.FromEuler(3.14159265f / 2.0f, 0.0f, 0.0f);
  const sF32 scale = (l - 30.0f) * 0.01f + 1.15f;
  for (sInt c = 0; c < 3; c++) barRot.m[1][c] *= scale;
  if (effect) effect->PlaceStartArea(gate, s);
  if (physic) physic->PlaceOnGround(gate, s);
}

void sGame::RateCupDay(sCUP* c) {
  if (!c) return;
  const sInt d = c->current;
  if (d < 0 || d >= c->competitionCount) return;
  auto sumSlots = [&](sRatingEntry* e, sBool place) {
    sF32 t = 0.0f;
    for (sInt k = 0; k < c->competitionCount; k++) t += place ? sF32(e->slots[k].place) : e->slots[k].points;
    return t;
  };
  if (c->kind == sCUP_TEAM) {
    sInt order[sTEAM_COUNT];
    sF32 keys[sTEAM_COUNT];
    for (sInt t = 0; t < sTEAM_COUNT; t++) {
      order[t] = t;
      keys[t] = 0.0f;
      // Relies on EvaluateResults having filled the pass ranking at the last pass end; a team not
      // found there counts as 0.
      for (const sTeamRecord& r : sPassRanking)
        if (r.id == t) keys[t] = r.total;
    }
    sSortByKey(order, keys, sTEAM_COUNT, 0);
    for (sInt k = 0; k < sTEAM_COUNT; k++) {
      const sInt team = order[k];
      const sF32 points = sTeamPoints[7 - k];
      for (sRatingEntry* e : c->entries) {
        if (!e || e->team != team || !e->slots) continue;
        // In a team cup the place field carries the team's points, while the points field holds
        // the jumper's own two passes.
        e->slots[d].place = sInt(points);
        e->slots[d].points = e->jumper ? PassPoints(e->jumper, 1) + PassPoints(e->jumper, 2) : 0.0f;
        e->total = sumSlots(e, 0);
      }
      // This adds to the standings, unlike the slots, which are overwritten, so a second call for
      // the same day would count the points twice.
      for (sTeamRecord& r : sTeamStandings)
        if (r.id == team) r.total += points;
    }
  } else {
    for (sInt i = 0; i < sSTARTER_COUNT; i++) {
      const sJumper* j = setup->starters[i];
      if (!j) continue;
      const sInt id = j->GetInt(ATTR_ID);
      for (sRatingEntry* e : c->entries) {
        if (!e || !e->jumper || !e->slots || e->jumper->GetInt(ATTR_ID) != id) continue;
        e->slots[d].place = i;
        if (c->kind == sCUP_SEASON) {
          e->slots[d].points = sPlacePointsOf(i);
        } else {
          auto clamp = [](sF32 v) { return v < 0.0f ? 0.0f : v > 200.0f ? 200.0f : v; };
          // Each pass is limited by itself: 210 and -3 give 200 + 0 = 200.
          e->slots[d].points = clamp(PassPoints(j, 1)) + clamp(PassPoints(j, 2));
        }
        e->total = sumSlots(e, 0);
        break;
      }
    }
  }
  // Reorders the standings, so it waits until the loops over them are finished.
  c->CalcRatings();
}
