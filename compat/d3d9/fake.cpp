/*
 * Imitates the Direct3D 9 factory and device in memory: calls are logged as text, can be made to
 * fail on demand, and update enough state to answer getters, but nothing is drawn. Factory, device
 * and tracked resources hold one shared state by shared_ptr, so the log, the id table, the failure
 * lists and the count of live default-pool objects stay valid while one of them exists. A typical
 * setter records the call, asks for an injected failure, checks its arguments, then changes state;
 * creation calls ask for the failure first so the log line can carry the outcome. Reset succeeds
 * only once that count is zero.
 */
#include "compat/d3d9/fake.hpp"

#include <cstdio>
#include <cstring>

namespace lark_d3d9 {

namespace {

// The factory hook is a plain function with no context argument, so the instance it serves has to
// be reachable through this global. The pointer holds no reference.
FakeDirect3D9* g_installed = nullptr;

// Returns null both when no instance is installed and when a failure was injected under
// "Direct3DCreate9", the two ways a caller can see creation fail. The UINT argument is ignored.
IDirect3D9* InstalledFactory(UINT) {
  if (!g_installed) return nullptr;
  g_installed->shared->Record("Direct3DCreate9");
  if (FAILED(g_installed->shared->Injected("Direct3DCreate9"))) return nullptr;
  // The caller gets a reference of its own and releases it as it would one from the real
  // Direct3DCreate9.
  g_installed->AddRef();
  return g_installed;
}

// Builds "Name(a,b,c)".
class CallText {
 public:
  // Opens the bracket at once; Done() closes it. With no arguments added the result is "Name()".
  explicit CallText(const char* name) : text_(name) { text_ += '('; }
  CallText& U(unsigned long long v) { return Raw(std::to_string(v)); }
  CallText& I(long long v) { return Raw(std::to_string(v)); }
  // Fixed width keeps flags and colours comparable as text: 0x10 becomes "0x00000010". Ten
  // characters and the terminator fit the 16-byte buffer.
  CallText& X(DWORD v) {
    char b[16];
    std::snprintf(b, sizeof b, "0x%08x", unsigned(v));
    return Raw(b);
  }
  // %g drops trailing zeros, so 1.0f is logged as "1" and 0.5f as "0.5". Expected strings must use
  // that form.
  CallText& F(float v) {
    char b[32];
    std::snprintf(b, sizeof b, "%g", double(v));
    return Raw(b);
  }
  CallText& S(const std::string& s) { return Raw(s); }
  // Joins the edges with colons so a rectangle stays one comma-separated argument: {0,0,640,480}
  // gives "0:0:640:480". A null pointer, which means the whole surface in D3D9, is logged as
  // "null".
  CallText& Rect(const RECT* r) {
    if (!r) return Raw("null");
    return Raw(std::to_string(r->left) + ":" + std::to_string(r->top) + ":" + std::to_string(r->right) + ":" +
               std::to_string(r->bottom));
  }
  // Works on a copy and leaves text_ alone, so the builder itself stays without its closing
  // bracket.
  std::string Done() { return text_ + ')'; }

 private:
  // The adders all end here, which keeps the comma rule in one place: a comma goes before each
  // argument except the first.
  CallText& Raw(const std::string& s) {
    if (!first_) text_ += ',';
    first_ = false;
    text_ += s;
    return *this;
  }
  std::string text_;
  bool first_ = true;
};

// A resource that tells the shared state when a default-pool object dies.
template <class Impl>
class Tracked : public Impl {
 public:
  // Forwards the remaining arguments to the Impl constructor. The count goes up only after Impl is
  // fully built, and the destructor takes it down under the same default_ flag, so each object
  // adds one and removes one. FakeDevice::Reset refuses to run while the count is above zero.
  template <class... A>
  Tracked(std::shared_ptr<FakeShared> shared, bool defaultPool, A&&... args)
      : Impl(std::forward<A>(args)...), shared_(std::move(shared)), default_(defaultPool) {
    if (default_) shared_->liveDefaultPool++;
  }
  ~Tracked() override {
    if (default_) shared_->liveDefaultPool--;
  }

 private:
  // Shared ownership lets a resource outlive the device and factory and still have a valid counter
  // to decrement.
  std::shared_ptr<FakeShared> shared_;
  bool default_;
};

// A standalone surface with the same tracking.
class TrackedSurface : public SurfaceImpl {
 public:
  // The base class is initialised before the members, so shared.get() is read while the parameter
  // still holds the pointer; the move into shared_ comes after it.
  TrackedSurface(std::shared_ptr<FakeShared> shared, bool defaultPool, const D3DSURFACE_DESC& desc)
      : SurfaceImpl(desc, nullptr, shared.get()), shared_(std::move(shared)), default_(defaultPool) {
    if (default_) shared_->liveDefaultPool++;
  }
  ~TrackedSurface() override {
    if (default_) shared_->liveDefaultPool--;
  }

