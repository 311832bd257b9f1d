// Windows, the message queue, window timers, mouse capture, focus and the cursor over SDL2.
//
// One SDL window per HWND, created with an OpenGL 3.3 core context (the Direct3D stand-in renders into it;
// lark_win32::WindowSDL/lark_win32::WindowGL give both for a handle). SDL_VIDEODRIVER=offscreen runs without a display.
//
// Message order, as the game relies on it:
// - CreateWindowExA sends WM_CREATE (the handle is valid inside it), then WM_SIZE with the client size.
// - The first ShowWindow that shows the window activates it: WM_ACTIVATE (WA_ACTIVE), and the whole window
//   becomes invalid. Later focus changes of the SDL window send WM_ACTIVATE again (WA_INACTIVE with the
//   minimised flag in the high word when minimising).
// - GetMessageA returns, in this order of priority: posted messages and input (mouse moves, buttons, close
//   requests, size changes) in the order they happened; WM_QUIT once PostQuitMessage was called and those are
//   gone; WM_PAINT while a window has an invalid area; WM_TIMER for a due timer (one per timer however late,
//   timers run on their own real clock, not on timeGetTime). It blocks until one of them is there.
// - DestroyWindow sends WM_DESTROY, then removes the window's timers and its queued messages.
// - Key messages are not produced: the keyboard is read through the DirectInput stand-in (SDL_AddEventWatch
//   sees every SDL event before this queue takes it).
// A window created with WS_POPUP is full screen (SDL_WINDOW_FULLSCREEN at its size) unless the environment
// sets LARK_WINDOWED=1, which keeps it a plain window of that size.
#pragma once

#include "compat/win32/gdi.hpp"

struct SDL_Window;

using ATOM = WORD;
using UINT_PTR = uintptr_t;
struct HMENU__;
using HMENU = HMENU__*;
struct HICON__;
using HICON = HICON__*;
using HCURSOR = HICON;

using WNDPROC = LRESULT (*)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
using TIMERPROC = void (*)(HWND window, UINT message, UINT_PTR id, DWORD time);

// ---- messages ----

constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_ACTIVATE = 0x0006;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_NCLBUTTONUP = 0x00A2;
constexpr UINT WM_NCRBUTTONUP = 0x00A5;
constexpr UINT WM_NCMBUTTONUP = 0x00A8;
constexpr UINT WM_NCXBUTTONUP = 0x00AC;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT WM_SYSKEYDOWN = 0x0104;
constexpr UINT WM_SYSKEYUP = 0x0105;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_MBUTTONDOWN = 0x0207;
constexpr UINT WM_MBUTTONUP = 0x0208;
constexpr UINT WM_XBUTTONDOWN = 0x020B;
constexpr UINT WM_XBUTTONUP = 0x020C;

constexpr WPARAM SIZE_RESTORED = 0;
constexpr WPARAM SIZE_MINIMIZED = 1;
constexpr WPARAM SIZE_MAXIMIZED = 2;
constexpr WORD WA_INACTIVE = 0;
constexpr WORD WA_ACTIVE = 1;
constexpr WORD WA_CLICKACTIVE = 2;
constexpr WPARAM MK_LBUTTON = 0x1;
constexpr WPARAM MK_RBUTTON = 0x2;
constexpr WPARAM MK_MBUTTON = 0x10;
constexpr WPARAM MK_XBUTTON1 = 0x20;
constexpr WPARAM MK_XBUTTON2 = 0x40;
constexpr WORD XBUTTON1 = 1;
constexpr WORD XBUTTON2 = 2;

constexpr WORD LOWORD(uintptr_t v) { return WORD(v & 0xFFFF); }
constexpr WORD HIWORD(uintptr_t v) { return WORD((v >> 16) & 0xFFFF); }
constexpr LPARAM MAKELPARAM(WORD low, WORD high) { return LPARAM(DWORD(low) | DWORD(high) << 16); }
constexpr WPARAM MAKEWPARAM(WORD low, WORD high) { return WPARAM(DWORD(low) | DWORD(high) << 16); }
constexpr int GET_X_LPARAM(LPARAM v) { return int(int16_t(LOWORD(uintptr_t(v)))); }
constexpr int GET_Y_LPARAM(LPARAM v) { return int(int16_t(HIWORD(uintptr_t(v)))); }

