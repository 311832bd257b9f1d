// Loading the largest hill: its level data, its scene model and its effect set (the goal is well under 1 s
// for the three together).
#include <benchmark/benchmark.h>

#include "base/_bitmap.hpp"
#include "base/_effect.hpp"
#include "base/render/geometry.hpp"
#include "base/render/material.hpp"
#include "base/render/texture.hpp"
#include "game/loadsave.hpp"
#include "tools/gen_hillfx.hpp"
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

// Reading the largest hill's scene model (its part table, textures and geometry) from the object file.
void BM_SceneLargestHill(benchmark::State& state) {
  larkdata::HillSpec h{"planica_t_225", 215, 225, 156.8f, 103.8f, larkdata::HillSetting::Day};
  larkdata::Bytes file = larkdata::HillScene(h);
  sBroker* broker = new sBroker;
  for (sObject* proto : {static_cast<sObject*>(new sPartTable), static_cast<sObject*>(new GSMultiMtrl),
                         static_cast<sObject*>(new sTexture), static_cast<sObject*>(new sBitmap),
                         static_cast<sObject*>(new sGeometry)})
    broker->AddClass(proto);
  for (auto _ : state) {
    sStream s(static_cast<void*>(file.data()), sInt(file.size()));
    sObject* scene = broker->Load(s);
    if (!scene) state.SkipWithError("the scene did not load");
    else scene->Release();
  }
  delete broker;
  state.SetBytesProcessed(state.iterations() * sInt(file.size()));
}
BENCHMARK(BM_SceneLargestHill)->Unit(benchmark::kMillisecond);

// Reading the largest hill's effect set (its trees and crowd places) from the object file.
void BM_EffectSetLargestHill(benchmark::State& state) {
  larkdata::HillSpec h{"planica_t_225", 215, 225, 156.8f, 103.8f, larkdata::HillSetting::Day};
  larkdata::Bytes file = larkdata::HillEffectSet(h);
  sBroker* broker = new sBroker;
  broker->AddClass(new sFxSet);
  for (auto _ : state) {
    sStream s(static_cast<void*>(file.data()), sInt(file.size()));
    sObject* set = broker->Load(s);
    if (!set) state.SkipWithError("the effect set did not load");
    else set->Release();
  }
  delete broker;
  state.SetBytesProcessed(state.iterations() * sInt(file.size()));
}
BENCHMARK(BM_EffectSetLargestHill)->Unit(benchmark::kMillisecond);

}  // namespace
