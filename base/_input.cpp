/*
 * Reads mouse, keyboard and joysticks through DirectInput and turns key events into codes in the
 * shell's key queue. sInitInput opens the devices and needs the window and instance in sShellVars
 * first; sExitInput releases them. sPollKeyboard drains the buffered events, passes them to
 * KeyEvent, and adds the repeats, so it has to be called regularly. Mouse and joysticks are
 * instead sampled whenever their state is asked for. Everything is kept in gIn, where a null
 * pointer marks a device that is not open.
 */
#include "base/_input.hpp"

#include "base/_start.hpp"
#include "compat/dinput/dinput.hpp"

namespace {

// Fixed key table: key index to code, before the layout's characters are added.
struct sFixedKey {
  sU8 Index;
  sU32 Code;
};
constexpr sFixedKey kFixedKeys[] = {
    {0x0E, sKEY_BACKSPACE},    {0x0F, sKEY_TAB},          {0x1C, sKEY_ENTER},        {0x01, sKEY_ESCAPE},
    {0x3B, 0x10001},           {0x3C, 0x10002},           {0x3D, 0x10003},           {0x3E, 0x10004},
    {0x3F, 0x10005},           {0x40, 0x10006},           {0x41, 0x10007},           {0x42, 0x10008},
    {0x43, 0x10009},           {0x44, 0x1000A},           {0x57, 0x1000B},           {0x58, 0x1000C},
    {0x3A, sKEY_CAPSLOCK},     {0x2A, sKEY_LSHIFT},       {0x36, sKEY_RSHIFT},       {0x1D, sKEY_LCTRL},
    {0x9D, sKEY_RCTRL},        {0x38, sKEY_LALT},         {0xB8, sKEY_RALT},         {0x45, sKEY_NUMLOCK},
    {0xD2, sKEY_INSERT},       {0xD3, sKEY_DELETE},       {0xC7, sKEY_HOME},         {0xCF, sKEY_END},
    {0xC9, sKEY_PAGEUP},       {0xD1, sKEY_PAGEDOWN},     {0xC8, sKEY_UP},           {0xD0, sKEY_DOWN},
    {0xCB, sKEY_LEFT},         {0xCD, sKEY_RIGHT},        {0xC5, sKEY_PAUSE},        {0x46, sKEY_SCROLLLOCK},
    {0xDB, sKEY_LWIN},         {0xDC, sKEY_RWIN},         {0xDD, sKEY_APPS},
    {0x52, 0x10000030},        {0x4F, 0x10000031},        {0x50, 0x10000032},        {0x51, 0x10000033},
    {0x4B, 0x10000034},        {0x4C, 0x10000035},        {0x4D, 0x10000036},        {0x47, 0x10000037},
    {0x48, 0x10000038},        {0x49, 0x10000039},        {0x9C, 0x1000000A},        {0x37, 0x1000002A},
    {0x4E, 0x1000002B},        {0x4A, 0x1000002D},        {0x53, 0x1000002E},        {0xB5, 0x1000002F},
    {0xB3, 0x1000002C},        {0x8D, 0x1000003D},
    // Print screen takes the screenshot.
    {0xB7, sKEY_SCREENSHOT},
};

// Used for both the device's buffer and the array that reads it, so one poll can empty the buffer.
constexpr sInt kKeyBuffer = 64;
constexpr sInt kMouseButtons = 4;
constexpr sInt kJoyAxes = 4;
constexpr sInt kJoyButtons = 32;
constexpr sU8 kKeyLeftControl = 0x1D;
constexpr sU8 kKeyRightAlt = 0xB8;

// The press keeps its code with the modifiers of that moment, so a release forced by lost input
// matches what was queued.
struct sHeldKey {
  sU8 Index;  // key index of the press
  sU32 Code;  // code of the press, without the release bit
};

struct sJoystick {
  LPDIRECTINPUTDEVICE8A Device;
  sInt AxisCount;
  sInt ButtonCount;
  DWORD AxisOfs[kJoyAxes];
  DWORD ButtonOfs[kJoyButtons];
  sBool Failed;  // a step of its enumeration failed
};

struct sInputState {
  LPDIRECTINPUT8A DI;
  LPDIRECTINPUTDEVICE8A Mouse;
  LPDIRECTINPUTDEVICE8A Keyboard;
  sJoystick Joy[sMAX_JOYSTICKS];
  sInt JoyCount;
  // keyboard
  sU32 Plain[256], Shift[256], AltGr[256];
  // Scan code of each key index, 0 when the device reports none; sDIMapKey searches it backwards.
  DWORD ScanCode[256];
  sBool Acquired;
  sHeldKey Held[sKEY_HELD_MAX];
  sInt HeldCount;
  // Bits of the modifier keys now down, added to each queued code.
  sU32 Modifiers;
  // The code being repeated; 0 means nothing repeats.
  sU32 LastCode;
  sU32 NextRepeat;
  sInt RepeatDelay, RepeatInterval;
  // mouse
  sInt MouseAxes, MouseButtons;
  // Makes the next successful read the new origin, so a regained mouse does not report a jump.
  sBool MouseReset;
  sS32 PrevX, PrevY;
  // CursorX and CursorY are held inside the screen; SumX and SumY run on without a limit.
  sS32 CursorX, CursorY;
  sS32 SumX, SumY;
};
sInputState gIn;

void QueueKey(sU32 code) {
  sShellState& s = sShellVars;
  // Codes that find the queue full are dropped.
  if (s.KeyCount < sKEYQUEUE_MAX) s.KeyQueue[s.KeyCount++] = code;
}

template <typename T>
void ReleaseDevice(T*& device) {
  if (device) device->Release();
  device = nullptr;
}

HRESULT SetDword(LPDIRECTINPUTDEVICE8A device, REFGUID property, DWORD value) {
  DIPROPDWORD p = {};
  p.diph.dwSize = sizeof p;
  p.diph.dwHeaderSize = sizeof p.diph;
  p.diph.dwHow = DIPH_DEVICE;
  p.dwData = value;
  return device->SetProperty(property, &p.diph);
}

// A failure after creation releases the device and leaves gIn.Mouse null, so sGetMouseState
// returns false and the program runs on without a mouse.
void sDIOpenMouse() {
  if (gIn.Mouse) return;
  LPDIRECTINPUTDEVICE8A m = nullptr;
  if (FAILED(gIn.DI->CreateDevice(GUID_SysMouse, &m, nullptr))) return;
  DIDEVCAPS caps = {};
  caps.dwSize = sizeof caps;
  // Data format and axis mode are set before Acquire, because DirectInput refuses such changes on
  // an acquired device.
  if (FAILED(m->SetCooperativeLevel(sShellVars.Window, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND)) ||
      FAILED(m->GetCapabilities(&caps)) || FAILED(m->SetDataFormat(&c_dfDIMouse)) ||
      FAILED(SetDword(m, DIPROP_AXISMODE, DIPROPAXISMODE_ABS))) {
    m->Release();
    return;
  }
  gIn.MouseAxes = sInt(caps.dwAxes);
  gIn.MouseButtons = sInt(caps.dwButtons);
  m->Acquire();  // fails while the window is not yet in front; the first read acquires again
  gIn.Mouse = m;
  gIn.MouseReset = true;
}

// Stores the character c at the key the layout gives it.
void sDIMapKey(sInt c) {
  // The low byte is the virtual key, the high byte the shift state needed. On a US layout "A"
  // gives key 0x41 with state 1, so it lands in Shift at that key's index.
  SHORT scan = VkKeyScanA(sChar(c));
  if (scan == -1) return;
  UINT code = MapVirtualKeyA(UINT(scan & 0xFF), MAPVK_VK_TO_VSC);
  // Zero also marks keys without a scan code in the table, so searching for it would hit an
  // unrelated key.
  if (code == 0) return;
  sInt index = -1;
  for (sInt i = 0; i < 256 && index < 0; i++)
    if (gIn.ScanCode[i] == code) index = i;
  if (index < 0) return;
  // State 6 is control plus alt, which is AltGr. Characters needing other combinations are left
  // out.
  switch ((scan >> 8) & 0xFF) {
    case 0: gIn.Plain[index] = sU32(c); break;
    case 1: gIn.Shift[index] = sU32(c); break;
    case 6: gIn.AltGr[index] = sU32(c); break;
    default: break;
  }
}

void ResetKeyboardState() {
  sShellVars.KeyCount = 0;
  gIn.HeldCount = 0;
  gIn.Modifiers = 0;
  gIn.LastCode = 0;
  gIn.NextRepeat = 0;
}

void sDIOpenKeyboard() {
  if (gIn.Keyboard) return;
  LPDIRECTINPUTDEVICE8A k = nullptr;
  if (FAILED(gIn.DI->CreateDevice(GUID_SysKeyboard, &k, nullptr))) return;
  if (FAILED(k->SetCooperativeLevel(sShellVars.Window, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND)) ||
      FAILED(k->SetDataFormat(&c_dfDIKeyboard)) || FAILED(SetDword(k, DIPROP_BUFFERSIZE, kKeyBuffer))) {
    k->Release();
    return;
  }
  // The standard keyboard format has one byte per key, so the object offset equals the key index.
  // This table must be complete before the sDIMapKey calls below.
  for (sInt i = 0; i < 256; i++) {
    DIPROPDWORD p = {};
    p.diph.dwSize = sizeof p;
    p.diph.dwHeaderSize = sizeof p.diph;
    p.diph.dwObj = DWORD(i);
    p.diph.dwHow = DIPH_BYOFFSET;
    gIn.ScanCode[i] = SUCCEEDED(k->GetProperty(DIPROP_SCANCODE, &p.diph)) ? p.dwData : 0;
  }
  sMemSet(gIn.Plain, 0, sizeof gIn.Plain);
  sMemSet(gIn.Shift, 0, sizeof gIn.Shift);
  sMemSet(gIn.AltGr, 0, sizeof gIn.AltGr);
  // Fixed codes go in first; a layout character that maps to the same key replaces them.
  for (const sFixedKey& f : kFixedKeys) gIn.Plain[f.Index] = f.Code;
  // Only printable characters are looked up; the control range 0x7F to 0x9F is left out.
  for (sInt c = 0x20; c <= 0x7E; c++) sDIMapKey(c);
  for (sInt c = 0xA0; c <= 0xFF; c++) sDIMapKey(c);
  k->Acquire();  // as for the mouse: a failure here is caught by the first read
  gIn.Keyboard = k;
  gIn.Acquired = true;
  ResetKeyboardState();
  gIn.RepeatDelay = sKEY_REPEAT_DELAY;
  gIn.RepeatInterval = sKEY_REPEAT_INTERVAL;
}

BOOL sDIEnumObject(const DIDEVICEOBJECTINSTANCEA* object, LPVOID context) {
  sJoystick* j = static_cast<sJoystick*>(context);
  // Axes past the fourth are passed over, and their range is left as the device has it.
  if (j->AxisCount >= kJoyAxes) return DIENUM_CONTINUE;
  DIPROPRANGE r = {};
  r.diph.dwSize = sizeof r;
  r.diph.dwHeaderSize = sizeof r.diph;
  r.diph.dwObj = object->dwType;
  r.diph.dwHow = DIPH_BYID;
  // The fixed range is what the scaling in sGetJoystickState relies on.
  r.lMin = 0;
  r.lMax = 65536;
  if (FAILED(j->Device->SetProperty(DIPROP_RANGE, &r.diph))) {
    // Stopping an enumeration does not make EnumObjects fail, so the error is passed on through
    // this flag.
    j->Failed = true;
    return DIENUM_STOP;
  }
  j->AxisOfs[j->AxisCount++] = object->dwOfs;
  return DIENUM_CONTINUE;
}

BOOL sDIEnumButton(const DIDEVICEOBJECTINSTANCEA* object, LPVOID context) {
  sJoystick* j = static_cast<sJoystick*>(context);
  if (j->ButtonCount < kJoyButtons) j->ButtonOfs[j->ButtonCount++] = object->dwOfs;
  return DIENUM_CONTINUE;
}

BOOL sDIEnumDevice(const DIDEVICEINSTANCEA* instance, LPVOID) {
  // Surplus or failing devices are skipped and the enumeration goes on, so one bad joystick does
  // not hide the others.
  if (gIn.JoyCount >= sMAX_JOYSTICKS) return DIENUM_CONTINUE;
  sJoystick j = {};
  if (FAILED(gIn.DI->CreateDevice(instance->guidInstance, &j.Device, nullptr))) return DIENUM_CONTINUE;
  DIDEVCAPS caps = {};
  caps.dwSize = sizeof caps;
  sBool ok = SUCCEEDED(j.Device->SetDataFormat(&c_dfDIJoystick2)) &&
             SUCCEEDED(j.Device->SetCooperativeLevel(sShellVars.Window, DISCL_EXCLUSIVE | DISCL_FOREGROUND)) &&
             SUCCEEDED(j.Device->GetCapabilities(&caps)) &&
             SUCCEEDED(SetDword(j.Device, DIPROP_AXISMODE, DIPROPAXISMODE_ABS)) &&
             SUCCEEDED(j.Device->EnumObjects(sDIEnumObject, &j, DIDFT_AXIS)) && !j.Failed &&
             SUCCEEDED(j.Device->EnumObjects(sDIEnumButton, &j, DIDFT_BUTTON));
  if (!ok) {
    j.Device->Release();
    return DIENUM_CONTINUE;
  }
  // The copy takes over the device reference, so j is not released on this path.
  gIn.Joy[gIn.JoyCount++] = j;
  return DIENUM_CONTINUE;
}

// Input was lost: every held key is released into the queue.
void ReleaseHeldKeys() {
  gIn.Acquired = false;
  for (sInt i = 0; i < gIn.HeldCount; i++)
    if (sShellVars.KeyCount < sKEYQUEUE_MAX) QueueKey(gIn.Held[i].Code | sKEYQ_BREAK);
  // The state is cleared even if the queue had no room for some releases; otherwise modifiers
  // would stick and the last key would go on repeating.
  gIn.HeldCount = 0;
  gIn.Modifiers = 0;
  gIn.LastCode = 0;
  gIn.NextRepeat = 0;
}

void KeyEvent(sU8 index, sBool press, sU32 now) {
  // Updates the modifiers first, then picks the code. A modifier's own press therefore carries its
  // bit, while its release does not.
  sU32 base = gIn.Plain[index];
  if (base >= sKEY_LSHIFT && base <= sKEY_RALT) {
    // Each modifier has its own bit, counted from caps lock: the code one above sKEY_CAPSLOCK gets
    // 0x40000, the next 0x80000.
    sU32 bit = 0x20000u << (base - sKEY_CAPSLOCK);
    if (press) gIn.Modifiers |= bit;
    else gIn.Modifiers &= ~bit;
  }
  sU32 code = base;
  // AltGr wins over shift. A key with no character for the held modifier keeps its plain code, and
  // the modifier bits still show what was down.
  if ((gIn.Modifiers & sKEYQ_RALT) && gIn.AltGr[index]) code = gIn.AltGr[index];
  else if ((gIn.Modifiers & sKEYQ_SHIFT) && gIn.Shift[index]) code = gIn.Shift[index];
  code |= gIn.Modifiers | (press ? 0 : sKEYQ_BREAK);
  if (press) {
    // With the list full the press is still queued, but lost input will not produce a release for
    // it.
    if (gIn.HeldCount < sKEY_HELD_MAX) gIn.Held[gIn.HeldCount++] = {index, code};
    gIn.LastCode = code;
    gIn.NextRepeat = now + sU32(gIn.RepeatDelay);
  } else {
    // The key is found by its index: its code may have changed with the modifiers since the press.
    for (sInt i = 0; i < gIn.HeldCount; i++) {
      if (gIn.Held[i].Index == index) {
        // The last entry fills the gap, so the list does not keep the order of presses.
        gIn.Held[i] = gIn.Held[--gIn.HeldCount];
        break;
      }
    }
    // Any release ends the repeat, even that of a key other than the repeating one.
    gIn.LastCode = 0;
  }
  QueueKey(code);
}

// The code of a key without the modifier and flag bits, as a name; empty when it has none.
const sChar* SpecialKeyName(sU32 key) {
  // Indexed by the code minus 0x10000, so 0x10001 from the fixed table gives "F1"; null entries
  // have no name.
  static const sChar* const kSpecial[0x40] = {
      nullptr,   "F1",          "F2",            "F3",         "F4",           "F5",     "F6",     "F7",
      "F8",      "F9",          "F10",           "F11",        "F12",          nullptr,  nullptr,  nullptr,
      nullptr,   "CAPS LOCK",   "SHIFT (LEFT)",  "SHIFT (RIGHT)", "CTRL (LEFT)", "CTRL (RIGHT)", "ALT", "ALT GR",
      nullptr,   nullptr,       nullptr,         nullptr,      nullptr,        nullptr,  nullptr,  nullptr,
      "INSERT",  "DELETE",      "HOME",          "END",        "PAGEUP",       "PAGEDOWN", "UP",   "DOWN",
      "LEFT",    "RIGHT",       nullptr,         nullptr,      nullptr,        nullptr,  nullptr,  nullptr,
  };
  if (key >= 0x10000 && key < 0x10040) return kSpecial[key - 0x10000];
  switch (key) {
    case 8: return "BACKSPACE";
    case 9: return "TAB";
    case 10: return "ENTER";
    case 27: return "ESCAPE";
    case 32: return "SPACE";
    default: return nullptr;
  }
}

}  // namespace