// ---- styles ----

constexpr DWORD WS_OVERLAPPED = 0x00000000;
constexpr DWORD WS_POPUP = 0x80000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_CAPTION = 0x00C00000;
constexpr DWORD WS_SYSMENU = 0x00080000;
constexpr DWORD WS_THICKFRAME = 0x00040000;
constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;
constexpr DWORD WS_OVERLAPPEDWINDOW =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
constexpr DWORD WS_EX_TOPMOST = 0x00000008;
constexpr int CW_USEDEFAULT = int(0x80000000);

constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_SHOW = 5;
constexpr int SW_RESTORE = 9;

constexpr UINT PM_NOREMOVE = 0;
constexpr UINT PM_REMOVE = 1;

// ---- resources ----

constexpr LPCSTR MAKEINTRESOURCEA(WORD id) { return reinterpret_cast<LPCSTR>(uintptr_t(id)); }
inline LPCSTR IDC_ARROW = MAKEINTRESOURCEA(32512);
// The stand-in has no resources: both return a non-null token for any id.
HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name);
HICON LoadIconA(HINSTANCE instance, LPCSTR name);

// ---- classes and windows ----

struct WNDCLASSA {
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCSTR lpszMenuName;
  LPCSTR lpszClassName;
};

// Registering a class name again replaces its record (returns its atom); a class without a procedure gives 0.
ATOM RegisterClassA(const WNDCLASSA* windowClass);
HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR title, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID parameter);
BOOL DestroyWindow(HWND window);
BOOL IsWindow(HWND window);
BOOL ShowWindow(HWND window, int command);
BOOL SetWindowTextA(HWND window, LPCSTR text);
// The frame that a style adds around the client area (the stand-in's frames: 3 px borders, 5 px more for a
// sizing frame, a 23 px caption).
BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL menu, DWORD exStyle);
BOOL GetClientRect(HWND window, RECT* rect);
// Client coordinates to screen coordinates (the client area's origin is the SDL window's position).
BOOL ClientToScreen(HWND window, POINT* point);

// ---- messages ----

struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
};

LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Any thread may post.
BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);
// Returns FALSE for WM_QUIT (its wParam holds the exit code). The window and range filters are not
// supported: every message of the thread is returned.
BOOL GetMessageA(MSG* msg, HWND window, UINT first, UINT last);
BOOL PeekMessageA(MSG* msg, HWND window, UINT first, UINT last, UINT remove);
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessageA(const MSG* msg);

// ---- painting ----

// The invalid area is kept as one flag per window: any rectangle makes the whole window invalid, and any
// validation makes it valid.
BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase);
BOOL ValidateRect(HWND window, const RECT* rect);

// ---- timers ----

UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT milliseconds, TIMERPROC proc);
BOOL KillTimer(HWND window, UINT_PTR id);

// ---- mouse, focus, cursor ----

HWND SetCapture(HWND window);
BOOL ReleaseCapture();
HWND GetCapture();
// The window that has the keyboard focus (after activation; none while the application is in the background).
HWND GetFocus();
// The display counter: the cursor shows while it is 0 or more. Returns the new count.
int ShowCursor(BOOL show);

// ---- the SDL side ----

namespace lark_win32 {
SDL_Window* WindowSDL(HWND window);
// The OpenGL 3.3 core context of the window (an SDL_GLContext), current on the main thread; null when the
// system could not make one.
void* WindowGL(HWND window);
// Gives the window a new client size (the Direct3D stand-in calls it when a device reset changes the back
// buffer's size); a full-screen window also takes that display mode where the system offers it. The change
// reaches the window procedure as WM_SIZE.
BOOL ResizeWindow(HWND window, int width, int height);
// The window whose SDL window id this is (for event filters of the other stand-ins); 0 if none.
HWND WindowFromSDL(uint32_t sdlWindowId);
}  // namespace lark_win32

