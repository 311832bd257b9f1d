// The cockpit's result panels: the running standings, the knock-out pair, the pass-end table, the paged cup
// standings, the ranking, the jump analysis and the network wait list.
#include "base/font/fonthandler.hpp"
#include "base/sprite/sprite.hpp"
#include "game/cockpit.hpp"
#include "game/cockpit/hud_common.hpp"
#include "game/ligasys.hpp"
#include "game/loadsave.hpp"
#include "game/main.hpp"
#include "game/menu.hpp"
#include "game/netgame.hpp"
#include "game/table.hpp"
#include "game/text.hpp"

using hud::Font;
using hud::Text;
using hud::kShadow;
using hud::kWhite;

namespace {

// Text colour for jumpers who are out of the competition.
constexpr sU32 kGrey = 0xFFAAAAAAu;

// Gives the table cells of this file one common shadow and spacing, leaving position, alignment
// and colour to the caller.
void Cell(sTable& t, const sChar16* text, sInt row, sInt column, sInt align, sU32 colour = kWhite) {
  t.DrawCell(text, row, column, align, colour, kShadow, 2, -4.0f, 0);
}

// Sets a table up for this frame in font 4: rows, columns, row and header heights, rectangle, column widths
// (times scale).
void Prepare(sTable& t, const sChar* name, sInt rows, sInt columns, sF32 rowHeight, sF32 headerHeight,
             const sF32 (&rect)[4], const sF32* widths, sF32 scale = 1.0f) {
  // The widths arrive as a bare pointer and are read for as many entries as there are columns, so
  // a caller's array must cover its largest column count: 6 for the pass table, 7 for the cup
  // table.
  t.SetRowHeight(rowHeight);
  t.Init(Font(4), rows, columns, name);
  t.SetHeaderHeight(headerHeight);
  t.SetRect(rect[0], rect[1], rect[2], rect[3]);
  for (sInt c = 0; c < columns; c++) t.SetColumnWidth(c, widths[c] * scale);
}

// The row highlights of a jumper played on this machine or by another one.
void HighlightPlayer(sTable& t, sInt row, const sJumper* j, sBool eliminated) {
  // The career flag is tested first and wins when both are set. A jumper with neither leaves the
  // row's highlight as it was.
  if (!j) return;
  if (j->GetByte(ATTR_CAREER))
    t.HighlightRow(row, 0xAF333A55u);
  else if (j->GetByte(ATTR_DONE))
    t.HighlightRow(row, eliminated ? 0xFF222244u : 0xFF333366u);
}

// Keeps a negative round total from being shown or added to a sum; it counts as 0.
sF32 NotNegative(sF32 v) { return v < 0.0f ? 0.0f : v; }

const sChar16* NationText(const sJumper* j) { return Text(766 + j->GetInt(ATTR_NATION)); }

}  // namespace

sInt sKOPairEntry(sInt startIndex, sInt row) {
  // Both jumpers of a pair must give the same result, so the index is first rounded to the odd
  // one: 48 and 49 both give 49. The upper row is then 49 - 24 = 25 and the lower row 24. The two
  // entries add up to 49 throughout, so indices 0 and 1 pair entry 49 with entry 0.
  const sInt k = (startIndex & ~1) + 1;
  return row == 0 ? 49 - k / 2 : (k - 1) / 2;
}

// Place, name and nation come first. A single table adds one points column in the first pass and
// three later; a team table adds the team total and one round, then a second round.
sInt sPassTableColumns(sInt pass, sBool team) { return pass >= 2 ? 6 : team ? 5 : 4; }

// Entries count from 0, so 49 is the fiftieth and last place still in during the first pass, and
// 29 the last one after it.
sBool sPassEliminated(sInt pass, sInt entry) { return pass <= 1 ? entry >= 50 : entry >= 30; }

