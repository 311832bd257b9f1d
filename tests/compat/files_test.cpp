// Windows-shaped file calls: path mapping (slashes, case, drives), copy/move semantics and folder search.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "compat/win32/files.hpp"
#include "tests/support/log_capture.hpp"

namespace {

namespace fs = std::filesystem;

// The temporary stream closes at the end of the statement, so the text is on disk when Touch
// returns. An existing file is truncated. A missing parent folder makes the open fail without a
// report, so folders are created first.
void Touch(const std::string& path, const std::string& text = "x") { std::ofstream(path) << text; }

// Reads the file to its end. One that cannot be opened gives an empty string, just as an empty
// file does.
std::string Slurp(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class FilesTest : public testing::Test {
 protected:
  // googletest builds a new fixture object for each test, so this folder is constructed per test.
  // CopyMoveDelete relies on it being empty at the start, because it counts the entries at the
  // end.
  lark_test::ScratchDir dir_{"compatfiles"};
};

TEST_F(FilesTest, PathMapping) {
  fs::create_directories(dir_.File("Gfx/Font"));
  Touch(dir_.File("Gfx/Font/Font1.SCL"));
  // The drive is set as 'c' here and cleared as 'C' below, so the letter's case must not matter.
  // The setting lives outside the fixture and has to be undone by the test.
  lark_win32::SetDriveFolder('c', dir_.Path());
  struct Case {
    std::string in, out;
  } cases[] = {
      {dir_.File("Gfx/Font/Font1.SCL"), dir_.File("Gfx/Font/Font1.SCL")},
      {dir_.Path() + "\\gfx\\font\\font1.scl", dir_.File("Gfx/Font/Font1.SCL")},   // backslashes, any case
      {"C:\\GFX\\font\\FONT1.scl", dir_.File("Gfx/Font/Font1.SCL")},               // drive folder
      {"c:/gfx/font/new.bin", dir_.File("Gfx/Font/new.bin")},                      // new file: name as given
      {"c:/gfx/missing/new.bin", dir_.File("Gfx/missing/new.bin")},
  };
  // The comparison is exact in case. Parts that exist take their spelling from the disk, and the
  // rest stays as given: gfx/missing/new.bin becomes Gfx/missing/new.bin.
  for (const auto& c : cases) EXPECT_EQ(lark_win32::MapPath(c.in.c_str()), c.out) << c.in;
  lark_win32::SetDriveFolder('C', "");
  // The current folder belongs to the whole process. It is put back below so that later tests do
  // not run inside this scratch folder, and the check between is an EXPECT so that a failure still
  // reaches the restore.
  fs::path saved = fs::current_path();
  fs::current_path(dir_.Path());
  EXPECT_EQ(lark_win32::MapPath("gfx\\FONT\\font1.scl"), "Gfx/Font/Font1.SCL");  // relative to the current folder
  fs::current_path(saved);
  const char* tmp = std::getenv("TMPDIR");
  // Drive d has no folder set, so the file lands in the temporary folder and \Temp is dropped. An
  // unset and an empty TMPDIR both count as /tmp, which gives /tmp/ski0001.bmp.
  EXPECT_EQ(lark_win32::MapPath("d:\\Temp\\ski0001.bmp"), std::string(tmp && *tmp ? tmp : "/tmp") + "/ski0001.bmp");
}

TEST_F(FilesTest, CreateReadWriteSeek) {
  std::string name = dir_.File("a.bin");
  HANDLE h = CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD n = 0;
  EXPECT_TRUE(WriteFile(h, "hello world", 11, &n, nullptr));
  EXPECT_EQ(n, 11u);
  EXPECT_TRUE(FlushFileBuffers(h));
  EXPECT_TRUE(CloseHandle(h));
  EXPECT_FALSE(CloseHandle(nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);

  h = CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // Starts at a value other than zero, so the check below proves that GetFileSize writes the high
  // half.
  DWORD high = 99;
  EXPECT_EQ(GetFileSize(h, &high), 11u);
  EXPECT_EQ(high, 0u);
  // Offset 6 skips "hello ", which leaves 11 - 6 = 5 bytes for the 16-byte read below.
  EXPECT_EQ(SetFilePointer(h, 6, nullptr, FILE_BEGIN), 6u);
  char buf[16] = {};
  EXPECT_TRUE(ReadFile(h, buf, 16, &n, nullptr));  // a short read at the end is not an error
  EXPECT_EQ(std::string(buf, n), "world");
  CloseHandle(h);

  EXPECT_EQ(CreateFileA(dir_.File("none").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(CreateFileA(dir_.Path().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
  // CREATE_NEW refuses a name that exists, where CREATE_ALWAYS above would have emptied the file.
  EXPECT_EQ(CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
}

TEST_F(FilesTest, CopyMoveDelete) {
  std::string a = dir_.File("a"), b = dir_.File("b");
  Touch(a, "new");
  Touch(b, "old");
  // TRUE means fail if the target exists, and the target must then keep its old content.
  EXPECT_FALSE(CopyFileA(a.c_str(), b.c_str(), TRUE));
  EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
  EXPECT_EQ(Slurp(b), "old");
  // Overwriting is allowed here, but the source is missing. The target must not be emptied before
  // the source has been opened.
  EXPECT_FALSE(CopyFileA(dir_.File("none").c_str(), b.c_str(), FALSE));
  EXPECT_EQ(Slurp(b), "old");
  EXPECT_TRUE(CopyFileA(a.c_str(), b.c_str(), FALSE));
  EXPECT_EQ(Slurp(b), "new");
  Touch(a, "newer");
  // Without the replace flag an existing target stops the move. The code is ERROR_ALREADY_EXISTS,
  // while the refused copy above reports ERROR_FILE_EXISTS.
  EXPECT_FALSE(MoveFileExA(a.c_str(), b.c_str(), 0));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_TRUE(MoveFileExA(a.c_str(), b.c_str(), MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(Slurp(b), "newer");
  EXPECT_FALSE(fs::exists(a));
  EXPECT_TRUE(DeleteFileA(b.c_str()));
  EXPECT_FALSE(DeleteFileA(b.c_str()));
  EXPECT_FALSE(DeleteFileA(dir_.Path().c_str()));  // folders are not files
  // Both names are gone by now, so a count of 0 also shows that copying and moving left no helper
  // files behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_.Path()), fs::directory_iterator()), 0);
}

TEST_F(FilesTest, FindFilesAndCurrentDirectory) {
  Touch(dir_.File("b.TXT"));
  Touch(dir_.File("a.txt"), "12345");
  Touch(dir_.File("c.bin"));
  fs::create_directory(dir_.File("Sub"));
  WIN32_FIND_DATAA fd;
  // Joins the names found, with a slash after folders, or returns "-" if the search does not
  // start. In that case no further file call follows, so the caller can still read the last error.
  auto names = [&](const std::string& pattern) {
    std::string all;
    // The first match is already in fd when this returns, hence the do-while: the entry is used
    // before the next one is fetched.
    HANDLE f = FindFirstFileA(pattern.c_str(), &fd);
    if (f == INVALID_HANDLE_VALUE) return std::string("-");
    do all += std::string(fd.cFileName) + (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY ? "/ " : " ");
    while (FindNextFileA(f, &fd));
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
    EXPECT_TRUE(FindClose(f));
    return all;
  };
  // *.* also matches names without a dot, such as Sub. The expected order is the dot entries, the
  // folder, then the files by name.
  EXPECT_EQ(names(dir_.Path() + "\\*.*"), "./ ../ Sub/ a.txt b.TXT c.bin ");
  EXPECT_EQ(names(dir_.File("*.txt")), "a.txt b.TXT ");
  EXPECT_EQ(names(dir_.File("?.bin")), "c.bin ");
  EXPECT_EQ(names(dir_.File("*.zip")), "-");
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  // A missing folder and a folder without a match both fail, but with different error codes.
  EXPECT_EQ(names(dir_.File("none/*.*")), "-");
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  HANDLE f = FindFirstFileA(dir_.File("a.txt").c_str(), &fd);
  EXPECT_EQ(fd.nFileSizeLow, 5u);
  FindClose(f);

  fs::path saved = fs::current_path();
  EXPECT_TRUE(SetCurrentDirectoryA((dir_.Path() + "\\SUB").c_str()));
  char buf[4096];
  DWORD n = GetCurrentDirectoryA(sizeof(buf), buf);
  // canonical() resolves symbolic links, since the scratch path may run through one while the
  // system reports the resolved folder. n does not count the terminator, so the size needed below
  // is n + 1.
  EXPECT_EQ(std::string(buf, n), fs::canonical(dir_.File("Sub")).string());
  EXPECT_EQ(GetCurrentDirectoryA(2, buf), n + 1);  // too small: the size needed
  EXPECT_FALSE(SetCurrentDirectoryA(dir_.File("none").c_str()));
  fs::current_path(saved);
}

}  // namespace
