// Start-up and shut-down of the application object.
#include "base/_clock.hpp"
#include "base/_file.hpp"
#include "base/_util.hpp"
#include "base/media/sound.hpp"
#include "game/game.hpp"
#include "game/ligasys.hpp"
#include "game/main.hpp"
#include "game/main/parts.hpp"
#include "game/netgame.hpp"
#include "game/menu.hpp"
#include "game/skijumper.hpp"
#include "game/texpuzzle.hpp"
#include "game/text.hpp"

namespace {

// Direct3D, full screen, sound, the large depth surface and bit 0x40.
constexpr sU32 kWindowFlags = 0x147;

const sChar* const kPakFiles[] = {"packfile.pak", "balance.pak", "levels.pak", "speech.pak"};

// "-frames N" (a developer's and the tests' option): quit after N frames.
sInt gFrameLimit = 0;
sInt gFrames = 0;

// The game flow: the session with the menu's competition set-up.
class sGameFlow : public sFlowObject {
 public:
  void OnInit() override {
    sMain& m = sTheMain;
    if (!m.game || !m.menu) return;
    sCompetitionSetup& s = m.menu->setup;
    if (!s.options) s.options = &m.Options();
    // A single jump that the front end did not give a jumper (the "-r" start) takes a new jumper of the
    // player's.
    if (!s.starters[0]) {
      quickJumper.SetDefaults();
      quickJumper.Career = &quickCareer;
      quickJumper.SetByte(ATTR_CAREER, 1);
      s.starters[0] = &quickJumper;
    }
    if (!s.hillName) s.hillName = sHillNames[s.hill >= 0 && s.hill < sHILL_NAMES ? s.hill : 0];
    m.game->SetSetup(&s);
    m.game->OnInit(&s);
    running = true;
  }
  void OnExit() override {
    if (sTheMain.game) sTheMain.game->OnExit();
    running = false;
  }
  void OnTick(sInt time, sInt step) override {
    if (sTheMain.game && running) sTheMain.game->OnTick(time, step);
  }
  void OnKey(sU32 code) override {
    if (sTheMain.game && running) sTheMain.game->OnKey(code);
  }
  void OnFrame() override {
    if (sTheMain.game && running) sTheMain.game->OnFrame();
  }
  sBool running = false;
  sJumper quickJumper;
  sJumperCareer quickCareer;
};
sGameFlow gGameFlow;

// The menu flow: the menu object's visit, steps, codes and frames.
class sMenuFlow : public sFlowObject {
 public:
  void OnInit() override {
    if (sTheMain.menu) sTheMain.menu->OnInit();
  }
  void OnExit() override {
    if (sTheMain.menu) sTheMain.menu->OnExit();
  }
  void OnTick(sInt time, sInt step) override {
    if (sTheMain.menu) sTheMain.menu->OnTick(time, step);
  }
  void OnKey(sU32 code) override {
    if (sTheMain.menu) sTheMain.menu->OnKey(code);
  }
  void OnFrame() override {
    if (sTheMain.menu) sTheMain.menu->OnFrame();
  }
};
sMenuFlow gMenuFlow;

sInt ParseCount(const sChar* text) {
  sInt n = 0;
  for (; text && *text >= '0' && *text <= '9' && n < 100000000; text++) n = n * 10 + (*text - '0');
  return n;
}

}  // namespace

void sMain::OnInit() {
  lastStepTime = 0;
  for (const sChar* pak : kPakFiles) sOpenPakFile(pak);
  screenshotNo = 0;
  sSetRandomSeed(sGetTime());
  SetTextLanguage(2);
  view.Init();
  mainSprites = nullptr;
  menu = nullptr;
  introVideo = nullptr;
  for (mFont*& f : fonts) f = nullptr;
  loadView = nullptr;
  loadFlash = 0;
  gFrameLimit = ParseCount(sGetShellParam("frames", 0));
  gFrames = 0;

  CreateMainWindow("wendrix", 800, 600, 0, kWindowFlags);
  if (sHasShellParam("p")) sFindProject("Larkfell");
  LoadTexts();
  SetTextLanguage(1);
  CardSwitchAtStart();
  cardSwitchPending = false;
  ChooseScreenSize(&screenWidth, &screenHeight, &screenMode);
  if (screenWidth != 800 || screenHeight != 600) sResetWindow(screenWidth, screenHeight, 0);

  LoadFonts();
  loadView = new sViewParams;
  loadView->Init();
  loadView->ClearColor = 0xFF000000;
  loadView->ClearFlags = 3;
  LoadMainSprite();

  musicSlot = 0;
  musicVolume = 65536;
  for (sInt i = 0; i < sMUSIC_SLOTS; i++) musicData[i] = nullptr, musicSize[i] = 0;
  LoadMusic(4, "sound/music/chat.ogg");
  LoadMusic(2, "sound/music/menu.ogg");
  LoadMusic(3, "sound/music/manager.ogg");
  LoadMusic(5, "sound/music/credits.ogg");

  ResetInput();
  sMainLoadTableSprites();

  flowState = FLOW_NONE;
  flowRequest = FLOW_VIDEO;
  flowChanging = 0;
  saveData.Init(sGetText(sTXT_NET_NAME1), sGetText(sTXT_NET_NAME2));
  sMainStartNetwork();
  texPuzzle = new sTexPuzzle;
  texPuzzle->LoadCoordinates();
  // The menu's screen mode indexes its own table of four sizes, not the adapter's list: the size chosen here
  // (800 x 600 when the table lacks it), so that entering the menu keeps the window's size.
  sInt menuMode = 1;
  for (sInt i = 0; i < sSCREEN_MODE_COUNT; i++)
    if (sScreenModes[i][0] == screenWidth && sScreenModes[i][1] == screenHeight) menuMode = i;
  menu = new sMenu(menuMode);
  if (!menuFlow) menuFlow = sMainMenuFlow();
  CalcViewAspect(sMainAspectMode());
  sMainScaleFont4();
  introVideo = new sIntroVideo;
  game = new sGame;
  if (!gameFlow) gameFlow = &gGameFlow;

  if (!StartReplayFile()) StartQuickJump();
}

void sMain::OnExit() {
  // A fatal error inside the shut-down (the card copy-back) destroys the window again: run once only.
  if (exiting) return;
  exiting = true;
  sLog("larkfell: %d frames\n", gFrames);
  if (menu) menu->Exit();
  delete menu;
  menu = nullptr;
  delete introVideo;
  introVideo = nullptr;
  if (texPuzzle) {
    texPuzzle->ReleaseTexture();
    texPuzzle->Release();
    texPuzzle = nullptr;
  }
  delete game;
  game = nullptr;
  sMainStopNetwork();
  sMainReleaseTables();
  for (sInt i = 0; i < sMUSIC_SLOTS; i++) {
    sFreeFile(musicData[i]);
    musicData[i] = nullptr;
    musicSize[i] = 0;
  }
  saveData.Clear();
  FreeTexts();
  sMainReleaseFonts();
  delete loadView;
  loadView = nullptr;
  sMainReleaseSprites();
  CardSwitchAtExit();
}

sFlowObject* sMainMenuFlow() { return &gMenuFlow; }

void sMainCountFrame() {
  gFrames++;
  if (gFrameLimit > 0 && gFrames >= gFrameLimit && AppState == sAPP_RUNNING) sQuit();
}
