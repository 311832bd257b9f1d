// The career part of the save data: standings rows, team pairs, bets and their stored forms.
#include "game/loadsave.hpp"
#include "game/loadsave/savestream.hpp"

// ---- small records ----

void sFloatIntPair::Write(sStream& s) const {
  s.WriteF32(value);
  s.WriteS32(id);
}

void sFloatIntPair::Read(sStream& s) {
  value = s.ReadF32();
  id = s.ReadS32();
}

void sBet::Write(sStream& s) const {
  s.WriteS32(kind);
  for (sF32 f : fraction) s.WriteF32(f);
  s.WriteS32(target);
  s.WriteS32(jumperIndex);
  s.WriteS32(previousJumperIndex);
  s.WriteS32(jumperId);
  s.WriteF32(stakeFraction);
  s.WriteS32(stake);
  s.WriteF32(odds);
  s.WriteS32(odds100);
}

void sBet::Read(sStream& s) {
  kind = s.ReadS32();
  for (sF32& f : fraction) f = s.ReadF32();
  target = s.ReadS32();
  jumperIndex = s.ReadS32();
  previousJumperIndex = s.ReadS32();
  jumperId = s.ReadS32();
  stakeFraction = s.ReadF32();
  stake = s.ReadS32();
  odds = s.ReadF32();
  odds100 = s.ReadS32();
}

// ---- standings row ----

void sCareerResult::ClearSlots() {
  for (sInt c = 0; c < Cups; c++) {
    jumperId[c] = -1;
    total[c] = 0.0f;
    career[c] = 0;
    team[c] = -1;
  }
  for (sResultSlot& slot : slots) {
    slot.place = -1;
    slot.points = 0.0f;
  }
}

// A stored row takes 4 marker bytes, 8 cups of 12 bytes and 60 slots of 8 bytes: 4 + 96 + 480 =
// 580, which is CardSize. Read and CardSize must follow any change made here.
void sCareerResult::Write(sStream& s) const {
  const sU8 head[4] = {1, 0xDE, 0x00, 0xAB};
  s.WriteBytes(head, 4);
  for (sInt c = 0; c < Cups; c++) {
    // The career flag rides in bits 12 to 15 of the id word, so an id must stay below 4096: id 37
    // (0x25) with the flag is stored as 0xF025. An empty row must have its flag clear, as
    // ClearSlots and ExportTables leave it; adding 0xF000 to -1 would wrap to 0xEFFF, which Read
    // takes for career jumper 4095.
    s.WriteU32(sU32(jumperId[c]) + (career[c] ? 0xF000u : 0u));
    s.WriteF32(total[c]);
    s.WriteS32(team[c]);
  }
  for (const sResultSlot& slot : slots) {
    s.WriteS32(slot.place);
    s.WriteF32(slot.points);
  }
}

sBool sCareerResult::Read(sStream& s) {
  sU8 head[4];
  s.ReadBytes(head, 4);
  if (head[0] != 1 || head[1] != 0xDE || head[2] != 0x00 || head[3] != 0xAB) return false;
  for (sInt c = 0; c < Cups; c++) {
    sU32 id = s.ReadU32();
    if (id >> 16) {
      // A row without a jumper was stored as -1: it stays one, so that a card reads back as it was written.
      jumperId[c] = -1;
      career[c] = 0;
    } else {
      jumperId[c] = sInt(id & 0xFFF);
      career[c] = (id & 0xF000) != 0;
    }
    total[c] = s.ReadF32();
    team[c] = s.ReadS32();
  }
  for (sResultSlot& slot : slots) {
    slot.place = s.ReadS32();
    slot.points = s.ReadF32();
  }
  return s.Ok();
}

// ---- career data ----

void sCareerData::Clear() {
  mode = 0;
  leagueIndex = -1;
  league = nullptr;
  for (sInt& h : header) h = -1;
  for (sInt& f : flags) f = 1;
  savedDay = -1;
  for (sCareerResult& r : results) r.ClearSlots();
  for (sFloatIntPair& t : teams) t.Clear();
  for (sInt& r : savedRanking) r = -1;
  careerValue1 = careerValue2 = -1;
  careerValue3 = 0;
  careerValue4 = careerValue5 = 0;
  for (sBet& b : betSlips) b.Reset();
}

