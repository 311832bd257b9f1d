// State buffers: building, sorting and comparing; the codes of stage and shader parts.
#include "base/render/statebuffer.hpp"

#include "base/render/shaderasm.hpp"

// ---- building ----

void sStateBuffer::Clear() {
  // Resetting the counts is enough: array contents beyond them are not read.
  StateCount = VSCount = PSCount = 0;
  Features = 0;
}

// Does not look for an existing pair, so adding the same key twice stores two pairs.
void sStateBuffer::AddState(sU32 key, sU32 value) {
  sVERIFY(StateCount < sSB_STATES);
  States[StateCount].Key = key;
  States[StateCount].Value = value;
  StateCount++;
}

void sStateBuffer::AddVertexShaderTokens(sInt n, const sU32* words) {
  // Allows exactly 255 words. The check comes before the copy, so an instruction is stored whole
  // or not at all.
  sVERIFY(n >= 0 && VSCount + n < sSB_VSTOKENS + 1);
  for (sInt i = 0; i < n; i++) VSTokens[VSCount++] = words[i];
}

// The arguments must be 32-bit unsigned values. A float would be promoted to double by the
// variadic call and read back wrongly; AddDefConst is the way to pass floats.
void sStateBuffer::AddVertexShaderTokensV(sInt n, ...) {
  sVERIFY(n >= 0 && VSCount + n < sSB_VSTOKENS + 1);
  va_list args;
  va_start(args, n);
  for (sInt i = 0; i < n; i++) VSTokens[VSCount++] = va_arg(args, sU32);
  va_end(args);
}

void sStateBuffer::AddPixelShaderTokens(sInt n, const sU32* words) {
  // Allows exactly 63 words, checked before the first one is stored.
  sVERIFY(n >= 0 && PSCount + n < sSB_PSTOKENS + 1);
  for (sInt i = 0; i < n; i++) PSTokens[PSCount++] = words[i];
}

void sStateBuffer::AddPixelShaderTokensV(sInt n, ...) {
  sVERIFY(n >= 0 && PSCount + n < sSB_PSTOKENS + 1);
  va_list args;
  va_start(args, n);
  for (sInt i = 0; i < n; i++) PSTokens[PSCount++] = va_arg(args, sU32);
  va_end(args);
}

void sStateBuffer::AddDefConst(sInt reg, sF32 a, sF32 b, sF32 c, sF32 d) {
  sU32 words[6] = {sSHO_DEF, sShDst(sSHR_CONST, sU32(reg))};
  sF32 f[4] = {a, b, c, d};
  // Copies the bit patterns, since the token stream stores floats as raw words: 1.0f becomes
  // 0x3F800000.
  for (sInt i = 0; i < 4; i++) sMemCopy(&words[2 + i], &f[i], 4);
  AddVertexShaderTokens(6, words);  // the whole instruction must fit
}

// Divides by the length in three instructions: for (3, 0, 4) the dot product is 25, its reciprocal
// root 0.2, and the result (0.6, 0, 0.8). Only w of the temporary is written, so its xyz survive.
// The destination may be the source register, because the mul that writes it is the last to read
// the source.
void sStateBuffer::AddNormalize(sU32 destination, sU32 source, sU32 temporary) {
  // Strips the masks, swizzles and modifiers a caller's token may carry, so that the ones added
  // below do not mix with them.
  const sU32 reg = 0x80000000u | 0x70001FFFu;  // type and number bits of a register token
  sU32 dst = destination & reg, src = source & reg, tmp = temporary & reg;
  sU32 srcXYZW = src | (sSHS_XYZW << 16);
  sU32 tmpW = tmp | (sSHS_WWWW << 16);
  sU32 words[11] = {
      sSHO_DP3, tmp | (sSHW_W << 16), srcXYZW, srcXYZW,
      sSHO_RSQ, tmp | (sSHW_W << 16), tmpW,
      sSHO_MUL, dst | (sSHW_XYZ << 16), tmpW, srcXYZW,
  };
  AddVertexShaderTokens(11, words);
}

