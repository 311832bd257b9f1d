// The single event's screens: the hub (5) with its record check after a jump, the start of its jump (15), the
// hill pick (16), the jumper pick (17) and the weather settings (18).
#include "game/ligasys.hpp"
#include "game/loadsave.hpp"
#include "game/menu.hpp"
#include "game/menu/panels.hpp"
#include "game/menu/singleevent.hpp"
#include "game/menuelem.hpp"
#include "game/table.hpp"
#include "game/text.hpp"

// The hill pick's position in the hill order table.
sInt hillPickPos = 40;

namespace {

// Passes a missing save on as null instead of forming an address from it.
sOptions* OptionsOf(sSaveData* save) { return save ? &save->options : nullptr; }

// The round result of a record slot as a record entry's result.
void FillRound(sJumperRound& round, const sJumpRecord& r) {
  round.Distance = r.distance;
  round.Speed = r.speed;
  round.Points = r.distancePoints;
  round.Style = r.stylePoints;
  round.Total = r.total;
}

// Exact comparison is meant here: a slot filled from the table and left untouched by the jump has
// the very same numbers.
sBool SameRecord(const sJumpRecord& r, const sJumperRound& e) {
  return r.distance == e.Distance && r.speed == e.Speed && r.distancePoints == e.Points &&
         r.stylePoints == e.Style && r.total == e.Total;
}

// Enters the slot into the table when it differs from the table's best entry.
void CheckRecord(sRecordTable* table, const sJumpRecord& slot, sRecordEntry* scratch, const sJumper& jumper) {
  sVERIFY(table && table->Count > 0 && scratch);
  const sRecordEntryReal* best = static_cast<const sRecordEntryReal*>(table->GetEntry(0));
  // No new best was set, so nothing is entered and the table gains no duplicate.
  if (SameRecord(slot, best->Result)) return;
  sRecordEntryReal* e = static_cast<sRecordEntryReal*>(scratch);
  sChar16 name[sRECORD_NAME];
  sMenuRecordName(name, jumper);
  e->SetName(name);
  FillRound(e->Result, slot);
  table->Insert(e);
}

}  // namespace

void sMenu::SingleEventEnter() {
  // Set by SingleJumpStartTick, so the tables are searched after a jump and not on each visit to
  // the hub. It runs before anything else here, while singleHill is still the hill that was
  // jumped.
  if (singleRecordCheck) {
    sLog("Searching for new record:\n");
    sJumper* jumper = GetHumanJumper(singleJumperIndex);
    CheckRecord(saveData->singlePointsRecords[singleHill], setup.pointsRecord, scratchEntryReal3, *jumper);
    CheckRecord(saveData->singleDistanceRecords[singleHill], setup.distanceRecord, scratchEntryReal2, *jumper);
    // Cleared at once, or coming back from another screen would check the same slots again.
    singleRecordCheck = 0;
  }
  setup.hill = singleHill;
  sApplyHillConditions(setup, singleConditions);
  RateSingleJumper();
}

void sMenu::SingleEventTick() {
  // The index runs over own jumpers and then the default humans. If it lies past their end, for
  // instance because there are fewer own jumpers now, the first one is taken.
  if (singleJumperIndex >= OwnJumperCount() + sDEFAULT_HUMAN_COUNT) singleJumperIndex = 0;
  sJumper* jumper = GetHumanJumper(singleJumperIndex);
  sMenuElem& e = *elem;
  e.DrawTitle(sGetText(260));
  e.EntryButton(-1, sGetText(312), 15, &nextScreen, 40, 108);
  e.EntryButton(-1, sGetText(313), 16, &nextScreen, -1, -1);
  e.EntryButton(-1, sGetText(314), 17, &nextScreen, -1, -1);
  e.EntryButton(-1, sGetText(315), 18, &nextScreen, -1, -1);
  // The preparation comes with the fun modes; until then its entry cannot be chosen.
  e.EntryButton(-1, sGetText(316), 20, &nextScreen, -1, -1, screenTable[20].tick == nullptr);

  DrawHillBox(singleHill, saveData->singleDistanceRecords);
  DrawJumperCard(jumper, 1, false, true);

  const sBool summer = sIsSummerHill(singleHill);
  e.DrawBox(330, 375, 752, 562);
  e.DrawText(sGetText(315), 541, 380, 2, 2);
  e.Dial(394, 406, &singleConditions.c0, true);
  DrawWeatherLines(singleConditions, summer, 617, 627, false, 408);
  e.DrawText(sGetText(316), 541, 512, 2, 2);
  sChar16 line[96];
  // Rated anew each frame, so the percentage follows the dial and the other conditions: 0.873
  // shows as 87.3.
  sSPrintFW(line, 96, u"%s %3.1f%s", sGetText(361), double(RateSingleJumper() * 100.0f), sGetText(362));
  e.DrawText(line, 541, 536, 1, 2);
  e.CornerButton(369, sGetText(2), 4, &nextScreen, 40, 545);
}

