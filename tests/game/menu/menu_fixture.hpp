// Test helpers of the menu: data files served from a packfile made for the test, and the free data set's
// generated files.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "base/_file.hpp"
#include "tests/support/log_capture.hpp"
#include "tools/dataset.hpp"
#include "tools/pakfile.hpp"

namespace lark_test {

// Opens a packfile holding the given files while alive (text files as UTF-8, stored as the game's UTF-16).
class PakFiles {
 public:
  PakFiles(const std::map<std::string, std::string>& texts, const std::map<std::string, larkdata::Bytes>& raw = {}) {
    std::vector<larkdata::PakInput> entries;
    for (const auto& [name, text] : texts)
      entries.push_back({name, larkdata::Utf16Text(text), larkdata::Method::Stored});
    for (const auto& [name, bytes] : raw) entries.push_back({name, bytes, larkdata::Method::Stored});
    Open(entries);
  }
  explicit PakFiles(const std::vector<larkdata::PakInput>& entries) { Open(entries); }
  ~PakFiles() { sClosePakFiles(); }

 private:
  void Open(const std::vector<larkdata::PakInput>& entries) {
    larkdata::Bytes file;
    std::string error;
    EXPECT_TRUE(larkdata::BuildPak(entries, file, error)) << error;
    EXPECT_TRUE(larkdata::WriteFileAtomic(dir_.File("test.pak"), file, error)) << error;
    EXPECT_TRUE(sOpenPakFile(dir_.File("test.pak").c_str()));
  }
  ScratchDir dir_{"menu_pak"};
};

// The free data set's main packfile entries made by one generator from the source tree's data/.
inline std::vector<larkdata::PakInput> GeneratedFiles(void (*generator)(larkdata::DataSet&)) {
  larkdata::DataSet ds(SourceDir() + "/data");
  generator(ds);
  return ds.Entries(larkdata::Pack::Main);
}

inline std::string Narrow(const char16_t* s) {
  std::string out;
  for (; *s; s++) out += char(*s < 0x80 ? *s : '?');
  return out;
}

}  // namespace lark_test
