// Test helpers for the sound engine: a settable millisecond clock, an engine on a manually driven mixer,
// WAV reading and reference Vorbis decoding.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/media/sound.hpp"
#include "compat/dsound/dsound.hpp"

namespace lark_test {

// The millisecond clock (timeGetTime) while alive (starts at `start` ms).
class FakeSoundClock {
 public:
  explicit FakeSoundClock(uint32_t start = 1000);
  ~FakeSoundClock();
  void Set(uint32_t ms);
  void Advance(uint32_t ms);

 private:
  DWORD (*previous_)();
};

// An engine started without its thread on the given sink (manual mixing), killed at the end.
class TestSoundEngine {
 public:
  explicit TestSoundEngine(DSoundSink sink = DSoundSink::Null, const std::string& wavPath = "");
  ~TestSoundEngine();
  sSoundEngine& operator*() { return engine_; }
  sSoundEngine* operator->() { return &engine_; }
  // Mixes frames on the device, then lets the engine refill its stream once.
  void Run(uint32_t frames, uint32_t step = 1024);

 private:
  sSoundEngine engine_;
};

// Interleaved 16-bit samples of a WAV file (empty when unreadable); channels and rate out.
std::vector<int16_t> ReadWav(const std::string& path, int* channels = nullptr, int* rate = nullptr);

// Whole decode of an Ogg Vorbis image (interleaved 16-bit), as the engine's decoder yields it.
std::vector<int16_t> DecodeVorbis(const std::vector<uint8_t>& ogg, int* channels = nullptr);

// Sine of `frames` frames on `channels` channels (same on each), amplitude in 16-bit units.
std::vector<int16_t> Sine(int frames, int channels, float freq, float amplitude, int rate = 44100);

}  // namespace lark_test
