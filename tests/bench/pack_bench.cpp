// Decoding speed of the packfile methods 'b' and 'k' next to zlib's inflate, on the same data.
// bytes_per_second is the unpacked output rate; "ratio" is packed size over unpacked size.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

#include "base/_pack.hpp"
#include "tools/pack_encode.hpp"

namespace {

using Bytes = std::vector<uint8_t>;

// About 4 MB of game-like data: text tables, a mesh-like block of small varying numbers, and some noise.
const Bytes& Corpus() {
  static const Bytes data = [] {
    std::mt19937 rng(2026);
    Bytes d;
    const char* words[] = {"Planica",  "Vikersund", "Oberstdorf", "jumper", "distance", "wind",
                           "K-point",  "hill size", "telemark",   "gate",   "points",   "round"};
    while (d.size() < (2u << 20)) {
      std::string line = std::string(words[rng() % 12]) + ";" + std::to_string(rng() % 2500) + ";" +
                         words[rng() % 12] + ";" + std::to_string(int(rng() % 200) - 100) + "\r\n";
      d.insert(d.end(), line.begin(), line.end());
    }
    float x = 0.0f;
    while (d.size() < (3u << 20) + (1u << 19)) {
      x += float(rng() % 100) * 0.01f;
      int16_t v = int16_t(int(x * 64.0f) & 0x7FFF);
      d.push_back(uint8_t(v));
      d.push_back(uint8_t(v >> 8));
    }
    while (d.size() < (4u << 20)) d.push_back(uint8_t(rng()));
    return d;
  }();
  return data;
}

// Times decode(packed, out) over the corpus and checks the result once.
template <class Decode>
void Measure(benchmark::State& state, const Bytes& packed, Decode decode) {
  Bytes out(Corpus().size());
  for (auto _ : state) {
    benchmark::DoNotOptimize(decode(packed, out));
    benchmark::ClobberMemory();
  }
  if (out != Corpus()) state.SkipWithError("round trip differs");
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Corpus().size()));
  state.counters["ratio"] = double(packed.size()) / double(Corpus().size());
}

void BM_UnpackBits(benchmark::State& state) {
  static const Bytes packed = larkdata::EncodeBits(Corpus().data(), Corpus().size());
  Measure(state, packed, [](const Bytes& in, Bytes& out) {
    int size = int(out.size());
    return sUnpackBits(in.data(), out.data(), int(in.size()), &size);
  });
}

void BM_UnpackRange(benchmark::State& state) {
  static const Bytes packed = larkdata::EncodeRange(Corpus().data(), Corpus().size());
  Measure(state, packed, [](const Bytes& in, Bytes& out) {
    int size = int(out.size());
    return sUnpackRange(in.data(), out.data(), int(in.size()), &size);
  });
}

void BM_ZlibInflate(benchmark::State& state) {
  static const Bytes packed = [] {
    uLongf size = compressBound(uLong(Corpus().size()));
    Bytes p(size);
    compress2(p.data(), &size, Corpus().data(), uLong(Corpus().size()), 9);
    p.resize(size);
    return p;
  }();
  Measure(state, packed, [](const Bytes& in, Bytes& out) {
    uLongf size = uLongf(out.size());
    return uncompress(out.data(), &size, in.data(), uLong(in.size()));
  });
}

}  // namespace

BENCHMARK(BM_UnpackBits)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnpackRange)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibInflate)->Unit(benchmark::kMillisecond);
