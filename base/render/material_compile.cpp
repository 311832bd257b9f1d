// The stage-part and shader-part compilers: device states and the vs_1_1 / ps_1_1 programs of a part.
#include "base/render/material.hpp"
#include "base/render/shaderasm.hpp"
#include "base/render/statebuffer.hpp"

// Turns a material's optional part into a shared state buffer: a stage part becomes texture stage
// operations, a shader part becomes states plus a vertex and a pixel program assembled token by
// token. Both start with the mode, blend and sampler states. The shader compiler then takes the
// buffer's feature bits to number its vertex inputs, and hands out vertex constants from c16
// upwards with a running index. Code that uploads constants has to follow the same order:
// lighting, the Kind 3 pair, one matrix per stage that wants it, then the vector used by kinds 1
// and 2.
void CompileStagePart(sStateBuffer& b, sMtrlStagePart* p) {
  p->Scratch = 0;
  b.AddModeStates(p->ModeWord, p->AlphaRef);
  b.AddBlendStates(p->ColorBlend, p->AlphaBlend, p->BlendFactor);
  b.AddSamplerStates(0, p->Sampler[0]);
  b.AddSamplerStates(1, p->Sampler[1]);
  sU32 ops = p->Ops;
  b.AddStageOp(0, 0, ops & 0xFF);
  b.AddStageOp(0, 1, (ops >> 16) & 0xFF);
  // Only the low six bits of each stage 1 byte decide whether that stage exists. With Ops
  // 0x00020004, stage 0 gets colour op 4 and alpha op 2, both stage 1 bytes are 0, and stage 1 is
  // disabled.
  if (((ops >> 8) & 63) == 0 && ((ops >> 24) & 63) == 0) {
    b.AddState(256 + 32 + D3DTSS_COLOROP, D3DTOP_DISABLE);
    b.AddState(256 + 32 + D3DTSS_ALPHAOP, D3DTOP_DISABLE);
  } else {
    b.AddStageOp(1, 0, (ops >> 8) & 0xFF);
    b.AddStageOp(1, 1, (ops >> 24) & 0xFF);
    // Stage 2 ends the cascade; without this a third stage left on by an earlier material would
    // keep running.
    b.AddState(256 + 64 + D3DTSS_COLOROP, D3DTOP_DISABLE);
    b.AddState(256 + 64 + D3DTSS_ALPHAOP, D3DTOP_DISABLE);
  }
}

// The whole nibble is compared, so 0x2000 is lit but 0x3000 is not.
sBool sShaderLit(sU32 modeWord) { return (modeWord & 0xF000) == 0x2000; }

// A true result costs the stage four vertex constants. 0x800 (source 8) and 0x1200 (source 2 with
// bit 12) want a matrix, 0x200 does not.
sBool sSamplerWantsMatrix(sU32 sampler) {
  sU32 source = (sampler >> 8) & 15;
  return (source >= 8 && source <= 13) || (sampler & 0x3000) != 0;
}

namespace {

// Vertex input registers of a shader part's program.
struct Inputs {
  sInt normal = -1, colour = -1, tex[4] = {-1, -1, -1, -1};
};

// A register of -1 means the input was not declared; it falls back to v0, the position.
sU32 In(sInt reg, sU32 swizzle = sSHS_XYZW, sU32 mod = sSHM_NONE) {
  return sShSrc(sSHR_INPUT, sU32(reg < 0 ? 0 : reg), swizzle, mod);
}

void Dcl(sStateBuffer& b, sU32 usage, sU32 index, sInt reg) {
  b.AddVertexShaderTokensV(3, sSHO_DCL, sShDclUsage(usage, index), sShDst(sSHR_INPUT, sU32(reg)));
}

}  // namespace

