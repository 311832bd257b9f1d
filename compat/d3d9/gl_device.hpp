// The OpenGL 3.3 core implementation behind Direct3DCreate9.
//
// The device renders into its own framebuffer objects (the back buffer is a texture) with row 0 at the top,
// as Direct3D stores surfaces, and Present copies the back buffer to the window flipped. A device on a window
// of the window layer (compat/win32/window.hpp) renders with that window's OpenGL context; without a window,
// or when it has no context, the device makes a hidden window with a context of its own.
#pragma once

#include "compat/d3d9/d3d9.hpp"

namespace lark_d3d9 {

// The Direct3D object over OpenGL; nullptr when no video driver or no OpenGL 3.3 context is available.
IDirect3D9* CreateGlDirect3D9(UINT sdkVersion);

// The swap interval (refreshes to wait per present) for a presentation interval. Only a window shown on a
// display waits (default and one: every refresh); a hidden window of the device's own and the offscreen and
// dummy drivers present at once, so headless runs are not throttled.
int SwapInterval(UINT presentationInterval, bool shownOnDisplay);

}  // namespace lark_d3d9
