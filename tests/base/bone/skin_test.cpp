// Skinning and the draw records of the bone painter: skinned vertices against a reference, weights as
// stored, the records Render and Update queue with their shared matrix block, poses and blending.
#include <gtest/gtest.h>

#include "base/render/frame.hpp"
#include "base/render/geometry.hpp"
#include "tests/base/bone/bone_fixture.hpp"
#include "tests/support/log_capture.hpp"

namespace {

// A painter of two bones and the given parts, without a record: bone 1 turned 90 degrees about z at (1, 2, 3).
struct TwoBones {
  sBonePainter p;
  GSMultiMtrl* material = new GSMultiMtrl;

  // EvalAnimation works out SkinMatrices from the bones' Rot and Pos, so the bones and both matrix
  // arrays must be in place before it runs. Each part takes its own reference to the one shared
  // material.
  explicit TwoBones(std::vector<std::pair<sU32, std::vector<sBoneVertex>>> parts) {
    p.BoneCount = 2;
    p.Bones = new sBone[2];
    p.Bones[1].Parent = 0;
    p.Bones[1].InvBind.Identity();
    // Sine and cosine of 45 degrees, half the turn: x goes to y and y to -x. With the identity
    // InvBind the skin matrix of bone 1 is just this turn followed by the move.
    p.Bones[1].Rot = {0, 0, 0.70710678f, 0.70710678f};
    p.Bones[1].Pos[0] = 1, p.Bones[1].Pos[1] = 2, p.Bones[1].Pos[2] = 3;
    p.SkinMatrices = new sMatrix[2];
    p.WorldMatrices = new sMatrix[2];
    p.PartCount = sInt(parts.size());
    p.Parts = new sBonePart[parts.size()];
    for (size_t i = 0; i < parts.size(); i++) {
      sBonePart& part = p.Parts[i];
      part.NameID = parts[i].first;
      part.VertexCount = sInt(parts[i].second.size());
      part.Vertices = new sBoneVertex[parts[i].second.size()];
      for (size_t v = 0; v < parts[i].second.size(); v++) part.Vertices[v] = parts[i].second[v];
      part.IndexCount = 3;
      part.Indices = new sU16[4]{0, 0, 0, 0};
      part.Material = material;
      material->AddRef();
      part.Geometry = new sGeometry;
    }
    p.EvalAnimation(0, 1.0f, 0, nullptr);
    p.PrepareFlag = 0;  // no device here
  }
  // This body runs before p is destroyed, so it gives back only the fixture's own reference; those
  // taken for the parts are still held at that point.
  ~TwoBones() { material->Release(); }
};

// Weights are bytes with 255 as 1.0. The normal is fixed at +y, and U and V are values a float
// holds exactly, which lets the tests compare them without a tolerance.
sBoneVertex Vertex(float x, float y, float z, std::array<sU8, 4> bones, std::array<sU8, 4> weights) {
  sBoneVertex v = {};
  v.Pos[0] = x, v.Pos[1] = y, v.Pos[2] = z;
  v.Normal[0] = 0, v.Normal[1] = 1, v.Normal[2] = 0;
  for (int k = 0; k < 4; k++) v.Bone[k] = bones[size_t(k)], v.Weight[k] = weights[size_t(k)];
  v.U = 0.25f, v.V = 0.75f;
  return v;
}

TEST(BoneSkinning, VerticesAreWeightedSumsOfTheirBones) {
  const sU8 N = sBONE_NONE;
  // Vertex 0 has sBONE_NONE in its first slot but bone 1 at full weight in the rest: its zeros
  // show that the first empty slot ends the list. Weights are not brought back to a sum of 1, so
  // 128 + 128 gives 256/255.
  TwoBones rig({{1,
                 {Vertex(1, 0, 0, {N, 1, 1, 1}, {255, 255, 255, 255}),   // no bone: all zero
                  Vertex(1, 0, 0, {1, 0, N, N}, {255, 0, 0, 0}),         // bone 1 fully
                  Vertex(1, 0, 0, {0, 1, N, N}, {128, 128, 0, 0}),       // 256/255 of the average
                  Vertex(0, 1, 0, {1, 0, 1, 0}, {64, 64, 64, 64})}}});   // four bones, 256/255
  // The scale acts on positions, not on normals. Vertex 2 adds (1, 0, 0) and (1, 3, 3) to (2, 3,
  // 3), times 128/255 and 2: about (2.008, 3.012, 3.012).
  rig.p.PosScale = 2.0f;
  sGeometry geo;
  rig.p.SkinPart(&geo, rig.p.Parts[0], rig.p.SkinMatrices, false);
  ASSERT_EQ(geo.State, sGeometry::SYSTEM);
  ASSERT_EQ(geo.Format, sBONE_SKINFORMAT);
  const sSkinVertex* out = static_cast<const sSkinVertex*>(geo.Verts);
  // Bone 1 maps (1, 0, 0) to (1, 3, 3) and the normal (0, 1, 0) to (-1, 0, 0); bone 0 is the identity.
  const float expect[4][6] = {
      {0, 0, 0, 0, 0, 0},
      {2 * 1, 2 * 3, 2 * 3, -1, 0, 0},
      {2 * (128 / 255.0f) * 2, 2 * (128 / 255.0f) * 3, 2 * (128 / 255.0f) * 3, -(128 / 255.0f), 128 / 255.0f, 0},
      // (0, 1, 0) by bone 1 is (0, 2, 3); by bone 0 (0, 1, 0): 2 x 64/255 of each, twice
      {0, 2 * 2 * (64 / 255.0f) * 3, 2 * 2 * (64 / 255.0f) * 3, 2 * (64 / 255.0f) * -1, 2 * (64 / 255.0f), 0},
  };
  for (int i = 0; i < 4; i++) {
    const sSkinVertex& v = out[i];
    const float got[6] = {v.Pos[0], v.Pos[1], v.Pos[2], v.Normal[0], v.Normal[1], v.Normal[2]};
    for (int k = 0; k < 6; k++) EXPECT_NEAR(got[k], expect[i][k], 1e-5f) << "vertex " << i << " value " << k;
    EXPECT_EQ(v.U, 0.25f);
    EXPECT_EQ(v.V, 0.75f);
  }
}

TEST(BoneSkinning, RenderQueuesOneCallbackPerPartWithOneSharedBlock) {
  const sU8 N = sBONE_NONE;
  std::vector<sBoneVertex> tri(3, Vertex(0, 0, 0, {1, N, N, N}, {255, 0, 0, 0}));
  TwoBones rig({{0xA000, tri}, {0xA010, tri}, {0xA000, tri}});
  rig.p.LightSel = 0x80000003;
  rig.p.Priority = 4;
  sView view;
  view.Init();
  view.World.Identity();
  view.World.m[3][2] = 7.0f;
  // The draw list and its matrix pool are global, so both counts start at zero here; the indices
  // and totals below depend on it.
  sDL.Count = sDL.PoolUsed = 0;

  // Filter 0xA000: parts 0 and 2.
  ASSERT_TRUE(rig.p.Render(&view, 0xA000, false, nullptr, -1));
  ASSERT_EQ(sDL.Count, 2);
  sDrawRecord& a = sDL.Records[0];
  sDrawRecord& b = sDL.Records[1];
  EXPECT_EQ(a.Kind, sDR_CALLBACK);
  EXPECT_EQ(a.Callback, &sBonePainter::RenderCallback);
  // Slot 0 is the world matrix and slots 1 and 2 are the two bones, so the first record owns 3
  // slots. The second points at the same block, and PoolUsed staying at 3 shows that it took
  // nothing more from the pool.
  EXPECT_EQ(a.MatrixSlots, 3u);
  EXPECT_EQ(b.MatrixSlots, 1u);
  EXPECT_EQ(b.Matrix, a.Matrix);
  EXPECT_EQ(rig.p.SharedBlock, a.Matrix);
  EXPECT_EQ(a.Matrix[0].m[3][2], 7.0f);
  EXPECT_EQ(std::memcmp(&a.Matrix[2], &rig.p.SkinMatrices[1], sizeof(sMatrix)), 0);
  EXPECT_EQ(a.Data, &rig.p.Parts[0]);
  EXPECT_EQ(b.Data, &rig.p.Parts[2]);
  EXPECT_EQ(a.Object, &rig.p);
  EXPECT_EQ(a.Light, 0x80000003u);
  EXPECT_EQ(a.Priority, 4);
  EXPECT_EQ(a.Material, rig.material);
  EXPECT_EQ(a.Geometry, nullptr);
  EXPECT_EQ(sDL.PoolUsed, 3);

  // The block is a copy: evaluating again for another figure leaves the queued matrices as they were.
  rig.p.Bones[1].Pos[0] = 100.0f;
  rig.p.EvalAnimation(0, 1.0f, 0, nullptr);
  EXPECT_NE(a.Matrix[2].m[3][0], rig.p.SkinMatrices[1].m[3][0]);

  // A given material and priority; a filter no part carries queues nothing and still answers true.
  GSMultiMtrl* other = new GSMultiMtrl;
  // Filter 0 takes all three parts, so the count goes from 2 to 5. The priority 9 wins over the
  // painter's own 4, which -1 had selected above.
  ASSERT_TRUE(rig.p.Render(&view, 0, false, other, 9));
  EXPECT_EQ(sDL.Count, 5);
  EXPECT_EQ(sDL.Records[2].Material, other);
  EXPECT_EQ(sDL.Records[4].Priority, 9);
  ASSERT_TRUE(rig.p.Render(&view, 0x5555, false, nullptr, -1));
  EXPECT_EQ(sDL.Count, 5);
  other->Release();

  // Culled: nothing queued, false.
  view.SetCamera([] { sMatrix3 m; m.Identity(); return m; }(), sVec3{0, 0, -10}, 1.0f, nullptr);
  view.World.Identity();
  view.World.m[3][2] = -100.0f;  // behind the camera
  view.UpdateMatrices();
  EXPECT_FALSE(rig.p.Render(&view, 0, true, nullptr, -1));
  EXPECT_EQ(sDL.Count, 5);
  sDL.Count = sDL.PoolUsed = 0;
}

TEST(BoneSkinning, PosesSkinOnceAndDrawAsGeometry) {
  const sU8 N = sBONE_NONE;
  std::vector<sBoneVertex> tri(3, Vertex(1, 0, 0, {1, N, N, N}, {255, 0, 0, 0}));
  TwoBones rig({{0x1301, tri}, {0x1302, tri}});
  // The pose has one Geometry slot per part and fills the one whose id matches; the other stays
  // null.
  sBonePose* pose = rig.p.CreatePose(0x1302, 5);
  EXPECT_EQ(pose->Geometry[0], nullptr);
  ASSERT_NE(pose->Geometry[1], nullptr);
  EXPECT_EQ(pose->Geometry[1]->KeepData, 1);
  EXPECT_EQ(pose->Flag, 5);
  rig.p.ApplyPose(pose, 1);
  const sSkinVertex* v = static_cast<const sSkinVertex*>(pose->Geometry[1]->Verts);
  EXPECT_NEAR(v[0].Pos[1], 3.0f, 1e-6f);
  sView view;
  view.Init();
  view.World.Identity();
  sDL.Count = sDL.PoolUsed = 0;
  ASSERT_TRUE(rig.p.Update(pose, &view, 0x1302, false, -1, nullptr));
  ASSERT_EQ(sDL.Count, 1);
  EXPECT_EQ(sDL.Records[0].Kind, sDR_GEOMETRY);
  EXPECT_EQ(sDL.Records[0].Geometry, pose->Geometry[1]);
  // The vertices are skinned already, so the record needs one matrix, the world, and none for the
  // bones.
  EXPECT_EQ(sDL.Records[0].MatrixMode, 1);
  EXPECT_EQ(sDL.Records[0].MatrixSlots, 1u);
  // The record points at the pose's geometry, so the list is emptied before the pose goes.
  sDL.Count = sDL.PoolUsed = 0;
  delete pose;
  EXPECT_DEATH(rig.p.ApplyPose(nullptr, 1), "");
}

TEST(BoneSkinning, BlendPartMorphsTheLastPartOfThatId) {
  const sU8 N = sBONE_NONE;
  std::vector<sBoneVertex> tri(3, Vertex(9, 9, 9, {0, N, N, N}, {255, 0, 0, 0}));
  TwoBones rig({{0xA000, tri}, {0xA000, tri}});
  // Six floats a vertex, position then normal, times three vertices. Vertex 2 starts at 12; with f
  // = 0.25 its x is 1.2 * 0.75 + -7 * 0.25 = -0.85.
  std::vector<float> a(18), b(18);
  for (int k = 0; k < 18; k++) a[size_t(k)] = float(k) * 0.1f, b[size_t(k)] = 5.0f - float(k);
  for (float f : {0.0f, 1.0f, 0.25f}) {
    rig.p.BlendPart(0xA000, a.data(), b.data(), f);
    const sBoneVertex& v = rig.p.Parts[1].Vertices[2];
    for (int k = 0; k < 3; k++) {
      const float pa = a[size_t(12 + k)], pb = b[size_t(12 + k)], na = a[size_t(15 + k)], nb = b[size_t(15 + k)];
      // Both ends must match exactly; a blend written as a + (b - a) * f could miss b by rounding
      // at f = 1.
      if (f == 0.0f) {
        EXPECT_EQ(v.Pos[k], pa);
        EXPECT_EQ(v.Normal[k], na);
      }
      if (f == 1.0f) {
        EXPECT_EQ(v.Pos[k], pb);
        EXPECT_EQ(v.Normal[k], nb);
      }
      EXPECT_NEAR(v.Pos[k], pa * (1 - f) + pb * f, 1e-6f);
    }
    EXPECT_EQ(v.Bone[0], 0);
    EXPECT_EQ(v.U, 0.25f);
  }
  EXPECT_EQ(rig.p.Parts[0].Vertices[2].Pos[0], 9.0f);  // the earlier part keeps its shape
  lark_test::LogCapture log;
  rig.p.BlendPart(0xB000, a.data(), b.data(), 0.5f);
  EXPECT_EQ(log.Text(), "<BonePainter> Could not find NameID for Blending!\n");
}

}  // namespace
