// The registry stand-in over its text file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "compat/win32/registry.hpp"
#include "tests/support/log_capture.hpp"

namespace {

namespace fs = std::filesystem;

class RegistryTest : public testing::Test {
 protected:
  // The cfg folder is not created here. ValuesPersistInTheFile relies on the first write making
  // it.
  void SetUp() override { lark_win32::SetRegistryFile(dir_.File("cfg/registry.ini")); }
  // The path is process-wide. This runs before dir_ is destroyed, so the registry does not keep
  // this test's file.
  void TearDown() override { lark_win32::SetRegistryFile(""); }
  std::string FileText() {
    std::ifstream in(dir_.File("cfg/registry.ini"));
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // The size includes the terminator, as REG_SZ data does: "x" is stored as 2 bytes.
  LONG SetString(HKEY key, const char* name, const std::string& value) {
    return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()), DWORD(value.size() + 1));
  }
  std::string GetString(HKEY key, const char* name) {
    char buf[256];
    DWORD size = sizeof(buf), type = 0;
    if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size) != 0 || type != REG_SZ)
      return "<none>";
    return std::string(buf, size - 1);
  }
  lark_test::ScratchDir dir_{"registry"};
};

TEST_F(RegistryTest, ValuesPersistInTheFile) {
  EXPECT_EQ(lark_win32::RegistryFile(), dir_.File("cfg/registry.ini"));
  HKEY key;
  // Opening does not create: the key must be absent until RegCreateKeyExA makes it.
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Larkfell", 0, KEY_READ, &key), LONG(ERROR_FILE_NOT_FOUND));
  DWORD disp = 0;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Larkfell", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, &disp), 0);
  EXPECT_EQ(disp, REG_CREATED_NEW_KEY);
  // Holds backslashes, quotes, a line break and an equals sign, each of which could upset a file
  // of name=value lines. The name Uninstall=String below tests the separator inside a name as
  // well.
  std::string odd = "C:\\Games\\\"Lark\" -u\nline=2";
  EXPECT_EQ(SetString(key, "pfad", "/opt/larkfell"), 0);
  EXPECT_EQ(SetString(key, "Uninstall=String", odd), 0);
  DWORD number = 42;
  EXPECT_EQ(RegSetValueExA(key, "Count", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), 4), 0);
  RegCloseKey(key);
  // One search covers the section header, the sz: prefix and the line end, and it requires pfad to
  // be the first value under its key.
  EXPECT_TRUE(FileText().find("[HKEY_LOCAL_MACHINE\\Software\\Larkfell]\npfad=sz:/opt/larkfell\n") != std::string::npos)
      << FileText();

  // Case-insensitive keys and names; everything read back from the file.
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\larkfell", 0, KEY_READ, &key), 0);
  EXPECT_EQ(GetString(key, "PFAD"), "/opt/larkfell");
  EXPECT_EQ(GetString(key, "uninstall=string"), odd);
  DWORD got = 0, size = 4, type = 0;
  EXPECT_EQ(RegQueryValueExA(key, "count", nullptr, &type, reinterpret_cast<BYTE*>(&got), &size), 0);
  EXPECT_EQ(got, 42u);
  EXPECT_EQ(type, REG_DWORD);
  char small[4];
  // 4 bytes are offered for a 14-byte value. The call must fail and still report the full size, so
  // that a caller can allocate a buffer and ask again.
  size = sizeof(small);
  EXPECT_EQ(RegQueryValueExA(key, "pfad", nullptr, nullptr, reinterpret_cast<BYTE*>(small), &size), LONG(ERROR_MORE_DATA));
  EXPECT_EQ(size, 14u);
  EXPECT_EQ(GetString(key, "missing"), "<none>");
  EXPECT_EQ(SetString(key, "pfad", "x"), LONG(ERROR_ACCESS_DENIED));  // opened for reading
  RegCloseKey(key);
  // Parents exist implicitly; a key with subkeys cannot be deleted.
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software", 0, KEY_READ, &key), 0);
  RegCloseKey(key);
  EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "Software"), LONG(ERROR_ACCESS_DENIED));
  // With the subkey gone the key itself can be deleted. The failed delete of its parent above must
  // have left it in place.
  EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "Software\\Larkfell"), 0);
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Larkfell", 0, KEY_READ, &key), LONG(ERROR_FILE_NOT_FOUND));
  // Written atomically: nothing but the file itself in its folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_.File("cfg")), fs::directory_iterator()), 1);
}

TEST_F(RegistryTest, HandEditedLinesSurviveAWrite) {
  fs::create_directories(dir_.File("cfg"));
  // The temporary stream closes at the end of the statement, so the whole text is on disk before
  // the key is opened. It mixes a comment, a valid value and a line without an equals sign.
  std::ofstream(dir_.File("cfg/registry.ini")) << "; my notes\n[HKEY_LOCAL_MACHINE\\Software\\Larkfell]\n"
                                                  "pfad=sz:/home/me/lark\n"
                                                  "this line is broken\n";
  HKEY key;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Larkfell", 0, KEY_READ | KEY_WRITE, &key), 0);
  EXPECT_EQ(GetString(key, "pfad"), "/home/me/lark");
  // Setting an unrelated value makes the registry write its file, which is when lines it cannot
  // interpret might be lost.
  EXPECT_EQ(SetString(key, "other", "1"), 0);
  RegCloseKey(key);
  std::string text = FileText();
  // The searches do not depend on position, so the order of the lines after the write is left
  // open.
  EXPECT_NE(text.find("; my notes"), std::string::npos);
  EXPECT_NE(text.find("this line is broken"), std::string::npos);
  EXPECT_NE(text.find("pfad=sz:/home/me/lark"), std::string::npos);
  EXPECT_NE(text.find("other=sz:1"), std::string::npos);
}

}  // namespace
