// A recording Direct3D 9 for unit tests of the renderer: settable caps, formats and display modes,
// every call recorded in order as text ("SetRenderState(27,1)"), and any call made to fail on request.
//
//   lark_d3d9::FakeDirect3D9 fake;            // installs itself behind Direct3DCreate9 while alive
//   fake.caps.PixelShaderVersion = 0;          // a device without pixel shaders
//   fake.FailNext("CreateDevice", D3DERR_NOTAVAILABLE);
//   ... run the renderer ...
//   EXPECT_EQ(fake.Count("SetTexture"), 2);
//   fake.device->State().render[D3DRS_ZENABLE];
//
// Resources are numbered in creation order ("#1", "#2" ...); a call naming a resource records its number,
// null is "null". Floats are written with %g, matrices and structures as their call name only (read them back
// through State()). The fake keeps D3D9's state rules that callers depend on: default state at creation and
// Reset, Reset refused while default-pool resources are alive, lost devices.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "compat/d3d9/resources.hpp"

namespace lark_d3d9 {

class FakeDevice;

// What the factory, its devices and their resources share (outlives each of them). It also owns every
// fake resource's locks: "LockRect(#id,level,flags)", "UnlockRect(#id,level)", "Lock(#id,offset,size,flags)"
// and "Unlock(#id)" are recorded and can be made to fail like any other call.
struct FakeShared : SurfaceOwner, BufferOwner {
  std::vector<std::string> calls;
  std::map<std::string, std::vector<HRESULT>> failNext;  // consumed front first
  std::map<std::string, HRESULT> failAlways;
  std::map<const void*, int> ids;  // resource numbers
  int nextId = 1;
  int liveDefaultPool = 0;  // default-pool resources alive (Reset fails while any are)
  void Record(std::string call) { calls.push_back(std::move(call)); }
  // The injected result for a call name, or D3D_OK.
  HRESULT Injected(const std::string& name);
  int IdOf(const void* object) const;

  HRESULT SurfaceLocking(SurfaceImpl* surface, const RECT& rect, DWORD flags) override;
  HRESULT SurfaceUnlocking(SurfaceImpl* surface) override;
  void SurfaceLocked(SurfaceImpl*, const RECT&, DWORD) override {}
  void SurfaceUnlocked(SurfaceImpl*, const RECT&, DWORD) override {}
  HRESULT BufferLocking(void* buffer, UINT offset, UINT size, DWORD flags) override;
  HRESULT BufferUnlocking(void* buffer) override;
  void BufferUnlocked(void*, UINT, UINT, DWORD) override {}
};

class FakeDirect3D9 : public IDirect3D9 {
 public:
  // install: put this object behind Direct3DCreate9 until it is destroyed.
  explicit FakeDirect3D9(bool install = true);
  ~FakeDirect3D9() override;
  FakeDirect3D9(const FakeDirect3D9&) = delete;
  FakeDirect3D9& operator=(const FakeDirect3D9&) = delete;

  // Owned by the test: reference counting only counts, it never deletes.
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }

  HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) override;
  UINT GetAdapterModeCount(UINT adapter, D3DFORMAT format) override;
  HRESULT EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT index, D3DDISPLAYMODE* mode) override;
  HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                            D3DRESOURCETYPE resource, D3DFORMAT checkFormat) override;
  HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, D3DFORMAT rtFormat,
                                 D3DFORMAT depthFormat) override;
  HRESULT CheckDeviceFormatConversion(UINT adapter, D3DDEVTYPE type, D3DFORMAT source, D3DFORMAT target) override;
  HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) override;
  HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviour,
                       D3DPRESENT_PARAMETERS* params, IDirect3DDevice9** out) override;

  // ---- test controls ----
  D3DCAPS9 caps;                      // returned by both GetDeviceCaps
  D3DDISPLAYMODE displayMode;         // 800 x 600 X8R8G8B8
  std::vector<D3DDISPLAYMODE> modes;  // listed per format by EnumAdapterModes
  // Decides CheckDeviceFormat (default: every format the layer knows, depth formats only as depth-stencil).
  std::function<HRESULT(DWORD usage, D3DRESOURCETYPE resource, D3DFORMAT format)> checkFormat;
  std::function<HRESULT(D3DFORMAT rtFormat, D3DFORMAT depthFormat)> checkDepthMatch;  // default: ok
  std::function<HRESULT(D3DFORMAT source, D3DFORMAT target)> checkConversion;          // default: ok

  // The next `times` calls named `call` return `result` (and do nothing else).
  void FailNext(const std::string& call, HRESULT result, int times = 1);
  // Every call named `call` returns `result` until ClearFailures.
  void FailAlways(const std::string& call, HRESULT result);
  void ClearFailures();

  const std::vector<std::string>& Calls() const { return shared->calls; }
  std::vector<std::string> CallsNamed(const std::string& name) const;  // full texts of the calls of that name
  int Count(const std::string& name) const;
  void ClearCalls() { shared->calls.clear(); }

  std::shared_ptr<FakeShared> shared;
  FakeDevice* device = nullptr;  // the last device created (null once it is released)
  ULONG refs = 1;

 private:
  bool installed_;
};

