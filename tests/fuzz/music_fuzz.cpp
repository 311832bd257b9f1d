// libFuzzer target: music files (Ogg Vorbis) played by a music slot, looping, and decoded through the
// stream's fill callback for a few seconds of sound. An input whose first byte is odd has its Ogg page
// checksums renewed (the byte is dropped), so that changes inside pages reach the decoder.
// fuzz-options: -max_len=32768
#include <algorithm>
#include <string>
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

// Seeds in both forms: as they are and for renewed checksums.
void SeedBoth(const std::string& name, std::vector<uint8_t> file) {
  file.insert(file.begin(), 0);
  lark_fuzz::Seed(name, file);
  file[0] = 1;
  lark_fuzz::Seed(name + "_renewed", file);
}

}  // namespace

extern "C" void LarkFuzzSeeds() {
  SeedBoth("mono", GenEncodeVorbis(Tone(3000, 1), 1, 22050, 0.1f));
  SeedBoth("stereo", GenEncodeVorbis(Tone(5000, 2), 2, 44100, 0.1f));
  SeedBoth("headers_only", GenEncodeVorbis({}, 2, 44100, 0.1f));
  std::vector<uint8_t> chained = GenEncodeVorbis(Tone(1000, 1), 1, 22050, 0.1f, 1);
  std::vector<uint8_t> second = GenEncodeVorbis(Tone(1500, 2), 2, 44100, 0.1f, 2);
  chained.insert(chained.end(), second.begin(), second.end());
  SeedBoth("chained", chained);
  for (const auto& f : lark_fuzz::DataSetFiles({"music/menu.ogg"})) {
    SeedBoth(f.name, std::vector<uint8_t>(f.bytes.begin(), f.bytes.begin() + std::min<size_t>(f.bytes.size(), 32000)));
  }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::vector<uint8_t> file =
      data[0] & 1 ? lark_fuzz::WithOggChecksums(data + 1, size - 1) : std::vector<uint8_t>(data + 1, data + size);
  static sSoundEngine* engine = new sSoundEngine;  // no device: the fill callback is driven here
  static std::vector<sS16> out(2 * 4096);
  lark_fuzz::Refusable([&] {
    engine->OpenMusic(0, true, true, 44100);
    if (engine->StartMusic(0, file.data(), sInt(file.size())))
      for (int i = 0; i < 8 && engine->IsMusicPlaying(0); i++) sSoundEngine::MusicCallback(out.data(), 4096);
  });
  engine->CloseMusic(0);
  return 0;
}
