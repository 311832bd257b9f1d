// GSMultiMtrl: the material object with its parts and records, compilation and SetMaterial.
#include "base/render/material.hpp"

#include "base/render/device.hpp"
#include "base/render/statebuffer.hpp"
#include "base/render/texture.hpp"

// Forgetting the current material keeps the early return in SetMaterial from skipping the next
// one.
void sResetMaterialState() {
  sMtrl.Current = nullptr;
  sMtrl.CurrentSlot = 0;
}

// Puts every field of the shared state back to its default, including the note that a shader is
// bound.
void sMaterialDeviceReset() { sMtrl = sMaterialState{}; }

// ---- layer sets ----

namespace {

void TakeRef(sTexture* t) {
  if (t) t->AddRef();
}

void ReadTexture(sTexture*& slot, sStream& s) {
  // The new reference is read into a local and the old one dropped afterwards, so a texture that
  // is both old and new keeps a count throughout. The slot takes over the reference that was read,
  // without another AddRef.
  sTexture* t = nullptr;
  sReadRef(t, s);
  SafeRelease(slot);
  slot = t;
}

}  // namespace

void sMtrlLayers::Assign(const sMtrlLayers& other) {
  for (sInt i = 0; i < 4; i++) {
    // The reference is taken before the old one is dropped, so assigning a set to itself or
    // sharing a texture cannot free it in between.
    TakeRef(other.Tex[i]);
    SafeRelease(Tex[i]);
    Tex[i] = other.Tex[i];
  }
}

void sMtrlLayers::Release() {
  for (sTexture*& t : Tex) SafeRelease(t);
}

void sMtrlLayers::Register() {
  for (sTexture* t : Tex)
    if (t) t->Register();
}

void sMtrlLayers::Read(sStream& s) {
  sInt count = s.ReadS32();
  // An entry takes at least four bytes, so a count of 10 needs 40 bytes left. This stops a damaged
  // count before the loop runs.
  if (count < 0 || count > s.Left() / 4) {
    s.Fail();
    return;
  }
  for (sInt i = 0; i < count; i++) {
    if (i < 4) {
      ReadTexture(Tex[i], s);
    } else {
      // Entries past the fourth have no slot but must still be read, or everything behind them
      // would be read from the wrong place. With fewer than four entries, the remaining slots keep
      // what they had.
      sTexture* extra = nullptr;
      sReadRef(extra, s);
      SafeRelease(extra);
    }
  }
}

void sMtrlLayers::Write(sStream& s) {
  // Four entries are always written, empty slots included.
  s.WriteU32(4);
  for (sTexture* t : Tex) sWriteRef(t, s);
}

// ---- parts ----

namespace {

// A part record of an unknown version fails the load with a log line.
sBool CheckVersion(sStream& s, sU32 version, sU32 lo, sU32 hi, const sChar* what) {
  if (version >= lo && version <= hi) return true;
  sLog("GSMultiMtrl: %s version %d not supported\n", what, sInt(version));
  s.Fail();
  return false;
}

}  // namespace

sMtrlStagePart* sMtrlStagePart::Clone() const {
  sMtrlStagePart* p = new sMtrlStagePart(*this);
  // The member-wise copy duplicates the texture pointers without counting them, so each one needs
  // a reference of its own.
  for (sTexture* t : p->Layers.Tex) TakeRef(t);
  return p;
}

void sMtrlStagePart::Read(sStream& s) {
  if (!CheckVersion(s, s.ReadU32(), 1, 1, "stage part")) return;
  Layers.Read(s);
  ModeWord = s.ReadU32();
  Ops = s.ReadU32();
  ColorBlend = s.ReadU32();
  AlphaBlend = s.ReadU32();
  AlphaRef = sU8(s.ReadU32());
  BlendFactor = s.ReadU32();
  Spare = s.ReadU32();
  // Passes over the two zero words that Write puts here.
  s.Skip(8);
  for (sInt i = 0; i < 2; i++) {
    Sampler[i] = s.ReadU32();
    MatrixScale[i] = s.ReadF32();
  }
}

