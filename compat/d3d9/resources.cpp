/*
 * Holds the system-memory side of the D3D9 resources and the device's default state. The format
 * helpers turn a format and size into pitch and rows, which fix how much memory a surface needs
 * and where a locked rectangle starts. Textures own one surface per face and level and forward
 * their calls to it, while vertex and index buffers keep plain bytes. Locks follow one pattern:
 * validate, ask the owner if there is one, then record the lock, and unlocking asks the owner
 * again before the lock is cleared. A surface inside a texture shares the texture's reference
 * count.
 */
#include "compat/d3d9/resources.hpp"

#include <cstring>

#include "compat/win32/fpu.hpp"

namespace lark_d3d9 {

bool IsBlockFormat(D3DFORMAT f) { return f == D3DFMT_DXT1 || f == D3DFMT_DXT3 || f == D3DFMT_DXT5; }

bool IsDepthFormat(D3DFORMAT f) {
  return f == D3DFMT_D16 || f == D3DFMT_D24S8 || f == D3DFMT_D24X8 || f == D3DFMT_D32;
}

// Depth formats answer false here; IsDepthFormat covers them.
bool IsKnownColorFormat(D3DFORMAT f) {
  switch (f) {
    case D3DFMT_A8R8G8B8: case D3DFMT_X8R8G8B8: case D3DFMT_R5G6B5: case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5: case D3DFMT_A4R4G4B4: case D3DFMT_DXT1: case D3DFMT_DXT3: case D3DFMT_DXT5:
    case D3DFMT_YV12: case D3DFMT_UYVY: case D3DFMT_YUY2:
      return true;
    default:
      return false;
  }
}

// For block formats this is the average: a DXT1 block has 8 bytes for 16 pixels, so 4 bits. YV12
// counts only its luma plane, and FormatRows adds the chroma as extra rows. Formats not listed
// give 0, and so a pitch of 0.
UINT BitsPerPixel(D3DFORMAT f) {
  switch (f) {
    case D3DFMT_A8R8G8B8: case D3DFMT_X8R8G8B8: case D3DFMT_D32: case D3DFMT_D24S8: case D3DFMT_D24X8:
      return 32;
    case D3DFMT_R5G6B5: case D3DFMT_X1R5G5B5: case D3DFMT_A1R5G5B5: case D3DFMT_A4R4G4B4: case D3DFMT_D16:
    case D3DFMT_UYVY: case D3DFMT_YUY2: case D3DFMT_INDEX16:
      return 16;
    case D3DFMT_YV12: case D3DFMT_DXT3: case D3DFMT_DXT5:
      return 8;
    case D3DFMT_DXT1:
      return 4;
    default:
      return 0;
  }
}

// Bytes per row, or per row of 4x4 blocks. A DXT1 width of 10 rounds up to 3 blocks and gives 24
// bytes. Other rows round up to whole bytes only, so 3 pixels of R5G6B5 take 6 bytes with no
// padding to a multiple of four.
UINT FormatPitch(D3DFORMAT f, UINT width) {
  if (IsBlockFormat(f)) return ((width + 3) / 4) * (f == D3DFMT_DXT1 ? 8 : 16);
  return (width * BitsPerPixel(f) + 7) / 8;
}

// Rows of pitch bytes, not pixel rows: a DXT height of 10 gives 3, and an 8x4 YV12 image gives 6
// rows of 8 bytes, 48 in all.
UINT FormatRows(D3DFORMAT f, UINT height) {
  if (IsBlockFormat(f)) return (height + 3) / 4;
  if (f == D3DFMT_YV12) return height + height / 2;  // the two chroma planes follow at half pitch
  return height;
}

// The shorter side of a mip chain stays at 1 once it runs out: for 16x4, level 3 is 2x1. The level
// must be below 32, as a larger shift is undefined.
UINT LevelSize(UINT size, UINT level) {
  UINT s = size >> level;
  return s ? s : 1;
}

// Counts level 0 and goes on until both sides shift to zero, so the longer side decides: 16x4 has
// 5 levels.
UINT FullMipCount(UINT width, UINT height) {
  UINT n = 1;
  while ((width >> n) || (height >> n)) n++;
  return n;
}

D3DMATRIX IdentityMatrix() {
  D3DMATRIX m{};
  m._11 = m._22 = m._33 = m._44 = 1.0f;
  return m;
}

// Direct3D 9 switches the thread to single precision and round-to-nearest unless the application
// asks to preserve its mode. The mask confines the change to those two fields, so exception
// settings stay as they were.
void SetDeviceFpuMode(DWORD behaviour) {
  const DWORD fpuPreserve = 0x2;  // D3DCREATE_FPU_PRESERVE
  if (!(behaviour & fpuPreserve)) _controlfp(_RC_NEAR | _PC_24, _MCW_RC | _MCW_PC);
}

// ---- surfaces ----

SurfaceImpl::SurfaceImpl(const D3DSURFACE_DESC& desc, IUnknown* container, SurfaceOwner* owner)
    : desc_(desc), container_(container), owner_(owner) {
  // Only the layout is fixed here; the memory itself waits for the first call of Bits.
  pitch_ = FormatPitch(desc.Format, desc.Width);
  rows_ = FormatRows(desc.Format, desc.Height);
}

SurfaceImpl::~SurfaceImpl() = default;

// A reference to a contained surface counts on its container, so holding one mip level keeps the
// whole texture alive.
ULONG SurfaceImpl::AddRef() {
  if (container_) return container_->AddRef();
  return ++refs_;
}

// Only a standalone surface deletes itself. The count is kept in a local because members are gone
// after the delete.
ULONG SurfaceImpl::Release() {
  if (container_) return container_->Release();
  ULONG n = --refs_;
  if (n == 0) delete this;
  return n;
}

HRESULT SurfaceImpl::GetDesc(D3DSURFACE_DESC* desc) {
  if (!desc) return D3DERR_INVALIDCALL;
  *desc = desc_;
  return D3D_OK;
}

// Allocates on first use, filled with zeros, so a surface that never needs its bytes costs no
// pixel memory. The product is widened before multiplying.
BYTE* SurfaceImpl::Bits() {
  if (bits_.empty()) bits_.assign(size_t(pitch_) * rows_, 0);
  return bits_.data();
}

// Fails on a null result pointer, a surface that is already locked, or a depth format. One lock at
// a time is allowed per surface, even for separate rectangles.
HRESULT SurfaceImpl::LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
  if (!locked || locked_ || IsDepthFormat(desc_.Format)) return D3DERR_INVALIDCALL;
  RECT r{0, 0, LONG(desc_.Width), LONG(desc_.Height)};
  if (rect) {
    if (rect->left < 0 || rect->top < 0 || rect->right > LONG(desc_.Width) || rect->bottom > LONG(desc_.Height) ||
        rect->left >= rect->right || rect->top >= rect->bottom)
      return D3DERR_INVALIDCALL;
    // The OR tests both edges at once: left 8 and top 6 give 14, whose low two bits are not zero,
    // so the lock is refused. Right and bottom are not tested, which lets mip levels smaller than
    // a block be locked.
    if (IsBlockFormat(desc_.Format) && ((rect->left | rect->top) & 3)) return D3DERR_INVALIDCALL;
    r = *rect;
  }
  // Asked before any lock state is set, so a refusal leaves the surface unlocked.
  if (owner_)
    if (HRESULT hr = owner_->SurfaceLocking(this, r, flags); FAILED(hr)) return hr;
  BYTE* bits = Bits();
  locked_ = true;
  lockRect_ = r;
  lockFlags_ = flags;
  // Called once the memory exists and the lock is recorded, but before the caller receives the
  // pointer.
  if (owner_) owner_->SurfaceLocked(this, r, flags);
  // Offset of the rectangle's first byte. In a 64 wide DXT1 surface with pitch 128, left 8 and top
  // 4 are block column 2 and block row 1, so the pointer moves by 128 + 16 = 144 bytes.
  UINT x = IsBlockFormat(desc_.Format) ? UINT(r.left) / 4 * (desc_.Format == D3DFMT_DXT1 ? 8 : 16)
                                        : UINT(r.left) * BitsPerPixel(desc_.Format) / 8;
  UINT y = IsBlockFormat(desc_.Format) ? UINT(r.top) / 4 : UINT(r.top);
  // The pitch is that of the whole surface, even when only a part is locked.
  locked->Pitch = INT(pitch_);
  locked->pBits = bits + size_t(y) * pitch_ + x;
  return D3D_OK;
}