// Leaves the name in the shared text buffer, so it must be drawn before anything else is formatted
// there, and rest must not point into that buffer. The full name is tried first; if it is wider
// than the limit, the first name shrinks to its initial. The short form is not measured again.
void sCockpit::FormatName(const sJumper* j, sF32 limit, const sChar16* rest) {
  mFont* f = Font(4);
  if (rest)
    sSPrintFW(text, 256, u"%s %s%s", j->FirstName, j->LastName, rest);
  else
    sSPrintFW(text, 256, u"%s %s", j->FirstName, j->LastName);
  // Without a font nothing can be measured, and the full name stays.
  if (!f || !(f->GetTextWidth(text) > limit)) return;
  const sChar16 initial[2] = {j->FirstName[0], 0};
  if (rest)
    sSPrintFW(text, 256, u"%s. %s%s", initial, j->LastName, rest);
  else
    sSPrintFW(text, 256, u"%s. %s", initial, j->LastName);
}

void sCockpit::DrawStanding() {
  // The fade is tested as not greater than 0, so the panel takes no work while it is invisible.
  // Network games do without it.
  if (!standingsTable || !(standingsFade > 0.0f) || (game && game->netGame) || !game || !game->setup) return;
  sTable& t = *standingsTable;
  const sF32 widths[3] = {32, 230, 96};
  Prepare(t, "Standing", 5, 3, 26, 32, {48, 48, 400, 214}, widths);
  t.SetAlpha(standingsFade);
  t.DrawHeader(Text(208), 0, Font(1), kWhite, kShadow, 2);
  const sInt pass = game->pass;
  // A pass outside 0 to 2 falls back to the first round, which keeps the index into Rounds valid.
  const sInt round = pass >= 0 && pass < 3 ? pass : 0;
  const sInt limit = game->teamCup ? 32 : sSTARTER_COUNT;
  sInt row = 0;
  for (sInt i = 0; i < limit && row < 5; i++) {
    const sJumper* j = game->rankingList[i];
    // Jumpers without points in this round are passed over and take no row. The place shown is the
    // row number, so it runs from 1 to 5 without gaps even if list entries were skipped.
    if (!j || !(j->Rounds[round].Total > 0.0f)) continue;
    if (j->GetByte(ATTR_CAREER)) t.HighlightRow(row, 0xAF333A55u);
    sSPrintFW(text, 256, u"%d", row + 1);
    Cell(t, text, row, 0, 2);
    FormatName(j, 220, nullptr);
    Cell(t, text, row, 1, 0);
    sF32 points = j->Rounds[round].Total;
    // In the final pass the standing is the sum of the last two rounds: 110.5 before and 120.0 now
    // show 230.5.
    if (pass == 2) points += j->Rounds[1].Total;
    sSPrintFW(text, 256, u"%3.1f", points);
    Cell(t, text, row, 2, 2);
    row++;
  }
}

void sCockpit::DrawKOPairing() {
  // The pair is meaningful only in pass 1 of a knock-out cup, and it gives way to the pass-end
  // table, which uses the same standingsTable object.
  if (!game || !game->knockOutCup || game->pass != 1 || game->teamTableFlag || !standingsTable || !game->setup)
    return;
  sTable& t = *standingsTable;
  const sF32 widths[3] = {392, 64, 96};
  Prepare(t, "KO", 2, 3, 28, 34, {120, 255, 680, 345}, widths);
  t.DrawHeader(Text(253), 0, Font(1), kWhite, kShadow, 2);
  for (sInt row = 0; row < 2; row++) {
    const sInt e = sKOPairEntry(game->jumpersLeft, row);
    // The range check covers an index that has run below 0: -1 would give entry -1 for the lower
    // row.
    const sJumper* j = e >= 0 && e < sSTARTER_COUNT ? game->setup->starters[e] : nullptr;
    if (!j) continue;
    HighlightPlayer(t, row, j, 0);
    FormatName(j, 420, nullptr);
    Cell(t, text, row, 0, 0);
    Cell(t, NationText(j), row, 1, 1);
    sSPrintFW(text, 256, u"%3.1f", NotNegative(j->Rounds[0].Total));
    Cell(t, text, row, 2, 1);
  }
}

