// Bitmap conversion: expansion, reduction with error diffusion, mips, resampling, blits and the HSV filter.
#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "base/_bitmap.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/base/bitmap/compress_record.hpp"
#include "tools/pack_encode.hpp"

namespace {

using Pixels = std::vector<sU32>;

sU32* Px(sBitmap& bm) { return reinterpret_cast<sU32*>(bm.Pixels); }

// Fills the top level only. With mips above 1 the smaller levels stay unset until BuildMips or a
// conversion writes them.
void MakeArgb(sBitmap& bm, sInt w, sInt h, const Pixels& px, sInt mips = 1) {
  bm.Create(sBF_ARGB8888, w, h, mips);
  for (size_t i = 0; i < px.size(); i++) Px(bm)[i] = px[i];
}

Pixels Top(sBitmap& bm) { return Pixels(Px(bm), Px(bm) + bm.Width * bm.Height); }

// Sides are shifted with no lower limit of 1, so this suits levels whose sides are still at least
// one pixel: level 3 of an 8 x 8 image is 1 x 1.
Pixels Level(sBitmap& bm, sInt level) {
  sU32* p = reinterpret_cast<sU32*>(bm.LevelPixels(level));
  return Pixels(p, p + (bm.Width >> level) * (bm.Height >> level));
}

// Expands one pixel given by its bytes in memory.
sU32 ExpandOne(sInt format, std::initializer_list<sU8> bytes, const Pixels& palette = {}) {
  sBitmap src;
  src.Create(format, 1, 1, 1);
  sInt i = 0;
  // Bytes go in memory order, so a 16-bit pixel is given low byte first: {0x00, 0xF8} is the value
  // 0xF800.
  for (sU8 b : bytes) src.Pixels[i++] = b;
  for (size_t k = 0; k < palette.size(); k++) src.Palette[k] = palette[k];
  sBitmap dst;
  dst.Create(sBF_ARGB8888, 1, 1, 1);
  dst.ToARGB8888(&src);
  return Px(dst)[0];
}

// Reduces a row of ARGB8888 pixels into `format` and returns the bytes.
std::vector<sU8> Reduce(sInt format, sInt w, sInt h, const Pixels& px) {
  sBitmap src;
  MakeArgb(src, w, h, px);
  sBitmap dst;
  dst.Create(format, w, h, 1);
  dst.FromARGB8888(&src, 0);
  // Returns DataSize bytes, the whole single-level image, so an expected vector of the wrong
  // length also fails.
  return std::vector<sU8>(dst.Pixels, dst.Pixels + dst.DataSize);
}

// Spells 16-bit pixels low byte first, to match the bytes Reduce returns; bits above 15 are
// dropped.
std::vector<sU8> Le16s(std::initializer_list<sU32> v) {
  std::vector<sU8> b;
  for (sU32 x : v) b.push_back(sU8(x)), b.push_back(sU8(x >> 8));
  return b;
}

// ---- expansion ----

TEST(BitmapExpand, EveryDirectFormat) {
  EXPECT_EQ(ExpandOne(sBF_RGB565, {0x00, 0xF8}), 0xFFFF0000u);
  EXPECT_EQ(ExpandOne(sBF_RGB565, {0xE0, 0x07}), 0xFF00FF00u);
  EXPECT_EQ(ExpandOne(sBF_RGB565, {0x21, 0x08}), 0xFF080408u);  // 1, 1, 1: bit replication
  EXPECT_EQ(ExpandOne(sBF_ARGB1555, {0xFF, 0x7F}), 0x00FFFFFFu);
  EXPECT_EQ(ExpandOne(sBF_ARGB1555, {0x00, 0x80}), 0xFF000000u);
  // The value is 0x8421, and each nibble is repeated to fill a byte: 8 gives 0x88, 4 gives 0x44, 2
  // gives 0x22 and 1 gives 0x11.
  EXPECT_EQ(ExpandOne(sBF_ARGB4444, {0x21, 0x84}), 0x88442211u);
  // The three-byte format stores red first, whereas ARGB8888 below has blue in its lowest byte.
  EXPECT_EQ(ExpandOne(sBF_RGB888, {10, 20, 30}), 0xFF0A141Eu);
  EXPECT_EQ(ExpandOne(sBF_ARGB8888, {1, 2, 3, 4}), 0x04030201u);
  EXPECT_EQ(ExpandOne(sBF_ABGR8888, {10, 20, 30, 40}), 0x280A141Eu);
  EXPECT_EQ(ExpandOne(sBF_A8, {0x80}), 0x80FFFFFFu);
  EXPECT_EQ(ExpandOne(sBF_I8, {0x42}), 0xFF424242u);
  // The pixel is 0x42FF, and its high byte alone is used; rounding would give 0x43.
  EXPECT_EQ(ExpandOne(sBF_I16, {0xFF, 0x42}), 0xFF424242u);
  EXPECT_EQ(ExpandOne(sBF_ABGR1555, {0x1F, 0x80}), 0xFFFF0000u);  // red in bits 0-4
  EXPECT_EQ(ExpandOne(sBF_INDEX8, {2}, {0, 0, 0x12345678}), 0x12345678u);
}

TEST(BitmapExpand, Index4LowNibbleFirst) {
  sBitmap src;
  src.Create(sBF_INDEX4, 4, 1, 1);
  // 0x21 yields indices 1 and 2, and 0x03 yields 3 and 0, hence the palette order 1, 2, 3, 0 in
  // the result.
  src.Pixels[0] = 0x21;
  src.Pixels[1] = 0x03;
  for (sInt i = 0; i < 4; i++) src.Palette[i] = 0xFF000000u + sU32(i);
  sBitmap dst;
  dst.Create(sBF_ARGB8888, 4, 1, 1);
  dst.ToARGB8888(&src);
  EXPECT_EQ(Top(dst), (Pixels{0xFF000001, 0xFF000002, 0xFF000003, 0xFF000000}));
}

// ---- reduction ----

TEST(BitmapReduce, ByteFormats) {
  const Pixels px = {0xFF00FF00, 0x80FF0000, 0x400000FF, 0x11223344};
  // Intensity is (red + 2 * green + blue) / 4, truncated: pure green gives 510 / 4 = 127, while
  // pure red or blue gives 255 / 4 = 63.
  EXPECT_EQ(Reduce(sBF_I8, 4, 1, px), (std::vector<sU8>{127, 63, 63, (0x22 + 2 * 0x33 + 0x44) / 4}));
  EXPECT_EQ(Reduce(sBF_A8, 4, 1, px), (std::vector<sU8>{0xFF, 0x80, 0x40, 0x11}));
  // The same weighted sum is multiplied by 64 instead of divided by 4. Full white would be 1020 *
  // 64 = 65280, so the result fits in 16 bits.
  EXPECT_EQ(Reduce(sBF_I16, 4, 1, px), Le16s({510 * 64, 255 * 64, 255 * 64, (0x22 + 2 * 0x33 + 0x44) * 64}));
  EXPECT_EQ(Reduce(sBF_RGB888, 2, 1, {0x11223344, 0xFF0A141E}), (std::vector<sU8>{0x22, 0x33, 0x44, 10, 20, 30}));
  EXPECT_EQ(Reduce(sBF_ABGR8888, 1, 1, {0x280A141E}), (std::vector<sU8>{10, 20, 30, 40}));
  // The alpha bit is set from 0x80 upwards here and is clear at 0x7F, a different threshold from
  // the one ARGB1555 uses.
  EXPECT_EQ(Reduce(sBF_ABGR1555, 2, 1, {0x80FF0000, 0x7F0000FF}), Le16s({0x801F, 0x7C00}));
  EXPECT_EQ(Reduce(sBF_ARGB8888, 1, 1, {0x12345678}), (std::vector<sU8>{0x78, 0x56, 0x34, 0x12}));
}

TEST(BitmapReduce, ErrorDiffusionCarriesTheRemainder) {
  // Blue 6 is below the first 5-bit step (8); the diffused error lifts two of the four pixels to 1.
  EXPECT_EQ(Reduce(sBF_RGB565, 2, 2, Pixels(4, 0xFF000006)), Le16s({0x0000, 0x0001, 0x0000, 0x0001}));
  // Exact colours pass unchanged; alpha decides bit 15 above 31; ARGB4444 keeps the upper alpha bits.
  EXPECT_EQ(Reduce(sBF_RGB565, 2, 1, {0xFFFF0000, 0xFF0000FF}), Le16s({0xF800, 0x001F}));
  EXPECT_EQ(Reduce(sBF_ARGB1555, 2, 1, {0x1FFFFFFF, 0x20FFFFFF}), Le16s({0x7FFF, 0xFFFF}));
  EXPECT_EQ(Reduce(sBF_ARGB4444, 2, 1, {0xFFFFFFFF, 0x80000000}), Le16s({0xFFFF, 0x8000}));
  // A mid grey dithers into neighbouring levels whose average is the grey.
  std::vector<sU8> grey = Reduce(sBF_RGB565, 8, 8, Pixels(64, 0xFF7C7C7C));
  sInt sum = 0;
  // The shift binds tighter than the OR, so this joins the two bytes first; the mask then keeps
  // the low five bits, which are blue.
  for (sInt i = 0; i < 64; i++) sum += (grey[size_t(i * 2)] | grey[size_t(i * 2 + 1)] << 8) & 31;
  // Levels 15 and 16 mixed: more than plain truncation (all 15), at most the exact mean 15.5 (errors that fall
  // off the right and bottom edges are lost).
  EXPECT_GT(sum, 15 * 64);
  // 0x7C is 124, and 124 / 8 = 15.5, so the sum over 64 pixels must lie above 960 and no higher
  // than 992.
  EXPECT_LE(sum, 64 * 0x7C / 8);
}

TEST(BitmapReduce, EveryLevelIsReduced) {
  sBitmap src;
  MakeArgb(src, 4, 4, Pixels(16, 0xFFFF0000), 3);
  sBitmap dst;
  dst.Create(sBF_RGB565, 4, 4, 3);
  // FromARGB8888 reduces each level from the matching source level, so the smaller source levels
  // must be filled before the call.
  src.BuildMips();
  dst.FromARGB8888(&src, 0);
  // The pixel value is 0xF800, whose high byte is 0xF8. Counting by DataSize takes in the 2 x 2
  // and 1 x 1 levels along with the top one.
  for (sInt i = 0; i < dst.DataSize / 2; i++) ASSERT_EQ(dst.Pixels[i * 2 + 1], 0xF8) << i;
}

// ---- mips ----

TEST(BitmapMips, BoxFilterAveragesFourPixels) {
  sBitmap bm;
  MakeArgb(bm, 2, 2, {0xFFFFFFFF, 0, 0, 0}, 2);
  bm.BuildMips();
  // Each channel, alpha included, is 255 / 4 = 63.75 truncated to 0x3F.
  EXPECT_EQ(Level(bm, 1), Pixels{0x3F3F3F3F});
  // Three equal pixels and one zero give three quarters of each channel: 4, 8, 12 and 16 become 3,
  // 6, 9 and 12. Nothing may spill from one channel into the next.
  EXPECT_EQ(sAverage4(0x04080C10, 0x04080C10, 0, 0x04080C10), 0x0306090Cu);
}

TEST(BitmapMips, FilterTruthTable) {
  // 8 x 8 with distinct top-left pixels per 2 x 2, so point sampling and box filtering differ at every level.
  Pixels px(64);
  for (sInt i = 0; i < 64; i++) px[size_t(i)] = (i % 2 == 0 && (i / 8) % 2 == 0) ? 0xFFFFFFFF : 0;
  // A level is box filtered when its number is at most levels, and invert flips that choice. With
  // levels 2 and invert 1, levels 1 and 2 are point sampled and level 3 is averaged.
  struct Case {
    sInt levels, invert;
    bool box[3];  // levels 1, 2, 3
  } cases[] = {{16, 0, {true, true, true}},   {0, 0, {false, false, false}}, {0, 1, {true, true, true}},
               {1, 0, {true, false, false}},  {2, 1, {false, false, true}}};
  for (const Case& c : cases) {
    sBitmap bm;
    MakeArgb(bm, 8, 8, px, 4);
    bm.MipFilterLevels = c.levels;
    bm.MipFilterInvert = c.invert;
    bm.BuildMips();
    // Level 1: box gives 0x3F everywhere, point gives white. Deeper levels follow from the level above.
    sBitmap ref;
    MakeArgb(ref, 8, 8, px, 4);
    sU32* prev = Px(ref);
    sInt w = 8;
    for (sInt l = 1; l < 4; l++) {
      sU32* cur = reinterpret_cast<sU32*>(ref.LevelPixels(l));
      sInt nw = w / 2;
      for (sInt y = 0; y < nw; y++)
        for (sInt x = 0; x < nw; x++) {
          // r0 is the top-left pixel of the 2 x 2 group, and w is the width of the previous level,
          // so r0[w] is the pixel directly below it.
          const sU32* r0 = prev + 2 * y * w + 2 * x;
          cur[y * nw + x] = c.box[l - 1] ? sAverage4(r0[0], r0[1], r0[w], r0[w + 1]) : r0[0];
        }
      // Each reference level is built from the one just made, not from the top, so truncation
      // accumulates as it does in a chain of mips.
      prev = cur;
      w = nw;
      EXPECT_EQ(Level(bm, l), Level(ref, l)) << c.levels << "/" << c.invert << " level " << l;
    }
  }
}

TEST(BitmapMips, RectUpdatesOnlyTheLevelsBelowIt) {
  sBitmap bm;
  MakeArgb(bm, 8, 8, Pixels(64, 0), 4);
  // Gives the smaller levels known zeros first, because BuildMipsRect renews only the pixels that
  // the rectangle reaches.
  bm.BuildMips();
  for (sInt y = 0; y < 2; y++)
    for (sInt x = 4; x < 6; x++) Px(bm)[y * 8 + x] = 0xFCFCFCFC;
  // The 2 x 2 rectangle is exactly one pixel of level 1, which gets the full 0xFC. Level 2 sees it
  // as one of four, 252 / 4 = 0x3F, and level 3 gets 63 / 4 = 0x0F.
  bm.BuildMipsRect(4, 0, 2, 2);
  EXPECT_EQ(Level(bm, 1), (Pixels{0, 0, 0xFCFCFCFC, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(Level(bm, 2), (Pixels{0, 0x3F3F3F3F, 0, 0}));
  EXPECT_EQ(Level(bm, 3), (Pixels{0x0F0F0F0F}));

  // A rectangle on odd boundaries (columns 1 and 2) touches two pixels of the level below; both are renewed.
  Px(bm)[1] = Px(bm)[2] = 0xFCFCFCFC;
  bm.BuildMipsRect(1, 0, 2, 1);
  EXPECT_EQ(Level(bm, 1)[0], 0x3F3F3F3Fu);
  EXPECT_EQ(Level(bm, 1)[1], 0x3F3F3F3Fu);
  // A full rebuild of a copy must agree with the two partial updates at every level, which shows
  // that no touched pixel was left stale.
  sBitmap full;
  full.Copy(&bm);
  full.BuildMips();
  for (sInt l = 1; l < 4; l++) EXPECT_EQ(Level(bm, l), Level(full, l)) << l;
}

// ---- resampling ----

TEST(BitmapStretch, OnePixelWideGrowsWithoutReadingPastTheSource) {
  sBitmap src, dst;
  MakeArgb(src, 1, 1, {0x80402010});
  dst.Create(sBF_ARGB8888, 4, 2, 1);
  // There is no right or lower neighbour to blend with, so all eight target pixels must repeat the
  // single source pixel.
  dst.StretchCopy(&src);
  EXPECT_EQ(Top(dst), Pixels(8, 0x80402010));
}

TEST(BitmapStretch, BilinearGrowth) {
  sBitmap src, dst;
  // Values up to 200 stay in the lowest channel, so plain integers can stand for whole pixels.
  MakeArgb(src, 2, 2, {0, 200, 0, 200});
  dst.Create(sBF_ARGB8888, 4, 4, 1);
  dst.StretchCopy(&src);
  // Target columns sample the source at 0, 0.5, 1 and 1.5. The second blends to 100, and the last
  // has no column to its right, so it stays at 200.
  for (sInt y = 0; y < 4; y++)
    EXPECT_EQ(Pixels(Px(dst) + y * 4, Px(dst) + y * 4 + 4), (Pixels{0, 100, 200, 200})) << y;
}

TEST(BitmapStretch, AreaAveragingExactAndFractional) {
  sBitmap src, half;
  Pixels px(16);
  for (sInt i = 0; i < 16; i++) px[size_t(i)] = sU32(i * 16) * 0x01010101u;
  MakeArgb(src, 4, 4, px);
  half.Create(sBF_ARGB8888, 2, 2, 1);
  half.StretchCopy(&src);  // full weights: 0x10000 x 0x10000 needs 64-bit products
  // Each target pixel covers a 2 x 2 group exactly, and the sum of the indices times 16 divides
  // evenly by 4: 0, 1, 4 and 5 give 10 * 16 / 4 = 40.
  auto avg = [&](sInt a, sInt b, sInt c, sInt d) { return sU32((a + b + c + d) * 16 / 4) * 0x01010101u; };
  EXPECT_EQ(Top(half), (Pixels{avg(0, 1, 4, 5), avg(2, 3, 6, 7), avg(8, 9, 12, 13), avg(10, 11, 14, 15)}));

  // 3 x 3 to 2 x 2: the middle row and column are shared half and half; T = 2.25 pixels.
  sBitmap three, two;
  Pixels p3(9, 90 * 0x01010101u);
  // The bright corner has weight 1 and the other pixels in its cell add up to 1.25, so the result
  // is (180 + 90 * 1.25) / 2.25 = 130. It lies wholly inside the first cell, so the other three
  // stay at 90.
  p3[0] = 180 * 0x01010101u;
  MakeArgb(three, 3, 3, p3);
  two.Create(sBF_ARGB8888, 2, 2, 1);
  two.StretchCopy(&three);
  EXPECT_EQ(Top(two), (Pixels{130 * 0x01010101u, 90 * 0x01010101u, 90 * 0x01010101u, 90 * 0x01010101u}));
}

TEST(BitmapStretch, RectanglesAndLargeReductions) {
  // 256 x 256 of one colour into a rectangle of 4 x 4 (64 x 64 pixels each) and of 3 x 3. The weights of
  // split pixels are truncated, so an uneven ratio sums to just under the area and floors one level lower.
  struct Case {
    sInt n;
    sU32 slack;  // per channel
  } cases[] = {{4, 0}, {3, 1}};
  sBitmap big;
  MakeArgb(big, 256, 256, Pixels(65536, 0xC0804020));
  for (const Case& c : cases) {
    sBitmap small;
    small.Create(sBF_ARGB8888, 6, 6, 1);
    small.Clear(0);
    // Both rectangles are given by corners with exclusive ends. The target starts at (1, 1) in a
    // cleared 6 x 6 image, so a border remains that shows any write outside it.
    small.StretchNew(&big, 0, 0, 256, 256, 1, 1, 1 + c.n, 1 + c.n);
    for (sInt y = 0; y < 6; y++)
      for (sInt x = 0; x < 6; x++) {
        bool inside = x >= 1 && x < 1 + c.n && y >= 1 && y < 1 + c.n;
        sU32 got = Px(small)[y * 6 + x];
        if (!inside) {
          EXPECT_EQ(got, 0u) << x << "," << y;
          continue;
        }
        for (sInt k = 0; k < 32; k += 8) {
          sU32 want = (0xC0804020u >> k) & 0xff, have = (got >> k) & 0xff;
          // The tolerance is one-sided: truncated weights can lose a level but must not add one.
          // For n = 4 each cell is exactly 64 pixels wide and no slack is allowed.
          EXPECT_TRUE(have <= want && have + c.slack >= want) << c.n << ": " << x << "," << y << " " << have;
        }
      }
  }
}

TEST(BitmapStretchDeathTest, NonArgbAsserts) {
  sBitmap a, b;
  a.Create(sBF_RGB565, 4, 4, 1);
  b.Create(sBF_ARGB8888, 2, 2, 1);
  EXPECT_EXIT(b.StretchCopy(&a), testing::ExitedWithCode(1), "Assertion");
}

// ---- convert ----

TEST(BitmapConvert, ConvertBuildsMipsOnTheWay) {
  sBitmap src;
  MakeArgb(src, 4, 4, Pixels(16, 0xFF00FF00));
  sBitmap dst;
  dst.Create(sBF_RGB565, 4, 4, 3);
  // The source has one level and the target three, so the smaller levels must be built during the
  // call; the loop below checks all of them.
  dst.Convert(&src, 0);
  for (sInt i = 0; i < dst.DataSize / 2; i++) ASSERT_EQ(dst.Pixels[i * 2] | dst.Pixels[i * 2 + 1] << 8, 0x07E0) << i;

  sBitmap argb;
  argb.Create(sBF_ARGB8888, 4, 4, 3);
  argb.Convert(&dst, 0);
  // The opposite direction, checked at the 1 x 1 level. Pure green is exact in RGB565, so it
  // returns unchanged.
  EXPECT_EQ(Level(argb, 2), Pixels{0xFF00FF00});
}

TEST(BitmapConvert, ConvertNewResizes) {
  sBitmap src;
  MakeArgb(src, 4, 4, Pixels(16, 0xFF102030));
  sBitmap dst;
  dst.Create(sBF_RGB888, 2, 2, 1);
  // The sizes differ, so the image is scaled as well as converted. The source is one flat colour,
  // which makes the expected bytes independent of the scaling filter.
  dst.ConvertNew(&src, 0);
  EXPECT_EQ(std::vector<sU8>(dst.Pixels, dst.Pixels + 12),
            (std::vector<sU8>{0x10, 0x20, 0x30, 0x10, 0x20, 0x30, 0x10, 0x20, 0x30, 0x10, 0x20, 0x30}));
}

// ---- rectangles ----

TEST(BitmapRect, BlitModulateSetAlpha) {
  sBitmap a, b;
  MakeArgb(a, 2, 2, {1, 2, 3, 4});
  b.Create(sBF_ABGR8888, 3, 3, 1);
  b.Clear(0);
  // The rectangle is source x, y, target x, y, width, height: source column 1, the pixels 2 and 4,
  // lands at (1, 1) and (1, 2). The two 32-bit formats differ, yet the values arrive unchanged, so
  // Blit does not swap channels.
  b.Blit(&a, {1, 0, 1, 1, 1, 2});
  EXPECT_EQ(Top(b), (Pixels{0, 0, 0, 0, 2, 0, 0, 4, 0}));
  a.SetAlpha(0x80);
  EXPECT_EQ(Top(a), (Pixels{0x80000001, 0x80000002, 0x80000003, 0x80000004}));

  sBitmap c, m;
  MakeArgb(c, 2, 1, {0x40FF6480, 0x10101010});
  MakeArgb(m, 2, 1, {0x00803280, 0xFFFFFFFF});
  // The 1 x 1 rectangle leaves the second pixel alone. Products are divided by 255 and truncated:
  // 100 * 50 / 255 = 19.6 gives 0x13.
  c.Modulate(&m, {0, 0, 0, 0, 1, 1});
  EXPECT_EQ(Top(c), (Pixels{0x40801340, 0x10101010}));  // 255*128/255, 100*50/255, 128*128/255; alpha kept
}

TEST(BitmapRectDeathTest, BlitOutsideAsserts) {
  sBitmap a, b;
  a.Create(sBF_ARGB8888, 2, 2, 1);
  b.Create(sBF_ARGB8888, 2, 2, 1);
  // A width of 2 starting at target column 1 ends at column 3 of a bitmap only 2 wide.
  EXPECT_EXIT(b.Blit(&a, {0, 0, 1, 1, 2, 2}), testing::ExitedWithCode(1), "Assertion");
}

// ---- HSV ----

TEST(BitmapHsv, IdentityKeepsPixelsAndPalettes) {
  // Includes black, white and a mid grey, which have no defined hue, next to saturated colours and
  // several alphas; all must come back bit for bit.
  Pixels px = {0xFF000000, 0x80FFFFFF, 0xFF123456, 0x10FF8000, 0xFF7F7F7F, 0xFF010203, 0x00C0FFEE, 0xFF00FF00};
  sBitmap src, dst;
  MakeArgb(src, 8, 1, px);
  dst.Create(sBF_ARGB8888, 8, 1, 1);
  dst.ColorHSV(&src, 0.0f, 1.0f, 1.0f, 1.0f);
  EXPECT_EQ(Top(dst), px);

  sBitmap isrc, idst;
  isrc.Create(sBF_INDEX8, 4, 4, 1);
  idst.Create(sBF_INDEX8, 4, 4, 1);
  // From i = 86 on, the product passes 24 bits and carries into the alpha byte. The OR with
  // 0xFF000000 keeps every entry opaque regardless.
  for (sInt i = 0; i < 256; i++) isrc.Palette[i] = 0xFF000000u | sU32(i * 0x030507);
  idst.ColorHSV(&isrc, 0.0f, 1.0f, 1.0f, 1.0f);
  for (sInt i = 0; i < 256; i++) ASSERT_EQ(idst.Palette[i], isrc.Palette[i]) << i;
}

TEST(BitmapHsv, DesaturateAndDarken) {
  sBitmap src, dst;
  MakeArgb(src, 1, 1, {0x80FF0000});
  dst.Create(sBF_ARGB8888, 1, 1, 1);
  dst.ColorHSV(&src, 0.0f, 0.0f, 1.0f, 0.5f);  // grey at half value (127.5 rounds to even), alpha kept
  EXPECT_EQ(Top(dst), Pixels{0x80808080});
}

// Stores one DXT1 block: two RGB565 endpoints, then sixteen 2-bit indices with the first pixel in
// the lowest bits. 0xE4 in each index byte gives every row the indices 0, 1, 2, 3.
sBitmap* Dxt1Block(sBitmap& bm, sU16 c0, sU16 c1, sU32 indices) {
  bm.Create(sBF_DXT1, 4, 4, 1);
  sU8 b[8] = {sU8(c0), sU8(c0 >> 8), sU8(c1), sU8(c1 >> 8), sU8(indices), sU8(indices >> 8), sU8(indices >> 16),
              sU8(indices >> 24)};
  for (sInt i = 0; i < 8; i++) bm.Pixels[i] = b[i];
  return &bm;
}

// Each byte is widened to sU32 before shifting, so a top byte of 0x80 or more does not run into
// the sign bit of an int.
sU32 Word(const sU8* p) { return sU32(p[0]) | sU32(p[1]) << 8 | sU32(p[2]) << 16 | sU32(p[3]) << 24; }

TEST(BitmapHsv, DxtEndpointsTruncateBothWays) {
  sBitmap src, dst;
  Dxt1Block(src, sU16(4 << 11 | 8 << 5 | 4), sU16(4 << 11 | 8 << 5 | 4), 0xE4E4E4E4);
  dst.Create(sBF_DXT1, 4, 4, 1);
  dst.ColorHSV(&src, 0.0f, 1.0f, 1.0f, 1.0f);
  sU16 c0 = sU16(dst.Pixels[0] | dst.Pixels[1] << 8);
  // Even neutral settings darken the endpoints. For red and blue, 4 of 31 truncates to 32 of 255,
  // and that truncates back to 3; for green, 8 of 63 also becomes 32 and returns as 7.
  EXPECT_EQ(c0, sU16(3 << 11 | 7 << 5 | 3));
  EXPECT_EQ(Word(dst.Pixels + 4), 0u);  // equal endpoints: every index 0
}

TEST(BitmapHsv, DxtEndpointsThatChangeOrderKeepEveryPixelsColour) {
  // Red and blue turned by a third of the circle become green and red: c0 < c1, so the endpoints swap and
  // every index swaps 0 <-> 1 and 2 <-> 3.
  sBitmap src, dst;
  Dxt1Block(src, 0xF800, 0x001F, 0xE4E4E4E4);
  dst.Create(sBF_DXT1, 4, 4, 1);
  dst.ColorHSV(&src, 1.0f / 3.0f, 1.0f, 1.0f, 1.0f);
  EXPECT_EQ(dst.Pixels[0] | dst.Pixels[1] << 8, 0xF800);
  EXPECT_EQ(dst.Pixels[2] | dst.Pixels[3] << 8, 0x07E0);
  // The XOR flips the low bit of each 2-bit index. Without it the swapped endpoints would exchange
  // colours; without the swap, c0 < c1 would select the three-colour form with a transparent
  // fourth entry.
  EXPECT_EQ(Word(dst.Pixels + 4), 0xE4E4E4E4u ^ 0x55555555u);
}

TEST(BitmapHsv, OtherFormatsOnlyLog) {
  sBitmap src, dst;
  src.Create(sBF_RGB565, 4, 4, 1);
  src.Clear(0x1234);
  dst.Create(sBF_RGB565, 4, 4, 1);
  dst.Clear(0);
  lark_test::LogCapture log;
  dst.ColorHSV(&src, 0.0f, 1.0f, 1.0f, 1.0f);
  // Compares the whole log text, so a second message would fail too; the target must keep its
  // cleared pixels.
  EXPECT_EQ(log.Text(), "ColorHSV: illegal Kind RGB565\n");
  EXPECT_EQ(dst.Pixels[0], 0);
}

}  // namespace

namespace {

// ---- DXT through the conversion paths ----

TEST(BitmapDxt, ConvertRoundTripsTwoColourBlocksExactly) {
  // Colours exact in RGB565; each 4 x 4 block holds two of them, so its endpoints reproduce both.
  const sU32 a = 0xFFFF0000, b = 0xFF0000FF, c = 0xFF00FF00;
  Pixels px(64);
  for (sInt y = 0; y < 8; y++)
    for (sInt x = 0; x < 8; x++) px[size_t(y * 8 + x)] = ((x ^ y) & 1) ? a : ((x < 4) ? b : c);
  for (sInt format : {sBF_DXT1, sBF_DXT3, sBF_DXT5}) {
    sBitmap src;
    MakeArgb(src, 8, 8, px, 2);
    sBitmap dxt;
    dxt.Create(format, 8, 8, 2);
    lark_test::LogCapture log;
    dxt.Convert(&src, 0);
    // The target has two levels, yet the text holds one init and one exit: the whole chain is
    // compressed in one call.
    EXPECT_EQ(log.Text(), "compress init 0 1 compress exit ") << format;
    sBitmap back;
    back.Create(sBF_ARGB8888, 8, 8, 2);
    back.ToARGB8888(&dxt);  // every level
    // Only the top level is compared exactly. Level 1 averages unlike colours, which the block
    // format need not reproduce.
    EXPECT_EQ(Top(back), px) << format;
    sBitmap direct;
    direct.Create(sBF_ARGB8888, 8, 8, 1);
    // Takes the other route out of DXT, through CreateFrom, which must give the same exact top
    // level.
    direct.CreateFrom(&dxt, sBF_ARGB8888, false);
    EXPECT_EQ(Top(direct), px) << format;
  }
}

TEST(BitmapDxt, OneBitAlphaMakesTransparentBlack) {
  Pixels px(16, 0xFFFFFFFF);
  px[5] = 0x00FFFFFF;
  sBitmap src;
  MakeArgb(src, 4, 4, px);
  sBitmap dxt;
  dxt.Create(sBF_DXT1, 4, 4, 1);
  lark_test::LogCapture log;
  dxt.FromARGB8888(&src, 0);
  sBitmap back;
  back.Create(sBF_ARGB8888, 4, 4, 1);
  back.ToARGB8888(&dxt);
  // The transparent entry of a DXT1 block carries no colour, so the white under alpha 0 is lost
  // and the pixel is expected as 0.
  px[5] = 0;
  EXPECT_EQ(Top(back), px);
}

}  // namespace

namespace {

// ---- COMPRESS ----

using lark_test::CompressRecord;

TEST(BitmapCompress, RoundTripThroughTheKCoder) {
  const sInt w = 16, h = 8;
  std::vector<sU8> palette(1024), indices(size_t(w * h));
  for (sInt i = 0; i < 256; i++) {
    sU32 c = 0xFF000000u | sU32(i * 0x010305);
    // Palette colours are laid out lowest byte first, giving blue, green, red, alpha.
    for (sInt k = 0; k < 4; k++) palette[size_t(i * 4 + k)] = sU8(c >> (8 * k));
  }
  // Indices stay at or below 4 + 7 * 3 = 25, and many of them repeat.
  for (sInt i = 0; i < w * h; i++) indices[size_t(i)] = sU8((i * i) % 7 + (i / 16) * 3);
  std::vector<sU8> rec = CompressRecord(w, h, palette, indices);
  sBitmap packed;
  sStream s(static_cast<const void*>(rec.data()), sInt(rec.size()));
  ASSERT_TRUE(packed.Read(s));
  // Reading checks the record but leaves the bitmap in its compressed format; ToARGB8888 below
  // does the expansion.
  ASSERT_EQ(packed.Format, sBF_COMPRESS);
  sBitmap argb;
  argb.Create(sBF_ARGB8888, w, h, 1);
  argb.ToARGB8888(&packed);
  for (sInt i = 0; i < w * h; i++)
    ASSERT_EQ(Px(argb)[i], 0xFF000000u | sU32(indices[size_t(i)] * 0x010305)) << i;
}

TEST(BitmapCompress, StreamsThatCannotFillTheImageAreRefusedWhenRead) {
  std::vector<sU8> palette(1024, 1), indices(64, 2);
  // An 8 x 8 image needs 64 indices, and a palette needs 256 * 4 = 1024 bytes. Each short stream
  // decodes properly by itself, so the refusal has to come from comparing lengths.
  std::vector<sU8> shortIndices(63, 2), shortPalette(1020, 1);  // one index, one colour short
  std::vector<sU8> bad[] = {CompressRecord(8, 8, palette, shortIndices), CompressRecord(8, 8, shortPalette, indices),
                            CompressRecord(8, 8, palette, indices)};
  // The header is 16 words of 4 bytes, followed by the palette stream's size and then the index
  // stream's size, whose low byte is changed here.
  bad[2][16 * 4 + 4] = 0xF0;  // the index stream's size passes the data
  for (const auto& rec : bad) {
    lark_test::LogCapture log;
    sBitmap packed;
    sStream s(static_cast<const void*>(rec.data()), sInt(rec.size()));
    EXPECT_FALSE(packed.Read(s));
    EXPECT_TRUE(log.Contains("sBitmap::Read bad compressed data (8 x 8)")) << log.Text();
  }
  // The same record undamaged must load, which shows that the refusals above come from the damage
  // and not from the fixture.
  std::vector<sU8> good = CompressRecord(8, 8, palette, indices);
  sBitmap packed;
  sStream s(static_cast<const void*>(good.data()), sInt(good.size()));
  EXPECT_TRUE(packed.Read(s));
}

TEST(BitmapCompress, HugeDeclaredSizesDoNotOverflowTheSizeCheck) {
  // 16 palette words and a data size near 2^31: the sum passes 32 bits.
  std::vector<sU8> rec;
  // With 4 bytes per palette word the total is 0x7FFFFFF0 + 64 = 0x80000030, above the largest
  // signed 32-bit value; as a signed int it would be negative and could slip under a size limit.
  for (sU32 v : {3u, 0u, 4u, 4u, 0u, sU32(sBF_COMPRESS), 1u, 16u, 0u, 0x7FFFFFF0u, 16u, 0u, 0u, 0u, 0u, 0u, 8u, 8u})
    for (int i = 0; i < 4; i++) rec.push_back(sU8(v >> (8 * i)));
  lark_test::LogCapture log;
  sBitmap packed;
  sStream s(static_cast<const void*>(rec.data()), sInt(rec.size()));
  EXPECT_FALSE(packed.Read(s));
  EXPECT_TRUE(log.Contains("compressed size")) << log.Text();
}

}  // namespace
