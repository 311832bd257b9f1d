// Memory-backed surfaces, textures, buffers and shaders shared by the fake and the OpenGL device.
// Each keeps its pixels or bytes in system memory; an owner is told about locks so that a real device can
// read back before and upload after.
#pragma once

#include <atomic>
#include <vector>

#include "compat/d3d9/d3d9.hpp"

// Declares every IDirect3DDevice9 method as an override, for the classes that implement the device.
#define LARK_D3D9_DEVICE_METHODS \
  HRESULT TestCooperativeLevel() override; \
  HRESULT Reset(D3DPRESENT_PARAMETERS* params) override; \
  HRESULT Present(const RECT* source, const RECT* dest, HWND window, const void* dirty) override; \
  HRESULT GetDeviceCaps(D3DCAPS9* caps) override; \
  HRESULT GetBackBuffer(UINT swapChain, UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** out) override; \
  HRESULT GetRenderTarget(DWORD index, IDirect3DSurface9** out) override; \
  HRESULT SetRenderTarget(DWORD index, IDirect3DSurface9* surface) override; \
  HRESULT GetDepthStencilSurface(IDirect3DSurface9** out) override; \
  HRESULT SetDepthStencilSurface(IDirect3DSurface9* surface) override; \
  HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool, \
                        IDirect3DTexture9** out, HANDLE* shared) override; \
  HRESULT CreateCubeTexture(UINT edge, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool, \
                            IDirect3DCubeTexture9** out, HANDLE* shared) override; \
  HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, IDirect3DVertexBuffer9** out, \
                             HANDLE* shared) override; \
  HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool, IDirect3DIndexBuffer9** out, \
                            HANDLE* shared) override; \
  HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE ms, DWORD quality, \
                                    BOOL discard, IDirect3DSurface9** out, HANDLE* shared) override; \
  HRESULT CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool, \
                                      IDirect3DSurface9** out, HANDLE* shared) override; \
  HRESULT StretchRect(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* dest, \
                      const RECT* destRect, D3DTEXTUREFILTERTYPE filter) override; \
  HRESULT ColorFill(IDirect3DSurface9* surface, const RECT* rect, D3DCOLOR color) override; \
  HRESULT GetFrontBufferData(UINT swapChain, IDirect3DSurface9* dest) override; \
  HRESULT BeginScene() override; \
  HRESULT EndScene() override; \
  HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) override; \
  HRESULT SetViewport(const D3DVIEWPORT9* viewport) override; \
  HRESULT GetViewport(D3DVIEWPORT9* viewport) override; \
  HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override; \
  HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override; \
  HRESULT SetMaterial(const D3DMATERIAL9* material) override; \
  HRESULT GetMaterial(D3DMATERIAL9* material) override; \
  HRESULT SetLight(DWORD index, const D3DLIGHT9* light) override; \
  HRESULT LightEnable(DWORD index, BOOL enable) override; \
  HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override; \
  HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override; \
  HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) override; \
  HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE state, DWORD value) override; \
  HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE state, DWORD* value) override; \
  HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE state, DWORD value) override; \
  HRESULT GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE state, DWORD* value) override; \
  HRESULT SetFVF(DWORD fvf) override; \
  HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) override; \
  HRESULT SetIndices(IDirect3DIndexBuffer9* buffer) override; \
  HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) override; \
  HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertex, UINT minIndex, UINT numVertices, \
                               UINT startIndex, UINT primitiveCount) override; \
  HRESULT CreateVertexShader(const DWORD* tokens, IDirect3DVertexShader9** out) override; \
  HRESULT CreatePixelShader(const DWORD* tokens, IDirect3DPixelShader9** out) override; \
  HRESULT SetVertexShader(IDirect3DVertexShader9* shader) override; \
  HRESULT SetPixelShader(IDirect3DPixelShader9* shader) override; \
  HRESULT SetVertexShaderConstantF(UINT start, const float* data, UINT count) override; \
  HRESULT SetPixelShaderConstantF(UINT start, const float* data, UINT count) override;