void sCockpit::PassTableHeadings(sBool team) {
  mFont* f1 = Font(1);
  // The three heading lines share the text buffer, so each one is drawn before the next is
  // formatted. The setup is used unchecked here; DrawTeamTable tests it before calling.
  const sChar16* mode = Text(team ? 210 : 209);
  DrawShadowed(f1, 400, 70, Text(202), 1, 0.1f);
  const sCompetitionSetup* s = game->setup;
  // A league day is named after its league, other events after the setup's cup or, failing that,
  // the game's. With none of these the middle line is left out.
  if (s->type == SETUP_LEAGUEDAY && s->league) {
    sSPrintFW(text, 256, u"%s - %s", Text(378 + s->league->id), mode);
    DrawShadowed(f1, 400, 94, text, 1, 0.1f);
  } else if (const sCUP* cup = s->cup ? s->cup : game->cup) {
    sSPrintFW(text, 256, u"%s - %s - %s", Text(378 + cup->kind), Text(cup->nameText), mode);
    DrawShadowed(f1, 400, 94, text, 1, 0.1f);
  }
  // The hill's display name, else its level name.
  sChar16 hill[64] = {};
  const sChar16* shown = sTheMain.menu && s->hill >= 0 && s->hill < sHILL_COUNT ? sTheMain.menu->hillInfo[s->hill].name
                                                                                 : nullptr;
  // Copies at most 63 characters into a zeroed buffer of 64, so the name stays terminated. The
  // cast to sU8 keeps a level name's characters above 127 from turning into negative values when
  // widened.
  for (sInt i = 0; i < 63; i++) {
    const sChar16 ch = shown && shown[0] ? shown[i] : s->hillName ? sChar16(sU8(s->hillName[i])) : 0;
    if (!ch) break;
    hill[i] = ch;
  }
  const sInt pass = game->pass;
  // Teams have one heading for passes 0 and 1. After that the pass is added to the base: a team in
  // pass 2 gets text 206, a single competition text 204.
  const sChar16* round = team && pass <= 1 ? Text(201) : Text((team ? 204 : 202) + pass);
  sSPrintFW(text, 256, u"%s - %s", hill, round);
  DrawShadowed(f1, 400, 118, text, 1, 0.1f);
}