void sInitInput() {
  // A second call does nothing. Only a failure of DirectInput itself is fatal; missing devices are
  // tolerated.
  if (gIn.DI) return;
  void* di = nullptr;
  if (FAILED(DirectInput8Create(sShellVars.Instance, DIRECTINPUT_VERSION, IID_IDirectInput8A, &di, nullptr)))
    sFatal("could not open direct input");
  gIn.DI = static_cast<LPDIRECTINPUT8A>(di);
  sDIOpenMouse();
  sDIOpenKeyboard();
  gIn.DI->EnumDevices(DI8DEVCLASS_GAMECTRL, sDIEnumDevice, nullptr, DIEDFL_ATTACHEDONLY);
}

void sExitInput() {
  // Devices are unacquired before release and DirectInput goes last. The pointers end up null, so
  // sInitInput can open everything again.
  if (gIn.Mouse) gIn.Mouse->Unacquire();
  ReleaseDevice(gIn.Mouse);
  for (sInt i = 0; i < gIn.JoyCount; i++) {
    gIn.Joy[i].Device->Unacquire();
    ReleaseDevice(gIn.Joy[i].Device);
  }
  gIn.JoyCount = 0;
  if (gIn.Keyboard) gIn.Keyboard->Unacquire();
  ReleaseDevice(gIn.Keyboard);
  gIn.Acquired = false;
  ReleaseDevice(gIn.DI);
}

