// Presentation parameters of the windowed test devices (the real OpenGL device and the recording fake).
#pragma once

#include "compat/d3d9/d3d9.hpp"

namespace lark_test {

// One back buffer of the given size and format, discarded on present; a D24S8 depth surface when asked for.
inline D3DPRESENT_PARAMETERS WindowedParams(UINT width, UINT height, D3DFORMAT format = D3DFMT_A8R8G8B8,
                                            bool depth = false) {
  D3DPRESENT_PARAMETERS p{};
  p.BackBufferWidth = width;
  p.BackBufferHeight = height;
  p.BackBufferFormat = format;
  p.BackBufferCount = 1;
  p.SwapEffect = D3DSWAPEFFECT_DISCARD;
  p.Windowed = TRUE;
  if (depth) {
    p.EnableAutoDepthStencil = TRUE;
    p.AutoDepthStencilFormat = D3DFMT_D24S8;
    p.PresentationInterval = D3DPRESENT_INTERVAL_ONE;
  }
  return p;
}

}  // namespace lark_test
