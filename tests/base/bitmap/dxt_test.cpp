// DXT codec: block palettes, the encoder's rules and golden blocks, whole levels.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/bitmap/dxt.hpp"
#include "tests/support/log_capture.hpp"

namespace {

using Block = std::vector<sU8>;

Block ColorPart(sU16 c0, sU16 c1, sU32 bits) {
  return {sU8(c0), sU8(c0 >> 8), sU8(c1), sU8(c1 >> 8), sU8(bits), sU8(bits >> 8), sU8(bits >> 16), sU8(bits >> 24)};
}

std::vector<sU32> DecodeColor(const Block& b) {
  std::vector<sU32> out(16);
  sDxtDecodeColor(out.data(), 4, b.data());
  return out;
}

Block Encode(const std::vector<sU32>& px, sInt format, sBool oneBit = false) {
  Block out(size_t(sDxtBlockBytes(format)));
  sDxtCompressBlock(out.data(), px.data(), format, oneBit);
  return out;
}

std::string Hex(const Block& b) {
  std::string s;
  char t[3];
  for (sU8 v : b) std::snprintf(t, sizeof t, "%02x", v), s += t;
  return s;
}

TEST(DxtDecode, ColourPalettes) {
  // c0 > c1: four opaque colours with the thirds; indices 0..3 in the first four pixels.
  auto px = DecodeColor(ColorPart(0xF800, 0x001F, 0b11100100));
  EXPECT_EQ(px[0], 0xFFFF0000u);
  EXPECT_EQ(px[1], 0xFF0000FFu);
  EXPECT_EQ(px[2], 0xFFAA0055u);  // (2 x 255 + 0) / 3 = 170, (0 + 255) / 3 = 85
  EXPECT_EQ(px[3], 0xFF5500AAu);
  EXPECT_EQ(px[4], 0xFFFF0000u);
  // c0 = c1: the third colour is c0, the fourth transparent black.
  px = DecodeColor(ColorPart(0x8410, 0x8410, 0b11100100));
  EXPECT_EQ(px[0], 0xFF848284u);  // 5-bit 16 -> 132, 6-bit 32 -> 130
  EXPECT_EQ(px[2], 0xFF848284u);
  EXPECT_EQ(px[3], 0x00000000u);
  // c0 < c1: the average, rounded down.
  px = DecodeColor(ColorPart(0x0000, 0x001F, 0b1000));
  EXPECT_EQ(px[1], 0xFF00007Fu);
  // Rows follow the pitch: pixel 4 is the first of the second row.
  std::vector<sU32> wide(4 * 8, 0x12345678u);
  Block b = ColorPart(0xFFFF, 0, 0x00000100);
  sDxtDecodeColor(wide.data(), 8, b.data());
  EXPECT_EQ(wide[8], 0xFF000000u);
  EXPECT_EQ(wide[4], 0x12345678u);  // outside the block
}

TEST(DxtDecode, AlphaParts) {
  std::vector<sU32> px(16, 0xFF112233u);
  const sU8 a4[8] = {0x10, 0xF2, 0, 0, 0, 0, 0, 0x5A};
  sDxtDecodeAlpha4(px.data(), 4, a4);
  EXPECT_EQ(px[0], 0x00112233u);
  EXPECT_EQ(px[1], 0x11112233u);
  EXPECT_EQ(px[2], 0x22112233u);
  EXPECT_EQ(px[3], 0xFF112233u);
  EXPECT_EQ(px[14], 0xAA112233u);
  EXPECT_EQ(px[15], 0x55112233u);

  // Eight-level form (a0 > a1): codes 0..7 in the first eight pixels.
  sU64 codes = 0;
  for (int i = 0; i < 8; i++) codes |= sU64(i) << (3 * i);
  sU8 a8[8] = {200, 60};
  for (int k = 0; k < 6; k++) a8[2 + k] = sU8(codes >> (8 * k));
  sDxtDecodeAlpha8(px.data(), 4, a8);
  const sInt eight[8] = {200, 60, 180, 160, 140, 120, 100, 80};
  for (int i = 0; i < 8; i++) EXPECT_EQ(sInt(px[i] >> 24), eight[i]) << i;
  EXPECT_EQ(px[8] & 0xFFFFFF, 0x112233u);
  // Six-level form (a0 <= a1) with 0 and 255.
  a8[0] = 10, a8[1] = 110;
  sDxtDecodeAlpha8(px.data(), 4, a8);
  const sInt six[8] = {10, 110, 30, 50, 70, 90, 0, 255};
  for (int i = 0; i < 8; i++) EXPECT_EQ(sInt(px[i] >> 24), six[i]) << i;
}

TEST(DxtEncode, RulesOfTheEncoder) {
  // An all-white opaque block: c0 = 0xFFFF, c1 = 0, all indices 0.
  EXPECT_EQ(Hex(Encode(std::vector<sU32>(16, 0xFFFFFFFFu), sDXT_FORMAT_DXT1)), "ffff000000000000");
  // DXT5 alphas all 255 give a0 = a1 = 255; alphas 0, 100 and 255 the six-level form with a0 = a1 = 100.
  Block b = Encode(std::vector<sU32>(16, 0xFF808080u), sDXT_FORMAT_DXT5);
  EXPECT_EQ(b[0], 255);
  EXPECT_EQ(b[1], 255);
  std::vector<sU32> px(16, 0x64000000u);
  px[0] = 0x00000000u, px[5] = 0xFF000000u;
  b = Encode(px, sDXT_FORMAT_DXT5);
  EXPECT_EQ(b[0], 100);
  EXPECT_EQ(b[1], 100);
  std::vector<sU32> dec(16);
  sDxtDecode(dec.data(), b.data(), 4, 4, 1, sDXT_FORMAT_DXT5);
  EXPECT_EQ(dec[0] >> 24, 0u);
  EXPECT_EQ(dec[5] >> 24, 255u);
  EXPECT_EQ(dec[1] >> 24, 100u);
  // Only 0 and 255 occur: both stay exact.
  for (int i = 0; i < 16; i++) px[i] = (i & 1) ? 0xFF000000u : 0u;
  b = Encode(px, sDXT_FORMAT_DXT5);
  sDxtDecode(dec.data(), b.data(), 4, 4, 1, sDXT_FORMAT_DXT5);
  for (int i = 0; i < 16; i++) EXPECT_EQ(dec[i] >> 24, (i & 1) ? 255u : 0u);
  // DXT3 keeps the upper four bits of alpha.
  for (int i = 0; i < 16; i++) px[i] = sU32(i * 17) << 24 | 0x336699u;
  b = Encode(px, sDXT_FORMAT_DXT3);
  EXPECT_EQ(Hex(Block(b.begin(), b.begin() + 8)), "1032547698badcfe");

  // One-bit alpha: a pixel of alpha 0 decodes as transparent black, the others stay opaque, c0 <= c1.
  px.assign(16, 0xFF204080u);
  px[6] = 0x00FFFFFFu;
  px[7] = 0xFF000000u;  // opaque black stays opaque
  b = Encode(px, sDXT_FORMAT_DXT1, true);
  EXPECT_LE(b[0] | b[1] << 8, b[2] | b[3] << 8);
  sDxtDecode(dec.data(), b.data(), 4, 4, 1, sDXT_FORMAT_DXT1);
  EXPECT_EQ(dec[6], 0x00000000u);
  EXPECT_EQ(dec[7] >> 24, 0xFFu);
  for (int sh = 0; sh < 24; sh += 8) EXPECT_NEAR(int(dec[0] >> sh & 255), int(px[0] >> sh & 255), 8);
  // Without one-bit alpha the same block is opaque.
  b = Encode(px, sDXT_FORMAT_DXT1, false);
  EXPECT_GT(b[0] | b[1] << 8, b[2] | b[3] << 8);
}

TEST(DxtEncode, GoldenBlocks) {
  std::vector<sU32> gradient(16), twoTone(16), noisy(16);
  sU32 seed = 1;
  for (int i = 0; i < 16; i++) {
    int x = i & 3, y = i >> 2;
    gradient[size_t(i)] = 0xFF000000u | sU32(x * 60 + 20) << 16 | sU32(y * 50 + 40) << 8 | sU32(200 - x * 30);
    twoTone[size_t(i)] = (x + y) & 1 ? 0xFF10C040u : 0xFFE03020u;
    seed = seed * 1103515245u + 12345u;
    noisy[size_t(i)] = seed;
  }
  const struct {
    const std::vector<sU32>* px;
    sInt format;
    sBool oneBit;
    const char* hex;
  } cases[] = {
      {&gradient, sDXT_FORMAT_DXT1, false, "2dcc19132d2d2d2d"},
      {&twoTone, sDXT_FORMAT_DXT1, false, "84e1081644114411"},
      {&noisy, sDXT_FORMAT_DXT1, false, "e4e1f386d7a94546"},
      {&noisy, sDXT_FORMAT_DXT1, true, "f386e4e1b3a8fc33"},
      {&noisy, sDXT_FORMAT_DXT3, false, "94c29f9d0b30a2c7e4e1f386d7a94546"},
      {&noisy, sDXT_FORMAT_DXT5, false, "f90ae6078a4bfe75e4e1f386d7a94546"},
  };
  for (const auto& c : cases) EXPECT_EQ(Hex(Encode(*c.px, c.format, c.oneBit)), c.hex);
}

TEST(DxtEncode, GradientsSurviveTheRoundTrip) {
  // 8 x 8 with two levels: smooth content comes back within the precision of RGB565 and the thirds.
  std::vector<sU32> src(64 + 16);
  for (int y = 0; y < 8; y++)
    for (int x = 0; x < 8; x++) src[size_t(y * 8 + x)] = 0xFF000000u | sU32(x * 32) << 16 | sU32(x * 16 + y) << 8 | 0x80u;
  for (int i = 0; i < 16; i++) src[size_t(64 + i)] = 0xFF406080u;
  Block blocks(4 * 8 + 8);
  lark_test::LogCapture log;
  sDxtCompress(blocks.data(), src.data(), 8, 8, 2, sDXT_FORMAT_DXT1, true);
  EXPECT_EQ(log.Text(), "compress init 0 1 compress exit ");
  std::vector<sU32> dec(src.size());
  sDxtDecode(dec.data(), blocks.data(), 8, 8, 2, sDXT_FORMAT_DXT1);
  for (size_t i = 0; i < src.size(); i++)
    for (int s = 0; s < 32; s += 8) EXPECT_NEAR(int(dec[i] >> s & 255), int(src[i] >> s & 255), 14) << i;
}

TEST(DxtDeathTest, LevelsMustBeMultiplesOfFour) {
  std::vector<sU32> src(64 + 16 + 4);
  Block blocks(64);
  EXPECT_EXIT(sDxtCompress(blocks.data(), src.data(), 8, 8, 3, sDXT_FORMAT_DXT1, false), testing::ExitedWithCode(1),
              "Assertion");
  EXPECT_EXIT(sDxtDecode(src.data(), blocks.data(), 6, 8, 1, sDXT_FORMAT_DXT1), testing::ExitedWithCode(1),
              "Assertion");
  EXPECT_EXIT(sDxtBlockBytes(5), testing::ExitedWithCode(1), "Assertion");
}

}  // namespace
