// Compiled state buffers of stage-part and shader-part materials: the buffer built for one compilation, the
// state cache that shares equal buffers and their device shaders, the stage and shader part compilers and
// the two material paths that use them.
#pragma once

#include "base/_types.hpp"
#include "compat/d3d9/d3d9.hpp"

struct sMtrlStagePart;
struct sMtrlShaderPart;

constexpr sInt sSB_STATES = 256;
constexpr sInt sSB_VSTOKENS = 255;
constexpr sInt sSB_PSTOKENS = 63;
constexpr sInt sSTATECACHE_ENTRIES = 256;

// Feature flags of a buffer.
constexpr sU32 sSBF_NORMAL = 0x01;
constexpr sU32 sSBF_COLOR = 0x02;
constexpr sU32 sSBF_TANGENT = 0x08;
constexpr sU32 sSBF_TEXSET0 = 0x10;  // << set, sets 0-3

struct sStatePair {
  sU32 Key;
  sU32 Value;
};

class sStateCacheEntry;

class sStateBuffer {
 public:
  void Clear();
  void AddState(sU32 key, sU32 value);
  void AddVertexShaderTokens(sInt n, const sU32* words);
  void AddVertexShaderTokensV(sInt n, ...);  // n words as unsigned arguments
  void AddPixelShaderTokens(sInt n, const sU32* words);
  void AddPixelShaderTokensV(sInt n, ...);
  void AddDefConst(sInt reg, sF32 a, sF32 b, sF32 c, sF32 d);
  // dp3 temp.w, source, source; rsq temp.w, temp.w; mul destination.xyz, temp.w, source. The three are
  // register tokens (type and number; masks and swizzles are put on here).
  void AddNormalize(sU32 destination, sU32 source, sU32 temporary);

  void AddModeStates(sU32 mode, sU32 alphaRef);
  void AddSamplerStates(sInt stage, sU32 sampler);
  void AddStageOp(sInt stage, sInt alpha, sU32 op);
  void AddBlendStates(sU32 colour, sU32 alpha, sU32 factor);

  // Sorts the pairs by key, ascending (selection by exchange; equal keys stay where they are).
  void Finish();
  static sBool Equals(const sStateCacheEntry* entry, const sStateBuffer& buffer);
  // Sets the entry's states through the state cache, then its shaders (or none).
  static void Apply(const sStateCacheEntry* entry);

  sStatePair States[sSB_STATES];
  sU32 VSTokens[sSB_VSTOKENS];
  sU32 PSTokens[sSB_PSTOKENS];
  sInt StateCount = 0;
  sInt VSCount = 0;
  sInt PSCount = 0;
  sU32 Features = 0;
};

class sStateCacheEntry {
 public:
  void Free();  // releases the shaders and the entry

  sStatePair* States = nullptr;
  sU32* VSTokens = nullptr;
  sU32* PSTokens = nullptr;
  sU32 Features = 0;
  sInt StateCount = 0, VSCount = 0, PSCount = 0;
  sInt RefCount = 0;
  sBool Valid = false;
  IDirect3DVertexShader9* VertexShader = nullptr;
  IDirect3DPixelShader9* PixelShader = nullptr;
};

class sStateCache {
 public:
  static void Create();  // first device creation
  static void Free();    // DXExit
  // The first valid entry equal to the buffer, with one more reference; else a new entry (fatal past 256).
  static sStateCacheEntry* Find(const sStateBuffer& buffer);
  // One reference less; at zero the entry goes (the last entry takes its place).
  static void Release(sStateCacheEntry* entry);
  // Marks every entry stale (the material path mask changed).
  static void Invalidate();

  static sInt Count();
  static sStateCacheEntry* Entry(sInt index);
};

// Copies the buffer into the entry and creates its shaders on the device; a failed creation logs the
// listing and ends the program.
void CreateShaders(sStateCacheEntry* entry, const sStateBuffer& buffer);

void CompileStagePart(sStateBuffer& buffer, sMtrlStagePart* part);
void CompileShaderPart(sStateBuffer& buffer, sMtrlShaderPart* part);

// The stage and shader paths of SetMaterial, called after sStateBuffer::Apply.
void SetMaterialStages(sMtrlStagePart* part);
void SetMaterialShader(sMtrlShaderPart* part);

// Points the device's state-buffer hooks (creation, release, path-mask change) at the cache.
void sInstallStateCacheHooks();

// The device capabilities the compilers consult.
const D3DCAPS9& sMaterialCaps();
// The vertex program of a shader part lights (constants c16-c24) for this mode word.
sBool sShaderLit(sU32 modeWord);
// A sampler word whose stage takes a texture matrix (sources 8-13, light-preset or scale bit).
sBool sSamplerWantsMatrix(sU32 sampler);