void sPollKeyboard() {
  sShellState& s = sShellVars;
  // Without the focus nothing is read or repeated. Keys held when the focus left are released at a
  // later poll, once the read reports the loss.
  if (!gIn.Keyboard || !s.Window || GetFocus() != s.Window) return;
  sU32 now = sGetTime();
  sBool read = true;
  // After a loss the device is acquired again here. If that fails the read is skipped and the next
  // poll tries again.
  if (!gIn.Acquired) {
    if (FAILED(gIn.Keyboard->Acquire())) read = false;
    else gIn.Acquired = true;
  }
  if (read) {
    DIDEVICEOBJECTDATA events[kKeyBuffer];
    DWORD count = kKeyBuffer;
    HRESULT hr = gIn.Keyboard->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), events, &count, 0);
    if (hr == DIERR_INPUTLOST || hr == DIERR_NOTACQUIRED) ReleaseHeldKeys();
    // ReleaseHeldKeys may just have cleared Acquired, in which case the array holds no events to
    // use.
    if (gIn.Acquired && SUCCEEDED(hr)) {
      if (hr == DI_BUFFEROVERFLOW) {
        sLog("Direct Input Buffer Overflow\n");
        // The lost events may include modifier releases, so no modifier is assumed to be down.
        gIn.Modifiers = 0;
      }
      for (DWORD i = 0; i < count; i++) {
        sU8 index = sU8(events[i].dwOfs);
        sBool press = (events[i].dwData & 0x80) != 0;
        // AltGr arrives as a left control press right before the right alt press: the control is not real.
        if (index == kKeyLeftControl && press && i + 1 < count && sU8(events[i + 1].dwOfs) == kKeyRightAlt &&
            (events[i + 1].dwData & 0x80))
          continue;
        KeyEvent(index, press, now);
      }
    }
  }
  // The signed difference survives the wrap of the millisecond counter: now 5 and NextRepeat
  // 0xFFFFFFF0 give 21, so the repeat is due. Each poll adds at most one repeat.
  if (gIn.LastCode && sS32(now - gIn.NextRepeat) >= 0 && s.KeyCount < sKEYQUEUE_MAX) {
    QueueKey(gIn.LastCode | sKEYQ_REPEAT);
    gIn.NextRepeat += sU32(gIn.RepeatInterval);
    // After a stall the schedule restarts from now instead of catching up. With an interval of 50,
    // a repeat due at 1000 and polled at 1200 moves to 1050 and then to 1200.
    if (sS32(gIn.NextRepeat - now) < 0) gIn.NextRepeat = now;
  }
}