// Unlike Clear, this keeps the league, standings rows, team pairs, ranking and bets, and it sets
// mode to 1 instead of 0.
void sCareerData::ResetHeader() {
  mode = 1;
  careerValue3 = 0;
  for (sInt& h : header) h = -1;
  for (sInt& f : flags) f = 1;
  savedDay = -1;
}

// The sum is 304 + 41760 + 64 + 304 + 520 = 42952 bytes, while Write puts out 42760, so it cannot
// serve as the offset of whatever follows the career block.
sInt sCareerData::GetSize() {
  return 304 + Rows * sCareerResult::CardSize + Teams * 8 + 304 + Bets * 52;
}

void sCareerData::Write(sStream& s) const {
  sWriteU8(s, Version);
  sWriteU8(s, sU8(mode));
  // An index of -1 goes out as the byte 255; Read turns every value above 2 back into -1.
  sWriteU8(s, sU8(leagueIndex));
  sWriteU8(s, 0);
  for (sInt h : header) s.WriteS32(h);
  for (sInt f : flags) sWriteU8(s, sU8(f));
  s.WriteS32(savedDay);
  for (sInt r = 0; r < Rows; r++) {
    results[r].Write(s);
    s.WriteS32(savedRanking[r]);
  }
  s.WriteS32(careerValue4);
  s.WriteS32(careerValue5);
  for (const sBet& b : betSlips) b.Write(s);
  s.WriteS32(careerValue1);
  s.WriteS32(careerValue2);
  for (const sFloatIntPair& t : teams) t.Write(s);
}

// Everything is read into a local copy that replaces this object only at the end, so a refused or
// cut-off block leaves the present career untouched. A version above 4 passes the check and is
// read with this same layout.
sBool sCareerData::Read(sStream& s) {
  if (sReadU8(s) < Version) return false;
  sCareerData c;
  c.careerValue3 = careerValue3;  // not stored
  c.mode = sReadU8(s);
  c.leagueIndex = sReadU8(s);
  if (c.leagueIndex > 2) c.leagueIndex = -1;
  c.league = sLeagueOf(c.leagueIndex);
  sReadU8(s);
  for (sInt& h : c.header) h = s.ReadS32();
  for (sInt& f : c.flags) f = sReadU8(s);
  c.savedDay = s.ReadS32();
  // The day is an index into the day flags.
  if (c.savedDay < -1 || c.savedDay >= Days) return false;
  for (sInt r = 0; r < Rows; r++) {
    if (!c.results[r].Read(s)) return false;
    c.savedRanking[r] = s.ReadS32();
  }
  c.careerValue4 = s.ReadS32();
  c.careerValue5 = s.ReadS32();
  for (sBet& b : c.betSlips) b.Read(s);
  c.careerValue1 = s.ReadS32();
  c.careerValue2 = s.ReadS32();
  for (sFloatIntPair& t : c.teams) t.Read(s);
  if (s.Failed()) return false;
  *this = c;
  return true;
}

// ---- standings hand-over ----

