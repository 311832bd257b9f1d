// Files and packfiles: lookups across packfiles, all three storage methods, the fatal packfile errors, text
// conversion, atomic saving, folder listing and the folder changes of start-up.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "base/_file.hpp"
#include "compat/win32/files.hpp"
#include "compat/win32/registry.hpp"
#include "tests/support/alloc_limit.hpp"
#include "tests/support/log_capture.hpp"
#include "tools/pack_encode.hpp"
#include "tools/pakfile.hpp"

namespace {

using larkdata::Bytes;
using larkdata::Method;
namespace fs = std::filesystem;

Bytes FromString(const std::string& s) { return Bytes(s.begin(), s.end()); }

void WriteBytes(const std::string& path, const Bytes& data) {
  // Binary mode keeps line-end bytes as they are. The stream is a temporary, so the file is
  // flushed and closed when this statement ends and can be opened right after it.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
}

// A file that cannot be opened gives empty Bytes, so a comparison with expected content fails on
// it.
Bytes ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Builds the packfile in memory and then writes it. The path comes back so that the call can stand
// inside sOpenPakFile; a build error is reported as a test failure with its text but does not stop
// the caller.
std::string MakePak(const std::string& path, const std::vector<larkdata::PakInput>& entries) {
  Bytes file;
  std::string error;
  EXPECT_TRUE(larkdata::BuildPak(entries, file, error)) << error;
  WriteBytes(path, file);
  return path;
}

// The fixed seed gives the same text on each run, and four words repeated over and over pack well,
// which the tests of the packed methods rely on.
Bytes SomeText(size_t words) {
  std::mt19937 rng(5);
  const char* w[] = {"Planica ", "Oberstdorf ", "Willingen ", "Lahti "};
  std::string s;
  for (size_t i = 0; i < words; i++) s += w[rng() % 4];
  return FromString(s);
}

// Keeps the current folder across a test.
struct KeepCurrentDir {
  fs::path saved = fs::current_path();
  // Used as a local of the test body, so the folder is restored before the fixture and its dir_
  // are destroyed, also when an ASSERT leaves the test early.
  ~KeepCurrentDir() { fs::current_path(saved); }
};

class PakTest : public testing::Test {
 protected:
  // Open packfiles are shared by the whole process and searched in the order they were opened, so
  // one left open could answer the lookups of the next test.
  void TearDown() override { sClosePakFiles(); }
  lark_test::ScratchDir dir_{"paktest"};
};

TEST_F(PakTest, EveryMethodLoadsByteExact) {
  Bytes text = SomeText(3000);
  std::mt19937 rng(1);
  Bytes noise(5000);
  // Random bytes do not get smaller by packing, so Method::Best has to end up storing them.
  for (auto& b : noise) b = uint8_t(rng());
  std::string path = MakePak(dir_.File("all.pak"), {{"plain.txt", text, Method::Stored},
                                                    {"bits.txt", text, Method::Bits},
                                                    {"range.txt", text, Method::Range},
                                                    {"noise.bin", noise, Method::Best},
                                                    {"empty", {}, Method::Range}});
  std::vector<larkdata::PakItem> items;
  std::string error;
  ASSERT_TRUE(larkdata::ReadPak(ReadBytes(path), items, error));
  std::string methods;
  for (const auto& it : items) methods += it.method;
  // One letter per entry in directory order: 0 is stored, b is bits and k is range.
  EXPECT_EQ(methods, "0bk00");  // noise and the empty entry fall back to stored

  ASSERT_TRUE(sOpenPakFile(path.c_str()));
  for (const char* name : {"plain.txt", "bits.txt", "range.txt"}) {
    // A load that forgets to report the size leaves -1 here, which cannot pass for a real length.
    sInt size = -1;
    sU8* data = sLoadFile(name, &size);
    ASSERT_NE(data, nullptr) << name;
    EXPECT_EQ(Bytes(data, data + size), text) << name;
    sFreeFile(data);
  }
  sInt size = -1;
  sU8* data = sLoadFile("noise.bin", &size);
  EXPECT_EQ(Bytes(data, data + size), noise);
  sFreeFile(data);
  // Into a buffer of the caller's.
  std::vector<sU8> buffer(text.size());
  // With a buffer given, the result is that same pointer, so it is not handed to sFreeFile. The
  // size pointer may be null.
  EXPECT_EQ(sLoadFile("range.txt", nullptr, buffer.data(), sInt(buffer.size())), buffer.data());
  EXPECT_EQ(Bytes(buffer.begin(), buffer.end()), text);
  // An empty entry still loads: the size goes from 5000 to 0 and no error is raised.
  data = sLoadFile("empty", &size);
  EXPECT_EQ(size, 0);
  sFreeFile(data);
}

TEST_F(PakTest, RangeEntryEndingAtItsMarkerKeepsTheSizeItProduced) {
  // A 'k' stream of "ABC" whose directory claims 10 bytes: the end marker ends it cleanly after 3.
  larkdata::RangeTokenWriter w;
  for (char c : std::string("ABC")) w.Literal(uint8_t(c));
  Bytes packed = w.Finish();
  Bytes file;
  std::string error;
  ASSERT_TRUE(larkdata::BuildPak({{"short.txt", Bytes(10, 'x'), Method::Stored}}, file, error));
  // The ten stored bytes are the last thing in the file, so cutting them off leaves header,
  // directory and name intact, and the packed stream takes their place at the same offset.
  size_t dataAt = file.size() - 10;
  file.resize(dataAt);
  file.insert(file.end(), packed.begin(), packed.end());
  // The header is 16 bytes and the first entry follows it. Only the low byte of the packed size is
  // written; the upper three are zero already, so the stream has to stay below 256 bytes.
  file[16] = uint8_t(packed.size());  // packed size
  file[16 + 20] = 'k';                 // method
  WriteBytes(dir_.File("short.pak"), file);
  ASSERT_TRUE(sOpenPakFile(dir_.File("short.pak").c_str()));
  // The first load finds 3 bytes where the directory said 10 and corrects the entry in memory. The
  // second round loads through the corrected entry and must give the same result.
  for (int round = 0; round < 2; round++) {
    sInt size = -1;
    sU8* data = sLoadFile("short.txt", &size);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(Bytes(data, data + size), FromString("ABC"));
    sFreeFile(data);
  }
  sPakEntry entry;
  ASSERT_TRUE(sFindPakEntry("short.txt", nullptr, &entry));
  EXPECT_EQ(entry.UnpackedSize, 3u);
  // The data tool extracts it the same way.
  std::vector<larkdata::PakItem> items;
  ASSERT_TRUE(larkdata::ReadPak(file, items, error)) << error;
  ASSERT_EQ(items.size(), 1u);
  Bytes extracted;
  ASSERT_TRUE(larkdata::ExtractItem(file, items[0], extracted, error)) << error;
  EXPECT_EQ(extracted, FromString("ABC"));
  // As text the three bytes end with the last one: "AB", "C" and the terminator, nothing after it.
  sClosePakFiles();
  // Opening the file anew brings back the claimed size of 10, so the text loader meets the
  // uncorrected entry too.
  ASSERT_TRUE(sOpenPakFile(dir_.File("short.pak").c_str()));
  sChar16* text = sLoadTextRaw("short.txt");
  ASSERT_NE(text, nullptr);
  // The low byte comes first: 'A' is 0x41 and 'B' is 0x42, which makes 0x4241. 'C' has no partner
  // and gets a zero high byte.
  EXPECT_EQ(text[0], 0x4241);
  EXPECT_EQ(text[1], 0x0043);
  EXPECT_EQ(text[2], 0);
  sFreeFile(text);
}

TEST_F(PakTest, LookupOrderCaseAndSlashes) {
  // Both packfiles hold the same name in different case. Case is ignored, so the packfile opened
  // first wins and "two" is never returned. Slashes are compared as they stand: b.txt is stored
  // with a backslash and is not found with a forward one. A trailing space is not trimmed either.
  ASSERT_TRUE(sOpenPakFile(MakePak(dir_.File("first.pak"), {{"gfx/a.txt", FromString("one")}}).c_str()));
  ASSERT_TRUE(sOpenPakFile(
      MakePak(dir_.File("second.pak"), {{"GFX/A.TXT", FromString("two")}, {"gfx\\b.txt", FromString("bee")}}).c_str()));
  lark_test::LogCapture log;
  struct Case {
    const char* name;
    const char* expect;  // nullptr: not found
  } cases[] = {{"gfx/a.txt", "one"}, {"Gfx/A.Txt", "one"}, {"gfx\\b.txt", "bee"}, {"GFX\\B.TXT", "bee"},
               {"gfx/b.txt", nullptr}, {"gfx\\a.txt", nullptr}, {"gfx/a.txt ", nullptr}};
  for (const auto& c : cases) {
    log.Clear();
    sInt size = 0;
    sU8* data = sLoadFile(c.name, &size);
    if (c.expect) {
      ASSERT_NE(data, nullptr) << c.name;
      EXPECT_EQ(std::string(reinterpret_cast<char*>(data), size_t(size)), c.expect) << c.name;
      EXPECT_EQ(log.Text(), "");
    } else {
      EXPECT_EQ(data, nullptr) << c.name;
      EXPECT_EQ(log.Text(), std::string("file <") + c.name + "> not found!\n");
    }
    EXPECT_EQ(sFileExists(c.name), c.expect != nullptr);
    // Misses come through here with null, which sFreeFile has to accept.
    sFreeFile(data);
  }
}

TEST_F(PakTest, DollarReadsFromDisk) {
  std::string file = dir_.File("loose.bin");
  WriteBytes(file, {1, 2, 3});
  lark_test::LogCapture log;
  sInt size = 0;
  // The dollar sign sends the load to the disk instead of the packfiles. It is cut off before the
  // name is used, so the log shows the plain path.
  sU8* data = sLoadFile(("$" + file).c_str(), &size);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(Bytes(data, data + size), Bytes({1, 2, 3}));
  EXPECT_EQ(log.Text(), "*** Loading " + file + "\n");
  sFreeFile(data);

  log.Clear();
  EXPECT_EQ(sLoadFile(("$" + dir_.File("missing")).c_str()), nullptr);
  EXPECT_EQ(log.Lines().back(), "Load " + dir_.File("missing") + " Failed\n");
  // A buffer of the caller's that is too small is never overrun.
  sU8 small[2] = {9, 9};
  // From disk a buffer that is too small gives null and stays untouched; the same case from a
  // packfile ends the program, as BadEntriesAreFatalOnLoad checks.
  EXPECT_EQ(sLoadFileDisk(file.c_str(), nullptr, small, 2), nullptr);
  EXPECT_EQ(small[0], 9);
}

using PakDeathTest = PakTest;

TEST_F(PakDeathTest, FatalErrorsCarryTheirMessages) {
  std::string good = MakePak(dir_.File("good.pak"), {{"x", FromString("data")}});
  Bytes bytes = ReadBytes(good);
  // Each variant is the good file with one thing changed, so the message it causes can be traced
  // to that change.
  auto variant = [&](const char* name, auto change) {
    Bytes b = bytes;
    change(b);
    WriteBytes(dir_.File(name), b);
    return dir_.File(name);
  };
  std::string badMagic = variant("magic.pak", [](Bytes& b) { b[0] = 'Q'; });
  std::string badVersion = variant("version.pak", [](Bytes& b) { b[4] = 3; });
  std::string shortDir = variant("dir.pak", [](Bytes& b) { b[12] = 20; });               // smaller than its entry
  // Byte 14 is the third byte of the directory size, so 1 adds 65536 to it.
  std::string bigDir = variant("bigdir.pak", [](Bytes& b) { b[14] = 1; });               // past the file's end
  std::string badName = variant("name.pak", [](Bytes& b) { b[16 + 12] = 200; });        // name outside
  // Six bytes are less than the header. The leading magic is still right, yet the file must be
  // refused as no packfile.
  std::string tiny = variant("tiny.pak", [](Bytes& b) { b.resize(6); });
  // EXPECT_EXIT runs its statement in a child process: the exit does not end the test run, and
  // packfiles opened there do not stay open here.
  EXPECT_EXIT(sOpenPakFile(dir_.File("nothing.pak").c_str()), testing::ExitedWithCode(1), "could not read packfile");
  EXPECT_EXIT(sOpenPakFile(badMagic.c_str()), testing::ExitedWithCode(1), "not a packfile");
  EXPECT_EXIT(sOpenPakFile(tiny.c_str()), testing::ExitedWithCode(1), "not a packfile");
  EXPECT_EXIT(sOpenPakFile(badVersion.c_str()), testing::ExitedWithCode(1), "wrong packfile version");
  for (const auto& p : {shortDir, bigDir, badName})
    EXPECT_EXIT(sOpenPakFile(p.c_str()), testing::ExitedWithCode(1), "could not read packfile directory") << p;
  // The same file is opened each time, so the limit counts openings and not different names.
  EXPECT_EXIT(
      {
        for (int i = 0; i < 17; i++) sOpenPakFile(good.c_str());
      },
      testing::ExitedWithCode(1), "to many pakfiles");
}

TEST_F(PakDeathTest, BadEntriesAreFatalOnLoad) {
  Bytes text = SomeText(500);
  std::string path = MakePak(dir_.File("e.pak"), {{"k", text, Method::Range}, {"b", text, Method::Bits}});
  Bytes b = ReadBytes(path);
  std::vector<larkdata::PakItem> items;
  std::string error;
  ASSERT_TRUE(larkdata::ReadPak(b, items, error));
  Bytes unknown = b, cutK = b, cutB = b, outside = b;
  unknown[16 + 20] = 'z';
  // The size is cut to its low byte and the next byte is cleared, so it can only get smaller: 300
  // becomes 150, and 600 becomes 300 and then 44. The stream ends early either way. The second
  // entry starts 24 bytes after the first.
  cutK[16 + 0] = uint8_t(items[0].packedSize / 2);  // 'k' data cut short: decodes short
  cutK[16 + 1] = 0;
  cutB[16 + 24 + 0] = uint8_t(items[1].packedSize / 2);
  cutB[16 + 24 + 1] = 0;
  // Byte 10 is the third byte of the data offset, which puts the offset above 8 million in a small
  // file.
  outside[16 + 10] = 0x7F;  // data offset far past the end
  struct Case {
    const char* file;
    Bytes data;
    const char* message;
    const char* entry;
  } cases[] = {{"u.pak", unknown, "unknown pack format", "k"},
               {"ck.pak", cutK, "error reading <k>", "k"},
               {"cb.pak", cutB, "error reading <b>", "b"},
               {"o.pak", outside, "error reading <k>", "k"}};
  for (const auto& c : cases) {
    WriteBytes(dir_.File(c.file), c.data);
    EXPECT_EXIT(
        {
          sOpenPakFile(dir_.File(c.file).c_str());
          sLoadFile(c.entry);
        },
        testing::ExitedWithCode(1), c.message)
        << c.file;
  }
  // A buffer of the caller's that is too small counts as a failed read, never as an overrun.
  EXPECT_EXIT(
      {
        sOpenPakFile(path.c_str());
        sU8 small[4];
        sLoadFile("k", nullptr, small, 4);
      },
      testing::ExitedWithCode(1), "error reading <k>");
}

TEST_F(PakDeathTest, EntrySizesAreCheckedBeforeAnythingIsAllocated) {
  // A 70-byte packfile whose one entry claims nearly 2 GB: stored, the data would lie past the file's end;
  // packed, ten bytes cannot give that much. Both are refused before a buffer of that size is made.
  if (!lark_test::CanLimitAllocations()) GTEST_SKIP() << "needs AddressSanitizer's allocation hooks";
  Bytes stored;
  std::string error;
  ASSERT_TRUE(larkdata::BuildPak({{"big", Bytes(10, 'x'), Method::Stored}}, stored, error));
  // Writes 0x7FFF0000 low byte first, as 00 00 FF 7F. It stays below 2^31 and so is still positive
  // as a signed size.
  for (int i = 0; i < 4; i++) stored[16 + 4 + i] = uint8_t(0x7FFF0000u >> (8 * i));  // unpacked size
  Bytes packed = stored;
  // Ten is the number of bytes really there, so the data lies inside the file and only the claimed
  // ratio can get the entry refused.
  packed[16 + 0] = 10;  // packed size
  packed[16 + 20] = 'k';
  Bytes hundred = packed;  // 100 MB from ten bytes: beyond any plausible ratio
  for (int i = 0; i < 4; i++) hundred[16 + 4 + i] = uint8_t((100u << 20) >> (8 * i));
  for (const auto& [file, data] : {std::pair{"stored.pak", stored}, {"packed.pak", packed}, {"ratio.pak", hundred}}) {
    WriteBytes(dir_.File(file), data);
    for (int text = 0; text < 2; text++) {
      // The child is set to exit on an allocation above 16 MB. If the loader made its buffer
      // before checking the sizes, the child would end there and the expected message would not
      // appear. Both loaders run, as each has to check for itself.
      EXPECT_EXIT(
          {
            lark_test::ExitOnAllocationAbove(16u << 20);
            sOpenPakFile(dir_.File(file).c_str());
            if (text)
              sLoadText("big");
            else
              sLoadFile("big");
          },
          testing::ExitedWithCode(1), "error reading <big>")
          << file << (text ? " as text" : "");
    }
  }
}

TEST_F(PakTest, HighlyPackedEntriesBelowTheFloorLoad) {
  // 4 MB of zeros from a 'k' stream of a few bytes (one literal, one long match): far beyond the ratio bound,
  // but below its floor, so it loads.
  const uint32_t size = 4u << 20;
  larkdata::RangeTokenWriter w;
  w.Literal(0);
  // A match at distance 1 repeats the last byte, so the one literal zero grows by size - 1 to
  // exactly 4194304 bytes.
  w.Match(1, size - 1);
  Bytes stream = w.Finish();
  Bytes file;
  std::string error;
  // A stored entry as long as the stream reserves its place at the end of the file. The stream is
  // copied over it, and only the unpacked size and the method are changed afterwards.
  ASSERT_TRUE(larkdata::BuildPak({{"z.bin", Bytes(stream.size(), 0), Method::Stored}}, file, error));
  std::copy(stream.begin(), stream.end(), file.end() - std::ptrdiff_t(stream.size()));
  for (int i = 0; i < 4; i++) file[16 + 4 + i] = uint8_t(size >> (8 * i));
  file[16 + 20] = 'k';
  // Guards the test itself: with a stream of 4096 bytes or more the ratio would no longer exceed
  // 1024, and the load would not show that the floor applies.
  ASSERT_LT(stream.size() * 1024, size);
  WriteBytes(dir_.File("zeros.pak"), file);
  ASSERT_TRUE(sOpenPakFile(dir_.File("zeros.pak").c_str()));
  sInt got = 0;
  sU8* data = sLoadFile("z.bin", &got);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(Bytes(data, data + got), Bytes(size, 0));
  sFreeFile(data);
}

TEST_F(PakTest, TextConversion) {
  // Writes each unit low byte first, the order in which the loader reads them.
  auto utf16 = [](std::vector<uint16_t> units) {
    Bytes b;
    for (auto u : units) {
      b.push_back(uint8_t(u));
      b.push_back(uint8_t(u >> 8));
    }
    return b;
  };
  // Every mapped letter, one that stays, and a first unit that is not a byte-order mark.
  std::vector<uint16_t> from = {0x0104, 0x0105, 0x0106, 0x0107, 0x0118, 0x0119, 0x0141, 0x0142, 0x0143, 0x0144,
                                0x00D3, 0x00F3, 0x015A, 0x015B, 0x0179, 0x017A, 0x017B, 0x017C, 0x00E9};
  // Each value belongs to the unit at the same index above: 0x0104 becomes 165, while 0x00E9 has
  // no mapping and passes through unchanged.
  std::vector<uint16_t> to = {165, 185, 198, 230, 202, 234, 163, 179, 209, 241,
                              211, 243, 140, 156, 175, 159, 143, 191, 0x00E9};
  std::vector<uint16_t> withBom = {0xFEFF};
  withBom.insert(withBom.end(), from.begin(), from.end());
  ASSERT_TRUE(sOpenPakFile(MakePak(dir_.File("t.pak"), {{"a.txt", {0xFF, 0xFE, 0x41, 0x00}},
                                                         {"pl.txt", utf16(withBom)},
                                                         {"nobom.txt", utf16({0x0042, 0x017B})},
                                                         {"odd.txt", {0xFF, 0xFE, 0x41}},
                                                         {"empty.txt", {}}})
                               .c_str()));
  sChar16* t = sLoadText("a.txt");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t[0], u'A');
  EXPECT_EQ(t[1], 0);
  sFreeFile(t);
  t = sLoadText("pl.txt");
  // Compares one unit more than the text has, so the terminating zero is checked as well.
  EXPECT_EQ(std::vector<uint16_t>(t, t + to.size() + 1), [&] {
    auto v = to;
    v.push_back(0);
    return v;
  }());
  sFreeFile(t);
  // The first unit is dropped whatever it is: 0x0042 is lost here and 0x017B, as 143, becomes the
  // first character.
  t = sLoadText("nobom.txt");
  EXPECT_EQ(t[0], 143);
  EXPECT_EQ(t[1], 0);
  sFreeFile(t);
  t = sLoadText("odd.txt");  // a last odd byte becomes a unit of its own
  EXPECT_EQ(t[0], u'A');
  EXPECT_EQ(t[1], 0);
  sFreeFile(t);
  // An empty file gives a text of just the terminator, while a missing one gives null, so callers
  // can tell them apart.
  t = sLoadText("empty.txt");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t[0], 0);
  sFreeFile(t);
  // The raw loader neither drops the first unit nor maps letters; it only adds the terminator.
  t = sLoadTextRaw("a.txt");
  EXPECT_EQ(t[0], 0xFEFF);
  EXPECT_EQ(t[1], u'A');
  EXPECT_EQ(t[2], 0);
  sFreeFile(t);
  EXPECT_EQ(sLoadText("none.txt"), nullptr);

  // From disk the same conversion applies.
  WriteBytes(dir_.File("disk.txt"), utf16({0xFEFF, 0x0179, 0x0041}));
  t = sLoadTextDisk(dir_.File("disk.txt").c_str());
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t[0], 175);
  EXPECT_EQ(t[1], u'A');
  EXPECT_EQ(t[2], 0);
  sFreeFile(t);
  lark_test::LogCapture log;
  EXPECT_EQ(sLoadTextDisk(dir_.File("gone.txt").c_str()), nullptr);
  EXPECT_EQ(log.Lines().back(), "Load " + dir_.File("gone.txt") + " Failed\n");
}

