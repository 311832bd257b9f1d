// Image files: .bmp, .pic, .scl and .raw loading and saving.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "base/_bitmap.hpp"
#include "tests/support/broker_scope.hpp"
#include "tests/support/log_capture.hpp"

namespace {

using Bytes = std::vector<sU8>;

// Low byte first; the casts drop everything above bit 15, so 0x12345 is written as 45 23.
void Le16(Bytes& b, sU32 v) {
  b.push_back(sU8(v));
  b.push_back(sU8(v >> 8));
}
// Low byte first. Signed fields pass through sU32 and keep their two's complement form: a height
// of -2 becomes FE FF FF FF.
void Le32(Bytes& b, sU32 v) {
  for (int i = 0; i < 4; i++) b.push_back(sU8(v >> (8 * i)));
}

// The defaults describe a 1 x 1 image of 24 bits without a palette. MakeBmp writes the fields as
// they stand and never compares them with each other or with the rows, so a test can build a
// header that contradicts its data.
struct BmpSpec {
  sInt bits = 24;
  sInt width = 1;
  sInt height = 1;
  // Goes into the header only; how many entries really follow is decided by paletteCount alone. 0
  // leaves the count to the depth, e.g. 256 entries at 8 bits.
  sU32 colours = 0;      // colours used
  sInt paletteCount = 0;  // entries written
  sInt offsetExtra = 0;   // added to the data offset
  sInt headerSize = 40;
};

// A Windows bitmap: headers, palette entries (b, g, r, 0 = index, 2 x index, 3 x index), then the rows given.
Bytes MakeBmp(const BmpSpec& s, const std::vector<Bytes>& rows) {
  Bytes b = {'B', 'M'};
  // 14 bytes of file header, the info header, then 4 bytes per palette entry: 54 without a
  // palette, 54 + 1024 = 1078 with 256 entries.
  sInt offset = 14 + s.headerSize + 4 * s.paletteCount + s.offsetExtra;
  // File size and reserved field both stay 0. Files built here still load, so the parser has to
  // work from the buffer length it is given.
  Le32(b, 0);
  Le32(b, 0);
  Le32(b, sU32(offset));
  Le32(b, sU32(s.headerSize));
  Le32(b, sU32(s.width));
  Le32(b, sU32(s.height));
  Le16(b, 1);
  Le16(b, sU32(s.bits));
  // Six words at bytes 30 to 53. The first is the compression; i == 4 falls on byte 46, the number
  // of colours used.
  for (int i = 0; i < 6; i++) Le32(b, i == 4 ? s.colours : 0);
  // Entry 2 is stored as 2, 4, 6, 0. The casts wrap for high indices: entry 100 gets 300 - 256 =
  // 44 as its red.
  for (sInt i = 0; i < s.paletteCount; i++) b.insert(b.end(), {sU8(i), sU8(2 * i), sU8(3 * i), 0});
  // Fills the gap left by offsetExtra with zeros, so the rows begin exactly at the offset the
  // header states and a read from the wrong place finds 0.
  b.resize(size_t(offset), 0);
  for (const Bytes& r : rows) b.insert(b.end(), r.begin(), r.end());
  return b;
}

// Parses from a heap copy of exactly the file's size, so that any read past the end is caught.
bool Parse(const Bytes& file, sBitmap* bm) {
  // An empty file still gets one byte, so the parser sees a valid pointer together with a size of
  // 0.
  std::unique_ptr<sU8[]> copy(new sU8[file.size() ? file.size() : 1]);
  std::copy(file.begin(), file.end(), copy.get());
  return sParseBMP(copy.get(), sInt(file.size()), "t.bmp", bm);
}

// Reads four bytes per pixel, so it fits the 32-bit formats only. The lowest byte is blue for
// ARGB8888, and rows are stepped by Pitch, with y = 0 at the top.
sU32 PixelAt(const sBitmap& bm, sInt x, sInt y) {
  const sU8* p = bm.Pixels + y * bm.Pitch + x * 4;
  return sU32(p[0]) | sU32(p[1]) << 8 | sU32(p[2]) << 16 | sU32(p[3]) << 24;
}

// A file that cannot be opened comes back as an empty vector, not as an error; the size checks in
// the tests are what catch it.
Bytes ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// The folder must exist already, as a failed write is not reported. The stream closes on return,
// so the data are on disk before a loader opens the file.
void WriteFile(const std::string& path, const Bytes& data) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
}

// Names handed to sLoadBitmap for files on disk carry this prefix, while Save takes the plain
// path.
std::string Disk(const std::string& path) { return "$" + path; }