void sCockpit::DrawTeamTable() {
  if (!game || !game->setup || !standingsTable) return;
  const sBool team = game->teamCup;
  const sInt pass = game->pass;
  const sInt columns = sPassTableColumns(pass, team);
  sTable& t = *standingsTable;
  const sF32 widths[6] = {40, 300, 80, 80, 80, 80};
  Prepare(t, "TeamTable", 12, columns, 28, 92, {ScaleX(64, AnchorCentre), 64, ScaleX(736, AnchorCentre), 492}, widths,
          layoutScale);
  PassTableHeadings(team);
  // While the game is paused the same up and down keys move the menu cursor, so they must not turn
  // pages as well.
  const sBool keysLive = !game->paused;
  // Single and team tables remember their pages separately; the reference lets the key handling
  // below serve both.
  sInt& page = team ? teamPage : resultsPage;
  // Six pages of 12 rows reach entry 71 of the single table, and three pages of three teams reach
  // team 8.
  const sInt lastPage = team ? 2 : 5;
  if (keysLive) {
    if ((padUp || buttonResult[1] || keyUp) && page > 0) page--;
    if ((padDown || buttonResult[2] || keyDown) && page < lastPage) page++;
  }
  if (!team) {
    for (sInt r = 0; r < 12; r++) {
      // The last page may run past the starters, so an entry beyond the list becomes null and its
      // row stays blank.
      const sInt p = resultsPage * 12 + r;
      const sJumper* j = p < sSTARTER_COUNT ? game->rankingList[p] : nullptr;
      if (!j) continue;
      const sBool out = sPassEliminated(pass, p);
      // The alternating stripe of an eliminated row is set first, and HighlightPlayer then gets
      // the same row so that a player's entry can take its own colour.
      if (out) t.HighlightRow(r, (r & 1) ? 0xAF333644u : 0xAFCCCCFFu);
      HighlightPlayer(t, r, j, out);
      const sU32 colour = out ? kGrey : kWhite;
      // Places are numbered down to 50. On the page that starts at entry 48, the first two rows
      // carry a number and the rest do not.
      if (p < 50) {
        sSPrintFW(text, 256, u"%d", p + 1);
        Cell(t, text, r, 0, 2, colour);
      }
      FormatName(j, 280, nullptr);
      Cell(t, text, r, 1, 0, colour);
      Cell(t, NationText(j), r, 2, 1, colour);
      if (pass <= 1) {
        sSPrintFW(text, 256, u"%3.1f", NotNegative(j->Rounds[0].Total));
        Cell(t, text, r, 3, 2, colour);
      } else {
        // Both rounds are cut off at 0 before they are added, so the sum agrees with the two
        // figures beside it.
        const sF32 a = NotNegative(j->Rounds[1].Total), b = NotNegative(j->Rounds[2].Total);
        const sF32 cells[3] = {a + b, a, b};
        for (sInt c = 0; c < 3; c++) {
          sSPrintFW(text, 256, u"%3.1f", cells[c]);
          Cell(t, text, r, 3 + c, 2, colour);
        }
      }
    }
    return;
  }
  const sTeamRecord* teams = pass <= 1 ? sPassRanking : sTeamStandings;
  for (sInt jt = 0; jt < 3; jt++) {
    const sInt k = teamPage * 3 + jt;
    if (k >= sTEAM_COUNT) break;
    const sTeamRecord& tr = teams[k];
    // Each team takes a block of four rows, three to a page, so sTEAM_MEMBERS must not exceed 4 or
    // the blocks would overlap.
    const sInt row0 = jt * 4;
    sSPrintFW(text, 256, u"%d", k + 1);
    Cell(t, text, row0, 0, 2);
    sSPrintFW(text, 256, u"%3.1f", tr.total);
    Cell(t, text, row0, 3, 2);
    for (sInt m = 0; m < sTEAM_MEMBERS; m++) {
      const sJumper* j = tr.members[m] ? tr.members[m]->jumper : nullptr;
      if (!j) continue;
      HighlightPlayer(t, row0 + m, j, 0);
      FormatName(j, 280, nullptr);
      Cell(t, text, row0 + m, 1, 0);
      // The first member's nation stands for the whole team.
      if (m == 0) Cell(t, NationText(j), row0, 2, 1);
      // Pass 1 shows round 0, pass 2 round 1 and pass 3 round 2; any other value shows round 0.
      // From pass 2 on, the last column adds the round before it.
      const sInt round = pass >= 1 && pass <= 3 ? pass - 1 : 0;
      sSPrintFW(text, 256, u"%3.1f", NotNegative(j->Rounds[round].Total));
      Cell(t, text, row0 + m, 4, 2);
      if (pass >= 2) {
        sSPrintFW(text, 256, u"%3.1f", NotNegative(j->Rounds[round > 0 ? round - 1 : 0].Total));
        Cell(t, text, row0 + m, 5, 2);
      }
    }
  }
}

sInt sStandingsFirstColumn(sInt first, sInt count, sInt delta) {
  // Steps by delta and stays within the list. With 10 events, 8 + 4 = 12 is too far and goes back
  // to 8, while 0 - 4 becomes 0. An empty list also ends at 0.
  first += delta;
  if (first < 0) first = 0;
  if (first >= count) first -= 4;
  return first < 0 ? 0 : first;
}

