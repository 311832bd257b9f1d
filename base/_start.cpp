// WinMain, the main window, the paint-driven frame cycle, the tick dispatcher and the critical-error path.
#include "base/_start.hpp"

#include "base/_startpc.hpp"
#include "compat/win32/clock.hpp"
#include "compat/win32/fpu.hpp"
#include "compat/win32/process.hpp"
#include "compat/win32/threads.hpp"

// Drives the whole program from its window messages. WinMain sets up the services, lets the
// application's OnInit create the window, then pumps messages until the window's destruction posts
// the quit. A paint draws one frame and then dispatches; timer and mouse messages dispatch too,
// and TickDispatch is where queued keys and fixed steps reach the application. These parts share
// sShellVars, AppState and DeviceLostState, so a handler often only sets a field that a later
// message acts on.
sApplication* sApp = nullptr;
sInt AppState = 0;
sU32 WindowFlags = 0;
sInt DeviceLostState = 0;
sShellState sShellVars = {};
sShell* sShellObj = nullptr;
sFontService* sFontServiceObj = nullptr;

namespace {

constexpr sInt kStepMs = 10;
// Caps one dispatch at 200 / 10 = 20 steps, so a long stall is not replayed in full.
constexpr sInt kMaxCatchUpMs = 200;
const sChar kClassName[] = "mordax2";

// WinMain installs this sink before it checks sApp, so the null branch carries the report if that
// check fails.
void AppLog(const sChar* text) {
  if (sApp)
    sApp->OnLog(text);
  else
    OutputDebugStringA(text);
}

DWORD gMainThread = 0;  // runs WinMain and owns the window

[[noreturn]] void CriticalErrorProc(const sChar* text) {
  // Through the log, so that OnLog is never entered by two threads at once.
  if (text) sLog("%s", text);
  sLog("\n");
  // Set before the destruction, so that a dispatch arriving meanwhile delivers no more keys or
  // steps.
  AppState = sAPP_FATAL;
  // Only the window's own thread can take it down: on the sound thread the destruction would wait for itself.
  if (sShellVars.Window && GetCurrentThreadId() == gMainThread) {
    DestroyWindow(sShellVars.Window);  // runs the whole destruction, OnExit included
    MSG msg;
    // Ends at the WM_QUIT that WM_DESTROY posts, so the message box below does not find it in the
    // queue.
    while (GetMessageA(&msg, nullptr, 0, 0)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
  }
  MessageBoxA(nullptr, text ? text : "", "Critical Error", MB_OK);
  ExitProcess(1);
}

void LogCpu() {
  static const struct {
    sU32 bit;
    const sChar* name;
  } kNames[] = {{sCPU_CMOVE, " CMOVE"}, {sCPU_RDTSC, " RDTSC"}, {sCPU_MMX, " MMX"},     {sCPU_MMX2, " MMX2"},
                {sCPU_SSE, " SSE"},     {sCPU_SSE2, " SSE2"},   {sCPU_3DNOW, " 3DNOW"}, {sCPU_3DNOW2, " 3DNOW2"}};
  sLog("Current CPU %08x:", sCpuFeatures);
  for (const auto& n : kNames)
    if (sCpuFeatures & n.bit) sLog(n.name);
  // The names carry their own leading blank, so the whole report forms one log line, closed here.
  sLog("\n");
}

void Pause() {
  sBool pause = (WindowFlags & sWF_NEVERPAUSE) ? sShellVars.Minimized : (!sShellVars.Active || sShellVars.Minimized);
  sLog("-> pause %d\n", sInt(pause));
  if (sHooks.PauseVideo) sHooks.PauseVideo(pause);
  if (sHooks.PauseStream && sHooks.SoundExists && sHooks.SoundExists()) sHooks.PauseStream(pause);
}

// Step 1 of the paint cycle: after an activation, restore the sound buffers at growing intervals.
void SoundRestore() {
  sShellState& s = sShellVars;
  if (GetFocus() != s.Window || !sHooks.SoundExists || !sHooks.SoundExists() || !s.Active) return;
  // A zero count means the series is finished; it must also return here because the next test
  // divides by it.
  if (s.SoundRestoreCount == 0 || s.SoundRestoreStart == 0) return;
  sU32 now = sGetTime();
  // With the count starting at 4, the waits are over 250, 333, 500 and 1000 ms, each measured from
  // the previous restore.
  if (now - s.SoundRestoreStart <= sU32(1000 / s.SoundRestoreCount)) return;
  s.SoundRestoreCount--;
  s.SoundRestoreStart = s.SoundRestoreCount == 0 ? 0 : now;
  if (sHooks.RestoreSoundBuffers) sHooks.RestoreSoundBuffers();
}

LRESULT Paint(HWND window) {
  sShellState& s = sShellVars;
  SoundRestore();
  // A minimised window reports a client size of 0 x 0. It is validated without drawing, otherwise
  // Windows would keep sending WM_PAINT.
  if (s.ReqWidth == 0 || s.ReqHeight == 0) {
    ValidateRect(window, nullptr);
    return 1;
  }
  if ((WindowFlags & sWF_FULLSCREEN) && DeviceLostState != 0 && sHooks.TestCooperativeLevel) {
    // While the device is still lost, control falls through to OnPaint, but the DeviceLostState
    // test further down holds back OnFrame.
    if (sHooks.TestCooperativeLevel() != sD3DERR_DEVICELOST) {
      if (DeviceLostState == 2) {
        sLog("resize (2) %d %d -> %d %d\n", s.DevWidth, s.DevHeight, s.ReqWidth, s.ReqHeight);
        // The device size catches up with the request only here, so until this paint
        // sGetScreenSize and sGetScreenRect can differ.
        s.DevWidth = s.ReqWidth;
        s.DevHeight = s.ReqHeight;
        if (sHooks.CreateDevice) sHooks.CreateDevice(false, s.DevWidth, s.DevHeight);
      } else {
        sLog("*** Restarting Lost Device\n");
        if (sHooks.CreateDevice) sHooks.CreateDevice(false, 0, 0);
      }
      return 0;  // the window stays invalid: the next paint draws
    }
  }
  sApp->OnPaint();
  // Must come before OnFrame, which ends by invalidating the window again. Validating afterwards
  // would wipe out that request and stop the chain of paints.
  ValidateRect(window, nullptr);
  if (s.Active && DeviceLostState == 0) {
    sApp->OnFrame();
    // OnFrame's own sInvalidateWindow has just set this flag; clearing it lets timer and mouse
    // messages dispatch between frames.
    s.FramePending = false;
    s.FrameCountdown = sFRAME_COUNTDOWN;
    TickDispatch();
  } else {
    s.FramePending = false;
    s.FrameCountdown = sFRAME_COUNTDOWN;
  }
  // ShowCursor changes a counter rather than a state, so it must run once per request and not on
  // every paint.
  if (s.HideCursorOnce) {
    s.HideCursorOnce = false;
    ShowCursor(FALSE);
  }
  return 0;
}

}  // namespace

void sApplication::OnLog(const sChar* text) { OutputDebugStringA(text); }

// ---- window ----

void CreateMainWindow(const sChar* title, sInt width, sInt height, sInt colorMode, sU32 flags) {
  sShellState& s = sShellVars;
  WNDCLASSA wc = {};
  wc.lpfnWndProc = WndProc;
  wc.hInstance = s.Instance;
  wc.lpszClassName = kClassName;
  wc.hbrBackground = GetStockObject(NULL_BRUSH);
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  wc.hIcon = LoadIconA(s.Instance, MAKEINTRESOURCEA(101));
  RegisterClassA(&wc);

  DWORD style = (flags & sWF_FIXEDFRAME) ? (WS_CAPTION | WS_SYSMENU) : WS_OVERLAPPEDWINDOW;
  DWORD exStyle = 0;
  if (flags & sWF_FULLSCREEN) {
    style = WS_POPUP;
    exStyle = WS_EX_TOPMOST;
  }
  // The frame grows outward from 0,0, so left and top may turn negative and the outer size is the
  // difference of the edges. A popup has no frame and keeps its size.
  if (flags & sWF_CLIENTSIZE) {
    RECT r = {0, 0, width, height};
    AdjustWindowRectEx(&r, style, FALSE, exStyle);
    width = r.right - r.left;
    height = r.bottom - r.top;
  }
  s.Aspect = 4.0f / 3.0f;
  // Sizes, colour mode and flags must be in place before CreateWindowExA, because WM_CREATE runs
  // inside that call and starts the device, sound and input from them.
  s.ReqWidth = s.DevWidth = width;
  s.ReqHeight = s.DevHeight = height;
  s.ColorMode = colorMode;
  WindowFlags = flags;
  s.Window = nullptr;
  CreateWindowExA(exStyle, kClassName, title, style, CW_USEDEFAULT, 0, width, height, nullptr, nullptr,
                  s.Instance, nullptr);
  // The handle is stored by WM_CREATE, not taken from the return value, so this checks that the
  // handler really ran.
  sVERIFY(s.Window != nullptr);
  // Asks for 1 ms, but Windows raises so short a period to its own minimum; steps are therefore
  // counted from the clock, never from timer messages.
  SetTimer(s.Window, 1, 1, nullptr);
  FontTableInit();
}

// Only records the request, and only in full screen. Paint sees state 2 and recreates the device
// at the new size.
void sResetWindow(sInt width, sInt height, sInt colorMode) {
  sShellState& s = sShellVars;
  if ((width == s.DevWidth && height == s.DevHeight) || !(WindowFlags & sWF_FULLSCREEN)) return;
  sLog("Reset Window %d %d\n", width, height);
  s.ReqWidth = width;
  s.ReqHeight = height;
  s.ColorMode = colorMode;
  DeviceLostState = 2;
}

void sInvalidateWindow(const RECT* rect) {
  InvalidateRect(sShellVars.Window, rect, FALSE);
  // While this is set, timer and mouse-move messages hold back their dispatch, so the frame comes
  // first.
  sShellVars.FramePending = true;
  sShellVars.FrameCountdown = sFRAME_COUNTDOWN;
}

void sGetScreenRect(RECT* rect) { *rect = {0, 0, sShellVars.ReqWidth, sShellVars.ReqHeight}; }

void sGetScreenSize(sInt* width, sInt* height) {
  *width = sShellVars.DevWidth;
  *height = sShellVars.DevHeight;
}

sF32 sGetAspect() { return sShellVars.Aspect; }
void sSetAspect(sF32 aspect) { sShellVars.Aspect = aspect; }

// Dispatching stops at once, but the close is posted, so the window outlives the callback that
// asked to quit.
void sQuit() {
  AppState = sAPP_QUIT;
  if (sShellVars.Window) PostMessageA(sShellVars.Window, WM_CLOSE, 0, 0);
}

sU32 sGetTime() { return timeGetTime(); }

sBool sFalse() { return false; }

// ---- window procedure ----

LRESULT WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  sShellState& s = sShellVars;
  switch (message) {
    case WM_CREATE:
      s.Window = window;
      if (WindowFlags & sWF_D3D) {
        if (sHooks.CreateDevice) sHooks.CreateDevice(true, 0, 0);
        // Creating the device leaves the main thread rounding to nearest for the rest of the run.
        _controlfp(_RC_NEAR | _PC_24, _MCW_RC | _MCW_PC);
      }
      if ((WindowFlags & sWF_SOUND) && sHooks.StartSound) sHooks.StartSound();
      if (sHooks.InitInput) sHooks.InitInput();
      timeBeginPeriod(1);
      return 0;

    case WM_CLOSE:
      DestroyWindow(window);
      return 0;

    case WM_DESTROY:
      timeEndPeriod(1);
      // Cleared first, so that a critical error or sQuit during the clean-up does not try to close
      // the window again.
      s.Window = nullptr;
      s.Active = false;
      // The application leaves while sound, video and device still exist; the sound thread is then
      // stopped before the engine object is deleted.
      sApp->OnExit();
      FontTableExit();
      if ((WindowFlags & sWF_SOUND) && sHooks.KillSoundThread) sHooks.KillSoundThread();
      if (sHooks.DeleteVideo) sHooks.DeleteVideo();
      if (sHooks.DeleteSoundEngine) sHooks.DeleteSoundEngine();
      if ((WindowFlags & sWF_D3D) && sHooks.DXExit) sHooks.DXExit();
      if (sHooks.ExitInput) sHooks.ExitInput();
      PostQuitMessage(0);
      return 0;

    case WM_SIZE:
      if (!(WindowFlags & sWF_FULLSCREEN)) {
        // The low half is the width and the high half the height: 0x01E00280 gives 640 x 480. In
        // full screen the requested size changes only through sResetWindow.
        s.ReqWidth = LOWORD(uintptr_t(lParam));
        s.ReqHeight = HIWORD(uintptr_t(lParam));
        InvalidateRect(window, nullptr, FALSE);
      }
      s.Minimized = wParam == SIZE_MINIMIZED;
      return 0;

    case WM_ACTIVATE: {
      sInt state = LOWORD(wParam);
      sLog("WM_ACTIVATE %x\n", state);
      if (state != 0) InvalidateRect(window, nullptr, FALSE);
      s.Active = state != 0;
      if (s.Active) {
        s.SoundRestoreStart = sGetTime();
        s.SoundRestoreCount = 4;
      }
      // Forced after the restore series is set up, so losing the focus keeps frames running
      // without starting a new series.
      if (WindowFlags & sWF_NEVERPAUSE) s.Active = true;
      Pause();
      return 0;
    }

    case WM_PAINT:
      return Paint(window);

    case WM_TIMER:
      // A pending frame delays the dispatch for up to 16 timer messages; if no paint came by then,
      // steps go on without it. An inactive window does not count down.
      if (s.FramePending) {
        if (!s.Active) return 0;
        if (--s.FrameCountdown != 0) return 0;
        s.FramePending = false;
        TickDispatch();
      } else if (s.Active) {
        TickDispatch();
      }
      return 0;

    case WM_MOUSEMOVE:
      // The cast keeps the sign: with the mouse captured, a position left of the client area
      // arrives as 0xFFFB, for example, and must become -5.
      s.MouseX = sS16(LOWORD(uintptr_t(lParam)));
      s.MouseY = sS16(HIWORD(uintptr_t(lParam)));
      if (!s.FramePending && s.Active) TickDispatch();
      return 0;

    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_XBUTTONDOWN:
      // Recorded before the dispatch below, so its steps already see the click.
      if (message == WM_LBUTTONDOWN) s.MouseClicks |= 1;
      if (message == WM_RBUTTONDOWN) s.MouseClicks |= 2;
      if (message == WM_MBUTTONDOWN) s.MouseClicks |= 4;
      SetCapture(window);
      TickDispatch();
      return 0;

    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
    case WM_XBUTTONUP:
    case WM_NCLBUTTONUP:
    case WM_NCRBUTTONUP:
    case WM_NCMBUTTONUP:
    case WM_NCXBUTTONUP:
      ReleaseCapture();
      TickDispatch();
      return 0;

    // Alt combinations come as WM_SYSKEYDOWN instead and still reach DefWindowProcA, so Alt+F4
    // keeps working.
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
      return 0;  // the keyboard is read through DirectInput only

    default:
      return DefWindowProcA(window, message, wParam, lParam);
  }
}

