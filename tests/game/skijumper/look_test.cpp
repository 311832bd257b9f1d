// The shop catalogue: records of the item files (good ones, the size rule against the first record, custom
// faces, every fatal format error with its message) and the free data set's catalogue.
#include <gtest/gtest.h>

#include <string>

#include "base/render/texture.hpp"
#include "game/skijumper.hpp"
#include "game/texpuzzle.hpp"
#include "tests/game/menu/menu_fixture.hpp"
#include "tools/gen_shop.hpp"

namespace {

using lark_test::Narrow;
using lark_test::PakFiles;

const char* const kHeader = "\"a\" \"b\" \"c\" \"d\" \"e\" \"f\" \"g\" \"h\" \"i\" \"j\" \"k\" \"l\" \"m\" \"n\" ;\n";
const char* const kSprites = "gfx/shop/suit_a\ngfx/shop/suit_b\r\ngfx/shop/small\n";

std::string Item(int n, const std::string& name, const std::string& parts, const std::string& tail = "4 5 6 ;") {
  return std::to_string(n) + " \"" + name + "\" 1 2 3 100 50 " + parts + " " + tail + "\n";
}

// A look with the sprite list above and three material textures (64 x 32, 64 x 32, 16 x 16).
struct Catalogue {
  sSkiJumper look;
  sTexture* tex[3];
  sShopItem table[4];
  std::string names = kSprites;
  Catalogue() {
    const sInt size[3][2] = {{64, 32}, {64, 32}, {16, 16}};
    for (sInt i = 0; i < 3; i++) {
      tex[i] = new sTexture;
      tex[i]->Width = size[i][0];
      tex[i]->Height = size[i][1];
      look.SpriteTextures.push_back(tex[i]);
    }
    look.SpriteNames = names.c_str();
  }
  ~Catalogue() {
    for (auto& item : table) item.Release();
    for (sTexture* t : tex) t->Release();
  }
  sInt Read(const std::string& body, sInt kind = sSHOP_SUIT, sInt maximum = 4, const std::string& header = kHeader) {
    PakFiles pak({{"items.txt", header + body}});
    return look.LoadItemFile("items.txt", table, maximum, kind);
  }
};

TEST(ShopCatalogue, RecordsFillTheTable) {
  Catalogue c;
  sInt n = c.Read(Item(7, "Blue", "\"suit_a\" \"-\" \"-\" \"-\"") + Item(8, "Red", "\"suit_b\" \"-\" \"-\" \"-\"", "9 2 1 ;") +
                  Item(9, "Plain", "\"-\" \"-\" \"-\" \"-\""));
  ASSERT_EQ(n, 3);
  const sShopItem& a = c.table[0];
  EXPECT_EQ(a.Number, 7);
  EXPECT_EQ(Narrow(a.Name), "Blue");
  EXPECT_EQ(a.Value[0], 1.0f);
  EXPECT_EQ(a.Value[2], 3.0f);
  EXPECT_EQ(a.Price, 100);
  EXPECT_EQ(a.Price2, 50);
  EXPECT_EQ(a.Challenge, 4);  // the three words stand as challenge, model offset, level
  EXPECT_EQ(a.PartOffset, 5);
  EXPECT_EQ(a.CareerLevel, 6);
  EXPECT_EQ(a.Kind, sSHOP_SUIT);
  EXPECT_EQ(a.Image[0], c.tex[0]);
  EXPECT_EQ(c.table[1].Image[0], c.tex[1]);  // found past a line ending in "\r\n"
  EXPECT_EQ(c.tex[0]->RefCount, 2);
  EXPECT_EQ(Narrow(c.table[2].PartName[1]), "-");
  EXPECT_EQ(c.table[2].Image[0], nullptr);
  EXPECT_EQ(c.table[3].Number, -1);
  c.table[0].Release();
  EXPECT_EQ(c.tex[0]->RefCount, 1);
}

TEST(ShopCatalogue, ReadingStopsAtTheMaximumAndTheEnd) {
  struct Case {
    std::string body;
    sInt maximum, count;
  } cases[] = {
      {"", 4, 0},
      {Item(0, "A", "\"-\" \"-\" \"-\" \"-\"") + Item(1, "B", "\"-\" \"-\" \"-\" \"-\""), 1, 1},
      {Item(0, "A", "\"-\" \"-\" \"-\" \"-\"") + "# comment at the end\n", 4, 1},
      // A record whose first part has no image and names none is not valid: it ends the file.
      {Item(0, "A", "\"-\" \"-\" \"-\" \"-\"") + Item(1, "Own", "\"customface\" \"-\" \"-\" \"-\"") +
           Item(2, "C", "\"-\" \"-\" \"-\" \"-\""),
       4, 1},
  };
  for (const Case& k : cases) {
    Catalogue c;
    EXPECT_EQ(c.Read(k.body, sSHOP_FACE, k.maximum), k.count) << k.body;
    EXPECT_EQ(c.look.CustomFaceCount, 0);
  }
}

TEST(ShopCatalogueDeathTest, FormatErrorsAreFatal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string none = "\"-\" \"-\" \"-\" \"-\"";
  struct Case {
    std::string body, message;
    std::string header = kHeader;
  } cases[] = {
      {Item(0, "A", none), "Falsches Format der Anzugsdatei! Laden abgebrochen...",
       "\"a\" \"b\" \"c\" \"d\" \"e\" \"f\" \"g\" \"h\" \"i\" \"j\" \"k\" \"l\" \"m\" \"n\" 0 ;\n"},
      {Item(0, "A", none), "Falsches Format der Anzugsdatei!", "\"a\" ;\n"},
      {Item(0, "A", none, "4 5 ;"), "items.txt: wrong token in line 3"},
      {Item(0, "A", none, "4 5 6"), "items.txt: wrong token"},
      {"0 1 1 2 3 100 50 " + none + " 4 5 6 ;\n", "wrong token"},
      {Item(0, "A", "\"nothere\" \"-\" \"-\" \"-\""), "sprite \"gfx/shop/nothere\" is not in gfx/shopsprite.txt"},
      {Item(0, "A", "\"suit_a\" \"-\" \"-\" \"-\"") + Item(1, "B", "\"small\" \"-\" \"-\" \"-\""),
       "item 1: image of part 0 is 16 x 16, the first item's 64 x 32"},
      {Item(0, "A", "\"suit_a\" \"-\" \"-\" \"-\"") + Item(1, "B", "\"suit_a\" \"-\" \"suit_b\" \"-\""),
       "item 1: part 2 has no image in the first item"},
  };
  for (const Case& k : cases) {
    EXPECT_DEATH(
        {
          Catalogue c;
          c.Read(k.body, sSHOP_SUIT, 4, k.header);
        },
        k.message)
        << k.body;
  }
  EXPECT_DEATH(
      {
        Catalogue c;
        c.look.LoadItemFile("missing.txt", c.table, 4, sSHOP_SUIT);
      },
      "Datei missing.txt konnte nicht gefunden werden!!!");
}

TEST(ShopCatalogue, TheDataSetsCatalogueLoads) {
  PakFiles pak(lark_test::GeneratedFiles(larkdata::ShopFiles));
  sSkiJumper look(1);
  const sInt expected[sSHOP_KINDS] = {20, 30, 20, 10, 10, 10, 10, 40, 10, 10, 80};
  for (sInt k = 0; k < sSHOP_KINDS; k++) EXPECT_EQ(look.ItemCount[k], expected[k]) << "kind " << k;
  EXPECT_EQ(Narrow(look.Items[sSHOP_SUIT][0].Name), "Ridge Blue");
  EXPECT_EQ(Narrow(look.Items[sSHOP_PLACE][29].Name), "No venue");
  EXPECT_EQ(look.Items[sSHOP_NUMBER][71].Number, 71);
  EXPECT_EQ(look.SpriteNames, nullptr);
}

}  // namespace