void sCockpit::FillCupStandings(const sCUP* cup, sInt first) {
  if (!standingsTable || !cup) return;
  sTable& t = *standingsTable;
  // The last block may be short: 10 events from column 8 leave 2, which makes 5 columns together
  // with place, name and total.
  const sInt shown = cup->competitionCount - first < 4 ? cup->competitionCount - first : 4;
  const sInt columns = 3 + (shown > 0 ? shown : 0);
  const sF32 widths[7] = {40, 300, 80, 80, 80, 80, 80};
  Prepare(t, "CupTable", 12, columns, 28, 40, {ScaleX(64, AnchorCentre), 64, ScaleX(736, AnchorCentre), 496}, widths,
          layoutScale);
  t.DrawHeader(Text(cup->nameText), 1, Font(1), kWhite, kShadow, 2);
  // The entries by total, best first (ties keep their order).
  const sRatingEntry* order[sCUP_STARTERS];
  // Counts the entries that have a jumper; n is the length of the list from here on. The order
  // array needs room for all of cup->entries.
  sInt n = 0;
  for (const sRatingEntry* e : cup->entries)
    if (e && e->jumper) order[n++] = e;
  // Insertion sort on pointers, so the cup's own entries stay where they are. The strict
  // comparison is what keeps ties in order.
  for (sInt i = 1; i < n; i++)
    for (sInt k = i; k > 0 && order[k]->total > order[k - 1]->total; k--) {
      const sRatingEntry* x = order[k];
      order[k] = order[k - 1];
      order[k - 1] = x;
    }
  // A page moves on by 11 although 12 rows are drawn, so the bottom row is repeated at the top of
  // the next page: place 12 ends page 0 and opens page 1.
  const sInt top = cup->page > 0 ? cup->page * 11 : 0;
  for (sInt r = 0; r < 12 && top + r < n; r++) {
    const sRatingEntry* e = order[top + r];
    HighlightPlayer(t, r, e->jumper, 0);
    sSPrintFW(text, 256, u"%d", top + r + 1);
    Cell(t, text, r, 0, 2);
    FormatName(e->jumper, 280, nullptr);
    Cell(t, text, r, 1, 0);
    for (sInt c = 0; c < shown; c++) {
      const sResultSlot* s = e->slots ? &e->slots[first + c] : nullptr;
      // A negative place marks an event without a result for this jumper, and its cell stays blank
      // rather than showing 0 points.
      if (!s || s->place < 0) continue;
      sSPrintFW(text, 256, u"%d", sInt(s->points));
      Cell(t, text, r, 2 + c, 1);
    }
    sSPrintFW(text, 256, u"%d", sInt(e->total));
    Cell(t, text, r, columns - 1, 2);
  }
}

void sCockpit::DrawCupStandings() {
  if (!game || !game->setup) return;
  const sCompetitionSetup* s = game->setup;
  sCUP* cup = nullptr;
  if (s->type == SETUP_COMPETITION || s->type == SETUP_NETWORK)
    cup = s->cup ? s->cup : game->cup;
  else if (s->type == SETUP_LEAGUEDAY)
    cup = game->currentCup;
  if (!cup) return;
  const sInt count = cup->competitionCount;
  // A negative first column means no choice has been made yet. The table then opens at the block
  // of four holding the current event: with 10 events and the current one at 6, at column 4.
  if (standingsFirstColumn < 0) standingsFirstColumn = count > 4 && cup->current > 0 ? (cup->current / 4) * 4 : 0;
  if (standingsReset) {
    cup->page = 0;
    standingsReset = 0;
  }
  if (count <= 4) {
    DrawTeamButtons();
    FillCupStandings(cup, 0);
    return;
  }
  // Fills buttonResult, which the two tests below read, so it has to run before them.
  DrawPageButtons();
  if (padLeft || buttonResult[3] || keyLeft) standingsFirstColumn = sStandingsFirstColumn(standingsFirstColumn, count, -4);
  if (padRight || buttonResult[4] || keyRight)
    standingsFirstColumn = sStandingsFirstColumn(standingsFirstColumn, count, 4);
  FillCupStandings(cup, standingsFirstColumn);
  // Text 254 is the format and takes the block number and the number of blocks. First column 4 of
  // 10 events gives 2 and (10 + 3) / 4 = 3.
  sSPrintFW(text, 256, Text(254), standingsFirstColumn / 4 + 1, (count + 3) / 4);
  DrawShadowed(Font(4), 650, 500, text, 0);
}