namespace lark_d3d9 {

// ---- formats ----
bool IsBlockFormat(D3DFORMAT format);  // DXT1/3/5: 4 x 4 blocks
bool IsDepthFormat(D3DFORMAT format);
bool IsKnownColorFormat(D3DFORMAT format);
UINT BitsPerPixel(D3DFORMAT format);               // 4 for DXT1, 8 for DXT3/5
UINT FormatPitch(D3DFORMAT format, UINT width);    // bytes per row, or per row of blocks
UINT FormatRows(D3DFORMAT format, UINT height);    // rows, or rows of blocks
UINT LevelSize(UINT size, UINT level);             // max(1, size >> level)
UINT FullMipCount(UINT width, UINT height);

// Reference count that deletes at zero.
template <class Base>
class RefCounted : public Base {
 public:
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }
  ULONG Refs() const { return refs_; }

 protected:
  std::atomic<ULONG> refs_{1};
};

class SurfaceImpl;

// Told about locks of the surfaces it owns (the real device reads back and uploads here; the fake records
// and may refuse them).
class SurfaceOwner {
 public:
  virtual HRESULT SurfaceLocking(SurfaceImpl*, const RECT&, DWORD) { return D3D_OK; }
  virtual HRESULT SurfaceUnlocking(SurfaceImpl*) { return D3D_OK; }
  virtual void SurfaceLocked(SurfaceImpl* surface, const RECT& rect, DWORD flags) = 0;
  virtual void SurfaceUnlocked(SurfaceImpl* surface, const RECT& rect, DWORD flags) = 0;

 protected:
  ~SurfaceOwner() = default;
};

class SurfaceImpl : public IDirect3DSurface9 {
 public:
  // container: the texture whose reference count this surface shares (none for a standalone surface).
  SurfaceImpl(const D3DSURFACE_DESC& desc, IUnknown* container, SurfaceOwner* owner);
  ~SurfaceImpl() override;

  ULONG AddRef() override;
  ULONG Release() override;
  D3DRESOURCETYPE GetType() override { return D3DRTYPE_SURFACE; }
  HRESULT GetDesc(D3DSURFACE_DESC* desc) override;
  HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
  HRESULT UnlockRect() override;

  const D3DSURFACE_DESC& Desc() const { return desc_; }
  UINT Pitch() const { return pitch_; }
  UINT Rows() const { return rows_; }
  BYTE* Bits();  // allocates the system copy on first use
  bool HasBits() const { return !bits_.empty(); }
  bool Locked() const { return locked_; }
  void SetOwner(SurfaceOwner* owner) { owner_ = owner; }
  ULONG Refs() const { return refs_; }

  // Where a real device keeps its own object for this surface.
  void* user = nullptr;
  UINT face = 0, level = 0;  // place within the container

 private:
  D3DSURFACE_DESC desc_;
  IUnknown* container_;
  SurfaceOwner* owner_;
  UINT pitch_, rows_;
  std::vector<BYTE> bits_;
  bool locked_ = false;
  RECT lockRect_{};
  DWORD lockFlags_ = 0;
  std::atomic<ULONG> refs_{1};
};

// Levels (and faces) of a 2D or cube texture.
class TextureLevels {
 public:
  TextureLevels(IUnknown* self, UINT width, UINT height, UINT faces, UINT levels, DWORD usage, D3DFORMAT format,
                D3DPOOL pool, SurfaceOwner* owner);
  ~TextureLevels();
  SurfaceImpl* Level(UINT face, UINT level) const;
  UINT Count() const { return levels_; }
  UINT Faces() const { return faces_; }
  D3DFORMAT Format() const { return format_; }
  DWORD Usage() const { return usage_; }
  D3DPOOL Pool() const { return pool_; }
  void SetOwner(SurfaceOwner* owner);

 private:
  UINT faces_, levels_;
  DWORD usage_;
  D3DFORMAT format_;
  D3DPOOL pool_;
  std::vector<SurfaceImpl*> surfaces_;
};

class TextureImpl : public RefCounted<IDirect3DTexture9> {
 public:
  TextureImpl(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
              SurfaceOwner* owner);
  D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }
  DWORD GetLevelCount() override { return levels.Count(); }
  HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
  HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) override;
  HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
  HRESULT UnlockRect(UINT level) override;

  TextureLevels levels;
  void* user = nullptr;
};

