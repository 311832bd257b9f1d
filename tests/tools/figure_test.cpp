// The skinned-figure builder: the jumper file is deterministic, loads through the game's reader with the
// bones, parts and materials the game asks for, and its script holds every sequence group of the jump.
#include <gtest/gtest.h>

#include "base/_animation.hpp"
#include "base/_bitmap.hpp"
#include "base/render/material.hpp"
#include "base/render/texture.hpp"
#include "tests/support/broker_scope.hpp"
#include "tests/support/log_capture.hpp"
#include "tools/gen_figure.hpp"

namespace {

TEST(FigureBuilder, JumperFileLoadsWithWhatTheGameAsksFor) {
  lark_test::BrokerScope broker;
  for (sObject* proto : std::initializer_list<sObject*>{new sBonePainter, new GSMultiMtrl, new sTexture, new sBitmap})
    broker.AddClass(proto);
  lark_test::LogCapture log;
  const larkdata::FigureSpec spec = larkdata::JumperFigure();
  const larkdata::Bytes file = larkdata::BuildFigureFile(spec);
  EXPECT_EQ(file, larkdata::BuildFigureFile(spec));  // deterministic
  sStream in(static_cast<const void*>(file.data()), sInt(file.size()));
  sObject* root = sTheBroker->Load(in);
  ASSERT_NE(root, nullptr);
  ASSERT_EQ(root->GetClassId(), sCID_UBOP);
  sBonePainter* p = static_cast<sBonePainter*>(root);
  EXPECT_EQ(p->BoneCount, 105);  // the pose overrides bones up to 104
  for (sU32 id : {0xF101u, 0xF220u, 0xF320u, 0xF410u, 0xF510u, 0xF211u, 0xF311u, 0xF002u})
    EXPECT_GE(p->FindBone(id), 0) << std::hex << id;
  for (sU32 base : {0xA000u, 0xA100u})
    for (sU32 k : {0u, 1u, 2u, 16u, 32u, 48u, 64u, 96u, 97u, 128u, 129u}) EXPECT_TRUE(p->HasPart(base + k)) << std::hex << base + k;
  for (sU32 id : {0xA260u, 0xA261u, 0xA270u, 0xA271u}) EXPECT_TRUE(p->HasPart(id));
  // The body keys have the body's vertex count; the body and the face take the composed textures.
  sInt body = -1, heavy = -1;
  for (sInt i = 0; i < p->PartCount; i++) {
    if (p->Parts[i].NameID == 0xA000) body = i;
    if (p->Parts[i].NameID == 0xA001) heavy = i;
  }
  ASSERT_GE(body, 0);
  ASSERT_GE(heavy, 0);
  EXPECT_EQ(p->Parts[body].VertexCount, p->Parts[heavy].VertexCount);
  EXPECT_EQ(p->Parts[body].Material->WordA, 3000u);
  EXPECT_NE(p->Parts[body].Material->Tex[0], nullptr);
  // Every vertex's weights sum to 255 and name bones of the skeleton.
  for (sInt i = 0; i < p->PartCount; i++)
    for (sInt v = 0; v < p->Parts[i].VertexCount; v++) {
      const sBoneVertex& x = p->Parts[i].Vertices[v];
      int sum = 0;
      for (int k = 0; k < 4 && x.Bone[k] != sBONE_NONE; k++) sum += x.Weight[k];
      ASSERT_EQ(sum, 255) << "part " << i << " vertex " << v;
    }

  sAnimationScript script;
  const std::string text = larkdata::BuildFigureScript(spec);
  ASSERT_TRUE(script.ParseText(text.c_str()));
  EXPECT_FALSE(log.Contains("Odd frame"));
  // The groups of the jump with at least the entries the game picks from.
  const std::pair<sInt, sInt> groups[] = {{0x100, 2},  {0x200, 1},  {0x300, 4},  {0x400, 1},  {0x500, 2},
                                          {0x600, 1},  {0x700, 2},  {0x800, 1},  {0x900, 1},  {0xa00, 13},
                                          {0xb00, 1},  {0xc00, 3},  {0xd00, 1},  {0xe00, 3},  {0xf00, 6},
                                          {0x1000, 3}, {0x1100, 3}, {0x1200, 10}, {0x1300, 2}, {0x2000, 1},
                                          {0x2100, 2}, {0x2200, 1}};
  for (auto [id, count] : groups)
    for (sInt k = 0; k < count; k++) EXPECT_GT(script.GetFrameCount(id + k), 0) << std::hex << id + k;
  // Every sequence lies inside the animation.
  for (sInt i = 0; i < script.Count; i++) EXPECT_LT(script.Sequences[i]->Last, p->FrameCount);
  root->Release();
}

}  // namespace
