#include "compat/d3d9/gl_device.hpp"

namespace lark_d3d9 {
IDirect3D9* CreateGlDirect3D9(UINT) { return nullptr; }
}  // namespace lark_d3d9
