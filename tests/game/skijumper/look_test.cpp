// The shop catalogue: records of the item files (good ones, the size rule against the first record, custom
// faces, every fatal format error with its message) and the free data set's catalogue.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>

#include "base/_animation.hpp"
#include "base/_bitmap.hpp"
#include "base/_file.hpp"
#include "base/render/material.hpp"
#include "base/render/texture.hpp"
#include "base/sprite/sprite.hpp"
#include "game/main.hpp"
#include "game/skijumper.hpp"
#include "game/texpuzzle.hpp"
#include "tests/game/menu/menu_fixture.hpp"
#include "tests/base/render/device_fixture.hpp"
#include "tests/support/broker_scope.hpp"
#include "tests/support/frame_grab.hpp"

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

// The built data set's packfile, and a broker with the classes of the shop sprite sets and figures.
struct DataSetShop {
  lark_test::BrokerScope broker;
  DataSetShop() {
    for (sObject* proto : std::initializer_list<sObject*>{new sSpriteHandler, new GSMultiMtrl, new sTexture, new sBitmap,
                                                          new sBonePainter})
      broker.AddClass(proto);
    opened = sOpenPakFile((lark_test::DataSetDir() + "/packfile.pak").c_str());
  }
  ~DataSetShop() { sClosePakFiles(); }
  sBool opened = false;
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
  DataSetShop data;
  ASSERT_TRUE(data.opened);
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

// Custom faces: the folder's pictures in the size of the file's first face, opaque; a picture of a colour
// depth the reader does not know is left out with a log line instead of ending the program.
TEST(ShopCatalogue, CustomFacesComeFromTheFacesFolder) {
  lark_test::ScratchDir dir("look_faces");
  sChar previous[sCURRENT_DIR_SIZE];
  ASSERT_TRUE(sGetCurrentDir(previous));
  ASSERT_TRUE(sSetCurrentDir(dir.Path().c_str()));
  std::filesystem::create_directory(dir.File("faces"));
  for (auto [name, colour] : {std::pair{"a.bmp", 0xFFFF0000u}, {"B.BMP", 0xFF00FF00u}}) {
    sBitmap* b = new sBitmap;
    b->Create(sBF_ARGB8888, 8, 4, 1);
    for (sInt i = 0; i < 32; i++) reinterpret_cast<sU32*>(b->Pixels)[i] = colour;
    ASSERT_TRUE(b->Save(dir.File(std::string("faces/") + name).c_str()));
    b->Release();
  }
  std::ofstream(dir.File("faces/notes.txt")) << "not a face";
  const std::string none = " \"-\" \"-\" \"-\"";
  const std::string faces = Item(0, "Plain", "\"small\"" + none) + Item(1, "Own", "\"customface\"" + none) +
                            Item(2, "Own", "\"customface\"" + none) + Item(3, "Own", "\"customface\"" + none);
  {
    Catalogue c;
    lark_test::LogCapture log;
    EXPECT_EQ(c.Read(faces, sSHOP_FACE), 3);  // the third custom face finds no picture: the file ends there
    EXPECT_EQ(c.look.CustomFaceCount, 2);
    std::set<sU32> colours;
    for (sInt i : {1, 2}) {
      const sBitmap* b = c.table[i].Image[0] ? c.table[i].Image[0]->Bitmap : nullptr;
      ASSERT_NE(b, nullptr);
      EXPECT_EQ(b->Width, 16);
      EXPECT_EQ(b->Height, 16);
      EXPECT_EQ(b->MipCount, 5);
      colours.insert(reinterpret_cast<const sU32*>(b->Pixels)[17]);
    }
    EXPECT_EQ(colours, (std::set<sU32>{0xFFFF0000u, 0xFF00FF00u}));
  }
  // A 32-bit header ends the reading at its record, logged.
  std::filesystem::remove(dir.File("faces/a.bmp"));
  std::filesystem::remove(dir.File("faces/B.BMP"));
  std::string header(54, '\0');
  header[0] = 'B', header[1] = 'M', header[14] = 40, header[26] = 1, header[28] = 32;
  std::ofstream(dir.File("faces/deep.bmp"), std::ios::binary) << header;
  {
    Catalogue c;
    lark_test::LogCapture log;
    EXPECT_EQ(c.Read(faces, sSHOP_FACE), 1);
    EXPECT_EQ(c.look.CustomFaceCount, 0);
    EXPECT_TRUE(log.Contains("32 bits a pixel cannot be read")) << log.Text();
  }
  EXPECT_TRUE(sSetCurrentDir(previous));
}

// The looks alive share one reading of the catalogue: the second look of a variant takes the first one's
// item pictures; a look of another variant reads its own; once all are gone nothing stays.
TEST(ShopCatalogue, LooksAliveShareOneReading) {
  DataSetShop data;
  ASSERT_TRUE(data.opened);
  {
    sSkiJumper a(2), b(2), menu(1);
    const sTexture* picture = a.Items[sSHOP_SUIT][3].Image[0];
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(b.Items[sSHOP_SUIT][3].Image[0], picture);
    EXPECT_NE(menu.Items[sSHOP_SUIT][3].Image[0], picture);
    for (sInt k = 0; k < sSHOP_KINDS; k++) EXPECT_EQ(b.ItemCount[k], a.ItemCount[k]);
    EXPECT_EQ(Narrow(b.Items[sSHOP_PLACE][29].Name), "No venue");
    EXPECT_EQ(b.Items[sSHOP_HELMET][1].PartOffset, 1);
  }
  EXPECT_EQ(data.broker.Live(), 0);
}

// The reading is found again only for the same inputs: the variant, every catalogue file's bytes and the
// pictures of the faces folder.
TEST(ShopCatalogue, TheReadingsKeyFollowsItsInputs) {
  lark_test::ScratchDir dir("look_key");
  sChar previous[sCURRENT_DIR_SIZE];
  ASSERT_TRUE(sGetCurrentDir(previous));
  ASSERT_TRUE(sSetCurrentDir(dir.Path().c_str()));
  const std::string none = "\"-\" \"-\" \"-\" \"-\"";
  auto key = [&](const std::string& suits) {
    std::map<std::string, std::string> files;
    for (const auto& f : sSkiJumper::ItemFiles) files[f.Name] = kHeader;
    files["gamedata/shop/anzuege_pl_u.txt"] = std::string(kHeader) + suits;
    PakFiles pak(files, {{"gfx/shopsprite.txt", larkdata::Bytes{'x', '\n'}}});
    return std::pair{sSkiJumper::CatalogueKey(2), sSkiJumper::CatalogueKey(3)};
  };
  const auto base = key(Item(0, "A", none));
  EXPECT_NE(base.first, base.second);
  EXPECT_EQ(key(Item(0, "A", none)), base);
  EXPECT_NE(key(Item(0, "B", none)).first, base.first);
  // A face picture, then the same picture with other bytes of the same size; other files do not count.
  std::filesystem::create_directory(dir.File("faces"));
  auto write = [&](const char* name, const char* bytes) { std::ofstream(dir.File(name), std::ios::binary) << bytes; };
  write("faces/own.bmp", "BM1");
  const auto withFace = key(Item(0, "A", none));
  EXPECT_NE(withFace.first, base.first);
  write("faces/own.bmp", "BM2");
  const auto changed = key(Item(0, "A", none));
  EXPECT_NE(changed.first, withFace.first);
  write("faces/notes.txt", "x");
  EXPECT_EQ(key(Item(0, "A", none)), changed);
  std::filesystem::remove(dir.File("faces/own.bmp"));
  EXPECT_EQ(key(Item(0, "A", none)), base);
  EXPECT_TRUE(sSetCurrentDir(previous));
}

// A 256 x 256 body texture attached on the fake device.
struct DressedLook : lark_test::DeviceTest {
  sTexture* tex = new sTexture;
  sTexPuzzle puzzle;
  void SetUp() override {
    DeviceTest::SetUp();
    CreateDevice(true, 0, 0);
    sBitmap* body = new sBitmap;
    body->Create(sBF_ARGB8888, 256, 256, 9);
    tex->SetBitmap(body);
    body->Release();
    puzzle.Attach(tex);
  }
  void TearDown() override {
    puzzle.ReleaseTexture();
    tex->Release();
    DeviceTest::TearDown();
  }
};

TEST_F(DressedLook, FaceNumberAndMaskFollowTheJumper) {
  DataSetShop data;
  ASSERT_TRUE(data.opened);
  puzzle.LoadCoordinates();
  sSkiJumper look(1);
  sJumper j;
  j.SetDefaults();
  j.SetInt(ATTR_FACE, 37);
  j.SetInt(ATTR_RANKING_POS, -1);
  j.SetInt(ATTR_MASK, -1, 0);
  j.SetInt(ATTR_SUIT, 4, 0);
  j.SetFloat(ATTR_SUIT, 0.25f, 1);
  j.SetInt(ATTR_SKI, 99, 0);  // beyond the catalogue: not taken
  j.SetFloat(ATTR_HELMET, 40.0f, 1);  // beyond the colour filter (a damaged file): drawn plain, no abort
  EXPECT_TRUE(look.ApplyLook(&puzzle, j, true));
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

// Two looks composed into the body texture, compared with their references in fixtures/ (the texture's
// 128 x 128 mip level, binary PPM; LARK_UPDATE_FIXTURES=1 writes them). The second look is put on over
// the first without attaching afresh: what it leaves unchanged must stay.
TEST_F(DressedLook, ComposedLooksMatchTheirReferences) {
  DataSetShop data;
  ASSERT_TRUE(data.opened);
  puzzle.LoadCoordinates();
  sSkiJumper look(2);
  struct Look {
    const char* file;
    sInt suit, helmet, goggles, gloves, boots, ski, binding, face, mask, number, hill;
    sF32 suitColour;
  } looks[] = {
      {"look_a.ppm", 3, 5, 3, 2, 1, 12, 4, 2, -1, 7, 3, 0.0f},
      {"look_b.ppm", 10, 5, 6, 7, 8, 27, 9, 6, 4, 42, 20, 0.6f},
  };
  for (const Look& k : looks) {
    sJumper j;
    j.SetDefaults();
    j.SetInt(ATTR_SUIT, k.suit, 0);
    j.SetFloat(ATTR_SUIT, k.suitColour, 1);
    for (auto [attr, index] : {std::pair{ATTR_HELMET, k.helmet}, {ATTR_GOGGLES, k.goggles}, {ATTR_GLOVES, k.gloves},
                               {ATTR_BOOTS, k.boots}, {ATTR_SKI, k.ski}, {ATTR_BINDING, k.binding}, {ATTR_MASK, k.mask}}) {
      j.SetInt(attr, index, 0);
      j.SetFloat(attr, 0.0f, 1);
    }
    j.SetInt(ATTR_FACE, k.face);
    j.SetInt(ATTR_RANKING_POS, k.number);
    EXPECT_TRUE(look.ApplyLook(&puzzle, j, false)) << k.file;
    EXPECT_TRUE(look.SetPlaceAndNumber(&puzzle, k.hill, k.number)) << k.file;

    const sBitmap* b = tex->Bitmap;
    const sInt w = b->Width / 2, h = b->Height / 2;
    const sU32* level = reinterpret_cast<const sU32*>(b->LevelPixels(1));
    std::vector<DWORD> got(level, level + size_t(w) * size_t(h));
    const std::string path = lark_test::SourceDir() + "/tests/game/skijumper/fixtures/" + k.file;
    EXPECT_EQ(lark_test::OffReference(path, w, h, got, 1), 0) << path;
  }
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

#include "base/render/frame.hpp"
#include "base/render/geometry.hpp"
#include "base/render/material.hpp"
#include "base/render/view.hpp"

namespace {

// A one-bone model carrying the given part ids (one triangle each), all with one material.
sBonePainter* PartsModel(const std::vector<sU32>& ids, GSMultiMtrl* material) {
  sBonePainter* p = new sBonePainter;
  p->BoneCount = 1;
  p->Bones = new sBone[1];
  p->Bones[0].InvBind.Identity();
  p->SkinMatrices = new sMatrix[1];
  p->WorldMatrices = new sMatrix[1];
  p->PartCount = sInt(ids.size());
  p->Parts = new sBonePart[ids.size()];
  for (size_t i = 0; i < ids.size(); i++) {
    sBonePart& part = p->Parts[i];
    part.NameID = ids[i];
    part.VertexCount = 3;
    part.Vertices = new sBoneVertex[3]{};
    part.IndexCount = 3;
    part.Indices = new sU16[4]{0, 1, 2, 0};
    part.Material = material;
    material->AddRef();
    part.Geometry = new sGeometry;
  }
  p->PrepareFlag = 0;  // no device here
  return p;
}

// The part ids queued since the draw list was cleared.
std::vector<sU32> QueuedParts() {
  std::vector<sU32> ids;
  for (sInt i = 0; i < sDL.Count; i++) ids.push_back(static_cast<const sBonePart*>(sDL.Records[i].Data)->NameID);
  return ids;
}

TEST(JumperLook, DrawingPicksThePartsOfTheWornItems) {
  GSMultiMtrl* material = new GSMultiMtrl;
  sTexture* body = new sTexture;
  material->SetTexture(0, body);
  std::vector<sU32> ids;
  for (sU32 base : {0xA000u, 0xA100u})
    for (sU32 rel : {0u, 16u, 17u, 32u, 33u, 48u, 49u, 64u, 65u, 80u, 82u, 96u, 97u, 99u, 100u, 112u, 113u, 115u,
                     116u, 128u, 129u, 131u, 132u})
      ids.push_back(base + rel);
  sBonePainter* model = PartsModel(ids, material);
  sSkiJumper look;
  look.Model = model;
  // Item 1 of each kind draws model variant 1 (the mask 2, the ski and binding 3); item 0 variant 0.
  for (sInt k = 0; k < sSHOP_KINDS; k++) {
    look.ItemCount[k] = 2;
    look.Items[k][1].PartOffset = k == sSHOP_MASK ? 2 : (k == sSHOP_SKI || k == sSHOP_BINDING) ? 3 : 1;
  }
  sJumper& l = look.LookJumper;
  l.SetInt(ATTR_LOOK77, 1, 0);
  l.SetInt(ATTR_GOGGLES, 1, 0);
  l.SetInt(ATTR_HELMET, 0, 0);
  l.SetInt(ATTR_MASK, 1, 0);
  l.SetInt(ATTR_SKI, 1, 0);
  l.SetInt(ATTR_BINDING, 1, 0);

  sView view, right;
  view.Init();
  right.Init();
  view.World.Identity();
  right.World.Identity();
  right.World.m[3][0] = 5.0f;
  struct Case {
    sBool body, headgear, helmetAlone, mask, high;
    std::vector<sU32> parts;
  } cases[] = {
      {true, false, false, false, false, {0xA000, 0xA011}},
      {false, true, false, false, false, {0xA021, 0xA030}},
      {false, false, true, false, false, {0xA040}},
      {false, false, false, true, false, {0xA052}},
      {true, true, true, true, true, {0xA100, 0xA111, 0xA121, 0xA130, 0xA140, 0xA152}},
  };
  for (const Case& c : cases) {
    sDL.Count = sDL.PoolUsed = 0;
    look.DrawBody(&view, {}, c.body, c.headgear, c.helmetAlone, c.mask, c.high);
    EXPECT_EQ(QueuedParts(), c.parts) << c.body << c.headgear << c.helmetAlone << c.mask << c.high;
  }
  // The options' graphics word 24 asks for the high part set as well.
  sOptions& options = sTheMain.Options();
  const sU32 word24 = options.GetWord(24);
  options.SetWord(24, 1);
  sDL.Count = sDL.PoolUsed = 0;
  look.DrawBody(&view, {}, true, false, false, false, false);
  EXPECT_EQ(QueuedParts(), (std::vector<sU32>{0xA100, 0xA111}));
  options.SetWord(24, word24);
  // No mask worn: the mask flag draws nothing.
  l.SetInt(ATTR_MASK, -1, 0);
  sDL.Count = sDL.PoolUsed = 0;
  look.DrawBody(&view, {}, false, false, false, true);
  EXPECT_TRUE(QueuedParts().empty());

  // Skis with their bindings, or the set without bindings 16 ids above; the right ski on the right view.
  sDL.Count = sDL.PoolUsed = 0;
  look.DrawSkis(&view, &right, false);
  EXPECT_EQ(QueuedParts(), (std::vector<sU32>{0xA063, 0xA064, 0xA083, 0xA084}));
  EXPECT_EQ(sDL.Records[1].Matrix[0].m[3][0], 5.0f);
  sDL.Count = sDL.PoolUsed = 0;
  look.DrawSkis(&view, &right, true, true);
  EXPECT_EQ(QueuedParts(), (std::vector<sU32>{0xA173, 0xA174}));

  // The puzzle paints into the body part's texture.
  sTexPuzzle puzzle;
  EXPECT_EQ(look.AttachBodyTexture(&puzzle), body);
  EXPECT_EQ(puzzle.AttachedTexture, body);
  puzzle.ReleaseTexture();
  look.Model = nullptr;
  model->Release();
  body->Release();
  material->Release();
  sDL.Count = sDL.PoolUsed = 0;
}

}  // namespace