void sCockpit::DrawPageButtons() {
  // The slots are confirm, up, down, left and right, in that order, and the tables that page read
  // them by number. Enter counts as confirm here, while the other keys are tested where the
  // results are used.
  buttonResult[0] = Button(384, 524, 28, 0) || keyEnter;
  buttonResult[1] = Button(384, 490, 24, 0);
  buttonResult[2] = Button(384, 558, 26, 0);
  buttonResult[3] = Button(304, 524, 30, 0);
  buttonResult[4] = Button(464, 524, 32, 0);
}

void sCockpit::DrawRanking() {
  if (!game || !game->setup) return;
  mFont* f4 = Font(4);
  DrawShadowed(f4, 32, 452, Text(rankingTitle), 0);
  for (sInt i = 0; i < 3; i++) {
    const sJumper* j = game->rankingList[i];
    if (!j) continue;
    // A team cup leads with the nation's text from a second range that starts at 784; a single one
    // puts the nation last, from the range at 766.
    if (game->teamCup)
      sSPrintFW(text, 256, u"%d - %s: %s %s", i + 1, Text(784 + j->GetInt(ATTR_NATION)), j->FirstName, j->LastName);
    else
      sSPrintFW(text, 256, u"%d - %s %s - %s", i + 1, j->FirstName, j->LastName, NationText(j));
    DrawShadowed(f4, 32, 484.0f + 28.0f * sF32(i), text, 0);
  }
}

sF32 sAnalysisTiming(sF32 s, sF32 e, sF32 r) {
  // Going over 100 costs double: 110 becomes 100 - 20 = 80 and 150 becomes 0, beyond which the
  // result is negative. A zero reference gives 0 instead of a division.
  sF32 v = r != 0.0f ? 100.0f * (s - e) / r : 0.0f;
  if (v > 100.0f) v = 100.0f - 2.0f * (v - 100.0f);
  return v;
}

void sCockpit::DrawJumpAnalysis() {
  const Readout& r = readout;
  if (!r.shown || !analysisTable) return;
  sF32 alpha = 1.0f;
  // On demand, the panel first offers a button hint and appears at full strength once the button
  // has been used. Automatically, it waits until the timer reaches 2000 and then fades in over the
  // next 1000, so 2500 gives half alpha.
  if (!autoAnalysis) {
    if (!lowButtonUsed) {
      DrawShadowed(Font(4), 160, 538, Text(252), 0);
      buttonShown = 1;
      return;
    }
  } else {
    if (panelTimer < 2000) return;
    alpha = sF32(panelTimer - 2000) * 0.001f;
    if (alpha > 1.0f) alpha = 1.0f;
  }
  sTable& t = *analysisTable;
  const sF32 widths[2] = {320, 160};
  Prepare(t, "Sprunganalyse", 8, 2, 26, 48, {160, 128, 640, 392}, widths);
  t.SetAlpha(alpha);
  t.DrawHeader(Text(241), 1, Font(1), kWhite, kShadow, 2);
  const sF32 c0 = r.postureTarget;
  // One row per text from 242 on, in the same order, each with a flag telling whether it was
  // measured. Values are shares of a perfect 100: a deviation of 3 against a reference of 12 gives
  // 75. A zero reference counts as no deviation. For posture the scale runs from the target, worth
  // 100, to 1.0, worth 0: target 0.6 and posture 0.7 give 75.
  const struct {
    sU8 valid;
    sF32 value;
  } rows[8] = {
      {1, 100.0f * (1.0f - (r.inrunB != 0.0f ? r.inrunA / r.inrunB : 0.0f))},
      {1, sAnalysisTiming(r.timingStart, r.timingEnd, r.timingRef)},
      {r.takeOffAnalysis, 100.0f * (1.0f - r.timingEnd)},
      {1, NotNegative(100.0f * (1.0f - (r.flightC != 0.0f ? r.flightA / r.flightC : 0.0f)))},
      {1, 100.0f * (1.0f - (r.flightC != 0.0f ? r.flightB / r.flightC : 0.0f))},
      {r.flightAnalysis, 100.0f * (1.0f - r.verticalBar)},
      {r.flightAnalysis, 100.0f * (1.0f - (r.flightBalance < 0 ? -r.flightBalance : r.flightBalance))},
      {r.flightAnalysis, 100.0f * (1.0f - (c0 != 1.0f ? (r.posture - c0) / (1.0f - c0) : 0.0f))},
  };
  for (sInt i = 0; i < 8; i++) {
    Cell(t, Text(242 + i), i, 0, 2);
    if (rows[i].valid) {
      sSPrintFW(text, 256, u"  %3.1f%%", rows[i].value);
      // The colour goes by the share that is missing, so 100 percent is passed on as 0.
      Cell(t, text, i, 1, 0, RatioColour(100.0f - rows[i].value, 100.0f));
    } else {
      // An unmeasured row says so in red instead of showing a made-up figure.
      Cell(t, Text(250), i, 1, 0, 0xFFFF4040u);
    }
  }
}

