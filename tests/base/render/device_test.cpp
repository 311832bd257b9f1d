// The Direct3D device layer against the recording fake: creation and its fall-backs, reset after loss or a
// size request, the shared index buffers and the normalisation cube map, the caches, render targets, screen
// modes and the release log.
#include <gtest/gtest.h>

#include "base/_bitmap.hpp"
#include "base/render/texture.hpp"
#include "tests/base/render/device_fixture.hpp"
#include "tests/support/broker_scope.hpp"

namespace {

using lark_test::DeviceTest;
using Strings = std::vector<std::string>;

// Builds the text the fake records for CreateDevice, so a test compares whole argument lists as
// strings. The behaviour flags print as eight hex digits (0x50 becomes 0x00000050) and the format
// as its D3DFORMAT number: 21 is A8R8G8B8, 22 is X8R8G8B8.
std::string CreateCall(DWORD behaviour, int w, int h, int format, int windowed = 0) {
  char b[96];
  std::snprintf(b, sizeof b, "CreateDevice(0,1,0x%08x,%d,%d,%d,%d)", unsigned(behaviour), w, h, format, windowed);
  return b;
}

// ---- creation ----

TEST_F(DeviceTest, CreationFallsBackToSoftwareThen800x600ThenSmallestListedMode) {
  // 640x480 is the smallest entry, yet it is not a candidate: the expected last resort is
  // 1152x864, which is listed at two refresh rates and after a larger mode, so list order must not
  // decide.
  fake.modes = {{1280, 1024, 60, D3DFMT_X8R8G8B8}, {1152, 864, 60, D3DFMT_X8R8G8B8},
                {640, 480, 60, D3DFMT_X8R8G8B8}, {1152, 864, 75, D3DFMT_X8R8G8B8}};
  // Four failures use up the two vertex-processing variants at 1024x768 and the same two at
  // 800x600. The fifth call, at the size taken from the mode list, is the first to succeed.
  fake.FailNext("CreateDevice", D3DERR_NOTAVAILABLE, 4);
  CreateDevice(true, 0, 0);

  EXPECT_EQ(fake.CallsNamed("CreateDevice"),
            (Strings{CreateCall(0x50, 1024, 768, 21), CreateCall(0x30, 1024, 768, 21), CreateCall(0x50, 800, 600, 21),
                     CreateCall(0x30, 800, 600, 21), CreateCall(0x50, 1152, 864, 21)}));
  EXPECT_EQ(LogLines("mega-retry"), Strings{"mega-retry from 1024x768!\n"});
  EXPECT_EQ(LogLines("Screenmodes"), Strings{"Screenmodes:\n"});
  // The formats are logged once for each size tried, not once for each call: five CreateDevice
  // calls, but three sizes.
  EXPECT_EQ(LogLines("sformat"), Strings(3, "sformat 21 zformat 71\n"));
  EXPECT_EQ(LogLines("new viewport"), Strings{"new viewport 1152 x 864\n"});
  // The size that finally worked is kept here. A later fullscreen reset that fails falls back to
  // it first.
  EXPECT_EQ(sDX.LastWidth, 1152);
  EXPECT_EQ(sDX.LastHeight, 864);
  EXPECT_EQ(sShellVars.HideCursorOnce, true);
}

TEST_F(DeviceTest, CreationFailingAtEverySizeIsFatal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // EXPECT_EXIT runs its statement in a child process, so the device state of this process stays
  // untouched and the second check below again starts without a device.
  fake.FailAlways("CreateDevice", D3DERR_NOTAVAILABLE);
  // The decimal number in the message is the low 16 bits of the HRESULT: 0x086a is 2154.
  EXPECT_EXIT(CreateDevice(true, 0, 0), testing::ExitedWithCode(1), "dx error 2154 \\(8876086a\\)");
  fake.modes.clear();  // nothing listed: fatal right after the 800 x 600 try
  EXPECT_EXIT(CreateDevice(true, 0, 0), testing::ExitedWithCode(1), "render/device.cpp\\([0-9]+\\) : dx error 2154");
}

TEST_F(DeviceTest, NoDirect3DIsFatal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  fake.FailAlways("Direct3DCreate9", E_FAIL);
  EXPECT_EXIT(CreateDevice(true, 0, 0), testing::ExitedWithCode(1), "could not open DirectX 9");
}

// One row of the format test: the formats the fake refuses by usage, then the formats and depth
// bits the device layer must settle on. The refusals are split because one format may be valid for
// one usage and not for another.
struct FormatCase {
  const char* what;
  sInt colorMode;
  bool fullscreen;
  std::vector<D3DFORMAT> refusedRT;     // refused with render-target usage
  std::vector<D3DFORMAT> refusedDepth;  // refused as depth-stencil
  D3DFORMAT screen, depth, rt, alphaRT;
  sInt zbits;
};

TEST_F(DeviceTest, FormatChoiceByCandidates) {
  // Each row refuses a little more, to show the next candidate being taken. Depth goes from D32 to
  // D24X8, D24S8 and D16 as the earlier ones are refused. In the second row the screen falls to
  // X8R8G8B8 and the alpha target to A4R4G4B4, while RTFormat is still expected to be A8R8G8B8.
  const FormatCase cases[] = {
      {"all", 0, true, {}, {}, D3DFMT_A8R8G8B8, D3DFMT_D32, D3DFMT_A8R8G8B8, D3DFMT_A8R8G8B8, 32},
      {"no A8R8G8B8 target",
       0, true, {D3DFMT_A8R8G8B8}, {D3DFMT_D32}, D3DFMT_X8R8G8B8, D3DFMT_D24X8, D3DFMT_A8R8G8B8, D3DFMT_A4R4G4B4, 24},
      {"16-bit mode", 1, true, {D3DFMT_A1R5G5B5}, {D3DFMT_D32, D3DFMT_D24X8, D3DFMT_D24S8},
       D3DFMT_R5G6B5, D3DFMT_D16, D3DFMT_R5G6B5, D3DFMT_A8R8G8B8, 16},
      {"no target at all: last candidate", 2, true,
       {D3DFMT_A1R5G5B5, D3DFMT_R5G6B5, D3DFMT_X1R5G5B5, D3DFMT_A8R8G8B8, D3DFMT_A4R4G4B4}, {D3DFMT_D32, D3DFMT_D24X8},
       D3DFMT_X1R5G5B5, D3DFMT_D24S8, D3DFMT_X1R5G5B5, D3DFMT_UNKNOWN, 24},
      {"windowed: display format", 0, false, {D3DFMT_X8R8G8B8}, {}, D3DFMT_X8R8G8B8, D3DFMT_D32, D3DFMT_A8R8G8B8,
       D3DFMT_A8R8G8B8, 32},
  };
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A fake of its own for each row, which takes the place of the fixture's while it lives, so
    // refusals from one row do not carry over to the next.
    lark_d3d9::FakeDirect3D9 local;
    // The init capture copies the fake's default check before the assignment replaces it, so
    // formats a row does not mention still get the normal answer. Holding c by reference is fine
    // because the fake dies within the same iteration.
    local.checkFormat = [&c, base = local.checkFormat](DWORD u, D3DRESOURCETYPE r, D3DFORMAT f) -> HRESULT {
      for (D3DFORMAT x : c.refusedRT)
        if (x == f && (u & D3DUSAGE_RENDERTARGET)) return D3DERR_NOTAVAILABLE;
      for (D3DFORMAT x : c.refusedDepth)
        if (x == f && (u & D3DUSAGE_DEPTHSTENCIL)) return D3DERR_NOTAVAILABLE;
      return base(u, r, f);
    };
    sShellVars.ColorMode = c.colorMode;
    WindowFlags = sWF_D3D | (c.fullscreen ? sWF_FULLSCREEN : 0);
    // The warning is searched for in the whole log, so lines from earlier rows have to go first.
    log.Clear();
    CreateDevice(true, 0, 0);
    EXPECT_EQ(sDX.ScreenFormat, c.screen);
    EXPECT_EQ(sDX.ZFormat, c.depth);
    EXPECT_EQ(sDX.ZBits, c.zbits);
    EXPECT_EQ(sDX.RTFormat, c.rt);
    EXPECT_EQ(sDX.AlphaRTFormat, c.alphaRT);
    EXPECT_EQ(log.Contains("Warning: Device does not support a rendertarget format with alpha\n"),
              c.alphaRT == D3DFMT_UNKNOWN);
    EXPECT_EQ(local.device->Params().Windowed, c.fullscreen ? FALSE : TRUE);
    EXPECT_EQ(local.device->Params().SwapEffect, c.fullscreen ? D3DSWAPEFFECT_DISCARD : D3DSWAPEFFECT_COPY);
    // The device must be let go while the row's fake still exists. Clearing sDX afterwards makes
    // the next row choose its formats from a fresh state.
    DXExit();
    sDX = sDeviceState{};
  }
}

