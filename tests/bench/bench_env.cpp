// Linked into every benchmark: the library's log lines would fall between the result tables, so they are
// dropped (LARK_BENCH_LOG=1 keeps them, on standard error).
#include <cstdlib>

#include "base/_types.hpp"

namespace {

void Drop(const sChar*) {}
void ToStderr(const sChar* text) { sWriteLog(text, true); }

const bool gQuiet = [] {
  const char* keep = std::getenv("LARK_BENCH_LOG");
  sSetLogSink(keep && *keep == '1' ? ToStderr : Drop);
  return true;
}();

}  // namespace