// If the owner refuses, the surface stays locked and the call can be repeated. SurfaceUnlocked
// runs after read-only locks too and receives the original flags to tell them apart.
HRESULT SurfaceImpl::UnlockRect() {
  if (!locked_) return D3DERR_INVALIDCALL;
  if (owner_)
    if (HRESULT hr = owner_->SurfaceUnlocking(this); FAILED(hr)) return hr;
  locked_ = false;
  if (owner_) owner_->SurfaceUnlocked(this, lockRect_, lockFlags_);
  return D3D_OK;
}

// ---- textures ----

TextureLevels::TextureLevels(IUnknown* self, UINT width, UINT height, UINT faces, UINT levels, DWORD usage,
                             D3DFORMAT format, D3DPOOL pool, SurfaceOwner* owner)
    : faces_(faces), usage_(usage), format_(format), pool_(pool) {
  UINT full = FullMipCount(width, height);
  // Zero asks for the full chain and a larger count is cut to it: for 16x4, both 0 and 9 give 5
  // levels.
  levels_ = (levels == 0 || levels > full) ? full : levels;
  for (UINT f = 0; f < faces_; f++)
    for (UINT l = 0; l < levels_; l++) {
      D3DSURFACE_DESC d{format, D3DRTYPE_SURFACE, usage, pool, D3DMULTISAMPLE_NONE, 0, LevelSize(width, l),
                        LevelSize(height, l)};
      // Passing self as the container sends the surface's reference counting to the texture. The
      // order of creation, all levels of one face before the next face, is what Level relies on.
      auto* s = new SurfaceImpl(d, self, owner);
      s->face = f;
      s->level = l;
      surfaces_.push_back(s);
    }
}

