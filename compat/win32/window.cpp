/*
 * Runs a Windows-style window and message loop on top of SDL. GetMessageA and PeekMessageA pump
 * SDL events, Translate turns them into queued messages, and Next picks one for the caller, who
 * passes it to DispatchMessageA and so to the window procedure. Paint and timer messages are not
 * queued but made on demand from the invalid flags and the timer list. Only the queue and the quit
 * request are locked; windows, timers, focus and capture are plain globals, to be used from the
 * thread that runs the loop.
 */
#include "compat/win32/window.hpp"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "compat/win32/clock.hpp"

// The state behind an HWND. The sdl and gl members belong to it and are released in DestroyWindow;
// invalid stands for a pending WM_PAINT.
struct HWND__ {
  WNDPROC proc = nullptr;
  SDL_Window* sdl = nullptr;
  SDL_GLContext gl = nullptr;
  DWORD style = 0;
  DWORD exStyle = 0;
  bool shown = false;
  bool invalid = false;
  bool minimized = false;
  int clientW = 0;  // last size reported by WM_SIZE
  int clientH = 0;
};

namespace {

using Clock = std::chrono::steady_clock;

// One entry per window and id, since SetTimer changes an existing pair in place; due is the next
// time it fires.
struct Timer {
  HWND window;
  UINT_PTR id;
  Clock::duration period;
  Clock::time_point due;
};

std::map<std::string, WNDCLASSA> gClasses;
std::vector<HWND> gWindows;  // live windows in creation order
std::vector<Timer> gTimers;
std::mutex gQueueMutex;  // guards gQueue and the quit request (PostMessageA may come from any thread)
std::deque<MSG> gQueue;
bool gQuitPosted = false;
int gQuitCode = 0;
HWND gCapture = nullptr;
HWND gFocus = nullptr;
int gCursorCount = 0;
bool gVideoUp = false;

// Compares the pointer without following it, so a handle whose window has been deleted can be
// tested too.
bool IsLive(HWND w) { return w && std::find(gWindows.begin(), gWindows.end(), w) != gWindows.end(); }

// Starts SDL video on first need. DestroyWindow clears the flag after the last window, so a later
// window starts it again.
bool VideoUp() {
  if (gVideoUp) return true;
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  gVideoUp = true;
  return true;
}

void FrameInsets(DWORD style, RECT* inset) {
  LONG border = 0, caption = 0;
  // WS_CAPTION consists of two style bits and both must be set. A caption with a thick frame gives
  // border 3 + 5 = 8 and insets of 8 left, 31 top, 8 right and 8 bottom.
  if ((style & WS_CAPTION) == WS_CAPTION) {
    border = 3;
    caption = 23;
  }
  if (style & WS_THICKFRAME) border += 5;
  *inset = {border, border + caption, border, border};
}

void Post(HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
  std::lock_guard<std::mutex> lock(gQueueMutex);
  gQueue.push_back(MSG{w, message, wParam, lParam, timeGetTime(), POINT{0, 0}});
}

HWND FromSdlId(Uint32 id) {
  for (HWND w : gWindows)
    if (SDL_GetWindowID(w->sdl) == id) return w;
  return nullptr;
}

void ReportSize(HWND w, WPARAM kind, int cw, int ch) {
  bool minimized = kind == SIZE_MINIMIZED;
  // One change can be reported twice, by a call here such as ResizeWindow and again by SDL's own
  // event; the repeat finds the same values and posts nothing.
  if (minimized == w->minimized && cw == w->clientW && ch == w->clientH) return;
  w->minimized = minimized;
  w->clientW = cw;
  w->clientH = ch;
  // Width goes in the low word and height in the high word: 800 x 600 becomes 0x02580320.
  Post(w, WM_SIZE, kind, MAKELPARAM(WORD(cw), WORD(ch)));
}

void Activate(HWND w, bool active, bool minimized) {
  // Does nothing when the focus is already as asked, so a window that does not hold the focus
  // cannot clear another's by losing it.
  if (active == (gFocus == w)) return;
  gFocus = active ? w : nullptr;
  Post(w, WM_ACTIVATE, MAKEWPARAM(active ? WA_ACTIVE : WA_INACTIVE, minimized ? 1 : 0), 0);
}

WPARAM MouseKeys() {
  Uint32 b = gVideoUp ? SDL_GetMouseState(nullptr, nullptr) : 0;
  WPARAM k = 0;
  if (b & SDL_BUTTON_LMASK) k |= MK_LBUTTON;
  if (b & SDL_BUTTON_RMASK) k |= MK_RBUTTON;
  if (b & SDL_BUTTON_MMASK) k |= MK_MBUTTON;
  if (b & SDL_BUTTON_X1MASK) k |= MK_XBUTTON1;
  if (b & SDL_BUTTON_X2MASK) k |= MK_XBUTTON2;
  return k;
}

void Translate(const SDL_Event& e) {
  switch (e.type) {
    case SDL_QUIT:
      // A request to quit the program becomes a close request to the oldest window, whose
      // procedure decides what happens.
      if (!gWindows.empty()) Post(gWindows.front(), WM_CLOSE, 0, 0);
      return;
    case SDL_WINDOWEVENT: {
      HWND w = FromSdlId(e.window.windowID);
      // Events may still name a window that has already been destroyed; they are dropped.
      if (!w) return;
      int cw = 0, ch = 0;
      SDL_GetWindowSize(w->sdl, &cw, &ch);
      switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          Post(w, WM_CLOSE, 0, 0);
          break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          // While minimized the recorded size stays 0 x 0, so the later restore differs from it
          // and is reported.
          if (!w->minimized) {
            bool maximized = SDL_GetWindowFlags(w->sdl) & SDL_WINDOW_MAXIMIZED;
            ReportSize(w, maximized ? SIZE_MAXIMIZED : SIZE_RESTORED, cw, ch);
          }
          break;
        case SDL_WINDOWEVENT_MINIMIZED:
          ReportSize(w, SIZE_MINIMIZED, 0, 0);
          Activate(w, false, true);
          break;
        case SDL_WINDOWEVENT_MAXIMIZED:
          ReportSize(w, SIZE_MAXIMIZED, cw, ch);
          break;
        case SDL_WINDOWEVENT_RESTORED:
          ReportSize(w, SIZE_RESTORED, cw, ch);
          w->invalid = true;
          break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          Activate(w, true, false);
          break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          Activate(w, false, w->minimized);
          break;
        case SDL_WINDOWEVENT_EXPOSED:
          w->invalid = true;
          break;
        default:
          break;
      }
      return;
    }
    case SDL_MOUSEMOTION: {
      HWND w = FromSdlId(e.motion.windowID);
      if (w) Post(w, WM_MOUSEMOVE, MouseKeys(), MAKELPARAM(WORD(e.motion.x), WORD(e.motion.y)));
      return;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      HWND w = FromSdlId(e.button.windowID);
      if (!w) return;
      bool down = e.type == SDL_MOUSEBUTTONDOWN;
      UINT m;
      // Stays 0 for the three main buttons; for the extra ones it tells which, in the high word of
      // wParam.
      WORD x = 0;
      switch (e.button.button) {
        case SDL_BUTTON_LEFT:
          m = down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
          break;
        case SDL_BUTTON_RIGHT:
          m = down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
          break;
        case SDL_BUTTON_MIDDLE:
          m = down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
          break;
        case SDL_BUTTON_X1:
        case SDL_BUTTON_X2:
          m = down ? WM_XBUTTONDOWN : WM_XBUTTONUP;
          x = e.button.button == SDL_BUTTON_X1 ? XBUTTON1 : XBUTTON2;
          break;
        default:
          return;
      }
      Post(w, m, MAKEWPARAM(WORD(MouseKeys()), x), MAKELPARAM(WORD(e.button.x), WORD(e.button.y)));
      return;
    }
    default:
      return;
  }
}

