// Materials ("EMAT"): how a surface is drawn. The fixed-function path turns a material's mode, switches and
// texture words into a state list kept in one of 255 shared slots; materials with a stage or shader part are
// compiled into a shared state buffer instead (base/_statebuffer.hpp). SetMaterial picks the path by the
// device's material path mask.
#pragma once

#include "base/_math.hpp"
#include "base/render/material_state.hpp"
#include "base/_object.hpp"

class sTexture;
class sStateCacheEntry;

constexpr sU32 sCID_EMAT = sMakeId("EMAT");

// ---- optional parts ----

// Four texture references at the head of every part.
struct sMtrlLayers {
  sTexture* Tex[4] = {};

  void Assign(const sMtrlLayers& other);  // copy, with one more reference each
  void Release();                         // drops all four
  void Register();
  void Read(sStream& s);   // count, then that many save indices (only the first four kept)
  void Write(sStream& s);  // count 4, four save indices
};

struct sMtrlStagePart {
  sMtrlLayers Layers;
  sU32 Scratch = 0;     // cleared by every compilation
  sU32 ModeWord = 0;    // as sStateBuffer::AddModeStates
  sU32 Ops = 0;         // bytes: colour op stage 0, colour op stage 1, alpha op stage 0, alpha op stage 1
  sU32 ColorBlend = 0;
  sU32 AlphaBlend = 0xFFFFFFFF;  // no separate alpha blending
  sU32 Sampler[2] = {};
  sF32 MatrixScale[2] = {};
  sU8 AlphaRef = 0;
  sU32 BlendFactor = 0;
  sU32 Spare = 0;

  sMtrlStagePart* Clone() const;
  void Read(sStream& s);
  void Write(sStream& s);
};

constexpr sInt sMTRL_SHADERSTRING = 32;
constexpr sInt sMTRL_SHADERNAME = 16;

struct sMtrlShaderPart {
  sMtrlLayers Layers;
  sU32 OverrideMask = 0;  // stages that get the normalisation cube map (computed by the compiler)
  sU32 ModeWord = 0;
  sU32 Kind = 0;          // 0-3
  sChar String[sMTRL_SHADERSTRING] = {};
  sChar Name[sMTRL_SHADERNAME] = {};
  sU32 ColorBlend = 0;    // not stored in files
  sU32 AlphaBlend = 0xFFFFFFFF;
  sU32 Sampler[4] = {};
  sF32 MatrixScale[4] = {};
  sU8 AlphaRef = 0;
  sU32 BlendFactor = 0;
  sU32 Spare = 0;

  sMtrlShaderPart* Clone() const;
  void Read(sStream& s);
  void Write(sStream& s);
};

constexpr sInt sMTRL_STATEBUFFER = 384;

// The state block describes another graphics pipeline; this platform reads only its texture references and
// bit 25 of word C1.
struct sMtrlStates {
  sMtrlLayers Layers;
  sU32 Word0 = 0;
  sU8* Buffer[2] = {};  // 384 bytes each
  sU32 SetWord[2] = {};
  sU32 Words[9] = {};
  sU32 Scratch[4] = {};  // first scratch word of sets 1 and 2, then the second of sets 1 and 2
  sU32 A[2] = {}, B[2] = {}, C[2] = {};
  sU8 D[2] = {}, E[2] = {};
  sU32 Last = 0;

  ~sMtrlStates();
  void Init();     // zeroes the block, allocates both buffers, A1 = 0x100000, B = 255, C = 16384
  void Release();  // frees the buffers and the texture references
  sMtrlStates* Clone() const;
  void Read(sStream& s);
  void Write(sStream& s);
};

struct sMtrlLayerPart {
  sMtrlLayers Layers;
  sU32 Words[4][3] = {};
  sU8 Flag[4] = {};

  sMtrlLayerPart* Clone() const;
  void Read(sStream& s);
  void Write(sStream& s);
};

// ---- the material ----

