// The larkfell program in a real window on a private X server, played with key events sent through the
// server as a player's keyboard sends them: past the intro videos, through the main menu and the single
// events' hub into a jump, paused on the way by the in-game menu, then the window closed as a window manager
// closes it. Skipped when Xvfb or libXtst is missing.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "tests/support/program_run.hpp"
#include "tests/support/xvfb.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// Keysyms of the keys played.
constexpr unsigned long kSpace = 0x20, kReturn = 0xff0d, kEscape = 0xff1b, kDown = 0xff54, kPrint = 0xff61;

std::string ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
  return n;
}

// Waits until the output holds the text `times` times (true) or the time is up.
bool WaitFor(const std::string& path, const std::string& text, int ms, size_t times = 1) {
  for (auto end = Clock::now() + std::chrono::milliseconds(ms); Clock::now() < end;) {
    if (Count(ReadAll(path), text) >= times) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The program's exit code once it ended by itself, -1 when it had to be killed.
int WaitForExit(pid_t pid, int ms) {
  for (auto end = Clock::now() + std::chrono::milliseconds(ms); Clock::now() < end;) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    Sleep(50);
  }
  kill(-pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return -1;
}

std::string Shot(int n) {
  char name[32];
  std::snprintf(name, sizeof name, "tmp/ski%04d.bmp", n);
  return name;
}

// The share of pixels of two screenshots that differ by more than 16 in a colour channel (1 when they cannot
// be read or differ in size).
double ChangedShare(const std::string& a, const std::string& b) {
  int wa = 0, ha = 0, wb = 0, hb = 0;
  return lark_test::ChangedShare(lark_test::ReadBmp24(a, &wa, &ha), lark_test::ReadBmp24(b, &wb, &hb), 16);
}

// X errors (a window gone between the look-up and the call) are no reason to end the test program.
int IgnoreXError(void*, void*) { return 0; }

TEST(LarkfellXvfb, RealKeysLeadFromTheIntrosThroughTheMenuIntoAJumpAndClosingTheWindowEndsTheGame) {
  lark_test::XTest x;
  lark_test::Xvfb server;
  if (!x.Load()) GTEST_SKIP() << "libX11 or libXtst not found";
  if (!server.Start("800x600x24")) GTEST_SKIP() << "Xvfb could not be started";
  x.SetErrorHandler(IgnoreXError);
  lark_test::ScratchDir dir("larkfell_xvfb");
  lark_test::LinkDataSet(dir);
  const std::string out = dir.File("out.txt");
  const char* build = std::getenv("LARK_BUILD_DIR");
  const std::string cmd = "cd '" + dir.Path() + "' && exec env DISPLAY=" + server.Display() +
                          " SDL_VIDEODRIVER=x11 DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent LARK_WINDOWED=1"
                          " LARK_REGISTRY='" + dir.File("registry.ini") + "' XDG_DATA_HOME='" + dir.File("data") +
                          "' TMPDIR='" + dir.File("tmp") + "' LARK_AUDIO_SINK=null LARK_INPUT_SCRIPT= '" +
                          std::string(build ? build : ".") + "/larkfell' > '" + out + "' 2>&1";
  const char* argv[] = {"/bin/sh", "-c", cmd.c_str(), nullptr};
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, "/bin/sh", nullptr, &attr, const_cast<char**>(argv), environ), 0);
  posix_spawnattr_destroy(&attr);

  // Each step waits for the log line that shows the program took the key before it, so a slow machine only
  // makes the run longer.
  std::string failed;
  auto step = [&](const char* what, const std::string& text, int ms, size_t times = 1) {
    if (failed.empty() && !WaitFor(out, text, ms, times)) failed = what;
    return failed.empty();
  };
  void* dpy = x.OpenDisplay(server.Display().c_str());
  ASSERT_NE(dpy, nullptr);
  if (step("the first intro video", "intro video ", 60000)) {
    // No window manager gives the focus: the program's top window takes it, the pointer goes into it.
    std::vector<unsigned long> windows = x.TopWindows(dpy);
    if (!windows.empty()) x.SetInputFocus(dpy, windows.back(), 1 /* RevertToPointerRoot */, 0);
    x.FakeMotionEvent(dpy, 0, 400, 300, 0);
    x.Flush(dpy);
  }
  // Escape skips each of the three videos; the loading screen and the main menu follow.
  for (size_t video = 1; video <= 3 && failed.empty(); video++) {
    Sleep(300);
    x.Press(dpy, kEscape);
    if (video < 3) step("Escape to the next intro video", "intro video ", 20000, video + 1);
  }
  step("the main menu", "PBarOFF: 16.0000 / 16.0000 ticks\n", 60000);
  if (failed.empty()) {
    // The main menu's second entry, the single events; the hub's first, the jump's start. Each screen
    // fades in within about half a second.
    Sleep(1500);
    x.Press(dpy, kDown);
    Sleep(800);
    x.Press(dpy, kReturn);
    Sleep(1500);
    x.Press(dpy, kReturn);
  }
  step("the jump's start from the hub", "TreeAmount: ", 20000);
  step("the hill loaded", "main changestate done.\n", 60000);
  // Screenshots with the print-screen key, each waited for: the intro flight moves on within a second; the
  // in-game menu (Escape) holds the scene still until its first entry (Return) closes it.
  int shots = 0;
  auto shot = [&](const char* what) {
    if (!failed.empty()) return;
    x.Press(dpy, kPrint);
    char line[64];
    std::snprintf(line, sizeof line, "saved file c:\\temp\\ski%04d.bmp, result 1\n", shots++);
    step(what, line, 10000);
  };
  Sleep(1000);
  shot("a screenshot of the intro flight");
  Sleep(1000);
  shot("a second screenshot of the intro flight");
  if (failed.empty()) x.Press(dpy, kEscape);
  Sleep(1000);
  shot("a screenshot of the paused game");
  Sleep(1000);
  shot("a second screenshot of the paused game");
  if (failed.empty()) x.Press(dpy, kReturn);
  // The go key in short presses: the rest of the intro flight, the bar, ready, the take-off and the landing.
  bool jumped = false;
  for (auto end = Clock::now() + std::chrono::seconds(60); failed.empty() && !jumped && Clock::now() < end;) {
    x.Press(dpy, kSpace);
    Sleep(60);
    jumped = ReadAll(out).find("jump result: ") != std::string::npos;
  }
  if (failed.empty() && !jumped) failed = "the jump's result";
  shot("a screenshot of the jump's end");
  for (unsigned long w : x.TopWindows(dpy)) x.CloseWindow(dpy, w);
  const int code = WaitForExit(pid, 60000);
  x.CloseDisplay(dpy);
  const std::string log = ReadAll(out);
  EXPECT_EQ(failed, "") << log;
  EXPECT_EQ(code, 0) << log;
  EXPECT_TRUE(lark_test::InOrder(log, {"intro video ", "intro video ", "intro video ", "Menu->OnInit....\n",
                                       "TreeAmount: ", "Game OnInit done!\n", "jump result: ",
                                       "saved file c:\\temp\\ski0004.bmp", "Start Exit\n", "SoundThread killed!\n"}))
      << log;
  // The window was active (the keys went to it).
  EXPECT_NE(log.find("WM_ACTIVATE 1\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("unreleased objects"), std::string::npos) << log;
  if (const char* look = std::getenv("LARK_SHOTS"); look && *look)
    for (int n = 0; n < shots; n++)
      std::filesystem::copy_file(dir.File(Shot(n)), std::string(look) + "/xvfb_" + std::to_string(n) + ".bmp",
                                 std::filesystem::copy_options::overwrite_existing);
  ASSERT_EQ(shots, 5);
  // The window kept the size it was made with (the server lists no other mode the menu could pick).
  int w = 0, h = 0;
  lark_test::ReadBmp24(dir.File(Shot(4)), &w, &h);
  EXPECT_EQ(w, 800);
  EXPECT_EQ(h, 600);
  EXPECT_GE(ChangedShare(dir.File(Shot(0)), dir.File(Shot(1))), 0.05);
  EXPECT_LE(ChangedShare(dir.File(Shot(2)), dir.File(Shot(3))), 0.002);
  EXPECT_GE(ChangedShare(dir.File(Shot(3)), dir.File(Shot(4))), 0.05);
}

}  // namespace