TEST_F(DeviceTest, TextureSupportTableAndCapabilities) {
  // No usage is given, so both formats are refused for every usage. Losing DXT3 alone is enough to
  // make SupportsDXT answer false below.
  Refuse({D3DFMT_DXT3, D3DFMT_R5G6B5});
  // Without texture operation bits the device cannot offer the dot product operation, which
  // SupportsDot3 must report.
  fake.caps.TextureOpCaps = 0;
  CreateDevice(true, 0, 0);
  // Indexed by the sBF_ format number. The true entries are 2, 3, 5, 12 and 14.
  const bool expected[18] = {false, false, true, true, false, true, false, false, false,
                             false, false, false, true, false, true, false, false, false};
  for (int f = 0; f < 18; f++) EXPECT_EQ(sDX.TexSupport[f], expected[f]) << "format " << f;
  EXPECT_FALSE(SupportsDXT());
  EXPECT_FALSE(SupportsDot3());
  sU32 version = 0;
  EXPECT_TRUE(GetShaderSupport(&version));
  // Major version in the high byte and minor in the low byte: shader version 1.1.
  EXPECT_EQ(version, 0x0101u);
  EXPECT_EQ(sDX.MaterialPathMask, 7u);
}

TEST_F(DeviceTest, DeviceWithoutShadersGetsPathMask3) {
  // Static, so that the lambda without captures can reach it. It outlives the test, hence the
  // explicit zero on the next line for repeated runs.
  static int stale = 0;
  stale = 0;
  sDXHooks.MarkStateBuffersStale = [] { stale++; };
  fake.caps.PixelShaderVersion = 0;
  CreateDevice(true, 0, 0);
  EXPECT_EQ(sDX.MaterialPathMask, 3u);
  EXPECT_FALSE(GetShaderSupport(nullptr));
  EXPECT_EQ(stale, 1);
  SetMaterialPathMask(7);  // bit 4 is dropped again: no change, no stale mark
  EXPECT_EQ(sDX.MaterialPathMask, 3u);
  EXPECT_EQ(stale, 1);
  // Dropping from 3 to 1 is a real change of the mask, so the state buffers are marked stale once
  // more.
  SetMaterialPathMask(1);
  EXPECT_EQ(stale, 2);
}

// ---- shared resources ----

