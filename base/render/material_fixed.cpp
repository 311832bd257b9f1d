// The fixed-function material path: state lists built from a material's words, shared in 255 slots, and
// applied with the material's textures, texture matrices, device material and fog.
#include "base/render/device.hpp"
#include "base/render/material.hpp"
#include "base/render/statebuffer.hpp"
#include "base/render/texture.hpp"

// Draws materials through the fixed-function pipeline. A material's flags, texture words, mode and
// power are turned into a list of packed state words; materials with identical lists share one
// reference-counted slot, and the device receives a list only when the slot number changes.
// Textures, texture matrices, device colours and fog are not part of the list and are handled on
// every SetMaterialFixed call. The shared sMtrl record remembers what the device holds, so
// releasing a slot or changing device state elsewhere must keep it in step.
sStateSlot sStateSlots[sSTATESLOT_COUNT];

namespace {

// Operation codes of the combine table beyond the device's own.
constexpr sU8 kM = 200;     // MODULATE, or MODULATE2X with Flags bit 8
constexpr sU8 kLerp = 201;  // LERP with argument 0 DIFFUSE when the device has it, else DISABLE
constexpr sU8 kSel2 = 202;  // SELECTARG2 when the device has LERP, else DISABLE
constexpr sU8 kNo = 0xFF;   // no argument
constexpr sU8 TEX = D3DTA_TEXTURE, DIF = D3DTA_DIFFUSE, CUR = D3DTA_CURRENT, SPE = D3DTA_SPECULAR;

// An argument of kNo writes no state at all. Operation codes from 200 up are placeholders that
// WriteCell resolves from the flags and the device's capabilities.
struct Cell {
  sU8 op, arg1, arg2;
};
struct ModeRow {
  sBool any;     // false: the mode has no stage pairs
  Cell c[4];     // stage 0 colour, stage 0 alpha, stage 1 colour, stage 1 alpha
  // Set for the rows that use stage 1, so that a third stage from an earlier material cannot
  // continue the cascade.
  sBool stage2;  // stage 2 is switched off
};

constexpr Cell OFF = {D3DTOP_DISABLE, kNo, kNo};
constexpr Cell S1(sU8 a, sU8 b) { return {D3DTOP_SELECTARG1, a, b}; }
constexpr Cell S2(sU8 a, sU8 b) { return {D3DTOP_SELECTARG2, a, b}; }
constexpr Cell MOD(sU8 a, sU8 b) { return {D3DTOP_MODULATE, a, b}; }
constexpr Cell M(sU8 a, sU8 b) { return {kM, a, b}; }
constexpr Cell OP(sU32 op, sU8 a, sU8 b) { return {sU8(op), a, b}; }
constexpr ModeRow NONE = {false, {}, false};

// Indexed by Mode & 31, hence 32 rows. Mode 5, for example, multiplies texture 0 by the vertex
// colour and then texture 1 by that result; sMF_MOD2X doubles only the second colour step, as only
// that cell uses kM.
const ModeRow kModes[32] = {
    NONE,
    /*1*/ {true, {S2(TEX, DIF), S2(TEX, DIF), OFF, OFF}, false},
    /*2*/ {true, {S1(TEX, DIF), S1(TEX, DIF), OFF, OFF}, false},
    /*3*/ {true, {M(TEX, DIF), MOD(TEX, DIF), OFF, OFF}, false},
    /*4*/ {true, {M(TEX, DIF), MOD(TEX, DIF), OP(D3DTOP_ADD, TEX, CUR), OP(D3DTOP_ADD, CUR, TEX)}, true},
    /*5*/ {true, {MOD(TEX, DIF), MOD(TEX, DIF), M(TEX, CUR), MOD(TEX, CUR)}, true},
    /*6*/ {true, {M(TEX, DIF), S1(TEX, DIF), OP(D3DTOP_BLENDDIFFUSEALPHA, TEX, CUR), S2(TEX, CUR)}, true},
    /*7*/ {true, {M(TEX, DIF), S1(TEX, DIF), OP(D3DTOP_BLENDCURRENTALPHA, TEX, CUR), S2(TEX, CUR)}, true},
    /*8*/ {true, {M(TEX, DIF), S1(TEX, DIF), OP(D3DTOP_BLENDTEXTUREALPHA, TEX, CUR), S2(TEX, CUR)}, true},
    /*9*/ {true, {OP(D3DTOP_MODULATE2X, TEX, DIF), MOD(TEX, DIF), OFF, OFF}, false},
    /*10*/ {true, {OP(D3DTOP_MODULATE4X, TEX, DIF), MOD(TEX, DIF), OFF, OFF}, false},
    /*11*/ {true, {M(TEX, DIF), MOD(TEX, DIF), OP(D3DTOP_MODULATEALPHA_ADDCOLOR, CUR, TEX), S2(TEX, CUR)}, true},
    NONE,
    /*13*/ {true, {OP(D3DTOP_DOTPRODUCT3, TEX, DIF), S2(TEX, DIF), MOD(CUR, TEX), S1(DIF, kNo)}, true},
    NONE,
    /*15*/ {true, {OP(D3DTOP_BLENDDIFFUSEALPHA, TEX, DIF), MOD(TEX, DIF), OFF, OFF}, false},
    /*16*/ {true, {S1(TEX, DIF), S2(TEX, DIF), {kLerp, TEX, CUR}, {kSel2, TEX, CUR}}, true},
    /*17*/ {true, {S1(TEX, DIF), S2(TEX, DIF), M(TEX, CUR), S2(TEX, CUR)}, true},
    /*18*/ {true, {OP(D3DTOP_ADD, TEX, SPE), S2(TEX, DIF), MOD(TEX, CUR), S2(TEX, CUR)}, true},
    /*19*/ {true, {S1(TEX, DIF), S1(TEX, DIF), {kLerp, TEX, CUR}, {kLerp, TEX, CUR}}, true},
    /*20*/ {true, {S1(TEX, DIF), MOD(TEX, DIF), OFF, OFF}, false},
    /*21*/ {true, {OP(D3DTOP_SUBTRACT, TEX, DIF), S2(TEX, DIF), OFF, OFF}, false},
    /*22*/ {true, {S1(TEX, DIF), S2(TEX, DIF), OP(D3DTOP_ADD, TEX, CUR), S2(TEX, CUR)}, true},
    /*23*/ {true, {OP(D3DTOP_DOTPRODUCT3, TEX, DIF), S2(TEX, DIF), OFF, OFF}, false},
    /*24*/ {true, {OP(D3DTOP_MODULATE2X, TEX, DIF), MOD(TEX, DIF), M(TEX, CUR), MOD(TEX, CUR)}, true},
    /*25*/ {true, {S2(TEX, DIF), S1(TEX, DIF), M(TEX, CUR), OP(D3DTOP_BLENDDIFFUSEALPHA, TEX, CUR)}, true},
    NONE, NONE, NONE, NONE, NONE, NONE,
};

// Mode 25 with LERP and more than two blend stages: four stages.
const Cell kMode25Wide[8] = {
    S1(TEX, kNo), S1(TEX, kNo), OP(D3DTOP_BLENDDIFFUSEALPHA, TEX, CUR), OP(D3DTOP_BLENDDIFFUSEALPHA, TEX, CUR),
    M(DIF, CUR), S2(kNo, CUR), OFF, OFF,
};

// Packs a state into one word, key in the low half and value in the high half, so values must fit
// 16 bits. Render states keep their own numbers, stage states start at 256 with 32 per stage,
// sampler states at 512 with 16 per stage. The alpha op (4) of stage 1 becomes 256 + 32 + 4 = 292.
struct ListWriter {
  sU32* list;
  sInt n = 0;
  void Put(sU32 key, sU32 value) {
    // Keeps the last word free for the terminator.
    sVERIFY(n < sSTATELIST_MAX - 1);
    list[n++] = (key & 0xFFFF) | (value << 16);
  }
  void Stage(sInt stage, sU32 state, sU32 value) { Put(256 + 32 * stage + state, value); }
  void Sampler(sInt stage, sU32 state, sU32 value) { Put(512 + 16 * stage + state, value); }