namespace {

TEST(JumperLook, FaceNumberAndMaskFollowTheJumper) {
  lark_test::PakFiles pak(lark_test::GeneratedFiles(larkdata::ShopFiles));
  sSkiJumper look(1);
  sTexPuzzle puzzle;
  sJumper j;
  j.SetDefaults();
  j.SetInt(ATTR_FACE, 37);
  j.SetInt(ATTR_RANKING_POS, -1);
  j.SetInt(ATTR_MASK, -1, 0);
  j.SetInt(ATTR_SUIT, 4, 0);
  j.SetFloat(ATTR_SUIT, 0.25f, 1);
  j.SetInt(ATTR_SKI, 99, 0);  // beyond the catalogue: not taken
  EXPECT_FALSE(look.ApplyLook(&puzzle, j, true));  // the data set's items have no images yet
  EXPECT_EQ(look.LookJumper.GetInt(ATTR_LOOK77, 0), 7);
  EXPECT_EQ(look.LookJumper.GetInt(ATTR_RANKING_POS), 71);
  EXPECT_EQ(j.GetInt(ATTR_RANKING_POS), 71);
  EXPECT_EQ(look.LookJumper.GetInt(ATTR_MASK, 0), -1);
  EXPECT_EQ(look.LookJumper.GetInt(ATTR_SUIT, 0), 4);
  EXPECT_EQ(look.LookJumper.GetFloat(ATTR_SUIT, 1), 0.25f);
  EXPECT_NE(look.LookJumper.GetInt(ATTR_SKI, 0), 99);
  EXPECT_EQ(puzzle.LastKeys[sSHOP_FACE].Item, 7);
  EXPECT_EQ(puzzle.LastKeys[sSHOP_SUIT].Item, 4);
  EXPECT_FALSE(look.ApplyLook(&puzzle, j, false));
  EXPECT_EQ(sSkiJumper::VenueOfHill(40), 28);
  EXPECT_EQ(sSkiJumper::VenueOfHill(7), 6);
}

}  // namespace

