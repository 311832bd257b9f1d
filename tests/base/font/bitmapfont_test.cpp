// Bitmap fonts and the text batch: the record, the remap of the Polish letters, both layouts with their
// rounding, the text width, the missing-character path and the batch's limits.
#include <gtest/gtest.h>

#include "base/render/material.hpp"
#include "tests/base/font/font_fixture.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/record_image.hpp"

namespace {

using lark_test::FloatBits;
using lark_test::Words;

struct BitmapFontTest : FontFixture {};

TEST_F(BitmapFontTest, RecordReadAndWrittenBackByteForByte) {
  scope.AddClass(new sBitmapFont);
  scope.AddClass(new GSMultiMtrl);
  scope.AddClass(new sTexture);
  // The material as a font leaves it (blend flags 3, layer 0), its texture at save index 1.
  sBitmapFont* model = MakeFont(8, 3);
  lark_test::Bytes emat = lark_test::RecordOf(model->Mat, [&] { model->Texture->SaveIndex = 1; });
  model->Texture->SaveIndex = -1;
  model->Release();

  lark_test::Bytes ufnt = UfntRecord(1, 2);
  ASSERT_EQ(ufnt.size(), 3120u);
  const lark_test::Bytes file = lark_test::ObjectFile({{sCID_UFNT, ufnt},
                                            {sMakeId("ETEX"), Words({2, 256, 128, 5, 1, 0, 0xFFFFFFFFu, 0, 0})},
                                            {sCID_EMAT, emat}});
  sObject* root = lark_test::LoadImage(file);
  ASSERT_NE(root, nullptr);
  sBitmapFont* f = static_cast<sBitmapFont*>(root);
  EXPECT_EQ(f->ScaleX, 2.0f);
  EXPECT_EQ(f->ScaleY, 3.0f);
  EXPECT_EQ(f->Blend, 3);
  EXPECT_EQ(f->Colour, 0xFF00FF00u);
  EXPECT_EQ(f->TexWidth, 256.0f);
  EXPECT_EQ(f->LineHeight, 10);
  EXPECT_EQ(f->MetricUnit, 8);
  EXPECT_EQ(f->Chars['A'].Advance, 60);
  EXPECT_EQ(f->Chars[200].XOffset, sS16(200 % 7 - 3));
  EXPECT_EQ(f->Chars[200].Unused, 0x5A5A);
  ASSERT_NE(f->Mat, nullptr);
  EXPECT_EQ(f->Mat->Tex[0], f->Texture);
  EXPECT_EQ(f->Mat->TexWord[0], 260u);
  EXPECT_EQ(lark_test::SaveImage(f), file);
  f->Release();

  // Another version is refused; a metric unit of 0 is read as 1.
  lark_test::Bytes v3 = ufnt;
  v3[0] = 3;
  sObject* o = lark_test::LoadImage(lark_test::ObjectFile({{sCID_UFNT, v3},
                                                           {sMakeId("ETEX"), Words({2, 256, 128, 5, 1, 0, 0xFFFFFFFFu, 0, 0})},
                                                           {sCID_EMAT, emat}}));
  EXPECT_EQ(o, nullptr);
  SafeRelease(o);
  lark_test::Bytes unit0 = ufnt;
  unit0[40] = 0;
  o = lark_test::LoadImage(lark_test::ObjectFile(
      {{sCID_UFNT, unit0}, {sMakeId("ETEX"), Words({2, 256, 128, 5, 1, 0, 0xFFFFFFFFu, 0, 0})}, {sCID_EMAT, emat}}));
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(static_cast<sBitmapFont*>(o)->MetricUnit, 1);
  o->Release();
}

TEST_F(BitmapFontTest, PolishLettersMoveToSpareCells) {
  const int pairs[18][2] = {{165, 1},  {198, 2},  {202, 3},  {163, 4},  {209, 5},  {211, 6},
                            {140, 7},  {175, 8},  {143, 9},  {185, 17}, {230, 18}, {234, 19},
                            {179, 20}, {241, 21}, {243, 22}, {156, 23}, {191, 24}, {159, 25}};
  int moved = 0;
  for (int c = 0; c < 256; c++) {
    int want = c;
    for (const auto& p : pairs)
      if (p[0] == c) want = p[1];
    EXPECT_EQ(sBitmapFont::MapChar(sU8(c)), want) << c;
    moved += want != c;
  }
  EXPECT_EQ(moved, 18);
}

// Where the glyphs of "AB" land (left edge of each quad) for each layout.
TEST_F(BitmapFontTest, LayoutOfBothKinds) {
  struct Case {
    const char* what;
    sInt unit, blend;
    sF32 scale, x, y;
    sInt screen[2];
    sF32 left[2], top, right0;
  } cases[] = {
      // pixel layout: R(((5 + 4) & ~7) / 8) = 1 unit right of x0; the cursor then stands at 64 (8 units)
      {"unit 8", 8, 0, 1.0f, 10, 20, {800, 600}, {11, 18}, 20, 18},
      // ties round to even: 8 / 8 * 2.5 = 2.5 gives 2; 64 / 8 * 2.5 = 20 ('B' has no offset)
      {"scale 2.5", 8, 0, 2.5f, 0, 3.4f, {800, 600}, {2, 20}, 3, 2 + 7 * 2.5f},
      // unit 1: no alignment, offsets and advances in texels
      {"unit 1", 1, 0, 1.0f, 0, 0, {800, 600}, {5, 60}, 0, 12},
      // a 1024 x 768 mapping: origin (400, 300) lands on (512, 384); R(1.28) = 1, R(10.24) = 10
      {"1024x768", 8, 0, 1.0f, 400, 300, {1024, 768}, {512 + 1, 512 + 10}, 384, 513 + 7 * 1.28f},
      // filtered: unrounded, and one texel larger on every side
      {"filtered", 8, 3, 1.0f, 10, 20, {800, 600}, {10.625f - 1, 17.5f - 1}, 19, 10.625f + 7 + 1},
  };
  for (const Case& c : cases) {
    sBitmapFont* f = MakeFont(c.unit, c.blend);
    f->SetScale(c.scale);
    f->DrawText(c.x, c.y, "AB", 0xFF102030, -1, 0.25f);
    f->SetScreenRect(0, 0, c.screen[0], c.screen[1]);
    std::vector<sF32> v = Lay(f);
    ASSERT_EQ(v.size(), 8u * 6u) << c.what;
    EXPECT_FLOAT_EQ(v[0], c.left[0]) << c.what;
    EXPECT_FLOAT_EQ(v[4 * 6], c.left[1]) << c.what;
    EXPECT_FLOAT_EQ(v[1], c.top) << c.what;
    EXPECT_FLOAT_EQ(v[6], c.right0) << c.what;
    EXPECT_EQ(v[2], 0.25f);
    EXPECT_EQ(FloatBits(v[3]), 0xFF102030u);
    f->Release();
  }
}

TEST_F(BitmapFontTest, CornersTextureCoordinatesAndIndices) {
  sBitmapFont* f = MakeFont(8, 0);
  f->DrawText(0, 0, "AA", 0xFFFFFFFF, -1, 0.0f);
  std::vector<sF32> v = Lay(f);
  // (x, y), (x + w, y), (x + w, y + h), (x, y + h); u and v half a texel into the cell.
  const sF32 want[4][4] = {{1, 0, 16.5f / 256, 0.5f / 128},
                           {8, 0, 23.5f / 256, 0.5f / 128},
                           {8, 10, 23.5f / 256, 10.5f / 128},
                           {1, 10, 16.5f / 256, 10.5f / 128}};
  for (int k = 0; k < 4; k++) {
    EXPECT_FLOAT_EQ(v[size_t(k) * 6], want[k][0]) << k;
    EXPECT_FLOAT_EQ(v[size_t(k) * 6 + 1], want[k][1]) << k;
    EXPECT_FLOAT_EQ(v[size_t(k) * 6 + 4], want[k][2]) << k;
    EXPECT_FLOAT_EQ(v[size_t(k) * 6 + 5], want[k][3]) << k;
  }
  EXPECT_EQ(IndicesOf(*f->Geo), (std::vector<sU16>{0, 3, 2, 0, 2, 1, 4, 7, 6, 4, 6, 5}));
  f->Release();

  // Filtered: u and v from half a texel before the cell to one and a half after it.
  f = MakeFont(8, 3);
  f->DrawText(0, 0, "A", 0xFFFFFFFF, -1, 0.0f);
  v = Lay(f);
  EXPECT_FLOAT_EQ(v[4], 15.5f / 256);
  EXPECT_FLOAT_EQ(v[2 * 6 + 4], 24.5f / 256);
  EXPECT_FLOAT_EQ(v[2 * 6 + 5], 11.5f / 128);
  f->Release();
}

TEST_F(BitmapFontTest, TextWidth) {
  struct Case {
    const char* text;
    sInt count, unit, blend;
    sF32 scale, width;
  } cases[] = {
      {"AB", -1, 8, 0, 1.0f, 16.0f},  // (61 + 4) & ~7 = 64 and (62 + 4) & ~7 = 64: 8 + 8
      {"AB", -1, 8, 2, 1.0f, 15.0f},  // 61 / 8 + 62 / 8 = 15.375
      {"AB", 1, 8, 2, 1.0f, 8.0f},    // the first character only: 7.625
      {"AB", -1, 8, 2, 2.0f, 31.0f},  // 30.75
      {"AB", -1, 16, 0, 1.0f, 8.0f},  // multiples of 8 whatever the unit: 64 / 16 + 64 / 16
      {"AxB", -1, 8, 2, 1.0f, 15.0f}, // a missing character adds nothing
      {"", -1, 8, 0, 1.0f, 0.0f},
  };
  for (const Case& c : cases) {
    sBitmapFont* f = MakeFont(c.unit, c.blend);
    f->Chars['A'].Advance = 61;
    f->Chars['B'].Advance = 62;
    f->SetScale(c.scale);
    EXPECT_EQ(f->GetTextWidth(c.text, c.count), c.width) << c.text << " " << c.count << " " << c.blend;
    f->Release();
  }
  // Ties: 12.5 gives 12, 13.5 gives 14.
  sBitmapFont* f = MakeFont(8, 2);
  f->Chars['A'].Advance = 100;
  EXPECT_EQ(f->GetTextWidth("A", -1), 12.0f);
  f->Chars['A'].Advance = 108;
  EXPECT_EQ(f->GetTextWidth("A", -1), 14.0f);
  f->Release();
}

TEST_F(BitmapFontTest, CountsMissingCharactersAndPolishCells) {
  sBitmapFont* f = MakeFont();
  f->DrawText(0, 0, "AB", 0, 0, 0.0f);
  f->DrawText(0, 0, "", 0, -1, 0.0f);
  EXPECT_EQ(batch->RecordsUsed, 0);
  EXPECT_EQ(batch->TextUsed, 0);
  f->DrawText(0, 0, "ABABABABABAB", 0, -1, 0.0f);
  f->DrawText(0, 0, "ABABABABABAB", 0, 500, 0.0f);
  f->DrawText(0, 0, "ABABABABABAB", 0, 3, 0.0f);
  ASSERT_EQ(batch->RecordsUsed, 3);
  EXPECT_EQ(batch->Records[0][0].Length, 12);
  EXPECT_EQ(batch->Records[0][1].Length, 12);
  EXPECT_EQ(batch->Records[0][2].Length, 3);
  EXPECT_EQ(f->First[0], &batch->Records[0][0]);
  EXPECT_EQ(batch->Records[0][1].Next, &batch->Records[0][2]);
  f->Release();

  // lark_test::Bytes 0xAF and 0xBF use the cells 8 and 24; 'C' is missing: one line per occurrence, '?' drawn.
  f = MakeFont();
  lark_test::LogCapture log;
  f->DrawText(0, 0, "\xAF\xBF" "CC", 0, -1, 0.0f);
  std::vector<sF32> v = Lay(f);
  ASSERT_EQ(v.size(), 16u * 6u);
  EXPECT_FLOAT_EQ(v[4], 64.5f / 256);
  EXPECT_FLOAT_EQ(v[4 * 6 + 4], 80.5f / 256);
  EXPECT_FLOAT_EQ(v[8 * 6 + 4], 48.5f / 256);  // '?'
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{"Invalid char: C (00000043)\n", "Invalid char: C (00000043)\n"}));
  f->Chars['?'].Advance = 0;
  f->DrawText(0, 0, "C", 0, -1, 0.0f);
  sInt first = sDL.Count;
  f->Flush(false);
  EXPECT_EXIT(sDL.Records[first].Callback(&sDL.Records[first]), testing::ExitedWithCode(1), "Assertion");
  f->Release();
}