class DiskTest : public testing::Test {
 protected:
  // The hook is global and the tests' lambdas capture their locals by reference, so it must not
  // outlive the test.
  void TearDown() override { lark_win32::SetWriteFileHook({}); }
  lark_test::ScratchDir dir_{"disktest"};
};

TEST_F(DiskTest, SaveWritesPiecesOf16MegabytesAndReplacesAtomically) {
  std::vector<DWORD> pieces;
  // The hook is given the byte count of each write, and its result decides whether that write
  // succeeds.
  lark_win32::SetWriteFileHook([&](DWORD n) {
    pieces.push_back(n);
    return true;
  });
  std::string file = dir_.File("big.bin");
  Bytes data(40u << 20);
  for (size_t i = 0; i < data.size(); i += 4096) data[i] = uint8_t(i >> 12);
  lark_test::LogCapture log;
  ASSERT_TRUE(sSaveFile(file.c_str(), data.data(), sInt(data.size())));
  // 40 MB are split into 16 + 16 + 8, so the last piece holds just the rest.
  EXPECT_EQ(pieces, (std::vector<DWORD>{16u << 20, 16u << 20, 8u << 20}));
  EXPECT_EQ(log.Text(), "saved file " + file + ", result 1\n");
  EXPECT_TRUE(ReadBytes(file) == data);
  // The saved file is the only entry in the folder, so nothing temporary is left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_.Path()), fs::directory_iterator()), 1);
}

