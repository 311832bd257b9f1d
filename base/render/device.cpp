/*
 * Owns the Direct3D 9 device: it picks the formats, creates or resets the device, rebuilds the
 * shared resources and tears everything down at exit. CreateDevice serves both the first start and
 * a reset, and both paths end in RebuildResources, so they leave the same set of objects behind.
 * Device, formats, caches and the render-target table live in sDX, while window and size come from
 * sShellVars. Default-pool objects have to be released before a reset, and the hooks let other
 * modules do this for their own. Render states and textures pass through caches that must agree
 * with what the device really holds.
 */
#include "base/render/device.hpp"

#include "base/_bitmap.hpp"
#include "base/_math.hpp"
#include "base/_start.hpp"
#include "base/render/texture.hpp"

sDeviceState sDX;
sRenderCounters sRenderStats;
// The hooks start out null and are tested before each call here, so a module that installs none is
// simply skipped.
sDeviceHooks sDXHooks = {};

namespace {

// The order is the order of preference. The first two entries are the 32-bit formats, which
// ChooseFormats skips by starting at the third when ColorMode is not 0.
constexpr D3DFORMAT kScreenFormats[5] = {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_A1R5G5B5, D3DFMT_R5G6B5,
                                         D3DFMT_X1R5G5B5};
constexpr D3DFORMAT kDepthFormats[4] = {D3DFMT_D32, D3DFMT_D24X8, D3DFMT_D24S8, D3DFMT_D16};
constexpr D3DFORMAT kAlphaRTFormats[3] = {D3DFMT_A8R8G8B8, D3DFMT_A4R4G4B4, D3DFMT_A1R5G5B5};
constexpr D3DFORMAT kModeFormats[3] = {D3DFMT_X8R8G8B8, D3DFMT_X1R5G5B5, D3DFMT_R5G6B5};

sBool IsFullscreen() { return (WindowFlags & sWF_FULLSCREEN) != 0; }

// Clearing the pointer makes a second release harmless and lets the rebuild code tell that the
// object is gone.
template <class T>
void ReleaseIf(T*& p) {
  if (p) {
    p->Release();
    p = nullptr;
  }
}

// Steps shared by creation and reset: presentation parameters with the format choice.
void ChooseFormats(D3DPRESENT_PARAMETERS& pp) {
  sDeviceState& d = sDX;
  sShellState& s = sShellVars;
  const D3DFORMAT* screen = s.ColorMode == 0 ? kScreenFormats : kScreenFormats + 2;
  const sInt screenCount = s.ColorMode == 0 ? 5 : 3;

  pp = D3DPRESENT_PARAMETERS{};
  pp.BackBufferCount = 1;
  pp.Flags = D3DPRESENTFLAG_DISCARD_DEPTHSTENCIL;
  pp.PresentationInterval = D3DPRESENT_INTERVAL_ONE;
  pp.hDeviceWindow = s.Window;
  pp.EnableAutoDepthStencil = TRUE;
  if (IsFullscreen()) {
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.Windowed = FALSE;
    pp.BackBufferWidth = UINT(s.DevWidth);
    pp.BackBufferHeight = UINT(s.DevHeight);
    // The last candidate is the fallback if the device accepts none of the formats tested below.
    pp.BackBufferFormat = screen[screenCount - 1];
    for (sInt i = 0; i < screenCount; i++)
      if (d.D3D->CheckDeviceFormat(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, screen[i], D3DUSAGE_RENDERTARGET,
                                   D3DRTYPE_SURFACE, screen[i]) == D3D_OK) {
        pp.BackBufferFormat = screen[i];
        break;
      }
  } else {
    pp.SwapEffect = D3DSWAPEFFECT_COPY;
    pp.Windowed = TRUE;
    // A window takes the desktop format. The size stays zero here, which makes Direct3D use the
    // client area on creation; TryReset fills it in for a reset.
    pp.BackBufferFormat = d.DisplayMode.Format;
  }
  d.ScreenFormat = pp.BackBufferFormat;

  d.ZFormat = D3DFMT_UNKNOWN;
  // A depth format must exist on the adapter and also work together with the chosen screen format.
  // The first one that passes both tests wins.
  for (D3DFORMAT z : kDepthFormats)
    if (d.D3D->CheckDeviceFormat(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, d.DisplayMode.Format, D3DUSAGE_DEPTHSTENCIL,
                                 D3DRTYPE_SURFACE, z) == D3D_OK &&
        d.D3D->CheckDepthStencilMatch(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, d.DisplayMode.Format, d.ScreenFormat,
                                      z) == D3D_OK) {
      d.ZFormat = z;
      break;
    }
  sVERIFY(d.ZFormat != D3DFMT_UNKNOWN);
  // Both 24-bit layouts count as 24, whether or not they carry stencil bits.
  d.ZBits = d.ZFormat == D3DFMT_D32 ? 32 : d.ZFormat == D3DFMT_D16 ? 16 : 24;
  pp.AutoDepthStencilFormat = d.ZFormat;

  d.AlphaRTFormat = D3DFMT_UNKNOWN;
  for (D3DFORMAT f : kAlphaRTFormats)
    if (d.D3D->CheckDeviceFormat(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, d.ScreenFormat, D3DUSAGE_RENDERTARGET,
                                 D3DRTYPE_TEXTURE, f) == D3D_OK) {
      d.AlphaRTFormat = f;
      break;
    }
  if (d.AlphaRTFormat == D3DFMT_UNKNOWN) sLog("Warning: Device does not support a rendertarget format with alpha\n");

  sLog("sformat %d zformat %d\n", sInt(d.ScreenFormat), sInt(d.ZFormat));
  // Only the 32-bit format without alpha is swapped for its alpha twin here; MakeRenderTexture
  // handles the 16-bit ones through AlphaRTFormat.
  d.RTFormat = d.ScreenFormat == D3DFMT_X8R8G8B8 ? D3DFMT_A8R8G8B8 : d.ScreenFormat;
}

// The device objects of the render-target table; the textures stay in the table to be remade.
void ReleaseRenderTargetObjects() {
  for (sTexture* t : sDX.RenderTargets)
    if (t) {
      ReleaseIf(t->Texture);
      ReleaseIf(t->Surface);
    }
}

// The device-lifetime resources that a reset must give back before the device can be reset.
void ReleaseDeviceResources() {
  sDeviceState& d = sDX;
  ReleaseRenderTargetObjects();
  ReleaseIf(d.NormCube);
  for (auto& b : d.Block) ReleaseIf(b);
  ReleaseIf(d.LargeZ);
  if (sDXHooks.ReleaseVideoTextures) sDXHooks.ReleaseVideoTextures();
  ReleaseIf(d.QuadIndices);
  ReleaseIf(d.GridIndices);
  if (sDXHooks.ReleaseDefaultPoolBuffers) sDXHooks.ReleaseDefaultPoolBuffers();
  // Nothing of the default pool may stay bound: the device would refuse the reset.
  for (sInt i = 0; i < sTEXCACHE_STAGES; i++) d.Device->SetTexture(DWORD(i), nullptr);
  d.Device->SetStreamSource(0, nullptr, 0, 0);
  d.Device->SetIndices(nullptr);
  // The cache is cleared along with the stages, otherwise SetCachedTexture would take an unbound
  // texture for a bound one and skip the call.
  for (auto& t : d.TextureCache) t = nullptr;
  // Binding the primary surfaces again pushes out any other target or depth surface that is still
  // set, and with it the reference the device holds on it. Only then are our own references to
  // them dropped.
  if (d.Primary) d.Device->SetRenderTarget(0, d.Primary);
  if (d.PrimaryZ) d.Device->SetDepthStencilSurface(d.PrimaryZ);
  ReleaseIf(d.Primary);
  ReleaseIf(d.PrimaryZ);
  d.FrameCounter++;
}

// The parameters come by value because Reset may write to them; each further attempt thus starts
// from what ChooseFormats set up.
HRESULT TryReset(D3DPRESENT_PARAMETERS pp, sInt width, sInt height) {
  pp.BackBufferWidth = UINT(width);
  pp.BackBufferHeight = UINT(height);
  HRESULT hr = sDX.Device->Reset(&pp);
  sLog("*** Lost Device Reset %08x %d\n", sU32(hr), sInt(hr & 0xFFF));
  return hr;
}

// In a window there is one attempt. In full screen the requested size is tried first, then the
// last size that worked, then 800 x 600, and only after that does the program stop.
void ResetDevice(D3DPRESENT_PARAMETERS& pp, sInt width, sInt height) {
  sShellState& s = sShellVars;
  sDeviceState& d = sDX;
  ReleaseDeviceResources();
  if (!IsFullscreen()) {
    if (FAILED(TryReset(pp, width, height))) sFatal("problem setting display mode");
  } else if (FAILED(TryReset(pp, s.DevWidth, s.DevHeight))) {
    // If 800 x 600 itself was the request, there is no smaller size to fall back to.
    if (s.DevWidth == 800 && s.DevHeight == 600) sFatal("problem setting display mode");
    s.DevWidth = d.LastWidth;
    s.DevHeight = d.LastHeight;
    if (FAILED(TryReset(pp, s.DevWidth, s.DevHeight))) {
      s.DevWidth = 800;
      s.DevHeight = 600;
      if (FAILED(TryReset(pp, s.DevWidth, s.DevHeight))) sFatal("problem setting display mode");
    }
  }
  sLog("*** Lost Device Reacquired\n");
  DeviceLostState = 0;
  if (IsFullscreen()) {
    // The stand-in's full-screen window already covers the screen at the mode's size: no move needed.
    s.ReqWidth = s.DevWidth;
    s.ReqHeight = s.DevHeight;
    // The size that worked becomes the fallback for the next reset.
    d.LastWidth = s.DevWidth;
    d.LastHeight = s.DevHeight;
  }
  if (s.Window) InvalidateRect(s.Window, nullptr, FALSE);
}

// Works down through sizes until a device is created: first the requested size, then 800 x 600,
// then the smallest mode in the list. After that count stays 0 and CheckDxError ends the program
// with the last error.
void FirstCreate(D3DPRESENT_PARAMETERS& pp) {
  sShellState& s = sShellVars;
  sDeviceState& d = sDX;
  for (sInt retry = 0;; retry++) {
    // The choice is repeated on each pass because in full screen the parameters take their size
    // from DevWidth and DevHeight, which the previous pass may have changed.
    ChooseFormats(pp);
    HRESULT hr = d.D3D->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, s.Window,
                                     D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_PUREDEVICE, &pp, &d.Device);
    if (FAILED(hr))
      hr = d.D3D->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, s.Window,
                               D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_PUREDEVICE, &pp, &d.Device);
    if (SUCCEEDED(hr)) break;
    d.Device = nullptr;
    if (retry == 0) {
      sLog("mega-retry from %dx%d!\n", s.DevWidth, s.DevHeight);
      s.DevWidth = 800;
      s.DevHeight = 600;
      continue;
    }
    sScreenMode modes[sSCREENMODE_MAX];
    sInt count = 0;
    if (retry == 1) EnumScreenModes(modes, &count, nullptr, 0);
    if (count == 0) CheckDxError(hr, __FILE__, __LINE__);
    sInt best = 0;
    for (sInt i = 1; i < count; i++)
      if (modes[i].Width * modes[i].Height < modes[best].Width * modes[best].Height) best = i;
    s.DevWidth = modes[best].Width;
    s.DevHeight = modes[best].Height;
  }
  d.LastWidth = s.DevWidth;
  d.LastHeight = s.DevHeight;
}