TEST_F(BitmapFontTest, ShadowCentredBoxAndScreenPlacement) {
  sBitmapFont* f = MakeFont(8, 2);  // 'A' advance 60: width R(7.5) = 8
  f->DrawTextShadow(10, 20, "A", 1, -1, 0.5f);
  f->DrawTextCentered(100, 20, "AA", 2, 1, 0.5f);  // centred on the whole string: 15 wide
  f->DrawTextBox(50, 60, "A", 1, 1, 3, 4, -1, 0.5f);
  ASSERT_EQ(batch->RecordsUsed, 12);
  const sTextRecord* r = batch->Records[0];
  EXPECT_EQ(r[0].x, 12.0f);
  EXPECT_EQ(r[0].y, 22.0f);
  EXPECT_EQ(r[1].x, 92.5f);
  EXPECT_EQ(r[1].Length, 1);
  for (int k = 0; k < 9; k++) {
    EXPECT_EQ(r[2 + k].x, 49.0f + sF32(k % 3)) << k;
    EXPECT_EQ(r[2 + k].y, 59.0f + sF32(k / 3)) << k;
    EXPECT_EQ(r[2 + k].Colour, 4u);
    EXPECT_FLOAT_EQ(r[2 + k].z, 0.6f);
  }
  EXPECT_EQ(r[11].x, 50.0f);
  EXPECT_EQ(r[11].Colour, 3u);
  EXPECT_EQ(r[11].z, 0.5f);

  f->SetScreenRect(0, 0, 1600, 1200);
  f->DrawTextScreen(200, 100, "A", 0, -1, 0.0f);
  EXPECT_EQ(f->ScaleX, 0.5f);
  EXPECT_EQ(r[12].x, 100.0f);
  EXPECT_EQ(r[12].y, 50.0f);
  EXPECT_EQ(r[12].ScaleY, 0.5f);
  f->Release();
}