TEST_F(DiskTest, FailedSaveKeepsThePreviousFile) {
  std::string file = dir_.File("memcard.raw");
  WriteBytes(file, FromString("previous progress"));
  int calls = 0;
  // The count is 1 at the first write, which passes, and 2 at the second, which fails. 20 MB make
  // two pieces, 16 and 4, so the failure comes after data has been written.
  lark_win32::SetWriteFileHook([&](DWORD) { return ++calls < 2; });  // the second piece fails
  Bytes data(20u << 20, 7);
  lark_test::LogCapture log;
  EXPECT_FALSE(sSaveFile(file.c_str(), data.data(), sInt(data.size())));
  EXPECT_EQ(log.Text(), "saved file " + file + ", result 0\n");
  EXPECT_EQ(ReadBytes(file), FromString("previous progress"));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_.Path()), fs::directory_iterator()), 1);  // no temp left
  // A file that cannot be created: false, no message.
  log.Clear();
  EXPECT_FALSE(sSaveFile(dir_.File("no/such/folder.bin").c_str(), data.data(), 4));
  EXPECT_EQ(log.Text(), "");
}

TEST_F(DiskTest, OpenReadSeekCopyDelete) {
  std::string file = dir_.File("f.bin");
  WriteBytes(file, {10, 11, 12, 13, 14});
  lark_test::LogCapture log;
  sFileHandle h = sFileOpen(file.c_str());
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(log.Text(), "*** opening file for read " + file + "\n");
  sU8 buf[8] = {};
  // The position counts from the start of the file: 3 leads to the bytes 13 and 14, and reading
  // both leaves the handle at the end.
  EXPECT_TRUE(sFileSeek(h, 3));
  EXPECT_TRUE(sFileRead(h, buf, 2));
  EXPECT_EQ(buf[0], 13);
  EXPECT_FALSE(sFileRead(h, buf, 2));  // only 0 left
  sFileClose(h);
  // Closing null is allowed, while seeking on null is a failed assertion that ends the program, as
  // the last check shows.
  sFileClose(nullptr);
  log.Clear();
  EXPECT_EQ(sFileOpen(dir_.File("none").c_str()), nullptr);
  EXPECT_EQ(log.Lines().back(), "File " + dir_.File("none") + " open Failed\n");

  std::string copy = dir_.File("copy.bin");
  WriteBytes(copy, {1});
  // The destination comes first and the source second. An existing destination is overwritten, but
  // a missing source leaves it as it was.
  EXPECT_TRUE(sCopyFile(copy.c_str(), file.c_str()));
  EXPECT_EQ(ReadBytes(copy), ReadBytes(file));
  EXPECT_FALSE(sCopyFile(copy.c_str(), dir_.File("none").c_str()));
  EXPECT_EQ(ReadBytes(copy), ReadBytes(file));
  EXPECT_TRUE(sDeleteFile(copy.c_str()));
  EXPECT_FALSE(sDeleteFile(copy.c_str()));
  sInt size = 0;
  sU8* loaded = LoadSaveFile(file.c_str(), &size);
  EXPECT_EQ(size, 5);
  sFreeFile(loaded);
  EXPECT_EXIT(sFileSeek(nullptr, 0), testing::ExitedWithCode(1), "Assertion");
}

