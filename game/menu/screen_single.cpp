// The start screens of the single events that need nothing but the set-up: the jump start and the quick
// competition.
#include "game/ligasys.hpp"
#include "game/loadsave.hpp"
#include "game/menu.hpp"
#include "game/menu/singleevent.hpp"

// Starts competitions from ready-made set-ups and logs some display options. Both entry methods
// fill the set-up first and call StartCompetition last, after the screen numbers are set.
// StartJumpFrom is the shared way in for jumps, used by the single event as well.
void sLogStartDetail(const sOptions* options) {
  if (!options) return;
  sLog("TreeAmount: %f\n", sF64(options->rowWord2));
  sLog("TreeAnim: %d\n", sInt(options->rowWord0));
  sLog("VidMem: %d\n", sInt(options->rowWord1));
}

void sMenu::JumpStartEnter() {
  sOptions* options = saveData ? &saveData->options : nullptr;
  sSetupJumpStart(setup, options, defaultHumans[2]);
  StartJumpFrom(14, 4);
}

void sMenu::StartJumpFrom(sInt from, sInt next) {
  nextScreen = next;
  currentScreen = 0;
  returnScreen = from;
  StartCompetition();
  sLogStartDetail(saveData ? &saveData->options : nullptr);
}

void sMenu::QuickCompetitionEnter() {
  sOptions* options = saveData ? &saveData->options : nullptr;
  sLEAGUE* league = sLeagueOf(2);
  // Stays null when the league is missing or has no cups, so the first cup is not read from an
  // empty list.
  sCUP* cup = league && league->cupCount > 0 ? league->cups[0] : nullptr;
  sSetupQuickCompetition(setup, options, tourConditions, computerOpponents, cup, waxSorts);
  currentScreen = nextScreen = returnScreen = 4;
  StartCompetition();
}

void sMenu::QuickCompetitionTick() { setup.brokenOff = 0; }