// Deletes directly, because Release would forward to the texture that is being destroyed.
TextureLevels::~TextureLevels() {
  for (SurfaceImpl* s : surfaces_) delete s;
}

// With 5 levels per face, face 2 level 1 is entry 11. Out-of-range values give null, which the
// texture methods turn into D3DERR_INVALIDCALL.
SurfaceImpl* TextureLevels::Level(UINT face, UINT level) const {
  if (face >= faces_ || level >= levels_) return nullptr;
  return surfaces_[face * levels_ + level];
}

// Every surface calls its owner by itself, so all levels have to change together.
void TextureLevels::SetOwner(SurfaceOwner* owner) {
  for (SurfaceImpl* s : surfaces_) s->SetOwner(owner);
}

TextureImpl::TextureImpl(UINT width, UINT height, UINT levelCount, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                         SurfaceOwner* owner)
    : levels(this, width, height, 1, levelCount, usage, format, pool, owner) {}

HRESULT TextureImpl::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) {
  SurfaceImpl* s = levels.Level(0, level);
  return s ? s->GetDesc(desc) : D3DERR_INVALIDCALL;
}

// The reference taken here lands on the texture, and the caller gives it back by releasing the
// surface. On failure the output pointer is not written.
HRESULT TextureImpl::GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) {
  SurfaceImpl* s = levels.Level(0, level);
  if (!s || !surface) return D3DERR_INVALIDCALL;
  s->AddRef();
  *surface = s;
  return D3D_OK;
}

HRESULT TextureImpl::LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
  SurfaceImpl* s = levels.Level(0, level);
  return s ? s->LockRect(locked, rect, flags) : D3DERR_INVALIDCALL;
}

HRESULT TextureImpl::UnlockRect(UINT level) {
  SurfaceImpl* s = levels.Level(0, level);
  return s ? s->UnlockRect() : D3DERR_INVALIDCALL;
}

CubeTextureImpl::CubeTextureImpl(UINT edge, UINT levelCount, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                 SurfaceOwner* owner)
    : levels(this, edge, edge, 6, levelCount, usage, format, pool, owner) {}

HRESULT CubeTextureImpl::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) {
  SurfaceImpl* s = levels.Level(0, level);
  return s ? s->GetDesc(desc) : D3DERR_INVALIDCALL;
}

// The face value serves directly as the index, 0 to 5 in the order of the D3D9 enumeration.
HRESULT CubeTextureImpl::GetCubeMapSurface(D3DCUBEMAP_FACES face, UINT level, IDirect3DSurface9** surface) {
  SurfaceImpl* s = levels.Level(face, level);
  if (!s || !surface) return D3DERR_INVALIDCALL;
  s->AddRef();
  *surface = s;
  return D3D_OK;
}

HRESULT CubeTextureImpl::LockRect(D3DCUBEMAP_FACES face, UINT level, D3DLOCKED_RECT* locked, const RECT* rect,
                                  DWORD flags) {
  SurfaceImpl* s = levels.Level(face, level);
  return s ? s->LockRect(locked, rect, flags) : D3DERR_INVALIDCALL;
}

HRESULT CubeTextureImpl::UnlockRect(D3DCUBEMAP_FACES face, UINT level) {
  SurfaceImpl* s = levels.Level(face, level);
  return s ? s->UnlockRect() : D3DERR_INVALIDCALL;
}

