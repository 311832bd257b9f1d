// DirectInput 8 over SDL2: the system keyboard (buffered, DirectInput key indices), the system mouse and the
// attached joysticks and game controllers, plus the keyboard layout calls VkKeyScanA and MapVirtualKeyA.
//
// Devices are fed from SDL events (an SDL_AddEventWatch sees every event before the window queue takes it)
// and, when LARK_INPUT_SCRIPT names a file, from a script of timed events (see compat/dinput/script.hpp and
// the README). Foreground devices lose their acquisition when the cooperative window loses the focus; the next
// read reports DIERR_INPUTLOST and acquiring fails until the window has the focus again. The mouse of a
// full-screen window runs SDL's relative mode while it is acquired, so that its movement goes on at the edges.
//
// Joysticks: the script's pads (4 axes, 32 buttons, 4 hats) come first, then every SDL joystick; an SDL game
// controller gives its sticks as x, y and z, z rotation, its triggers as x and y rotation, 11 buttons (A, B, X, Y,
// shoulders, back, start, stick presses, guide) and its pad as hat 0.
//
// Only the standard data formats are accepted: c_dfDIKeyboard, c_dfDIMouse and c_dfDIJoystick2.
#pragma once

#include "compat/win32/types.hpp"

using UINT_PTR = uintptr_t;
using SHORT = int16_t;

// ---- results ----

constexpr HRESULT DI_OK = S_OK;
constexpr HRESULT DI_NOEFFECT = S_FALSE;
constexpr HRESULT DI_BUFFEROVERFLOW = S_FALSE;
constexpr HRESULT DI_POLLEDDEVICE = 2;
constexpr HRESULT DIERR_INVALIDPARAM = E_INVALIDARG;
constexpr HRESULT DIERR_UNSUPPORTED = E_NOTIMPL;
constexpr HRESULT DIERR_OUTOFMEMORY = E_OUTOFMEMORY;
constexpr HRESULT DIERR_INPUTLOST = HRESULT(0x8007001Eu);
constexpr HRESULT DIERR_NOTACQUIRED = HRESULT(0x8007000Cu);
constexpr HRESULT DIERR_ACQUIRED = HRESULT(0x800700AAu);
constexpr HRESULT DIERR_OTHERAPPHASPRIO = HRESULT(0x80070005u);
constexpr HRESULT DIERR_NOTFOUND = HRESULT(0x80070002u);
constexpr HRESULT DIERR_OBJECTNOTFOUND = DIERR_NOTFOUND;
constexpr HRESULT DIERR_DEVICENOTREG = HRESULT(0x80040154u);
constexpr HRESULT DIERR_OLDDIRECTINPUTVERSION = HRESULT(0x8007047Eu);

constexpr DWORD DIRECTINPUT_VERSION = 0x0800;

// ---- identifiers ----

extern const GUID IID_IDirectInput8A;
extern const GUID GUID_SysKeyboard;
extern const GUID GUID_SysMouse;
extern const GUID GUID_XAxis;
extern const GUID GUID_YAxis;
extern const GUID GUID_ZAxis;
extern const GUID GUID_RxAxis;
extern const GUID GUID_RyAxis;
extern const GUID GUID_RzAxis;
extern const GUID GUID_Slider;
extern const GUID GUID_Button;
extern const GUID GUID_Key;
extern const GUID GUID_POV;
// Property identifiers (DirectInput's small-number property GUIDs, as values).
extern const GUID DIPROP_BUFFERSIZE;
extern const GUID DIPROP_AXISMODE;
extern const GUID DIPROP_RANGE;
extern const GUID DIPROP_SCANCODE;

// ---- constants ----

constexpr DWORD DI8DEVCLASS_ALL = 0;
constexpr DWORD DI8DEVCLASS_DEVICE = 1;
constexpr DWORD DI8DEVCLASS_POINTER = 2;
constexpr DWORD DI8DEVCLASS_KEYBOARD = 3;
constexpr DWORD DI8DEVCLASS_GAMECTRL = 4;
constexpr DWORD DIEDFL_ALLDEVICES = 0;
constexpr DWORD DIEDFL_ATTACHEDONLY = 1;

