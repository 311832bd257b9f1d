// The bone painter's record: a hand-assembled version 8 record decoded to its numbers and written back byte
// for byte, an old version 1 record converted, copies, the skeleton queries and refused damaged records.
#include <gtest/gtest.h>

#include "base/render/geometry.hpp"
#include "tests/base/bone/bone_fixture.hpp"
#include "tests/support/broker_scope.hpp"
#include "tests/support/log_capture.hpp"

using bone_test::Words;

namespace {

// One part of three vertices on two bones; bone 1 is animated: a rotation in channels 0-3 and its x
// translation in channel 4. Frame 0 is the bind pose, frame 1 turns bone 1 by 90 degrees about z and moves
// it 1.0 along x.
Words V8Record(uint32_t flags = 3) {
  Words w;
  w.U(8).S(1).S(2).S(2);                      // version, P, B, F
  w.F(-1).F(-2).F(-3).F(4).F(5).F(6);         // box
  w.U(0x80000001).S(5).S(0).U(flags).U(7);    // light, C, T, flags, further word
  w.S(1).S(3).S(3).U(0xA000).U(0x55).U(0).U(0).U(0);  // part: material 1, V, I, NameID, flags, no second
  w.Vertex(0, 0, 0, 0xFFFFFF00, 0x000000FF, 0.0f, 0.0f);
  w.Vertex(1, 0, 0, 0xFFFF0100, 0x00007F80, 1.0f, 0.0f);
  w.Vertex(0, 2, 0, 0xFFFFFF01, 0x000000FF, 0.0f, 1.0f);
  w.H({0, 1, 2});                             // 3 indices: 8 bytes
  // bone 0: the root
  w.S(-1).S(-1).S(-1).S(-1).Identity().F(0).F(0).F(0).F(1).F(0).F(0).F(0).S(-1).S(0).U(0xF002).U(0).U(0).U(0);
  // bone 1 at (0, 1, 0): model space into its space moves by -1 in y
  w.S(0).S(4).S(-1).S(-1);
  w.F(1).F(0).F(0).F(0).F(0).F(1).F(0).F(0).F(0).F(0).F(1).F(0).F(0).F(-1).F(0).F(1);
  w.F(0).F(0).F(0).F(1).F(0).F(1).F(0).S(0).S(0).U(0xF101).U(0).U(0).U(0);
  // frame 0: five hits, 5 bits in one word
  w.H({2, 0x0000});
  // frame 1: hit, hit, 32-window d = 2, 1024-window d = 292, raw 500: 1 + 1 + 8 + 12 + 18 = 40 bits
  w.H({4, 0x444C, 0xE9D2, 0x0003});
  w.H({0, 0, 0, 16384, 0, 0});                // R1, rounded up to an even count
  w.H({0, 0, 11580, 0, 0, 0});                // R2
  w.H({0, 0, 0, 11000, 0, 0});                // R3
  w.F(0.001f);                                // translation scale
  return w;
}

TEST(BonePainterRecord, HandAssembledVersion8DecodesToItsNumbersAndWritesBackTheSameBytes) {
  lark_test::BrokerScope broker;
  bone_test::SaveTable table;
  Words rec = V8Record();
  sBonePainter* p = new sBonePainter;
  sStream in(static_cast<const void*>(rec.bytes.data()), sInt(rec.bytes.size()));
  ASSERT_TRUE(p->Read(in));
  EXPECT_EQ(in.Left(), 0);
  EXPECT_EQ(p->PartCount, 1);
  EXPECT_EQ(p->BoneCount, 2);
  EXPECT_EQ(p->FrameCount, 2);
  EXPECT_EQ(p->ChannelCount, 5);
  EXPECT_EQ(p->LightSel, 0x80000001u);
  EXPECT_EQ(p->BoxFlags, 2u);  // bit 0 cleared
  EXPECT_EQ(p->BoxWord, 7u);
  EXPECT_EQ(p->BoxMin.z, -3.0f);
  EXPECT_EQ(p->BoxMax.x, 4.0f);
  const sBonePart& part = p->Parts[0];
  EXPECT_EQ(part.Material, table.material);
  EXPECT_EQ(part.Material2, nullptr);
  EXPECT_EQ(part.NameID, 0xA000u);
  EXPECT_EQ(part.Geometry->Word0, 0x55u);
  EXPECT_EQ(part.Vertices[1].Bone[1], 1);
  EXPECT_EQ(part.Vertices[1].Weight[0], 0x80);
  EXPECT_EQ(part.Vertices[1].Word1, 0x22222222u);
  EXPECT_EQ(part.Indices[2], 2);
  EXPECT_EQ(p->Bones[1].NameId, 0xF101u);
  EXPECT_EQ(p->Bones[1].AttachIndex, -1);
  EXPECT_EQ(p->Bones[1].Pos[3], 1.0f);

  sS16 frame[6];
  p->DecodeFrame(1, frame);
  EXPECT_EQ(std::vector<sS16>(frame, frame + 5), (std::vector<sS16>{0, 0, 11584, 11584, 1000}));
  p->DecodeFrame(0, frame);
  EXPECT_EQ(std::vector<sS16>(frame, frame + 5), (std::vector<sS16>{0, 0, 0, 16384, 0}));

  // Written back before any evaluation (evaluation replaces the bones' rotations and positions).
  std::vector<uint8_t> out(rec.bytes.size() + 64);
  sStream os(static_cast<void*>(out.data()), sInt(out.size()));
  table.material->SaveIndex = 1;  // as a save gives it
  ASSERT_TRUE(p->Write(os));
  out.resize(size_t(os.Pos()));
  const std::vector<uint8_t> expected = V8Record(2).bytes;
  ASSERT_EQ(out.size(), expected.size());
  for (size_t k = 0; k < out.size(); k++) ASSERT_EQ(out[k], expected[k]) << "byte " << k;

  // At t = 40 the pose is frame 1: bone 1 turned by 90 degrees about z, at (1, 1, 0).
  p->EvalAnimation(40, 1.0f, 0, nullptr);
  sMatrix m;
  p->GetBoneMatrix(1, m);
  EXPECT_NEAR(m.m[0][1], 1.0f, 1e-3f);
  EXPECT_NEAR(m.m[1][0], -1.0f, 1e-3f);
  EXPECT_FLOAT_EQ(m.m[3][0], 1.0f);
  EXPECT_FLOAT_EQ(m.m[3][1], 1.0f);
  // Skin = inverse bind x world: the point (0, 1, 0) of the bind pose lands on the bone's position.
  sVec4 bindPoint = {0, 1, 0, 1}, moved;
  p->SkinMatrices[1].TransformPoint(moved, bindPoint);
  EXPECT_NEAR(moved.x, 1.0f, 1e-3f);
  EXPECT_NEAR(moved.y, 1.0f, 1e-3f);

  p->Release();
}

TEST(BonePainterRecord, Version1ReadsWithoutNameIdsAndIsWrittenAsVersion8) {
  lark_test::BrokerScope broker;
  bone_test::SaveTable table;
  // One bone, one part of three 44-byte vertices, two frames of one float channel: the bone's x rotation.
  Words w;
  w.U(1).S(1).S(1).S(2).S(1);  // version 1, P, B, F, S
  w.F(-2).F(-1).F(-2).F(2).F(3).F(2).U(0x80000000).S(0).S(0).U(0).U(0);
  w.S(1).S(3).S(3);
  w.Vertex(0, 0, 0, 0xFFFFFF00, 0xFF, 0, 0, false);
  w.Vertex(1, 0, 0, 0xFFFFFF00, 0xFF, 1, 0, false);
  w.Vertex(0, 1, 0, 0xFFFFFF00, 0xFF, 0, 1, false);
  w.H({0, 2, 1});
  // bone: unused, angles, position, unused, rotation channels (x from float channel 0), translations,
  // inverse bind, parent, reserved
  w.F(0).F(0).F(0).F(0).F(0).F(0.5f).F(0).F(0).F(0).U(0).U(0).U(0).S(0).S(-1).S(-1).S(-1).S(-1).S(-1);
  w.Identity().S(-1).U(0);
  w.F(0.0f).F(1.0f);  // channel 0, frames 0 and 1
  sBonePainter* p = new sBonePainter;
  sStream in(static_cast<const void*>(w.bytes.data()), sInt(w.bytes.size()));
  lark_test::LogCapture log;
  ASSERT_TRUE(p->Read(in));
  EXPECT_TRUE(log.Contains("compressed: 0 kb (0 kb estimated)"));
  EXPECT_TRUE(log.Contains("hit=4, 5bits=4, 10bits=0, 15bits=0 (not counting encoding)")) << log.Text();
  EXPECT_EQ(p->Parts[0].NameID, 0u);
  EXPECT_EQ(p->Parts[0].Vertices[2].Word1, 0u);
  EXPECT_EQ(p->ChannelCount, 4);
  EXPECT_EQ(p->Bones[0].RotChannel, 0);
  // The bind rotation comes from the bone's own angles: z by 0.5.
  sQuat bind;
  bind.FromEuler(0, 0, 0.5f);
  EXPECT_FLOAT_EQ(p->Bones[0].Rot.z, bind.z);
  // Frame 1 holds FromEuler(1.0, 0, 0.5), packed.
  sQuat q;
  q.FromEuler(1.0f, 0.0f, 0.5f);
  sS16 packed[4], frame[4];
  q.ToPacked(packed);
  p->DecodeFrame(1, frame);
  for (int k = 0; k < 4; k++) EXPECT_EQ(frame[k], sS16(packed[k] & ~1)) << k;

  std::vector<uint8_t> out(4096);
  sStream os(static_cast<void*>(out.data()), sInt(out.size()));
  ASSERT_TRUE(p->Write(os));
  EXPECT_EQ(out[0], 8);
  // Header 15 words, part head 8 words, three vertices of 48 bytes, indices in 8 bytes.
  const size_t indices = 15 * 4 + 8 * 4 + 3 * 48;
  EXPECT_EQ(out[indices], 0);
  EXPECT_EQ(out[indices + 2], 2);
  EXPECT_EQ(out[indices + 4], 1);
  EXPECT_EQ(out[indices + 6], 0);  // padding
  EXPECT_EQ(out[indices - 4], 0);  // the vertex's last word became 0
  p->Release();
}

TEST(BonePainterRecord, Version7PackedQuaternionsAndFloatTranslationsAreCoded) {
  lark_test::BrokerScope broker;
  bone_test::SaveTable table;
  // Two bones, no parts, three frames: one packed rotation (Q = 1) and two float translations (T = 2).
  Words w;
  w.U(7).S(0).S(2).S(3);
  w.F(-2).F(-1).F(-2).F(2).F(3).F(2).U(0x80000000).S(1).S(2).U(0).U(0);
  w.S(-1).S(-1).S(-1).S(-1).Identity().F(0).F(0).F(0).F(1).F(0).F(0).F(0).S(-1).S(0).U(0xF002).U(0).U(0).U(0);
  // bone 1: rotation 0 (channels 0-3), translations 0 (x) and 1 (z): channels 4 and 5
  w.S(0).S(0).S(-1).S(1).Identity().F(0).F(0).F(0).F(1).F(0).F(0.5f).F(0).S(0).S(0).U(0xF101).U(0).U(0).U(0);
  w.H({0, 0, 0, 16384}).H({0, 0, 11585, 11585}).H({16384, 0, 0, 0});
  w.F(0.5f).F(-2.0f).F(1.0f).F(0.25f).F(0.0f).F(-1.0f);
  sBonePainter* p = new sBonePainter;
  sStream in(static_cast<const void*>(w.bytes.data()), sInt(w.bytes.size()));
  lark_test::LogCapture log;
  ASSERT_TRUE(p->Read(in));
  EXPECT_EQ(in.Left(), 0);
  EXPECT_EQ(p->ChannelCount, 6);
  EXPECT_EQ(p->Bones[1].RotChannel, 0);
  EXPECT_EQ(p->Bones[1].PosChannel[0], 4);
  EXPECT_EQ(p->Bones[1].PosChannel[1], -1);
  EXPECT_EQ(p->Bones[1].PosChannel[2], 5);
  EXPECT_EQ(p->Bones[1].NameId, 0xF101u);
  // The scale is the largest translation / 32767; values are value / scale truncated, lowest bit cleared.
  EXPECT_FLOAT_EQ(p->TransScale, 2.0f * (1.0f / 32767.0f));
  sS16 f[6];
  p->DecodeFrame(1, f);
  EXPECT_EQ(f[2], 11584);
  EXPECT_EQ(f[4], sS16(sInt(1.0f / p->TransScale) & ~1));
  EXPECT_EQ(f[5], sS16(sInt(0.25f / p->TransScale) & ~1));
  p->DecodeFrame(0, f);
  EXPECT_EQ(f[5], sS16(sInt(-2.0f / p->TransScale) & ~1));
  // At t = 40 bone 1 stands at (1, 0.5, 0.25) (within the coding's step).
  p->EvalAnimation(40, 1.0f, 0, nullptr);
  sMatrix m;
  p->GetBoneMatrix(1, m);
  EXPECT_NEAR(m.m[3][0], 1.0f, 2e-4f);
  EXPECT_FLOAT_EQ(m.m[3][1], 0.5f);
  EXPECT_NEAR(m.m[3][2], 0.25f, 2e-4f);
  p->Release();
}

TEST(BonePainterRecord, DamagedRecordsAreRefusedWithALine) {
  lark_test::BrokerScope broker;
  bone_test::SaveTable table;
  struct Case {
    const char* name;
    size_t offset;  // byte to overwrite with a word
    uint32_t value;
    const char* line;  // expected in the log; null for none
  };
  // Header 15 words, part head 8 words, bones of 33 words.
  const size_t part = 15 * 4, vertices = part + 8 * 4, bones = vertices + 3 * 48 + 8, bone = 33 * 4;
  const Case cases[] = {
      {"unknown version", 0, 9, nullptr},
      {"too many parts", 4, 100000, "counts"},
      {"negative bones", 8, 0xFFFFFFFF, "counts"},
      {"index past the vertices", vertices + 3 * 48, 0x00030000, "index 3 past its vertices"},
      {"vertex weighted to a missing bone", vertices + 24, 0xFFFFFF02, "weighted to bone 2"},
      {"parent not below the bone", bones + bone + 27 * 4, 1, "parent 1 not below it"},
      {"first bone with a mode word", bones + 28 * 4, 3, "mode word"},
      {"rotation channel past the channels", bones + bone, 2, "names a channel past 5"},
      {"empty frame stream", bones + 2 * bone, 0, "stream of 0 words"},
      {"part without material", part, 0xFFFFFFFF, "has no material"},
  };
  for (const Case& c : cases) {
    Words rec = V8Record();
    for (int k = 0; k < 4; k++) rec.bytes[c.offset + k] = uint8_t(c.value >> (8 * k));
    if (std::string(c.name) == "empty frame stream") rec.bytes[c.offset + 2] = rec.bytes[c.offset + 3] = 0;
    sBonePainter* p = new sBonePainter;
    sStream in(static_cast<const void*>(rec.bytes.data()), sInt(rec.bytes.size()));
    lark_test::LogCapture log;
    EXPECT_FALSE(p->Read(in)) << c.name;
    EXPECT_TRUE(in.Failed()) << c.name;
    if (c.line) {
      EXPECT_TRUE(log.Contains(c.line)) << c.name << ": " << log.Text();
    }
    EXPECT_EQ(p->PartCount, 0) << c.name;
    p->Release();
  }
  // Cut short anywhere: never read past the end, always refused.
  Words rec = V8Record();
  for (size_t n = 0; n < rec.bytes.size(); n += 4) {
    sBonePainter* p = new sBonePainter;
    sStream in(static_cast<const void*>(rec.bytes.data()), sInt(n));
    lark_test::LogCapture log;
    EXPECT_FALSE(p->Read(in)) << n;
    p->Release();
  }
}

TEST(BonePainterRecord, CopySharesGeometryAndPosesItsOwnBones) {
  lark_test::BrokerScope broker;
  broker.AddClass(new sBonePainter);
  broker.AddClass(new GSMultiMtrl);
  bone_test::SaveTable table;
  Words rec = V8Record();
  sBonePainter* a = new sBonePainter;
  sStream in(static_cast<const void*>(rec.bytes.data()), sInt(rec.bytes.size()));
  ASSERT_TRUE(a->Read(in));
  sBonePainter* b = new sBonePainter;
  b->Copy(a);
  EXPECT_EQ(b->Parts[0].Geometry, a->Parts[0].Geometry);
  EXPECT_EQ(a->Parts[0].Geometry->RefCount, 2);
  EXPECT_NE(b->Parts[0].Vertices, a->Parts[0].Vertices);
  a->EvalAnimation(40, 1.0f, 0, nullptr);
  b->EvalAnimation(0, 1.0f, 0, nullptr);
  sMatrix ma, mb;
  a->GetBoneMatrix(1, ma);
  b->GetBoneMatrix(1, mb);
  EXPECT_NEAR(ma.m[3][0], 1.0f, 1e-6f);
  EXPECT_NEAR(mb.m[3][0], 0.0f, 1e-6f);
  sS16 fa[6], fb[6];
  a->DecodeFrame(1, fa);
  b->DecodeFrame(1, fb);
  EXPECT_EQ(std::vector<sS16>(fa, fa + 5), std::vector<sS16>(fb, fb + 5));
  // Whole object files: saved, loaded and saved again give the same bytes.
  std::vector<uint8_t> f1(8192), f2(8192);
  sStream s1(static_cast<void*>(f1.data()), sInt(f1.size()));
  ASSERT_TRUE(sTheBroker->Save(s1, b));
  sStream l1(static_cast<const void*>(f1.data()), s1.Pos());
  sObject* loaded = sTheBroker->Load(l1);
  ASSERT_NE(loaded, nullptr);
  ASSERT_EQ(loaded->GetClassId(), sCID_UBOP);
  sStream s2(static_cast<void*>(f2.data()), sInt(f2.size()));
  ASSERT_TRUE(sTheBroker->Save(s2, loaded));
  EXPECT_EQ(s1.Pos(), s2.Pos());
  f1.resize(size_t(s1.Pos()));
  f2.resize(size_t(s2.Pos()));
  EXPECT_EQ(f1, f2);
  loaded->Release();
  a->Release();
  b->Release();
}

TEST(BonePainterRecord, FindBoneGivesTheLowerIndexAndHasPartAsksEveryPart) {
  sBonePainter p;
  p.BoneCount = 3;
  p.Bones = new sBone[3];
  p.Bones[0].NameId = 5, p.Bones[1].NameId = 7, p.Bones[2].NameId = 7;
  EXPECT_EQ(p.FindBone(7), 1);
  EXPECT_EQ(p.FindBone(9), -1);
  p.PartCount = 2;
  p.Parts = new sBonePart[2];
  p.Parts[1].NameID = 0x1305;
  p.Parts[0].Vertices = new sBoneVertex[1];
  p.Parts[1].Vertices = new sBoneVertex[1];
  p.Parts[0].Indices = new sU16[2];
  p.Parts[1].Indices = new sU16[2];
  EXPECT_TRUE(p.HasPart(0x1305));
  EXPECT_FALSE(p.HasPart(0x1306));
}

}  // namespace
