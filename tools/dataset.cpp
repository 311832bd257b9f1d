// The data-set framework: collecting generated files and writing the packfiles.
#include "tools/dataset.hpp"

#include <filesystem>
#include <ostream>

namespace larkdata {

const char* PackFileName(Pack pack) {
  static const char* const kNames[kPackCount] = {"packfile.pak", "balance.pak", "levels.pak", "speech.pak"};
  return kNames[int(pack)];
}

Bytes DataSet::Source(const std::string& relative) const {
  Bytes data;
  std::string error;
  if (!ReadFileBytes(source_ + "/" + relative, data, error)) throw DataError(error);
  return data;
}

void DataSet::Add(Pack pack, const std::string& name, Bytes data, Method method) {
  for (const auto& e : packs_[int(pack)])
    if (e.name == name) throw DataError(std::string("\"") + name + "\" added twice to " + PackFileName(pack));
  packs_[int(pack)].push_back(PakInput{name, std::move(data), method});
}

void DataSet::AddBeside(const std::string& name, Bytes data) {
  if (!beside_.emplace(name, std::move(data)).second) throw DataError("\"" + name + "\" added twice beside the program");
}

bool BuildDataSet(const std::string& outDir, const std::string& sourceDir, std::ostream& log, std::string& error) {
  DataSet ds(sourceDir);
  for (const auto& g : Generators()) {
    try {
      g.fn(ds);
    } catch (const std::exception& e) {
      error = std::string("generator ") + g.name + ": " + e.what();
      return false;
    }
  }
  std::error_code ec;
  std::filesystem::create_directories(outDir, ec);
  if (ec) {
    error = "cannot create " + outDir + ": " + ec.message();
    return false;
  }
  for (int p = 0; p < kPackCount; p++) {
    Bytes file;
    if (!BuildPak(ds.Entries(Pack(p)), file, error)) {
      error = std::string(PackFileName(Pack(p))) + ": " + error;
      return false;
    }
    std::string path = outDir + "/" + PackFileName(Pack(p));
    if (!WriteFileAtomic(path, file, error)) return false;
    log << path << ": " << ds.Entries(Pack(p)).size() << " files, " << file.size() << " bytes\n";
  }
  for (const auto& [name, data] : ds.Beside()) {
    std::filesystem::path path = std::filesystem::path(outDir) / name;
    std::filesystem::create_directories(path.parent_path(), ec);
    if (!WriteFileAtomic(path.string(), data, error)) return false;
    log << path.string() << ": " << data.size() << " bytes\n";
  }
  return true;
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
    cp = len == 1 ? c : c & (0x7F >> len);
    for (int k = 1; k < len; k++) {
      uint8_t cc = uint8_t(utf8[i + size_t(k)]);
      if ((cc & 0xC0) != 0x80) throw DataError("text is not valid UTF-8");
      cp = cp << 6 | (cc & 0x3F);
    }
    i += size_t(len);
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
