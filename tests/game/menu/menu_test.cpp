// The menu object driven as the game drives it: input codes through the application object's OnKey, ten
// millisecond steps counted by its OnTick from an injected clock, then the menu flow's frame. The screen
// dispatcher with its fades and fatal rows, the quit box, the visits' count-downs and shut-down, and the
// construction from the data set with the player's own name file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/_animation.hpp"
#include "base/_bitmap.hpp"
#include "base/_file.hpp"
#include "base/_math.hpp"
#include "base/font/bitmapfont.hpp"
#include "base/render/material.hpp"
#include "base/render/texture.hpp"
#include "base/sprite/sprite.hpp"
#include "compat/win32/clock.hpp"
#include "compat/win32/files.hpp"
#include "game/ligasys.hpp"
#include "game/loadsave.hpp"
#include "game/main.hpp"
#include "game/main/parts.hpp"
#include "game/menu.hpp"
#include "game/menu/panels.hpp"
#include "game/table.hpp"
#include "game/menuelem.hpp"
#include "game/text.hpp"
#include "tests/support/broker_scope.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/sprite_classes.hpp"

namespace {

sU32 gNow = 0;
DWORD FakeClock() { return gNow; }
std::vector<sInt> gSleeps;
void RecordSleep(sInt ms) { gSleeps.push_back(ms); }

// A bare menu object on the real menu flow, with a toolkit bound to the data set's sprites and fonts, and the
// save data of its own, in a folder of its own.
struct MenuFlow : ::testing::Test {
  lark_test::BrokerScope scope;
  lark_test::ScratchDir dir{"menu_flow"};
  std::filesystem::path previous = std::filesystem::current_path();
  std::unique_ptr<sMenu> menu = std::make_unique<sMenu>();
  sSaveData save;
  lark_win32::ClockFn previousClock = nullptr;
  void (*previousSleep)(sInt) = nullptr;

