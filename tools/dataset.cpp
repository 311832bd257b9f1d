// The data-set framework: collecting generated files and writing the packfiles.
#include "tools/dataset.hpp"


namespace larkdata {

// Collects a generator's output in memory and checks what goes in and out. Add and AddBeside
// refuse control characters and repeated names before the build sees the data; nothing here writes
// to disk. Reads go from Source through SourcePath, where the declared sources are checked, to
// SourceFilePath, which places relative names below the data folder. Failures are thrown as
// DataError.
const char* PackFileName(Pack pack) {
  static const char* const kNames[kPackCount] = {"packfile.pak", "balance.pak", "levels.pak", "speech.pak"};
  return kNames[int(pack)];
}

std::string DataSet::SourcePath(const std::string& relative) const {
  // An undeclared file would be left out of the generator's key, so later changes to it would go
  // unnoticed.
  if (generator_ && !DeclaresSource(*generator_, relative))
    throw DataError("\"" + relative + "\" is not among the sources the generator declares");
  return SourceFilePath(source_, relative);
}

Bytes DataSet::Source(const std::string& relative) const {
  Bytes data;
  std::string error;
  if (!ReadFileBytes(SourcePath(relative), data, error)) throw DataError(error);
  return data;
}

namespace {

// Names are kept in the build's record, one to a line.
void CheckName(const std::string& name) {
  for (char c : name)
    if (uint8_t(c) < 0x20) throw DataError("\"" + name + "\": control characters in a file name");
}

}  // namespace

std::string SourceFilePath(const std::string& sourceDir, const std::string& source) {
  return !source.empty() && source[0] == '/' ? source : sourceDir + "/" + source;
}

bool DeclaresSource(const Generator& g, const std::string& path) {
  for (std::string s : g.sources) {
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    // The character after the folder name must be a slash: with source "mything/", trimmed to
    // "mything", "mything/a.txt" is accepted and "mything2/a.txt" is not.
    if (path == s || (path.size() > s.size() && path.compare(0, s.size(), s) == 0 && path[s.size()] == '/'))
      return true;
  }
  return false;
}

void DataSet::Add(Pack pack, const std::string& name, Bytes data, Method method) {
  CheckName(name);
  for (const auto& e : packs_[int(pack)])
    if (e.name == name) throw DataError(std::string("\"") + name + "\" added twice to " + PackFileName(pack));
  packs_[int(pack)].push_back(PakInput{name, std::move(data), method});
}

void DataSet::AddBeside(const std::string& name, Bytes data) {
  CheckName(name);
  if (!beside_.emplace(name, std::move(data)).second) throw DataError("\"" + name + "\" added twice beside the program");
}

Bytes Utf16Text(const std::string& utf8) {
  Bytes out = {0xFF, 0xFE};
  auto put = [&](uint32_t u) {
    out.push_back(uint8_t(u));
    out.push_back(uint8_t(u >> 8));
  };
  for (size_t i = 0; i < utf8.size();) {
    uint8_t c = uint8_t(utf8[i]);
    uint32_t cp;
    int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + size_t(len) > utf8.size()) throw DataError("text is not valid UTF-8");
    // Masks off the length bits: for C3 A9, C3 & 1F gives 3, and the next byte makes it 3 << 6 |
    // 29 = E9.
    cp = len == 1 ? c : c & (0x7F >> len);
    for (int k = 1; k < len; k++) {
      uint8_t cc = uint8_t(utf8[i + size_t(k)]);
      if ((cc & 0xC0) != 0x80) throw DataError("text is not valid UTF-8");
      cp = cp << 6 | (cc & 0x3F);
    }
    i += size_t(len);
    // Values beyond 16 bits become a surrogate pair: 1F600 less 10000 is F600, giving D83D and
    // DE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      put(0xD800 + (cp >> 10));
      put(0xDC00 + (cp & 0x3FF));
    } else {
      put(cp);
    }
  }
  return out;
}

}  // namespace larkdata
