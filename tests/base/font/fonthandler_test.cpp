// The font manager: mFont's forwarding for both kinds of font, the handler's slots, its frame bracket and
// their log lines and limits.
#include <gtest/gtest.h>

#include <fstream>

#include "base/render/material.hpp"
#include "tests/base/font/font_fixture.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/record_image.hpp"

namespace {

struct FontHandlerTest : FontFixture {
  lark_test::ScratchDir dir{"fonthandler"};
  std::string file;

  void SetUp() override {
    FontFixture::SetUp();
    scope.AddClass(new sBitmapFont);
    scope.AddClass(new GSMultiMtrl);
    scope.AddClass(new sTexture);
    sBitmapFont* f = MakeFont(8, 2);
    lark_test::Bytes image = lark_test::SaveImage(f);
    f->Release();
    file = dir.File("font.scl");
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
  }
  mFont* Load(mFontHandler* handler) {
    mFont* f = handler ? new mFont(handler) : new mFont;
    f->SetFont(("$" + file).c_str(), mFONT_BITMAP);
    return f;
  }
};

TEST_F(FontHandlerTest, BitmapKindDrawsLowBytesOfAtMost255Characters) {
  mFont* f = Load(nullptr);
  ASSERT_EQ(f->Kind, mFONT_BITMAP);
  EXPECT_EQ(f->HandlerSlot, -1);
  std::u16string text(300, u'A');
  f->DrawText(1, 2, text.c_str(), 0xFF00FF00);
  ASSERT_EQ(batch->RecordsUsed, 1);
  EXPECT_EQ(batch->Records[0][0].Length, 255);
  // The low byte: 0x00AF (Z with acute from the text loader) and 0x0141 lose nothing / their high byte.
  const sChar16 polish[] = {0x00AF, 0x0141, 0};
  f->DrawText(0, 0, polish, 0);
  EXPECT_EQ(batch->Records[0][1].Text[0], 0xAF);
  EXPECT_EQ(batch->Records[0][1].Text[1], 0x41);

  // Centred on the whole text whatever the count; the shadow 2 units down and right; the box ten times.
  batch->Swap();
  f->DrawTextCentered(100, 0, u"AAAA", 0, 3);  // 4 x 7.5 = 30 wide
  f->DrawTextShadow(10, 10, u"A", 0);
  f->DrawTextBox(50, 50, u"A", 1, 1, 0xFFFFFFFF, 0xFF000000);
  EXPECT_EQ(batch->RecordsUsed, 12);
  EXPECT_EQ(batch->Records[1][0].x, 85.0f);
  EXPECT_EQ(batch->Records[1][0].Length, 3);
  EXPECT_EQ(batch->Records[1][1].x, 12.0f);
  EXPECT_EQ(batch->Records[1][1].y, 12.0f);
  EXPECT_EQ(batch->Records[1][6].x, 50.0f);  // the middle outline copy
  EXPECT_EQ(batch->Records[1][6].Colour, 0xFF000000u);
  EXPECT_EQ(batch->Records[1][11].Colour, 0xFFFFFFFFu);

  EXPECT_EQ(f->GetTextWidth(u"AA"), 15.0f);
  EXPECT_EQ(f->GetHeight(), 10.0f);
  f->SetScaleXY(2.0f, 3.0f);
  sF32 sx = 0, sy = 0;
  f->GetScale(&sx, &sy);
  EXPECT_EQ(sx, 2.0f);
  EXPECT_EQ(f->GetHeight(), 30.0f);
  f->SetBlend(3, 0x34);
  EXPECT_EQ(f->Bitmap->Mat->Layer, 0x34);
  f->Release();
}

TEST_F(FontHandlerTest, SlotsBeginEndAndTheirLogLines) {
  lark_test::LogCapture log;
  mFontHandler* h = new mFontHandler;
  std::vector<mFont*> fonts;
  for (int i = 0; i < 12; i++) fonts.push_back(Load(h));
  EXPECT_EQ(fonts[11]->HandlerSlot, 11);
  EXPECT_TRUE(log.Contains("added font, height 10"));
  fonts[4]->Release();
  fonts[4] = Load(h);
  EXPECT_EQ(fonts[4]->HandlerSlot, 4);

  log.Clear();
  h->End();
  h->Begin();
  h->Begin();
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{"mFontHandler::End called without Begin!!!\n",
                                                   "mFontHandler::Begin called twice!!!\n"}));
  fonts[0]->DrawText(0, 0, u"AB", 0);
  fonts[7]->DrawText(0, 0, u"B", 0);
  h->End();
  ASSERT_EQ(sDL.Count, 2);  // one record per font with text, in slot order
  EXPECT_EQ(sDL.Records[0].Object, fonts[0]->Bitmap);
  EXPECT_EQ(sDL.Records[1].Object, fonts[7]->Bitmap);
  EXPECT_EQ(h->Begun, 0);

  EXPECT_EXIT(h->RemoveFont(64), testing::ExitedWithCode(1), "number not betweeen 0 - 64!");
  EXPECT_EXIT(
      {
        for (int i = 0; i < 53; i++) Load(h);
      },
      testing::ExitedWithCode(1), "maximum of 64 fonts reached!");
  // The handler releases the fonts still in its slots (the scope's end finds no font left).
  for (int i = 0; i < 6; i++) fonts[size_t(i)]->Release();
  h->Release();
}

