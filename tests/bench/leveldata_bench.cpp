// Loading the largest hill's level data (the goal is well under 1 s for data, scene and effect set).
#include <benchmark/benchmark.h>

#include "game/loadsave.hpp"
#include "tools/gen_hills.hpp"

namespace {

void BM_LevelDataLargestHill(benchmark::State& state) {
  larkdata::HillSpec h{"planica_t_225", 215, 225, 156.8f, 103.8f, larkdata::HillSetting::Day};
  larkdata::Bytes file = larkdata::HillLevelData(h);
  sLevelData* d = new sLevelData;
  for (auto _ : state) {
    benchmark::DoNotOptimize(d->ReadData(file.data(), sInt(file.size())));
  }
  d->Release();
  state.SetBytesProcessed(state.iterations() * sInt(file.size()));
}
BENCHMARK(BM_LevelDataLargestHill)->Unit(benchmark::kMicrosecond);

}  // namespace