  // LERP computes arg0 * arg1 + (1 - arg0) * arg2, so the vertex colour written as argument 0 is
  // the weight between the two. Without LERP, kLerp and kSel2 both disable their channel.
  void WriteCell(sInt stage, sBool alpha, const Cell& c, sU32 flags, sBool lerp) {
    sU32 op = c.op;
    sBool arg0 = false;
    if (op == kM) op = (flags & sMF_MOD2X) ? D3DTOP_MODULATE2X : D3DTOP_MODULATE;
    else if (op == kLerp) op = lerp ? D3DTOP_LERP : D3DTOP_DISABLE, arg0 = lerp;
    else if (op == kSel2) op = lerp ? D3DTOP_SELECTARG2 : D3DTOP_DISABLE;
    sU32 a1 = alpha ? D3DTSS_ALPHAARG1 : D3DTSS_COLORARG1;
    sU32 o = alpha ? D3DTSS_ALPHAOP : D3DTSS_COLOROP;
    sU32 a2 = alpha ? D3DTSS_ALPHAARG2 : D3DTSS_COLORARG2;
    if (c.arg1 != kNo) Stage(stage, a1, c.arg1);
    Stage(stage, o, op);
    if (c.arg2 != kNo) Stage(stage, a2, c.arg2);
    if (arg0) Stage(stage, alpha ? D3DTSS_ALPHAARG0 : D3DTSS_COLORARG0, D3DTA_DIFFUSE);
  }
};

}  // namespace