// Managed buffers would survive a reset, but RebuildResources makes new ones without looking at
// the old pointer. That is why ReleaseDeviceResources has to release them first.
void FillIndices(IDirect3DIndexBuffer9** out, sInt count, void (*fill)(sU16*)) {
  sDXCHECK(sDX.Device->CreateIndexBuffer(UINT(count * 2), D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED, out,
                                         nullptr));
  void* data = nullptr;
  sDXCHECK(sLockIndexBuffer(*out, &data));
  fill(static_cast<sU16*>(data));
  sDXCHECK((*out)->Unlock());
}

void FillQuads(sU16* p) {
  for (sInt q = 0; q < sQUAD_COUNT; q++) {
    sU16 v = sU16(4 * q);
    const sU16 tri[6] = {sU16(v + 3), sU16(v + 1), sU16(v + 2), sU16(v + 3), sU16(v + 2), v};
    for (sU16 i : tri) *p++ = i;
  }
}

// Each patch has its own side * side vertices, and its last row and column start no cell, which
// gives (side - 1) * (side - 1) cells of six indices. The two triangles of a cell share the
// diagonal from a + 1 to a + side. RebuildResources sizes the buffer by the same formula.
void FillGrid(sU16* p) {
  constexpr sInt side = sGRID_SIDE;
  for (sInt patch = 0; patch < sGRID_PATCHES; patch++)
    for (sInt row = 0; row < side - 1; row++)
      for (sInt col = 0; col < side - 1; col++) {
        sU16 a = sU16(side * side * patch + side * row + col);
        const sU16 tri[6] = {sU16(a + 1), a, sU16(a + side), sU16(a + 1), sU16(a + side), sU16(a + side + 1)};
        for (sU16 i : tri) *p++ = i;
      }
}