// ---- .bmp reading ----

TEST(BmpLoad, TwentyFourBitRowsArePaddedAndBottomUp) {
  BmpSpec s;
  s.width = 3;
  s.height = 2;
  // Three pixels take 9 bytes, padded with three zeros to a multiple of 4. The bottom row is
  // stored first and so ends up at y = 1.
  Bytes bottom = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0}, top = {11, 12, 13, 14, 15, 16, 17, 18, 19, 0, 0, 0};
  sBitmap bm;
  ASSERT_TRUE(Parse(MakeBmp(s, {bottom, top}), &bm));
  EXPECT_EQ(bm.Format, sBF_ARGB8888);
  // Stored blue, green, red as 1, 2, 3. The file has no alpha, so the loader fills in FF.
  EXPECT_EQ(PixelAt(bm, 0, 1), 0xFF030201u);
  EXPECT_EQ(PixelAt(bm, 2, 1), 0xFF090807u);
  EXPECT_EQ(PixelAt(bm, 0, 0), 0xFF0D0C0Bu);
  EXPECT_EQ(PixelAt(bm, 2, 0), 0xFF131211u);
}

TEST(BmpLoad, IndexedDepthsBecomeIndex8) {
  sBitmap bm;
  BmpSpec four;
  four.bits = 4;
  four.width = 3;
  four.paletteCount = 16;
  // The high half of each byte is the left pixel: 0x12, 0x30 gives 1, 2, 3, and the last half byte
  // is beyond the width.
  ASSERT_TRUE(Parse(MakeBmp(four, {{0x12, 0x30, 0, 0}}), &bm));
  EXPECT_EQ(bm.Format, sBF_INDEX8);
  EXPECT_EQ(Bytes(bm.Pixels, bm.Pixels + 3), (Bytes{1, 2, 3}));
  // Blue 2, green 4, red 6. The fourth byte in the file is 0, yet the entry is loaded opaque.
  EXPECT_EQ(bm.Palette[2], 0xFF060402u);
  EXPECT_EQ(bm.Palette[16], 0xFF000000u);  // beyond 2^bits: opaque black

  BmpSpec one;
  one.bits = 1;
  one.width = 10;
  one.height = 2;
  one.paletteCount = 2;
  // Ten pixels need two bytes, padded to four, with the highest bit leftmost. 0x80, 0x40 sets the
  // first and the tenth pixel; 0xFF, 0xC0 sets all ten.
  ASSERT_TRUE(Parse(MakeBmp(one, {{0x80, 0x40, 0, 0}, {0xFF, 0xC0, 0, 0}}), &bm));
  EXPECT_EQ(Bytes(bm.Pixels, bm.Pixels + 10), Bytes(10, 1));                     // top row
  EXPECT_EQ(Bytes(bm.Pixels + 10, bm.Pixels + 20), (Bytes{1, 0, 0, 0, 0, 0, 0, 0, 0, 1}));

  BmpSpec eight;
  eight.bits = 8;
  eight.width = 2;
  eight.colours = 3;  // only 3 entries used and stored
  eight.paletteCount = 3;
  ASSERT_TRUE(Parse(MakeBmp(eight, {{2, 1, 0, 0}}), &bm));
  EXPECT_EQ(bm.Palette[2], 0xFF060402u);
  // Entry 3 would lie where the pixel bytes 2, 1, 0, 0 are stored. Black here shows that reading
  // stopped at the 3 colours the header declares.
  EXPECT_EQ(bm.Palette[3], 0xFF000000u);
}

TEST(BmpLoad, NegativeHeightIsReadTopDown) {
  BmpSpec s;
  s.bits = 8;
  s.width = 4;
  // A negative height says that the first stored row is the top one. The bitmap itself gets the
  // positive height, 2.
  s.height = -2;
  s.paletteCount = 256;
  sBitmap bm;
  ASSERT_TRUE(Parse(MakeBmp(s, {{1, 1, 1, 1}, {2, 2, 2, 2}}), &bm));
  EXPECT_EQ(bm.Height, 2);
  EXPECT_EQ(bm.Pixels[0], 1);
  EXPECT_EQ(bm.Pixels[4], 2);
}