std::vector<sU16> IndicesOf(IDirect3DIndexBuffer9* buffer) {
  // The size in the description is in bytes, and each index takes two. Offset and size 0 in the
  // lock mean the whole buffer. The words are copied out before the unlock, since the pointer is
  // valid only while the buffer is locked.
  D3DINDEXBUFFER_DESC d;
  buffer->GetDesc(&d);
  void* p = nullptr;
  EXPECT_EQ(buffer->Lock(0, 0, &p, D3DLOCK_READONLY), D3D_OK);
  const auto* w = static_cast<const sU16*>(p);
  std::vector<sU16> out(w, w + d.Size / 2);
  buffer->Unlock();
  return out;
}

TEST_F(DeviceTest, QuadAndGridIndexPatterns) {
  CreateDevice(true, 0, 0);
  ASSERT_TRUE(sDX.QuadIndices && sDX.GridIndices);
  for (IDirect3DIndexBuffer9* b : {sDX.QuadIndices, sDX.GridIndices}) {
    D3DINDEXBUFFER_DESC d;
    b->GetDesc(&d);
    EXPECT_EQ(d.Pool, D3DPOOL_MANAGED);
    EXPECT_EQ(d.Usage, D3DUSAGE_WRITEONLY);
    EXPECT_EQ(d.Format, D3DFMT_INDEX16);
  }
  const std::vector<sU16> quad = IndicesOf(sDX.QuadIndices);
  // Room for 8192 quads of four vertices and six indices. For a quad whose first vertex is b the
  // order is b+3, b+1, b+2, b+3, b+2, b, so the second quad (b = 4) gives 7, 5, 6, 7, 6, 4.
  ASSERT_EQ(quad.size(), 8192u * 6);
  EXPECT_EQ(std::vector<sU16>(quad.begin(), quad.begin() + 12),
            (std::vector<sU16>{3, 1, 2, 3, 2, 0, 7, 5, 6, 7, 6, 4}));
  // The last quad starts at vertex 8191 * 4 = 32764 and ends at 32767, well inside 16 bits.
  EXPECT_EQ(std::vector<sU16>(quad.end() - 6, quad.end()),
            (std::vector<sU16>{32767, 32765, 32766, 32767, 32766, 32764}));

  const std::vector<sU16> grid = IndicesOf(sDX.GridIndices);
  // 303 patches of 8 x 8 cells, six indices a cell. A patch has 9 x 9 = 81 vertices, so the step
  // to the next row is 9 and to the next patch 81. A cell with first vertex a is a+1, a, a+9, a+1,
  // a+9, a+10.
  ASSERT_EQ(grid.size(), 303u * 64 * 6);
  EXPECT_EQ(std::vector<sU16>(grid.begin(), grid.begin() + 6), (std::vector<sU16>{1, 0, 9, 1, 9, 10}));
  // Second cell of the second row of patch 1: a = 81 + 9 + 1.
  const size_t cell = (64 + 8 + 1) * 6;
  EXPECT_EQ(std::vector<sU16>(grid.begin() + cell, grid.begin() + cell + 6),
            (std::vector<sU16>{92, 91, 100, 92, 100, 101}));
  // Last cell of the last patch: 24462 + 63 + 7 = 24532. Its highest index, a + 10 = 24542, is
  // also the last vertex of 303 * 81 = 24543.
  const sU16 a = 81 * 302 + 9 * 7 + 7;
  EXPECT_EQ(std::vector<sU16>(grid.end() - 6, grid.end()),
            (std::vector<sU16>{sU16(a + 1), a, sU16(a + 9), sU16(a + 1), sU16(a + 9), sU16(a + 10)}));
}

TEST_F(DeviceTest, IndexLockRetriesWhileStillDrawing) {
  CreateDevice(true, 0, 0);
  // The lock of the fake buffers is not recorded: count the retries through a wrapper.
  struct Busy : lark_d3d9::IndexBufferImpl {
    // Two refusals, then success: the helper has to call Lock three times and return the result of
    // the third.
    int busy = 2, locks = 0;
    Busy() : IndexBufferImpl(8, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED, nullptr) {}
    HRESULT Lock(UINT o, UINT s, void** d, DWORD f) override {
      locks++;
      if (busy > 0) {
        busy--;
        return D3DERR_WASSTILLDRAWING;
      }
      return IndexBufferImpl::Lock(o, s, d, f);
    }
  };
  auto* b = new Busy;
  void* p = nullptr;
  EXPECT_EQ(sLockIndexBuffer(b, &p), D3D_OK);
  EXPECT_EQ(b->locks, 3);
  // The third lock succeeded and is still open. The buffer is reference counted, so it is freed
  // through Release and not with delete.
  b->Unlock();
  b->Release();
}

