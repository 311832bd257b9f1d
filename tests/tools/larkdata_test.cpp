// The larkdata commands: pak create/list/extract round trips, method fall-backs, unsafe and corrupt
// packfiles, and the data-set build that the game starts from.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "base/_bitmap.hpp"
#include "base/_file.hpp"
#include "tests/support/log_capture.hpp"
#include "tools/dataset.hpp"
#include "tools/larkdata.hpp"
#include "tools/pakfile.hpp"

namespace {

namespace fs = std::filesystem;
using larkdata::Bytes;

// Runs the larkdata program through its Main function with string streams for output, then checks
// exit codes, messages and the files on disk. The fixture writes four source files with different
// packing behaviour into a fresh scratch folder for every test and keeps their contents in memory
// for comparison. Round trips go through the commands, while damaged packfiles are built in memory
// with BuildPak, altered byte by byte and then written out. The build test works on the data set
// shared by the tests, and the last test calls the data set class directly.
void WriteBytes(const std::string& path, const Bytes& data) {
  fs::create_directories(fs::path(path).parent_path());
  // The stream is a temporary, so it is flushed and closed at the end of this statement and the
  // file can be read straight away.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
}

Bytes ReadBytes(const std::string& path) {
  // A file that cannot be opened gives empty bytes, not an error.
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Result {
  int code;
  std::string out, err;
};

Result Larkdata(std::vector<std::string> args) {
  // The program name goes in first because inserting moves the strings; pointers to them are taken
  // only afterwards.
  args.insert(args.begin(), "larkdata");
  std::vector<const char*> argv;
  for (const auto& a : args) argv.push_back(a.c_str());
  std::ostringstream out, err;
  int code = larkdata::Main(int(argv.size()), argv.data(), out, err);
  return {code, out.str(), err.str()};
}

// The data/ sources (LARK_SOURCE_DIR when the test runner sets it, else found from this file).
std::string DataSources() {
  std::string src = lark_test::SourceDir();
  // A source folder of "." means that none was set. Three steps up from this file, past its name,
  // tools and tests, lead to the root that holds data/.
  if (src == ".") src = fs::path(__FILE__).parent_path().parent_path().parent_path().string();
  return src + "/data";
}

std::vector<larkdata::PakItem> Items(const std::string& pak) {
  std::vector<larkdata::PakItem> items;
  std::string error;
  // A packfile that cannot be read is recorded as a failure with its reason, and the test goes on
  // with what was read.
  EXPECT_TRUE(larkdata::ReadPak(ReadBytes(pak), items, error)) << error;
  return items;
}

class LarkdataTest : public testing::Test {
 protected:
  void SetUp() override {
    // The fixed seed gives the same noise on every run, so the choice between packed and stored
    // does not vary.
    std::mt19937 rng(3);
    Bytes noise(20000);
    for (auto& b : noise) b = uint8_t(rng());
    std::string text;
    // The lines repeat every 17 numbers, which makes the text easy to pack, in contrast to the
    // noise.
    for (int i = 0; i < 2000; i++) text += "ski jump " + std::to_string(i % 17) + "\n";
    // Two files that shrink, the text and the zeros, and two that cannot, the noise and the empty
    // file. The nested names also make the commands handle folders.
    files_ = {{"gfx/font/font1_pl_pch.scl", Bytes(text.begin(), text.end())},
              {"gamedata/noise.bin", noise},
              {"empty.txt", {}},
              {"zeros.raw", Bytes(50000, 0)}};
    for (const auto& [name, data] : files_) WriteBytes(dir_.File("src/" + name), data);
  }
  lark_test::ScratchDir dir_{"larkdata"};
  std::vector<std::pair<std::string, Bytes>> files_;
};

TEST_F(LarkdataTest, CreateListExtractEveryMethod) {
  // The empty file and the noise stay at 0 under every method because packing would not make them
  // smaller. The other two take the requested method, and best settles on k for both.
  struct Case {
    const char* method;
    const char* letters;  // per entry in name order: empty.txt, gamedata/noise.bin, gfx/..., zeros.raw
  } cases[] = {{"0", "0000"}, {"b", "00bb"}, {"k", "00kk"}, {"best", "00kk"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method);
    std::string pak = dir_.File(std::string("t_") + c.method + ".pak");
    Result r = Larkdata({"pak", "create", pak, "--method", c.method, dir_.File("src")});
    ASSERT_EQ(r.code, 0) << r.err;
    std::string letters;
    for (const auto& it : Items(pak)) letters += it.method;
    EXPECT_EQ(letters, c.letters);
    r = Larkdata({"pak", "list", pak});
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.out.find("gfx/font/font1_pl_pch.scl"), std::string::npos);
    EXPECT_NE(r.out.find("4 entries"), std::string::npos);
    std::string out = dir_.File(std::string("out_") + c.method);
    r = Larkdata({"pak", "extract", pak, out});
    ASSERT_EQ(r.code, 0) << r.err;
    // Compared with the contents kept in memory, so the packed bytes are unpacked and checked in
    // full for each method.
    for (const auto& [name, data] : files_) EXPECT_TRUE(ReadBytes(out + "/" + name) == data) << name;
  }
  // One packfile holding all three methods lists and extracts byte-exact.
  std::vector<larkdata::PakInput> mixed;
  larkdata::Method methods[] = {larkdata::Method::Stored, larkdata::Method::Bits, larkdata::Method::Range};
  // m0, m1 and m2 hold the same text and differ only in method, so a difference after extraction
  // points at one method.
  for (int m = 0; m < 3; m++) mixed.push_back({"m" + std::to_string(m), files_[0].second, methods[m]});
  Bytes file;
  std::string error;
  ASSERT_TRUE(larkdata::BuildPak(mixed, file, error));
  WriteBytes(dir_.File("mixed.pak"), file);
  Result r = Larkdata({"pak", "list", dir_.File("mixed.pak")});
  // The newline ties the letter to the start of a row; the same letter inside a name would not
  // match.
  EXPECT_NE(r.out.find("\n0 "), std::string::npos);
  EXPECT_NE(r.out.find("\nb "), std::string::npos);
  EXPECT_NE(r.out.find("\nk "), std::string::npos);
  ASSERT_EQ(Larkdata({"pak", "extract", dir_.File("mixed.pak"), dir_.File("mixed")}).code, 0);
  for (int m = 0; m < 3; m++) EXPECT_TRUE(ReadBytes(dir_.File("mixed/m" + std::to_string(m))) == files_[0].second);

  // Files given one by one are stored under their file names; the default method is best.
  std::string pak = dir_.File("single.pak");
  ASSERT_EQ(Larkdata({"pak", "create", pak, dir_.File("src/zeros.raw")}).code, 0);
  auto items = Items(pak);
  ASSERT_EQ(items.size(), 1u);
  // The folder part of the given path is dropped, unlike the names below a folder argument, which
  // keep their subfolders.
  EXPECT_EQ(items[0].name, "zeros.raw");
  EXPECT_EQ(items[0].method, 'k');
}

TEST_F(LarkdataTest, PackedFormOnlyWhenSmaller) {
  // Two bytes cannot shrink: stored whatever the method.
  for (Bytes data : {Bytes{1, 2}, Bytes{9}}) {
    for (auto m : {larkdata::Method::Bits, larkdata::Method::Range, larkdata::Method::Best}) {
      larkdata::Packed p = larkdata::PackEntry(data, m);
      // The entry reports the method really used, not the one asked for, so a reader never tries
      // to unpack plain bytes.
      EXPECT_EQ(p.method, '0');
      EXPECT_EQ(p.bytes, data);
    }
  }
}

TEST_F(LarkdataTest, BadInputIsReported) {
  // Code 2 means that the command line was wrong, code 1 that the work itself failed.
  EXPECT_EQ(Larkdata({}).code, 2);
  EXPECT_EQ(Larkdata({"pak", "create", dir_.File("x.pak"), "--method", "z", dir_.File("src")}).code, 2);
  EXPECT_EQ(Larkdata({"pak", "create", dir_.File("x.pak"), dir_.File("nothing")}).code, 1);
  // The same file given twice would make two entries of one name, which is refused.
  EXPECT_EQ(Larkdata({"pak", "create", dir_.File("x.pak"), dir_.File("src/empty.txt"), dir_.File("src/empty.txt")}).code, 1);
  // None of the failed attempts above may leave a packfile behind.
  EXPECT_FALSE(fs::exists(dir_.File("x.pak")));

  // Sixteen bytes are as long as a packfile header, so it is the wrong signature that is refused
  // here.
  WriteBytes(dir_.File("junk.pak"), {'J', 'U', 'N', 'K', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  Result r = Larkdata({"pak", "list", dir_.File("junk.pak")});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("not a packfile"), std::string::npos);

  // Unsafe names are not written; an entry with cut data is reported; the others still come out.
  Bytes text(3000, 'a');
  // The letters a to g in turn pack well, so cut.txt really is stored in packed form and its size
  // can be tampered with.
  for (size_t i = 0; i < text.size(); i++) text[i] = uint8_t('a' + i % 7);
  Bytes file;
  std::string error;
  ASSERT_TRUE(larkdata::BuildPak({{"../evil.txt", {1}}, {"/abs.txt", {2}}, {"ok.txt", {3}}, {"cut.txt", text, larkdata::Method::Range}},
                                 file, error));
  // The entry table starts at byte 16 and takes 24 bytes an entry. cut.txt was given last and has
  // index 3, so its record starts at 16 + 72 = 88.
  file[16 + 3 * 24] = uint8_t(file[16 + 3 * 24] / 2);  // halve cut.txt's packed size
  WriteBytes(dir_.File("mixed.pak"), file);
  r = Larkdata({"pak", "extract", dir_.File("mixed.pak"), dir_.File("mixed")});
  // One bad entry is enough for code 1, even though ok.txt is extracted.
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("../evil.txt: unsafe name"), std::string::npos);
  EXPECT_NE(r.err.find("/abs.txt: unsafe name"), std::string::npos);
  EXPECT_NE(r.err.find("cut.txt: packed data cut short or corrupt"), std::string::npos);
  EXPECT_EQ(ReadBytes(dir_.File("mixed/ok.txt")), Bytes{3});
  // From the target folder mixed, "../evil.txt" would land here, one level up.
  EXPECT_FALSE(fs::exists(dir_.File("evil.txt")));
  // A damaged entry leaves no partial file.
  EXPECT_FALSE(fs::exists(dir_.File("mixed/cut.txt")));
}

TEST_F(LarkdataTest, ListNamesTheEntriesOutsideATruncatedFile) {
  Bytes file;
  std::string error;
  ASSERT_TRUE(larkdata::BuildPak({{"a.txt", Bytes(100, 'a'), larkdata::Method::Stored},
                                  {"b.txt", Bytes(100, 'b'), larkdata::Method::Stored},
                                  {"c.txt", Bytes(100, 'c'), larkdata::Method::Stored}},
                                 file, error));
  // The data lies at the end of the file, 100 bytes an entry: cutting 150 takes all of c.txt and
  // the last 50 bytes of b.txt. The table in front stays whole, so the listing still counts three
  // entries.
  file.erase(file.end() - 150, file.end());  // b.txt half cut, c.txt gone
  WriteBytes(dir_.File("cut.pak"), file);
  Result r = Larkdata({"pak", "list", dir_.File("cut.pak")});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.out.find("3 entries"), std::string::npos);
  // The entry that is complete must not be blamed.
  EXPECT_EQ(r.err.find("a.txt"), std::string::npos);
  EXPECT_NE(r.err.find("b.txt: data outside the file"), std::string::npos);
  EXPECT_NE(r.err.find("c.txt: data outside the file"), std::string::npos);
  EXPECT_NE(r.err.find("2 of 3 entries lie outside the file"), std::string::npos);
}