  static void SetUpTestSuite() { ASSERT_TRUE(sOpenPakFile((lark_test::DataSetDir() + "/packfile.pak").c_str())); }
  static void TearDownTestSuite() { sClosePakFiles(); }
  void SetUp() override {
    lark_test::AddSpriteClasses(scope);
    scope.AddClass(new sBonePainter);
    sTheMain.LoadFonts();
    LoadTexts();
    std::filesystem::current_path(dir.Path());
    previousClock = lark_win32::SetClock(FakeClock);
    previousSleep = std::exchange(sMenu::exitSleep, RecordSleep);
    gSleeps.clear();
    gNow = 1000;
    sMathInit();
    save.Init();
    for (sJumper& j : menu->computerOpponents) j.SetDefaults();
    save.InitNew(menu->computerOpponents);
    menu->saveData = &save;
    sMain& m = sTheMain;
    m.ResetInput();
    menu->elem = new sMenuElem;
    menu->elem->Bind(nullptr);
    m.menu = menu.get();
    m.menuFlow = sMainMenuFlow();
    m.flowState = FLOW_MENU;
    m.flowRequest = -1;
    m.flowChanging = 0;
    m.lastStepTime = gNow;
  }
  void TearDown() override {
    menu->OnExit();
    sMain& m = sTheMain;
    m.menu = nullptr;
    m.menuFlow = nullptr;
    m.flowState = FLOW_NONE;
    m.flowRequest = -1;
    sMainReleaseFonts();
    FreeTexts();
    sMenu::exitSleep = previousSleep;
    lark_win32::SetClock(previousClock);
    std::filesystem::current_path(previous);
  }
  // One frame: the codes, the steps of ms milliseconds, then the menu flow's frame.
  void Frame(std::vector<sU32> keys = {}, sU32 ms = 10) {
    for (sU32 k : keys) sTheMain.OnKey(k);
    gNow += ms;
    sTheMain.OnTick(0, 10);
    sMainBeginFonts();
    sTheMain.menuFlow->OnFrame();
    sMainEndFrameBatches();  // the frame's texts are let go as the program's frame does
    sTheMain.mouseClicked = 0;
  }
  // A click of the mouse at a point of the 800 x 600 layout in this frame.
  void Click(sF32 x, sF32 y) {
    sTheMain.cursorX = x, sTheMain.cursorY = y;
    sTheMain.mouseClicked = 1;
    Frame();
  }
  void Settle() {
    for (int i = 0; i < 40 && menu->elem->fading; i++) Frame();
    ASSERT_EQ(menu->elem->fading, 0);
  }
};

TEST_F(MenuFlow, AScreenChangeWaitsForTheFadeInThenSwallowsKeysDuringTheFadeOutAndEntersTheMainMenu) {
  lark_test::LogCapture log;
  sMenu& mn = *menu;
  mn.currentScreen = 0;  // the idle screen, whose tick is empty
  mn.SetNextScreen(sMENU_MAIN_SCREEN);
  // The new toolkit fades in first; the fade-out of the change starts only once that has ended.
  int frames = 0;
  while (!mn.elem->fadingOut && frames < 60) Frame(), frames++;
  ASSERT_EQ(mn.elem->fadingOut, 1);
  EXPECT_GE(frames * 10, 256);
  EXPECT_EQ(mn.currentScreen, 0);
  // During the fade-out a key is only kept as the raw key; the screen's sub-state is held at 0.
  mn.screenSubState = 7;
  Frame({'a'});
  EXPECT_EQ(mn.elem->rawKey, 'a');
  EXPECT_EQ(mn.elem->frameKey, 0);
  EXPECT_EQ(mn.screenSubState, 0);
  // The switch comes in the first frame after the fade-out ended: the main menu's row runs from then on.
  frames = 1;
  while (mn.currentScreen != sMENU_MAIN_SCREEN && frames < 60) Frame(), frames++;
  EXPECT_EQ(mn.currentScreen, sMENU_MAIN_SCREEN);
  EXPECT_GE(frames * 10, 256);
  EXPECT_EQ(mn.elem->fadeDone, 0);
  EXPECT_EQ(mn.sceneFlags[0], 1);
  EXPECT_EQ(mn.sceneFlags[1] + mn.sceneFlags[2] + mn.sceneFlags[3] + mn.sceneFlags[4], 0);
  EXPECT_EQ(mn.elem->screen, sMENU_MAIN_SCREEN);
  // No joystick: the removal is logged once, on the first frame.
  size_t at = log.Text().find("Joystick(s) removed!\n");
  EXPECT_NE(at, std::string::npos);
  EXPECT_EQ(log.Text().find("Joystick(s) removed!\n", at + 1), std::string::npos);
  EXPECT_EQ(mn.noJoystick, 1);
}

TEST_F(MenuFlow, TheQuitBoxOpensOnItsSquareClosesWithEscapeAndEndsTheProgramWithEnterAfterSavingTheCard) {
  sMenu& mn = *menu;
  Settle();
  struct Case {
    sF32 x, y;
    bool opens;
  } clicks[] = {{723, 31, true}, {742, 50, true}, {732, 40, true}, {722, 31, false},
                {743, 40, false}, {730, 30, false}, {730, 51, false}};
  for (const Case& c : clicks) {
    Click(c.x, c.y);
    EXPECT_EQ(mn.screenSubState == sMENU_QUIT_BOX, c.opens) << c.x << "," << c.y;
    EXPECT_EQ(mn.elem->dialogOpen, c.opens ? 1 : 0);
    mn.screenSubState = 0;
    mn.elem->ResetInput();
  }
  // Not while a screen's own dialog runs, not with the keyboard as the input, not during a fade.
  mn.screenSubState = 3;
  Click(723, 31);
  EXPECT_EQ(mn.screenSubState, 3);
  mn.screenSubState = 0;
  mn.elem->StartFade();
  Click(723, 31);
  EXPECT_EQ(mn.screenSubState, 0);
  for (int i = 0; i < 60 && mn.elem->fading; i++) Frame();
  mn.elem->mouseMode = 0, mn.elem->keyMode = 1;
  Click(723, 31);
  EXPECT_EQ(mn.screenSubState, 0);
  mn.elem->mouseMode = 1, mn.elem->keyMode = 0;

  // Escape answers with the back flag: the box closes, the screen goes on.
  Click(730, 40);
  ASSERT_EQ(mn.screenSubState, sMENU_QUIT_BOX);
  Frame({sKEY_ESCAPE});
  EXPECT_EQ(mn.screenSubState, 0);
  EXPECT_EQ(mn.elem->dialogOpen, 0);
  EXPECT_EQ(sTheMain.flowRequest, -1);
  // Keys do not open it (Enter chooses the main menu's focused entry, which opens a question of its own).
  Frame({sKEY_ENTER});
  EXPECT_NE(mn.screenSubState, sMENU_QUIT_BOX);
  mn.screenSubState = 0;
  mn.elem->ResetInput();
  // Enter answers with the forward flag: the names go into the save data, the card is written, the program
  // is asked to end.
  mn.elem->mouseMode = 1, mn.elem->keyMode = 0;
  mn.computerOpponents[5].SetName(u"Quill", u"Ashmore");
  Click(730, 40);
  ASSERT_EQ(mn.screenSubState, sMENU_QUIT_BOX);
  EXPECT_FALSE(std::filesystem::exists("memcard.raw"));
  Frame({sKEY_ENTER});
  EXPECT_EQ(sTheMain.flowRequest, FLOW_EXIT);
  EXPECT_TRUE(std::filesystem::exists("memcard.raw"));
  EXPECT_EQ(std::u16string(save.names[5].Last), u"Ashmore");
  sTheMain.flowRequest = -1;
}

TEST_F(MenuFlow, TheMainMenusEntriesAndQuestionsLeadOnQuitOnlyOnYesAndSaveTheCardThen) {
  lark_test::LogCapture log;
  sMenu& mn = *menu;
  mn.elem->mouseMode = 0, mn.elem->keyMode = 1;
  struct Case {
    const char* what;
    std::vector<sU32> keys;  // one frame each
    sU8 recheck;
    sInt next, subState, flow;
    bool card;
  };
  const Case cases[] = {
      {"the second entry: single events", {sKEY_DOWN, sKEY_ENTER}, 0, 5, 0, -1, false},
      {"the third entry: the career", {sKEY_DOWN, sKEY_DOWN, sKEY_ENTER}, 0, 38, 0, -1, false},
      {"the career with the recheck flag: the card check first", {sKEY_DOWN, sKEY_DOWN, sKEY_ENTER}, 1, 10, 0, -1,
       false},
      {"the last entry: options", {sKEY_UP, sKEY_ENTER}, 0, 94, 0, -1, false},
      {"jump now, asked", {sKEY_ENTER}, 0, 4, 3, -1, false},
      {"jump now, yes: the jump start", {sKEY_ENTER, sKEY_ENTER}, 0, 14, 0, -1, false},
      {"jump now, no", {sKEY_ENTER, sKEY_ESCAPE}, 0, 4, 0, -1, false},
      {"back asks whether to quit", {sKEY_ESCAPE}, 0, 4, 1, -1, false},
      {"quit, stay: the card is not written", {sKEY_ESCAPE, sKEY_ESCAPE}, 0, 4, 0, -1, false},
      {"quit, yes: the card is written, the program ends", {sKEY_ESCAPE, sKEY_ENTER}, 0, 4, 0, FLOW_EXIT, true},
  };
  for (const Case& c : cases) {
    std::filesystem::remove("memcard.raw");
    mn.currentScreen = mn.nextScreen = 0;
    Frame();
    mn.nextScreen = sMENU_MAIN_SCREEN;
    for (int i = 0; i < 150 && (mn.currentScreen != sMENU_MAIN_SCREEN || mn.elem->fading); i++) Frame();
    ASSERT_EQ(mn.currentScreen, sMENU_MAIN_SCREEN) << c.what;
    Frame();
    mn.memcardRecheck = c.recheck;
    mn.elem->SetFocus(0);
    log.Clear();
    // A key a press, up and down keys no more often than their 150 ms repeat allows; an exit request is
    // taken from the frame that made it (the application would leave the menu at its next step).
    sInt flow = -1;
    auto frame = [&](std::vector<sU32> keys = {}) {
      Frame(keys);
      if (sTheMain.flowRequest != -1) flow = sTheMain.flowRequest;
      sTheMain.flowRequest = -1;
    };
    for (sU32 k : c.keys) {
      frame({k}), frame({k | 0x80000000u});
      for (int i = 0; i < 15; i++) frame();
    }
    EXPECT_EQ(mn.nextScreen, c.next) << c.what;
    EXPECT_EQ(mn.screenSubState, c.subState) << c.what;
    EXPECT_EQ(mn.elem->dialogOpen, c.subState != 0) << c.what;
    EXPECT_EQ(flow, c.flow) << c.what;
    EXPECT_EQ(std::filesystem::exists("memcard.raw"), c.card) << c.what;
    EXPECT_EQ(log.Contains("Recheck of memcard started"), c.recheck == 1) << c.what;
    EXPECT_EQ(mn.returnScreen, sMENU_MAIN_SCREEN) << c.what;
    mn.memcardRecheck = 0;
    mn.screenSubState = 0;
    mn.elem->ResetInput();
  }
}

TEST_F(MenuFlow, ADamagedCardReadAtStartIsReportedOnceOnTheMainMenu) {
  sMenu& mn = *menu;
  SetTextLanguage(1);
  mn.memcardReport = 1;
  mn.elem->mouseMode = 0, mn.elem->keyMode = 1;
  Settle();
  Frame();
  EXPECT_EQ(mn.memcardReport, 0);
  ASSERT_EQ(mn.elem->dialogOpen, 1);
  EXPECT_EQ(std::u16string(mn.elem->dialogTitle), u"Attention");
  EXPECT_NE(std::u16string(mn.textBuffer).find(u"memcard.bad"), std::u16string::npos);
  Frame({sKEY_ENTER});
  Frame();
  EXPECT_EQ(mn.elem->dialogOpen, 0);
  EXPECT_EQ(mn.screenSubState, 0);
  EXPECT_EQ(mn.nextScreen, sMENU_MAIN_SCREEN);  // the Enter answered the note, it chose no entry
  for (int i = 0; i < 5; i++) Frame();
  EXPECT_EQ(mn.elem->dialogOpen, 0);
}

TEST_F(MenuFlow, TheCardScreensSayHowTheReadOrWriteWentAndThenGoToTheMainMenu) {
  sMenu& mn = *menu;
  SetTextLanguage(1);
  mn.elem->mouseMode = 0, mn.elem->keyMode = 1;
  ASSERT_EQ(save.WriteMemcard(), 0);
  std::ifstream in("memcard.raw", std::ios::binary);
  const std::string good((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  struct Case {
    const char* what;
    sInt screen;
    std::string card;  // written before the screen runs ("": as it is)
    bool writeFails;
    std::u16string title, says;
    bool badKept;
  };
  const Case cases[] = {
      {"loading a good card", 11, good, false, u"Information", u"read", false},
      {"loading a damaged card: said and kept", 11, good.substr(0, good.size() - 8), false, u"Attention",
       u"memcard.bad", true},
      {"reading at start, a good card", 3, good, false, u"Information", u"read", false},
      {"reading at start, a damaged card: said and kept", 3, "damaged", false, u"Attention", u"memcard.bad",
       true},
      {"saving", 12, "", false, u"Information", u"saved", false},
      {"saving on a full disk: not said to be saved", 12, "", true, u"Attention", u"could not be saved",
       false},
  };
  for (const Case& c : cases) {
    std::filesystem::remove("memcard.bad");
    if (!c.card.empty()) std::ofstream("memcard.raw", std::ios::binary) << c.card;
    if (c.writeFails) lark_win32::SetWriteFileHook([](DWORD) { return false; });
    mn.currentScreen = mn.nextScreen = 0;
    mn.screenSubState = 0;
    mn.elem->ResetInput();
    Settle();
    mn.nextScreen = c.screen;  // entered through the fades, as screen 1 leads to screen 3
    // The dialogs step once a frame; every message is answered with Enter until the main menu is asked for.
    std::u16string titles, texts;
    for (int i = 0; i < 200 && (mn.currentScreen != c.screen || mn.nextScreen == c.screen); i++) {
      Frame();
      if (mn.elem->dialogOpen) {
        titles += std::u16string(mn.elem->dialogTitle) + u"|";
        texts += std::u16string(mn.textBuffer) + u"|";
        if (mn.elem->dialogFlags & sDLG_OK) Frame({sKEY_ENTER}), Frame({sKEY_ENTER | 0x80000000u});
      }
    }
    lark_win32::SetWriteFileHook({});
    EXPECT_EQ(mn.nextScreen, sMENU_MAIN_SCREEN) << c.what;
    EXPECT_NE(titles.find(c.title + u"|"), std::u16string::npos) << c.what;
    EXPECT_NE(texts.find(c.says), std::u16string::npos) << c.what;
    EXPECT_EQ(std::filesystem::exists("memcard.bad"), c.badKept) << c.what;
  }
}

TEST_F(MenuFlow, ScreensWithoutATickAndNumbersOutsideTheTableEndTheProgram) {
  for (sInt screen : {7, 6, 9, 14, 48, 92, 119, 120, -1, 1000}) {
    menu->currentScreen = menu->nextScreen = screen;
    EXPECT_EXIT(Frame(), ::testing::ExitedWithCode(1), "unknown menuscreen!") << screen;
  }
  for (sInt screen : {0, 117, sMENU_MAIN_SCREEN, 1, 3, 11, 12}) {
    menu->currentScreen = menu->nextScreen = screen;
    Frame();
    EXPECT_EQ(menu->currentScreen, screen);
  }
}

TEST_F(MenuFlow, StepsCountTheTimersDownToZeroAndTurnTheFortyMillisecondCycle) {
  sMenu& mn = *menu;
  mn.menuTimer = 25;
  mn.hoverTimer = 200;
  mn.trainingTimer = 15;
  mn.quizTimer = 100;
  mn.quizTimerOn = 0;
  mn.cycleTimer = 40;
  mn.cyclePhase = 15;
  for (int i = 0; i < 5; i++) mn.OnTick(0, 10);
  EXPECT_EQ(mn.menuTimer, 0);
  EXPECT_EQ(mn.hoverTimer, 150);
  EXPECT_EQ(mn.trainingTimer, 0);
  EXPECT_EQ(mn.quizTimer, 100);  // runs only while switched on
  EXPECT_EQ(mn.cyclePhase, 0);   // one turn past 40 ms, wrapped after 15
  mn.quizTimerOn = 1;
  mn.menuTimer = -1;
  for (int i = 0; i < 40; i++) mn.OnTick(0, 10);
  EXPECT_EQ(mn.quizTimer, 0);
  EXPECT_EQ(mn.menuTimer, -1);  // stopped
  EXPECT_EQ(mn.cyclePhase, 10);
}

TEST_F(MenuFlow, LeavingTheMenuIsSafeTwiceAndWritesChangedCareerJumpersOverTheOwnJumpersOfTheirId) {
  lark_test::LogCapture log;
  sMenu& mn = *menu;
  save.userJumpers.count = 2;
  save.userJumpers.jumpers[0].SetDefaults();
  save.userJumpers.jumpers[0].SetInt(ATTR_ID, 41);
  save.userJumpers.jumpers[1].SetDefaults();
  save.userJumpers.jumpers[1].SetInt(ATTR_ID, 42);
  mn.careerJumperCount = 2;
  for (sInt i = 0; i < 2; i++) {
    mn.careerJumpers[i].SetDefaults();
    mn.careerJumpers[i].SetInt(ATTR_ID, 41 + i);
    mn.careerJumpers[i].SetName(u"Career", i ? u"Two" : u"One");
  }
  mn.careerJumpers[1].Changed = 1;
  mn.initialised = 1;
  mn.OnExit();
  EXPECT_EQ(mn.elem, nullptr);
  EXPECT_EQ(mn.initialised, 0);
  EXPECT_EQ(std::u16string(save.userJumpers.jumpers[1].LastName), u"Two");
  EXPECT_NE(std::u16string(save.userJumpers.jumpers[0].LastName), u"One");  // unchanged: not copied
  // Once more, as the program's end does after the menu was left: nothing is left to free.
  mn.OnExit();
  EXPECT_EQ(gSleeps, (std::vector<sInt>{200, 200}));
  const std::string& text = log.Text();
  size_t first = text.find("Start Exit\n");
  ASSERT_NE(first, std::string::npos);
  EXPECT_NE(text.find("End Exit\n", first), std::string::npos);
  EXPECT_NE(text.find("Start Exit\n", first + 1), std::string::npos);
}

// ---- construction from the data set ----

struct MenuBuild : ::testing::Test {
  lark_test::ScratchDir dir{"menu_build"};
  std::filesystem::path previous = std::filesystem::current_path();
  static void SetUpTestSuite() { ASSERT_TRUE(sOpenPakFile((lark_test::DataSetDir() + "/packfile.pak").c_str())); }
  static void TearDownTestSuite() { sClosePakFiles(); }
  void SetUp() override {
    std::filesystem::current_path(dir.Path());
    LoadTexts();
    sTheMain.saveData.Init();
  }
  void TearDown() override {
    for (sLEAGUE& l : sLeagues) l.Free();
    sCupOpponents = nullptr;
    sTheMain.saveData.Clear();
    FreeTexts();
    std::filesystem::current_path(previous);
  }
  static std::string Names(int lines, const std::string& last) {
    std::string s;
    for (int i = 0; i < lines - 1; i++) s += "\"Fore" + std::to_string(i) + "\" \"Sur" + std::to_string(i) + "\"\n";
    return s + last;
  }
};

TEST_F(MenuBuild, TheMenuIsBuiltFromTheJumperFilesTheHillsAndAFreshSaveWithoutACard) {
  lark_test::LogCapture log;
  auto menu = std::make_unique<sMenu>(2);
  EXPECT_NE(log.Text().find("Here!!\n"), std::string::npos);
  EXPECT_EQ(menu->screenMode, 2);
  EXPECT_EQ(menu->currentScreen, sMENU_MAIN_SCREEN);
  EXPECT_EQ(menu->nextScreen, sMENU_MAIN_SCREEN);
  EXPECT_EQ(menu->returnScreen, sMENU_MAIN_SCREEN);
  EXPECT_EQ(menu->initialised, 0);
  EXPECT_EQ(menu->elem, nullptr);
  for (sInt i = 0; i < sDEFAULT_HUMAN_COUNT; i++) {
    EXPECT_EQ(menu->defaultHumans[i].GetInt(ATTR_ID), 300 + i);
    EXPECT_EQ(menu->defaultHumans[i].GetByte(ATTR_CAREER), 1);
    EXPECT_EQ(menu->defaultHumans[i].Career, &menu->careerBlocks[10 + i]);
  }
  EXPECT_EQ(menu->computerOpponents[9].Career, &menu->careerBlocks[9]);
  EXPECT_EQ(menu->computerOpponents[10].Career, nullptr);
  EXPECT_EQ(menu->weatherJumper.Career, &menu->careerBlocks[17]);
  EXPECT_EQ(menu->singleJumper.GetByte(ATTR_CAREER), 1);
  EXPECT_EQ(menu->singleJumper.GetFloat(ATTR_HISTORY49, 19), 5.0f);
  EXPECT_EQ(menu->singleJumper.GetFloat(ATTR_HISTORY51, 9), 10.0f);
  EXPECT_NE(menu->computerOpponents[0].FirstName[0], 0);
  EXPECT_GT(menu->hillInfo[0].kPoint, 0.0f);
  EXPECT_EQ(sCupOpponents, menu->computerOpponents);
}

TEST_F(MenuBuild, ASingleJumpsNewRecordIsSavedWithTheCardAndReadByTheNextStart) {
  void (*previousSleep)(sInt) = std::exchange(sMenu::exitSleep, [](sInt) {});
  auto scratch = [](sMenu& m) {  // the record entries the menu's visit makes
    m.scratchEntryReal2 = new sRecordEntryReal(sRECORD_DISTANCE);
    m.scratchEntryReal3 = new sRecordEntryReal(sRECORD_POINTS);
  };
  sRecordEntryReal before(sRECORD_DISTANCE);
  {
    auto first = std::make_unique<sMenu>(1);
    scratch(*first);
    first->singleHill = 4;
    before = *static_cast<const sRecordEntryReal*>(first->saveData->singleDistanceRecords[4]->GetEntry(0));
    // The jump's start hands the hill's records to the game, which writes a longer jump into them; back in
    // the menu the hub's entry finds the new record.
    first->SingleJumpStartTick();
    EXPECT_EQ(sTheMain.flowRequest, FLOW_GAME);
    EXPECT_EQ(first->setup.distanceRecord.distance, before.Result.Distance);
    first->setup.distanceRecord.distance = before.Result.Distance + 12.5f;
    first->setup.distanceRecord.total = 151.0f;
    first->setup.pointsRecord.total = 151.0f;
    first->SingleEventEnter();
    // The quit question's yes writes the card.
    first->QuitAndSave();
    EXPECT_EQ(sTheMain.flowRequest, FLOW_EXIT);
    sTheMain.flowRequest = -1;
    first->OnExit();
  }
  ASSERT_TRUE(std::filesystem::exists("memcard.raw"));
  sTheMain.saveData.Clear();
  sTheMain.saveData.Init();
  for (sLEAGUE& l : sLeagues) l.Free();
  lark_test::LogCapture log;
  auto second = std::make_unique<sMenu>(1);
  EXPECT_TRUE(log.Contains("Successfully finished reading"));
  EXPECT_EQ(second->memcardReport, 0);
  const auto* best = static_cast<const sRecordEntryReal*>(second->saveData->singleDistanceRecords[4]->GetEntry(0));
  EXPECT_FLOAT_EQ(best->Result.Distance, before.Result.Distance + 12.5f);
  sChar16 name[40];
  sMenuRecordName(name, *second->GetHumanJumper(second->singleJumperIndex));
  EXPECT_EQ(std::u16string(best->Name), std::u16string(name));
  const auto* points = static_cast<const sRecordEntryReal*>(second->saveData->singlePointsRecords[4]->GetEntry(0));
  EXPECT_FLOAT_EQ(points->Result.Total, 151.0f);
  // The old record moved down one place.
  const auto* next = static_cast<const sRecordEntryReal*>(second->saveData->singleDistanceRecords[4]->GetEntry(1));
  EXPECT_FLOAT_EQ(next->Result.Distance, before.Result.Distance);
  sMenu::exitSleep = previousSleep;
}

TEST_F(MenuBuild, ThePlayersNameFileRenamesTheOpponentsOrIsReportedAndIgnored) {
  struct Case {
    std::string text;
    const char* logged;  // null: the names are taken
  } cases[] = {
      {Names(216, "\"Jorvin\" \"Tallweg\"\n"), nullptr},
      {Names(216, "\"" + std::string(31, 'x') + "\" \"Tallweg\""), nullptr},
      {Names(216, "\"" + std::string(32, 'x') + "\" \"Tallweg\""),
       "Error reading 'Springernamen.txt' in line 216. Forename and surename must not exceed 31 characters each."},
      {Names(215, ""), "Error reading 'Springernamen.txt' in line 215. There must be 216 lines."},
      {Names(100, "Jorvin \"Tallweg\"\n") + Names(117, ""), "in line 100. There must be 216 lines."},
  };
  for (const Case& c : cases) {
    std::ofstream(dir.File("Springernamen.txt")) << c.text;
    lark_test::LogCapture log;
    auto menu = std::make_unique<sMenu>(1);
    const std::string& text = log.Text();
    EXPECT_NE(text.find("Springernamen.txt detected -> loading user-defined names:"), std::string::npos);
    if (!c.logged) {
      EXPECT_EQ(std::u16string(menu->computerOpponents[0].FirstName), u"Fore0");
      EXPECT_NE(text.find("Fore0 Sur0\n"), std::string::npos);
      EXPECT_EQ(std::u16string(sTheMain.saveData.names[0].Last), u"Sur0");
    } else {
      EXPECT_NE(text.find(c.logged), std::string::npos) << text.substr(text.size() > 2000 ? text.size() - 2000 : 0);
      EXPECT_NE(std::u16string(menu->computerOpponents[0].FirstName), u"Fore0");
    }
    for (sLEAGUE& l : sLeagues) l.Free();
  }
}

}  // namespace