void sMtrlStagePart::Write(sStream& s) {
  s.WriteU32(1);
  Layers.Write(s);
  s.WriteU32(ModeWord);
  s.WriteU32(Ops);
  s.WriteU32(ColorBlend);
  s.WriteU32(AlphaBlend);
  s.WriteU32(AlphaRef);
  s.WriteU32(BlendFactor);
  s.WriteU32(Spare);
  s.WriteU32(0);
  s.WriteU32(0);
  for (sInt i = 0; i < 2; i++) {
    s.WriteU32(Sampler[i]);
    s.WriteF32(MatrixScale[i]);
  }
}

sMtrlShaderPart* sMtrlShaderPart::Clone() const {
  sMtrlShaderPart* p = new sMtrlShaderPart(*this);
  for (sTexture* t : p->Layers.Tex) TakeRef(t);
  return p;
}

void sMtrlShaderPart::Read(sStream& s) {
  if (!CheckVersion(s, s.ReadU32(), 1, 1, "shader part")) return;
  Layers.Read(s);
  ModeWord = s.ReadU32();
  Kind = s.ReadU32();
  AlphaRef = sU8(s.ReadU32());
  BlendFactor = s.ReadU32();
  Spare = s.ReadU32();
  s.Skip(8);
  for (sInt i = 0; i < 4; i++) {
    Sampler[i] = s.ReadU32();
    MatrixScale[i] = s.ReadF32();
  }
  sReadString(s, String, sMTRL_SHADERSTRING);
  sReadString(s, Name, sMTRL_SHADERNAME);
  // The two blend words are not part of this record and get fixed values after every read.
  ColorBlend = 0;
  AlphaBlend = 0xFFFFFFFF;
  if (Kind > 3) {
    sLog("GSMultiMtrl: shader kind %d not supported\n", sInt(Kind));
    // Kind 0 makes the stage check below start at 4, so an unknown kind is reported once and not
    // also for its stages.
    Kind = 0;
    s.Fail();
  }
  // Kinds 1 and 2 keep stages 3 (and 2) for their own lookups; the compiler refuses parts that use them.
  for (sInt i = Kind == 1 ? 2 : Kind == 2 ? 3 : 4; i < 4; i++)
    if (Layers.Tex[i] || Sampler[i]) {
      sLog("GSMultiMtrl: shader kind %d uses stage %d\n", sInt(Kind), i);
      s.Fail();
      // One offending stage is enough to fail the load. Kind 1 checks stages 2 and 3, kind 2 only
      // stage 3, and the others none.
      break;
    }
}

void sMtrlShaderPart::Write(sStream& s) {
  s.WriteU32(1);
  Layers.Write(s);
  s.WriteU32(ModeWord);
  s.WriteU32(Kind);
  s.WriteU32(AlphaRef);
  s.WriteU32(BlendFactor);
  s.WriteU32(Spare);
  s.WriteU32(0);
  s.WriteU32(0);
  for (sInt i = 0; i < 4; i++) {
    s.WriteU32(Sampler[i]);
    s.WriteF32(MatrixScale[i]);
  }
  sWriteString(s, String);
  sWriteString(s, Name);
}

// Unlike the other parts, the state block gives back its textures itself, so FreeParts simply
// deletes it.
sMtrlStates::~sMtrlStates() { Release(); }

void sMtrlStates::Init() {
  // The assignment below overwrites the buffer and texture pointers, so what they own has to be
  // released first.
  Release();
  *this = sMtrlStates();
  for (sU8*& b : Buffer) {
    b = new sU8[sMTRL_STATEBUFFER];
    sMemSet(b, 0, sMTRL_STATEBUFFER);
  }
  A[0] = 0x100000;
  B[0] = B[1] = 255;
  C[0] = C[1] = 16384;
}