 private:
  std::shared_ptr<FakeShared> shared_;
  bool default_;
};

// "#12": how the log names a resource.
std::string Ref(int id) {
  char b[16];
  std::snprintf(b, sizeof b, "#%d", id);
  return b;
}

// Default answer for CheckDeviceFormat. Depth formats and depth usage must come together: a depth
// format without D3DUSAGE_DEPTHSTENCIL is refused, and so is a colour format with it. The resource
// type plays no part.
HRESULT DefaultFormatCheck(DWORD usage, D3DRESOURCETYPE resource, D3DFORMAT format) {
  if (IsDepthFormat(format)) return (usage & D3DUSAGE_DEPTHSTENCIL) ? D3D_OK : D3DERR_NOTAVAILABLE;
  if (usage & D3DUSAGE_DEPTHSTENCIL) return D3DERR_NOTAVAILABLE;
  if (!IsKnownColorFormat(format)) return D3DERR_NOTAVAILABLE;
  // Block-compressed, 8-bit and packed YUV formats can be sampled but not rendered to. D3DFMT_L8
  // with usage 0 passes this test, while the same format with D3DUSAGE_RENDERTARGET is refused.
  if ((usage & D3DUSAGE_RENDERTARGET) && (IsBlockFormat(format) || BitsPerPixel(format) == 8 ||
                                          format == D3DFMT_UYVY || format == D3DFMT_YUY2))
    return D3DERR_NOTAVAILABLE;
  (void)resource;
  return D3D_OK;
}

}  // namespace

// Looks up by raw address, so an interface pointer must compare equal to the address given to
// FakeDevice::Register. 0 means not registered; FakeDevice::Name turns that into "?", while the
// lock hooks below print "#0".
int FakeShared::IdOf(const void* object) const {
  auto it = ids.find(object);
  return it == ids.end() ? 0 : it->second;
}

// Called when a surface is about to be locked. Texture levels carry the id of their texture, so
// the level is logged beside it: level 2 of texture #5 starts "LockRect(#5,2,". The rectangle is
// not logged.
HRESULT FakeShared::SurfaceLocking(SurfaceImpl* surface, const RECT&, DWORD flags) {
  Record(CallText("LockRect").S(Ref(IdOf(surface))).U(surface->level).X(flags).Done());
  return Injected("LockRect");
}

HRESULT FakeShared::SurfaceUnlocking(SurfaceImpl* surface) {
  Record(CallText("UnlockRect").S(Ref(IdOf(surface))).U(surface->level).Done());
  return Injected("UnlockRect");
}

// Vertex and index buffers share this hook and the name "Lock", so a failure injected under that
// name hits whichever buffer is locked next.
HRESULT FakeShared::BufferLocking(void* buffer, UINT offset, UINT size, DWORD flags) {
  Record(CallText("Lock").S(Ref(IdOf(buffer))).U(offset).U(size).X(flags).Done());
  return Injected("Lock");
}

HRESULT FakeShared::BufferUnlocking(void* buffer) {
  Record(CallText("Unlock").S(Ref(IdOf(buffer))).Done());
  return Injected("Unlock");
}

// Decides the result of a call by its name. Queued results come first and are used up in order;
// once the queue is empty the permanent result applies, and D3D_OK if there is none. With two
// queued errors and a permanent one, calls one and two get the queued errors and call three onward
// the permanent one.
HRESULT FakeShared::Injected(const std::string& name) {
  auto it = failNext.find(name);
  // A used-up queue stays in the map as an empty vector, so finding the key is not enough; front()
  // on an empty vector is undefined.
  if (it != failNext.end() && !it->second.empty()) {
    HRESULT hr = it->second.front();
    it->second.erase(it->second.begin());
    return hr;
  }
  auto a = failAlways.find(name);
  return a != failAlways.end() ? a->second : D3D_OK;
}

// ---- factory ----

FakeDirect3D9::FakeDirect3D9(bool install) : shared(std::make_shared<FakeShared>()), installed_(install) {
  // Zeroes the whole structure first, so a capability not set below reads as absent. The device's
  // GetDeviceCaps copies this same structure, which keeps the two answers equal.
  caps = D3DCAPS9{};
  caps.TextureCaps = D3DPTEXTURECAPS_NONPOW2CONDITIONAL;
  caps.TextureFilterCaps = D3DPTFILTERCAPS_MINFANISOTROPIC | D3DPTFILTERCAPS_MAGFANISOTROPIC;
  caps.TextureAddressCaps = D3DPTADDRESSCAPS_MIRROR | D3DPTADDRESSCAPS_MIRRORONCE;
  caps.TextureOpCaps = D3DTEXOPCAPS_DOTPRODUCT3 | D3DTEXOPCAPS_LERP;
  caps.RasterCaps = D3DPRASTERCAPS_MIPMAPLODBIAS;
  caps.MaxTextureWidth = caps.MaxTextureHeight = 4096;
  caps.MaxTextureBlendStages = 8;
  caps.MaxSimultaneousTextures = 8;
  caps.MaxActiveLights = 8;
  caps.VertexShaderVersion = D3DVS_VERSION(1, 1);
  caps.PixelShaderVersion = D3DPS_VERSION(1, 1);
  caps.MaxVertexShaderConst = 96;
  // Also supplies the size of a windowed device created with a zero width or height, and the
  // format when D3DFMT_UNKNOWN is requested.
  displayMode = D3DDISPLAYMODE{800, 600, 60, D3DFMT_X8R8G8B8};
  modes = {{640, 480, 60, D3DFMT_X8R8G8B8},
           {800, 600, 60, D3DFMT_X8R8G8B8},
           {1024, 768, 60, D3DFMT_X8R8G8B8},
           {1280, 1024, 60, D3DFMT_X8R8G8B8}};
  // The Check* methods call through these three members after logging and injection. By default
  // each depth match and each conversion is accepted, and only formats are really judged.
  checkFormat = DefaultFormatCheck;
  checkDepthMatch = [](D3DFORMAT, D3DFORMAT) { return D3D_OK; };
  checkConversion = [](D3DFORMAT, D3DFORMAT) { return D3D_OK; };
  if (installed_) {
    // A later installing instance replaces an earlier one here, and creation then goes to the
    // newest.
    g_installed = this;
    SetFactory(InstalledFactory);
  }
}

FakeDirect3D9::~FakeDirect3D9() {
  // Uninstalls only if this instance is still the current one. Otherwise destroying an older
  // factory would unhook a newer one that had taken its place.
  if (installed_ && g_installed == this) {
    g_installed = nullptr;
    SetFactory(nullptr);
  }
}

// Appends to what is already queued for the call, so two FailNext calls with different results
// play back in the order they were made. A times of zero or less queues nothing.
void FakeDirect3D9::FailNext(const std::string& call, HRESULT result, int times) {
  for (int i = 0; i < times; i++) shared->failNext[call].push_back(result);
}

// Replaces an earlier permanent result for the same call. It stays in force until ClearFailures or
// another FailAlways.
void FakeDirect3D9::FailAlways(const std::string& call, HRESULT result) { shared->failAlways[call] = result; }

void FakeDirect3D9::ClearFailures() {
  shared->failNext.clear();
  shared->failAlways.clear();
}

// Matches the name only when an opening bracket follows it directly, so "Lock" finds
// "Lock(#3,0,64,0x00000000)" but not "LockRect(...)". The size test guards the index into the
// string after the name.
std::vector<std::string> FakeDirect3D9::CallsNamed(const std::string& name) const {
  std::vector<std::string> out;
  for (const std::string& c : shared->calls)
    if (c.compare(0, name.size(), name) == 0 && c.size() > name.size() && c[name.size()] == '(') out.push_back(c);
  return out;
}

int FakeDirect3D9::Count(const std::string& name) const { return int(CallsNamed(name).size()); }

// Shows the order the factory queries share: log, injected failure, null check. A call that fails
// is therefore still in the log.
HRESULT FakeDirect3D9::GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) {
  shared->Record(CallText("GetAdapterDisplayMode").U(adapter).Done());
  if (HRESULT hr = shared->Injected("GetAdapterDisplayMode"); FAILED(hr)) return hr;
  if (!mode) return D3DERR_INVALIDCALL;
  *mode = displayMode;
  return D3D_OK;
}