TEST(BmpLoad, DataOffsetMismatchesAreLoggedAndTheFilesOwnOffsetUsed) {
  struct Case {
    sInt bits, paletteCount, extra;
    // The whole log must equal this text, so the empty string in the last case demands that a
    // matching offset logs nothing.
    const char* line;
  } cases[] = {{8, 256, 1024, "8Bit bmp with corrupt header: t.bmp\n"},
               {24, 0, 1024, "24Bit bmp with palette and corrupt header: t.bmp\n"},
               {8, 256, 12, "strange bitmap format: t.bmp\n"},
               {8, 256, 0, ""}};
  for (const Case& c : cases) {
    BmpSpec s;
    s.bits = c.bits;
    s.width = 4;
    s.paletteCount = c.paletteCount;
    s.offsetExtra = c.extra;
    lark_test::LogCapture log;
    sBitmap bm;
    // Twelve bytes are one full row of 4 pixels at 24 bits; at 8 bits only the first four are
    // used. The gap before them is all zeros, so a 9 in the first pixel proves that the stated
    // offset was followed.
    ASSERT_TRUE(Parse(MakeBmp(s, {{9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9}}), &bm)) << c.line;
    EXPECT_EQ(log.Text(), c.line);
    EXPECT_EQ(bm.Pixels[0], 9);
  }
}

TEST(BmpLoad, TruncatedOrLyingHeadersAreRejected) {
  BmpSpec s;
  s.bits = 8;
  s.width = 4;
  s.height = 2;
  s.paletteCount = 256;
  // 54 + 1024 + 8 = 1086 bytes with the pixels at 1078; each case below spoils this file in one
  // place.
  const Bytes good = MakeBmp(s, {{1, 2, 3, 4}, {5, 6, 7, 8}});
  // Overwrites one little-endian word of a copy. The places used are 0 for the signature, 10 data
  // offset, 14 header size, 18 width, 22 height, 26 planes and depth together, 30 compression.
  auto patch32 = [&](size_t at, sU32 v) {
    Bytes b = good;
    for (int i = 0; i < 4; i++) b[at + size_t(i)] = sU8(v >> (8 * i));
    return b;
  };
  // The sizes are picked against the 8 pixel bytes present: a height of 3 would need 12. The
  // planes case writes 0x00080002, which keeps the depth at 8, so only the plane count is wrong.
  struct Case {
    const char* what;
    Bytes file;
  } cases[] = {
      {"empty", {}},
      {"file header only", Bytes(good.begin(), good.begin() + 14)},
      {"info header cut", Bytes(good.begin(), good.begin() + 40)},
      {"not BM", patch32(0, 0x4D42 + 1)},
      {"rows cut", Bytes(good.begin(), good.end() - 1)},
      {"palette cut", Bytes(good.begin(), good.begin() + 54 + 100)},
      {"height lies", patch32(22, 3)},
      {"width lies", patch32(18, 0x10000)},
      {"huge width", patch32(18, 0x7fffffff)},
      {"huge negative height", patch32(22, 0x80000000)},
      {"zero width", patch32(18, 0)},
      {"offset beyond the end", patch32(10, 0xfffffff0)},
      {"offset inside the header", patch32(10, 2)},
      {"header size beyond the end", patch32(14, 0x7ffffff0)},
      {"header size too small", patch32(14, 12)},
      {"compressed", patch32(30, 1)},
      {"two planes", patch32(26, 0x00080002)},
  };
  lark_test::LogCapture log;
  for (const Case& c : cases) {
    sBitmap bm;
    EXPECT_FALSE(Parse(c.file, &bm)) << c.what;
  }
  sBitmap bm;
  // The unpatched file must load, or the refusals above could come from a flaw they all share.
  EXPECT_TRUE(Parse(good, &bm));
  // More pixels than an ARGB8888 bitmap can hold in 32-bit sizes: refused before the data are looked at.
  log.Clear();
  // 32768 x 17000 pixels of 4 bytes are 2,228,224,000 bytes, above the 2,147,483,647 a signed
  // 32-bit size can hold.
  Bytes huge = patch32(18, 32768);
  for (int i = 0; i < 4; i++) huge[22 + size_t(i)] = sU8(17000 >> (8 * i));
  // The high byte of the depth is already 0, so one byte is enough to turn 8 into 24.
  huge[28] = 24;
  EXPECT_FALSE(Parse(huge, &bm));
  EXPECT_NE(log.Text().find("bad size 32768 x 17000"), std::string::npos) << log.Text();
}

