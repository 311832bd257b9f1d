// The widget toolkit driven as the game drives it: input codes through the application object's OnKey, ten
// millisecond steps counted by its OnTick from an injected clock, then the screen's tick and the toolkit's
// OnFrame. Widgets that need no pictures run without a sprite set; buttons and the dialog use the data set's.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "base/_animation.hpp"
#include "base/_file.hpp"
#include "base/_math.hpp"
#include "base/_object.hpp"
#include "base/font/bitmapfont.hpp"
#include "base/font/fonthandler.hpp"
#include "base/render/material.hpp"
#include "base/render/texture.hpp"
#include "base/sprite/sprite.hpp"
#include "base/_bitmap.hpp"
#include "compat/win32/clock.hpp"
#include "game/main.hpp"
#include "game/main/parts.hpp"
#include "game/menuelem.hpp"
#include "game/text.hpp"
#include "tests/support/broker_scope.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/sprite_classes.hpp"

namespace {

sU32 gNow = 0;
DWORD FakeClock() { return gNow; }
std::vector<sInt> gSamples;
void RecordSample(sInt id) { gSamples.push_back(id); }

constexpr sU32 kUp = sKEY_UP, kDown = sKEY_DOWN, kEnter = sKEY_ENTER, kEscape = sKEY_ESCAPE;

// The menu flow as the game runs it: keys and steps reach the toolkit through sMain, then the screen draws
// its widgets and the toolkit ends the frame.
struct ToolkitFlow : sFlowObject {
  sMenuElem elem;
  sInt screen = 3;
  std::function<void(sMenuElem&)> tick = [](sMenuElem&) {};
  void OnKey(sU32 code) override { elem.OnKey(code); }
  void OnTick(sInt time, sInt step) override { elem.OnTick(time, step); }
  void OnFrame() override {
    tick(elem);
    elem.OnFrame(screen);
  }
};

struct Toolkit : ::testing::Test {
  ToolkitFlow flow;
  sMenuElem& e = flow.elem;
  lark_win32::ClockFn previousClock = nullptr;

  void SetUp() override {
    previousClock = lark_win32::SetClock(FakeClock);
    gNow = 1000;
    sMathInit();
    gSamples.clear();
    sMenuElemSampleObserver = RecordSample;
    sMain& m = sTheMain;
    m.ResetInput();
    m.menuFlow = &flow;
    m.flowState = FLOW_MENU;
    m.flowRequest = -1;
    m.flowChanging = 0;
    m.lastStepTime = gNow;
    // The start state binding gives, without the resources.
    e.ResetScreen();
    e.registry.Clear();
    e.registry.SetEnableFlag(&e.registryOn);
    e.registryOn = 1;
    e.mouseMode = 1;
    e.mouseRepeat = 50, e.padRepeat = 150, e.keyRepeat = 150;
    e.dialogListSelection = 1000;
  }
  void TearDown() override {
    sTheMain.menuFlow = nullptr;
    sTheMain.flowState = FLOW_NONE;
    sMenuElemSampleObserver = nullptr;
    lark_win32::SetClock(previousClock);
  }