TEST_F(LarkdataTest, GameLogLinesOnlyWithVerbose) {
  sBitmap pic;
  // Only the loading messages matter here, so the pixels are not set.
  pic.Create(sBF_ARGB8888, 4, 4, 1);
  std::string bmp = dir_.File("a.bmp");
  {
    lark_test::LogCapture quiet;
    ASSERT_TRUE(pic.Save(bmp.c_str()));
  }
  for (bool verbose : {false, true}) {
    std::vector<std::string> args = {"image", "convert", bmp, dir_.File("a.pic")};
    if (verbose) args.push_back("--verbose");
    // The converter and the game's log write to the process's own streams, not to the ones handed
    // to Main, so these are captured separately.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    Result r = Larkdata(args);
    std::string out = testing::internal::GetCapturedStdout(), err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(r.code, 0) << err;
    EXPECT_NE(out.find("a.pic"), std::string::npos);
    // Log lines stay off stdout even with --verbose, which keeps the normal output free of them.
    EXPECT_EQ(out.find("*** Loading"), std::string::npos);
    // Compares two truth values: the line must be there with --verbose and must be absent without
    // it.
    EXPECT_EQ(err.find("*** Loading") != std::string::npos, verbose);
  }
}

TEST_F(LarkdataTest, BuildWritesTheFourPackfilesTheGameOpens) {
  // The tests' shared data set was made by the larkdata program; run again on the same sources (from this
  // program, whose generator code counts as changed) it writes nothing.
  const std::string out = lark_test::DataSetDir();
  const char* paks[] = {"packfile.pak", "balance.pak", "levels.pak", "speech.pak"};
  std::vector<fs::file_time_type> times;
  for (const char* name : paks) {
    ASSERT_TRUE(fs::exists(out + "/" + name)) << name;
    // Noted before the build so that a rewritten packfile shows by its changed time, even if its
    // contents are the same.
    times.push_back(fs::last_write_time(out + "/" + name));
  }
  Result r = Larkdata({"build", out, "--source", DataSources()});
  ASSERT_EQ(r.code, 0) << r.err;
  // Either message means that nothing was written. The space before the 0 keeps a count such as 10
  // from matching.
  EXPECT_TRUE(r.out.find("up to date") != std::string::npos || r.out.find(" 0 files written") != std::string::npos)
      << r.out;
  for (size_t i = 0; i < times.size(); i++) EXPECT_EQ(fs::last_write_time(out + "/" + paks[i]), times[i]) << paks[i];
  for (const char* name : paks) {
    ASSERT_TRUE(sOpenPakFile((out + "/" + name).c_str()));
  }
  sChar16* text = sLoadText("larkfell.txt");
  ASSERT_NE(text, nullptr);
  // Exactly the 8 letters of the word are compared; they come first, so the byte order mark is not
  // part of the returned text.
  EXPECT_EQ(std::u16string(text, 8), u"Larkfell");
  sFreeFile(text);
  sClosePakFiles();
  r = Larkdata({"build", dir_.File("d2"), "--source", dir_.File("no-sources")});
  EXPECT_EQ(r.code, 1);
  // With no sources the error names the generator that failed.
  EXPECT_NE(r.err.find("generator about"), std::string::npos);
}

TEST(DataSet, RepeatedNamesAndTextEncoding) {
  larkdata::DataSet ds(".");
  // A name has to be unique within its own packfile only.
  ds.Add(larkdata::Pack::Levels, "a", {1});
  ds.Add(larkdata::Pack::Speech, "a", {1});  // another packfile: fine
  EXPECT_THROW(ds.Add(larkdata::Pack::Levels, "a", {2}), larkdata::DataError);
  // C5 BB is the UTF-8 form of U+017B: (5 << 6) + 0x3B = 0x17B, written low byte first as 7B 01.
  // The byte order mark FF FE comes before the text.
  EXPECT_EQ(larkdata::Utf16Text("A\xc5\xbb"), (Bytes{0xFF, 0xFE, 'A', 0, 0x7B, 0x01}));
  // C5 announces a second byte that is not there, so the text is refused rather than cut.
  EXPECT_THROW(larkdata::Utf16Text("\xc5"), larkdata::DataError);
}

}  // namespace