TEST_F(DiskTest, ReadDirRecords) {
  // The extension is what follows the last dot, in lower case: two.dots.Ab gives ab. One of four
  // letters, as in long.text, is reported as empty.
  for (const char* name : {"a.BMP", "long.text", "noext", "trail.", "two.dots.Ab"}) WriteBytes(dir_.File(name), {1, 2, 3});
  fs::create_directory(dir_.File("sub"));
  static_assert(sizeof(sDirEntry) == 268);
  sDirEntry* list = sReadDir((dir_.Path() + "/").c_str());
  ASSERT_NE(list, nullptr);
  std::vector<std::string> got;
  // The list has no count; a record with an empty name ends it.
  for (sDirEntry* e = list; e->Name[0]; e++) {
    got.push_back(std::string(e->Name) + "|" + e->Ext + "|" + std::to_string(e->IsDir) + "|" +
                  std::to_string(e->IsDir ? 0 : e->Size));
  }
  // The order of a folder listing is not fixed, so the records are sorted before they are
  // compared.
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<std::string>{"a.BMP|bmp|0|3", "long.text||0|3", "noext||0|3", "sub||1|0",
                                           "trail.||0|3", "two.dots.Ab|ab|0|3"}));
  sFreeFile(list);
  EXPECT_EQ(sReadDir(dir_.File("missing").c_str()), nullptr);
}

