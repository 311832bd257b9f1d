// Drawing meshes through the draw list on the recording device: the records queued, and the vertices the
// callbacks write (placement, skinning, fan indices), static parts of renderer-ready meshes.
#include <gtest/gtest.h>

#include "base/_model.hpp"
#include "base/render/frame.hpp"
#include "base/render/material.hpp"
#include "tests/base/render/geometry_fixture.hpp"
#include "tests/support/broker_scope.hpp"

namespace {

struct MeshDrawFixture : GeometryFixture {
  sFrameHooks saved;
  void SetUp() override {
    GeometryFixture::SetUp();
    saved = sFrameLink;
    sFrameLink.SetMaterial = [](GSMultiMtrl*) {};
    sFrameLink.MaterialBias = [](GSMultiMtrl*) { return 0; };
    sFrameLink.MaterialTexture0 = [](GSMultiMtrl*) -> sObject* { return nullptr; };
    sDL.Count = sDL.PoolUsed = 0;
    sDL.Layer = 0;
  }
  void TearDown() override {
    sDL.Count = sDL.PoolUsed = 0;
    sFrameLink = saved;
    GeometryFixture::TearDown();
  }
  // Runs the queued records inside a view.
  void Execute() {
    sViewParams p;
    p.Init();
    // The view record must come first: move the queued records behind one.
    std::vector<sDrawRecord> queued(sDL.Records, sDL.Records + sDL.Count);
    sDL.Count = 0;
    AddView(p, nullptr, nullptr, false);
    for (const sDrawRecord& r : queued) sDL.Records[sDL.Count++] = r;
    EndView();
    PaintDrawList();
  }
};

// One quad at z = 5 with two bones' worth of weights on vertex 2, in one part with a real material.
sMesh* Quad(GSMultiMtrl* m) {
  sMesh* mesh = new sMesh;
  mesh->Alloc(4, 1, 1);
  const sVec3 pos[4] = {{0, 0, 5}, {1, 0, 5}, {1, 1, 5}, {0, 1, 5}};
  for (int i = 0; i < 4; i++) mesh->Vertices[i].Pos = pos[i], mesh->Vertices[i].Color = 0xFF00FF00u;
  mesh->Polys[0].Count = 4;
  for (int i = 0; i < 4; i++) mesh->Polys[0].Corner[i] = i;
  m->AddRef();
  mesh->Parts[0] = {m, 0, 4, 0, 1, 0, 0};
  return mesh;
}

TEST_F(MeshDrawFixture, EditableMeshWritesPlacedFanAndSkinsByItsBones) {
  lark_test::BrokerScope broker;
  GSMultiMtrl* m = new GSMultiMtrl;
  m->TexWord[1] = 0x300;
  sMesh* mesh = Quad(m);
  sPaintParams params;
  params.Init();
  params.Pos = {1, 2, 3};
  mesh->Draw(params, 2, nullptr);  // layer 0 is bit 1: not in this mask
  EXPECT_EQ(sDL.Count, 0);
  mesh->Draw(params, 1, nullptr);
  ASSERT_EQ(sDL.Count, 1);
  EXPECT_EQ(sDL.Records[0].Kind, sDR_CALLBACK);
  EXPECT_EQ(sDL.Records[0].MatrixSlots, 1u);
  EXPECT_EQ(sDL.Records[0].Matrix[0].m[3][1], 2.0f);
  Execute();
  EXPECT_EQ(IndicesOf(*mesh->Geometry), (std::vector<sU16>{0, 1, 2, 0, 2, 3}));
  const sF32* v2 = VertexFloats(*mesh->Geometry, 2);
  EXPECT_EQ(v2[0], 1.0f);  // object space; the record's matrix places it
  EXPECT_EQ(v2[2], 5.0f);

  // With a bones list: matrix 0 the identity, bone 1 moves vertex 2 by 10 in x at weight 1.
  mesh->Bones = new sList;
  for (int b = 0; b < 2; b++) {
    sObject* o = new sObject;
    mesh->Bones->PushBack(o);
    o->Release();
  }
  mesh->Vertices[2].BoneCount = 1;
  mesh->Vertices[2].Bone[0] = 1;
  mesh->Vertices[2].Weight[0] = 1.0f;
  sRotPos bones[2];
  for (sRotPos& b : bones) b.Rot.Identity(), b.Pos = {0, 0, 0};
  bones[1].Pos = {10, 0, 0};
  mesh->Draw(params, 1, bones);
  ASSERT_EQ(sDL.Count, 1);
  EXPECT_EQ(sDL.Records[0].MatrixSlots, 3u);
  Execute();
  EXPECT_EQ(VertexFloats(*mesh->Geometry, 2)[0], 11.0f);
  EXPECT_EQ(VertexFloats(*mesh->Geometry, 1)[0], 0.0f);  // no bones: the weighted sum is empty
  mesh->Release();
  m->Release();
}

TEST_F(MeshDrawFixture, RenderReadyMeshDrawsStaticPartsDirectlyAndSkinnedPartsThroughItsCallback) {
  lark_test::BrokerScope broker;
  GSMultiMtrl* m = new GSMultiMtrl;
  m->TexWord[1] = 0x300;
  sMesh* mesh = Quad(m);
  sHwMesh* hw = new sHwMesh;
  hw->BuildFromMesh(mesh, 0, false);
  sPaintParams params;
  params.Init();
  hw->Draw(params, 1, nullptr);
  ASSERT_EQ(sDL.Count, 1);
  EXPECT_EQ(sDL.Records[0].Kind, sDR_GEOMETRY);
  Execute();
  EXPECT_EQ(hw->Parts[0].Geometry->State, sGeometry::DEVICE);
  EXPECT_EQ(IndicesOf(*hw->Parts[0].Geometry), (std::vector<sU16>{0, 1, 2, 0, 2, 3}));
  hw->Release();

  // Skinned: the caller's matrices, matrix 0 the root, bone 0 of vertex 3 at matrix 1.
  mesh->Bones = new sList;
  sObject* o = new sObject;
  mesh->Bones->PushBack(o);
  o->Release();
  mesh->Vertices[3].BoneCount = 1;
  mesh->Vertices[3].Weight[0] = 0.5f;
  hw = new sHwMesh;
  hw->BuildFromMesh(mesh, 0, false);
  std::swap(hw->Bones, mesh->Bones);
  sMatrix world, mats[2];
  world.Identity();
  mats[0].Identity();
  mats[1].Identity();
  mats[1].m[3][1] = 4.0f;
  hw->Render(world, 0.0f, mats, 0, 0);
  ASSERT_EQ(sDL.Count, 1);
  EXPECT_EQ(sDL.Records[0].Kind, sDR_CALLBACK);
  Execute();
  const sF32* v3 = VertexFloats(*hw->Parts[0].Geometry, 3);
  EXPECT_EQ(v3[1], 0.5f * (1.0f + 4.0f));
  EXPECT_EQ(v3[2], 2.5f);
  hw->Release();
  mesh->Release();
  m->Release();
}

}  // namespace
