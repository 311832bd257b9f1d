// The renderer on the OpenGL device (llvmpipe when headless) at 800 x 600: the device fields that creation
// would fill, the shared quad and grid index buffers, and a stand-in material hook that records nothing.
#pragma once

#include <cstring>
#include <vector>

#include "base/render/frame.hpp"
#include "base/render/immediate.hpp"
#include "base/_start.hpp"
#include "tests/support/d3d9_params.hpp"

namespace lark_test {

// Opens a real Direct3D device for a test, points the renderer's globals at it and undoes this
// when the object dies. Open() has to return true before Device() or Pixels() is used: it fills
// sDX and sShellVars, builds both index buffers through MakeIndices() and swaps the hooks in
// sFrameLink. The destructor copes with a failed Open() by checking d3d_ and dev_. Since these
// globals are shared, two scenes must not be open at once.
class RenderScene {
 public:
  static constexpr int kWidth = 800, kHeight = 600;

  // False when there is no OpenGL 3.3 context.
  bool Open() {
    d3d_ = Direct3DCreate9(D3D_SDK_VERSION);
    if (!d3d_) return false;
    D3DPRESENT_PARAMETERS p = lark_test::WindowedParams(kWidth, kHeight, D3DFMT_A8R8G8B8, true);
    if (d3d_->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0x50, &p, &dev_) != D3D_OK) return false;
    sDX.Device = dev_;
    dev_->GetDepthStencilSurface(&sDX.PrimaryZ);
    sDX.ZBits = 24;
    dev_->GetDeviceCaps(&sDX.Caps);
    sDX.RTFormat = sDX.AlphaRTFormat = D3DFMT_A8R8G8B8;
    sDX.FrameCounter = 0;
    sMemSet(sDX.StateCache, 0xFF, sizeof(sDX.StateCache));
    sShellVars.DevWidth = sShellVars.ReqWidth = kWidth;
    sShellVars.DevHeight = sShellVars.ReqHeight = kHeight;
    sSetAspect(4.0f / 3.0f);
    sClearSharedBuffers();
    sDX.QuadIndices = MakeIndices(8192 * 6, [](std::vector<sU16>& ix) {
      // Quad 0 gives 3,1,2 and 3,2,0, two triangles sharing the edge 2-3. The last quad starts at
      // vertex 32764, so v ends at 32768 without wrapping in 16 bits.
      for (sU16 v = 0; v < 32768; v += 4) ix.insert(ix.end(), {sU16(v + 3), sU16(v + 1), sU16(v + 2), sU16(v + 3), sU16(v + 2), v});
    });
    sDX.GridIndices = MakeIndices(303 * 384, [](std::vector<sU16>& ix) {
      for (int p = 0; p < 303; p++)
        for (int r = 0; r < 8; r++)
          for (int c = 0; c < 8; c++) {
            // A patch is 9 x 9 = 81 vertices and 8 x 8 cells of six indices, hence 384. The
            // highest index is 81 * 302 + 80 = 24542.
            sU16 a = sU16(81 * p + 9 * r + c);
            ix.insert(ix.end(), {sU16(a + 1), a, sU16(a + 9), sU16(a + 1), sU16(a + 9), sU16(a + 10)});
          }
    });
    // Saved after the device exists, so the destructor leaves the hooks alone when dev_ is null.
    savedHooks_ = sFrameLink;
    sFrameLink.SetMaterial = [](GSMultiMtrl*) {};
    sFrameLink.MaterialBias = [](GSMultiMtrl*) { return 0; };
    // The material's own address serves as its texture, so different materials still give
    // different values.
    sFrameLink.MaterialTexture0 = [](GSMultiMtrl* m) { return reinterpret_cast<sObject*>(m); };
    return true;
  }

  ~RenderScene() {
    sEndFrameDynamic();
    sDL.Count = sDL.PoolUsed = 0;
    if (!dev_) {
      if (d3d_) d3d_->Release();
      return;
    }
    sFrameLink = savedHooks_;
    sDX.RTFormat = sDX.AlphaRTFormat = D3DFMT_UNKNOWN;
    // The buffers are released while the list still names them, before sClearSharedBuffers().
    for (sInt i = 0; i < sBuffers.Count; i++) {
      if (sBuffers.Entries[i]->VB) sBuffers.Entries[i]->VB->Release();
      if (sBuffers.Entries[i]->IB) sBuffers.Entries[i]->IB->Release();
    }
    sClearSharedBuffers();
    sDX.QuadIndices->Release();
    sDX.GridIndices->Release();
    sDX.QuadIndices = sDX.GridIndices = nullptr;
    sDX.Device = nullptr;
    dev_->SetDepthStencilSurface(nullptr);
    if (sDX.PrimaryZ) sDX.PrimaryZ->Release();
    sDX.PrimaryZ = nullptr;
    dev_->Release();
    d3d_->Release();
  }

  IDirect3DDevice9* Device() const { return dev_; }

  // The back buffer's pixels, row 0 at the top.
  std::vector<DWORD> Pixels() {
    IDirect3DSurface9* s = nullptr;
    dev_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &s);
    std::vector<DWORD> out(size_t(kWidth) * kHeight);
    D3DLOCKED_RECT lr;
    if (s->LockRect(&lr, nullptr, D3DLOCK_READONLY) == D3D_OK) {
      // Copied row by row because Pitch may exceed the 3200 bytes of a row. If the lock fails, the
      // result stays all zero.
      for (int y = 0; y < kHeight; y++)
        std::memcpy(&out[size_t(y) * kWidth], static_cast<BYTE*>(lr.pBits) + size_t(y) * lr.Pitch, kWidth * 4);
      s->UnlockRect();
    }
    s->Release();
    return out;
  }

 private:
  template <class Fill>
  IDirect3DIndexBuffer9* MakeIndices(int count, Fill fill) {
    // fill must not produce more than count indices: count sizes the buffer, but the copy takes
    // its length from ix.
    std::vector<sU16> ix;
    fill(ix);
    IDirect3DIndexBuffer9* b = nullptr;
    dev_->CreateIndexBuffer(UINT(count * 2), D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED, &b, nullptr);
    void* p = nullptr;
    b->Lock(0, 0, &p, 0);
    std::memcpy(p, ix.data(), ix.size() * 2);
    b->Unlock();
    return b;
  }

  IDirect3D9* d3d_ = nullptr;
  IDirect3DDevice9* dev_ = nullptr;
  sFrameHooks savedHooks_ = {};
};

// Light preset 1 of a figure in the sun (a bluish ambient, one warm light from the given direction), and a
// view from pos cleared to the sky colour 0xFF8098B8.
inline void OpenFigureView(const sVec3& pos, const sVec3& light) {
  sLightSet lights;
  lights.Init();
  lights.Ambient = 0xFF505860;
  lights.LightColor[0] = 0xFFFFF4E0;
  lights.LightDir[0] = light;
  lights.Prepare();
  StorePreset(1, lights);
  sViewParams vp;
  vp.Init();
  vp.ClearColor = 0xFF8098B8;
  vp.Pos = pos;
  AddView(vp, nullptr, nullptr, false);
}

}  // namespace lark_test