void sMenu::SingleJumpStartTick() {
  sOptions* options = OptionsOf(saveData);
  sJumper* starter = GetHumanJumper(singleJumperIndex);
  sSetupSingleJump(setup, options, singleHill, singleJumpMode, singleConditions, *starter, 0.0f);
  // The form is fixed from the conditions at the start and written into the jumper's own record
  // before the competition begins.
  starter->SetFloat(ATTR_FORM, RateSingleJumper());
  // Loads the slots from this hill's two tables; CheckRecord later sees from a difference that the
  // jump has changed them.
  sSetupRecordSlots(setup, saveData->singleDistanceRecords[singleHill], saveData->singlePointsRecords[singleHill]);
  singleRecordCheck = 1;
  // Leads on to screen 5, whose SingleEventEnter does the record check requested above.
  StartJumpFrom(15, 5);
}

void sMenu::HillPickEnter() {
  // Kept because HillPickTick changes singleHill as soon as the position moves; going back
  // restores it from here.
  singleHillBackup = singleHill;
  singleHillCancel = 0;
  // The order table counts hills from 1 and singleHill from 0, so entry 13 stands for hill 12.
  for (sInt p = 0; p < sSINGLE_HILLS; p++)
    if (sHillOrder[p] - 1 == singleHill) hillPickPos = p;
}

void sMenu::HillPickTick() {
  sMenuElem& e = *elem;
  e.DrawTitle(sGetText(261));
  DrawHillStats(&hillPickPos, false);
  // The label is found by counting down: mode 0 shows text 319, mode 1 text 318.
  e.DrawText(sGetText(319 - singleJumpMode), 377, 335, 2, 1);
  e.IntSpinner(591, 330, 3, &singleJumpMode, 2);
  e.DrawBox(330, 386, 752, 562);
  e.DrawText(sGetText(321), 541, 389, 2, 2);
  sChar16 text[96];
  const sF32 step = e.FontHeight(1) - 3.0f;
  for (sInt i = 0; i < 7; i++) {
    static const sInt labels[7] = {322, 323, 324, 327, 328, 329, 330};
    sSPrintFW(text, 96, u"%s:", sGetText(labels[i]));
    e.DrawText(text, 560, 429 + step * sF32(i), 1, 0);
  }
  // Follows the position DrawHillStats may just have moved. After a cancel it is skipped, or a
  // further tick would overwrite the restored hill.
  if (!singleHillCancel) singleHill = sHillOrder[hillPickPos] - 1;
  const sInt hill = singleHill;
  const sHillInfo& info = hillInfo[hill];
  sRecordTable* records = saveData->singleDistanceRecords[hill];
  sVERIFY(records && records->Count > 0);
  const sRecordEntryReal* best = static_cast<const sRecordEntryReal*>(records->GetEntry(0));
  // Each value ends at x 636 and its unit follows it.
  sF32 y = 429.0f;
  // Moves y one row down per call. After the six values it stands on the seventh label's row,
  // where the record holder's name is drawn.
  auto value = [&](const sChar16* format, double v, const sChar16* unit) {
    sChar16 u[32];
    sSPrintFW(u, 32, u" %s", unit);
    sSPrintFW(text, 96, format, v);
    sWStrCat(text, u, 96);
    e.DrawText(text, 636.0f + e.TextWidth(u, 1), y, 1, 0);
    y += step;
  };
  value(u"%3.1f", info.shown[0], sGetText(33));
  value(u"%3.1f", info.shown[1], sGetText(320));
  value(u"%3.1f", info.shown[2], sGetText(33));
  value(u"%1.0f", double(sHillRows[hill].kPoint), sGetText(33));
  value(u"%3.1f", sHillTopSpeed(hill), u"km/h");
  value(u"%3.1f", best->Result.Distance, sGetText(33));
  sChar16 holder[sRECORD_NAME];
  sWStrCopy(holder, best->Name, sRECORD_NAME);
  // Longer names are cut to 20 characters: one of 25 keeps its first 19 and ends in a dot.
  if (sWStrLen(holder) > 20) holder[19] = u'.', holder[20] = 0;
  e.DrawText(holder, 566, y, 1, 1);

  sInt back = 0;
  e.CornerButton(369, sGetText(5), 1, &back, 40, 505);
  if (back) {
    singleHillCancel = 1;
    singleHill = singleHillBackup;
    nextScreen = 5;
  }
  e.CornerButton(371, sGetText(3), 5, &nextScreen, 40, 545);
}