constexpr DWORD DI8DEVTYPE_MOUSE = 0x12;
constexpr DWORD DI8DEVTYPE_KEYBOARD = 0x13;
constexpr DWORD DI8DEVTYPE_JOYSTICK = 0x14;
constexpr DWORD DI8DEVTYPE_GAMEPAD = 0x15;

constexpr BOOL DIENUM_STOP = 0;
constexpr BOOL DIENUM_CONTINUE = 1;

constexpr DWORD DISCL_EXCLUSIVE = 0x1;
constexpr DWORD DISCL_NONEXCLUSIVE = 0x2;
constexpr DWORD DISCL_FOREGROUND = 0x4;
constexpr DWORD DISCL_BACKGROUND = 0x8;

constexpr DWORD DIPH_DEVICE = 0;
constexpr DWORD DIPH_BYOFFSET = 1;
constexpr DWORD DIPH_BYID = 2;
constexpr DWORD DIPROPAXISMODE_ABS = 0;
constexpr DWORD DIPROPAXISMODE_REL = 1;

constexpr DWORD DIDFT_ALL = 0x00000000;
constexpr DWORD DIDFT_RELAXIS = 0x00000001;
constexpr DWORD DIDFT_ABSAXIS = 0x00000002;
constexpr DWORD DIDFT_AXIS = 0x00000003;
constexpr DWORD DIDFT_PSHBUTTON = 0x00000004;
constexpr DWORD DIDFT_TGLBUTTON = 0x00000008;
constexpr DWORD DIDFT_BUTTON = 0x0000000C;
constexpr DWORD DIDFT_POV = 0x00000010;
constexpr DWORD DIDFT_MAKEINSTANCE(DWORD n) { return (n & 0xFFFF) << 8; }
constexpr DWORD DIDFT_GETINSTANCE(DWORD type) { return (type >> 8) & 0xFFFF; }

constexpr DWORD DIDC_ATTACHED = 0x1;
constexpr DWORD DIDC_POLLEDDEVICE = 0x2;

// Data offsets of the standard formats.
constexpr DWORD DIMOFS_X = 0;
constexpr DWORD DIMOFS_Y = 4;
constexpr DWORD DIMOFS_Z = 8;
constexpr DWORD DIMOFS_BUTTON0 = 12;
constexpr DWORD DIJOFS_X = 0;
constexpr DWORD DIJOFS_Y = 4;
constexpr DWORD DIJOFS_Z = 8;
constexpr DWORD DIJOFS_RX = 12;
constexpr DWORD DIJOFS_RY = 16;
constexpr DWORD DIJOFS_RZ = 20;
constexpr DWORD DIJOFS_SLIDER(DWORD n) { return 24 + 4 * n; }
constexpr DWORD DIJOFS_POV(DWORD n) { return 32 + 4 * n; }
constexpr DWORD DIJOFS_BUTTON(DWORD n) { return 48 + n; }

// ---- key indices (the keyboard's set-1 scan codes; 0x80 and up for the extended keys) ----

constexpr DWORD DIK_ESCAPE = 0x01;
constexpr DWORD DIK_1 = 0x02;
constexpr DWORD DIK_0 = 0x0B;
constexpr DWORD DIK_BACK = 0x0E;
constexpr DWORD DIK_TAB = 0x0F;
constexpr DWORD DIK_Q = 0x10;
constexpr DWORD DIK_RETURN = 0x1C;
constexpr DWORD DIK_LCONTROL = 0x1D;
constexpr DWORD DIK_A = 0x1E;
constexpr DWORD DIK_LSHIFT = 0x2A;
constexpr DWORD DIK_RSHIFT = 0x36;
constexpr DWORD DIK_LMENU = 0x38;
constexpr DWORD DIK_SPACE = 0x39;
constexpr DWORD DIK_F1 = 0x3B;
constexpr DWORD DIK_NUMPAD0 = 0x52;
constexpr DWORD DIK_RCONTROL = 0x9D;
constexpr DWORD DIK_SYSRQ = 0xB7;
constexpr DWORD DIK_RMENU = 0xB8;
constexpr DWORD DIK_UP = 0xC8;
constexpr DWORD DIK_LEFT = 0xCB;
constexpr DWORD DIK_RIGHT = 0xCD;
constexpr DWORD DIK_DOWN = 0xD0;

