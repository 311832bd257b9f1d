// A private Xvfb server and the few Xlib and XTEST calls that send it real input events, for tests of the
// real event path (no development headers needed: the libraries are loaded at run time).
#pragma once

#include <dlfcn.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace lark_test {

// Xvfb on a display number it picks itself (-displayfd); stopped with the object.
class Xvfb {
 public:
  // screen: the size and depth of screen 0, e.g. "640x480x24".
  bool Start(const char* screen = "640x480x24") {
    const char* paths[] = {"/usr/bin/Xvfb", "/usr/local/bin/Xvfb"};
    const char* exe = nullptr;
    for (const char* p : paths)
      if (access(p, X_OK) == 0) exe = p;
    if (!exe) return false;
    int fds[2];
    if (pipe(fds) != 0) return false;
    std::string fd = std::to_string(fds[1]);
    const std::string size = screen;
    const char* argv[] = {exe, "-displayfd", fd.c_str(), "-screen", "0", size.c_str(), "-nolisten", "tcp", nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    int rc = posix_spawn(&pid_, exe, &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (rc != 0) {
      pid_ = 0;
      close(fds[0]);
      return false;
    }
    // The server writes its display number once it accepts connections.
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) return false;
    display_ = ":" + number;
    return true;
  }
  ~Xvfb() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  const std::string& Display() const { return display_; }

 private:
  pid_t pid_ = 0;
  std::string display_;
};

// The few Xlib and XTEST calls the test needs, loaded at run time (no development headers needed).
struct XTest {
  void* x11 = nullptr;
  void* xtst = nullptr;
  void* (*OpenDisplay)(const char*) = nullptr;
  int (*CloseDisplay)(void*) = nullptr;
  unsigned char (*KeysymToKeycode)(void*, unsigned long) = nullptr;
  int (*Flush)(void*) = nullptr;
  int (*FakeKeyEvent)(void*, unsigned int, int, unsigned long) = nullptr;
  int (*FakeMotionEvent)(void*, int, int, int, unsigned long) = nullptr;
  int (*FakeRelativeMotionEvent)(void*, int, int, unsigned long) = nullptr;
  unsigned long (*DefaultRootWindow)(void*) = nullptr;
  int (*QueryTree)(void*, unsigned long, unsigned long*, unsigned long*, unsigned long**, unsigned int*) = nullptr;
  int (*SetInputFocus)(void*, unsigned long, int, unsigned long) = nullptr;
  int (*Free)(void*) = nullptr;
  unsigned long (*InternAtom)(void*, const char*, int) = nullptr;
  int (*SendEvent)(void*, unsigned long, int, long, void*) = nullptr;
  void* (*SetErrorHandler)(int (*)(void*, void*)) = nullptr;

  bool Load() {
    x11 = dlopen("libX11.so.6", RTLD_NOW);
    xtst = dlopen("libXtst.so.6", RTLD_NOW);
    if (!x11 || !xtst) return false;
    OpenDisplay = reinterpret_cast<decltype(OpenDisplay)>(dlsym(x11, "XOpenDisplay"));
    CloseDisplay = reinterpret_cast<decltype(CloseDisplay)>(dlsym(x11, "XCloseDisplay"));
    KeysymToKeycode = reinterpret_cast<decltype(KeysymToKeycode)>(dlsym(x11, "XKeysymToKeycode"));
    Flush = reinterpret_cast<decltype(Flush)>(dlsym(x11, "XFlush"));
    FakeKeyEvent = reinterpret_cast<decltype(FakeKeyEvent)>(dlsym(xtst, "XTestFakeKeyEvent"));
    FakeMotionEvent = reinterpret_cast<decltype(FakeMotionEvent)>(dlsym(xtst, "XTestFakeMotionEvent"));
    FakeRelativeMotionEvent =
        reinterpret_cast<decltype(FakeRelativeMotionEvent)>(dlsym(xtst, "XTestFakeRelativeMotionEvent"));
    DefaultRootWindow = reinterpret_cast<decltype(DefaultRootWindow)>(dlsym(x11, "XDefaultRootWindow"));
    QueryTree = reinterpret_cast<decltype(QueryTree)>(dlsym(x11, "XQueryTree"));
    SetInputFocus = reinterpret_cast<decltype(SetInputFocus)>(dlsym(x11, "XSetInputFocus"));
    Free = reinterpret_cast<decltype(Free)>(dlsym(x11, "XFree"));
    InternAtom = reinterpret_cast<decltype(InternAtom)>(dlsym(x11, "XInternAtom"));
    SendEvent = reinterpret_cast<decltype(SendEvent)>(dlsym(x11, "XSendEvent"));
    SetErrorHandler = reinterpret_cast<decltype(SetErrorHandler)>(dlsym(x11, "XSetErrorHandler"));
    return OpenDisplay && CloseDisplay && KeysymToKeycode && Flush && FakeKeyEvent && FakeMotionEvent &&
           FakeRelativeMotionEvent && DefaultRootWindow && QueryTree && SetInputFocus && Free && InternAtom &&
           SendEvent && SetErrorHandler;
  }

  // A key pressed for 40 ms, by its keysym (0x20 space, 0xff0d Return, 0xff1b Escape, 0xff54 Down, ...).
  void Press(void* dpy, unsigned long keysym) const {
    const unsigned int code = KeysymToKeycode(dpy, keysym);
    FakeKeyEvent(dpy, code, 1, 0);
    Flush(dpy);
    usleep(40000);
    FakeKeyEvent(dpy, code, 0, 0);
    Flush(dpy);
  }

  // The top windows on the screen (the root's children, the last one on top).
  std::vector<unsigned long> TopWindows(void* dpy) const {
    unsigned long root = DefaultRootWindow(dpy), parent = 0, *children = nullptr;
    unsigned int count = 0;
    std::vector<unsigned long> windows;
    if (QueryTree(dpy, root, &root, &parent, &children, &count)) windows.assign(children, children + count);
    if (children) Free(children);
    return windows;
  }

  // What a window manager sends when the user closes a window: WM_DELETE_WINDOW in a WM_PROTOCOLS message.
  void CloseWindow(void* dpy, unsigned long window) const {
    struct {  // XClientMessageEvent, padded to the size of an XEvent
      int type;
      unsigned long serial;
      int sendEvent;
      void* display;
      unsigned long window;
      unsigned long messageType;
      int format;
      long data[5];
      long pad[12];
    } e{};
    static_assert(sizeof(e) >= 24 * sizeof(long));
    e.type = 33;  // ClientMessage
    e.display = dpy;
    e.window = window;
    e.messageType = InternAtom(dpy, "WM_PROTOCOLS", 0);
    e.format = 32;
    e.data[0] = long(InternAtom(dpy, "WM_DELETE_WINDOW", 0));
    SendEvent(dpy, window, 0, 0, &e);
    Flush(dpy);
  }
};

}  // namespace lark_test