#include "base/_animation.hpp"
#include "game/texpuzzle.hpp"

namespace {

TEST(JumperLook, BodyShapeBlendsBetweenTheKeySets) {
  sBonePainter* model = new sBonePainter;
  model->PartCount = 3;
  model->Parts = new sBonePart[3];
  for (sInt k = 0; k < 3; k++) {
    sBonePart& p = model->Parts[k];
    p.NameID = 0xA000u + sU32(k);
    p.VertexCount = 1;
    p.Vertices = new sBoneVertex[1]{};
    p.Vertices[0].Pos[0] = k == 0 ? 1.0f : k == 1 ? 2.0f : 0.0f;  // normal 1, heavy 2, thin 0
  }
  sSkiJumper look;
  look.Model = model;
  look.CopyModelKeys(false);
  look.SetBodyShape(24.005f, false);
  EXPECT_FLOAT_EQ(model->Parts[0].Vertices[0].Pos[0], 1.0f + 4.005f / 16.0f);
  look.SetBodyShape(24.0f, false);  // within 0.01: nothing happens
  EXPECT_FLOAT_EQ(look.BodyValue, 24.005f);
  look.SetBodyShape(9.0f, false);  // counts as 10: factor 1.667 towards thin
  EXPECT_FLOAT_EQ(model->Parts[0].Vertices[0].Pos[0], 1.0f - 10.0f / 6.0f);
  EXPECT_FLOAT_EQ(look.BodyValue, 10.0f);
  look.SetBodyShape(40.0f, false);
  EXPECT_FLOAT_EQ(model->Parts[0].Vertices[0].Pos[0], 1.0f + 15.0f / 16.0f);
  // Through the look: 80 kg at 200 cm is 20, the normal body; mode 2 applies it even when unchanged.
  sTexPuzzle puzzle;
  sJumper j;
  j.SetDefaults();
  j.SetFloat(ATTR_WEIGHT, 80.0f);
  j.SetFloat(ATTR_HEIGHT, 200.0f);
  look.ApplyLook(&puzzle, j, false, 1);
  EXPECT_FLOAT_EQ(model->Parts[0].Vertices[0].Pos[0], 1.0f);
  model->Parts[0].Vertices[0].Pos[0] = 5.0f;
  look.ApplyLook(&puzzle, j, false, 1);
  EXPECT_FLOAT_EQ(model->Parts[0].Vertices[0].Pos[0], 5.0f);
  look.ApplyLook(&puzzle, j, false, 2);
  EXPECT_FLOAT_EQ(model->Parts[0].Vertices[0].Pos[0], 1.0f);
  look.Model = nullptr;
  model->Release();
}

}  // namespace
