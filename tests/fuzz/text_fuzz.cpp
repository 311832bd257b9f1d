// libFuzzer target: text files and the tokenizers of the data files.
//
// The first byte picks the reader: even, a UTF-16 text file loaded from disk with the text conversion and
// then read by the 16-bit tokenizer to its end; odd, 8-bit script text read by the 8-bit tokenizer with its
// typed reads. Keywords and flags come from the first byte too.
// fuzz-options: -max_len=16384
#include <algorithm>
#include <string>
#include <vector>

#include "base/_file.hpp"
#include "base/_tokenizer.hpp"
#include "tests/fuzz/fuzz.hpp"
#include "tools/dataset.hpp"

namespace {

template <class Tokenizer, class C>
void Tokens(Tokenizer& t, const C* text, sInt flags) {
  static const C kWords[3][8] = {{'h', 'i', 'l', 'l'}, {'k', '-', 'p', 'o', 'i', 'n', 't'}, {'e', 'n', 'd'}};
  t.SetKeywords(3, flags);
  for (sInt i = 0; i < 3; i++) t.AddKeyword(kWords[i], 100 + i);
  t.SetText(text);
  // Read as the loaders read: up to the end or the first error (a character no token starts with does not
  // move the cursor).
  for (sInt type = t.Next(); type != sTOK_END && type != sTOK_ERROR;) type = t.Next();
  t.Reset();
}

void Script(const uint8_t* data, size_t size, sInt flags) {
  std::string text(reinterpret_cast<const char*>(data), size);
  sTokenizer t;
  Tokens(t, text.c_str(), flags);
  // The typed reads as a loader takes a line: a name, a number, an expected token.
  t.SetKeywords(0, flags);
  t.SetText(text.c_str());
  t.Next();
  sChar name[32];
  while (t.Type != sTOK_END && t.Type != sTOK_ERROR) {
    t.GetString(name, sInt(sizeof(name)));
    t.GetInt();
    t.Expect(sTOK_LINEFEED);
    if (t.Error) t.Next();
    t.Error = false;
  }
  t.Reset();
}

void TextFile(const uint8_t* data, size_t size, sInt flags) {
  const std::string path = lark_fuzz::WriteTemp(data, size, ".txt");
  sChar16* text = sLoadTextDisk(path.c_str());
  if (!text) return;
  sTokenizerW t;
  Tokens(t, text, flags);
  sFreeFile(text);
}

}  // namespace

extern "C" void LarkFuzzSeeds() {
  const std::string script = "hill \"Larkfell\" 120\nk-point 120.5 # comment\n; other comment\nend\n";
  const std::string seed = "\x0d" + script;
  lark_fuzz::Seed("script", seed.data(), seed.size());
  larkdata::Bytes utf16 = larkdata::Utf16Text("hill \"Zakopane Wielka Krokiew\" 125\nk-point 120.5\nend\n");
  utf16.insert(utf16.begin(), 0x0c);
  lark_fuzz::Seed("text16", utf16);
  for (const auto& f : lark_fuzz::DataSetFiles({".txt"})) {
    std::vector<uint8_t> bytes(f.bytes.begin(), f.bytes.begin() + std::min<size_t>(f.bytes.size(), 16000));
    bytes.insert(bytes.begin(), 0x0c);
    lark_fuzz::Seed(f.name, bytes);
  }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const sInt flags = (data[0] >> 1) & 15;
  lark_fuzz::Refusable([&] {
    if (data[0] & 1)
      Script(data + 1, size - 1, flags);
    else
      TextFile(data + 1, size - 1, flags);
  });
  return 0;
}
