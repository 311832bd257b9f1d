// What the performance overlay's timing markers cost while the overlay is off: a marker is a clock read and
// two stores into the statistics block, whether or not the overlay is shown.
#include <benchmark/benchmark.h>

#include "base/render/frame.hpp"

namespace {

void BM_TimingMarker(benchmark::State& state) {
  for (auto _ : state) {
    if (sStatsCurrent.Words[sST_MARKERCOUNT] >= sSTAT_MARKERS) sStatsCurrent.Words[sST_MARKERCOUNT] = 0;
    TimingMarker(0xFFFF0000);
  }
  sStatsCurrent.Words[sST_MARKERCOUNT] = 0;
}
BENCHMARK(BM_TimingMarker);

// A full block: further markers are dropped.
void BM_TimingMarkerFullBlock(benchmark::State& state) {
  sStatsCurrent.Words[sST_MARKERCOUNT] = sSTAT_MARKERS;
  for (auto _ : state) TimingMarker(0xFFFF0000);
  sStatsCurrent.Words[sST_MARKERCOUNT] = 0;
}
BENCHMARK(BM_TimingMarkerFullBlock);

}  // namespace
