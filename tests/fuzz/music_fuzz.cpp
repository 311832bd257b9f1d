// libFuzzer target: music files (Ogg Vorbis) played by a music slot, looping, and decoded through the
// stream's fill callback for a few seconds of sound.
// fuzz-options: -max_len=32768
#include <vector>

#include "base/media/sound.hpp"
#include "tests/fuzz/fuzz.hpp"
#include "tools/gen_sound.hpp"

namespace {

std::vector<int16_t> Tone(int frames, int channels) {
  std::vector<int16_t> pcm(size_t(frames) * size_t(channels));
  for (size_t i = 0; i < pcm.size(); i++) pcm[i] = int16_t((i * 977) % 20000 - 10000);
  return pcm;
}

}  // namespace

extern "C" void LarkFuzzSeeds() {
  lark_fuzz::Seed("mono", GenEncodeVorbis(Tone(3000, 1), 1, 22050, 0.1f));
  lark_fuzz::Seed("stereo", GenEncodeVorbis(Tone(5000, 2), 2, 44100, 0.1f));
  lark_fuzz::Seed("headers_only", GenEncodeVorbis({}, 2, 44100, 0.1f));
  std::vector<uint8_t> chained = GenEncodeVorbis(Tone(1000, 1), 1, 22050, 0.1f, 1);
  std::vector<uint8_t> second = GenEncodeVorbis(Tone(1500, 2), 2, 44100, 0.1f, 2);
  chained.insert(chained.end(), second.begin(), second.end());
  lark_fuzz::Seed("chained", chained);
  for (const auto& f : lark_fuzz::DataSetFiles({"music/menu.ogg"})) {
    std::vector<uint8_t> head(f.bytes.begin(), f.bytes.begin() + std::min<size_t>(f.bytes.size(), 32768));
    lark_fuzz::Seed(f.name, head);
  }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static sSoundEngine* engine = new sSoundEngine;  // no device: the fill callback is driven here
  static std::vector<sS16> out(2 * 4096);
  lark_fuzz::Refusable([&] {
    engine->OpenMusic(0, true, true, 44100);
    if (engine->StartMusic(0, data, sInt(size)))
      for (int i = 0; i < 8 && engine->IsMusicPlaying(0); i++) sSoundEngine::MusicCallback(out.data(), 4096);
  });
  engine->CloseMusic(0);
  return 0;
}