// A damaged or unknown file is the user's, not the program's fault: each is refused with its reason in the
// log, and the bitmap the caller passed keeps what it held.
TEST(BmpLoad, DamagedFilesAreRefusedWithTheirReason) {
  BmpSpec s;
  s.width = 2;
  // 54 header bytes and one row of 6 bytes padded to 8, 62 in all.
  const Bytes good = MakeBmp(s, {{1, 2, 3, 4, 5, 6, 0, 0}});
  // The depth is patched with 2 bytes because the compression field follows it directly at byte
  // 30; a 4-byte write would change both.
  auto patch = [&](size_t at, sU32 v, int bytes) {
    Bytes b = good;
    for (int i = 0; i < bytes; i++) b[at + size_t(i)] = sU8(v >> (8 * i));
    return b;
  };
  // Depth 8 with no colour count calls for 256 palette entries, 1024 bytes from byte 54 on, in a
  // file of 62 bytes. The header cut at 53 is one byte short of complete.
  struct Case {
    const char* what;
    Bytes file;
    const char* reason;
  } cases[] = {
      {"no depth", patch(28, 0, 2), "unknown depth 0 in file t.bmp"},
      {"2 bits", patch(28, 2, 2), "unknown depth 2 in file t.bmp"},
      {"16 bits", patch(28, 16, 2), "unknown depth 16 in file t.bmp"},
      {"32 bits", patch(28, 32, 2), "unknown depth 32 in file t.bmp"},
      {"65535 bits", patch(28, 0xFFFF, 2), "unknown depth 65535 in file t.bmp"},
      {"run-length", patch(30, 1, 4), "compression 1"},
      {"bit fields", patch(30, 3, 4), "compression 3"},
      {"cut in the info header", Bytes(good.begin(), good.begin() + 53), "file too short"},
      {"core header", patch(14, 12, 4), "bad header size 12"},
      {"header past the end", patch(14, 0xFFFFFFFF, 4), "bad header size"},
      {"huge area", patch(18, 0x10000, 4), "bad size 65536 x 1"},
      {"cut in the pixels", Bytes(good.begin(), good.end() - 3), "pixel data outside the file"},
      {"offset past the end", patch(10, 0xFFFFFFFF, 4), "pixel data outside the file"},
      {"palette past the end", patch(28, 8, 2), "palette outside the file"},
  };
  for (const Case& c : cases) {
    lark_test::LogCapture log;
    sBitmap bm;
    // Format and width both differ from what the file would give (ARGB8888, width 2), so a partly
    // applied load shows up in the checks below.
    bm.Create(sBF_RGB565, 4, 4, 1);
    EXPECT_FALSE(Parse(c.file, &bm)) << c.what;
    EXPECT_NE(log.Text().find(c.reason), std::string::npos) << c.what << ": " << log.Text();
    EXPECT_EQ(bm.Format, sBF_RGB565) << c.what;
    EXPECT_EQ(bm.Width, 4) << c.what;
  }
  sBitmap bm;
  EXPECT_TRUE(Parse(good, &bm));
}

// The same refusal through the file: sLoadBitmap returns false and the program goes on.
TEST(BmpLoad, AnUnknownDepthOnDiskIsRefused) {
  lark_test::ScratchDir dir("bmpdepth");
  BmpSpec s;
  s.bits = 32;
  s.width = 2;
  // Two pixels of 4 bytes are all there, so nothing but the depth can be the reason for the
  // refusal.
  WriteFile(dir.File("deep.bmp"), MakeBmp(s, {{1, 2, 3, 4, 5, 6, 7, 8}}));
  lark_test::LogCapture log;
  sBitmap bm;
  EXPECT_FALSE(sLoadBitmap(&bm, Disk(dir.File("deep.bmp")).c_str()));
  EXPECT_NE(log.Text().find("unknown depth 32"), std::string::npos) << log.Text();
}

// ---- .bmp writing ----

TEST(BmpSave, RowsArePaddedAndHeadersExact) {
  lark_test::ScratchDir dir("bmpsave");
  sBitmap bm;
  bm.Create(sBF_ARGB8888, 5, 2, 1);
  // Pixel i has blue i, green 2i and red 3i, which tells the channels apart in the file. The alpha
  // of 0x80 has no place in a 24-bit file.
  for (sInt i = 0; i < 10; i++) reinterpret_cast<sU32*>(bm.Pixels)[i] = 0x80000000u | sU32(i * 0x030201);
  ASSERT_TRUE(bm.Save(dir.File("a.bmp").c_str()));
  Bytes f = ReadFile(dir.File("a.bmp"));
  // Five pixels are 15 bytes, padded to 16 per row: 54 + 32 = 86.
  ASSERT_EQ(f.size(), 54u + 16 * 2);
  auto at32 = [&](size_t i) { return sU32(f[i]) | sU32(f[i + 1]) << 8 | sU32(f[i + 2]) << 16 | sU32(f[i + 3]) << 24; };
  EXPECT_EQ(at32(2), 86u);   // file size
  EXPECT_EQ(at32(10), 54u);  // data offset
  EXPECT_EQ(at32(14), 40u);
  EXPECT_EQ(at32(22), 2u);
  EXPECT_EQ(f[28], 24);
  EXPECT_EQ(at32(46), 0u);
  // First stored row is the bottom one (pixels 5-9), blue, green, red, then one zero.
  EXPECT_EQ(Bytes(f.begin() + 54, f.begin() + 57), (Bytes{5, 10, 15}));
  // The 16th byte of the row is its padding.
  EXPECT_EQ(f[54 + 15], 0);
  // Byte 70 = 54 + 16 starts the second stored row, which is the top one with the black pixel 0.
  EXPECT_EQ(Bytes(f.begin() + 70, f.begin() + 73), (Bytes{0, 0, 0}));
}

