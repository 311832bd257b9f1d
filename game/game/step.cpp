// The game session's fixed step and input code handling: the order in which its modules run.
#include "base/_effect.hpp"
#include "base/_util.hpp"
#include "base/_start.hpp"
#include "game/game.hpp"
#include "game/main.hpp"
#include "game/skijumper.hpp"

namespace {

// Drives the session by ticks and key codes. An unpaused tick runs the modules, the effects
// manager and the random timers, and only then RunStateChange, so a state requested by a module is
// entered in the same tick; the menu button, a quit request and the path clocks follow. A paused
// tick reaches the cockpit alone. Key codes update the shared held flags before the modules see
// them, and end with a state change too.
void OpenInGameMenu(sGame& g) {
  if (g.cockpit) g.cockpit->OpenMenu(g.setup && g.setup->type == SETUP_TRAINING ? 6 : 1);
}

void AdvancePaths(sPathSlot& slot, sInt step) {
  sInt n = slot.pathCount < sPATH_MAX ? slot.pathCount : sPATH_MAX;
  for (sInt i = 0; i < n; i++) slot.times[i] += step;
}

}  // namespace

void sGame::OnTick(sInt time, sInt step) {
  if (paused) {
    if (cockpit) cockpit->OnTick(time, step);
    return;
  }
  sBool human = currentJumper && currentJumper->GetByte(ATTR_CAREER);
  // Depends on the numeric order of the states from in-run to landing. The state tested is the one
  // from before this tick's change.
  viewInForce = state >= STATE_INRUN && state <= STATE_LANDING && human && !skipping && !tutorial ? chosenViewMode : 0;
  for (sGameModule* m : {static_cast<sGameModule*>(camera), static_cast<sGameModule*>(physic),
                         static_cast<sGameModule*>(cockpit), static_cast<sGameModule*>(effect)})
    if (m) m->OnTick(time, step);
  if (fxMan) {
    fxMan->UpdateSpriteIndex();
    fxMan->Tick(step);
  }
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
  if (quitRequest) sTheMain.LeaveGame(*this);
  helicopterTime += step;
  if (helicopterTime >= sHELICOPTER_TIME) helicopterActive = 0;
  if (pathSlot >= 2 && pathSlot < sPATH_SLOTS) AdvancePaths(pathSlots[pathSlot], step);
  // Works on a copy, so pathSlot itself stays; MovePathObjects is what moves it on. The slot
  // coming next is timed as well, unless it is the same one.
  sInt next = pathSlot;
  if (!NextActiveSlot(next) && next != pathSlot) AdvancePaths(pathSlots[next], step);
  for (sInt& c : stepCounters) c += step;
}

void sGame::OnKey(sU32 code) {
  sU32 key = sKeyCodeBase(code);
  sMain& m = sTheMain;
  switch (key) {
    case 0x1000C:
    case 0x76: chosenViewMode = (chosenViewMode + 1) % 4; break;
    case 0x0A: m.padHeld[0] = 1; break;
    case 0x8000000A: m.padHeld[0] = 0; break;
    case 0x1B:
      if (!paused) OpenInGameMenu(*this);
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
  // The effect object's key handler does nothing; it is not called.
  for (sGameModule* mod : {static_cast<sGameModule*>(camera), static_cast<sGameModule*>(physic),
                           static_cast<sGameModule*>(cockpit)})
    if (mod) mod->OnKey(code);
  if (fxMan) fxMan->OnKey(code);
  RunStateChange();
}

void sGame::UpdateRandomTimers(sInt step) {
  static const sInt kSegments[5][2] = {{0, 2880}, {2880, 7200}, {7200, 9600}, {9600, 14720}, {14720, 16640}};
  for (sInt i = 0; i < sPODIUM_PLACES; i++) {
    podiumTimes[i] += sF32(step);
    sInt s = podiumSegments[i];
    if (s < 0 || s > 4) s = 0;
    if (podiumTimes[i] > sF32(kSegments[s][1])) {
      // The overrun is carried into the new segment: 2870 plus a step of 20 passes 2880 by 10, and
      // if segment 3 is drawn the time becomes 9610.
      sF32 over = podiumTimes[i] - sF32(kSegments[s][1]);
      s = sRandomN(5);
      podiumSegments[i] = s;
      podiumTimes[i] = sF32(kSegments[s][0]) + over;
    }
  }
}
