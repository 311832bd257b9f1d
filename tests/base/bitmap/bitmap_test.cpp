// The bitmap object: formats, layout, clearing, copying, its record and the console layout.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <vector>

#include "base/_bitmap.hpp"
#include "tests/base/bitmap/compress_record.hpp"
#include "tests/support/broker_scope.hpp"
#include "tests/support/log_capture.hpp"

namespace {

using Bytes = std::vector<sU8>;

// Lays out each word with its lowest byte first, whatever the host's order: 0x31211101 becomes 01
// 11 21 31.
Bytes Words(std::initializer_list<sU32> words) {
  Bytes b;
  for (sU32 w : words)
    for (int i = 0; i < 4; i++) b.push_back(sU8(w >> (8 * i)));
  return b;
}

Bytes WriteRecord(sBitmap& bm) {
  // The spare 4096 bytes leave room for the header and palettes in front of the pixels. The buffer
  // is then cut to the stream position, so its size is the exact record length.
  Bytes buf(size_t(bm.DataSize) + 4096);
  sStream s(static_cast<void*>(buf.data()), sInt(buf.size()));
  EXPECT_TRUE(bm.Write(s));
  buf.resize(size_t(s.Pos()));
  return buf;
}

// Reads from a heap copy of exactly the record's size, so that a read past the end is caught.
bool ReadRecord(sBitmap& bm, const Bytes& rec, sInt* consumed = nullptr) {
  std::unique_ptr<sU8[]> copy(new sU8[rec.size()]);
  std::copy(rec.begin(), rec.end(), copy.get());
  sStream s(static_cast<const void*>(copy.get()), sInt(rec.size()));
  bool ok = bm.Read(s);
  if (consumed) *consumed = s.Pos();
  return ok;
}

// The values depend on index and seed, so moved or missing data shows up in a comparison. Palette
// entries always get an alpha of 255, because the top byte is ORed in.
void FillPattern(sBitmap& bm, sU32 seed) {
  for (sInt i = 0; i < bm.DataSize; i++) bm.Pixels[i] = sU8(i * 7 + seed);
  if (bm.Palette)
    for (sInt i = 0; i < bm.PaletteBytes() / 4; i++) bm.Palette[i] = 0xFF000000u | sU32(i * 0x010203 + seed);
}

// Compares layout, palettes and pixels. UserWord, the mip filter fields and Flags are left out, so
// tests that care about them check them separately.
void ExpectSame(const sBitmap& a, const sBitmap& b) {
  EXPECT_EQ(a.Format, b.Format);
  EXPECT_EQ(a.Width, b.Width);
  EXPECT_EQ(a.Height, b.Height);
  EXPECT_EQ(a.MipCount, b.MipCount);
  EXPECT_EQ(a.DataSize, b.DataSize);
  EXPECT_EQ(a.PackedFormat, b.PackedFormat);
  // Fatal on a mismatch, because the palette comparison below runs over a's size and would read
  // past a shorter palette of b.
  ASSERT_EQ(a.PaletteBytes(), b.PaletteBytes());
  if (a.Palette) {
    EXPECT_TRUE(std::equal(a.Palette, a.Palette + a.PaletteBytes() / 4, b.Palette));
  }
  EXPECT_TRUE(std::equal(a.Pixels, a.Pixels + a.DataSize, b.Pixels));
}

// ---- formats and layout ----

TEST(BitmapFormat, NamesAndBits) {
  struct Case {
    sInt format;
    const char* name;
    sInt bits;
  } cases[] = {{0, "NONE", 0},      {1, "RGB565", 16},    {4, "RGB888", 24},  {5, "ARGB8888", 32},
               {9, "I16", 16},      {11, "ABGR1555", 16}, {12, "DXT1", 4},    {14, "DXT5", 8},
               {15, "INDEX4", 4},   {16, "COMPRESS", 0},  {17, "NONE", 0}};
  for (const Case& c : cases) {
    EXPECT_STREQ(sBitmapFormatName(c.format), c.name) << c.format;
    EXPECT_EQ(sBitmapFormatBits(c.format), c.bits) << c.format;
  }
  // The name lookup accepts numbers outside the table, whereas the bit count asserts on them, as
  // the death test below shows.
  EXPECT_STREQ(sBitmapFormatName(18), "NONE");
  EXPECT_STREQ(sBitmapFormatName(-1), "NONE");
  // Three different positions are packed into one word. The second one, 8 or 4 here, decides which
  // indexed format is reported.
  sU32 packed = sMakePackedFormat(4, 8, 4);
  EXPECT_EQ(sBitmapFormatLow(packed), 4);
  EXPECT_EQ(sBitmapFormatHigh(packed), 8);
  EXPECT_EQ(sBitmapFormatThird(packed), 4);
  EXPECT_EQ(sBitmapFormatIndexed(packed), sBF_INDEX8);
  EXPECT_EQ(sBitmapFormatIndexed(sMakePackedFormat(2, 4, 4)), sBF_INDEX4);
}

TEST(BitmapFormatDeathTest, BadIdentifiersAssert) {
  // The statement runs in a child process, so its exit does not end the test run. 18 is one past
  // the highest format number in use.
  EXPECT_EXIT(sBitmapFormatBits(18), testing::ExitedWithCode(1), "Assertion");
  EXPECT_EXIT(sBitmapFormatIndexed(sMakePackedFormat(2, 2, 4)), testing::ExitedWithCode(1), "Assertion");
  sBitmap bm;
  EXPECT_EXIT(bm.Create(18, 4, 4, 1), testing::ExitedWithCode(1), "Assertion");
}

TEST(Bitmap, LevelsPitchAndSize) {
  struct Case {
    sInt format, w, h, mips;
    sInt levels, pitch, size;
  } cases[] = {
      {sBF_ARGB8888, 256, 128, 20, 8, 1024, (256 * 128 + 128 * 64 + 64 * 32 + 32 * 16 + 16 * 8 + 8 * 4 + 4 * 2 + 2) * 4},
      {sBF_DXT1, 64, 64, 10, 5, 32, (64 * 64 + 32 * 32 + 16 * 16 + 8 * 8 + 4 * 4) / 2},
      {sBF_DXT5, 16, 8, 10, 2, 16, 16 * 8 + 8 * 4},
      {sBF_INDEX4, 33, 8, 1, 1, 17, 17 * 8},
      {sBF_INDEX4, 8, 8, 10, 3, 4, 4 * 8 + 2 * 4 + 1 * 2},  // stops at 2 pixels wide
      {sBF_RGB888, 3, 5, 1, 1, 9, 45},
      {sBF_ARGB8888, 4, 4, 0, 0, 16, 64},  // a request of 0 levels counts the top level only
      {sBF_COMPRESS, 16, 16, 1, 1, 0, 0},
  };
  // A level count is a request that the size limits. 256 x 128 stops after 8 levels at 2 x 1, DXT
  // stops when a side reaches 4, and INDEX4 stops at 2 pixels, one full byte. Pitches round up to
  // whole bytes: 33 pixels of 4 bits are 132 bits, hence 17 bytes.
  for (const Case& c : cases) {
    sBitmap bm;
    bm.Create(c.format, c.w, c.h, c.mips);
    EXPECT_EQ(bm.MipCount, c.levels) << c.format << " " << c.w << "x" << c.h;
    EXPECT_EQ(bm.Pitch, c.pitch) << c.format;
    EXPECT_EQ(bm.DataSize, c.size) << c.format;
    EXPECT_EQ(bm.Palette != nullptr, c.format == sBF_INDEX4) << c.format;
    EXPECT_EQ(bm.Pixels == nullptr, c.format == sBF_COMPRESS) << c.format;
  }
  sBitmap packed;
  // Set before Create, because the layout is worked out from it.
  packed.PackedFormat = sMakePackedFormat(4, 8, 4);
  packed.Create(sBF_PACKED, 32, 16, 2);
  EXPECT_EQ(packed.MipCount, 2);
  // The first sum is the layer reduced by 4 in each direction, 8 x 4 and 4 x 2 at 8 bits. The
  // second is the full-size layer at 4 bits, 16 bytes by 16 rows and 8 by 8. Together they make
  // 360 bytes.
  EXPECT_EQ(packed.DataSize, (8 * 4 + 4 * 2) + (16 * 16 + 8 * 8));
  // Two palettes of 256 entries with 4 bytes each.
  EXPECT_EQ(packed.PaletteBytes(), 2048);
}

TEST(Bitmap, CreatingTheSameLayoutKeepsBuffers) {
  sBitmap bm;
  bm.Create(sBF_ARGB8888, 256, 128, 20);
  bm.Pixels[5] = 0x42;
  sU8* pixels = bm.Pixels;
  // An identical request must neither reallocate nor clear, so the pointer and the marked byte
  // both survive.
  bm.Create(sBF_ARGB8888, 256, 128, 20);
  EXPECT_EQ(bm.Pixels, pixels);
  EXPECT_EQ(bm.Pixels[5], 0x42);
  // A different level count is a new layout, and the data shrinks to the top level's 131072 bytes.
  bm.Create(sBF_ARGB8888, 256, 128, 1);
  EXPECT_EQ(bm.MipCount, 1);
  EXPECT_EQ(bm.DataSize, 256 * 128 * 4);
}

TEST(BitmapDeathTest, MipsOfOtherThanPowersOfTwoAssertOnceLevelsExist) {
  sBitmap bm;
  bm.Create(sBF_ARGB8888, 300, 200, 4);  // the first layout is not checked
  EXPECT_EQ(bm.MipCount, 4);
  // The height differs from the first call so that this is a new layout and not a repeat, which
  // would keep its buffers.
  EXPECT_EXIT(bm.Create(sBF_ARGB8888, 300, 100, 4), testing::ExitedWithCode(1), "Assertion");
}

TEST(Bitmap, ClearWidensTheValue) {
  struct Case {
    sInt format;
    sU32 value;
    sU32 word;
  } cases[] = {{sBF_INDEX4, 0x5, 0x55555555}, {sBF_INDEX4, 0xF3, 0x33333333}, {sBF_RGB565, 0x1234, 0x12341234},
               {sBF_I8, 0x1AB, 0xABABABAB},   {sBF_ARGB8888, 0x80402010, 0x80402010}};
  // The value is cut to the width of a pixel and then repeated through the word: 0xF3 keeps its
  // low 4 bits and gives 0x33333333, 0x1AB keeps 0xAB.
  for (const Case& c : cases) {
    sBitmap bm;
    bm.Create(c.format, 8, 4, 1);
    bm.Clear(c.value);
    for (sInt i = 0; i < bm.DataSize; i++) ASSERT_EQ(bm.Pixels[i], sU8(c.word >> (8 * (i & 3)))) << c.format;
  }
  sBitmap odd;  // 9 bytes: the last partial word is filled too
  odd.Create(sBF_RGB888, 3, 1, 1);
  odd.Clear(0x11223344);
  // Byte 8 is the first byte of the third word, so it holds the lowest byte of the value.
  EXPECT_EQ(odd.Pixels[8], 0x44);
}

TEST(BitmapDeathTest, ClearRefusesDxt) {
  sBitmap bm;
  bm.Create(sBF_DXT1, 8, 8, 1);
  // DXT data consists of compressed blocks, so there is no single pixel value to repeat.
  EXPECT_EXIT(bm.Clear(0), testing::ExitedWithCode(1), "Assertion");
}

// ---- copy ----

TEST(Bitmap, CopyTakesLayoutPalettesPixelsAndWords) {
  lark_test::BrokerScope scope;
  sBitmap src;
  src.PackedFormat = sMakePackedFormat(2, 8, 4);
  src.Create(sBF_PACKED, 16, 16, 1);
  FillPattern(src, 3);
  src.UserWord = 0xCAFE;
  src.MipFilterLevels = 2;
  src.MipFilterInvert = 1;
  sBitmap dst;
  dst.Copy(&src);
  ExpectSame(src, dst);
  // Entry 300 lies in the second group of 256, so this catches a copy that takes just the first
  // palette.
  EXPECT_EQ(dst.Palette[300], src.Palette[300]);  // the detail layer's palette
  // These fields are not covered by ExpectSame.
  EXPECT_EQ(dst.UserWord, 0xCAFEu);
  EXPECT_EQ(dst.MipFilterLevels, 2);
  EXPECT_EQ(dst.MipFilterInvert, 1);

  sBitmap mipped;
  mipped.Create(sBF_ARGB8888, 8, 8, 4);
  FillPattern(mipped, 9);
  sBitmap copy;
  copy.Copy(&mipped);
  ExpectSame(mipped, copy);

  // A plain object of the base class has another class id, and the destination must keep its
  // contents.
  sObject other;
  copy.Copy(&other);  // not a bitmap: nothing happens
  EXPECT_EQ(copy.Format, sBF_ARGB8888);
}

// ---- the record ----

TEST(BitmapRecord, GoldenVersion3Record) {
  sBitmap bm;
  bm.Create(sBF_INDEX4, 8, 1, 1);
  for (sInt i = 0; i < 4; i++) bm.Pixels[i] = sU8(0x10 * i + 1);
  for (sInt i = 0; i < 256; i++) bm.Palette[i] = 0xFF000000u + sU32(i);
  bm.UserWord = 7;
  // The header has 16 words. Words 2 to 5 are width, height, pitch and format, word 9 is the data
  // size and word 10 the number of palette entries. The UserWord of 7 appears nowhere in it, so
  // that field is not stored.
  Bytes expect = Words({3, 0, 8, 1, 4, sBF_INDEX4, 1, 16, 0, 4, 16, 0, 0, 0, 0, 0});
  // 256 entries were filled above, but an INDEX4 record carries the first 16.
  for (sInt i = 0; i < 16; i++) {
    Bytes e = Words({0xFF000000u + sU32(i)});
    expect.insert(expect.end(), e.begin(), e.end());
  }
  // The four pixel bytes 01 11 21 31 read as one little-endian word.
  Bytes px = Words({0x31211101});
  expect.insert(expect.end(), px.begin(), px.end());
  EXPECT_EQ(WriteRecord(bm), expect);
}

TEST(BitmapRecord, WriteReadRoundTrips) {
  struct Case {
    sInt format, w, h, mips;
    sU32 packed;
  } cases[] = {{sBF_ARGB8888, 16, 8, 20, 0}, {sBF_INDEX8, 8, 8, 1, 0}, {sBF_INDEX4, 16, 4, 2, 0},
               {sBF_DXT5, 16, 16, 3, 0},     {sBF_RGB888, 4, 3, 1, 0}, {sBF_PACKED, 32, 32, 3, sMakePackedFormat(4, 8, 4)},
               {sBF_PACKED, 16, 16, 1, sMakePackedFormat(2, 4, 4)}};
  for (const Case& c : cases) {
    sBitmap bm;
    // Has to precede Create for the packed cases; the other formats carry 0 here.
    bm.PackedFormat = c.packed;
    bm.Create(c.format, c.w, c.h, c.mips);
    FillPattern(bm, sU32(c.format));
    bm.MipFilterLevels = 3;
    bm.MipFilterInvert = 1;
    Bytes rec = WriteRecord(bm);
    // Records consist of whole 32-bit words.
    EXPECT_EQ(rec.size() % 4, 0u);
    sBitmap back;
    sInt used = 0;
    ASSERT_TRUE(ReadRecord(back, rec, &used)) << c.format;
    // The reader must stop exactly where the writer stopped, or whatever follows in the same
    // stream would be read from the wrong place.
    EXPECT_EQ(used, sInt(rec.size()));
    sBitmap* expect = &bm;
    if (c.format == sBF_INDEX4) {
      // Only the 16 entries an INDEX4 image uses are stored.
      for (sInt i = 16; i < 256; i++) bm.Palette[i] = 0;
    }
    ExpectSame(*expect, back);
    EXPECT_EQ(back.MipFilterLevels, 3);
    EXPECT_EQ(back.MipFilterInvert, 1);
  }
}

TEST(BitmapRecord, CompressKeepsItsStoredSize) {
  Bytes rec = lark_test::CompressRecord(4, 4, Bytes(1024, 7), Bytes(16, 1));
  // Word 9 is the stored data size. Its two low bytes are enough as long as the size stays below
  // 65536.
  const sInt dataSize = sInt(rec[9 * 4] | rec[9 * 4 + 1] << 8);
  sBitmap bm;
  ASSERT_TRUE(ReadRecord(bm, rec));
  // Create gives this format a size of 0, since the layout cannot tell how long the compressed
  // data is. The size has to come from the record.
  EXPECT_EQ(bm.DataSize, dataSize);
  // The data starts behind the 16 header words, and checking its last byte shows that the block
  // was read to the end.
  EXPECT_EQ(bm.Pixels[dataSize - 1], rec[16 * 4 + size_t(dataSize) - 1]);
  EXPECT_EQ(WriteRecord(bm), rec);
}

TEST(BitmapRecord, BareVersion1RecordThroughTheBroker) {
  lark_test::BrokerScope scope;
  scope.AddClass(new sBitmap);
  // After the class id come the version, a zero, width, height, pitch, format and another zero,
  // then four pixels and the end word.
  const Bytes bare = Words({sCID_BMAP, 1, 0, 2, 2, 8, 5, 0, 0xff0000ff, 0xff00ff00, 0xffff0000, 0xffffffff,
                            sBITMAP_BAREEND});
  sStream s(static_cast<const void*>(bare.data()), sInt(bare.size()));
  sObject* obj = sTheBroker->Load(s);
  ASSERT_NE(obj, nullptr);
  ASSERT_EQ(obj->GetClassId(), sCID_BMAP);
  sBitmap* bm = static_cast<sBitmap*>(obj);
  EXPECT_EQ(bm->Format, sBF_ARGB8888);
  EXPECT_EQ(bm->Width, 2);
  EXPECT_EQ(bm->MipCount, 1);
  // The bare record holds no filter settings, so the default remains.
  EXPECT_EQ(bm->MipFilterLevels, 16);
  // Pixel 2 is the first one of the second row, as the image is 2 wide.
  EXPECT_EQ(reinterpret_cast<sU32*>(bm->Pixels)[2], 0xffff0000u);
  // The reference returned by Load belongs to the caller.
  obj->Release();

  Bytes wrongEnd = bare;
  // Changes the highest byte of the end word, as words are stored lowest byte first.
  wrongEnd.back() = 0;
  sStream s2(static_cast<const void*>(wrongEnd.data()), sInt(wrongEnd.size()));
  lark_test::LogCapture log;
  EXPECT_EQ(sTheBroker->Load(s2), nullptr);
}

TEST(BitmapRecord, MalformedRecordsAreRefused) {
  sBitmap good;
  good.Create(sBF_INDEX8, 4, 4, 1);
  FillPattern(good, 1);
  const Bytes rec = WriteRecord(good);
  // Returns a copy of the valid record with one word replaced, so a refusal can be traced to that
  // word.
  auto patched = [&](sInt word, sU32 value) {
    Bytes b = rec;
    for (int i = 0; i < 4; i++) b[size_t(word * 4 + i)] = sU8(value >> (8 * i));
    return b;
  };
  // The valid record is 4 x 4 at 8 bits, with pitch 4, data size 16 and 256 palette entries. A
  // pitch of 8, a size of 17 and a count of 300 therefore each contradict it. In the last case a
  // reduction by 8 leaves 4 / 8 = 0 pixels.
  struct Case {
    const char* what;
    Bytes bytes;
  } cases[] = {
      {"version 4", patched(0, 4)},
      {"word 1 not 0", patched(1, 1)},
      {"word 13 not 0", patched(13, 1)},
      {"word 15 not 0", patched(15, 9)},
      {"format 18", patched(5, 18)},
      {"huge width", patched(2, 0x7fffffff)},
      {"more pixels than the stream holds", patched(3, 16384)},
      {"pitch not the layout's", patched(4, 8)},
      {"data size not the layout's", patched(9, 17)},
      {"palette count beyond the palette", patched(10, 300)},
      {"palette on a format without one", patched(5, sBF_A8)},
      {"cut short", Bytes(rec.begin(), rec.end() - 4)},
      {"header only", Bytes(rec.begin(), rec.begin() + 20)},
      {"bare record without its end word", Words({sCID_BMAP, 1, 0, 4, 1, 4, sBF_A8, 0, 0x04030201, 0x12345678})},
      {"DXT height not a multiple of 4", Words({3, 0, 4, 6, 4, sBF_DXT5, 1, 16, 0, 24, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
      {"format 17 reduced below one pixel",
       Words({3, 0, 4, 4, 0, sBF_PACKED, 1, 16, 0, 8, 0, sMakePackedFormat(8, 8, 4), 0, 0, 0, 0, 0, 0})},
  };
  lark_test::LogCapture log;
  // A refused record leaves the bitmap it was read into as it was.
  sBitmap held;
  held.Create(sBF_ARGB8888, 2, 2, 1);
  FillPattern(held, 3);
  sBitmap kept;
  kept.Copy(&held);
  // The same bitmap is used for all cases, so it also shows that no refusal leaves traces for the
  // next read.
  for (const Case& c : cases) {
    EXPECT_FALSE(ReadRecord(held, c.bytes)) << c.what;
    ExpectSame(held, kept);
  }
  Bytes v2packed = patched(0, 2);
  // Byte 44 is the lowest byte of word 11, since 11 * 4 = 44.
  v2packed[44] = 1;  // word 11 must be 0 in version 2
  sBitmap bm;
  EXPECT_FALSE(ReadRecord(bm, v2packed));
  Bytes pitch3 = Words({1, 0, 3, 1, 3, sBF_INDEX8, 0});  // a pitch that is not a multiple of 4
  EXPECT_FALSE(ReadRecord(bm, pitch3));
}

// ---- console layout ----

TEST(BitmapPs2, SmallIndex8ReordersOnlyThePalette) {
  sBitmap bm;
  bm.Create(sBF_INDEX8, 8, 8, 1);
  FillPattern(bm, 0);
  // Red counts up while blue counts down, so each entry tells both where it came from and whether
  // its colours were exchanged.
  for (sInt i = 0; i < 256; i++) bm.Palette[i] = 0x80000000u | sU32(i) << 16 | 0x5500u | sU32(255 - i);
  Bytes pixels(bm.Pixels, bm.Pixels + bm.DataSize);
  bm.SwizzlePS2();
  EXPECT_EQ(Bytes(bm.Pixels, bm.Pixels + bm.DataSize), pixels);
  // The entry that started at index i, with red and blue exchanged and alpha and green kept.
  auto swapped = [](sU32 i) { return 0x80000000u | (255 - i) << 16 | 0x5500u | i; };
  // Entries 8 and 16 trade places, while 0 and 24 stay where they are. The 8 x 8 pixels themselves
  // are not reordered.
  EXPECT_EQ(bm.Palette[16], swapped(8));
  EXPECT_EQ(bm.Palette[8], swapped(16));
  EXPECT_EQ(bm.Palette[0], swapped(0));
  EXPECT_EQ(bm.Palette[24], swapped(24));
  EXPECT_EQ(bm.Flags & sBMF_PS2DONE, sBMF_PS2DONE);
}

TEST(BitmapPs2, SwizzleIsAPermutationPerLevel) {
  struct Case {
    sInt format, w, h, mips;
  } cases[] = {{sBF_INDEX8, 16, 16, 1}, {sBF_INDEX8, 256, 128, 5}, {sBF_INDEX8, 32, 256, 1},
               {sBF_INDEX4, 32, 16, 1}, {sBF_INDEX4, 256, 256, 4},
               // widths that end in a partial page
               {sBF_INDEX8, 144, 16, 1}, {sBF_INDEX4, 160, 16, 1}};
  for (const Case& c : cases) {
    sBitmap bm;
    bm.Create(c.format, c.w, c.h, c.mips);
    // Unique values per 8-bit pixel (4-bit images: compare the nibble multiset).
    for (sInt i = 0; i < bm.DataSize; i++) bm.Pixels[i] = sU8(i * 37 + (i >> 8));
    sInt offset = 0;
    std::vector<Bytes> before;
    for (sInt l = 0; l < bm.MipCount; l++) {
      // Bytes of a level, with rows rounded up to whole bytes. Level 3 of the 256 x 256 INDEX4
      // image has rows of 32 pixels in 16 bytes, and 32 of them make 512.
      sInt bytes = (sBitmapFormatBits(c.format) * (c.w >> l) + 7) / 8 * (c.h >> l);
      before.emplace_back(bm.Pixels + offset, bm.Pixels + offset + bytes);
      offset += bytes;
    }
    bm.SwizzlePS2();
    offset = 0;
    for (sInt l = 0; l < bm.MipCount; l++) {
      Bytes after(bm.Pixels + offset, bm.Pixels + offset + sInt(before[size_t(l)].size()));
      offset += sInt(after.size());
      Bytes a = before[size_t(l)], b = after;
      // A 4-bit pixel can end up beside a different neighbour, so whole bytes need not survive.
      // The halves are compared one by one instead.
      if (c.format == sBF_INDEX4) {
        Bytes na, nb;
        for (sU8 v : a) na.push_back(v & 15), na.push_back(v >> 4);
        for (sU8 v : b) nb.push_back(v & 15), nb.push_back(v >> 4);
        a = na, b = nb;
      }
      // Sorting drops the positions: the test shows that no pixel is lost, doubled or moved into
      // another level, not that it lands at the right address.
      std::sort(a.begin(), a.end());
      std::sort(b.begin(), b.end());
      EXPECT_EQ(a, b) << c.format << " " << c.w << "x" << c.h << " level " << l;
    }
  }
}

TEST(BitmapPs2, Psmt8AddressesOfTheFirstColumn) {
  // One 16 x 16 block: pixel (1,0) lands in word 1, (8,0) in byte 2 of word 0, (0,2) in byte 1 of word 8
  // (read back at 32-bit pixel (4,0)).
  std::vector<sU8> src(256, 0), dst(256, 0);
  src[1] = 1;
  src[8] = 2;
  // Index 32 is pixel (0,2), as rows are 16 wide.
  src[32] = 3;
  sPs2Swizzle8(dst.data(), 16, 16, src.data());
  EXPECT_EQ(dst[4], 1);
  EXPECT_EQ(dst[2], 2);
  // 17 is 4 * 4 + 1, byte 1 of the 32-bit pixel (4,0).
  EXPECT_EQ(dst[17], 3);
}

TEST(BitmapPs2, ColourOrderOfDirectFormats) {
  sBitmap argb;
  argb.Create(sBF_ARGB8888, 1, 1, 1);
  reinterpret_cast<sU32*>(argb.Pixels)[0] = 0x11223344;
  argb.Ps2ColorOrder();
  // Red 0x22 and blue 0x44 change places; alpha and green stay.
  EXPECT_EQ(reinterpret_cast<sU32*>(argb.Pixels)[0], 0x11443322u);
  sBitmap c1555;
  c1555.Create(sBF_ARGB1555, 1, 1, 1);
  c1555.Pixels[0] = 0x1F;  // blue 31, red 0, alpha 1
  c1555.Pixels[1] = 0x80;
  c1555.Ps2ColorOrder();
  // Blue 31 moves to the red bits, 31 << 10 = 0x7C00, and the alpha bit 0x8000 stays, which gives
  // 0xFC00.
  EXPECT_EQ(c1555.Pixels[0] | c1555.Pixels[1] << 8, 0xFC00);
}

TEST(BitmapPs2, WriteSwizzlesOnce) {
  sBitmap bm;
  bm.Create(sBF_INDEX8, 16, 16, 1);
  FillPattern(bm, 0);
  // This flag asks Write to reorder the bitmap. The pixels change in the object itself, not just
  // in the record.
  bm.Flags = sBMF_PS2WANT;
  lark_test::LogCapture log;
  Bytes first = WriteRecord(bm);
  EXPECT_EQ(log.Text(), "sBitmap::Write SwizzlePS2\n");
  Bytes second = WriteRecord(bm);
  // Still the single line of the first write: the done flag keeps the second write from reordering
  // again, so both records are equal.
  EXPECT_EQ(log.Lines().size(), 1u);
  EXPECT_EQ(first, second);
  EXPECT_EQ(bm.Flags, sBMF_PS2WANT | sBMF_PS2DONE);
}

TEST(BitmapPs2DeathTest, SwizzlingTwiceAsserts) {
  sBitmap bm;
  bm.Create(sBF_INDEX8, 16, 16, 1);
  bm.SwizzlePS2();
  // The pixels are already in console order, and another pass would scramble them.
  EXPECT_EXIT(bm.SwizzlePS2(), testing::ExitedWithCode(1), "Assertion");
}

}  // namespace
