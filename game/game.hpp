// The in-game session's competition set-up, as far as the front end fills it. The session itself joins
// it here.
#pragma once

#include "base/_types.hpp"

struct sJumper;
struct sOptions;
struct sCUP;
struct sLEAGUE;
class sSkiJumper;
class sFxMan;

// Game states of the session; every module treats a value above 14 as fatal.
constexpr sInt STATE_NONE = 0;
constexpr sInt STATE_INTRO = 1;
constexpr sInt STATE_NEXTJUMPER = 2;
constexpr sInt STATE_ONBAR = 3;
constexpr sInt STATE_READY = 4;
constexpr sInt STATE_INRUN = 5;
constexpr sInt STATE_FLIGHT = 6;
constexpr sInt STATE_LANDING = 7;
constexpr sInt STATE_OUTRUN = 8;
constexpr sInt STATE_FALL = 9;
constexpr sInt STATE_PASSEND = 10;
constexpr sInt STATE_RESULTS = 11;
constexpr sInt STATE_CEREMONY = 12;
constexpr sInt STATE_REPLAY = 13;
constexpr sInt STATE_NETWAIT = 14;

constexpr sInt SETUP_SINGLE = 0;
constexpr sInt SETUP_COMPETITION = 1;
constexpr sInt SETUP_LEAGUEDAY = 2;
constexpr sInt SETUP_NETWORK = 3;
constexpr sInt SETUP_REPLAY = 4;
constexpr sInt SETUP_TRAINING = 5;
constexpr sInt sSTARTER_COUNT = 72;

struct sCompetitionSetup {
  sInt hill = 0;                    // 0-40
  const sChar* hillName = nullptr;  // the hill's level name
  sInt type = SETUP_SINGLE;
  sInt jumperCount = 1;  // 1 or 72
  sInt word4 = 0;        // single jump mode, or training rounds
  sF32 conditions[6] = {};
  sU8 startJump = 0;    // 44
  sU8 quickStart = 0;   // 45
  sU8 brokenOff = 0;    // 46: left early
  sU8 sharedPurse = 0;  // 47
  sU8 byte48 = 0;
  sU8 byte49 = 0;
  sU8 landingGoal = 0;  // 50-53: goals of the jump
  sU8 fairLanding = 0;
  sU8 goodTakeOff = 0;
  sU8 perfectTakeOff = 0;
  sF32 recordDistance = 0.0f;
  sInt difficulty = 1;  // 0-2, lowers the computer jumpers' strength below 2
  sOptions* options = nullptr;
  sJumper* starters[sSTARTER_COUNT] = {};
  sCUP* cup = nullptr;
  sLEAGUE* league = nullptr;
};

// ---- the 800 x 600 layout on the screen ----

// The x scale and x offset with which every 2D layer places the 800 x 600 layout on the screen.
struct sViewAspect {
  sF32 scale = 1.0f;
  sF32 offset = 0.0f;
};
extern sViewAspect viewAspect;
// The layout's virtual width for an aspect mode (1: 800, 2: 750, 3: 1066, 4: 960, else the screen's ratio).
sInt sVirtualWidth(sInt mode, sInt screenWidth, sInt screenHeight);
// Computes viewAspect for the mode on the current screen and sets the renderer's aspect.
void CalcViewAspect(sInt mode);
// The same for a given screen height, without the renderer (the part tests check).
sViewAspect sComputeViewAspect(sInt mode, sInt screenWidth, sInt screenHeight, sF32* rendererAspect);

// ---- competition conditions ----

// Six values drawn at random for a competition.
struct sConditions {
  sF32 c0 = 0, c1 = 0, c2 = 0, c3 = 0, c4 = 0, c5 = 0;
  void Randomize();
  void Apply(sCompetitionSetup& setup) const;
};

// ---- the game session's step and key handling ----

// A module of the game session that takes its steps and keys: camera, jump physics, HUD, effects, effect
// manager. The modules join the session as they are built; a missing one is skipped.
class sGameModule {
 public:
  virtual ~sGameModule() = default;
  virtual void OnTick(sInt, sInt) {}
  virtual void OnKey(sU32) {}
};
// The HUD, which also opens the in-game menu.
class sGameCockpit : public sGameModule {
 public:
  virtual void OpenMenu(sInt page) = 0;
  // The on-screen buttons hit this frame.
  virtual sBool CheckButtonHigh() { return false; }
  virtual sBool CheckButtonLow() { return false; }

  // Read and written by the jump physics.
  sU8 continueValue = 0;  // the player asked to go on
  sU8 nextByte = 0;
  sU8 blocked = 0;        // a panel holds the input
  sU8 roundDone = 0;      // network competition: this machine finished the round
  sU8 analysis = 0;       // show the jump analysis
  sInt timer = 0;
  sInt randomValue = 0;
};

constexpr sInt sGAME_EVENT_SLOTS = 8;
constexpr sInt sGAME_EVENT_ENTRIES = 16;

struct sGameEventSlot {
  sInt count = 0;
  sInt timers[sGAME_EVENT_ENTRIES] = {};
};

class sGame {
 public:
  virtual ~sGame() = default;
  // One fixed step: the modules in their order, then the state change, the in-game menu, the timers.
  void OnTick(sInt time, sInt step);
  // One input code: the view key, the keyboard's pad bytes, Escape; then every module gets the code.
  void OnKey(sU32 code);
  // The next slot 2-7 after the current one that has entries, or 0 after six tries.
  sInt NextActiveSlot() const;
  // The session's own parts (its state machine and random timers) join here.
  virtual void UpdateRandomTimers(sInt) {}
  virtual void RunStateChange() {}

  sU8 inMenu = 0;
  sGameModule* camera = nullptr;
  sGameModule* physic = nullptr;
  sGameCockpit* cockpit = nullptr;
  sGameModule* effect = nullptr;
  sGameModule* fxMan = nullptr;
  sCompetitionSetup* setup = nullptr;
  sInt state = 0;
  sJumper* currentJumper = nullptr;
  sInt viewChoice = 0;
  sInt activeView = 0;
  sU8 viewLock = 0;
  sU8 simulating = 0;
  sInt effectTimer = 0;
  sU8 effectTimerOn = 0;
  sInt eventSlot = 2;
  sGameEventSlot eventSlots[sGAME_EVENT_SLOTS];
  sInt counters[3] = {};

  // State requests: stored and entered at the next state run.
  virtual void SetState(sInt s, sBool restore) {
    requestedState = s;
    restoreFlag = restore;
  }
  virtual void RetriggerState() { previousState = -1; }
  sInt requestedState = 0;
  sInt previousState = 0;
  sU8 restoreFlag = 0;

  // Read and written by the jump physics.
  sSkiJumper* jumperLook = nullptr;  // dresses the current jumper; its model is posed
  sFxMan* fxManager = nullptr;       // the hill's effect manager and its wind
  sInt pass = 0;
  sU8 tutorial = 0;
  sU8 summer = 0;
  sU8 audience = 0;
  sF32 bestDistance = 0.0f;
  sU8 firstRound = 0;
  sInt modeFlags = 0;
  sU8 passEnd = 0;
  sU8 passEvaluated = 0;
  sInt leagueCompetition = 0;  // index of the league's current competition
  sU8 moreCompetitions = 0;
  sCUP* currentCup = nullptr;
  sU8 newCompetition = 0;
  sU8 blocked = 0;
  sU8 autoReplay = 0;          // the options' replay switch
  sF32 cameraLook[3] = {};     // camera values the jumper's head follows
};
