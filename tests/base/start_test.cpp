// Start-up and shut-down order, the window procedure's pause, resize, lost-device and sound-restore rules,
// and the critical-error path.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfenv>

#include "base/media/sound.hpp"
#include "base/_startpc.hpp"
#include "compat/dsound/dsound.hpp"
#include "compat/win32/process.hpp"
#include "compat/win32/threads.hpp"
#include "tests/base/start_fixture.hpp"
#include "tests/support/log_capture.hpp"

namespace {

using lark_test::gFakeNow;
using lark_test::gHookCalls;

constexpr sU32 kWindowed = sWF_CLIENTSIZE | sWF_FIXEDFRAME;

class Shell : public lark_test::ShellTest {
 protected:
  void Activate(WORD state) { WndProc(sShellVars.Window, WM_ACTIVATE, MAKEWPARAM(state, 0), 0); }
  void Paint() { WndProc(sShellVars.Window, WM_PAINT, 0, 0); }
  void ScreenSize(sInt w, sInt h) {
    sShellVars.ReqWidth = sShellVars.DevWidth = w;
    sShellVars.ReqHeight = sShellVars.DevHeight = h;
  }
};

// Active becomes true for a non-zero state or when sWF_NEVERPAUSE is set, and the pause value is 1
// when the window is inactive or minimized. So WA_CLICKACTIVE on a minimized window leaves Active
// true and still pauses, and sWF_NEVERPAUSE does not keep a minimized window running.
TEST_F(Shell, LosingTheFocusPausesUnlessNeverPause) {
  sHooks = lark_test::RecordingHooks();
  struct Case {
    sU32 flags;
    WORD state;
    bool minimized;
    bool active;
    const char* log;
    const char* pause;
  } cases[] = {
      {0, WA_INACTIVE, false, false, "WM_ACTIVATE 0\n-> pause 1\n", "1"},
      {0, WA_ACTIVE, false, true, "WM_ACTIVATE 1\n-> pause 0\n", "0"},
      {0, WA_CLICKACTIVE, true, true, "WM_ACTIVATE 2\n-> pause 1\n", "1"},
      {sWF_NEVERPAUSE, WA_INACTIVE, false, true, "WM_ACTIVATE 0\n-> pause 0\n", "0"},
      {sWF_NEVERPAUSE, WA_INACTIVE, true, true, "WM_ACTIVATE 0\n-> pause 1\n", "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.log);
    lark_test::LogCapture log;
    gHookCalls.clear();
    WindowFlags = c.flags;
    sShellVars.Minimized = c.minimized;
    Activate(c.state);
    EXPECT_EQ(sShellVars.Active, c.active);
    EXPECT_EQ(log.Text(), c.log);
    EXPECT_EQ(gHookCalls, (std::vector<std::string>{std::string("PauseVideo ") + c.pause,
                                                    std::string("PauseStream ") + c.pause}));
  }
}

TEST_F(Shell, InactiveWindowsDrawNoFramesButStillPaint) {
  ScreenSize(800, 600);
  sShellVars.Active = false;
  Paint();
  EXPECT_EQ(app.calls, std::vector<std::string>{"paint"});
  sShellVars.Active = true;
  app.calls.clear();
  Paint();
  EXPECT_EQ(app.calls, (std::vector<std::string>{"paint", "frame"}));
}

TEST_F(Shell, AnEmptyScreenPaintsNothing) {
  // Active is true here, so the missing frame can only come from the zero width.
  sShellVars.Active = true;
  ScreenSize(0, 600);
  EXPECT_EQ(WndProc(nullptr, WM_PAINT, 0, 0), 1);
  EXPECT_TRUE(app.calls.empty());
}

// A size request is carried out in two steps. sResetWindow notes the new size and sets
// DeviceLostState to 2; the next WM_PAINT recreates the device and draws nothing, and the paint
// after that draws again.
TEST_F(Shell, ResizeRequestRecreatesTheDeviceAtTheNextPaint) {
  sHooks = lark_test::RecordingHooks();
  sHooks.TestCooperativeLevel = [] { return sHRESULT(0); };
  WindowFlags = sWF_D3D | sWF_FULLSCREEN;
  ScreenSize(800, 600);
  sShellVars.Active = true;
  lark_test::LogCapture log;

  sResetWindow(800, 600, 0);  // same size: nothing
  EXPECT_EQ(DeviceLostState, 0);
  sResetWindow(1024, 768, 0);
  EXPECT_EQ(DeviceLostState, 2);
  RECT r;
  // Between the two steps the getters differ: sGetScreenRect already gives the requested 1024,
  // sGetScreenSize still the 800 the device has.
  sGetScreenRect(&r);
  EXPECT_EQ(r.right, 1024);
  sInt w, h;
  sGetScreenSize(&w, &h);
  EXPECT_EQ(w, 800);

  Paint();
  EXPECT_EQ(log.Text(), "Reset Window 1024 768\nresize (2) 800 600 -> 1024 768\n");
  EXPECT_EQ(gHookCalls, std::vector<std::string>{"CreateDevice 0 1024 768"});
  EXPECT_TRUE(app.calls.empty());
  sGetScreenSize(&w, &h);
  EXPECT_EQ(w, 1024);
  EXPECT_EQ(h, 768);

  Paint();
  EXPECT_EQ(app.calls, (std::vector<std::string>{"paint", "frame"}));
}

// Without sWF_FULLSCREEN the request is dropped before it is logged, so neither the state nor the
// log changes.
TEST_F(Shell, ResizeRequestsInWindowedModeAreIgnored) {
  WindowFlags = sWF_D3D;
  ScreenSize(800, 600);
  lark_test::LogCapture log;
  sResetWindow(1024, 768, 0);
  EXPECT_EQ(DeviceLostState, 0);
  EXPECT_TRUE(log.Lines().empty());
}

TEST_F(Shell, ALostDeviceIsRestartedOnceItCanBe) {
  static sHRESULT answer;
  answer = sD3DERR_DEVICELOST;
  sHooks = lark_test::RecordingHooks();
  sHooks.TestCooperativeLevel = [] { return answer; };
  WindowFlags = sWF_D3D | sWF_FULLSCREEN;
  ScreenSize(800, 600);
  sShellVars.Active = true;
  DeviceLostState = 1;
  lark_test::LogCapture log;

  Paint();  // still lost: painted, no frame
  EXPECT_EQ(app.calls, std::vector<std::string>{"paint"});
  EXPECT_TRUE(gHookCalls.empty());

  // Once the cooperative level test gives 0, the next paint restarts the device and does nothing
  // else. The hook gets 0 0 as the size, where a resize passes the new width and height.
  answer = 0;
  app.calls.clear();
  Paint();
  EXPECT_EQ(log.Text(), "*** Restarting Lost Device\n");
  EXPECT_EQ(gHookCalls, std::vector<std::string>{"CreateDevice 0 0 0"});
  EXPECT_TRUE(app.calls.empty());

  Paint();
  EXPECT_EQ(app.calls, (std::vector<std::string>{"paint", "frame"}));
}

TEST_F(Shell, APendingFrameIsGivenUpAfterSixteenTimerTicks) {
  sShellVars.Active = true;
  sInvalidateWindow(nullptr);
  EXPECT_TRUE(sShellVars.FramePending);
  // The clock stands at 2000 for all sixteen messages, so it is their number and not the time
  // passed that ends the wait: 15 leave the frame pending, the 16th drops it and makes one time
  // call.
  gFakeNow = 2000;
  for (int i = 0; i < 15; i++) WndProc(nullptr, WM_TIMER, 1, 0);
  EXPECT_TRUE(app.calls.empty());
  EXPECT_TRUE(sShellVars.FramePending);
  WndProc(nullptr, WM_TIMER, 1, 0);
  EXPECT_FALSE(sShellVars.FramePending);
  EXPECT_EQ(app.CountPrefix("time"), 1);

  gFakeNow = 2001;
  WndProc(nullptr, WM_TIMER, 1, 0);  // nothing pending: every tick dispatches
  EXPECT_EQ(app.CountPrefix("time"), 2);
}

TEST_F(Shell, MouseMessagesStoreThePositionAndTheClicks) {
  sShellVars.Active = true;
  // The low word holds 0xFFFB, which must be read back as a signed 16-bit value to give -5 and not
  // 65531.
  WndProc(nullptr, WM_MOUSEMOVE, 0, MAKELPARAM(WORD(-5), 300));
  EXPECT_EQ(sShellVars.MouseX, -5);
  EXPECT_EQ(sShellVars.MouseY, 300);
  WndProc(nullptr, WM_LBUTTONDOWN, 0, 0);
  WndProc(nullptr, WM_MBUTTONDOWN, 0, 0);
  WndProc(nullptr, WM_XBUTTONDOWN, 0, 0);
  EXPECT_EQ(sShellVars.MouseClicks, 5u);  // the clock has not moved
  // Clicks belong to one clock value. With the clock one further, a message that adds no click
  // leaves 0.
  gFakeNow++;
  WndProc(nullptr, WM_NCLBUTTONUP, 0, 0);
  EXPECT_EQ(sShellVars.MouseClicks, 0u);
}

// Losing and regaining activation at 10000 starts a series of restores. Each loop turn is one step
// of the clock with one paint, and the hook list is emptied first so that a restore is booked to
// its own turn.
TEST_F(Shell, ReactivationRestoresSoundBuffersFourTimes) {
  sHooks = lark_test::RecordingHooks();
  app.recordPaint = false;
  CreateMainWindow("test", 320, 240, 0, kWindowed);
  ShowWindow(sShellVars.Window, SW_SHOW);
  ASSERT_EQ(GetFocus(), sShellVars.Window);
  gHookCalls.clear();
  sShellVars.Active = false;  // no frames: only the restore matters here
  gFakeNow = 10000;
  Activate(WA_INACTIVE);
  Activate(WA_ACTIVE);
  sShellVars.Active = true;
  std::vector<sU32> restores;
  for (sU32 t = 10000; t < 14000; t++) {
    gFakeNow = t;
    gHookCalls.clear();
    sShellVars.Active = true;
    sShellVars.FramePending = true;  // keep TickDispatch from mattering
    Paint();
    if (std::count(gHookCalls.begin(), gHookCalls.end(), "RestoreSoundBuffers")) restores.push_back(t - 10000);
  }
  // The gaps are 251, 334, 501 and 1001, each the first whole number above 1000/4, 1000/3, 1000/2
  // and 1000/1. The loop runs on to 3999, which shows that no fifth restore follows in that time.
  EXPECT_EQ(restores, (std::vector<sU32>{251, 585, 1086, 2087}));
}

// ---- the whole start-up path ----

class Startup : public lark_test::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    lark_win32::SetClock(nullptr);  // the real clock: the window's timer and the steps run for real
    // A finished run leaves AppState at sAPP_QUIT, so it has to be cleared before WinMain is
    // entered again.
    AppState = 0;
  }
};