void sCareerData::ExportTables(const sLEAGUE* l) {
  // Row r takes entry r of every cup, so one row may hold a different jumper for each cup. The
  // cups share the row's slots, and next is where the current cup's part begins: with cups of 4
  // and 3 competitions, the first fills slots 0 to 3 and the second 4 to 6. ImportTables must walk
  // the cups in the same way.
  if (!l) return;
  for (sInt r = 0; r < Rows; r++) {
    sCareerResult& row = results[r];
    sInt next = 0;
    for (sInt c = 0; c < l->cupCount; c++) {
      const sCUP& cup = *l->cups[c];
      const sRatingEntry* e = cup.entries[r];
      sVERIFY(e != nullptr && next + cup.competitionCount <= sCareerResult::Slots);
      if (e->jumper) {
        row.jumperId[c] = e->jumper->GetInt(ATTR_ID);
        row.career[c] = e->jumper->GetByte(ATTR_CAREER);
        row.total[c] = e->total;
        row.team[c] = e->team;
        for (sInt k = 0; k < cup.competitionCount; k++) row.slots[next + k] = e->slots[k];
      } else {
        sLog("No Jumper for Table-export!\n");
        row.jumperId[c] = -1;
        row.career[c] = 0;
        row.total[c] = -1.0f;
        for (sInt k = 0; k < cup.competitionCount; k++) row.slots[next + k] = sResultSlot();
      }
      next += cup.competitionCount;
    }
  }
  for (sInt t = 0; t < Teams; t++) {
    teams[t].value = sTeamStandings[t].total;
    teams[t].id = sTeamStandings[t].id;
  }
}

namespace {

// A negative id matches nothing, so a row stored without a jumper does not pick one up. With equal
// ids the first in the list wins.
sJumper* FindById(sJumper* list, sInt count, sInt id) {
  if (!list || id < 0) return nullptr;
  for (sInt i = 0; i < count; i++)
    if (list[i].GetInt(ATTR_ID) == id) return &list[i];
  return nullptr;
}

}  // namespace

// The order of the steps matters: the entries first get their stored values, then the team check
// runs on them, and last the stored team order is laid over sTeamStandings. The cups' entries must
// already exist.
void sCareerData::ImportTables(sLEAGUE* l, sJumper* opponents, sInt opponentCount, sJumper* careerJumpers,
                               sInt careerCount) {
  if (!l) return;
  for (sInt r = 0; r < Rows; r++) {
    const sCareerResult& row = results[r];
    sInt next = 0;
    for (sInt c = 0; c < l->cupCount; c++) {
      sCUP& cup = *l->cups[c];
      sRatingEntry* e = cup.entries[r];
      sVERIFY(e != nullptr && next + cup.competitionCount <= sCareerResult::Slots);
      sJumper* j = row.career[c] ? FindById(careerJumpers, careerCount, row.jumperId[c])
                                 : FindById(opponents, opponentCount, row.jumperId[c]);
      // When the id is not found, the entry keeps the jumper it had but still takes the stored
      // total, team and slots.
      if (j)
        e->jumper = j;
      else
        sLog("*** Menu Error (Jumper not found):JumperID: %d\n", row.jumperId[c]);
      e->total = row.total[c];
      e->team = row.team[c];
      for (sInt k = 0; k < cup.competitionCount; k++) e->slots[k] = row.slots[next + k];
      next += cup.competitionCount;
    }
  }
  for (sInt c = 0; c < l->cupCount; c++)
    if (!l->cups[c]->SetupTeamsChecked()) sLog("*** Menu Error: the stored teams do not have four jumpers each\n");
  // The stored team order; each record keeps the members of the team it names.
  for (sInt t = 0; t < Teams; t++) {
    sTeamStandings[t].total = teams[t].value;
    sTeamStandings[t].id = teams[t].id;
  }
  // Total and id stay in place and only member lists are swapped. If records 0 and 1 have ids 5
  // and 2 but hold the members of teams 2 and 5, one swap at t = 0 puts both right. The first
  // member stands for its whole team, and a record without one is skipped. With distinct ids, a
  // later swap cannot disturb a record already matched.
  for (sInt t = 0; t < Teams; t++) {
    sInt id = sTeamStandings[t].id;
    const sRatingEntry* first = sTeamStandings[t].members[0];
    if (!first || first->team == id) continue;
    for (sInt u = 0; u < Teams; u++) {
      const sRatingEntry* other = sTeamStandings[u].members[0];
      if (u != t && other && other->team == id) {
        for (sInt m = 0; m < sTEAM_MEMBERS; m++) {
          sRatingEntry* x = sTeamStandings[t].members[m];
          sTeamStandings[t].members[m] = sTeamStandings[u].members[m];
          sTeamStandings[u].members[m] = x;
        }
        break;
      }
    }
  }
}
