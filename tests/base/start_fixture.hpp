// Test doubles for the shell: an application object that records what it is handed, a settable clock and a
// hook table that records the calls start-up and the window make into the other subsystems.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/_start.hpp"
#include "compat/win32/clock.hpp"

namespace lark_test {

// Every call as a line: "init", "exit", "key 0x...", "frame", "paint", "time N", "tick T S", log lines as
// they stand. Hooks, when set, run inside the call.
class RecordingApp : public sApplication {
 public:
  std::vector<std::string> calls;
  std::vector<std::string> logs;
  std::function<void()> onInit, onExit, onFrame;
  std::function<void(sU32)> onKey;
  std::function<void(sInt, sInt)> onTick;
  bool recordPaint = true;
  bool echoLog = false;  // also write log lines to stderr (death tests match them there)

  void OnInit() override {
    calls.push_back("init");
    if (onInit) onInit();
  }
  void OnExit() override {
    calls.push_back("exit");
    if (onExit) onExit();
  }
  void OnKey(sU32 code) override {
    char b[32];
    std::snprintf(b, sizeof b, "key 0x%x", code);
    calls.push_back(b);
    if (onKey) onKey(code);
  }
  void OnFrame() override {
    calls.push_back("frame");
    if (onFrame) onFrame();
  }
  void OnPaint() override {
    if (recordPaint) calls.push_back("paint");
  }
  void OnTime(sU32 now) override { calls.push_back("time " + std::to_string(now)); }
  void OnTick(sInt time, sInt step) override {
    calls.push_back("tick " + std::to_string(time) + " " + std::to_string(step));
    if (onTick) onTick(time, step);
  }
  void OnLog(const sChar* text) override {
    logs.push_back(text);
    if (echoLog) std::fputs(text, stderr);
  }

  int Count(const std::string& call) const {
    int n = 0;
    for (const auto& c : calls) n += c == call;
    return n;
  }
  int CountPrefix(const std::string& prefix) const {
    int n = 0;
    for (const auto& c : calls) n += c.rfind(prefix, 0) == 0;
    return n;
  }
  std::string AllLogs() const {
    std::string s;
    for (const auto& l : logs) s += l;
    return s;
  }
};

// A clock that only moves when the test moves it.
inline sU32 gFakeNow = 0;
inline DWORD FakeClock() { return gFakeNow; }

// Names of the hook calls, in order.
inline std::vector<std::string> gHookCalls;

inline sStartHooks RecordingHooks() {
  sStartHooks h = {};
#define LARK_REC(name) h.name = [] { gHookCalls.push_back(#name); }
  LARK_REC(MathInit);
  LARK_REC(SetInstallDir);
  LARK_REC(CreateSoundEngine);
  LARK_REC(CreateVideo);
  LARK_REC(ClosePakFiles);
  LARK_REC(CreateRenderer);
  LARK_REC(FreeRenderer);
  LARK_REC(CreateBroker);
  LARK_REC(RegisterMesh);
  LARK_REC(DestroyBroker);
  LARK_REC(DXExit);
  LARK_REC(StartSound);
  LARK_REC(KillSoundThread);
  LARK_REC(DeleteSoundEngine);
  LARK_REC(RestoreSoundBuffers);
  LARK_REC(DeleteVideo);
  LARK_REC(InitInput);
  LARK_REC(ExitInput);
#undef LARK_REC
  h.CreateDevice = [](sBool first, sInt w, sInt hgt) {
    gHookCalls.push_back("CreateDevice " + std::to_string(first) + " " + std::to_string(w) + " " +
                         std::to_string(hgt));
    DeviceLostState = 0;
  };
  h.SoundExists = [] { return sBool(true); };
  h.PauseStream = [](sBool p) { gHookCalls.push_back("PauseStream " + std::to_string(p)); };
  h.PauseVideo = [](sBool p) { gHookCalls.push_back("PauseVideo " + std::to_string(p)); };
  return h;
}

// Resets the shell's globals around each test; the clock is the fake one.
class ShellTest : public ::testing::Test {
 protected:
  RecordingApp app;

  void SetUp() override {
    previousClock_ = lark_win32::SetClock(FakeClock);
    gFakeNow = 1000;
    gHookCalls.clear();
    sHooks = sDefaultStartHooks();
    sShellVars = sShellState{};
    sShellVars.StepClock = 1000;
    sShellVars.LastTime = 1000;
    AppState = sAPP_RUNNING;
    WindowFlags = 0;
    DeviceLostState = 0;
    sApp = &app;
  }
  void TearDown() override {
    if (sShellVars.Window) DestroyWindow(sShellVars.Window);
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
    sApp = nullptr;
    sHooks = sDefaultStartHooks();
    lark_win32::SetClock(previousClock_);
  }

 private:
  lark_win32::ClockFn previousClock_ = nullptr;
};

}  // namespace lark_test