// The return type has no room for an HRESULT, so an injected failure shows up as zero modes.
UINT FakeDirect3D9::GetAdapterModeCount(UINT adapter, D3DFORMAT format) {
  shared->Record(CallText("GetAdapterModeCount").U(adapter).U(format).Done());
  if (FAILED(shared->Injected("GetAdapterModeCount"))) return 0;
  UINT n = 0;
  for (const D3DDISPLAYMODE& m : modes) n += m.Format == format;
  return n;
}

// The index counts only modes of the requested format, because n++ runs only after the format test
// has passed. With the default list and D3DFMT_X8R8G8B8, index 2 gives 1024x768 and index 4 runs
// off the end and returns D3DERR_INVALIDCALL. Callers take the upper bound from
// GetAdapterModeCount with the same format.
HRESULT FakeDirect3D9::EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT index, D3DDISPLAYMODE* mode) {
  shared->Record(CallText("EnumAdapterModes").U(adapter).U(format).U(index).Done());
  if (HRESULT hr = shared->Injected("EnumAdapterModes"); FAILED(hr)) return hr;
  if (!mode) return D3DERR_INVALIDCALL;
  UINT n = 0;
  for (const D3DDISPLAYMODE& m : modes)
    if (m.Format == format && n++ == index) {
      *mode = m;
      return D3D_OK;
    }
  return D3DERR_INVALIDCALL;
}

// The adapter, device type and adapter format only reach the log; the verdict depends on usage,
// resource type and the checked format.
HRESULT FakeDirect3D9::CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                                         D3DRESOURCETYPE resource, D3DFORMAT checkFormat_) {
  shared->Record(
      CallText("CheckDeviceFormat").U(adapter).U(type).U(adapterFormat).X(usage).U(resource).U(checkFormat_).Done());
  if (HRESULT hr = shared->Injected("CheckDeviceFormat"); FAILED(hr)) return hr;
  return checkFormat(usage, resource, checkFormat_);
}

HRESULT FakeDirect3D9::CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                              D3DFORMAT rtFormat, D3DFORMAT depthFormat) {
  shared->Record(
      CallText("CheckDepthStencilMatch").U(adapter).U(type).U(adapterFormat).U(rtFormat).U(depthFormat).Done());
  if (HRESULT hr = shared->Injected("CheckDepthStencilMatch"); FAILED(hr)) return hr;
  return checkDepthMatch(rtFormat, depthFormat);
}

HRESULT FakeDirect3D9::CheckDeviceFormatConversion(UINT adapter, D3DDEVTYPE type, D3DFORMAT source,
                                                   D3DFORMAT target) {
  shared->Record(CallText("CheckDeviceFormatConversion").U(adapter).U(type).U(source).U(target).Done());
  if (HRESULT hr = shared->Injected("CheckDeviceFormatConversion"); FAILED(hr)) return hr;
  return checkConversion(source, target);
}

HRESULT FakeDirect3D9::GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* out) {
  shared->Record(CallText("GetDeviceCaps").U(adapter).U(type).Done());
  if (HRESULT hr = shared->Injected("GetDeviceCaps"); FAILED(hr)) return hr;
  if (!out) return D3DERR_INVALIDCALL;
  *out = caps;
  return D3D_OK;
}

// Logs the parameters as the caller passed them, before defaults are filled in, with zeros if
// params is null. The completed values are then written back through params, as D3D9 does.
HRESULT FakeDirect3D9::CreateDevice(UINT adapter, D3DDEVTYPE type, HWND, DWORD behaviour,
                                    D3DPRESENT_PARAMETERS* params, IDirect3DDevice9** out) {
  shared->Record(CallText("CreateDevice")
                     .U(adapter)
                     .U(type)
                     .X(behaviour)
                     .U(params ? params->BackBufferWidth : 0)
                     .U(params ? params->BackBufferHeight : 0)
                     .U(params ? DWORD(params->BackBufferFormat) : 0u)
                     .U(params ? params->Windowed : 0)
                     .Done());
  if (HRESULT hr = shared->Injected("CreateDevice"); FAILED(hr)) return hr;
  if (!params || !out) return D3DERR_INVALIDCALL;
  D3DPRESENT_PARAMETERS p = *params;
  // Only windowed mode accepts a missing size. If either side is zero both are replaced: 0x300 on
  // the default display becomes 800x600, not 800x300.
  if (p.Windowed && (p.BackBufferWidth == 0 || p.BackBufferHeight == 0)) {
    p.BackBufferWidth = displayMode.Width;
    p.BackBufferHeight = displayMode.Height;
  }
  if (p.BackBufferFormat == D3DFMT_UNKNOWN) p.BackBufferFormat = displayMode.Format;
  *params = p;
  SetDeviceFpuMode(behaviour);
  // Remembers the newest device. The device clears this pointer in its destructor, so it does not
  // dangle after the last Release.
  device = new FakeDevice(this, p, behaviour);
  *out = device;
  return D3D_OK;
}

// ---- device ----

FakeDevice::FakeDevice(FakeDirect3D9* parent, const D3DPRESENT_PARAMETERS& params, DWORD behaviour)
    : parent_(parent), shared_(parent->shared), params_(params), behaviour_(behaviour) {
  MakeSwapChain();
}

// Drops the bindings first, then the swap chain, so each reference taken by Rebind is given back.
// Objects the caller still holds live on. The factory must still exist at this point, since
// parent_ is used below.
FakeDevice::~FakeDevice() {
  for (auto& t : textures_) Rebind(t, static_cast<IDirect3DBaseTexture9*>(nullptr));
  Rebind(stream_, static_cast<IDirect3DVertexBuffer9*>(nullptr));
  Rebind(indices_, static_cast<IDirect3DIndexBuffer9*>(nullptr));
  Rebind(vs_, static_cast<IDirect3DVertexShader9*>(nullptr));
  Rebind(ps_, static_cast<IDirect3DPixelShader9*>(nullptr));
  ReleaseSwapChain();
  // A second CreateDevice may have replaced the pointer, and that newer device must stay
  // reachable.
  if (parent_->device == this) parent_->device = nullptr;
}

// The one way binding slots change, so a slot holds exactly one reference to what it points at.
// Binding the same pointer again leaves the count alone. The new object is referenced before the
// old one is released, in case releasing the old one would drop the last other reference to the
// new one.
template <class T>
void FakeDevice::Rebind(T*& slot, T* value) {
  if (slot == value) return;
  if (value) value->AddRef();
  if (slot) slot->Release();
  slot = value;
}

