// The in-game session sGame: one competition on one hill, its fifteen game states, the competition set-up it
// reads, the start list and passes, its set-up and tear-down and the scene of the jump. The session drives
// its modules (physics, camera, HUD, effect object) through the interfaces below.
#pragma once

#include "base/_math.hpp"
#include "base/_types.hpp"

struct sJumper;
struct sOptions;
struct sCUP;
struct sLEAGUE;
struct sPart;
struct sViewParams;
class sLevelData;
class sGameSound;
class sPartTable;
class sSkiJumper;
class sTexPuzzle;
class sFxMan;
class sFxAudience;
class sFxTrees;
class sFxChain;
class sGeometry;
class sTexture;
class GSMultiMtrl;
class sCameraPath;

// ---- game states ----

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
constexpr sInt sGAME_STATE_COUNT = 15;

// ---- the competition set-up ----

constexpr sInt SETUP_SINGLE = 0;
constexpr sInt SETUP_COMPETITION = 1;
constexpr sInt SETUP_LEAGUEDAY = 2;
constexpr sInt SETUP_NETWORK = 3;
constexpr sInt SETUP_REPLAY = 4;
constexpr sInt SETUP_TRAINING = 5;
constexpr sInt sSTARTER_COUNT = 72;

// The five result values of one jump, as the records and the jumper's result blocks hold them.
struct sJumpRecord {
  sF32 distance = 0.0f;  // metres
  sF32 speed = 0.0f;     // take-off speed, km/h
  sF32 distancePoints = 0.0f;
  sF32 stylePoints = 0.0f;
  sF32 total = 0.0f;
};

// The set-up the front end fills for one session (its byte offsets in the stored record in the comments).
struct sCompetitionSetup {
  sInt hill = 0;                    // 0: 0-40
  const sChar* hillName = nullptr;  // 4: the hill's level name
  sInt type = SETUP_SINGLE;         // 8
  sInt jumperCount = 1;             // 12: 1 or 72
  sInt word4 = 0;                   // 16: start gate of a single jump
  // 20-43: wind direction (angle), wind power, wind blast, weather 0..1, a value 0..1, temperature 0..1
  sF32 conditions[6] = {};
  sU8 startJump = 0;    // 44: tutorial
  sU8 quickStart = 0;   // 45
  sU8 brokenOff = 0;    // 46: demo ended (left early)
  sU8 sharedPurse = 0;  // 47: open in-game menu page 3 when a human jumper gets ready
  sU8 byte48 = 0;       // 48: demo competition
  sU8 byte49 = 0;       // 49-53: flags of the front end
  sU8 landingGoal = 0;
  sU8 fairLanding = 0;
  sU8 goodTakeOff = 0;
  sU8 perfectTakeOff = 0;
  sOptions* options = nullptr;                   // 56
  sJumper* starters[sSTARTER_COUNT] = {};        // 60: index 0 starts last
  sCUP* cup = nullptr;                           // 636: types 1 and 3
  sLEAGUE* league = nullptr;                     // 640: type 2
  sJumpRecord distanceRecord;                    // 644: the hill's distance record
  sJumpRecord pointsRecord;                      // 668: the hill's points record
  sInt difficulty = 1;  // 0-2, lowers the computer jumpers' strength below 2 (kept by the front end)