// Moves pending SDL events into the queue; with wait, first blocks up to timeoutMs for one.
void Pump(int timeoutMs) {
  if (!gVideoUp) {
    // Without video there are no events to wait for, but the time must still pass or the loop in
    // GetMessageA would spin.
    if (timeoutMs > 0) SDL_Delay(Uint32(timeoutMs));
    return;
  }
  SDL_Event e;
  // Waits for the first event only, then takes whatever else is pending without blocking.
  if (timeoutMs > 0 && SDL_WaitEventTimeout(&e, timeoutMs)) Translate(e);
  while (SDL_PollEvent(&e)) Translate(e);
}

// The next message by priority, or false when there is none right now.
bool Next(MSG* msg, bool remove) {
  {
    // The order is queued messages, quit, painting, timers. Quit is a flag rather than a queue
    // entry, so messages posted before or after PostQuitMessage are still delivered ahead of it.
    std::lock_guard<std::mutex> lock(gQueueMutex);
    if (!gQueue.empty()) {
      *msg = gQueue.front();
      if (remove) gQueue.pop_front();
      return true;
    }
    if (gQuitPosted) {
      *msg = MSG{nullptr, WM_QUIT, WPARAM(gQuitCode), 0, timeGetTime(), POINT{0, 0}};
      if (remove) gQuitPosted = false;
      return true;
    }
  }
  for (HWND w : gWindows) {
    // Taking the message does not clear the flag; ValidateRect does. Until then WM_PAINT comes
    // back on every call that finds the queue empty, and timers get no turn.
    if (w->invalid) {
      *msg = MSG{w, WM_PAINT, 0, 0, timeGetTime(), POINT{0, 0}};
      return true;
    }
  }
  Clock::time_point now = Clock::now();
  for (Timer& t : gTimers) {
    if (t.due <= now) {
      *msg = MSG{t.window, WM_TIMER, t.id, 0, timeGetTime(), POINT{0, 0}};
      // Counted from now rather than from the old due time, so missed periods are skipped: a 10 ms
      // timer due at 100 and taken at 135 fires next at 145.
      if (remove) t.due = now + t.period;
      return true;
    }
  }
  return false;
}