// Builds the back buffer and the optional depth surface from params_, binds them and returns the
// state block to its defaults. Used by the constructor and by Reset, which must call
// ReleaseSwapChain first or the old surfaces would leak.
void FakeDevice::MakeSwapChain() {
  D3DSURFACE_DESC d{params_.BackBufferFormat, D3DRTYPE_SURFACE, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT,
                    D3DMULTISAMPLE_NONE, 0, params_.BackBufferWidth, params_.BackBufferHeight};
  // A plain SurfaceImpl, not a TrackedSurface: the device's own surfaces must not add to
  // liveDefaultPool, or Reset could never succeed.
  backBuffer_ = new SurfaceImpl(d, nullptr, shared_.get());
  Register(backBuffer_);
  // The back buffer now has two references, one from creation and one from the binding. Reset
  // subtracts both when it looks for references held by the caller.
  Rebind(renderTarget_, static_cast<IDirect3DSurface9*>(backBuffer_));
  if (params_.EnableAutoDepthStencil) {
    D3DSURFACE_DESC z = d;
    z.Format = params_.AutoDepthStencilFormat;
    z.Usage = D3DUSAGE_DEPTHSTENCIL;
    autoDepth_ = new SurfaceImpl(z, nullptr, nullptr);
    Register(autoDepth_);
    Rebind(depth_, static_cast<IDirect3DSurface9*>(autoDepth_));
  }
  state_.Reset(params_.BackBufferWidth, params_.BackBufferHeight);
  // Has to follow state_.Reset, which would overwrite it. In D3D9 depth testing starts disabled
  // when the device has no automatic depth surface.
  if (!params_.EnableAutoDepthStencil) state_.render[D3DRS_ZENABLE] = D3DZB_FALSE;
}

// Gives up the bindings, then the device's own creation references. A surface the caller still
// holds survives this, and clearing the pointers keeps them from being released twice.
void FakeDevice::ReleaseSwapChain() {
  Rebind(renderTarget_, static_cast<IDirect3DSurface9*>(nullptr));
  Rebind(depth_, static_cast<IDirect3DSurface9*>(nullptr));
  if (backBuffer_) backBuffer_->Release();
  if (autoDepth_) autoDepth_->Release();
  backBuffer_ = autoDepth_ = nullptr;
}

// Gives the object the next number in creation order. Registering an address again overwrites its
// entry, so an object allocated where a dead one stood gets its own id.
int FakeDevice::Register(const void* object) {
  int id = shared_->nextId++;
  shared_->ids[object] = id;
  return id;
}

// Text for a resource argument: "null", "#12" for a known object, or "?" for an address that was
// not registered.
std::string FakeDevice::Name(const void* object) const {
  if (!object) return "null";
  int id = IdOf(object);
  return id ? Ref(id) : "?";
}

ULONG FakeDevice::AddRef() { return ++refs_; }

// The new count is kept in a local because refs_ is gone after delete. The log entry is written
// before that, while shared_ still exists.
ULONG FakeDevice::Release() {
  ULONG n = --refs_;
  if (n == 0) {
    shared_->Record("ReleaseDevice()");
    delete this;
  }
  return n;
}

// Returns the injected failure from the calling method. It is placed after Record, so the failed
// call is logged, and before state changes, so a failed call leaves the device as it was. The
// do/while makes it act as a single statement.
#define FAKE_INJECT(name)                                           \
  do {                                                              \
    if (HRESULT injected = shared_->Injected(name); FAILED(injected)) \
      return injected;                                              \
  } while (0)

// Reads lost_: 1 means lost and not yet ready for Reset, 2 means Reset may be tried, 0 means
// working.
HRESULT FakeDevice::TestCooperativeLevel() {
  shared_->Record("TestCooperativeLevel()");
  FAKE_INJECT("TestCooperativeLevel");
  if (lost_ == 1) return D3DERR_DEVICELOST;
  if (lost_ == 2) return D3DERR_DEVICENOTRESET;
  return D3D_OK;
}

// Runs all its refusals before touching anything, so a refused Reset leaves bindings, swap chain
// and lost_ unchanged. On success the bindings are dropped, the swap chain is rebuilt, and render
// states, viewport and transforms have to be set again by the caller.
HRESULT FakeDevice::Reset(D3DPRESENT_PARAMETERS* params) {
  shared_->Record(CallText("Reset")
                      .U(params ? params->BackBufferWidth : 0)
                      .U(params ? params->BackBufferHeight : 0)
                      .U(params ? DWORD(params->BackBufferFormat) : 0u)
                      .U(params ? params->Windowed : 0)
                      .Done());
  FAKE_INJECT("Reset");
  // While lost_ is 1 the device-lost error wins, even over null params.
  if (!params || lost_ == 1) return lost_ == 1 ? D3DERR_DEVICELOST : D3DERR_INVALIDCALL;
  // D3D9 refuses a reset while the caller holds default-pool resources or swap-chain surfaces.
  ULONG bbHeld = backBuffer_->Refs() - 1 - (renderTarget_ == backBuffer_ ? 1 : 0);
  // Same sum as for the back buffer: references minus the creation one, minus one more if it is
  // bound. Bound and otherwise unused gives 2 - 1 - 1 = 0; a caller who kept a pointer from
  // GetDepthStencilSurface makes it 3 - 1 - 1 = 1 and the reset is refused.
  ULONG zHeld = autoDepth_ ? autoDepth_->Refs() - 1 - (depth_ == autoDepth_ ? 1 : 0) : 0;
  // A default-pool texture that is still bound counts as alive through the slot's reference, so
  // callers must unbind as well as release such objects before a reset.
  if (shared_->liveDefaultPool > 0 || bbHeld || zHeld) return D3DERR_INVALIDCALL;
  for (auto& t : textures_) Rebind(t, static_cast<IDirect3DBaseTexture9*>(nullptr));
  Rebind(stream_, static_cast<IDirect3DVertexBuffer9*>(nullptr));
  Rebind(indices_, static_cast<IDirect3DIndexBuffer9*>(nullptr));
  Rebind(vs_, static_cast<IDirect3DVertexShader9*>(nullptr));
  Rebind(ps_, static_cast<IDirect3DPixelShader9*>(nullptr));
  ReleaseSwapChain();
  D3DPRESENT_PARAMETERS p = *params;
  // Unlike CreateDevice, a missing windowed size falls back to the device's previous back buffer
  // size, not the display mode.
  if (p.Windowed && (p.BackBufferWidth == 0 || p.BackBufferHeight == 0)) {
    p.BackBufferWidth = params_.BackBufferWidth;
    p.BackBufferHeight = params_.BackBufferHeight;
  }
  if (p.BackBufferFormat == D3DFMT_UNKNOWN) p.BackBufferFormat = parent_->displayMode.Format;
  *params = p;
  // Must be stored before MakeSwapChain, which reads its sizes and formats from params_.
  params_ = p;
  MakeSwapChain();
  lost_ = 0;
  // A scene left open before the reset is forgotten, so the next BeginScene succeeds.
  inScene_ = false;
  return D3D_OK;
}

