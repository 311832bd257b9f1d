// The effect manager's data files: the sprite sheets carry the materials the manager sets up, the crowd
// figure has the eight pose parts and the bones the audience looks up, and its script the crowd's sequences.
#include <gtest/gtest.h>

#include "base/_animation.hpp"
#include "base/_bitmap.hpp"
#include "base/_effect.hpp"
#include "base/render/geometry.hpp"
#include "base/render/material.hpp"
#include "base/render/texture.hpp"
#include "base/sprite/sprite.hpp"
#include "tests/support/broker_scope.hpp"
#include "tools/gen_fx.hpp"

namespace {

// One caller passes a temporary, so the loaded object must not keep pointers into the file's
// bytes.
sObject* LoadBytes(const larkdata::Bytes& file) {
  sStream in(static_cast<const void*>(file.data()), sInt(file.size()));
  return sTheBroker->Load(in);
}

TEST(FxFiles, SheetsAndCrowdLoadWithWhatTheEffectsAskFor) {
  lark_test::BrokerScope broker;
  for (sObject* proto : std::initializer_list<sObject*>{new sBonePainter, new GSMultiMtrl, new sTexture, new sBitmap,
                                                        new sSpriteHandler})
    broker.AddClass(proto);
  const larkdata::Bytes sheet = larkdata::FxSpriteSheet(false);
  EXPECT_EQ(sheet, larkdata::FxSpriteSheet(false));  // deterministic
  sFxMan m;
  // A failed load stays null through the cast, so the checks can follow the assignments, but they
  // must come before Init, which works on both sheets.
  m.Sprites = static_cast<sSpriteHandler*>(LoadBytes(sheet));
  m.Sprites2 = static_cast<sSpriteHandler*>(LoadBytes(larkdata::FxSpriteSheetRTT()));
  ASSERT_NE(m.Sprites, nullptr);
  ASSERT_NE(m.Sprites2, nullptr);
  // Fourteen materials make index 13, read after Init, the last valid one.
  EXPECT_GE(m.Sprites->MatCount, 14);
  EXPECT_GE(m.Sprites2->MatCount, 4);
  m.Init();  // the sprite materials' set-up finds every material it touches
  EXPECT_EQ(m.Sprites->Mat[13]->Layer, 124);

  // Figure and script are built from the same spec in each pass, once for either value of the
  // summer flag.
  for (bool summer : {false, true}) {
    const larkdata::FigureSpec spec = larkdata::CrowdFigure(summer);
    sObject* o = LoadBytes(larkdata::BuildFigureFile(spec));
    ASSERT_NE(o, nullptr);
    ASSERT_EQ(o->GetClassId(), sCID_UBOP);
    sBonePainter* p = static_cast<sBonePainter*>(o);
    // The eight parts have consecutive ids, 0x1301 to 0x1308.
    for (sU32 i = 0; i < 8; i++) EXPECT_TRUE(p->HasPart(0x1301 + i));
    for (sU32 id : {0xF101u, 0xF220u, 0xF320u, 0xF410u, 0xF510u, 0xF211u, 0xF311u, 0xF002u})
      EXPECT_GE(p->FindBone(id), 0) << std::hex << id;
    p->Release();
    sAnimationScript script;
    const std::string text = larkdata::BuildFigureScript(spec);
    ASSERT_TRUE(script.ParseText(text.c_str()));
    sAnimCursor cursor;
    // Group 40960 is 0xA000 in the hexadecimal form used for ids elsewhere; picking it must leave
    // the cursor with a count of 4.
    script.PickGroup(&cursor, 40960, -1, 0.25f);
    EXPECT_EQ(cursor.Count, 4);
  }
}

TEST(FxFiles, StaticTableHoldsTheTreeMeshesOfEverySnowKind) {
  lark_test::BrokerScope broker;
  for (sObject* proto : std::initializer_list<sObject*>{new sPartTable, new sGeometry, new GSMultiMtrl, new sTexture,
                                                        new sBitmap})
    broker.AddClass(proto);
  const larkdata::Bytes file = larkdata::FxStaticTable(false);
  EXPECT_EQ(file, larkdata::FxStaticTable(false));
  sObject* o = LoadBytes(file);
  ASSERT_NE(o, nullptr);
  ASSERT_EQ(o->GetClassId(), sCID_USTP);
  sPartTable* t = static_cast<sPartTable*>(o);
  for (sU32 kind = 0; kind < 3; kind++)
    for (sU32 i = 0; i < 4; i++) {
      // Ids step by 16 per snow kind and by 1 per tree, so kind 2 with tree 3 asks for 0xF0123. A
      // missing mesh ends the test here, before the chain is read.
      sPart* chain = t->Select(0xF0100 + 16 * kind + i, 0xFFFFFFFF);
      ASSERT_NE(chain, nullptr) << kind << " " << i;
      ASSERT_NE(chain->Geometry, nullptr);
      EXPECT_GE(chain->Geometry->StrideWords, 9);  // the sway reads nine words a vertex
      EXPECT_GT(chain->Geometry->VertexCount, 100);
      // The same ceiling of 2047 holds for vertices and for triangles. Three indices make a
      // triangle, so 6141 indices are exactly at the limit and 6144 are over it.
      EXPECT_LE(chain->Geometry->VertexCount, 2047);
      EXPECT_LE(chain->Geometry->IndexCount / 3, 2047);
      // The part holds only an index into the table's boxes. The extent along axis 1, the height,
      // must exceed 8 units, so a flat or collapsed tree fails even when its vertex count is
      // right.
      const sPartBox& b = t->Boxes[chain->Box];
      EXPECT_GT(b.Max[1] - b.Min[1], 8.0f);
    }
  // Two entries are sampled from the first matrix, and both have the value an identity matrix has
  // there.
  EXPECT_TRUE(t->Matrices[0].m[0][0] == 1.0f && t->Matrices[0].m[3][1] == 0.0f);
  t->Release();
}

}  // namespace