// Width and height of a render target by the clamping rules.
void RenderTargetSize(sU32 flags, sInt* width, sInt* height) {
  const sShellState& s = sShellVars;
  // A screen-sized target ignores the size passed in.
  sInt w = (flags & sRTF_SCREEN) ? s.DevWidth : *width;
  sInt h = (flags & sRTF_SCREEN) ? s.DevHeight : *height;
  w = sMin(w, sInt(sDX.Caps.MaxTextureWidth));
  h = sMin(h, sInt(sDX.Caps.MaxTextureHeight));
  // Only texture targets larger than the screen in some direction are cut further. The large depth
  // surface, where it exists, sets the limit, since a depth surface must be at least as large as
  // the target it is used with.
  if ((flags & sRTF_TEXTURE) && !(flags & sRTF_NOCLAMP) && (w > s.DevWidth || h > s.DevHeight)) {
    if (sDX.LargeZ) {
      w = sMin(w, sLARGEZ_SIZE);
      h = sMin(h, sLARGEZ_SIZE);
    } else {
      w = sMin(w, sNextPow2(s.DevWidth, 1));
      h = sMin(h, sNextPow2(s.DevHeight, 1));
    }
  }
  *width = w;
  *height = h;
}

// Creates the Direct3D texture of a render target from its fields. False on failure.
sBool MakeRenderTexture(sTexture* t) {
  const sDeviceState& d = sDX;
  // A screen format without usable alpha is replaced by the alpha format found in ChooseFormats,
  // if there is one.
  D3DFORMAT format = d.RTFormat;
  if (d.AlphaRTFormat != D3DFMT_UNKNOWN &&
      (format == D3DFMT_X8R8G8B8 || format == D3DFMT_X1R5G5B5 || format == D3DFMT_R5G6B5))
    format = d.AlphaRTFormat;
  // Without a chosen format this counts as success and leaves the texture null. The target is in
  // the table, so the next RebuildResources creates it.
  if (format == D3DFMT_UNKNOWN) return true;
  t->Usage = (t->RTFlags & sRTF_NOUSAGE) ? 0 : D3DUSAGE_RENDERTARGET;
  t->Format = sBitmapFormatOf(format);
  // Default-pool textures are lost in a reset, which is why targets are kept in a table and made
  // again from their fields.
  HRESULT hr = d.Device->CreateTexture(UINT(t->Width), UINT(t->Height), 1, t->Usage, format, D3DPOOL_DEFAULT,
                                       &t->Texture, nullptr);
  sLog("*** RenderTarget %d x %d (format = %d)\n", t->Width, t->Height, sInt(format));
  if (FAILED(hr)) t->Texture = nullptr;
  return SUCCEEDED(hr);
}