// ---- records ----

struct DIDEVCAPS {
  DWORD dwSize;
  DWORD dwFlags;
  DWORD dwDevType;
  DWORD dwAxes;
  DWORD dwButtons;
  DWORD dwPOVs;
  DWORD dwFFSamplePeriod;
  DWORD dwFFMinTimeResolution;
  DWORD dwFirmwareRevision;
  DWORD dwHardwareRevision;
  DWORD dwFFDriverVersion;
};

struct DIOBJECTDATAFORMAT {
  const GUID* pguid;
  DWORD dwOfs;
  DWORD dwType;
  DWORD dwFlags;
};

struct DIDATAFORMAT {
  DWORD dwSize;
  DWORD dwObjSize;
  DWORD dwFlags;
  DWORD dwDataSize;  // bytes of the state record
  DWORD dwNumObjs;
  const DIOBJECTDATAFORMAT* rgodf;  // not listed by the stand-in (null): the formats are known by address
};
extern const DIDATAFORMAT c_dfDIKeyboard;  // 256 bytes, one per key index, bit 0x80 held
extern const DIDATAFORMAT c_dfDIMouse;     // DIMOUSESTATE
extern const DIDATAFORMAT c_dfDIJoystick2; // DIJOYSTATE2

struct DIMOUSESTATE {
  LONG lX, lY, lZ;
  BYTE rgbButtons[4];
};

struct DIJOYSTATE2 {
  LONG lX, lY, lZ, lRx, lRy, lRz;
  LONG rglSlider[2];
  DWORD rgdwPOV[4];  // 1/100 degree clockwise from up; 0xFFFFFFFF centred
  BYTE rgbButtons[128];
  LONG lVX, lVY, lVZ, lVRx, lVRy, lVRz;
  LONG rglVSlider[2];
  LONG lAX, lAY, lAZ, lARx, lARy, lARz;
  LONG rglASlider[2];
  LONG lFX, lFY, lFZ, lFRx, lFRy, lFRz;
  LONG rglFSlider[2];
};
static_assert(sizeof(DIMOUSESTATE) == 16 && sizeof(DIJOYSTATE2) == 272);

struct DIDEVICEOBJECTDATA {
  DWORD dwOfs;   // key index for the keyboard
  DWORD dwData;  // bit 0x80: pressed
  DWORD dwTimeStamp;
  DWORD dwSequence;
  UINT_PTR uAppData;
};

struct DIPROPHEADER {
  DWORD dwSize;
  DWORD dwHeaderSize;
  DWORD dwObj;
  DWORD dwHow;
};
struct DIPROPDWORD {
  DIPROPHEADER diph;
  DWORD dwData;
};
struct DIPROPRANGE {
  DIPROPHEADER diph;
  LONG lMin;
  LONG lMax;
};

struct DIDEVICEINSTANCEA {
  DWORD dwSize;
  GUID guidInstance;
  GUID guidProduct;
  DWORD dwDevType;
  char tszInstanceName[260];
  char tszProductName[260];
  GUID guidFFDriver;
  WORD wUsagePage;
  WORD wUsage;
};

struct DIDEVICEOBJECTINSTANCEA {
  DWORD dwSize;
  GUID guidType;
  DWORD dwOfs;
  DWORD dwType;
  DWORD dwFlags;
  char tszName[260];
};

using LPDIENUMDEVICESCALLBACKA = BOOL (*)(const DIDEVICEINSTANCEA* instance, LPVOID context);
using LPDIENUMDEVICEOBJECTSCALLBACKA = BOOL (*)(const DIDEVICEOBJECTINSTANCEA* object, LPVOID context);

