// The main menu's entries, its description cross-fade and answers, and the card-reading dialog machine.
#include "game/menu/screen_mainmenu.hpp"

#include <cmath>

// Decides what the main menu does and leaves drawing to its caller. The table says which variable
// an entry writes and with what value; the jump start opens a question, whose answer
// sMainMenuAnswer turns into an action. The cross-fade and the card dialog keep nothing between
// frames themselves: their state lives in the references passed in, so the caller must hand over
// the same variables each frame.
const sMainMenuEntry sMainMenuEntries[sMAINMENU_ENTRIES] = {
    {273, sMAINMENU_JUMP_QUESTION, sMAINMENU_SUBSTATE},  // jump start question
    {274, 5, sMAINMENU_NEXTSCREEN},                      // single events
    {276, 38, sMAINMENU_NEXTSCREEN},                     // career
    {275, 21, sMAINMENU_NEXTSCREEN},                     // fun modes
    {278, 111, sMAINMENU_NEXTSCREEN},                    // multiplayer
    {281, 73, sMAINMENU_NEXTSCREEN},                     // own jumpers
    {279, 106, sMAINMENU_NEXTSCREEN},                    // quiz
    {284, 110, sMAINMENU_NEXTSCREEN},                    // challenges
    {280, 100, sMAINMENU_NEXTSCREEN},                    // hill information
    {282, 94, sMAINMENU_NEXTSCREEN},                     // options
};

// The old text fades out along a square curve: with 128 ms left, rest is 0.5, the old alpha 191
// and the new one 64.
sDescriptionDraw sStepDescription(sInt focus, sInt& shown, sInt& timer) {
  if (shown == -1) shown = focus;
  if (focus != shown && timer == -1) timer = sDESCRIPTION_FADE_MS;
  sDescriptionDraw d{-1, 0, focus, 255};
  if (timer > 0) {
    const sF64 rest = 1.0 - sF64(timer) / sDESCRIPTION_FADE_MS;
    d.oldIndex = shown;
    d.oldAlpha = sInt(std::floor(255.0 * (1.0 - rest * rest)));
    d.alpha = 255 - d.oldAlpha;
  } else if (timer != -1) {
    // Also taken when the countdown has overshot below zero, so a long frame still ends the fade.
    shown = focus;
    timer = -1;
  }
  return d;
}

sMainMenuAction sMainMenuAnswer(sInt screenSubState, sInt answer) {
  if (screenSubState == sMAINMENU_QUIT_QUESTION) {
    if (answer == 0x200) return sMAINMENU_QUIT;
    if (answer == 0x100) return sMAINMENU_CLOSE;
  } else if (screenSubState == sMAINMENU_JUMP_QUESTION) {
    if (answer == 0x1) return sMAINMENU_JUMP_START;
    if (answer == 0x2) return sMAINMENU_CLOSE;
  }
  return sMAINMENU_NONE;
}

void sMemcardDialogStep(sInt& state, sInt& next, sInt& info, sInt target, sBool read, sMemcardDialogHooks& hooks) {
  // Any fade restarts the machine, so the waiting steps are counted from the end of the fade.
  if (hooks.Fading()) {
    state = 1;
    info = 170;
    return;
  }
  switch (state) {
    case 1: case 2: case 3: case 4: case 7: case 8: case 9: case 10:
      // Each of these states just lets a frame pass; 7 to 10 put four frames between the notice of
      // state 6 and the read in 11.
      state++;
      break;
    case 5:
      state = read ? 6 : 21;
      break;
    case 6:
      hooks.Message(44, 67, 50, 52, 0, 0);
      state = 7;
      break;
    case 11: {
      const sInt result = hooks.ReadCard();
      state = result == 0 ? 17 : 15;  // anything but a clean read is reported as unreadable
      break;
    }
    case 17:
      hooks.Message(44, 66, 0, 0, 0, 0x1);
      state = 18;
      break;
    case 18:
      if (hooks.Answer() == 0x1) state = 19;
      break;
    case 19:
      hooks.LoadedCard();
      hooks.ResetInput();
      next = target;
      state = 0;
      break;
    case 15:
      hooks.Message(45, 70, 58, 50, 52, 0x1);
      state = 16;
      break;
    case 16:
      if (hooks.Answer() == 0x1) state = 12;
      break;
    case 12:
      hooks.Message(45, 65, 50, 52, 0, 0x1);
      state = 23;
      break;
    case 23:
      if (hooks.Answer() == 0x1) {
        // With the read flag a bad card ends the dialog at screen 4; without it the question of
        // state 21 comes again.
        if (read) {
          state = 0;
          hooks.ResetInput();
          next = 4;
        } else {
          state = 21;
        }
      }
      break;
    case 21:
      hooks.Message(46, 121, 0, 0, 0, 0x300);
      state = 22;
      break;
    case 22: {
      const sInt answer = hooks.Answer();
      if (answer == 0x200) state = 6;
      // Declining the read still passes through 18 and 19, so LoadedCard runs and next becomes
      // target.
      if (answer == 0x100) state = 24;
      break;
    }
    case 24:
      hooks.Message(44, 72, 0, 0, 0, 0x1);
      state = 18;
      break;
    default:
      break;
  }
}