void sFillNetWaitRows(const sNetGame& net, sInt pass, sNetWaitRow* rows) {
  const sInt round = net.GetRound();
  for (sInt i = 0; i < 10; i++) {
    sNetWaitRow& r = rows[i];
    // Clears what an earlier call left behind, so a slot whose player has gone comes out unused.
    // The array passed in must hold 10 rows.
    r = sNetWaitRow();
    if (i >= net.PeerSlots() || !net.PeerPresent(i)) continue;
    r.used = 1;
    // The network game hands names out in one buffer of its own: each is copied before the next.
    for (sInt k = 0; k < 2; k++) sWStrCopy(r.names[k], net.PeerName(i, k), 32);
    // These pointers lead into the row's own name buffers. A plain copy of the row would still
    // point at the original.
    r.firstName = r.names[0];
    r.lastName = r.names[1];
    const sInt reported = net.PeerWord(i, sNGP_REPORTEDPASS);
    // A player is done when his reported pass has reached the pass asked about, and behind when it
    // is below the network game's round. The two can hold together: pass 1, round 2 and a report
    // of 1 set both.
    r.done = reported >= pass;
    r.behind = reported < round;
  }
}

void sCockpit::DrawNetWait() {
  // Rows set from outside take precedence; otherwise they are filled from the network data on each
  // call, and without that data nothing is drawn.
  const sNetWaitRow* rows = netRows;
  if (!rows) {
    const sNetGame* net = sNetReadData();
    if (!net) return;
    sFillNetWaitRows(*net, game ? game->pass : 0, netWait);
    rows = netWait;
  }
  mFont* f4 = Font(4);
  if (f4) f4->DrawTextBox(ScaleX(300, AnchorLeft), 100, Text(234), 0, 0, 0xFF000000u, 0xFF000000u, -1, 0.2f);
  sInt n = 0;
  for (sInt i = 0; i < 10; i++, n++) {
    const sNetWaitRow& row = rows[i];
    const sF32 y = 150.0f + 24.0f * sF32(i);
    if (!row.used) {
      // An unused slot still takes up its line, so the others do not jump when a player leaves.
      DrawText(Font(1), 200, y, u"", kWhite, 0.2f);
      continue;
    }
    sSPrintFW(text, 256, u"%s %s - %s", row.firstName, row.lastName, Text(row.done ? 1803 : 1804));
    DrawText(Font(1), 200, y, text, row.behind ? 0xFFFF0000u : kWhite, 0.2f);
  }
  // Unused slots are counted too, so this text stands at 150 + 240 = 390 however many players
  // there are.
  DrawText(Font(1), 200, 150.0f + 24.0f * sF32(n), Text(1802), kWhite, 0.2f);
}
