// Mesh conversion (layouts, indices, tangents, static and dynamic), optimisation and morph blending.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "base/_model.hpp"
#include "base/model/meshdraw.hpp"
#include "base/render/material.hpp"
#include "tests/support/broker_scope.hpp"
#include "tests/support/log_capture.hpp"

namespace {

// A mesh of one quad (four vertices) and one triangle sharing vertices 0 and 2, in one part.
sMesh* QuadMesh(GSMultiMtrl* material) {
  sMesh* m = new sMesh;
  m->Alloc(5, 2, 1);
  const sVec3 pos[5] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 2, 0}};
  for (int i = 0; i < 5; i++) {
    m->Vertices[i].Pos = pos[i];
    m->Vertices[i].Normal = {0, 0, 1};
    m->Vertices[i].Color = 0xFF000000u + sU32(i);
    m->Vertices[i].UV[0] = float(i);
    m->Vertices[i].UV[2] = float(10 + i);
  }
  m->Polys[0].Count = 4;
  for (int i = 0; i < 4; i++) m->Polys[0].Corner[i] = i;
  m->Polys[0].Plane = {0, 0, 1};
  m->Polys[1].Count = 3;
  m->Polys[1].Corner[0] = 0, m->Polys[1].Corner[1] = 2, m->Polys[1].Corner[2] = 4;
  if (material) material->AddRef();
  m->Parts[0] = {material, 0, 5, 0, 2, 0, 0};
  return m;
}

float WordFloat(sU32 w) {
  float f;
  std::memcpy(&f, &w, 4);
  return f;
}

TEST(MeshConversion, LayoutsAndModesAsATable) {
  lark_test::BrokerScope broker;
  struct Case {
    const char* name;
    std::function<void(GSMultiMtrl*, sMesh*)> setup;
    int mode;
    sU32 format;
    int size;
    bool dynamic;
  };
  const Case cases[] = {
      {"one pair", [](GSMultiMtrl*, sMesh*) {}, 0, 0x1000106, 9, false},
      {"two pairs", [](GSMultiMtrl* m, sMesh*) { m->TexWord[1] = 0x10; }, 0, 0x1000206, 11, false},
      {"no pairs", [](GSMultiMtrl* m, sMesh*) { m->TexWord[0] = 0x10, m->TexWord[1] = 0x20; }, 0, 0x1000006, 7, false},
      {"tangent", [](GSMultiMtrl* m, sMesh*) { m->Flags = sMF_TANGENT; }, 0, 0x100010E, 10, false},
      {"skinned", [](GSMultiMtrl*, sMesh* s) { s->Vertices[1].BoneCount = 1, s->Vertices[1].Weight[0] = 1; }, 0,
       0x1000116, 14, true},
      {"skinned static", [](GSMultiMtrl*, sMesh* s) { s->Vertices[1].BoneCount = 1; }, 1, 0x1000116, 14, false},
      {"dynamic by mode", [](GSMultiMtrl*, sMesh*) {}, 2, 0x1000106, 9, true},
      {"morph",
       [](GSMultiMtrl*, sMesh* s) {
         s->MorphFrames = 2, s->MorphStride = 3;
         s->Morph = new sF32[2 * 5 * 3]();
       },
       0, 0x1000106, 6, true},
      {"morph static", [](GSMultiMtrl*, sMesh* s) {
         s->MorphFrames = 1, s->MorphStride = 3;
         s->Morph = new sF32[5 * 3]();
       },
       1, 0x1000106, 6, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GSMultiMtrl* mat = new GSMultiMtrl;
    mat->TexWord[1] = 0x300;  // the default's slot 1 takes the second coordinate pair
    sMesh* mesh = QuadMesh(mat);
    c.setup(mat, mesh);
    sHwMesh* hw = new sHwMesh;
    hw->BuildFromMesh(mesh, c.mode, false);
    ASSERT_EQ(hw->PartCount, 1);
    const sHwPart& p = hw->Parts[0];
    EXPECT_EQ(p.Format, c.format);
    EXPECT_EQ(p.VertexSize, c.size);
    EXPECT_EQ(p.VertexCount, 5);
    EXPECT_EQ(hw->WordCount, 5 * c.size);
    EXPECT_EQ(bool(hw->DynamicFlag), c.dynamic);
    // The quad is the fan (0, 1, 2), (0, 2, 3); the triangle follows.
    ASSERT_EQ(p.IndexCount, 9);
    const sU16 fan[9] = {0, 1, 2, 0, 2, 3, 0, 2, 4};
    for (int i = 0; i < 9; i++) EXPECT_EQ(hw->Indices[i], fan[i]);
    // Vertex 3: position first unless morphing, then normal; the colour after normal (and skin words).
    const sU32* v = hw->VertexWords + 3 * c.size;
    int at = 0;
    if (!hw->Morph) {
      EXPECT_EQ(WordFloat(v[0]), 0.0f);
      EXPECT_EQ(WordFloat(v[1]), 1.0f);
      at = 3;
    }
    EXPECT_EQ(WordFloat(v[at + 2]), 1.0f);
    at += 3 + ((p.Format & sHMF_SKIN) ? 5 : 0);
    EXPECT_EQ(v[at], 0xFF000003u);
    if (p.Format & sHMF_TANGENT) {
      // Vertex 3 lies in the fan triangle (0, 2, 3): the edge from vertex 2 to vertex 0, (-1, -1, 0)
      // normalised, each component as (integer part of 127 c + 128) & 255.
      EXPECT_EQ(v[at + 1], 0x7F000000u + (38u << 16) + (38u << 8) + 128u);
    }
    hw->Release();
    mesh->Release();
    mat->Release();
  }
}

TEST(MeshConversion, ConvertMeshesReplacesEditableMeshesInTheTree) {
  lark_test::BrokerScope broker;
  sModel* root = new sModel;
  sModel* group = new sModel;
  sMesh* mesh = QuadMesh(nullptr);
  mesh->SetName("quad");
  mesh->FloatA = 3.5f;
  mesh->TransB.Kind = sTransform::MATRIX;
  mesh->TransB.Trans = {1, 2, 3};
  group->AddChild(mesh);
  mesh->Release();
  root->AddChild(group);
  group->Release();
  sInt base = root->sName::GetFieldCount();
  ASSERT_TRUE(root->SetField(base + 0, nullptr));  // "Convert"
  sHwMesh* hw = dynamic_cast<sHwMesh*>(root->Child(0)->Child(0));
  ASSERT_NE(hw, nullptr);
  EXPECT_STREQ(hw->GetName(), "quad");
  EXPECT_EQ(hw->FloatA, 3.5f);
  EXPECT_EQ(hw->TransB.Trans.z, 3.0f);
  EXPECT_EQ(hw->BoundsMax.x, 2.0f);
  EXPECT_EQ(root->BoundsMax.y, 2.0f);
  EXPECT_EQ(root->Child(0)->BoundsMax.x, 2.0f);
  EXPECT_EQ(hw->GetLayerMask(), 0u);  // a part without material has no layer bit
  root->Release();
}

TEST(MeshOptimize, PartsOfEquivalentMaterialsMergeAndDegenerateFacesGo) {
  lark_test::BrokerScope broker;
  lark_test::LogCapture log;
  GSMultiMtrl* a = new GSMultiMtrl;
  GSMultiMtrl* b = new GSMultiMtrl;  // same settings as a
  GSMultiMtrl* c = new GSMultiMtrl;
  c->Layer = 3;
  sMesh* m = new sMesh;
  // Three parts of one triangle each; the first two share two vertex positions; the third is degenerate.
  m->Alloc(9, 3, 3);
  const sVec3 pos[9] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {0, 0, 0}, {1, 1, 1}, {2, 2, 2}};
  for (int i = 0; i < 9; i++) m->Vertices[i].Pos = pos[i], m->Vertices[i].Marker = 1, m->Vertices[i].Number = 5;
  for (int k = 0; k < 3; k++) {
    m->Polys[k].Count = 3;
    for (int i = 0; i < 3; i++) m->Polys[k].Corner[i] = 3 * k + i;
  }
  GSMultiMtrl* mats[3] = {a, b, c};
  for (int k = 0; k < 3; k++) {
    mats[k]->AddRef();
    m->Parts[k] = {mats[k], 3 * k, 3, k, 1, 0, 0};
  }
  EXPECT_EQ(m->GetLayerMask(), 1u | 8u);
  m->Optimize(false, true);
  EXPECT_TRUE(log.Contains("Killed 1 faces"));
  ASSERT_EQ(m->PartCount, 1);
  EXPECT_EQ(m->Parts[0].Material, a);
  EXPECT_EQ(m->PolyCount, 2);
  EXPECT_EQ(m->VertexCount, 4);  // (1,0,0) and (0,1,0) welded
  EXPECT_EQ(m->Polys[1].Corner[0], 1);
  EXPECT_EQ(m->Vertices[0].Marker, 0);
  EXPECT_EQ(m->Vertices[0].Number, 0u);
  m->Release();
  a->Release();
  b->Release();
  c->Release();
}

