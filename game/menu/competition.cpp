// Competition start, the starter lookup and the room of a name plate.
#include "base/render/view.hpp"
#include "game/main.hpp"
#include "game/menu.hpp"
#include "game/skijumper.hpp"

void sMenu::StartCompetition() {
  SetMipLodBias(sMipBiasForQuality(textureQuality));
  // The game may reorder the start list; OnInit puts it back.
  for (sInt i = 0; i < sSTARTER_COUNT; i++) starterCopy[i] = setup.starters[i];
  competitionStarted = 1;
  sTheMain.SetFlowState(FLOW_GAME);
}

sInt sFindStarterIndex(const sJumper& jumper, sJumper* const* entries, sInt count) {
  sInt id = jumper.GetInt(ATTR_ID);
  sU8 career = jumper.GetByte(ATTR_CAREER);
  for (sInt i = 0; i < count; i++) {
    const sJumper* e = entries[i];
    if (e && e->GetInt(ATTR_ID) == id && e->GetByte(ATTR_CAREER) == career) return i;
  }
  sLog("Spieler nicht gefunden!\n");
  sVERIFY(false);
  return -1;
}

void sLayoutNameRoom(sF32 forenameWidth, sF32 surnameWidth, sF32& first, sF32& second) {
  sF32 both = 240.0f - forenameWidth - surnameWidth;
  sF32 a = 110.0f - forenameWidth;
  sF32 b = 110.0f - surnameWidth;
  first = both < a ? both : a;
  second = both < b ? both : b;
}
