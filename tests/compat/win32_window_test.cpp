// The window stand-in: message order and priorities, timers, SDL events as messages, the GL context,
// frames, the message box and the command line.
#include <gtest/gtest.h>

#include <SDL.h>

#include <string>
#include <vector>

#include "compat/win32/process.hpp"
#include "compat/win32/window.hpp"

namespace {

// The window procedure is a plain function without access to the fixture, so it logs to this
// global in the order of the calls.
std::vector<std::string> gSeen;
bool gValidateOnPaint = true;

// Turns messages into short texts for the tests to compare. WM_CLOSE is logged and answered
// without the default handling, so the window stays. Numbers from 0x400 (WM_USER) up are logged as
// the tests' own messages.
LRESULT CALLBACK_Proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  switch (m) {
    case WM_CREATE:
      gSeen.push_back("create");
      return 0;
    case WM_SIZE:
      // lp packs the client width in its low word and the height in its high word.
      gSeen.push_back("size " + std::to_string(wp) + " " + std::to_string(LOWORD(lp)) + "x" +
                      std::to_string(HIWORD(lp)));
      return 0;
    case WM_ACTIVATE:
      gSeen.push_back("activate " + std::to_string(LOWORD(wp)));
      return 0;
    case WM_PAINT:
      gSeen.push_back("paint");
      if (gValidateOnPaint) ValidateRect(w, nullptr);
      return 0;
    case WM_TIMER:
      gSeen.push_back("timer " + std::to_string(wp));
      return 0;
    case WM_DESTROY:
      gSeen.push_back("destroy");
      return 0;
    case WM_MOUSEMOVE:
      gSeen.push_back("move " + std::to_string(GET_X_LPARAM(lp)) + "," + std::to_string(GET_Y_LPARAM(lp)));
      return 0;
    case WM_CLOSE:
      gSeen.push_back("close");
      return 0;
    default:
      if (m >= 0x400) {
        gSeen.push_back("user " + std::to_string(wp));
        return 0;
      }
      return DefWindowProcA(w, m, wp, lp);
  }
}

class Win32Window : public ::testing::Test {
 protected:
  HWND w = nullptr;
  // Runs before each test, so registering the same class name again must succeed too.
  void SetUp() override {
    gSeen.clear();
    gValidateOnPaint = true;
    WNDCLASSA wc = {};
    wc.lpfnWndProc = CALLBACK_Proc;
    wc.lpszClassName = "test";
    ASSERT_NE(RegisterClassA(&wc), 0);
  }
  // Messages left in the queue would reach the next test. The window goes first, so that what its
  // destruction leaves behind is drained too. PeekMessageA returns on an empty queue, where
  // GetMessageA would wait.
  void TearDown() override {
    if (IsWindow(w)) DestroyWindow(w);
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    }
  }
  // Takes the client size and grows it to the outer size that CreateWindowExA expects. The frame
  // can move left and top below zero, hence the differences.
  HWND Make(int cw, int ch, DWORD style = WS_CAPTION | WS_SYSMENU) {
    RECT r = {0, 0, cw, ch};
    AdjustWindowRectEx(&r, style, FALSE, 0);
    return CreateWindowExA(0, "test", "t", style, CW_USEDEFAULT, 0, r.right - r.left, r.bottom - r.top, nullptr,
                           nullptr, nullptr, nullptr);
  }
  // Dispatches the next message and returns what the procedure saw of it.
  std::string Next() {
    MSG m;
    // Lets a message that logs nothing show as "?" instead of repeating an older entry.
    size_t before = gSeen.size();
    // GetMessageA returns 0 for the quit message, whose wParam is the exit code. With nothing
    // pending it blocks, so Next is called where a message is due.
    if (!GetMessageA(&m, nullptr, 0, 0)) return "quit " + std::to_string(m.wParam);
    DispatchMessageA(&m);
    return gSeen.size() > before ? gSeen.back() : "?";
  }
};

TEST_F(Win32Window, CreationSendsCreateThenSizeAndShowingActivates) {
  w = Make(320, 200);
  ASSERT_NE(w, nullptr);
  // Both entries are there before a message was fetched, so creation calls the procedure directly.
  EXPECT_EQ(gSeen, (std::vector<std::string>{"create", "size 0 320x200"}));
  RECT r;
  GetClientRect(w, &r);
  EXPECT_EQ(r.right, 320);
  EXPECT_EQ(r.bottom, 200);
  ASSERT_NE(lark_win32::WindowSDL(w), nullptr);
  EXPECT_EQ(lark_win32::WindowFromSDL(SDL_GetWindowID(lark_win32::WindowSDL(w))), w);
  EXPECT_NE(lark_win32::WindowGL(w), nullptr);  // an OpenGL 3.3 core context
  EXPECT_EQ(GetFocus(), nullptr);

  gSeen.clear();
  ShowWindow(w, SW_SHOW);
  EXPECT_EQ(gSeen, std::vector<std::string>{"activate 1"});
  EXPECT_EQ(GetFocus(), w);
  EXPECT_EQ(Next(), "paint");  // a shown window is invalid
}

