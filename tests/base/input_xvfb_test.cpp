// The real event path: a private Xvfb server, a window of the win32 stand-in on SDL's X11 driver, keys sent
// through the XTEST extension, read back as input codes by sPollKeyboard. Skipped when Xvfb or libXtst is
// missing.
#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "base/_input.hpp"
#include "base/_start.hpp"
#include "compat/dinput/dinput.hpp"
#include "tests/support/test_window.hpp"
#include "tests/support/xvfb.hpp"

namespace {

using Clock = std::chrono::steady_clock;

using lark_test::Xvfb;
using lark_test::XTest;

using lark_test::PumpMessages;
void Pump() { PumpMessages(); }

// Pumps until done() holds or the time is up.
template <typename F>
bool PumpUntil(F done, int ms) {
  auto end = Clock::now() + std::chrono::milliseconds(ms);
  while (Clock::now() < end) {
    Pump();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

class InputXvfb : public ::testing::Test {
 protected:
  XTest x;
  Xvfb server;
  void* dpy = nullptr;
  HWND window = nullptr;

  void SetUp() override {
    if (!x.Load()) GTEST_SKIP() << "libX11 or libXtst not found";
    if (!server.Start()) GTEST_SKIP() << "Xvfb could not be started";
    setenv("DISPLAY", server.Display().c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    // SDL's X11 driver would keep a connection to the session bus open until the process ends.
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent", 1);
    lark_dinput::SetKeyboardLayout("system");
    dpy = x.OpenDisplay(server.Display().c_str());
    ASSERT_NE(dpy, nullptr);
    sShellVars = sShellState{};
    WindowFlags = 0;
  }
  void TearDown() override {
    sExitInput();
    if (window) DestroyWindow(window);
    Pump();
    sShellVars = sShellState{};
    WindowFlags = 0;
    if (dpy) x.CloseDisplay(dpy);
  }

  // Opens the window with the pointer and the keyboard focus on it (there is no window manager to give them),
  // then the input devices.
  void Open(HWND w) {
    ASSERT_NE(w, nullptr);
    window = sShellVars.Window = w;
    SDL_Window* sdl = lark_win32::WindowSDL(window);
    int wx = 0, wy = 0;
    SDL_GetWindowPosition(sdl, &wx, &wy);
    x.FakeMotionEvent(dpy, 0, wx + 100, wy + 100, 0);
    x.Flush(dpy);
    bool focused = PumpUntil(
        [&] {
          SDL_SetWindowInputFocus(sdl);
          return SDL_GetKeyboardFocus() == sdl;
        },
        5000);
    ASSERT_TRUE(focused) << "the window never got the keyboard focus";
    ASSERT_EQ(GetFocus(), window);
    sInitInput();
  }
};

TEST_F(InputXvfb, KeysSentToTheWindowArriveAsInputCodes) {
  Open(lark_test::OpenPlainWindow(320, 240));
  std::vector<sU32> codes;
  auto poll = [&] {
    sPollKeyboard();
    for (sInt i = 0; i < sShellVars.KeyCount; i++)
      if (!(sShellVars.KeyQueue[i] & sKEYQ_REPEAT)) codes.push_back(sShellVars.KeyQueue[i]);
    sShellVars.KeyCount = 0;
  };
  PumpUntil([&] { return poll(), false; }, 50);  // the first read acquires the keyboard
  codes.clear();
  for (unsigned long keysym : {0x61ul /* a */, 0xFF52ul /* Up */}) {
    unsigned int keycode = x.KeysymToKeycode(dpy, keysym);
    ASSERT_NE(keycode, 0u);
    x.FakeKeyEvent(dpy, keycode, 1, 0);
    x.FakeKeyEvent(dpy, keycode, 0, 0);
  }
  x.Flush(dpy);
  PumpUntil([&] { return poll(), codes.size() >= 4; }, 5000);
  EXPECT_EQ(codes, (std::vector<sU32>{'a', 'a' | sKEYQ_BREAK, sKEY_UP, sKEY_UP | sKEYQ_BREAK}));
}

TEST_F(InputXvfb, FullScreenMouseMovesOnPastTheScreenEdge) {
  WNDCLASSA wc = {};
  wc.lpfnWndProc = lark_test::PlainWindowProc;
  wc.lpszClassName = "input_xvfb_full";
  RegisterClassA(&wc);
  WindowFlags = sWF_FULLSCREEN;
  sShellVars.ReqWidth = 640;
  sShellVars.ReqHeight = 480;
  HWND w = CreateWindowExA(WS_EX_TOPMOST, "input_xvfb_full", "input", WS_POPUP, 0, 0, 640, 480, nullptr, nullptr,
                           nullptr, nullptr);
  ShowWindow(w, SW_SHOW);
  Open(w);
  sInputRecord r = {};
  // Read until a read succeeds (the first ones acquire the mouse); its sums start at 0.
  PumpUntil([&] { return sGetMouseState(0, &r), false; }, 50);
  ASSERT_EQ(r.PosX, 0);
  for (int i = 0; i < 10; i++) {
    x.FakeRelativeMotionEvent(dpy, 100, 0, 0);
    x.Flush(dpy);
    PumpUntil([&] { return sGetMouseState(0, &r), false; }, 10);
  }
  PumpUntil([&] { return sGetMouseState(0, &r), r.PosX >= 1000; }, 2000);
  EXPECT_GE(r.PosX, 1000);  // far more than the 640 pixels to the edge
  EXPECT_EQ(r.CursorX, 639);
}

}  // namespace
