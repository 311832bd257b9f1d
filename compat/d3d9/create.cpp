/*
 * Creates the Direct3D object through the replaceable g_factory when one is set, otherwise through
 * the OpenGL implementation; SetFactory affects later calls only.
 */
#include "compat/d3d9/gl_device.hpp"

namespace {
lark_d3d9::FactoryFn g_factory = nullptr;
}

IDirect3D9* Direct3DCreate9(UINT sdkVersion) {
  if (g_factory) return g_factory(sdkVersion);
  return lark_d3d9::CreateGlDirect3D9(sdkVersion);
}

namespace lark_d3d9 {
FactoryFn SetFactory(FactoryFn factory) {
  FactoryFn previous = g_factory;
  g_factory = factory;
  return previous;
}
}  // namespace lark_d3d9
