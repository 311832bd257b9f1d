// The game's start: from starting larkfell to the first frame of the menu flow (the end of the menu's loading
// screen), with the intro videos skipped by Escape. Goal: 1 s.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "tests/bench/bench_env.hpp"

namespace {

void BM_StartToMenu(benchmark::State& state) {
  if (!lark_bench::DataSetReady()) {
    state.SkipWithError("the data set could not be built");
    return;
  }
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    FILE* p = popen("cd data && SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy LARK_AUDIO_SINK=null "
                    "LARK_INPUT_SCRIPT=skip_intros.txt timeout 60 ../larkfell -frames 400 2>&1",
                    "r");
    if (!p) {
      state.SkipWithError("larkfell could not be started");
      return;
    }
    char line[4096];
    bool menu = false, reached = false;
    double seconds = 0.0;
    while (fgets(line, sizeof line, p)) {
      std::string l(line);
      if (l.rfind("Menu->OnInit", 0) == 0) menu = true;
      if (menu && !reached && l.rfind("PBarOFF", 0) == 0) {
        reached = true;
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      }
    }
    pclose(p);
    if (!reached) {
      state.SkipWithError("the menu flow was not reached");
      return;
    }
    state.SetIterationTime(seconds);
  }
}
BENCHMARK(BM_StartToMenu)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