void sMtrlStates::Release() {
  Layers.Release();
  for (sU8*& b : Buffer) {
    delete[] b;
    b = nullptr;
  }
}

sMtrlStates* sMtrlStates::Clone() const {
  // The buffers are owned through raw pointers, so a plain member copy would have two blocks
  // deleting the same memory. Init gives the clone its own zeroed buffers; their contents are not
  // carried over.
  sMtrlStates* p = new sMtrlStates;
  p->Init();
  p->Layers.Assign(Layers);
  p->Word0 = Word0;
  for (sInt i = 0; i < 2; i++) {
    p->SetWord[i] = SetWord[i];
    p->A[i] = A[i], p->B[i] = B[i], p->C[i] = C[i], p->D[i] = D[i], p->E[i] = E[i];
  }
  for (sInt i = 0; i < 9; i++) p->Words[i] = Words[i];
  p->Last = Last;
  return p;
}

void sMtrlStates::Read(sStream& s) {
  sU32 version = s.ReadU32();
  if (!CheckVersion(s, version, 0, 2, "state block")) return;
  Layers.Read(s);
  A[0] = s.ReadU32();
  B[0] = s.ReadU32();
  C[0] = s.ReadU32();
  D[0] = sU8(s.ReadU32());
  E[0] = sU8(s.ReadU32());
  // Version 2 stores a second set of values and 12 spare bytes. Older versions have 4 spare bytes,
  // and the second set is cleared, which also replaces the 255 and 16384 that Init put there.
  if (version >= 2) {
    A[1] = s.ReadU32();
    B[1] = s.ReadU32();
    C[1] = s.ReadU32();
    D[1] = sU8(s.ReadU32());
    E[1] = sU8(s.ReadU32());
    s.Skip(12);
  } else {
    s.Skip(4);
    A[1] = B[1] = C[1] = 0;
    D[1] = E[1] = 0;
  }
}

void sMtrlStates::Write(sStream& s) {
  s.WriteU32(2);
  Layers.Write(s);
  for (sInt i = 0; i < 2; i++) {
    s.WriteU32(A[i]);
    s.WriteU32(B[i]);
    s.WriteU32(C[i]);
    s.WriteU32(D[i]);
    s.WriteU32(E[i]);
  }
  // These three words are the 12 bytes that Read skips for version 2.
  for (sInt i = 0; i < 3; i++) s.WriteU32(0);
}

sMtrlLayerPart* sMtrlLayerPart::Clone() const {
  sMtrlLayerPart* p = new sMtrlLayerPart(*this);
  for (sTexture* t : p->Layers.Tex) TakeRef(t);
  return p;
}

void sMtrlLayerPart::Read(sStream& s) {
  if (!CheckVersion(s, s.ReadU32(), 1, 1, "layer part")) return;
  Layers.Read(s);
  for (sInt i = 0; i < 4; i++) {
    for (sU32& w : Words[i]) w = s.ReadU32();
    Flag[i] = sU8(s.ReadU32());
    s.Skip(8);
  }
}

void sMtrlLayerPart::Write(sStream& s) {
  s.WriteU32(1);
  Layers.Write(s);
  for (sInt i = 0; i < 4; i++) {
    for (sU32 w : Words[i]) s.WriteU32(w);
    s.WriteU32(Flag[i]);
    s.WriteU32(0);
    s.WriteU32(0);
  }
}

// ---- the material ----

GSMultiMtrl::GSMultiMtrl() { ReleaseMaterial(); }

GSMultiMtrl::~GSMultiMtrl() { ReleaseMaterial(); }

sU32 GSMultiMtrl::GetClassId() const { return sCID_EMAT; }

sObject* GSMultiMtrl::New() const { return new GSMultiMtrl; }

