// The immediate buffer: record chains per geometry, expansion tables, estimates and limits.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/base/render/geometry_fixture.hpp"

namespace {

struct V16 {
  sF32 x, y, z;
  sU32 c;
};
struct V24 {
  sF32 x, y, z;
  sU32 c;
  sF32 u, v;
};

const sF32 kUV[4] = {0.25f, 0.5f, 0.75f, 1.0f};

V24 VertexOut(const sGeometry& g, sInt i) {
  V24 v;
  std::memcpy(&v, GeometryFixture::VertexFloats(g, i), sizeof(v));
  return v;
}

}  // namespace

TEST_F(GeometryFixture, GridExpandsToCellsWithInterpolatedCoordinates) {
  V16 src[3 * 2] = {};  // row stride 3: only the first two columns are used
  for (int i = 0; i < 6; i++) src[i] = {sF32(i), 0, 0, 0xFF000000u | sU32(i)};
  sGeometry g;
  g.BeginDyn();
  g.AddGrid16(src, 2, 2, 3, kUV);
  EXPECT_EQ(g.EstVertices, 9);
  EXPECT_EQ(g.EstIndices, 24);
  g.EndDyn();
  ASSERT_TRUE(g.Paint());
  EXPECT_EQ(g.FillState, 3);
  EXPECT_EQ(g.Format, 0x1000104u);
  ASSERT_EQ(g.VertexCount, 4);
  EXPECT_EQ(IndicesOf(g), (std::vector<sU16>{0, 1, 3, 0, 3, 2}));
  V24 v3 = VertexOut(g, 3);
  EXPECT_EQ(v3.x, 4.0f);  // row 1 starts at source vertex 3
  EXPECT_EQ(v3.u, 0.75f);
  EXPECT_EQ(v3.v, 1.0f);
  EXPECT_EQ(VertexOut(g, 1).u, 0.75f);
  EXPECT_EQ(VertexOut(g, 1).v, 0.5f);
  EXPECT_EQ(sImm.AddTri, 2u);
  sImm.AddTri = 0;
}

TEST_F(GeometryFixture, QuadsGetTheirTextureCornersAndChainsDrawInOrder) {
  V16 q[8] = {};
  for (int i = 0; i < 8; i++) q[i] = {sF32(i), 0, 0, 0xFFFFFFFF};
  V24 q24[4] = {};
  for (int i = 0; i < 4; i++) q24[i] = {sF32(10 + i), 0, 0, 0xFF00FF00, 0.1f, 0.2f};
  sGeometry g;
  g.BeginDyn();
  g.AddQuads16(q, 2, kUV);
  g.EndDyn();
  g.BeginDyn();  // a second batch of the same frame adds to the chain
  g.AddQuads24(q24, 1);
  g.EndDyn();
  ASSERT_TRUE(g.Paint());
  ASSERT_EQ(g.VertexCount, 12);
  const sF32 corners[4][2] = {{0.25f, 0.5f}, {0.75f, 0.5f}, {0.25f, 1.0f}, {0.75f, 1.0f}};
  for (int k = 0; k < 8; k++) {
    EXPECT_EQ(VertexOut(g, k).u, corners[k & 3][0]) << k;
    EXPECT_EQ(VertexOut(g, k).v, corners[k & 3][1]) << k;
  }
  EXPECT_EQ(VertexOut(g, 8).x, 10.0f);
  EXPECT_EQ(VertexOut(g, 8).u, 0.1f);
  EXPECT_EQ(IndicesOf(g), (std::vector<sU16>{0, 1, 3, 0, 3, 2, 4, 5, 7, 4, 7, 6, 8, 9, 11, 8, 11, 10}));

  // Painting again in the frame reuses the expansion; after the device buffers were discarded it expands
  // again.
  sInt locks = sInt(sGeoStats.LockDyn);
  EXPECT_TRUE(g.Paint());
  EXPECT_EQ(sInt(sGeoStats.LockDyn), locks);
  ++sDX.FrameCounter;
  EXPECT_TRUE(g.Paint());
  EXPECT_EQ(sInt(sGeoStats.LockDyn), locks + 1);

  // Frame end: unlinked, emptied, idle; a stale geometry then draws nothing.
  sEndFrameDynamic();
  EXPECT_EQ(g.FillState, 0);
  EXPECT_EQ(g.RecHead, nullptr);
  EXPECT_EQ(sImm.Fill, 0);
  ++sDX.FrameCounter;
  EXPECT_FALSE(g.Paint());
}

