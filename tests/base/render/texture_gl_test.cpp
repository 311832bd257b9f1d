// The device layer and sTexture on the real device (OpenGL; llvmpipe when headless): a texture made from a
// bitmap of each format the device supports draws its texels, and the front-buffer grab reads the window.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "base/_bitmap.hpp"
#include "base/render/device.hpp"
#include "base/_start.hpp"
#include "base/render/texture.hpp"
#include "compat/win32/window.hpp"
#include "tests/support/log_capture.hpp"

namespace {

// The member order follows kFvf, since Direct3D reads the fields by that fixed layout: position
// with rhw, then diffuse colour, then one pair of texture coordinates. The size, 28 bytes, is the
// stream stride.
struct Vertex {
  float x, y, z, rhw;
  DWORD color;
  float u, v;
};
constexpr DWORD kFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;
constexpr int kSide = 16;

LRESULT Proc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcA(w, m, wp, lp); }

class RealDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    sDX = sDeviceState{};
    sDXHooks = sDeviceHooks{};
    sShellVars = sShellState{};
    sApp = nullptr;
    WindowFlags = sWF_D3D;  // windowed
    static bool registered = false;
    // A window class name can be registered once per process, while SetUp runs for each test.
    // Without the flag the second test would fail at the ASSERT.
    if (!registered) {
      WNDCLASSA wc = {};
      wc.lpfnWndProc = Proc;
      wc.lpszClassName = "devicetest";
      ASSERT_NE(RegisterClassA(&wc), 0);
      registered = true;
    }
    // The wanted client area of 48 x 40 is grown by the frame. Left and top become negative, so
    // the window size has to be taken as differences.
    RECT r = {0, 0, 48, 40};
    AdjustWindowRectEx(&r, WS_CAPTION | WS_SYSMENU, FALSE, 0);
    window = CreateWindowExA(0, "devicetest", "t", WS_CAPTION | WS_SYSMENU, CW_USEDEFAULT, 0, r.right - r.left,
                             r.bottom - r.top, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    sShellVars.Window = window;
    // Only the existence of the object matters here. It gives a clear message when OpenGL is
    // missing, before CreateDevice runs.
    IDirect3D9* probe = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(probe, nullptr) << "no OpenGL 3.3 context";
    probe->Release();
    CreateDevice(true, 0, 0);
    ASSERT_NE(sDX.Device, nullptr);
    ASSERT_EQ(sDX.Device->CreateVertexBuffer(6 * sizeof(Vertex), D3DUSAGE_WRITEONLY, kFvf, D3DPOOL_MANAGED, &vb,
                                             nullptr),
              D3D_OK);
  }

  // Runs even when SetUp stopped at an ASSERT, hence the null checks. The vertex buffer goes
  // before its device and the device before its window. Draining the queue keeps old messages from
  // the next test.
  void TearDown() override {
    if (vb) vb->Release();
    sShellVars.Window = nullptr;
    DXExit();
    if (window) DestroyWindow(window);
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    }
    sDX = sDeviceState{};
  }

  // Draws the texture 1:1 at the top-left corner over a black target.
  void DrawTexture(sTexture* t, bool alphaAsGrey) {
    IDirect3DDevice9* dev = sDX.Device;
    ASSERT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3D_OK);
    SetCachedState(D3DRS_LIGHTING, FALSE);
    SetCachedState(D3DRS_ZENABLE, FALSE);
    SetCachedState(D3DRS_CULLMODE, D3DCULL_NONE);
    SetCachedState(sStageStateKey(0, D3DTSS_COLOROP), D3DTOP_SELECTARG1);
    // SELECTARG1 passes this argument on alone, so the vertex colour has no part in the result.
    // With ALPHAREPLICATE the texture's alpha lands in red, green and blue, where it can be read
    // back.
    SetCachedState(sStageStateKey(0, D3DTSS_COLORARG1), D3DTA_TEXTURE | (alphaAsGrey ? D3DTA_ALPHAREPLICATE : 0));
    sTexture::Bind(0, t);
    // Direct3D 9 puts pixel centres at whole coordinates but texel centres at halves. With the
    // quad from -0.5 to 15.5, pixel 0 samples u = 0.5 / 16, the middle of texel 0, so no two
    // texels blend.
    const float e = kSide - 0.5f;
    const Vertex q[6] = {{-0.5f, -0.5f, 0.5f, 1, ~0u, 0, 0}, {e, -0.5f, 0.5f, 1, ~0u, 1, 0},
                         {-0.5f, e, 0.5f, 1, ~0u, 0, 1},     {e, -0.5f, 0.5f, 1, ~0u, 1, 0},
                         {e, e, 0.5f, 1, ~0u, 1, 1},         {-0.5f, e, 0.5f, 1, ~0u, 0, 1}};
    void* p = nullptr;
    ASSERT_EQ(vb->Lock(0, sizeof q, &p, 0), D3D_OK);
    sMemCopy(p, q, sizeof q);
    vb->Unlock();
    ASSERT_EQ(dev->BeginScene(), D3D_OK);
    dev->SetFVF(kFvf);
    dev->SetStreamSource(0, vb, 0, sizeof(Vertex));
    ASSERT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2), D3D_OK);
    ASSERT_EQ(dev->EndScene(), D3D_OK);
  }

  // The top-left kSide x kSide pixels of the back buffer.
  std::vector<sU32> Pixels() {
    std::vector<sU32> out(kSide * kSide);
    D3DLOCKED_RECT lr;
    EXPECT_EQ(sDX.Primary->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    // Rows are stepped by Pitch in bytes, because a locked row may be longer than the pixels being
    // read.
    for (int y = 0; y < kSide; y++)
      for (int x = 0; x < kSide; x++)
        out[y * kSide + x] = reinterpret_cast<const sU32*>(static_cast<const sU8*>(lr.pBits) + y * lr.Pitch)[x];
    sDX.Primary->UnlockRect();
    return out;
  }

  lark_test::LogCapture log;
  HWND window = nullptr;
  IDirect3DVertexBuffer9* vb = nullptr;
};

