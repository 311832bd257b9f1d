// Stand-ins of the session's modules that are not built yet: a physics that moves the jumper through the
// game states on timers over the hill's ground, a camera that watches him, a HUD that does nothing; the
// effect object is the real one. Each is replaced by the real module through sGameModules.
#include "base/_util.hpp"
#include "game/effect.hpp"
#include "game/game.hpp"
#include "game/loadsave.hpp"
#include "game/main.hpp"
#include "game/physic.hpp"
#include "game/skijumper.hpp"

namespace {

// State times of the stand-in jump (ms).
constexpr sInt kIntroTime = 3000;
constexpr sInt kBarTime = 8000;
constexpr sInt kInrunTime = 3000;
constexpr sInt kFlightTime = 3000;
constexpr sInt kLandingTime = 1000;
constexpr sInt kOutrunTime = 12000;
constexpr sInt kConfirmTime = 3000;

class StandInPhysic : public sGamePhysic {
 public:
  StandInPhysic(sGame& g) : game(g) {}
  void Init(sLevelData* level) override {
    ground.Level = level;
    ground.Init();
  }
  void ChangeState(sInt s) override {
    if (s < 0 || s > 14) sFatal("Physic: unknown game state !");
    timer = 0;
    if (s == STATE_LANDING) {
      // A computer's jump lands around the K point.
      const sF32 k = ground.Level ? ground.Level->KPoint() : 100.0f;
      result.values.distance = sF32(sInt((k * 0.9f + sRandomF(k * 0.2f)) * 2.0f)) * 0.5f;
      result.values.speed = 80.0f + k * 0.1f;
      result.values.distancePoints = 60.0f + (result.values.distance - k) * 2.0f;
      result.values.stylePoints = 51.0f + sF32(sRandomN(8)) * 0.5f;
      result.values.total = result.values.distancePoints + result.values.stylePoints;
      result.fall = 0;
    }
  }
  void OnTick(sInt, sInt step) override { timer += step; }
  void AdvanceState() override {
    sMain& app = sTheMain;
    const sBool go = app.padPressed[0];
    const sBool human = game.currentJumper && game.currentJumper->GetByte(ATTR_CAREER);
    switch (game.state) {
      case STATE_INTRO:
        if (go || timer >= kIntroTime) game.SetState(STATE_NEXTJUMPER, 0);
        break;
      case STATE_NEXTJUMPER: game.SetState(STATE_ONBAR, 0); break;
      case STATE_ONBAR:
        if (human ? go : (game.skipping || timer >= kBarTime)) game.SetState(human ? STATE_READY : STATE_INRUN, 0);
        break;
      case STATE_READY:
        if (timer >= 5000 && (go || timer >= 10000)) game.SetState(STATE_INRUN, 0);
        break;
      case STATE_INRUN:
        if (timer >= kInrunTime) game.SetState(STATE_FLIGHT, 0);
        break;
      case STATE_FLIGHT:
        if (timer >= kFlightTime) game.SetState(STATE_LANDING, 0);
        break;
      case STATE_LANDING:
      case STATE_FALL:
        if (timer >= kLandingTime) game.SetState(STATE_OUTRUN, 0);
        break;
      case STATE_OUTRUN:
        if (timer >= kOutrunTime) game.SetState(human ? STATE_REPLAY : STATE_NEXTJUMPER, 0);
        break;
      case STATE_REPLAY:
        if (go || timer >= kOutrunTime) game.SetState(STATE_NEXTJUMPER, 0);
        break;
      case STATE_PASSEND:
        if (timer >= kConfirmTime) {
          if (game.training)
            app.SetFlowState(FLOW_MENU);
          else
            game.SetState(game.pass > 2 ? STATE_RESULTS : STATE_NEXTJUMPER, 0);
        }
        break;
      case STATE_RESULTS:
      case STATE_CEREMONY:
        if (timer >= kConfirmTime) app.SetFlowState(FLOW_MENU);
        break;
      default: break;
    }
  }
  sF32 GroundHeight(const sVec3& p, sBool light) override {
    return ground.Level && ground.Level->ProfileCount > 1 ? ground.GroundHeight(p, light) : 0.0f;
  }
  sF32 GroundSlope(const sVec3& p) override {
    return ground.Level && ground.Level->ProfileCount > 1 ? ground.GroundSlope(p) : 0.0f;
  }
  void PlaceOnGround(sInt, const sVec3&) override {}
  sPhysicResult Result() const override { return result; }
  sVec3 JumperPos() const override {
    sVec3 p = game.startPos;
    const sF32 land = ground.Level ? ground.Level->KPoint() * 0.9f : 90.0f;
    sF32 f = sF32(timer) / 3000.0f;
    f = f > 1.0f ? 1.0f : f;
    switch (game.state) {
      case STATE_INRUN: p.x = game.startPos.x * (1.0f - f); break;
      case STATE_FLIGHT: p.x = land * f; break;
      case STATE_LANDING:
      case STATE_FALL:
      case STATE_OUTRUN:
      case STATE_REPLAY: p.x = land + 40.0f * f; break;
      default: break;
    }
    sPHYSIC& g = const_cast<sPHYSIC&>(ground);
    if (ground.Level && ground.Level->ProfileCount > 1) p.y = g.GroundHeight(p, 0);
    if (game.state == STATE_FLIGHT) p.y += 3.0f * f * (1.0f - f);
    return p;
  }
  sMatrix3 JumperRot() const override {
    sMatrix3 m;
    m.Identity();
    return m;
  }
  sGame& game;
  sPHYSIC ground;
  sInt timer = 0;
  sPhysicResult result;
};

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

}  // namespace

sGameModuleMakers sGameStandInModules() {
  return {
      [](sGame& g, sGameSound*) -> sGamePhysic* { return new StandInPhysic(g); },
      [](sGame& g, sGamePhysic* p, sLevelData*) -> sGameCamera* { return new StandInCamera(g, p); },
      [](sGame&, sGamePhysic*) -> sGameCockpit* { return new StandInCockpit; },
      sMakeEffect,
  };
}
