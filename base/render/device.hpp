// The one Direct3D 9 device: creation with format choice and fall-backs, reset after loss or resizing, the
// resources that live as long as one device (swap-chain surfaces, large depth surface, read-back surfaces,
// quad and grid index buffers, normalisation cube map, render-to-texture targets), the state and texture
// caches, capability queries, screen modes, the front-buffer grab and the release at the end.
//
// Everything here runs on the main thread. The parts of other renderer layers that a creation, reset or
// release must drive (state-buffer cache, shared buffer table, video textures, background pictures) are
// reached through sDeviceHooks; a null entry is skipped.
#pragma once

#include "base/_bitmap.hpp"
#include "base/_types.hpp"
#include "compat/d3d9/d3d9.hpp"

class sTexture;

// ---- limits and flags ----

constexpr sInt sRT_MAX = 64;            // render-target table slots
constexpr sInt sSTATECACHE_SIZE = 1024; // state keys 0..1023
constexpr sInt sTEXCACHE_STAGES = 4;
constexpr sInt sDXBLOCK_COUNT = 3;      // 16 x 16 read-back surfaces
constexpr sInt sDXBLOCK_SIZE = 16;
constexpr sInt sLARGEZ_SIZE = 1024;
constexpr sInt sQUAD_COUNT = 8192;      // quads in the quad index buffer
constexpr sInt sGRID_PATCHES = 303;     // 9 x 9 vertex patches in the grid index buffer
constexpr sInt sGRID_SIDE = 9;
constexpr sInt sNORMCUBE_SIZE = 64;
constexpr sInt sSCREENMODE_MAX = 32;

// CreateRenderTarget flags.
constexpr sU32 sRTF_TEXTURE = 0x01;     // render-target texture (added when neither 2 nor 4 is given)
constexpr sU32 sRTF_NOUSAGE = 0x02;     // texture without render-target usage
constexpr sU32 sRTF_OFFSCREEN = 0x04;   // offscreen plain surface in system memory, not in the table
constexpr sU32 sRTF_NOCLAMP = 0x08;     // do not clamp to the screen
constexpr sU32 sRTF_SCREEN = 0x10;      // screen-sized: follows the device size
constexpr sU32 sRTF_SOFTFAIL = 0x20;    // report failure instead of ending the program

// Material path mask bits.
constexpr sU32 sMPM_FIXED = 1;
constexpr sU32 sMPM_STAGES = 2;
constexpr sU32 sMPM_SHADERS = 4;

// State keys: below 256 a render state, 256 + 32 x stage + state a texture-stage state, 512 + 16 x sampler +
// state a sampler state.
constexpr sInt sStageStateKey(sInt stage, sInt state) { return 256 + 32 * stage + state; }
constexpr sInt sSamplerStateKey(sInt sampler, sInt state) { return 512 + 16 * sampler + state; }

// ---- device state (one instance) ----

struct sDeviceState {
  IDirect3D9* D3D = nullptr;
  IDirect3DDevice9* Device = nullptr;
  D3DCAPS9 Caps = {};                       // taken after every creation or reset
  D3DDISPLAYMODE DisplayMode = {};          // the adapter's mode at creation
  D3DFORMAT ScreenFormat = D3DFMT_UNKNOWN;  // back buffer
  D3DFORMAT ZFormat = D3DFMT_UNKNOWN;
  sInt ZBits = 0;
  D3DFORMAT RTFormat = D3DFMT_UNKNOWN;       // back-buffer format, X8R8G8B8 made A8R8G8B8
  D3DFORMAT AlphaRTFormat = D3DFMT_UNKNOWN;  // none when the adapter has no alpha render-target texture
  sInt LastWidth = 0, LastHeight = 0;        // last working size (reset fall-back)
  IDirect3DSurface9* Primary = nullptr;      // swap chain's back buffer
  IDirect3DSurface9* PrimaryZ = nullptr;     // swap chain's depth surface
  IDirect3DSurface9* LargeZ = nullptr;
  IDirect3DSurface9* Block[sDXBLOCK_COUNT] = {};
  sBool BlocksMissing = false;
  sInt BlockIndex = 0;
  IDirect3DIndexBuffer9* QuadIndices = nullptr;
  IDirect3DIndexBuffer9* GridIndices = nullptr;
  IDirect3DCubeTexture9* NormCube = nullptr;
  sTexture* RenderTargets[sRT_MAX] = {};
  sU32 StateCache[sSTATECACHE_SIZE] = {};
  IDirect3DBaseTexture9* TextureCache[sTEXCACHE_STAGES] = {};
  sBool TexSupport[sBF_COUNT] = {};          // by bitmap pixel format
  sU32 MaterialPathMask = 7;
  sU32 FrameCounter = 0;                     // +1 at every reset and presented frame
};
extern sDeviceState sDX;

