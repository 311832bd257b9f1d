// Shared fixture of the pixel tests: a 64 x 64 device over OpenGL (llvmpipe when headless) and helpers to
// draw pre-transformed quads and read pixels back.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "compat/d3d9/d3d9.hpp"
#include "tests/support/d3d9_params.hpp"

namespace d3d9_test {

// Gives each test a fresh device with one shared dynamic vertex buffer, and checks on the way out
// that nothing still holds the device. Drawing runs from Quad, which builds two triangles of
// RhwVertex, into Draw, which refills the buffer from its start and issues the primitives.
// Checking runs the other way: Pixel and Pixels lock the bound render target and copy its rows
// into a tightly packed vector. SetUp must succeed first, since the helpers use dev and vb without
// null checks.
struct RhwVertex {
  float x, y, z, rhw;
  DWORD color;
  float u, v;
};
// The flags describe RhwVertex in field order, 16 + 4 + 8 = 28 bytes; a change to the struct needs
// a matching change here.
constexpr DWORD kRhwFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// Shifts 0, 8, 16 and 24 pick blue, green, red and alpha; the int result lets Near subtract
// without wrapping.
inline int Channel(DWORD c, int shift) { return int((c >> shift) & 0xFF); }

// True when every channel is within tol.
inline bool Near(DWORD a, DWORD b, int tol) {
  for (int s = 0; s < 32; s += 8)
    if (std::abs(Channel(a, s) - Channel(b, s)) > tol) return false;
  return true;
}

class GlDeviceTest : public ::testing::Test {
 public:
  static constexpr UINT kSize = 64;

  void SetUp() override {
    d3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr) << "no OpenGL 3.3 context";
    D3DPRESENT_PARAMETERS p = lark_test::WindowedParams(kSize, kSize, D3DFMT_A8R8G8B8, true);
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, &dev), D3D_OK);
    // Room for 64 RhwVertex, 1792 bytes, which bounds count * stride in Draw.
    ASSERT_EQ(dev->CreateVertexBuffer(64 * sizeof(RhwVertex), D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, 0,
                                      D3DPOOL_DEFAULT, &vb, nullptr),
              D3D_OK);
    dev->SetRenderState(D3DRS_LIGHTING, FALSE);
    dev->SetRenderState(D3DRS_ZENABLE, FALSE);
    dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  }

  void TearDown() override {
    // A test that releases vb itself must set it to null, or this releases it twice.
    if (vb) vb->Release();
    if (dev) {
      // A count other than zero means a test kept a reference to the device or to something that
      // holds it.
      EXPECT_EQ(dev->Release(), 0u);
    }
    if (d3d) d3d->Release();
  }

  // Two triangles over x0..x1, y0..y1 (screen pixels), texture 0..1 scaled by (us, vs).
  void Quad(float x0, float y0, float x1, float y1, DWORD color, float z = 0.5f, float u0 = 0.0f, float v0 = 0.0f,
            float u1 = 1.0f, float v1 = 1.0f) {
    RhwVertex q[6] = {{x0, y0, z, 1.0f, color, u0, v0}, {x1, y0, z, 1.0f, color, u1, v0},
                      {x0, y1, z, 1.0f, color, u0, v1}, {x1, y0, z, 1.0f, color, u1, v0},
                      {x1, y1, z, 1.0f, color, u1, v1}, {x0, y1, z, 1.0f, color, u0, v1}};
    Draw(q, 6, kRhwFvf, sizeof(RhwVertex), D3DPT_TRIANGLELIST);
  }

  // Draws raw vertices from the shared dynamic buffer.
  void Draw(const void* vertices, UINT count, DWORD fvf, UINT stride, D3DPRIMITIVETYPE type) {
    void* p = nullptr;
    // Discarding hands out new contents, so draws already issued keep their vertices. A failed
    // assertion leaves only Draw, and the calling test goes on.
    ASSERT_EQ(vb->Lock(0, count * stride, &p, D3DLOCK_DISCARD), D3D_OK);
    std::memcpy(p, vertices, size_t(count) * stride);
    vb->Unlock();
    dev->SetFVF(fvf);
    dev->SetStreamSource(0, vb, 0, stride);
    // Six list vertices make 2 triangles, two make 1 line; other types count one primitive per
    // vertex, as points do.
    UINT prims = type == D3DPT_TRIANGLELIST ? count / 3 : type == D3DPT_LINELIST ? count / 2 : count;
    ASSERT_EQ(dev->DrawPrimitive(type, 0, prims), D3D_OK);
  }

  // Pixels of the current render target, row 0 at the top.
  std::vector<DWORD> Pixels() {
    IDirect3DSurface9* rt = nullptr;
    dev->GetRenderTarget(0, &rt);
    std::vector<DWORD> out = Pixels(rt);
    rt->Release();
    return out;
  }

  static std::vector<DWORD> Pixels(IDirect3DSurface9* s) {
    D3DSURFACE_DESC d;
    s->GetDesc(&d);
    std::vector<DWORD> out(size_t(d.Width) * d.Height);
    D3DLOCKED_RECT lr;
    EXPECT_EQ(s->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    // Rows are copied one at a time because the pitch may be wider than Width * 4.
    for (UINT y = 0; y < d.Height; y++)
      std::memcpy(&out[size_t(y) * d.Width], static_cast<BYTE*>(lr.pBits) + size_t(y) * lr.Pitch, d.Width * 4);
    s->UnlockRect();
    return out;
  }

  // Reads the whole target back for one pixel, and the index holds only while the target is kSize
  // wide.
  DWORD Pixel(int x, int y) { return Pixels()[size_t(y) * kSize + x]; }

  // A managed A8R8G8B8 texture filled from rows of texels.
  IDirect3DTexture9* Texture(UINT w, UINT h, const std::vector<DWORD>& texels) {
    // The caller owns the returned reference and must release it before TearDown.
    IDirect3DTexture9* t = nullptr;
    EXPECT_EQ(dev->CreateTexture(w, h, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
    D3DLOCKED_RECT lr;
    EXPECT_EQ(t->LockRect(0, &lr, nullptr, 0), D3D_OK);
    for (UINT y = 0; y < h; y++) std::memcpy(static_cast<BYTE*>(lr.pBits) + size_t(y) * lr.Pitch, &texels[y * w], w * 4);
    t->UnlockRect(0);
    return t;
  }

  IDirect3D9* d3d = nullptr;
  IDirect3DDevice9* dev = nullptr;
  IDirect3DVertexBuffer9* vb = nullptr;
};

}  // namespace d3d9_test
