// Typing into the menu's text fields and entering a name on the character wheel, by key sequences through the
// application object's OnKey and the menu flow's steps and frames, with the data set's fonts; the menu
// samples' rules.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/_animation.hpp"
#include "base/_bitmap.hpp"
#include "base/_file.hpp"
#include "base/_math.hpp"
#include "base/font/bitmapfont.hpp"
#include "base/font/fonthandler.hpp"
#include "base/render/material.hpp"
#include "base/render/texture.hpp"
#include "base/sprite/sprite.hpp"
#include "compat/win32/clock.hpp"
#include "game/main.hpp"
#include "game/main/parts.hpp"
#include "game/menuelem.hpp"
#include "game/text.hpp"
#include "tests/support/broker_scope.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/sound_fixture.hpp"
#include "tests/support/sprite_classes.hpp"

namespace {

sU32 gNow = 0;
DWORD FakeClock() { return gNow; }

constexpr sU32 kBack = sKEY_BACKSPACE, kEnter = sKEY_ENTER, kEscape = sKEY_ESCAPE;
constexpr sU32 kRelease = sKEYQ_BREAK;

struct TextFlow : sFlowObject {
  sMenuElem elem;
  std::function<void(sMenuElem&)> tick = [](sMenuElem&) {};
  void OnKey(sU32 code) override { elem.OnKey(code); }
  void OnTick(sInt time, sInt step) override {
    elem.OnTick(time, step);
    if (elem.arrowKeysTracked) elem.MoveCharWheel();
  }
  void OnFrame() override {
    tick(elem);
    elem.OnFrame(3);
  }
};

struct TextEntry : ::testing::Test {
  lark_test::BrokerScope scope;
  TextFlow flow;
  sMenuElem& e = flow.elem;
  lark_win32::ClockFn previousClock = nullptr;
  static void SetUpTestSuite() { ASSERT_TRUE(sOpenPakFile((lark_test::DataSetDir() + "/packfile.pak").c_str())); }
  static void TearDownTestSuite() { sClosePakFiles(); }
  void SetUp() override {
    lark_test::AddSpriteClasses(scope);
    scope.AddClass(new sBonePainter);
    sTheMain.LoadFonts();
    LoadTexts();
    previousClock = lark_win32::SetClock(FakeClock);
    gNow = 1000;
    sMathInit();
    sMain& m = sTheMain;
    m.ResetInput();
    m.menuFlow = &flow;
    m.flowState = FLOW_MENU;
    m.flowRequest = -1;
    m.flowChanging = 0;
    m.lastStepTime = gNow;
    e.Bind(nullptr);
    for (int i = 0; i < 30; i++) Frame();
  }
  void TearDown() override {
    e.Destroy();
    sTheMain.menuFlow = nullptr;
    sTheMain.flowState = FLOW_NONE;
    sTheMain.saveData.options.language = 0;
    sMainReleaseFonts();
    FreeTexts();
    lark_win32::SetClock(previousClock);
  }
  void Frame(std::vector<sU32> keys = {}) {
    for (sU32 k : keys) sTheMain.OnKey(k);
    gNow += 10;
    sTheMain.OnTick(0, 10);
    flow.OnFrame();
  }
  sF32 Width(const std::u16string& s, mFont* f) {
    sF32 sx, sy;
    f->GetScale(&sx, &sy);
    f->SetScaleXY(1.0f, 1.0f);
    sF32 w = f->GetTextWidth(s.c_str());
    f->SetScaleXY(sx, sy);
    return w;
  }
};

std::vector<sU32> Keys(const char* s) {
  std::vector<sU32> k;
  for (; *s; s++) k.push_back(sU32(sU8(*s)));
  return k;
}

TEST_F(TextEntry, KeysTypeIntoAFieldByItsModeAndLanguage) {
  struct Case {
    sInt mode, language;
    std::vector<sU32> keys;
    std::u16string text;
  } cases[] = {
      {0, 0, Keys("Ab1#x"), u"Ab1x"},                            // "#" is never typed
      {0, 0, {'a', 'b', kBack, 'c', 'x' | kRelease}, u"ac"},     // backspace; releases type nothing
      {0, 0, {'a', sKEY_F1, sKEY_INSERT, sKEY_SCROLLLOCK}, u"a"},  // special keys
      {1, 0, Keys("-.a--b. c"), u"a-b.c"},                       // no separator first or twice
      {1, 0, {'y', 'z', 228, 246, 252, '!'}, u"yz\u00e4\u00f6\u00fc"},
      {1, 1, Keys("yzYZ"), u"zyZY"},                             // y and z swap with languages 1 and 2
      {1, 2, {'a', 0x8001FFDF, 'b', 228, '-'}, u"a-b"},          // the minus key; no umlauts, no "-" key
      {1, 3, Keys("abc"), u""},                                  // an unknown language takes nothing
  };
  for (const Case& c : cases) {
    sTheMain.saveData.options.language = c.language;
    sChar16 text[32] = {};
    flow.tick = [&](sMenuElem& el) { el.TextField(text, 32, 100, 200, 500, 230, false, c.mode); };
    Frame();
    for (sU32 k : c.keys) Frame({k});
    EXPECT_EQ(std::u16string(text), c.text) << "mode " << c.mode << " language " << c.language;
  }
}

TEST_F(TextEntry, AFieldStopsAtItsWidthAndItsSizeAndAnswersTheFrameAfterEnter) {
  mFont* font = e.textFont;
  ASSERT_NE(font, nullptr);
  // A narrow field: its width stops the text although the buffer has room.
  sChar16 text[32] = {};
  flow.tick = [&](sMenuElem& el) { el.TextField(text, 32, 100, 200, 160, 230, false, 0); };
  Frame();
  for (int i = 0; i < 20; i++) Frame({'W'});
  std::u16string typed(text);
  EXPECT_GT(typed.size(), 0u);
  EXPECT_LT(typed.size(), 20u);
  EXPECT_LT(Width(typed, font), 50.0f);
  EXPECT_GE(Width(typed + u"W", font), 50.0f);
  // A wide field: the size stops it (the terminator takes the last unit).
  sChar16 small[4] = {};
  bool answered = false;
  e.textEdit = 1;
  flow.tick = [&](sMenuElem& el) { answered = el.TextField(small, 4, 100, 200, 700, 230, true, 0); };
  Frame();
  for (char c : std::string("abcdef")) Frame({sU32(c)});
  EXPECT_EQ(std::u16string(small), u"abc");
  EXPECT_FALSE(answered);
  Frame({kEnter});
  EXPECT_TRUE(answered);
  EXPECT_EQ(e.textEdit, 0);  // Enter on a non-empty text ends the inline edit
  Frame();
  EXPECT_FALSE(answered);
  // A field no longer shown takes no keys: they navigate again.
  flow.tick = [](sMenuElem&) {};
  Frame();
  Frame({'z'});
  EXPECT_EQ(std::u16string(small), u"abc");
}

TEST_F(TextEntry, TheWheelTakesItsCharacterOrTypedKeysReplacesTheOldNameFirstAndStopsAt127Units) {
  sChar16 name[40] = u"Oldname";
  bool done = false, cancel = false;
  flow.tick = [&](sMenuElem& el) {
    el.arrowKeysTracked = 1;
    el.CharWheel(name, 200, 300, &done, &cancel);
  };
  e.mouseMode = 0, e.keyMode = 1;
  e.wheelIndex = 2;  // "C"
  Frame();
  EXPECT_EQ(e.capitaliseNext, 1);
  EXPECT_EQ(e.wheelIndex, 0);  // a new entry starts at "A"
  e.wheelIndex = 2;
  // Enter takes the wheel's character: the first one replaces the name and turns the wheel to lower case.
  Frame({kEnter});
  EXPECT_EQ(std::u16string(name), u"C");
  EXPECT_EQ(e.wheelLowerCase, 1);
  Frame({kEnter});
  EXPECT_EQ(std::u16string(name), u"Cc");
  // A typed key moves the wheel to it and is entered once.
  Frame({'k'});
  EXPECT_EQ(std::u16string(name), u"Cck");
  EXPECT_EQ(e.wheelIndex, 10);
  Frame();
  EXPECT_EQ(std::u16string(name), u"Cck");
  // Narrow letters: the text font's 127 units stop it before 32 characters.
  for (int i = 0; i < 60; i++) Frame({'i'});
  std::u16string full(name);
  EXPECT_LE(full.size(), 32u);
  EXPECT_LT(Width(full, e.textFont), 127.0f);
  EXPECT_GE(Width(full + u"i", e.textFont), 127.0f);
  EXPECT_FALSE(done || cancel);
  // Escape is the back button: cancelled.
  Frame({kEscape});
  EXPECT_TRUE(cancel);
}

TEST_F(TextEntry, HoldingRightTurnsTheWheelAndItSettlesOnACharacterWhenReleased) {
  sChar16 name[40] = u"";
  bool done = false, cancel = false;
  flow.tick = [&](sMenuElem& el) {
    el.arrowKeysTracked = 1;
    el.CharWheel(name, 200, 300, &done, &cancel);
  };
  e.mouseMode = 0, e.keyMode = 1;
  Frame();
  Frame({sKEY_RIGHT});
  for (int i = 0; i < 80; i++) Frame();
  EXPECT_EQ(e.wheelDirection, 1);
  EXPECT_EQ(e.wheelSpeed, 81);
  sInt turned = e.wheelIndex;
  // 0.03 x (1 + ... + 81) = 99.6 units: two characters to the right, so the one two before comes to the middle.
  EXPECT_EQ(turned, 38);
  Frame({sKEY_RIGHT | kRelease});
  for (int i = 0; i < 100 && e.wheelDirection != 0; i++) Frame();
  EXPECT_EQ(e.wheelSpeed, 0);
  EXPECT_EQ(e.wheelDirection, 0);
  EXPECT_EQ(e.wheelOffset, 0.0f);
  // With the mouse the wheel is not drawn and the focus stays on the first widget.
  e.SetFocus(1);
  e.mouseMode = 1, e.keyMode = 0;
  Frame();
  EXPECT_EQ(e.GetFocus(), 0);
}

// ---- menu samples ----

TEST(MenuSamples, GroupsSwitchThemLoopingOnesStartOnceAndIdsAbove20AreIgnored) {
  lark_test::FakeSoundClock clock;
  lark_test::TestSoundEngine engine;
  sSoundEngine* previous = std::exchange(sSound, &*engine);
  std::vector<sS16> pcm(4410, 1000);
  for (sInt id = 0; id <= 21; id++)
    ASSERT_TRUE(engine->CreateSample(id, pcm.data(), sInt(pcm.size() * 2), 4 | (id == 13 ? sSAMPLE_LOOP : 0), 22050, 0));
  sOptions& o = sTheMain.saveData.options;
  const sOptions saved = o;
  o.pairs[5].on = 1, o.pairs[6].on = 0, o.pairs[4].on = 1;
  sMenuElem e;
  e.PlaySample(0);
  e.PlaySample(0);
  EXPECT_EQ(engine->CountPlaying(0), 2);  // a one-shot sample starts at every call
  e.PlaySample(12);                       // its group is off
  EXPECT_EQ(engine->CountPlaying(12), 0);
  for (int frame = 0; frame < 5; frame++) e.PlaySample(13);
  EXPECT_EQ(engine->CountPlaying(13), 1);  // a looping one keeps one voice
  e.StopSample(13);
  EXPECT_EQ(engine->CountPlaying(13), 0);
  e.PlaySample(13);
  EXPECT_EQ(engine->CountPlaying(13), 1);  // stopped, it starts again
  e.PlaySample(21);
  e.PlaySample(-1);
  EXPECT_EQ(engine->CountPlaying(21), 0);
  e.SetSampleVolume(4, -900.0f);
  EXPECT_EQ(engine->GetSample(4)->Volume, -900);
  e.StopSample(13);
  o = saved;
  sSound = previous;
}

}  // namespace