sBool sGetMouseState(sInt index, sInputRecord* record) {
  if (index != 0 || !gIn.Mouse) return false;
  sMemSet(record, 0, sizeof *record);
  record->Kind = sINPUT_MOUSE;
  record->Axes = gIn.MouseAxes;
  record->ButtonCount = gIn.MouseButtons;
  DIMOUSESTATE st = {};
  // A failed read still returns true, with position and buttons at zero; the device is acquired
  // again for the next call.
  if (FAILED(gIn.Mouse->GetDeviceState(sizeof st, &st))) {
    gIn.Mouse->Acquire();
    gIn.MouseReset = true;
    return true;
  }
  const sShellState& s = sShellVars;
  record->X = st.lX;
  record->Y = st.lY;
  record->Z = st.lZ;
  sS32 buttons = 0;
  for (sInt i = 0; i < kMouseButtons; i++)
    if (st.rgbButtons[i] & 0x80) buttons |= 1 << i;
  // A button counts as down when either the device state or MouseClicks has its bit.
  record->Buttons = buttons | sS32(s.MouseClicks);
  if (gIn.MouseReset) {
    gIn.MouseReset = false;
    gIn.PrevX = st.lX;
    gIn.PrevY = st.lY;
    gIn.CursorX = gIn.CursorY = 0;
    gIn.SumX = gIn.SumY = 0;
  }
  // The axes are absolute, so movement is the difference from the previous read; straight after a
  // reset it is 0.
  sS32 dx = st.lX - gIn.PrevX, dy = st.lY - gIn.PrevY;
  gIn.PrevX = st.lX;
  gIn.PrevY = st.lY;
  if (WindowFlags & sWF_FULLSCREEN) {
    // The upper limit is passed before the lower. A width of 1024 allows 0 to 1023, and sMax keeps
    // the limit from going negative when the width is 0.
    gIn.CursorX = sClamp(gIn.CursorX + dx, sMax(0, s.ReqWidth - 1), 0);
    gIn.CursorY = sClamp(gIn.CursorY + dy, sMax(0, s.ReqHeight - 1), 0);
    // Not clamped, so PosX and PosY go on changing while the cursor rests at the screen edge.
    gIn.SumX += dx;
    gIn.SumY += dy;
    record->CursorX = gIn.CursorX;
    record->CursorY = gIn.CursorY;
    record->PosX = gIn.SumX;
    record->PosY = gIn.SumY;
  } else {
    // In a window the shell's mouse position is used for both pairs, while the deltas below still
    // come from the device.
    record->CursorX = record->PosX = s.MouseX;
    record->CursorY = record->PosY = s.MouseY;
  }
  record->DeltaX = dx;
  record->DeltaY = dy;
  return true;
}