// Step 9: what every creation and reset rebuilds.
void RebuildResources() {
  sShellState& s = sShellVars;
  sDeviceState& d = sDX;
  IDirect3DDevice9* dev = d.Device;
  // The capabilities come first because the shader test in SetMaterialPathMask and the limits in
  // RenderTargetSize read them.
  sDXCHECK(dev->GetDeviceCaps(&d.Caps));
  SetMaterialPathMask(sMPM_FIXED | sMPM_STAGES | sMPM_SHADERS);
  for (sInt f = 0; f < sBF_COUNT; f++) {
    D3DFORMAT df = sDeviceFormat(f);
    d.TexSupport[f] = df != D3DFMT_UNKNOWN &&
                      d.D3D->CheckDeviceFormat(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, d.ScreenFormat, 0,
                                               D3DRTYPE_TEXTURE, df) == D3D_OK;
  }
  sDXCHECK(dev->SetFVF(D3DFVF_XYZ));
  for (sTexture* t : d.RenderTargets) {
    if (!t) continue;
    // A texture still present here means the release before the reset missed it, and creating a
    // new one would leak it.
    sVERIFY(!t->Texture);
    if (t->RTFlags & sRTF_SCREEN) RenderTargetSize(t->RTFlags, &t->Width, &t->Height);
    if (!MakeRenderTexture(t)) sFatal("could not (re)create render-to-texture effects");
  }
  // Missing block surfaces are tolerated: the pointer stays null and the flag records it.
  d.BlocksMissing = false;
  for (auto& b : d.Block)
    if (FAILED(dev->CreateOffscreenPlainSurface(sDXBLOCK_SIZE, sDXBLOCK_SIZE, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &b,
                                                nullptr))) {
      b = nullptr;
      d.BlocksMissing = true;
    }
  s.HideCursorOnce = IsFullscreen();

  // The back buffer is fetched only to learn the size Direct3D really gave, and its reference is
  // dropped again at once.
  sDXCHECK(dev->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &d.Primary));
  D3DSURFACE_DESC desc;
  sDXCHECK(d.Primary->GetDesc(&desc));
  d.Primary->Release();
  d.Primary = nullptr;
  s.DevWidth = sInt(desc.Width);
  s.DevHeight = sInt(desc.Height);
  sLog("new viewport %d x %d\n", s.DevWidth, s.DevHeight);
  // Both calls add a reference, which has to be given back before the next reset.
  sDXCHECK(dev->GetRenderTarget(0, &d.Primary));
  sDXCHECK(dev->GetDepthStencilSurface(&d.PrimaryZ));

  FillIndices(&d.QuadIndices, sQUAD_COUNT * 6, FillQuads);
  // The large depth surface is needed only if the screen is smaller than it in at least one
  // direction. If it cannot be made, RenderTargetSize falls back to limits based on the screen
  // size.
  if ((WindowFlags & sWF_LARGEDEPTH) && (s.DevWidth < sLARGEZ_SIZE || s.DevHeight < sLARGEZ_SIZE) &&
      FAILED(dev->CreateDepthStencilSurface(sLARGEZ_SIZE, sLARGEZ_SIZE, d.ZFormat, D3DMULTISAMPLE_NONE, 0, TRUE,
                                            &d.LargeZ, nullptr)))
    d.LargeZ = nullptr;
  FillIndices(&d.GridIndices, sGRID_PATCHES * (sGRID_SIDE - 1) * (sGRID_SIDE - 1) * 6, FillGrid);
  CreateNormCube();
  if (sDXHooks.MaterialDeviceReset) sDXHooks.MaterialDeviceReset();
  // The application is called after the shared buffers, targets and cube map exist, so its handler
  // can rely on them.
  if (sApp) sApp->OnDeviceReset();
  if (sDXHooks.ChooseVideoFormat) sDXHooks.ChooseVideoFormat();
}

}  // namespace