int MillisecondsToNextTimer() {
  if (gTimers.empty()) return 10;
  Clock::time_point now = Clock::now(), due = gTimers.front().due;
  for (const Timer& t : gTimers) due = std::min(due, t.due);
  // The cast drops fractions, so 1 is added to avoid waking too early: 2.6 ms left gives 3.
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(due - now).count() + 1;
  // At most 10 ms, because PostMessageA from another thread does not wake SDL's wait and is
  // noticed at the next round. At least 1, because 0 would make Pump return without waiting.
  return int(std::clamp<long long>(ms, 1, 10));
}

}  // namespace

// ---- resources ----

HCURSOR LoadCursorA(HINSTANCE, LPCSTR name) { return reinterpret_cast<HCURSOR>(uintptr_t(name) | 1); }
HICON LoadIconA(HINSTANCE, LPCSTR name) { return reinterpret_cast<HICON>(uintptr_t(name) | 1); }

// ---- classes and windows ----

ATOM RegisterClassA(const WNDCLASSA* windowClass) {
  if (!windowClass || !windowClass->lpfnWndProc || !windowClass->lpszClassName) return 0;
  // Registering a name again replaces its entry; windows that exist keep the procedure they copied
  // at creation.
  gClasses[windowClass->lpszClassName] = *windowClass;
  return ATOM(gClasses.size());
}

BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL, DWORD) {
  if (!rect) return FALSE;
  RECT inset;
  FrameInsets(style, &inset);
  // Turns a client area into the outer rectangle, the reverse of what CreateWindowExA does: with a
  // caption and thick frame, 640 x 480 grows to 656 x 519.
  rect->left -= inset.left;
  rect->top -= inset.top;
  rect->right += inset.right;
  rect->bottom += inset.bottom;
  return TRUE;
}

HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR title, DWORD style, int x, int y, int width,
                     int height, HWND, HMENU, HINSTANCE, LPVOID) {
  auto cls = gClasses.find(className ? className : "");
  if (cls == gClasses.end() || !VideoUp()) return nullptr;

  RECT inset;
  FrameInsets(style, &inset);
  // The caller gives the outer size and SDL wants the client size, so the frame comes off, leaving
  // at least 1 pixel each way.
  int cw = std::max(1, width - inset.left - inset.right);
  int ch = std::max(1, height - inset.top - inset.bottom);
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
  if (style & WS_POPUP) {
    const char* windowed = std::getenv("LARK_WINDOWED");
    // A popup window covers the screen unless LARK_WINDOWED starts with 1, which gives a
    // borderless window of the requested size.
    flags |= (windowed && windowed[0] == '1') ? SDL_WINDOW_BORDERLESS : SDL_WINDOW_FULLSCREEN;
  } else if (style & WS_THICKFRAME) {
    flags |= SDL_WINDOW_RESIZABLE;
  }
  int px = x == CW_USEDEFAULT ? int(SDL_WINDOWPOS_UNDEFINED) : x;
  int py = y == CW_USEDEFAULT ? int(SDL_WINDOWPOS_UNDEFINED) : y;

  // These must be set before SDL_CreateWindow, which picks the pixel format from them.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
  SDL_Window* sdl = SDL_CreateWindow(title ? title : "", px, py, cw, ch, flags);
  if (!sdl) {
    // Without OpenGL the window still works; the Direct3D stand-in then fails to create its device.
    sdl = SDL_CreateWindow(title ? title : "", px, py, cw, ch, flags & ~Uint32(SDL_WINDOW_OPENGL));
    if (!sdl) return nullptr;
  }

  auto* w = new HWND__;
  w->proc = cls->second.lpfnWndProc;
  w->sdl = sdl;
  w->style = style;
  w->exStyle = exStyle;
  if (SDL_GetWindowFlags(sdl) & SDL_WINDOW_OPENGL) {
    w->gl = SDL_GL_CreateContext(sdl);
    if (w->gl) SDL_GL_MakeCurrent(sdl, w->gl);
  }
  // Listed before WM_CREATE is sent, because the handler may already call functions that refuse a
  // window IsLive does not know.
  gWindows.push_back(w);

  if (w->proc(w, WM_CREATE, 0, 0) == -1) {
    DestroyWindow(w);
    return nullptr;
  }
  // The procedure can destroy its own window during any call, after which w is dangling. That is
  // why IsLive is asked again after each call below.
  if (!IsLive(w)) return nullptr;
  // SDL may have chosen another size, as for full screen. It is recorded before WM_SIZE goes out,
  // so an SDL event with the same size is not reported again.
  SDL_GetWindowSize(sdl, &cw, &ch);
  w->clientW = cw;
  w->clientH = ch;
  w->proc(w, WM_SIZE, SIZE_RESTORED, MAKELPARAM(WORD(cw), WORD(ch)));
  if (IsLive(w) && (style & WS_VISIBLE)) ShowWindow(w, SW_SHOW);
  return IsLive(w) ? w : nullptr;
}

BOOL DestroyWindow(HWND w) {
  if (!IsLive(w)) return FALSE;
  // Sent while the window is still listed and its GL context exists, so the handler can release
  // what depends on them.
  w->proc(w, WM_DESTROY, 0, 0);
  if (!IsLive(w)) return TRUE;  // destroyed again from inside WM_DESTROY
  gWindows.erase(std::find(gWindows.begin(), gWindows.end(), w));
  // Timers and queued messages for this window go before it is deleted, so none is delivered with
  // a dead handle.
  gTimers.erase(std::remove_if(gTimers.begin(), gTimers.end(), [w](const Timer& t) { return t.window == w; }),
                gTimers.end());
  {
    std::lock_guard<std::mutex> lock(gQueueMutex);
    gQueue.erase(std::remove_if(gQueue.begin(), gQueue.end(), [w](const MSG& m) { return m.hwnd == w; }),
                 gQueue.end());
  }
  if (gCapture == w) ReleaseCapture();
  if (gFocus == w) gFocus = nullptr;
  if (w->gl) SDL_GL_DeleteContext(w->gl);
  SDL_DestroyWindow(w->sdl);
  delete w;
  if (gWindows.empty() && gVideoUp) {
    // Drop what the closed window left in SDL's queue, then let the video system go.
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    gVideoUp = false;
    gCursorCount = 0;
  }
  return TRUE;
}

BOOL IsWindow(HWND w) { return IsLive(w) ? TRUE : FALSE; }