TEST_F(DiskTest, InstallDirFromTheRegistry) {
  KeepCurrentDir keep;
  lark_win32::SetRegistryFile(dir_.File("registry.ini"));
  fs::create_directory(dir_.File("game"));
  sChar before[sCURRENT_DIR_SIZE];
  ASSERT_TRUE(sGetCurrentDir(before));
  sSetInstallDir();  // no value: stays
  sChar now[sCURRENT_DIR_SIZE];
  ASSERT_TRUE(sGetCurrentDir(now));
  EXPECT_STREQ(now, before);
  EXPECT_EQ(sGetRegString("Software\\Larkfell", "pfad"), nullptr);

  HKEY key;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Larkfell", 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr), 0);
  std::string target = dir_.File("game");
  // The size of a REG_SZ value includes its terminating zero, hence the + 1.
  ASSERT_EQ(RegSetValueExA(key, "pfad", 0, REG_SZ, reinterpret_cast<const BYTE*>(target.c_str()), DWORD(target.size() + 1)), 0);
  RegCloseKey(key);
  // Key and value names are found whatever their case.
  EXPECT_STREQ(sGetRegString("software\\LARKFELL", "PFAD"), target.c_str());
  sSetInstallDir();
  ASSERT_TRUE(sGetCurrentDir(now));
  // The current folder may come back with links resolved, so the target is resolved as well before
  // the two are compared.
  EXPECT_EQ(fs::path(now), fs::canonical(target));
  lark_win32::SetRegistryFile("");
}

