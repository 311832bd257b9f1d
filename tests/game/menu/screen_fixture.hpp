// A menu for screen tests: a bare menu object on the real menu flow with the data set's fonts, texts, sprite
// set and hill information, a fresh save data of its own with the default records, the scratch record entries,
// an injected clock and a folder of its own. Frame() runs one frame as the game does.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "base/_animation.hpp"
#include "base/_bitmap.hpp"
#include "base/_file.hpp"
#include "base/_math.hpp"
#include "base/_util.hpp"
#include "base/font/bitmapfont.hpp"
#include "base/render/material.hpp"
#include "base/render/texture.hpp"
#include "base/sprite/sprite.hpp"
#include "compat/win32/clock.hpp"
#include "game/ligasys.hpp"
#include "game/loadsave.hpp"
#include "game/main.hpp"
#include "game/main/parts.hpp"
#include "game/menu.hpp"
#include "game/menuelem.hpp"
#include "game/table.hpp"
#include "game/text.hpp"
#include "tests/support/broker_scope.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/sprite_classes.hpp"

namespace lark_test {

struct MenuScreens : ::testing::Test {
  static inline sU32 now = 0;
  static DWORD Clock() { return now; }
  static void NoSleep(sInt) {}

  BrokerScope scope;
  ScratchDir dir{"menu_screens"};
  std::filesystem::path previous = std::filesystem::current_path();
  std::unique_ptr<sMenu> menu = std::make_unique<sMenu>();
  sSaveData save;
  lark_win32::ClockFn previousClock = nullptr;
  void (*previousSleep)(sInt) = nullptr;

  static void SetUpTestSuite() { ASSERT_TRUE(sOpenPakFile((DataSetDir() + "/packfile.pak").c_str())); }
  static void TearDownTestSuite() { sClosePakFiles(); }
  void SetUp() override {
    lark_test::AddSpriteClasses(scope);
    scope.AddClass(new sBonePainter);
    std::filesystem::current_path(dir.Path());
    previousClock = lark_win32::SetClock(Clock);
    previousSleep = std::exchange(sMenu::exitSleep, NoSleep);
    now = 1000;
    sMathInit();
    sSetRandomSeed(7);
    sTheMain.LoadFonts();
    LoadTexts();
    SetTextLanguage(1);
    menu->LoadHillInfo();
    menu->LoadGameData();  // the wax kinds
    save.Init();
    for (sJumper& j : menu->computerOpponents) j.SetDefaults();
    save.InitNew(menu->computerOpponents);
    menu->saveData = &save;
    for (sInt i = 0; i < sDEFAULT_HUMAN_COUNT; i++) {
      sJumper& h = menu->defaultHumans[i];
      h.SetDefaults();
      h.Career = &menu->careerBlocks[10 + i];
      h.SetByte(ATTR_CAREER, 1);
      h.SetInt(ATTR_ID, 300 + i);
      h.SetInt(ATTR_NATION, 1 + i);
    }
    menu->defaultHumans[2].SetName(u"Anna", u"Lindqvist");
    menu->singleJumper.SetDefaults();
    menu->singleJumper.Career = &menu->careerBlocks[16];
    menu->singleJumper.SetByte(ATTR_CAREER, 1);
    menu->singleJumper.SetFloat(ATTR_HISTORY49, 5.0f, 9);  // the standard waxes, as the menu starts with
    menu->singleJumper.SetFloat(ATTR_HISTORY49, 5.0f, 19);
    menu->singleJumper.SetFloat(ATTR_HISTORY51, 10.0f, 9);
    menu->scratchEntryReal2 = new sRecordEntryReal(sRECORD_DISTANCE);
    menu->scratchEntryReal3 = new sRecordEntryReal(sRECORD_POINTS);
    sMain& m = sTheMain;
    m.ResetInput();
    m.cursorX = m.cursorY = 0.0f;
    menu->elem = new sMenuElem;
    menu->elem->Bind(nullptr);
    m.menu = menu.get();
    m.menuFlow = sMainMenuFlow();
    m.flowState = FLOW_MENU;
    m.flowRequest = -1;
    m.flowChanging = 0;
    m.lastStepTime = now;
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
  // One frame: the codes, a step of ms milliseconds, then the menu flow's frame.
  void Frame(std::vector<sU32> keys = {}, sU32 ms = 10) {
    for (sU32 k : keys) sTheMain.OnKey(k);
    now += ms;
    sTheMain.OnTick(0, sInt(ms));
    sMainBeginFonts();
    sTheMain.menuFlow->OnFrame();
    sMainEndFrameBatches();
    sTheMain.mouseClicked = 0;
  }
  // One frame of a drawer alone, as a screen's tick would call it (on screen 0).
  template <class Draw>
  void FrameOf(Draw draw, sU32 ms = 10) {
    now += ms;
    sTheMain.OnTick(0, sInt(ms));
    sMainBeginFonts();
    draw();
    menu->elem->OnFrame(0);
    sMainEndFrameBatches();
    sTheMain.mouseClicked = 0;
  }
  // The mouse held down at a point of the layout for a frame of the drawer.
  template <class Draw>
  void DragTo(sF32 x, sF32 y, Draw draw) {
    sTheMain.cursorX = x, sTheMain.cursorY = y;
    sTheMain.mouseHeld = 1;
    FrameOf(draw);
    sTheMain.mouseHeld = 0;
    FrameOf(draw);
  }
  // League 0 as the career's, every day open, its first day next, and one career jumper.
  void StartCareerLeague() {
    sLEAGUE* league = sLeagueOf(0);
    league->Init();
    league->currentDay = -1;
    menu->careerLeague = league;
    for (sInt& f : save.career.flags) f = 1;
    menu->careerJumperCount = 1;
    menu->activeCareerJumper = 0;
  }
  // Shows a screen at once (entered as the dispatcher enters it) and lets the toolkit's fade-in end.
  void Show(sInt screen) {
    sMenu& mn = *menu;
    mn.currentScreen = mn.nextScreen = screen;
    const sMenu::Handler enter = sMenu::screenTable[mn.currentScreen].enter;
    if (enter) (mn.*enter)();
    for (int i = 0; i < 40 && (i < 2 || mn.elem->fading); i++) Frame();
  }
};

}  // namespace lark_test
