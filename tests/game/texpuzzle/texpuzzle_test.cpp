// The texture puzzle's tokenizer and coordinates file: token kinds, entries with their ids, format errors,
// and the free data set's file.
#include <gtest/gtest.h>

#include <string>

#include "game/texpuzzle.hpp"
#include "tests/game/menu/menu_fixture.hpp"
#include "tools/gen_shop.hpp"

namespace {

// The text is read by one tokenizer from start to end, so the checks must follow the order of its
// tokens. GetInt succeeds on an integer token and refuses a text, and a quoted text beginning with
// a semicolon counts as a comment.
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
  // An unknown character is not consumed: Next would go on reporting it, so the test steps over
  // the x by hand.
  t.Cursor++;
  EXPECT_EQ(t.Next(), sSTOK_INT);
  EXPECT_EQ(t.Next(), sSTOK_END);
  EXPECT_EQ(t.Next(), sSTOK_END);
}

TEST(SimpleTokenizerDeathTest, LineBreakInAText) {
  sSimpleTokenizer t;
  t.SetText("\"ab\ncd\"");
  // The closing quote exists, but the line break comes first and already ends the process.
  EXPECT_DEATH(t.Next(), "Missing \" !!!");
}

TEST(TexPuzzle, CoordinatesSetTheirSlots) {
  sTexPuzzle p;
  // The four integers are the target x, target y, width and height; the source starts at 0. What
  // follows them up to the next comment, such as "extra" 9, is skipped. The entry with id 13
  // passes without an error, and a repeated id overwrites the earlier entry.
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
  // Text before the first comment is passed over, so 1 2 3 reaches the end without finding an
  // entry. An error ends the process, so the death test runs each case in a child.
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
  lark_test::PakFiles pak(lark_test::GeneratedFiles(larkdata::ShopCatalogue));
  sTexPuzzle p;
  p.LoadCoordinates();
  // A width above zero shows that the file has an entry for each of these eleven slots, since a
  // slot not given keeps 0.
  for (sInt k = 0; k < 11; k++) {
    const sPuzzleRect& r = p.SlotRects[k][0];
    EXPECT_GT(r.Width, 0) << k;
    EXPECT_LE(r.DstX + r.Width, 256) << k;
    EXPECT_LE(r.DstY + r.Height, 256) << k;
  }
  EXPECT_EQ(p.SlotRects[0][1].DstY, 128);
}

}  // namespace

// ---- composition ----

#include "base/_bitmap.hpp"
#include "base/render/texture.hpp"
#include "game/skijumper.hpp"
#include "tests/base/render/device_fixture.hpp"

namespace {

// Makes a one-level image of one colour. The caller owns the reference and must release it or hand
// it on.
sBitmap* Solid(sInt w, sInt h, sU32 argb) {
  sBitmap* b = new sBitmap;
  b->Create(sBF_ARGB8888, w, h, 1);
  auto* p = reinterpret_cast<sU32*>(b->Pixels);
  for (sInt i = 0; i < w * h; i++) p[i] = argb;
  return b;
}

// Reads a pixel of one mip level. x and y count in that level's own pixels, and its row length is
// the width halved level times: 64 gives 32 at level 1.
sU32 At(const sBitmap* b, sInt x, sInt y, sInt level = 0) {
  const sInt w = b->Width >> level;
  return reinterpret_cast<const sU32*>(b->LevelPixels(level))[y * w + x];
}

// A 64 x 64 body texture with mips on the fake device, and the look's current records with solid images.
struct Composition : lark_test::DeviceTest {
  sTexture* tex = new sTexture;
  sTexPuzzle puzzle;
  sShopItem items[sSHOP_KINDS];
  sJumper j;

