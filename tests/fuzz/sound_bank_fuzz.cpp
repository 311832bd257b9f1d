// libFuzzer target: sound banks ("snd1"), loaded and every sample played through the software mixer, looping
// ones at the highest frequency too.
//
// The header a bank must start with ("snd1", version 2) is checked before LoadBank, whose assertions on it
// are the game's own: what follows the header is fuzzed.
// fuzz-options: -max_len=65536
#include <vector>

#include "base/media/sound.hpp"
#include "compat/dsound/dsound.hpp"
#include "tests/fuzz/fuzz.hpp"
#include "tools/gen_sound.hpp"

namespace {

sSoundEngine& Engine() {
  static sSoundEngine* engine = [] {
    DSoundSetSink(DSoundSink::Null, nullptr, false);
    auto* e = new sSoundEngine;
    e->Start(nullptr, false);
    return e;
  }();
  return *engine;
}

std::vector<int16_t> Ramp(size_t n) {
  std::vector<int16_t> pcm(n);
  for (size_t i = 0; i < n; i++) pcm[i] = int16_t(i * 3001);
  return pcm;
}

}  // namespace

extern "C" void LarkFuzzSeeds() {
  std::vector<GenBankEntry> small = {{1, 65536, 22050, Ramp(300)},
                                     {2 | 0x100, 30000, 44100, Ramp(2)},      // a looping two-frame sample
                                     {1 | 0x300, 65536, 11025, Ramp(2)},      // a looping stereo frame
                                     {3 | 0x200, 0, 8000, Ramp(64)}};
  lark_fuzz::Seed("small", GenWriteSoundBank(small));
  for (const auto& f : lark_fuzz::DataSetFiles({".snd"})) {
    std::vector<uint8_t> head(f.bytes.begin(), f.bytes.begin() + std::min<size_t>(f.bytes.size(), 65536));
    lark_fuzz::Seed(f.name, head);
  }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 16 || data[0] != 's' || data[1] != 'n' || data[2] != 'd' || data[3] != '1' || data[4] != 2 || data[5] ||
      data[6] || data[7])
    return 0;
  sSoundEngine& e = Engine();
  lark_fuzz::Refusable([&] {
    e.LoadBank(data, sInt(size));
    for (sInt id = 0; id < 16; id++) {
      e.Play(id, 0, 0, 0);
      e.Play(id, DSBFREQUENCY_MAX, -600, 2000);
    }
    DSoundMix(3000);
  });
  e.FreeAllSamples();
  return 0;
}
