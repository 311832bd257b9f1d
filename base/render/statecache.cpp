// The state cache with its device shaders, and the stage and shader paths of SetMaterial.
#include "base/render/device.hpp"
#include "base/render/material.hpp"
#include "base/render/shaderasm.hpp"
#include "base/render/statebuffer.hpp"
#include "base/render/texture.hpp"

namespace {

// Entry pointers; entries are freed with their last reference, so the table itself never needs freeing.
sStateCacheEntry* gEntries[sSTATECACHE_ENTRIES];
// Live entries fill the indices from 0 to gCount - 1 without gaps.
sInt gCount = 0;

// The caller owns the copy and must free it with delete[]. A zero count still allocates one
// element, so the entry's arrays can be treated alike whether or not they hold anything.
template <class T>
T* CopyArray(const T* src, sInt count) {
  T* dst = new T[count > 0 ? count : 1];
  for (sInt i = 0; i < count; i++) dst[i] = src[i];
  return dst;
}

// Logs a listing line by line. The text lies in the shared text buffer, which must not be reset
// until the loop is done.
void LogListing(const sChar* head, const sChar* dashes, const sU32* tokens, sInt count) {
  sLog("%s", head);
  sLog("%s", dashes);
  const sChar* text = DisassembleShader(tokens, count, sDIS_RAW);
  sChar line[256];
  while (*text) {
    sInt n = 0;
    while (text[n] && text[n] != '\n') n++;
    // Leaves room for the newline and the terminator in the 256 characters: 254 + 1 + 1.
    sInt keep = n < 254 ? n : 254;
    sMemCopy(line, text, keep);
    line[keep] = '\n';
    line[keep + 1] = 0;
    sLog("%s", line);
    // Skips the full line, including a part that was cut, but does not step over the terminating
    // null, which would run past the text.
    text += n + (text[n] ? 1 : 0);
  }
}

}  // namespace

// Deletes itself, so the entry must come from new and must be out of the table first; Release sees
// to that order.
void sStateCacheEntry::Free() {
  if (VertexShader) VertexShader->Release();
  if (PixelShader) PixelShader->Release();
  delete[] States;
  delete[] VSTokens;
  delete[] PSTokens;
  delete this;
}

void sStateCache::Create() {}

void sStateCache::Free() {
  // The device goes: its shader objects go with it; entries still held by materials stay, stale.
  for (sInt i = 0; i < gCount; i++) {
    // The entries and their places in the table remain, since materials still hold references.
    // Clearing the pointers keeps the later sStateCacheEntry::Free from releasing the shaders a
    // second time.
    sStateCacheEntry* e = gEntries[i];
    if (e->VertexShader) e->VertexShader->Release();
    if (e->PixelShader) e->PixelShader->Release();
    e->VertexShader = nullptr;
    e->PixelShader = nullptr;
    e->Valid = false;
  }
}

sInt sStateCache::Count() { return gCount; }
sStateCacheEntry* sStateCache::Entry(sInt index) { return index >= 0 && index < gCount ? gEntries[index] : nullptr; }

// Expects a finished buffer. Stale entries are passed over, so after Invalidate an equal buffer
// gets a new entry beside the old one, and both take up table space until the old one's last
// reference goes. Pair each call with one Release.
sStateCacheEntry* sStateCache::Find(const sStateBuffer& buffer) {
  for (sInt i = 0; i < gCount; i++)
    if (sStateBuffer::Equals(gEntries[i], buffer)) {
      gEntries[i]->RefCount++;
      return gEntries[i];
    }
  sVERIFY(gCount < sSTATECACHE_ENTRIES);
  sStateCacheEntry* e = new sStateCacheEntry;
  gEntries[gCount++] = e;
  CreateShaders(e, buffer);
  return e;
}

// Null is ignored. Removing b from [a, b, c, d] gives [a, d, c], so an index kept across a release
// may point at another entry.
void sStateCache::Release(sStateCacheEntry* entry) {
  if (!entry) return;
  entry->RefCount--;
  sVERIFY(entry->RefCount >= 0);
  if (entry->RefCount > 0) return;
  for (sInt i = 0; i < gCount; i++)
    if (gEntries[i] == entry) {
      gEntries[i] = gEntries[--gCount];
      break;
    }
  entry->Free();
}