// ---- buffers ----

HRESULT BufferBytes::Lock(void* self, UINT offset, UINT size, void** data, DWORD flags) {
  if (!data || locked_) return D3DERR_INVALIDCALL;
  // Offset and size both zero mean the whole buffer. Size zero with an offset means the rest:
  // offset 40 in 100 bytes gives 60. An offset of 120 gives size 0 and then fails the range check.
  if (offset == 0 && size == 0) size = UINT(bytes.size());
  if (size == 0) size = UINT(bytes.size()) - (offset < bytes.size() ? offset : UINT(bytes.size()));
  if (size_t(offset) + size > bytes.size()) return D3DERR_INVALIDCALL;
  // self is the COM object around these bytes, passed through so that the owner can tell which
  // buffer is meant.
  if (owner_)
    if (HRESULT hr = owner_->BufferLocking(self, offset, size, flags); FAILED(hr)) return hr;
  locked_ = true;
  lockOffset_ = offset;
  lockSize_ = size;
  lockFlags_ = flags;
  *data = bytes.data() + offset;
  return D3D_OK;
}

HRESULT BufferBytes::Unlock(void* self) {
  if (!locked_) return D3DERR_INVALIDCALL;
  // A refusal returns with the buffer still locked, as for surfaces.
  if (owner_)
    if (HRESULT hr = owner_->BufferUnlocking(self); FAILED(hr)) return hr;
  locked_ = false;
  // A read-only lock changed nothing, so the owner is not told of a new range.
  if (owner_ && !(lockFlags_ & D3DLOCK_READONLY)) owner_->BufferUnlocked(self, lockOffset_, lockSize_, lockFlags_);
  return D3D_OK;
}

VertexBufferImpl::VertexBufferImpl(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, BufferOwner* owner)
    : desc{D3DFMT_UNKNOWN, D3DRTYPE_VERTEXBUFFER, usage, pool, length, fvf}, store(length, owner) {}

HRESULT VertexBufferImpl::GetDesc(D3DVERTEXBUFFER_DESC* d) {
  if (!d) return D3DERR_INVALIDCALL;
  *d = desc;
  return D3D_OK;
}

IndexBufferImpl::IndexBufferImpl(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool, BufferOwner* owner)
    : desc{format, D3DRTYPE_INDEXBUFFER, usage, pool, length}, store(length, owner) {}

HRESULT IndexBufferImpl::GetDesc(D3DINDEXBUFFER_DESC* d) {
  if (!d) return D3DERR_INVALIDCALL;
  *d = desc;
  return D3D_OK;
}

// Copies up to and including the end token 0x0000FFFF. If none appears within limit tokens the
// result is false and out holds the tokens read so far; null input leaves it empty.
bool CopyShaderTokens(const DWORD* tokens, std::vector<DWORD>& out, size_t limit) {
  out.clear();
  if (!tokens) return false;
  for (size_t i = 0; i < limit; i++) {
    out.push_back(tokens[i]);
    if (tokens[i] == 0x0000FFFF) return true;
  }
  return false;
}

// ---- default state ----