// mFont's record is the held font's: read and written back byte for byte.
TEST_F(FontHandlerTest, RecordOfTheHeldFont) {
  sTexture* tex = new sTexture;
  GSMultiMtrl* mat = new GSMultiMtrl;
  tex->SaveIndex = scope.Broker().AddSaved(tex);
  mat->SaveIndex = scope.Broker().AddSaved(mat);
  const lark_test::Bytes rec = UfntRecord(sU32(tex->SaveIndex), sU32(mat->SaveIndex));
  mFont f;
  f.Kind = mFONT_BITMAP;
  f.Bitmap = new sBitmapFont;
  sStream in(static_cast<const void*>(rec.data()), sInt(rec.size()));
  ASSERT_TRUE(f.Read(in));
  EXPECT_EQ(in.Pos(), sInt(rec.size()));
  EXPECT_EQ(f.Bitmap->Texture, tex);
  lark_test::Bytes out(rec.size() + 64);
  sStream w(static_cast<void*>(out.data()), sInt(out.size()));
  ASSERT_TRUE(f.Write(w));
  out.resize(size_t(w.Pos()));
  EXPECT_EQ(out, rec);
  SafeRelease(f.Bitmap);
  f.Kind = mFONT_NONE;
  sStream again(static_cast<const void*>(rec.data()), sInt(rec.size()));
  EXPECT_FALSE(f.Read(again));
  tex->Release();
  mat->Release();
}

TEST_F(FontHandlerTest, MissingFileAndNoKind) {
  lark_test::LogCapture log;
  mFontHandler* h = new mFontHandler;
  mFont* f = new mFont(h);
  f->SetFont("$no/such/font.scl", mFONT_BITMAP);
  EXPECT_EQ(f->Kind, mFONT_NONE);
  EXPECT_TRUE(log.Contains("mFont::SetFont - no font in $no/such/font.scl"));
  EXPECT_EQ(h->Fonts[0], nullptr);
  f->DrawText(0, 0, u"A", 0);
  EXPECT_EQ(f->GetTextWidth(u"A"), 0.0f);
  EXPECT_EQ(f->GetHeight(), 0.0f);
  EXPECT_EQ(batch->RecordsUsed, 0);
  sStream s;
  EXPECT_FALSE(f->Write(s));
  f->Release();
  h->Release();
}

// A 16-bit font behind mFont: no shadow offset, no centring, the screen scale set by the frame's begin.
TEST_F(FontHandlerTest, UniKindForwards) {
  sUniFont* u = new sUniFont;
  const sUniGlyph glyphs[] = {{0, 0, 0, 6, 0, 8, 'A', 0}, {8, 0, 0, 6, 0, 8, '?', 0}};
  u->SetGlyphs(glyphs, 2);
  u->LineHeight = 10;
  sBitmap* bm = new sBitmap;
  bm->Create(5, 16, 16, 1);
  u->SetBitmap(bm);
  bm->Release();
  mFont f;
  f.Kind = mFONT_UNI;
  f.Uni = u;
  sShellVars.ReqWidth = 1600, sShellVars.ReqHeight = 1200;
  f.BeginFrame();
  EXPECT_EQ(u->T[0], 2.0f);
  EXPECT_EQ(u->T[4], 2.0f);
  f.SetScaleXY(1.0f, 1.5f);
  EXPECT_EQ(f.GetHeight(), 15.0f);
  EXPECT_EQ(f.GetTextWidth(u"AA"), 8.0f + 8.0f);  // mode 0: 8 + (6 + 2)
  f.DrawTextShadow(10, 20, u"A", 0xFF000000);
  f.DrawTextCentered(10, 20, u"A", 0xFF000000);
  f.Flush(true);
  ASSERT_EQ(sDL.Count, 1);
  EXPECT_EQ(sDL.Records[0].Geometry, u->GeoA);
  f.Uni = nullptr;
  f.Kind = mFONT_NONE;
  u->Release();
}

}  // namespace
