// The game session's fixed step and input code handling: the order in which its modules run.
#include <initializer_list>

#include "base/_start.hpp"
#include "game/game.hpp"
#include "game/main.hpp"
#include "game/skijumper.hpp"

namespace {

void OpenInGameMenu(sGame& g) {
  if (g.cockpit) g.cockpit->OpenMenu(g.setup && g.setup->type == SETUP_TRAINING ? 6 : 1);
}

void AdvanceSlot(sGameEventSlot& slot, sInt step) {
  sInt n = slot.count < sGAME_EVENT_ENTRIES ? slot.count : sGAME_EVENT_ENTRIES;
  for (sInt i = 0; i < n; i++) slot.timers[i] += step;
}

}  // namespace

sInt sGame::NextActiveSlot() const {
  sInt s = eventSlot;
  for (sInt tries = 0; tries < 6; tries++) {
    s = s >= 7 ? 2 : s + 1;
    if (eventSlots[s].count > 0) return s;
  }
  return 0;
}

void sGame::OnTick(sInt time, sInt step) {
  if (inMenu) {
    if (cockpit) cockpit->OnTick(time, step);
    return;
  }
  sBool career = currentJumper && currentJumper->GetByte(ATTR_CAREER);
  activeView = state >= 5 && state <= 7 && career && !simulating && !viewLock ? viewChoice : 0;
  for (sGameModule* m : {camera, physic, static_cast<sGameModule*>(cockpit), effect, fxMan})
    if (m) m->OnTick(time, step);
  UpdateRandomTimers(step);
  RunStateChange();
  if (sTheMain.padPressed[8]) {
    if (sTheMain.quickJump) {
      sTheMain.SetFlowState(FLOW_NONE);
      sQuit();
    } else {
      OpenInGameMenu(*this);
    }
  }
  effectTimer += step;
  if (effectTimer >= 14336) effectTimerOn = 0;
  if (eventSlot >= 2 && eventSlot <= 7) AdvanceSlot(eventSlots[eventSlot], step);
  if (sInt next = NextActiveSlot()) AdvanceSlot(eventSlots[next], step);
  for (sInt& c : counters) c += step;
}

void sGame::OnKey(sU32 code) {
  sU32 key = sKeyCodeBase(code);
  sMain& m = sTheMain;
  switch (key) {
    case 0x1000C:
    case 0x76: viewChoice = (viewChoice + 1) % 4; break;
    case 0x0A: m.padHeld[0] = 1; break;
    case 0x8000000A: m.padHeld[0] = 0; break;
    case 0x1B:
      if (!inMenu) OpenInGameMenu(*this);
      break;
    case 0x10026: m.padHeld[4] = 1; break;
    case 0x10027: m.padHeld[6] = 1; break;
    case 0x10028: m.padHeld[7] = 1; break;
    case 0x10029: m.padHeld[5] = 1; break;
    case 0x80010026: m.padHeld[4] = 0; break;
    case 0x80010027: m.padHeld[6] = 0; break;
    case 0x80010028: m.padHeld[7] = 0; break;
    case 0x80010029: m.padHeld[5] = 0; break;
    default: break;
  }
  for (sGameModule* mod : {camera, physic, static_cast<sGameModule*>(cockpit), fxMan})
    if (mod) mod->OnKey(code);
  RunStateChange();
}
