// The fixed-function material path: state lists, the combine-mode table, shared slots, and SetMaterialFixed
// against the recording device.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "base/render/material.hpp"
#include "base/render/statebuffer.hpp"
#include "base/render/texture.hpp"
#include "tests/base/render/device_fixture.hpp"

namespace {

using List = std::vector<sU32>;

// A state list word holds the key in its low 16 bits and the value in its high 16, so
// D3DRS_ALPHAREF (24) with value 6 becomes 0x00060018. A value above 0xFFFF would lose its top
// bits.
sU32 P(sU32 key, sU32 value) { return key | (value << 16); }
// Texture stage states take the keys from 256 up, 32 per stage: D3DTSS_TEXCOORDINDEX (11) on stage
// 1 is 256 + 32 + 11 = 299. Combine() undoes this with shifts and masks, so both must change
// together.
sU32 St(sInt stage, sU32 state) { return 256 + 32 * stage + state; }
// Sampler states follow from 512, 16 per stage, so D3DSAMP_ADDRESSU (1) on stage 1 is 529. Eight
// stages of 32 keys end exactly at 512, which keeps the two ranges apart.
sU32 Sa(sInt stage, sU32 state) { return 512 + 16 * stage + state; }

// Runs BuildStateList into a buffer of the maximum length and keeps just the words it reports. The
// count includes the closing 0, so comparing two results also compares their ends.
List Build(GSMultiMtrl& m) {
  sU32 list[sSTATELIST_MAX];
  sInt n = BuildStateList(&m, list);
  return List(list, list + n);
}

// These tests build lists and slots without a device. The capabilities are filled in by hand
// because they steer the result: mirror addressing, the LERP operation and the number of blend
// stages each change what a material compiles to.
struct FixedTest : ::testing::Test {
  void SetUp() override {
    sDX = sDeviceState{};
    sDX.Caps.TextureAddressCaps = D3DPTADDRESSCAPS_MIRROR;
    sDX.Caps.TextureOpCaps = D3DTEXOPCAPS_LERP;
    sDX.Caps.MaxTextureBlendStages = 2;
    // Slot numbers are checked literally below, so each test has to start with an empty table.
    // TearDown leaves the slots and sMtrl as they are, which makes this the place where leftovers
    // of an earlier test go away.
    sMemSet(sStateSlots, 0, sizeof(sStateSlots));
    sMtrl = sMaterialState{};
  }
  void TearDown() override { sDX = sDeviceState{}; }
};

// Compares the whole list, so order counts as well as content. It has 5 leading render states, 4
// stages of 8 words, and 17 closing words with the terminator: 54 in all.
TEST_F(FixedTest, DefaultMaterialGivesItsExactList) {
  GSMultiMtrl m;
  // This has to come before the list is built, since it puts 0x1000 into Flags and the list takes
  // its two colour sources from there.
  m.PrepareTextures();  // without bit 7: diffuse from the vertex, ambient from the material
  EXPECT_EQ(m.Flags, 0x1000u);
  List expected = {
      P(D3DRS_ALPHAFUNC, D3DCMP_GREATER), P(D3DRS_ALPHAREF, 6), P(D3DRS_ALPHATESTENABLE, 1),
      P(D3DRS_CULLMODE, D3DCULL_CW), P(D3DRS_NORMALIZENORMALS, 0)};
  // All four stages get addressing, filter and coordinate states, even though the default mode
  // combines just one texture. The WRAP states of the first stages have consecutive numbers, so
  // D3DRS_WRAP0 + i reaches the right one.
  for (sInt i = 0; i < 4; i++) {
    List stage = {P(D3DRS_WRAP0 + i, 0),
                  P(Sa(i, D3DSAMP_ADDRESSU), D3DTADDRESS_WRAP),
                  P(Sa(i, D3DSAMP_ADDRESSV), D3DTADDRESS_WRAP),
                  P(Sa(i, D3DSAMP_MAGFILTER), D3DTEXF_LINEAR),
                  P(Sa(i, D3DSAMP_MINFILTER), D3DTEXF_LINEAR),
                  P(Sa(i, D3DSAMP_MIPFILTER), D3DTEXF_LINEAR),
                  P(St(i, D3DTSS_TEXTURETRANSFORMFLAGS), D3DTTFF_DISABLE),
                  P(St(i, D3DTSS_TEXCOORDINDEX), sU32(i))};
    expected.insert(expected.end(), stage.begin(), stage.end());
  }
  // Stage 1 is switched off in both channels to end the texture cascade after stage 0. Blending is
  // written as disabled without any source or destination factor, and the final 0 closes the list.
  List rest = {P(St(0, D3DTSS_COLORARG1), D3DTA_TEXTURE), P(St(0, D3DTSS_COLOROP), D3DTOP_MODULATE),
               P(St(0, D3DTSS_COLORARG2), D3DTA_DIFFUSE), P(St(0, D3DTSS_ALPHAARG1), D3DTA_TEXTURE),
               P(St(0, D3DTSS_ALPHAOP), D3DTOP_MODULATE), P(St(0, D3DTSS_ALPHAARG2), D3DTA_DIFFUSE),
               P(St(1, D3DTSS_COLOROP), D3DTOP_DISABLE), P(St(1, D3DTSS_ALPHAOP), D3DTOP_DISABLE),
               P(D3DRS_ALPHABLENDENABLE, 0),
               P(D3DRS_ZENABLE, 1), P(D3DRS_ZWRITEENABLE, 1), P(D3DRS_ZFUNC, D3DCMP_LESSEQUAL),
               P(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1), P(D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_MATERIAL),
               P(D3DRS_LIGHTING, 0), P(D3DRS_SPECULARENABLE, 0), 0};
  expected.insert(expected.end(), rest.begin(), rest.end());
  EXPECT_EQ(Build(m), expected);
}

// The pairs of one key in a list (the last one written).
std::map<sU32, sU32> Pairs(const List& l) {
  std::map<sU32, sU32> out;
  // A zero word is the terminator or unused space behind it and carries no pair, so a caller may
  // pass more words than the list has. Of two words with the same key the later one stays.
  for (sU32 w : l)
    if (w) out[w & 0xFFFF] = w >> 16;
  return out;
}

// Each row sets Flags, the word of stage 1 and Power, then checks selected pairs instead of the
// full list. PrepareTextures is not called, so the colour sources follow from the row's flags
// alone.
TEST_F(FixedTest, FlagsAndTextureWordsGiveTheirStates) {
  // Keys in has must be present with the given value. Keys in lacks must be absent, which means
  // the list leaves that state as the device has it.
  struct Case {
    const char* what;
    sU32 flags, texWord1;
    sF32 power;
    std::vector<std::pair<sU32, sU32>> has;
    std::vector<sU32> lacks;
  };
  // In the second row 0x814 | 2 combines counter-clockwise culling (0x800), depth test without
  // writing (0x10), lighting (0x4) and additive blending (2). D3D keeps the coordinate generation
  // mode in the upper half of TEXCOORDINDEX, which a 16-bit value cannot hold, so the list stores
  // it from bit 4 up: 0x31 stands for D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR | 1.
  const Case cases[] = {
      {"alpha 96, no test, no cull, normalise", 0x1000448, 0x311, 0,
       {{D3DRS_ALPHAREF, 96}, {D3DRS_ALPHATESTENABLE, 0}, {D3DRS_CULLMODE, D3DCULL_NONE},
        {D3DRS_NORMALIZENORMALS, 1}, {Sa(1, D3DSAMP_ADDRESSU), D3DTADDRESS_MIRROR},
        {Sa(1, D3DSAMP_ADDRESSV), D3DTADDRESS_WRAP}}, {}},
      {"ccw, additive, depth test only, lit", 0x814 | 2, 0x296, 0,
       {{D3DRS_CULLMODE, D3DCULL_CCW}, {D3DRS_ALPHABLENDENABLE, 1}, {D3DRS_SRCBLEND, D3DBLEND_ONE},
        {D3DRS_DESTBLEND, D3DBLEND_ONE}, {D3DRS_ZWRITEENABLE, 0}, {D3DRS_LIGHTING, 1},
        {D3DRS_WRAP1, D3DWRAPCOORD_1}, {Sa(1, D3DSAMP_MAGFILTER), D3DTEXF_POINT},
        {Sa(1, D3DSAMP_MIPFILTER), D3DTEXF_LINEAR},
        // source 9 on stage 1: reflection vector with set 1, two coordinates
        {St(1, D3DTSS_TEXCOORDINDEX), 0x31}, {St(1, D3DTSS_TEXTURETRANSFORMFLAGS), D3DTTFF_COUNT2}}, {}},
      {"reverse subtract, always pass, material colours", 0x80003 | 0x20 | 0x3000, 0x4a4, 0.5f,
       {{D3DRS_BLENDOP, D3DBLENDOP_REVSUBTRACT}, {D3DRS_ZFUNC, D3DCMP_ALWAYS},
        {D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_MATERIAL}, {D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_MATERIAL},
        {D3DRS_SPECULARENABLE, 1}, {Sa(1, D3DSAMP_ADDRESSU), D3DTADDRESS_CLAMP},
        {St(1, D3DTSS_TEXCOORDINDEX), 0x21}, {St(1, D3DTSS_TEXTURETRANSFORMFLAGS), D3DTTFF_COUNT2}}, {}},
      {"no depth buffer, addressing and source left alone", 0x30 | 0x2000, 0x0fc, 0,
       {{D3DRS_ZENABLE, 0}, {D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_MATERIAL},
        {D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_COLOR1}},
       {D3DRS_ZWRITEENABLE, D3DRS_WRAP1, Sa(1, D3DSAMP_ADDRESSU), St(1, D3DTSS_TEXCOORDINDEX)}},
      // codes without a blend of their own are drawn opaque instead of keeping the previous blend
      {"blend code 0x80001", 0x80001, 0x310, 0, {{D3DRS_ALPHABLENDENABLE, 0}}, {D3DRS_SRCBLEND}},
      {"blend code 0x80002", 0x80002, 0x310, 0, {{D3DRS_ALPHABLENDENABLE, 0}}, {D3DRS_SRCBLEND}},
  };
  for (const Case& c : cases) {
    GSMultiMtrl m;
    m.Flags = c.flags;
    m.TexWord[1] = c.texWord1;
    m.Power = c.power;
    auto pairs = Pairs(Build(m));
    // The presence check must stop the test first, because operator[] on the map would insert a
    // missing key with value 0 and a row that expects 0 would then pass.
    for (auto [key, value] : c.has) {
      ASSERT_TRUE(pairs.count(key)) << c.what << " key " << key;
      EXPECT_EQ(pairs[key], value) << c.what << " key " << key;
    }
    for (sU32 key : c.lacks) EXPECT_FALSE(pairs.count(key)) << c.what << " key " << key;
  }
  // The capability is read while the list is built, so changing it here affects the next Build.
  // The word 0x303 asks for mirroring on both axes, and both have to fall back.
  sDX.Caps.TextureAddressCaps = 0;  // without mirroring, WRAP stands in
  GSMultiMtrl m;
  m.TexWord[0] = 0x303;
  auto pairs = Pairs(Build(m));
  EXPECT_EQ(pairs[Sa(0, D3DSAMP_ADDRESSU)], sU32(D3DTADDRESS_WRAP));
  EXPECT_EQ(pairs[Sa(0, D3DSAMP_ADDRESSV)], sU32(D3DTADDRESS_WRAP));
}

// The combine pairs of a list as text: per stage and channel the operation and its arguments.
std::string Combine(const List& l) {
  // The lookup below uses at(), which throws for an operation missing here, so a new combine
  // operation has to be added to this table before a mode can use it.
  static const std::map<sU32, std::string> kOp = {
      {D3DTOP_DISABLE, "off"}, {D3DTOP_SELECTARG1, "SEL1"}, {D3DTOP_SELECTARG2, "SEL2"},
      {D3DTOP_MODULATE, "MOD"}, {D3DTOP_MODULATE2X, "MOD2X"}, {D3DTOP_MODULATE4X, "MOD4X"},
      {D3DTOP_ADD, "ADD"}, {D3DTOP_SUBTRACT, "SUB"}, {D3DTOP_BLENDDIFFUSEALPHA, "BDA"},
      {D3DTOP_BLENDTEXTUREALPHA, "BTA"}, {D3DTOP_BLENDCURRENTALPHA, "BCA"},
      {D3DTOP_MODULATEALPHA_ADDCOLOR, "MAAC"}, {D3DTOP_DOTPRODUCT3, "DOT3"}, {D3DTOP_LERP, "LERP"}};
  // Indexed by the D3DTA value: diffuse, current, texture, factor, specular. The index must stay
  // within 0 to 4, so arguments with a modifier bit such as complement do not fit this table.
  static const char* const kArg[5] = {"D", "C", "T", "?", "S"};
  struct Ch {
    std::string op, a0, a1, a2;
  };
  // The map sorts by this number, so the text runs through the stages in order with colour before
  // alpha, whatever order the list has.
  std::map<int, Ch> ch;  // stage * 2 + alpha
  for (sU32 w : l) {
    sU32 key = w & 0xFFFF, v = w >> 16;
    if (key < 256 || key >= 512) continue;
    // Key 292 is stage 1 with D3DTSS_ALPHAOP (4): 292 >> 5 is 9, the mask leaves 1, and 292 & 31
    // gives 4. It ends up under index 3, printed as "1a".
    int stage = (key >> 5) & 7;
    sU32 s = key & 31;
    if (s == D3DTSS_TEXCOORDINDEX || s == D3DTSS_TEXTURETRANSFORMFLAGS) continue;
    bool alpha = s == D3DTSS_ALPHAOP || s == D3DTSS_ALPHAARG1 || s == D3DTSS_ALPHAARG2 || s == D3DTSS_ALPHAARG0;
    Ch& c = ch[stage * 2 + alpha];
    if (s == D3DTSS_COLOROP || s == D3DTSS_ALPHAOP) c.op = kOp.at(v);
    else if (s == D3DTSS_COLORARG1 || s == D3DTSS_ALPHAARG1) c.a1 = kArg[v];
    else if (s == D3DTSS_COLORARG2 || s == D3DTSS_ALPHAARG2) c.a2 = kArg[v];
    else if (s == D3DTSS_COLORARG0 || s == D3DTSS_ALPHAARG0) c.a0 = kArg[v];
  }
  std::string out;
  // A disabled channel prints as "off" without arguments. The third argument comes first and is
  // set off by a semicolon, as in LERP(D;T,C), and an argument the list did not write stays blank,
  // as in SEL1(D,).
  for (auto& [k, c] : ch) {
    if (!out.empty()) out += " ";
    out += std::to_string(k / 2) + (k & 1 ? "a:" : "c:") + c.op;
    if (c.op != "off") out += "(" + (c.a0.empty() ? "" : c.a0 + ";") + c.a1 + "," + c.a2 + ")";
  }
  return out;
}

TEST_F(FixedTest, CombineModesWithAndWithoutLerp) {
  const char* kNone = "0c:off 0a:off";  // modes without a combine pass the vertex colour
  struct Row {
    const char* lerp;
    const char* noLerp;  // null: as with LERP
  };
  // The row number is the mode. A second text is given for modes 16 and 19, which blend with LERP:
  // without that capability their stage 1 is switched off while the words for stage 2 remain.
  const Row rows[32] = {
      /*0*/ {kNone, nullptr},
      /*1*/ {"0c:SEL2(T,D) 0a:SEL2(T,D) 1c:off 1a:off", nullptr},
      /*2*/ {"0c:SEL1(T,D) 0a:SEL1(T,D) 1c:off 1a:off", nullptr},
      /*3*/ {"0c:MOD(T,D) 0a:MOD(T,D) 1c:off 1a:off", nullptr},
      /*4*/ {"0c:MOD(T,D) 0a:MOD(T,D) 1c:ADD(T,C) 1a:ADD(C,T) 2c:off 2a:off", nullptr},
      /*5*/ {"0c:MOD(T,D) 0a:MOD(T,D) 1c:MOD(T,C) 1a:MOD(T,C) 2c:off 2a:off", nullptr},
      /*6*/ {"0c:MOD(T,D) 0a:SEL1(T,D) 1c:BDA(T,C) 1a:SEL2(T,C) 2c:off 2a:off", nullptr},
      /*7*/ {"0c:MOD(T,D) 0a:SEL1(T,D) 1c:BCA(T,C) 1a:SEL2(T,C) 2c:off 2a:off", nullptr},
      /*8*/ {"0c:MOD(T,D) 0a:SEL1(T,D) 1c:BTA(T,C) 1a:SEL2(T,C) 2c:off 2a:off", nullptr},
      /*9*/ {"0c:MOD2X(T,D) 0a:MOD(T,D) 1c:off 1a:off", nullptr},
      /*10*/ {"0c:MOD4X(T,D) 0a:MOD(T,D) 1c:off 1a:off", nullptr},
      /*11*/ {"0c:MOD(T,D) 0a:MOD(T,D) 1c:MAAC(C,T) 1a:SEL2(T,C) 2c:off 2a:off", nullptr},
      /*12*/ {kNone, nullptr},
      /*13*/ {"0c:DOT3(T,D) 0a:SEL2(T,D) 1c:MOD(C,T) 1a:SEL1(D,) 2c:off 2a:off", nullptr},
      /*14*/ {kNone, nullptr},
      /*15*/ {"0c:BDA(T,D) 0a:MOD(T,D) 1c:off 1a:off", nullptr},
      /*16*/ {"0c:SEL1(T,D) 0a:SEL2(T,D) 1c:LERP(D;T,C) 1a:SEL2(T,C) 2c:off 2a:off",
              "0c:SEL1(T,D) 0a:SEL2(T,D) 1c:off 1a:off 2c:off 2a:off"},
      /*17*/ {"0c:SEL1(T,D) 0a:SEL2(T,D) 1c:MOD(T,C) 1a:SEL2(T,C) 2c:off 2a:off", nullptr},
      /*18*/ {"0c:ADD(T,S) 0a:SEL2(T,D) 1c:MOD(T,C) 1a:SEL2(T,C) 2c:off 2a:off", nullptr},
      /*19*/ {"0c:SEL1(T,D) 0a:SEL1(T,D) 1c:LERP(D;T,C) 1a:LERP(D;T,C) 2c:off 2a:off",
              "0c:SEL1(T,D) 0a:SEL1(T,D) 1c:off 1a:off 2c:off 2a:off"},
      /*20*/ {"0c:SEL1(T,D) 0a:MOD(T,D) 1c:off 1a:off", nullptr},
      /*21*/ {"0c:SUB(T,D) 0a:SEL2(T,D) 1c:off 1a:off", nullptr},
      /*22*/ {"0c:SEL1(T,D) 0a:SEL2(T,D) 1c:ADD(T,C) 1a:SEL2(T,C) 2c:off 2a:off", nullptr},
      /*23*/ {"0c:DOT3(T,D) 0a:SEL2(T,D) 1c:off 1a:off", nullptr},
      /*24*/ {"0c:MOD2X(T,D) 0a:MOD(T,D) 1c:MOD(T,C) 1a:MOD(T,C) 2c:off 2a:off", nullptr},
      /*25*/ {"0c:SEL2(T,D) 0a:SEL1(T,D) 1c:MOD(T,C) 1a:BDA(T,C) 2c:off 2a:off", nullptr},
      {kNone, nullptr}, {kNone, nullptr}, {kNone, nullptr}, {kNone, nullptr}, {kNone, nullptr}, {kNone, nullptr},
  };
  // SetUp allows two blend stages, so both passes see the two-stage form of mode 25. Its longer
  // form needs more stages and is checked at the end.
  for (int lerp = 0; lerp < 2; lerp++) {
    sDX.Caps.TextureOpCaps = lerp ? D3DTEXOPCAPS_LERP : 0;
    for (sU32 mode = 0; mode < 32; mode++) {
      GSMultiMtrl m;
      m.Mode = mode + 64;  // only the low five bits count
      const Row& r = rows[mode];
      EXPECT_EQ(Combine(Build(m)), lerp || !r.noLerp ? r.lerp : r.noLerp) << "mode " << mode << " lerp " << lerp;
    }
  }
  // Flags bit 8 turns the marked MODULATEs into MODULATE2X
  GSMultiMtrl m;
  m.Mode = 5;
  // Mode 5 has four MODULATEs, but the flag doubles just the colour operation of stage 1. Stage 0
  // and both alpha operations keep their strength.
  m.Flags = sMF_MOD2X;
  EXPECT_EQ(Combine(Build(m)), "0c:MOD(T,D) 0a:MOD(T,D) 1c:MOD2X(T,C) 1a:MOD(T,C) 2c:off 2a:off");
  // mode 25 on four stages with LERP and more than two blend stages
  sDX.Caps.TextureOpCaps = D3DTEXOPCAPS_LERP;
  // With four stages and LERP, mode 25 spreads over stages 0 to 2 and stage 3 ends the cascade.
  // Flags is cleared as well, since m still carries the doubling bit from the check above.
  sDX.Caps.MaxTextureBlendStages = 4;
  m.Mode = 25;
  m.Flags = 0;
  EXPECT_EQ(Combine(Build(m)),
            "0c:SEL1(T,) 0a:SEL1(T,) 1c:BDA(T,C) 1a:BDA(T,C) 2c:MOD(D,C) 2a:SEL2(,C) 3c:off 3a:off");
}

// Slot 0 means that a material has no slot, so numbering begins at 1. Two default materials build
// equal lists and share slot 1 with a count of two, while a different blend gets slot 2.
TEST_F(FixedTest, SlotsAreSharedByContentAndFreedByReference) {
  GSMultiMtrl a, b, c;
  c.Flags = 2;
  sInt sa = BuildStateSlot(&a), sb = BuildStateSlot(&b), sc = BuildStateSlot(&c);
  EXPECT_EQ(sa, 1);
  EXPECT_EQ(sb, 1);
  EXPECT_EQ(sc, 2);
  EXPECT_EQ(sStateSlots[1].RefCount, 2);
  // The number returned by BuildStateSlot is stored by the caller. ReleaseStateSlot finds the
  // count to lower through this field and sets it back to 0.
  a.StateSlot = sa, b.StateSlot = sb, c.StateSlot = sc;
  EXPECT_EQ(a.HalfMatrix, 1);  // the default texture matrix is the half matrix
  ReleaseStateSlot(&a);
  EXPECT_EQ(a.StateSlot, 0);
  EXPECT_EQ(sStateSlots[1].RefCount, 1);
  b.Reset();  // gives up its slot the same way
  EXPECT_EQ(sStateSlots[1].RefCount, 0);
  GSMultiMtrl d;
  // Slot 1 has no references left, so its old list may be overwritten. The checks below make sure
  // that list and hash both belong to the new content.
  d.Flags = 3;
  EXPECT_EQ(BuildStateSlot(&d), 1);  // the lowest free number is reused
  List list(sStateSlots[1].List, sStateSlots[1].List + Build(d).size());
  EXPECT_EQ(list, Build(d));
  EXPECT_EQ(sStateSlots[1].Hash, sStateListHash(list.data(), sInt(list.size())));
  // The number for d was not stored in d, so its count is cleared by hand. Slot 2 loses its owner
  // here and is wiped with the rest of the table by the next SetUp.
  sStateSlots[1].RefCount = 0;
  c.StateSlot = 0;
}

TEST_F(FixedTest, HashRotatesByThreeAndAddsEachHalf) {
  // The low half of a word is added before the high half. For the first word the hash goes from
  // 0x19 to (0x19 << 3) + 5 = 0xCD, and the next half makes it 0x680. The terminator counts too,
  // because its zero halves still rotate the value.
  const sU32 list[3] = {0x00050019, 0xABCD0018, 0};
  sU32 h = 0;
  for (sU32 half : {0x19u, 0x5u, 0x18u, 0xABCDu, 0u, 0u}) h = ((h << 3) | (h >> 29)) + half;
  EXPECT_EQ(sStateListHash(list, 3), h);
  const sU32 big[1] = {0xFFFFFFFF};
  sU32 g = (0xFFFFu << 3) + 0xFFFF;
  EXPECT_EQ(sStateListHash(big, 1), g);
}

// 288 distinct lists from the switches that change render states.
sU32 DistinctFlags(int i) {
  static const sU32 kDepth[4] = {0, 0x10, 0x20, 0x30};
  static const sU32 kCull[3] = {0, 0x8, 0x800};
  static const sU32 kLight[3] = {0, 0x4, 0x2000};
  // Treats i as a number with digits of base 4, 3, 2, 2, 2 and 3, which gives 4 * 3 * 2 * 2 * 2 *
  // 3 = 288 combinations. For i = 255 the digits select 0x30, 0, 0x40, 0, sMF_NORMALIZE and
  // 0x2000.
  return kDepth[i % 4] | kCull[(i / 4) % 3] | ((i / 12) % 2 ? 0x40 : 0) | ((i / 24) % 2 ? 0x400 : 0) |
         ((i / 48) % 2 ? sMF_NORMALIZE : 0) | kLight[(i / 96) % 3];
}

TEST_F(FixedTest, The256thDistinctListIsFatal) {
  // The array is static, so the materials are destroyed at program exit, long after the slot table
  // was cleared at the end of the test.
  static GSMultiMtrl m[256];
  for (int i = 0; i < 255; i++) {
    m[i].Flags = DistinctFlags(i);
    ASSERT_EQ(BuildStateSlot(&m[i]), i + 1);
  }
  // All 255 usable slots are taken now. An equal list must still be found, so the search for a
  // match has to come before the search for a free slot.
  m[0].Flags = DistinctFlags(0);
  EXPECT_EQ(BuildStateSlot(&m[0]), 1);  // an equal list still finds its slot
  m[255].Flags = DistinctFlags(255);
  // The fatal exit happens in a child process, so the table of this process stays full and is
  // cleared afterwards.
  EXPECT_EXIT(BuildStateSlot(&m[255]), ::testing::ExitedWithCode(1), "ran out of statebuffers");
  sMemSet(sStateSlots, 0, sizeof(sStateSlots));
}

// ---- applying on the recording device ----

struct FixedDeviceTest : lark_test::DeviceTest {
  // The hooks are installed before the device is created. The recorded calls are cleared last, so
  // that the tests count what SetMaterial sends and not what device creation sent.
  void SetUp() override {
    DeviceTest::SetUp();
    sInstallStateCacheHooks();
    CreateDevice(true, 0, 0);
    sMemSet(sStateSlots, 0, sizeof(sStateSlots));
    sMtrl = sMaterialState{};
    sMtrlStats = sMaterialCounters{};
    sMtrlFrame.FogOn = false;
    fake.ClearCalls();
  }
  void TearDown() override {
    sMemSet(sStateSlots, 0, sizeof(sStateSlots));
    sMtrl = sMaterialState{};
    DeviceTest::TearDown();
  }
  std::vector<std::string> Calls() const { return fake.Calls(); }
};

TEST_F(FixedDeviceTest, DefaultMaterialReplaysItsListOnceAndNothingTheSecondTime) {
  GSMultiMtrl m;
  SetMaterial(&m);
  EXPECT_EQ(m.StateSlot, 1);
  EXPECT_EQ(sMtrlStats.SetMaterial, 1u);
  EXPECT_EQ(sMtrlStats.SetStates, 1u);
  EXPECT_EQ(sMtrlStats.Transform, 0u);  // no matrix bits in the default words
  // D3D's own defaults are not sent again; the changed ones are
  EXPECT_EQ(fake.device->State().render[D3DRS_ALPHAFUNC], sU32(D3DCMP_GREATER));
  EXPECT_EQ(fake.device->State().render[D3DRS_ALPHAREF], 6u);
  EXPECT_EQ(fake.device->State().render[D3DRS_AMBIENTMATERIALSOURCE], sU32(D3DMCS_MATERIAL));
  EXPECT_EQ(fake.device->State().stage[1][D3DTSS_TEXCOORDINDEX], 1u);
  EXPECT_EQ(fake.device->State().stage[1][D3DTSS_COLOROP], sU32(D3DTOP_DISABLE));
  fake.ClearCalls();
  SetMaterial(&m);  // the current material: nothing at all
  EXPECT_TRUE(Calls().empty());
  // Forgetting the current material makes SetMaterial replay the slot, which raises SetStates to
  // 2. The state cache then filters out every word, because the device already has these values.
  sResetMaterialState();
  SetMaterial(&m);  // a new list: the same states, none of them reaches the device
  EXPECT_TRUE(Calls().empty()) << ::testing::PrintToString(Calls());
  EXPECT_EQ(sMtrlStats.SetStates, 2u);
  m.Reset();
}

TEST_F(FixedDeviceTest, TextureMatricesMaterialColoursAndFog) {
  GSMultiMtrl m;
  m.Flags = sMF_LIGHTCOLORS | sMF_FOG | 2;  // additive: black fog
  m.Diffuse = 0xFF8000FF;
  m.Power = 4.0f;
  m.TexWord[0] = 0x300 | sMTW_MATRIX;                 // TexMatrix (the half matrix)
  m.TexWord[1] = 0x310 | sMTW_MATRIX | sMTW_FACTOR;   // TexMatrix x 2
  m.TexFactor[1] = 2.0f;
  m.TexWord[2] = 0x320 | sMTW_FACTOR;                 // diag(3, 3, 3, 1)
  m.TexFactor[2] = 3.0f;
  m.TexWord[3] = 0x390;                               // source 9: the half matrix once
  sMtrlFrame.FogOn = true;
  sMtrlFrame.FogColor = 0xFF123456;
  SetMaterial(&m);
  // One load per stage, each from a different source. The half matrix scales and offsets by 0.5,
  // so stage 1 with factor 2 ends at 1.0, and stage 2 takes its scale of 3 from the factor alone.
  EXPECT_EQ(fake.Count("SetTransform"), 4);
  const lark_d3d9::DeviceState& st = fake.device->State();
  auto tex = [&](int s) { return st.texture[s]; };
  EXPECT_EQ(tex(0).m[3][0], 0.5f);
  EXPECT_EQ(tex(0).m[0][0], 0.5f);
  EXPECT_EQ(tex(1).m[3][1], 1.0f);
  EXPECT_EQ(tex(1).m[1][1], 1.0f);
  EXPECT_EQ(tex(2).m[2][2], 3.0f);
  EXPECT_EQ(tex(2).m[3][3], 1.0f);
  EXPECT_EQ(tex(3).m[3][2], 0.5f);
  EXPECT_EQ(sMtrl.HalfMarker[0], 0);  // HalfMatrix is only known once the list is built
  EXPECT_EQ(m.HalfMatrix, 1);
  EXPECT_EQ(sMtrl.HalfMarker[1], 0);
  EXPECT_EQ(sMtrl.HalfMarker[3], 1);
  EXPECT_EQ(st.material.Diffuse.r, 0x80 * 0.003921569f);
  EXPECT_EQ(st.material.Diffuse.b, 1.0f * 255 * 0.003921569f);
  EXPECT_EQ(st.material.Power, 4.0f);
  EXPECT_EQ(st.render[D3DRS_FOGENABLE], 1u);
  // The view's fog colour is 0xFF123456, but an additive material adds its result to the target,
  // so fogging it towards that colour would brighten the picture. Black lets it fade out.
  EXPECT_EQ(st.render[D3DRS_FOGCOLOR], 0xFF000000u);

  // a second material: stage 0 is loaded again, the half matrix of stage 3 is known to be there
  GSMultiMtrl n;
  n.TexWord[0] = 0x300 | sMTW_MATRIX;
  n.TexWord[3] = 0x3a0 | sMTW_HALF;
  n.Flags = sMF_FOG | sMF_OWNFOG;
  n.FogColor = 0xFF00FF00;
  fake.ClearCalls();
  SetMaterial(&n);
  // The marker of stage 3 is set, so sMTW_HALF needs no load there. Stage 0 has the same matrix
  // values, but its marker is 0 and it must be sent.
  EXPECT_EQ(fake.Count("SetTransform"), 1);
  EXPECT_EQ(fake.Count("SetMaterial"), 1);  // back to white
  EXPECT_EQ(st.material.Diffuse.r, 1.0f);
  EXPECT_EQ(st.render[D3DRS_FOGCOLOR], 0xFF00FF00u);
  EXPECT_EQ(st.stage[3][D3DTSS_TEXCOORDINDEX], D3DTSS_TCI_CAMERASPACEPOSITION | 3);
  sMtrlFrame.FogOn = false;
  GSMultiMtrl o;
  o.Flags = sMF_FOG;
  SetMaterial(&o);
  EXPECT_EQ(st.render[D3DRS_FOGENABLE], 0u);
  // with a known half matrix and a half marker the matrix is not loaded again
  sMtrl.HalfMarker[0] = 1;
  fake.ClearCalls();
  // The marker set by hand has to survive this call. Otherwise stage 0 would load its matrix again
  // and the count below would be 1.
  sResetMaterialState();
  SetMaterial(&n);
  EXPECT_EQ(fake.Count("SetTransform"), 0);
  m.Reset(), n.Reset(), o.Reset();
}

TEST_F(FixedDeviceTest, AFreedCurrentSlotTakenByANewListIsReplayed) {
  GSMultiMtrl m;
  SetMaterial(&m);
  ASSERT_EQ(m.StateSlot, 1);
  // The device still shows the list of slot 1 when that slot is freed and filled again. A check
  // that compares slot numbers alone would take the new list for the applied one and keep the old
  // culling.
  m.ReleaseStates();  // content changes the material at run time
  m.Flags |= sMF_NOCULL;
  SetMaterial(&m);    // its new list reuses the lowest free number
  EXPECT_EQ(m.StateSlot, 1);
  EXPECT_EQ(sMtrlStats.SetStates, 2u);
  EXPECT_EQ(fake.device->State().render[D3DRS_CULLMODE], sU32(D3DCULL_NONE));
  m.Reset();
}

TEST_F(FixedDeviceTest, PowerBelowOneHundredthIsZeroedOnlyWithMaterialColours) {
  GSMultiMtrl lit, unlit;
  lit.Flags = sMF_LIGHTCOLORS;
  lit.Power = unlit.Power = 0.005f;
  SetMaterialFixed(&lit);
  SetMaterialFixed(&unlit);
  EXPECT_EQ(lit.Power, 0.0f);
  EXPECT_EQ(unlit.Power, 0.005f);
  // Reads a fixed 80 words, more than the list needs. The rest of the slot is zero after SetUp and
  // Pairs skips it. Specular is off here, so the power was zeroed before the list was built.
  EXPECT_EQ(Pairs(List(sStateSlots[lit.StateSlot].List, sStateSlots[lit.StateSlot].List + 80))[D3DRS_SPECULARENABLE], 0u);
  EXPECT_EQ(Pairs(Build(unlit))[D3DRS_SPECULARENABLE], 1u);
  EXPECT_EQ(lit.Flags, sMF_LIGHTCOLORS);  // keeps its own colour sources
  EXPECT_EQ(unlit.Flags, 0x1000u);
  lit.Reset();
  unlit.Reset();
}

}  // namespace
