// State buffers: codes of stage and shader parts, sort and equality, the shared cache, the part compilers
// with their exact programs, and shader creation on the recording device.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "base/render/material.hpp"
#include "base/render/shaderasm.hpp"
#include "base/render/statebuffer.hpp"
#include "base/render/texture.hpp"
#include "tests/base/render/device_fixture.hpp"

namespace {

// Checks how packed material words become device states and shader programs, and how finished
// buffers are shared. BufferTest works on a bare sStateBuffer, PartTest adds a counted texture for
// the part compilers, and CacheTest needs a recording device because sStateCache::Find() may
// create shaders. Data goes from a part through a compiler into the buffer, then through Finish()
// and Find() to an entry that Apply() sets on the device. sDX and sMtrl are globals, so the
// fixtures reset them to keep tests apart.
std::map<sU32, sU32> Pairs(const sStateBuffer& b) {
  std::map<sU32, sU32> out;
  // A key that occurs twice keeps its last value here; Keys() keeps duplicates and their order.
  // Test for absence with count(), because reading a missing key with [] inserts it with the value
  // 0.
  for (sInt i = 0; i < b.StateCount; i++) out[b.States[i].Key] = b.States[i].Value;
  return out;
}

std::vector<sU32> Keys(const sStateBuffer& b) {
  std::vector<sU32> out;
  for (sInt i = 0; i < b.StateCount; i++) out.push_back(b.States[i].Key);
  return out;
}

// State keys share one number range: render states lie below 256, stage states from 256 in steps
// of 32 and sampler states from 512 in steps of 16. MAGFILTER is 5, so on sampler 2 it becomes 512
// + 32 + 5 = 549.
sU32 Sa(sInt stage, sU32 state) { return 512 + 16 * stage + state; }
sU32 St(sInt stage, sU32 state) { return 256 + 32 * stage + state; }

struct BufferTest : ::testing::Test {
  void SetUp() override {
    // Capabilities set by one test would otherwise steer the filter choice in the next.
    sDX = sDeviceState{};
    b.Clear();
  }
  void TearDown() override { sDX = sDeviceState{}; }
  sStateBuffer b;
};

TEST_F(BufferTest, FinishSortsByExchangeOfTheSmallestRemainingKey) {
  // Duplicate keys are kept, not merged. The first exchange puts 30/2 ahead of 30/1; the second 7
  // then sends 30/2 to the end, and the exchange with 600 brings it back to fourth place, behind
  // 30/1.
  b.AddState(30, 1);
  b.AddState(30, 2);
  b.AddState(7, 3);
  b.AddState(600, 4);
  b.AddState(7, 5);
  b.Finish();
  std::vector<std::pair<sU32, sU32>> got;
  for (sInt i = 0; i < b.StateCount; i++) got.push_back({b.States[i].Key, b.States[i].Value});
  // the first 7 is exchanged with the first 30, the second 7 then with the second 30
  EXPECT_EQ(got, (std::vector<std::pair<sU32, sU32>>{{7, 3}, {7, 5}, {30, 1}, {30, 2}, {600, 4}}));
}

TEST_F(BufferTest, ModeWordStates) {
  // The colour write mask sits in the word as it is: the 5 in 0x500000 is red 1 plus blue 4. From
  // the second argument, 0x1A7, the reference value keeps the low eight bits, 0xA7.
  b.AddModeStates(0x3 | 0x10 | 0x200 | 0x10000 | 0x40000 | 0xF000 | 0x500000, 0x1A7);
  auto p = Pairs(b);
  EXPECT_EQ(p[D3DRS_ZENABLE], 1u);
  EXPECT_EQ(p[D3DRS_ZFUNC], sU32(D3DCMP_ALWAYS));
  EXPECT_EQ(p[D3DRS_ZWRITEENABLE], 0u);
  EXPECT_EQ(p[D3DRS_CULLMODE], sU32(D3DCULL_NONE));
  EXPECT_EQ(p[D3DRS_ALPHAFUNC], sU32(D3DCMP_LESS));
  EXPECT_EQ(p[D3DRS_ALPHAREF], 0xA7u);
  EXPECT_EQ(p[D3DRS_FOGENABLE], 1u);
  EXPECT_EQ(p[D3DRS_NORMALIZENORMALS], 1u);
  EXPECT_EQ(p[D3DRS_LIGHTING], 1u);
  EXPECT_EQ(p[D3DRS_DIFFUSEMATERIALSOURCE], sU32(D3DMCS_COLOR1));
  EXPECT_EQ(p[D3DRS_AMBIENTMATERIALSOURCE], sU32(D3DMCS_MATERIAL));
  EXPECT_EQ(p[D3DRS_COLORWRITEENABLE], sU32(D3DCOLORWRITEENABLE_RED | D3DCOLORWRITEENABLE_BLUE));
  EXPECT_EQ(b.Features, sSBF_NORMAL);
  b.Clear();
  // In the cull and alpha fields the value 3 means that the buffer leaves the state alone, which
  // differs from writing a disabled state. With the low bits at 0 depth writing is on, while 3
  // above turned it off.
  b.AddModeStates(0x30 | 0x300 | 0x4000, 0);  // no cull, alpha or lighting state
  p = Pairs(b);
  EXPECT_FALSE(p.count(D3DRS_CULLMODE));
  EXPECT_FALSE(p.count(D3DRS_ALPHATESTENABLE));
  EXPECT_FALSE(p.count(D3DRS_LIGHTING));
  EXPECT_EQ(p[D3DRS_ZWRITEENABLE], 1u);
  EXPECT_EQ(b.Features, 0u);
}

TEST_F(BufferTest, SamplerWordStatesAndAnisotropyByCapability) {
  struct Case {
    sU32 word, filterCaps;
    sU32 mag, min, mip, bias;
  };
  const sU32 minA = D3DPTFILTERCAPS_MINFANISOTROPIC, magA = D3DPTFILTERCAPS_MAGFANISOTROPIC;
  // Minification and magnification fall back to linear separately, each by its own capability bit.
  // The bias of 1 follows the anisotropic request in the word, not what the device can do, so it
  // stays even when both filters fall back.
  const Case cases[] = {
      {0x000000, 0, D3DTEXF_LINEAR, D3DTEXF_LINEAR, D3DTEXF_LINEAR, 0},
      {0x100000, 0, D3DTEXF_LINEAR, D3DTEXF_LINEAR, D3DTEXF_POINT, 0},
      {0x200000, 0, D3DTEXF_POINT, D3DTEXF_POINT, D3DTEXF_POINT, 0},
      {0x300000, minA | magA, D3DTEXF_ANISOTROPIC, D3DTEXF_ANISOTROPIC, D3DTEXF_LINEAR, 1},
      {0x300000, magA, D3DTEXF_ANISOTROPIC, D3DTEXF_LINEAR, D3DTEXF_LINEAR, 1},
      {0x300000, 0, D3DTEXF_LINEAR, D3DTEXF_LINEAR, D3DTEXF_LINEAR, 1},
      {0x1000000, 0, D3DTEXF_LINEAR, D3DTEXF_LINEAR, D3DTEXF_NONE, 0},
      {0x3200000, 0, D3DTEXF_POINT, D3DTEXF_POINT, D3DTEXF_POINT, 0},
  };
  for (const Case& c : cases) {
    // The capabilities are read while the states are added, so they must be in place before
    // AddSamplerStates().
    sDX.Caps.TextureFilterCaps = c.filterCaps;
    b.Clear();
    b.AddSamplerStates(2, c.word);
    auto p = Pairs(b);
    EXPECT_EQ(p[Sa(2, D3DSAMP_MAGFILTER)], c.mag) << std::hex << c.word;
    EXPECT_EQ(p[Sa(2, D3DSAMP_MINFILTER)], c.min) << std::hex << c.word;
    EXPECT_EQ(p[Sa(2, D3DSAMP_MIPFILTER)], c.mip) << std::hex << c.word;
    EXPECT_EQ(p[Sa(2, D3DSAMP_MIPMAPLODBIAS)], c.bias) << std::hex << c.word;
    EXPECT_EQ(p[Sa(2, D3DSAMP_MAXANISOTROPY)], 4u);
  }
  b.Clear();
  b.AddSamplerStates(1, 0x39 | 0x300);  // mirror-once u, mirror v, clamp w; coordinate set 3
  auto p = Pairs(b);
  // Two bits per axis, lowest first: 0x39 is 11 10 01, which gives clamp for U, mirror for V and
  // mirror-once for W.
  EXPECT_EQ(p[Sa(1, D3DSAMP_ADDRESSU)], sU32(D3DTADDRESS_CLAMP));
  EXPECT_EQ(p[Sa(1, D3DSAMP_ADDRESSV)], sU32(D3DTADDRESS_MIRROR));
  EXPECT_EQ(p[Sa(1, D3DSAMP_ADDRESSW)], sU32(D3DTADDRESS_MIRRORONCE));
  // The set number also becomes a feature bit, one per coordinate set.
  EXPECT_EQ(b.Features, sSBF_TEXSET0 << 3);
}

TEST_F(BufferTest, StageOperationsAndBlendWords) {
  // The second argument picks colour (0) or alpha (1). The low bits choose the operation together
  // with its arguments, and 0x40 and 0x80 modify the first argument. Code 9 has its arguments
  // swapped, so the texture is subtracted from the current value.
  b.AddStageOp(1, 0, 2 | 0x40 | 0x80);
  b.AddStageOp(1, 1, 9);
  b.AddStageOp(0, 0, 12);  // no operation of that code: the value 0
  auto p = Pairs(b);
  EXPECT_EQ(p[St(1, D3DTSS_COLOROP)], sU32(D3DTOP_MODULATE));
  EXPECT_EQ(p[St(1, D3DTSS_COLORARG1)], D3DTA_TEXTURE | D3DTA_COMPLEMENT | D3DTA_ALPHAREPLICATE);
  EXPECT_EQ(p[St(1, D3DTSS_COLORARG2)], D3DTA_CURRENT);
  EXPECT_EQ(p[St(1, D3DTSS_ALPHAOP)], sU32(D3DTOP_SUBTRACT));
  EXPECT_EQ(p[St(1, D3DTSS_ALPHAARG1)], D3DTA_CURRENT);
  EXPECT_EQ(p[St(1, D3DTSS_ALPHAARG2)], D3DTA_TEXTURE);
  EXPECT_EQ(p[St(0, D3DTSS_COLOROP)], 0u);

  b.Clear();
  b.AddBlendStates(0x00000302, 0xFFFFFFFF, 0x12345678);  // operation 0: no blending
  EXPECT_EQ(Keys(b), std::vector<sU32>{D3DRS_ALPHABLENDENABLE});
  EXPECT_EQ(b.States[0].Value, 0u);
  b.Clear();
  // One byte each from the bottom: source 02, destination 03, operation 01. An alpha word of
  // 0xFFFFFFFF means no separate alpha blending, and since no factor here uses the blend colour,
  // no BLENDFACTOR state is written.
  b.AddBlendStates(0x00010302, 0xFFFFFFFF, 0x12345678);
  EXPECT_EQ(Keys(b), (std::vector<sU32>{D3DRS_ALPHABLENDENABLE, D3DRS_SRCBLEND, D3DRS_DESTBLEND, D3DRS_BLENDOP,
                                        D3DRS_SEPARATEALPHABLENDENABLE}));
  EXPECT_EQ(b.States[1].Value, sU32(D3DBLEND_SRCALPHA));
  EXPECT_EQ(b.States[2].Value, sU32(D3DBLEND_INVSRCALPHA));
  b.Clear();
  // Destination codes 0A and 0B refer to the constant blend colour, so this time the third
  // argument reaches D3DRS_BLENDFACTOR.
  b.AddBlendStates(0x00030A01, 0x00050B00, 0x80FF0000);
  p = Pairs(b);
  EXPECT_EQ(p[D3DRS_DESTBLEND], sU32(D3DBLEND_BLENDFACTOR));
  EXPECT_EQ(p[D3DRS_BLENDOP], sU32(D3DBLENDOP_REVSUBTRACT));
  EXPECT_EQ(p[D3DRS_SEPARATEALPHABLENDENABLE], 1u);
  EXPECT_EQ(p[D3DRS_DESTBLENDALPHA], sU32(D3DBLEND_INVBLENDFACTOR));
  EXPECT_EQ(p[D3DRS_BLENDOPALPHA], sU32(D3DBLENDOP_MAX));
  EXPECT_EQ(p[D3DRS_BLENDFACTOR], 0x80FF0000u);
}

TEST_F(BufferTest, LimitsAreFatal) {
  // The exits happen in child processes, so b keeps its contents in the parent: here it is still
  // empty afterwards, and further down the 255 words stay in place.
  EXPECT_EXIT(
      {
        for (int i = 0; i < 257; i++) b.AddState(1, 0);
      },
      ::testing::ExitedWithCode(1), "");
  sU32 words[300] = {};
  b.AddVertexShaderTokens(255, words);  // 255 fit
  EXPECT_EQ(b.VSCount, 255);
  EXPECT_EXIT(b.AddVertexShaderTokens(1, words), ::testing::ExitedWithCode(1), "");
  b.Clear();
  // 250 + 6 = 256 is one more than the 255 words that fit.
  b.AddVertexShaderTokens(250, words);
  EXPECT_EXIT(b.AddDefConst(14, 1, 2, 3, 4), ::testing::ExitedWithCode(1), "");  // six words do not fit
  b.AddPixelShaderTokens(63, words);
  EXPECT_EXIT(b.AddPixelShaderTokensV(1, 0u), ::testing::ExitedWithCode(1), "");
}

// ---- compilers ----

struct PartTest : BufferTest {
  void SetUp() override {
    BufferTest::SetUp();
    tex = new sTexture;
  }
  void TearDown() override {
    tex->Release();
    BufferTest::TearDown();
  }
  // Hands out a reference for a part to own, which part.Layers.Release() gives back. The fixture's
  // own reference is dropped in TearDown().
  sTexture* Give() {
    tex->AddRef();
    return tex;
  }
  sTexture* tex = nullptr;
};

TEST_F(PartTest, StagePartDisablesStageOneWhenItsOperationsAreEmpty) {
  sMtrlStagePart part;
  // With the next line the word is 0xC0C2C002. The low half holds the colour codes and the high
  // half the alpha codes, one byte per stage: 02 and C2 for stage 0, C0 and C0 for stage 1. Both
  // stage 1 bytes have code 0, so their modifier bits don't keep the stage alive.
  part.Ops = 0x00C20002;  // stage 0 colour MODULATE, alpha MODULATE|0xC0; stage 1 codes 0 with modifiers only
  part.Ops |= 0xC000C000;
  part.Scratch = 77;
  CompileStagePart(b, &part);
  auto p = Pairs(b);
  EXPECT_EQ(part.Scratch, 0u);
  EXPECT_EQ(p[St(0, D3DTSS_COLOROP)], sU32(D3DTOP_MODULATE));
  EXPECT_EQ(p[St(0, D3DTSS_ALPHAARG1)], D3DTA_TEXTURE | D3DTA_COMPLEMENT | D3DTA_ALPHAREPLICATE);
  EXPECT_EQ(p[St(1, D3DTSS_COLOROP)], sU32(D3DTOP_DISABLE));
  EXPECT_EQ(p[St(1, D3DTSS_ALPHAOP)], sU32(D3DTOP_DISABLE));
  // A disabled stage gets no argument states, and nothing is written for the stage after it, since
  // the fixed pipeline stops at the first disabled stage.
  EXPECT_FALSE(p.count(St(1, D3DTSS_COLORARG1)));
  EXPECT_FALSE(p.count(St(2, D3DTSS_COLOROP)));
  EXPECT_EQ(p[D3DRS_ALPHABLENDENABLE], 0u);
  EXPECT_EQ(b.VSCount + b.PSCount, 0);

  b.Clear();
  // Stage 1 is now in use with colour 03 and alpha 05, so the chain has to be closed at stage 2
  // instead.
  part.Ops = 0x05000300;  // stage 1 colour MODULATE2X, alpha ADD
  CompileStagePart(b, &part);
  p = Pairs(b);
  EXPECT_EQ(p[St(1, D3DTSS_COLOROP)], sU32(D3DTOP_MODULATE2X));
  EXPECT_EQ(p[St(1, D3DTSS_ALPHAOP)], sU32(D3DTOP_ADD));
  EXPECT_EQ(p[St(2, D3DTSS_COLOROP)], sU32(D3DTOP_DISABLE));
  EXPECT_EQ(p[St(2, D3DTSS_ALPHAOP)], sU32(D3DTOP_DISABLE));
}

TEST_F(PartTest, PlainShaderPartPrograms) {
  sMtrlShaderPart part;
  part.Layers.Tex[0] = Give();
  sStrCopy(part.String, "AI*", sMTRL_SHADERSTRING);
  CompileShaderPart(b, &part);
  EXPECT_STREQ(DisassembleShader(b.VSTokens, b.VSCount, 0),
               "0000  vs_1_1\n"
               "0001  def c14, 2.0000, 0.0500, 0.0000, 1.0000\n"
               "0007  dcl_position v0\n"
               "0010  dcl_texcoord v1\n"
               "0013  mov oD0, c14.wwww\n"
               "0016  m4x4 oPos, v0, c0\n"
               "0020  mov oT0, v1\n"
               "0023  end\n");
  EXPECT_STREQ(DisassembleShader(b.PSTokens, b.PSCount, 0),
               "0000  ps_1_1\n"
               "0001  tex t0\n"
               "0003  mul r0.xyz, t0, v0\n"
               "0007  +mov r0.w, c0\n"
               "0010  end\n");
  const sU32 ps[] = {sSH_PS11, sSHO_TEX, 0xB00F0000, sSHO_MUL, 0x80070000, 0xB0E40000, 0x90E40000,
                     sSHO_MOV | sSH_COISSUE, 0x80080000, 0xA0E40000, sSH_END};
  // Stops here on a wrong count, before the loop reads words the compiler didn't write.
  ASSERT_EQ(b.PSCount, 11);
  for (int i = 0; i < 11; i++) EXPECT_EQ(b.PSTokens[i], ps[i]) << i;
  auto p = Pairs(b);
  for (sInt s = 0; s < 4; s++) {
    // Each stage takes the coordinate set with its own number, untransformed, because the vertex
    // shader has already computed it.
    EXPECT_EQ(p[St(s, D3DTSS_TEXCOORDINDEX)], sU32(s));
    EXPECT_EQ(p[St(s, D3DTSS_TEXTURETRANSFORMFLAGS)], sU32(D3DTTFF_DISABLE));
  }
  EXPECT_EQ(part.OverrideMask, 0u);
  part.Layers.Release();
}

TEST_F(PartTest, LitBumpShaderPartPrograms) {
  sMtrlShaderPart part;
  part.Kind = 1;
  part.ModeWord = 0x2000;
  part.Sampler[0] = 0x2000;  // coordinate set 0 scaled by a matrix
  part.Layers.Tex[0] = Give();
  sStrCopy(part.String, "AX*", sMTRL_SHADERSTRING);
  CompileShaderPart(b, &part);
  // Constants are handed out one after another from c16: the added light colour in c16, two
  // matrices in c17 and c21, the texture matrix in c25 and the point used for the view vector in
  // c29. One more or one fewer block shifts those behind it. The max with c14.zzzz, which is 0,
  // removes negative light terms before the second matrix.
  EXPECT_STREQ(DisassembleShader(b.VSTokens, b.VSCount, 0),
               "0000  vs_1_1\n"
               "0001  def c14, 2.0000, 0.0500, 0.0000, 1.0000\n"
               "0007  dcl_position v0\n"
               "0010  dcl_normal v1\n"
               "0013  dcl_texcoord v2\n"
               "0016  m4x4 r0, v1, c17\n"
               "0020  max r0, r0, c14.zzzz\n"
               "0024  m4x4 r1, r0, c21\n"
               "0028  add oD0, r1, c16\n"
               "0032  m4x4 oPos, v0, c0\n"
               "0036  m4x4 oT0, v2, c25\n"
               "0040  mov oT2.xyz, v1\n"
               "0043  add r0.xyz, -v0, c29\n"
               "0047  dp3 r1.w, r0, r0\n"
               "0051  rsq r1.w, r1.wwww\n"
               "0054  mul oT3.xyz, r1.wwww, r0\n"
               "0058  end\n");
  // The lighting term goes to r1 before the string's own code runs, and that is what X reads in
  // "AX*".
  EXPECT_STREQ(DisassembleShader(b.PSTokens, b.PSCount, 0),
               "0000  ps_1_1\n"
               "0001  tex t0\n"
               "0003  tex t2\n"
               "0005  tex t3\n"
               "0007  dp3_sat r1.xyz, t2_bx2, t3_bx2\n"
               "0011  mul r0.xyz, t0, r1\n"
               "0015  +mov r0.w, c0\n"
               "0018  end\n");
  // Bits 2 and 3: this kind fills stages 2 and 3 itself.
  EXPECT_EQ(part.OverrideMask, 0xCu);
  EXPECT_EQ(b.Features, sSBF_NORMAL | sSBF_TEXSET0);
  part.Layers.Release();
}

TEST_F(PartTest, TangentAndOffsetKinds) {
  sMtrlShaderPart part;
  part.Kind = 2;
  part.Layers.Tex[1] = Give();
  part.Sampler[1] = 0x900;  // reflection vector: a matrix from the normal
  sStrCopy(part.String, "BX*", sMTRL_SHADERSTRING);
  CompileShaderPart(b, &part);
  std::string vs = DisassembleShader(b.VSTokens, b.VSCount, 0);
  // The normal and coordinate sets 1 and 2 must sit in v1, v2 and v3, because m3x3 reads three
  // registers in a row starting at v1. That is why set 0 is declared after them, as v4.
  EXPECT_NE(vs.find("dcl_normal v1\n0013  dcl_texcoord1 v2\n0016  dcl_texcoord2 v3\n0019  dcl_texcoord v4\n"),
            std::string::npos) << vs;
  // The reflection matrix takes c16 to c19, so the view point follows in c20.
  EXPECT_NE(vs.find("m4x4 oT1, v1, c16\n"), std::string::npos) << vs;
  EXPECT_NE(vs.find("add r1.xyz, -v0, c20\n"), std::string::npos) << vs;
  EXPECT_NE(vs.find("m3x3 r0.xyz, r1, v1\n"), std::string::npos) << vs;
  EXPECT_NE(vs.find("dp3 r0.w, r0, r0\n"), std::string::npos) << vs;
  std::string ps = DisassembleShader(b.PSTokens, b.PSCount, 0);
  EXPECT_NE(ps.find("tex t1\n0003  tex t3\n0005  dp3_sat r1.xyz, t1_bx2, t3_bx2\n0009  mul r0.xyz, t1, r1\n"),
            std::string::npos) << ps;
  // Only stage 3 is taken over here; the bump vector comes from the part's own texture in stage 1.
  EXPECT_EQ(part.OverrideMask, 0x8u);

  b.Clear();
  sMtrlShaderPart moved;
  moved.Kind = 3;  // position moved by c17 and by c16 weighted by the vertex colour
  sStrCopy(moved.String, "I", sMTRL_SHADERSTRING);
  CompileShaderPart(b, &moved);
  vs = DisassembleShader(b.VSTokens, b.VSCount, 0);
  EXPECT_NE(vs.find("dcl_color v1\n"), std::string::npos) << vs;
  // The sum is v0 + c17 + v1 * c16, formed before the transform by c0, so a black vertex colour
  // leaves just the offset in c17.
  EXPECT_NE(vs.find("add r0, v0, c17\n0023  mad r1, v1, c16, r0\n0028  m4x4 r0, r1, c0\n0032  mov oPos, r0\n"),
            std::string::npos) << vs;
  part.Layers.Release();
}

TEST_F(PartTest, KindsWithForbiddenStagesAreFatal) {
  sMtrlShaderPart part;
  part.Kind = 4;
  EXPECT_EXIT(CompileShaderPart(b, &part), ::testing::ExitedWithCode(1), "");
  part.Kind = 1;
  // Kinds 1 and 2 use stage 3 for a vector of their own, so neither a sampler word nor a texture
  // may be given for it.
  part.Sampler[3] = 0x100;
  b.Clear();
  EXPECT_EXIT(CompileShaderPart(b, &part), ::testing::ExitedWithCode(1), "");
  part.Kind = 2;
  part.Sampler[3] = 0;
  part.Layers.Tex[3] = tex;  // not released: the child ends
  b.Clear();
  EXPECT_EXIT(CompileShaderPart(b, &part), ::testing::ExitedWithCode(1), "");
  // The part borrowed tex without a reference, so the pointer is cleared instead of released.
  part.Layers.Tex[3] = nullptr;
}

// ---- the cache on the recording device ----

struct CacheTest : lark_test::DeviceTest {
  void SetUp() override {
    DeviceTest::SetUp();
    sInstallStateCacheHooks();
    CreateDevice(true, 0, 0);
    sMtrl = sMaterialState{};
    // Device creation makes calls of its own; clearing them lets the tests count from zero.
    fake.ClearCalls();
  }
  void TearDown() override {
    // Each test has to release what it found while the device still exists.
    EXPECT_EQ(sStateCache::Count(), 0);
    DeviceTest::TearDown();
  }
  static void Fill(sStateBuffer& b, bool reversed) {
    // Both orders hold the same pairs; Finish() sorts them, which makes the buffers comparable
    // state by state.
    b.Clear();
    if (reversed) {
      b.AddState(D3DRS_ZFUNC, 4), b.AddState(D3DRS_ZENABLE, 1);
    } else {
      b.AddState(D3DRS_ZENABLE, 1), b.AddState(D3DRS_ZFUNC, 4);
    }
    b.Finish();
  }
};

TEST_F(CacheTest, EqualBuffersShareOneEntryWhateverTheirOrder) {
  sStateBuffer a, c;
  Fill(a, false);
  Fill(c, true);
  c.Features = 0xF0;  // not compared
  sStateCacheEntry* e1 = sStateCache::Find(a);
  sStateCacheEntry* e2 = sStateCache::Find(c);
  EXPECT_EQ(e1, e2);
  EXPECT_EQ(e1->RefCount, 2);
  EXPECT_TRUE(sStateBuffer::Equals(e1, c));
  c.AddState(D3DRS_ZWRITEENABLE, 1);
  EXPECT_FALSE(sStateBuffer::Equals(e1, c));
  // The entry was counted twice, so one release leaves it in the cache.
  sStateCache::Release(e2);
  EXPECT_EQ(sStateCache::Count(), 1);
  // a mask change makes every entry stale; a stale entry never matches
  SetMaterialPathMask(sMPM_FIXED | sMPM_STAGES);
  EXPECT_FALSE(e1->Valid);
  // The contents are the same as before, but e1 is stale, so a second entry appears and each needs
  // its own release.
  sStateCacheEntry* e3 = sStateCache::Find(a);
  EXPECT_NE(e3, e1);
  EXPECT_EQ(sStateCache::Count(), 2);
  sStateCache::Release(e1);
  sStateCache::Release(e3);
  EXPECT_EQ(fake.Count("CreateVertexShader"), 0);
  // In this style the child runs the test again from its start, rather than forking in the middle
  // of it.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  sStateCacheEntry* e4 = sStateCache::Find(a);
  e4->RefCount = 0;
  EXPECT_EXIT(sStateCache::Release(e4), ::testing::ExitedWithCode(1), "");
  // The release with a zero count happened in the child. The parent puts the count back to 1 so
  // that the real release empties the cache.
  e4->RefCount = 1;
  sStateCache::Release(e4);
}

TEST_F(CacheTest, ApplySetsStatesAndShaders) {
  sStateBuffer b;
  sMtrlShaderPart part;
  sStrCopy(part.String, "0", sMTRL_SHADERSTRING);
  b.Clear();
  CompileShaderPart(b, &part);
  b.Finish();
  sStateCacheEntry* e = sStateCache::Find(b);
  // Find() creates the shaders, once each; Apply() merely binds them.
  EXPECT_EQ(fake.Count("CreateVertexShader"), 1);
  EXPECT_EQ(fake.Count("CreatePixelShader"), 1);
  ASSERT_NE(e->VertexShader, nullptr);
  sStateBuffer::Apply(e);
  EXPECT_EQ(fake.device->VertexShader(), e->VertexShader);
  EXPECT_EQ(fake.device->PixelShader(), e->PixelShader);
  EXPECT_TRUE(sMtrl.ShaderBound);
  EXPECT_EQ(fake.device->State().render[D3DRS_ZFUNC], sU32(D3DCMP_LESSEQUAL));

  sStateBuffer plain;
  Fill(plain, false);
  sStateCacheEntry* f = sStateCache::Find(plain);
  sStateBuffer::Apply(f);
  // An entry without shaders must unbind the previous ones, or the fixed pipeline states would
  // have no effect.
  EXPECT_EQ(fake.device->VertexShader(), nullptr);
  EXPECT_FALSE(sMtrl.ShaderBound);
  sStateCache::Release(e);
  sStateCache::Release(f);
}

struct FatalThrown {
  std::string text;
};

TEST_F(CacheTest, FailedShaderCreationLogsTheListingAndEnds) {
  sStateBuffer b;
  b.Clear();
  b.AddVertexShaderTokensV(5, sSH_VS11, sSHO_MOV, sShDst(sSHR_RASTOUT, 0), sShSrc(sSHR_INPUT, 0), sSH_END);
  b.AddPixelShaderTokensV(2, sSH_PS11, sSH_END);
  // The handler throws to get out of Find(), so the test can look at the log and go on in the same
  // process, which an exit would not allow.
  sFatalFn previous = sSetFatalHandler([](const sChar* text) { throw FatalThrown{text}; });
  for (bool vertex : {true, false}) {
    log.Clear();
    // Only the named call fails. In the second round the vertex shader is created normally and the
    // pixel shader is refused.
    fake.FailNext(vertex ? "CreateVertexShader" : "CreatePixelShader", D3DERR_INVALIDCALL);
    std::string fatal;
    try {
      sStateCache::Find(b);
    } catch (const FatalThrown& f) {
      fatal = f.text;
    }
    // 2156 is the low 16 bits of D3DERR_INVALIDCALL, 0x8876086C: 0x086C = 2156.
    EXPECT_NE(fatal.find("dx error 2156"), std::string::npos) << fatal;
    std::vector<std::string> expected =
        vertex ? std::vector<std::string>{"Vertex Shader Failed\n", "--------------------\n",
                                          "0000  fffe0101                                              vs_1_1\n",
                                          "0001  00000001 c00f0000 90e40000                            mov oPos, v0\n",
                                          "0004  0000ffff                                              end\n"}
               : std::vector<std::string>{"Pixel Shader Failed\n", "-------------------\n",
                                          "0000  ffff0101                                              ps_1_1\n",
                                          "0001  0000ffff                                              end\n"};
    EXPECT_EQ(log.Lines(), expected);
    // The entry was already in the cache when creation failed, and Find() never returned it. It is
    // fetched by index and released, so the next round starts empty.
    ASSERT_EQ(sStateCache::Count(), 1);
    sStateCache::Release(sStateCache::Entry(0));
  }
  sSetFatalHandler(previous);
}

}  // namespace