  // One frame: the keys, the steps of ms milliseconds, the screen's tick and the frame's end.
  void Frame(std::vector<sU32> keys = {}, sU32 ms = 10) {
    for (sU32 k : keys) sTheMain.OnKey(k);
    gNow += ms;
    sTheMain.OnTick(0, 10);
    flow.OnFrame();
  }
  // Runs the fade-in out.
  void Settle() {
    for (int i = 0; i < 30; i++) Frame();
    ASSERT_EQ(e.fading, 0);
  }
  // A screen of n focus lines; fired[i] counts the frames in which line i answered.
  std::vector<int> fired;
  void Lines(int n) {
    fired.assign(size_t(n), 0);
    flow.tick = [this, n](sMenuElem& el) {
      for (int i = 0; i < n; i++) {
        sInt target = 0;
        if (el.FocusValue(100.0f + 40.0f * sF32(i), 1, &target)) fired[size_t(i)]++;
      }
    };
  }
};

TEST_F(Toolkit, FocusMovesWithTheKeysAndWrapsAtBothEndsWithTheFocusSample) {
  Lines(3);
  Settle();
  struct Step {
    sU32 key;
    sInt focus;
  } steps[] = {{kDown, 1}, {kDown, 2}, {kDown, 0}, {kUp, 2}, {kUp, 1}, {kUp, 0}, {kUp, 2}};
  for (const Step& s : steps) {
    gSamples.clear();
    Frame({s.key}, 200);  // past the key repeat
    EXPECT_EQ(e.GetFocus(), s.focus) << std::hex << s.key;
    EXPECT_EQ(gSamples, std::vector<sInt>{4});
  }
  EXPECT_EQ(e.keyMode, 1);
  EXPECT_EQ(e.mouseMode, 0);
  EXPECT_EQ(sTheMain.cursorTrailOn, 0);
}

TEST_F(Toolkit, AHeldCursorKeyMovesTheFocusAtMostEvery150Milliseconds) {
  Lines(48 - 1);
  Settle();
  // Held down: the press, then the keyboard's repeats every 20 ms after 200 ms, one frame a step.
  int moves = 0;
  sInt last = e.GetFocus();
  for (int t = 0; t <= 1000; t += 10) {
    std::vector<sU32> keys;
    if (t == 0) keys.push_back(kDown);
    if (t >= 200 && t % 20 == 0) keys.push_back(kDown | sKEYQ_REPEAT);
    Frame(keys);
    if (e.GetFocus() != last) moves++, last = e.GetFocus();
  }
  // The press at 0 (the repeat count-down had run out), then at 200 and every 160 ms (150 ms rounded up to
  // the 20 ms of the repeats): 200, 360, 520, 680, 840, 1000.
  EXPECT_EQ(moves, 7);
}

TEST_F(Toolkit, TheFrameKeyLastsOneFrameAndAFocusedLineAnswersOnce) {
  Lines(2);
  Settle();
  sInt seen = -1;
  auto lines = flow.tick;
  flow.tick = [&](sMenuElem& el) {
    seen = el.frameKey;
    lines(el);
  };
  Frame({kEnter});
  EXPECT_EQ(seen, sInt(kEnter));
  EXPECT_EQ(fired, (std::vector<int>{1, 0}));
  EXPECT_EQ(e.frameKey, 0);
  Frame();
  EXPECT_EQ(seen, 0);
  EXPECT_EQ(fired, (std::vector<int>{1, 0}));
  // A release and a key that is no navigation key leave the frame key alone.
  Frame({kEnter | sKEYQ_BREAK, 'q'});
  EXPECT_EQ(seen, 0);
  EXPECT_EQ(e.wheelKey, 0);  // cleared at the end of the frame
}

TEST_F(Toolkit, DuringBothFadesKeysAreOnlyStoredAsTheRawKey) {
  Lines(2);
  Settle();
  // Fade-out: sample 1, then the counter runs from 256 below 0.
  e.StartFade();
  EXPECT_EQ(gSamples, std::vector<sInt>{1});
  int frames = 0;
  while (!e.fadeDone) {
    Frame({kDown, kEnter});
    ASSERT_EQ(e.frameKey, 0);
    ASSERT_LT(++frames, 40);
  }
  EXPECT_EQ(e.GetFocus(), 0);
  EXPECT_EQ(fired, (std::vector<int>{0, 0}));
  EXPECT_EQ(e.rawKey, sInt(kEnter));
  // The dispatcher switches screens; the fade-in plays sample 0 once at its first step and swallows keys too.
  e.fadeDone = 0;
  flow.screen = 4;
  gSamples.clear();
  Frame({'a'});
  EXPECT_EQ(gSamples, std::vector<sInt>{0});
  EXPECT_EQ(e.rawKey, 'a');
  while (e.fading) Frame({kDown | sKEYQ_REPEAT, kDown});
  EXPECT_EQ(e.GetFocus(), 0);
  EXPECT_GT(e.fadeCounter, 255);
  EXPECT_EQ(gSamples, std::vector<sInt>{0});
  Frame({kDown}, 200);
  EXPECT_EQ(e.GetFocus(), 1);
}

TEST_F(Toolkit, LeavingAScreenResetsItsFocusAndAStaleFocusIsBroughtBack) {
  Lines(3);
  Settle();
  Frame({kDown}, 200);
  Frame({kDown}, 200);
  ASSERT_EQ(e.GetFocus(), 2);
  flow.screen = 5;
  Frame();
  EXPECT_EQ(e.focus[3], 0);
  // A screen that now draws one line where the focus was 3: corrected to the last line, with a log line.
  e.SetFocus(3);
  Lines(1);
  lark_test::LogCapture log;
  Frame();
  EXPECT_TRUE(log.Contains("Set actice elem to 0")) << log.Text();
  EXPECT_EQ(e.GetFocus(), 0);
  // A screen without widgets: no navigation.
  Lines(0);
  gSamples.clear();
  Frame({kDown}, 200);
  EXPECT_EQ(e.GetFocus(), 0);
  EXPECT_TRUE(gSamples.empty());
}

TEST_F(Toolkit, The48thWidgetOfAFrameAndAScreenNumberOf128AreFatal) {
  Settle();
  for (int i = 0; i < 47; i++) e.RegisterWidget(0.0f, 32.0f);
  EXPECT_EQ(e.widgetCount, 47);
  EXPECT_EXIT(e.RegisterWidget(0.0f, 32.0f), ::testing::ExitedWithCode(1), "too much sliders !");
  EXPECT_EXIT(e.OnFrame(128), ::testing::ExitedWithCode(1), "too much screens !");
}

TEST_F(Toolkit, AHeldMouseButtonClicksAtOnceAfter500MsThenEvery50Ms) {
  Settle();
  std::vector<int> clicks;
  for (int t = 0; t <= 700; t += 10) {
    sTheMain.mouseClicked = t == 0;
    sTheMain.mouseHeld = 1;
    Frame();
    if (e.click) clicks.push_back(t);
  }
  EXPECT_EQ(clicks, (std::vector<int>{0, 500, 550, 600, 650, 700}));
}

TEST_F(Toolkit, PadDirectionsArePressesOrAfterTheHoldDelayHeldEvery150Ms) {
  Lines(47);
  Settle();
  sMain& m = sTheMain;
  std::vector<int> moves;
  for (int t = 0; t <= 800; t += 10) {
    m.padHeld[6] = 1;
    m.padPressed[6] = t == 0;
    m.padRepeatFired = t >= 300;  // the application's hold delay has passed
    sInt before = e.GetFocus();
    Frame();
    if (e.GetFocus() != before) moves.push_back(t);
  }
  EXPECT_EQ(e.padMode, 1);
  EXPECT_EQ(moves, (std::vector<int>{0, 300, 450, 600, 750}));
}

TEST_F(Toolkit, InputModesFollowTheLastInputAndAVerticalMouseMoveDuringAFadeDoesNot) {
  Settle();
  sMain& m = sTheMain;
  Frame({kDown});
  EXPECT_EQ(e.keyMode, 1);
  EXPECT_EQ(e.inputModeChanged, 1);
  e.StartFade();
  m.mouseDY = 3.0f;
  Frame();
  EXPECT_EQ(e.keyMode, 1);
  m.mouseDY = 0.0f, m.mouseDX = 2.0f;
  Frame();
  EXPECT_EQ(e.mouseMode, 1);
  EXPECT_EQ(e.keyMode + e.padMode, 0);
  EXPECT_EQ(m.cursorTrailOn, 1);
  m.mouseDX = 0.0f;
  e.SetRawKeyMode(true);
  Frame({'x', 'y' | sKEYQ_BREAK});
  EXPECT_EQ(e.rawKey, 'x');
  EXPECT_EQ(e.frameKey, 0);
}

TEST_F(Toolkit, FadeColourAndPulseColourAtTheirEdges) {
  struct Case {
    sInt counter;
    sU32 mode1, mode2;
  } cases[] = {
      {0, 0x00336699, 0x00000000},     {32, 0x00336699, 0x00000000},  {33, 0x01336699, 0x01000001},
      {144, 0xAE336699, 0xAE224568},   {256, 0xFB336699, 0xFB326496}, {257, 0xFF336699, 0xFF336699},
      {100000, 0xFF336699, 0xFF336699},
  };
  for (const Case& c : cases) {
    e.fadeCounter = c.counter;
    EXPECT_EQ(e.FadeColour(0xFF336699, 1), c.mode1) << c.counter;
    EXPECT_EQ(e.FadeColour(0xFF336699, 2), c.mode2) << c.counter;
  }
  // The pulse: grey 64 at sine 0, 128 at its top, 0 at its bottom (65536 angle units a turn).
  e.fadeCounter = 300;
  struct Pulse {
    sInt clock;
    sU32 colour;
  } pulses[] = {{0, 0xBF404040}, {16384 / 48 + 1, 0x807F7F7F}, {49152 / 48, 0xFF000000}};
  for (const Pulse& p : pulses) {
    e.clock = p.clock;
    EXPECT_EQ(e.PulseColour(), p.colour) << p.clock;
  }
  e.fadeCounter = 0;
  EXPECT_EQ(e.PulseColour() >> 24, 0u);
}

TEST_F(Toolkit, TheRegistryRestoresTheEnteredValuesOnACancelOnlyAndOnlyRecordsTheFirstFrame) {
  sInt choice = 1, later = 7;
  sF32 level = 0.25f;
  int frame = 0;
  flow.tick = [&](sMenuElem& el) {
    el.ChoiceRow(u"", 2, &choice, 300, 200, 1, 1, sMENU_WHITE, sMENU_SHADOW, 1);
    el.registry.AddFloat(&level);
    if (frame++ > 0) el.registry.AddInt(&later);
  };
  Settle();
  ASSERT_EQ(e.registry.intCount, 1);
  ASSERT_EQ(e.registry.floatCount, 1);
  // The focused choice takes its value from cursor right; the values change; a cancel puts them back.
  Frame({sKEY_RIGHT});
  EXPECT_EQ(choice, 2);
  level = 0.75f, later = 9;
  e.restoreOnFadeEnd = 1;
  e.StartFade();
  while (!e.fadeDone) Frame();
  EXPECT_EQ(choice, 1);
  EXPECT_EQ(level, 0.25f);
  EXPECT_EQ(later, 9);  // registered after the first frame: not restored
  EXPECT_EQ(e.registry.intCount, 0);
  EXPECT_EQ(e.restoreOnFadeEnd, 0);
  // A forward change keeps the new values.
  e.fadeDone = 0;
  e.registryOn = 1;
  frame = 0;
  Settle();
  Frame({sKEY_RIGHT});
  level = 0.5f;
  e.StartFade();
  while (!e.fadeDone) Frame();
  EXPECT_EQ(choice, 2);
  EXPECT_EQ(level, 0.5f);
}

TEST_F(Toolkit, The49thRegistrationOfAKindIsFatal) {
  sInt ints[49] = {};
  sF32 floats[49] = {};
  for (int i = 0; i < 48; i++) e.registry.AddInt(&ints[i]), e.registry.AddFloat(&floats[i]);
  EXPECT_EXIT(e.registry.AddInt(&ints[48]), ::testing::ExitedWithCode(1), "too many sliders...");
  EXPECT_EXIT(e.registry.AddFloat(&floats[48]), ::testing::ExitedWithCode(1), "too many sliders...");
  e.registryOn = 0;
  e.registry.Clear();
  e.registry.AddInt(&ints[0]);
  EXPECT_EQ(e.registry.intCount, 0);
}

TEST_F(Toolkit, FontKindsFiveAndOutsideOneToEightAreFatal) {
  EXPECT_EQ(e.TextWidth(u"abc", 8), 0.0f);  // no font bound: measures 0
  EXPECT_EXIT(e.FontHeight(5), ::testing::ExitedWithCode(1), "Script-Font was kicked...");
  EXPECT_EXIT(e.FontHeight(9), ::testing::ExitedWithCode(1), "unknown font kind!");
  EXPECT_EXIT(e.FontHeight(0), ::testing::ExitedWithCode(1), "unknown font kind!");
}

TEST_F(Toolkit, DialogTextIsCutIntoLinesOfAtMost49Characters) {
  auto text = [](std::u16string s) { return s; };
  const std::u16string c49 = text(u"aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii jjjj");  // 49
  struct Case {
    std::u16string in;
    std::vector<std::u16string> lines;
  } cases[] = {
      {u"", {}},
      {c49, {c49}},
      {c49 + u"k", {u"aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii", u"jjjjk"}},
      {std::u16string(60, u'x'), {std::u16string(49, u'x'), std::u16string(11, u'x')}},
      {std::u16string(600, u'y'), {}},  // cut to 511 characters: 11 lines (10 of 49, one of 21)
  };
  for (const Case& c : cases) {
    e.MessageBox(u"", c.in.c_str(), 0x1);
    EXPECT_EQ(e.dialogOpen, 1);
    EXPECT_EQ(e.dialogHasTitle, 0);
    if (c.in.size() == 600) {
      EXPECT_EQ(e.dialogLineCount, 11);
      continue;
    }
    ASSERT_EQ(e.dialogLineCount, sInt(c.lines.size())) << int(c.in.size());
    const sChar16* p = e.dialogText;
    for (const std::u16string& line : c.lines) {
      EXPECT_EQ(std::u16string(p), line);
      p += line.size() + 1;
    }
  }
  std::u16string longTitle(200, u't');
  e.MessageBox(longTitle.c_str(), u"x", 0);
  EXPECT_EQ(e.dialogHasTitle, 1);
  EXPECT_EQ(std::u16string(e.dialogTitle).size(), 127u);
  e.ResetInput();
  EXPECT_EQ(e.dialogOpen + e.dialogActive + e.dialogHasTitle, 0);
}

// ---- with the data set's sprite set and fonts ----

struct ToolkitWithSprites : Toolkit {
  lark_test::BrokerScope scope;
  static void SetUpTestSuite() { ASSERT_TRUE(sOpenPakFile((lark_test::DataSetDir() + "/packfile.pak").c_str())); }
  static void TearDownTestSuite() { sClosePakFiles(); }
  void SetUp() override {
    // The binding also loads the preview jumper (a bone painter).
    lark_test::AddSpriteClasses(scope);
    scope.AddClass(new sBonePainter);
    sTheMain.LoadFonts();
    LoadTexts();
    SetTextLanguage(1);
    Toolkit::SetUp();
    e.Bind(nullptr);
    e.fadeCounter = 300, e.fading = 0;
  }
  void TearDown() override {
    e.Destroy();
    sMainReleaseFonts();
    FreeTexts();
    Toolkit::TearDown();
  }
};

TEST_F(ToolkitWithSprites, BindingLoadsTheSetAndGivesItsStartState) {
  ASSERT_NE(e.sprites, nullptr);
  EXPECT_EQ(e.sprites->MatCount, sMENU_SPRITE_COUNT);
  for (sInt id : {0, 8, 9, 10, 285, 288, 295, 330, 332, 369, 370, 371, 381, 426, 427, 438, 478})
    EXPECT_TRUE(e.HasSprite(id)) << id;
  struct Layer {
    sInt id, layer;
  } layers[] = {{1, 0}, {11, 2}, {286, 21}, {285, 22}, {100, 24}, {331, 26}, {6, 53}, {288, 120}, {383, 128}, {4, 129}};
  for (const Layer& l : layers) EXPECT_EQ(e.sprites->Mat[l.id]->Layer, l.layer) << l.id;
  sF32 w, h;
  EXPECT_TRUE(e.SpriteSize(8, &w, &h));
  EXPECT_EQ(w, 256.0f);
  EXPECT_EQ(h, 64.0f);
  EXPECT_NE(e.smallFont, nullptr);
  EXPECT_GT(e.FontHeight(8), 0.0f);
  EXPECT_EQ(e.mouseMode, 1);
  EXPECT_EQ(e.dialogListSelection, 1000);
  EXPECT_EQ(e.registry.enable, &e.registryOn);
}

TEST_F(ToolkitWithSprites, ButtonsFireByMouseShortcutOrPadAndNotWhenDisabledOrBehindTheDialog) {
  sMain& m = sTheMain;
  struct Case {
    const char* what;
    sInt id;
    sBool keyboard, disabled, dialog;
    sInt padLogical;  // -1 none
    sU32 key;         // 0 none
    sBool click;
    sInt expect;
    sInt sample;
    sU8 restore;
  } cases[] = {
      {"click on back", 369, false, false, false, -1, 0, true, 7, 6, 1},
      {"click on forward", 371, false, false, false, -1, 0, true, 7, 5, 0},
      {"Enter on forward", 371, false, false, false, -1, kEnter, false, 7, 5, 0},
      {"Escape on back", 369, false, false, false, -1, kEscape, false, 7, 6, 1},
      {"Escape on forward", 371, false, false, false, -1, kEscape, false, 0, -1, 0},
      {"pad 1 on 421", 371, true, false, false, 0, 0, false, 7, 5, 0},
      {"pad 2 on 414", 369, true, false, false, 2, 0, false, 7, 6, 1},
      {"disabled, Enter", 371, false, true, false, -1, kEnter, false, 0, -1, 0},
      {"disabled, click", 371, false, true, false, -1, 0, true, 0, -1, 0},
      {"behind the dialog", 371, false, false, true, -1, kEnter, true, 0, -1, 0},
  };
  for (const Case& c : cases) {
    sInt target = 0;
    gSamples.clear();
    e.restoreOnFadeEnd = 0;
    e.mouseMode = !c.keyboard, e.padMode = c.keyboard, e.keyMode = 0;
    e.dialogActive = c.dialog;
    e.frameKey = sInt(c.key);
    m.cursorX = 50.0f, m.cursorY = 510.0f;
    m.mouseClicked = c.click;
    if (c.padLogical >= 0) m.padPressed[c.padLogical] = 1;
    e.CornerButton(c.id, u"Label", 7, &target, 40.0f, 500.0f, false, c.disabled);
    EXPECT_EQ(target, c.expect) << c.what;
    EXPECT_EQ(gSamples, c.sample < 0 ? std::vector<sInt>{} : std::vector<sInt>{c.sample}) << c.what;
    EXPECT_EQ(e.restoreOnFadeEnd, c.restore) << c.what;
    EXPECT_EQ(e.cursorY, 542.0f) << c.what;
    if (c.padLogical >= 0) m.padPressed[c.padLogical] = 0;
    m.mouseClicked = 0;
  }
}

TEST_F(ToolkitWithSprites, EntriesTakeTheFocusUnderThePointerTheLaterOneWhereTheyOverlapAndAnswerOnce) {
  sMain& m = sTheMain;
  sInt target = 0, answers = 0;
  m.cursorX = 100.0f, m.cursorY = 108.0f + 50.0f;  // inside both the first (108-172) and the second (150-214)
  auto entries = [&] {
    e.EntryButton(-1, u"One", 1, &target, 40, 108);
    e.EntryButton(-1, u"Two", 2, &target, -1, -1);
    e.OnFrame(e.screen);
  };
  entries();
  EXPECT_EQ(e.GetFocus(), 1);
  EXPECT_EQ(target, 0);
  m.mouseClicked = 1;
  entries();
  EXPECT_EQ(target, 2);
  m.mouseClicked = 0;
  // EntryButtonAt answers 2 in the frame in which it fires (Enter here), else 0.
  e.mouseMode = 0, e.keyMode = 1;
  e.SetFocus(0);
  for (sU32 key : {0u, kEnter, 0u}) {
    e.frameKey = sInt(key);
    answers += e.EntryButtonAt(u"Go", 0, false, true);
    EXPECT_EQ(e.EntryButtonAt(u"Other", 0, false, false), 0);
    e.OnFrame(e.screen);
  }
  EXPECT_EQ(answers, 2);
}

TEST_F(ToolkitWithSprites, TextsMoveTheTextCursorAndATextBoxBreaksAtHashes) {
  const sF32 h = e.FontHeight(1);
  struct Case {
    const char16_t* text;
    int lines;
  } cases[] = {{u"one", 1}, {u"one#two", 2}, {u"one# two#three", 3}, {u"", 0}};
  for (const Case& c : cases) {
    e.DrawTextBox(c.text, 100, 200, 0, 500, 1.0f, 1, 1);
    const sF32 expect = c.lines > 0 ? 200.0f + h * sF32(c.lines - 1) + h - 3.0f : e.textCursorY;
    EXPECT_FLOAT_EQ(e.textCursorY, expect) << c.lines;
  }
  // A box stops at its height.
  e.DrawTextBox(u"a#b#c#d", 100, 200, 0, h * 1.5f, 1.0f, 1, 1);
  EXPECT_FLOAT_EQ(e.textCursorY, 200.0f + h + h - 3.0f);
  // -1 continues below the last text.
  e.DrawText(u"x", 50, 100, 1, 1);
  e.DrawText(u"y", -1, -1, 1, 1);
  EXPECT_FLOAT_EQ(e.textCursorY, 100.0f + 2.0f * (h - 3.0f));
}

TEST_F(ToolkitWithSprites, SpinnerWrapsAndASingleValueDisablesItsArrows) {
  struct Case {
    sInt count, start;
    sU32 key;
    sInt expect, sample;
  } cases[] = {{5, 4, sKEY_RIGHT, 0, 2}, {5, 0, sKEY_LEFT, 4, 3}, {5, 2, sKEY_RIGHT, 3, 2}, {1, 0, sKEY_RIGHT, 0, -1}};
  for (const Case& c : cases) {
    sInt value = c.start;
    gSamples.clear();
    e.mouseMode = 0, e.keyMode = 1;
    e.frameKey = sInt(c.key);
    e.SetFocus(0);
    e.IntSpinner(400, 300, c.count, &value);
    EXPECT_EQ(value, c.expect) << c.count << " " << c.start;
    const bool played = std::find(gSamples.begin(), gSamples.end(), c.sample) != gSamples.end();
    EXPECT_TRUE(c.sample < 0 ? gSamples.empty() : played) << c.count << " " << c.start;
    e.widgetCount = 0;
  }
}

TEST_F(ToolkitWithSprites, ASliderDragsWithinItsLimitsAndItsArrowsStep) {
  sMain& m = sTheMain;
  e.registryOn = 0;  // past the screen's first frame
  sF32 value = 50.0f;
  auto draw = [&] {
    e.Slider(100, 300, &value, 100, 0, false, false, 80, 20);
    e.widgetCount = 0, e.sliderIndex = 0;
  };
  // Dragged to the far left and right of the track: held by the limits.
  m.mouseHeld = 1, m.cursorY = 305.0f;
  m.cursorX = 100.0f + 8.0f;
  draw();
  EXPECT_NEAR(value, 20.0f, 0.01f);
  m.cursorX = 100.0f + 247.0f;
  draw();
  EXPECT_NEAR(value, 80.0f, 0.01f);
  m.mouseHeld = 0;
  draw();
  // The more arrow, by its key while the slider is focused: one step of 0.01.
  e.mouseMode = 0, e.keyMode = 1;
  e.SetFocus(0);
  value = 50.0f;
  e.frameKey = sInt(sKEY_LEFT);
  draw();
  EXPECT_NEAR(value, 49.0f, 0.001f);
  // Integer steps: one step is one unit of the range.
  sF32 n = 3.0f;
  e.frameKey = sInt(sKEY_RIGHT);
  e.Slider(100, 300, &n, 10, 0, false, true, -1, -1, 1.0f, true);
  EXPECT_NEAR(n, 4.0f, 0.001f);
  EXPECT_EQ(e.sliderStep, 0.01f);
  e.widgetCount = 0, e.sliderIndex = 0;
  for (int i = 0; i < 47; i++) e.SliderRow(100, 300, &value);
  EXPECT_EXIT(e.SliderRow(100, 300, &value), ::testing::ExitedWithCode(1), "too much sliders !");
}

TEST_F(ToolkitWithSprites, TheQuitBoxAnswersEnterWithItsForwardFlagAndEscapeWithItsBackFlag) {
  sTheMain.cursorX = sTheMain.cursorY = 0.0f;
  struct Case {
    sInt flags;
    sU32 key;
    sInt answer;
  } cases[] = {{0x300, kEnter, 0x200}, {0x300, kEscape, 0x100}, {0x1, kEnter, 0x1}, {0x300, 'x', 0}};
  for (const Case& c : cases) {
    e.mouseMode = 0, e.keyMode = 1;
    e.MessageBox(sGetText(46), u"Do you really want to quit?", c.flags);
    e.frameKey = sInt(c.key);
    e.OnFrame(e.screen);
    EXPECT_EQ(e.dialogAnswer, c.answer) << std::hex << c.flags << " " << c.key;
    EXPECT_EQ(e.dialogActive, 1);
    e.ResetInput();
  }
  // The forward-kind button stands at the far right, the back-kind one to its left.
  e.MessageBox(nullptr, u"x", 0x300);
  EXPECT_EQ(e.dialogButtonsWidth,
            -25.0f + e.TextWidth(sGetText(164), 8) + 65.0f + e.TextWidth(sGetText(165), 8) + 65.0f);
  // Pad button 1 in list mode answers the selected row; a fresh list starts at its last row.
  e.ResetInput();
  e.MessageBox(nullptr, u"pick", 0x8000 | 0x1 | 0x2 | 0x800);
  sTheMain.padPressed[0] = 1;
  e.OnFrame(e.screen);
  EXPECT_EQ(e.dialogAnswer, 0x2);
  EXPECT_EQ(e.dialogListSelection, 1000);
  sTheMain.padPressed[0] = 0;
  sTheMain.padPressed[4] = 1;
  e.OnFrame(e.screen);
  sTheMain.padPressed[4] = 0;
  EXPECT_EQ(e.dialogListSelection, 1);
  sTheMain.padPressed[0] = 1;
  e.OnFrame(e.screen);
  sTheMain.padPressed[0] = 0;
  EXPECT_EQ(e.dialogAnswer, 0x1);
}

TEST_F(ToolkitWithSprites, ADialogOfNarrowLinesIs400UnitsWideAndCentred) {
  e.MessageBox(nullptr, u"short", 0x1);
  EXPECT_LT(e.dialogTextWidth, 368);
  // Automatic edges: 400 units wide from x 200, so the button row starts at 600 - 8 and ends left of its one
  // button and label.
  e.OnFrame(e.screen);
  EXPECT_FLOAT_EQ(e.dialogButtonX, 592.0f - (e.TextWidth(sGetText(157), 8) + 40.0f) - 25.0f);
}

}  // namespace