HRESULT FakeDevice::Present(const RECT* source, const RECT* dest, HWND, const void*) {
  shared_->Record(CallText("Present").Rect(source).Rect(dest).Done());
  FAKE_INJECT("Present");
  // Reports a lost device for both lost states; only TestCooperativeLevel tells the caller when a
  // reset is worth trying.
  return lost_ ? D3DERR_DEVICELOST : D3D_OK;
}

HRESULT FakeDevice::GetDeviceCaps(D3DCAPS9* caps) {
  shared_->Record("GetDeviceCaps()");
  FAKE_INJECT("GetDeviceCaps");
  if (!caps) return D3DERR_INVALIDCALL;
  *caps = parent_->caps;
  return D3D_OK;
}

// Only swap chain 0 with buffer 0 exists. The caller owns the returned reference, and keeping it
// makes a later Reset fail.
HRESULT FakeDevice::GetBackBuffer(UINT swapChain, UINT index, D3DBACKBUFFER_TYPE, IDirect3DSurface9** out) {
  shared_->Record(CallText("GetBackBuffer").U(swapChain).U(index).Done());
  FAKE_INJECT("GetBackBuffer");
  if (!out || swapChain || index) return D3DERR_INVALIDCALL;
  backBuffer_->AddRef();
  *out = backBuffer_;
  return D3D_OK;
}

HRESULT FakeDevice::GetRenderTarget(DWORD index, IDirect3DSurface9** out) {
  shared_->Record(CallText("GetRenderTarget").U(index).Done());
  FAKE_INJECT("GetRenderTarget");
  if (!out || index || !renderTarget_) return D3DERR_INVALIDCALL;
  renderTarget_->AddRef();
  *out = renderTarget_;
  return D3D_OK;
}

// Accepts only index 0 and, since that target must always be set, no null surface. The surface
// must have been created with D3DUSAGE_RENDERTARGET.
HRESULT FakeDevice::SetRenderTarget(DWORD index, IDirect3DSurface9* surface) {
  shared_->Record(CallText("SetRenderTarget").U(index).S(Name(surface)).Done());
  FAKE_INJECT("SetRenderTarget");
  if (index || !surface) return D3DERR_INVALIDCALL;
  D3DSURFACE_DESC d;
  surface->GetDesc(&d);
  if (!(d.Usage & D3DUSAGE_RENDERTARGET)) return D3DERR_INVALIDCALL;
  Rebind(renderTarget_, surface);
  // D3D9 resets the viewport to the full target on each change. Binding a 256x256 target gives
  // {0,0,256,256,0,1}, so a custom viewport has to be set after the target, not before.
  state_.viewport = D3DVIEWPORT9{0, 0, d.Width, d.Height, 0.0f, 1.0f};
  return D3D_OK;
}

HRESULT FakeDevice::GetDepthStencilSurface(IDirect3DSurface9** out) {
  shared_->Record("GetDepthStencilSurface()");
  FAKE_INJECT("GetDepthStencilSurface");
  if (!out) return D3DERR_INVALIDCALL;
  // An empty depth slot is a normal state and has its own code, distinct from the one for a bad
  // argument.
  if (!depth_) return D3DERR_NOTFOUND;
  depth_->AddRef();
  *out = depth_;
  return D3D_OK;
}

// Null is valid here and unbinds the depth surface.
HRESULT FakeDevice::SetDepthStencilSurface(IDirect3DSurface9* surface) {
  shared_->Record(CallText("SetDepthStencilSurface").S(Name(surface)).Done());
  FAKE_INJECT("SetDepthStencilSurface");
  Rebind(depth_, surface);
  return D3D_OK;
}

// The call is logged once its outcome is known, as the last argument: an id, "failed" for an
// injected error or "invalid" for refused arguments. A 256x256 managed A8R8G8B8 texture with one
// level could read "CreateTexture(256,256,1,0x00000000,21,1,#5)". The other Create* methods follow
// the same pattern.
HRESULT FakeDevice::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                  IDirect3DTexture9** out, HANDLE*) {
  CallText c("CreateTexture");
  c.U(width).U(height).U(levels).X(usage).U(format).U(pool);
  if (HRESULT hr = shared_->Injected("CreateTexture"); FAILED(hr)) {
    shared_->Record(c.S("failed").Done());
    return hr;
  }
  // Render targets must live in the default pool, a D3D9 rule. The & binds tighter than &&, so the
  // usage bit is tested first and then combined with the pool test.
  if (!out || !width || !height || !IsKnownColorFormat(format) || (usage & D3DUSAGE_RENDERTARGET && pool != D3DPOOL_DEFAULT)) {
    shared_->Record(c.S("invalid").Done());
    return D3DERR_INVALIDCALL;
  }
  auto* t = new Tracked<TextureImpl>(shared_, pool == D3DPOOL_DEFAULT, width, height, levels, usage, format, pool,
                                     shared_.get());
  shared_->Record(c.S(Ref(Register(t))).Done());
  // Each level surface gets the texture's id, so locking or copying a level is logged under its
  // texture. These entries use up no new numbers.
  for (UINT l = 0; l < t->levels.Count(); l++) shared_->ids[t->levels.Level(0, l)] = IdOf(t);
  *out = t;
  return D3D_OK;
}

HRESULT FakeDevice::CreateCubeTexture(UINT edge, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                      IDirect3DCubeTexture9** out, HANDLE*) {
  CallText c("CreateCubeTexture");
  c.U(edge).U(levels).X(usage).U(format).U(pool);
  if (HRESULT hr = shared_->Injected("CreateCubeTexture"); FAILED(hr)) {
    shared_->Record(c.S("failed").Done());
    return hr;
  }
  if (!out || !edge || !IsKnownColorFormat(format)) {
    shared_->Record(c.S("invalid").Done());
    return D3DERR_INVALIDCALL;
  }
  auto* t = new Tracked<CubeTextureImpl>(shared_, pool == D3DPOOL_DEFAULT, edge, levels, usage, format, pool,
                                         shared_.get());
  shared_->Record(c.S(Ref(Register(t))).Done());
  // All six faces map to the cube's id. Lock entries show the level but not the face.
  for (UINT f = 0; f < 6; f++)
    for (UINT l = 0; l < t->levels.Count(); l++) shared_->ids[t->levels.Level(f, l)] = IdOf(t);
  *out = t;
  return D3D_OK;
}