BOOL ShowWindow(HWND w, int command) {
  if (!IsLive(w)) return FALSE;
  BOOL wasShown = w->shown ? TRUE : FALSE;
  switch (command) {
    case SW_HIDE:
      SDL_HideWindow(w->sdl);
      w->shown = false;
      Activate(w, false, false);
      break;
    case SW_MINIMIZE:
      SDL_MinimizeWindow(w->sdl);
      // Reported at once instead of waiting for SDL's event, which then finds nothing changed.
      ReportSize(w, SIZE_MINIMIZED, 0, 0);
      Activate(w, false, true);
      break;
    default: {
      if (command == SW_RESTORE) SDL_RestoreWindow(w->sdl);
      SDL_ShowWindow(w->sdl);
      bool first = !w->shown;
      w->shown = true;
      w->invalid = true;
      if (first) {
        // Showing a new top-level window activates it.
        SDL_RaiseWindow(w->sdl);
        if (gFocus != w) {
          // Set before the call, so a focus event from SDL for this window is later ignored and
          // WM_ACTIVATE is not sent twice.
          gFocus = w;
          w->proc(w, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 0), 0);
        }
      }
      break;
    }
  }
  return wasShown;
}

BOOL SetWindowTextA(HWND w, LPCSTR text) {
  if (!IsLive(w)) return FALSE;
  SDL_SetWindowTitle(w->sdl, text ? text : "");
  return TRUE;
}

BOOL GetClientRect(HWND w, RECT* rect) {
  if (!IsLive(w) || !rect) return FALSE;
  int cw = 0, ch = 0;
  // A minimized window has an empty client area, whatever size SDL still reports for it.
  if (!w->minimized) SDL_GetWindowSize(w->sdl, &cw, &ch);
  *rect = {0, 0, cw, ch};
  return TRUE;
}

BOOL ClientToScreen(HWND w, POINT* point) {
  if (!IsLive(w) || !point) return FALSE;
  int x = 0, y = 0;
  // SDL gives the position of the client area, without the frame, so adding it is enough.
  SDL_GetWindowPosition(w->sdl, &x, &y);
  point->x += x;
  point->y += y;
  return TRUE;
}

// ---- messages ----

LRESULT DefWindowProcA(HWND w, UINT message, WPARAM, LPARAM) {
  switch (message) {
    case WM_CLOSE:
      DestroyWindow(w);
      return 0;
    case WM_PAINT:
      // A procedure that leaves WM_PAINT to this default must still have the flag cleared, or the
      // message would return endlessly.
      ValidateRect(w, nullptr);
      return 0;
    default:
      return 0;
  }
}

LRESULT SendMessageA(HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
  // Calls the procedure directly in the calling thread; the queue is not involved and the result
  // comes straight back.
  return IsLive(w) ? w->proc(w, message, wParam, lParam) : 0;
}

BOOL PostMessageA(HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
  // The window is not checked here, since the window list has no lock and the caller may be
  // another thread. DispatchMessageA drops messages for windows that are gone.
  Post(w, message, wParam, lParam);
  return TRUE;
}

void PostQuitMessage(int exitCode) {
  std::lock_guard<std::mutex> lock(gQueueMutex);
  gQuitPosted = true;
  gQuitCode = exitCode;
}

BOOL GetMessageA(MSG* msg, HWND, UINT, UINT) {
  // Collects waiting SDL input first, so it takes its place in the queue ahead of paint and timer
  // messages.
  Pump(0);
  while (!Next(msg, true)) Pump(MillisecondsToNextTimer());
  return msg->message == WM_QUIT ? FALSE : TRUE;
}

BOOL PeekMessageA(MSG* msg, HWND, UINT, UINT, UINT remove) {
  Pump(0);
  // Without PM_REMOVE the message stays: a queued one keeps its place, a quit request stays set
  // and a timer stays due.
  return Next(msg, (remove & PM_REMOVE) != 0) ? TRUE : FALSE;
}

BOOL TranslateMessage(const MSG*) { return FALSE; }

