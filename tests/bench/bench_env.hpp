// Shared by the benchmarks that run the game programs.
#pragma once

namespace lark_bench {

// The free data set in ./data (built once per benchmark program, with a script that skips the intro
// videos, data/skip_intros.txt); false when it could not be built.
bool DataSetReady();

}  // namespace lark_bench