void CompileShaderPart(sStateBuffer& b, sMtrlShaderPart* p) {
  p->OverrideMask = 0;
  b.AddModeStates(p->ModeWord, p->AlphaRef);
  b.AddBlendStates(p->ColorBlend, p->AlphaBlend, p->BlendFactor);
  for (sInt s = 0; s < 4; s++) {
    b.AddSamplerStates(s, p->Sampler[s]);
    sU32 source = (p->Sampler[s] >> 8) & 15;
    // The vertex program routes the coordinates itself, so stage s reads output s; only source 13
    // asks for the projective divide.
    b.AddState(256 + 32 * s + D3DTSS_TEXTURETRANSFORMFLAGS, source == 13 ? D3DTTFF_PROJECTED : D3DTTFF_DISABLE);
    b.AddState(256 + 32 * s + D3DTSS_TEXCOORDINDEX, sU32(s));
  }
  sVERIFY(p->Kind <= 3);
  static const sU32 kKindFeature[4] = {0, sSBF_NORMAL, sSBF_TANGENT, sSBF_COLOR};
  // Must come before f is read, or the input this kind depends on would not be declared.
  b.Features |= kKindFeature[p->Kind];
  sU32 f = b.Features;

  // ---- vertex program ----
  Inputs in;
  // v0 is the position; the rest are numbered in declaration order. Normal, colour and texture set
  // 0 without tangents give v1, v2 and v3.
  sInt next = 1;
  b.AddVertexShaderTokensV(1, sSH_VS11);
  b.AddDefConst(14, 2.0f, 0.05f, 0.0f, 1.0f);
  Dcl(b, sSHU_POSITION, 0, 0);
  if (f & sSBF_TANGENT) {
    in.normal = next++;
    Dcl(b, sSHU_NORMAL, 0, in.normal);
    sBool pairs = (f & 0x30) && (f & 0x60) && (f & 0xC0);
    if (!pairs) {
      // These two follow the normal directly because the M3x3 of Kind 2 reads three consecutive
      // registers starting there.
      Dcl(b, sSHU_TEXCOORD, 1, next++);
      Dcl(b, sSHU_TEXCOORD, 2, next++);
    }
  } else if (f & sSBF_NORMAL) {
    in.normal = next++;
    Dcl(b, sSHU_NORMAL, 0, in.normal);
  }
  if (f & sSBF_COLOR) {
    in.colour = next++;
    Dcl(b, sSHU_COLOR, 0, in.colour);
  }
  for (sInt i = 0; i < 4; i++)
    if (f & (sSBF_TEXSET0 << i)) {
      in.tex[i] = next++;
      Dcl(b, sSHU_TEXCOORD, sU32(i), in.tex[i]);
    }

  const sU32 oD0 = sShDst(sSHR_ATTROUT, 0);
  const sU32 c14z = sShSrc(sSHR_CONST, 14, sSHS_ZZZZ), c14w = sShSrc(sSHR_CONST, 14, sSHS_WWWW);
  sU32 n;
  if ((p->ModeWord & 0xF000) == 0x1000) {
    b.AddVertexShaderTokensV(3, sSHO_MOV, oD0, in.colour >= 0 ? In(in.colour) : c14w);
    n = 16;
  } else if (sShaderLit(p->ModeWord)) {
    // Four dot products with c17-c20 are clamped at zero one by one, mixed into a colour by
    // c21-c24, and offset by c16. That uses c16 to c24, hence n = 25.
    b.AddVertexShaderTokensV(4, sSHO_M4x4, sShDst(sSHR_TEMP, 0), In(in.normal), sShSrc(sSHR_CONST, 17));
    b.AddVertexShaderTokensV(4, sSHO_MAX, sShDst(sSHR_TEMP, 0), sShSrc(sSHR_TEMP, 0), c14z);
    b.AddVertexShaderTokensV(4, sSHO_M4x4, sShDst(sSHR_TEMP, 1), sShSrc(sSHR_TEMP, 0), sShSrc(sSHR_CONST, 21));
    b.AddVertexShaderTokensV(4, sSHO_ADD, oD0, sShSrc(sSHR_TEMP, 1), sShSrc(sSHR_CONST, 16));
    n = 25;
  } else {
    b.AddVertexShaderTokensV(3, sSHO_MOV, oD0, c14w);
    n = 16;
  }
  const sU32 oPos = sShDst(sSHR_RASTOUT, 0);
  if (p->Kind == 3) {
    // Computes position + c[n+1] + colour * c[n] before the projection. Unlit, that is c16 and
    // c17, and the stage matrices start at c18.
    b.AddVertexShaderTokensV(4, sSHO_ADD, sShDst(sSHR_TEMP, 0), In(0), sShSrc(sSHR_CONST, n + 1));
    b.AddVertexShaderTokensV(5, sSHO_MAD, sShDst(sSHR_TEMP, 1), In(in.colour), sShSrc(sSHR_CONST, n),
                             sShSrc(sSHR_TEMP, 0));
    b.AddVertexShaderTokensV(4, sSHO_M4x4, sShDst(sSHR_TEMP, 0), sShSrc(sSHR_TEMP, 1), sShSrc(sSHR_CONST, 0));
    b.AddVertexShaderTokensV(3, sSHO_MOV, oPos, sShSrc(sSHR_TEMP, 0));
    n += 2;
  } else {
    b.AddVertexShaderTokensV(4, sSHO_M4x4, oPos, In(0), sShSrc(sSHR_CONST, 0));
  }
  for (sInt s = 0; s < 4; s++) {
    // A stage without a texture uses no constants. With n = 16 and matrix stages 0 and 2 only,
    // they take c16-c19 and c20-c23.
    if (!p->Layers.Tex[s]) continue;
    sU32 source = (p->Sampler[s] >> 8) & 15;
    // Sources other than 0-3, 8 and 9 keep register 0, so their matrix is applied to the position.
    sInt reg = 0;
    if (source < 4) reg = in.tex[source];
    else if (source == 8 || source == 9) reg = in.normal;
    sU32 oT = sShDst(sSHR_TEXCRDOUT, sU32(s));
    if (sSamplerWantsMatrix(p->Sampler[s])) {
      b.AddVertexShaderTokensV(4, sSHO_M4x4, oT, In(reg), sShSrc(sSHR_CONST, n));
      n += 4;
    } else {
      b.AddVertexShaderTokensV(3, sSHO_MOV, oT, In(reg));
    }
  }

  // ---- pixel program ----
  b.AddPixelShaderTokensV(1, sSH_PS11);
  // ps_1_1 wants texture instructions ahead of arithmetic, so the extra TEX tokens of kinds 1 and
  // 2 are added before their DP3.
  for (sInt s = 0; s < 4; s++)
    if (p->Layers.Tex[s]) b.AddPixelShaderTokensV(2, sSHO_TEX, sShDst(sSHR_TEXTURE, sU32(s)));
  const sU32 r0 = sShSrc(sSHR_TEMP, 0), r1 = sShSrc(sSHR_TEMP, 1);
  const sU32 negV0 = In(0, sSHS_XYZW, sSHM_NEG);
  if (p->Kind == 1) {
    // Stages 2 and 3 must be free: they look up the normal and the normalised vector c[n] -
    // position, and the pixel program puts their clamped dot product in r1.
    sVERIFY(!p->Layers.Tex[2] && !p->Layers.Tex[3] && !p->Sampler[2] && !p->Sampler[3]);
    b.AddSamplerStates(2, 0xF00);
    b.AddSamplerStates(3, 0xF00);
    b.AddVertexShaderTokensV(3, sSHO_MOV, sShDst(sSHR_TEXCRDOUT, 2, sSHW_XYZ), In(in.normal));
    b.AddVertexShaderTokensV(4, sSHO_ADD, sShDst(sSHR_TEMP, 0, sSHW_XYZ), negV0, sShSrc(sSHR_CONST, n));
    b.AddNormalize(sShDst(sSHR_TEXCRDOUT, 3), r0, r1);
    b.AddPixelShaderTokensV(4, sSHO_TEX, sShDst(sSHR_TEXTURE, 2), sSHO_TEX, sShDst(sSHR_TEXTURE, 3));
    b.AddPixelShaderTokensV(4, sSHO_DP3, sShDst(sSHR_TEMP, 1, sSHW_XYZ) | sSHD_SAT,
                            sShSrc(sSHR_TEXTURE, 2, sSHS_XYZW, sSHM_SIGN), sShSrc(sSHR_TEXTURE, 3, sSHS_XYZW, sSHM_SIGN));
    p->OverrideMask = 0xC;
  } else if (p->Kind == 2) {
    sVERIFY(!p->Layers.Tex[3] && !p->Sampler[3]);
    b.AddSamplerStates(3, 0xF00);
    // Here the vector is rotated by the three tangent-space inputs first, and the pixel program
    // dots it with the signed texels of stage 1 instead of an interpolated normal.
    b.AddVertexShaderTokensV(4, sSHO_ADD, sShDst(sSHR_TEMP, 1, sSHW_XYZ), negV0, sShSrc(sSHR_CONST, n));
    b.AddVertexShaderTokensV(4, sSHO_M3x3, sShDst(sSHR_TEMP, 0, sSHW_XYZ), r1, In(in.normal));
    b.AddNormalize(sShDst(sSHR_TEXCRDOUT, 3), r0, r0);
    b.AddPixelShaderTokensV(2, sSHO_TEX, sShDst(sSHR_TEXTURE, 3));
    b.AddPixelShaderTokensV(4, sSHO_DP3, sShDst(sSHR_TEMP, 1, sSHW_XYZ) | sSHD_SAT,
                            sShSrc(sSHR_TEXTURE, 1, sSHS_XYZW, sSHM_SIGN), sShSrc(sSHR_TEXTURE, 3, sSHS_XYZW, sSHM_SIGN));
    p->OverrideMask = 0x8;
  }
  CompileShaderString(b, p->String, 0);
  // Co-issue pairs this alpha write with the instruction before it, so the compiled string has to
  // end in one that writes colour only.
  b.AddPixelShaderTokensV(3, sSHO_MOV | sSH_COISSUE, sShDst(sSHR_TEMP, 0, sSHW_W), sShSrc(sSHR_CONST, 0));
  // Both programs stay open until here because the kind branches append to each of them.
  b.AddVertexShaderTokensV(1, sSH_END);
  b.AddPixelShaderTokensV(1, sSH_END);
}