void DeviceState::Reset(UINT width, UINT height) {
  // States not set below keep the value 0.
  std::memset(render, 0, sizeof render);
  render[D3DRS_ZENABLE] = D3DZB_TRUE;
  render[8] = 3;  // FILLMODE solid
  render[9] = 2;  // SHADEMODE gouraud
  render[D3DRS_ZWRITEENABLE] = TRUE;
  render[D3DRS_SRCBLEND] = D3DBLEND_ONE;
  render[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
  render[D3DRS_CULLMODE] = D3DCULL_CCW;
  render[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
  render[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
  float one = 1.0f;
  // Float states travel as the bit pattern in a DWORD, so 1.0 is stored as 0x3F800000. A plain
  // assignment would store the integer 1.
  std::memcpy(&render[D3DRS_FOGEND], &one, 4);
  std::memcpy(&render[38], &one, 4);  // FOGDENSITY
  render[60] = 0xFFFFFFFF;            // TEXTUREFACTOR
  render[D3DRS_LIGHTING] = TRUE;
  render[141] = TRUE;  // COLORVERTEX
  render[142] = TRUE;  // LOCALVIEWER
  render[D3DRS_DIFFUSEMATERIALSOURCE] = D3DMCS_COLOR1;
  render[D3DRS_SPECULARMATERIALSOURCE] = D3DMCS_COLOR2;
  render[D3DRS_AMBIENTMATERIALSOURCE] = D3DMCS_MATERIAL;
  render[D3DRS_EMISSIVEMATERIALSOURCE] = D3DMCS_MATERIAL;
  render[D3DRS_COLORWRITEENABLE] = 0xF;
  render[D3DRS_BLENDOP] = D3DBLENDOP_ADD;
  render[D3DRS_BLENDFACTOR] = 0xFFFFFFFF;
  render[D3DRS_SRCBLENDALPHA] = D3DBLEND_ONE;
  render[D3DRS_DESTBLENDALPHA] = D3DBLEND_ZERO;
  render[D3DRS_BLENDOPALPHA] = D3DBLENDOP_ADD;
  // States the layer does not emulate, as GetRenderState reports them.
  render[16] = TRUE;   // LASTPIXEL
  render[136] = TRUE;  // CLIPPING
  for (DWORD op : {53, 54, 55, 186, 187, 188}) render[op] = 1;  // STENCILFAIL, ZFAIL, PASS (and CCW_): KEEP
  render[56] = render[189] = D3DCMP_ALWAYS;                     // STENCILFUNC, CCW_STENCILFUNC
  render[58] = render[59] = 0xFFFFFFFF;                         // STENCILMASK, STENCILWRITEMASK
  render[161] = TRUE;                                           // MULTISAMPLEANTIALIAS
  render[162] = 0xFFFFFFFF;                                     // MULTISAMPLEMASK
  render[172] = 3;                                              // POSITIONDEGREE cubic
  render[173] = 1;                                              // NORMALDEGREE linear
  render[190] = render[191] = render[192] = 0xF;                // COLORWRITEENABLE1-3
  // POINTSIZE, POINTSIZE_MIN, POINTSCALE_A, MIN/MAXTESSELLATIONLEVEL, ADAPTIVETESS_Z 1.0; POINTSIZE_MAX 64.0
  for (DWORD f : {154, 155, 158, 178, 179, 182}) std::memcpy(&render[f], &one, 4);
  const float pointMax = 64.0f;
  std::memcpy(&render[166], &pointMax, 4);

  std::memset(stage, 0, sizeof stage);
  for (DWORD s = 0; s < 8; s++) {
    // Only stage 0 is active: it multiplies the texture with the current colour, which is the
    // diffuse colour at the first stage, and takes alpha from the texture.
    stage[s][D3DTSS_COLOROP] = s == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
    stage[s][D3DTSS_ALPHAOP] = s == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
    stage[s][D3DTSS_COLORARG1] = D3DTA_TEXTURE;
    stage[s][D3DTSS_COLORARG2] = D3DTA_CURRENT;
    stage[s][D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
    stage[s][D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
    stage[s][D3DTSS_COLORARG0] = D3DTA_CURRENT;
    stage[s][D3DTSS_ALPHAARG0] = D3DTA_CURRENT;
    stage[s][28] = D3DTA_CURRENT;  // RESULTARG
    // By default each stage reads the coordinate set of its own number.
    stage[s][D3DTSS_TEXCOORDINDEX] = s;
  }
  std::memset(sampler, 0, sizeof sampler);
  for (auto& s : sampler) {
    s[D3DSAMP_ADDRESSU] = s[D3DSAMP_ADDRESSV] = s[D3DSAMP_ADDRESSW] = D3DTADDRESS_WRAP;
    s[D3DSAMP_MAGFILTER] = s[D3DSAMP_MINFILTER] = D3DTEXF_POINT;
    s[D3DSAMP_MIPFILTER] = D3DTEXF_NONE;
    s[D3DSAMP_MAXANISOTROPY] = 1;
  }
  world = view = projection = IdentityMatrix();
  for (auto& t : texture) t = IdentityMatrix();
  material = D3DMATERIAL9{};
  // Each light starts as a white directional light along +z, but is disabled in the loop that
  // follows.
  for (auto& l : lights) {
    l = D3DLIGHT9{};
    l.Type = D3DLIGHT_DIRECTIONAL;
    l.Diffuse = {1.0f, 1.0f, 1.0f, 0.0f};
    l.Direction = {0.0f, 0.0f, 1.0f};
  }
  for (auto& e : lightEnabled) e = FALSE;
  // Covers the whole given size with the full depth range 0 to 1.
  viewport = D3DVIEWPORT9{0, 0, width, height, 0.0f, 1.0f};
  fvf = 0;
}

}  // namespace lark_d3d9