class CubeTextureImpl : public RefCounted<IDirect3DCubeTexture9> {
 public:
  CubeTextureImpl(UINT edge, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool, SurfaceOwner* owner);
  D3DRESOURCETYPE GetType() override { return D3DRTYPE_CUBETEXTURE; }
  DWORD GetLevelCount() override { return levels.Count(); }
  HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
  HRESULT GetCubeMapSurface(D3DCUBEMAP_FACES face, UINT level, IDirect3DSurface9** surface) override;
  HRESULT LockRect(D3DCUBEMAP_FACES face, UINT level, D3DLOCKED_RECT* locked, const RECT* rect,
                   DWORD flags) override;
  HRESULT UnlockRect(D3DCUBEMAP_FACES face, UINT level) override;

  TextureLevels levels;
  void* user = nullptr;
};

// Told about buffer locks (the real device uploads the written range at unlock; the fake records and may
// refuse them).
class BufferOwner {
 public:
  virtual HRESULT BufferLocking(void*, UINT, UINT, DWORD) { return D3D_OK; }
  virtual HRESULT BufferUnlocking(void*) { return D3D_OK; }
  virtual void BufferUnlocked(void* buffer, UINT offset, UINT size, DWORD flags) = 0;

 protected:
  ~BufferOwner() = default;
};

// Common byte store of vertex and index buffers.
class BufferBytes {
 public:
  BufferBytes(UINT length, BufferOwner* owner) : bytes(length), owner_(owner) {}
  HRESULT Lock(void* self, UINT offset, UINT size, void** data, DWORD flags);
  HRESULT Unlock(void* self);
  bool Locked() const { return locked_; }
  void SetOwner(BufferOwner* owner) { owner_ = owner; }

  std::vector<BYTE> bytes;

 private:
  BufferOwner* owner_;
  bool locked_ = false;
  UINT lockOffset_ = 0, lockSize_ = 0;
  DWORD lockFlags_ = 0;
};

class VertexBufferImpl : public RefCounted<IDirect3DVertexBuffer9> {
 public:
  VertexBufferImpl(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, BufferOwner* owner);
  D3DRESOURCETYPE GetType() override { return D3DRTYPE_VERTEXBUFFER; }
  HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) override { return store.Lock(this, offset, size, data, flags); }
  HRESULT Unlock() override { return store.Unlock(this); }
  HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc) override;

  D3DVERTEXBUFFER_DESC desc;
  BufferBytes store;
  void* user = nullptr;
};

class IndexBufferImpl : public RefCounted<IDirect3DIndexBuffer9> {
 public:
  IndexBufferImpl(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool, BufferOwner* owner);
  D3DRESOURCETYPE GetType() override { return D3DRTYPE_INDEXBUFFER; }
  HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) override { return store.Lock(this, offset, size, data, flags); }
  HRESULT Unlock() override { return store.Unlock(this); }
  HRESULT GetDesc(D3DINDEXBUFFER_DESC* desc) override;

  D3DINDEXBUFFER_DESC desc;
  BufferBytes store;
  void* user = nullptr;
};

// Copies a token stream up to and including its end token; false when it has none within the limit.
bool CopyShaderTokens(const DWORD* tokens, std::vector<DWORD>& out, size_t limit = 65536);

template <class Base>
class ShaderImpl : public RefCounted<Base> {
 public:
  explicit ShaderImpl(std::vector<DWORD> t) : tokens(std::move(t)) {}
  std::vector<DWORD> tokens;
  void* user = nullptr;
};
using VertexShaderImpl = ShaderImpl<IDirect3DVertexShader9>;
using PixelShaderImpl = ShaderImpl<IDirect3DPixelShader9>;

// ---- the device state that both devices keep ----

// D3D9's documented state at device creation and reset.
struct DeviceState {
  DWORD render[256];
  DWORD stage[8][32];
  DWORD sampler[16][16];
  D3DMATRIX world, view, projection, texture[8];
  D3DMATERIAL9 material;
  D3DLIGHT9 lights[8];
  BOOL lightEnabled[8];
  D3DVIEWPORT9 viewport;
  DWORD fvf;
  void Reset(UINT width, UINT height);
};

D3DMATRIX IdentityMatrix();

// What creating a device does to the calling thread's floating-point unit unless asked to preserve it:
// single precision, rounding to nearest.
void SetDeviceFpuMode(DWORD behaviour);

}  // namespace lark_d3d9
