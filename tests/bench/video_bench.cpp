// Video frames at 640 x 480: Theora decoding plus the conversion into the ring surface, per surface format
// (the RGB tables or the YUY2 byte order). Items are frames (frames per second).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "base/media/video.hpp"
#include "compat/d3d9/fake.hpp"
#include "compat/win32/clock.hpp"
#include "tests/support/video_device.hpp"
#include "tools/gen_video.hpp"

namespace {

// Times video playback against a clock that the benchmark moves itself, so the work done sets the
// result and not real waiting. Frames installs Now, opens a generated clip and advances gNow by 40
// ms before each PaintToMaterial call. The clip is encoded once, on first use, and both formats
// share it.
DWORD gNow = 0;
DWORD Now() { return gNow; }

const std::string& ClipPath() {
  static const std::string path = [] {
    GenVideoClip clip;
    clip.width = 640;
    clip.height = 480;
    for (int i = 0; i < 25; i++) {
      GenYuvFrame f = GenFlatFrame(640, 480, 16, 128, 128);
      // A diagonal ramp that shifts by 8 each frame, so neighbouring frames differ; bytes past the
      // first 640 x 480 keep their flat value.
      for (size_t p = 0; p < 640 * 480; p++) f[p] = uint8_t((p % 640 + p / 640 + size_t(i) * 8) & 0xff);
      clip.frames.push_back(std::move(f));
    }
    std::vector<uint8_t> ogg = GenEncodeVideo(clip);
    std::string name = "video_bench_clip.ogg";
    // The temporary stream closes at the end of this statement, so the file is complete before its
    // name is returned.
    std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(ogg.data()), long(ogg.size()));
    return name;
  }();
  return path;
}

void Frames(benchmark::State& state, D3DFORMAT format) {
  lark_d3d9::FakeDirect3D9 fake;
  fake.checkFormat = [format](DWORD, D3DRESOURCETYPE, D3DFORMAT f) { return f == format ? D3D_OK : D3DERR_NOTAVAILABLE; };
  IDirect3DDevice9* dev = lark_test::MakeVideoDevice(fake);
  lark_win32::ClockFn previous = lark_win32::SetClock(Now);
  {
    // The inner scope destroys the video before the clock and the device are taken away.
    sVideo_ video;
    video.Open(ClipPath().c_str(), 0);
    for (auto _ : state) {
      gNow += 40;
      GSMultiMtrl* m = nullptr;
      if (!video.PaintToMaterial(&m, true, nullptr)) {
        // Reopening the clip and emptying the call log stay off the timer.
        state.PauseTiming();
        video.Open(ClipPath().c_str(), 0);
        fake.ClearCalls();
        state.ResumeTiming();
      }
    }
    state.SetItemsProcessed(state.iterations());
  }
  lark_win32::SetClock(previous);
  lark_test::ReleaseVideoDevice(dev);
}

void BM_VideoFramesRgb(benchmark::State& state) { Frames(state, D3DFMT_A8R8G8B8); }
void BM_VideoFramesYuy2(benchmark::State& state) { Frames(state, D3DFMT_YUY2); }
BENCHMARK(BM_VideoFramesRgb)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VideoFramesYuy2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
