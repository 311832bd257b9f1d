// A small session for driving the jump physics headless: it enters the requested game states, puts the
// jumper on the bar and steps the physics every 10 ms with one frame per step.
#pragma once

#include <functional>

#include "base/_effect.hpp"
#include "game/game.hpp"
#include "game/physic.hpp"
#include "game/skijumper.hpp"

namespace lark_test {

class JumpSession : public sGame {
 public:
  explicit JumpSession(sLevelData* level, sInt hill) : phys(this, nullptr) {
    setupRecord.hill = hill;
    setupRecord.type = SETUP_SINGLE;
    setupRecord.options = &options;
    setup = &setupRecord;
    physic = &phys;
    level_ = level;
  }

  // Init of the physics, then the intro; the first jumper follows at the first go (or at once).
  void Start() {
    phys.Init(level_);
    SetState(STATE_INTRO, false);
    RunStateChange();
  }

  // The podium figures' random timers draw from the one random state; the pinned jumps leave them out.
  void UpdateRandomTimers(sInt) override {}

  void RunStateChange() override {
    if (requestedState == state && previousState != -1) return;
    state = previousState = requestedState;
    if (state == STATE_NEXTJUMPER) {
      sF32 x = level_->SceneValues[3];
      phys.PlaceOnGround(1, {x, 0, 0});
      phys.Speed = 0.0f;
    }
    phys.CHANGESTATE(state);
    ++changes;
  }

  // One frame and one 10 ms step; `script` runs before the frame (keys, wind).
  void Step() {
    if (script) script(*this);
    phys.AdvanceState();
    OnTick(time, 10);
    time += 10;
  }

  // Steps until the state is reached (true) or the time runs out.
  sBool RunUntil(sInt target, sInt maxMs) {
    for (sInt t = 0; t < maxMs; t += 10) {
      if (state == target) return true;
      Step();
    }
    return state == target;
  }

  void Key(sInt n, sBool down) {
    sU32 code = options.jumpKeys[n];
    phys.OnKey(down ? code : code | 0x80000000u);
  }

  sPHYSIC phys;
  sCompetitionSetup setupRecord;
  sOptions options;
  sInt time = 0;
  sInt changes = 0;
  std::function<void(JumpSession&)> script;

 private:
  sLevelData* level_;
};

// A jumper with every skill at the given level, its equipment new; with a career block it is the player's.
inline void MakeJumper(sJumper& j, sF32 skill, sJumperCareer* career) {
  j.Clear();
  j.SetDefaults();
  for (sInt id = ATTR_LANDING; id <= ATTR_MOTIVATION; id++) j.SetFloat(id, skill);
  j.SetFloat(ATTR_VALUE11, 95.0f);
  j.SetFloat(ATTR_FORM, 0.8f);
  for (sInt id : {ATTR_SUIT, ATTR_SKI, ATTR_HELMET, ATTR_GOGGLES, ATTR_GLOVES, ATTR_BOOTS, ATTR_BINDING}) {
    j.SetInt(id, 0, 0);
    j.SetFloat(id, 100.0f, 1);
  }
  if (career) {
    j.Career = career;
    j.SetByte(ATTR_CAREER, 1);
  }
}

}  // namespace lark_test