TEST_F(DeviceTest, NormalisationCubeTexels) {
  CreateDevice(true, 0, 0);
  ASSERT_NE(sDX.NormCube, nullptr);
  D3DSURFACE_DESC d;
  sDX.NormCube->GetLevelDesc(0, &d);
  EXPECT_EQ(d.Width, 64u);
  EXPECT_EQ(d.Format, D3DFMT_A8R8G8B8);
  EXPECT_EQ(sDX.NormCube->GetLevelCount(), 1u);
  // One texel to read back, with its expected value as 0x00RRGGBB where x, y and z of the
  // direction sit in red, green and blue and alpha is 0.
  struct Texel {
    D3DCUBEMAP_FACES face;
    int x, y;
    sU32 value;
  };
  // (-0.577, 0.577, -0.577) -> 55, 201, 55 (127 d + 128, rounded); (0.99975, 0.0159, 0.0159) -> 255, 130, 130.
  const Texel texels[] = {
      {D3DCUBEMAP_FACE_POSITIVE_Y, 0, 0, 0x0037C937}, {D3DCUBEMAP_FACE_POSITIVE_X, 31, 31, 0x00FF8282},
      {D3DCUBEMAP_FACE_NEGATIVE_X, 31, 31, 0x0001827E}, {D3DCUBEMAP_FACE_POSITIVE_Z, 31, 31, 0x007E82FF},
      {D3DCUBEMAP_FACE_NEGATIVE_Z, 32, 32, 0x007E7E01}, {D3DCUBEMAP_FACE_NEGATIVE_Y, 32, 32, 0x0082017E},
  };
  for (const Texel& t : texels) {
    D3DLOCKED_RECT lr;
    ASSERT_EQ(sDX.NormCube->LockRect(t.face, 0, &lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    // Pitch is in bytes, so the row is found on a byte pointer before the cast to 32-bit texels.
    const sU32 v = reinterpret_cast<const sU32*>(static_cast<const sU8*>(lr.pBits) + t.y * lr.Pitch)[t.x];
    sDX.NormCube->UnlockRect(t.face, 0);
    EXPECT_EQ(v, t.value) << "face " << t.face << " texel " << t.x << "," << t.y;
  }
  IDirect3DCubeTexture9* before = sDX.NormCube;
  CreateNormCube();  // exists: nothing new
  EXPECT_EQ(sDX.NormCube, before);
}

TEST_F(DeviceTest, ReadBackAndLargeDepthSurfaces) {
  WindowFlags |= sWF_LARGEDEPTH;
  // Just the first of the read-back surfaces fails. Creation has to go on without it, leave slot 0
  // null, fill the others and set BlocksMissing.
  fake.FailNext("CreateOffscreenPlainSurface", E_OUTOFMEMORY);
  CreateDevice(true, 0, 0);
  EXPECT_TRUE(sDX.BlocksMissing);
  EXPECT_EQ(sDX.Block[0], nullptr);
  EXPECT_NE(sDX.Block[1], nullptr);
  ASSERT_NE(sDX.LargeZ, nullptr);
  // The prefix covers size and format (71 is D32) and leaves the remaining arguments open.
  EXPECT_EQ(fake.CallsNamed("CreateDepthStencilSurface")[0].substr(0, 38), "CreateDepthStencilSurface(1024,1024,71");

  DXExit();
  sDX = sDeviceState{};
  Screen(1280, 1024);  // not below 1024 in either direction: no large depth surface
  CreateDevice(true, 0, 0);
  EXPECT_EQ(sDX.LargeZ, nullptr);
  EXPECT_FALSE(sDX.BlocksMissing);
}

// ---- caches ----

TEST_F(DeviceTest, StateCacheCallsTheDeviceOnlyOnChange) {
  CreateDevice(true, 0, 0);
  // Creation makes device calls of its own, which must not count in the exact list below.
  fake.ClearCalls();
  SetCachedState(D3DRS_ZENABLE, 1);
  SetCachedState(D3DRS_ZENABLE, 1);
  SetCachedState(D3DRS_ZENABLE, 0);
  // Render, stage and sampler states share one cache and are told apart by their key. Each kind is
  // set here, and sampler 15 shows that the keys hold up at the last of the sixteen samplers.
  SetCachedState(sStageStateKey(1, D3DTSS_COLOROP), D3DTOP_MODULATE);
  SetCachedState(sStageStateKey(1, D3DTSS_COLOROP), D3DTOP_MODULATE);
  SetCachedState(sSamplerStateKey(2, D3DSAMP_MAGFILTER), D3DTEXF_LINEAR);
  SetCachedState(sSamplerStateKey(15, D3DSAMP_MAXANISOTROPY), 4);
  SetCachedState(sSamplerStateKey(15, D3DSAMP_MAXANISOTROPY), 4);
  EXPECT_EQ(fake.Calls(), (Strings{"SetRenderState(7,1)", "SetRenderState(7,0)", "SetTextureStageState(1,1,4)",
                                   "SetSamplerState(2,5,2)", "SetSamplerState(15,10,4)"}));

  IDirect3DTexture9* tex = nullptr;
  ASSERT_EQ(sDX.Device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex, nullptr), D3D_OK);
  fake.ClearCalls();
  SetCachedTexture(0, tex);
  SetCachedTexture(0, tex);
  SetCachedTexture(3, tex);
  SetCachedTexture(0, nullptr);
  SetCachedTexture(0, nullptr);
  // Five requests, three changes: the texture on stage 0, the same texture on stage 3, and null on
  // stage 0. The statistics counter must count device calls, not requests.
  EXPECT_EQ(fake.Count("SetTexture"), 3);
  EXPECT_EQ(sRenderStats.SetTexture, 3u);

  // A reset forgets every cached value.
  fake.device->Lose();
  fake.device->Restore();
  CreateDevice(false, 0, 0);
  fake.ClearCalls();
  // Both values are the ones set last before the reset, so a cache that had survived would swallow
  // these calls. The texture itself survives because it is in the managed pool.
  SetCachedState(D3DRS_ZENABLE, 0);
  SetCachedTexture(3, tex);
  const std::string id = "#" + std::to_string(fake.device->IdOf(tex));
  EXPECT_EQ(fake.Calls(), (Strings{"SetRenderState(7,0)", "SetTexture(3," + id + ")"}));
  // Unbound before the release, so that the device and the cache do not keep pointing at it.
  SetCachedTexture(3, nullptr);
  tex->Release();
}

// ---- lost device and reset ----

TEST_F(DeviceTest, LostDeviceIsResetAndReacquired) {
  // Static because a member function of a local class cannot use the automatic variables of the
  // function around it.
  static int resets = 0;
  resets = 0;
  struct App : sApplication {
    void OnInit() override {}
    void OnExit() override {}
    void OnKey(sU32) override {}
    void OnFrame() override {}
    void OnTime(sU32) override {}
    void OnTick(sInt, sInt) override {}
    void OnDeviceReset() override { resets++; }
  } app;
  sApp = &app;
  WindowFlags |= sWF_LARGEDEPTH;
  CreateDevice(true, 0, 0);
  EXPECT_EQ(resets, 1);
  EXPECT_EQ(sDX.FrameCounter, 0u);
  sTexture target;
  ASSERT_TRUE(CreateRenderTarget(&target, 256, 256, 1, 0));
  sTexture::Bind(2, &target);  // still bound when the device is lost
  // A default-pool surface bound as depth buffer is another reference the reset has to drop, next
  // to the bound render target.
  sDX.Device->SetDepthStencilSurface(sDX.LargeZ);

  fake.device->Lose();
  // The two answers differ: DEVICELOST means a reset cannot work yet, DEVICENOTRESET means it can
  // be tried now.
  EXPECT_EQ(DXTestCooperativeLevel(), D3DERR_DEVICELOST);
  fake.device->Restore();
  EXPECT_EQ(DXTestCooperativeLevel(), D3DERR_DEVICENOTRESET);
  DeviceLostState = 1;
  log.Clear();
  fake.ClearCalls();
  CreateDevice(false, 0, 0);  // the fake refuses a reset while any default-pool object is alive

  EXPECT_EQ(fake.CallsNamed("Reset"), Strings{"Reset(1024,768,21,0)"});
  EXPECT_EQ(LogLines("***"), (Strings{"*** Lost Device Reset 00000000 0\n", "*** Lost Device Reacquired\n",
                                      "*** RenderTarget 256 x 256 (format = 21)\n"}));
  EXPECT_EQ(DeviceLostState, 0);
  EXPECT_EQ(DXTestCooperativeLevel(), D3D_OK);
  // This counter was 0 after creation and moves to 1 with the reset, though no frame was drawn in
  // between.
  EXPECT_EQ(sDX.FrameCounter, 1u);
  EXPECT_EQ(resets, 2);
  EXPECT_NE(target.Texture, nullptr);
  EXPECT_TRUE(sDX.QuadIndices && sDX.GridIndices && sDX.NormCube && sDX.LargeZ && sDX.Block[2] && sDX.Primary &&
              sDX.PrimaryZ);
  EXPECT_EQ(fake.device->RenderTarget(), sDX.Primary);
  // 0xFFFFFFFF marks a slot whose device value is unknown, so the next request for that state
  // reaches the device.
  for (sU32 v : sDX.StateCache) ASSERT_EQ(v, 0xFFFFFFFFu);
}

TEST_F(DeviceTest, ResetIsNotBlockedByBoundDefaultPoolBuffers) {
  CreateDevice(true, 0, 0);
  // Dynamic geometry buffers still bound from the last frame; their owner has let them go.
  IDirect3DVertexBuffer9* vb = nullptr;
  IDirect3DIndexBuffer9* ib = nullptr;
  ASSERT_EQ(sDX.Device->CreateVertexBuffer(64, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, D3DFVF_XYZ, D3DPOOL_DEFAULT,
                                           &vb, nullptr),
            D3D_OK);
  ASSERT_EQ(sDX.Device->CreateIndexBuffer(64, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, D3DFMT_INDEX16,
                                          D3DPOOL_DEFAULT, &ib, nullptr),
            D3D_OK);
  sDX.Device->SetStreamSource(0, vb, 0, 12);
  sDX.Device->SetIndices(ib);
  // From here the device's own bindings are the last references. The buffers stay alive, and would
  // block the reset, until the stream source and the index buffer are unbound.
  vb->Release();
  ib->Release();
  fake.device->Lose();
  fake.device->Restore();
  log.Clear();
  CreateDevice(false, 0, 0);
  EXPECT_EQ(LogLines("*** Lost"), (Strings{"*** Lost Device Reset 00000000 0\n", "*** Lost Device Reacquired\n"}));
}

TEST_F(DeviceTest, ResetMakesTheMaterialLayerForgetDeviceState) {
  bool called = false;
  // The lambda below has no captures, so it reaches the local flag through this static pointer.
  // The old hook is put back at the end because the pointer's target dies with the test.
  static bool* flag;
  flag = &called;
  const auto old = sDXHooks.MaterialDeviceReset;
  sDXHooks.MaterialDeviceReset = [] { *flag = true; };
  CreateDevice(true, 0, 0);
  EXPECT_TRUE(called);
  called = false;
  fake.device->Lose();
  fake.device->Restore();
  CreateDevice(false, 0, 0);
  EXPECT_TRUE(called);
  sDXHooks.MaterialDeviceReset = old;
}

TEST_F(DeviceTest, FullscreenResetFallsBackToLastWorkingSizeThen800x600) {
  CreateDevice(true, 0, 0);
  Screen(1280, 1024);
  sShellVars.ReqWidth = 1280;
  // Two failures take out the requested 1280x1024 and the last working 1024x768, which leaves
  // 800x600.
  fake.FailNext("Reset", D3DERR_INVALIDCALL, 2);
  log.Clear();
  CreateDevice(false, 1280, 1024);
  EXPECT_EQ(fake.CallsNamed("Reset"),
            (Strings{"Reset(1280,1024,21,0)", "Reset(1024,768,21,0)", "Reset(800,600,21,0)"}));
  // Each attempt logs its result, with the low 16 bits in decimal after it: 0x086c is 2156.
  // "Reacquired" follows once, after the attempt that worked.
  EXPECT_EQ(LogLines("*** Lost"), (Strings{"*** Lost Device Reset 8876086c 2156\n",
                                           "*** Lost Device Reset 8876086c 2156\n",
                                           "*** Lost Device Reset 00000000 0\n", "*** Lost Device Reacquired\n"}));
  // The requested size is lowered along with the device size, so the next reset does not go back
  // to the mode that failed.
  EXPECT_EQ(sShellVars.DevWidth, 800);
  EXPECT_EQ(sShellVars.ReqWidth, 800);
  EXPECT_EQ(sShellVars.ReqHeight, 600);
  EXPECT_EQ(sDX.LastWidth, 800);

  // Only one step when the last working size does it.
  Screen(1280, 1024);
  fake.ClearCalls();
  fake.FailNext("Reset", D3DERR_INVALIDCALL, 1);
  // The last working size is now 800x600, so one failure leads straight there. The zero arguments
  // show that a fullscreen reset takes its size from sShellVars.
  CreateDevice(false, 0, 0);
  EXPECT_EQ(fake.CallsNamed("Reset"), (Strings{"Reset(1280,1024,21,0)", "Reset(800,600,21,0)"}));
}

TEST_F(DeviceTest, ResetFailuresThatEndTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  CreateDevice(true, 0, 0);
  Screen(1280, 1024);
  fake.FailNext("Reset", D3DERR_INVALIDCALL, 3);
  EXPECT_EXIT(CreateDevice(false, 0, 0), testing::ExitedWithCode(1), "problem setting display mode");
  // The failures were used up in the child process; here they are still queued and would upset the
  // next check.
  fake.ClearFailures();
  Screen(800, 600);  // failing at 800 x 600 itself: no further try
  // One failure is enough to tell: if a second attempt were made it would succeed, and the program
  // would not exit.
  fake.FailNext("Reset", D3DERR_INVALIDCALL, 1);
  EXPECT_EXIT(CreateDevice(false, 0, 0), testing::ExitedWithCode(1), "problem setting display mode");
}

TEST_F(DeviceTest, WindowedResetTakesTheGivenSize) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  WindowFlags = sWF_D3D;
  CreateDevice(true, 0, 0);
  // A windowed device is created with size 0 x 0, which lets Direct3D take the window's client
  // area, and with the display's own format, 22 (X8R8G8B8).
  EXPECT_EQ(fake.CallsNamed("CreateDevice"), Strings{CreateCall(0x50, 0, 0, 22, 1)});
  EXPECT_EQ(sShellVars.DevWidth, 800);  // the fake's client area is its display mode
  CreateDevice(false, 640, 400);
  EXPECT_EQ(fake.CallsNamed("Reset"), Strings{"Reset(640,400,22,1)"});
  EXPECT_EQ(sShellVars.DevWidth, 640);
  EXPECT_EQ(sShellVars.DevHeight, 400);
  // With a single failure queued, the exit shows that a windowed reset has no smaller size to fall
  // back to.
  fake.FailNext("Reset", D3DERR_INVALIDCALL, 1);
  EXPECT_EXIT(CreateDevice(false, 320, 200), testing::ExitedWithCode(1), "problem setting display mode");
}

