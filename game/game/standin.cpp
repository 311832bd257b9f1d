// The session's module makers: the jump physics, the camera, the HUD and the effect object.
#include "base/_util.hpp"
#include "game/camera.hpp"
#include "game/cockpit.hpp"
#include "game/effect.hpp"
#include "game/game.hpp"
#include "game/loadsave.hpp"
#include "game/main.hpp"
#include "game/physic.hpp"
#include "game/skijumper.hpp"

sGameModuleMakers sGameStandInModules() {
  return {
      [](sGame& g, sGameSound* sound) -> sGamePhysic* { return new sPHYSIC(&g, sound); },
      sMakeCamera,
      [](sGame& g, sGamePhysic* p) -> sGameCockpit* { return new sCockpit(&g, p); },
      sMakeEffect,
  };
}