class FakeDevice : public IDirect3DDevice9 {
 public:
  FakeDevice(FakeDirect3D9* parent, const D3DPRESENT_PARAMETERS& params, DWORD behaviour);
  ~FakeDevice() override;

  ULONG AddRef() override;
  ULONG Release() override;

  LARK_D3D9_DEVICE_METHODS

  // ---- test view ----
  const DeviceState& State() const { return state_; }
  // Loses the device: Present and TestCooperativeLevel answer D3DERR_DEVICELOST until Restore.
  void Lose() { lost_ = 1; }
  // Ends the loss: TestCooperativeLevel answers D3DERR_DEVICENOTRESET until a Reset succeeds.
  void Restore() {
    if (lost_) lost_ = 2;
  }
  const D3DPRESENT_PARAMETERS& Params() const { return params_; }
  DWORD Behaviour() const { return behaviour_; }
  IDirect3DBaseTexture9* Texture(DWORD stage) const { return stage < 8 ? textures_[stage] : nullptr; }
  IDirect3DSurface9* RenderTarget() const { return renderTarget_; }
  IDirect3DSurface9* DepthStencil() const { return depth_; }
  IDirect3DVertexShader9* VertexShader() const { return vs_; }
  IDirect3DPixelShader9* PixelShader() const { return ps_; }
  const float* VertexConstant(UINT reg) const { return reg < 256 ? vsConst_[reg] : nullptr; }
  const float* PixelConstant(UINT reg) const { return reg < 32 ? psConst_[reg] : nullptr; }
  bool InScene() const { return inScene_; }
  // The number the call log uses for an object (0 for null or an unknown one).
  int IdOf(const void* object) const { return shared_->IdOf(object); }

 private:
  std::string Name(const void* object) const;
  int Register(const void* object);
  void MakeSwapChain();
  void ReleaseSwapChain();
  template <class T>
  static void Rebind(T*& slot, T* value);
  template <class Impl, class Iface>
  HRESULT CreateShader(const char* name, DWORD versionTag, const DWORD* tokens, Iface** out);

  FakeDirect3D9* parent_;
  std::shared_ptr<FakeShared> shared_;
  ULONG refs_ = 1;
  D3DPRESENT_PARAMETERS params_;
  DWORD behaviour_;
  DeviceState state_;
  int lost_ = 0;
  bool inScene_ = false;
  SurfaceImpl* backBuffer_ = nullptr;
  SurfaceImpl* autoDepth_ = nullptr;
  IDirect3DSurface9* renderTarget_ = nullptr;
  IDirect3DSurface9* depth_ = nullptr;
  IDirect3DBaseTexture9* textures_[8] = {};
  IDirect3DVertexBuffer9* stream_ = nullptr;
  IDirect3DIndexBuffer9* indices_ = nullptr;
  IDirect3DVertexShader9* vs_ = nullptr;
  IDirect3DPixelShader9* ps_ = nullptr;
  float vsConst_[256][4] = {};
  float psConst_[32][4] = {};
};

}  // namespace lark_d3d9
