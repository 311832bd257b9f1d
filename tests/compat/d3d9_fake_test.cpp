// The recording fake Direct3D 9: call log, injected failures, caps and formats, D3D9 rules it keeps.
#include <gtest/gtest.h>

#include "compat/d3d9/fake.hpp"
#include "compat/win32/fpu.hpp"

using lark_d3d9::FakeDirect3D9;

namespace {

// Drives the fake through the ordinary Direct3D 9 interfaces and checks what it logged, refused or
// stored. Tests on the fixture start with a fresh fake, a device made from these parameters and an
// empty call log. The factory tests build the fake themselves, so that they can set caps, formats
// or failures before a device exists. Results are read back through the fake: the calls as text,
// the device state as arrays. The back buffer size is left at 0 here, so the fake has to fill it
// in.
D3DPRESENT_PARAMETERS Windowed() {
  D3DPRESENT_PARAMETERS p{};
  p.BackBufferCount = 1;
  p.SwapEffect = D3DSWAPEFFECT_COPY;
  p.Windowed = TRUE;
  p.EnableAutoDepthStencil = TRUE;
  p.AutoDepthStencilFormat = D3DFMT_D24S8;
  p.Flags = D3DPRESENTFLAG_DISCARD_DEPTHSTENCIL;
  p.PresentationInterval = D3DPRESENT_INTERVAL_ONE;
  return p;
}

struct FakeFixture : ::testing::Test {
  FakeDirect3D9 fake;
  IDirect3D9* d3d = nullptr;
  IDirect3DDevice9* dev = nullptr;
  void SetUp() override {
    d3d = Direct3DCreate9(D3D_SDK_VERSION);
    // Direct3DCreate9 hands out the fake that is alive at that moment, so the fake has to be
    // constructed before this call.
    ASSERT_EQ(d3d, &fake);
    D3DPRESENT_PARAMETERS p = Windowed();
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0x50, &p, &dev), D3D_OK);
    // Drops CreateDevice from the log, so a test can compare the whole log with its own calls.
    fake.ClearCalls();
  }
  void TearDown() override {
    // The device is released before the interface, and both while the fake member still exists.
    if (dev) dev->Release();
    if (d3d) d3d->Release();
  }
};

TEST_F(FakeFixture, RecordsCallsInOrderWithResourceNumbers) {
  IDirect3DTexture9* tex = nullptr;
  ASSERT_EQ(dev->CreateTexture(64, 32, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex, nullptr), D3D_OK);
  // Asking for 0 levels gives the full chain: widths 64, 32, 16, 8, 4, 2 and 1 make seven.
  EXPECT_EQ(tex->GetLevelCount(), 7u);
  dev->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  dev->SetTexture(0, tex);
  dev->SetTexture(0, nullptr);
  dev->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACENORMAL | 1);
  dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
  int id = fake.device->IdOf(tex);
  std::string n = "#" + std::to_string(id);
  // Enum values are logged as plain numbers, such as 21 for the format and 65537 for 0x10000 | 1,
  // while usage and colour are in hex. A created resource is logged by its number at the end of
  // the call. GetLevelCount leaves no entry.
  std::vector<std::string> expected = {
      "CreateTexture(64,32,0,0x00000000,21,1," + n + ")",
      "SetRenderState(27,1)",
      "SetTexture(0," + n + ")",
      "SetTexture(0,null)",
      "SetTextureStageState(1,11,65537)",
      "Clear(0,3,0xff000000,1,0)",
  };
  EXPECT_EQ(fake.Calls(), expected);
  // The name has to match as a whole: the SetTextureStageState entry is not counted.
  EXPECT_EQ(fake.Count("SetTexture"), 2);
  EXPECT_EQ(fake.device->State().render[D3DRS_ALPHABLENDENABLE], 1u);
  // Reaches 0 because the texture was unbound above, so this is the last reference.
  EXPECT_EQ(tex->Release(), 0u);
}