// ---- tick dispatch ----

void TickDispatch() {
  sShellState& s = sShellVars;
  if (sHooks.PollKeyboard) sHooks.PollKeyboard();
  sInt count = sMin(s.KeyCount, sKEYQUEUE_MAX);
  // The state is tested before each key, as OnKey may call sQuit; the remaining codes are then
  // dropped.
  for (sInt i = 0; i < count && AppState == sAPP_RUNNING; i++) sApp->OnKey(s.KeyQueue[i]);
  s.KeyCount = 0;
  if (AppState != sAPP_RUNNING) return;

  sU32 now = sGetTime();
  // Several messages can fall within one millisecond; only the first moves the clock, and click
  // bits stay set for the next dispatch that does.
  if (now == s.LastTime) return;
  s.LastTime = now;
  sApp->OnTime(now);
  // Differences, not values, are compared, so the clock's wrap at 2^32 changes nothing.
  if (sS32(now - sU32(s.StepClock)) > kMaxCatchUpMs) s.StepClock = sInt(now - kMaxCatchUpMs);
  while (sS32(now - sU32(s.StepClock)) >= kStepMs) {
    sApp->OnTick(s.StepClock, kStepMs);
    if (sHooks.CountStep) sHooks.CountStep();
    // Advances by whole steps, so the remainder carries over: from 5010 to 5037, two steps run and
    // 7 ms wait for the next dispatch.
    s.StepClock = sInt(sU32(s.StepClock) + kStepMs);
  }
  s.MouseClicks = 0;
}