// Decodes the mode word field by field into render states. A field value without a case emits
// nothing for that state, which leaves the device with what was set before.
void sStateBuffer::AddModeStates(sU32 mode, sU32 alphaRef) {
  static const sU32 kZFunc[4] = {D3DCMP_LESSEQUAL, D3DCMP_LESSEQUAL, D3DCMP_ALWAYS, D3DCMP_ALWAYS};
  // Depth stays enabled even for the "always pass" modes because Direct3D 9 writes no depth while
  // ZENABLE is off. Bit 1 drops the test and bit 0 drops the write, so a mode ending in 2 writes
  // depth without testing it.
  AddState(D3DRS_ZENABLE, 1);
  AddState(D3DRS_ZFUNC, kZFunc[mode & 3]);
  AddState(D3DRS_ZWRITEENABLE, (mode & 1) ? 0 : 1);
  switch (mode & 0x30) {
    case 0x00: AddState(D3DRS_CULLMODE, D3DCULL_CW); break;
    case 0x10: AddState(D3DRS_CULLMODE, D3DCULL_NONE); break;
    case 0x20: AddState(D3DRS_CULLMODE, D3DCULL_CCW); break;
    default: break;
  }
  switch (mode & 0x300) {
    case 0x000: AddState(D3DRS_ALPHATESTENABLE, 0); break;
    case 0x100:
    case 0x200:
      AddState(D3DRS_ALPHATESTENABLE, 1);
      AddState(D3DRS_ALPHAFUNC, (mode & 0x300) == 0x100 ? D3DCMP_GREATER : D3DCMP_LESS);
      AddState(D3DRS_ALPHAREF, alphaRef & 0xFF);
      break;
    default: break;
  }
  AddState(D3DRS_FOGENABLE, (mode >> 16) & 1);
  AddState(D3DRS_NORMALIZENORMALS, (mode >> 18) & 1);
  // The lit cases differ in which colours come from the vertex: none for 0x2000, diffuse and
  // ambient for 0x3000, diffuse alone for 0xF000. They set the normal flag because fixed-function
  // lighting needs vertex normals.
  switch (mode & 0xF000) {
    case 0x0000:
    case 0x1000: AddState(D3DRS_LIGHTING, 0); break;
    case 0x2000:
      AddState(D3DRS_LIGHTING, 1);
      AddState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_MATERIAL);
      AddState(D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_MATERIAL);
      AddState(D3DRS_SPECULARMATERIALSOURCE, D3DMCS_MATERIAL);
      AddState(D3DRS_EMISSIVEMATERIALSOURCE, D3DMCS_MATERIAL);
      Features |= sSBF_NORMAL;
      break;
    case 0x3000:
      AddState(D3DRS_LIGHTING, 1);
      AddState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1);
      AddState(D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_COLOR1);
      AddState(D3DRS_SPECULARMATERIALSOURCE, D3DMCS_MATERIAL);
      AddState(D3DRS_EMISSIVEMATERIALSOURCE, D3DMCS_MATERIAL);
      Features |= sSBF_NORMAL;
      break;
    case 0xF000:
      AddState(D3DRS_LIGHTING, 1);
      AddState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1);
      AddState(D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_MATERIAL);
      AddState(D3DRS_SPECULARMATERIALSOURCE, D3DMCS_MATERIAL);
      AddState(D3DRS_EMISSIVEMATERIALSOURCE, D3DMCS_MATERIAL);
      Features |= sSBF_NORMAL;
      break;
    default: break;
  }
  sU32 write = D3DCOLORWRITEENABLE_RED | D3DCOLORWRITEENABLE_GREEN | D3DCOLORWRITEENABLE_BLUE |
               D3DCOLORWRITEENABLE_ALPHA;
  // These bits switch channels off: a mode with 0xE00000 set leaves alpha as the one channel
  // written.
  if (mode & 0x100000) write &= ~D3DCOLORWRITEENABLE_ALPHA;
  if (mode & 0x200000) write &= ~D3DCOLORWRITEENABLE_RED;
  if (mode & 0x400000) write &= ~D3DCOLORWRITEENABLE_GREEN;
  if (mode & 0x800000) write &= ~D3DCOLORWRITEENABLE_BLUE;
  AddState(D3DRS_COLORWRITEENABLE, write);
}

namespace {
// Render states use their own numbers below 256, stage states start at 256 and sampler states at
// 512, so one key can address the three kinds. ADDRESSU (1) of stage 1 is 512 + 16 + 1 = 529, and
// COLOROP (1) of stage 1 is 256 + 32 + 1 = 289.
sU32 SamplerKey(sInt stage, sU32 state) { return 512 + 16 * sU32(stage) + state; }
sU32 StageKey(sInt stage, sU32 state) { return 256 + 32 * sU32(stage) + state; }
}  // namespace

