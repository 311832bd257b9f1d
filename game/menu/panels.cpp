// Drawers and small operations that several menu screens call every frame: the human jumper lookup, the form
// rating, the hill statistics panel, the hill box and weather lines of the single events, the jumper's
// attribute sheet and the budgeted value slider.
#include "game/menu/panels.hpp"

#include <cmath>

#include "base/_types.hpp"
#include "game/ligasys.hpp"
#include "game/loadsave.hpp"
#include "game/main.hpp"
#include "game/menu.hpp"
#include "game/menu/careermoney.hpp"
#include "game/menu/singleevent.hpp"
#include "game/menuelem.hpp"
#include "game/table.hpp"
#include "game/text.hpp"

// Turns the slider's movement into whole steps, one budget point each, then charges them. When the
// budget would leave its range, the excess is taken off the steps too, so the returned steps match
// the points that were really paid or returned.
sInt sMenuBudgetSteps(sF32 oldValue, sF32 newValue, sF32 step, sInt* budget, sInt budgetMax, sBool inverse) {
  const sF32 change = newValue - oldValue;
  sInt k = step > 0.0f ? sInt(std::lround(change / step)) : 0;
  // A small movement would round to nothing: with a step of 1, a change of 0.3 still counts as one
  // step up. This also gives a single step when the step size is not positive.
  if (k == 0 && std::fabs(change) >= 0.01f) k = change > 0.0f ? 1 : -1;
  sInt b = *budget + (inverse ? k : -k);
  if (b < 0) {
    // Three steps up with 2 points left give b = -1, so two steps remain and the budget ends at 0.
    k += inverse ? -b : b;
    b = 0;
  } else if (b > budgetMax) {
    // Inverse, with 9 of 10 points, three steps up would give 12; the two points too many are
    // dropped and one step remains.
    k += inverse ? budgetMax - b : b - budgetMax;
    b = budgetMax;
  }
  *budget = b;
  return k;
}

void sMenuShortName(sChar16* out, sInt size, const sJumper& j, sMenuElem* elem, sInt fontKind, sF32 maxWidth) {
  sSPrintFW(out, size, u"%s %s", j.FirstName, j.LastName);
  // The full form is already in out when it is measured. The short form is not measured again, so
  // a long surname can still be wider than maxWidth.
  if (!elem || elem->TextWidth(out, fontKind) <= maxWidth) return;
  sChar16 initial[2] = {j.FirstName[0], 0};
  sSPrintFW(out, size, u"%s. %s", initial, j.LastName);
}

void sMenuRecordName(sChar16* out, const sJumper& j) {
  sChar16 name[80];
  sSPrintFW(name, 80, u"%s %s", j.FirstName, j.LastName);
  // Counts characters instead of measuring, so the stored name does not depend on a font.
  if (sWStrLen(name) > 24) {
    sChar16 initial[2] = {j.FirstName[0], 0};
    sSPrintFW(name, 80, u"%s. %s", initial, j.LastName);
  }
  sWStrCopy(out, name, 40);  // at most 39 characters
}

sInt sMenu::OwnJumperCount() const {
  if (!saveData) return 0;
  const sInt n = saveData->userJumpers.count;
  // The count comes from the save data and is held within 0-15 before it serves as a bound for the
  // jumper index.
  return n < 0 ? 0 : n > 15 ? 15 : n;
}

sJumper* sMenu::GetHumanJumper(sInt index) {
  const sInt own = OwnJumperCount();
  // The player's own jumpers come first and the default humans follow: with 3 own jumpers, index 3
  // is defaultHumans[0]. An index therefore means another jumper once the own count changes. The
  // pointer leads into the save data or the menu, so the caller must not free it.
  if (index >= 0 && index < own) return &saveData->userJumpers.jumpers[index];
  sVERIFY(index >= own && index - own < sDEFAULT_HUMAN_COUNT);
  return &defaultHumans[index - own];
}