HRESULT FakeDevice::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                       IDirect3DVertexBuffer9** out, HANDLE*) {
  CallText c("CreateVertexBuffer");
  c.U(length).X(usage).X(fvf).U(pool);
  if (HRESULT hr = shared_->Injected("CreateVertexBuffer"); FAILED(hr)) {
    shared_->Record(c.S("failed").Done());
    return hr;
  }
  if (!out || !length) {
    shared_->Record(c.S("invalid").Done());
    return D3DERR_INVALIDCALL;
  }
  auto* b = new Tracked<VertexBufferImpl>(shared_, pool == D3DPOOL_DEFAULT, length, usage, fvf, pool, shared_.get());
  shared_->Record(c.S(Ref(Register(b))).Done());
  *out = b;
  return D3D_OK;
}

HRESULT FakeDevice::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                      IDirect3DIndexBuffer9** out, HANDLE*) {
  CallText c("CreateIndexBuffer");
  c.U(length).X(usage).U(format).U(pool);
  if (HRESULT hr = shared_->Injected("CreateIndexBuffer"); FAILED(hr)) {
    shared_->Record(c.S("failed").Done());
    return hr;
  }
  // Only 16-bit indices are supported; D3DFMT_INDEX32 is refused and logged as "invalid".
  if (!out || !length || format != D3DFMT_INDEX16) {
    shared_->Record(c.S("invalid").Done());
    return D3DERR_INVALIDCALL;
  }
  auto* b = new Tracked<IndexBufferImpl>(shared_, pool == D3DPOOL_DEFAULT, length, usage, format, pool, shared_.get());
  shared_->Record(c.S(Ref(Register(b))).Done());
  *out = b;
  return D3D_OK;
}

HRESULT FakeDevice::CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE ms,
                                              DWORD, BOOL discard, IDirect3DSurface9** out, HANDLE*) {
  CallText c("CreateDepthStencilSurface");
  c.U(width).U(height).U(format).U(ms).U(discard);
  if (HRESULT hr = shared_->Injected("CreateDepthStencilSurface"); FAILED(hr)) {
    shared_->Record(c.S("failed").Done());
    return hr;
  }
  if (!out || !width || !height || !IsDepthFormat(format)) {
    shared_->Record(c.S("invalid").Done());
    return D3DERR_INVALIDCALL;
  }
  // Depth surfaces have no pool argument and go to the default pool, hence the fixed true below:
  // each one blocks Reset until it is destroyed.
  D3DSURFACE_DESC d{format, D3DRTYPE_SURFACE, D3DUSAGE_DEPTHSTENCIL, D3DPOOL_DEFAULT, ms, 0, width, height};
  auto* s = new TrackedSurface(shared_, true, d);
  shared_->Record(c.S(Ref(Register(s))).Done());
  *out = s;
  return D3D_OK;
}

HRESULT FakeDevice::CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                                IDirect3DSurface9** out, HANDLE*) {
  CallText c("CreateOffscreenPlainSurface");
  c.U(width).U(height).U(format).U(pool);
  if (HRESULT hr = shared_->Injected("CreateOffscreenPlainSurface"); FAILED(hr)) {
    shared_->Record(c.S("failed").Done());
    return hr;
  }
  // D3D9 does not allow plain surfaces in the managed pool. Among the accepted pools, only
  // D3DPOOL_DEFAULT adds to the count that Reset checks.
  if (!out || !width || !height || !IsKnownColorFormat(format) || pool == D3DPOOL_MANAGED) {
    shared_->Record(c.S("invalid").Done());
    return D3DERR_INVALIDCALL;
  }
  D3DSURFACE_DESC d{format, D3DRTYPE_SURFACE, 0, pool, D3DMULTISAMPLE_NONE, 0, width, height};
  auto* s = new TrackedSurface(shared_, pool == D3DPOOL_DEFAULT, d);
  shared_->Record(c.S(Ref(Register(s))).Done());
  *out = s;
  return D3D_OK;
}

// Checks the arguments but copies no pixels, so the destination keeps its old contents. Look at
// the log to see what was copied where.
HRESULT FakeDevice::StretchRect(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* dest,
                                const RECT* destRect, D3DTEXTUREFILTERTYPE filter) {
  shared_->Record(
      CallText("StretchRect").S(Name(source)).Rect(sourceRect).S(Name(dest)).Rect(destRect).U(filter).Done());
  FAKE_INJECT("StretchRect");
  if (!source || !dest || source == dest) return D3DERR_INVALIDCALL;
  return D3D_OK;
}

// Really writes pixels, but only for the two 32-bit formats; for other formats it returns D3D_OK
// and leaves the bits alone.
HRESULT FakeDevice::ColorFill(IDirect3DSurface9* surface, const RECT* rect, D3DCOLOR color) {
  shared_->Record(CallText("ColorFill").S(Name(surface)).Rect(rect).X(color).Done());
  FAKE_INJECT("ColorFill");
  if (!surface) return D3DERR_INVALIDCALL;
  D3DSURFACE_DESC d;
  surface->GetDesc(&d);
  if (d.Format == D3DFMT_A8R8G8B8 || d.Format == D3DFMT_X8R8G8B8) {
    // GetDesc is available on the interface but Bits and Pitch are not, so the surface must be one
    // created by this fake.
    auto* s = static_cast<SurfaceImpl*>(surface);
    RECT r = rect ? *rect : RECT{0, 0, LONG(d.Width), LONG(d.Height)};
    // Right and bottom are exclusive: {2,1,4,3} fills columns 2 and 3 of rows 1 and 2. Pitch is in
    // bytes, so the row address is worked out before the cast to DWORD.
    for (LONG y = r.top; y < r.bottom; y++) {
      auto* row = reinterpret_cast<DWORD*>(s->Bits() + size_t(y) * s->Pitch());
      for (LONG x = r.left; x < r.right; x++) row[x] = color;
    }
  }
  return D3D_OK;
}

// Leaves the destination's pixels as they were; only a null destination is refused.
HRESULT FakeDevice::GetFrontBufferData(UINT swapChain, IDirect3DSurface9* dest) {
  shared_->Record(CallText("GetFrontBufferData").U(swapChain).S(Name(dest)).Done());
  FAKE_INJECT("GetFrontBufferData");
  return dest ? D3D_OK : D3DERR_INVALIDCALL;
}