  void SetUp() override {
    DeviceTest::SetUp();
    CreateDevice(true, 0, 0);
    sBitmap* body = Solid(64, 64, 0xFF808080);
    // Solid made one level; creating again gives the full chain of seven, 64 down to 1, and the
    // new pixels have to be filled before BuildMips reads them.
    body->Create(sBF_ARGB8888, 64, 64, 7);
    auto* p = reinterpret_cast<sU32*>(body->Pixels);
    for (sInt i = 0; i < 64 * 64; i++) p[i] = 0xFF808080;
    body->BuildMips();
    tex->SetBitmap(body);
    body->Release();
    puzzle.ReadCoordinates(
        "\";h\" 1 \"s\" 0 0 32 16 \";\" 2 \"s2\" 0 16 32 16 \";\" 9 \"p\" 32 0 16 8 \";\" 11 \"n\" 36 0 8 8 \";\" "
        "12 \"m\" 32 32 8 8 \";\" 8 \"ski\" 48 48 16 16 \";\"",
        "c.txt");
    puzzle.Attach(tex);
    Image(sSHOP_SUIT, 0, Solid(32, 16, 0xFFFF0000));
    Image(sSHOP_SUIT, 1, Solid(32, 16, 0xFF00FF00));
    Image(sSHOP_PLACE, 0, Solid(16, 8, 0xFF0000FF));
    Image(sSHOP_NUMBER, 0, Solid(8, 8, 0xFF7F7F7F));
    j.SetDefaults();
    j.SetInt(ATTR_SUIT, 3, 0);
    j.SetFloat(ATTR_SUIT, 0.0f, 1);
    j.SetInt(ATTR_MASK, -1, 0);
    j.SetFloat(ATTR_MASK, 0.0f, 1);
  }
  void TearDown() override {
    // The puzzle lets go of its reference first, then the test of its own, all before the device
    // goes down.
    puzzle.ReleaseTexture();
    tex->Release();
    for (auto& i : items) i.Release();
    DeviceTest::TearDown();
  }
  void Image(sInt kind, sInt part, sBitmap* b) {
    items[kind].PartName[0][0] = 'x';
    items[kind].Composed[part] = b;
  }
  sBitmap* Body() { return tex->Bitmap; }
  // Surface locks since the last call (an upload locks every level).
  int Locks() {
    int n = 0;
    // rfind with position 0 matches at the start of the string only, so this is a prefix test.
    for (const std::string& c : fake.Calls()) n += c.rfind("LockRect", 0) == 0;
    fake.ClearCalls();
    return n;
  }
};

TEST_F(Composition, AttachedTextureIsPaintedOnceAndAgainOnlyWhenItChanges) {
  EXPECT_EQ(tex->RefCount, 2);
  Locks();
  EXPECT_TRUE(puzzle.ApplyJumper(items, j));
  EXPECT_EQ(Locks(), 7);  // one upload of the seven levels
  EXPECT_EQ(At(Body(), 0, 0), 0xFFFF0000u);
  EXPECT_EQ(At(Body(), 31, 15), 0xFFFF0000u);
  EXPECT_EQ(At(Body(), 0, 16), 0xFF00FF00u);
  EXPECT_EQ(At(Body(), 32, 0), 0xFF808080u);  // outside the suit
  EXPECT_EQ(At(Body(), 0, 0, 1), 0xFFFF0000u);  // mips rebuilt over the rectangle
  EXPECT_EQ(At(Body(), 20, 20, 1), 0xFF808080u);
  EXPECT_EQ(puzzle.LastKeys[sSHOP_MASK].Item, -1);
  EXPECT_EQ(puzzle.LastKeys[sSHOP_SUIT].Item, 3);

  EXPECT_FALSE(puzzle.ApplyJumper(items, j));  // the same jumper again
  EXPECT_EQ(Locks(), 0);
  // The ski's key changes but the ski has no image: remembered, nothing painted.
  j.SetInt(ATTR_SKI, 5, 0);
  // The result tells whether something was painted, not whether a key changed.
  EXPECT_FALSE(puzzle.ApplyJumper(items, j));
  EXPECT_EQ(puzzle.LastKeys[sSHOP_SKI].Item, 5);
  EXPECT_EQ(At(Body(), 48, 48), 0xFF808080u);

  // Only the suit's colour: both suit rectangles are painted afresh.
  sU32* px = reinterpret_cast<sU32*>(Body()->Pixels);
  // Spoils the first pixel of both suit rectangles, at row 0 and row 16 of the 64 wide image; a
  // rectangle left out of the repaint would keep its 0.
  px[0] = px[16 * 64] = 0;
  j.SetFloat(ATTR_SUIT, 0.5f, 1);
  Locks();
  EXPECT_TRUE(puzzle.ApplyJumper(items, j));
  EXPECT_EQ(Locks(), 7);
  EXPECT_EQ(At(Body(), 0, 0), 0xFFFF0000u);
  EXPECT_EQ(At(Body(), 0, 16), 0xFF00FF00u);

  // Attaching the same texture again gives back the old reference, so the count stays at 2, and
  // forgets the keys.
  puzzle.Attach(tex);  // a new composition: everything is painted again
  EXPECT_EQ(tex->RefCount, 2);
  EXPECT_TRUE(puzzle.ApplyJumper(items, j));
}

TEST_F(Composition, TheNumberIsMultipliedOverThePlace) {
  EXPECT_TRUE(puzzle.SetNumber(items, 7, 3));
  EXPECT_EQ(At(Body(), 32, 0), 0xFF0000FFu);                        // place
  EXPECT_EQ(At(Body(), 36, 0), 0xFF00007Fu);                        // 0xFF x 0x7F / 255, alpha kept
  EXPECT_FALSE(puzzle.SetNumber(items, 7, 3));                      // the number already on the bib
  // Multiplying can only darken, so the place must be painted afresh when the number goes;
  // otherwise the 0x7F from before would remain.
  EXPECT_TRUE(puzzle.SetNumber(items, 0, 3));                       // the place alone again
  EXPECT_EQ(At(Body(), 36, 0), 0xFF0000FFu);
  EXPECT_EQ(puzzle.LastKeys[sSHOP_NUMBER].Item, 0);
}

TEST_F(Composition, RectanglesOutsideTheTextureOrImageAreLeftUnpainted) {
  items[sSHOP_SUIT].Composed[0]->Release();
  items[sSHOP_SUIT].Composed[0] = Solid(8, 8, 0xFFFF0000);  // smaller than its rectangle
  // True although the first rectangle is skipped, because the second suit part fits and is
  // painted.
  EXPECT_TRUE(puzzle.ApplyJumper(items, j));
  EXPECT_EQ(At(Body(), 0, 0), 0xFF808080u);
  EXPECT_EQ(At(Body(), 0, 16), 0xFF00FF00u);
  EXPECT_NE(log.Text().find("[sTexPuzzle] rectangle 0,0 32 x 16 does not fit"), std::string::npos);
}

}  // namespace