// Shaders and reference counts are left alone, so holders can still release their entries
// normally.
void sStateCache::Invalidate() {
  for (sInt i = 0; i < gCount; i++) gEntries[i]->Valid = false;
}

// The arrays are copied because the buffer serves one compilation, while the entry outlives it.
// The reference set here belongs to the caller of Find.
void CreateShaders(sStateCacheEntry* e, const sStateBuffer& b) {
  e->States = CopyArray(b.States, b.StateCount);
  e->VSTokens = CopyArray(b.VSTokens, b.VSCount);
  e->PSTokens = CopyArray(b.PSTokens, b.PSCount);
  e->StateCount = b.StateCount;
  e->VSCount = b.VSCount;
  e->PSCount = b.PSCount;
  e->Features = b.Features;
  e->RefCount = 1;
  e->Valid = true;
  IDirect3DDevice9* dev = sDX.Device;
  // Without a device the entry is complete apart from its shader pointers, which stay null.
  if (!dev) return;
  if (b.VSCount) {
    // Direct3D takes no length here and reads up to the end token, so the stream must contain one.
    HRESULT hr = dev->CreateVertexShader(reinterpret_cast<const DWORD*>(e->VSTokens), &e->VertexShader);
    if (FAILED(hr)) {
      // The listing has to be logged first, because the check ends the program on failure.
      LogListing("Vertex Shader Failed\n", "--------------------\n", e->VSTokens, e->VSCount);
      sDXCHECK(hr);
    }
  }
  if (b.PSCount) {
    HRESULT hr = dev->CreatePixelShader(reinterpret_cast<const DWORD*>(e->PSTokens), &e->PixelShader);
    if (FAILED(hr)) {
      LogListing("Pixel Shader Failed\n", "-------------------\n", e->PSTokens, e->PSCount);
      sDXCHECK(hr);
    }
  }
}

// The entry must not be null. States go through the cached setter, whereas the shaders are set on
// the device directly.
void sStateBuffer::Apply(const sStateCacheEntry* e) {
  for (sInt i = 0; i < e->StateCount; i++) SetCachedState(sInt(e->States[i].Key), e->States[i].Value);
  IDirect3DDevice9* dev = sDX.Device;
  if (!dev) return;
  // With neither shader, both are cleared and the fixed-function pipeline takes over. With one,
  // the other is set to null, so no shader of an earlier material stays bound.
  if (!e->VertexShader && !e->PixelShader) {
    dev->SetVertexShader(nullptr);
    dev->SetPixelShader(nullptr);
    sMtrl.ShaderBound = false;
  } else {
    dev->SetVertexShader(e->VertexShader);
    dev->SetPixelShader(e->PixelShader);
    sMtrl.ShaderBound = true;
  }
}

const D3DCAPS9& sMaterialCaps() { return sDX.Caps; }

void sInstallStateCacheHooks() {
  sDXHooks.CreateStateBufferCache = sStateCache::Create;
  sDXHooks.FreeStateBufferCache = sStateCache::Free;
  sDXHooks.MarkStateBuffersStale = sStateCache::Invalidate;
  sDXHooks.MaterialDeviceReset = sMaterialDeviceReset;
}

namespace {
// The device reaches the cache through its hooks; every program that draws materials links this file.
const sBool gHooksInstalled = (sInstallStateCacheHooks(), true);
}  // namespace

// ---- stage path ----

