// The static part table: its record read from hand-assembled words and written back, selections and their
// chains, the material ordering of the first draw, and the draw records of free parts and chains.
#include <gtest/gtest.h>

#include <vector>

#include "base/_effect.hpp"
#include "base/render/frame.hpp"
#include "base/render/material.hpp"
#include "tests/base/bone/bone_fixture.hpp"
#include "tests/base/render/geometry_fixture.hpp"
#include "tests/support/broker_scope.hpp"
#include "tests/support/log_capture.hpp"

using bone_test::Words;

namespace {

// A save table as an object file's load would hold it: a root placeholder, two materials, two geometries.
struct Saved {
  // Each object starts with the one reference its creator holds, and registering adds the save
  // table's, so a test sees a count of 2 before a table is read.
  sObject* root = new sObject;
  GSMultiMtrl* m1 = new GSMultiMtrl;
  GSMultiMtrl* m2 = new GSMultiMtrl;
  sGeometry* g1 = new sGeometry;
  sGeometry* g2 = new sGeometry;
  Saved() {
    // The order of registration fixes the indices that the records below use: root takes 0, m1 is
    // 1, g1 is 2, m2 is 3 and g2 is 4. Reordering this list makes a record name an object of the
    // wrong type.
    for (sObject* o : std::initializer_list<sObject*>{root, m1, g1, m2, g2}) o->Register();
  }
  // Gives back the creator's references and then resets the indices through sTheBroker. A test
  // therefore declares its BrokerScope before Saved, so that Saved is destroyed first.
  ~Saved() {
    for (sObject* o : std::initializer_list<sObject*>{root, m1, g1, m2, g2}) o->Release();
    sTheBroker->ResetSaveIndices();
  }
};

// Words is bone_test::Words here, whose S takes an integer, not the string writer of
// lark_test::Words. The word after the three counts is the one that Read returns as LightSel.
Words Head(uint32_t version, int boxes, int matrices, int parts) {
  Words w;
  w.U(version).S(boxes).S(matrices).S(parts).U(0x80000003).U(0).U(0).U(0);
  return w;
}

// Each box is a minimum and a maximum of four floats, the fourth being 0. Only x depends on the
// index: box 0 spans -1 to 1 and box 1 spans -2 to 2, so a mix-up of boxes shows in Min[0].
// Returning w lets the matrices follow in the same chain, which is their place in the record.
Words& Boxes(Words& w, int n) {
  for (int i = 0; i < n; i++) w.F(-1.0f - i).F(-2).F(-3).F(0).F(1.0f + i).F(2).F(3).F(0);
  return w;
}

TEST(PartTable, Version3RecordReadsFieldByFieldAndWritesBackTheSameBytes) {
  lark_test::BrokerScope broker;
  Saved saved;
  Words w = Head(3, 2, 2, 2);
  Boxes(w, 2).Identity();
  // Second matrix: 2 on the diagonal and 1, 2, 3 in the last row, so m[3][2] is 3. The unequal
  // values would expose swapped rows and columns.
  for (int r = 0; r < 4; r++)
    for (int c = 0; c < 4; c++) w.F(r == c ? 2.0f : (r == 3 ? float(c + 1) : 0.0f));
  w.S(1).S(1).S(1).S(2).U(0x1001).U(0x77);  // box, matrix, material, geometry, id, mask
  w.S(0).S(0).S(3).S(4).U(0x9091).U(0xFFFF);

  sPartTable* t = new sPartTable;
  sStream in(static_cast<const void*>(w.bytes.data()), sInt(w.bytes.size()));
  ASSERT_TRUE(t->Read(in));
  // The whole record has to be consumed; a part read with too few words would leave some over.
  EXPECT_EQ(in.Left(), 0);
  EXPECT_EQ(t->LightSel, 0x80000003u);
  ASSERT_EQ(t->PartCount, 2);
  EXPECT_EQ(t->Parts[0].Material, saved.m1);
  EXPECT_EQ(t->Parts[0].Geometry, saved.g1);
  EXPECT_EQ(t->Parts[1].Material, saved.m2);
  EXPECT_EQ(t->Parts[0].Mask, 0x77u);
  EXPECT_EQ(t->Parts[1].Id, 0x9091u);
  EXPECT_EQ(t->Boxes[1].Min[0], -2.0f);
  EXPECT_EQ(t->Matrices[1].m[3][2], 3.0f);
  EXPECT_EQ(saved.m1->RefCount, 3);  // creator, save table, part

  // The 16 spare bytes let a record that comes out too long show up as a wrong position instead of
  // running into the end of the stream.
  std::vector<uint8_t> out(w.bytes.size() + 16);
  sStream os(static_cast<void*>(out.data()), sInt(out.size()));
  ASSERT_TRUE(t->Write(os));
  ASSERT_EQ(os.Pos(), sInt(w.bytes.size()));
  out.resize(w.bytes.size());
  EXPECT_EQ(out, w.bytes);
  // Releasing the table must drop the reference its part took, which brings m1 from 3 back to 2.
  t->Release();
  EXPECT_EQ(saved.m1->RefCount, 2);
}

TEST(PartTable, Version1RecordGetsIdZeroAndMaskFFFFAndIsWrittenAsVersion3) {
  lark_test::BrokerScope broker;
  Saved saved;
  Words w = Head(1, 1, 1, 1);
  Boxes(w, 1).Identity();
  // A version 1 part has only its four indices, without the id and mask words, so Read has to
  // supply both.
  w.S(0).S(0).S(1).S(2);
  sPartTable* t = new sPartTable;
  sStream in(static_cast<const void*>(w.bytes.data()), sInt(w.bytes.size()));
  ASSERT_TRUE(t->Read(in));
  EXPECT_EQ(t->Parts[0].Id, 0u);
  EXPECT_EQ(t->Parts[0].Mask, 65535u);
  EXPECT_EQ(t->Parts[0].Used, 0);

  // Write emits version 3 whatever was read, so the expected record has the new version word and
  // the two supplied values at the end of the part.
  Words expect = Head(3, 1, 1, 1);
  Boxes(expect, 1).Identity();
  expect.S(0).S(0).S(1).S(2).U(0).U(65535);
  std::vector<uint8_t> out(expect.bytes.size());
  sStream os(static_cast<void*>(out.data()), sInt(out.size()));
  ASSERT_TRUE(t->Write(os));
  EXPECT_EQ(out, expect.bytes);
  t->Release();
}

// Each case breaks one thing in a record whose other values are in order, so the refusal can be
// put down to that one value.
TEST(PartTable, DamagedRecordsAreRefusedAndLeaveAnEmptyTable) {
  lark_test::BrokerScope broker;
  Saved saved;
  struct Case {
    const char* what;
    Words w;
  };
  std::vector<Case> cases;
  {
    Words w = Head(3, 1, 1, 1);
    Boxes(w, 1).Identity();
    w.S(1).S(0).S(1).S(2).U(0).U(0);  // box index past the boxes
    cases.push_back({"box index", w});
  }
  {
    Words w = Head(3, 1, 1, 1);
    Boxes(w, 1).Identity();
    w.S(0).S(-1).S(1).S(2).U(0).U(0);  // negative matrix index
    cases.push_back({"matrix index", w});
  }
  {
    // The words end after the matrix, so the count alone promises 100000 parts that have no data
    // behind them.
    Words w = Head(3, 1, 1, 100000);  // more parts than the record holds
    Boxes(w, 1).Identity();
    cases.push_back({"count", w});
  }
  {
    Words w = Head(3, 1, 1, 1);
    Boxes(w, 1).Identity();
    // Only two of the six words of a version 3 part are present, so reading runs out in the middle
    // of a part.
    w.S(0).S(0);  // cut short
    cases.push_back({"cut short", w});
  }
  for (Case& c : cases) {
    sPartTable* t = new sPartTable;
    sStream in(static_cast<const void*>(c.w.bytes.data()), sInt(c.w.bytes.size()));
    EXPECT_FALSE(t->Read(in)) << c.what;
    EXPECT_EQ(t->PartCount, 0) << c.what;
    t->Release();
  }
  // The first two cases name m1 and g1 with good indices. Whatever Read took before it found the
  // fault has to be given back, or these counts would be above 2.
  EXPECT_EQ(saved.m1->RefCount, 2);  // creator and save table: nothing kept
  EXPECT_EQ(saved.g1->RefCount, 2);
}

TEST(PartTable, UnknownVersionIsRefusedWithALogLine) {
  lark_test::BrokerScope broker;
  // Takes the values on both sides of the known range and the largest one. The three counts are
  // zero, so nothing but the version can cause the refusal.
  for (sU32 version : {0u, 4u, 0xFFFFFFFFu}) {
    Words w = Head(version, 0, 0, 0);
    lark_test::LogCapture log;
    sPartTable* t = new sPartTable;
    sStream in(static_cast<const void*>(w.bytes.data()), sInt(w.bytes.size()));
    EXPECT_FALSE(t->Read(in)) << version;
    EXPECT_NE(log.Text().find("USTP: unknown version"), std::string::npos) << version;
    t->Release();
  }
}

// A table of n parts with the given ids, each with its own material and geometry, one box and matrix 0.
struct Table {
  // The table ends up as the only owner of the materials and geometries; mats and geos are plain
  // pointers that hold as long as it does. They keep the order of creation, so after a draw has
  // reordered Parts they still tell which part was which.
  sPartTable* t = new sPartTable;
  std::vector<GSMultiMtrl*> mats;
  std::vector<sGeometry*> geos;
  // Parts beyond the end of matrices use matrix 0, so a test may leave the list out.
  explicit Table(std::vector<sU32> ids, std::vector<sInt> matrices = {}) {
    sPartBox box{{-1, -1, -1, 0}, {1, 1, 1, 0}};
    sPartBox far{{-1, -1, -1000, 0}, {1, 1, -999, 0}};  // behind the camera
    sPartBox boxes[2] = {box, far};
    sMatrix m[2];
    m[0].Identity();
    m[1].Identity();
    // Matrix 1 moves by 0.5 in x, which lets a test recognise it in a draw record.
    m[1].m[3][0] = 0.5f;
    std::vector<sPart> parts(ids.size());
    for (size_t i = 0; i < ids.size(); i++) {
      mats.push_back(new GSMultiMtrl);
      geos.push_back(new sGeometry);
      parts[i].Id = ids[i];
      parts[i].Material = mats[i];
      parts[i].Geometry = geos[i];
      parts[i].Matrix = i < matrices.size() ? matrices[i] : 0;
    }
    t->SetContents(2, boxes, 2, m, sInt(parts.size()), parts.data());
    // SetContents has taken references of its own by now, so dropping the creator's leaves each
    // count at 1. Releasing before that call would destroy the objects while parts still point at
    // them.
    for (GSMultiMtrl* x : mats) x->Release();
    for (sGeometry* x : geos) x->Release();
  }
  ~Table() { t->Release(); }
};

// Chain links point into the Parts array itself, so subtracting its start gives the index. A null
// chain gives an empty list.
std::vector<sInt> ChainIndices(const Table& tb, sPart* chain) {
  std::vector<sInt> out;
  for (sPart* p = chain; p; p = p->Next) out.push_back(sInt(p - tb.t->Parts));
  return out;
}

TEST(PartTable, SelectTakesMatchingPartsOnceNewestFirst) {
  lark_test::BrokerScope broker;
  Table tb({0, 0, 0x1001, 0, 0, 0x1001, 0, 0, 0, 0x1001, 0x1101});
  sPart* chain = tb.t->Select(0x1001, 0xFFFFFFFF);
  // Each match goes to the front of the chain, so the matches at 2, 5 and 9 come out as 9, 5, 2.
  // Part 10 has id 0x1101 and fails under the full mask.
  EXPECT_EQ(ChainIndices(tb, chain), (std::vector<sInt>{9, 5, 2}));
  EXPECT_EQ(tb.t->Select(0x1001, 0xFFFFFFFF), nullptr);
  // A mask selects by the bits it keeps; taken parts are not taken again.
  EXPECT_EQ(ChainIndices(tb, tb.t->Select(0x1001, 0xFEFF)), (std::vector<sInt>{10}));
  sFlagListObjects(chain);
  EXPECT_EQ(tb.geos[5]->Word0 & 1, 1u);
  EXPECT_EQ(tb.geos[0]->Word0 & 1, 0u);
}

TEST(PartTable, ReplaceValueChangesTheLayerOfMatchingMaterialsOnly) {
  lark_test::BrokerScope broker;
  Table tb({7, 8, 7});
  tb.mats[0]->Layer = 3;
  tb.mats[1]->Layer = 3;
  tb.mats[2]->Layer = 4;
  // The arguments are old layer, new layer and id. Part 1 has the layer but not the id, and part 2
  // has the id but not the layer, so only part 0 changes.
  tb.t->ReplaceValue(3, 9, 7);
  EXPECT_EQ(tb.mats[0]->Layer, 9);
  EXPECT_EQ(tb.mats[1]->Layer, 3);
  EXPECT_EQ(tb.mats[2]->Layer, 4);
  // Id 0 matches parts of whatever id. Only material 1 still has layer 3 at this point.
  tb.t->ReplaceValue(3, 5, 0);
  EXPECT_EQ(tb.mats[1]->Layer, 5);
}

struct PartDraw : GeometryFixture {
  sView view;
  void SetUp() override {
    GeometryFixture::SetUp();
    // The draw list is global, so its counters are cleared before and after each test; the record
    // counts would otherwise include earlier draws.
    sDL.Count = sDL.PoolUsed = 0;
    view.Init();
    sMatrix3 rot;
    rot.Identity();
    view.SetCamera(rot, sVec3{0, 0, -10}, 1.0f, nullptr);
    view.Near = 0.5f;
    view.Far = 500.0f;
    sMatrix id;
    id.Identity();
    view.SetWorldMatrix(id);
    // Flag 1 marks the world matrix as identity. It has to be set after SetWorldMatrix, which
    // clears it even when given an identity matrix.
    view.SetFlags(1);
    view.UpdateMatrices();
  }
  void TearDown() override {
    sDL.Count = sDL.PoolUsed = 0;
    GeometryFixture::TearDown();
  }
};

// The keys are 7, 3, 5 and 1. The free parts 0 to 2 are sorted to 3, 5, 7, which is the order of
// materials 1, 2, 0. Part 3 has the lowest key but is taken, so it stays where it is and the
// pointer in taken remains good.
TEST_F(PartDraw, FirstDrawOrdersFreePartsByMaterialKeyAndDrawFreeSkipsTakenAndCulledParts) {
  lark_test::BrokerScope broker;
  Table tb({1, 2, 3, 4}, {0, 1, 1, 0});
  tb.mats[0]->Mode = 7;
  tb.mats[1]->Mode = 3;
  tb.mats[2]->Mode = 5;
  tb.mats[3]->Mode = 1;
  tb.t->Boxes[1] = tb.t->Boxes[0];
  tb.t->Parts[3].Box = 1;
  tb.t->Boxes[1].Min[2] = -1000.0f;
  tb.t->Boxes[1].Max[2] = -999.0f;
  sPart* taken = tb.t->Select(4, 0xFFFFFFFF);  // part 3 keeps its place
  ASSERT_NE(taken, nullptr);
  // Id 0 asks for the free parts of whatever id; the first such draw also does the sorting and
  // clears NewFlag.
  tb.t->DrawFree(&view, 0);
  EXPECT_EQ(tb.t->NewFlag, 0);
  EXPECT_EQ(tb.t->Parts[0].Material, tb.mats[1]);
  EXPECT_EQ(tb.t->Parts[1].Material, tb.mats[2]);
  EXPECT_EQ(tb.t->Parts[2].Material, tb.mats[0]);
  EXPECT_EQ(tb.t->Parts[3].Material, tb.mats[3]);
  ASSERT_EQ(sDL.Count, 3);
  EXPECT_EQ(sDL.Records[0].Material, tb.mats[1]);
  EXPECT_EQ(sDL.Records[0].MatrixMode, 1);  // matrix 1
  EXPECT_EQ(sDL.Records[0].Matrix, &tb.t->Matrices[1]);
  EXPECT_EQ(sDL.Records[0].Light, 0xFFFFFFFFu);
  // This is the former part 0, which uses matrix 0; its mode is 17 where a part with another
  // matrix gets 1. The matrix and geometry have moved along with the material.
  EXPECT_EQ(sDL.Records[2].MatrixMode, 17);
  EXPECT_EQ(sDL.Records[2].Geometry, tb.geos[0]);
  EXPECT_TRUE(view.TestFlags(1));

  // Only the id asked for; the taken part stays out even by id.
  sDL.Count = sDL.PoolUsed = 0;
  tb.t->DrawFree(&view, 3);
  ASSERT_EQ(sDL.Count, 1);
  EXPECT_EQ(sDL.Records[0].Material, tb.mats[2]);
  sDL.Count = sDL.PoolUsed = 0;
  tb.t->DrawFree(&view, 4);
  EXPECT_EQ(sDL.Count, 0);

  // The chain is drawn with the caller's light and culled by the part's box (behind the camera).
  tb.t->DrawChain(&view, taken, 0x80000001);
  EXPECT_EQ(sDL.Count, 0);
  // DrawChainEx draws the same part without the box test, so the part that DrawChain culled gives
  // a record here.
  tb.t->DrawChainEx(&view, taken, 0x80000001);
  ASSERT_EQ(sDL.Count, 1);
  EXPECT_EQ(sDL.Records[0].Light, 0x80000001u);
  EXPECT_EQ(sDL.Records[0].MatrixMode, 17);
}

TEST_F(PartDraw, DrawChainUnderAPlacedWorldMultipliesThePartMatrixFirstAndRestoresTheWorld) {
  lark_test::BrokerScope broker;
  Table tb({1, 1}, {1, 0});
  // Newest first again: the record of part 1 comes before that of part 0.
  sPart* chain = tb.t->Select(1, 0xFFFFFFFF);  // part 1 (matrix 0) then part 0 (matrix 1)
  sMatrix w;
  w.Identity();
  w.m[3][1] = 2.0f;
  view.SetWorldMatrix(w);
  view.UpdateMatrices();
  tb.t->DrawChain(&view, chain, 5);
  ASSERT_EQ(sDL.Count, 2);
  // With the identity flag clear, even matrix 0 gives mode 1, and the record carries the combined
  // matrix instead of pointing at the table's own.
  EXPECT_EQ(sDL.Records[0].MatrixMode, 1);
  EXPECT_EQ(sDL.Records[0].Matrix[0].m[3][1], 2.0f);
  EXPECT_EQ(sDL.Records[1].Matrix[0].m[3][0], 0.5f);
  EXPECT_EQ(sDL.Records[1].Matrix[0].m[3][1], 2.0f);
  // DrawChain changes the world for each part, so it must put the caller's back: y is still 2 and
  // the 0.5 of part 0 is gone.
  EXPECT_EQ(view.World.m[3][1], 2.0f);
  EXPECT_EQ(view.World.m[3][0], 0.0f);
  EXPECT_FALSE(view.TestFlags(1));
}

TEST_F(PartDraw, DrawFreeUnderAPlacedWorldIsFatal) {
  lark_test::BrokerScope broker;
  Table tb({1});
  sMatrix w;
  w.Identity();
  // The values are still an identity; what makes DrawFree stop is that this call clears flag 1.
  view.SetWorldMatrix(w);
  // The death test runs the statement in a child process, so the view and draw list of this one
  // are untouched.
  EXPECT_DEATH(tb.t->DrawFree(&view, 0), "");
}

TEST(PartTable, CopyTakesTheContentsWithReferences) {
  lark_test::BrokerScope broker;
  Table tb({1, 2});
  tb.t->LightSel = 0x80000002;
  tb.t->Select(2, 0xFFFFFFFF);
  sPartTable* c = new sPartTable;
  c->Copy(tb.t);
  EXPECT_EQ(c->PartCount, 2);
  EXPECT_EQ(c->LightSel, 0x80000002u);
  EXPECT_EQ(c->NewFlag, 0);
  // The taken state is copied too, so a part selected in the source is not free in the copy.
  EXPECT_EQ(c->Parts[1].Used, 1);
  // One reference from each table; releasing the copy must return only its own.
  EXPECT_EQ(tb.mats[0]->RefCount, 2);
  c->Release();
  EXPECT_EQ(tb.mats[0]->RefCount, 1);
}

}  // namespace
