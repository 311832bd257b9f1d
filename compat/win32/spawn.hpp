// Running a helper program: its standard input from a text, its standard output into bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lark_win32 {
// Whether a program of that name is found in the PATH.
bool FindProgram(const std::string& name);
// Runs argv[0] (looked up in the PATH) with the arguments, feeding input to its standard input and collecting
// its standard output; its standard error is dropped. False with a reason when it cannot start or does not
// exit with code 0.
bool RunProgram(const std::vector<std::string>& argv, const std::string& input, std::vector<uint8_t>& output,
                std::string& error);
}  // namespace lark_win32
