// The sprite batcher on the recording fake device: its record, batching by material, the texture-size
// shortcut, AddQuad's screen test, the mapping applied when the draw list runs, both vertex forms and the
// limits with their log lines.
#include <gtest/gtest.h>

#include "base/_start.hpp"
#include "base/_unifont.hpp"
#include "base/render/frame.hpp"
#include "base/render/material.hpp"
#include "base/render/texture.hpp"
#include "tests/base/render/geometry_fixture.hpp"
#include "tests/support/broker_scope.hpp"
#include "tests/support/record_image.hpp"

namespace {

using lark_test::Words;

struct SpriteTest : GeometryFixture {
  lark_test::BrokerScope scope;
  sTexture* tex = nullptr;

  void SetUp() override {
    GeometryFixture::SetUp();
    sShellVars.ReqWidth = 800, sShellVars.ReqHeight = 600;
    sDL.Count = sDL.PoolUsed = 0;
    tex = new sTexture;
    tex->Width = 64, tex->Height = 32;
  }
  void TearDown() override {
    SafeRelease(tex);
    sDL.Count = sDL.PoolUsed = 0;
    GeometryFixture::TearDown();
  }
  GSMultiMtrl* Material(sU32 mode) {
    GSMultiMtrl* m = new GSMultiMtrl;
    m->Mode = mode;
    m->SetTexture(0, tex);
    return m;
  }
  // A handler of 4 materials (mode 3, 3, 3 and 4) and 8 slots per half.
  sSpriteHandler* Handler() {
    sSpriteHandler* h = new sSpriteHandler;
    h->Init(4, 8);
    for (sInt i = 0; i < 4; i++) {
      GSMultiMtrl* m = Material(i == 3 ? 4 : 3);
      h->SetMaterial(i, m);
      m->Release();
    }
    return h;
  }
  // Runs a queued callback record and returns the drawn vertices' floats (8 or 6 per vertex).
  std::vector<sF32> Run(sDrawRecord* r, sSpriteHandler* h) {
    r->Callback(r);
    sGeometry& g = *h->Geo;
    std::vector<sF32> out;
    for (sInt v = 0; v < g.VertexCount; v++) {
      const sF32* f = VertexFloats(g, v);
      out.insert(out.end(), f, f + g.StrideWords);
    }
    return out;
  }
  static void Sprite(sSpriteHandler* h, sInt mnr, sF32 x0, sF32 y0, sF32 x1, sF32 y1) {
    h->AddSprite(mnr, x0, y0, x1, y1, 0xFF112233, 0.5f, 0.0f, 0.0f, 1.0f, 1.0f, 0.25f, 0.25f, 0.75f, 0.75f);
  }
};

TEST_F(SpriteTest, RecordReadAndWrittenBackByteForByte) {
  scope.AddClass(new sSpriteHandler);
  scope.AddClass(new GSMultiMtrl);
  scope.AddClass(new sTexture);
  // The material's record as the material layer writes it, pointing at the texture (save index 2).
  GSMultiMtrl* m = Material(3);
  lark_test::Bytes emat = lark_test::RecordOf(m, [&] { tex->SaveIndex = 2; });
  tex->SaveIndex = -1;
  m->Release();
  const lark_test::Bytes file = lark_test::ObjectFile({
      {sCID_SPRH, Words({1, 1, 4, 16, 1})},  // version, 1 material of 4, 16 slots, material at index 1
      {sCID_EMAT, emat},
      {sMakeId("ETEX"), Words({2, 64, 32, 5, 1, 0, 0xFFFFFFFFu, 0, 0})},
  });
  sObject* root = lark_test::LoadImage(file);
  ASSERT_NE(root, nullptr);
  ASSERT_EQ(root->GetClassId(), sCID_SPRH);
  sSpriteHandler* h = static_cast<sSpriteHandler*>(root);
  EXPECT_EQ(h->MaxMNr, 4);
  EXPECT_EQ(h->MaxSNr, 16);
  EXPECT_EQ(h->MatCount, 1);
  ASSERT_NE(h->Mat[0], nullptr);
  EXPECT_EQ(h->Mat[0]->Tex[0]->Width, 64);
  EXPECT_EQ(h->Mat[1], nullptr);
  EXPECT_EQ(lark_test::SaveImage(h), file);
  h->Release();

  // Sizes that do not fit are refused.
  for (const lark_test::Bytes& bad : {Words({1, 5, 4, 16}), Words({1, 0, 0xFFFFFFFFu, 16}), Words({1, 0, 4, 0x7FFFFFFF}),
                           Words({1, 2, 4, 16, 1})}) {
    sObject* o = lark_test::LoadImage(lark_test::ObjectFile({{sCID_SPRH, bad}}));
    EXPECT_EQ(o, nullptr);
    SafeRelease(o);
  }
}

TEST_F(SpriteTest, MaterialsDrawInIndexOrderEachInInsertionOrder) {
  sSpriteHandler* h = Handler();
  Sprite(h, 2, 10, 20, 30, 40);
  Sprite(h, 2, 50, 60, 70, 80);
  Sprite(h, 1, 1, 2, 3, 4);
  EXPECT_EQ(h->stnr, 3);
  h->Flush(true);
  ASSERT_EQ(sDL.Count, 2);
  EXPECT_EQ(sDL.Records[0].Material, h->Mat[1]);
  EXPECT_EQ(sDL.Records[0].User0, 1u);
  EXPECT_EQ(sDL.Records[0].MatrixMode, 2);
  EXPECT_EQ(sDL.Records[1].Material, h->Mat[2]);
  EXPECT_EQ(sDL.Records[1].User0, 2u);
  EXPECT_EQ(h->Half, 1);
  EXPECT_EQ(h->stnr, 0);

  std::vector<sF32> v = Run(&sDL.Records[1], h);
  ASSERT_EQ(v.size(), 8u * 6u);
  // Corners (x0, y0), (x1, y0), (x1, y1), (x0, y1) at depth 0.1, the first sprite first.
  const sF32 want[8][2] = {{10, 20}, {30, 20}, {30, 40}, {10, 40}, {50, 60}, {70, 60}, {70, 80}, {50, 80}};
  for (int k = 0; k < 8; k++) {
    EXPECT_EQ(v[size_t(k) * 6], want[k][0]) << k;
    EXPECT_EQ(v[size_t(k) * 6 + 1], want[k][1]) << k;
    EXPECT_EQ(v[size_t(k) * 6 + 2], 0.1f);
    EXPECT_EQ(lark_test::FloatBits(v[size_t(k) * 6 + 3]), 0xFF112233u);
  }
  EXPECT_EQ(v[4 * 6 + 4], 0.0f);   // u of the second sprite's first corner
  EXPECT_EQ(v[6 * 6 + 5], 1.0f);   // v of its lower corners
  EXPECT_EQ(IndicesOf(*h->Geo), (std::vector<sU16>{1, 0, 3, 1, 3, 2, 5, 4, 7, 5, 7, 6}));
  h->Release();
}

TEST_F(SpriteTest, TextureSizeShortcutAndTheScreenTestOfQuads) {
  sSpriteHandler* h = Handler();
  Sprite(h, 0, 10, 5, sSPRITE_TEXSIZE, sSPRITE_TEXSIZE);
  Sprite(h, 0, 10, 5, -123456.5f, 7);
  EXPECT_EQ(h->Slots[0][0].V[2].x, 74.0f);
  EXPECT_EQ(h->Slots[0][0].V[2].y, 37.0f);
  EXPECT_EQ(h->Slots[0][1].V[2].x, -123456.5f);
  EXPECT_EQ(h->Slots[0][1].V[2].y, 7.0f);

  struct Case {
    sF32 x, y;
    bool added;
  } cases[] = {{800.05f, 10, true}, {0, 0, true},     {800.1f, 10, false},
               {-0.01f, 10, false}, {10, 600.1f, false}, {10, 600.05f, true}};
  for (const Case& c : cases) {
    sInt before = h->stnr;
    sSpriteVertex a, b, d, e;
    a.Set(5, 5, 0xFFFFFFFF, 0, 0, 0, 0, 0);
    b.Set(c.x, 5, 0xFFFFFFFF, 1, 0, 0, 0, 0);
    d.Set(c.x, c.y, 0xFFFFFFFF, 1, 1, 0, 0, 0);
    e.Set(5, 20, 0xFFFFFFFF, 0, 1, 0, 0, 0);
    h->AddQuad(0, a, b, d, e);
    EXPECT_EQ(h->stnr - before, c.added ? 1 : 0) << c.x << "," << c.y;
  }
  h->Release();
}

TEST_F(SpriteTest, MappingOfTheDrawTimeAndBothVertexForms) {
  sSpriteHandler* h = Handler();
  Sprite(h, 0, 400, 300, 800, 600);
  Sprite(h, 3, 0, 0, 100, 100);  // mode 4: 32-byte vertices with both coordinate pairs
  h->Flush(false);
  ASSERT_EQ(sDL.Count, 2);
  EXPECT_EQ(sDL.Records[0].Callback, &sSpriteHandler::DrawCallback24);
  EXPECT_EQ(sDL.Records[1].Callback, &sSpriteHandler::DrawCallback32);
  h->SetScreenRect(0, 0, 1024, 768);  // after the sprites were added and flushed
  std::vector<sF32> v = Run(&sDL.Records[0], h);
  EXPECT_EQ(h->Geo->Format, 0x1000104u);
  EXPECT_FLOAT_EQ(v[0], 512.0f);
  EXPECT_FLOAT_EQ(v[1], 384.0f);
  EXPECT_FLOAT_EQ(v[2 * 6], 1024.0f);
  EXPECT_FLOAT_EQ(v[2 * 6 + 1], 768.0f);
  v = Run(&sDL.Records[1], h);
  EXPECT_EQ(h->Geo->Format, 0x1000204u);
  ASSERT_EQ(v.size(), 4u * 8u);
  EXPECT_EQ(v[6], 0.25f);       // s, t of the first corner
  EXPECT_EQ(v[2 * 8 + 7], 0.75f);

  // A frame without sprites queues nothing and still switches halves.
  sDL.Count = 0;
  h->Flush(true);
  EXPECT_EQ(sDL.Count, 0);
  EXPECT_EQ(h->Half, 0);
  h->Release();
}

TEST_F(SpriteTest, InitFromCopiesTheMaterials) {
  sSpriteHandler* h = Handler();
  sSpriteHandler* copy = new sSpriteHandler;
  copy->InitFrom(h);
  EXPECT_EQ(copy->MatCount, 4);
  for (sInt i = 0; i < 4; i++) {
    ASSERT_NE(copy->Mat[i], nullptr);
    EXPECT_NE(copy->Mat[i], h->Mat[i]);
    EXPECT_EQ(copy->Mat[i]->Mode, h->Mat[i]->Mode);
    EXPECT_EQ(copy->Mat[i]->Tex[0], tex);
  }
  copy->Release();
  h->Release();
}

TEST_F(SpriteTest, LimitsLogAndEndTheProgram) {
  sSpriteHandler* h = Handler();
  EXPECT_EXIT(Sprite(h, 4, 0, 0, 1, 1), testing::ExitedWithCode(1), "failed: mnr=4 < MaxMNr=4");
  EXPECT_EXIT(Sprite(h, -1, 0, 0, 1, 1), testing::ExitedWithCode(1), "failed: mnr=-1 < MaxMNr=4");
  h->SetMaterial(2, nullptr);
  EXPECT_EXIT(Sprite(h, 2, 0, 0, 1, 1), testing::ExitedWithCode(1), "failed: Mat\\[mnr\\]=0x00000000");
  for (int i = 0; i < 8; i++) Sprite(h, 0, 0, 0, 1, 1);
  EXPECT_EXIT(Sprite(h, 0, 0, 0, 1, 1), testing::ExitedWithCode(1), "failed: stnr=8 < MaxSNr=8");
  sSpriteVertex v;
  v.Set(1, 1, 0, 0, 0, 0, 0, 0);
  EXPECT_EXIT(h->AddQuad(0, v, v, v, v), testing::ExitedWithCode(1), "Assertion");
  EXPECT_EXIT(h->Init(4, 8), testing::ExitedWithCode(1), "Assertion");
  h->Release();
}

}  // namespace