TEST_F(FakeFixture, FailsAnyCallOnRequest) {
  // FailNext without a count is used up by one call, while FailAlways stays until ClearFailures.
  // That is why the second CreateVertexBuffer below succeeds and both SetRenderState calls fail.
  fake.FailNext("CreateVertexBuffer", D3DERR_OUTOFVIDEOMEMORY);
  fake.FailAlways("SetRenderState", D3DERR_INVALIDCALL);
  IDirect3DVertexBuffer9* vb = nullptr;
  EXPECT_EQ(dev->CreateVertexBuffer(96, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, &vb, nullptr),
            D3DERR_OUTOFVIDEOMEMORY);
  EXPECT_EQ(vb, nullptr);
  ASSERT_EQ(dev->CreateVertexBuffer(96, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, &vb, nullptr), D3D_OK);
  EXPECT_EQ(dev->SetRenderState(D3DRS_ZENABLE, 0), D3DERR_INVALIDCALL);
  EXPECT_EQ(dev->SetRenderState(D3DRS_ZENABLE, 0), D3DERR_INVALIDCALL);
  EXPECT_EQ(fake.device->State().render[D3DRS_ZENABLE], 1u);  // a failed call changes nothing
  fake.ClearFailures();
  EXPECT_EQ(dev->SetRenderState(D3DRS_ZENABLE, 0), D3D_OK);
  // A failed creation is still logged, with the word failed where the resource number would be.
  EXPECT_EQ(fake.CallsNamed("CreateVertexBuffer")[0], "CreateVertexBuffer(96,0x00000008,0x00000000,1,failed)");
  vb->Release();
}

TEST(FakeFactory, CreationFailuresCapsAndFormats) {
  FakeDirect3D9 fake;
  fake.caps.VertexShaderVersion = 0;
  fake.checkFormat = [](DWORD usage, D3DRESOURCETYPE, D3DFORMAT f) {
    return (usage & D3DUSAGE_RENDERTARGET) && f == D3DFMT_A8R8G8B8 ? D3DERR_NOTAVAILABLE : D3D_OK;
  };
  IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
  // The same format is refused as a render target and accepted as a plain texture, so the usage
  // flags must reach the callback.
  EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_RENDERTARGET, D3DRTYPE_SURFACE,
                                   D3DFMT_A8R8G8B8),
            D3DERR_NOTAVAILABLE);
  EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE, D3DFMT_A8R8G8B8), D3D_OK);
  EXPECT_EQ(d3d->GetAdapterModeCount(0, D3DFMT_X8R8G8B8), 4u);
  EXPECT_EQ(d3d->GetAdapterModeCount(0, D3DFMT_R5G6B5), 0u);
  // The count of 2 makes the first two creations fail and lets the third through; all three appear
  // in the log.
  fake.FailNext("CreateDevice", D3DERR_NOTAVAILABLE, 2);
  D3DPRESENT_PARAMETERS p = Windowed();
  IDirect3DDevice9* dev = nullptr;
  EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0x50, &p, &dev), D3DERR_NOTAVAILABLE);
  EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0x30, &p, &dev), D3DERR_NOTAVAILABLE);
  ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0x30, &p, &dev), D3D_OK);
  EXPECT_EQ(p.BackBufferWidth, 800u);  // windowed size 0 takes the client area
  D3DCAPS9 caps;
  dev->GetDeviceCaps(&caps);
  // The caps changed on the fake before creation are the ones the device reports.
  EXPECT_EQ(caps.VertexShaderVersion, 0u);
  EXPECT_EQ(fake.CallsNamed("CreateDevice").size(), 3u);
  dev->Release();
  // Releasing the last reference also clears the fake's pointer to its device.
  EXPECT_EQ(fake.device, nullptr);
  d3d->Release();
}

// Creating a device puts the thread into rounding to nearest unless it asks to keep the FPU mode.
TEST(FakeFactory, DeviceCreationSetsTheFpuToNearest) {
  FakeDirect3D9 fake;
  IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
  for (DWORD behaviour : {DWORD(0x50), DWORD(0x52)}) {
    // Rounding starts as down on each pass, because a thread already at nearest could not show
    // whether creation changed it.
    _controlfp(_RC_DOWN, _MCW_RC);
    D3DPRESENT_PARAMETERS p = Windowed();
    IDirect3DDevice9* dev = nullptr;
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, behaviour, &p, &dev), D3D_OK);
    // The two behaviour values differ only in bit 0x02, the request to keep the FPU mode: 0x50
    // ends at nearest, 0x52 stays at down. Calling _controlfp with a zero mask only reads the
    // mode.
    EXPECT_EQ(_controlfp(0, 0) & _MCW_RC, behaviour == 0x50 ? _RC_NEAR : _RC_DOWN) << behaviour;
    dev->Release();
  }
  // The 0x52 pass leaves the thread rounding down, which would otherwise carry over into later
  // tests.
  _controlfp(_RC_NEAR, _MCW_RC);
  d3d->Release();
}