// ---- formats ----

D3DFORMAT sDeviceFormat(sInt bitmapFormat) {
  switch (bitmapFormat) {
    case sBF_RGB565: return D3DFMT_R5G6B5;
    case sBF_ARGB1555: return D3DFMT_A1R5G5B5;
    case sBF_ARGB4444: return D3DFMT_A4R4G4B4;
    case sBF_ARGB8888: return D3DFMT_A8R8G8B8;
    case sBF_DXT1: return D3DFMT_DXT1;
    case sBF_DXT3: return D3DFMT_DXT3;
    case sBF_DXT5: return D3DFMT_DXT5;
    default: return D3DFMT_UNKNOWN;
  }
}

// Not an exact inverse of sDeviceFormat: the variants without alpha map to the matching alpha
// formats, so a round trip can turn X8R8G8B8 into A8R8G8B8.
sInt sBitmapFormatOf(D3DFORMAT format) {
  switch (format) {
    case D3DFMT_R5G6B5: return sBF_RGB565;
    case D3DFMT_A1R5G5B5:
    case D3DFMT_X1R5G5B5: return sBF_ARGB1555;
    case D3DFMT_A4R4G4B4: return sBF_ARGB4444;
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8: return sBF_ARGB8888;
    case D3DFMT_DXT1: return sBF_DXT1;
    case D3DFMT_DXT3: return sBF_DXT3;
    case D3DFMT_DXT5: return sBF_DXT5;
    default: return sBF_NONE;
  }
}

// ---- creation, reset, release ----

void CreateDevice(sBool first, sInt width, sInt height) {
  sDeviceState& d = sDX;
  if (first) {
    if (sDXHooks.ClearSharedBuffers) sDXHooks.ClearSharedBuffers();
    d.FrameCounter = 0;
    DeviceLostState = 0;
    if (sDXHooks.CreateStateBufferCache) sDXHooks.CreateStateBufferCache();
  }
  for (auto& t : d.TextureCache) t = nullptr;
  // A new or reset device has default states, so old cache entries would be wrong. The all-ones
  // value marks an entry as unknown and lets the next ordinary value through.
  for (auto& v : d.StateCache) v = 0xFFFFFFFFu;

  if (first) {
    d.D3D = Direct3DCreate9(D3D_SDK_VERSION);
    if (!d.D3D) sFatal("could not open DirectX 9");
    // The display mode has to be known before FirstCreate, because ChooseFormats tests the depth
    // formats against it.
    sDXCHECK(d.D3D->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &d.DisplayMode));
  }
  sVERIFY(d.D3D);
  D3DPRESENT_PARAMETERS pp;
  if (first) {
    FirstCreate(pp);
  } else {
    sVERIFY(d.Device);
    ChooseFormats(pp);
    ResetDevice(pp, width, height);
  }
  RebuildResources();
}

sS32 DXTestCooperativeLevel() {
  // No device is reported as a lost one, so callers need no separate test.
  if (!sDX.Device) return sD3DERR_DEVICELOST;
  return sDX.Device->TestCooperativeLevel();
}

