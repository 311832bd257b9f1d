// The shop catalogue of a jumper look from the data set's files (the session reads it four times): a first
// reading (sprite set, name list, eleven item files) against a look made while another one is alive, which
// shares its reading, and the fingerprint that finds it.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "base/_bitmap.hpp"
#include "base/_file.hpp"
#include "base/render/material.hpp"
#include "base/render/texture.hpp"
#include "base/sprite/sprite.hpp"
#include "game/skijumper.hpp"
#include "tools/dataset.hpp"
#include "tools/gen_shop.hpp"

namespace {

// The shop's files in a packfile of their own, with the classes of its sprite sets.
struct ShopData {
  sBroker broker;
  std::string path = "look_bench.pak";
  ShopData() {
    for (sObject* proto : std::initializer_list<sObject*>{new sSpriteHandler, new GSMultiMtrl, new sTexture, new sBitmap})
      broker.AddClass(proto);
    larkdata::DataSet ds(std::string(LARK_SOURCE_DIR) + "/data");
    larkdata::ShopFiles(ds);
    larkdata::Bytes file;
    std::string error;
    if (!larkdata::BuildPak(ds.Entries(larkdata::Pack::Main), file, error) ||
        !larkdata::WriteFileAtomic(path, file, error) || !sOpenPakFile(path.c_str()))
      std::fprintf(stderr, "look_bench: %s\n", error.c_str());
  }
  ~ShopData() {
    sClosePakFiles();
    std::remove(path.c_str());
  }
};

ShopData& Data() {
  static ShopData data;
  return data;
}

void BM_LookFirstReading(benchmark::State& state) {
  Data();
  for (auto _ : state) {
    sSkiJumper look(2);
    benchmark::DoNotOptimize(look.ItemCount[0]);
  }
}
BENCHMARK(BM_LookFirstReading)->Unit(benchmark::kMillisecond);

void BM_LookSharedReading(benchmark::State& state) {
  Data();
  sSkiJumper first(2);
  for (auto _ : state) {
    sSkiJumper look(2);
    benchmark::DoNotOptimize(look.ItemCount[0]);
  }
}
BENCHMARK(BM_LookSharedReading)->Unit(benchmark::kMillisecond);

void BM_LookCatalogueKey(benchmark::State& state) {
  Data();
  for (auto _ : state) benchmark::DoNotOptimize(sSkiJumper::CatalogueKey(2));
}
BENCHMARK(BM_LookCatalogueKey)->Unit(benchmark::kMillisecond);

}  // namespace