// ---- render targets ----

struct TargetCase {
  // One row of the size test: screen size and large-depth flag, the requested target size and
  // flags, and the size the target must end up with.
  const char* what;
  bool largeDepth;
  sInt devW, devH, w, h;
  sU32 flags;
  sInt wantW, wantH;
};

TEST_F(DeviceTest, RenderTargetSizes) {
  // A side larger than the screen is cut to the next power of two at or above the screen's side:
  // 800 and 600 both give 1024. Sides are handled separately, so 2048 x 512 on a 1024 x 768 screen
  // becomes 1024 x 512. With sRTF_NOCLAMP the limit is the device's 4096, and with sRTF_SCREEN the
  // requested 1 x 1 is ignored.
  const TargetCase cases[] = {
      {"inside the screen", false, 1024, 768, 512, 256, 0, 512, 256},
      {"wider: next power of two", false, 800, 600, 2048, 2048, 0, 1024, 1024},
      {"wider: power of two per side", false, 1024, 768, 2048, 512, 0, 1024, 512},
      {"large depth: 1024", true, 800, 600, 2048, 2048, 0, 1024, 1024},
      {"no clamp: device maximum", false, 800, 600, 8192, 2048, sRTF_NOCLAMP, 4096, 2048},
      {"no render-target usage: no screen clamp", false, 800, 600, 2048, 2048, sRTF_NOUSAGE, 2048, 2048},
      {"screen-sized", false, 1024, 768, 1, 1, sRTF_SCREEN, 1024, 768},
  };
  for (const TargetCase& c : cases) {
    SCOPED_TRACE(c.what);
    WindowFlags = sWF_D3D | sWF_FULLSCREEN | (c.largeDepth ? sWF_LARGEDEPTH : 0);
    Screen(c.devW, c.devH);
    CreateDevice(true, 0, 0);
    ASSERT_EQ(sDX.LargeZ != nullptr, c.largeDepth);
    sTexture t;
    ASSERT_TRUE(CreateRenderTarget(&t, c.w, c.h, 3, c.flags));
    EXPECT_EQ(t.Width, c.wantW);
    EXPECT_EQ(t.Height, c.wantH);
    // The requested level count is remembered in the sTexture, while the Direct3D texture behind
    // it has a single level.
    EXPECT_EQ(t.Levels, 3);
    ASSERT_NE(t.Texture, nullptr);
    EXPECT_EQ(t.Texture->GetLevelCount(), 1u);
    D3DSURFACE_DESC d;
    t.Texture->GetLevelDesc(0, &d);
    EXPECT_EQ(d.Width, UINT(c.wantW));
    EXPECT_EQ(d.Pool, D3DPOOL_DEFAULT);
    EXPECT_EQ(d.Usage, (c.flags & sRTF_NOUSAGE) ? 0u : D3DUSAGE_RENDERTARGET);
    EXPECT_EQ(t.RTFlags, c.flags & sRTF_NOUSAGE ? c.flags : c.flags | sRTF_TEXTURE);
    // The target's texture is in the default pool and has to go before the device does.
    t.ReleaseD3D();
    DXExit();
    sDX = sDeviceState{};
  }
}

