// Test helper of the menu's pixel tests: the render state the menu's sprites and fonts need on a freshly
// opened OpenGL device, and the data set's main packfile.
#pragma once

#include <gtest/gtest.h>

#include "base/_file.hpp"
#include "base/_math.hpp"
#include "base/render/material.hpp"
#include "base/render/statebuffer.hpp"
#include "tests/support/frame_grab.hpp"
#include "tests/support/log_capture.hpp"

namespace lark_test {

// After RenderScene::Open: the sprite formats and material path of the menu, whole frames grabbed, the
// data set's packfile open.
inline void PrepareMenuDevice() {
  sDX.TexSupport[sBF_ARGB8888] = true;
  sMemSet(sStateSlots, 0, sizeof(sStateSlots));
  sMtrl = sMaterialState{};
  SetMaterialPathMask(sMPM_FIXED | sMPM_STAGES);
  sMathInit();
  FrameGrab::Configure(1, 0, 600);
  ASSERT_TRUE(sOpenPakFile((DataSetDir() + "/packfile.pak").c_str())) << DataSetDir();
}

}  // namespace lark_test
