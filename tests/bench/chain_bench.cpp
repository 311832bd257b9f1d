// The post-processing chain's cost at 800 x 600 on the OpenGL device: a frame of a few screen quads, without
// the chain and with the game's glow set (copy of the frame, bright pass, three blurs, blend back).
#include <benchmark/benchmark.h>

#include "base/_util.hpp"
#include "base/render/material.hpp"
#include "tests/base/render/render_scene.hpp"

namespace {

struct Scene {
  lark_test::RenderScene render;
  // Copied before the constructor body calls Open() and put back right after it, so the frames run
  // with the hooks that were in place before Open().
  sFrameHooks real = sFrameLink;
  GSMultiMtrl* flat = nullptr;
  sGeometry* quads = nullptr;
  sFxChain chain;
  bool ok = false;

  Scene() {
    if (!render.Open()) return;
    sFrameLink = real;
    sDX.MaterialPathMask = sMPM_FIXED;
    flat = new GSMultiMtrl;
    flat->Mode = 1;
    flat->Flags = 0x78;
    quads = new sGeometry;
    chain.CreateTarget(0, 1);
    chain.CreateTarget(1, 2);
    for (int slot = 2; slot <= 4; slot++) chain.CreateTarget(slot, 4);
    // One check after the last CreateTarget covers all five slots.
    ok = !chain.IsFailed();
  }
  // Also runs after a failed Open(), when flat and quads are still null. The body finishes before
  // the members are destroyed, and render, declared first, goes last.
  ~Scene() {
    chain.Free();
    SafeRelease(quads);
    if (flat) static_cast<sObject*>(flat)->Release();
  }

  void Frame(bool glow) {
    sViewParams screen;
    screen.Init();
    screen.ClearColor = 0xFF101830;
    AddView(screen, nullptr, nullptr, false);
    struct V24 {
      float x, y, z;
      DWORD c;
      float u, v;
    } q[4] = {{100, 100, 0, 0xFFFFFFFF, 0, 0}, {700, 100, 0, 0xFFFFD040, 1, 0},
              {100, 500, 0, 0xFF40C0FF, 0, 1}, {700, 500, 0, 0xFF202020, 1, 1}};
    quads->BeginDyn();
    quads->AddQuads24(q, 1);
    quads->EndDyn();
    DrawGeometry(quads, flat, nullptr, 0xFF);
    EndView();
    if (glow) {
      chain.Begin(nullptr);
      chain.GetTexture(1);
      chain.AddPassKind21(2, 1, 0xFF808080);
      // The slot pairs run (4, 2), (2, 4), (4, 2) with 4, 8 and 12 as the growing parameter. The
      // count has to stay odd: the last pair must begin with 4, the slot that AddCopyBlend names
      // next.
      for (int k = 0; k < 3; k++) chain.AddBlur(k % 2 ? 2 : 4, k % 2 ? 4 : 2, 3, 4.0f * float(k + 1), 0x40FFFFFF);
      chain.AddCopyBlend(0, 4, 0xFFFFFFFF);
    }
    EndFrame();
  }
};

// The scene is built before the loop, so its setup is not timed. Both benchmarks share it, and the
// difference between their times is the cost of the chain.
void Run(benchmark::State& state, bool glow) {
  Scene scene;
  if (!scene.ok) {
    state.SkipWithError("no OpenGL 3.3 context or render targets");
    return;
  }
  for (auto _ : state) scene.Frame(glow);
}

void BM_FrameWithoutChain(benchmark::State& state) { Run(state, false); }
void BM_FrameWithGlowChain(benchmark::State& state) { Run(state, true); }
BENCHMARK(BM_FrameWithoutChain)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FrameWithGlowChain)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
