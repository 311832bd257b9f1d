// Keyboard codes, auto-repeat, focus loss, the mouse record and joysticks, driven by scripted input on the
// DirectInput stand-in with a clock that only the test moves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/_input.hpp"
#include "base/_start.hpp"
#include "compat/dinput/dinput.hpp"
#include "compat/win32/clock.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/test_window.hpp"

namespace {

sU32 gNow = 0;
DWORD TestClock() { return gNow; }

constexpr sU32 R = sKEYQ_REPEAT;
constexpr sU32 B = sKEYQ_BREAK;

class InputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previousClock_ = lark_win32::SetClock(TestClock);
    gNow = 1000;
    ASSERT_TRUE(lark_dinput::SetKeyboardLayout("fixed"));
    sShellVars = sShellState{};
    WindowFlags = 0;
    sShellVars.Window = lark_test::OpenPlainWindow(320, 240);
    ASSERT_NE(sShellVars.Window, nullptr);
    ASSERT_EQ(GetFocus(), sShellVars.Window);
  }
  void TearDown() override {
    sExitInput();
    if (sShellVars.Window) DestroyWindow(sShellVars.Window);
    Pump();
    sShellVars = sShellState{};
    lark_dinput::InputSetScript(nullptr);
    lark_dinput::SetKeyboardLayout("system");
    lark_win32::SetClock(previousClock_);
  }

  // Sets the script (times from now) and opens the devices.
  void Start(const char* script) {
    ASSERT_EQ(lark_dinput::InputSetScript(script), nullptr);
    sInitInput();
  }
  static void Pump() { lark_test::PumpMessages(); }
  // One keyboard read at time t (ms after the start): the codes it queued.
  std::vector<sU32> PollAt(sU32 t) {
    gNow = 1000 + t;
    Pump();
    sPollKeyboard();
    std::vector<sU32> codes(sShellVars.KeyQueue, sShellVars.KeyQueue + sShellVars.KeyCount);
    sShellVars.KeyCount = 0;
    return codes;
  }
  sInputRecord MouseAt(sU32 t) {
    gNow = 1000 + t;
    Pump();
    sInputRecord r;
    EXPECT_TRUE(sGetMouseState(0, &r));
    return r;
  }

 private:
  lark_win32::ClockFn previousClock_ = nullptr;
};

using Codes = std::vector<sU32>;

TEST_F(InputTest, HeldKeyRepeatsAfter200msThenEvery20msOnePerRead) {
  Start("0 key down A\n500 key up A\n");
  EXPECT_EQ(PollAt(0), Codes{'a'});
  EXPECT_EQ(PollAt(199), Codes{});
  EXPECT_EQ(PollAt(200), Codes{'a' | R});
  EXPECT_EQ(PollAt(219), Codes{});
  EXPECT_EQ(PollAt(220), Codes{'a' | R});
  // A late read queues one repeat only; the repeat time catches up to now, then runs on from there.
  EXPECT_EQ(PollAt(300), Codes{'a' | R});
  EXPECT_EQ(PollAt(301), Codes{'a' | R});
  EXPECT_EQ(PollAt(319), Codes{});
  EXPECT_EQ(PollAt(320), Codes{'a' | R});
  EXPECT_EQ(PollAt(500), (Codes{'a' | B}));
  EXPECT_EQ(PollAt(900), Codes{});
}

TEST_F(InputTest, RepeatMovesToTheSecondKeyAndAnyReleaseStopsIt) {
  Start("0 key down A\n100 key down S\n400 key up A\n");
  EXPECT_EQ(PollAt(0), Codes{'a'});
  EXPECT_EQ(PollAt(100), Codes{'s'});
  EXPECT_EQ(PollAt(200), Codes{});  // the first key's repeat time has gone with it
  EXPECT_EQ(PollAt(300), Codes{'s' | R});
  EXPECT_EQ(PollAt(400), Codes{'a' | B});
  EXPECT_EQ(PollAt(600), Codes{});
}

TEST_F(InputTest, LayoutShiftAltGrKeypadAndFixedCodes) {
  constexpr sU32 LS = sKEYQ_LSHIFT, RS = sKEYQ_RSHIFT, AG = sKEYQ_RALT;
  Start(
      "0 key down LSHIFT\n0 key down A\n0 key up A\n0 key up LSHIFT\n"
      "10 key down RSHIFT\n10 key down 7\n10 key up 7\n10 key up RSHIFT\n"
      // AltGr as the system sends it: a left control press right before the right alt press.
      "20 key down LCONTROL\n20 key down RALT\n20 key down Q\n20 key up Q\n20 key down A\n20 key up A\n"
      "20 key up RALT\n20 key up LCONTROL\n"
      "30 key down APOSTROPHE\n30 key down NUMPAD0\n30 key down NUMPADENTER\n30 key down F12\n"
      "30 key down SYSRQ\n30 key down ESCAPE\n30 key down Z\n");
  EXPECT_EQ(PollAt(0), (Codes{sKEY_LSHIFT | LS, 'A' | LS, 'A' | LS | B, sKEY_LSHIFT | B}));
  EXPECT_EQ(PollAt(10), (Codes{sKEY_RSHIFT | RS, '/' | RS, '/' | RS | B, sKEY_RSHIFT | B}));
  EXPECT_EQ(PollAt(20), (Codes{sKEY_RALT | AG, '@' | AG, '@' | AG | B, 'a' | AG, 'a' | AG | B, sKEY_RALT | B,
                               sKEY_LCTRL | B}));
  EXPECT_EQ(PollAt(30), (Codes{0xE4, 0x10000030, 0x1000000A, 0x1000C, sKEY_SCREENSHOT, sKEY_ESCAPE, 'y'}));
}

