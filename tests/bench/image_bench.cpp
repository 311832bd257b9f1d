// DXT1 encoding and hextree quantization of a 512 x 512 picture, in megapixels per second.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "base/bitmap/dxt.hpp"
#include "base/bitmap/quant.hpp"

namespace {

// The side is a multiple of 4, so the picture divides into whole 4 x 4 DXT blocks with no partial
// ones at the edges.
constexpr sInt kSize = 512;

// A picture-like test image: smooth colour fields, a few edges and a little grain.
std::vector<sU32> Picture() {
  std::vector<sU32> px(size_t(kSize * kSize));
  sU32 seed = 12345;
  for (sInt y = 0; y < kSize; y++) {
    for (sInt x = 0; x < kSize; x++) {
      // The multiply and add wrap modulo 2^32, and with the fixed seed every run gets the same
      // grain.
      seed = seed * 1664525u + 1013904223u;
      // The top three bits give 0 to 7, so the grain lies between -4 and 3. It is shared by red
      // and green; blue stays free of it.
      sInt grain = sInt(seed >> 29) - 4;
      double fx = x / double(kSize), fy = y / double(kSize);
      sInt r = sInt(128 + 100 * std::sin(fx * 6.0 + fy * 2.0)) + grain;
      sInt g = sInt(128 + 90 * std::cos(fy * 5.0 - fx)) + grain;
      // Blue switches between two ramps on a checkerboard of 64-pixel squares, which supplies the
      // hard edges.
      sInt b = ((x / 64 + y / 64) & 1) ? 200 - y / 4 : 40 + x / 4;
      auto c = [](sInt v) { return sU32(v < 0 ? 0 : v > 255 ? 255 : v); };
      px[size_t(y * kSize + x)] = 0xFF000000u | c(r) << 16 | c(g) << 8 | c(b);
    }
  }
  return px;
}

void Quiet() {
  sSetLogSink([](const sChar*) {});
}

void BM_Dxt1Encode(benchmark::State& state) {
  Quiet();
  std::vector<sU32> px = Picture();
  // DXT1 stores 16 pixels in 8 bytes, half a byte per pixel: 512 * 512 / 2 = 131072 bytes.
  std::vector<sU8> blocks(size_t(kSize * kSize / 2));
  for (auto _ : state) {
    sDxtCompress(blocks.data(), px.data(), kSize, kSize, 1, sDXT_FORMAT_DXT1, true);
    benchmark::DoNotOptimize(blocks.data());
  }
  // The value is megapixels per iteration (0.262144); the flag multiplies it by the iterations and
  // divides by the time, so 10 ms per picture shows about 26.
  state.counters["MP/s"] = benchmark::Counter(kSize * kSize / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Dxt1Encode)->Unit(benchmark::kMillisecond);

void BM_HextreeQuantize(benchmark::State& state) {
  Quiet();
  std::vector<sU32> px = Picture();
  std::vector<sU8> indices(px.size());
  std::vector<sU32> palette(256);
  for (auto _ : state) {
    sQuantizeHextree({indices.data(), palette.data(), false}, {px.data(), kSize, kSize, 1}, 256);
    benchmark::DoNotOptimize(indices.data());
  }
  state.counters["MP/s"] = benchmark::Counter(kSize * kSize / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_HextreeQuantize)->Unit(benchmark::kMillisecond);

}  // namespace