sF32 sMenu::RateJumperForm(sJumper& jumper, sF32 c0, sF32 c1, sF32 c2, sU8 summer, sU8 consume) {
  return sRateJumperForm(jumper, waxSorts, c0, c1, c2, summer, consume);
}

sF32* sMenu::SliderScratch() {
  // Each slider has its own slot, chosen by the toolkit's current slider index; without a toolkit,
  // or with an index out of range, slot 0 is used.
  const sInt i = elem ? elem->sliderIndex : 0;
  return &sliderScratch[i >= 0 && i < sMENU_SLIDERS ? i : 0];
}

sF32 sMenu::RateSingleJumper() { return sRateForSetup(singleJumper, setup, waxSorts); }

void sMenu::DrawHillStats(sInt* position, sBool tall) {
  sMenuElem& e = *elem;
  e.DrawBox(330, 108, 752, tall ? 366 : 338);
  sVERIFY(*position >= 0 && *position < sSINGLE_HILLS);
  const sInt entry = sHillOrder[*position];
  // The order table holds hill numbers from 1, while the hill tables count from 0. Entry 5 reads
  // row 4, and its picture 437 + 5 is the same 442 that DrawHillBox reaches with 438 + 4.
  const sInt hill = entry - 1;
  e.DrawText(hillInfo[hill].name, 571, 128, 2, 1);
  sChar16 line[96];
  sSPrintFW(line, 96, u"%d %s", sHillRows[hill].kPoint, sGetText(33));
  e.DrawText(line, 571, 153, 2, 1);
  const sInt flags = sHillRows[hill].flags;
  // At most one kind is named, the first match in this order, so a plain hill that is also a night
  // hill shows only the plain text. A hill with none of the flags gets no line.
  const sInt kind = flags & sHILL_PLAIN ? 1566 : flags & sHILL_NIGHT ? 1567 : flags & sHILL_SUMMER ? 1568 : -1;
  if (kind >= 0) e.DrawText(sGetText(kind), -1, -1, 2, 1);
  const sU32 country = hillInfo[hill].country;
  // Countries above 17 fall back to text 0 of the nation block, which keeps the text number inside
  // it.
  e.DrawText(sGetText(sTXT_NATION + sInt(country <= 17 ? country : 0)), -1, -1, 2, 1);
  e.DrawSprite(437 + entry, 359, 130, 551, 322, e.FadeColour(sMENU_WHITE, 1), 0.5f);
  // The spinner gets the position after everything is drawn, so a changed hill appears with the
  // next call.
  e.IntSpinner(591, 224, sSINGLE_HILLS, position, 2);
}

void sMenu::DrawHillBox(sInt hill, sRecordTable* const* records) {
  sMenuElem& e = *elem;
  e.DrawBox(330, 108, 531, 355);
  e.DrawText(sGetText(313), 430.5f, 110, 2, 2);
  e.DrawSprite(438 + hill, 366.5f, 136, 494.5f, 264, e.FadeColour(sMENU_WHITE, 1), 0.5f);
  e.DrawText(hillInfo[hill].name, 430.5f, 268, 1, 2);
  const sU32 country = hillInfo[hill].country;
  e.DrawText(sGetText(sTXT_NATION + sInt(country <= 17 ? country : 0)), -1, -1, 1, 2);
  sChar16 line[128];
  sSPrintFW(line, 128, u"%s %d", sGetText(327), sHillRows[hill].kPoint);
  e.DrawText(line, -1, -1, 1, 2);
  sRecordTable* table = records ? records[hill] : nullptr;
  // The caller must supply a table with at least one entry for this hill, since the first entry is
  // shown as the record. The cast also needs the entries to be sRecordEntryReal.
  sVERIFY(table && table->Count > 0);
  const sRecordEntryReal* best = static_cast<const sRecordEntryReal*>(table->GetEntry(0));
  sVERIFY(best);
  sSPrintFW(line, 128, u"%s %3.1f %s", sGetText(329), double(best->Result.Distance), sGetText(33));
  e.DrawText(line, -1, -1, 1, 2);
  e.DrawText(best->Name, -1, -1, 1, 2);
}