TEST_F(InputTest, FocusLossReleasesHeldKeysAtTheNextReadWithFocus) {
  // The mouse reads play the focus changes; the keyboard is not read while the window is in the background.
  Start("0 key down A\n0 key down LSHIFT\n0 key down B\n50 focus lost\n100 focus gained\n");
  EXPECT_EQ(PollAt(0), (Codes{'a', sKEY_LSHIFT | sKEYQ_LSHIFT, 'B' | sKEYQ_LSHIFT}));
  MouseAt(50);
  Pump();
  EXPECT_EQ(GetFocus(), nullptr);
  EXPECT_EQ(PollAt(60), Codes{});
  EXPECT_EQ(PollAt(300), Codes{});  // no repeat while in the background
  MouseAt(400);
  Pump();
  ASSERT_EQ(GetFocus(), sShellVars.Window);
  Codes released = PollAt(400);
  EXPECT_EQ(released, (Codes{'a' | B, sKEY_LSHIFT | sKEYQ_LSHIFT | B, 'B' | sKEYQ_LSHIFT | B}));
  // Acquired again at the next read; nothing is held, nothing repeats.
  EXPECT_EQ(PollAt(410), Codes{});
  EXPECT_EQ(PollAt(1000), Codes{});
}

TEST_F(InputTest, ReleasedKeysAreNotReleasedAgainOnFocusLoss) {
  // The held list follows the keys, not the codes: shift going up between press and release changes the code.
  Start("0 key down LSHIFT\n0 key down A\n0 key up LSHIFT\n0 key up A\n50 focus lost\n");
  EXPECT_EQ(PollAt(0).size(), 4u);
  EXPECT_EQ(PollAt(50), Codes{});
}

TEST_F(InputTest, BufferOverflowIsLoggedAndTheKeptEventsStillCount) {
  std::string script;
  for (int i = 0; i < 40; i++) script += "0 key down A\n0 key up A\n";
  Start(script.c_str());
  lark_test::LogCapture log;
  Codes codes = PollAt(0);
  EXPECT_TRUE(log.Contains("Direct Input Buffer Overflow\n"));
  ASSERT_EQ(codes.size(), 64u);
  EXPECT_EQ(codes[0], sU32('a'));
  EXPECT_EQ(codes[63], 'a' | B);
}

TEST_F(InputTest, KeyNames) {
  struct Case {
    sU32 code;
    const char* name;
  } cases[] = {
      {0x80110026, "CTRL-BREAK-UP"},
      {0x10000030, "NUM-0"},
      {'A' | sKEYQ_LSHIFT, "SHIFT-A"},
      {sKEY_RALT | sKEYQ_RALT, "ALTGR-ALT GR"},
      {sKEY_LALT | sKEYQ_LALT, "ALT-ALT"},
      {0xFCu | 0x10000000u | sKEYQ_MODIFIERS | B, "SHIFT-CTRL-ALTGR-ALT-NUM-BREAK-\xFC"},
      {' ', "SPACE"},
      {sKEY_ENTER, "ENTER"},
      {sKEY_BACKSPACE, "BACKSPACE"},
      {0x1000C, "F12"},
      {sKEY_PAGEDOWN, "PAGEDOWN"},
      {sKEY_CAPSLOCK, "CAPS LOCK"},
      {sKEY_PAUSE, ""},
      {sKEY_SCREENSHOT, ""},
      {0, ""},
      {0x7F, "\x7F"},
      {0x80, ""},
  };
  for (const Case& c : cases) {
    sChar text[sKEYNAME_SIZE];
    sKeyName(c.code, text);
    EXPECT_STREQ(text, c.name) << std::hex << c.code;
  }
  EXPECT_FALSE(sFalse3(0, 0, 0));
}

