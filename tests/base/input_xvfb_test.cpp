// The real event path: a private Xvfb server, a window of the win32 stand-in on SDL's X11 driver, keys sent
// through the XTEST extension, read back as input codes by sPollKeyboard. Skipped when Xvfb or libXtst is
// missing.
#include <gtest/gtest.h>

#include <SDL.h>
#include <dlfcn.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "base/_input.hpp"
#include "base/_start.hpp"
#include "compat/dinput/dinput.hpp"
#include "tests/support/test_window.hpp"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Xvfb on a display number it picks itself (-displayfd); stopped with the object.
class Xvfb {
 public:
  bool Start() {
    const char* paths[] = {"/usr/bin/Xvfb", "/usr/local/bin/Xvfb"};
    const char* exe = nullptr;
    for (const char* p : paths)
      if (access(p, X_OK) == 0) exe = p;
    if (!exe) return false;
    int fds[2];
    if (pipe(fds) != 0) return false;
    std::string fd = std::to_string(fds[1]);
    const char* argv[] = {exe, "-displayfd", fd.c_str(), "-screen", "0", "640x480x24", "-nolisten", "tcp", nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    int rc = posix_spawn(&pid_, exe, &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (rc != 0) {
      pid_ = 0;
      close(fds[0]);
      return false;
    }
    // The server writes its display number once it accepts connections.
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) return false;
    display_ = ":" + number;
    return true;
  }
  ~Xvfb() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  const std::string& Display() const { return display_; }

 private:
  pid_t pid_ = 0;
  std::string display_;
};

// The few Xlib and XTEST calls the test needs, loaded at run time (no development headers needed).
struct XTest {
  void* x11 = nullptr;
  void* xtst = nullptr;
  void* (*OpenDisplay)(const char*) = nullptr;
  int (*CloseDisplay)(void*) = nullptr;
  unsigned char (*KeysymToKeycode)(void*, unsigned long) = nullptr;
  int (*Flush)(void*) = nullptr;
  int (*FakeKeyEvent)(void*, unsigned int, int, unsigned long) = nullptr;
  int (*FakeMotionEvent)(void*, int, int, int, unsigned long) = nullptr;
  int (*FakeRelativeMotionEvent)(void*, int, int, unsigned long) = nullptr;

  bool Load() {
    x11 = dlopen("libX11.so.6", RTLD_NOW);
    xtst = dlopen("libXtst.so.6", RTLD_NOW);
    if (!x11 || !xtst) return false;
    OpenDisplay = reinterpret_cast<decltype(OpenDisplay)>(dlsym(x11, "XOpenDisplay"));
    CloseDisplay = reinterpret_cast<decltype(CloseDisplay)>(dlsym(x11, "XCloseDisplay"));
    KeysymToKeycode = reinterpret_cast<decltype(KeysymToKeycode)>(dlsym(x11, "XKeysymToKeycode"));
    Flush = reinterpret_cast<decltype(Flush)>(dlsym(x11, "XFlush"));
    FakeKeyEvent = reinterpret_cast<decltype(FakeKeyEvent)>(dlsym(xtst, "XTestFakeKeyEvent"));
    FakeMotionEvent = reinterpret_cast<decltype(FakeMotionEvent)>(dlsym(xtst, "XTestFakeMotionEvent"));
    FakeRelativeMotionEvent =
        reinterpret_cast<decltype(FakeRelativeMotionEvent)>(dlsym(xtst, "XTestFakeRelativeMotionEvent"));
    return OpenDisplay && CloseDisplay && KeysymToKeycode && Flush && FakeKeyEvent && FakeMotionEvent &&
           FakeRelativeMotionEvent;
  }
};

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