TEST_F(Startup, RunsFramesThenShutsDownInOrder) {
  sHooks = lark_test::RecordingHooks();
  app.onInit = [] {
    gHookCalls.push_back("OnInit");
    CreateMainWindow("wendrix", 320, 240, 0, sWF_D3D | sWF_SOUND | kWindowed);
  };
  app.onExit = [] { gHookCalls.push_back("OnExit"); };
  int frames = 0;
  app.onFrame = [&frames] {
    if (++frames == 5) sQuit();
    // Asks for the next paint. The fifth frame does so too, but sQuit has already been called and
    // no sixth frame comes.
    sInvalidateWindow(nullptr);
  };
  char cmd[] = "-r hill.ral";
  EXPECT_EQ(WinMain(nullptr, nullptr, cmd, SW_SHOW), 0);

  EXPECT_EQ(frames, 5);
  EXPECT_EQ(AppState, sAPP_QUIT);
  EXPECT_EQ(app.calls.front(), "init");
  EXPECT_EQ(app.calls.back(), "exit");
  EXPECT_EQ(app.Count("exit"), 1);
  // Shut-down has a fixed order: OnExit comes before the subsystems are taken down, the sound
  // thread is stopped before the sound engine is deleted, and the broker, created first, goes
  // last.
  EXPECT_EQ(gHookCalls,
            (std::vector<std::string>{"CreateBroker", "RegisterMesh", "MathInit", "SetInstallDir", "CreateRenderer",
                                      "CreateSoundEngine", "CreateVideo", "OnInit", "CreateDevice 1 0 0",
                                      "StartSound", "InitInput", "PauseVideo 0", "PauseStream 0", "OnExit",
                                      "KillSoundThread", "DeleteVideo", "DeleteSoundEngine", "DXExit", "ExitInput",
                                      "ClosePakFiles", "FreeRenderer", "DestroyBroker"}));
  std::string log = app.AllLogs();
  EXPECT_EQ(log.rfind("Current CPU ", 0), 0u) << log;
  EXPECT_NE(log.find("Shell Parameters\n  -r hill.ral\n"), std::string::npos) << log;
  EXPECT_NE(log.find("WM_ACTIVATE 1\n-> pause 0\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("forgotten Fonts"), std::string::npos);
  EXPECT_EQ(sShellVars.Window, nullptr);
  EXPECT_EQ(lark_win32::TimePeriodDepth(), 0);
  EXPECT_EQ(sFontTableCount(), 0);
  EXPECT_FALSE(IsWindow(GetFocus()));
}

TEST_F(Startup, RunsFixedStepsBetweenFrames) {
  app.onInit = [] { CreateMainWindow("wendrix", 160, 120, 0, kWindowed); };
  // Runs on the real clock until 8 steps came (however slow a loaded machine is), at most 10 s.
  sU32 start = 0;
  int ticks = 0;
  app.onTick = [&ticks](sInt, sInt) { ticks++; };
  app.onFrame = [&start, &ticks] {
    if (!start) start = sGetTime();
    // If the 8 steps do not come, the time limit ends the loop and the check below fails, where
    // the test would otherwise hang.
    if (ticks >= 8 || sGetTime() - start > 10000) sQuit();
    sInvalidateWindow(nullptr);
  };
  char cmd[] = "";
  WinMain(nullptr, nullptr, cmd, SW_SHOW);
  EXPECT_GE(app.CountPrefix("tick"), 8);
  EXPECT_GT(app.Count("frame"), 1);
}

TEST_F(Startup, TheGamesFlagsRunFullScreenAndCarryOutASizeRequest) {
  sHooks = lark_test::RecordingHooks();
  sHooks.TestCooperativeLevel = [] { return sHRESULT(0); };
  app.recordPaint = false;
  app.onInit = [] {
    CreateMainWindow("wendrix", 800, 600, 0, 0x147);
    // The request is pending when the loop begins and is carried out by a paint that draws no
    // frame, so even the first frame must see a width of 640.
    sResetWindow(640, 480, 0);
  };
  int frames = 0;
  app.onFrame = [&frames] {
    sInt w, h;
    sGetScreenSize(&w, &h);
    EXPECT_EQ(w, 640);
    if (++frames == 3) sQuit();
    sInvalidateWindow(nullptr);
  };
  char cmd[] = "";
  WinMain(nullptr, nullptr, cmd, SW_SHOW);
  EXPECT_EQ(frames, 3);
  std::string log = app.AllLogs();
  EXPECT_NE(log.find("Reset Window 640 480\n"), std::string::npos) << log;
  EXPECT_NE(log.find("resize (2) 800 600 -> 640 480\n"), std::string::npos) << log;
  std::vector<std::string> devices;
  for (const auto& c : gHookCalls)
    if (c.rfind("CreateDevice", 0) == 0) devices.push_back(c);
  EXPECT_EQ(devices, (std::vector<std::string>{"CreateDevice 1 0 0", "CreateDevice 0 640 480"}));
}

TEST_F(Startup, RoundsDownUntilTheDeviceIsCreated) {
  sHooks = lark_test::RecordingHooks();
  static int before, after;
  // WinMain rounds down while OnInit runs, and creating the window with its device switches to
  // nearest, so code in OnInit can get different float results before and after CreateMainWindow.
  app.onInit = [] {
    before = std::fegetround();
    CreateMainWindow("wendrix", 160, 120, 0, sWF_D3D | kWindowed);
    after = std::fegetround();
    sQuit();
  };
  char cmd[] = "";
  WinMain(nullptr, nullptr, cmd, SW_SHOW);
  EXPECT_EQ(before, FE_DOWNWARD);
  EXPECT_EQ(after, FE_TONEAREST);
  EXPECT_EQ(std::fegetround(), FE_TONEAREST);  // the caller's mode is back
}

// OnInit has no callback here, so no window exists and no frame is drawn; the engines made before
// are still deleted, though the sound was not started.
TEST_F(Startup, NoWindowAfterInitEndsAtOnce) {
  sHooks = lark_test::RecordingHooks();
  char cmd[] = "";
  EXPECT_EQ(WinMain(nullptr, nullptr, cmd, SW_SHOW), 0);
  EXPECT_EQ(app.calls, (std::vector<std::string>{"init", "exit"}));
  EXPECT_EQ(gHookCalls.back(), "DestroyBroker");
  EXPECT_NE(std::find(gHookCalls.begin(), gHookCalls.end(), "DeleteSoundEngine"), gHookCalls.end());
  EXPECT_EQ(std::find(gHookCalls.begin(), gHookCalls.end(), "StartSound"), gHookCalls.end());
}

TEST_F(Startup, AFatalErrorInAFrameEndsWithCodeOneAfterOnExit) {
  // The threadsafe style runs the statement in a newly started copy of the test program, so its
  // exit and its threads do not touch the other tests.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  app.echoLog = true;
  app.onInit = [] { CreateMainWindow("wendrix", 160, 120, 0, kWindowed); };
  app.onFrame = [] { sFatal("frame %d broke", 3); };
  app.onExit = [] { std::fputs("<exit ran>\n", stderr); };
  lark_win32::SetMessageBoxToStderr(true);
  char cmd[] = "";
  EXPECT_EXIT(WinMain(nullptr, nullptr, cmd, SW_SHOW), ::testing::ExitedWithCode(1),
              "frame 3 broke\n<exit ran>\nCritical Error: frame 3 broke");
}

// The fatal path stops the sound thread while the failing thread may still hold a lock the sound thread
// needs; and a fatal error on the sound thread itself cannot take the window down from there. Each ends the
// process with code 1 and the message.
TEST_F(Startup, AFatalErrorEndsWhileTheSoundThreadRuns) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char* name;
    void (*frame)();
    const char* expected;
  };
  static const sStreamCallback failOnSoundThread = [](sS16*, sInt) { sFatal("stream broke"); };
  const Case cases[] = {
      {"frame", [] { sFatal("frame broke"); }, "frame broke\n.*stream thread exit\n.*Critical Error: frame broke"},
      {"frame under the sound lock",
       [] {
         // The lock is still held when sFatal waits for the sound thread, so the thread cannot
         // finish; the wait has to give up, log that and go on to the exit.
         SoundLock();
         sFatal("frame broke");
       },
       "frame broke\n.*SoundThread does not stop!\n.*Critical Error: frame broke"},
      {"sound thread",
       [] {
         // The callback fails on the sound thread while the main thread goes on drawing frames, so
         // the process is brought down from a thread that does not own the window.
         sSound->SetStreamCallback(failOnSoundThread, 44100, false);
         sInvalidateWindow(nullptr);
       },
       "stream broke\n.*Critical Error: stream broke"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    app.echoLog = true;
    static DWORD mainThread;
    app.onInit = [] {
      mainThread = GetCurrentThreadId();
      CreateMainWindow("wendrix", 160, 120, 0, sWF_SOUND | kWindowed);
    };
    app.onExit = [] {
      // Code 3 makes the check for exit code 1 fail when OnExit runs on a thread other than the
      // main one, and _Exit leaves at once without any clean-up.
      if (GetCurrentThreadId() != mainThread) std::_Exit(3);  // the window is the main thread's
    };
    app.onFrame = [frame = c.frame] {
      Sleep(50);  // the sound thread is in its loop by now
      frame();
    };
    lark_win32::SetMessageBoxToStderr(true);
    DSoundSetSink(DSoundSink::Null, nullptr, true);
    char cmd[] = "";
    EXPECT_EXIT(WinMain(nullptr, nullptr, cmd, SW_SHOW), ::testing::ExitedWithCode(1), c.expected);
    DSoundSetSink(DSoundSink::Default);
  }
}

}  // namespace