// Releases in order of dependence: bindings first, then the resources, then the device, and the
// Direct3D object last. The state buffer cache is freed even if no device was ever made.
void DXExit() {
  sDeviceState& d = sDX;
  if (!d.Device) {
    if (sDXHooks.FreeStateBufferCache) sDXHooks.FreeStateBufferCache();
    return;
  }
  sLog("--- DXExit final refcounts:\n");
  if (d.Primary) d.Device->SetRenderTarget(0, d.Primary);
  if (d.PrimaryZ) d.Device->SetDepthStencilSurface(d.PrimaryZ);
  for (sInt i = 0; i < sTEXCACHE_STAGES; i++) d.Device->SetTexture(DWORD(i), nullptr);
  for (auto& t : d.TextureCache) t = nullptr;
  // Render targets stay with their owners; their device objects cannot outlive the device.
  ReleaseRenderTargetObjects();
  // Release returns the number of references left, so a nonzero count in the log points to someone
  // still holding the object.
  auto report = [](const sChar* format, auto*& p) {
    if (!p) return;
    sLog(format, sInt(p->Release()));
    p = nullptr;
  };
  report("- primary : %d\n", d.Primary);
  report("- primaryZ: %d\n", d.PrimaryZ);
  // The release hooks run while the device still exists, since what they free belongs to it.
  if (sDXHooks.ReleaseBackgrounds) sDXHooks.ReleaseBackgrounds();
  report("- dxblock 0: %d\n", d.Block[0]);
  report("- dxblock 1: %d\n", d.Block[1]);
  report("- dxblock 2: %d\n", d.Block[2]);
  report("- dxlargez: %d\n", d.LargeZ);
  if (sDXHooks.ReleaseSharedBuffers) sDXHooks.ReleaseSharedBuffers();
  report("- normcube: %d\n", d.NormCube);
  report("- quadbuffer: %d\n", d.QuadIndices);
  report("- gridbuffer: %d\n", d.GridIndices);
  report("- d3d device: %d\n", d.Device);
  report("- d3d: %d\n", d.D3D);
  if (sDXHooks.FreeStateBufferCache) sDXHooks.FreeStateBufferCache();
}

void CheckDxError(HRESULT hr, const sChar* file, sInt line) {
  if (FAILED(hr)) sFatal("%s(%d) : dx error %d (%08x)", file, line, sInt(hr & 0xFFF), sU32(hr));
}

// ---- caches ----

void SetCachedState(sInt key, sU32 value) {
  sVERIFY(key >= 0 && key < sSTATECACHE_SIZE);
  if (sDX.StateCache[key] == value) return;
  sDX.StateCache[key] = value;
  IDirect3DDevice9* dev = sDX.Device;
  if (key < 256)
    dev->SetRenderState(D3DRENDERSTATETYPE(key), value);
  else if (key < 512)
    dev->SetTextureStageState(DWORD((key >> 5) & 7), D3DTEXTURESTAGESTATETYPE(key & 31), value);
  else
    dev->SetSamplerState(DWORD((key >> 4) & 15), D3DSAMPLERSTATETYPE(key & 15), value);
}

// The cache holds a bare pointer without a reference. The counter rises only for real changes, not
// for requests the cache answers.
void SetCachedTexture(sInt stage, IDirect3DBaseTexture9* texture) {
  sVERIFY(stage >= 0 && stage < sTEXCACHE_STAGES);
  if (sDX.TextureCache[stage] == texture) return;
  sDX.TextureCache[stage] = texture;
  sDX.Device->SetTexture(DWORD(stage), texture);
  sRenderStats.SetTexture++;
}

// To be called before a texture goes away. Otherwise a new texture at the same address would look
// as if it were already bound, and SetCachedTexture would skip it.
void sForgetCachedTexture(IDirect3DBaseTexture9* texture) {
  for (sInt i = 0; i < sTEXCACHE_STAGES; i++)
    if (texture && sDX.TextureCache[i] == texture) {
      sDX.TextureCache[i] = nullptr;
      if (sDX.Device) sDX.Device->SetTexture(DWORD(i), nullptr);
    }
}

void SetMaterialPathMask(sU32 mask) {
  // The shader bit is dropped if the device lacks vertex or pixel shaders. The comparison comes
  // afterwards, so state buffers go stale only when the effective mask changes.
  if (!GetShaderSupport(nullptr)) mask &= ~sMPM_SHADERS;
  if (mask == sDX.MaterialPathMask) return;
  sDX.MaterialPathMask = mask;
  if (sDXHooks.MarkStateBuffersStale) sDXHooks.MarkStateBuffersStale();
}

// ---- render targets ----