void GSMultiMtrl::Reset() {
  // The slot depends on the words that are cleared below, so it is given up along with them.
  ReleaseStateSlot(this);
  for (sTexture*& t : Tex) SafeRelease(t);
  for (sInt i = 0; i < 4; i++) {
    // Gives 0x300, 0x310, 0x320 and 0x330 for the four slots.
    TexWord[i] = 0x300 | (sU32(i) << 4);
    TexFactor[i] = 1.0f;
    Spare[i] = 0;
  }
  Flags = 0;
  WordA = WordB = 0;
  Layer = 0;
  FogColor = 0;
  Mode = 3;
  sMemCopy(TexMatrix, sHalfMatrix, sizeof(TexMatrix));
  Ambient = Emissive = Specular = 0;
  Diffuse = 0xFF000000;
  Power = 0.0f;
  HalfMatrix = 0;
}

void GSMultiMtrl::FreeParts() {
  // Deleting these three parts does not go through a release of their textures, so the references
  // are given back by hand first.
  if (StagePart) StagePart->Layers.Release();
  if (ShaderPart) ShaderPart->Layers.Release();
  if (LayerPart) LayerPart->Layers.Release();
  delete StagePart;
  delete ShaderPart;
  delete States;
  delete LayerPart;
  StagePart = nullptr;
  ShaderPart = nullptr;
  States = nullptr;
  LayerPart = nullptr;
}

void GSMultiMtrl::ReleaseMaterial() {
  // Reset covers only the material's own textures and words. The parts, the compiled states and
  // the current-material pointer are dealt with here.
  Reset();
  if (LayerPart) sLog("GSMultiMtrl 0x%08x\n", sU32(reinterpret_cast<uintptr_t>(LayerPart)));
  FreeParts();
  sStateCache::Release(Compiled);
  Compiled = nullptr;
  // The destructor also comes through here; without this, SetMaterial could compare against a
  // material that is gone.
  if (sMtrl.Current == this) sMtrl.Current = nullptr;
}

void GSMultiMtrl::SetTexture(sInt slot, sTexture* texture) {
  sVERIFY(slot >= 0 && slot < 4);
  TakeRef(texture);
  SafeRelease(Tex[slot]);
  Tex[slot] = texture;
}

void GSMultiMtrl::Copy(sObject* source) {
  sVERIFY(source && source->GetClassId() == sCID_EMAT);
  GSMultiMtrl* src = static_cast<GSMultiMtrl*>(source);
  // Copying onto itself would free the parts before they could be cloned.
  if (src == this) return;
  FreeParts();
  if (src->StagePart) StagePart = src->StagePart->Clone();
  if (src->ShaderPart) ShaderPart = src->ShaderPart->Clone();
  if (src->States) States = src->States->Clone();
  if (src->LayerPart) LayerPart = src->LayerPart->Clone();
  // Compiled states are shared by counting. The source's entry is counted up before the own one is
  // released, so it survives when both are the same.
  if (src->Compiled) src->Compiled->RefCount++;
  sStateCache::Release(Compiled);
  Compiled = src->Compiled;
  // The list of the old words no longer fits; the next SetMaterial builds the slot again.
  ReleaseStateSlot(this);
  // If this material is current, the device still holds its old states, and SetMaterial would
  // otherwise return early.
  if (sMtrl.Current == this) sMtrl.Current = nullptr;
  Mode = src->Mode;
  Flags = src->Flags;
  Layer = src->Layer;
  WordA = src->WordA;
  WordB = src->WordB;
  FogColor = src->FogColor;
  for (sInt i = 0; i < 4; i++) {
    SetTexture(i, src->Tex[i]);
    TexWord[i] = src->TexWord[i];
    TexFactor[i] = src->TexFactor[i];
  }
}

void GSMultiMtrl::Register() {
  sObject::Register();
  for (sTexture* t : Tex)
    if (t) t->Register();
  if (StagePart) StagePart->Layers.Register();
  if (ShaderPart) ShaderPart->Layers.Register();
  if (States) States->Layers.Register();
  if (LayerPart) LayerPart->Layers.Register();
}

