// The session's module makers: the jump physics, the camera, the effect object, and a stand-in of the HUD
// (does nothing) until the real one replaces it through sGameModules.
#include "base/_util.hpp"
#include "game/camera.hpp"
#include "game/effect.hpp"
#include "game/game.hpp"
#include "game/loadsave.hpp"
#include "game/main.hpp"
#include "game/physic.hpp"
#include "game/skijumper.hpp"

namespace {

class StandInCockpit : public sGameCockpit {
 public:
  void ChangeState(sInt s) override {
    if (s < 0 || s > 14) sFatal("COCKPIT: unknown game state !");
  }
  void OpenMenu(sInt) override {}
};

}  // namespace

sGameModuleMakers sGameStandInModules() {
  return {
      [](sGame& g, sGameSound* sound) -> sGamePhysic* { return new sPHYSIC(&g, sound); },
      sMakeCamera,
      [](sGame&, sGamePhysic*) -> sGameCockpit* { return new StandInCockpit; },
      sMakeEffect,
  };
}
