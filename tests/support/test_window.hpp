// A plain shown window of the win32 stand-in (it has the focus once shown) and a message pump, for the tests of
// what reads the window's input.
#pragma once

#include "compat/win32/window.hpp"

namespace lark_test {

inline LRESULT PlainWindowProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcA(w, m, wp, lp); }

// Dispatches every message waiting now.
inline void PumpMessages() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
}

// A shown window of the given client size; null when the system has none to give.
inline HWND OpenPlainWindow(int width, int height) {
  WNDCLASSA wc = {};
  wc.lpfnWndProc = PlainWindowProc;
  wc.lpszClassName = "lark_test_plain";
  RegisterClassA(&wc);
  HWND w = CreateWindowExA(0, "lark_test_plain", "test", WS_OVERLAPPEDWINDOW, 0, 0, width, height, nullptr, nullptr,
                           nullptr, nullptr);
  if (!w) return nullptr;
  ShowWindow(w, SW_SHOW);
  PumpMessages();
  return w;
}

}  // namespace lark_test