sBool GSMultiMtrl::Read(sStream& s) {
  sU32 version = s.ReadU32();
  if (version < 1 || version > 6) return false;
  // Streams before version 5 carry no mask, and their base block is always there.
  sU32 present = 1;
  if (version >= 5) {
    present = s.ReadU32();
    Layer = s.ReadS32();
    WordA = s.ReadU32();
    WordB = s.ReadU32();
    s.Skip(8);
  }
  ReleaseStateSlot(this);
  if (present & 1) {
    Mode = s.ReadU32();
    Flags = s.ReadU32();
    // From version 5 on, this word stands in both the header and the base block; the base block is
    // read later and wins.
    WordA = s.ReadU32();
    for (sInt i = 0; i < 4; i++) {
      ReadTexture(Tex[i], s);
      TexWord[i] = s.ReadU32();
      TexFactor[i] = version >= 4 ? s.ReadF32() : 1.0f;
    }
    if (version >= 2) {
      Ambient = s.ReadU32();
      Diffuse = s.ReadU32();
      Specular = s.ReadU32();
      Emissive = s.ReadU32();
      // The power is stored as an unsigned integer, not as a float.
      Power = sF32(s.ReadU32());
    }
    // Stored again behind the colours, so when the base block is present this value replaces the
    // one from the header.
    if (version >= 3) Layer = s.ReadS32();
  }
  if (version >= 5) {
    if (present & 2) {
      if (StagePart) StagePart->Layers.Release();
      delete StagePart;
      StagePart = new sMtrlStagePart;
      StagePart->Read(s);
    }
    if (present & 4) {
      if (ShaderPart) ShaderPart->Layers.Release();
      delete ShaderPart;
      ShaderPart = new sMtrlShaderPart;
      ShaderPart->Read(s);
    }
    if (present & 8) {
      // An existing block is reused and its fields are overwritten. Only a new one needs Init for
      // its buffers and defaults.
      if (!States) {
        States = new sMtrlStates;
        States->Init();
      }
      States->Read(s);
    }
    if (present & 16) {
      if (!LayerPart) LayerPart = new sMtrlLayerPart;
      LayerPart->Read(s);
    }
  }
  return s.Ok();
}

sBool GSMultiMtrl::Write(sStream& s) {
  s.WriteU32(6);
  sU32 present = 1;
  // The bits match the tests in Read, and the parts must be written below in the same order. A
  // material with a stage part and a state block gives 1 + 2 + 8 = 11.
  if (StagePart) present |= 2;
  if (ShaderPart) present |= 4;
  if (States) present |= 8;
  if (LayerPart) present |= 16;
  s.WriteU32(present);
  s.WriteS32(Layer);
  s.WriteU32(WordA);
  s.WriteU32(WordB);
  s.WriteU32(0);
  s.WriteU32(0);
  s.WriteU32(Mode);
  s.WriteU32(Flags);
  s.WriteU32(WordA);
  for (sInt i = 0; i < 4; i++) {
    sWriteRef(Tex[i], s);
    s.WriteU32(TexWord[i]);
    s.WriteF32(TexFactor[i]);
  }
  s.WriteU32(Ambient);
  s.WriteU32(Diffuse);
  s.WriteU32(Specular);
  s.WriteU32(Emissive);
  // Truncated toward zero; a read power of 0xFFFFFFFF becomes 2^32 as a float and must not overflow.
  s.WriteU32(!(Power > 0.0f) ? 0u : Power >= 4294967296.0f ? 0xFFFFFFFFu : sU32(Power));
  s.WriteS32(Layer);
  if (StagePart) StagePart->Write(s);
  if (ShaderPart) ShaderPart->Write(s);
  if (States) States->Write(s);
  if (LayerPart) LayerPart->Write(s);
  return s.Ok();
}

