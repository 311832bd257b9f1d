// libFuzzer target: the in-game text table parser (a translator's or modder's text file): any bytes as
// UTF-16 text behind a byte-order mark, with markers, quotes and line breaks in any order.
// fuzz-options: -max_len=16384
#include <vector>

#include "game/text.hpp"
#include "tests/fuzz/fuzz.hpp"

extern "C" void LarkFuzzSeeds() {
  for (const auto& f : lark_fuzz::DataSetFiles({"ingame_polnisch.txt"})) lark_fuzz::Seed("ingame", f.bytes);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<sChar16> text(size / 2 + 1, 0);
  for (size_t i = 0; i + 1 < size; i += 2) text[i / 2] = sChar16(data[i] | data[i + 1] << 8);
  sChar16** table = ParseTextTable(text.data());
  // Every entry is a terminated text (an empty one at least).
  for (sInt i = 0; i < sTEXT_COUNT; i++)
    if (!table[i]) __builtin_trap();
  textTableA = table;
  FreeTexts();
  return 0;
}