LRESULT DispatchMessageA(const MSG* msg) {
  // WM_QUIT carries no window and ends here as well.
  if (!msg || !IsLive(msg->hwnd)) return 0;
  return msg->hwnd->proc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

// ---- painting ----

BOOL InvalidateRect(HWND w, const RECT*, BOOL) {
  if (!IsLive(w)) return FALSE;
  w->invalid = true;
  return TRUE;
}

BOOL ValidateRect(HWND w, const RECT*) {
  if (!IsLive(w)) return FALSE;
  w->invalid = false;
  return TRUE;
}

// ---- timers ----

UINT_PTR SetTimer(HWND w, UINT_PTR id, UINT milliseconds, TIMERPROC) {
  // The callback parameter is ignored; expiry is announced by WM_TIMER alone.
  if (!IsLive(w)) return 0;
  // A period of 0 becomes 1 ms; a timer that is due at every look would never let GetMessageA
  // sleep.
  auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::milliseconds(std::max(1u, milliseconds)));
  for (Timer& t : gTimers) {
    // Setting a known id again gives it the new period and restarts its countdown.
    if (t.window == w && t.id == id) {
      t.period = period;
      t.due = Clock::now() + period;
      return id;
    }
  }
  gTimers.push_back(Timer{w, id, period, Clock::now() + period});
  return id;
}

BOOL KillTimer(HWND w, UINT_PTR id) {
  auto it = std::find_if(gTimers.begin(), gTimers.end(),
                         [&](const Timer& t) { return t.window == w && t.id == id; });
  if (it == gTimers.end()) return FALSE;
  gTimers.erase(it);
  return TRUE;
}

// ---- mouse, focus, cursor ----

HWND SetCapture(HWND w) {
  HWND previous = gCapture;
  // A null or dead window leaves the current capture as it is; ReleaseCapture ends it.
  if (IsLive(w)) {
    gCapture = w;
    SDL_CaptureMouse(SDL_TRUE);
  }
  return previous;
}

BOOL ReleaseCapture() {
  if (gCapture && gVideoUp) SDL_CaptureMouse(SDL_FALSE);
  gCapture = nullptr;
  return TRUE;
}

HWND GetCapture() { return gCapture; }

HWND GetFocus() { return gFocus; }

int ShowCursor(BOOL show) {
  // Calls are counted, starting from 0: the first hide gives -1 and hides the cursor, and after
  // two hides it takes two shows to bring it back.
  gCursorCount += show ? 1 : -1;
  if (gVideoUp) SDL_ShowCursor(gCursorCount >= 0 ? SDL_ENABLE : SDL_DISABLE);
  return gCursorCount;
}

// ---- the SDL side ----

SDL_Window* lark_win32::WindowSDL(HWND w) { return IsLive(w) ? w->sdl : nullptr; }

void* lark_win32::WindowGL(HWND w) { return IsLive(w) ? w->gl : nullptr; }

BOOL lark_win32::ResizeWindow(HWND w, int width, int height) {
  if (!IsLive(w) || width <= 0 || height <= 0) return FALSE;
  // The mask covers both kinds of full screen, exclusive and desktop, so the kept bits can restore
  // the same kind below.
  Uint32 fullscreen = SDL_GetWindowFlags(w->sdl) & SDL_WINDOW_FULLSCREEN_DESKTOP;
  if (fullscreen) {
    // A full-screen window takes its new mode when it enters full screen again.
    SDL_SetWindowFullscreen(w->sdl, 0);
    SDL_DisplayMode mode;
    if (SDL_GetWindowDisplayMode(w->sdl, &mode) == 0) {
      mode.w = width;
      mode.h = height;
      SDL_SetWindowDisplayMode(w->sdl, &mode);
    }
  }
  SDL_SetWindowSize(w->sdl, width, height);
  if (fullscreen) SDL_SetWindowFullscreen(w->sdl, fullscreen);
  int cw = 0, ch = 0;
  // The size is read back because SDL may not grant the one requested, and WM_SIZE must carry the
  // real one.
  SDL_GetWindowSize(w->sdl, &cw, &ch);
  ReportSize(w, SIZE_RESTORED, cw, ch);
  w->invalid = true;
  return TRUE;
}

HWND lark_win32::WindowFromSDL(uint32_t sdlWindowId) { return FromSdlId(sdlWindowId); }
