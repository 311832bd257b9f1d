// Colour quantizers: exact palettes for few colours, palette sizes, INDEX4 packing, the median-cut split,
// the hextree's sibling order, dithering and the neural network.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <vector>

#include "base/bitmap/quant.hpp"
#include "tests/support/log_capture.hpp"

namespace {

enum Method { kOctree, kHextree, kMedianCut, kNeural };

struct Result {
  std::vector<sU8> indices;
  // A filler that no expected palette contains: entries a quantizer fails to write do not pass for
  // the 0 that unused ones must have.
  std::vector<sU32> palette = std::vector<sU32>(256, 0xDEADBEEFu);
};

// An image with its levels, all filled by f(level, x, y).
struct Image {
  // The levels lie one after another, largest first, each half as wide and high as the one before:
  // 8 x 8 with 2 levels gives 64 + 16 = 80 pixels.
  sInt w, h, levels;
  std::vector<sU32> px;
  template <class F>
  Image(sInt w_, sInt h_, sInt levels_, F f) : w(w_), h(h_), levels(levels_) {
    for (sInt l = 0; l < levels; l++)
      for (sInt y = 0; y < (h >> l); y++)
        for (sInt x = 0; x < (w >> l); x++) px.push_back(f(l, x, y));
  }
  // Hands out a pointer into px, so the image must outlive the quantizer call.
  sQuantSource Source() const { return {px.data(), w, h, levels}; }
};

// Runs one quantizer into fresh buffers. Dithering reaches only the octree and median cut, and the
// neural network is given no colour count, so colours has no effect there.
Result Quantize(Method m, const Image& img, sInt colours, bool index4 = false, bool dither = false) {
  Result r;
  // Two pixels share a byte in INDEX4; an odd count is rounded up, so 21 pixels take 11 bytes.
  r.indices.assign(index4 ? (img.px.size() + 1) / 2 : img.px.size(), 0);
  sQuantTarget t = {r.indices.data(), r.palette.data(), index4};
  switch (m) {
    case kOctree: sQuantizeOctree(t, img.Source(), colours, dither); break;
    case kHextree: sQuantizeHextree(t, img.Source(), colours); break;
    case kMedianCut: sQuantizeMedianCut(t, img.Source(), colours, dither); break;
    case kNeural: sQuantizeNeural(t, img.Source(), 1); break;
  }
  return r;
}

// Even pixels are in the low half: the byte 0x31 holds 1 for pixel 0 and 3 for pixel 1.
sInt IndexAt(const Result& r, size_t i, bool index4) {
  return index4 ? (r.indices[i / 2] >> ((i & 1) * 4)) & 15 : r.indices[i];
}

// Derived from the position alone, so each run sees the same image. The shifts spread the small
// seed over all 32 bits, alpha included.
sU32 Noise(sInt l, sInt x, sInt y) {
  sU32 s = sU32(l * 7919 + y * 1031 + x * 17 + 1);
  s ^= s << 13, s ^= s >> 17, s ^= s << 5;
  return s;
}

TEST(Quantize, FewColoursAreKeptExactly) {
  // Two pairs differ by 1 in red (0x10 and 0x11, 0x80 and 0x7F), so merging even the closest
  // neighbours fails the test.
  const sU32 colours[10] = {0xFF000000u, 0xFFFFFFFFu, 0xFF102030u, 0xFF112030u, 0xFFFF0000u,
                            0xFF00FF00u, 0xFF0000FFu, 0xFF808080u, 0xFF7F8080u, 0xFFC0FFEEu};
  Image img(8, 8, 2, [&](sInt l, sInt x, sInt y) { return colours[(x * 3 + y * 5 + l) % 10]; });
  // The neural network is left out, as it is not held to exact colours for such an image.
  for (Method m : {kOctree, kHextree, kMedianCut}) {
    for (bool index4 : {false, true}) {
      sInt n = index4 ? 16 : 256;
      Result r = Quantize(m, img, n, index4);
      for (size_t i = 0; i < img.px.size(); i++) EXPECT_EQ(r.palette[size_t(IndexAt(r, i, index4))], img.px[i]) << m;
      // Unused entries are 0; median cut always makes the boxes asked for, the empty ones black.
      for (size_t e = 10; e < 256; e++)
        EXPECT_EQ(r.palette[e], m == kMedianCut && e < size_t(n) ? 0xFF000000u : 0u) << m;
    }
  }
  // The hextree keeps alpha apart too.
  Image alpha(4, 4, 1, [](sInt, sInt x, sInt) { return x < 2 ? 0x80336699u : 0xFF336699u; });
  // Both halves share the colour 336699 and differ only in alpha, so a tree built on red, green
  // and blue alone would join them.
  Result r = Quantize(kHextree, alpha, 16);
  EXPECT_EQ(r.palette[r.indices[0]], 0x80336699u);
  EXPECT_EQ(r.palette[r.indices[3]], 0xFF336699u);
}

TEST(Quantize, ManyColoursFitThePaletteAndAreDeterministic) {
  Image img(64, 64, 3, Noise);
  for (Method m : {kOctree, kHextree, kMedianCut, kNeural}) {
    for (sInt colours : {16, 100, 256}) {
      // It takes no colour count, so only the full palette is a fair test.
      if (m == kNeural && colours != 256) continue;
      bool index4 = colours == 16;
      Result r = Quantize(m, img, colours, index4);
      std::set<sInt> used;
      long err = 0;
      for (size_t i = 0; i < img.px.size(); i++) {
        sInt idx = IndexAt(r, i, index4);
        // Stops at the first index outside the requested colours, since the figures gathered after
        // it would mean nothing.
        ASSERT_LT(idx, colours) << m;
        used.insert(idx);
        sU32 p = r.palette[size_t(idx)], s = img.px[i];
        // Sums the differences of blue, green and red and leaves alpha out. A limit of 85 per
        // pixel is thus about 28 per channel.
        for (int sh = 0; sh < 24; sh += 8) err += std::abs(int(p >> sh & 255) - int(s >> sh & 255));
      }
      // More than 12 of 16, 75 of 100 or 192 of 256 entries must be in use, so a palette that is
      // largely wasted fails.
      EXPECT_GT(used.size(), size_t(colours) * 3 / 4) << m << " " << colours;
      for (size_t e = size_t(colours); e < 256; e++) EXPECT_EQ(r.palette[e], 0u) << m;
      // Far better than a single grey for noise spread over the whole cube (mean error about 192).
      EXPECT_LT(err / long(img.px.size()), colours == 16 ? 110 : 85) << m << " " << colours;
      // A second run in the same process catches results that depend on leftover state or a random
      // start.
      Result again = Quantize(m, img, colours, index4);
      EXPECT_EQ(again.indices, r.indices);
      EXPECT_EQ(again.palette, r.palette);
    }
  }
}

TEST(Quantize, Index4PacksTheEvenPixelLow) {
  Image img(4, 2, 1, [](sInt, sInt x, sInt) { return x & 1 ? 0xFFFFFFFFu : 0xFF000000u; });
  for (Method m : {kOctree, kHextree, kMedianCut}) {
    Result r = Quantize(m, img, 16, true);
    ASSERT_EQ(r.indices.size(), 4u);
    // Pixel 0 is black and pixel 1 white, so the low half of the byte must lead to black.
    sInt black = r.indices[0] & 15, white = r.indices[0] >> 4;
    EXPECT_EQ(r.palette[size_t(black)], 0xFF000000u) << m;
    EXPECT_EQ(r.palette[size_t(white)], 0xFFFFFFFFu) << m;
    // The columns alternate and the rows are alike, so all four bytes repeat the first.
    for (sU8 b : r.indices) EXPECT_EQ(b, r.indices[0]);
  }
}

TEST(Quantize, MedianCutSplitsNearThePixelMedian) {
  // Reds 0 (x3), 100, 200, 250 (x3): the first cut falls after 100, the next inside the lower box.
  const sU32 reds[8] = {0, 0, 0, 100, 200, 250, 250, 250};
  Image img(8, 1, 1, [&](sInt, sInt x, sInt) { return 0xFF000000u | reds[x] << 16; });
  Result two = Quantize(kMedianCut, img, 2);
  EXPECT_EQ(two.palette[0], 0xFF190000u);  // (0 x 3 + 100 + 2) / 4 = 25
  EXPECT_EQ(two.palette[1], 0xFFEE0000u);  // (200 + 750 + 2) / 4 = 238
  Result three = Quantize(kMedianCut, img, 3);
  // The upper part of a split takes the next free number and the lower part keeps the old one:
  // cutting box 0 again leaves red 0 there and moves red 100 (0x64) to box 2, while box 1 is
  // untouched.
  EXPECT_EQ(three.palette[0], 0xFF000000u);
  EXPECT_EQ(three.palette[1], 0xFFEE0000u);
  EXPECT_EQ(three.palette[2], 0xFF640000u);
  EXPECT_EQ(three.indices, (std::vector<sU8>{0, 0, 0, 2, 1, 1, 1, 1}));
  // More colours than the image has: the extra boxes are empty and black.
  Result many = Quantize(kMedianCut, img, 6);
  EXPECT_EQ(many.palette[5], 0xFF000000u);
}

TEST(Quantize, HextreeSiblingOrder) {
  // Row c lists the fifteen other children and never c itself. The order within a row is part of
  // what is checked, not just the set.
  const sU8 expected[16][15] = {
      {1, 2, 4, 5, 3, 6, 8, 9, 10, 12, 13, 11, 14, 7, 15}, {0, 2, 4, 5, 3, 6, 8, 9, 10, 12, 13, 11, 14, 7, 15},
      {1, 3, 5, 4, 6, 7, 0, 9, 10, 11, 13, 12, 14, 15, 8}, {1, 2, 5, 6, 7, 4, 0, 9, 11, 10, 13, 14, 15, 12, 8},
      {1, 2, 0, 5, 3, 6, 8, 9, 10, 12, 13, 11, 14, 7, 15}, {1, 2, 4, 3, 0, 6, 8, 10, 12, 13, 11, 9, 14, 7, 15},
      {1, 3, 2, 5, 7, 4, 0, 9, 11, 10, 13, 14, 15, 12, 8}, {1, 3, 2, 5, 6, 4, 0, 9, 11, 10, 13, 15, 14, 12, 8},
      {0, 1, 2, 4, 5, 3, 6, 9, 10, 12, 13, 11, 14, 7, 15}, {1, 0, 2, 4, 5, 3, 6, 8, 10, 12, 13, 11, 14, 7, 15},
      {1, 2, 3, 5, 4, 6, 7, 0, 9, 11, 13, 12, 14, 15, 8}, {1, 3, 2, 5, 6, 7, 4, 0, 9, 10, 13, 14, 15, 12, 8},
      {1, 2, 0, 4, 5, 3, 6, 8, 9, 10, 13, 11, 14, 7, 15}, {1, 2, 4, 5, 3, 0, 6, 8, 10, 12, 11, 9, 14, 7, 15},
      {1, 3, 2, 5, 6, 7, 4, 0, 9, 11, 10, 13, 15, 12, 8}, {1, 3, 2, 5, 7, 6, 4, 0, 9, 11, 10, 13, 14, 12, 8}};
  // Compared as whole vectors, so a failure prints both orders and the row number.
  for (int c = 0; c < 16; c++)
    EXPECT_EQ(std::vector<sU8>(sHextreePreference(c), sHextreePreference(c) + 15),
              std::vector<sU8>(expected[c], expected[c] + 15))
        << c;
}

TEST(Quantize, LogLines) {
  // 40x + y gives 16 different blues, the largest 123, hence 16 leaves and 16 references in the
  // log.
  Image img(4, 4, 1, [](sInt, sInt x, sInt y) { return 0xFF000000u | sU32(x * 40 + y); });
  lark_test::LogCapture log;
  Quantize(kHextree, img, 256);
  auto lines = log.Lines();
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "Preallocated 2000000 bytes for hextree-nodes!\n");
  EXPECT_EQ(lines[1], "Hextree generated\n");
  EXPECT_EQ(lines[2], "Leafs:16\n");
  EXPECT_EQ(lines[4], "References:16\n");
  log.Clear();
  Quantize(kOctree, img, 16);
  // The complete list is compared, so an additional line fails as well.
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{"Preallocated 640000 bytes for octree-nodes!\n",
                                                    "OCT:octDummyCount: 0\n"}));
  log.Clear();
  Quantize(kMedianCut, img, 16);
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{"Preallocated 32000000 bytes for octree-nodes!\n"}));
}

