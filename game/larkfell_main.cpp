// The larkfell program. Until the game core exists this is a minimal application object: it opens the
// game's window, runs frames and quits when the window is closed, or after N frames with "-frames N".
#include "base/_start.hpp"
#include "compat/win32/process.hpp"

namespace {

// Windowed (client size 800 x 600, fixed frame) with device and sound, so closing the window quits.
constexpr sU32 kWindowFlags = sWF_D3D | sWF_SOUND | sWF_CLIENTSIZE | sWF_FIXEDFRAME | sWF_LARGEDEPTH;

sInt ParseCount(const sChar* text) {
  sInt n = 0;
  for (; text && *text >= '0' && *text <= '9'; text++) n = n * 10 + (*text - '0');
  return n;
}

class sMinimalApp : public sApplication {
 public:
  void OnInit() override {
    frameLimit_ = ParseCount(sGetShellParam("frames", 0));
    CreateMainWindow("wendrix", 800, 600, 0, kWindowFlags);
  }
  void OnExit() override { sLog("larkfell: %d frames, %d steps\n", frames_, steps_); }
  void OnKey(sU32) override {}
  void OnFrame() override {
    frames_++;
    if (frameLimit_ > 0 && frames_ >= frameLimit_ && AppState == sAPP_RUNNING) sQuit();
    sInvalidateWindow(nullptr);
  }
  void OnTime(sU32) override {}
  void OnTick(sInt, sInt) override { steps_++; }

 private:
  sInt frames_ = 0;
  sInt steps_ = 0;
  sInt frameLimit_ = 0;
};

sMinimalApp gApp;

}  // namespace

int main(int argc, char** argv) {
  lark_win32::SetCommandLine(argc, argv);
  sApp = &gApp;
  return WinMain(nullptr, nullptr, GetCommandLineA(), SW_SHOW);
}
