/*
 * Keeps process-wide state for the command line and for where message boxes go, and reads the
 * program's build id from its loaded image. SetCommandLine has to run before GetCommandLineA gives
 * anything but an empty text. Message boxes try SDL first and fall back to standard error.
 */
#include "compat/win32/process.hpp"

#include <SDL.h>
#include <link.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string gCommandLine;
std::atomic<bool> gBoxToStderr{false};

// The offscreen and dummy SDL drivers count as no display even when DISPLAY is set, since nobody
// could see or close a box there.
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
    // An empty argument must be quoted or it would vanish: the arguments "a b" and "" become "a b"
    // "" in the joined text.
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

namespace {

// Callback for dl_iterate_phdr that walks the program's note segments and appends the build id as
// hex to the string behind data.
int FindBuildId(dl_phdr_info* info, size_t, void* data) {
  // The first object listed is the program itself.
  auto* out = static_cast<std::string*>(data);
  for (int i = 0; i < info->dlpi_phnum; i++) {
    const ElfW(Phdr)& ph = info->dlpi_phdr[i];
    if (ph.p_type != PT_NOTE) continue;
    const auto* p = reinterpret_cast<const unsigned char*>(info->dlpi_addr + ph.p_vaddr);
    size_t left = ph.p_memsz;
    while (left >= sizeof(ElfW(Nhdr))) {
      const auto* note = reinterpret_cast<const ElfW(Nhdr)*>(p);
      // Name and description are each padded to four bytes, so a length of 5 takes 8 while 20
      // stays 20.
      size_t name = (note->n_namesz + 3) & ~size_t(3), desc = (note->n_descsz + 3) & ~size_t(3);
      size_t size = sizeof(ElfW(Nhdr)) + name + desc;
      if (size > left) break;
      // The name length of 4 includes the terminator of "GNU", which is compared too.
      if (note->n_type == NT_GNU_BUILD_ID && note->n_namesz == 4 &&
          std::memcmp(p + sizeof(ElfW(Nhdr)), "GNU", 4) == 0) {
        static const char kHex[] = "0123456789abcdef";
        const unsigned char* id = p + sizeof(ElfW(Nhdr)) + name;
        for (size_t k = 0; k < note->n_descsz; k++) {
          *out += kHex[id[k] >> 4];
          *out += kHex[id[k] & 15];
        }
        return 1;
      }
      p += size;
      left -= size;
    }
  }
  // A nonzero result ends the iteration after the first object, so a library's id is not reported
  // as the program's.
  return 1;
}

}  // namespace

std::string lark_win32::ProgramBuildId() {
  static const std::string id = [] {
    std::string s;
    dl_iterate_phdr(FindBuildId, &s);
    return s;
  }();
  return id;
}

bool lark_win32::IsTerminal(bool error) { return isatty(error ? 2 : 1) == 1; }