TEST_F(DeviceTest, ScreenSizedTargetFollowsResets) {
  CreateDevice(true, 0, 0);
  sTexture screen, fixed;
  // The size is given as 0 x 0 because sRTF_SCREEN takes it from the device. The flag is also what
  // makes this target change size in a reset, unlike the fixed one next to it.
  ASSERT_TRUE(CreateRenderTarget(&screen, 0, 0, 1, sRTF_SCREEN));
  ASSERT_TRUE(CreateRenderTarget(&fixed, 256, 128, 1, 0));
  EXPECT_EQ(sDX.RenderTargets[0], &screen);
  EXPECT_EQ(sDX.RenderTargets[1], &fixed);
  EXPECT_EQ(screen.Width, 1024);

  Screen(800, 600);
  DeviceLostState = 2;
  CreateDevice(false, 800, 600);
  EXPECT_EQ(screen.Width, 800);
  EXPECT_EQ(screen.Height, 600);
  EXPECT_EQ(fixed.Width, 256);
  D3DSURFACE_DESC d;
  screen.Texture->GetLevelDesc(0, &d);
  EXPECT_EQ(d.Width, 800u);
  EXPECT_EQ(d.Height, 600u);

  // Growing is checked as well as shrinking, so the target cannot simply keep the smaller of the
  // two sizes.
  Screen(1280, 1024);
  CreateDevice(false, 1280, 1024);
  EXPECT_EQ(screen.Width, 1280);
  EXPECT_EQ(screen.Height, 1024);
}