TEST(BmpSave, RoundTripsEverySavableFormat) {
  lark_test::ScratchDir dir("bmpround");
  // Formats with separate colour channels come back as ARGB8888, those with one byte per pixel as
  // INDEX8, whatever the original channel order.
  struct Case {
    sInt format;
    sInt loaded;
  } cases[] = {{sBF_ARGB8888, sBF_ARGB8888}, {sBF_ABGR8888, sBF_ARGB8888}, {sBF_RGB888, sBF_ARGB8888},
               {sBF_INDEX8, sBF_INDEX8},     {sBF_I8, sBF_INDEX8},         {sBF_A8, sBF_INDEX8}};
  for (const Case& c : cases) {
    sBitmap bm;
    bm.Create(c.format, 6, 3, 1);
    for (sInt i = 0; i < bm.DataSize; i++) bm.Pixels[i] = sU8(i * 11 + 1);
    if (bm.Palette)
      for (sInt i = 0; i < 256; i++) bm.Palette[i] = 0xFF000000u | sU32(i * 0x010307);
    // The upper-case extension is deliberate: together with the lower-case names elsewhere it
    // checks that case does not matter.
    std::string name = dir.File("r" + std::to_string(c.format) + ".BMP");
    ASSERT_TRUE(bm.Save(name.c_str()));
    sBitmap back;
    ASSERT_TRUE(sLoadBitmap(&back, Disk(name).c_str())) << c.format;
    ASSERT_EQ(back.Format, c.loaded);
    // Both sides are converted to ARGB8888, so colours are compared and not bytes, indices or
    // channel order.
    sBitmap expect, got;
    expect.Create(sBF_ARGB8888, 6, 3, 1);
    got.Create(sBF_ARGB8888, 6, 3, 1);
    expect.ToARGB8888(&bm);
    got.ToARGB8888(&back);
    for (sInt i = 0; i < 18; i++) {
      sU32 e = reinterpret_cast<sU32*>(expect.Pixels)[i], g = reinterpret_cast<sU32*>(got.Pixels)[i];
      // Alpha 12 is expected as 0xFF0C0C0C after the round trip.
      if (c.format == sBF_A8) e = 0xFF000000u | (e >> 24) * 0x010101u;  // the alpha becomes a grey index
      // The saved file drops alpha, so the expected colour is made opaque, while the loaded pixel
      // must already be so.
      ASSERT_EQ(g, e | 0xFF000000u) << c.format << " pixel " << i;
    }
  }
}

TEST(BmpSaveDeathTest, OtherFormatsAreFatal) {
  lark_test::ScratchDir dir("bmpfatal");
  sBitmap bm;
  bm.Create(sBF_RGB565, 4, 4, 1);
  std::string name = dir.File("x.bmp");
  // EXPECT_EXIT runs the save in a child process, so the exit does not end the test run; the text
  // is matched against the child's error output.
  EXPECT_EXIT(bm.Save(name.c_str()), testing::ExitedWithCode(1), "sSaveBitmap\\(\\) can not save format 1 as .BMP");
}

// ---- .pic ----

Bytes PicHeader(sInt w, sInt h, std::initializer_list<sU8> packets) {
  Bytes b = {0x53, 0x80, 0xF6, 0x34, 0x40, 0x6C, 0xAE, 0x14};
  // The comment field is 80 bytes and stays zero here, which puts the PICT mark at byte 88.
  b.resize(8 + 80, 0);
  // Width and height are stored high byte first, unlike in a .bmp. These 16 bytes end at 104,
  // where the channel packets begin.
  b.insert(b.end(), {'P', 'I', 'C', 'T', sU8(w >> 8), sU8(w), sU8(h >> 8), sU8(h), 0x3F, 0x80, 0, 0, 0, 3, 0, 0});
  b.insert(b.end(), packets);
  return b;
}

