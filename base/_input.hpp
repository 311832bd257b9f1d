// Keyboard, mouse and joysticks through DirectInput 8.
//
// The keyboard is buffered: sPollKeyboard (called by TickDispatch) turns its events into 32-bit input codes in
// sShellVars.KeyQueue, with auto-repeat. The mouse and up to eight joysticks are read as sInputRecord by the
// application once per frame. sKeyName gives the printable name of a code.
#pragma once

#include "base/_types.hpp"

// ---- input codes ----
// Bits 0-16 the key (a character of the layout, 8 backspace, 9 tab, 10 enter, 27 escape, or a special key from
// 0x10000 up), then the modifiers held, the keypad bit, the repeat bit and the release bit.
constexpr sU32 sKEYQ_MASK = 0x0001FFFF;
constexpr sU32 sKEYQ_LSHIFT = 0x00040000;
constexpr sU32 sKEYQ_RSHIFT = 0x00080000;
constexpr sU32 sKEYQ_LCTRL = 0x00100000;
constexpr sU32 sKEYQ_RCTRL = 0x00200000;
constexpr sU32 sKEYQ_LALT = 0x00400000;
constexpr sU32 sKEYQ_RALT = 0x00800000;  // AltGr
constexpr sU32 sKEYQ_SHIFT = sKEYQ_LSHIFT | sKEYQ_RSHIFT;
constexpr sU32 sKEYQ_MODIFIERS = 0x00FC0000;
constexpr sU32 sKEYQ_NUM = 0x10000000;
constexpr sU32 sKEYQ_REPEAT = 0x20000000;
constexpr sU32 sKEYQ_BREAK = 0x80000000;

constexpr sU32 sKEY_BACKSPACE = 8;
constexpr sU32 sKEY_TAB = 9;
constexpr sU32 sKEY_ENTER = 10;
constexpr sU32 sKEY_ESCAPE = 27;
constexpr sU32 sKEY_F1 = 0x10001;  // to 0x1000C for F12
constexpr sU32 sKEY_CAPSLOCK = 0x10011;
constexpr sU32 sKEY_LSHIFT = 0x10012;
constexpr sU32 sKEY_RSHIFT = 0x10013;
constexpr sU32 sKEY_LCTRL = 0x10014;
constexpr sU32 sKEY_RCTRL = 0x10015;
constexpr sU32 sKEY_LALT = 0x10016;
constexpr sU32 sKEY_RALT = 0x10017;
constexpr sU32 sKEY_NUMLOCK = 0x1001E;
constexpr sU32 sKEY_INSERT = 0x10020;
constexpr sU32 sKEY_DELETE = 0x10021;
constexpr sU32 sKEY_HOME = 0x10022;
constexpr sU32 sKEY_END = 0x10023;
constexpr sU32 sKEY_PAGEUP = 0x10024;
constexpr sU32 sKEY_PAGEDOWN = 0x10025;
constexpr sU32 sKEY_UP = 0x10026;
constexpr sU32 sKEY_DOWN = 0x10027;
constexpr sU32 sKEY_LEFT = 0x10028;
constexpr sU32 sKEY_RIGHT = 0x10029;
constexpr sU32 sKEY_SCREENSHOT = 0x1002A;  // the print-screen key
constexpr sU32 sKEY_PAUSE = 0x1002B;
constexpr sU32 sKEY_SCROLLLOCK = 0x1002C;
constexpr sU32 sKEY_LWIN = 0x1002D;
constexpr sU32 sKEY_RWIN = 0x1002E;
constexpr sU32 sKEY_APPS = 0x1002F;

constexpr sInt sKEY_REPEAT_DELAY = 200;    // ms from a press to its first repeat
constexpr sInt sKEY_REPEAT_INTERVAL = 20;  // ms between repeats
constexpr sInt sKEY_HELD_MAX = 16;
constexpr sInt sKEYNAME_SIZE = 64;

// ---- mouse and joystick records ----

constexpr sInt sINPUT_MOUSE = 1;
constexpr sInt sINPUT_JOYSTICK = 2;
constexpr sInt sMAX_JOYSTICKS = 8;
constexpr sU32 sJOY_HAT_UP = 0x1000;
constexpr sU32 sJOY_HAT_RIGHT = 0x2000;
constexpr sU32 sJOY_HAT_DOWN = 0x4000;
constexpr sU32 sJOY_HAT_LEFT = 0x8000;

// Cleared before every read.
struct sInputRecord {
  sS32 Kind;         // sINPUT_MOUSE, sINPUT_JOYSTICK (0: nothing read)
  sS32 X, Y, Z, Rz;  // mouse: raw x, y, wheel, 0; joystick: axes in -65536..65536
  sS32 Buttons;      // mouse: buttons 0-3 as 1, 2, 4, 8 OR the click bits; joystick: bit i, hat bits
  sS32 Axes;         // number of axes (joystick: found, at most 4)
  sS32 ButtonCount;  // number of buttons (joystick: found, at most 32)
  sS32 CursorX, CursorY;  // mouse: the cursor (software cursor in full screen)
  sS32 PosX, PosY;        // mouse: full screen the summed movement since the last reset, windowed the cursor
  sS32 DeltaX, DeltaY;    // mouse: movement since the previous read
};
static_assert(sizeof(sInputRecord) == 14 * 4);

// ---- entry points ----

// Opens DirectInput, the mouse, the keyboard and the attached game controllers (from the window's creation).
// DirectInput that cannot be created is fatal: "could not open direct input".
void sInitInput();
// Releases every device and DirectInput; no joysticks remain.
void sExitInput();
// Reads the buffered keyboard into the key queue (only while the window has the focus).
void sPollKeyboard();
// Mouse 0: false for any other index or without a mouse.
sBool sGetMouseState(sInt index, sInputRecord* record);
// False when index is not below the number of joysticks; true otherwise, also when the device could not be read
// (only the kind set then).
sBool sGetJoystickState(sInt index, sInputRecord* record);
// The printable name of a code into text (sKEYNAME_SIZE bytes): "CTRL-BREAK-UP", "NUM-0", "SHIFT-A".
void sKeyName(sU32 code, sChar* text);
// No effect; the game session calls it with zeros when it ends.
sBool sFalse3(sInt a, sInt b, sInt c);
