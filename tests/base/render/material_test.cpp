// GSMultiMtrl: records of every version, parts, copies, the state block, and the choice of path by the
// material path mask on the recording device.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "base/render/material.hpp"
#include "base/render/statebuffer.hpp"
#include "base/render/texture.hpp"
#include "tests/base/render/device_fixture.hpp"
#include "tests/support/broker_scope.hpp"

namespace {

using Words = std::vector<sU32>;

// Gives the bit pattern of a float as it stands in a record, so F(1) is 0x3F800000. Fields stored
// as integers, such as the power, are written without it.
sU32 F(sF32 f) {
  sU32 u;
  sMemCopy(&u, &f, 4);
  return u;
}

// Reads a hand-made record into a new material.
bool ReadRecord(GSMultiMtrl& m, const Words& w) {
  // The stream ends with the last given word, so a record that is too short makes Read run into
  // the end and fail.
  sStream s(w.data(), sInt(w.size() * 4));
  return m.Read(s);
}

Words WriteRecord(GSMultiMtrl& m) {
  std::vector<sU32> buf(1024);
  // The cast to void* selects a stream over writable memory. Pos() counts bytes, hence the
  // division by 4, and a record has to fit into the 1024 words of the buffer.
  sStream s(static_cast<void*>(buf.data()), sInt(buf.size() * 4));
  EXPECT_TRUE(m.Write(s));
  buf.resize(size_t(s.Pos() / 4));
  return buf;
}

// Builds the common middle part of a record: three words, then per stage an empty texture
// reference, the texture word and, if asked for, a factor. That makes 15 words with factors and 11
// without. The words 0x100 to 0x103 and factors 0.5 to 3.5 tell the stages apart.
Words Body(sU32 mode, sU32 flags, sU32 a, bool factors) {
  Words w = {mode, flags, a};
  for (int i = 0; i < 4; i++) {
    w.push_back(0xFFFFFFFF);
    w.push_back(0x100 + sU32(i));
    if (factors) w.push_back(F(0.5f + sF32(i)));
  }
  return w;
}

void Append(Words& w, const Words& more) { w.insert(w.end(), more.begin(), more.end()); }

TEST(Material, DefaultsAndOldRecords) {
  GSMultiMtrl m;
  EXPECT_EQ(m.Mode, 3u);
  EXPECT_EQ(m.Diffuse, 0xFF000000u);
  EXPECT_EQ(m.TexWord[3], 0x330u);
  EXPECT_EQ(sMemCmp(m.TexMatrix, sHalfMatrix, 64), 0);
  EXPECT_EQ(m.GetClassId(), sMakeId("EMAT"));

  // A version 1 record has neither factors nor colours, so those fields must keep the defaults of
  // the new material instead of garbage.
  Words v1 = {1};
  Append(v1, Body(5, 0x44, 9, false));
  ASSERT_TRUE(ReadRecord(m, v1));
  EXPECT_EQ(m.Mode, 5u);
  EXPECT_EQ(m.Flags, 0x44u);
  EXPECT_EQ(m.WordA, 9u);
  EXPECT_EQ(m.TexWord[2], 0x102u);
  EXPECT_EQ(m.TexFactor[2], 1.0f);
  EXPECT_EQ(m.Diffuse, 0xFF000000u);
  EXPECT_EQ(m.Layer, 0);

  GSMultiMtrl m4;
  // From here the factors and six closing words are present. The power is stored as a whole
  // number, so 7 reads back as 7.0f.
  Words v4 = {4};
  Append(v4, Body(7, 0, 0, true));
  Append(v4, {0x11, 0x22, 0x33, 0x44, 7, 12});  // ambient, diffuse, specular, emissive, power, layer
  ASSERT_TRUE(ReadRecord(m4, v4));
  EXPECT_EQ(m4.TexFactor[1], 1.5f);
  EXPECT_EQ(m4.Ambient, 0x11u);
  EXPECT_EQ(m4.Diffuse, 0x22u);
  EXPECT_EQ(m4.Specular, 0x33u);
  EXPECT_EQ(m4.Emissive, 0x44u);
  EXPECT_EQ(m4.Power, 7.0f);
  EXPECT_EQ(m4.Layer, 12);

  GSMultiMtrl m5;
  // The second word is a mask of the parts that follow. With 0 there is no body, so the header
  // supplies Layer, WordA and WordB while Mode keeps its default of 3.
  ASSERT_TRUE(ReadRecord(m5, {5, 0, 3, 0xA, 0xB, 0, 0}));  // header only
  EXPECT_EQ(m5.Layer, 3);
  EXPECT_EQ(m5.WordA, 0xAu);
  EXPECT_EQ(m5.WordB, 0xBu);
  EXPECT_EQ(m5.Mode, 3u);

  GSMultiMtrl bad;
  // The readable versions are 1 to 6, so the numbers just outside that range must be refused.
  EXPECT_FALSE(ReadRecord(bad, {7}));
  EXPECT_FALSE(ReadRecord(bad, {0}));
  EXPECT_FALSE(ReadRecord(bad, {2, 3}));  // truncated
}

TEST(Material, WriteGivesVersion6AndPowerTruncated) {
  GSMultiMtrl m;
  m.Power = 7.9f;
  m.Layer = 4;
  m.WordA = 1, m.WordB = 2;
  m.TexFactor[0] = 2.0f;
  Words w = WriteRecord(m);
  // Ten words of header and body start, four stages of three words and six closing words make 28.
  // WordA and the layer appear twice, once in the header and once in the older part of the layout.
  // Power is word 26 and Flags is word 8, which the checks below rely on.
  Words expected = {6, 1, 4, 1, 2, 0, 0, 3, 0, 1};
  for (int i = 0; i < 4; i++) Append(expected, {0xFFFFFFFF, 0x300 + 0x10 * sU32(i), F(i ? 1.0f : 2.0f)});
  Append(expected, {0, 0xFF000000, 0, 0, 7, 4});
  EXPECT_EQ(w, expected);
  GSMultiMtrl back;
  ASSERT_TRUE(ReadRecord(back, w));
  EXPECT_EQ(back.Power, 7.0f);
  EXPECT_EQ(WriteRecord(back), w);
  // Taken as unsigned, this number becomes 4294967296.0f, because a float cannot hold it exactly.
  // That is one past the largest 32-bit value, so a plain conversion back would not be defined.
  w[26] = 0xFFFFFFFF;  // the largest stored power comes back as it was
  ASSERT_TRUE(ReadRecord(back, w));
  EXPECT_EQ(WriteRecord(back)[26], 0xFFFFFFFFu);

  // a material without material colours keeps the colour sources PrepareTextures gave it
  m.PrepareTextures();
  EXPECT_EQ(WriteRecord(m)[8], 0x1000u);
}

TEST(Material, PartsRoundTripThroughAnObjectFile) {
  lark_test::BrokerScope scope;
  scope.AddClass(new GSMultiMtrl);
  scope.AddClass(new sTexture);
  GSMultiMtrl* m = new GSMultiMtrl;
  sTexture* t = new sTexture;
  t->SetName("wood");
  m->SetTexture(1, t);
  m->StagePart = new sMtrlStagePart;
  // The texture pointer is put into the layer set directly, so its reference has to be added by
  // hand. SetTexture above takes its own, and the one from creation is released once the material
  // is complete.
  m->StagePart->Layers.Tex[0] = t, t->AddRef();
  m->StagePart->Ops = 0x01020304;
  m->StagePart->AlphaBlend = 0x10302;
  m->StagePart->AlphaRef = 0x80;
  m->StagePart->Sampler[1] = 0x1003;
  m->StagePart->MatrixScale[1] = 0.25f;
  m->ShaderPart = new sMtrlShaderPart;
  m->ShaderPart->Kind = 2;
  m->ShaderPart->ColorBlend = 0x10101;  // not stored
  sStrCopy(m->ShaderPart->String, "AB*0+", sMTRL_SHADERSTRING);
  sStrCopy(m->ShaderPart->Name, "bump", sMTRL_SHADERNAME);
  m->ShaderPart->Sampler[2] = 7;
  // Creates the state block from the material first. The word written on the next line would be
  // lost if the block were built again afterwards.
  m->SetupStates(true);
  m->States->A[1] = 0x55;
  m->LayerPart = new sMtrlLayerPart;
  m->LayerPart->Words[2][1] = 0x77;
  m->LayerPart->Flag[3] = 1;
  t->Release();

  std::vector<sU8> buf(8192);
  sStream out(static_cast<void*>(buf.data()), sInt(buf.size()));
  ASSERT_TRUE(scope.Broker().Save(out, m));
  {
    lark_test::LogCapture log;
    // Freeing the material before loading means that the loaded one and its texture are new
    // objects, not the ones still in memory.
    m->Release();  // the last reference: logs the layer part
    EXPECT_TRUE(log.Contains("GSMultiMtrl 0x"));
  }
  sStream in(static_cast<const void*>(buf.data()), out.Pos());
  sObject* o = scope.Broker().Load(in);
  ASSERT_NE(o, nullptr);
  GSMultiMtrl* r = dynamic_cast<GSMultiMtrl*>(o);
  ASSERT_NE(r, nullptr);
  ASSERT_NE(r->Tex[1], nullptr);
  EXPECT_STREQ(r->Tex[1]->Name, "wood");
  // Both places refer to the same stored texture, so loading must produce one object with two
  // references and not two copies.
  EXPECT_EQ(r->Tex[1]->RefCount, 2);  // the material and its stage part
  ASSERT_NE(r->StagePart, nullptr);
  EXPECT_EQ(r->StagePart->Layers.Tex[0], r->Tex[1]);
  EXPECT_EQ(r->StagePart->Ops, 0x01020304u);
  EXPECT_EQ(r->StagePart->AlphaBlend, 0x10302u);
  EXPECT_EQ(r->StagePart->AlphaRef, 0x80);
  EXPECT_EQ(r->StagePart->Sampler[1], 0x1003u);
  EXPECT_EQ(r->StagePart->MatrixScale[1], 0.25f);
  ASSERT_NE(r->ShaderPart, nullptr);
  EXPECT_EQ(r->ShaderPart->Kind, 2u);
  // ColorBlend was set to 0x10101 before saving but has no place in the record, so the loaded part
  // has 0 here.
  EXPECT_EQ(r->ShaderPart->ColorBlend, 0u);
  EXPECT_EQ(r->ShaderPart->AlphaBlend, 0xFFFFFFFFu);
  EXPECT_STREQ(r->ShaderPart->String, "AB*0+");
  EXPECT_STREQ(r->ShaderPart->Name, "bump");
  EXPECT_EQ(r->ShaderPart->Sampler[2], 7u);
  ASSERT_NE(r->States, nullptr);
  EXPECT_EQ(r->States->Layers.Tex[0], nullptr);  // slot 0 of the material was empty
  EXPECT_EQ(r->States->A[1], 0x55u);
  EXPECT_EQ(r->States->E[0], 4);
  ASSERT_NE(r->LayerPart, nullptr);
  EXPECT_EQ(r->LayerPart->Words[2][1], 0x77u);
  EXPECT_EQ(r->LayerPart->Flag[3], 1);
  lark_test::LogCapture log;
  r->Release();
}

TEST(Material, PartRecordsOfUnknownVersionsFailTheRead) {
  lark_test::LogCapture log;
  // Bit 0 of the mask stands for the body, and the next bits for the stage part (2), shader part
  // (4), state block (8) and layer part (16). Each value here asks for the body and one part.
  for (sU32 presence : {3u, 5u, 9u, 17u}) {
    Words w = {6, presence, 0, 0, 0, 0, 0};
    Append(w, Body(3, 0, 0, true));
    Append(w, {0, 0, 0, 0, 0, 0});
    // The state block is read as version 2 and the other parts as version 1, so the wrong number
    // has to differ between them. The version is checked first, which lets the record stop after
    // two words.
    Append(w, {presence == 9 ? 3u : 2u, 0});  // wrong version, empty layer set
    GSMultiMtrl m;
    EXPECT_FALSE(ReadRecord(m, w)) << presence;
  }
  EXPECT_TRUE(log.Contains("version 2 not supported")) << log.Text();
  EXPECT_TRUE(log.Contains("state block version 3 not supported")) << log.Text();
}

TEST(Material, ShaderPartsUsingTheStagesOfTheirKindFailTheRead) {
  lark_test::LogCapture log;
  struct Case {
    sU32 kind, stage;
    bool ok;
  } cases[] = {{0, 3, true}, {3, 3, true}, {2, 2, true}, {2, 3, false}, {1, 2, false}, {1, 3, false}};
  for (const Case& c : cases) {
    Words w = {6, 4, 0, 0, 0, 0, 0};
    // The mask 4 leaves out the body, so the shader part follows the seven header words at once.
    // Its kind is the fourth word here, and four pairs of sampler word and scale come next.
    Words part = {1, 0, 0, c.kind, 0, 0, 0, 0, 0};
    // A nonzero sampler word is what makes a stage count as used. Kind 1 refuses stages 2 and 3,
    // where it binds a normalisation cube of its own, and kind 2 refuses stage 3.
    for (sU32 i = 0; i < 4; i++) Append(part, {i == c.stage ? 0x100u : 0u, F(1)});
    Append(part, {0x41, 0});  // "A", ""
    Append(w, part);
    GSMultiMtrl m;
    EXPECT_EQ(ReadRecord(m, w), c.ok) << c.kind << " " << c.stage;
  }
  EXPECT_TRUE(log.Contains("shader kind 1 uses stage 2")) << log.Text();
}

TEST(Material, DamagedRecordsNeverCrashOrLeak) {
  lark_test::BrokerScope scope;
  lark_test::LogCapture log;
  // a full record with every part
  Words good = {6, 31, 2, 0, 0, 0, 0};
  Append(good, Body(3, 0, 0, true));
  Append(good, {0, 0, 0, 0, 0, 2});
  Append(good, {1, 4, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 1, 2, 3, 4, 5, 6, 7, 0, 0, 8, F(1), 9, F(2)});
  // The two closing words are the strings, padded with zeros to whole words. In memory 0x00004241
  // holds the bytes 'A', 'B', 0, 0.
  Append(good, {1, 0, 1, 2, 3, 4, 5, 0, 0, 1, 0, 2, 0, 3, 0, 0, 0, 0x00004241, 0x00000043});
  Append(good, {2, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0, 0, 0});
  Append(good, {1, 0});
  for (int i = 0; i < 4; i++) Append(good, {1, 2, 3, 1, 0, 0});
  {
    GSMultiMtrl m;
    ASSERT_TRUE(ReadRecord(m, good));
    EXPECT_STREQ(m.ShaderPart->String, "AB");
    EXPECT_STREQ(m.ShaderPart->Name, "C");
  }
  // The record has 107 words, and cutting it at any word, even before the first, must fail. It
  // follows that no part may be treated as optional once the mask announces it.
  for (size_t n = 0; n < good.size(); n++) {
    GSMultiMtrl m;
    EXPECT_FALSE(ReadRecord(m, Words(good.begin(), good.begin() + long(n)))) << n;
  }
  // every word replaced by values that are out of range somewhere
  for (size_t i = 0; i < good.size(); i++)
    for (sU32 v : {0u, 5u, 0x7FFFFFFFu, 0xFFFFFFFFu, 0x00434241u}) {
      Words w = good;
      w[i] = v;
      GSMultiMtrl m;
      // The result is not checked, because some replacements still give a readable record. What
      // counts over the 535 attempts is that reading ends normally and that destroying the
      // material frees whatever was built before a failure.
      ReadRecord(m, w);
    }
  EXPECT_EQ(scope.Live(), 0);
}

TEST(Material, SetupStatesAndTheStateBit) {
  lark_test::LogCapture log;
  struct Case {
    sU32 mode, flags, texWord0;
    sU32 a, b, c;
  };
  // Each row gives mode, flags and the word of stage 0, then the exact first words of A, B and C.
  // SetupStates packs alpha, blend and depth settings into these, so a changed bit shows up as a
  // different number.
  const Case cases[] = {
      {3, 0, 0x300, 0x100100, 0x000000FF, 16384 | 0x1000},
      {2, 1 | 0x30 | 0x200000, 0x304, 0x100103, 0xFF000044, 16384 | 0x40000 | 3 | 0x200},
      {3, 1 | 0x400000 | 0x40, 0x000, 0x100000, 0x80800044, 16384 | 4 | 0x200 | 0x1000},
      {3, 0x80001 | 0x400000 | 0x8000 | 0x800000, 0x300, 0x100100, 0x80808058, 16384 | 0x100 | 0x200 | 0x1000},
      {3, 0x80002 | 0x400000, 0x300, 0x100100, 0x0000FFA8, 16384 | 0x1000},
      {1, 2, 0x300, 0x100100, 0x00008068, 16384 | 0x10 | 0x200 | 0x1000},
  };
  for (const Case& c : cases) {
    GSMultiMtrl m;
    m.Mode = c.mode;
    m.Flags = c.flags;
    m.TexWord[0] = c.texWord0;
    m.SetupStates(false);
    ASSERT_NE(m.States, nullptr);
    EXPECT_EQ(m.States->A[0], c.a) << std::hex << c.flags;
    EXPECT_EQ(m.States->B[0], c.b) << std::hex << c.flags;
    EXPECT_EQ(m.States->C[0], c.c) << std::hex << c.flags;
    EXPECT_EQ(m.States->E[0], 4);
    // The block exists by now, so a call without force returns with the old words even though
    // Flags changed. Code that edits a material has to pass true to get a new block.
    m.Flags = 0x40;
    m.SetupStates(false);  // no force: nothing changes
    EXPECT_EQ(m.States->A[0], c.a);
  }
  // a Gouraud material drops its texture; others hand theirs to the block
  GSMultiMtrl g;
  sTexture* t = new sTexture;
  g.SetTexture(0, t);
  // Mode 1 draws with vertex colours alone, so SetupStates gives up the texture and logs it. The
  // test still holds the reference from creation, which is why t can be set again below.
  g.Mode = 1;
  g.SetupStates(true);
  EXPECT_EQ(g.Tex[0], nullptr);
  EXPECT_TRUE(log.Contains("*** Gouraud with texture? ***\n"));
  g.Mode = 3;
  g.SetTexture(0, t);
  g.SetupStates(true);
  EXPECT_EQ(g.States->Layers.Tex[0], t);
  // Starts with a value that is neither 0 nor 1, which shows that QueryStateBit writes its result
  // in both cases.
  sInt flag = 7;
  GSMultiMtrl::QueryStateBit(&flag, &g);
  EXPECT_EQ(flag, 0);
  g.States->C[0] |= 1u << 25;
  GSMultiMtrl::QueryStateBit(&flag, &g);
  EXPECT_EQ(flag, 1);
  // The three references belong to the test, the material's slot 0 and the state block.
  // ReleaseMaterial must drop the last two.
  EXPECT_EQ(t->RefCount, 3);
  g.ReleaseMaterial();
  EXPECT_EQ(t->RefCount, 1);
  t->Release();
}

// ---- on the recording device ----

struct MaterialDeviceTest : lark_test::DeviceTest {
  void SetUp() override {
    DeviceTest::SetUp();
    sInstallStateCacheHooks();
    CreateDevice(true, 0, 0);
    sMemSet(sStateSlots, 0, sizeof(sStateSlots));
    sMtrl = sMaterialState{};
    sMtrlStats = sMaterialCounters{};
    fake.ClearCalls();
  }
  void TearDown() override {
    // Checked before the base class tears the device down. A test that forgets to release a
    // material leaves its compiled entry in the cache and fails here.
    EXPECT_EQ(sStateCache::Count(), 0);
    sMtrl = sMaterialState{};
    DeviceTest::TearDown();
  }
  // Returns a material with one reference, which the caller has to release. Two calls give equal
  // stage parts, so their compiled entries can be shared.
  static GSMultiMtrl* StageMaterial() {
    GSMultiMtrl* m = new GSMultiMtrl;
    m->StagePart = new sMtrlStagePart;
    m->StagePart->Ops = 0x0202;
    m->StagePart->Sampler[0] = 0x900;  // reflection vector
    return m;
  }
};

TEST_F(MaterialDeviceTest, PathFollowsTheMaskAndCompiledEntriesAreShared) {
  GSMultiMtrl* a = StageMaterial();
  GSMultiMtrl* b = StageMaterial();
  SetMaterial(a);
  SetMaterial(b);
  ASSERT_NE(a->Compiled, nullptr);
  EXPECT_EQ(a->Compiled, b->Compiled);
  EXPECT_EQ(a->Compiled->RefCount, 2);
  EXPECT_EQ(a->StateSlot, 0);  // no fixed-function slot on this path
  const lark_d3d9::DeviceState& st = fake.device->State();
  EXPECT_EQ(st.stage[0][D3DTSS_TEXCOORDINDEX], D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR);
  EXPECT_EQ(st.stage[0][D3DTSS_TEXTURETRANSFORMFLAGS], sU32(D3DTTFF_COUNT2));
  EXPECT_EQ(st.texture[0].m[3][0], 0.5f);  // 0.5 scale and offset, as a device matrix
  EXPECT_EQ(st.texture[0].m[0][0], 0.5f);
  EXPECT_EQ(st.stage[1][D3DTSS_COLOROP], sU32(D3DTOP_MODULATE));

  // a copy shares the entry and keeps its own matrix and colours
  GSMultiMtrl* c = new GSMultiMtrl;
  // These edits come after a was compiled and must not reach the copy. Copy takes over the
  // compiled entry and duplicates the stage part, but c keeps its own default colour and matrix.
  a->Diffuse = 0xFF00FF00;
  a->TexMatrix[0] = 3.0f;
  c->Copy(a);
  EXPECT_EQ(c->Compiled, a->Compiled);
  EXPECT_EQ(a->Compiled->RefCount, 3);
  EXPECT_EQ(c->Diffuse, 0xFF000000u);
  EXPECT_EQ(c->TexMatrix[0], 0.5f);
  ASSERT_NE(c->StagePart, nullptr);
  EXPECT_NE(c->StagePart, a->StagePart);
  c->Release();
  EXPECT_EQ(a->Compiled->RefCount, 2);

  // a path-mask change: every material compiles again at its next SetMaterial
  sStateCacheEntry* old = a->Compiled;
  SetMaterialPathMask(sMPM_FIXED);
  EXPECT_FALSE(old->Valid);
  sResetMaterialState();
  SetMaterial(a);  // no stage path now: the fixed-function path
  EXPECT_EQ(a->Compiled, nullptr);
  EXPECT_EQ(a->StateSlot, 1);
  SetMaterialPathMask(sMPM_FIXED | sMPM_STAGES);
  // The material b still holds the entry that was invalidated by the first mask change.
  // SetMaterial has to notice this and compile a new one, although b itself was not touched.
  SetMaterial(b);
  ASSERT_NE(b->Compiled, nullptr);
  EXPECT_TRUE(b->Compiled->Valid);
  a->Release();
  b->Release();
}

TEST_F(MaterialDeviceTest, ShaderPartFallsBackToItsStagePartThenToFixedFunction) {
  GSMultiMtrl* m = StageMaterial();
  m->ShaderPart = new sMtrlShaderPart;
  SetMaterial(m);
  ASSERT_NE(m->Compiled, nullptr);
  EXPECT_GT(m->Compiled->VSCount, 0);  // all paths: the shader part
  EXPECT_TRUE(sMtrl.ShaderBound);
  EXPECT_NE(fake.device->VertexShader(), nullptr);
  // Besides dropping the entry this clears sMtrl.Current. Without that, the next SetMaterial would
  // take m for the applied material and return before choosing the new path.
  m->ReleaseStates();
  EXPECT_EQ(sMtrl.Current, nullptr);

  SetMaterialPathMask(sMPM_FIXED | sMPM_STAGES);
  SetMaterial(m);
  ASSERT_NE(m->Compiled, nullptr);
  EXPECT_EQ(m->Compiled->VSCount, 0);  // compiled from the stage part
  EXPECT_FALSE(sMtrl.ShaderBound);
  EXPECT_EQ(fake.device->VertexShader(), nullptr);
  m->ReleaseStates();

  // The compiled states were released above, and the part holds no textures, so deleting it by
  // hand leaves nothing behind. With the shader path masked out, the fixed-function path is the
  // last choice.
  delete m->StagePart;
  m->StagePart = nullptr;
  SetMaterial(m);
  EXPECT_EQ(m->Compiled, nullptr);
  EXPECT_EQ(m->StateSlot, 1);

  // no path at all: the fixed default set
  m->ReleaseStates();
  SetMaterialPathMask(0);
  fake.ClearCalls();
  SetMaterial(m);
  // A mask of 0 leaves no path, so the material gets no slot. The device is still put into a
  // defined state, with stage 0 and alpha test off and the pixel shader set once.
  EXPECT_EQ(m->StateSlot, 0);
  const lark_d3d9::DeviceState& st = fake.device->State();
  EXPECT_EQ(st.stage[0][D3DTSS_COLOROP], sU32(D3DTOP_DISABLE));
  EXPECT_EQ(st.render[D3DRS_ALPHATESTENABLE], 0u);
  EXPECT_EQ(fake.Count("SetPixelShader"), 1);
  m->Release();
}

TEST_F(MaterialDeviceTest, StatesThatOnlyOnePathSetsAreSetBackByTheOther) {
  GSMultiMtrl* staged = StageMaterial();
  staged->StagePart->ModeWord = 0x303000;      // no alpha, no red; lit, specular from the material
  staged->StagePart->ColorBlend = 0x10201;     // ONE, SRCALPHA, ADD
  staged->StagePart->AlphaBlend = 0x10101;     // separate alpha blending
  GSMultiMtrl* plain = new GSMultiMtrl;
  plain->TexWord[1] = 0x317;                   // cylindrical wrapping on stage 1
  const lark_d3d9::DeviceState& st = fake.device->State();
  SetMaterial(staged);
  ASSERT_EQ(st.render[D3DRS_COLORWRITEENABLE], sU32(D3DCOLORWRITEENABLE_GREEN | D3DCOLORWRITEENABLE_BLUE));
  ASSERT_EQ(st.render[D3DRS_SEPARATEALPHABLENDENABLE], 1u);
  ASSERT_EQ(st.render[D3DRS_SPECULARMATERIALSOURCE], sU32(D3DMCS_MATERIAL));
  SetMaterial(plain);
  // Fixed-function lists contain neither the colour write mask nor separate alpha blending nor the
  // specular source. The path has to put these back itself, or plain would be drawn without red.
  EXPECT_EQ(st.render[D3DRS_COLORWRITEENABLE], 0xFu);
  EXPECT_EQ(st.render[D3DRS_SEPARATEALPHABLENDENABLE], 0u);
  EXPECT_EQ(st.render[D3DRS_SPECULARMATERIALSOURCE], sU32(D3DMCS_COLOR2));
  ASSERT_EQ(st.render[D3DRS_WRAP1], D3DWRAPCOORD_0 | D3DWRAPCOORD_1);
  sResetMaterialState();  // the next draw list starts with the stage part: no wrapping
  SetMaterial(staged);
  EXPECT_EQ(st.render[D3DRS_WRAP1], 0u);

  // An additive, fogged material with its own colours and specular light, then a lit, fogged stage material:
  // no specular, the view's fog colour and the white device material.
  sMtrlFrame.FogOn = true;
  sMtrlFrame.FogColor = 0xFF405060;
  GSMultiMtrl* glow = new GSMultiMtrl;
  glow->Flags = 2 | sMF_FOG | sMF_LIGHTCOLORS;
  glow->Power = 8.0f;
  glow->Diffuse = 0xFF102030;
  SetMaterial(glow);
  ASSERT_EQ(st.render[D3DRS_SPECULARENABLE], 1u);
  ASSERT_EQ(st.render[D3DRS_FOGCOLOR], 0xFF000000u);
  ASSERT_NE(st.material.Diffuse.r, 1.0f);
  staged->StagePart->ModeWord = 0x12000;  // fog, lit with the material's colours
  // ModeWord changed after staged was compiled. Its entry has to be given up, or SetMaterial would
  // apply the states of the old word.
  staged->ReleaseStates();
  SetMaterial(staged);
  EXPECT_EQ(st.render[D3DRS_FOGENABLE], 1u);
  EXPECT_EQ(st.render[D3DRS_SPECULARENABLE], 0u);
  EXPECT_EQ(st.render[D3DRS_FOGCOLOR], 0xFF405060u);
  EXPECT_EQ(st.material.Diffuse.r, 1.0f);
  EXPECT_EQ(st.material.Diffuse.b, 1.0f);
  EXPECT_EQ(st.material.Specular.g, 1.0f);
  EXPECT_EQ(st.material.Power, 0.0f);
  // SetUp of this fixture does not touch sMtrlFrame, so fog left on here would carry over into
  // later tests.
  sMtrlFrame = sMaterialFrame{};
  glow->Release();
  staged->Release();
  plain->Release();
}

TEST_F(MaterialDeviceTest, ShaderConstantsFromTheLightPreset) {
  GSMultiMtrl* m = new GSMultiMtrl;
  m->ShaderPart = new sMtrlShaderPart;
  m->ShaderPart->Kind = 1;
  m->ShaderPart->ModeWord = 0x2000;
  sMaterialFrame saved = sMtrlFrame;
  sMtrlFrame.Ambient = 0xFF336699;
  sMtrlFrame.LightColor[0] = 0xFFFF0000;
  sMtrlFrame.LightColor[2] = 0x80000080;
  // The vertex shader gets the direction towards the light at unit length: (0, 0, 2) becomes (0,
  // 0, -1) in c17. Light 1 is not set, and its zero vector has to stay zero instead of being
  // divided by its length.
  sMtrlFrame.LightDir[0] = {0.0f, 0.0f, 2.0f};
  sMtrlFrame.LightDir[2] = {0.0f, 1.0f, 0.0f};
  sMtrlFrame.World.Identity();
  // The light point is handed over in object space through the inverse of the world matrix, so x =
  // 11 minus the shift of 10 gives 1 in c25.
  sMtrlFrame.World.m[3][0] = 10.0f;  // moved by 10 in x
  sMtrlFrame.Point = {11.0f, 2.0f, 3.0f, 1.0f};
  SetMaterial(m);
  auto vc = [&](int r) {
    const float* c = fake.device->VertexConstant(r);
    return std::vector<float>(c, c + 4);
  };
  auto near = [](std::vector<float> a, std::vector<float> b) {
    for (int i = 0; i < 4; i++)
      if (std::fabs(a[i] - b[i]) > 1e-6f) return false;
    return true;
  };
  EXPECT_TRUE(near(vc(16), {0x33 / 255.0f, 0x66 / 255.0f, 0x99 / 255.0f, 1.0f})) << 16;
  EXPECT_TRUE(near(vc(17), {0.0f, 0.0f, -1.0f, 0.0f})) << 17;
  EXPECT_TRUE(near(vc(18), {0.0f, 0.0f, 0.0f, 0.0f})) << 18;
  EXPECT_TRUE(near(vc(19), {0.0f, -1.0f, 0.0f, 0.0f})) << 19;
  // Light colours are stored by channel: c21 has the red of four lights and c23 the blue. Light 2
  // with blue 0x80 therefore appears as the third component of c23.
  EXPECT_TRUE(near(vc(21), {1.0f, 0.0f, 0.0f, 0.0f})) << 21;        // red of lights 0-3
  EXPECT_TRUE(near(vc(23), {0.0f, 0.0f, 0x80 / 255.0f, 0.0f})) << 23;  // blue
  EXPECT_TRUE(near(vc(25), {1.0f, 2.0f, 3.0f, 1.0f})) << 25;        // the point in object space
  const float* pc = fake.device->PixelConstant(1);
  EXPECT_EQ(pc[0], 1.0f);
  EXPECT_EQ(fake.device->Texture(2), fake.device->Texture(3));  // the normalisation cube on both
  EXPECT_NE(fake.device->Texture(2), nullptr);
  sMtrlFrame = saved;
  m->Release();
}

}  // namespace

namespace {

// A device reset leaves the device in its default state, so the material layer's memory of it must go too.
TEST_F(MaterialDeviceTest, DeviceResetForgetsTheAppliedMaterialState) {
  // Values that a reset has to erase. If slot 5 were still taken as applied, a material using it
  // would skip its states on a device that is back at its defaults.
  sMtrl.CurrentSlot = 5;
  sMtrl.ShaderBound = true;
  sMtrl.HalfMarker[2] = 1;
  fake.device->Lose();
  fake.device->Restore();
  CreateDevice(false, 0, 0);
  EXPECT_EQ(sMtrl.Current, nullptr);
  EXPECT_EQ(sMtrl.CurrentSlot, 0);
  EXPECT_FALSE(sMtrl.ShaderBound);
  EXPECT_EQ(sMtrl.HalfMarker[2], 0);
}

}  // namespace
