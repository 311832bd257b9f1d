// The fast 'b' and 'k' decoders against the reference decoders (tests/support/pack_reference.hpp): on valid,
// cut, damaged and random streams, with destinations of every fitting and unfitting size, both give the same
// result, the same produced count and the same produced bytes (after a failure the fast decoders may have
// written past the produced bytes, inside the destination).
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "base/_pack.hpp"
#include "tests/support/pack_reference.hpp"
#include "tools/pack_encode.hpp"

namespace {

using Bytes = std::vector<uint8_t>;

// Decodes with both and reports the first difference ("" when they agree).
std::string CompareBits(const Bytes& packed, size_t size) {
  Bytes in(packed), a(size, 0xEE), b(size, 0xEE);
  sBitUnpacker fast(in.data(), a.data(), int(in.size()), int(size));
  lark_ref::BitUnpacker ref(in.data(), b.data(), int(in.size()), int(size));
  bool okFast = fast.Run(), okRef = ref.Run();
  if (okFast != okRef) return "result " + std::to_string(okFast) + " against " + std::to_string(okRef);
  if (fast.Produced() != ref.Produced())
    return "produced " + std::to_string(fast.Produced()) + " against " + std::to_string(ref.Produced());
  if (!std::equal(a.begin(), a.begin() + ref.Produced(), b.begin())) return "produced bytes differ";
  return "";
}

std::string CompareRange(const Bytes& packed, size_t size) {
  Bytes in(packed), a(size, 0xEE), b(size, 0xEE);
  sRangeUnpacker fast(int(in.size()), int(size));
  lark_ref::RangeUnpacker ref(int(in.size()), int(size));
  int nFast = fast.Run(a.data(), in.data()), nRef = ref.Run(b.data(), in.data());
  if (nFast != nRef) return "produced " + std::to_string(nFast) + " against " + std::to_string(nRef);
  if (int(fast.Result()) != int(ref.Result()))
    return "status " + std::to_string(fast.Result()) + " against " + std::to_string(ref.Result());
  if (!std::equal(a.begin(), a.begin() + nRef, b.begin())) return "produced bytes differ";
  return "";
}

// Data of the kinds the packfiles hold: text, noise, runs, far repeats, 16-bit samples, pixels.
std::vector<Bytes> Samples() {
  std::mt19937 rng(77);
  std::vector<Bytes> out;
  std::string text;
  const char* words[] = {"jumper ", "hill ", "wind ", "Zakopane ", "landing\r\n", "K-point ", "telemark "};
  for (int i = 0; i < 3000; i++) text += words[rng() % 7];
  out.emplace_back(text.begin(), text.end());
  Bytes noise(6000);
  for (auto& v : noise) v = uint8_t(rng());
  out.push_back(noise);
  Bytes runs;
  for (int i = 0; i < 60; i++) runs.insert(runs.end(), size_t(1 + rng() % 300), uint8_t(rng() % 3));
  out.push_back(runs);
  Bytes far(30000);
  for (size_t i = 0; i < far.size(); i++) far[i] = i < 3000 ? uint8_t(rng()) : far[i - (i % 3 ? 97 : 2999)];
  out.push_back(far);
  Bytes wave;
  for (int i = 0; i < 8000; i++) {
    int v = int(8000.0 * std::sin(i * 0.05)) + int(rng() % 64);
    wave.push_back(uint8_t(v));
    wave.push_back(uint8_t(v >> 8));
  }
  out.push_back(wave);
  Bytes pixels;
  for (int y = 0; y < 64; y++)
    for (int x = 0; x < 64; x++) pixels.insert(pixels.end(), {uint8_t(x * 4), uint8_t(y * 4), uint8_t((x ^ y) & 0xF0), 255});
  out.push_back(pixels);
  out.push_back(Bytes(20000, 0));
  for (size_t n = 1; n < 40; n++) out.push_back(Bytes(text.begin(), text.begin() + long(n)));
  return out;
}

TEST(PackAgree, ValidStreamsIntoEveryKindOfDestination) {
  for (const auto& data : Samples()) {
    Bytes bits = larkdata::EncodeBits(data.data(), data.size());
    Bytes range = larkdata::EncodeRange(data.data(), data.size());
    for (size_t size : {data.size(), data.size() / 2, data.size() + 1, data.size() + 100, size_t(0), size_t(1)}) {
      SCOPED_TRACE("data " + std::to_string(data.size()) + " into " + std::to_string(size));
      ASSERT_EQ(CompareBits(bits, size), "");
      ASSERT_EQ(CompareRange(range, size), "");
    }
  }
}

TEST(PackAgree, CutStreams) {
  for (const auto& data : Samples()) {
    Bytes bits = larkdata::EncodeBits(data.data(), data.size());
    Bytes range = larkdata::EncodeRange(data.data(), data.size());
    size_t step = std::max<size_t>(1, bits.size() / 200);
    for (size_t cut = 0; cut < bits.size(); cut += (cut + 12 >= bits.size() ? 1 : step)) {
      Bytes part(bits.begin(), bits.begin() + long(cut));
      ASSERT_EQ(CompareBits(part, data.size()), "") << "cut at " << cut;
    }
    step = std::max<size_t>(1, range.size() / 200);
    for (size_t cut = 0; cut < range.size(); cut += (cut + 12 >= range.size() ? 1 : step)) {
      Bytes part(range.begin(), range.begin() + long(cut));
      ASSERT_EQ(CompareRange(part, data.size()), "") << "cut at " << cut;
    }
  }
}

TEST(PackAgree, DamagedAndRandomStreams) {
  std::mt19937 rng(4711);
  auto samples = Samples();
  std::vector<Bytes> packedBits, packedRange;
  for (size_t i = 0; i < 7; i++) {
    packedBits.push_back(larkdata::EncodeBits(samples[i].data(), samples[i].size()));
    packedRange.push_back(larkdata::EncodeRange(samples[i].data(), samples[i].size()));
  }
  for (int round = 0; round < 3000; round++) {
    const Bytes& data = samples[size_t(round) % 7];
    Bytes bits = packedBits[size_t(round) % 7], range = packedRange[size_t(round) % 7];
    for (int k = 0; k < 1 + round % 5; k++) {
      bits[rng() % bits.size()] ^= uint8_t(1 + rng() % 255);
      range[rng() % range.size()] ^= uint8_t(1 + rng() % 255);
    }
    ASSERT_EQ(CompareBits(bits, data.size()), "") << "round " << round;
    ASSERT_EQ(CompareRange(range, data.size()), "") << "round " << round;
  }
  // Noise, and streams of mostly set bits: long length and offset codes up to the limits of the codes.
  for (int round = 0; round < 3000; round++) {
    Bytes noise(size_t(rng() % 400));
    const uint32_t mask = round % 3 == 0 ? 0 : round % 3 == 1 ? 0xF7 : 0xFF;
    for (auto& v : noise) v = uint8_t(rng() | (rng() % 8 ? mask : 0));
    size_t size = rng() % 3000;
    ASSERT_EQ(CompareBits(noise, size), "") << "round " << round;
    ASSERT_EQ(CompareRange(noise, size), "") << "round " << round;
  }
  // A literal, then codes that run on through many flag bytes.
  for (size_t ones = 0; ones < 40; ones++) {
    Bytes s = {0x02, 'x'};
    s.insert(s.end(), ones, 0xFF);
    s.insert(s.end(), {0x00, 0x00, 0x12, 0x34});
    ASSERT_EQ(CompareBits(s, 1u << 20), "") << ones;
  }
}

}  // namespace
