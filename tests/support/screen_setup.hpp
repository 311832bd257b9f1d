// Test helper for whole-screen pixel tests: the material layer's real path on the device and the data set's
// fonts and in-game texts (English).
#pragma once

#include <string>

#include "base/_file.hpp"
#include "base/_math.hpp"
#include "base/render/material.hpp"
#include "base/render/statebuffer.hpp"
#include "game/main.hpp"
#include "game/text.hpp"
#include "tests/support/frame_grab.hpp"
#include "tests/support/log_capture.hpp"

namespace lark_test {

// The real frame hooks and a clean material state, the grab of full 800 x 600 frames; then the data set's
// main packfile, fonts and texts. False when the packfile does not open.
inline bool OpenScreenWithTexts(const sFrameHooks& realHooks) {
  sFrameLink = realHooks;
  sDX.TexSupport[sBF_ARGB8888] = true;
  sMemSet(sStateSlots, 0, sizeof(sStateSlots));
  sMtrl = sMaterialState{};
  SetMaterialPathMask(sMPM_FIXED | sMPM_STAGES);
  sMathInit();
  FrameGrab::Configure(1, 0, 600);
  if (!sOpenPakFile((DataSetDir() + "/packfile.pak").c_str())) return false;
  sTheMain.LoadFonts();
  LoadTexts();
  SetTextLanguage(1);
  sTheMain.ResetInput();
  return true;
}

}  // namespace lark_test
