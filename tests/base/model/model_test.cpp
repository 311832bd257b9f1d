// Model trees: the records of every model class against hand-assembled words, the refusals of broken
// records, transforms, bounds, the editor actions, curves and lights.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "base/_model.hpp"
#include "base/render/material.hpp"
#include "tests/base/model/model_words.hpp"
#include "tests/support/broker_scope.hpp"
#include "tests/support/log_capture.hpp"

namespace {

using lark_test::Words;

// Reads a record from words, writes it again and returns the written words.
template <class T>
bool RoundTrip(const Words& in, Words& out, T* obj) {
  std::vector<sU32> buf = in.w;
  sStream rs(static_cast<const void*>(buf.data()), sInt(buf.size() * 4));
  // Success needs the whole record consumed: a reader that stops a word early leaves Left()
  // nonzero, and the trip fails even though Read returned true.
  if (!obj->Read(rs) || rs.Failed() || rs.Left() != 0) return false;
  // The 64 spare words let a record that is written up to that much longer than it was read show
  // up as a difference in the words, not as a failed stream.
  std::vector<sU32> wbuf(in.w.size() + 64);
  sStream ws(static_cast<void*>(wbuf.data()), sInt(wbuf.size() * 4));
  if (!obj->Write(ws) || ws.Failed()) return false;
  // Pos() counts bytes, so dividing by 4 cuts the buffer to the words really written; without the
  // cut, the spare zeros would break the comparison with the input.
  wbuf.resize(size_t(ws.Pos()) / 4);
  out.w = wbuf;
  return true;
}

// Reads one record into a fresh object and releases it whether or not the read succeeded, so the
// refusal cases also tear down partly filled objects. Unlike RoundTrip, it does not ask for all
// words to be consumed.
template <class T>
bool Reads(const Words& in) {
  T* obj = new T;
  std::vector<sU32> buf = in.w;
  sStream rs(static_cast<const void*>(buf.data()), sInt(buf.size() * 4));
  bool ok = obj->Read(rs) && rs.Ok();
  obj->Release();
  return ok;
}

TEST(ModelRecords, EveryClassRoundTripsByteExact) {
  lark_test::BrokerScope broker;
  struct Case {
    const char* name;
    Words words;
    std::function<sObject*()> make;
  };
  // The fourth argument of CurveWords counts keys, not floats. Kind 1 stores pairs, so 3 keys need
  // 6 values; kind 2 stores single values, so 2 keys need 2.
  std::vector<Case> cases = {
      {"MO3D", lark_test::NodeWords("root", 5), [] { return new sModel; }},
      {"ME3D", lark_test::MeshWords(false), [] { return new sMesh; }},
      {"ME3D morph", lark_test::MeshWords(true), [] { return new sMesh; }},
      {"HM3D odd indices", lark_test::HwMeshWords(), [] { return new sHwMesh; }},
      {"FC3D kind 1", lark_test::CurveWords(3, 1, 4, 3, {0, 1, 1, 2, 2, 2}), [] { return new sFCurve; }},
      {"FC3D kind 2", lark_test::CurveWords(3, 2, 8, 2, {5, 6}), [] { return new sFCurve; }},
      {"MLIG", Words().U(1).U(0).Add(lark_test::NodeWords("lamp", 0)).U(0), [] { return new sLight; }},
      {"MAMB", Words().U(1).F(0.25f).F(0.5f).F(0.75f).F(1.0f).U(0xABCABCFF), [] { return new sAmbient; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The factories return sObject pointers, so RoundTrip is instantiated once for sObject and
    // reaches each class through the base interface.
    sObject* obj = c.make();
    Words out;
    ASSERT_TRUE(RoundTrip(c.words, out, obj));
    EXPECT_EQ(out.w, c.words.w);
    obj->Release();
  }
}

// The first three blocks cover forms that do not come back as they went in, so each states the
// expected result separately. The last block only reads, because it checks the converted values in
// memory.
TEST(ModelRecords, OlderVersionsAndNormalisedFormsReadAsTheyShould) {
  lark_test::BrokerScope broker;
  // Version 6: no stored word; written back as version 7 with stored word 0.
  {
    sModel* m = new sModel;
    Words v6 = lark_test::NodeWords("old", 0, 6);
    Words out;
    ASSERT_TRUE(RoundTrip(v6, out, m));
    EXPECT_EQ(m->Stored, 0u);
    EXPECT_EQ(out.w, lark_test::NodeWords("old", 0).w);
    m->Release();
  }
  // A transform of kind 3 is written as kind 2 with its vectors; it reads back as kind 2.
  {
    sModel* m = new sModel;
    // Compute changes the kind from VECTORS to COMPUTED, so the record is written from a transform
    // that is already computed. Finding the angle 0.25 again shows that the vectors themselves
    // were stored.
    m->TransB.Kind = sTransform::VECTORS;
    m->TransB.Angles = {0.5f, 0.25f, 1.0f};
    m->TransB.Compute();
    EXPECT_EQ(m->TransB.Kind, sTransform::COMPUTED);
    std::vector<sU32> buf(256);
    sStream ws(static_cast<void*>(buf.data()), 1024);
    ASSERT_TRUE(m->Write(ws));
    sModel* r = new sModel;
    // The reading stream ends at ws.Pos(), so the reader cannot run on into the unused rest of the
    // buffer.
    sStream rs(static_cast<const void*>(buf.data()), ws.Pos());
    ASSERT_TRUE(r->Read(rs));
    EXPECT_EQ(r->TransB.Kind, sTransform::VECTORS);
    EXPECT_EQ(r->TransB.Angles.y, 0.25f);
    m->Release();
    r->Release();
  }
  // A light read with light data writes a 0 word in its place.
  {
    // The word after the node is 0 when no light data follows and 1 here. The data behind it must
    // still be consumed to the last of the 15 floats, since RoundTrip demands an empty stream,
    // although Data stays null.
    Words with = Words().U(1).U(0).Add(lark_test::NodeWords("lamp", 0)).U(1).U(1).U(1).U(2);
    for (int i = 0; i < 15; i++) with.F(float(i));
    sLight* l = new sLight;
    Words out;
    ASSERT_TRUE(RoundTrip(with, out, l));
    EXPECT_EQ(l->Data, nullptr);
    Words expect = Words().U(1).U(0).Add(lark_test::NodeWords("lamp", 0)).U(0);
    EXPECT_EQ(out.w, expect.w);
    l->Release();
  }
  // Curve version 1: pairs whatever the kind, times x 0.04, rotation values from degrees.
  {
    sFCurve* c = new sFCurve;
    // The four floats are two keys of time and value: (25, 90) and (50, 45). The first becomes
    // time 25 x 0.04 = 1 and value 90 degrees = about 1.5708 radians.
    Words v1 = Words().U(1).U(2).U(4).U(2).U(99).U(0).U(0).U(0).F(25.0f).F(90.0f).F(50.0f).F(45.0f);
    std::vector<sU32> buf = v1.w;
    sStream rs(static_cast<const void*>(buf.data()), sInt(buf.size() * 4));
    ASSERT_TRUE(c->Read(rs));
    EXPECT_EQ(c->Kind, 1);
    EXPECT_EQ(c->Word, 40u);
    EXPECT_STREQ(c->GetName(), "rotate y");
    EXPECT_EQ(c->Keys[0], 25.0f * 0.04f);
    EXPECT_EQ(c->Keys[1], 90.0f * 0.017453292519444445f);
    // The key is compared with a product taken in float and with one taken in double and then
    // rounded; both lines hold only because the two agree for 90 degrees.
    EXPECT_EQ(c->Keys[1], float(90.0 * 0.017453292519444445));
    c->Release();
  }
}

TEST(ModelRecords, BrokenRecordsAreRefused) {
  lark_test::BrokerScope broker;
  Words node = lark_test::NodeWords("n", 0);
  struct Case {
    const char* name;
    std::function<bool()> reads;
  };
  // Each row departs from a readable record in one respect, so a refusal points to one check. The
  // curve row, for example, claims 100 keys but supplies 2 floats where kind 1 needs 200, and the
  // ambient row differs from the accepted end marker in its lowest bit.
  std::vector<Case> cases = {
      {"node version 8", [] { return Reads<sModel>(lark_test::NodeWords("n", 0, 8)); }},
      {"transform kind 3",
       [] {
         // Kind 3 is the computed state, which exists only in memory: the writer stores it as kind
         // 2, so a record holding 3 is refused.
         Words w = lark_test::NodeWords("n", 0);
         w.w.back() = 3;  // transform A's kind
         return Reads<sModel>(w);
       }},
      {"mesh version 4", [] { return Reads<sMesh>(lark_test::MeshWords(false, {{"version", 4}})); }},
      {"five bones", [] { return Reads<sMesh>(lark_test::MeshWords(false, {{"bones", 5}})); }},
      {"five corners", [] { return Reads<sMesh>(lark_test::MeshWords(false, {{"corners", 5}})); }},
      {"corner past the vertices", [] { return Reads<sMesh>(lark_test::MeshWords(false, {{"corner", 9}})); }},
      {"part past the polygons", [] { return Reads<sMesh>(lark_test::MeshWords(false, {{"polys", 7}})); }},
      {"vertex count past the end", [] { return Reads<sMesh>(lark_test::MeshWords(false, {{"vertices", 5000}})); }},
      {"hw index past its part", [] { return Reads<sHwMesh>(lark_test::HwMeshWords({{"index", 3}})); }},
      {"hw size not its format", [] { return Reads<sHwMesh>(lark_test::HwMeshWords({{"size", 8}})); }},
      {"curve version 4", [] { return Reads<sFCurve>(lark_test::CurveWords(4, 1, 0, 0, {})); }},
      {"curve keys past the end", [] { return Reads<sFCurve>(lark_test::CurveWords(3, 1, 0, 100, {1, 2})); }},
      {"light version 2", [node] { return Reads<sLight>(Words().U(2).U(0).Add(node).U(0)); }},
      {"light data version 2", [node] { return Reads<sLight>(Words().U(1).U(0).Add(node).U(2).U(0)); }},
      {"ambient end marker", [] { return Reads<sAmbient>(Words().U(1).F(0).F(0).F(0).F(1).U(0xABCABCFE)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(c.reads());
  }
  // The same fixtures unchanged read.
  EXPECT_TRUE(Reads<sMesh>(lark_test::MeshWords(false)));
  EXPECT_TRUE(Reads<sHwMesh>(lark_test::HwMeshWords()));
}

TEST(ModelTree, ObjectFileOfATreeLoadsAndSavesTheSameBytes) {
  lark_test::BrokerScope broker;
  // The classes are registered before any saving or loading, including sList, which holds the
  // curves, and the material that the mesh part refers to.
  for (sObject* p : {static_cast<sObject*>(new sModel), static_cast<sObject*>(new sMesh),
                     static_cast<sObject*>(new sHwMesh), static_cast<sObject*>(new sFCurve),
                     static_cast<sObject*>(new sLight), static_cast<sObject*>(new sAmbient),
                     static_cast<sObject*>(new GSMultiMtrl), static_cast<sObject*>(new sList)})
    broker.AddClass(p);
  sModel* root = new sModel;
  root->SetName("tree");
  sMesh* mesh = new sMesh;
  mesh->Alloc(3, 1, 1);
  for (int i = 0; i < 3; i++) mesh->Vertices[i].Pos = {float(i), float(i * i), 1.0f};
  mesh->Polys[0].Count = 3;
  for (int i = 0; i < 3; i++) mesh->Polys[0].Corner[i] = i;
  // The part takes over the reference that new gives the material, so there is no Release for it
  // here, unlike the children, which are released after AddChild.
  mesh->Parts[0] = {new GSMultiMtrl, 0, 3, 0, 1, 0, 0};
  root->AddChild(mesh);
  mesh->Release();
  sAmbient* amb = new sAmbient;
  root->AddChild(amb);
  amb->Release();
  root->Curves = new sList;
  sFCurve* curve = new sFCurve;
  curve->Channel = 7;
  root->Curves->PushBack(curve);
  curve->Release();

  std::vector<sU8> a(8192), b(8192);
  sStream sa(static_cast<void*>(a.data()), 8192);
  ASSERT_TRUE(broker.Broker().Save(sa, root));
  // The original tree is released before loading, so what the checks below find must come from the
  // saved bytes.
  root->Release();
  sStream ra(static_cast<const void*>(a.data()), sa.Pos());
  sObject* loaded = broker.Broker().Load(ra);
  ASSERT_NE(loaded, nullptr);
  sModel* lr = dynamic_cast<sModel*>(loaded);
  ASSERT_NE(lr, nullptr);
  EXPECT_STREQ(lr->GetName(), "tree");
  ASSERT_EQ(lr->ChildCount(), 2);
  sMesh* lm = dynamic_cast<sMesh*>(lr->Child(0));
  ASSERT_NE(lm, nullptr);
  EXPECT_EQ(lm->Vertices[2].Pos.y, 4.0f);
  EXPECT_NE(lm->Parts[0].Material, nullptr);
  EXPECT_NE(dynamic_cast<sAmbient*>(lr->Child(1)), nullptr);
  ASSERT_NE(lr->Curves, nullptr);
  EXPECT_EQ(lr->Curves->Count, 1);
  sStream sb(static_cast<void*>(b.data()), 8192);
  ASSERT_TRUE(broker.Broker().Save(sb, loaded));
  // Equal lengths are required first; otherwise comparing only sa.Pos() bytes would miss extra
  // data at the end of the second file.
  ASSERT_EQ(sb.Pos(), sa.Pos());
  EXPECT_EQ(std::memcmp(a.data(), b.data(), size_t(sa.Pos())), 0);
  loaded->Release();
}

TEST(ModelTree, TransformsBoundsActionsAndOptimisation) {
  lark_test::BrokerScope broker;
  // Kind 2 with angles and scale: the rows of the formula.
  sTransform t;
  t.Reset();
  t.Kind = sTransform::VECTORS;
  t.Scale = {2.0f, 3.0f, 4.0f};
  // Scale multiplies the columns of the rotation: the 1 in row 0, column 1 becomes 3 through
  // Scale.y, and the -1 in row 1, column 0 becomes -2 through Scale.x.
  t.Angles = {0.0f, 0.0f, 1.5707964f};  // 90 degrees about z
  t.Compute();
  EXPECT_NEAR(t.Matrix.m[0][0], 0.0f, 1e-6f);
  EXPECT_NEAR(t.Matrix.m[0][1], 3.0f, 1e-6f);
  EXPECT_NEAR(t.Matrix.m[1][0], -2.0f, 1e-6f);
  EXPECT_NEAR(t.Matrix.m[2][2], 4.0f, 1e-6f);
  sTransform m1;
  m1.Reset();
  m1.Kind = sTransform::MATRIX;
  // A transform given as a matrix keeps its kind through Compute, whereas VECTORS turns into
  // COMPUTED.
  m1.Compute();
  EXPECT_EQ(m1.Kind, sTransform::MATRIX);

  sModel* root = new sModel;
  sVec3 mn, mx;
  // A model without children or vertices reports zero bounds, not an inverted or unset range.
  root->GetBounds(mn, mx);
  EXPECT_EQ(mn.x, 0.0f);
  EXPECT_EQ(mx.z, 0.0f);
  sMesh* a = new sMesh;
  a->Alloc(2, 0, 0);
  a->Vertices[0].Pos = {-1, 2, 3};
  a->Vertices[1].Pos = {4, -5, 6};
  sMesh* b = new sMesh;
  b->Alloc(1, 0, 0);
  b->Vertices[0].Pos = {7, 0, -8};
  root->AddChild(a);
  root->AddChild(b);
  a->Release();
  b->Release();
  // The root's box is the union of its children's: x runs from -1 in the first mesh to 7 in the
  // second, and z from -8 in the second to 6 in the first.
  root->UpdateBounds();
  EXPECT_EQ(root->BoundsMin.x, -1.0f);
  EXPECT_EQ(root->BoundsMin.y, -5.0f);
  EXPECT_EQ(root->BoundsMin.z, -8.0f);
  EXPECT_EQ(root->BoundsMax.x, 7.0f);
  EXPECT_EQ(root->BoundsMax.z, 6.0f);

  // Editor actions: Add Light and Add Mesh change nothing, Add Child appends, a higher index fails.
  sInt base = root->sName::GetFieldCount();
  // The actions are numbered after the fields inherited from sName, so every index is relative to
  // base. Five actions take base + 0 to base + 4, which makes base + 5 the first index refused.
  ASSERT_EQ(root->GetFieldCount(), base + 5);
  EXPECT_STREQ(root->GetField(base + 4)->Label, "Remove FCurves");
  EXPECT_EQ(root->GetField(base + 4)->Kind, sFIELD_ACTION);
  EXPECT_TRUE(root->SetField(base + 1, nullptr));
  EXPECT_TRUE(root->SetField(base + 3, nullptr));
  EXPECT_EQ(root->ChildCount(), 2);
  EXPECT_TRUE(root->SetField(base + 2, nullptr));
  EXPECT_EQ(root->ChildCount(), 3);
  EXPECT_FALSE(root->SetField(base + 5, nullptr));

  // Optimize drops constant curves (times are not compared), keeps moving ones.
  root->Curves = new sList;
  struct CurveCase {
    int kind;
    std::vector<float> keys;
    bool constant;
  };
  const CurveCase curves[] = {{1, {0, 5, 1, 5, 2, 5}, true}, {1, {0, 5, 1, 6}, false}, {2, {3, 3, 3}, true},
                              {2, {3, 4}, false},            {1, {0, 7}, true}};
  for (const CurveCase& c : curves) {
    sFCurve* f = new sFCurve;
    f->Kind = c.kind;
    // KeyCount counts keys while Keys is sized in floats: six floats are 3 keys of kind 1, and
    // three floats are 3 keys of kind 2.
    f->KeyCount = int(c.keys.size()) / (c.kind == 1 ? 2 : 1);
    f->Keys = new sF32[c.keys.size()];
    for (size_t i = 0; i < c.keys.size(); i++) f->Keys[i] = c.keys[i];
    EXPECT_EQ(f->IsConstant(), c.constant);
    root->Curves->PushBack(f);
    f->Release();
  }
  // Three of the five curves are constant: the values 5, 5, 5, the values 3, 3, 3 and the single
  // key 7. The two that change, 5 to 6 and 3 to 4, stay.
  root->Optimize(false, false);
  EXPECT_EQ(root->Curves->Count, 2);
  EXPECT_TRUE(root->SetField(base + 4, nullptr));
  EXPECT_EQ(root->Curves->Count, 0);

  // Placement: a child with bit 31 of its second word moves by transform B.
  sPaintParams parent;
  parent.Init();
  parent.Pos = {1, 2, 3};
  root->Words[1] = 0x80000000u;
  root->TransB.Kind = sTransform::MATRIX;
  root->TransB.Trans = {10, 0, 0};
  root->UpdateTransform(parent);  // no class stores the result; it must not fail
  EXPECT_EQ(root->TransB.Kind, sTransform::MATRIX);
  root->Release();
}

TEST(ModelTree, CopyVerticesTakesVerticesByNumber) {
  lark_test::BrokerScope broker;
  lark_test::LogCapture log;
  sMesh* target = new sMesh;
  target->Alloc(2, 1, 0);
  target->Polys[0].Count = 3;
  sMesh* a = new sMesh;
  a->Alloc(3, 1, 0);
  a->Polys[0].Count = 3;
  a->Polys[0].Corner[2] = 2;
  a->Vertices[0].Number = 2;
  a->Vertices[1].Number = 0;
  a->Vertices[2].Number = 1;
  sMesh* b = new sMesh;
  b->Alloc(3, 0, 0);
  for (int i = 0; i < 3; i++) b->Vertices[i].Pos = {float(10 + i), 0, 0};
  // Target vertex i takes the vertex of b whose index is a's Number at i: the numbers 2, 0, 1 give
  // x = 12, 10, 11. The target was allocated with 2 vertices and ends with 3, as many as a has.
  target->CopyVertices(a, b);
  ASSERT_EQ(target->VertexCount, 3);
  EXPECT_EQ(target->Vertices[0].Pos.x, 12.0f);
  EXPECT_EQ(target->Vertices[1].Pos.x, 10.0f);
  EXPECT_EQ(target->Vertices[2].Pos.x, 11.0f);
  EXPECT_EQ(target->Polys[0].Corner[2], 2);
  EXPECT_TRUE(log.Contains("Copying Vertices"));
  // Numbering gives each vertex its index; Tick scales only marked vertices.
  b->Vertices[1].Marker = 1;
  b->NumberVertices();
  // With factor 2 the marked vertex 1 goes from 11 to 22, while the unmarked vertex 0 stays at 10.
  b->Tick(2.0f);
  EXPECT_EQ(b->Vertices[2].Number, 2u);
  EXPECT_EQ(b->Vertices[0].Pos.x, 10.0f);
  EXPECT_EQ(b->Vertices[1].Pos.x, 22.0f);
  target->Release();
  a->Release();
  b->Release();
}

// The fatal calls sit in functions of their own, so the death test builds the objects and runs the
// call in the child process, and the test program itself lives on.
void CopyHwMesh() {
  sHwMesh a, b;
  a.Copy(&b);
}

void AskUnknownKeySize() {
  sFCurve c;
  // Kinds 1 and 2 have keys of two floats and one float; any size returned for another kind would
  // misplace the keys, so asking for it ends the program.
  c.Kind = 3;
  c.KeySize();
}

TEST(ModelTreeDeath, HwMeshCopyAndUnknownCurveKindAreFatal) {
  EXPECT_EXIT(CopyHwMesh(), testing::ExitedWithCode(1), "");
  EXPECT_EXIT(AskUnknownKeySize(), testing::ExitedWithCode(1), "");
}

}  // namespace
