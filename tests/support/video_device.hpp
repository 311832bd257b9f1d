// A windowed 800 x 600 device of the fake Direct3D as the device layer's (sDX) for the video player (header
// only: the benchmarks use it too).
#pragma once

#include "base/render/device.hpp"
#include "compat/d3d9/fake.hpp"
#include "tests/support/d3d9_params.hpp"

namespace lark_test {

// The device, set in sDX with the fake; null when the fake refuses to create one. ReleaseVideoDevice undoes it.
inline IDirect3DDevice9* MakeVideoDevice(lark_d3d9::FakeDirect3D9& fake) {
  D3DPRESENT_PARAMETERS p = lark_test::WindowedParams(800, 600, D3DFMT_X8R8G8B8);
  IDirect3DDevice9* dev = nullptr;
  if (fake.CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, &dev) != D3D_OK)
    return nullptr;
  sDX.D3D = &fake;
  sDX.Device = dev;
  return dev;
}

inline void ReleaseVideoDevice(IDirect3DDevice9* dev) {
  sDX.D3D = nullptr;
  sDX.Device = nullptr;
  if (dev) dev->Release();
}

}  // namespace lark_test