// The same words on the same device give the same list in the same order, which is what allows
// slots to be matched by comparing memory. Colours, textures and matrices stay out, so materials
// that differ only there can share a slot.
sInt BuildStateList(GSMultiMtrl* m, sU32* list) {
  sVERIFY(m);
  const D3DCAPS9& caps = sMaterialCaps();
  sBool mirror = (caps.TextureAddressCaps & D3DPTADDRESSCAPS_MIRROR) != 0;
  sBool lerp = (caps.TextureOpCaps & D3DTEXOPCAPS_LERP) != 0;
  sU32 f = m->Flags;
  ListWriter w{list};

  w.Put(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
  // The test is GREATER, so with reference 6 an alpha of 6 is rejected and 7 is drawn.
  w.Put(D3DRS_ALPHAREF, (f & sMF_ALPHAREF96) ? 96 : 6);
  w.Put(D3DRS_ALPHATESTENABLE, (f & sMF_NOALPHATEST) ? 0 : 1);
  // sMF_NOCULL wins over sMF_CCW.
  w.Put(D3DRS_CULLMODE, (f & sMF_NOCULL) ? D3DCULL_NONE : (f & sMF_CCW) ? D3DCULL_CCW : D3DCULL_CW);
  w.Put(D3DRS_NORMALIZENORMALS, (f & sMF_NORMALIZE) ? 1 : 0);

  // Devices without mirroring repeat the texture instead.
  const sU32 mir = mirror ? D3DTADDRESS_MIRROR : D3DTADDRESS_WRAP;
  for (sInt i = 0; i < 4; i++) {
    sU32 t = m->TexWord[i];
    sU32 addr = t & 15;
    if (addr < 8) {
      // Addressing codes 5 to 7 repeat like code 0, but also turn on coordinate wrapping for u, v
      // or both.
      static const sU32 kWrap[8] = {0, 0, 0, 0, 0, D3DWRAPCOORD_0, D3DWRAPCOORD_1, D3DWRAPCOORD_0 | D3DWRAPCOORD_1};
      sU32 u = D3DTADDRESS_WRAP, v = D3DTADDRESS_WRAP;
      if (addr == 1 || addr == 3) u = mir;
      if (addr == 2 || addr == 3) v = mir;
      if (addr == 4) u = v = D3DTADDRESS_CLAMP;
      w.Put(D3DRS_WRAP0 + i, kWrap[addr]);
      w.Sampler(i, D3DSAMP_ADDRESSU, u);
      w.Sampler(i, D3DSAMP_ADDRESSV, v);
    }
    sU32 filter = (t & sMTW_BILINEAR) ? D3DTEXF_LINEAR : D3DTEXF_POINT;
    w.Sampler(i, D3DSAMP_MAGFILTER, filter);
    w.Sampler(i, D3DSAMP_MINFILTER, filter);
    w.Sampler(i, D3DSAMP_MIPFILTER, (t & sMTW_MIPLINEAR) ? D3DTEXF_LINEAR : D3DTEXF_NONE);
    // The same three bits make SetMaterialFixed provide a matrix, so the two tests have to stay in
    // agreement.
    w.Stage(i, D3DTSS_TEXTURETRANSFORMFLAGS,
            (t & (sMTW_HALF | sMTW_MATRIX | sMTW_FACTOR)) ? D3DTTFF_COUNT2 : D3DTTFF_DISABLE);
    // Sources 8, 9 and 10 generate coordinates from the camera-space normal, reflection vector and
    // position. The device's constants for these exceed 16 bits, so bits 4-7 hold a short form
    // that SetMaterialFixed expands.
    sU32 src = (t >> 4) & 15;
    if (src < 4) w.Stage(i, D3DTSS_TEXCOORDINDEX, src);
    else if (src == 8) w.Stage(i, D3DTSS_TEXCOORDINDEX, 0x10 | sU32(i));
    else if (src == 9) w.Stage(i, D3DTSS_TEXCOORDINDEX, 0x30 | sU32(i));
    else if (src == 10) w.Stage(i, D3DTSS_TEXCOORDINDEX, 0x20 | sU32(i));
  }

  sU32 mode = m->Mode & 31;
  const ModeRow& row = kModes[mode];
  // The wide variant blends on stages 0 to 2, so it needs at least three of them.
  if (mode == 25 && lerp && caps.MaxTextureBlendStages > 2) {
    // k / 2 is the stage and the low bit selects alpha: k = 5 is the alpha cell of stage 2.
    for (sInt k = 0; k < 8; k++) w.WriteCell(k / 2, k & 1, kMode25Wide[k], f, lerp);
  } else if (row.any) {
    for (sInt k = 0; k < 4; k++) w.WriteCell(k / 2, k & 1, row.c[k], f, lerp);
    if (row.stage2) {
      w.Stage(2, D3DTSS_COLOROP, D3DTOP_DISABLE);
      w.Stage(2, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    }
  } else {
    // Modes without a combine: stage 0 passes the vertex colour, rather than leaving the stages as the
    // previous material set them.
    w.Stage(0, D3DTSS_COLOROP, D3DTOP_DISABLE);
    w.Stage(0, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
  }

  struct Blend {
    sU32 code, src, dst, op;
  };
  // The code joins flag bits 0-1 and 18-19. 0x40001 gives source * dest + dest * source, a doubled
  // product: 0.5 over 0.6 stays 0.6.
  static const Blend kBlend[9] = {
      {1, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DBLENDOP_ADD},
      {2, D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_ADD},
      {3, D3DBLEND_DESTCOLOR, D3DBLEND_ZERO, D3DBLENDOP_ADD},
      {0x40000, D3DBLEND_ONE, D3DBLEND_INVSRCALPHA, D3DBLENDOP_ADD},
      {0x40001, D3DBLEND_DESTCOLOR, D3DBLEND_SRCCOLOR, D3DBLENDOP_ADD},
      {0x40002, D3DBLEND_SRCALPHA, D3DBLEND_ZERO, D3DBLENDOP_ADD},
      {0x40003, D3DBLEND_SRCALPHA, D3DBLEND_ONE, D3DBLENDOP_ADD},
      {0x80000, D3DBLEND_INVDESTCOLOR, D3DBLEND_ONE, D3DBLENDOP_ADD},
      {0x80003, D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_REVSUBTRACT},
  };
  sU32 code = f & sMF_BLENDMASK;
  const Blend* blend = nullptr;
  for (const Blend& b : kBlend)
    if (b.code == code) blend = &b;
  if (blend) {
    w.Put(D3DRS_ALPHABLENDENABLE, 1);
    w.Put(D3DRS_SRCBLEND, blend->src);
    w.Put(D3DRS_DESTBLEND, blend->dst);
    w.Put(D3DRS_BLENDOP, blend->op);
  } else {
    // Opaque, also for the codes without a blend of their own (rather than keeping the previous blend).
    w.Put(D3DRS_ALPHABLENDENABLE, 0);
  }

  switch (f & sMF_DEPTHMASK) {
    case 0x00: w.Put(D3DRS_ZENABLE, 1), w.Put(D3DRS_ZWRITEENABLE, 1), w.Put(D3DRS_ZFUNC, D3DCMP_LESSEQUAL); break;
    case 0x10: w.Put(D3DRS_ZENABLE, 1), w.Put(D3DRS_ZWRITEENABLE, 0), w.Put(D3DRS_ZFUNC, D3DCMP_LESSEQUAL); break;
    case 0x20: w.Put(D3DRS_ZENABLE, 1), w.Put(D3DRS_ZWRITEENABLE, 1), w.Put(D3DRS_ZFUNC, D3DCMP_ALWAYS); break;
    // With the depth test off Direct3D writes no depth either, so the other two states do not
    // matter.
    default: w.Put(D3DRS_ZENABLE, 0); break;
  }
  sU32 source = f & sMF_SOURCEMASK;
  w.Put(D3DRS_DIFFUSEMATERIALSOURCE, (source & 0x2000) ? D3DMCS_MATERIAL : D3DMCS_COLOR1);
  w.Put(D3DRS_AMBIENTMATERIALSOURCE, (source & 0x1000) ? D3DMCS_MATERIAL : D3DMCS_COLOR1);
  w.Put(D3DRS_LIGHTING, (f & (sMF_LIGHT | sMF_LIGHTCOLORS)) ? 1 : 0);
  w.Put(D3DRS_SPECULARENABLE, m->Power != 0.0f ? 1 : 0);
  // The terminator is counted, so hash and comparison cover it and a list cannot match just the
  // beginning of a longer one.
  list[w.n++] = 0;
  return w.n;
}

// Rotates left by 3 before adding each half, low half first, so order matters. The single word
// 0x00020001 gives 1, then 8 + 2 = 10.
sU32 sStateListHash(const sU32* list, sInt words) {
  sU32 h = 0;
  for (sInt i = 0; i < words; i++) {
    h = ((h << 3) | (h >> 29)) + (list[i] & 0xFFFF);
    h = ((h << 3) | (h >> 29)) + (list[i] >> 16);
  }
  return h;
}

// Returns a matching slot if there is one, else claims a free one; with all 255 in use it is a
// fatal error. Slot 0 is left out because 0 in StateSlot means "none".
sInt BuildStateSlot(GSMultiMtrl* m) {
  sVERIFY(m);
  sU32 list[sSTATELIST_MAX];
  sInt words = BuildStateList(m, list);
  m->HalfMatrix = sMemCmp(m->TexMatrix, sHalfMatrix, sizeof(sHalfMatrix)) == 0 ? 1 : 0;
  sU32 hash = sStateListHash(list, words);
  for (sInt i = 1; i < sSTATESLOT_COUNT; i++) {
    sStateSlot& s = sStateSlots[i];
    // Freed slots keep their old list, so the reference count is checked too. The hash only
    // filters; the memory comparison decides.
    if (s.RefCount >= 1 && s.Hash == hash && sMemCmp(s.List, list, words * 4) == 0) {
      s.RefCount++;
      return i;
    }
  }
  // Runs only after the whole table was searched, so a free low slot cannot hide a match further
  // up.
  for (sInt i = 1; i < sSTATESLOT_COUNT; i++) {
    sStateSlot& s = sStateSlots[i];
    if (s.RefCount == 0) {
      sMemCopy(s.List, list, words * 4);
      s.Hash = hash;
      s.RefCount = 1;
      return i;
    }
  }
  sFatal("ran out of statebuffers");
}

// Clearing StateSlot makes a second call harmless and lets the next SetMaterialFixed build a new
// list.
void ReleaseStateSlot(GSMultiMtrl* m) {
  if (m->StateSlot == 0) return;
  sStateSlot& s = sStateSlots[m->StateSlot];
  if (s.RefCount > 0) s.RefCount--;
  // A freed slot may take another list under the same number: the device no longer holds "its" states.
  if (s.RefCount == 0 && sMtrl.CurrentSlot == m->StateSlot) sMtrl.CurrentSlot = 0;
  m->StateSlot = 0;
}

// ---- applying ----

namespace {

// Transposes while copying: stored element 3 lands in m[3][0]. The factor scales all sixteen
// elements.
void LoadTexMatrix(sInt stage, const sF32* rows, sF32 f) {
  D3DMATRIX d;
  for (sInt r = 0; r < 4; r++)
    for (sInt c = 0; c < 4; c++) d.m[r][c] = rows[c * 4 + r] * f;
  if (sDX.Device) sDX.Device->SetTransform(D3DTRANSFORMSTATETYPE(D3DTS_TEXTURE0 + stage), &d);
  sMtrlStats.Transform++;
}

// The constant is about 1/255, so 0xFF becomes 1.0 and 0x80 about 0.502. Alpha moves from the top
// byte to the last member.
D3DCOLORVALUE Channels(sU32 argb) {
  const sF32 k = 0.003921569f;
  return {sF32((argb >> 16) & 0xFF) * k, sF32((argb >> 8) & 0xFF) * k, sF32(argb & 0xFF) * k,
          sF32(argb >> 24) * k};
}

}  // namespace

// The flag is true only while a material's own colours are loaded, so a run of materials without
// them uploads white once.
void ResetDeviceMaterial() {
  if (!sMtrl.MaterialColors) return;
  D3DMATERIAL9 dm = {{1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {0, 0, 0, 0}, 0.0f};
  if (sDX.Device) sDX.Device->SetMaterial(&dm);
  sMtrl.MaterialColors = false;
  sMtrlStats.DeviceMaterial++;
}

void SetMaterialFixed(GSMultiMtrl* m) {
  IDirect3DDevice9* dev = sDX.Device;
  // A bound program would override the stage states, so both are removed before the fixed path
  // sets anything.
  if (sMtrl.ShaderBound) {
    if (dev) dev->SetPixelShader(nullptr), dev->SetVertexShader(nullptr);
    sMtrl.ShaderBound = false;
  }
  for (sInt i = 0; i < 4; i++) {
    sTexture::Bind(i, m->Tex[i]);
    sU32 t = m->TexWord[i];
    // 1 means the device already holds the half matrix for this stage. Loading another matrix has
    // to clear it, or a later half-size material would skip its upload.
    sU8& marker = sMtrl.HalfMarker[i];
    if (t & sMTW_MATRIX) {
      // The upload is skipped only if both sides are the unscaled half matrix; with a factor the
      // result differs and the marker goes to 0.
      if (!(marker == 1 && m->HalfMatrix == 1 && !(t & sMTW_FACTOR))) {
        LoadTexMatrix(i, m->TexMatrix, (t & sMTW_FACTOR) ? m->TexFactor[i] : 1.0f);
        marker = (t & sMTW_FACTOR) ? 0 : m->HalfMatrix;
      }
    } else if (t & sMTW_FACTOR) {
      sF32 f = m->TexFactor[i];
      // Scales the first three coordinates and keeps the last element at 1, which is why the
      // factor goes into the diagonal and not into LoadTexMatrix.
      const sF32 diag[16] = {f, 0, 0, 0, 0, f, 0, 0, 0, 0, f, 0, 0, 0, 0, 1.0f};
      LoadTexMatrix(i, diag, 1.0f);
      marker = 0;
    } else if ((t & sMTW_HALF) && marker == 0) {
      LoadTexMatrix(i, sHalfMatrix, 1.0f);
      marker = 1;
    }
  }
  if (m->Flags & sMF_LIGHTCOLORS) {
    // Done before the slot is built: the list enables specular for a nonzero power, so a tiny one
    // has to be zero by then. The change stays in the material.
    if (m->Power < 0.01f) m->Power = 0.0f;
    D3DMATERIAL9 dm;
    dm.Diffuse = Channels(m->Diffuse);
    dm.Ambient = Channels(m->Ambient);
    dm.Specular = Channels(m->Specular);
    dm.Emissive = Channels(m->Emissive);
    dm.Power = m->Power;
    if (dev) dev->SetMaterial(&dm);
    sMtrl.MaterialColors = true;
    sMtrlStats.DeviceMaterial++;
  } else {
    ResetDeviceMaterial();
  }
  if (m->StateSlot == 0) {
    // Without its own colours the material takes diffuse from the vertices and ambient from the
    // white device material. This rewrites Flags for good and must precede BuildStateSlot, which
    // reads these bits.
    if (!(m->Flags & sMF_LIGHTCOLORS)) m->Flags = (m->Flags & ~0x2000u) | 0x1000u;
    m->StateSlot = BuildStateSlot(m);
  }
  if ((m->Flags & sMF_FOG) && sMtrlFrame.FogOn) {
    sU32 colour;
    if (m->Flags & sMF_OWNFOG) {
      colour = m->FogColor;
    } else {
      // The fog colour is the one that leaves the target unchanged under the blend: black adds
      // nothing, white multiplies by one, and mid grey in the doubled product gives 2 * 0.502,
      // about one. Distant surfaces then fade out instead of tinting what lies behind.
      switch (m->Flags & sMF_BLENDMASK) {
        case 2: colour = 0xFF000000; break;
        case 3: colour = 0xFFFFFFFF; break;
        case 0x40001: colour = 0xFF808080; break;
        default: colour = sMtrlFrame.FogColor; break;
      }
    }
    SetCachedState(D3DRS_FOGENABLE, 1);
    SetCachedState(D3DRS_FOGCOLOR, colour);
  } else {
    SetCachedState(D3DRS_FOGENABLE, 0);
  }
  // An unchanged number means the list is already on the device. This relies on CurrentSlot being
  // cleared when its slot is freed.
  if (m->StateSlot != sMtrl.CurrentSlot) {
    sMtrlStats.SetStates++;
    sMtrl.CurrentSlot = m->StateSlot;
    // A compiled buffer may have masked colour writes or blended alpha apart; no list sets these back.
    SetCachedState(D3DRS_COLORWRITEENABLE, 0xF);
    SetCachedState(D3DRS_SEPARATEALPHABLENDENABLE, 0);
    SetCachedState(D3DRS_SPECULARMATERIALSOURCE, D3DMCS_COLOR2);
    for (const sU32* p = sStateSlots[m->StateSlot].List; *p; p++) {
      sU32 key = *p & 0xFFFF, value = *p >> 16;
      // Expands the short coordinate source: 0x31 becomes 1 | 0x30000, the reflection vector at
      // index 1. The range check is needed because render and sampler keys can have the same low
      // five bits.
      if (key >= 256 && key < 512 && (key & 31) == D3DTSS_TEXCOORDINDEX) value = (value & 15) | ((value & 0xF0) << 12);
      SetCachedState(sInt(key), value);
    }
  }
}