sBool sGetJoystickState(sInt index, sInputRecord* record) {
  // False means no such joystick. One that cannot be read just now returns true with axes, buttons
  // and counts at zero.
  if (index < 0 || index >= gIn.JoyCount) return false;
  sMemSet(record, 0, sizeof *record);
  record->Kind = sINPUT_JOYSTICK;
  sJoystick& j = gIn.Joy[index];
  if (FAILED(j.Device->Poll())) {
    // Bounded: a device that keeps reporting lost input is given up for this read.
    HRESULT hr;
    sInt tries = 0;
    do hr = j.Device->Acquire();
    while (hr == DIERR_INPUTLOST && ++tries < 16);
    if (FAILED(hr)) return true;
  }
  DIJOYSTATE2 st = {};
  if (FAILED(j.Device->GetDeviceState(sizeof st, &st))) return true;
  // Turns the range 0 to 65536 into -65536 to 65536: 32768, the centre, becomes 0.
  record->X = 2 * st.lX - 65536;
  record->Y = 2 * st.lY - 65536;
  record->Z = 2 * st.lZ - 65536;
  record->Rz = 2 * st.lRz - 65536;
  const sU8* bytes = reinterpret_cast<const sU8*>(&st);
  sU32 buttons = 0;
  // Bit i is the i-th button enumerated, found through its byte offset in the state; offsets
  // outside the structure count as not pressed.
  for (sInt i = 0; i < j.ButtonCount; i++)
    if (j.ButtonOfs[i] < sizeof st && (bytes[j.ButtonOfs[i]] & 0x80)) buttons |= 1u << i;
  for (sInt i = 0; i < j.AxisCount && i < 4; i++) {
    DWORD pov = st.rgdwPOV[i];
    if ((pov & 0xFFFF) == 0xFFFF) continue;  // centred
    sInt v = sInt(pov);
    // Hat angles are hundredths of a degree clockwise from up. Each direction covers 15 degrees to
    // either side, so 8000 is right, while a diagonal such as 4500 sets no bit.
    if (v < 1500 || v > 34500) buttons |= sJOY_HAT_UP;
    else if (v > 7500 && v < 10500) buttons |= sJOY_HAT_RIGHT;
    else if (v > 16500 && v < 19500) buttons |= sJOY_HAT_DOWN;
    else if (v > 25500 && v < 28500) buttons |= sJOY_HAT_LEFT;
  }
  record->Buttons = sS32(buttons);
  record->Axes = j.AxisCount;
  record->ButtonCount = j.ButtonCount;
  return true;
}