void GSMultiMtrl::PrepareTextures() {
  // Without sMF_LIGHTCOLORS, bit 0x2000 is cleared and 0x1000 set. This happens even when there is
  // no device yet.
  if (!(Flags & sMF_LIGHTCOLORS)) Flags = (Flags & ~0x2000u) | 0x1000u;
  if (!sDX.Device) return;
  // Only textures that have a bitmap but no device texture are created, so repeated calls cost
  // little.
  for (sTexture* t : Tex)
    if (t && t->Bitmap && !t->Texture) t->Create(t->Bitmap);
}

void GSMultiMtrl::Compile() {
  PrepareTextures();
  // An entry marked invalid is given back, so that the code below builds the states again.
  if (Compiled && !Compiled->Valid) {
    sStateCache::Release(Compiled);
    Compiled = nullptr;
  }
  if (Compiled) return;
  sU32 mask = sDX.MaterialPathMask;
  static sStateBuffer buffer;  // main thread only; too large for every caller's stack
  // The buffer is static and still holds the previous material's states.
  buffer.Clear();
  // A shader part takes precedence over a stage part, provided the path mask allows it. When
  // neither path applies, Compiled stays null and SetMaterial chooses one of its other branches.
  if (ShaderPart && (mask & sMPM_SHADERS)) CompileShaderPart(buffer, ShaderPart);
  else if (StagePart && (mask & sMPM_STAGES)) CompileStagePart(buffer, StagePart);
  else return;
  buffer.Finish();
  Compiled = sStateCache::Find(buffer);
}

// Drops what was derived from the material but keeps its words and parts, so the next SetMaterial
// can build everything again.
void GSMultiMtrl::ReleaseStates() {
  ReleaseStateSlot(this);
  sStateCache::Release(Compiled);
  Compiled = nullptr;
  if (sMtrl.Current == this) sMtrl.Current = nullptr;
}

void GSMultiMtrl::SetupStates(sBool force) {
  // An existing block is left alone unless forced, which preserves values that came from a stream.
  if (!force && States) return;
  if (!States) {
    States = new sMtrlStates;
    States->Init();
  }
  sMtrlStates& st = *States;
  st.E[0] = 4;
  sU32 c = 16384;
  if (Mode == 2) c |= 0x40000;
  if (Mode == 1) {
    c |= 0x10;
    if (Tex[0]) {
      sLog("*** Gouraud with texture? ***\n");
      // Mode 1 is meant to be untextured, so the texture is removed from the material itself and
      // not just left out of the block.
      SafeRelease(Tex[0]);
    }
  } else if (Tex[0]) {
    // The block may already hold this very texture, so the new reference is taken before the old
    // one is dropped.
    TakeRef(Tex[0]);
    SafeRelease(st.Layers.Tex[0]);
    st.Layers.Tex[0] = Tex[0];
  }
  if ((TexWord[0] & 7) == 4) c |= 3;
  if (!(TexWord[0] & 0x100)) c |= 4;
  if (Flags & 0x8000) c |= 0x100;
  if (Flags & 0x800000) c |= 0x200;
  sU32 blend = Flags & sMF_BLENDMASK;
  if (blend == 1 || blend == 2) c |= 0x200;
  if (!(Flags & 0x200000)) c |= 0x1000;
  // Straight after Reset, with no flags set and TexWord[0] at 0x300, only 0x1000 is added to the
  // initial 0x4000, which gives 0x5000.
  st.C[0] = c;

  sU32 b;
  switch (blend) {
    case 1: case 0x40000: b = 0xFF000044; break;
    case 2: b = 0x00008068; break;
    case 3: case 0x40001: b = 0xFF000089; break;
    case 0x80001: b = 0xFF008058; break;
    case 0x80002: b = 0x0000FFA8; break;
    default: b = 0x000000FF; break;
  }
  // Affects only the blend words whose top byte is 0xFF: 0xFF000044 becomes 0x80800044, while
  // 0x00008068 stays as it is.
  if ((b >> 24) == 0xFF && (Flags & 0x400000)) b = (b & 0x00FFFFFF) | 0x80000000 | 0x00800000;
  st.B[0] = b;

  // The two low bits are replaced by bits 4 and 5 of Flags, so flags of 0x20 give 2. The other
  // bits keep their values when the block is built again.
  sU32 a = st.A[0] & ~3u;
  if (Flags & sMF_NOALPHATEST) a &= ~0x300u;
  else a |= 0x100;
  a |= (Flags >> 4) & 3;
  st.A[0] = a;
  st.Scratch[0] = st.Scratch[1] = 0;
}