bool ParsePic(const Bytes& file, sBitmap* bm) {
  // Sized exactly to the file, for the same reason as in Parse.
  std::unique_ptr<sU8[]> copy(new sU8[file.size()]);
  std::copy(file.begin(), file.end(), copy.get());
  return sParsePIC(copy.get(), sInt(file.size()), "t.pic", bm);
}

TEST(Pic, SavedFilesLoadBackWithColoursAndAlpha) {
  lark_test::ScratchDir dir("pic");
  sBitmap bm;
  bm.Create(sBF_ARGB8888, 3, 2, 1);
  // Pixel 2 becomes 0x22060A0E: every channel has its own step, so swapped channels cannot go
  // unnoticed.
  for (sInt i = 0; i < 6; i++) reinterpret_cast<sU32*>(bm.Pixels)[i] = sU32(i * 0x11) << 24 | sU32(i * 0x030507);
  std::string name = dir.File("a.pic");
  ASSERT_TRUE(bm.Save(name.c_str()));
  Bytes f = ReadFile(name);
  // 104 header bytes, two packets of 4, then 4 raw bytes for each of the 6 pixels.
  ASSERT_EQ(f.size(), 112u + 4 * 6);
  // Each packet is a flag for "another follows", the bits per channel, the coding (0 is raw, 2
  // run-length) and a channel mask: 0xE0 for red, green and blue, 0x10 for alpha.
  Bytes header = PicHeader(3, 2, {1, 8, 0, 0xE0, 0, 8, 0, 0x10});
  const char comment[] = "saved on mars";
  // Copies 13 characters without the terminator; the zeros already in the field follow them.
  std::copy(comment, comment + 13, header.begin() + 8);
  EXPECT_EQ(Bytes(f.begin(), f.begin() + 112), header);
  // The first row: red, green, blue of each pixel, then the alphas.
  EXPECT_EQ(Bytes(f.begin() + 112, f.begin() + 124), (Bytes{0, 0, 0, 3, 5, 7, 6, 0x0A, 0x0E, 0, 0x11, 0x22}));
  sBitmap back;
  ASSERT_TRUE(sLoadBitmap(&back, Disk(name).c_str()));
  EXPECT_EQ(Bytes(back.Pixels, back.Pixels + 24), Bytes(bm.Pixels, bm.Pixels + 24));
}

TEST(Pic, MixedRunLengthRows) {
  // Row of 6 pixels: a raw run of 2, a 16-bit counted run of 3, a short run of 1; alpha: one run of 6.
  Bytes f = PicHeader(6, 1, {1, 8, 2, 0xE0, 0, 8, 2, 0x10});
  // A count below 128 means count + 1 raw pixels, so 1 announces two. 128 is followed by a 16-bit
  // length, high byte first, and above 128 the run is count - 127 long.
  f.insert(f.end(), {1, 10, 20, 30, 11, 21, 31, 128, 0, 3, 40, 50, 60, 128, 0, 1, 70, 80, 90});
  // 132 - 127 = 5 pixels of 0x77, then a counted run of one 0x66, which is why the last pixel has
  // its own alpha.
  f.insert(f.end(), {132, 0x77, 128, 0, 1, 0x66});
  sBitmap bm;
  ASSERT_TRUE(ParsePic(f, &bm));
  EXPECT_EQ(PixelAt(bm, 0, 0), 0x770A141Eu);
  EXPECT_EQ(PixelAt(bm, 1, 0), 0x770B151Fu);
  for (sInt x = 2; x < 5; x++) EXPECT_EQ(PixelAt(bm, x, 0), 0x7728323Cu) << x;
  EXPECT_EQ(PixelAt(bm, 5, 0), 0x6646505Au);
}