// Flags bits.
constexpr sU32 sMF_BLENDMASK = 0xC0003;
constexpr sU32 sMF_LIGHT = 0x4;           // lit, device material stays white
constexpr sU32 sMF_NOCULL = 0x8;
constexpr sU32 sMF_DEPTHMASK = 0x30;
constexpr sU32 sMF_NOALPHATEST = 0x40;
constexpr sU32 sMF_LIGHTCOLORS = 0x80;    // lit with the material's colours
constexpr sU32 sMF_MOD2X = 0x100;
constexpr sU32 sMF_ALPHAREF96 = 0x400;
constexpr sU32 sMF_CCW = 0x800;
constexpr sU32 sMF_SOURCEMASK = 0x3000;
constexpr sU32 sMF_FOG = 0x4000;
constexpr sU32 sMF_TANGENT = 0x8000;
constexpr sU32 sMF_OWNFOG = 0x20000;
constexpr sU32 sMF_NORMALIZE = 0x1000000;

// TexWord bits.
constexpr sU32 sMTW_HALF = 0x80;
constexpr sU32 sMTW_BILINEAR = 0x100;
constexpr sU32 sMTW_MIPLINEAR = 0x200;
constexpr sU32 sMTW_MATRIX = 0x400;
constexpr sU32 sMTW_FACTOR = 0x800;

class GSMultiMtrl : public sObject {
 public:
  GSMultiMtrl();
  ~GSMultiMtrl() override;

  sU32 GetClassId() const override;  // "EMAT"
  sObject* New() const override;
  void Copy(sObject* source) override;
  void Register() override;
  sBool Read(sStream& s) override;
  sBool Write(sStream& s) override;

  void Reset();    // the defaults; gives up the state slot and the textures
  // Reset, then frees the parts and gives up the compiled entry (sObject::Release is the reference count).
  void ReleaseMaterial();
  void PrepareTextures();
  void Compile();
  // Gives up the state slot and the compiled entry so that the next SetMaterial rebuilds them.
  void ReleaseStates();
  void SetupStates(sBool force);
  // Sets *flag to 1 when the state block has a texture in slot 0 and bit 25 of C1, else 0.
  static void QueryStateBit(sInt* flag, GSMultiMtrl* material);

  // Sets a texture slot (one more reference to the new texture, the old one released).
  void SetTexture(sInt slot, sTexture* texture);

  sU32 WordA = 0;
  sInt Layer = 0;
  sU32 WordB = 0;
  sMtrlStagePart* StagePart = nullptr;
  sMtrlShaderPart* ShaderPart = nullptr;
  sMtrlStates* States = nullptr;
  sMtrlLayerPart* LayerPart = nullptr;
  sU32 Mode = 3;
  sU32 Flags = 0;
  sTexture* Tex[4] = {};
  sU32 TexWord[4] = {};
  sF32 TexFactor[4] = {};
  sF32 TexMatrix[16] = {};
  sU32 Ambient = 0, Diffuse = 0, Emissive = 0, Specular = 0;
  sU32 FogColor = 0;
  sF32 Power = 0.0f;
  sU32 Spare[4] = {};
  sU8 HalfMatrix = 0;
  sInt StateSlot = 0;
  sStateCacheEntry* Compiled = nullptr;

 private:
  void FreeParts();
};

// Forgets the current material and slot (start of every draw list).
void sResetMaterialState();
// Forgets everything the material paths know of the device (after its creation or a reset): the current
// material and slot, the bound-shader flag, the half-matrix markers and the material-colour flag.
void sMaterialDeviceReset();

// Applies a material to the device.
void SetMaterial(GSMultiMtrl* material);

// ---- fixed-function path ----

constexpr sInt sSTATESLOT_COUNT = 256;  // numbers 1-255 are used
constexpr sInt sSTATELIST_MAX = 128;

struct sStateSlot {
  sU32 List[sSTATELIST_MAX];
  sU32 Hash;
  sInt RefCount;
};
extern sStateSlot sStateSlots[sSTATESLOT_COUNT];

// Writes the material's state list (pair words ending with 0); returns the number of words, the terminator
// included.
sInt BuildStateList(GSMultiMtrl* material, sU32* list);
// The rolling hash over a list's 16-bit halves.
sU32 sStateListHash(const sU32* list, sInt words);
// A slot 1-255 holding the material's list, with one reference for the caller.
sInt BuildStateSlot(GSMultiMtrl* material);
void ReleaseStateSlot(GSMultiMtrl* material);
void SetMaterialFixed(GSMultiMtrl* material);
// Gives the device material back its white default when a material's own colours are in it.
void ResetDeviceMaterial();
