// Start-up, the main window and its message loop, the frame cycle and the fixed 10 ms steps, shell services,
// shell parameters and class registration.
//
// The game implements sApplication once and points sApp at it before calling WinMain. WinMain runs the
// start-up in this order: log hand-over to OnLog, processor report, AppState 1, class registration, math
// tables, floating-point mode, installation folder, service objects, sound engine and video object, shell
// parameters, OnInit (which must call CreateMainWindow), show the window, AppState 2, message loop; then
// packfiles closed, service objects freed, broker destroyed.
//
// The parts of other subsystems that start-up and the window drive (Direct3D device, sound engine, video
// player, DirectInput, packfiles, math tables, broker, frame statistics) are reached only through the hook
// table sStartHooks (see below). Its defaults live in base/_starthooks.cpp: a subsystem plugs in by setting its
// entry there; tests replace entries at run time. A null entry means "not there" and is skipped.
#pragma once

#include "base/_types.hpp"
#include "base/_clock.hpp"
#include "compat/win32/window.hpp"

class sObject;
class sRenderer;

// ---- the application interface ----

class sApplication {
 public:
  virtual ~sApplication() = default;
  virtual void OnInit() = 0;                     // 0: must create the main window (CreateMainWindow)
  virtual void OnExit() = 0;                     // 1: from the window's destruction, once
  virtual void OnKey(sU32 code) = 0;             // 2: one queued input code, oldest first
  virtual void OnFrame() = 0;                    // 3: one frame; ends with sInvalidateWindow(nullptr)
  virtual void OnPaint() {}                      // 4: every paint with a non-empty screen, before the frame
  virtual void OnTime(sU32 now) = 0;             // 5: the clock moved
  virtual void OnTick(sInt time, sInt step) = 0; // 6: one fixed step; step is always 10
  virtual void OnSpare(sInt, sInt) {}            // 7: never called
  virtual void OnLog(const sChar* text);         // 8: every log line; default: the debugger output
  virtual void OnDeviceReset() {}                // 9: after the device was created or reset
};

// The one application object; the game sets it before WinMain. Nothing here creates or frees it.
extern sApplication* sApp;

// ---- shell state ----

enum sAppStateValue : sInt {
  sAPP_INIT = 1,     // initialising
  sAPP_RUNNING = 2,  // key codes and the clock are dispatched
  sAPP_QUIT = 3,     // quit requested
  sAPP_FATAL = 4,    // fatal error
};

// WindowFlags bits.
constexpr sU32 sWF_D3D = 0x001;          // the device is created with the window and released with it
constexpr sU32 sWF_FULLSCREEN = 0x002;   // popup, topmost; device loss and size requests are handled
constexpr sU32 sWF_SOUND = 0x004;        // the sound engine is started and stopped with the window
constexpr sU32 sWF_CLIENTSIZE = 0x008;   // the size given is the client size
constexpr sU32 sWF_FIXEDFRAME = 0x010;   // caption and system menu only (windowed)
constexpr sU32 sWF_LARGEDEPTH = 0x100;   // 1024 x 1024 depth surface when the back buffer is smaller
constexpr sU32 sWF_NEVERPAUSE = 0x200;   // only minimising pauses

constexpr sInt sKEYQUEUE_MAX = 64;
constexpr sInt sFRAME_COUNTDOWN = 16;  // timer ticks after which a pending frame is given up

extern sInt AppState;
extern sU32 WindowFlags;
extern sInt DeviceLostState;  // 0 usable, 1 device lost (a present failed), 2 new screen size requested

// The rest of the shell's state, one instance for the run. Other subsystems read and write their parts:
// input fills the key queue and reads the click bits, the device sets HideCursorOnce and the device size.
struct sShellState {
  HINSTANCE Instance;
  HWND Window;              // 0 when there is no window
  sBool Active;             // frames and dispatches run
  sBool Minimized;
  sBool FramePending;       // a repaint was requested by sInvalidateWindow
  sInt FrameCountdown;
  sInt StepClock;           // start of the next fixed step (ms, wraps with the clock)
  sU32 LastTime;            // clock value of the last dispatch
  sInt ReqWidth, ReqHeight; // requested screen size (sGetScreenRect)
  sInt DevWidth, DevHeight; // size of the current device (sGetScreenSize)
  sInt ColorMode;           // 0 prefer 32-bit back buffers, 1 or 2 16-bit only
  sF32 Aspect;
  sBool HideCursorOnce;
  sInt SoundRestoreCount;
  sU32 SoundRestoreStart;
  sS16 MouseX, MouseY;
  sU32 MouseClicks;         // 1 left, 2 right, 4 middle, since the last dispatch that moved the clock
  sU32 KeyQueue[sKEYQUEUE_MAX];
  sInt KeyCount;
};
extern sShellState sShellVars;

