/*
 * Lets sound tests run without real time: a settable clock stands in for the system one, and the
 * mixer moves only when a test asks for frames. Run alternates mixing and stream refills, so
 * results depend on the frame counts passed rather than on thread timing. The WAV reader and the
 * Vorbis decoder both give interleaved 16-bit samples, so mixed output can be compared with a
 * reference decode or a sine.
 */
#include "tests/support/sound_fixture.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

#include "compat/win32/clock.hpp"

namespace lark_test {
namespace {

// Global because SetClock takes a plain function, which cannot carry an object; all FakeSoundClock
// objects share this one value.
std::atomic<uint32_t> gNow{0};
DWORD FakeNow() { return gNow.load(); }

// Little-endian: the bytes 44 AC 00 00 give 0xAC44, or 44100. The caller checks the bounds.
uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
uint16_t U16(const std::vector<uint8_t>& b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }

}  // namespace

FakeSoundClock::FakeSoundClock(uint32_t start) {
  // Set before the clock is installed, so that the first reading already gives the start time.
  gNow = start;
  previous_ = lark_win32::SetClock(FakeNow);
}
FakeSoundClock::~FakeSoundClock() { lark_win32::SetClock(previous_); }
void FakeSoundClock::Set(uint32_t ms) { gNow = ms; }
void FakeSoundClock::Advance(uint32_t ms) { gNow += ms; }

TestSoundEngine::TestSoundEngine(DSoundSink sink, const std::string& wavPath) {
  DSoundSetSink(sink, wavPath.empty() ? nullptr : wavPath.c_str(), false);
  engine_.Start(nullptr, false);
}

TestSoundEngine::~TestSoundEngine() {
  engine_.KillThread();
  DSoundSetSink(DSoundSink::Default);
}

void TestSoundEngine::Run(uint32_t frames, uint32_t step) {
  while (frames > 0) {
    // The last step is cut to what is left: 2500 frames in steps of 1024 mix 1024, 1024 and 452.
    // The step must be above zero for the loop to end.
    uint32_t n = frames < step ? frames : step;
    DSoundMix(n);
    engine_.StreamStep();
    frames -= n;
  }
}

std::vector<int16_t> ReadWav(const std::string& path, int* channels, int* rate) {
  std::ifstream f(path, std::ios::binary);
  std::vector<uint8_t> b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  // Accepts only the plain 44-byte header with "data" at offset 36; a file with another chunk
  // before it gives an empty result.
  if (b.size() < 44 || std::string(b.begin(), b.begin() + 4) != "RIFF" ||
      std::string(b.begin() + 8, b.begin() + 16) != "WAVEfmt " || std::string(b.begin() + 36, b.begin() + 40) != "data")
    return {};
  if (channels) *channels = U16(b, 22);
  if (rate) *rate = int(U32(b, 24));
  uint32_t bytes = U32(b, 40);
  // Widened before adding, so that a huge length field does not wrap in 32 bits and pass the
  // check.
  if (44 + size_t(bytes) > b.size()) return {};
  std::vector<int16_t> out(bytes / 2);
  for (size_t i = 0; i < out.size(); i++) out[i] = int16_t(U16(b, 44 + 2 * i));
  return out;
}

namespace {
struct Memory {
  const std::vector<uint8_t>* data;
  size_t pos;
};
size_t MemRead(void* out, size_t size, size_t count, void* source) {
  auto* m = static_cast<Memory*>(source);
  size_t n = std::min(size * count, m->data->size() - m->pos);
  std::memcpy(out, m->data->data() + m->pos, n);
  m->pos += n;
  return n;
}
int MemSeek(void* source, ogg_int64_t offset, int origin) {
  auto* m = static_cast<Memory*>(source);
  ogg_int64_t base = origin == SEEK_SET ? 0 : origin == SEEK_CUR ? ogg_int64_t(m->pos) : ogg_int64_t(m->data->size());
  // The end itself is a valid position, as vorbisfile seeks there to learn the length.
  if (base + offset < 0 || base + offset > ogg_int64_t(m->data->size())) return -1;
  m->pos = size_t(base + offset);
  return 0;
}
long MemTell(void* source) { return long(static_cast<Memory*>(source)->pos); }
}  // namespace

std::vector<int16_t> DecodeVorbis(const std::vector<uint8_t>& ogg, int* channels) {
  std::vector<int16_t> out;
  Memory mem{&ogg, 0};
  OggVorbis_File vf;
  // No close callback: the bytes stay the caller's and must outlive the decode.
  if (ov_open_callbacks(&mem, &vf, nullptr, 0, ov_callbacks{MemRead, MemSeek, nullptr, MemTell}) != 0) return out;
  if (channels) *channels = ov_info(&vf, -1)->channels;
  char buf[8192];
  int stream = 0;
  long r;
  // Ends at 0 (end of stream) or on a negative error code, keeping the samples decoded so far.
  while ((r = ov_read(&vf, buf, sizeof(buf), 0, 2, 1, &stream)) > 0)
    for (long i = 0; i < r; i += 2) out.push_back(int16_t(uint8_t(buf[i]) | uint8_t(buf[i + 1]) << 8));
  ov_clear(&vf);
  return out;
}

std::vector<int16_t> Sine(int frames, int channels, float freq, float amplitude, int rate) {
  std::vector<int16_t> out(size_t(frames) * size_t(channels));
  for (int i = 0; i < frames; i++) {
    // At 441 Hz and rate 44100 a period is 100 frames, with the peak at frame 25.
    int16_t v = int16_t(amplitude * std::sin(2.0f * 3.14159265f * freq * float(i) / float(rate)));
    for (int c = 0; c < channels; c++) out[size_t(i) * size_t(channels) + size_t(c)] = v;
  }
  return out;
}

}  // namespace lark_test