TEST_F(DeviceTest, RenderTargetFormatsAndKinds) {
  // With both 32-bit formats and A1R5G5B5 refused as targets, the screen ends at R5G6B5. That has
  // no alpha, so the alpha target format differs from the screen's, and the checks below can tell
  // which of the two was used.
  Refuse({D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_A1R5G5B5}, D3DUSAGE_RENDERTARGET);
  CreateDevice(true, 0, 0);
  ASSERT_EQ(sDX.ScreenFormat, D3DFMT_R5G6B5);
  ASSERT_EQ(sDX.AlphaRTFormat, D3DFMT_A4R4G4B4);
  sTexture t, off;
  log.Clear();
  ASSERT_TRUE(CreateRenderTarget(&t, 64, 64, 1, 0));
  // 26 is A4R4G4B4: an ordinary target takes the format with alpha.
  EXPECT_EQ(log.Lines(), Strings{"*** RenderTarget 64 x 64 (format = 26)\n"});
  EXPECT_EQ(t.Format, sBF_ARGB4444);

  ASSERT_TRUE(CreateRenderTarget(&off, 64, 32, 1, sRTF_OFFSCREEN));
  ASSERT_NE(off.Surface, nullptr);
  EXPECT_EQ(off.Texture, nullptr);
  // 23 is R5G6B5: an offscreen surface takes the screen's format. The last call is the one wanted,
  // since creating the device already made plain surfaces for reading back.
  EXPECT_EQ(fake.CallsNamed("CreateOffscreenPlainSurface").back().substr(0, 36),
            "CreateOffscreenPlainSurface(64,32,23");
  for (sTexture* s : sDX.RenderTargets) EXPECT_NE(s, &off);

  // The destructor clears the table slot.
  {
    sTexture temp;
    ASSERT_TRUE(CreateRenderTarget(&temp, 8, 8, 1, sRTF_NOUSAGE));
    EXPECT_EQ(sDX.RenderTargets[1], &temp);
  }
  EXPECT_EQ(sDX.RenderTargets[1], nullptr);
  EXPECT_EQ(sDX.RenderTargets[0], &t);
}

TEST_F(DeviceTest, RenderTargetFailures) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  CreateDevice(true, 0, 0);
  sTexture t;
  fake.FailNext("CreateTexture", D3DERR_OUTOFVIDEOMEMORY);
  // With sRTF_SOFTFAIL a failed creation returns false instead of ending the program, and the
  // table slot stays free.
  EXPECT_FALSE(CreateRenderTarget(&t, 64, 64, 1, sRTF_SOFTFAIL));
  EXPECT_EQ(sDX.RenderTargets[0], nullptr);
  fake.FailNext("CreateOffscreenPlainSurface", D3DERR_OUTOFVIDEOMEMORY);
  EXPECT_FALSE(CreateRenderTarget(&t, 64, 64, 1, sRTF_OFFSCREEN | sRTF_SOFTFAIL));

  fake.FailNext("CreateTexture", D3DERR_OUTOFVIDEOMEMORY);
  EXPECT_EXIT(CreateRenderTarget(&t, 64, 64, 1, 0), testing::ExitedWithCode(1),
              "could not create render-to-texture effects");
  fake.ClearFailures();  // the child consumed the failure, not this process
  fake.FailNext("CreateOffscreenPlainSurface", D3DERR_OUTOFVIDEOMEMORY);
  EXPECT_EXIT(CreateRenderTarget(&t, 64, 64, 1, sRTF_OFFSCREEN), testing::ExitedWithCode(1),
              "could not create offscreen surface");
  fake.ClearFailures();
  // The table holds 64 targets, so the 65th creation ends the program. This happens in the child,
  // and the table of this process stays empty.
  EXPECT_EXIT(
      {
        static sTexture many[sRT_MAX + 1];
        for (sTexture& m : many) CreateRenderTarget(&m, 4, 4, 1, 0);
      },
      testing::ExitedWithCode(1), "too many rendertargets \\(max is 64\\)");
  // The target must be in the table before the reset, because the reset recreates what it finds
  // there. Its failure has its own message, different from that of a first creation.
  ASSERT_TRUE(CreateRenderTarget(&t, 64, 64, 1, 0));
  Screen(800, 600);
  fake.FailAlways("CreateTexture", D3DERR_OUTOFVIDEOMEMORY);
  EXPECT_EXIT(CreateDevice(false, 0, 0), testing::ExitedWithCode(1),
              "could not \\(re\\)create render-to-texture effects");
  fake.ClearFailures();
  t.ReleaseD3D();
}