void sMenu::DrawWeatherLines(const sConditions& c, sBool summer, sF32 labelX, sF32 valueX, sBool valueRight,
                             sF32 y) {
  sMenuElem& e = *elem;
  // Summer leaves out the c3 line and spreads the remaining four further apart: 4 * 20 = 80 units
  // against 5 * 18 = 90.
  const sF32 spacing = summer ? 20.0f : 18.0f;
  sChar16 label[64], value[32];
  // Draws one label and value pair and moves y on, so the order of the calls below is the order on
  // the screen.
  auto line = [&](sInt text, const sChar16* format, sF32 v) {
    sSPrintFW(label, 64, u"%s:", sGetText(text));
    e.DrawText(label, labelX, y, 1, valueRight ? 1 : 0);
    sSPrintFW(value, 32, format, double(v));
    e.DrawText(value, valueX, y, 1, valueRight ? 0 : 1);
    y += spacing;
  };
  line(356, u"%3.1f", c.c1);
  line(357, u"%3.1f", c.c2);
  if (!summer) line(358, u"%3.1f", c.c3);
  // c4 is a fraction: 0.35 is shown as 35%.
  line(359, u"%3.0f%%", c.c4 * 100.0f);
  // In summer the stored temperature is mapped to a warmer range for display: -10 becomes (-10 +
  // 50) / 2 = 20 degrees.
  line(360, u"%3.1f\u00B0C", summer ? (c.c5 + 50.0f) / 2.0f : c.c5);
}

void sMenu::DrawJumperAttributes(sJumper& j) {
  sMenuElem& e = *elem;
  sChar16 text[64];
  // The label is built in text while the value usually points into v; with one shared buffer the
  // label would overwrite the value before it is drawn.
  auto row = [&](sInt label, const sChar16* value, sF32 y) {
    sSPrintFW(text, 64, u"%s:", sGetText(label));
    e.DrawText(text, 454, y, 1, 0);
    e.DrawText(value, 458, y, 1, 1);
  };
  sChar16 v[64];
  const sF32 height = j.GetFloat(ATTR_HEIGHT);
  const sF32 weight = j.GetFloat(ATTR_WEIGHT);
  const sF32 metres = height / 100.0f;
  sF32 y = 201.0f;
  const sF32 step = e.FontHeight(1) - 3.0f;
  // The comma chain formats, draws at the current y and only then moves down, here and in the rows
  // below.
  sSPrintFW(v, 64, u"%d", sInt(height)), row(332, v, y), y += step;
  sSPrintFW(v, 64, u"%2.2f", double(weight)), row(333, v, y), y += step;
  // Weight over height in metres squared: 180 and 70 give 70 / 3.24 = 21.60. A height of 0 shows 0
  // instead of dividing by it.
  sSPrintFW(v, 64, u"%2.2f", double(metres > 0.0f ? weight / (metres * metres) : 0.0f)), row(334, v, y), y += step;
  sSPrintFW(v, 64, u"%d", j.GetInt(ATTR_AGE)), row(335, v, y);
  // Every block begins at a fixed y, so a different font height changes the row spacing but not
  // where the blocks start.
  y = 278.0f;
  // The order must match the labels, texts 342 to 347.
  const sInt skills[6] = {ATTR_LANDING, ATTR_SKILL4, ATTR_SKILL5, ATTR_JUMP_POWER, ATTR_FITNESS, ATTR_MOTIVATION};
  for (sInt i = 0; i < 6; i++) sSPrintFW(v, 64, u"%3.2f", double(j.GetFloat(skills[i]))), row(342 + i, v, y), y += step;
  y = 393.0f;
  const sBool human = j.GetByte(ATTR_CAREER) != 0;
  if (human) {
    const sInt level = j.GetInt(ATTR_LEVEL);
    sSPrintFW(v, 64, u"%d", j.GetInt(ATTR_MONEY)), row(336, v, y), y += step;
    sSPrintFW(v, 64, u"%d", level), row(338, v, y), y += step;
    sSPrintFW(v, 64, u"%d", j.GetInt(ATTR_EXPERIENCE)), row(339, v, y), y += step;
    // At the top level there is no further threshold to show, so this row carries a text chosen by
    // ATTR_VALUE24 instead.
    if (level >= sMAX_LEVEL) {
      row(341, sGetText(351 + j.GetInt(ATTR_VALUE24)), y);
    } else {
      // Shows the threshold of the coming level: level 4 reads entry 5, and a negative level reads
      // entry 0.
      const sInt next = level < 0 ? 0 : level + 1;
      sSPrintFW(v, 64, u"%d", sLevelThreshold[next > sMAX_LEVEL ? sMAX_LEVEL : next]), row(340, v, y);
    }
    y = 468.0f;
    sSPrintFW(v, 64, u"%1.0f", double(j.GetFloat(ATTR_POPULARITY))), row(348, v, y), y += step;
    sSPrintFW(v, 64, u"%1.0f", double(j.GetFloat(ATTR_NEGOTIATION))), row(350, v, y);
  } else {
    sSPrintFW(v, 64, u"%d", j.GetInt(ATTR_EXPERIENCE)), row(337, v, y);
  }
}