// ---- interfaces ----

struct IDirectInputDevice8A {
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
  virtual HRESULT GetCapabilities(DIDEVCAPS* caps) = 0;
  // Axes (x, y, z and z rotation first), buttons and hats, filtered by the DIDFT_ type bits (0: all).
  virtual HRESULT EnumObjects(LPDIENUMDEVICEOBJECTSCALLBACKA callback, LPVOID context, DWORD flags) = 0;
  virtual HRESULT GetProperty(REFGUID property, DIPROPHEADER* header) = 0;
  virtual HRESULT SetProperty(REFGUID property, const DIPROPHEADER* header) = 0;
  virtual HRESULT Acquire() = 0;
  virtual HRESULT Unacquire() = 0;
  virtual HRESULT GetDeviceState(DWORD size, LPVOID data) = 0;
  // Removes up to *count events (oldest first) from the buffer; with data null they are only dropped.
  virtual HRESULT GetDeviceData(DWORD objectSize, DIDEVICEOBJECTDATA* data, DWORD* count, DWORD flags) = 0;
  virtual HRESULT SetDataFormat(const DIDATAFORMAT* format) = 0;
  virtual HRESULT SetCooperativeLevel(HWND window, DWORD flags) = 0;
  virtual HRESULT Poll() = 0;

 protected:
  virtual ~IDirectInputDevice8A() = default;
};
using LPDIRECTINPUTDEVICE8A = IDirectInputDevice8A*;
using LPDIRECTINPUTDEVICE8 = IDirectInputDevice8A*;

struct IDirectInput8A {
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
  virtual HRESULT CreateDevice(REFGUID instance, LPDIRECTINPUTDEVICE8A* device, void* outer) = 0;
  virtual HRESULT EnumDevices(DWORD deviceClass, LPDIENUMDEVICESCALLBACKA callback, LPVOID context,
                              DWORD flags) = 0;

 protected:
  virtual ~IDirectInput8A() = default;
};
using LPDIRECTINPUT8A = IDirectInput8A*;
using LPDIRECTINPUT8 = IDirectInput8A*;

HRESULT DirectInput8Create(HINSTANCE instance, DWORD version, REFIID iid, LPVOID* out, void* outer);

// ---- keyboard layout ----

constexpr UINT MAPVK_VK_TO_VSC = 0;
constexpr UINT MAPVK_VSC_TO_VK = 1;
// Low byte the virtual key, high byte the shift state (1 shift, 2 control, 4 alt); -1 when no key gives c.
SHORT VkKeyScanA(char c);
// MAPVK_VK_TO_VSC and MAPVK_VSC_TO_VK; 0 when there is no such key.
UINT MapVirtualKeyA(UINT code, UINT mapType);

namespace lark_dinput {
// Which layout the two calls describe: "fixed" (a built-in German layout, the same on every machine, for
// tests) or "system" (the layout SDL reports for the keyboard). Default: LARK_KEYBOARD_LAYOUT, else "system".
// Returns false for an unknown name.
bool SetKeyboardLayout(const char* name);
}  // namespace lark_dinput


// ---- scripted input ----

constexpr HRESULT DIERR_NOTBUFFERED = HRESULT(0x80040207u);
constexpr HRESULT DIERR_UNPLUGGED = HRESULT(0x80040209u);
constexpr DWORD DIGDD_PEEK = 0x1;

namespace lark_dinput {
// Replaces the input script with this text (null or empty: no script). Its times count from now when a device
// is acquired, else from the first acquisition. Events are played by the reads (GetDeviceState, GetDeviceData,
// Poll) once their time has come. The script named by LARK_INPUT_SCRIPT is loaded by the first
// DirectInput8Create. Returns null on success,
// else the reason ("line 3: unknown key 'FOO'"), and the previous script is kept.
const char* InputSetScript(const char* text);
// True while scripted events are still waiting for their time.
bool InputScriptPending();
}  // namespace lark_dinput