TEST(Quantize, DitheringKeepsAreaAverages) {
  // A two-way ramp in 16 colours: with dithering the 8 x 8 averages follow it more closely.
  Image img(64, 64, 1, [](sInt, sInt x, sInt y) { return 0xFF000080u | sU32(x * 4) << 16 | sU32(y * 4) << 8; });
  for (Method m : {kOctree, kMedianCut}) {
    // Element 0 collects the error without dithering, element 1 the error with it.
    long err[2] = {0, 0};
    for (int dither = 0; dither < 2; dither++) {
      Result r = Quantize(m, img, 16, false, dither);
      for (int by = 0; by < 64; by += 8)
        for (int bx = 0; bx < 64; bx += 8)
          for (int sh = 8; sh < 24; sh += 8) {
            // Sums over the 64 pixels of a block: errors of opposite sign cancel here, which is
            // just what dithering aims for, whereas a comparison pixel by pixel would count
            // against it.
            long src = 0, out = 0;
            for (int i = 0; i < 64; i++) {
              // i runs through the block row by row: i = 10 is row 1, column 2.
              size_t p = size_t((by + i / 8) * 64 + bx + i % 8);
              src += img.px[p] >> sh & 255;
              out += r.palette[r.indices[p]] >> sh & 255;
            }
            err[dither] += std::abs(src - out);
          }
    }
    // Dithering has to cut the block error to less than half, not merely lower it.
    EXPECT_LT(err[1] * 2, err[0]) << m;
  }
}

TEST(Quantize, NeuralKeepsASingleColour) {
  // The alpha of 0xC0 must survive too, in all 256 + 64 pixels of both levels.
  Image img(16, 16, 2, [](sInt, sInt, sInt) { return 0xC0123456u; });
  Result r = Quantize(kNeural, img, 256);
  for (size_t i = 0; i < img.px.size(); i++) EXPECT_EQ(r.palette[r.indices[i]], 0xC0123456u);
}

TEST(QuantizeDeathTest, OctreeNeedsSixteenColours) {
  Image img(4, 4, 1, Noise);
  // 15 is one below the smallest count the octree accepts.
  EXPECT_EXIT(Quantize(kOctree, img, 15), testing::ExitedWithCode(1), "Assertion");
  // Here the INDEX4 target is what the neural network refuses; the 16 is not passed on to it.
  EXPECT_EXIT(Quantize(kNeural, img, 16, true), testing::ExitedWithCode(1), "Assertion");
}

}  // namespace
