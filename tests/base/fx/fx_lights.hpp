// The light set the effects' device tests and benchmark light their trees with: a soft ambient and a low sun.
#pragma once

#include "base/render/view.hpp"

namespace lark_test {

inline sLightSet DaylightSet() {
  sLightSet lights;
  lights.Init();
  lights.Ambient = 0xFF606468;
  lights.LightColor[0] = 0xFFE8E0D0;
  lights.LightDir[0] = sVec3{0.5f, -0.7f, 0.6f};
  lights.Prepare();
  return lights;
}

}  // namespace lark_test