void sMenu::DrawValueSlider(sF32 x, sF32 y, sF32* value, const sChar16* label, sInt* budget, sInt budgetMax,
                            sBool inverse, sF32 max, sF32 min, sF32 upperLimit, sF32 lowerLimit, sF32 mark,
                            sBool disabled, sBool silent) {
  // One step is a hundredth of the slider's range and costs one budget point: a range of 0 to 50
  // moves in steps of 0.5.
  const sF32 step = (max - min) * 0.01f;
  const sF32 old = *value;
  if (!inverse) {
    // The slider may go no further than the budget pays for: from 10 with a step of 0.5 and 4
    // points, the limit is 12. The inverse branch does the same downwards, where moving down is
    // what costs.
    if (upperLimit > old + step * sF32(*budget)) upperLimit = old + step * sF32(*budget);
    // With a full budget no point can be returned, so the direction that would return one is
    // closed at the old value.
    if (*budget >= budgetMax) lowerLimit = old;
  } else {
    if (lowerLimit < old - step * sF32(*budget)) lowerLimit = old - step * sF32(*budget);
    if (*budget >= budgetMax) upperLimit = old;
  }
  if (label) elem->DrawText(label, x, y, 2, 1);
  if (screenSubState >= 254) disabled = true;
  sF32* v = SliderScratch();
  *v = old;
  // A slider without a label is a row of a list: no scale either.
  elem->Slider(x, label ? y + 46.0f : y, v, max, min, false, label == nullptr, upperLimit, lowerLimit, mark, false,
               disabled, silent);
  // The slider works on the scratch value only. The caller's value is then rebuilt from the steps
  // that were paid, so value and budget stay in agreement.
  const sInt k = sMenuBudgetSteps(old, *v, step, budget, budgetMax, inverse);
  *value = old + sF32(k) * step;
}

sBool sNationFieldsTeam(sInt nation) {
  for (sInt n : sTeamNations)
    if (n == nation) return true;
  return false;
}

sBool sMenu::CheckEligibility(sInt day) {
  // Needs an active career jumper. The result is both returned and stored in the jumper. Only a
  // jumper whose nation fields no team can be refused, and only when the day belongs to a team
  // cup; a day without a cup leaves him eligible.
  sJumper* j = ActiveCareerJumper();
  sBool ok = true;
  if (!sNationFieldsTeam(j->GetInt(ATTR_NATION)) && careerLeague) {
    // The first cup of the league that holds the day decides.
    for (sInt c = 0; c < careerLeague->cupCount; c++) {
      const sCUP* cup = careerLeague->cups[c];
      // A negative result means that this cup has no competition on the day, so the search goes
      // on.
      if (!cup || cup->CompetitionOnDay(day) < 0) continue;
      ok = cup->kind != sCUP_TEAM;
      break;
    }
  }
  j->SetByte(ATTR_QUALIFIED, ok ? 1 : 0);
  return ok;
}