  sU8& Tutorial() { return startJump; }
  sF32 Weather() const { return conditions[3]; }
  sF32 Temperature() const { return conditions[5]; }
  // Stores the type and clears what the type does not use; options: the block bytes 56-59 point to.
  void Reset(sInt newType, sOptions* optionsBlock);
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

// ---- the session's modules ----

class sGame;

// A module of the game session: physics, camera, HUD, effect object. Each takes every state change, step
// and key; a state above 14 is fatal inside the module with its own message.
class sGameModule {
 public:
  virtual ~sGameModule() = default;
  virtual void ChangeState(sInt) {}
  virtual void OnTick(sInt, sInt) {}
  virtual void OnKey(sU32) {}
  // The module's part of the frame (the camera's frame input, the HUD's and the effects' drawing).
  virtual void OnDraw() {}
  virtual void Release() {}
};

// The jump's result as the physics hands it to the session.
struct sPhysicResult {
  sJumpRecord values;
  sU8 fall = 0;
};

class sGamePhysic : public sGameModule {
 public:
  virtual void Init(sLevelData*) {}
  // The per-frame state advance (the transitions of the game states the session relies on).
  virtual void AdvanceState() {}
  virtual sF32 GroundHeight(const sVec3& p, sBool light) = 0;
  virtual sF32 GroundSlope(const sVec3&) { return 0.0f; }
  virtual sF32 GroundClearance(const sVec3& p) { return GroundHeight(p, 0); }
  virtual void PlaceOnGround(sInt, const sVec3&) {}
  virtual sPhysicResult Result() const = 0;
  // The jumper's position and rotation; the profile's light value under him (0..1).
  virtual sVec3 JumperPos() const = 0;
  virtual sMatrix3 JumperRot() const = 0;
  virtual sF32 GroundLight() const { return 0.5f; }
  // The sample volume offset (1/100 dB) and the flight shadow's offset.
  virtual sInt VolumeOffset() const { return 0; }
  virtual sF32 FlightShadowOffset() const { return 0.0f; }
  // The animation words (the drawn and the current frame), the pose record (bone overrides of the jumper
  // model, or none) and the skis: shown, lost (each then lies on its own at its offset from the jumper).
  virtual sInt AnimWord(sInt) const { return 0; }
  virtual const sMatrix* PoseRecord() const { return nullptr; }
  virtual sBool SkisReleased() const { return 0; }
  virtual sBool SkiFlag() const { return 0; }
  virtual sVec3 SkiOffset(sInt) const { return {0, 0, 0}; }
};

class sGameCamera : public sGameModule {
 public:
  virtual void Reset() {}
  virtual void LoadPaths(sLevelData*) {}
};

// The HUD, which also opens the in-game menu and has the skip buttons.
class sGameCockpit : public sGameModule {
 public:
  virtual void Init() {}
  virtual void OpenMenu(sInt page) = 0;
  // The on-screen buttons hit this frame.
  virtual sBool CheckButtonHigh() { return false; }
  virtual sBool CheckButtonLow() { return false; }
  // Drawn by the application after the scene, in a view of its own.
  virtual void DrawOverlay() {}
  // The three skip buttons (1, 10, 72 jumps); the session clears a flag when it uses it.
  sU8 skipButton[3] = {};
  // Read and written by the camera: the bar panel's fade (0..1) and the replay's camera-label timer.
  sF32 standingsFade = 0.0f;
  sInt replayTimer = 0;

  // Read and written by the jump physics.
  sU8 continueValue = 0;  // the player asked to go on
  sU8 nextByte = 0;
  sU8 blocked = 0;        // a panel holds the input
  sU8 roundDone = 0;      // network competition: this machine finished the round
  sU8 analysis = 0;       // show the jump analysis
  sInt timer = 0;
  sInt randomValue = 0;
};

class sGameEffect : public sGameModule {
 public:
  virtual void Init() {}
  virtual void PlaceStartArea(sInt, const sVec3&) {}
  // Copies the physics snapshot the effect object kept back into the physics.
  virtual void RestorePhysicState() {}
  virtual void FreeCommentSamples() {}
  // The in-scene displays' textures, rendered before the scene's view opens.
  virtual void DrawInserts() {}
};

// Makers of the four modules; OnInit calls them in its order. The defaults make the stand-ins of modules
// not built yet; tests and the modules themselves put their makers here.
struct sGameModuleMakers {
  sGamePhysic* (*physic)(sGame& game, sGameSound* sound);
  sGameCamera* (*camera)(sGame& game, sGamePhysic* physic, sLevelData* level);
  sGameCockpit* (*cockpit)(sGame& game, sGamePhysic* physic);
  sGameEffect* (*effect)(sGamePhysic* physic, sGame& game, sGameCamera* camera);
};
extern sGameModuleMakers sGameModules;
// The makers of the stand-ins.
sGameModuleMakers sGameStandInModules();

// ---- the session's pieces ----

constexpr sInt sPATH_SLOTS = 8;
constexpr sInt sPATH_MAX = 8;  // variants and paths of one slot
constexpr sInt sHELICOPTER_TIME = 14336;
constexpr sInt sPODIUM_PLACES = 3;

// Objects that move along the hill's camera paths of one key.
struct sPathSlot {
  sInt variantCount = -1;
  sInt variant = 0;
  sInt pathCount = 0;
  sInt path = 0;
  sPart* variants[sPATH_MAX] = {};
  sCameraPath* paths[sPATH_MAX] = {};
  sInt times[sPATH_MAX] = {};  // ms
};

// The game-object selections (chains of the game-object part table) by id.
struct sGameObjectSel {
  sU32 id;
  sPart* chain;
};

// The hill's flag word (hill table): bit 0 day, 1 night, 2 summer, 3 helicopter.
sU32 sHillFlagWord(sInt hill);
// Values of the hill data the session places things by: the start point, the start value L, and the entry
// of gate-point table t (0 helicopter, 1 podium, 2 fireworks) for a gate.
sVec3 sHillStartPoint(const sLevelData& level);
sF32 sHillStartValue(const sLevelData& level);
sVec3 sHillGatePoint(const sLevelData& level, sInt table, sInt gate);

class sGame {
 public:
  sGame();
  virtual ~sGame();
  sGame(const sGame&) = delete;
  sGame& operator=(const sGame&) = delete;

