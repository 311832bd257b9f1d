// The career's daily training jump: the task with the hill and the weather of the next league day (68), the
// judging of the task when the jump returns, and the jump's start (69).
#include "base/_util.hpp"
#include "game/ligasys.hpp"
#include "game/loadsave.hpp"
#include "game/menu.hpp"
#include "game/menu/panels.hpp"
#include "game/menu/singleevent.hpp"
#include "game/menuelem.hpp"
#include "game/table.hpp"
#include "game/text.hpp"

sInt sJudgeTrainingTask(const sJumperRound& round, sInt kind, sInt points, sF32 distMin, sF32 distMax, sU8 flag) {
  if (round.NoRecord) return 5;  // the jump does not count
  switch (kind) {
    case 0: return sInt(round.Total) < points ? 2 : 1;
    case 1: {
      const sInt d = sInt(round.Distance);
      return d < sInt(distMin) || sInt(round.Distance + 0.5f) > sInt(distMax) ? 3 : 1;
    }
    case 2: return flag ? 1 : 4;
    default: return 1;
  }
}

// Returns the hill of the next flagged day after currentDay, or -1 when there is no league, no day
// left or no cup competing on that day. The search ends at the first day whose flag is not 0;
// nextLeagueDay and cupIndex get a result only on success.
sInt sMenu::FindNextLeagueDay(sInt* cupIndex) {
  if (cupIndex) *cupIndex = -1;
  sLEAGUE* l = careerLeague;
  if (!l) return -1;
  sInt day = l->currentDay + 1;
  if (day >= l->dayCount) return -1;
  while (day < l->dayCount && day < sCareerData::Days && saveData && saveData->career.flags[day] == 0) day++;
  if (day >= l->dayCount) return -1;
  for (sInt c = 0; c < l->cupCount; c++)
    if (l->cups[c] && l->cups[c]->CompetitionOnDay(day) >= 0) {
      if (cupIndex) *cupIndex = c;
      nextLeagueDay = day;
      return l->GetDayHill(day);
    }
  return -1;
}

sJumper* sMenu::ActiveCareerJumper() {
  sVERIFY(activeCareerJumper >= 0 && activeCareerJumper < careerJumperCount && activeCareerJumper < 15);
  return &careerJumpers[activeCareerJumper];
}

// Serves both the first visit and the return from the jump; trainingJumpDone tells them apart.
void sMenu::WeatherEnter() {
  jumpTaskHill = FindNextLeagueDay(nullptr);
  if (jumpTaskHill == -1) return;
  if (trainingJumpDone) {
    sJumper* active = ActiveCareerJumper();
    sInt outcome = sJudgeTrainingTask(weatherJumper.Rounds[1], jumpTaskKind, jumpTaskPoints, jumpTaskDistMin,
                                      jumpTaskDistMax, jumpTaskFlag);
    // With a bonus task and jumpTaskFlag unset, a met task becomes 6 and a missed one 4, and
    // neither adds to trainingBonus. Outcome 5 skips this branch and ends in the last one.
    if (jumpTaskBonus && !jumpTaskFlag && outcome != 5) {
      outcome = outcome == 1 ? 6 : 4;
      active->SetInt(ATTR_DAY_VALUE20, 1);
    } else if (outcome == 1) {
      trainingBonus += 40;
      active->SetInt(ATTR_DAY_VALUE20, 2);
    } else {
      active->SetInt(ATTR_DAY_VALUE20, 1);
    }
    screenSubState = outcome;
    // Cleared so that entering the screen again does not judge the same jump and pay the 40 twice.
    trainingJumpDone = 0;
    trainingDayFresh = 0;
  }
  setup.hill = jumpTaskHill;
  // A working copy, because sApplyHillConditions writes c3 on a summer hill and tourConditions
  // must keep its own value. setup.hill has to be set before that call, which reads it.
  weatherConditions = tourConditions;
  sApplyHillConditions(setup, weatherConditions);
  RateSingleJumper();
}