TEST_F(BitmapFontTest, FlushQueuesOneRecordPerFontAndTheBatchHasLimits) {
  sBitmapFont* f = MakeFont();
  f->Flush(true);
  EXPECT_EQ(sDL.Count, 0);
  f->DrawText(0, 0, "A", 0, -1, 0.0f);
  f->DrawText(0, 0, "B", 0, -1, 0.0f);
  f->Flush(true);
  ASSERT_EQ(sDL.Count, 1);
  EXPECT_EQ(sDL.Records[0].Kind, sDR_CALLBACK);
  EXPECT_EQ(sDL.Records[0].Material, f->Mat);
  EXPECT_EQ(sDL.Records[0].MatrixMode, 2);
  EXPECT_EQ(f->Half, 0);  // two flushes
  EXPECT_EQ(f->First[0], nullptr);
  batch->Swap();
  EXPECT_EQ(batch->Half, 1);
  EXPECT_EQ(batch->RecordsUsed, 0);

  batch->Alloc(8, 2);
  f->DrawText(0, 0, "ABABABA", 0, -1, 0.0f);  // 7 bytes of 8
  EXPECT_EXIT(f->DrawText(0, 0, "A", 0, -1, 0.0f), testing::ExitedWithCode(1), "Assertion");
  f->DrawText(0, 0, "", 0, -1, 0.0f);
  batch->Swap();
  f->DrawText(0, 0, "A", 0, -1, 0.0f);
  f->DrawText(0, 0, "A", 0, -1, 0.0f);
  EXPECT_EXIT(f->DrawText(0, 0, "A", 0, -1, 0.0f), testing::ExitedWithCode(1), "Assertion");
  EXPECT_EXIT(f->DrawText(0, 0, nullptr, 0, -1, 0.0f), testing::ExitedWithCode(1), "Assertion");
  f->Release();
}

}  // namespace