TEST_F(DiskTest, FindProjectTriesTheDrivesInOrder) {
  KeepCurrentDir keep;
  for (char d : {'C', 'D', 'E', 'F'}) {
    fs::create_directories(dir_.File(std::string("drive") + d));
    lark_win32::SetDriveFolder(d, dir_.File(std::string("drive") + d));
  }
  fs::create_directories(dir_.File("driveE/ZuV/lark/CheckOut"));
  // Drive F has a matching folder too, so ending up on E shows that the search stops at the first
  // drive that has the project.
  fs::create_directories(dir_.File("driveF/ZuV/lark"));
  lark_test::LogCapture log;
  sFindProject("lark");
  EXPECT_EQ(fs::current_path(), fs::canonical(dir_.File("driveE/ZuV/lark/CheckOut")));
  EXPECT_EQ(log.Text(), "Changing to directory <E:/ZuV/lark/CheckOut>\n");
  log.Clear();
  sFindProject("other");
  // No drive has this project. The message about it is followed by a change to the last folder
  // tried, the one on F without CheckOut.
  EXPECT_EQ(log.Text(), "can't find project <other>Changing to directory <F:/ZuV/other>\n");
  for (char d : {'C', 'D', 'E', 'F'}) lark_win32::SetDriveFolder(d, "");
}

}  // namespace