TEST(MeshOptimize, MorphMeshesKeepPolygonsAndTheirMorphValues) {
  lark_test::BrokerScope broker;
  sMesh* m = QuadMesh(nullptr);
  m->MorphFrames = 2;
  m->MorphStride = 3;
  m->Morph = new sF32[2 * 5 * 3];
  for (int i = 0; i < 30; i++) m->Morph[i] = float(i);
  // Vertex 4 equals vertex 0 but moves differently: it must not be welded.
  m->Vertices[4] = m->Vertices[0];
  m->Optimize(false, true);
  EXPECT_EQ(m->PolyCount, 2);
  EXPECT_EQ(m->VertexCount, 5);
  EXPECT_EQ(m->Morph[(1 * 5 + 4) * 3], float((1 * 5 + 4) * 3));
  m->Release();
}

TEST(MeshMorph, BlendStepsIn256thsAndWraps) {
  const sF32 morph[2 * 1 * 3] = {0, 0, 0, 256, 512, 1024};
  // t x 10.24 = 255.488: frame 0, fraction 255/256.
  sVec3 p = sMorphBlend(morph, 2, 1, 3, 0, 24.95f);
  EXPECT_EQ(p.x, 255.0f);
  EXPECT_EQ(p.z, 1020.0f);
  // One frame on: frame 1 blends back towards frame 0.
  p = sMorphBlend(morph, 2, 1, 3, 0, 25.0f);
  EXPECT_EQ(p.x, 256.0f);
  p = sMorphBlend(morph, 2, 1, 3, 0, 75.0f);  // 768: frame 3 mod 2 = 1
  EXPECT_EQ(p.y, 512.0f);
}

}  // namespace