TEST_F(FakeFixture, DefaultStateAtCreationAndReset) {
  // A reference, so the second check reads the state as it is after Reset and not a copy taken at
  // creation.
  const lark_d3d9::DeviceState& s = fake.device->State();
  auto check = [&] {
    EXPECT_EQ(s.render[D3DRS_LIGHTING], 1u);
    EXPECT_EQ(s.render[D3DRS_CULLMODE], DWORD(D3DCULL_CCW));
    EXPECT_EQ(s.render[D3DRS_ZFUNC], DWORD(D3DCMP_LESSEQUAL));
    EXPECT_EQ(s.render[D3DRS_COLORWRITEENABLE], 0xFu);
    EXPECT_EQ(s.render[D3DRS_AMBIENTMATERIALSOURCE], DWORD(D3DMCS_MATERIAL));
    EXPECT_EQ(s.stage[0][D3DTSS_COLOROP], DWORD(D3DTOP_MODULATE));
    EXPECT_EQ(s.stage[0][D3DTSS_ALPHAOP], DWORD(D3DTOP_SELECTARG1));
    EXPECT_EQ(s.stage[1][D3DTSS_COLOROP], DWORD(D3DTOP_DISABLE));
    EXPECT_EQ(s.stage[3][D3DTSS_TEXCOORDINDEX], 3u);
    EXPECT_EQ(s.sampler[2][D3DSAMP_MINFILTER], DWORD(D3DTEXF_POINT));
    EXPECT_EQ(s.sampler[2][D3DSAMP_MAXANISOTROPY], 1u);
    EXPECT_EQ(s.viewport.Width, 800u);
    // The states nothing emulates keep their documented values too.
    struct Render {
      DWORD state, value;
    } render[] = {{16, 1},           {136, 1},          {53, 1},           {56, D3DCMP_ALWAYS}, {58, 0xFFFFFFFF},
                  {59, 0xFFFFFFFF},  {161, 1},          {162, 0xFFFFFFFF}, {189, D3DCMP_ALWAYS},
                  {192, 0xF},        {154, 0x3F800000}, {166, 0x42800000}, {172, 3}};
    for (const Render& r : render) EXPECT_EQ(s.render[r.state], r.value) << r.state;
  };
  check();
  // Moves two of the checked states off their defaults, so the second check passes only if Reset
  // restores them.
  dev->SetRenderState(D3DRS_LIGHTING, FALSE);
  dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_ADD);
  D3DPRESENT_PARAMETERS p = Windowed();
  ASSERT_EQ(dev->Reset(&p), D3D_OK);
  check();
}

TEST_F(FakeFixture, ResetRefusedWhileDefaultPoolResourcesLive) {
  IDirect3DTexture9* rt = nullptr;
  ASSERT_EQ(dev->CreateTexture(128, 128, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &rt, nullptr),
            D3D_OK);
  IDirect3DSurface9* bb = nullptr;
  dev->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &bb);
  D3DPRESENT_PARAMETERS p = Windowed();
  // Two things block this Reset, the render target and the back buffer reference; it succeeds only
  // once both are released.
  EXPECT_EQ(dev->Reset(&p), D3DERR_INVALIDCALL);
  rt->Release();
  EXPECT_EQ(dev->Reset(&p), D3DERR_INVALIDCALL);  // the back buffer is still held
  bb->Release();
  EXPECT_EQ(dev->Reset(&p), D3D_OK);
}