// Scenes cannot nest. An injected failure returns before the flag is set, so the matching EndScene
// would then be refused too. The draw calls do not look at this flag.
HRESULT FakeDevice::BeginScene() {
  shared_->Record("BeginScene()");
  FAKE_INJECT("BeginScene");
  if (inScene_) return D3DERR_INVALIDCALL;
  inScene_ = true;
  return D3D_OK;
}

HRESULT FakeDevice::EndScene() {
  shared_->Record("EndScene()");
  FAKE_INJECT("EndScene");
  if (!inScene_) return D3DERR_INVALIDCALL;
  inScene_ = false;
  return D3D_OK;
}

// Logs how many rectangles were given but not their coordinates. The flags are in decimal: target
// plus depth is 1 + 2, so a typical entry is "Clear(0,3,0xff000000,1,0)".
HRESULT FakeDevice::Clear(DWORD count, const D3DRECT*, DWORD flags, D3DCOLOR color, float z, DWORD stencil) {
  shared_->Record(CallText("Clear").U(count).U(flags).X(color).F(z).U(stencil).Done());
  FAKE_INJECT("Clear");
  return D3D_OK;
}

HRESULT FakeDevice::SetViewport(const D3DVIEWPORT9* v) {
  // Comes before the log entry because that entry reads the fields, so a null call leaves no trace
  // in the log.
  if (!v) return D3DERR_INVALIDCALL;
  shared_->Record(CallText("SetViewport").U(v->X).U(v->Y).U(v->Width).U(v->Height).F(v->MinZ).F(v->MaxZ).Done());
  FAKE_INJECT("SetViewport");
  state_.viewport = *v;
  return D3D_OK;
}

// Getters for stored state neither log nor take injected failures, so reading state back does not
// disturb the recorded call sequence.
HRESULT FakeDevice::GetViewport(D3DVIEWPORT9* v) {
  if (!v) return D3DERR_INVALIDCALL;
  *v = state_.viewport;
  return D3D_OK;
}

// Logs only which transform was set; the matrix can be read back through GetTransform. Texture
// matrices are indexed by their distance from D3DTS_TEXTURE0, so stage 2 lands in texture[2], and
// a transform outside the handled set is refused.
HRESULT FakeDevice::SetTransform(D3DTRANSFORMSTATETYPE s, const D3DMATRIX* m) {
  shared_->Record(CallText("SetTransform").U(s).Done());
  FAKE_INJECT("SetTransform");
  if (!m) return D3DERR_INVALIDCALL;
  if (s == D3DTS_WORLD) state_.world = *m;
  else if (s == D3DTS_VIEW) state_.view = *m;
  else if (s == D3DTS_PROJECTION) state_.projection = *m;
  else if (s >= D3DTS_TEXTURE0 && s < D3DTS_TEXTURE0 + 8) state_.texture[s - D3DTS_TEXTURE0] = *m;
  else return D3DERR_INVALIDCALL;
  return D3D_OK;
}

HRESULT FakeDevice::GetTransform(D3DTRANSFORMSTATETYPE s, D3DMATRIX* m) {
  if (!m) return D3DERR_INVALIDCALL;
  if (s == D3DTS_WORLD) *m = state_.world;
  else if (s == D3DTS_VIEW) *m = state_.view;
  else if (s == D3DTS_PROJECTION) *m = state_.projection;
  else if (s >= D3DTS_TEXTURE0 && s < D3DTS_TEXTURE0 + 8) *m = state_.texture[s - D3DTS_TEXTURE0];
  else return D3DERR_INVALIDCALL;
  return D3D_OK;
}

HRESULT FakeDevice::SetMaterial(const D3DMATERIAL9* m) {
  shared_->Record("SetMaterial()");
  FAKE_INJECT("SetMaterial");
  if (!m) return D3DERR_INVALIDCALL;
  state_.material = *m;
  return D3D_OK;
}

HRESULT FakeDevice::GetMaterial(D3DMATERIAL9* m) {
  if (!m) return D3DERR_INVALIDCALL;
  *m = state_.material;
  return D3D_OK;
}

HRESULT FakeDevice::SetLight(DWORD index, const D3DLIGHT9* light) {
  shared_->Record(CallText("SetLight").U(index).Done());
  FAKE_INJECT("SetLight");
  // The limit matches MaxActiveLights in the caps and the light slots of the state block.
  if (!light || index >= 8) return D3DERR_INVALIDCALL;
  state_.lights[index] = *light;
  return D3D_OK;
}

HRESULT FakeDevice::LightEnable(DWORD index, BOOL enable) {
  shared_->Record(CallText("LightEnable").U(index).U(enable ? 1 : 0).Done());
  FAKE_INJECT("LightEnable");
  if (index >= 8) return D3DERR_INVALIDCALL;
  // Any nonzero BOOL is stored as TRUE and logged as 1, so later comparisons do not depend on
  // which nonzero value was passed.
  state_.lightEnabled[index] = enable ? TRUE : FALSE;
  return D3D_OK;
}

// Values are stored as given, without checking whether they make sense for that state. State and
// value are logged in decimal, so turning off depth testing reads "SetRenderState(7,0)".
HRESULT FakeDevice::SetRenderState(D3DRENDERSTATETYPE s, DWORD value) {
  shared_->Record(CallText("SetRenderState").U(s).U(value).Done());
  FAKE_INJECT("SetRenderState");
  if (s >= 256) return D3DERR_INVALIDCALL;
  state_.render[s] = value;
  return D3D_OK;
}

HRESULT FakeDevice::GetRenderState(D3DRENDERSTATETYPE s, DWORD* value) {
  if (!value || s >= 256) return D3DERR_INVALIDCALL;
  *value = state_.render[s];
  return D3D_OK;
}

HRESULT FakeDevice::SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) {
  shared_->Record(CallText("SetTexture").U(stage).S(Name(texture)).Done());
  FAKE_INJECT("SetTexture");
  if (stage >= 8) return D3DERR_INVALIDCALL;
  // The slot's reference keeps the texture alive after the caller releases it, until it is
  // replaced, the device is reset or the device dies. Null unbinds the stage.
  Rebind(textures_[stage], texture);
  return D3D_OK;
}

HRESULT FakeDevice::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE s, DWORD value) {
  shared_->Record(CallText("SetTextureStageState").U(stage).U(s).U(value).Done());
  FAKE_INJECT("SetTextureStageState");
  if (stage >= 8 || s >= 32) return D3DERR_INVALIDCALL;
  state_.stage[stage][s] = value;
  return D3D_OK;
}