sBool CreateRenderTarget(sTexture* t, sInt width, sInt height, sInt levels, sU32 flags) {
  sDeviceState& d = sDX;
  // A target that asks for neither special kind becomes a texture target, which also makes it
  // subject to the clamping in RenderTargetSize.
  if (!(flags & (sRTF_NOUSAGE | sRTF_OFFSCREEN))) flags |= sRTF_TEXTURE;
  RenderTargetSize(flags, &width, &height);
  t->ReleaseD3D();
  t->Texture = nullptr;
  t->Surface = nullptr;
  t->Usage = 0;
  t->Width = width;
  t->Height = height;
  t->Levels = levels;
  t->RTFlags = flags;

  // Offscreen surfaces live in system memory, which a reset leaves alone, so this path does not
  // enter them in the table.
  if (flags & sRTF_OFFSCREEN) {
    t->Format = sBitmapFormatOf(d.RTFormat);
    if (SUCCEEDED(d.Device->CreateOffscreenPlainSurface(UINT(width), UINT(height), d.RTFormat, D3DPOOL_SYSTEMMEM,
                                                        &t->Surface, nullptr)))
      return true;
    t->Surface = nullptr;
    if (flags & sRTF_SOFTFAIL) return false;
    sFatal("could not create offscreen surface");
  }

  // Stops at the first slot that is empty or already holds this texture.
  sInt slot = 0;
  while (slot < sRT_MAX && d.RenderTargets[slot] && d.RenderTargets[slot] != t) slot++;
  if (slot == sRT_MAX) sFatal("too many rendertargets (max is %d)", sRT_MAX);
  d.RenderTargets[slot] = t;
  if (MakeRenderTexture(t)) return true;
  // A target that may fail is taken out of the table again, or the next rebuild would try to
  // create it and stop the program.
  if (flags & sRTF_SOFTFAIL) {
    d.RenderTargets[slot] = nullptr;
    t->RTFlags = 0;
    return false;
  }
  sFatal("could not create render-to-texture effects");
}

// The table does not own its textures. An owner has to remove its entry before the texture dies,
// or the next release or rebuild would follow a dead pointer.
void RemoveRenderTarget(sTexture* texture) {
  for (sTexture*& t : sDX.RenderTargets)
    if (t == texture) t = nullptr;
}

// ---- normalisation cube map ----

void CreateNormCube() {
  sDeviceState& d = sDX;
  if (d.NormCube) return;
  sDXCHECK(d.Device->CreateCubeTexture(sNORMCUBE_SIZE, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &d.NormCube, nullptr));
  struct Axes {
    sF32 u[3], v[3];
  };
  // Each face lists its right and up directions; their cross product is the outward normal. Face 0
  // gives (1, 0, 0), and the rest follow in Direct3D's order -x, +y, -y, +z, -z.
  static const Axes faces[6] = {
      {{0, 0, -1}, {0, 1, 0}}, {{0, 0, 1}, {0, 1, 0}},  {{1, 0, 0}, {0, 0, -1}},
      {{1, 0, 0}, {0, 0, 1}},  {{1, 0, 0}, {0, 1, 0}},  {{-1, 0, 0}, {0, 1, 0}},
  };
  const sF32 half = (sNORMCUBE_SIZE - 1) * 0.5f;  // 31.5
  for (sInt f = 0; f < 6; f++) {
    const sF32* u = faces[f].u;
    const sF32* v = faces[f].v;
    const sF32 n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    D3DLOCKED_RECT lr;
    sDXCHECK(d.NormCube->LockRect(D3DCUBEMAP_FACES(f), 0, &lr, nullptr, 0));
    for (sInt y = 0; y < sNORMCUBE_SIZE; y++) {
      // Rows are stepped by the pitch, which may be larger than the visible row.
      sU32* row = reinterpret_cast<sU32*>(static_cast<sU8*>(lr.pBits) + y * lr.Pitch);
      for (sInt x = 0; x < sNORMCUBE_SIZE; x++) {
        sF32 dir[3];
        // Offsets run from -31.5 to 31.5, so the pixels lie evenly about the face centre. The sign
        // is turned for y because rows count downward while v points up.
        for (sInt i = 0; i < 3; i++) dir[i] = half * n[i] + (sF32(x) - half) * u[i] + (half - sF32(y)) * v[i];
        const sF32 inv = 1.0f / sSqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
        sU32 c = 0;
        // Each component is scaled from -1..1 to 1..255 with 0 at 128, and x, y, z end up in red,
        // green and blue. The direction (1, 0, 0) becomes 0xFF8080; alpha stays 0.
        for (sInt i = 0; i < 3; i++) c = c << 8 | sU32(sRoundToInt(127.0f * dir[i] * inv + 128.0f) & 0xFF);
        row[x] = c;
      }
    }
    sDXCHECK(d.NormCube->UnlockRect(D3DCUBEMAP_FACES(f), 0));
  }
}

// ---- capabilities ----

sBool SupportsDXT() {
  const D3DFORMAT dxt[3] = {D3DFMT_DXT1, D3DFMT_DXT3, D3DFMT_DXT5};
  for (D3DFORMAT f : dxt)
    if (sDX.D3D->CheckDeviceFormat(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, sDX.ScreenFormat, 0, D3DRTYPE_TEXTURE, f) !=
        D3D_OK)
      return false;
  return true;
}