TEST_F(FakeFixture, LostDeviceCycle) {
  // The cycle has three states. While lost, even Reset fails; after Restore the device reports
  // that it needs a reset; only a successful Reset makes it usable again.
  fake.device->Lose();
  EXPECT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
  EXPECT_EQ(dev->TestCooperativeLevel(), D3DERR_DEVICELOST);
  D3DPRESENT_PARAMETERS p = Windowed();
  EXPECT_EQ(dev->Reset(&p), D3DERR_DEVICELOST);
  fake.device->Restore();
  EXPECT_EQ(dev->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
  EXPECT_EQ(dev->Reset(&p), D3D_OK);
  EXPECT_EQ(dev->TestCooperativeLevel(), D3D_OK);
  EXPECT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
}

TEST_F(FakeFixture, LocksKeepTheirBytes) {
  IDirect3DTexture9* tex = nullptr;
  ASSERT_EQ(dev->CreateTexture(8, 8, 2, 0, D3DFMT_DXT1, D3DPOOL_MANAGED, &tex, nullptr), D3D_OK);
  D3DLOCKED_RECT lr;
  ASSERT_EQ(tex->LockRect(0, &lr, nullptr, 0), D3D_OK);
  EXPECT_EQ(lr.Pitch, 16);  // two blocks of 8 bytes
  // Byte 17 lies in the second row of blocks, since a row is 16 bytes. The partial lock below
  // starts at byte 24, so index -7 reaches the same byte and shows that it survived the unlock.
  static_cast<BYTE*>(lr.pBits)[17] = 0x5A;
  EXPECT_EQ(tex->LockRect(0, &lr, nullptr, 0), D3DERR_INVALIDCALL);  // already locked
  tex->UnlockRect(0);
  RECT r{4, 4, 8, 8};
  ASSERT_EQ(tex->LockRect(0, &lr, &r, D3DLOCK_READONLY), D3D_OK);
  EXPECT_EQ(static_cast<BYTE*>(lr.pBits)[-7], 0x5A);  // block (1,1) starts at 16 + 8
  tex->UnlockRect(0);
  // A left edge of 2 is not on a 4 pixel block boundary, so the compressed texture refuses the
  // lock.
  RECT odd{2, 0, 4, 4};
  EXPECT_EQ(tex->LockRect(0, &lr, &odd, 0), D3DERR_INVALIDCALL);
  IDirect3DSurface9* level1 = nullptr;
  ASSERT_EQ(tex->GetSurfaceLevel(1, &level1), D3D_OK);
  D3DSURFACE_DESC d;
  level1->GetDesc(&d);
  EXPECT_EQ(d.Width, 4u);
  EXPECT_EQ(level1->Release(), 1u);  // the level shares the texture's count
  EXPECT_EQ(tex->Release(), 0u);

  IDirect3DIndexBuffer9* ib = nullptr;
  ASSERT_EQ(dev->CreateIndexBuffer(12, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib, nullptr), D3D_OK);
  void* p = nullptr;
  // Offset 8 plus 8 bytes makes 16, but the buffer has 12. The lock of 8 bytes at offset 4 further
  // down ends exactly at 12 and is allowed.
  EXPECT_EQ(ib->Lock(8, 8, &p, 0), D3DERR_INVALIDCALL);  // past the end
  // Locks are recorded and can fail like any call: a busy buffer first, then it locks.
  fake.FailNext("Lock", D3DERR_WASSTILLDRAWING);
  EXPECT_EQ(ib->Lock(4, 8, &p, D3DLOCK_DISCARD), D3DERR_WASSTILLDRAWING);
  ASSERT_EQ(ib->Lock(4, 8, &p, D3DLOCK_DISCARD), D3D_OK);
  ib->Unlock();
  std::string n = "#" + std::to_string(fake.device->IdOf(ib));
  // Exactly two entries: the injected failure is logged like the success after it, while the lock
  // past the end left none.
  EXPECT_EQ(fake.CallsNamed("Lock"), std::vector<std::string>(2, "Lock(" + n + ",4,8,0x00002000)"));
  EXPECT_EQ(fake.CallsNamed("Unlock").back(), "Unlock(" + n + ")");
  ib->Release();

  IDirect3DTexture9* mips = nullptr;
  ASSERT_EQ(dev->CreateTexture(4, 4, 3, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &mips, nullptr), D3D_OK);
  fake.FailNext("LockRect", D3DERR_INVALIDCALL);
  // Level 2 is the 1 x 1 level of the 4, 2, 1 chain. The failed call is logged without any mark of
  // failure.
  EXPECT_EQ(mips->LockRect(2, &lr, nullptr, 0), D3DERR_INVALIDCALL);
  EXPECT_EQ(fake.CallsNamed("LockRect").back(),
            "LockRect(#" + std::to_string(fake.device->IdOf(mips)) + ",2,0x00000000)");
  mips->Release();
}

}  // namespace