// Counters the frame statistics read.
struct sRenderCounters {
  sU32 SetTexture = 0;
  sU32 CreateTex = 0;
  sU32 UpdateTex = 0;
  sInt TexMemory = 0;  // bytes of the Direct3D textures alive
};
extern sRenderCounters sRenderStats;

// What creation, reset and release drive in the other renderer layers.
struct sDeviceHooks {
  void (*CreateStateBufferCache)();    // first creation
  void (*FreeStateBufferCache)();      // DXExit
  void (*MarkStateBuffersStale)();     // the material path mask changed
  void (*ClearSharedBuffers)();        // first creation: the shared vertex/index buffer table is emptied
  void (*ReleaseDefaultPoolBuffers)(); // reset: dynamic entries lose their buffer, transient ones go
  void (*ReleaseSharedBuffers)();      // DXExit: logs "- buf%d ib: %d\n" / "- buf%d vb: %d\n" per entry
  void (*ReleaseVideoTextures)();      // reset
  void (*ChooseVideoFormat)();         // end of creation and reset, while the video object exists
  void (*MaterialDeviceReset)();       // end of creation and reset: the material layer forgets device state
  void (*ReleaseBackgrounds)();        // DXExit: the three background pictures
};
extern sDeviceHooks sDXHooks;

// ---- entry points ----

// Creates the device (first true) or resets it; width and height are used only for a windowed reset.
void CreateDevice(sBool first, sInt width, sInt height);
// 0 while usable; sD3DERR_DEVICELOST while lost or without a device; otherwise the device's answer.
sS32 DXTestCooperativeLevel();
void DXExit();
// Fatal "%s(%d) : dx error %d (%08x)" when hr is a failure.
void CheckDxError(HRESULT hr, const sChar* file, sInt line);
#define sDXCHECK(expr) CheckDxError((expr), __FILE__, __LINE__)

void SetCachedState(sInt key, sU32 value);
void SetCachedTexture(sInt stage, IDirect3DBaseTexture9* texture);
void SetMaterialPathMask(sU32 mask);
// Unbinds a texture that is about to be released from every stage of the cache that holds it.
void sForgetCachedTexture(IDirect3DBaseTexture9* texture);

// Makes a texture a render target; false only on a failure with sRTF_SOFTFAIL.
sBool CreateRenderTarget(sTexture* texture, sInt width, sInt height, sInt levels, sU32 flags);
// Clears the table slot that holds this texture (its destructor calls this).
void RemoveRenderTarget(sTexture* texture);
void CreateNormCube();

sBool SupportsDXT();
sBool GetShaderSupport(sU32* version);
sBool SupportsDot3();

struct sScreenMode {
  sInt Width, Height;
};
// Up to 32 distinct sizes of at least 800 x 600; with allowedCount > 0 only sizes in the allowed list.
void EnumScreenModes(sScreenMode* modes, sInt* count, const sScreenMode* allowed, sInt allowedCount);

// The window's client area from the front buffer as a new 32-bit bitmap (the caller owns it); null without
// a device or when the grab fails.
sBitmap* GrabFrontBuffer();

// Locks an index buffer, retrying while the device is still drawing.
HRESULT sLockIndexBuffer(IDirect3DIndexBuffer9* buffer, void** data);

// The Direct3D format of a bitmap pixel format (D3DFMT_UNKNOWN when it has none), and back.
D3DFORMAT sDeviceFormat(sInt bitmapFormat);
sInt sBitmapFormatOf(D3DFORMAT format);
