// The application object sMain: the flow machine that hands steps, input codes and frames to the intro
// videos, the menu or the game; start-up and shut-down; the command line and the memory-card switch; the
// loading screen; mouse, pad and cursor; music, fonts and the main sprite set.
#pragma once

#include "base/_start.hpp"
#include "base/render/view.hpp"
#include "base/_types.hpp"
#include "game/loadsave.hpp"
#include "game/menu/careerdata.hpp"

class sSpriteHandler;
class mFontHandler;
class mFont;
class sMenu;
class sGame;
class sGeometry;
class GSMultiMtrl;
class sTexPuzzle;
class sNetSession;
class sNetGameRemote;
class sNetGameHost;

constexpr sInt FLOW_GAME = 1;
constexpr sInt FLOW_MENU = 2;
constexpr sInt FLOW_NONE = 3;
constexpr sInt FLOW_EXIT = 4;
constexpr sInt FLOW_VIDEO = 5;

constexpr sInt sMUSIC_SLOTS = 10;
constexpr sInt sFONT_COUNT = 9;
constexpr sInt sCURSOR_TRAIL = 32;
constexpr sInt sPAD_BUTTONS = 11;
constexpr sInt sCARD_NAME_SIZE = 260;

// What a flow state hands its steps, codes and frames to. The menu and the game session take these calls
// through a flow object of their own; while one is not built, its flow runs empty (nothing receives them).
class sFlowObject {
 public:
  virtual ~sFlowObject() = default;
  virtual void OnInit() {}
  virtual void OnExit() {}
  virtual void OnTick(sInt, sInt) {}
  virtual void OnKey(sU32) {}
  virtual void OnFrame() {}
};

// The intro-video holder: the three intro videos one after the other, each skippable.
class sIntroVideo {
 public:
  ~sIntroVideo();
  void Start();
  void Play(const sChar* name, sU8 loop);
  void OnFrame();
  void OnTick(sInt time, sInt step);
  void OnKey(sU32 code);
  void Stop();
  // The name of video 0-2 (the title video by the options' language).
  static const sChar* VideoName(sInt index, sInt language);

  sInt index = -1;
  sU8 loopFlag = 0;
  sU8 done = 0;
  sU8 playing = 0;
  sF32 aspect[2] = {};
  sGeometry* quad = nullptr;
  GSMultiMtrl* material = nullptr;
  sChar fileName[128] = {};
};

// A menu message record: the layout of a sponsor record (the sponsor offer of the career is one).
struct sMenuMessage : sSponsor {
  // Copies the value, the title, the text (each cut to end inside its field) and the final word; the first
  // byte stays, the flag byte is cleared.
  void Set(sSponsor record);
};

// An area record of the menu screens.
struct sArea {
  sU32 id = 0;
  sF32 x = 0, y = 0, width = 0, height = 0;
  sU32 word1 = 0, word2 = 0;
  void Set(sU32 id, sF32 x, sF32 y, sF32 width, sF32 height, sU32 word1, sU32 word2);
};

// File operations of the memory-card switch (a seam, so that tests can make a copy or a delete fail).
struct sCardFiles {
  sBool (*Exists)(const sChar* name);
  sBool (*Copy)(const sChar* dest, const sChar* source);
  sBool (*Delete)(const sChar* name);
};
sCardFiles sDefaultCardFiles();

class sMain : public sApplication {
 public:
  // ---- sApplication ----
  void OnInit() override;
  void OnExit() override;
  void OnKey(sU32 code) override;
  void OnFrame() override;
  void OnTime(sU32 now) override;
  void OnTick(sInt time, sInt step) override;

  // ---- flow ----
  // Stores a flow request; it is carried out after the current step, input code or frame.
  sInt SetFlowState(sInt flow) { return flowRequest = flow; }
  sInt GetFlowState() const { return flowState; }
  void ChangeFlowState();
  // The session's quit request (the in-game menu's leave entry): the competition is marked as left early and
  // the menu flow is asked for; a quick jump of the "r" option ends the program instead.
  void LeaveGame(sGame& game);

  // ---- command line and screen size ----
  void CardSwitchAtStart();
  void CardSwitchAtExit();
  // The screen size from "res.sav" matched against the adapter's modes (800 x 600 when it lists none).
  void ChooseScreenSize(sInt* width, sInt* height, sInt* modeIndex);
  // The hill name an "r" value names, or false when it names no hill file.
  static sBool QuickJumpHill(const sChar* value, sChar* hill, sInt size);
  void StartQuickJump();
  // Shows the replay file named by the first plain argument; false when there is none or it is refused.
  sBool StartReplayFile();