// ---- screen modes, screenshot, errors, release ----

TEST_F(DeviceTest, ScreenModes) {
  // Two groups of modes in 16-bit formats and none in X8R8G8B8. R5G6B5 has several usable sizes,
  // but they are ignored because the list is taken from a single format and X1R5G5B5 comes
  // earlier.
  fake.modes = {{640, 480, 60, D3DFMT_R5G6B5},   {1024, 768, 60, D3DFMT_R5G6B5}, {1024, 768, 75, D3DFMT_R5G6B5},
                {800, 600, 60, D3DFMT_R5G6B5},   {1600, 1200, 60, D3DFMT_R5G6B5}, {1920, 1080, 60, D3DFMT_X1R5G5B5},
                {800, 500, 60, D3DFMT_X1R5G5B5}};
  CreateDevice(true, 0, 0);
  sScreenMode modes[sSCREENMODE_MAX];
  sInt count = -1;
  log.Clear();
  EnumScreenModes(modes, &count, nullptr, 0);
  EXPECT_EQ(log.Lines(), Strings{"Screenmodes:\n"});
  // X8R8G8B8 has none; X1R5G5B5 is the first with modes; 800 x 500 is too low.
  ASSERT_EQ(count, 1);
  EXPECT_EQ(modes[0].Width, 1920);

  fake.modes.push_back({1024, 768, 60, D3DFMT_X8R8G8B8});
  fake.modes.push_back({1024, 768, 85, D3DFMT_X8R8G8B8});
  fake.modes.push_back({1280, 720, 60, D3DFMT_X8R8G8B8});
  // The result is the overlap of both lists: 640x480 is allowed but not offered in this format,
  // and 1024x768 is offered but not allowed.
  const sScreenMode allowed[] = {{1280, 720}, {640, 480}};
  EnumScreenModes(modes, &count, allowed, 2);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(modes[0].Width, 1280);
  EnumScreenModes(modes, &count, nullptr, 0);
  // 1024x768 at 60 and at 85 Hz counts as one mode, and 1280x720 is the second.
  EXPECT_EQ(count, 2);

  fake.modes.clear();
  // Forty different widths, from 800 to 839, so nothing is merged and the limit of 32 entries
  // decides the count.
  for (int i = 0; i < 40; i++) fake.modes.push_back({UINT(800 + i), 600, 60, D3DFMT_X8R8G8B8});
  EnumScreenModes(modes, &count, nullptr, 0);
  EXPECT_EQ(count, 32);
}

TEST_F(DeviceTest, CheckDxErrorText) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  CheckDxError(D3D_OK, "x.cpp", 1);
  CheckDxError(1, "x.cpp", 1);  // success codes pass
  // 0x0868 is 2152. File and line are those handed in, so the message points at the caller.
  EXPECT_EXIT(CheckDxError(D3DERR_DEVICELOST, "render.cpp", 42), testing::ExitedWithCode(1),
              "render.cpp\\(42\\) : dx error 2152 \\(88760868\\)");
}

TEST_F(DeviceTest, DXExitLogsReferenceCounts) {
  static int freed = 0, backgrounds = 0, buffers = 0;
  freed = backgrounds = buffers = 0;
  sDXHooks.FreeStateBufferCache = [] { freed++; };
  sDXHooks.ReleaseBackgrounds = [] { backgrounds++; };
  // This hook writes a log line of its own, which fixes its place in the release order: after the
  // large depth surface and before the normalisation cube.
  sDXHooks.ReleaseSharedBuffers = [] {
    buffers++;
    sLog("- buf%d ib: %d\n", 0, 0);
  };
  // Without a device the other two hooks must stay uncalled; the final counts at the end of the
  // test show it.
  DXExit();  // no device: only the state-buffer cache
  EXPECT_EQ(freed, 1);
  EXPECT_EQ(log.Lines().size(), 0u);

  WindowFlags |= sWF_LARGEDEPTH;
  CreateDevice(true, 0, 0);
  log.Clear();
  DXExit();
  Strings labels;
  // Cuts each line after its last colon, so the order can be compared without the counts, which
  // are checked separately for a few objects.
  for (const std::string& l : log.Lines()) labels.push_back(l.substr(0, l.rfind(':') + 1));
  EXPECT_EQ(labels, (Strings{"--- DXExit final refcounts:", "- primary :", "- primaryZ:", "- dxblock 0:",
                             "- dxblock 1:", "- dxblock 2:", "- dxlargez:", "- buf0 ib:", "- normcube:",
                             "- quadbuffer:", "- gridbuffer:", "- d3d device:", "- d3d:"}));
  // A count of 0 means that this release was the last one and nothing else still held the object.
  EXPECT_TRUE(log.Contains("- d3d device: 0\n"));
  EXPECT_TRUE(log.Contains("- normcube: 0\n"));
  EXPECT_TRUE(log.Contains("- dxblock 2: 0\n"));
  EXPECT_EQ(fake.device, nullptr);
  EXPECT_EQ(sDX.Device, nullptr);
  // Twice for the state-buffer cache, once from each DXExit; the other two hooks ran just in the
  // call that had a device.
  EXPECT_EQ(freed, 2);
  EXPECT_EQ(backgrounds, 1);
  EXPECT_EQ(buffers, 1);
}

}  // namespace