void GSMultiMtrl::QueryStateBit(sInt* flag, GSMultiMtrl* m) {
  // Creates the block when there is none. SetupStates does not set bit 25 of C[0], so a block that
  // it has just filled answers 0.
  m->SetupStates(false);
  sVERIFY(m->States);
  *flag = (m->States->Layers.Tex[0] && (m->States->C[0] & (1u << 25))) ? 1 : 0;
}

// ---- applying ----

void SetMaterial(GSMultiMtrl* m) {
  sVERIFY(m);
  // Setting the same material again costs nothing, which is why code that changes a material's
  // states must also clear Current.
  if (m == sMtrl.Current) return;
  sMtrlStats.SetMaterial++;
  sMtrl.Current = m;
  m->Compile();
  sU32 mask = sDX.MaterialPathMask;
  if (m->Compiled) {
    // A fixed-function material (also of an earlier draw list) may have left cylindrical wrapping, specular
    // light, its own fog colour or its own lighting colours in the device; compiled buffers set none of them.
    for (sInt i = 0; i < 4; i++) SetCachedState(D3DRS_WRAP0 + i, 0);
    SetCachedState(D3DRS_SPECULARENABLE, 0);
    SetCachedState(D3DRS_FOGCOLOR, sMtrlFrame.FogColor);
    ResetDeviceMaterial();
  }
  // The mask is tested again because Compiled may have come from Copy or from a time when another
  // path was enabled.
  if (m->Compiled && m->ShaderPart && (mask & sMPM_SHADERS)) {
    // The compiled buffer replaces the states of any fixed-function slot, so no slot counts as
    // current any more.
    sMtrl.CurrentSlot = 0;
    sStateBuffer::Apply(m->Compiled);
    SetMaterialShader(m->ShaderPart);
  } else if (m->Compiled && m->StagePart && (mask & sMPM_STAGES)) {
    sMtrl.CurrentSlot = 0;
    sStateBuffer::Apply(m->Compiled);
    SetMaterialStages(m->StagePart);
  } else if (mask & sMPM_FIXED) {
    // Also reached by materials that have a shader or stage part whose path is switched off.
    SetMaterialFixed(m);
  } else {
    // With no path enabled, geometry is drawn opaque, depth-tested and unlit. Disabling stage 0
    // lets the vertex colour through without a texture.
    SetCachedState(D3DRS_ZENABLE, 1);
    SetCachedState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    SetCachedState(D3DRS_ZWRITEENABLE, 1);
    SetCachedState(D3DRS_CULLMODE, D3DCULL_CW);
    SetCachedState(D3DRS_ALPHATESTENABLE, 0);
    SetCachedState(D3DRS_FOGENABLE, 0);
    SetCachedState(D3DRS_LIGHTING, 0);
    SetCachedState(D3DRS_ALPHABLENDENABLE, 0);
    SetCachedState(sStageStateKey(0, D3DTSS_COLOROP), D3DTOP_DISABLE);
    SetCachedState(sStageStateKey(0, D3DTSS_ALPHAOP), D3DTOP_DISABLE);
    if (sDX.Device) {
      // Clearing both shaders returns the device to fixed-function processing, which the states
      // above rely on.
      sDX.Device->SetPixelShader(nullptr);
      sDX.Device->SetVertexShader(nullptr);
    }
    sMtrl.ShaderBound = false;
    sMtrl.CurrentSlot = 0;  // the states above are not the slot's any more
  }
}