TEST(PicDeathTest, MalformedFilesAreFatal) {
  const char* msg = "sLoadBitmap\\(\\) Error while loading .PIC, pic not compressed \\?! use photoshop! t.pic";
  Bytes good = PicHeader(2, 1, {0, 8, 2, 0xE0});
  // The count byte is at 108 = 104 + 4 and announces two raw pixels, which fill the row exactly.
  good.insert(good.end(), {1, 1, 2, 3, 4, 5, 6});
  sBitmap bm;
  // Proves the starting file sound, so that each exit below is due to the one change made to it.
  ASSERT_TRUE(ParsePic(good, &bm));
  Bytes badMagic = good;
  badMagic[0] = 0;
  // Removes the blue of the last pixel.
  Bytes cut(good.begin(), good.end() - 1);
  Bytes longRun = good;
  longRun[108] = 130;  // a run of 3 in a row of 2
  // Byte 107 is the mask of the only packet; 0xF0 asks for alpha along with the colours.
  Bytes badMask = good;
  badMask[107] = 0xF0;
  // 60000 still fits the 16-bit fields, but the area of 3,600,000,000 pixels is past the signed
  // 32-bit range.
  Bytes huge = PicHeader(60000, 60000, {0, 8, 0, 0xE0});  // sizes the file cannot hold
  huge.insert(huge.end(), 64, 0);
  EXPECT_EXIT(ParsePic(badMagic, &bm), testing::ExitedWithCode(1), msg);
  EXPECT_EXIT(ParsePic(cut, &bm), testing::ExitedWithCode(1), msg);
  EXPECT_EXIT(ParsePic(longRun, &bm), testing::ExitedWithCode(1), msg);
  EXPECT_EXIT(ParsePic(badMask, &bm), testing::ExitedWithCode(1), msg);
  EXPECT_EXIT(ParsePic(huge, &bm), testing::ExitedWithCode(1), msg);
}

// ---- by extension, .scl and .raw ----

TEST(ImageFiles, ExtensionsDecide) {
  lark_test::LogCapture log;
  sBitmap bm;
  EXPECT_FALSE(sLoadBitmap(&bm, "picture.PNG"));
  EXPECT_EQ(log.Text(), "sLoadBitmp() unknown file format <.PNG>\n");
  log.Clear();
  EXPECT_FALSE(sLoadBitmap(&bm, "abc"));
  EXPECT_EQ(log.Text(), "sLoadBitmp() no file format in filename <abc>\n");
  log.Clear();
  EXPECT_FALSE(sLoadBitmap(&bm, "$/nonexistent/x.bmp"));
  log.Clear();
  // A missing .pic, like a missing .bmp, only makes the load return false; the death test below
  // shows that a missing .scl ends the program.
  EXPECT_FALSE(sLoadBitmap(&bm, "$/nonexistent/x.pic"));
  EXPECT_TRUE(log.Contains("could not load .PIC bitmap $/nonexistent/x.pic"));
}

TEST(ImageFilesDeathTest, MissingSclAndUnknownSaveFormatAreFatal) {
  sBitmap bm;
  // The dollar sign is escaped because a bare one is an anchor in the pattern.
  EXPECT_EXIT(sLoadBitmap(&bm, "$/nonexistent/x.scl"), testing::ExitedWithCode(1),
              "sLoadBitmap\\(\\): could not load <\\$/nonexistent/x.scl>");
  bm.Create(sBF_ARGB8888, 2, 2, 1);
  EXPECT_EXIT(bm.Save("x.png"), testing::ExitedWithCode(1), "sLoadBitmp\\(\\) unknown format .png");
}

TEST(ImageFiles, SclRoundTripsAsObjectFileAndAsBareRecord) {
  // Opened first and so closed last, after both bitmaps have been released at the end of the test.
  lark_test::BrokerScope scope;
  lark_test::ScratchDir dir("scl");
  // Created with new and given up through Release at the end, not deleted.
  sBitmap* bm = new sBitmap;
  bm->PackedFormat = sMakePackedFormat(2, 8, 4);
  bm->Create(sBF_PACKED, 16, 16, 1);
  for (sInt i = 0; i < bm->DataSize; i++) bm->Pixels[i] = sU8(i * 5);
  // The product wraps at 32 bits: entry 256 becomes 0x00030100 where entry 0 is 0, so the two
  // palettes of 256 entries differ and a mix-up is noticed.
  for (sInt i = 0; i < 512; i++) bm->Palette[i] = sU32(i) * 0x01000301u;
  std::string name = dir.File("p.scl");
  ASSERT_TRUE(bm->Save(name.c_str()));
  sBitmap* back = new sBitmap;
  ASSERT_TRUE(sLoadBitmap(back, Disk(name).c_str()));
  EXPECT_EQ(back->Format, sBF_PACKED);
  EXPECT_EQ(back->PackedFormat, bm->PackedFormat);
  EXPECT_TRUE(std::equal(bm->Palette, bm->Palette + 512, back->Palette));  // both layers' palettes
  EXPECT_TRUE(std::equal(bm->Pixels, bm->Pixels + bm->DataSize, back->Pixels));

  // A bare record: "BMAP", a version-1 record, "bmap".
  Bytes bare;
  // Ten words, 40 bytes. The one pixel is the word just before the end mark.
  for (sU32 w : {sCID_BMAP, 1u, 0u, 1u, 1u, 4u, 5u, 0u, 0x11223344u, sBITMAP_BAREEND}) Le32(bare, w);
  WriteFile(dir.File("b.scl"), bare);
  ASSERT_TRUE(sLoadBitmap(back, Disk(dir.File("b.scl")).c_str()));
  EXPECT_EQ(PixelAt(*back, 0, 0), 0x11223344u);
  // Spoils the end mark only. The load must notice it and return false, although the pixel before
  // it is intact.
  bare[bare.size() - 1] = 0;
  WriteFile(dir.File("c.scl"), bare);
  EXPECT_FALSE(sLoadBitmap(back, Disk(dir.File("c.scl")).c_str()));
  // Keeps five of the ten words, so the record ends before its pixel.
  WriteFile(dir.File("d.scl"), Bytes(bare.begin(), bare.begin() + 20));  // cut short
  EXPECT_FALSE(sLoadBitmap(back, Disk(dir.File("d.scl")).c_str()));
  bm->Release();
  back->Release();
}