void sMenu::HillPickLeave() {
  sConditions& c = singleConditions;
  if (sIsSummerHill(singleHill)) {
    // Summer hills have no c3 slider, so the value is fixed here.
    c.c3 = 1.0f;
    sBool none = true;
    for (sInt i = 0; i < 9; i++) none = none && singleJumper.GetFloat(ATTR_HISTORY51, i) == 0.0f;
    // Entry 9 is the default kind and so is left out of the test; it gets the full 10 g when
    // entries 0-8 are empty.
    if (none) singleJumper.SetFloat(ATTR_HISTORY51, 10.0f, 9);
  } else {
    // A value at either end, such as the 1.0 a summer hill leaves behind, is replaced by an even
    // half for winter.
    if (c.c3 == 0.0f || c.c3 == 1.0f) c.c3 = 0.5f;
    sBool none = true;
    for (sInt i = 0; i < 9; i++) none = none && singleJumper.GetFloat(ATTR_HISTORY49, i) == 0.0f;
    if (none) {
      // The last kind of each group gets half, together 10 g and so the whole budget.
      singleJumper.SetFloat(ATTR_HISTORY49, 5.0f, 9);
      singleJumper.SetFloat(ATTR_HISTORY49, 5.0f, 19);
    }
  }
}

void sMenu::JumperPickTick17() {
  sMenuElem& e = *elem;
  e.DrawTitle(sGetText(262));
  // The picker works directly on singleJumperIndex, so the choice is already made when a button
  // leads back to 5.
  DrawJumperPicker(saveData->userJumpers.jumpers, OwnJumperCount(), &singleJumperIndex, true, 0, false, true);
  e.CornerButton(369, sGetText(5), 5, &nextScreen, 40, 505);
  e.CornerButton(371, sGetText(3), 5, &nextScreen, 40, 545);
}

void sMenu::Screen18Tick() {
  sMenuElem& e = *elem;
  const sBool summer = sIsSummerHill(singleHill);
  // Each value's label above its slider with the slider's scale: a little more room than a bare slider.
  const sF32 spacing = summer ? 58.0f : 52.0f;
  sConditions& c = singleConditions;
  // The button below just sets the flag, so new values are rolled on the next tick, before any
  // slider is drawn. Summer then needs its fixed c3 again.
  if (singleRandomize) {
    c.Randomize();
    if (summer) c.c3 = 1.0f;
    singleRandomize = 0;
  }
  e.DrawTitle(sGetText(263));
  e.DrawBox(330, 108, 752, 562);
  e.DrawText(sGetText(355), 541, 110, 2, 2);
  e.Dial(413, 140, &c.c0, false);
  sF32 y = summer ? 270.0f : 262.0f;
  // Takes y by reference, so each label follows the spacing added so far.
  auto label = [&](sInt text) { e.DrawText(sGetText(text), 340, y, 2, 1); };
  label(356);
  e.Slider(340, y + 38.0f, &c.c1, 6.0f, 0.0f, true);
  y += spacing;
  label(357);
  e.Slider(340, y + 38.0f, &c.c2, 6.0f, 0.0f, true);
  y += spacing;
  if (!summer) {
    label(358);
    e.SliderRowRange(340, y + 38.0f, &c.c3, sGetText(293), nullptr, sGetText(292));
    y += spacing;
  }
  label(359);
  e.SliderRow(340, y + 38.0f, &c.c4);
  y += spacing;
  label(360);
  if (summer) {
    // Summer shows -20..10 as 15..30, so the slider works on a converted copy: c5 = -10 appears as
    // 20.
    const sF32 before = (c.c5 + 50.0f) / 2.0f;
    sF32* shown = SliderScratch();
    *shown = before;
    e.Slider(340, y + 38.0f, shown, 30.0f, 15.0f, true);
    // Converted back just after a real change, since rounding on the way there and back could
    // otherwise shift c5 without any input.
    if (*shown != before) c.c5 = 2.0f * *shown - 50.0f;
  } else {
    e.Slider(340, y + 38.0f, &c.c5, 10.0f, -20.0f, true);
  }
  e.CornerButton(373, sGetText(9), 1, &singleRandomize, 40, 465);
  e.CornerButton(369, sGetText(5), 5, &nextScreen, 40, 505);
  e.CornerButton(371, sGetText(3), 5, &nextScreen, 40, 545);
}
