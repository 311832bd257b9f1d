// libFuzzer target: the memory card as the menu reads it (sSaveData::ReadMemcard on "memcard.raw").
//
// The first byte picks the form of the rest: even, the card file's bytes as they are; odd, a 32-bit offset
// and bytes laid over the save data of a new state at that offset, which the target then makes into a card
// (check value, filler, scramble) so that every part of the parser is reached by short inputs.
#include "tests/fuzz/fuzz.hpp"
// fuzz-options: -max_len=16384

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "base/_startpc.hpp"
#include "base/_util.hpp"
#include "game/loadsave.hpp"
#include "game/loadsave/cardkeys.hpp"

namespace {

struct World {
  std::vector<sJumperCareer> careers = std::vector<sJumperCareer>(10);
  std::vector<sJumper> opponents = std::vector<sJumper>(sSAVE_NAMES);
  sSaveData save;
  World() {
    for (sInt i = 0; i < sSAVE_NAMES; i++) {
      if (i < 10) {
        careers[i].Clear();
        opponents[i].Career = &careers[i];
      }
      opponents[i].Clear();
      opponents[i].SetName(u"Fuzz", u"Jumper");
    }
    save.Init(u"One", u"Two");
    save.InitNew(opponents.data());
  }
};

World& TheWorld() {
  static World* w = [] {
    // The card lives in the working folder: one scratch folder for the run.
    std::string path = lark_fuzz::WriteTemp(nullptr, 0, ".raw");
    std::filesystem::current_path(std::filesystem::path(path).parent_path());
    return new World;
  }();
  return *w;
}

void StoreCard(const uint8_t* data, size_t size) {
  std::ofstream out(sMEMCARD_FILE, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
}

// The save data of the new state.
const std::vector<uint8_t>& Base() {
  static const std::vector<uint8_t> body = [] {
    std::vector<uint8_t> b(sMEMCARD_BUFFER, 0);
    sStream s(b.data(), sInt(b.size()));
    TheWorld().save.Write(s);
    b.resize(s.Pos());
    return b;
  }();
  return body;
}

std::vector<uint8_t> CardOf(const uint8_t* data, size_t size, sInt cardSize) {
  std::vector<uint8_t> card(cardSize, 0xAA);
  const std::vector<uint8_t>& base = Base();
  std::memcpy(card.data() + 4, base.data(), base.size());
  if (size >= 4) {
    size_t at = (size_t(data[0]) | size_t(data[1]) << 8 | size_t(data[2]) << 16 | size_t(data[3]) << 24) %
                size_t(cardSize - 4);
    size_t n = std::min(size - 4, size_t(cardSize - 4) - at);
    std::memcpy(card.data() + 4 + at, data + 4, n);
  }
  sU32 crc = sCrc32(card.data() + 4, cardSize - 4, sSAVE_CRC_START);
  for (int i = 0; i < 4; i++) card[i] = uint8_t(crc >> (8 * i));
  ScrambleBuffer(card.data(), cardSize, sMEMCARD_KEY, sMEMCARD_KEY_LENGTH);
  return card;
}

std::vector<uint8_t> Overlay(sU32 at, std::vector<uint8_t> bytes) {
  std::vector<uint8_t> in = {1, uint8_t(at), uint8_t(at >> 8), uint8_t(at >> 16), uint8_t(at >> 24)};
  in.insert(in.end(), bytes.begin(), bytes.end());
  return in;
}

}  // namespace

extern "C" void LarkFuzzSeeds() {
  const std::vector<uint8_t>& base = Base();
  // The start of each part of the save data, as it stands in a new state.
  const struct {
    const char* name;
    sU32 at;
  } parts[] = {{"head", 0}, {"hill_tables", 904}, {"own_jumpers", 86188}, {"career", 132636},
               {"options", 175400}, {"names", 175604}};
  for (const auto& p : parts) {
    size_t n = std::min<size_t>(4096, base.size() - p.at);
    lark_fuzz::Seed(p.name, Overlay(p.at, std::vector<uint8_t>(base.begin() + p.at, base.begin() + p.at + n)));
  }
  std::vector<uint8_t> raw = {0};
  lark_fuzz::Seed("raw_short", raw);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  World& w = TheWorld();
  if (size < 1) return 0;
  if (data[0] & 1) {
    std::vector<uint8_t> card = CardOf(data + 1, size - 1, w.save.GetSize() + 4);
    StoreCard(card.data(), card.size());
  } else {
    StoreCard(data + 1, size - 1);
  }
  lark_fuzz::Refusable([&] { w.save.ReadMemcard(); });
  return 0;
}