TEST(ImageFiles, RawDumpsPixelsThenPalette) {
  lark_test::ScratchDir dir("raw");
  sBitmap bm;
  bm.Create(sBF_INDEX8, 4, 2, 1);
  for (sInt i = 0; i < 8; i++) bm.Pixels[i] = sU8(i);
  for (sInt i = 0; i < 256; i++) bm.Palette[i] = 0xFF000000u | sU32(i);
  ASSERT_TRUE(bm.Save(dir.File("a.raw").c_str()));
  Bytes f = ReadFile(dir.File("a.raw"));
  // 4 x 2 index bytes, then 256 palette entries of 4 bytes, with no header.
  ASSERT_EQ(f.size(), 8u + 1024);
  EXPECT_EQ(Bytes(f.begin(), f.begin() + 8), (Bytes{0, 1, 2, 3, 4, 5, 6, 7}));
  // Entry 7 is 0xFF000007, written low byte first at byte 8 + 28 = 36.
  EXPECT_EQ(Bytes(f.begin() + 8 + 4 * 7, f.begin() + 8 + 4 * 8), (Bytes{7, 0, 0, 0xFF}));
  sBitmap argb;
  argb.Create(sBF_ARGB8888, 2, 2, 2);
  ASSERT_TRUE(argb.Save(dir.File("b.raw").c_str()));
  // Without a palette the file is the pixel data alone.
  EXPECT_EQ(ReadFile(dir.File("b.raw")).size(), size_t(argb.DataSize));
}

TEST(ImageFiles, FailedSavesReportFailureAndKeepTheOldFile) {
  lark_test::ScratchDir dir("savefail");
  lark_test::BrokerScope scope;
  sBitmap bm;
  bm.Create(sBF_ARGB8888, 2, 2, 1);
  lark_test::LogCapture log;
  // A missing folder must give false for every file type and never end the program, unlike an
  // unknown extension.
  for (const char* ext : {".bmp", ".pic", ".scl", ".raw"}) {
    std::string name = dir.File(std::string("missing/folder/x") + ext);
    EXPECT_FALSE(bm.Save(name.c_str())) << ext;
  }
  // A folder in the way of the file: the save fails, the folder and what it holds stay.
  std::string blocked = dir.File("blocked.bmp");
  std::filesystem::create_directory(blocked);
  // The file inside the folder makes a loss visible, should the save clear the way by deleting
  // what stands there.
  WriteFile(blocked + "/keep", {1, 2, 3});
  EXPECT_FALSE(bm.Save(blocked.c_str()));
  EXPECT_EQ(ReadFile(blocked + "/keep"), (Bytes{1, 2, 3}));
}

TEST(ImageFiles, SaveConvertsToTheConsoleLayoutWhenAsked) {
  lark_test::ScratchDir dir("saveps2");
  sBitmap bm;
  bm.Create(sBF_INDEX8, 8, 8, 1);
  bm.Flags = sBMF_PS2WANT;
  bm.Palette[8] = 0xFF0000FF;
  lark_test::LogCapture log;
  ASSERT_TRUE(bm.Save(dir.File("a.raw").c_str()));
  EXPECT_TRUE(log.Contains("sBitmap::Write SwizzlePS2\n"));
  // Entry 8 has moved to 16, and red and blue have changed places. The conversion therefore works
  // on the bitmap itself, which stays changed after the save.
  EXPECT_EQ(bm.Palette[16], 0xFFFF0000u);
}

}  // namespace
