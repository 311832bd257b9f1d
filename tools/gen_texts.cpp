// The in-game text file of the free data set.
#include "tools/gen_texts.hpp"

#include <map>

#include "tools/dataset.hpp"

namespace larkdata {

namespace {

// Exclusive bound for the ids. The error message in MakeIngameTexts spells out the highest id,
// 1828, so both change together.
constexpr int kTextCount = 1829;

}  // namespace

// Gathers the texts in a map keyed by id, so the source may list them in any order; the sorted
// keys then drive the output.
Bytes MakeIngameTexts(const std::string& source) {
  std::map<int, std::string> texts;
  size_t at = 0;
  int lineNo = 0;
  while (at < source.size()) {
    size_t end = source.find('\n', at);
    if (end == std::string::npos) end = source.size();
    std::string line = source.substr(at, end - at);
    at = end + 1;
    lineNo++;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    auto fail = [&](const std::string& why) {
      throw DataError("texts/ingame.txt: line " + std::to_string(lineNo) + ": " + why);
    };
    size_t i = 0;
    // The digit loop stops once id reaches 100000, so a long run of digits cannot overflow the
    // int: id ends at 999999 at most and then fails the range check.
    int id = 0;
    while (i < line.size() && line[i] >= '0' && line[i] <= '9' && id < 100000) id = id * 10 + (line[i++] - '0');
    if (i == 0) fail("a line starts with the text's id");
    if (id >= kTextCount) fail("the id " + std::to_string(id) + " lies outside 0-1828");
    if (i < line.size() && line[i] != ' ' && line[i] != '\t') fail("a blank or tab follows the id");
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) i++;
    std::string text = line.substr(i);
    if (text.find('"') != std::string::npos) fail("a text holds no double quote");
    if (!texts.emplace(id, text).second) fail("the id " + std::to_string(id) + " is given twice");
  }
  // Every id up to the last one gets its line: the loader counts texts, it does not read the numbers.
  std::string out;
  // With no texts last is -1 and the loop is skipped. With only ids 0 and 2 given, id 1 is written
  // as an empty quoted text, which keeps 2 in third place.
  int last = texts.empty() ? -1 : texts.rbegin()->first;
  for (int id = 0; id <= last; id++) {
    auto it = texts.find(id);
    out += std::to_string(id) + " \"" + (it == texts.end() ? std::string() : it->second) + "\"\r\n";
  }
  return Utf16Text(out);
}

void IngameTexts(DataSet& ds) {
  Bytes source = ds.Source("texts/ingame.txt");
  ds.Add(Pack::Main, "gamedata/ingame_polnisch.txt", MakeIngameTexts(std::string(source.begin(), source.end())));
}

}  // namespace larkdata
