// The roster editor shared by the participants screen and the new career: the own jumpers (and in the fun
// modes the default humans) on the left, the roster on the right, moved between them with the arrow buttons,
// the cursor keys or the pad.
#include "game/loadsave.hpp"
#include "game/main.hpp"
#include "game/menu.hpp"
#include "game/menu/panels.hpp"
#include "game/menuelem.hpp"
#include "game/text.hpp"

namespace {

// Moves jumpers between two lists, of which just the right one is stored: the left is rebuilt each
// frame as pointers to those whose id is not in the roster. A frame settles the cursor first, then
// draws rows and buttons, and carries out at most one action at the end. Keys, pad and buttons all
// report through that one action code. An add is first put to sMenuRosterRefusal; its message ids
// stay in rosterMessage and are shown from the next frame on until answered.
constexpr sU32 kStripe = 0x8F42689Au;
// The longest possible left list, with no own jumper or default human in the roster; the local
// arrays are sized by it.
constexpr sInt kMaxLeft = sUserJumpers::Stored + sDEFAULT_HUMAN_COUNT;

enum { ActNone = 0, ActAdd = 1, ActRemove = 2, ActShowLeft = 3, ActShowRoster = 4 };

// Identity goes by ATTR_ID, not by address, because the roster holds copies of the jumpers.
sBool InRoster(const sUserJumpers& roster, sInt id) {
  for (sInt i = 0; i < roster.count && i < sUserJumpers::Stored; i++)
    if (roster.jumpers[i].GetInt(ATTR_ID) == id) return true;
  return false;
}

}  // namespace

// Returns true when the jumper may not join, with title, text and an optional second text in
// message. All three are cleared to -1 first, so an accepted jumper leaves no old message behind.
// The first rule that fails decides the text.
sBool sMenuRosterRefusal(const sUserJumpers& roster, const sJumper& j, const sRosterRules& rules, sInt* message) {
  message[0] = message[1] = message[2] = -1;
  auto refuse = [&](sInt title, sInt text, sInt text2 = -1) {
    message[0] = title, message[1] = text, message[2] = text2;
    return true;
  };
  const sInt count = roster.count < 0 ? 0 : roster.count;
  if (rules.career) {
    // A jumper of 39 may still join, one of 40 may not.
    if (j.GetInt(ATTR_AGE) > 39) return refuse(45, 88);
    if (rules.nationCareer) {
      if (j.GetInt(ATTR_NATION) != rules.nation) return refuse(43, 89);
      // Checked before the general limit of four per nation, so a nation career gives its own text
      // 136 instead of 155.
      if (count >= 4) return refuse(43, 136);
    } else if (count == 0 && j.GetInt(ATTR_VALUE45) < rules.leagueIndex) {
      // Just the first jumper of a league career must reach the league's tier. With leagueIndex 2
      // and an empty roster, tier 1 is refused; once someone is in, this test is skipped.
      return refuse(43, 109, rules.leagueIndex == 1 ? 110 : 111);
    }
  }
  // Applies outside the career too: with four of a nation in the roster, a fifth is refused.
  sInt sameNation = 0;
  for (sInt i = 0; i < count && i < sUserJumpers::Stored; i++)
    if (roster.jumpers[i].GetInt(ATTR_NATION) == j.GetInt(ATTR_NATION)) sameNation++;
  if (sameNation >= 4) return refuse(43, 155);
  return false;
}

