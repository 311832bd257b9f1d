// Dynamic objects: counters, the stored item, the fill of the chosen form and the queued draw record.
#include <gtest/gtest.h>

#include "base/net/dynamic.hpp"
#include "base/render/frame.hpp"
#include "tests/base/render/geometry_fixture.hpp"

namespace {

struct V16 {
  sF32 x, y, z;
  sU32 c;
};

// Fills one quad per value unit; the N form fills two per unit, so that the form used shows in the geometry.
class Bars : public sDynamicObject {
 public:
  void Fill(sInt value) override { Add(value, 1); }
  void FillN(sInt value) override { Add(value, 2); }
  void Add(sInt value, sInt perUnit) {
    fills++;
    V16 q[4 * 8] = {};
    for (sInt i = 0; i < 4 * 8; i++) q[i] = {sF32(i), 0, 0, 0xFFFFFFFFu};
    Geometry->AddQuads16(q, value * perUnit, kUV);
  }
  sInt fills = 0;
  static constexpr sF32 kUV[4] = {0, 0, 1, 1};
};

struct DynamicObject : GeometryFixture {
  void SetUp() override {
    GeometryFixture::SetUp();
    sDL.Count = sDL.PoolUsed = 0;
  }
  void TearDown() override {
    sDL.Count = sDL.PoolUsed = 0;
    GeometryFixture::TearDown();
  }
};

TEST_F(DynamicObject, EachFormFillsTheGeometryAndQueuesItWithoutAMatrix) {
  struct Case {
    void (*paint)(sDynamicObject*, sInt, sInt);
    sInt counter1, vertices;
  };
  const Case cases[] = {{PaintDynamicObject, 0, 3 * 4}, {PaintDynamicObjectN, 500, 6 * 4}};
  for (const Case& c : cases) {
    sGeometry geometry;
    Bars bars;
    bars.Geometry = &geometry;
    bars.Material = reinterpret_cast<GSMultiMtrl*>(&bars);  // only compared
    bars.Counter0 = bars.Counter1 = 77;
    const sInt before = sDL.Count;
    c.paint(&bars, 3, 9);
    EXPECT_EQ(bars.Counter0, 0);
    EXPECT_EQ(bars.Counter1, c.counter1);
    EXPECT_EQ(bars.Item, 9);
    EXPECT_EQ(bars.fills, 1);
    ASSERT_EQ(sDL.Count, before + 1);
    const sDrawRecord& r = sDL.Records[sDL.Count - 1];
    EXPECT_EQ(r.Geometry, &geometry);
    EXPECT_EQ(r.Material, bars.Material);
    EXPECT_EQ(r.Matrix, nullptr);
    EXPECT_EQ(r.MatrixMode, 2);  // the default of a record without a matrix
    ASSERT_TRUE(geometry.Paint());
    EXPECT_EQ(geometry.VertexCount, c.vertices);
    sEndFrameDynamic();
  }
}

TEST_F(DynamicObject, ItemZeroOnlyResetsTheCounters) {
  sGeometry geometry;
  Bars bars;
  bars.Geometry = &geometry;
  bars.Item = 4;
  bars.Counter0 = 1;
  PaintDynamicObjectN(&bars, 3, 0);
  EXPECT_EQ(bars.Counter0, 0);
  EXPECT_EQ(bars.Counter1, 500);
  EXPECT_EQ(bars.Item, 4);
  EXPECT_EQ(bars.fills, 0);
  EXPECT_EQ(sDL.Count, 0);
  // Without a geometry nothing is filled or queued either.
  bars.Geometry = nullptr;
  PaintDynamicObject(&bars, 3, 5);
  EXPECT_EQ(bars.Item, 5);
  EXPECT_EQ(bars.fills, 0);
  EXPECT_EQ(sDL.Count, 0);
}

}  // namespace
