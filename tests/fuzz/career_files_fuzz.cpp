// libFuzzer target: the career data files and the jumper files as a modder might write them.
//
// The first byte picks the reader; the rest is the file's UTF-16 little-endian text (after the byte-order
// mark). A wrong token is a clean refusal (the game's own data files end the program on one); the player's
// name file must never be refused.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/_file.hpp"
#include "game/menu.hpp"
#include "game/menu/datafile.hpp"
#include "game/menu/jumperfiles.hpp"
#include "game/skijumper.hpp"
#include "tests/fuzz/fuzz.hpp"

namespace {

void Quiet(const sChar* text) { lark_fuzz::Log(text); }

}  // namespace

extern "C" void LarkFuzzSeeds() {
  const char* const files[] = {"trainer_pl_u.txt",   "wachser_pl_u.txt",  "ereignisse_pl_u.txt",
                               "sponsoren_pl_u.txt", "wachssorten_u.txt", "computergegner_pl_u.txt"};
  for (const auto& f : lark_fuzz::DataSetFiles({".txt"}))
    for (size_t k = 0; k < sizeof(files) / sizeof(files[0]); k++)
      if (f.name.size() >= std::string(files[k]).size() &&
          f.name.compare(f.name.size() - std::string(files[k]).size(), std::string::npos, files[k]) == 0 &&
          f.bytes.size() > 2) {
        std::vector<uint8_t> seed = {uint8_t(k)};
        seed.insert(seed.end(), f.bytes.begin() + 2, f.bytes.end());
        lark_fuzz::Seed(files[k], seed);
      }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool init = (sSetLogSink(Quiet), true);
  (void)init;
  if (size < 1) return 0;
  // A byte-order mark, the input's units, a terminator: the text loader's buffer.
  size_t units = (size - 1) / 2;
  std::vector<sChar16> text(units + 2, 0);
  text[0] = 0xFEFF;
  for (size_t i = 0; i < units; i++) text[1 + i] = sChar16(data[1 + 2 * i] | data[2 + 2 * i] << 8);
  sConvertText(text.data());
  if (data[0] % 7 == 6) {
    // The player's name file, read from disk: never refused (a fatal error here is a fault), at worst ignored.
    std::vector<uint8_t> file = {0xFF, 0xFE};
    file.insert(file.end(), data + 1, data + size);
    std::string path = lark_fuzz::WriteTemp(file.data(), file.size(), ".txt");
    auto j = std::make_unique<sJumper[]>(sOPPONENT_COUNT);
    LoadJumperNames(path.c_str(), j.get(), sOPPONENT_COUNT, 0, 0);
    return 0;
  }
  sDataFile f;
  f.SetText(text.data());
  lark_fuzz::Refusable([&] {
    f.SkipHeader();
    switch (data[0] % 7) {
      case 0: {
        auto a = std::make_unique<sTrainer[]>(sTRAINER_COUNT);
        auto b = std::make_unique<sTrainer[]>(sTRAINER_COUNT);
        sReadTrainers(f, a.get(), b.get(), sTRAINER_COUNT);
        break;
      }
      case 1: {
        auto a = std::make_unique<sWaxMan[]>(sWAXMAN_COUNT);
        auto b = std::make_unique<sWaxMan[]>(sWAXMAN_COUNT);
        sReadWaxMen(f, a.get(), b.get(), sWAXMAN_COUNT);
        break;
      }
      case 2: {
        auto a = std::make_unique<sEvent[]>(sEVENT_COUNT);
        auto b = std::make_unique<sEvent[]>(sEVENT_COUNT);
        sReadEvents(f, a.get(), b.get(), sEVENT_COUNT);
        break;
      }
      case 3: {
        auto a = std::make_unique<sSponsor[]>(sSPONSOR_COUNT);
        auto b = std::make_unique<sSponsor[]>(sSPONSOR_COUNT);
        sInt n = 0;
        sReadSponsors(f, a.get(), b.get(), sSPONSOR_COUNT, n);
        break;
      }
      case 4: {
        auto w = std::make_unique<sWaxKind[]>(sWAXKIND_COUNT);
        sReadWaxKinds(f, w.get(), sWAXKIND_COUNT);
        break;
      }
      case 5: {
        auto j = std::make_unique<sJumper[]>(sOPPONENT_COUNT);
        sReadJumpers(f, "fuzz.txt", j.get(), sOPPONENT_COUNT, 1, 1);
        break;
      }
      default:
        break;
    }
  });
  return 0;
}
