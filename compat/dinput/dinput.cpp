/*
 * Serves the DirectInput 8 keyboard, mouse and joystick interfaces from SDL input and from a timed
 * input script. Both sources feed one shared hub: SDL events enter through Watch, while due script
 * events are played at the start of a device read or poll. The hub keeps the key and mouse button
 * state and hands key changes and movement to the registered devices, which drop them unless
 * acquired; pads are read when their state is asked for. A caller creates the interface, creates a
 * device, sets its data format and acquires it before reading. A foreground device that loses the
 * focus, or a pad that is unplugged, reports the loss once and must be acquired again.
 */
#include "compat/dinput/dinput.hpp"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "compat/dinput/keys.hpp"
#include "compat/dinput/script.hpp"
#include "compat/win32/clock.hpp"
#include "compat/win32/window.hpp"

// ---- identifiers and formats ----

namespace {
// These object GUIDs differ in Data1 alone, so that is the one field a caller gives.
constexpr GUID AxisGuid(uint32_t d1) { return {d1, 0xC9F3, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}}; }
constexpr GUID PropGuid(uint32_t n) { return {n, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}}; }
}  // namespace

const GUID IID_IDirectInput8A = {0xBF798030, 0x483A, 0x4DA2, {0xAA, 0x99, 0x5D, 0x64, 0xED, 0x36, 0x97, 0x00}};
const GUID GUID_SysMouse = {0x6F1D2B60, 0xD5A0, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const GUID GUID_SysKeyboard = {0x6F1D2B61, 0xD5A0, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const GUID GUID_XAxis = AxisGuid(0xA36D02E0);
const GUID GUID_YAxis = AxisGuid(0xA36D02E1);
const GUID GUID_ZAxis = AxisGuid(0xA36D02E2);
const GUID GUID_RzAxis = AxisGuid(0xA36D02E3);
const GUID GUID_Slider = AxisGuid(0xA36D02E4);
const GUID GUID_Button = AxisGuid(0xA36D02F0);
const GUID GUID_POV = AxisGuid(0xA36D02F2);
const GUID GUID_RxAxis = AxisGuid(0xA36D02F4);
const GUID GUID_RyAxis = AxisGuid(0xA36D02F5);
const GUID GUID_Key = {0x55728220, 0xD33C, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const GUID DIPROP_BUFFERSIZE = PropGuid(1);
const GUID DIPROP_AXISMODE = PropGuid(2);
const GUID DIPROP_RANGE = PropGuid(4);
const GUID DIPROP_SCANCODE = PropGuid(23);

// The object lists of these formats are empty because nothing here walks them: SetDataFormat
// recognises a format by its address, and reads take just dwDataSize from it. A caller's own copy
// with equal contents is therefore refused.
const DIDATAFORMAT c_dfDIKeyboard = {sizeof(DIDATAFORMAT), sizeof(DIOBJECTDATAFORMAT), 2, 256, 0, nullptr};
const DIDATAFORMAT c_dfDIMouse = {sizeof(DIDATAFORMAT), sizeof(DIOBJECTDATAFORMAT), 2, sizeof(DIMOUSESTATE), 0,
                                  nullptr};
const DIDATAFORMAT c_dfDIJoystick2 = {sizeof(DIDATAFORMAT), sizeof(DIOBJECTDATAFORMAT), 1, sizeof(DIJOYSTATE2), 0,
                                      nullptr};

namespace {

using lark_dinput::ScriptEvent;
using lark_dinput::ScriptKind;

// A hat at rest. It can't be 0, since 0 is the angle for up.
constexpr DWORD kCentred = 0xFFFFFFFFu;
constexpr Uint32 kScriptTag = 0x4C41524Bu;  // "which" of the mouse events the script pushes for the window
constexpr uint32_t kLarkGuid = 0x4C41524Bu; // Data1 of the pads' instance GUIDs
// Upper limit for a keyboard's event buffer; SetProperty reduces a larger request to this without
// an error.
constexpr DWORD kMaxBuffer = 1024;

// The state record slots of the axes: x, y, z, x rotation, y rotation, z rotation, two sliders. The n-th axis
// of a device fills kAxisSlot[n]: x, y, z and z rotation first.
constexpr int kAxisSlot[8] = {0, 1, 2, 5, 3, 4, 6, 7};
// This table and kAxisName are indexed by slot, not by axis number. Axis 3 of a pad, for example,
// goes through kAxisSlot[3] = 5 and so becomes GUID_RzAxis, "Z Rotation".
const GUID* const kAxisGuid[8] = {&GUID_XAxis,  &GUID_YAxis,  &GUID_ZAxis,  &GUID_RxAxis,
                                  &GUID_RyAxis, &GUID_RzAxis, &GUID_Slider, &GUID_Slider};
const char* const kAxisName[8] = {"X Axis",  "Y Axis",  "Z Axis", "X Rotation",
                                  "Y Rotation", "Z Rotation", "Slider", "Slider"};

// A pad's state in device units: axes -32768..32767 by slot, buttons 0/1, hats as angles.
struct PadState {
  // Indexed by slot, so writers go through kAxisSlot first.
  int32_t axis[8];
  uint8_t button[128];
  DWORD pov[4];
};

// The hats are set after the memset because a zeroed hat would read as pressed up.
void ClearPad(PadState* s) {
  std::memset(s, 0, sizeof *s);
  for (DWORD& p : s->pov) p = kCentred;
}

// Turns SDL's direction bits into hundredths of a degree, clockwise from up: up and right together
// give 4500. Combinations that name no direction, such as up with down, count as centred.
DWORD HatAngle(Uint8 hat) {
  switch (hat) {
    case SDL_HAT_UP: return 0;
    case SDL_HAT_RIGHTUP: return 4500;
    case SDL_HAT_RIGHT: return 9000;
    case SDL_HAT_RIGHTDOWN: return 13500;
    case SDL_HAT_DOWN: return 18000;
    case SDL_HAT_LEFTDOWN: return 22500;
    case SDL_HAT_LEFT: return 27000;
    case SDL_HAT_LEFTUP: return 31500;
    default: return kCentred;
  }
}

// A joystick behind a device: the script's or SDL's.
class Pad {
 public:
  // Pads are held and destroyed through this base class, so the destructor has to be virtual for
  // SdlPad to close its SDL handle.
  virtual ~Pad() = default;
  virtual bool Attached() = 0;
  virtual void Read(PadState* s) = 0;
  // Refreshes the source before a read. It does nothing by default, since a script pad's state is
  // changed by PlayScript.
  virtual void Update() {}
  // Set once when the pad is opened. They bound the loops over PadState, so they must not exceed
  // its 8 axes, 128 buttons and 4 hats.
  int axes = 0, buttons = 0, povs = 0;
  bool gamepad = false;
  std::string name;
};

// The hub: every device's shared input, fed by the SDL event watch and by the script. One lock guards it all
// (the watch may run on whichever thread pushes an SDL event).
class Device;
struct Hub {
  // Recursive because the functions nest: PlayScript holds it while Play calls KeyEvent,
  // MouseMotion or LoseFocus, and these take it again.
  std::recursive_mutex lock;
  // Number of living Input objects. The first brings up SDL's subsystems and the event watch, the
  // last takes them down.
  int interfaces = 0;
  bool eventsUp = false, joysticksUp = false;
  bool envScriptRead = false;
  // Not owned: a device enters itself in its constructor and leaves in its destructor.
  std::vector<Device*> devices;
  // Indexed by key index and kept up to date even while no keyboard is acquired, so the first read
  // after Acquire shows keys that are already held.
  bool keyDown[256] = {};
  uint8_t mouseButtons[4] = {};
  // Goes up by one for each key change; all keyboards get the same number for the same change.
  DWORD sequence = 0;
  // script
  std::vector<ScriptEvent> script;
  // Index of the first event not yet played; equal to script.size() once the script is done.
  size_t next = 0;
  // The timeGetTime value that the events' times count from.
  DWORD start = 0;
  bool startPending = false;  // the script's clock starts at the first acquisition
  // True for pads that the script mentions anywhere. The others are neither listed nor opened.
  bool padUsed[lark_dinput::kScriptPads] = {};
  PadState pads[lark_dinput::kScriptPads];
  // Where the script's mouse pointer stands, in client coordinates of the focus window.
  int cursorX = 0, cursorY = 0;
  // The window a scripted focus loss was sent to. The later focus gain needs it, as GetFocus can't
  // be relied on to name that window by then.
  HWND focusLost = nullptr;
};
// A function-local static is built on first use, so the hub is ready whichever caller comes first.
Hub& H() {
  static Hub hub;
  return hub;
}

class ScriptPad final : public Pad {
 public:
  explicit ScriptPad(int index) : index_(index) {
    axes = lark_dinput::kScriptPadAxes;
    buttons = lark_dinput::kScriptPadButtons;
    povs = lark_dinput::kScriptPadHats;
    name = "Script Pad " + std::to_string(index);
  }
  bool Attached() override { return true; }
  // Copies the whole record, so the caller must hold the hub's lock to get a consistent one.
  void Read(PadState* s) override { *s = H().pads[index_]; }

 private:
  int index_;
};

class SdlPad final : public Pad {
 public:
  // Finds the joystick by its instance id, since SDL's open calls want the current list index,
  // which shifts as devices come and go. Returns null when the id is no longer present or the
  // joystick can't be opened.
  static std::unique_ptr<SdlPad> Open(SDL_JoystickID id) {
    for (int i = 0; i < SDL_NumJoysticks(); i++) {
      if (SDL_JoystickGetDeviceInstanceID(i) != id) continue;
      // The constructor is private, which rules out std::make_unique.
      auto p = std::unique_ptr<SdlPad>(new SdlPad);
      if (SDL_IsGameController(i)) p->pad_ = SDL_GameControllerOpen(i);
      // If the controller can't be opened, pad_ is null and the device falls back to the plain
      // joystick. With a controller, joy_ is merely borrowed from it.
      p->joy_ = p->pad_ ? SDL_GameControllerGetJoystick(p->pad_) : SDL_JoystickOpen(i);
      if (!p->joy_) return nullptr;
      p->gamepad = p->pad_ != nullptr;
      // A controller gets one fixed layout of 6 axes, 11 buttons and a hat, whatever the hardware.
      // A plain joystick reports its own counts, cut to what PadState can hold.
      p->axes = p->pad_ ? 6 : std::min(SDL_JoystickNumAxes(p->joy_), 8);
      p->buttons = p->pad_ ? int(std::size(kPadButtons)) : std::min(SDL_JoystickNumButtons(p->joy_), 128);
      p->povs = p->pad_ ? 1 : std::min(SDL_JoystickNumHats(p->joy_), 4);
      const char* n = SDL_JoystickName(p->joy_);
      p->name = n ? n : "Joystick";
      return p;
    }
    return nullptr;
  }
  // Closes one handle, not both: the joystick of an open controller belongs to the controller and
  // goes with it.
  ~SdlPad() override {
    if (pad_) SDL_GameControllerClose(pad_);
    else if (joy_) SDL_JoystickClose(joy_);
  }
  bool Attached() override { return SDL_JoystickGetAttached(joy_) == SDL_TRUE; }
  // SDL refreshes all open joysticks at once here, not just this one.
  void Update() override { SDL_JoystickUpdate(); }
  void Read(PadState* s) override {
    ClearPad(s);
    if (pad_) {
      static const SDL_GameControllerAxis kAxes[6] = {SDL_CONTROLLER_AXIS_LEFTX,  SDL_CONTROLLER_AXIS_LEFTY,
                                                      SDL_CONTROLLER_AXIS_RIGHTX, SDL_CONTROLLER_AXIS_RIGHTY,
                                                      SDL_CONTROLLER_AXIS_TRIGGERLEFT,
                                                      SDL_CONTROLLER_AXIS_TRIGGERRIGHT};
      // By way of kAxisSlot the left stick fills x and y, the right stick z and z rotation, and
      // the triggers x and y rotation. SDL's triggers run from 0 to 32767, so a released one sits
      // in the middle of the device's range, not at its minimum.
      for (int i = 0; i < 6; i++) s->axis[kAxisSlot[i]] = SDL_GameControllerGetAxis(pad_, kAxes[i]);
      for (int i = 0; i < buttons; i++) s->button[i] = SDL_GameControllerGetButton(pad_, kPadButtons[i]);
      // The controller API reports the directional pad as four buttons; they are joined into SDL's
      // hat bits so that HatAngle serves both kinds of pad.
      Uint8 hat = 0;
      if (SDL_GameControllerGetButton(pad_, SDL_CONTROLLER_BUTTON_DPAD_UP)) hat |= SDL_HAT_UP;
      if (SDL_GameControllerGetButton(pad_, SDL_CONTROLLER_BUTTON_DPAD_RIGHT)) hat |= SDL_HAT_RIGHT;
      if (SDL_GameControllerGetButton(pad_, SDL_CONTROLLER_BUTTON_DPAD_DOWN)) hat |= SDL_HAT_DOWN;
      if (SDL_GameControllerGetButton(pad_, SDL_CONTROLLER_BUTTON_DPAD_LEFT)) hat |= SDL_HAT_LEFT;
      s->pov[0] = HatAngle(hat);
      return;
    }
    for (int i = 0; i < axes; i++) s->axis[kAxisSlot[i]] = SDL_JoystickGetAxis(joy_, i);
    for (int i = 0; i < buttons; i++) s->button[i] = SDL_JoystickGetButton(joy_, i);
    for (int i = 0; i < povs; i++) s->pov[i] = HatAngle(SDL_JoystickGetHat(joy_, i));
  }

 private:
  SdlPad() = default;
  static constexpr SDL_GameControllerButton kPadButtons[11] = {
      SDL_CONTROLLER_BUTTON_A,         SDL_CONTROLLER_BUTTON_B,          SDL_CONTROLLER_BUTTON_X,
      SDL_CONTROLLER_BUTTON_Y,         SDL_CONTROLLER_BUTTON_LEFTSHOULDER, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER,
      SDL_CONTROLLER_BUTTON_BACK,      SDL_CONTROLLER_BUTTON_START,      SDL_CONTROLLER_BUTTON_LEFTSTICK,
      SDL_CONTROLLER_BUTTON_RIGHTSTICK, SDL_CONTROLLER_BUTTON_GUIDE};
  SDL_GameController* pad_ = nullptr;
  // Owned by this object only when pad_ is null.
  SDL_Joystick* joy_ = nullptr;
};

// Instance GUIDs of the pads: Data2 1 for the script's pad Data3, 2 for the SDL joystick with instance id Data3.
GUID PadGuid(uint16_t kind, uint32_t id) {
  // The id goes into Data4, lowest byte first, and Data3 stays 0. For example, id 0x0102 gives
  // Data4[0] = 2 and Data4[1] = 1. PadGuidId reverses this, so the two must change together.
  GUID g = {kLarkGuid, kind, 0, {}};
  for (int i = 0; i < 4; i++) g.Data4[i] = uint8_t(id >> (8 * i));
  return g;
}
uint32_t PadGuidId(const GUID& g) {
  uint32_t id = 0;
  for (int i = 0; i < 4; i++) id |= uint32_t(g.Data4[i]) << (8 * i);
  return id;
}

struct PadEntry {
  GUID guid;
  std::string name;
  bool gamepad;
};
// Attached pads in enumeration order: the script's, then SDL's.
std::vector<PadEntry> ListPads() {
  // The caller holds the hub's lock, because padUsed can be rewritten by SetScript.
  Hub& h = H();
  std::vector<PadEntry> out;
  for (int i = 0; i < lark_dinput::kScriptPads; i++)
    if (h.padUsed[i]) out.push_back({PadGuid(1, uint32_t(i)), "Script Pad " + std::to_string(i), true});
  // Without the joystick subsystem there is nothing to ask SDL for, and the list ends with the
  // script's pads.
  if (h.joysticksUp) {
    for (int i = 0; i < SDL_NumJoysticks(); i++) {
      const char* n = SDL_JoystickNameForIndex(i);
      out.push_back({PadGuid(2, uint32_t(SDL_JoystickGetDeviceInstanceID(i))), n ? n : "Joystick",
                     SDL_IsGameController(i) == SDL_TRUE});
    }
  }
  return out;
}

// Opens the pad that a GUID from ListPads names, or returns null when the GUID isn't a pad's or
// the pad is gone. The caller holds the hub's lock.
std::unique_ptr<Pad> OpenPad(const GUID& g) {
  if (g.Data1 != kLarkGuid || g.Data3 != 0) return nullptr;
  uint32_t id = PadGuidId(g);
  // The range check on id has to come before padUsed[id] is read.
  if (g.Data2 == 1 && id < uint32_t(lark_dinput::kScriptPads) && H().padUsed[id])
    return std::make_unique<ScriptPad>(int(id));
  if (g.Data2 == 2 && H().joysticksUp) return SdlPad::Open(SDL_JoystickID(id));
  return nullptr;
}

// Every destination must hold 260 characters; a longer name is cut to 259 and still ends in a
// zero.
void CopyName(char* out, const std::string& name) {
  std::snprintf(out, 260, "%s", name.c_str());
}

enum class Kind { kKeyboard, kMouse, kPad };

struct Object {
  const GUID* guid;
  // Byte offset of the object's value within DIJOYSTATE2.
  DWORD ofs;
  // The DIDFT kind in the low byte, with the instance number above it.
  DWORD type;
  std::string name;
};

class Input;

// One keyboard, mouse or pad as the caller sees it. Several devices of a kind may exist; they
// share the hub's keys and buttons, but each has its own acquisition, event buffer and movement
// counts.
class Device final : public IDirectInputDevice8A {
 public:
  Device(Input* owner, Kind kind, std::unique_ptr<Pad> pad);
  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT GetCapabilities(DIDEVCAPS* caps) override;
  HRESULT EnumObjects(LPDIENUMDEVICEOBJECTSCALLBACKA callback, LPVOID context, DWORD flags) override;
  HRESULT GetProperty(REFGUID property, DIPROPHEADER* header) override;
  HRESULT SetProperty(REFGUID property, const DIPROPHEADER* header) override;
  HRESULT Acquire() override;
  HRESULT Unacquire() override;
  HRESULT GetDeviceState(DWORD size, LPVOID data) override;
  HRESULT GetDeviceData(DWORD objectSize, DIDEVICEOBJECTDATA* data, DWORD* count, DWORD flags) override;
  HRESULT SetDataFormat(const DIDATAFORMAT* format) override;
  HRESULT SetCooperativeLevel(HWND window, DWORD flags) override;
  HRESULT Poll() override;

  // Called by the hub (under its lock).
  void Lose() {
    // Only an acquired device can lose its input. The loss is remembered in lost_ until the next
    // BeginRead reports it, and buffered events are dropped so that none from before the loss turn
    // up after a new Acquire.
    if (!acquired_) return;
    acquired_ = false;
    lost_ = true;
    buffer_.clear();
    overflow_ = false;
  }
  void KeyEvent(uint8_t index, bool down, DWORD time, DWORD sequence) {
    if (kind_ != Kind::kKeyboard || !acquired_ || bufferSize_ == 0) return;
    if (buffer_.size() >= bufferSize_) {
      overflow_ = true;  // the newest events are lost
      return;
    }
    // The key index doubles as the object's offset, because the keyboard state has one byte per
    // key.
    buffer_.push_back(DIDEVICEOBJECTDATA{index, down ? 0x80u : 0u, time, sequence, 0});
  }
  void MouseMotion(int dx, int dy, int dz) {
    if (kind_ != Kind::kMouse || !acquired_) return;
    // Both counts are kept whatever the axis mode is; GetDeviceState picks one.
    abs_[0] += dx, abs_[1] += dy, abs_[2] += dz;
    rel_[0] += dx, rel_[1] += dy, rel_[2] += dz;
  }
  HWND CooperativeWindow() const { return window_; }
  bool Acquired() const { return acquired_; }
  bool Foreground() const { return (coopFlags_ & DISCL_FOREGROUND) != 0; }

 private:
  // Private, so that a device can only go away through Release.
  ~Device() override;
  // Common start of every read (after the due script events were played): notices a focus loss, reports lost or unacquired.
  HRESULT BeginRead();
  void BuildObjects();
  // Switches SDL's mode off only if this device switched it on, so another device's Unacquire
  // doesn't disturb it.
  void EndRelativeMode() {
    if (relative_) SDL_SetRelativeMouseMode(SDL_FALSE);
    relative_ = false;
  }
  Object* FindObject(const DIPROPHEADER* h);
  // Works for axis objects alone: they come first in objects_, so their position there is also
  // their position in ranges_.
  size_t AxisIndex(const Object* o) const { return size_t(o - objects_.data()); }

  // Holds a reference, which keeps the Input and SDL's subsystems alive as long as the device.
  Input* owner_;
  Kind kind_;
  std::unique_ptr<Pad> pad_;
  ULONG refs_ = 1;
  // Null until SetDataFormat succeeds. Acquire refuses a null format, which is why reads can use
  // it without a check.
  const DIDATAFORMAT* format_ = nullptr;
  HWND window_ = nullptr;
  DWORD coopFlags_ = 0;
  // acquired_ and lost_ are never both true: Lose trades one for the other, and Acquire clears
  // lost_.
  bool acquired_ = false, lost_ = false, overflow_ = false;
  bool relative_ = false;  // SDL's relative mouse mode is on for this device
  DWORD bufferSize_ = 0;
  std::deque<DIDEVICEOBJECTDATA> buffer_;
  DWORD axisMode_;
  // abs_ keeps adding up, while rel_ starts again from zero at each state read.
  LONG abs_[3] = {}, rel_[3] = {};
  std::vector<Object> objects_;  // pads: axes, then buttons, then hats
  struct Range {
    LONG min = 0, max = 65535;
  };
  std::vector<Range> ranges_;    // one per axis object
};

class Input final : public IDirectInput8A {
 public:
  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT CreateDevice(REFGUID instance, LPDIRECTINPUTDEVICE8A* device, void* outer) override;
  HRESULT EnumDevices(DWORD deviceClass, LPDIENUMDEVICESCALLBACKA callback, LPVOID context, DWORD flags) override;

 private:
  ~Input() override = default;
  ULONG refs_ = 1;
};

// ---- the hub's feeds ----

void KeyEvent(uint8_t index, bool down) {
  Hub& h = H();
  std::lock_guard<std::recursive_mutex> g(h.lock);
  // Index 0 is dropped, and so is a key that is already in the given state, so buffers receive
  // changes only.
  if (index == 0 || h.keyDown[index] == down) return;
  h.keyDown[index] = down;
  DWORD now = timeGetTime();
  DWORD seq = ++h.sequence;
  // Offered to all devices; each one decides by its kind, acquisition and buffer size whether to
  // keep it.
  for (Device* d : h.devices) d->KeyEvent(index, down, now, seq);
}

void MouseMotion(int dx, int dy, int dz) {
  Hub& h = H();
  std::lock_guard<std::recursive_mutex> g(h.lock);
  for (Device* d : h.devices) d->MouseMotion(dx, dy, dz);
}

void MouseButton(int button, bool down) {
  Hub& h = H();
  std::lock_guard<std::recursive_mutex> g(h.lock);
  // Stored as 0x80 or 0, ready to be copied into DIMOUSESTATE. Buttons outside 0 to 3 are ignored.
  if (button >= 0 && button < 4) h.mouseButtons[button] = down ? 0x80 : 0;
}

// The window lost the focus: its foreground devices lose their acquisition.
void LoseFocus(HWND window) {
  Hub& h = H();
  std::lock_guard<std::recursive_mutex> g(h.lock);
  for (Device* d : h.devices)
    if (d->Foreground() && d->CooperativeWindow() == window) d->Lose();
}

// SDL calls this as an event is added to its queue, before the program takes it out. It only
// observes: the event still goes on to the window.
int Watch(void*, SDL_Event* e) {
  switch (e->type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      // Auto-repeat isn't a change of state.
      if (!e->key.repeat) KeyEvent(lark_dinput::KeyIndexFromScancode(e->key.keysym.scancode), e->type == SDL_KEYDOWN);
      break;
    case SDL_MOUSEMOTION:
      // Play has already counted the script's own movement, so its tagged events are skipped here;
      // otherwise it would count twice. Mouse events that SDL makes out of touches are left out as
      // well.
      if (e->motion.which != kScriptTag && e->motion.which != SDL_TOUCH_MOUSEID)
        MouseMotion(e->motion.xrel, e->motion.yrel, 0);
      break;
    case SDL_MOUSEWHEEL:
      if (e->wheel.which != kScriptTag && e->wheel.which != SDL_TOUCH_MOUSEID) {
        // SDL reverses the sign for a flipped wheel, which is undone here. One notch counts as
        // 120, so two notches up give 240.
        int y = e->wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e->wheel.y : e->wheel.y;
        MouseMotion(0, 0, 120 * y);
      }
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      if (e->button.which == kScriptTag || e->button.which == SDL_TOUCH_MOUSEID) break;
      // Stays -1 for a button without a DirectInput place, which MouseButton then ignores.
      int b = -1;
      switch (e->button.button) {
        case SDL_BUTTON_LEFT: b = 0; break;
        case SDL_BUTTON_RIGHT: b = 1; break;
        case SDL_BUTTON_MIDDLE: b = 2; break;
        case SDL_BUTTON_X1: b = 3; break;
        default: break;
      }
      MouseButton(b, e->type == SDL_MOUSEBUTTONDOWN);
      break;
    }
    case SDL_WINDOWEVENT:
      if (e->window.event == SDL_WINDOWEVENT_FOCUS_LOST || e->window.event == SDL_WINDOWEVENT_MINIMIZED ||
          e->window.event == SDL_WINDOWEVENT_HIDDEN) {
        // A minimised or hidden window is treated like one that lost the focus.
        if (HWND w = lark_win32::WindowFromSDL(e->window.windowID)) LoseFocus(w);
      }
      break;
    default:
      break;
  }
  return 1;
}

// ---- the script ----

// Pushes an SDL event for the window queue (mouse moves and buttons become window messages, focus events
// activate and deactivate), when the window has an SDL side.
// They are pushed after the hub's lock is released (the event watch takes it).
std::vector<SDL_Event> gToPush;

// Fills in the window's SDL id and queues the event in gToPush. The caller holds the hub's lock.
// Nothing is queued when the window has no SDL side or SDL's events aren't up.
void PushWindowEvent(HWND window, SDL_Event* e) {
  SDL_Window* sdl = lark_win32::WindowSDL(window);
  if (!sdl || !H().eventsUp) return;
  Uint32 id = SDL_GetWindowID(sdl);
  // The id sits in a different member of the event union for each type.
  if (e->type == SDL_WINDOWEVENT) e->window.windowID = id;
  if (e->type == SDL_MOUSEMOTION) e->motion.windowID = id;
  if (e->type == SDL_MOUSEBUTTONDOWN || e->type == SDL_MOUSEBUTTONUP) e->button.windowID = id;
  gToPush.push_back(*e);
}

Uint32 ScriptButtonMask() {
  static const Uint32 kMasks[4] = {SDL_BUTTON_LMASK, SDL_BUTTON_RMASK, SDL_BUTTON_MMASK, SDL_BUTTON_X1MASK};
  Uint32 m = 0;
  for (int i = 0; i < 4; i++)
    if (H().mouseButtons[i]) m |= kMasks[i];
  return m;
}

// Carries out one script event: it changes the hub's state as real input would and, where a window
// should notice, queues a matching SDL event. The caller holds the hub's lock. Pad, axis and
// button numbers are used directly as indices, so they must be in range on arrival.
void Play(const ScriptEvent& e) {
  Hub& h = H();
  switch (e.kind) {
    case ScriptKind::kKey:
      KeyEvent(uint8_t(e.a), e.b != 0);
      break;
    case ScriptKind::kMouseMove: {
      // Devices get the full movement; the limits below apply to the pointer alone. With a client
      // area 640 wide and the pointer at x 630, a move of 20 gives the devices 20 but stops the
      // pointer at 639.
      MouseMotion(e.a, e.b, 0);
      HWND w = GetFocus();
      RECT r = {0, 0, 0, 0};
      if (w) GetClientRect(w, &r);
      // The inner max keeps the upper bound from dropping below the lower one, which std::clamp
      // doesn't allow. Without a focus window the rectangle is empty and the pointer goes to 0, 0.
      h.cursorX = std::clamp(h.cursorX + e.a, 0, std::max(0, int(r.right) - 1));
      h.cursorY = std::clamp(h.cursorY + e.b, 0, std::max(0, int(r.bottom) - 1));
      SDL_Event ev{};
      ev.type = SDL_MOUSEMOTION;
      ev.motion.which = kScriptTag;
      ev.motion.state = ScriptButtonMask();
      ev.motion.x = h.cursorX;
      ev.motion.y = h.cursorY;
      ev.motion.xrel = e.a;
      ev.motion.yrel = e.b;
      if (w) PushWindowEvent(w, &ev);
      break;
    }
    case ScriptKind::kMouseButton: {
      // Done at once so that the read which played the script already sees the button; the window
      // learns of it from the event queued below.
      MouseButton(e.a, e.b != 0);
      static const Uint8 kButtons[4] = {SDL_BUTTON_LEFT, SDL_BUTTON_RIGHT, SDL_BUTTON_MIDDLE, SDL_BUTTON_X1};
      SDL_Event ev{};
      ev.type = e.b ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
      ev.button.which = kScriptTag;
      ev.button.button = kButtons[e.a];
      ev.button.state = e.b ? SDL_PRESSED : SDL_RELEASED;
      ev.button.clicks = 1;
      ev.button.x = h.cursorX;
      ev.button.y = h.cursorY;
      if (HWND w = GetFocus()) PushWindowEvent(w, &ev);
      break;
    }
    case ScriptKind::kMouseWheel:
      MouseMotion(0, 0, 120 * e.a);
      break;
    case ScriptKind::kPadButton:
      h.pads[e.a].button[e.b] = e.c ? 1 : 0;
      break;
    case ScriptKind::kPadAxis:
      // The script numbers axes in the order of kAxisSlot, so its axis 3 lands in slot 5.
      h.pads[e.a].axis[kAxisSlot[e.b]] = e.c;
      break;
    case ScriptKind::kPadHat:
      // A negative angle in the script means a centred hat.
      h.pads[e.a].pov[e.b] = e.c < 0 ? kCentred : DWORD(e.c);
      break;
    case ScriptKind::kFocus: {
      SDL_Event ev{};
      ev.type = SDL_WINDOWEVENT;
      if (e.a == 0) {
        HWND w = GetFocus();
        if (!w) break;
        h.focusLost = w;
        // Called directly because the queued event reaches Watch only after the script pass, and
        // the read in progress must already see the loss.
        LoseFocus(w);
        ev.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
        PushWindowEvent(w, &ev);
      } else if (h.focusLost && IsWindow(h.focusLost)) {
        // Gaining the focus doesn't acquire anything again; the devices stay lost until their
        // callers acquire them.
        ev.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
        PushWindowEvent(h.focusLost, &ev);
        h.focusLost = nullptr;
      }
      break;
    }
  }
}

// Plays every script event whose time has come. Called without the hub's lock held.
void PlayScript() {
  Hub& h = H();
  std::vector<SDL_Event> push;
  {
    std::lock_guard<std::recursive_mutex> g(h.lock);
    // While no device has been acquired since the script was set, its clock stands still and
    // nothing is due.
    if (h.startPending || h.next >= h.script.size()) return;
    DWORD now = timeGetTime();
    // The signed difference keeps this right when the millisecond clock wraps. With start
    // 0xFFFFFFF0 and now 0x10, 32 ms have passed: an event at 20 gives 12 and plays, one at 40
    // gives -8 and waits. The loop stops at the first event not yet due, so it relies on time
    // order.
    while (h.next < h.script.size() && int32_t(now - h.start - h.script[h.next].time) >= 0)
      Play(h.script[h.next++]);
    // Taken over while still locked, so that each queued event is pushed by one caller only.
    push.swap(gToPush);
  }
  for (SDL_Event& e : push) SDL_PushEvent(&e);
}

// Replaces the running script. Returns null on success, otherwise a message held in a static
// string, which a later failing call overwrites.
const char* SetScript(const std::string& text) {
  static std::string error;
  std::vector<ScriptEvent> events;
  // Parsing comes before any change, so a faulty text leaves the current script running.
  if (!lark_dinput::ParseScript(text, &events, &error)) return error.c_str();
  Hub& h = H();
  std::lock_guard<std::recursive_mutex> g(h.lock);
  h.script = std::move(events);
  h.next = 0;
  h.start = timeGetTime();
  // If a device is already acquired, the clock set above runs from now; otherwise the next Acquire
  // starts it.
  h.startPending = std::none_of(h.devices.begin(), h.devices.end(), [](Device* d) { return d->Acquired(); });
  h.cursorX = h.cursorY = 0;
  h.focusLost = nullptr;
  // A script starts with every key and button up, as with its pads: what an earlier script held stays
  // out of it.
  std::fill(std::begin(h.keyDown), std::end(h.keyDown), false);
  std::fill(std::begin(h.mouseButtons), std::end(h.mouseButtons), uint8_t(0));
  for (int i = 0; i < lark_dinput::kScriptPads; i++) {
    h.padUsed[i] = false;
    ClearPad(&h.pads[i]);
  }
  // The whole script is scanned in advance, so a pad is listed from the beginning even if its
  // first event comes much later.
  for (const ScriptEvent& e : h.script)
    if (e.kind == ScriptKind::kPadAxis || e.kind == ScriptKind::kPadButton || e.kind == ScriptKind::kPadHat)
      h.padUsed[e.a] = true;
  return nullptr;
}

// Loads the script named by LARK_INPUT_SCRIPT. An unset or empty variable means no script, and
// errors go to stderr without stopping the creation of the interface.
void ReadEnvScript() {
  const char* path = std::getenv("LARK_INPUT_SCRIPT");
  if (!path || !*path) return;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "input script %s: cannot be read\n", path);
    return;
  }
  std::ostringstream text;
  text << in.rdbuf();
  if (const char* error = SetScript(text.str())) std::fprintf(stderr, "input script %s: %s\n", path, error);
}

// ---- Device ----

Device::Device(Input* owner, Kind kind, std::unique_ptr<Pad> pad)
    : owner_(owner), kind_(kind), pad_(std::move(pad)),
      axisMode_(kind == Kind::kPad ? DIPROPAXISMODE_ABS : DIPROPAXISMODE_REL) {
  owner_->AddRef();
  // Keyboards and mice get no object list, so EnumObjects calls back for pads alone.
  if (pad_) BuildObjects();
  Hub& h = H();
  std::lock_guard<std::recursive_mutex> g(h.lock);
  // Comes last, because from here on the event watch may call into the device from another thread.
  h.devices.push_back(this);
}

Device::~Device() {
  {
    // Leaving the hub comes first, so that no event is handed to a half-destroyed device.
    Hub& h = H();
    std::lock_guard<std::recursive_mutex> g(h.lock);
    h.devices.erase(std::find(h.devices.begin(), h.devices.end(), this));
  }
  EndRelativeMode();
  // The pad has to be closed before the owner is released: the last Input shuts down SDL's
  // joystick subsystem.
  pad_.reset();
  owner_->Release();
}

ULONG Device::AddRef() { return ++refs_; }

ULONG Device::Release() {
  ULONG n = --refs_;
  if (n == 0) delete this;
  return n;
}

// Lists axes, then buttons, then hats. AxisIndex depends on the axes being first. Instance numbers
// start at 0 within each kind.
void Device::BuildObjects() {
  for (int i = 0; i < pad_->axes; i++) {
    int slot = kAxisSlot[i];
    // The first eight fields of DIJOYSTATE2 are 4-byte axes in slot order. Axis 3 has slot 5 and
    // so offset 20, which is lRz.
    objects_.push_back({kAxisGuid[slot], DWORD(4 * slot), DIDFT_ABSAXIS | DIDFT_MAKEINSTANCE(DWORD(i)),
                        kAxisName[slot]});
  }
  ranges_.resize(size_t(pad_->axes));
  for (int i = 0; i < pad_->buttons; i++)
    objects_.push_back({&GUID_Button, DIJOFS_BUTTON(DWORD(i)), DIDFT_PSHBUTTON | DIDFT_MAKEINSTANCE(DWORD(i)),
                        "Button " + std::to_string(i)});
  for (int i = 0; i < pad_->povs; i++)
    objects_.push_back({&GUID_POV, DIJOFS_POV(DWORD(i)), DIDFT_POV | DIDFT_MAKEINSTANCE(DWORD(i)),
                        "Hat " + std::to_string(i)});
}

HRESULT Device::GetCapabilities(DIDEVCAPS* caps) {
  // The caller states the structure's size in advance; any other size is refused before anything
  // is written.
  if (!caps || caps->dwSize != sizeof(DIDEVCAPS)) return DIERR_INVALIDPARAM;
  std::memset(caps, 0, sizeof *caps);
  caps->dwSize = sizeof(DIDEVCAPS);
  caps->dwFlags = DIDC_ATTACHED;
  switch (kind_) {
    case Kind::kKeyboard:
      caps->dwDevType = DI8DEVTYPE_KEYBOARD;
      caps->dwButtons = 128;
      break;
    case Kind::kMouse:
      caps->dwDevType = DI8DEVTYPE_MOUSE;
      caps->dwAxes = 3;
      caps->dwButtons = 4;
      break;
    case Kind::kPad:
      caps->dwFlags |= DIDC_POLLEDDEVICE;
      caps->dwDevType = pad_->gamepad ? DI8DEVTYPE_GAMEPAD : DI8DEVTYPE_JOYSTICK;
      caps->dwAxes = DWORD(pad_->axes);
      caps->dwButtons = DWORD(pad_->buttons);
      caps->dwPOVs = DWORD(pad_->povs);
      break;
  }
  return DI_OK;
}

HRESULT Device::EnumObjects(LPDIENUMDEVICEOBJECTSCALLBACKA callback, LPVOID context, DWORD flags) {
  if (!callback) return DIERR_INVALIDPARAM;
  // The low byte of the flags selects kinds of objects; DIDFT_ALL selects every kind.
  DWORD types = flags & 0xFF;
  for (const Object& o : objects_) {
    if (types != DIDFT_ALL && !(o.type & types)) continue;
    DIDEVICEOBJECTINSTANCEA oi{};
    oi.dwSize = sizeof oi;
    oi.guidType = *o.guid;
    oi.dwOfs = o.ofs;
    oi.dwType = o.type;
    CopyName(oi.tszName, o.name);
    if (callback(&oi, context) == DIENUM_STOP) break;
  }
  return DI_OK;
}

// Looks up an object by its offset or by its id, which is the kind plus the instance number:
// button 3 has id 0x304. Returns null for other ways of addressing and for keyboards and mice,
// whose lists are empty.
Object* Device::FindObject(const DIPROPHEADER* h) {
  for (Object& o : objects_) {
    if (h->dwHow == DIPH_BYOFFSET && o.ofs == h->dwObj) return &o;
    if (h->dwHow == DIPH_BYID && (o.type & 0xFFFFFF) == (h->dwObj & 0xFFFFFF)) return &o;
  }
  return nullptr;
}

HRESULT Device::GetProperty(REFGUID property, DIPROPHEADER* header) {
  if (!header || header->dwHeaderSize != sizeof(DIPROPHEADER)) return DIERR_INVALIDPARAM;
  if (property == DIPROP_SCANCODE) {
    if (kind_ != Kind::kKeyboard || header->dwSize != sizeof(DIPROPDWORD) || header->dwHow != DIPH_BYOFFSET)
      return DIERR_INVALIDPARAM;
    // The key index serves as the offset. The bound is checked before the index is narrowed to a
    // byte, so 256 isn't mistaken for key 0.
    uint32_t code = header->dwObj < 256 ? lark_dinput::ScanCodeOfKeyIndex(uint8_t(header->dwObj)) : 0;
    if (!code) return DIERR_OBJECTNOTFOUND;
    reinterpret_cast<DIPROPDWORD*>(header)->dwData = code;
    return DI_OK;
  }
  if (property == DIPROP_BUFFERSIZE || property == DIPROP_AXISMODE) {
    if (header->dwSize != sizeof(DIPROPDWORD) || header->dwHow != DIPH_DEVICE) return DIERR_INVALIDPARAM;
    reinterpret_cast<DIPROPDWORD*>(header)->dwData = property == DIPROP_BUFFERSIZE ? bufferSize_ : axisMode_;
    return DI_OK;
  }
  if (property == DIPROP_RANGE) {
    // Axes may have different ranges, so a range can be read for one axis but not for the device
    // as a whole.
    if (header->dwSize != sizeof(DIPROPRANGE) || header->dwHow == DIPH_DEVICE) return DIERR_INVALIDPARAM;
    Object* o = FindObject(header);
    if (!o || !(o->type & DIDFT_AXIS)) return DIERR_OBJECTNOTFOUND;
    auto* r = reinterpret_cast<DIPROPRANGE*>(header);
    r->lMin = ranges_[AxisIndex(o)].min;
    r->lMax = ranges_[AxisIndex(o)].max;
    return DI_OK;
  }
  return DIERR_UNSUPPORTED;
}

HRESULT Device::SetProperty(REFGUID property, const DIPROPHEADER* header) {
  if (!header || header->dwHeaderSize != sizeof(DIPROPHEADER)) return DIERR_INVALIDPARAM;
  std::lock_guard<std::recursive_mutex> g(H().lock);
  if (property == DIPROP_BUFFERSIZE || property == DIPROP_AXISMODE) {
    if (header->dwSize != sizeof(DIPROPDWORD) || header->dwHow != DIPH_DEVICE) return DIERR_INVALIDPARAM;
    // Buffer size and axis mode are fixed while the device is acquired. The range below may change
    // at any time.
    if (acquired_) return DIERR_ACQUIRED;
    DWORD v = reinterpret_cast<const DIPROPDWORD*>(header)->dwData;
    if (property == DIPROP_BUFFERSIZE) {
      // 0 turns buffering off, and GetDeviceData then fails; a request for 5000 becomes 1024.
      bufferSize_ = std::min(v, kMaxBuffer);
    } else {
      if (v != DIPROPAXISMODE_ABS && v != DIPROPAXISMODE_REL) return DIERR_INVALIDPARAM;
      axisMode_ = v;
    }
    return DI_OK;
  }
  if (property == DIPROP_RANGE) {
    if (header->dwSize != sizeof(DIPROPRANGE) || kind_ != Kind::kPad) return DIERR_INVALIDPARAM;
    const auto* r = reinterpret_cast<const DIPROPRANGE*>(header);
    // An empty or reversed range is refused, so scaling has at least two values to work with.
    if (r->lMin >= r->lMax) return DIERR_INVALIDPARAM;
    // Addressing the device gives all its axes the same range.
    if (header->dwHow == DIPH_DEVICE) {
      for (Range& range : ranges_) range = {r->lMin, r->lMax};
      return DI_OK;
    }
    Object* o = FindObject(header);
    if (!o || !(o->type & DIDFT_AXIS)) return DIERR_OBJECTNOTFOUND;
    ranges_[AxisIndex(o)] = {r->lMin, r->lMax};
    return DI_OK;
  }
  return DIERR_UNSUPPORTED;
}

HRESULT Device::Acquire() {
  Hub& h = H();
  std::lock_guard<std::recursive_mutex> g(h.lock);
  // The checks run even if the device is already acquired, so a repeated call can still fail with
  // an error instead of DI_NOEFFECT.
  if (!format_) return DIERR_INVALIDPARAM;
  if (pad_ && !pad_->Attached()) return DIERR_UNPLUGGED;
  if (Foreground() && (!window_ || GetFocus() != window_)) return DIERR_OTHERAPPHASPRIO;
  if (acquired_) return DI_NOEFFECT;
  acquired_ = true;
  lost_ = overflow_ = false;
  // A new acquisition begins with an empty buffer.
  buffer_.clear();
  // The first device to be acquired starts the waiting script, so its times count from the moment
  // input can be received.
  if (h.startPending) {
    h.startPending = false;
    h.start = timeGetTime();
  }
  // Like the system mouse, the movement goes on at the screen's edges: in a full-screen window SDL reports it
  // in relative mode (SDL itself lets the mouse go while the window is in the background).
  SDL_Window* sdl = window_ ? lark_win32::WindowSDL(window_) : nullptr;
  if (kind_ == Kind::kMouse && !relative_ && sdl && (SDL_GetWindowFlags(sdl) & SDL_WINDOW_FULLSCREEN))
    relative_ = SDL_SetRelativeMouseMode(SDL_TRUE) == 0;
  return DI_OK;
}

HRESULT Device::Unacquire() {
  std::lock_guard<std::recursive_mutex> g(H().lock);
  // Done before the early return, since a device that lost its input may still have relative mode
  // on.
  EndRelativeMode();
  // Giving up the device also drops an unreported loss; the next read says not acquired instead of
  // input lost.
  lost_ = false;
  if (!acquired_) return DI_NOEFFECT;
  acquired_ = false;
  buffer_.clear();
  overflow_ = false;
  return DI_OK;
}

HRESULT Device::BeginRead() {
  // The focus is compared here too, so a change is noticed even if no SDL event has told of it.
  if (acquired_ && Foreground() && GetFocus() != window_) Lose();
  if (acquired_ && pad_ && !pad_->Attached()) Lose();
  // A loss is reported once. Further reads return DIERR_NOTACQUIRED until Acquire succeeds.
  if (lost_) {
    lost_ = false;
    return DIERR_INPUTLOST;
  }
  return acquired_ ? DI_OK : DIERR_NOTACQUIRED;
}

HRESULT Device::GetDeviceState(DWORD size, LPVOID data) {
  // Runs before the lock is taken, as it pushes SDL events that must not be pushed with the lock
  // held.
  PlayScript();
  std::lock_guard<std::recursive_mutex> g(H().lock);
  HRESULT hr = BeginRead();
  if (FAILED(hr)) return hr;
  if (!data || size != format_->dwDataSize) return DIERR_INVALIDPARAM;
  Hub& h = H();
  switch (kind_) {
    case Kind::kKeyboard: {
      auto* keys = static_cast<BYTE*>(data);
      for (int i = 0; i < 256; i++) keys[i] = h.keyDown[i] ? 0x80 : 0;
      break;
    }
    case Kind::kMouse: {
      auto* s = static_cast<DIMOUSESTATE*>(data);
      // After movements of 3 and 4, relative mode reads 7 and then 0, while absolute mode goes on
      // reading 7. The relative count is cleared by a read in either mode.
      const LONG* v = axisMode_ == DIPROPAXISMODE_ABS ? abs_ : rel_;
      s->lX = v[0], s->lY = v[1], s->lZ = v[2];
      for (int i = 0; i < 4; i++) s->rgbButtons[i] = h.mouseButtons[i];
      rel_[0] = rel_[1] = rel_[2] = 0;
      break;
    }
    case Kind::kPad: {
      PadState p;
      pad_->Read(&p);
      DIJOYSTATE2 s{};
      LONG* slots[8] = {&s.lX, &s.lY, &s.lZ, &s.lRx, &s.lRy, &s.lRz, &s.rglSlider[0], &s.rglSlider[1]};
      for (int i = 0; i < pad_->axes; i++) {
        const Range& r = ranges_[size_t(i)];
        // Shifts the axis to 0..65535, then stretches it over the range. With -1000..1000, a
        // centred axis gives 32768 * 2000 / 65535 = 1000, so the result is 0; the two ends give
        // exactly -1000 and 1000. The product can exceed 32 bits, hence int64_t.
        int64_t v = int64_t(p.axis[kAxisSlot[i]]) + 32768;
        *slots[kAxisSlot[i]] = LONG(r.min + v * (int64_t(r.max) - r.min) / 65535);
      }
      // Hats the pad lacks must read as centred; the zero from the initialisation would mean up.
      for (int i = 0; i < 4; i++) s.rgdwPOV[i] = i < pad_->povs ? p.pov[i] : kCentred;
      for (int i = 0; i < pad_->buttons; i++) s.rgbButtons[i] = p.button[i] ? 0x80 : 0;
      *static_cast<DIJOYSTATE2*>(data) = s;
      break;
    }
  }
  return DI_OK;
}

HRESULT Device::GetDeviceData(DWORD objectSize, DIDEVICEOBJECTDATA* data, DWORD* count, DWORD flags) {
  if (!count) return DIERR_INVALIDPARAM;
  PlayScript();
  std::lock_guard<std::recursive_mutex> g(H().lock);
  // The caller's capacity is saved because the count is cleared next, so that it reads 0 if the
  // call fails.
  DWORD want = *count;
  *count = 0;
  HRESULT hr = BeginRead();
  if (FAILED(hr)) return hr;
  if (objectSize != sizeof(DIDEVICEOBJECTDATA)) return DIERR_INVALIDPARAM;
  if (kind_ != Kind::kKeyboard || bufferSize_ == 0) return DIERR_NOTBUFFERED;
  DWORD n = std::min<DWORD>(want, DWORD(buffer_.size()));
  // Without a data pointer the events are still counted and, unless peeking, removed. A caller can
  // empty the buffer this way.
  if (data) std::copy(buffer_.begin(), buffer_.begin() + n, data);
  *count = n;
  // Peeking leaves the events and the overflow mark in place for the next call.
  if (flags & DIGDD_PEEK) return overflow_ ? DI_BUFFEROVERFLOW : DI_OK;
  buffer_.erase(buffer_.begin(), buffer_.begin() + n);
  hr = overflow_ ? DI_BUFFEROVERFLOW : DI_OK;
  // An overflow is reported by one removing read and then forgotten.
  overflow_ = false;
  return hr;
}

HRESULT Device::SetDataFormat(const DIDATAFORMAT* format) {
  std::lock_guard<std::recursive_mutex> g(H().lock);
  if (acquired_) return DIERR_ACQUIRED;
  const DIDATAFORMAT* expected = kind_ == Kind::kKeyboard ? &c_dfDIKeyboard
                                 : kind_ == Kind::kMouse  ? &c_dfDIMouse
                                                          : &c_dfDIJoystick2;
  // Compares addresses, not contents: each kind of device takes one predefined format.
  if (format != expected) return DIERR_INVALIDPARAM;
  format_ = format;
  return DI_OK;
}

HRESULT Device::SetCooperativeLevel(HWND window, DWORD flags) {
  bool exclusive = flags & DISCL_EXCLUSIVE, shared = flags & DISCL_NONEXCLUSIVE;
  bool foreground = flags & DISCL_FOREGROUND, background = flags & DISCL_BACKGROUND;
  // Exactly one flag of each pair must be given; equal values mean both or neither.
  if (exclusive == shared || foreground == background) return DIERR_INVALIDPARAM;
  // A foreground device needs a real window to compare the focus with. A background device may go
  // without one.
  if (foreground && !IsWindow(window)) return DIERR_INVALIDPARAM;
  std::lock_guard<std::recursive_mutex> g(H().lock);
  if (acquired_) return DIERR_ACQUIRED;
  window_ = window;
  coopFlags_ = flags;
  return DI_OK;
}

HRESULT Device::Poll() {
  PlayScript();
  std::lock_guard<std::recursive_mutex> g(H().lock);
  // Comes before BeginRead so that a pad unplugged since the last poll is noticed in this one.
  if (pad_) pad_->Update();
  HRESULT hr = BeginRead();
  if (FAILED(hr)) return hr;
  // Keyboards and mice need no polling, but the call still plays the script and reports a loss.
  return pad_ ? DI_OK : DI_NOEFFECT;
}

// ---- Input ----

ULONG Input::AddRef() {
  std::lock_guard<std::recursive_mutex> g(H().lock);
  return ++refs_;
}

ULONG Input::Release() {
  Hub& h = H();
  ULONG n;
  {
    std::lock_guard<std::recursive_mutex> g(h.lock);
    n = --refs_;
    if (n > 0) return n;
    // Devices hold references to their Input, so this point is reached only after the last device
    // is gone. The watch is removed before the subsystems it depends on.
    if (--h.interfaces == 0) {
      SDL_DelEventWatch(Watch, nullptr);
      if (h.joysticksUp) SDL_QuitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER);
      if (h.eventsUp) SDL_QuitSubSystem(SDL_INIT_EVENTS);
      h.joysticksUp = h.eventsUp = false;
    }
  }
  // Outside the block, so the lock is no longer held while the object goes away.
  delete this;
  return 0;
}

