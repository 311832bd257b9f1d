// The bone painter on the OpenGL device at 800 x 600 with the data set's jumper: 8 jumpers skinned and drawn
// through callback records, and a crowd of 5,000 figures drawn from 8 poses skinned once per frame (frames
// per second, and the milliseconds of queueing and of executing the draw list); evaluation of one pose; the
// compressor on the figure's whole animation.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "base/_animation.hpp"
#include "base/_bitmap.hpp"
#include "base/render/material.hpp"
#include "base/render/texture.hpp"
#include "tests/base/render/render_scene.hpp"
#include "tools/gen_figure.hpp"

namespace {

struct Figure {
  sBroker broker;
  sBonePainter* painter = nullptr;
  sAnimationScript script;
  Figure() {
    for (sObject* proto : std::initializer_list<sObject*>{new sBonePainter, new GSMultiMtrl, new sTexture, new sBitmap})
      broker.AddClass(proto);
    // The jumper, with a low-detail body for the crowd.
    larkdata::FigureSpec spec = larkdata::JumperFigure();
    spec.parts.push_back({0x1301, larkdata::FigureShape::CrowdBody, 0});
    const larkdata::Bytes file = larkdata::BuildFigureFile(spec);
    sStream in(static_cast<const void*>(file.data()), sInt(file.size()));
    painter = static_cast<sBonePainter*>(broker.Load(in));
    const std::string text = larkdata::BuildFigureScript(spec);
    script.ParseText(text.c_str());
  }
  ~Figure() {
    if (painter) painter->Release();
  }
};

void QuietLog(const sChar*) {}

void BM_JumpersAndCrowdFrame(benchmark::State& state) {
  const sLogSinkFn previous = sSetLogSink(QuietLog);
  Figure fig;
  const sFrameHooks real = sFrameLink;
  lark_test::RenderScene scene;
  if (!fig.painter || !scene.Open()) {
    sSetLogSink(previous);
    state.SkipWithError("no OpenGL 3.3 context or no figure");
    return;
  }
  sFrameLink = real;
  sDX.MaterialPathMask = sMPM_FIXED;
  sBonePainter* p = fig.painter;
  sBonePose* poses[8];
  for (sBonePose*& pose : poses) pose = p->CreatePose(0x1301, 0);
  const sInt crowd = sInt(state.range(0));
  sView view;
  view.Init();
  sInt t = 0;
  double queued = 0, executed = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    sViewParams vp;
    vp.Init();
    vp.Pos = {0.0f, 3.0f, -14.0f};
    AddView(vp, nullptr, nullptr, false);
    // Eight jumpers, each evaluated and drawn with all its parts of one set.
    for (int j = 0; j < 8; j++) {
      p->EvalAnimation(fig.script.GetFirstFrame(0x400) + t + j * 97, 1.0f, 0, nullptr);
      sMatrix world;
      world.Identity();
      world.m[3][0] = float(j) * 1.5f - 5.0f;
      view.SetWorldMatrix(world);
      for (sU32 id : {0xA000u, 0xA010u, 0xA020u, 0xA030u, 0xA060u, 0xA061u, 0xA080u, 0xA081u})
        p->Render(&view, id, false, nullptr, -1);
    }
    // The crowd: eight poses skinned once, each figure an ordinary geometry record.
    for (int k = 0; k < 8; k++) {
      p->EvalAnimation(fig.script.GetFirstFrame(0xC00) + t + k * 131, 1.0f, 0, nullptr);
      p->ApplyPose(poses[k], 1);
    }
    for (sInt i = 0; i < crowd; i++) {
      sMatrix world;
      world.Identity();
      world.m[3][0] = float(i % 100) * 0.6f - 30.0f;
      world.m[3][1] = float(i / 100) * 0.25f;
      world.m[3][2] = 10.0f + float(i / 100) * 0.6f;
      view.SetWorldMatrix(world);
      p->Update(poses[i % 8], &view, 0x1301, false, -1, nullptr);
    }
    EndView();
    const auto mid = std::chrono::steady_clock::now();
    EndFrame();
    const auto end = std::chrono::steady_clock::now();
    queued += std::chrono::duration<double, std::milli>(mid - start).count();
    executed += std::chrono::duration<double, std::milli>(end - mid).count();
    t += 40;
  }
  for (sBonePose* pose : poses) delete pose;
  sSetLogSink(previous);
  state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  // Evaluating, skinning the poses and queueing, against executing the list (skinning the jumpers, drawing).
  state.counters["queue_ms"] = queued / double(state.iterations());
  state.counters["execute_ms"] = executed / double(state.iterations());
}
BENCHMARK(BM_JumpersAndCrowdFrame)->Arg(0)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EvalAnimation(benchmark::State& state) {
  const sLogSinkFn previous = sSetLogSink(QuietLog);
  Figure fig;
  sSetLogSink(previous);
  sInt t = 0;
  for (auto _ : state) {
    fig.painter->EvalAnimation(t, 1.0f, 0, nullptr);
    t += 13;
    benchmark::DoNotOptimize(fig.painter->SkinMatrices[104]);
  }
}
BENCHMARK(BM_EvalAnimation);

void BM_CompressFullAnimation(benchmark::State& state) {
  const sLogSinkFn previous = sSetLogSink(QuietLog);
  Figure fig;
  sBonePainter* p = fig.painter;
  const sInt F = p->FrameCount, C = p->ChannelCount;
  std::vector<sS16> values(size_t(F) * size_t(C));
  for (sInt f = 0; f < F; f++) p->DecodeFrame(f, values.data() + size_t(f) * size_t(C));
  for (auto _ : state) {
    sBonePainter q;
    q.SetAnimation(F, C, values.data(), p->TransScale);
    benchmark::DoNotOptimize(q.Streams);
  }
  sSetLogSink(previous);
  state.SetBytesProcessed(sS64(state.iterations()) * F * C * 2);
  state.counters["frames"] = F;
  state.counters["channels"] = C;
}
BENCHMARK(BM_CompressFullAnimation)->Unit(benchmark::kMillisecond);

}  // namespace