TEST_F(GeometryFixture, BillboardsUseTheSharedQuadIndicesAndPrecomputedCorners) {
  sBillboardVertex items[2];
  items[0].Set({1, 2, 3}, 2.0f, 0xFF112233);
  items[1].SetCorner({0, 0, 0}, 1.0f, 0xFF445566, 3);
  EXPECT_EQ(items[1].DU, 0.5f);
  EXPECT_EQ(items[1].DV, 0.5f);
  sGeometry g;
  g.BeginDyn();
  g.AddBillboardsAxes(items, 2, kUV, {1, 0, 0}, {0, 1, 0});
  g.EndDyn();
  fake.ClearCalls();
  ASSERT_TRUE(g.Paint());
  EXPECT_EQ(g.IBEntry, nullptr);
  EXPECT_EQ(g.Format, 0x4000104u);
  EXPECT_EQ(fake.CallsNamed("SetIndices"), (std::vector<std::string>{"SetIndices(#" +
                                                                     std::to_string(fake.device->IdOf(quad)) + ")"}));
  // c0 = r + u, c3 = -(r + u), c2 = r - u, c1 = u - r, in this vertex order.
  struct {
    sF32 x, y, u, v;
  } want[4] = {{3, 4, 0.25f, 0.5f}, {-1, 0, 0.75f, 1.0f}, {3, 0, 0.25f, 1.0f}, {-1, 4, 0.75f, 0.5f}};
  for (int k = 0; k < 4; k++) {
    V24 v = VertexOut(g, k);
    EXPECT_EQ(v.x, want[k].x) << k;
    EXPECT_EQ(v.y, want[k].y) << k;
    EXPECT_EQ(v.z, 3.0f);
    EXPECT_EQ(v.c, 0xFF112233u);
    EXPECT_EQ(v.u, want[k].u) << k;
    EXPECT_EQ(v.v, want[k].v) << k;
  }
  EXPECT_EQ(VertexOut(g, 4).u, 0.75f);  // texture offset of corner 3
  EXPECT_EQ(VertexOut(g, 4).v, 1.0f);

  // Mixed with a quad record, billboards get written indices in the quad index pattern.
  V24 q[4] = {};
  sGeometry m;
  m.BeginDyn();
  m.AddQuads24(q, 1);
  m.AddBillboards(items, 1, kUV, {1, 1, 0}, {-1, 1, 0}, {1, -1, 0}, {-1, -1, 0});
  m.EndDyn();
  ASSERT_TRUE(m.Paint());
  EXPECT_EQ(IndicesOf(m), (std::vector<sU16>{0, 1, 3, 0, 3, 2, 7, 5, 6, 7, 6, 4}));
}

TEST_F(GeometryFixture, ImmediateLimitsAndStates) {
  sGeometry g;
  EXPECT_EXIT(g.AddQuads24(nullptr, 0), testing::ExitedWithCode(1), "Assertion");  // not open
  g.BeginDyn();
  EXPECT_EXIT(g.BeginDyn(), testing::ExitedWithCode(1), "Assertion");
  std::vector<V24> many(4 * 6300);
  g.AddQuads24(many.data(), 6300);  // 25200 estimated vertices
  EXPECT_EXIT(g.EndDyn(), testing::ExitedWithCode(1), "Assertion");

  // Mixed vertex sizes in one chain.
  sGeometry mixed;
  mixed.BeginDyn();
  std::vector<sU8> q32(4 * 32);
  V24 grid[4] = {};
  mixed.AddQuads32(q32.data(), 1);
  mixed.AddGrid24(grid, 2, 2, 2);
  mixed.EndDyn();
  EXPECT_EXIT(mixed.Paint(), testing::ExitedWithCode(1), "Assertion");

  // The 12 MB buffer: a record whose payload plus 32 bytes passes the end.
  sImm.Fill = sIMMEDIATE_SIZE - 4 * 24 - 31;
  sGeometry last;
  last.BeginDyn();
  EXPECT_EXIT(last.AddQuads24(many.data(), 1), testing::ExitedWithCode(1), "AddBuffer overflow");
  sImm.Fill = sIMMEDIATE_SIZE - 4 * 24 - 32;
  last.AddQuads24(many.data(), 1);  // exactly fits
  EXPECT_EQ(sImm.Fill, sIMMEDIATE_SIZE - 16);
  // Sizes whose byte count passes 2 GB are overflows too, not wrapped-around small records.
  sImm.Fill = 0;
  EXPECT_EXIT(last.AddGrid24(many.data(), 100000, 100000, 100000), testing::ExitedWithCode(1), "AddBuffer overflow");
  EXPECT_EXIT(last.AddQuads32(many.data(), 0x4000000), testing::ExitedWithCode(1), "AddBuffer overflow");
  EXPECT_EXIT(last.AddQuads24(many.data(), -1), testing::ExitedWithCode(1), "Assertion");
}