HRESULT Input::CreateDevice(REFGUID instance, LPDIRECTINPUTDEVICE8A* device, void* outer) {
  // Aggregation isn't supported, so an outer object is refused.
  if (!device || outer) return DIERR_INVALIDPARAM;
  *device = nullptr;
  std::lock_guard<std::recursive_mutex> g(H().lock);
  if (instance == GUID_SysKeyboard) {
    *device = new Device(this, Kind::kKeyboard, nullptr);
  } else if (instance == GUID_SysMouse) {
    *device = new Device(this, Kind::kMouse, nullptr);
  } else if (auto pad = OpenPad(instance)) {
    *device = new Device(this, Kind::kPad, std::move(pad));
  } else {
    // Also the answer for a pad that was enumerated but has since been unplugged.
    return DIERR_DEVICENOTREG;
  }
  return DI_OK;
}

HRESULT Input::EnumDevices(DWORD deviceClass, LPDIENUMDEVICESCALLBACKA callback, LPVOID context, DWORD) {
  if (!callback || deviceClass > DI8DEVCLASS_GAMECTRL) return DIERR_INVALIDPARAM;
  // Filled under the lock and walked after it is released, so the callbacks see a fixed list even
  // if pads come or go meanwhile.
  std::vector<DIDEVICEINSTANCEA> found;
  auto add = [&](const GUID& guid, DWORD type, const std::string& name) {
    DIDEVICEINSTANCEA d{};
    d.dwSize = sizeof d;
    d.guidInstance = d.guidProduct = guid;
    d.dwDevType = type;
    CopyName(d.tszInstanceName, name);
    CopyName(d.tszProductName, name);
    found.push_back(d);
  };
  {
    std::lock_guard<std::recursive_mutex> g(H().lock);
    bool all = deviceClass == DI8DEVCLASS_ALL;
    if (all || deviceClass == DI8DEVCLASS_POINTER) add(GUID_SysMouse, DI8DEVTYPE_MOUSE, "Mouse");
    if (all || deviceClass == DI8DEVCLASS_KEYBOARD) add(GUID_SysKeyboard, DI8DEVTYPE_KEYBOARD, "Keyboard");
    if (all || deviceClass == DI8DEVCLASS_GAMECTRL)
      for (const PadEntry& p : ListPads()) add(p.guid, p.gamepad ? DI8DEVTYPE_GAMEPAD : DI8DEVTYPE_JOYSTICK, p.name);
  }
  // The callbacks run outside the lock: they create devices.
  for (const DIDEVICEINSTANCEA& d : found)
    if (callback(&d, context) == DIENUM_STOP) break;
  return DI_OK;
}

}  // namespace

