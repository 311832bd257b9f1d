// The session's module makers: the jump physics, the camera, and stand-ins of the modules not built yet (a
// HUD and an effect object that do nothing). Each stand-in is replaced by the real module through
// sGameModules.
#include "base/_util.hpp"
#include "game/camera.hpp"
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

class StandInEffect : public sGameEffect {
 public:
  void ChangeState(sInt s) override {
    if (s < 0 || s > 14) sFatal("Effect: unknown game state !");
  }
};

}  // namespace

sGameModuleMakers sGameStandInModules() {
  return {
      [](sGame& g, sGameSound* sound) -> sGamePhysic* { return new sPHYSIC(&g, sound); },
      sMakeCamera,
      [](sGame&, sGamePhysic*) -> sGameCockpit* { return new StandInCockpit; },
      [](sGamePhysic*, sGame&, sGameCamera*) -> sGameEffect* { return new StandInEffect; },
  };
}