sBool GetShaderSupport(sU32* version) {
  // The low word holds major and minor version, so pixel shader 2.0 reads as 0x0200. Callers that
  // need only the yes or no pass null.
  if (version) *version = sDX.Caps.PixelShaderVersion & 0xFFFF;
  return sDX.Caps.VertexShaderVersion != 0 && sDX.Caps.PixelShaderVersion != 0;
}

sBool SupportsDot3() { return (sDX.Caps.TextureOpCaps & D3DTEXOPCAPS_DOTPRODUCT3) != 0; }

// ---- screen modes ----

void EnumScreenModes(sScreenMode* modes, sInt* count, const sScreenMode* allowed, sInt allowedCount) {
  IDirect3D9* d3d = sDX.D3D;
  sLog("Screenmodes:\n");
  *count = 0;
  D3DFORMAT format = D3DFMT_UNKNOWN;
  // Only the first format that has modes is used; the others are not searched for further sizes.
  for (D3DFORMAT f : kModeFormats)
    if (d3d->GetAdapterModeCount(D3DADAPTER_DEFAULT, f) > 0) {
      format = f;
      break;
    }
  if (format == D3DFMT_UNKNOWN) return;
  const UINT n = d3d->GetAdapterModeCount(D3DADAPTER_DEFAULT, format);
  for (UINT i = 0; i < n && *count < sSCREENMODE_MAX; i++) {
    D3DDISPLAYMODE m;
    if (FAILED(d3d->EnumAdapterModes(D3DADAPTER_DEFAULT, format, i, &m))) continue;
    const sInt w = sInt(m.Width), h = sInt(m.Height);
    if (w < 800 || h < 600) continue;
    // With no allowed list every size qualifies and the pointer is never read, which is how
    // FirstCreate can pass null.
    sBool take = allowedCount <= 0;
    for (sInt a = 0; a < allowedCount && !take; a++) take = allowed[a].Width == w && allowed[a].Height == h;
    // The adapter lists a size once per refresh rate, so sizes already taken are dropped.
    for (sInt k = 0; k < *count && take; k++) take = !(modes[k].Width == w && modes[k].Height == h);
    if (take) modes[(*count)++] = sScreenMode{w, h};
  }
}

// ---- screenshot ----

sBitmap* GrabFrontBuffer() {
  sDeviceState& d = sDX;
  HWND window = sShellVars.Window;
  if (!d.Device || !window) return nullptr;
  RECT r;
  POINT origin = {0, 0};
  if (!GetClientRect(window, &r) || !ClientToScreen(window, &origin)) return nullptr;
  // The client rectangle on the screen, kept inside the scratch surface.
  const LONG left = sMax(0, origin.x), top = sMax(0, origin.y);
  // A window at x = -50 with a 400 pixel wide client area gives left = 0 and a width of 350. A
  // window wholly outside the screen gives zero or less and ends below.
  const sInt w = sMin(origin.x + r.right, LONG(d.DisplayMode.Width)) - left;
  const sInt h = sMin(origin.y + r.bottom, LONG(d.DisplayMode.Height)) - top;
  if (w <= 0 || h <= 0) return nullptr;
  IDirect3DSurface9* scratch = nullptr;
  // GetFrontBufferData copies the whole screen and requires this format, so the surface has the
  // size of the display mode and not of the window.
  if (FAILED(d.Device->CreateOffscreenPlainSurface(d.DisplayMode.Width, d.DisplayMode.Height, D3DFMT_A8R8G8B8,
                                                   D3DPOOL_SCRATCH, &scratch, nullptr)))
    return nullptr;
  sBitmap* bitmap = nullptr;
  D3DLOCKED_RECT lr;
  if (SUCCEEDED(d.Device->GetFrontBufferData(0, scratch)) &&
      SUCCEEDED(scratch->LockRect(&lr, nullptr, D3DLOCK_READONLY))) {
    bitmap = new sBitmap;
    bitmap->Create(sBF_ARGB8888, w, h, 1);
    for (sInt y = 0; y < h; y++)
      sMemCopy(bitmap->Pixels + y * w * 4, static_cast<const sU8*>(lr.pBits) + (top + y) * lr.Pitch + left * 4, w * 4);
    scratch->UnlockRect();
  }
  scratch->Release();
  return bitmap;
}

// ---- buffers ----

HRESULT sLockIndexBuffer(IDirect3DIndexBuffer9* buffer, void** data) {
  HRESULT hr;
  do hr = buffer->Lock(0, 0, data, 0);
  while (hr == D3DERR_WASSTILLDRAWING);
  return hr;
}