HRESULT DirectInput8Create(HINSTANCE, DWORD version, REFIID iid, LPVOID* out, void* outer) {
  if (!out) return DIERR_INVALIDPARAM;
  *out = nullptr;
  if (outer || !(iid == IID_IDirectInput8A)) return DIERR_INVALIDPARAM;
  if (version < DIRECTINPUT_VERSION) return DIERR_OLDDIRECTINPUTVERSION;
  Hub& h = H();
  {
    std::lock_guard<std::recursive_mutex> g(h.lock);
    // Counted here and not in Input's constructor; Input::Release takes it back.
    if (h.interfaces++ == 0) {
      // A failure doesn't fail the call: the flags record what came up, and the rest works without
      // it.
      h.eventsUp = SDL_InitSubSystem(SDL_INIT_EVENTS) == 0;
      h.joysticksUp = SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER) == 0;
      SDL_AddEventWatch(Watch, nullptr);
    }
    // Read once per process, so a later interface doesn't replace a script set in the meantime.
    // The mark is set first, which means a failed read isn't tried again.
    if (!h.envScriptRead) {
      h.envScriptRead = true;
      ReadEnvScript();
    }
  }
  *out = static_cast<IDirectInput8A*>(new Input);
  return DI_OK;
}

// A null text is passed on as an empty one.
const char* lark_dinput::InputSetScript(const char* text) { return SetScript(text ? text : ""); }

bool lark_dinput::InputScriptPending() {
  Hub& h = H();
  std::lock_guard<std::recursive_mutex> g(h.lock);
  // Also true while the script still waits for the first acquisition.
  return h.next < h.script.size();
}