void sMenu::DrawJumperPanel(sUserJumpers& roster, sBool career) {
  sMenuElem& e = *elem;
  sMain& m = sTheMain;
  // The corrected count is written back, because the loops and the removal below index the array
  // by it.
  if (roster.count < 0) roster.count = 0;
  if (roster.count > sUserJumpers::Stored) roster.count = sUserJumpers::Stored;

  // The refusal of the last add stays until it is answered.
  if (rosterMessage[0] >= 0) {
    if (rosterMessage[2] >= 0)
      sSPrintFW(textBuffer, 640, u"%s %s", sGetText(rosterMessage[1]), sGetText(rosterMessage[2]));
    else
      sWStrCopy(textBuffer, sGetText(rosterMessage[1]), 640);
    e.MessageBox(sGetText(rosterMessage[0]), textBuffer, sDLG_OK);
    if (e.dialogAnswer == sDLG_OK) {
      e.ResetInput();
      rosterMessage[0] = rosterMessage[1] = rosterMessage[2] = -1;
    }
  }

  e.DrawText(sGetText(306), 215, 108, 7, 2);
  e.DrawText(sGetText(305), 585, 108, 7, 2);
  e.DrawBox(64, 108, 366, 491);
  e.DrawBox(434, 108, 736, 491);

  // The left list: own jumpers, in the fun modes the default humans too, none that is in the roster.
  sJumper* left[kMaxLeft];
  // Rosterable jumpers are skipped over when already in, so a row differs from the jumper's index.
  // This keeps the index, own jumpers first and default humans after them.
  sInt leftIndex[kMaxLeft];
  sInt leftCount = 0;
  const sInt own = OwnJumperCount();
  const sInt humans = own + (career ? 0 : sDEFAULT_HUMAN_COUNT);
  for (sInt i = 0; i < humans && leftCount < kMaxLeft; i++) {
    sJumper* j = i < own ? &saveData->userJumpers.jumpers[i] : &defaultHumans[i - own];
    if (InRoster(roster, j->GetInt(ATTR_ID))) continue;
    left[leftCount] = j;
    leftIndex[leftCount++] = i;
  }
  // Ten rows of 35 or fifteen of 23 take 350 or 345 units, which fits between y 140 and the box's
  // end at 491.
  const sInt maxRows = career ? 10 : 15;
  const sF32 rowH = career ? 35.0f : 23.0f;
  const sInt leftRows = leftCount < maxRows ? leftCount : maxRows;
  const sInt rightRows = roster.count < maxRows ? roster.count : maxRows;
  const sBool both = !e.mouseMode;  // keys and pad: one cursor row over both lists

  // A row under the mouse makes its list active.
  if (e.mouseMode && !e.dialogActive) {
    // Outside the rows the last choice stays. The arrow buttons lie beside the lists, so the row
    // must remain chosen while the mouse moves over to them.
    for (sInt list = 0; list < 2; list++) {
      const sInt rows = list == 0 ? leftRows : rightRows;
      sF32 x0 = list == 0 ? 64.0f : 434.0f, x1 = list == 0 ? 366.0f : 736.0f;
      e.ToScreen(x0, x1);
      for (sInt r = 0; r < rows; r++) {
        const sF32 y = 140.0f + rowH * sF32(r);
        if (m.cursorX >= x0 && m.cursorX < x1 && m.cursorY >= y && m.cursorY < y + rowH) {
          rosterLeftActive = list == 0, rosterRightActive = list == 1;
          rosterCursor = r;
        }
      }
    }
  } else if (both) {
    rosterLeftActive = rosterRightActive = 1;
  } else if (rosterLeftActive == rosterRightActive) {
    // Reached in mouse mode with a dialog open. If both lists are still active from the keys, the
    // left one is kept.
    rosterLeftActive = 1, rosterRightActive = 0;
  }

  sInt action = ActNone;
  if (!e.dialogActive && !e.textEdit) {
    if (e.dirUp || e.frameKey == sInt(sKEY_UP)) rosterCursor--;
    if (e.dirDown || e.frameKey == sInt(sKEY_DOWN)) rosterCursor++;
    // The pad's own presses of this frame, not the presses its hold repeat makes.
    if (e.frameKey == sInt(sKEY_RIGHT) || (m.padPressed[5] && !m.padRepeatFired)) action = ActAdd;
    if (e.frameKey == sInt(sKEY_LEFT) || (m.padPressed[7] && !m.padRepeatFired)) action = ActRemove;
  }
  // A cursor shared by both lists runs over the longer one. With 3 jumpers left and 7 right it
  // reaches row 5, where removing works and adding finds no jumper.
  const sInt activeRows = rosterLeftActive && rosterRightActive ? (leftRows > rightRows ? leftRows : rightRows)
                          : rosterLeftActive                    ? leftRows
                                                                : rightRows;
  // The upper bound comes first: with no rows it gives -1, which the next line lifts to 0.
  if (rosterCursor >= activeRows) rosterCursor = activeRows - 1;
  if (rosterCursor < 0) rosterCursor = 0;

  // The rows.
  sChar16 name[96];
  auto drawRow = [&](sJumper& j, sF32 x, sF32 y, sInt r) {
    if (r % 2 == 0) e.DrawSprite(0, x - 4.0f, y, x + 306.0f, y + rowH, e.FadeColour(kStripe, 1), 0.96f);
    const sF32 cy = y + rowH / 2.0f;
    sMenuShortName(name, 96, j, &e, 1, 140.0f);
    e.DrawText(name, x + 10.0f, cy - e.FontHeight(1) / 2.0f, 1, 1);
    const sInt nation = j.GetInt(ATTR_NATION);
    if (!e.fading && nation >= 1 && nation <= 17) {
      const sF32 half = rowH < 30.0f ? 16.0f : 22.0f;
      e.DrawSprite(sMenuFlagSprite(nation, cyclePhase), x + 236.0f - half, cy - half, x + 236.0f + half, cy + half,
                   e.FadeColour(sMENU_WHITE, 1), 0.95f);
    }
    const sInt tier = j.GetInt(ATTR_VALUE45);
    const sF32 b = rowH < 30.0f ? 10.0f : 14.0f;
    // Tiers 0-2 use sprites 292-294; any other value falls back to 292.
    e.DrawSprite(292 + (tier >= 0 && tier <= 2 ? tier : 0), x + 276.0f - b, cy - b, x + 276.0f + b, cy + b,
                 e.FadeColour(sMENU_WHITE, 1), 0.95f);
  };
  for (sInt r = 0; r < leftRows; r++) drawRow(*left[r], 64.0f, 140.0f + rowH * sF32(r), r);
  for (sInt r = 0; r < rightRows; r++) drawRow(roster.jumpers[r], 434.0f, 140.0f + rowH * sF32(r), r);

  // The cursor's row: with keys or pad its frame, with the mouse the arrow buttons (which stand where the
  // frame would).
  if (activeRows > 0) {
    const sF32 y = 140.0f + rowH * sF32(rosterCursor);
    const sF32 by = y + (rowH - 32.0f) / 2.0f;
    if (!e.mouseMode) {
      // The first row is tested before the last, so a single row gets 430.
      const sInt frame = rosterCursor == 0 ? 430 : rosterCursor == activeRows - 1 ? 429 : 427;
      e.DrawSprite(frame, 368.5f, by, -1, -1, e.FadeColour(sMENU_WHITE, 1), 0.95f);
    } else {
      if (rosterLeftActive && rosterCursor < leftRows) {
        e.SpriteButton(403, ActShowLeft, &action, 24, by, false, false, false, true, false);
        e.SpriteButton(405, ActAdd, &action, 375, by, false, false, false, true, false);
      }
      if (rosterRightActive && rosterCursor < rightRows) {
        e.SpriteButton(407, ActRemove, &action, 393, by, false, false, false, true, false);
        e.SpriteButton(409, ActShowRoster, &action, 744, by, false, false, false, true, false);
      }
    }
  }
  if (!e.mouseMode) {
    e.TextButton(415, sGetText(307), ActShowLeft, &action, 225, 505);
    e.TextButton(416, sGetText(307), ActShowRoster, &action, 550, 505);
  }
  // With a dialog or a pending message nothing is carried out, even if a button has set the action
  // this frame.
  if (e.dialogActive || rosterMessage[0] >= 0) return;

  const sBool haveLeft = rosterLeftActive && rosterCursor < leftRows;
  const sBool haveRoster = rosterRightActive && rosterCursor < rightRows;
  switch (action) {
    case ActShowLeft:
    case ActShowRoster:
      if (action == ActShowLeft ? !haveLeft : !haveRoster) break;
      // Points at the jumper itself and not at a copy. A roster slot gets another jumper when an
      // earlier one is removed.
      rosterDetailJumper = action == ActShowLeft ? left[rosterCursor] : &roster.jumpers[rosterCursor];
      if (action == ActShowLeft) participantPick = leftIndex[rosterCursor];
      returnScreen2 = currentScreen;
      nextScreen = 109;
      break;
    case ActRemove:
      if (!haveRoster) break;
      // Closing the gap keeps the order of the others. If the last row was removed, the next
      // frame's limits bring the cursor back.
      for (sInt i = rosterCursor; i + 1 < roster.count; i++) roster.jumpers[i] = roster.jumpers[i + 1];
      roster.count--;
      break;
    case ActAdd: {
      if (!haveLeft || roster.count >= (career ? 10 : sUserJumpers::Stored)) break;
      sRosterRules rules;
      rules.career = career;
      rules.nationCareer = sharedPurse != 0;
      rules.nation = careerNation;
      // The open career league decides, then the saved career, and without save data 0.
      rules.leagueIndex = careerLeague ? careerLeague->id : saveData ? saveData->career.leagueIndex : 0;
      if (sMenuRosterRefusal(roster, *left[rosterCursor], rules, rosterMessage)) break;
      // A copy goes into the roster; the source stays where it is and drops out of the left list
      // on the next frame because its id is now found.
      roster.jumpers[roster.count++] = *left[rosterCursor];
      break;
    }
    default:
      break;
  }
}