// ---- entry ----

sInt WinMain(HINSTANCE instance, HINSTANCE, sChar* commandLine, sInt) {
  sShellState& s = sShellVars;
  sLogSinkFn previousSink = sSetLogSink(AppLog);
  sFatalFn previousFatal = sSetFatalHandler(CriticalErrorProc);
  // A zero mask changes nothing and only reads the current mode, which is put back at the end.
  UINT previousFpu = _controlfp(0, 0);
  sVERIFY(sApp != nullptr);
  gMainThread = GetCurrentThreadId();

  // Starts from a cleared state, so nothing left by an earlier call of WinMain in the same process
  // carries over.
  s = sShellState{};
  s.Instance = instance;
  AppState = 0;
  WindowFlags = 0;
  DeviceLostState = 0;

  sDetectCPU();
  LogCpu();
  AppState = sAPP_INIT;
  // The log handles are the process's standard output and error (sWriteLog).

  sInitClasses();
  if (sHooks.RegisterMesh) sHooks.RegisterMesh();
  if (sHooks.MathInit) sHooks.MathInit();
  _controlfp(_PC_24 | _RC_DOWN, _MCW_PC | _MCW_RC);
  if (sHooks.SetInstallDir) sHooks.SetInstallDir();

  sShellObj = new sShell;
  if (sHooks.CreateRenderer) sHooks.CreateRenderer();
  sFontServiceObj = new sFontService;
  if (sHooks.CreateSoundEngine) sHooks.CreateSoundEngine();
  if (sHooks.CreateVideo) sHooks.CreateVideo();

  // Parsed before OnInit, so the application can already query the parameters there.
  sParseShellParams(commandLine);
  sApp->OnInit();

  s.Active = true;
  s.Minimized = false;
  // Taken after OnInit, so loading time does not turn into steps.
  s.StepClock = sInt(sGetTime());
  s.LastTime = sU32(s.StepClock);

  if (!s.Window) {
    s.Active = false;
    sApp->OnExit();
    // Never started, but still owned: free them as the window's destruction would have.
    if (sHooks.DeleteVideo) sHooks.DeleteVideo();
    if (sHooks.DeleteSoundEngine) sHooks.DeleteSoundEngine();
  } else {
    ShowWindow(s.Window, SW_SHOW);
    // Set after ShowWindow, so the activation and size messages it sends cannot deliver keys or
    // steps yet.
    AppState = sAPP_RUNNING;
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
  }

  // By now OnExit has run on either path, so the services the application used can go; the broker
  // goes last.
  if (sHooks.ClosePakFiles) sHooks.ClosePakFiles();
  delete sFontServiceObj;
  sFontServiceObj = nullptr;
  if (sHooks.FreeRenderer) sHooks.FreeRenderer();
  delete sShellObj;
  sShellObj = nullptr;
  if (sHooks.DestroyBroker) sHooks.DestroyBroker();

  _controlfp(previousFpu, _MCW_RC | _MCW_PC);
  // The handlers go back in reverse order, the log last, so a critical error until then still
  // reaches the log.
  sSetFatalHandler(previousFatal);
  sSetLogSink(previousSink);
  return 0;
}
