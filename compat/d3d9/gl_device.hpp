// The OpenGL 3.3 core implementation behind Direct3DCreate9.
//
// The device renders into its own framebuffer objects (the back buffer is a texture) with row 0 at the top,
// as Direct3D stores surfaces, and Present copies the back buffer to the window flipped. The window comes
// from the window resolver that the window layer installs (an SDL window created with SDL_WINDOW_OPENGL);
// without one, or when it answers null for the handle, the device makes a hidden window of its own.
#pragma once

#include "compat/d3d9/d3d9.hpp"

struct SDL_Window;

namespace lark_d3d9 {

// The Direct3D object over OpenGL; nullptr when no video driver or no OpenGL 3.3 context is available.
IDirect3D9* CreateGlDirect3D9(UINT sdkVersion);

// Maps a window handle to its SDL window; nullptr restores the default (a hidden window per device).
using WindowResolver = SDL_Window* (*)(HWND window);
WindowResolver SetWindowResolver(WindowResolver resolver);

}  // namespace lark_d3d9
