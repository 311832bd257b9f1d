// The virtual screen painter: its record (both versions), the screen transform and its fonts, font
// selection and the entry list.
#include <gtest/gtest.h>

#include "base/_bitmap.hpp"
#include "base/_start.hpp"
#include "base/_unifont.hpp"
#include "tests/support/broker_scope.hpp"
#include "tests/support/record_image.hpp"

namespace {

using lark_test::Bytes;
using lark_test::FloatBits;
using lark_test::Words;

// The tests load painters from object files built word by word, save them again and compare the
// bytes, then check coordinate mapping and font selection on a painter made directly. The fixture
// registers the two classes that the loader has to create and sets a device size of 1024 by 768,
// on which the expected pixel positions depend. The size is global and is cleared after each test.
struct PainterTest : ::testing::Test {
  lark_test::BrokerScope scope;
  void SetUp() override {
    sShellVars.DevWidth = 1024, sShellVars.DevHeight = 768;
    scope.AddClass(new sUniPainter);
    scope.AddClass(new sBitmap);
  }
  void TearDown() override { sShellVars.DevWidth = sShellVars.DevHeight = 0; }
};

TEST_F(PainterTest, RecordOfBothVersions) {
  sBitmap* bm = new sBitmap;
  bm->Create(sBF_ARGB8888, 4, 4, 1);
  Bytes bmap = lark_test::RecordOf(bm, [] {});
  bm->Release();
  // Two entries (one with a bitmap as object A, one with none), the end marker and the six kept words.
  const Bytes v2 = Words({2, 2, 1, 0xFFFFFFFFu, 13, FloatBits(0.5f), 7, 0xFFFFFFFFu, 0xFFFFFFFFu, 13, 0, 8, 0,
                          11, 12, 13, 14, 15, 16});
  // An entry takes five words: the objects A and B, the id, the float and one more word. Object
  // references are indices into this file, so 1 means the bitmap after the painter and 0xFFFFFFFF
  // means none.
  const Bytes file = lark_test::ObjectFile({{sCID_UPNT, v2}, {sCID_BMAP, bmap}});
  sObject* root = lark_test::LoadImage(file);
  ASSERT_NE(root, nullptr);
  sUniPainter* p = static_cast<sUniPainter*>(root);
  EXPECT_EQ(p->Ready, 1);
  sPainterEntry* e = p->FindEntry(13);
  ASSERT_NE(e, nullptr);
  EXPECT_NE(e->A, nullptr);  // the earlier of the two entries of id 13
  EXPECT_EQ(e->Float, 0.5f);
  EXPECT_EQ(e->Next->A, nullptr);
  EXPECT_EQ(e->Next->B, nullptr);
  EXPECT_EQ(p->FindEntry(14), nullptr);
  // Equal bytes show that entry order, references and the six trailing words survive loading and
  // saving.
  EXPECT_EQ(lark_test::SaveImage(p), file);
  p->Release();

  // Version 1: the screen state and its further blocks are read; written again as version 2.
  Bytes v1 = Words({1, 0, 0, FloatBits(640), FloatBits(480), 0, 0, FloatBits(800), FloatBits(600)});
  for (int i = 0; i < 6; i++) lark_test::PutWord(v1, FloatBits(sF32(i)));
  lark_test::Append(v1, Words({300, 1, 2, 0xFFFFFFFFu}));
  // These 168 filler bytes have to be stepped over exactly, or the words after them would be read
  // from the wrong place. Of those eleven words, only the first six, 21 to 26, are kept.
  v1.resize(v1.size() + 128 + 8 + 32, 0x55);
  lark_test::Append(v1, Words({21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31}));
  root = lark_test::LoadImage(lark_test::ObjectFile({{sCID_UPNT, v1}}));
  ASSERT_NE(root, nullptr);
  p = static_cast<sUniPainter*>(root);
  EXPECT_EQ(p->ScreenWidth, 640.0f);
  EXPECT_EQ(p->Layer, 300);
  EXPECT_EQ(p->T[5], 5.0f);
  // The screen size, transform and layer are readable after loading but are not part of version 2,
  // which holds just the version, the entry count, the end marker and the six words.
  EXPECT_EQ(lark_test::SaveImage(p), lark_test::ObjectFile({{sCID_UPNT, Words({2, 0, 0, 21, 22, 23, 24, 25, 26})}}));
  p->Release();

  // In turn: an unknown version, a non-zero end marker, and a count of nine entries with no data
  // behind it. Each must make the whole load fail.
  for (const Bytes& bad : {Words({3, 0, 0}), Words({2, 0, 5, 0, 0, 0, 0, 0, 0}), Words({2, 9})}) {
    sObject* o = lark_test::LoadImage(lark_test::ObjectFile({{sCID_UPNT, bad}}));
    EXPECT_EQ(o, nullptr);
    SafeRelease(o);
  }
}

TEST_F(PainterTest, TransformFontsAndSelection) {
  sUniPainter* p = new sUniPainter;
  sF32 x, y;
  // The virtual screen is 800 by 600 by default, so the scale is 1024 / 800 = 1.28 and x becomes
  // 400 * 1.28 - 0.5 = 511.5.
  p->Map(400, 300, &x, &y);
  EXPECT_FLOAT_EQ(x, 511.5f);
  EXPECT_FLOAT_EQ(y, 383.5f);
  sUniFont* font = new sUniFont;
  // The font is added before the transform changes, so the comparison of T below shows that
  // SetTransform passes the new values on to it.
  p->AddFont(5, font, 2.0f);
  p->SetTransform(400, 300, 2, 2);
  p->Map(400, 300, &x, &y);
  EXPECT_FLOAT_EQ(x, 511.5f);
  EXPECT_FLOAT_EQ(y, 383.5f);
  // The point (400, 300) stays fixed while distances from it double: 10 * 2 * 1.28 = 25.6 pixels.
  p->Map(410, 300, &x, &y);
  EXPECT_FLOAT_EQ(x, 511.5f + 2 * 12.8f);
  for (int i = 0; i < 6; i++) EXPECT_EQ(font->T[i], p->T[i]) << i;

  EXPECT_EQ(p->CurrentId, -1);
  p->SelectFont(5);
  EXPECT_EQ(p->Current, font);
  EXPECT_EQ(p->ScaleX, 2.0f);
  // SetScale multiplies the font's own scale of 2: 2 * 1.5 = 3 and 2 * 0.5 = 1. Selecting the same
  // font again keeps this result instead of going back to 2.
  p->SetScale(1.5f, 0.5f);
  EXPECT_EQ(p->ScaleX, 3.0f);
  EXPECT_EQ(p->ScaleY, 1.0f);
  p->SelectFont(5);  // current already: nothing changes
  EXPECT_EQ(p->ScaleX, 3.0f);
  // An unknown id drops the selection and resets the scale to 1 rather than keeping the previous
  // font.
  p->SelectFont(6);
  EXPECT_EQ(p->Current, nullptr);
  EXPECT_EQ(p->ScaleX, 1.0f);
  EXPECT_EQ(p->CurrentId, -1);
  font->Release();
  p->Release();
  // The test gives up its own font reference as well as the painter, and a count of 0 shows that
  // neither object is left alive.
  EXPECT_EQ(scope.Live(), 0);
  EXPECT_EXIT(sUniPainter().Copy(nullptr), testing::ExitedWithCode(1), "sUniPainter::Copy\\(\\) not implemented");
}

}  // namespace
