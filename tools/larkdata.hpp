// The larkdata command line (tools/larkdata_main.cpp only calls this, so tests can run every command).
#pragma once

#include <iosfwd>

namespace larkdata {

// Runs one command; returns the exit code (0 success, 1 failure, 2 bad usage).
int Main(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

}  // namespace larkdata