namespace {

// 0.5 scale and offset in x and y, in the material's column form (sent transposed).
const sMatrix kHalfColumns = {{{0.5f, 0, 0, 0.5f}, {0, 0.5f, 0, 0.5f}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
// The same as a device (row-vector) matrix.
const sMatrix kHalfRows = {{{0.5f, 0, 0, 0}, {0, 0.5f, 0, 0}, {0, 0, 1, 0}, {0.5f, 0.5f, 0, 1}}};

// The preset matrix comes in before the scale. The scale multiplies all sixteen elements, so
// offsets grow with it: a 0.5 offset at scale 2 becomes 1.
void ApplyMatrixBits(sMatrix& m, sU32 sampler, sF32 scale) {
  if (sampler & 0x1000) {
    sMatrix t;
    t.Mul(m, sMtrlFrame.PresetMatrix[(sampler >> 16) & 3]);
    m = t;
  }
  if (sampler & 0x2000)
    for (auto& row : m.m)
      for (sF32& v : row) v *= scale;
}

void SetTransformMatrix(sInt stage, const sMatrix& m) {
  D3DMATRIX d;
  for (sInt r = 0; r < 4; r++)
    for (sInt c = 0; c < 4; c++) d.m[r][c] = m.m[r][c];
  if (sDX.Device) sDX.Device->SetTransform(D3DTRANSFORMSTATETYPE(D3DTS_TEXTURE0 + stage), &d);
  sMtrlStats.Transform++;
}

}  // namespace

// Sets textures, coordinate sources and texture matrices for two fixed-function stages. Each
// matrix is built in column form and converted to the device's row-vector form at the end.
void SetMaterialStages(sMtrlStagePart* p) {
  for (sInt s = 0; s < 2; s++) {
    sTexture::Bind(s, p->Layers.Tex[s]);
    sU32 sampler = p->Sampler[s];
    sMatrix m;
    m.Identity();
    sU32 ttf = D3DTTFF_DISABLE, tci = 0;
    sU32 source = (sampler >> 8) & 15;
    if (source < 4) {
      tci = source;
    } else if (source == 8 || source == 9) {
      tci = source == 8 ? D3DTSS_TCI_CAMERASPACENORMAL : D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR;
      ttf = D3DTTFF_COUNT2;
      // Normals and reflection vectors range from -1 to 1, textures from 0 to 1: -1 * 0.5 + 0.5 =
      // 0 and 1 * 0.5 + 0.5 = 1.
      m = kHalfColumns;
    } else if (source >= 10 && source <= 12) {
      tci = D3DTSS_TCI_CAMERASPACEPOSITION;
      ttf = D3DTTFF_COUNT2;
    }
    // Turns the transform on for plain texture coordinates too; without the flag the device would
    // ignore the matrix.
    if (sampler & 0x3000) {
      ApplyMatrixBits(m, sampler, p->MatrixScale[s]);
      ttf = D3DTTFF_COUNT2;
    }
    sMatrix out;
    // The device generates camera-space positions. With no matrix bits m is the identity, so
    // inverting the view leads back to world space.
    if (source == 11) {
      sMatrix t;
      t.Mul(m, sMtrlFrame.View);
      out.InvertRigid(t);
    } else if (source == 10) {
      sMatrix t, u, w;
      t.Mul(m, sMtrlFrame.View);
      w.InvertRigid(sMtrlFrame.World);
      u.Mul(t, w);
      out.InvertRigid(u);
    } else {
      // Moves the offsets from the fourth column to the fourth row, where the device expects them.
      out.Transpose(m);
    }
    SetCachedState(256 + 32 * s + D3DTSS_TEXTURETRANSFORMFLAGS, ttf);
    SetCachedState(256 + 32 * s + D3DTSS_TEXCOORDINDEX, tci);
    if (ttf != D3DTTFF_DISABLE) {
      // The stage is about to hold a different matrix, so the claim that it holds the standard
      // half matrix must be dropped.
      sMtrl.HalfMarker[s] = 0;
      SetTransformMatrix(s, out);
    }
  }
  // This path uses two stages; textures of an earlier material on the others are unbound.
  sTexture::Bind(2, nullptr);
  sTexture::Bind(3, nullptr);
}

// ---- shader path ----

void SetMaterialShader(sMtrlShaderPart* p) {
  // Vertex constants are appended in sequence and uploaded from c16 on, so the order of the put
  // calls is a contract with the vertex program. The fullest case is 9 for lighting, 2 for kind 3
  // and 4 for each of four matrices, 27 in total.
  sF32 c[64][4];
  sInt n = 0;
  auto put = [&](sF32 a, sF32 b, sF32 cc, sF32 d) {
    sVERIFY(n < 64);
    c[n][0] = a, c[n][1] = b, c[n][2] = cc, c[n][3] = d;
    n++;
  };
  auto putColor = [&](sU32 argb) {
    const sF32 k = 1.0f / 255.0f;
    put(sF32((argb >> 16) & 0xFF) * k, sF32((argb >> 8) & 0xFF) * k, sF32(argb & 0xFF) * k, sF32(argb >> 24) * k);
  };
  auto putMatrixT = [&](const sMatrix& m) {
    // One constant per matrix column, so a dp4 with a row vector yields one output component.
    for (sInt col = 0; col < 4; col++) put(m.m[0][col], m.m[1][col], m.m[2][col], m.m[3][col]);
  };
  const sMaterialFrame& fr = sMtrlFrame;
  sBool lit = sShaderLit(p->ModeWord);
  if (lit) {
    putColor(fr.Ambient);
    sMatrix inv;
    // Light directions are turned around to point towards the light and rotated by the inverse
    // world rotation, which brings them into the space of the untransformed normals.
    inv.InverseRotation(fr.World);
    for (sInt k = 0; k < 4; k++) {
      // An unlit slot is still filled, otherwise the constants after it would move to other
      // registers.
      if (!fr.LightColor[k]) {
        put(0, 0, 0, 0);
        continue;
      }
      sVec4 d = {-fr.LightDir[k].x, -fr.LightDir[k].y, -fr.LightDir[k].z, 0.0f}, o;
      inv.RotateVec(o, d);
      sVec4 nd;
      nd.SetDirection(o);
      put(nd.x, nd.y, nd.z, nd.w);
    }
    const sF32 k255 = 1.0f / 255.0f;
    // Stored by channel, not by light: c21 holds the red of the four lights, c22 green, c23 blue
    // and c24 alpha. A pure red light 1 thus puts 1 into c21.y, and one dot product with four
    // light intensities sums a channel.
    for (sInt ch = 0; ch < 4; ch++) {
      static const sInt kShift[4] = {16, 8, 0, 24};
      sF32 v[4];
      for (sInt k = 0; k < 4; k++) v[k] = sF32((fr.LightColor[k] >> kShift[ch]) & 0xFF) * k255;
      put(v[0], v[1], v[2], v[3]);
    }
  }
  // The vertex program reads these two after the lighting constants.
  if (p->Kind == 3) {
    put(fr.Direction.x, fr.Direction.y, fr.Direction.z, fr.Direction.w);
    put(fr.Point.x, fr.Point.y, fr.Point.z, fr.Point.w);
  }
  for (sInt s = 0; s < 4; s++) {
    if (p->OverrideMask & (1u << s)) {
      SetCachedTexture(s, sDX.NormCube);
      continue;
    }
    sTexture::Bind(s, p->Layers.Tex[s]);
    sU32 sampler = p->Sampler[s];
    // Stages without a matrix take up no constants, so the matrices are packed. If a lit part of a
    // kind other than 3 has a matrix on stage 1 alone, it starts at c25.
    if (!p->Layers.Tex[s] || !sSamplerWantsMatrix(sampler)) continue;
    sU32 source = (sampler >> 8) & 15;
    sMatrix m;
    // Matrices here are in row-vector form, hence world before view in the products; putMatrixT
    // does the transposing.
    if (source == 8 || source == 9) m = kHalfRows;
    else if (source == 11) m = fr.World;
    else if (source == 12) m.Mul(fr.World, fr.View);
    else if (source == 13) m.Mul(fr.World, fr.ViewProj);
    else m.Identity();
    ApplyMatrixBits(m, sampler, p->MatrixScale[s]);
    putMatrixT(m);
  }
  // These kinds take the point in object space, after the matrices, while kind 3 takes it
  // unchanged and before them.
  if (p->Kind == 1 || p->Kind == 2) {
    sMatrix inv;
    inv.InvertRigid(fr.World);
    sVec4 o;
    inv.TransformPoint(o, fr.Point);
    put(o.x, o.y, o.z, 1.0f);
  }
  IDirect3DDevice9* dev = sDX.Device;
  if (!dev) return;
  if (n) dev->SetVertexShaderConstantF(16, &c[0][0], UINT(n));
  sF32 pc[4][4];
  // Pixel constants c0 to c3 are what '0' to '3' read in a shader string: the ambient colour and
  // the first three light colours. The fourth light is not passed to the pixel shader.
  sU32 colours[4] = {fr.Ambient, fr.LightColor[0], fr.LightColor[1], fr.LightColor[2]};
  for (sInt i = 0; i < 4; i++) {
    const sF32 k = 1.0f / 255.0f;
    pc[i][0] = sF32((colours[i] >> 16) & 0xFF) * k;
    pc[i][1] = sF32((colours[i] >> 8) & 0xFF) * k;
    pc[i][2] = sF32(colours[i] & 0xFF) * k;
    pc[i][3] = sF32(colours[i] >> 24) * k;
  }
  dev->SetPixelShaderConstantF(0, &pc[0][0], 4);
}