// ---- hook points of the other subsystems ----

using sHRESULT = sS32;
constexpr sHRESULT sD3DERR_DEVICELOST = sHRESULT(0x88760868u);

struct sStartHooks {
  // WinMain
  void (*MathInit)();                      // math tables (step 6)
  void (*SetInstallDir)();                 // change to the installation folder (step 8)
  void (*CreateSoundEngine)();             // construct, not start (step 9)
  void (*CreateVideo)();                   // the video object (step 9)
  void (*ClosePakFiles)();                 // step 16
  void (*CreateRenderer)();                // the renderer's service object (step 9), freed at step 16
  void (*FreeRenderer)();
  // the broker and its prototypes (sInitClasses)
  void (*CreateBroker)();
  void (*AddClass)(sObject* prototype);
  void (*RegisterMesh)();                  // the 20th prototype, "ME3D", right after sInitClasses
  void (*DestroyBroker)();                 // reports the objects still alive
  // the Direct3D device (flag 0x001); a successful creation sets DeviceLostState to 0
  void (*CreateDevice)(sBool first, sInt width, sInt height);
  sHRESULT (*TestCooperativeLevel)();      // 0 when usable; sD3DERR_DEVICELOST while lost or when there is none
  void (*DXExit)();
  // the sound engine (flag 0x004)
  sBool (*SoundExists)();
  void (*StartSound)();
  void (*KillSoundThread)();               // stops the thread and releases the device
  void (*DeleteSoundEngine)();             // frees the object and clears its pointer
  void (*PauseStream)(sBool pause);
  void (*RestoreSoundBuffers)();
  // the video object
  void (*PauseVideo)(sBool pause);         // only while the object exists
  void (*DeleteVideo)();                   // deletes it and clears its pointer
  // DirectInput
  void (*InitInput)();
  void (*ExitInput)();
  void (*PollKeyboard)();                  // appends codes to sShellVars.KeyQueue
  // frame statistics: one fixed step was run
  void (*CountStep)();
};
extern sStartHooks sHooks;
// The defaults of base/_starthooks.cpp (tests restore them with sHooks = sDefaultStartHooks()).
sStartHooks sDefaultStartHooks();

// ---- service objects ----
// Data-less objects through which the subsystems reach the shell's and the fonts' services; they live from
// step 9 of the start-up until WinMain returns. The renderer's object is made through sHooks.CreateRenderer.
class sShell {};
class sFontService {};
extern sShell* sShellObj;
extern sFontService* sFontServiceObj;

// ---- entry ----

sInt WinMain(HINSTANCE instance, HINSTANCE previous, sChar* commandLine, sInt showMode);

// ---- window and screen ----

void CreateMainWindow(const sChar* title, sInt width, sInt height, sInt colorMode, sU32 flags);
void sResetWindow(sInt width, sInt height, sInt colorMode);
void sInvalidateWindow(const RECT* rect);
void sGetScreenRect(RECT* rect);
void sGetScreenSize(sInt* width, sInt* height);
sF32 sGetAspect();
void sSetAspect(sF32 aspect);
void sQuit();
LRESULT WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void TickDispatch();

// ---- clock and keys ----

inline sU32 sKeyCodeBase(sU32 code) { return code & ~0x7FFE0000u; }
sBool sFalse();

// ---- shell parameters ----

constexpr sInt sSHELLPARAM_MAX = 64;
constexpr sInt sSHELLPARAM_TEXT = 4096;

void sParseShellParams(const sChar* commandLine);
const sChar* sGetShellParam(const sChar* name, sInt n);
sBool sHasShellParam(const sChar* name);

// ---- class registration ----

// Creates the broker and registers the base library's prototypes in their fixed order.
void sInitClasses();
// The class ids of that order (19 entries), and whether each class exists yet in this build.
constexpr sInt sBASECLASS_COUNT = 19;
sU32 sBaseClassId(sInt index);
sBool sBaseClassBuilt(sInt index);
// A new prototype of base class index (the caller holds its reference); null while the class is not built.
sObject* sNewBaseClass(sInt index);