int Channel(sU32 c, int shift) { return int((c >> shift) & 0xFF); }

TEST_F(RealDevice, TextureOfEachSupportedFormatDrawsItsTexels) {
  int tested = 0;
  for (sInt format = 0; format < sBF_COUNT; format++) {
    if (!sDX.TexSupport[format]) continue;
    SCOPED_TRACE(sBitmapFormatName(format));
    tested++;
    sBitmap* src = new sBitmap;
    src->Create(sBF_ARGB8888, kSide, kSide, 1);
    // Where x ^ y is even, alpha follows x and red follows y: x = 2, y = 4 gives 0x20408010. Odd
    // places hold one fixed opaque colour.
    auto* px = reinterpret_cast<sU32*>(src->Pixels);
    for (int y = 0; y < kSide; y++)
      for (int x = 0; x < kSide; x++)  // blocks of 4 x 4 in two colours each, so DXT keeps them near
        px[y * kSide + x] = ((x ^ y) & 1) ? 0xFF20C040u : sU32((x * 16) << 24 | (y * 16) << 16 | 0x80 << 8 | 0x10);
    sBitmap* bitmap = new sBitmap;
    bitmap->Create(format, kSide, kSide, 1);
    bitmap->Convert(src, 0);
    // The expectation is the converted bitmap turned back to ARGB8888, not the source, so the loss
    // of the format itself does not count as an error.
    sBitmap* expected = new sBitmap;
    expected->Create(sBF_ARGB8888, kSide, kSide, 1);
    expected->ToARGB8888(bitmap);

    sTexture t;
    t.Create(bitmap);
    ASSERT_NE(t.Texture, nullptr);
    EXPECT_EQ(t.Format, format);
    // The block formats get more room because decoders may round the interpolated colours
    // differently.
    const int tolerance = (format == sBF_DXT1 || format == sBF_DXT3 || format == sBF_DXT5) ? 3 : 1;
    const auto* want = reinterpret_cast<const sU32*>(expected->Pixels);
    // Pass 0 compares the three colour channels. Pass 1 draws alpha as grey, so each of the three
    // must equal the expected alpha.
    for (int pass = 0; pass < 2; pass++) {
      DrawTexture(&t, pass == 1);
      const std::vector<sU32> got = Pixels();
      int bad = 0;
      for (int i = 0; i < kSide * kSide && bad < 4; i++) {
        const int shifts[3] = {16, 8, 0};
        for (int s : shifts) {
          const int w = pass == 0 ? Channel(want[i], s) : Channel(want[i], 24);
          if (std::abs(Channel(got[i], s) - w) > tolerance) {
            ADD_FAILURE() << "pass " << pass << " texel " << i % kSide << "," << i / kSide << std::hex << " got "
                          << got[i] << " want " << want[i];
            bad++;
            break;
          }
        }
      }
    }
    // The texture is destroyed at the end of this round, so stage 0 lets go of it first.
    sTexture::Bind(0, nullptr);
    expected->Release();
    bitmap->Release();
    src->Release();
  }
  // Unsupported formats are skipped above, so without this count an empty support table would pass
  // unnoticed.
  EXPECT_EQ(tested, SupportsDXT() ? 7 : 4);  // 565, 1555, 4444, 8888 and the DXT formats where offered
}

TEST_F(RealDevice, GrabFrontBufferReadsTheClientArea) {
  ASSERT_EQ(sDX.Device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF3366CCu, 1.0f, 0), D3D_OK);
  ASSERT_EQ(sDX.Device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  sBitmap* grab = GrabFrontBuffer();
  ASSERT_NE(grab, nullptr);
  EXPECT_EQ(grab->Format, sBF_ARGB8888);
  EXPECT_EQ(grab->Width, 48);
  EXPECT_EQ(grab->Height, 40);
  const auto* p = reinterpret_cast<const sU32*>(grab->Pixels);
  EXPECT_EQ(p[0] & 0xFFFFFF, 0x3366CCu);
  // The last pixel, index 1919, is right only if the grab has packed rows and covers the whole
  // client area. Alpha is masked out of both comparisons.
  EXPECT_EQ(p[48 * 40 - 1] & 0xFFFFFF, 0x3366CCu);
  grab->Release();
}

}  // namespace