// The low six bits hold two bits per axis, u first: 0x05 clamps u and v and wraps w.
void sStateBuffer::AddSamplerStates(sInt stage, sU32 sampler) {
  static const sU32 kAddress[4] = {D3DTADDRESS_WRAP, D3DTADDRESS_CLAMP, D3DTADDRESS_MIRROR,
                                   D3DTADDRESS_MIRRORONCE};
  AddState(SamplerKey(stage, D3DSAMP_ADDRESSU), kAddress[sampler & 3]);
  AddState(SamplerKey(stage, D3DSAMP_ADDRESSV), kAddress[(sampler >> 2) & 3]);
  AddState(SamplerKey(stage, D3DSAMP_ADDRESSW), kAddress[(sampler >> 4) & 3]);
  sU32 mag, min, mip, bias = 0;
  switch (sampler & 0x300000) {
    case 0x000000: mag = min = mip = D3DTEXF_LINEAR; break;
    case 0x100000: mag = min = D3DTEXF_LINEAR, mip = D3DTEXF_POINT; break;
    case 0x200000: mag = min = mip = D3DTEXF_POINT; break;
    default: {
      // Magnification and minification are checked separately, since a device may offer
      // anisotropic filtering for one and not the other; the fallback is linear.
      sU32 caps = sMaterialCaps().TextureFilterCaps;
      min = (caps & D3DPTFILTERCAPS_MINFANISOTROPIC) ? D3DTEXF_ANISOTROPIC : D3DTEXF_LINEAR;
      mag = (caps & D3DPTFILTERCAPS_MAGFANISOTROPIC) ? D3DTEXF_ANISOTROPIC : D3DTEXF_LINEAR;
      mip = D3DTEXF_LINEAR;
      bias = 1;  // the 32-bit value 1, not the float 1.0
      break;
    }
  }
  // Overrides the mip filter chosen above, so this has to come after the switch. If both bits are
  // set, point filtering wins.
  if (sampler & 0x2000000) mip = D3DTEXF_POINT;
  else if (sampler & 0x1000000) mip = D3DTEXF_NONE;
  AddState(SamplerKey(stage, D3DSAMP_MAGFILTER), mag);
  AddState(SamplerKey(stage, D3DSAMP_MINFILTER), min);
  AddState(SamplerKey(stage, D3DSAMP_MIPFILTER), mip);
  AddState(SamplerKey(stage, D3DSAMP_MIPMAPLODBIAS), bias);
  AddState(SamplerKey(stage, D3DSAMP_MAXANISOTROPY), 4);
  // Sources 0-3 read a texture coordinate set of the vertex, so the matching flag is raised:
  // source 2 gives 0x10 << 2 = 0x40. Higher sources need no set.
  sU32 source = (sampler >> 8) & 15;
  if (source < 4) Features |= sSBF_TEXSET0 << source;
}

void sStateBuffer::AddStageOp(sInt stage, sInt alpha, sU32 op) {
  static const sU32 kOps[19] = {
      D3DTOP_SELECTARG2, D3DTOP_SELECTARG1, D3DTOP_MODULATE, D3DTOP_MODULATE2X, D3DTOP_MODULATE4X,
      D3DTOP_ADD, D3DTOP_ADDSIGNED, D3DTOP_ADDSIGNED2X, D3DTOP_SUBTRACT, D3DTOP_SUBTRACT,
      D3DTOP_ADDSMOOTH, 0, 0, 0, 0, 0, D3DTOP_BLENDDIFFUSEALPHA, D3DTOP_BLENDTEXTUREALPHA,
      D3DTOP_DOTPRODUCT3,
  };
  sU32 code = op & 63;
  sU32 value = code < 19 ? kOps[code] : 0;
  sU32 tex = D3DTA_TEXTURE;
  if (op & 0x40) tex |= D3DTA_COMPLEMENT;
  if (op & 0x80) tex |= D3DTA_ALPHAREPLICATE;
  sU32 arg1 = tex, arg2 = D3DTA_CURRENT;
  // Codes 8 and 9 are both SUBTRACT, which computes argument 1 minus argument 2. Code 8 gives
  // texture minus current; swapping the arguments makes code 9 current minus texture.
  if (code == 9) arg1 = D3DTA_CURRENT, arg2 = tex;
  if (alpha) {
    AddState(StageKey(stage, D3DTSS_ALPHAOP), value);
    AddState(StageKey(stage, D3DTSS_ALPHAARG1), arg1);
    AddState(StageKey(stage, D3DTSS_ALPHAARG2), arg2);
  } else {
    AddState(StageKey(stage, D3DTSS_COLOROP), value);
    AddState(StageKey(stage, D3DTSS_COLORARG1), arg1);
    AddState(StageKey(stage, D3DTSS_COLORARG2), arg2);
  }
}