  // ---- loading screen ----
  void BeginLoadingScreen(sInt steps, sInt style);
  void DrawLoadingScreen();
  void LogProgressOff();
  void ShowLoadPicture(sInt number);
  void DrawLoadingBar(sF32 fraction, sF32 centreX, sF32 y);
  void DrawHillInfo();

  // ---- input and cursor ----
  void UpdateMouse();
  void DrawMouseTrail();
  void PollInput();
  void ResetInput();

  // ---- music, fonts, main sprites ----
  sU8* LoadMusic(sInt slot, const sChar* name);
  void PlayMusic(sInt slot);
  void SetMusicVolume(sInt volume);
  void LoadFonts();
  void LoadMainSprite();

  sInt screenshotNo = 0;
  sInt musicSlot = 0;
  sInt musicVolume = 65536;
  sInt flowState = FLOW_NONE;
  sInt flowRequest = -1;
  sU8* musicData[sMUSIC_SLOTS] = {};
  sU32 musicSize[sMUSIC_SLOTS] = {};
  sViewParams view = {};
  sSpriteHandler* mainSprites = nullptr;
  sMenu* menu = nullptr;
  sGame* game = nullptr;
  sIntroVideo* introVideo = nullptr;
  // Paints the worn items into the jumper texture attached to it (the menu's preview, the game's jumpers).
  sTexPuzzle* texPuzzle = nullptr;

  // Flow objects of the menu and the game (null: the flow runs empty).
  sFlowObject* menuFlow = nullptr;
  sFlowObject* gameFlow = nullptr;
  // The game's competition set-up is a replay: leaving the game flow quits.
  sBool gameIsReplay = false;

  sF32 loadSteps = 0.0f;
  sF32 loadProgress = 0.0f;
  sInt loadStyle = 0;
  sViewParams* loadView = nullptr;
  sU8 loadFlash = 0;
  sU8 flowChanging = 0;

  // cursor
  sF32 cursorX = 0.0f, cursorY = 0.0f;
  sF32 mouseDX = 0.0f, mouseDY = 0.0f;
  sU8 mouseHeld = 0;
  sU8 mouseClicked = 0;
  sU32 mouseButtonsPrev = 0;
  sU8 cursorTrailOn = 0;
  sInt cursorTrailPos = 0;
  sF32 cursorTrail[sCURSOR_TRAIL][2] = {};
  // pad
  sInt padAxisX = 0, padAxisY = 0;
  sU32 padButtons = 0, padButtonsPrev = 0;
  sU8 padHeld[sPAD_BUTTONS] = {};
  sU8 padPressed[sPAD_BUTTONS] = {};
  sU8 padHeldPrev[sPAD_BUTTONS] = {};
  sU8 padButton8 = 0;
  sU8 padRepeatFired = 0;
  sInt padHoldTimers[4] = {-1, -1, -1, -1};

  mFontHandler* fontHandler = nullptr;
  mFont* fonts[sFONT_COUNT] = {};
  sU8 quickJump = 0;
  sSpriteHandler* tableSprites = nullptr;
  sF32 hillRows[41] = {};
  sU32 lastStepTime = 0;

  // The memory-card switch.
  sChar userCardName[sCARD_NAME_SIZE] = {};
  sCardFiles cardFiles = sDefaultCardFiles();
  // The save data with the program's only options block.
  sSaveData saveData;
  sOptions& Options() { return saveData.options; }
  // Screen size chosen at start-up.
  sInt screenWidth = 800, screenHeight = 600, screenMode = 0;
  // The lobby's two player names.
  sChar16 netName1[32] = {};
  sChar16 netName2[32] = {};
  // The network sessions: the set-up session on the series being prepared (made at start-up), the joining
  // session and the hosting session while the lobby keeps them.
  sNetSession* netLocal = nullptr;
  sNetGameRemote* netClient = nullptr;
  sNetGameHost* netHost = nullptr;
  sBool exiting = false;
};

// Cleared after the first game flow was set up; the commentator reads it.
extern sBool firstGameSession;
// Cleared once start-up has passed the memory-card switch; the copy-back at exit runs only after that.
extern sBool cardSwitchPending;

// The dead zone of a pad axis: 8192 of 65536, the rest scaled back to full travel.
sInt AxisDeadZone(sInt value);

// The one application object.
extern sMain sTheMain;