HRESULT FakeDevice::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE s, DWORD* value) {
  if (!value || stage >= 8 || s >= 32) return D3DERR_INVALIDCALL;
  *value = state_.stage[stage][s];
  return D3D_OK;
}

HRESULT FakeDevice::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE s, DWORD value) {
  shared_->Record(CallText("SetSamplerState").U(sampler).U(s).U(value).Done());
  FAKE_INJECT("SetSamplerState");
  // Sixteen samplers are accepted, twice the number of texture stages that SetTexture can bind.
  if (sampler >= 16 || s >= 16) return D3DERR_INVALIDCALL;
  state_.sampler[sampler][s] = value;
  return D3D_OK;
}

HRESULT FakeDevice::GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE s, DWORD* value) {
  if (!value || sampler >= 16 || s >= 16) return D3DERR_INVALIDCALL;
  *value = state_.sampler[sampler][s];
  return D3D_OK;
}

HRESULT FakeDevice::SetFVF(DWORD fvf) {
  shared_->Record(CallText("SetFVF").X(fvf).Done());
  FAKE_INJECT("SetFVF");
  state_.fvf = fvf;
  return D3D_OK;
}

// Only stream 0 exists. The offset and stride are not stored, so the log is the one place to check
// them.
HRESULT FakeDevice::SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) {
  shared_->Record(CallText("SetStreamSource").U(stream).S(Name(buffer)).U(offset).U(stride).Done());
  FAKE_INJECT("SetStreamSource");
  if (stream) return D3DERR_INVALIDCALL;
  Rebind(stream_, buffer);
  return D3D_OK;
}

HRESULT FakeDevice::SetIndices(IDirect3DIndexBuffer9* buffer) {
  shared_->Record(CallText("SetIndices").S(Name(buffer)).Done());
  FAKE_INJECT("SetIndices");
  Rebind(indices_, buffer);
  return D3D_OK;
}

// Succeeds whenever a vertex buffer is bound. Ranges, FVF and shaders are not checked against the
// buffer.
HRESULT FakeDevice::DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT count) {
  shared_->Record(CallText("DrawPrimitive").U(type).U(startVertex).U(count).Done());
  FAKE_INJECT("DrawPrimitive");
  return stream_ ? D3D_OK : D3DERR_INVALIDCALL;
}

// Needs both a vertex and an index buffer. The base vertex is logged as signed, so -4 reads "-4"
// and not a huge unsigned number.
HRESULT FakeDevice::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertex, UINT minIndex, UINT numVertices,
                                         UINT startIndex, UINT count) {
  shared_->Record(CallText("DrawIndexedPrimitive")
                      .U(type)
                      .I(baseVertex)
                      .U(minIndex)
                      .U(numVertices)
                      .U(startIndex)
                      .U(count)
                      .Done());
  FAKE_INJECT("DrawIndexedPrimitive");
  return stream_ && indices_ ? D3D_OK : D3DERR_INVALIDCALL;
}

// Shared body for both shader kinds; name serves as the log name and as the key for injected
// failures. Shaders are not tracked, so live ones do not block Reset.
template <class Impl, class Iface>
HRESULT FakeDevice::CreateShader(const char* name, DWORD versionTag, const DWORD* tokens, Iface** out) {
  CallText c(name);
  std::vector<DWORD> t;
  // Runs before the failure check so that the token count is in the log whatever the outcome.
  bool ok = CopyShaderTokens(tokens, t);
  c.U(t.size());
  if (HRESULT hr = shared_->Injected(name); FAILED(hr)) {
    shared_->Record(c.S("failed").Done());
    return hr;
  }
  // The high word of the first token tells vertex from pixel shaders and the low word holds the
  // version. For vs_1_1 the token 0xFFFE0101 masks to 0xFFFE0000, which passes as a vertex shader
  // and fails as a pixel shader. The empty test must come before t[0] is read.
  if (!out || !ok || t.empty() || (t[0] & 0xFFFF0000u) != versionTag) {
    shared_->Record(c.S("invalid").Done());
    return D3DERR_INVALIDCALL;
  }
  // Moves the tokens into the shader, so t must not be used after this; its size was logged
  // earlier.
  auto* s = new Impl(std::move(t));
  shared_->Record(c.S(Ref(Register(s))).Done());
  *out = s;
  return D3D_OK;
}

HRESULT FakeDevice::CreateVertexShader(const DWORD* tokens, IDirect3DVertexShader9** out) {
  return CreateShader<VertexShaderImpl>("CreateVertexShader", 0xFFFE0000u, tokens, out);
}

HRESULT FakeDevice::CreatePixelShader(const DWORD* tokens, IDirect3DPixelShader9** out) {
  return CreateShader<PixelShaderImpl>("CreatePixelShader", 0xFFFF0000u, tokens, out);
}

// Null is accepted and unbinds the shader, which in D3D9 returns to fixed-function vertex
// processing.
HRESULT FakeDevice::SetVertexShader(IDirect3DVertexShader9* shader) {
  shared_->Record(CallText("SetVertexShader").S(Name(shader)).Done());
  FAKE_INJECT("SetVertexShader");
  Rebind(vs_, shader);
  return D3D_OK;
}

HRESULT FakeDevice::SetPixelShader(IDirect3DPixelShader9* shader) {
  shared_->Record(CallText("SetPixelShader").S(Name(shader)).Done());
  FAKE_INJECT("SetPixelShader");
  Rebind(ps_, shader);
  return D3D_OK;
}

// start and count are in registers of four floats, 16 bytes each: start 4 with count 4 copies 64
// bytes into registers 4 to 7. The log holds the range but not the values.
HRESULT FakeDevice::SetVertexShaderConstantF(UINT start, const float* data, UINT count) {
  shared_->Record(CallText("SetVertexShaderConstantF").U(start).U(count).Done());
  FAKE_INJECT("SetVertexShaderConstantF");
  if (!data || start + count > 256) return D3DERR_INVALIDCALL;
  std::memcpy(vsConst_[start], data, size_t(count) * 16);
  return D3D_OK;
}

HRESULT FakeDevice::SetPixelShaderConstantF(UINT start, const float* data, UINT count) {
  shared_->Record(CallText("SetPixelShaderConstantF").U(start).U(count).Done());
  FAKE_INJECT("SetPixelShaderConstantF");
  // Pixel shaders have 32 registers here: start 30 with count 2 just fits, while start 31 with
  // count 2 is refused.
  if (!data || start + count > 32) return D3DERR_INVALIDCALL;
  std::memcpy(psConst_[start], data, size_t(count) * 16);
  return D3D_OK;
}

}  // namespace lark_d3d9