TEST_F(Win32Window, MessagesComeByPriority) {
  w = Make(64, 64);
  gSeen.clear();
  // The timer is set first and is due after the delay, then comes the invalid area, then the
  // posted messages. They must arrive in the reverse order, so it is priority that counts and not
  // age.
  SetTimer(w, 1, 1, nullptr);
  SDL_Delay(3);
  InvalidateRect(w, nullptr, FALSE);
  PostMessageA(w, 0x400, 1, 0);
  PostMessageA(w, 0x400, 2, 0);
  EXPECT_EQ(Next(), "user 1");
  EXPECT_EQ(Next(), "user 2");
  EXPECT_EQ(Next(), "paint");
  EXPECT_EQ(Next(), "timer 1");

  // A paint that does not validate comes again before any timer.
  gValidateOnPaint = false;
  InvalidateRect(w, nullptr, FALSE);
  SDL_Delay(3);
  EXPECT_EQ(Next(), "paint");
  EXPECT_EQ(Next(), "paint");
  // Validating by hand withdraws the paint that keeps returning, and the timer gets its turn.
  ValidateRect(w, nullptr);
  EXPECT_EQ(Next(), "timer 1");

  // The quit message follows the posted ones and goes before painting.
  InvalidateRect(w, nullptr, FALSE);
  PostMessageA(w, 0x400, 3, 0);
  PostQuitMessage(5);
  EXPECT_EQ(Next(), "user 3");
  EXPECT_EQ(Next(), "quit 5");
  KillTimer(w, 1);
}

TEST_F(Win32Window, DestroyDropsTheWindowsMessagesAndTimers) {
  w = Make(64, 64);
  SetTimer(w, 1, 1, nullptr);
  PostMessageA(w, 0x400, 9, 0);
  gSeen.clear();
  EXPECT_TRUE(DestroyWindow(w));
  EXPECT_EQ(gSeen, std::vector<std::string>{"destroy"});
  EXPECT_FALSE(IsWindow(w));
  EXPECT_EQ(lark_win32::WindowSDL(w), nullptr);
  // Waits past the timer's 1 ms, so that a timer that survived the window would be due for the
  // check below.
  SDL_Delay(3);
  MSG m;
  EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  w = nullptr;
}

TEST_F(Win32Window, SdlEventsBecomeMessages) {
  w = Make(100, 80);
  gSeen.clear();
  Uint32 id = SDL_GetWindowID(lark_win32::WindowSDL(w));
  // SDL_PushEvent copies the event, so e can be cleared and used again. The window ID is what ties
  // each event to w.
  SDL_Event e = {};
  e.type = SDL_MOUSEMOTION;
  e.motion.windowID = id;
  e.motion.x = 12;
  e.motion.y = 34;
  SDL_PushEvent(&e);
  e = {};
  e.type = SDL_WINDOWEVENT;
  e.window.windowID = id;
  e.window.event = SDL_WINDOWEVENT_CLOSE;
  SDL_PushEvent(&e);
  EXPECT_EQ(Next(), "move 12,34");
  EXPECT_EQ(Next(), "close");
  EXPECT_TRUE(IsWindow(w));  // the procedure decides; DefWindowProcA would destroy it
  // Default handling of WM_CLOSE destroys the window, so w is set to null for TearDown.
  EXPECT_EQ(DefWindowProcA(w, WM_CLOSE, 0, 0), 0);
  EXPECT_FALSE(IsWindow(w));
  w = nullptr;
}

TEST_F(Win32Window, SizesAndFramesMatch) {
  RECT r = {0, 0, 800, 600};
  AdjustWindowRectEx(&r, WS_OVERLAPPEDWINDOW, FALSE, 0);
  // The frame adds 16 to the width and 39 to the height: 800 + 16 = 816 and 600 + 39 = 639.
  EXPECT_EQ(r.right - r.left, 816);
  EXPECT_EQ(r.bottom - r.top, 639);
  RECT p = {0, 0, 800, 600};
  AdjustWindowRectEx(&p, WS_POPUP, FALSE, WS_EX_TOPMOST);
  EXPECT_EQ(p.right, 800);
  EXPECT_EQ(p.top, 0);
  // A popup has no frame, so the outer 200x150 is also the client size.
  w = CreateWindowExA(WS_EX_TOPMOST, "test", "t", WS_POPUP, CW_USEDEFAULT, 0, 200, 150, nullptr, nullptr,
                      nullptr, nullptr);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(gSeen.back(), "size 0 200x150");
}

TEST_F(Win32Window, ResizingReportsTheNewClientSize) {
  // The casts give both styles one type, which the braced list needs. The two cases are a framed
  // window, whose outer size differs from its client size, and a bare one.
  for (DWORD style : {DWORD(WS_CAPTION | WS_SYSMENU), WS_POPUP}) {
    w = Make(320, 240, style);
    ASSERT_NE(w, nullptr);
    gSeen.clear();
    EXPECT_TRUE(lark_win32::ResizeWindow(w, 640, 480));
    // The size message comes through the queue here, unlike the one during creation.
    EXPECT_EQ(Next(), "size 0 640x480");
    RECT r;
    GetClientRect(w, &r);
    EXPECT_EQ(r.right, 640);
    EXPECT_EQ(r.bottom, 480);
    // w is reused in the next pass, and TearDown can destroy just the window it holds last.
    DestroyWindow(w);
  }
  w = nullptr;
}

TEST(Win32Process, MessageBoxFallsBackToStderr) {
  lark_win32::SetMessageBoxToStderr(true);  // also under a display
  testing::internal::CaptureStderr();
  EXPECT_EQ(MessageBoxA(nullptr, "out of snow", "Critical Error", MB_OK), IDOK);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Critical Error: out of snow\n");
  lark_win32::SetMessageBoxToStderr(false);
}

TEST(Win32Process, CommandLineQuotesWordsWithBlanks) {
  // Writable arrays, because argv holds char* and string literals are const.
  char a0[] = "larkfell", a1[] = "-m", a2[] = "my card", a3[] = "", a4[] = "-r";
  char* argv[] = {a0, a1, a2, a3, a4};
  lark_win32::SetCommandLine(5, argv);
  // The program's name is left out. The empty word is written as a pair of quotes, or it would
  // vanish from the line.
  EXPECT_STREQ(GetCommandLineA(), "-m \"my card\" \"\" -r");
}

}  // namespace
