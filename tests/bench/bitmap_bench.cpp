// Bitmap conversion paths: area-averaging and bilinear stretch, error diffusion, mip building, expansion.
// Items are source pixels (megapixels per second).
#include <benchmark/benchmark.h>

#include "base/_bitmap.hpp"

namespace {

// Writes the top level only, as size * size packed 32-bit pixels; with mips above 1 the smaller
// levels are left for BuildMips. The fixed seed gives every run the same picture.
void Fill(sBitmap& bm, sInt size, sInt mips = 1) {
  bm.Create(sBF_ARGB8888, size, size, mips);
  sU32 seed = 99;
  sU32* p = reinterpret_cast<sU32*>(bm.Pixels);
  for (sInt i = 0; i < size * size; i++) {
    seed = seed * 1664525u + 1013904223u;
    // A gradient from the index with noise in the low 12 bits (seed >> 20 is at most 4095). The
    // product wraps for large i and spills into the top byte, so the OR forces alpha to 255.
    p[i] = 0xFF000000u | ((sU32(i) * 0x00010203u) ^ (seed >> 20));
  }
}

void BM_StretchShrink(benchmark::State& state) {
  sBitmap src, dst;
  Fill(src, 1024);
  dst.Create(sBF_ARGB8888, 256, 256, 1);
  for (auto _ : state) {
    dst.StretchCopy(&src);
    benchmark::DoNotOptimize(dst.Pixels);
  }
  // A 4 to 1 shrink each way, so 16 source pixels go into each destination pixel.
  state.SetItemsProcessed(state.iterations() * 1024 * 1024);
}
BENCHMARK(BM_StretchShrink)->Unit(benchmark::kMillisecond);

void BM_StretchGrow(benchmark::State& state) {
  sBitmap src, dst;
  Fill(src, 256);
  dst.Create(sBF_ARGB8888, 1024, 1024, 1);
  for (auto _ : state) {
    dst.StretchCopy(&src);
    benchmark::DoNotOptimize(dst.Pixels);
  }
  state.SetItemsProcessed(state.iterations() * 1024 * 1024);  // destination pixels
}
BENCHMARK(BM_StretchGrow)->Unit(benchmark::kMillisecond);

void BM_ErrorDiffusionRGB565(benchmark::State& state) {
  sBitmap src, dst;
  Fill(src, 512);
  dst.Create(sBF_RGB565, 512, 512, 1);
  for (auto _ : state) {
    dst.FromARGB8888(&src, 0);
    benchmark::DoNotOptimize(dst.Pixels);
  }
  state.SetItemsProcessed(state.iterations() * 512 * 512);
}
BENCHMARK(BM_ErrorDiffusionRGB565)->Unit(benchmark::kMillisecond);

void BM_BuildMips(benchmark::State& state) {
  sBitmap bm;
  // Ten levels are the full chain for 512: 512, 256, down to 1.
  Fill(bm, 512, 10);
  for (auto _ : state) {
    bm.BuildMips();
    benchmark::DoNotOptimize(bm.Pixels);
  }
  // Counts the top level alone; the nine smaller levels would add about a third.
  state.SetItemsProcessed(state.iterations() * 512 * 512);
}
BENCHMARK(BM_BuildMips)->Unit(benchmark::kMillisecond);

void BM_ExpandRGB565(benchmark::State& state) {
  sBitmap argb, src;
  Fill(argb, 512);
  src.Create(sBF_RGB565, 512, 512, 1);
  // Encoded once before the loop. The loop overwrites argb but not src, so each iteration expands
  // the same input.
  src.FromARGB8888(&argb, 0);
  for (auto _ : state) {
    argb.ToARGB8888(&src);
    benchmark::DoNotOptimize(argb.Pixels);
  }
  state.SetItemsProcessed(state.iterations() * 512 * 512);
}
BENCHMARK(BM_ExpandRGB565)->Unit(benchmark::kMillisecond);

}  // namespace
