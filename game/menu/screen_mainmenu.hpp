// The main menu's entries, its description cross-fade and answers, and the card-reading dialog machine.
#pragma once

#include "base/_types.hpp"

// Where a main-menu entry writes its value.
enum sMainMenuTarget { sMAINMENU_SUBSTATE, sMAINMENU_NEXTSCREEN };
struct sMainMenuEntry {
  sInt text;
  sInt value;
  sMainMenuTarget target;
};
constexpr sInt sMAINMENU_ENTRIES = 10;
extern const sMainMenuEntry sMainMenuEntries[sMAINMENU_ENTRIES];
constexpr sInt sMAINMENU_QUIT_QUESTION = 1;  // screenSubState of the quit question
constexpr sInt sMAINMENU_JUMP_QUESTION = 3;  // screenSubState of the jump question

// The first of the 12 text lines that describe a main-menu entry.
constexpr sInt sMainMenuDescription(sInt index) { return 1422 + 12 * index; }
constexpr sInt sMAINMENU_DESCRIPTION_LINES = 12;

// What the description area draws this frame: the old description fading out (oldIndex -1: none) and the
// focused one fading in.
struct sDescriptionDraw {
  sInt oldIndex;
  sInt oldAlpha;
  sInt index;
  sInt alpha;
};
constexpr sInt sDESCRIPTION_FADE_MS = 256;
// One frame of the cross-fade for the focus: `shown` is the description last settled on (-1 none), `timer`
// the fade's milliseconds left (-1 stopped; the menu counts it down). A focus change during a fade is taken
// when it ends.
sDescriptionDraw sStepDescription(sInt focus, sInt& shown, sInt& timer);

// What an answer of the main menu's open question does.
enum sMainMenuAction { sMAINMENU_NONE, sMAINMENU_CLOSE, sMAINMENU_QUIT, sMAINMENU_JUMP_START };
sMainMenuAction sMainMenuAnswer(sInt screenSubState, sInt answer);

// The card-reading dialog, one step a frame on screenSubState; what it shows and does goes through the hooks.
class sMemcardDialogHooks {
 public:
  virtual ~sMemcardDialogHooks() = default;
  virtual sBool Fading() = 0;
  // 0 read, -3 unreadable (the card layer keeps the file and leaves the data as it was).
  virtual sInt ReadCard() = 0;
  // A message box: title text, body text formatted with up to three text ids (0: unused), buttons.
  virtual void Message(sInt title, sInt text, sInt arg0, sInt arg1, sInt arg2, sInt buttons) = 0;
  virtual sInt Answer() = 0;  // the dialog answer, 0 while none
  virtual void LoadedCard() = 0;  // settings applied, opponents' names loaded
  virtual void ResetInput() = 0;
};
// Advances the dialog; `next` becomes `target` when a card was read (or refused), 4 after a bad card with
// the read flag. `info` is set to 170 while the fade runs.
void sMemcardDialogStep(sInt& state, sInt& next, sInt& info, sInt target, sBool read, sMemcardDialogHooks& hooks);