TEST_F(InputTest, FullScreenMouseCursorIsClampedAndSumsMovement) {
  WindowFlags = sWF_FULLSCREEN;
  sShellVars.ReqWidth = 800;
  sShellVars.ReqHeight = 600;
  Start("10 mouse move 100 50\n20 mouse move -300 -10\n30 mouse move 2000 2000\n30 mouse down left\n");
  sShellVars.MouseClicks = 2;
  sInputRecord r = MouseAt(0);  // the first read starts everything at 0
  EXPECT_EQ(r.Kind, sINPUT_MOUSE);
  EXPECT_EQ(r.Axes, 3);
  EXPECT_EQ(r.ButtonCount, 4);
  EXPECT_EQ(r.Buttons, 2);
  EXPECT_EQ((std::vector<sS32>{r.CursorX, r.CursorY, r.PosX, r.PosY, r.DeltaX, r.DeltaY}),
            (std::vector<sS32>{0, 0, 0, 0, 0, 0}));
  sS32 x0 = r.X;
  struct Step {
    sU32 t;
    std::vector<sS32> words;  // cursor, sums, deltas
  } steps[] = {
      {10, {100, 50, 100, 50, 100, 50}},
      {20, {0, 40, -200, 40, -300, -10}},
      {30, {799, 599, 1800, 2040, 2000, 2000}},
      {40, {799, 599, 1800, 2040, 0, 0}},
  };
  for (const Step& s : steps) {
    r = MouseAt(s.t);
    EXPECT_EQ((std::vector<sS32>{r.CursorX, r.CursorY, r.PosX, r.PosY, r.DeltaX, r.DeltaY}), s.words) << s.t;
  }
  EXPECT_EQ(r.X - x0, 1800);
  EXPECT_EQ(r.Buttons, 1 | 2);
  sInputRecord none;
  EXPECT_FALSE(sGetMouseState(1, &none));
}

TEST_F(InputTest, WindowedMouseGivesTheWindowCursorAndAFailedReadResets) {
  Start("10 mouse move 30 40\n20 focus lost\n30 focus gained\n40 mouse move 5 5\n");
  sShellVars.MouseX = 17;
  sShellVars.MouseY = 23;
  MouseAt(0);
  sInputRecord r = MouseAt(10);
  EXPECT_EQ((std::vector<sS32>{r.CursorX, r.CursorY, r.PosX, r.PosY, r.DeltaX, r.DeltaY}),
            (std::vector<sS32>{17, 23, 17, 23, 30, 40}));
  r = MouseAt(20);  // input lost: only the kind and the counts
  EXPECT_EQ(r.Kind, sINPUT_MOUSE);
  EXPECT_EQ(r.Axes, 3);
  EXPECT_EQ(r.X, 0);
  EXPECT_EQ(r.CursorX, 0);
  MouseAt(30);  // the focus comes back; these reads acquire the mouse again
  MouseAt(30);
  r = MouseAt(35);  // the first good read after a failed one starts the movement at 0
  EXPECT_NE(r.X, 0);
  EXPECT_EQ(r.DeltaX, 0);
  r = MouseAt(40);
  EXPECT_EQ(r.DeltaX, 5);
  EXPECT_EQ(r.DeltaY, 5);
}

TEST_F(InputTest, JoystickAxesButtonsAndHatWindows) {
  struct Hat {
    const char* angle;
    sU32 bits;
  } hats[] = {{"0", sJOY_HAT_UP},        {"1499", sJOY_HAT_UP},    {"1500", 0},
              {"4500", 0},               {"7501", sJOY_HAT_RIGHT}, {"9000", sJOY_HAT_RIGHT},
              {"10500", 0},              {"18000", sJOY_HAT_DOWN}, {"27000", sJOY_HAT_LEFT},
              {"34501", sJOY_HAT_UP},    {"22500", 0},             {"centre", 0}};
  std::string script =
      "0 pad 0 axis 0 32767\n0 pad 0 axis 1 -32768\n0 pad 0 axis 3 -16384\n"
      "0 pad 0 button 0 down\n0 pad 0 button 31 down\n";
  for (size_t i = 0; i < std::size(hats); i++)
    script += std::to_string(10 * (i + 1)) + " pad 0 hat 0 " + hats[i].angle + "\n";
  Start(script.c_str());
  sInputRecord r;
  gNow = 1000;
  ASSERT_TRUE(sGetJoystickState(0, &r));
  EXPECT_EQ(r.Kind, sINPUT_JOYSTICK);
  EXPECT_EQ((std::vector<sS32>{r.X, r.Y, r.Z, r.Rz}), (std::vector<sS32>{65536, -65536, 0, -32768}));
  EXPECT_EQ(sU32(r.Buttons), 0x80000001u);
  EXPECT_EQ(r.Axes, 4);
  EXPECT_EQ(r.ButtonCount, 32);
  for (size_t i = 0; i < std::size(hats); i++) {
    gNow = 1000 + sU32(10 * (i + 1));
    ASSERT_TRUE(sGetJoystickState(0, &r));
    EXPECT_EQ(sU32(r.Buttons) & 0xF000u, hats[i].bits) << hats[i].angle;
  }
  EXPECT_FALSE(sGetJoystickState(1, &r));
  EXPECT_FALSE(sGetJoystickState(-1, &r));
  sExitInput();
  EXPECT_FALSE(sGetJoystickState(0, &r));
}

}  // namespace
