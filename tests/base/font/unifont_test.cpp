// 16-bit fonts: the record, glyph look-up with its default, the placement of glyphs (snapping, spacing, the
// raise of characters above 0x1FFF) and the text width.
#include <gtest/gtest.h>

#include "base/_bitmap.hpp"
#include "base/render/immediate.hpp"
#include "tests/base/font/font_fixture.hpp"
#include "tests/support/record_image.hpp"

namespace {

using lark_test::FloatBits;
using lark_test::Words;

struct UniFontTest : FontFixture {
  sUniFont* font = nullptr;
  void SetUp() override {
    FontFixture::SetUp();
    font = new sUniFont;
    const sUniGlyph glyphs[] = {{0, 0, 4, 6, 0, 40, 'A', 0}, {16, 0, 0, 5, 0, 24, 'B', 0},
                                {32, 0, 0, 7, 0, 36, 0x4E00, 0}, {48, 0, 0, 3, 0, 20, '?', 0}};
    font->SetGlyphs(glyphs, 4);
    font->LineHeight = 24;
    font->MetricUnit = 4;
    font->TexWidth = font->TexHeight = 64;
    font->SetGlyphs(glyphs, 4);  // reciprocals
    sBitmap* bm = new sBitmap;
    bm->Create(sBF_ARGB8888, 64, 64, 1);
    font->SetBitmap(bm);
    bm->Release();
    font->BeginFrame();
  }
  void TearDown() override {
    SafeRelease(font);
    FontFixture::TearDown();
  }
  // The quads added to geometry A so far: 4 vertices of x, y, z, colour, u, v each.
  std::vector<sF32> Quads() {
    std::vector<sF32> out;
    for (sU8* p = font->GeoA->RecHead; p;) {
      const sRecordHeader* h = reinterpret_cast<const sRecordHeader*>(p);
      const sF32* f = reinterpret_cast<const sF32*>(p + sizeof(sRecordHeader));
      out.insert(out.end(), f, f + 24 * h->Count);
      p = h->Next ? sImm.Buffer + h->Next : nullptr;
    }
    return out;
  }
};

TEST_F(UniFontTest, RecordReadAndWrittenBackByteForByte) {
  scope.AddClass(new sUniFont);
  scope.AddClass(new sBitmap);
  lark_test::Bytes rec = Words({2, 2});
  for (int h : {1, 2, 3, 4, 0x7777, 5, int('A'), 0x8888, 9, 10, 0xFFFF, 12, 0, 14, int('?'), 0}) lark_test::PutHalf(rec, sU16(h));
  lark_test::Append(rec, Words({1, 24, 4, 64, 32, 1, 6, 7, 8, 9, FloatBits(2.0f), 0, FloatBits(-0.5f), 0,
                                FloatBits(3.0f), FloatBits(1.5f), 0, 0, 0, 0}));
  sBitmap* bm = new sBitmap;
  bm->Create(sBF_ARGB8888, 4, 4, 1);
  lark_test::Bytes bmap = lark_test::RecordOf(bm, [] {});
  bm->Release();
  const lark_test::Bytes file = lark_test::ObjectFile({{sCID_WFNT, rec}, {sCID_BMAP, bmap}});
  sObject* root = lark_test::LoadImage(file);
  ASSERT_NE(root, nullptr);
  sUniFont* f = static_cast<sUniFont*>(root);
  EXPECT_EQ(f->GlyphCount, 2);
  EXPECT_EQ(f->Glyphs[1].XOffset, -1);
  EXPECT_EQ(f->Default, &f->Glyphs[1]);
  EXPECT_EQ(f->FindGlyph('A'), &f->Glyphs[0]);
  EXPECT_EQ(f->FindGlyph('Z'), &f->Glyphs[1]);
  EXPECT_EQ(f->Layer, 7);
  EXPECT_EQ(f->T[4], 3.0f);
  EXPECT_EQ(f->RcpUnit, 0.25f);
  EXPECT_EQ(lark_test::SaveImage(f), file);
  f->Release();
  lark_test::Bytes v1 = rec;
  v1[0] = 1;
  sObject* o = lark_test::LoadImage(lark_test::ObjectFile({{sCID_WFNT, v1}, {sCID_BMAP, bmap}}));
  EXPECT_EQ(o, nullptr);
  SafeRelease(o);
}

TEST_F(UniFontTest, DefaultGlyphIsTheQuestionMarkOrTheLast) {
  EXPECT_EQ(font->FindGlyph('x')->Code, '?');
  const sUniGlyph two[] = {{0, 0, 0, 1, 0, 4, 'A', 0}, {0, 0, 0, 1, 0, 4, 'B', 0}};
  font->SetGlyphs(two, 2);
  EXPECT_EQ(font->FindGlyph('x')->Code, 'B');
}

TEST_F(UniFontTest, GlyphPlacement) {
  font->SetScreenScale(1.0f, 1.0f, true);
  font->DrawText(10.4f, 5.0f, 0xFF00FF00, u"AB", -1, 0.0f, 1.0f, 1.0f, 0, nullptr, nullptr);
  font->DrawText(10.5f, 5.0f, 0xFF00FF00, u"A\x4E00", -1, 0.0f, 1.0f, 1.0f, 0, nullptr, nullptr);
  std::vector<sF32> q = Quads();
  ASSERT_EQ(q.size(), 4u * 24u);
  // Snapped start 10: left = (40 + 4) / 4 = 11, mapped minus half a pixel; right = left + (6 + 2).
  EXPECT_FLOAT_EQ(q[0], 10.5f);
  EXPECT_FLOAT_EQ(q[6], 18.5f);
  EXPECT_FLOAT_EQ(q[1], 4.5f);
  EXPECT_FLOAT_EQ(q[13], 4.5f + 26.0f);  // bottom: y + line height + 2
  EXPECT_FLOAT_EQ(q[4], -1.0f / 64);     // one texel of border
  EXPECT_EQ(FloatBits(q[3]), 0xFF00FF00u);
  // 'B': the cursor grew by 40 (a multiple of 4): (40 + 40) / 4 = 20.
  EXPECT_FLOAT_EQ(q[24], 19.5f);
  // x 10.5 snaps to 11; U+4E00 stands 24 / 12 = 2 pixels higher than 'A'.
  EXPECT_FLOAT_EQ(q[48], 11.5f);
  EXPECT_FLOAT_EQ(q[72 + 1], q[48 + 1] - 2.0f);
}

TEST_F(UniFontTest, SpacingAndTextWidth) {
  // Extra spacing 6 over three characters: 3 units more per gap; one character ignores it.
  font->DrawText(0, 0, 0xFFFFFFFF, u"BBB", -1, 6.0f, 1.0f, 1.0f, 0, nullptr, nullptr);
  font->DrawText(0, 0, 0xFFFFFFFF, u"B", -1, 6.0f, 1.0f, 1.0f, 0, nullptr, nullptr);
  std::vector<sF32> q = Quads();
  EXPECT_FLOAT_EQ(q[24] - q[0], 6.0f + 3.0f);
  EXPECT_FLOAT_EQ(q[48] - q[24], 6.0f + 3.0f);
  EXPECT_FLOAT_EQ(q[72], q[0]);
  // mode 1: the sum of advances (24 + 24) / 4 plus the spacing per character; mode 0: to the last glyph's edge.
  EXPECT_FLOAT_EQ(font->GetTextWidth(u"BB", -1, 0.0f, 1.0f, 1), 12.0f);
  EXPECT_FLOAT_EQ(font->GetTextWidth(u"BB", -1, 2.0f, 1.0f, 1), 12.0f + 4.0f);
  EXPECT_FLOAT_EQ(font->GetTextWidth(u"BA", -1, 0.0f, 1.0f, 0), (24.0f + 4.0f) / 4 + 8.0f);
  EXPECT_FLOAT_EQ(font->GetTextWidth(u"BA", 0, 0.0f, 1.0f, 0), 0.0f);
  font->Flush();
  ASSERT_EQ(sDL.Count, 1);
  EXPECT_EQ(sDL.Records[0].Geometry, font->GeoA);
  EXPECT_EQ(sDL.Records[0].Material, font->MatA);
  EXPECT_EXIT(font->Copy(font), testing::ExitedWithCode(1), "sUniFont::Copy\\(\\) not implemented");
}

}  // namespace
