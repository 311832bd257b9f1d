// CPU cost of the sound output: N playing voices mixed by the software DirectSound plus one Vorbis music
// stream decoded and mixed by the engine, as a fraction of real time: cpu_per_audio_s is the CPU time spent per
// second of sound produced (10ms = 1% of one core).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "base/media/sound.hpp"
#include "compat/dsound/dsound.hpp"
#include "tools/gen_sound.hpp"

namespace {

std::vector<int16_t> Tone(int frames, int channels, float freq) {
  std::vector<int16_t> pcm(size_t(frames) * size_t(channels));
  for (int i = 0; i < frames; i++)
    for (int c = 0; c < channels; c++)
      pcm[size_t(i) * size_t(channels) + size_t(c)] = int16_t(3000.0f * std::sin(0.0628f * freq * float(i + c)));
  return pcm;
}

void BM_MixVoicesAndMusic(benchmark::State& state) {
  const int voices = int(state.range(0));
  DSoundSetSink(DSoundSink::Null, nullptr, false);
  sSoundEngine engine;
  engine.Start(nullptr, false);
  // Half the voices mono 22050 Hz (resampled, some at a changed frequency), half stereo 44100 Hz.
  for (int i = 0; i < voices; i++) {
    bool stereo = i % 2 == 1;
    auto pcm = Tone(stereo ? 44100 : 22050, stereo ? 2 : 1, 1.0f + float(i));
    engine.CreateSample(i, pcm.data(), int(pcm.size() * 2), 1 | sSAMPLE_LOOP | (stereo ? sSAMPLE_STEREO : 0),
                        stereo ? 44100 : 22050, -600);
    engine.Play(i, i % 4 == 0 ? 30000 : 0, -(i * 50), (i * 4096) % 131072 - 65536);
  }
  auto music = GenMusic("sound/music/menu.ogg");
  engine.OpenMusic(0, true, true, 44100);
  engine.StartMusic(0, music.data(), int(music.size()));
  for (auto _ : state) {
    DSoundMix(1024);
    engine.StreamStep();
  }
  double audioSeconds = double(state.iterations()) * 1024.0 / 44100.0;
  state.counters["cpu_per_audio_s"] =
      benchmark::Counter(audioSeconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  engine.CloseMusic(0);
  engine.KillThread();
  DSoundSetSink(DSoundSink::Default);
}
BENCHMARK(BM_MixVoicesAndMusic)->Arg(64)->Arg(0);

}  // namespace
