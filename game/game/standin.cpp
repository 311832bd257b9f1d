// The session's module makers: the jump physics, and stand-ins of the modules not built yet (a camera that
// watches the jumper, a HUD and an effect object that do nothing). Each stand-in is replaced by the real
// module through sGameModules.
#include "base/_util.hpp"
#include "game/game.hpp"
#include "game/loadsave.hpp"
#include "game/main.hpp"
#include "game/physic.hpp"
#include "game/skijumper.hpp"

namespace {

// Watches the jumper from the side.
class StandInCamera : public sGameCamera {
 public:
  StandInCamera(sGame& g, sGamePhysic* p) : game(g), physic(p) {}
  void ChangeState(sInt s) override {
    if (s < 0 || s > 14) sFatal("unknown game state !");
  }
  void OnTick(sInt, sInt) override {
    if (!physic) return;
    const sVec3 j = physic->JumperPos();
    sViewParams& v = sTheMain.view;
    v.Pos = {j.x - 12.0f, j.y + 6.0f, -30.0f};
    v.Rot.LookDir({j.x - v.Pos.x, j.y - v.Pos.y, j.z - v.Pos.z});
  }
  sGame& game;
  sGamePhysic* physic;
};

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
      [](sGame& g, sGamePhysic* p, sLevelData*) -> sGameCamera* { return new StandInCamera(g, p); },
      [](sGame&, sGamePhysic*) -> sGameCockpit* { return new StandInCockpit; },
      [](sGamePhysic*, sGame&, sGameCamera*) -> sGameEffect* { return new StandInEffect; },
  };
}
