// Indexed targets of the bitmap conversion: quantizer methods by mode, alpha from grey, and format 17.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "base/_bitmap.hpp"
#include "tests/support/log_capture.hpp"

namespace {

using Pixels = std::vector<sU32>;

sU32* Px(sBitmap& bm) { return reinterpret_cast<sU32*>(bm.Pixels); }

// Recreates bm with a single level and copies px in without a size check, so px must hold no more
// than w * h pixels.
void MakeArgb(sBitmap& bm, sInt w, sInt h, const Pixels& px) {
  bm.Create(sBF_ARGB8888, w, h, 1);
  std::copy(px.begin(), px.end(), Px(bm));
}

// Goes back to ARGB8888 through the bitmap's own palette, so the tests compare colours and do not
// depend on the order in which a quantizer stores its palette. Only the top level is returned.
Pixels Expand(sBitmap& bm) {
  sBitmap a;
  a.Create(sBF_ARGB8888, bm.Width, bm.Height, 1);
  a.ToARGB8888(&bm);
  return Pixels(Px(a), Px(a) + bm.Width * bm.Height);
}

// Four colours (alpha included) in a pattern.
Pixels FourColours(sInt n) {
  const sU32 c[4] = {0xFFFF0000, 0x8000FF00, 0xFF0000FF, 0x40102030};
  Pixels px = Pixels(size_t(n));
  // The i / 7 term shifts the cycle after every seven pixels: the entries picked run 0, 3, 2, 1,
  // 0, 3, 2 and then 2, 1, so rows of eight do not simply repeat.
  for (sInt i = 0; i < n; i++) px[size_t(i)] = c[(i * 3 + i / 7) % 4];
  return px;
}

TEST(BitmapQuant, FewColoursAreKeptExactlyByEveryTreeMethod) {
  struct Case {
    sInt format, mode;
  } cases[] = {{sBF_INDEX8, sBCM_HEXTREE}, {sBF_INDEX4, sBCM_HEXTREE}, {sBF_INDEX8, sBCM_OCTREE},
               {sBF_INDEX8, sBCM_MEDIANCUT}, {sBF_INDEX4, sBCM_MEDIANCUT}};
  for (const Case& c : cases) {
    Pixels px = FourColours(64);
    // The hextree case keeps the mixed alphas. Forcing alpha to 0xFF for the others still leaves
    // four distinct colours, which fit even a 16-entry palette, so an exact match can be demanded.
    if (c.mode != sBCM_HEXTREE)
      for (sU32& p : px) p |= 0xFF000000u;  // octree and median cut give opaque palettes
    sBitmap src;
    MakeArgb(src, 8, 8, px);
    sBitmap dst;
    dst.Create(c.format, 8, 8, 1);
    lark_test::LogCapture log;
    dst.Convert(&src, c.mode);
    EXPECT_EQ(Expand(dst), px) << c.format << " " << c.mode;
  }
}

TEST(BitmapQuant, CreateFromUsesTheHextreeAndWarnsOnDithering) {
  sBitmap src;
  MakeArgb(src, 8, 8, FourColours(64));
  sBitmap dst;
  lark_test::LogCapture log;
  dst.CreateFrom(&src, sBF_INDEX4, true);
  EXPECT_TRUE(log.Contains("WARNING: Dithering is not supported by hextree-quantization!\n"));
  // The warning does not stop the conversion: the result is the exact undithered picture, alpha
  // included.
  EXPECT_EQ(Expand(dst), FourColours(64));
  // Even pixels in the low nibble.
  sInt i0 = dst.Pixels[0] & 15, i1 = dst.Pixels[0] >> 4;
  // Palette order is not fixed, so the nibbles are checked through the palette. Pixels 0 and 1 are
  // 0xFFFF0000 and 0x40102030, which differ, so swapped nibbles would fail here.
  EXPECT_EQ(dst.Palette[i0], FourColours(64)[0]);
  EXPECT_EQ(dst.Palette[i1], FourColours(64)[1]);
}

TEST(BitmapQuant, NeuralWithSixteenColoursFallsBackToMedianCut) {
  Pixels px = FourColours(64);
  for (sU32& p : px) p |= 0xFF000000u;
  sBitmap src;
  MakeArgb(src, 8, 8, px);
  sBitmap dst;
  dst.Create(sBF_INDEX4, 8, 8, 1);
  lark_test::LogCapture log;
  dst.Convert(&src, sBCM_NEURAL);
  EXPECT_TRUE(log.Contains(
      "WARNING: 16 colors are not supported by neural-quantization! Using median-cut instead.\n"));
  // Four opaque colours fit in 16 entries, so the fallback must be lossless; a bare warning
  // without a usable conversion would fail.
  EXPECT_EQ(Expand(dst), px);
}

TEST(BitmapQuant, NeuralOnOneColour) {
  sBitmap src;
  MakeArgb(src, 16, 16, Pixels(256, 0xFF336699));
  sBitmap dst;
  dst.Create(sBF_INDEX8, 16, 16, 1);
  lark_test::LogCapture log;
  dst.Convert(&src, sBCM_NEURAL);
  // Asks only that the exact colour is somewhere among the 256 entries, at no particular index.
  // The end pointer is what std::find returns when the colour is absent.
  EXPECT_NE(std::find(dst.Palette, dst.Palette + 256, 0xFF336699u), dst.Palette + 256);
}

TEST(BitmapQuant, UnknownMethodConvertsNothing) {
  sBitmap src;
  MakeArgb(src, 4, 4, FourColours(16));
  sBitmap dst;
  dst.Create(sBF_INDEX8, 4, 4, 1);
  dst.Clear(0x77);
  // Mode 0x50 selects no quantizer, so the 0x77 fill laid down before the call must survive in all
  // 16 index bytes.
  dst.FromARGB8888(&src, 0x50);
  EXPECT_EQ(std::vector<sU8>(dst.Pixels, dst.Pixels + 16), std::vector<sU8>(16, 0x77));
}

TEST(BitmapQuant, AlphaFromGrey) {
  Pixels px = {0xFF000000, 0xFFFFFFFF, 0xFF303030, 0x00906030};
  sBitmap src;
  MakeArgb(src, 4, 1, px);
  sBitmap dst;
  dst.Create(sBF_INDEX8, 4, 1, 1);
  lark_test::LogCapture log;
  dst.FromARGB8888(&src, sBCM_ALPHAFROMGREY);
  // Grey becomes alpha and the colour becomes black; the source alpha is ignored. The last pixel
  // has alpha 0 and channels 0x90, 0x60 and 0x30: their plain mean and a mean with green counted
  // twice are both 0x60.
  EXPECT_EQ(Expand(dst), (Pixels{0x00000000, 0xFF000000, 0x30000000, 0x60000000}));
}

// ---- format 17 ----

TEST(BitmapPacked, FlatImageRoundTripsExactly) {
  sBitmap src;
  MakeArgb(src, 16, 16, Pixels(256, 0xFF804020));
  sBitmap packed;
  // The layout is set before CreateFrom, because the conversion to format 17 needs it.
  packed.PackedFormat = sMakePackedFormat(4, 8, 4);
  lark_test::LogCapture log;
  packed.CreateFrom(&src, sBF_PACKED, false);
  EXPECT_EQ(packed.Format, sBF_PACKED);
  EXPECT_EQ(Expand(packed), Pixels(256, 0xFF804020));
}

TEST(BitmapPacked, DetailFollowsBrightnessAndSurvivesWriteReadAndCopy) {
  // Two brightness levels of one hue: the reduced layer holds the mean, the detail layer the ratios.
  Pixels px(256);
  // A checkerboard in which 0x402010 is exactly twice 0x201008 in each channel, so the two levels
  // differ in brightness alone.
  for (sInt i = 0; i < 256; i++) px[size_t(i)] = ((i / 16 + i) & 1) ? 0xFF402010 : 0xFF201008;
  sBitmap src;
  MakeArgb(src, 16, 16, px);
  for (sU32 layout : {sMakePackedFormat(4, 8, 4), sMakePackedFormat(2, 4, 4)}) {
    sBitmap packed;
    packed.PackedFormat = layout;
    lark_test::LogCapture log;
    packed.CreateFrom(&src, sBF_PACKED, false);
    Pixels got = Expand(packed);
    for (sInt i = 0; i < 256; i++) {
      sU32 want = px[size_t(i)], have = got[size_t(i)];
      for (sInt k = 0; k < 24; k += 8)  // blue, green, red within a few levels (alpha is scaled too)
        ASSERT_NEAR(sInt((have >> k) & 0xff), sInt((want >> k) & 0xff), 4) << i;
    }

    std::vector<sU8> buf(size_t(packed.DataSize) + 4096);
    // The 4096 spare bytes leave room for what Write stores besides the pixel data. The reader
    // below is given w.Pos() bytes, so it sees the record without that slack.
    sStream w(static_cast<void*>(buf.data()), sInt(buf.size()));
    ASSERT_TRUE(packed.Write(w));
    sBitmap back;
    sStream r(static_cast<const void*>(buf.data()), w.Pos());
    ASSERT_TRUE(back.Read(r));
    // Compared with got, not px: packing has already lost a little, and writing, reading and
    // copying must lose nothing more.
    EXPECT_EQ(Expand(back), got);
    sBitmap copy;
    copy.Copy(&back);
    EXPECT_EQ(Expand(copy), got);
  }
}

}  // namespace
