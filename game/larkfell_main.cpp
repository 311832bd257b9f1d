// The larkfell program: the application object sMain runs the game.
#include "base/_start.hpp"
#include "compat/win32/process.hpp"
#include "game/main.hpp"

int main(int argc, char** argv) {
  lark_win32::SetCommandLine(argc, argv);
  sApp = &sTheMain;
  return WinMain(nullptr, nullptr, GetCommandLineA(), SW_SHOW);
}