  // ---- flow ----
  void SetSetup(sCompetitionSetup* setup);
  void OnInit(sCompetitionSetup* setup);
  void OnExit();
  void OnTick(sInt time, sInt step);
  void OnKey(sU32 code);
  void OnFrame();

  // ---- state machine ----
  void SetState(sInt state, sU8 restore);
  void RetriggerState() { previousState = -1; }
  // Virtual so that tests can drive a module with a session of their own.
  virtual void RunStateChange();
  void ChangeState();
  sBool IsCareerJumperTurn() const;
  void ClearJumpFlags() { newDistanceRecord = newPointsRecord = 0; }
  void CopyStartList();
  // The next slot 2..7 with paths after index (in and out); the result as the game has it: false when found
  // within five tries, true at the sixth or when none is found.
  sBool NextActiveSlot(sInt& index) const;

  // ---- start list and passes ----
  void NEXTJUMPER();
  void SortStartList(sJumper** list, sInt pass, sBool display);
  sInt FindNextLocalJumper() const;
  void NetNextPass();
  // The network competition's hand-overs: the finished jump's result to the host, the new pass to the other
  // machines, and each frame of the network wait (the pass's results taken in once every machine is there).
  void NetHandOverResult();
  void NetReportPass();
  void NetWait();
  void PlaceJumper(sInt gate);
  void RateCupDay(sCUP* cup);
  void BuildTeamOrder();
  // The start gate of pass 0 from the career's league index.
  static sInt FirstGate(sInt leagueIndex);

  // ---- set-up pieces and the frame ----
  // Takes the game objects' selections from the game models (a missing one is fatal).
  void SelectGameObjects();
  void LoadJumperModels(sU32 tint);
  void LoadPodiumCoordinates();
  void SwapJumperModels(sSkiJumper* look);
  void InitEffectManager();
  void InitFxChain();
  void InitJumperShadow();
  void ReleaseJumperShadow();
  void SetupFxChainColours();
  void UpdateJumperShadow();
  virtual void UpdateRandomTimers(sInt step);
  void GroundUpVector(const sVec3& p, sF32* out);
  void DrawJumpers();
  // The skip mode's work at the start of a frame.
  void RunSkipMode();
  // The selection of a game-object id, null when the file lacks it.
  sPart* Sel(sU32 id) const;

