// The OpenGL 3.3 core implementation behind Direct3DCreate9.
#pragma once

#include "compat/d3d9/d3d9.hpp"

namespace lark_d3d9 {
// The Direct3D object over OpenGL; nullptr when no video driver is available.
IDirect3D9* CreateGlDirect3D9(UINT sdkVersion);
}  // namespace lark_d3d9
