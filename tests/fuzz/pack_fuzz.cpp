// libFuzzer target: packfiles and their two decoders.
//
// The first byte picks the reader: 0 and 1 hand the rest to the 'b' and the 'k' decoder (two more bytes give
// the unpacked size), each checked against the reference decoder, anything else opens the rest as a packfile and loads every entry its directory names,
// as a file and as a text.
// fuzz-options: -max_len=16384
#include <algorithm>
#include <cstdint>
#include <vector>

#include "base/_file.hpp"
#include "base/_pack.hpp"
#include "tests/fuzz/fuzz.hpp"
#include "tests/support/pack_reference.hpp"
#include "tools/pakfile.hpp"

namespace {

sU32 Le32(const uint8_t* p) { return sU32(p[0]) | sU32(p[1]) << 8 | sU32(p[2]) << 16 | sU32(p[3]) << 24; }

// Each decoder must give what the bit-by-bit reference gives: result, produced count and produced bytes.
void Decoders(bool range, const uint8_t* data, size_t size) {
  if (size < 2) return;
  const sInt unpacked = sInt(data[0] | data[1] << 8);
  const std::vector<sU8> packed(data + 2, data + size);
  std::vector<sU8> out(static_cast<size_t>(unpacked)), ref(static_cast<size_t>(unpacked));
  sInt produced, expected;
  if (range) {
    sRangeUnpacker k(sInt(packed.size()), unpacked);
    lark_ref::RangeUnpacker r(sInt(packed.size()), unpacked);
    produced = k.Run(out.data(), packed.data());
    expected = r.Run(ref.data(), packed.data());
    if (int(k.Result()) != int(r.Result())) __builtin_trap();
  } else {
    sBitUnpacker b(packed.data(), out.data(), sInt(packed.size()), unpacked);
    lark_ref::BitUnpacker r(packed.data(), ref.data(), sInt(packed.size()), unpacked);
    if (b.Run() != r.Run()) __builtin_trap();
    produced = b.Produced();
    expected = r.Produced();
  }
  if (produced != expected || !std::equal(out.begin(), out.begin() + produced, ref.begin())) __builtin_trap();
}

// The names the directory holds, read the way the game reads them (bounded, or none).
std::vector<std::string> Names(const uint8_t* data, size_t size) {
  std::vector<std::string> names;
  if (size < 16) return names;
  const sU32 count = Le32(data + 8), dirSize = Le32(data + 12);
  for (sU32 i = 0; i < count && i < 64 && 16 + size_t(i + 1) * 24 <= size; i++) {
    size_t at = Le32(data + 16 + i * 24 + 12);
    std::string name;
    while (at < size && at < dirSize && data[at] && name.size() < 256) name += char(data[at++]);
    names.push_back(name);
  }
  return names;
}

void Packfile(const uint8_t* data, size_t size) {
  const std::string path = lark_fuzz::WriteTemp(data, size, ".pak");
  lark_fuzz::Refusable([&] {
    sOpenPakFile(path.c_str());
    for (const std::string& name : Names(data, size)) {
      lark_fuzz::Refusable([&] {
        sInt got = 0;
        sFreeFile(sLoadFile(name.c_str(), &got));
        sU8 small[64];
        sLoadFile(name.c_str(), &got, small, sInt(sizeof(small)));
        sFreeFile(sLoadText(name.c_str()));
      });
    }
  });
  sClosePakFiles();
}

}  // namespace

extern "C" void LarkFuzzSeeds() {
  for (const auto& f : lark_fuzz::DataSetFiles({".pak"})) {
    std::vector<uint8_t> seed{2};
    seed.insert(seed.end(), f.bytes.begin(), f.bytes.end());
    if (seed.size() <= 16384) lark_fuzz::Seed(f.name, seed);
  }
  // Small packfiles of every method, and the packed streams alone.
  larkdata::Bytes text = larkdata::Bytes(300, 'a');
  for (size_t i = 0; i < text.size(); i += 7) text[i] = uint8_t('a' + i % 26);
  std::vector<larkdata::PakInput> entries = {{"a.txt", text, larkdata::Method::Stored},
                                              {"b/b.bin", text, larkdata::Method::Bits},
                                              {"C.TXT", text, larkdata::Method::Range}};
  larkdata::Bytes file;
  std::string error;
  if (larkdata::BuildPak(entries, file, error)) {
    file.insert(file.begin(), 2);
    lark_fuzz::Seed("three_methods.pak", file);
  }
  for (int range = 0; range < 2; range++) {
    larkdata::Bytes packed = range ? larkdata::EncodeRange(text.data(), text.size())
                                   : larkdata::EncodeBits(text.data(), text.size());
    std::vector<uint8_t> seed{uint8_t(range), uint8_t(text.size()), uint8_t(text.size() >> 8)};
    seed.insert(seed.end(), packed.begin(), packed.end());
    lark_fuzz::Seed(range ? "stream_k" : "stream_b", seed);
  }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  if (data[0] < 2)
    Decoders(data[0] == 1, data + 1, size - 1);
  else
    Packfile(data + 1, size - 1);
  return 0;
}