void sMenu::TextEntryBox(sChar16* text, sInt confirmScreen, sInt cancelScreen) {
  sMenuElem& e = *elem;
  e.DrawFrame(330, 108, 752, 562, 3, 0x8FFFFFFF, false);
  // Set on every call while the box is open and cleared on leaving, so the tracking ends with the
  // text entry.
  e.arrowKeysTracked = 1;
  sBool done = false, cancel = false;
  e.CharWheel(text, 330, 271, &done, &cancel);
  if (done) nextScreen = confirmScreen;
  // Checked after the confirmation, so cancel decides the next screen if both are reported.
  if (cancel) nextScreen = cancelScreen;
  if (done || cancel) e.arrowKeysTracked = 0;
}

void sMenu::DrawCompetitionChoice(sInt* league, sF32 yOffset, sF32 y) {
  sMenuElem& e = *elem;
  // A y of -1 stands for the default height; the offset is added afterwards and so applies in both
  // cases.
  if (y == -1.0f) y = 336.0f;
  y += yOffset;
  // An out-of-range league is drawn as league 0, but the caller's value is not corrected here; the
  // spinner still receives the original.
  const sInt l = *league >= 0 && *league < 3 ? *league : 0;
  e.DrawText(sGetText(365), 541, y, 2, 2);
  e.DrawSprite(292 + l, 340, y + 26, -1, -1, e.FadeColour(sMENU_WHITE, 1), 0.5f);
  e.DrawText(sGetText(378 + l), 420, y + 26, 2, 1);
  sChar16 line[128];
  sSPrintFW(line, 128, u"%s %s", sGetText(413), sGetText(414 + l));
  e.DrawText(line, 420, y + 55, 1, 1);
  const sLEAGUE* lg = sLeagueOf(l);
  sSPrintFW(line, 128, u"%d %s", lg ? lg->cupCount : 0, sGetText(417));
  e.DrawText(line, -1, -1, 1, 1);
  e.IntSpinner(630, y + 58, 3, league, 0);
}

void sMenu::DrawHumanResults(sCUP* cup) {
  sMenuElem& e = *elem;
  e.DrawTitle(sGetText(367));
  sTheMain.PlayMusic(2);
  e.DrawBox(330, 108, 752, 562);
  e.DrawText(sGetText(369), 357, 135, 2, 1);
  e.DrawText(u"", -1, -1, 1, 1);
  if (!cup) return;
  sChar16 line[128], name[96];
  for (sInt i = 0; i < sCUP_STARTERS; i++) {
    const sRatingEntry* r = cup->entries[i];
    // Empty places and jumpers without the career attribute are skipped. The printed number is the
    // place in the cup's entries, so the list can show 3 and then 17.
    if (!r || !r->jumper || !r->jumper->GetByte(ATTR_CAREER)) continue;
    sMenuShortName(name, 96, *r->jumper, &e, 1, 200.0f);
    sSPrintFW(line, 128, u"%d: %s", i + 1, name);
    e.DrawText(line, -1, -1, 1, 1);
  }
}

void sMenu::DrawHillRecordList(sRecordTable* const* tables, sInt position, sU32, sU32) {
  sVERIFY(position >= 0 && position < sSINGLE_HILLS);
  // The position runs through the display order, not the hill numbers; the order table gives a
  // number from 1, hence the - 1 for the tables and names below.
  const sInt hill = sHillOrder[position];
  sVERIFY(hill >= 1 && hill <= sHILL_COUNT);
  const sRecordTable* list = tables ? tables[hill - 1] : nullptr;
  if (!list) return;
  sF32 x0 = 330.0f, x1 = 752.0f;
  // The list is given screen coordinates for x, so both edges are converted first.
  elem->ToScreen(x0, x1);
  list->DrawList(sMenuSharedTable(), x0, 358.0f, x1, 562.0f, hillInfo[hill - 1].name, 0, 0, -1, sGetText(1569),
                 sGetText(1570), sGetText(1571));
}
