#include "compat/win32/process.hpp"

#include <SDL.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string gCommandLine;
std::atomic<bool> gBoxToStderr{false};

bool HasDisplay() {
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  if (driver && (!std::strcmp(driver, "offscreen") || !std::strcmp(driver, "dummy"))) return false;
  return std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
}

}  // namespace

LPSTR GetCommandLineA() { return gCommandLine.data(); }

void lark_win32::SetCommandLine(int argc, char** argv) {
  gCommandLine.clear();
  for (int i = 1; i < argc; i++) {
    if (i > 1) gCommandLine += ' ';
    const char* a = argv[i];
    bool quote = !*a || std::strpbrk(a, " \t\r\n");
    if (quote) gCommandLine += '"';
    gCommandLine += a;
    if (quote) gCommandLine += '"';
  }
}

void OutputDebugStringA(LPCSTR text) {
  if (!text) return;
  std::fputs(text, stderr);
  std::fflush(stderr);
}

void lark_win32::SetMessageBoxToStderr(bool always) { gBoxToStderr = always; }

int MessageBoxA(HWND, LPCSTR text, LPCSTR caption, UINT type) {
  if (!text) text = "";
  if (!caption) caption = "Error";
  if (!gBoxToStderr && HasDisplay()) {
    Uint32 flags = (type & MB_ICONERROR) ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_INFORMATION;
    if (SDL_ShowSimpleMessageBox(flags, caption, text, nullptr) == 0) return IDOK;
  }
  std::fprintf(stderr, "%s: %s\n", caption, text);
  std::fflush(stderr);
  return IDOK;
}

void ExitProcess(UINT exitCode) {
  std::fflush(nullptr);
  std::_Exit(int(exitCode));
}