  // ---- fields ----
  sVec3 helicopterPos = {0, 0, 0};
  sF32 helicopterHeading = 0.0f;
  sInt helicopterTime = 0;
  sU8 helicopterActive = 0;
  sInt helicopterKind = 0;
  sU8 hillHasHelicopter = 0;
  sInt requestedState = STATE_NONE;
  sInt previousState = STATE_NONE;
  sU8 restoreFlag = 0;
  sInt stepCounters[2] = {};
  sF32 podiumTimes[sPODIUM_PLACES] = {};
  sInt podiumSegments[sPODIUM_PLACES] = {};
  sInt followUpState = 0;
  sU8 exitDone = 1;
  sInt shadowFailed = 0;
  GSMultiMtrl* shadowMaterial = nullptr;
  sTexture* shadowTexture = nullptr;
  sGeometry* shadowGeometry = nullptr;
  sU8 drawJumpers = 0;
  sGameSound* sound = nullptr;
  sGameEffect* effect = nullptr;
  sGameCockpit* cockpit = nullptr;
  sGameCamera* camera = nullptr;
  sGamePhysic* physic = nullptr;
  sInt startGate = 0;
  sVec3 startPos = {0, 0, 0};
  sMatrix3 barRot = {};
  sU8 paused = 0;
  sU8 menu2Request = 0;
  sFxChain* fxChain = nullptr;
  sPart* skyParts = nullptr;
  static constexpr sInt SelectionCount = 64;
  sGameObjectSel selections[SelectionCount] = {};
  sInt selectionCount = 0;
  sInt pathSlot = 2;
  sInt activeSlots = 0;
  sPathSlot pathSlots[sPATH_SLOTS];
  sInt ceremonyCupIndex = -1;
  sU8 ceremony = 0;
  sCUP* ceremonyCup = nullptr;
  sVec3 podiumPos = {0, 0, 0};
  sMatrix3 podiumRot = {};
  sVec3 placePos[sPODIUM_PLACES] = {};
  sF32 halfKPoint = 0.0f;
  sU8 newDistanceRecord = 0;
  sU8 newPointsRecord = 0;
  sPartTable* gameModels = nullptr;
  sU8 podiumPrepared = 0;
  sTexPuzzle* podiumLooks[sPODIUM_PLACES] = {};
  sSkiJumper* podiumJumpers[sPODIUM_PLACES] = {};
  sU8 podiumCoordinates = 0;  // the podium looks' texture coordinates are loaded
  sU8 skipping = 0;
  sF32 jumpsToSkip = 0.0f;
  sF32 skipTotal = 0.0f;
  sInt jumpersLeft = 0;
  sInt pass = 0;
  sU8 teamTableFlag = 0;
  sSkiJumper* currentLook = nullptr;
  sSkiJumper* lookOwner = nullptr;
  sCompetitionSetup* setup = nullptr;
  sInt state = STATE_NONE;  // the current state
  sLevelData* level = nullptr;
  sJumper* currentJumper = nullptr;
  sU8 showPresentation = 1;
  sF32 cupLevel = 1.0f;
  sCUP* cup = nullptr;
  sU8 teamCup = 0;
  sU8 knockOutCup = 0;
  sJumper* rankingList[sSTARTER_COUNT] = {};
  sInt weatherLevel = 0;
  sU8 handicap = 0;
  sU8 tutorial = 0;
  sU8 night = 0;
  sU8 summer = 0;
  sU32 tintColour = 0;
  sU32 effectColour = 0;
  sU8 fireworks = 0;
  sInt viewInForce = 0;
  sInt chosenViewMode = 0;
  sU8 training = 0;
  sInt loadingHill = 0;
  sInt loadingStyle = 0;
  sViewAspect aspect;
  sFxMan* fxMan = nullptr;
  sFxAudience* audienceEffect = nullptr;
  sU8 audience = 0;  // a crowd stands at the hill (its effect exists)
  sFxTrees* trees = nullptr;
  // Fields other modules read that the field table does not list.
  sU8 quitRequest = 0;
  // The career's league index for the first pass's start gate (-1: none).
  sInt careerLeague = -1;
  // The training jumper (the menu's record) of a training jump.
  sJumper* trainingJumper = nullptr;
  // The hill's display models that show the scoreboard's and the start clock's textures (null: none).
  sPart* scoreboardModel = nullptr;
  sPart* startClockModel = nullptr;
  // The hill's advertising banners are put up (with the options' detail above 0.1).
  sU8 banners = 1;
  // Network competition: this machine takes part in one (set-up type 3 with a session).
  sU8 netGame = 0;

  // Read and written by the jump physics (the names it uses for paused and skipping).
  sU8& inMenu = paused;
  sU8& simulating = skipping;
  sSkiJumper*& jumperLook = currentLook;  // dresses the current jumper; its model is posed
  sFxMan*& fxManager = fxMan;             // the hill's effect manager and its wind
  sF32 bestDistance = 0.0f;
  sU8 firstRound = 0;
  sInt modeFlags = 0;
  sU8 passEnd = 0;
  sU8 passEvaluated = 0;
  sInt leagueCompetition = 0;  // index of the league's current competition
  sU8 moreCompetitions = 0;
  sCUP* currentCup = nullptr;  // the league day's cup the physics plays
  sU8 newCompetition = 0;
  sU8 blocked = 0;
  sU8 autoReplay = 0;       // the options' replay switch
  sF32 cameraLook[3] = {};  // camera values the jumper's head follows
  sU8 cameraCut = 0;        // the camera cut to the next intro path
};