// screenSubState drives the dialogs: 0 is none, 1 to 6 are the judged outcomes, 7 is the request
// to jump, and 8 and 9 are the questions that may follow it.
void sMenu::WeatherTick() {
  sMenuElem& e = *elem;
  if (jumpTaskHill < 0) {
    e.CornerButton(369, sGetText(2), 59, &nextScreen, 40, 505);
    return;
  }
  sJumper* active = ActiveCareerJumper();
  sChar16 title[80], text[256], a[16], b[16];
  sSPrintFW(title, 80, u"%s %s", active->FirstName, active->LastName);
  if (screenSubState >= 1 && screenSubState <= 6) {
    static const sInt texts[6] = {515, 516, 517, 518, 519, 520};
    // Outcome 2 quotes the points reached; the other texts get the 40 of the reward as their first
    // argument.
    sSPrintFW(a, 16, u"%d", screenSubState == 2 ? sInt(weatherJumper.Rounds[1].Total) : 40);
    sSPrintFW(b, 16, u"%d", jumpTaskPoints);
    sFormatTextArgs(text, 256, sGetText(texts[screenSubState - 1]), a, b);
    e.MessageBox(title, text, sDLG_OK);
  } else if (screenSubState == 7) {
    // State 7 lasts for one pass: it either goes straight to screen 69 or turns into 8 or 9, whose
    // box is raised by the plain ifs below in the same tick.
    if (active->GetByte(ATTR_DAY_FLAG27))
      nextScreen = 69, screenSubState = 0;
    else
      screenSubState = active->GetInt(ATTR_WAX_TECHNICIAN) == -1 ? 8 : 9;
  }
  if (screenSubState == 8) e.MessageBox(sGetText(43), sGetText(521), 0x300);
  if (screenSubState == 9) e.MessageBox(sGetText(44), sGetText(522), sDLG_OK);
  const sInt answer = e.dialogAnswer;
  if (answer && screenSubState) {
    // State 9 must be tested before the general OK, since the same button there starts the jump,
    // while after a judged outcome it ends the task and leaves for 59.
    if (answer == sDLG_OK && screenSubState == 9) {
      nextScreen = 69;
    } else if (answer == sDLG_OK) {
      jumpTaskBonus = 0;
      trainingDayFresh = 0;
      nextScreen = 59;
    } else if (answer == 0x200) {
      nextScreen = 69;
    } else if (answer == 0x100) {
      nextScreen = 44;
    }
    // Without this the dialog would be raised again on the next tick.
    screenSubState = 0;
    e.ResetInput();
  }

  e.DrawTitle(sGetText(272));
  DrawHillBox(jumpTaskHill, saveData->compDistanceRecords);
  const sBool summer = sIsSummerHill(jumpTaskHill);
  e.DrawBox(551, 108, 752, 355);
  e.DrawText(sGetText(315), 651, 108, 2, 2);
  e.Dial(603, 140, &weatherConditions.c0, true);
  DrawWeatherLines(weatherConditions, summer, 557, 746, true, 252);  // inside the box's edges
  e.DrawBox(330, 375, 752, 562);
  e.DrawText(sGetText(507), 541, 391, 2, 2);
  sSPrintFW(a, 16, u"%d", 40);
  sFormatTextArgs(text, 256, sGetText(508), a);
  e.DrawText(text, 541, 426, 1, 2);
  e.DrawText(sGetText(509), -1, -1, 1, 2);
  e.DrawText(sGetText(510), -1, -1, 1, 2);
  if (jumpTaskKind == 0) {
    sSPrintFW(a, 16, u"%d", jumpTaskPoints);
    sFormatTextArgs(text, 256, sGetText(511), a);
  } else if (jumpTaskKind == 1) {
    sSPrintFW(a, 16, u"%d", sInt(jumpTaskDistMin));
    sSPrintFW(b, 16, u"%d", sInt(jumpTaskDistMax));
    sFormatTextArgs(text, 256, sGetText(512), a, b);
  } else {
    sWStrCopy(text, sGetText(513), 256);
  }
  e.DrawText(text, 541, 491, 1, 2);
  if (jumpTaskBonus) e.DrawText(sGetText(514), 541, 531, 1, 2);
  sInt forward = 0;
  e.CornerButton(371, sGetText(3), 7, &forward, 40, 545);
  // Set after the dialog code has run, so the 7 is acted on in the next tick.
  if (forward) screenSubState = forward;
  e.CornerButton(369, sGetText(2), 59, &nextScreen, 40, 505);
}

void sMenu::WeatherStartTick() {
  sOptions* options = saveData ? &saveData->options : nullptr;
  sJumper* active = ActiveCareerJumper();
  setup.Reset(SETUP_TRAINING, options);
  setup.hill = jumpTaskHill;
  setup.hillName = jumpTaskHill >= 0 && jumpTaskHill < sHILL_NAMES ? sHillNames[jumpTaskHill] : nullptr;
  setup.word4 = jumpTaskRounds;
  sApplyHillConditions(setup, weatherConditions);
  sSetupRecordSlots(setup, saveData->compDistanceRecords[jumpTaskHill], saveData->compPointsRecords[jumpTaskHill]);
  // The copy keeps its own Career pointer, so the assignment cannot leave it sharing the active
  // jumper's career.
  sJumperCareer* own = weatherJumper.Career;
  weatherJumper = *active;
  weatherJumper.Career = own;
  // With the flag set, the form that came with the copy stands. Otherwise a new one is worked out
  // and stored in the copy, not in the active jumper.
  if (!weatherJumper.GetByte(ATTR_DAY_FLAG27)) {
    const sInt t = weatherJumper.GetInt(ATTR_WAX_TECHNICIAN);
    sF32 form;
    if (t < 0 || t > 10 || !waxManTable) {
      form = RateSingleJumper();
    } else {
      // The table is indexed backwards: technician 3 is row 7. Power 80 and accurracy 60 give 0.8
      // less a random draw scaled to 40 * 0.003 = 0.12.
      const sWaxMan& w = waxManTable[10 - t];
      form = sF32(w.power) / 100.0f - sRandomF(sF32(100 - w.accurracy) * 0.003f);
      if (form < 0.0f) form = 0.0f;
    }
    weatherJumper.SetFloat(ATTR_FORM, form);
  }
  // The set-up holds a pointer, so the starter is the member weatherJumper, which WeatherEnter
  // still reads after the jump.
  setup.starters[0] = &weatherJumper;
  trainingJumpDone = 1;
  StartJumpFrom(69, 68);
}