namespace {
// The zero entries at the end keep a four-bit index inside the table.
const sU32 kBlendFactor[16] = {
    D3DBLEND_ZERO, D3DBLEND_ONE, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DBLEND_DESTALPHA,
    D3DBLEND_INVDESTALPHA, D3DBLEND_SRCCOLOR, D3DBLEND_INVSRCCOLOR, D3DBLEND_DESTCOLOR, D3DBLEND_INVDESTCOLOR,
    D3DBLEND_BLENDFACTOR, D3DBLEND_INVBLENDFACTOR, D3DBLEND_ZERO, D3DBLEND_ZERO, D3DBLEND_ZERO, D3DBLEND_ZERO,
};
sU32 BlendOp(sU32 code) { return code >= 1 && code <= 5 ? code : sU32(D3DBLENDOP_ADD); }
// Codes 10 and 11 are the two table entries that read the constant blend factor.
sBool UsesFactor(sU32 word) {
  sU32 s = word & 15, d = (word >> 8) & 15;
  return s == 10 || s == 11 || d == 10 || d == 11;
}
}  // namespace

// Both words hold the source factor in bits 0-3, the destination factor in bits 8-11 and the
// operation in bits 16-19. Colour 0x10302 is thus source alpha, inverse source alpha, add:
// ordinary alpha blending. A zero colour operation turns blending off and skips the other states.
void sStateBuffer::AddBlendStates(sU32 colour, sU32 alpha, sU32 factor) {
  if (((colour >> 16) & 15) == 0) {
    AddState(D3DRS_ALPHABLENDENABLE, 0);
    return;
  }
  AddState(D3DRS_ALPHABLENDENABLE, 1);
  AddState(D3DRS_SRCBLEND, kBlendFactor[colour & 15]);
  AddState(D3DRS_DESTBLEND, kBlendFactor[(colour >> 8) & 15]);
  AddState(D3DRS_BLENDOP, BlendOp((colour >> 16) & 15));
  sBool useFactor = UsesFactor(colour);
  // All ones means that alpha blends the same way as colour.
  if (alpha == 0xFFFFFFFFu) {
    AddState(D3DRS_SEPARATEALPHABLENDENABLE, 0);
  } else {
    AddState(D3DRS_SEPARATEALPHABLENDENABLE, 1);
    AddState(D3DRS_SRCBLENDALPHA, kBlendFactor[alpha & 15]);
    AddState(D3DRS_DESTBLENDALPHA, kBlendFactor[(alpha >> 8) & 15]);
    AddState(D3DRS_BLENDOPALPHA, BlendOp((alpha >> 16) & 15));
    useFactor = useFactor || UsesFactor(alpha);
  }
  // Left out when unused, so that two materials differing in an ignored factor still compare equal
  // and share a cache entry.
  if (useFactor) AddState(D3DRS_BLENDFACTOR, factor);
}

// Equals compares pair by pair, so distinct states added in a different order match only once they
// are sorted. Call this before looking the buffer up.
void sStateBuffer::Finish() {
  for (sInt i = 0; i < StateCount; i++) {
    sInt best = i;
    for (sInt j = i + 1; j < StateCount; j++)
      if (States[j].Key < States[best].Key) best = j;
    if (best != i) {
      sStatePair t = States[i];
      States[i] = States[best];
      States[best] = t;
    }
  }
}

// A stale entry does not match, whatever it holds. The counts are compared first, which keeps the
// loop and the memory compares inside both arrays.
sBool sStateBuffer::Equals(const sStateCacheEntry* e, const sStateBuffer& b) {
  if (!e || !e->Valid) return false;
  if (e->StateCount != b.StateCount || e->VSCount != b.VSCount || e->PSCount != b.PSCount) return false;
  for (sInt i = 0; i < b.StateCount; i++)
    if (e->States[i].Key != b.States[i].Key || e->States[i].Value != b.States[i].Value) return false;
  return sMemCmp(e->VSTokens, b.VSTokens, b.VSCount * 4) == 0 &&
         sMemCmp(e->PSTokens, b.PSTokens, b.PSCount * 4) == 0;
}
