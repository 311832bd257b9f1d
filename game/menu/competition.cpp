// Competition start, the starter lookup and the room of a name plate.
#include "base/render/view.hpp"
#include "game/ligasys.hpp"
#include "game/loadsave.hpp"
#include "game/main.hpp"
#include "game/menu.hpp"
#include "game/skijumper.hpp"

// Without save data, texture quality 1 is used. The starters are copied before the flow state
// changes, so the copy holds the order from before the game.
void sMenu::StartCompetition() {
  SetMipLodBias(sMipBiasForQuality(saveData ? saveData->options.textureQuality : 1));
  // The game may reorder the start list; OnInit puts it back.
  for (sInt i = 0; i < sSTARTER_COUNT; i++) starterCopy[i] = setup.starters[i];
  competitionStarted = 1;
  sTheMain.SetFlowState(FLOW_GAME);
}

sInt sFindStarterIndex(const sJumper& jumper, sJumper* const* entries, sInt count) {
  sInt id = jumper.GetInt(ATTR_ID);
  sU8 career = jumper.GetByte(ATTR_CAREER);
  for (sInt i = 0; i < count; i++) {
    // Empty slots are skipped. Id and career mark must both agree, so a career jumper is not taken
    // for a computer jumper with the same id.
    const sJumper* e = entries[i];
    if (e && e->GetInt(ATTR_ID) == id && e->GetByte(ATTR_CAREER) == career) return i;
  }
  sLog("Spieler nicht gefunden!\n");
  sVERIFY(false);
  return -1;
}

sInt sMenu::FindStarterIndex(const sJumper& jumper, const sCUP* cup) {
  if (!cup) {
    sLEAGUE* league = careerLeague ? sLeagueOf(careerLeague->id) : nullptr;
    if (!league || !league->cups[0]) {
      sLog("Spieler nicht gefunden!\n");
      sVERIFY(false);
    }
    cup = league->cups[0];
  }
  sJumper* jumpers[sSTARTER_COUNT] = {};
  // Empty slots stay null in place, so the index found also fits cup->entries.
  for (sInt i = 0; i < sSTARTER_COUNT; i++) jumpers[i] = cup->entries[i] ? cup->entries[i]->jumper : nullptr;
  return sFindStarterIndex(jumper, jumpers, sSTARTER_COUNT);
}

// Each name has 110 units and both together 240. Widths of 50 and 140 leave 50 and -30: the long
// surname cuts the forename's room from 60, and a negative room means the name is too wide.
void sLayoutNameRoom(sF32 forenameWidth, sF32 surnameWidth, sF32& first, sF32& second) {
  sF32 both = 240.0f - forenameWidth - surnameWidth;
  sF32 a = 110.0f - forenameWidth;
  sF32 b = 110.0f - surnameWidth;
  first = both < a ? both : a;
  second = both < b ? both : b;
}