void sKeyName(sU32 code, sChar* text) {
  // The buffer needs sKEYNAME_SIZE bytes. Modifier prefixes come first in a fixed order, then the
  // key, so "A" with a shift bit gives "SHIFT-A"; code 0 gives an empty text.
  text[0] = 0;
  if (code == 0) return;
  // The mask takes in both shift bits and 0x20000, the caps lock place in KeyEvent's numbering.
  if (code & 0x000E0000) sStrCat(text, "SHIFT-", sKEYNAME_SIZE);
  if (code & (sKEYQ_LCTRL | sKEYQ_RCTRL)) sStrCat(text, "CTRL-", sKEYNAME_SIZE);
  if (code & sKEYQ_RALT) sStrCat(text, "ALTGR-", sKEYNAME_SIZE);
  if (code & sKEYQ_LALT) sStrCat(text, "ALT-", sKEYNAME_SIZE);
  if (code & sKEYQ_NUM) sStrCat(text, "NUM-", sKEYNAME_SIZE);
  if (code & sKEYQ_BREAK) sStrCat(text, "BREAK-", sKEYNAME_SIZE);
  sU32 key = code & sKEYQ_MASK;
  // Starts above the space character, which SpecialKeyName spells out as "SPACE". A key with
  // neither character nor name leaves only the prefixes.
  if ((key >= 0x21 && key <= 0x7F) || (key >= 0xA0 && key <= 0xFF)) {
    sChar one[2] = {sChar(key), 0};
    sStrCat(text, one, sKEYNAME_SIZE);
  } else if (const sChar* name = SpecialKeyName(key)) {
    sStrCat(text, name, sKEYNAME_SIZE);
  }
}

sBool sFalse3(sInt, sInt, sInt) { return false; }
