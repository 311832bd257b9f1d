// The data set's fonts and sprite sheets: the cells of the Polish letters, the font files as the game loads
// them, the sprite-sheet writer, and what larkdata obj dump says of both.
#include <gtest/gtest.h>

#include <string>

#include "base/_bitmap.hpp"
#include "base/_unifont.hpp"
#include "base/render/material.hpp"
#include "base/render/texture.hpp"
#include "tests/support/broker_scope.hpp"
#include "tests/support/record_image.hpp"
#include "tools/gen_fonts.hpp"
#include "tools/objdump.hpp"
#include "tools/objfile.hpp"

namespace {

// Loading rebuilds objects by class id through the broker, so the fixture registers the two root
// classes under test along with the material, texture and bitmap classes they refer to before a
// test body loads a file.
struct GenFonts : ::testing::Test {
  lark_test::BrokerScope scope;
  void SetUp() override {
    for (sObject* p : {static_cast<sObject*>(new sBitmapFont), static_cast<sObject*>(new sSpriteHandler),
                       static_cast<sObject*>(new GSMultiMtrl), static_cast<sObject*>(new sTexture),
                       static_cast<sObject*>(new sBitmap)})
      scope.AddClass(p);
  }
};

TEST_F(GenFonts, CellsHoldCodePage1250WithThePolishLettersMoved) {
  // Each row pairs a font cell with the code point it must hold, 0 meaning none. Code page 1250
  // keeps U+0104 at 0xA5, U+0179 at 0x8F and U+017B at 0xAF; here those letters sit in cells 1, 8
  // and 9, so their usual cells must come back as 0.
  struct Case {
    int cell;
    unsigned cp;
  } cases[] = {{'A', 'A'},   {1, 0x0104},   {7, 0x015A},    {8, 0x0179},    {9, 0x017B}, {24, 0x017C},
               {25, 0x017A}, {20, 0x0142},  {0xE4, 0x00E4}, {0xDF, 0x00DF}, {0xAF, 0},   {0x8F, 0},
               {0xA5, 0},    {0, 0},        {10, 0},        {0x81, 0},      {0x80, 0x20AC}};
  for (const Case& c : cases) EXPECT_EQ(larkdata::CellCodePoint(c.cell), c.cp) << c.cell;
}

TEST_F(GenFonts, FontFileLoadsAndDrawsEveryLetterOfTheGame) {
  lark_test::Bytes file = larkdata::MakeBitmapFont({"DejaVuSans.ttf", 16});
  EXPECT_EQ(larkdata::MakeBitmapFont({"DejaVuSans.ttf", 16}), file);  // deterministic
  sObject* root = lark_test::LoadImage(file);
  ASSERT_NE(root, nullptr);
  ASSERT_EQ(root->GetClassId(), sCID_UFNT);
  sBitmapFont* f = static_cast<sBitmapFont*>(root);
  EXPECT_EQ(f->Blend, 3);
  EXPECT_EQ(f->MetricUnit, 8);
  EXPECT_GE(f->LineHeight, 16);
  EXPECT_LE(f->LineHeight, 22);
  ASSERT_NE(f->Texture, nullptr);
  EXPECT_EQ(f->Texture->Width, sInt(f->TexWidth));
  ASSERT_NE(f->Texture->Bitmap, nullptr);
  // Every printable character and every moved Polish letter is there, each cell inside the texture.
  for (int c = 0; c < 256; c++) {
    // The loop runs over text bytes, while Chars and CellCodePoint are indexed by cell, so each
    // byte goes through MapChar first.
    const sBitmapChar& e = f->Chars[sBitmapFont::MapChar(sU8(c))];
    // Bytes 32 to 126 are wanted whatever CellCodePoint says, so a printable character dropped
    // from the map still fails below.
    bool wanted = (c >= 32 && c < 127) || larkdata::CellCodePoint(sBitmapFont::MapChar(sU8(c))) != 0;
    if (!wanted) continue;
    EXPECT_GT(e.Advance, 0) << c;
    EXPECT_LE(e.TexX + e.Width + 2, sInt(f->TexWidth)) << c;
    // Cells share the line height, and two texels must remain past it: with a LineHeight of 16,
    // TexY may reach TexHeight - 18 at most.
    EXPECT_LE(e.TexY + f->LineHeight + 2, sInt(f->TexHeight)) << c;
  }
  EXPECT_EQ(f->GetTextWidth("iiii", -1) < f->GetTextWidth("WWWW", -1), true);

  std::string dump;
  // The dump reads the file's bytes rather than the loaded font, which checks the stored fields
  // apart from the game's loader.
  EXPECT_TRUE(ObjDumpImage(file.data(), file.size(), dump));
  EXPECT_NE(dump.find("bitmap font: scale 1 x 1, blend 3, colour ffffffff, texture #1"), std::string::npos) << dump;
  f->Release();
}

TEST_F(GenFonts, SpriteSheetHoldsOneMaterialPerPicture) {
  std::vector<larkdata::SpritePicture> pictures(2);
  for (int k = 0; k < 2; k++) {
    // The shift makes the pictures 16 and 32 wide, so the width checked on the second material
    // also proves the order was kept.
    pictures[size_t(k)].bitmap = new sBitmap;
    pictures[size_t(k)].bitmap->Create(sBF_ARGB8888, 16 << k, 8, 1);
  }
  pictures[1].mode = 2;
  lark_test::Bytes file = larkdata::WriteSpriteSheet(pictures, 100);
  // The sheet is already plain bytes here, so the source bitmaps can go before it is loaded.
  for (auto& p : pictures) p.bitmap->Release();
  sObject* root = lark_test::LoadImage(file);
  ASSERT_NE(root, nullptr);
  ASSERT_EQ(root->GetClassId(), sCID_SPRH);
  sSpriteHandler* h = static_cast<sSpriteHandler*>(root);
  EXPECT_EQ(h->MatCount, 2);
  EXPECT_EQ(h->MaxSNr, 100);
  ASSERT_NE(h->Mat[1], nullptr);
  EXPECT_EQ(h->Mat[1]->Mode, 2u);
  EXPECT_EQ(h->Mat[1]->Flags, 0x39u);
  EXPECT_EQ(h->Mat[1]->Tex[0]->Width, 32);  // sprites of the texture's size read it
  EXPECT_EQ(h->Mat[0]->Tex[0]->Height, 8);
  std::string dump;
  EXPECT_TRUE(ObjDumpImage(file.data(), file.size(), dump));
  // The text stops after the second #, leaving that material's object number open.
  EXPECT_NE(dump.find("sprite handler: 2 materials of 2, 100 sprites per frame; materials #1 #"), std::string::npos)
      << dump;
  h->Release();
}

}  // namespace
