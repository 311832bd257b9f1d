// The texture puzzle's tokenizer and coordinates file: token kinds, entries with their ids, format errors,
// and the free data set's file.
#include <gtest/gtest.h>

#include <string>

#include "game/texpuzzle.hpp"
#include "tests/game/menu/menu_fixture.hpp"
#include "tools/gen_shop.hpp"

namespace {

TEST(SimpleTokenizer, TokenKinds) {
  sSimpleTokenizer t;
  EXPECT_EQ(t.Next(), sSTOK_OTHER);  // nothing open
  t.SetText(" -7 \"\" \"ab c\" \";note\" 12 -x 0");
  sInt v = 0;
  EXPECT_EQ(t.Next(), sSTOK_INT);
  EXPECT_TRUE(t.GetInt(v));
  EXPECT_EQ(v, -7);
  EXPECT_EQ(t.Next(), sSTOK_TEXT);
  EXPECT_STREQ(t.TokenText, "");
  EXPECT_FALSE(t.GetInt(v));
  EXPECT_EQ(t.Next(), sSTOK_TEXT);
  EXPECT_STREQ(t.TokenText, "ab c");
  EXPECT_EQ(t.Next(), sSTOK_COMMENT);
  EXPECT_EQ(t.Next(), sSTOK_INT);
  EXPECT_EQ(t.TokenValue, 12);
  EXPECT_EQ(t.Next(), sSTOK_INT);  // a minus sign without digits is 0 ...
  EXPECT_EQ(t.TokenValue, 0);
  EXPECT_EQ(t.Next(), sSTOK_OTHER);  // ... and the letter stays
  EXPECT_EQ(t.Next(), sSTOK_OTHER);
  t.Cursor++;
  EXPECT_EQ(t.Next(), sSTOK_INT);
  EXPECT_EQ(t.Next(), sSTOK_END);
  EXPECT_EQ(t.Next(), sSTOK_END);
}

TEST(SimpleTokenizerDeathTest, LineBreakInAText) {
  sSimpleTokenizer t;
  t.SetText("\"ab\ncd\"");
  EXPECT_DEATH(t.Next(), "Missing \" !!!");
}

TEST(TexPuzzle, CoordinatesSetTheirSlots) {
  sTexPuzzle p;
  p.ReadCoordinates(
      "\";header\" 1 \"a\" 1 2 3 4 \";x\" 2 \"b\" 5 6 7 8 \"extra\" 9 \";y\" 13 \"c\" 9 9 9 9 \";ignored\" "
      "11 \"n\" 10 20 30 40 \";z\" 11 \"n\" 11 21 31 41 \";later wins\"",
      "c.txt");
  const sPuzzleRect& s0 = p.SlotRects[0][0];
  EXPECT_EQ(s0.SrcX, 0);
  EXPECT_EQ(s0.DstX, 1);
  EXPECT_EQ(s0.Height, 4);
  EXPECT_EQ(p.SlotRects[0][1].DstX, 5);
  EXPECT_EQ(p.SlotRects[10][0].DstX, 11);
  EXPECT_EQ(p.SlotRects[10][0].Height, 41);
  EXPECT_EQ(p.SlotRects[9][0].Width, 0);  // id 12 not given
  for (const auto& k : p.LastKeys) EXPECT_EQ(k.Item, -1);
}

TEST(TexPuzzleDeathTest, BadCoordinatesEndWithAMessage) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"\";h\" 1 \"a\" 1 2 3 \";x\"", "c.txt: entry 1: four integers must follow the name"},
      {"\";h\" \"a\" 1 2 3 4 \";x\"", "c.txt: an entry must begin with its id"},
      {"\";h\" 1 2 1 2 3 4 \";x\"", "c.txt: entry 1: the name must follow the id"},
      {"\";h\" 1 \"a\" 1 2 3 4", "c.txt: the text ends before an entry's comment"},
      {"\";h\" 1 \"a\" 1 2 3 4 x \";x\"", "c.txt: a character that starts no token"},
      {"\";h\" 1 \"a\" 1 2 3 4 \";x", "c.txt: a quoted text is not closed"},
      {"1 2 3", "c.txt: the text ends before an entry's comment"},
  };
  for (const Case& k : cases) {
    sTexPuzzle p;
    EXPECT_DEATH(p.ReadCoordinates(k.text, "c.txt"), k.message) << k.text;
  }
  EXPECT_DEATH(
      {
        lark_test::PakFiles pak(std::map<std::string, std::string>{});
        sTexPuzzle p;
        p.LoadCoordinates();
      },
      "Datei gamedata/shop/texturkoordinaten.txt konnte nicht gefunden werden!!!");
}

TEST(TexPuzzle, TheDataSetsCoordinatesFitTheBodyTexture) {
  lark_test::PakFiles pak(lark_test::GeneratedFiles(larkdata::ShopFiles));
  sTexPuzzle p;
  p.LoadCoordinates();
  for (sInt k = 0; k < 11; k++) {
    const sPuzzleRect& r = p.SlotRects[k][0];
    EXPECT_GT(r.Width, 0) << k;
    EXPECT_LE(r.DstX + r.Width, 256) << k;
    EXPECT_LE(r.DstY + r.Height, 256) << k;
  }
  EXPECT_EQ(p.SlotRects[0][1].DstY, 128);
}

}  // namespace
