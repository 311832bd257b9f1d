// Process services: the command line, debugger output, the message box and process exit.
#pragma once

#include <string>

#include "compat/win32/types.hpp"

// The command line as one text, built by the program's entry from its arguments (lark_win32::SetCommandLine).
LPSTR GetCommandLineA();
// Joins the arguments after the program name with blanks; arguments holding white space or nothing are quoted.
namespace lark_win32 {
void SetCommandLine(int argc, char** argv);
}  // namespace lark_win32


// The debugger channel: standard error on Linux.
void OutputDebugStringA(LPCSTR text);

constexpr UINT MB_OK = 0x0;
constexpr UINT MB_ICONERROR = 0x10;
constexpr int IDOK = 1;
// An SDL message box when a display exists; otherwise (headless, or the box fails) the caption and text go to
// standard error. Returns IDOK.
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
namespace lark_win32 {
// Tests and headless runs can keep every box on standard error.
void SetMessageBoxToStderr(bool always);
}  // namespace lark_win32


namespace lark_win32 {
// The GNU build id of the running program as hex digits ("" when it has none): it changes with every change
// of the linked code.
std::string ProgramBuildId();
// Whether the standard output (or, with error set, the standard error) is a terminal.
bool IsTerminal(bool error);
}  // namespace lark_win32

// Flushes the standard streams and ends the process at once (no static destructors, no exit handlers).
[[noreturn]] void ExitProcess(UINT exitCode);
