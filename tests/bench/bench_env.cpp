// Linked into every benchmark: the library's log lines would fall between the result tables, so they are
// dropped (LARK_BENCH_LOG=1 keeps them, on standard error).
#include "tests/bench/bench_env.hpp"

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#include "base/_types.hpp"
#include "tools/dataset.hpp"

namespace {

void Drop(const sChar*) {}
void ToStderr(const sChar* text) { sWriteLog(text, true); }

const bool gQuiet = [] {
  const char* keep = std::getenv("LARK_BENCH_LOG");
  sSetLogSink(keep && *keep == '1' ? ToStderr : Drop);
  return true;
}();

}  // namespace

bool lark_bench::DataSetReady() {
  static const bool ready = [] {
    std::string error;
    std::ostream quiet(nullptr);  // the build's list of files would fall before the first table
    bool ok = larkdata::BuildDataSet("data", std::string(LARK_SOURCE_DIR) + "/data", quiet, error);
    if (!ok) std::cerr << "data set: " << error << "\n";
    std::ofstream script("data/skip_intros.txt");
    for (int t = 0; t < 3000; t += 20) script << t << " key down ESCAPE\n" << t + 10 << " key up ESCAPE\n";
    return ok;
  }();
  return ready;
}
