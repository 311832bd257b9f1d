// The OpenGL device: D3D9 conventions (pixel centres, row order, BGRA, depth 0..1, winding), surfaces,
// render targets, StretchRect, formats.
#include "tests/compat/d3d9_gl_support.hpp"

#include <SDL2/SDL.h>

#include "compat/d3d9/gl_device.hpp"
#include "compat/win32/window.hpp"

using d3d9_test::GlDeviceTest;
using d3d9_test::Near;

namespace {

// Draws small scenes whose exact pixels can be worked out by hand and compares them with what is
// read back. Most tests clear the target, set the texture stage so that either the vertex colour
// or the texture alone decides the result, draw through the fixture's Quad or Draw, then check
// pixels just inside and just outside each edge. Objects a test creates are unbound and released
// before it ends, because the fixture expects the device's last reference to go in TearDown. The
// last test does without the fixture and builds its own window and device.
TEST_F(GlDeviceTest, PresentsAtOnceHeadlessAndAtTheIntervalAskedInAShownWindow) {
  // The fixture's device asks for interval one on a hidden window of its own: it must not wait.
  EXPECT_EQ(SDL_GL_GetSwapInterval(), 0);
  struct Case {
    UINT interval;
    bool shown;
    int swap;
  };
  // A shown window waits as many refreshes as were asked, with the default counting as one; the
  // hidden rows expect 0 even when one was asked.
  const Case cases[] = {{D3DPRESENT_INTERVAL_DEFAULT, true, 1}, {D3DPRESENT_INTERVAL_ONE, true, 1},
                        {D3DPRESENT_INTERVAL_TWO, true, 2},     {D3DPRESENT_INTERVAL_FOUR, true, 4},
                        {D3DPRESENT_INTERVAL_IMMEDIATE, true, 0}, {D3DPRESENT_INTERVAL_ONE, false, 0},
                        {D3DPRESENT_INTERVAL_DEFAULT, false, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(lark_d3d9::SwapInterval(c.interval, c.shown), c.swap) << c.interval << (c.shown ? " shown" : " hidden");
}

TEST_F(GlDeviceTest, ClearWritesBgraAndHonoursRectsAndViewport) {
  // Every channel has a different value, so swapped channels or a lost alpha would show in the
  // comparison.
  ASSERT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x80112233, 1.0f, 0), D3D_OK);
  EXPECT_EQ(Pixel(0, 0), 0x80112233u);
  // Right and bottom are exclusive: this covers x 10 and 11 on row 20 only, which is why (12, 20)
  // and (10, 21) must keep the first colour.
  D3DRECT r{10, 20, 12, 21};
  dev->Clear(1, &r, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0);
  D3DVIEWPORT9 vp{40, 40, 8, 8, 0.0f, 1.0f};
  dev->SetViewport(&vp);
  // Without rectangles the clear is still confined to the viewport, x and y 40..47, so (47, 48)
  // stays untouched.
  dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFF0000, 1.0f, 0);
  std::vector<DWORD> px = Pixels();
  EXPECT_EQ(px[20 * kSize + 10], 0xFF00FF00u);
  EXPECT_EQ(px[20 * kSize + 11], 0xFF00FF00u);
  EXPECT_EQ(px[20 * kSize + 12], 0x80112233u);
  EXPECT_EQ(px[21 * kSize + 10], 0x80112233u);
  EXPECT_EQ(px[40 * kSize + 40], 0xFFFF0000u);
  EXPECT_EQ(px[47 * kSize + 47], 0xFFFF0000u);
  EXPECT_EQ(px[48 * kSize + 47], 0x80112233u);
}

// A D3D9 device fills the pixels whose centres (integer coordinates) lie inside the quad, top-left edges in.
TEST_F(GlDeviceTest, PretransformedQuadFillsTheD3DPixels) {
  dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
  // Both operations pass the diffuse colour straight through, so no texture can influence which
  // pixels match.
  dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
  dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
  dev->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  dev->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
  Quad(10.0f, 5.0f, 20.0f, 15.0f, 0xFFFFFFFF);
  // Fractional edges take the integer centres between them: x 31 and 32 lie in 30.2..32.6, y 31 to
  // 33 in 30.7..33.4, six pixels in all.
  Quad(30.2f, 30.7f, 32.6f, 33.4f, 0xFF808080);
  std::vector<DWORD> px = Pixels();
  int count = 0;
  for (int y = 0; y < int(kSize); y++)
    for (int x = 0; x < int(kSize); x++) {
      // Edges that fall exactly on centres count on the left and top only: column 10 is in, column
      // 20 is out.
      bool inA = x >= 10 && x < 20 && y >= 5 && y < 15;
      bool inB = x >= 31 && x <= 32 && y >= 31 && y <= 33;
      DWORD want = inA ? 0xFFFFFFFF : inB ? 0xFF808080 : 0xFF000000;
      // The counter caps the report at eight pixels, so one misplaced edge does not flood the log.
      if (px[size_t(y) * kSize + x] != want && count++ < 8)
        ADD_FAILURE() << "pixel " << x << "," << y << " = " << std::hex << px[size_t(y) * kSize + x];
    }
}

// The -0.5 offset maps texel (i, j) of a texture to pixel (i, j): row 0 of the texture at the top.
TEST_F(GlDeviceTest, TexelsMapOneToOneWithTheHalfPixelOffset) {
  std::vector<DWORD> texels(16);
  // Red rises and blue falls by 16 per texel, so each texel is unique and a flipped or shifted row
  // is caught. Texel 5 is 0xFF5000AF.
  for (int i = 0; i < 16; i++) texels[i] = 0xFF000000u | DWORD(i * 16) << 16 | DWORD(255 - i * 16);
  IDirect3DTexture9* t = Texture(4, 4, texels);
  dev->SetTexture(0, t);
  dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
  // Over a width of 4 starting at -0.5, pixel x samples u = (x + 0.5) / 4, the exact centre of
  // texel x. Pixel 0 gets 0.125; without the offset samples would fall on texel borders.
  Quad(-0.5f, -0.5f, 3.5f, 3.5f, 0xFFFFFFFF);
  std::vector<DWORD> px = Pixels();
  for (int y = 0; y < 4; y++)
    for (int x = 0; x < 4; x++) EXPECT_EQ(px[size_t(y) * kSize + x], texels[y * 4 + x]) << x << "," << y;
  // Unbinding first lets the device drop its hold on the texture before the test gives up its own
  // reference.
  dev->SetTexture(0, nullptr);
  t->Release();
}

TEST_F(GlDeviceTest, CullModesFollowScreenWinding) {
  struct Case {
    DWORD cull;
    // The cull mode names the winding that is dropped, so D3DCULL_CW leaves only the
    // counter-clockwise triangle.
    bool clockwiseDrawn, counterDrawn;
  } cases[] = {{D3DCULL_NONE, true, true}, {D3DCULL_CW, false, true}, {D3DCULL_CCW, true, false}};
  for (const Case& c : cases) {
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    dev->SetRenderState(D3DRS_CULLMODE, c.cull);
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    // Clockwise on screen (y down): top-left, top-right, bottom-left.
    d3d9_test::RhwVertex cw[3] = {{0, 0, 0.5f, 1, 0xFFFFFFFF, 0, 0}, {20, 0, 0.5f, 1, 0xFFFFFFFF, 0, 0},
                                  {0, 20, 0.5f, 1, 0xFFFFFFFF, 0, 0}};
    // Top-left, bottom-left, top-right: the opposite order to the first triangle, placed away from
    // it so that each can be probed on its own.
    d3d9_test::RhwVertex ccw[3] = {{40, 40, 0.5f, 1, 0xFFFFFFFF, 0, 0}, {40, 60, 0.5f, 1, 0xFFFFFFFF, 0, 0},
                                   {60, 40, 0.5f, 1, 0xFFFFFFFF, 0, 0}};
    Draw(cw, 3, d3d9_test::kRhwFvf, sizeof cw[0], D3DPT_TRIANGLELIST);
    Draw(ccw, 3, d3d9_test::kRhwFvf, sizeof ccw[0], D3DPT_TRIANGLELIST);
    // Both probes sit two pixels in from the right-angled corner, well clear of the slanted edge.
    EXPECT_EQ(Pixel(2, 2) == 0xFFFFFFFF, c.clockwiseDrawn) << "cull " << c.cull;
    EXPECT_EQ(Pixel(42, 42) == 0xFFFFFFFF, c.counterDrawn) << "cull " << c.cull;
  }
}

// Transformed geometry: D3D projection (z 0..1 at near..far), row-vector matrices, depth test.
TEST_F(GlDeviceTest, TransformedDepthUsesTheD3DRange) {
  struct V {
    float x, y, z;
    DWORD c;
  };
  const float n = 1.0f, f = 11.0f;
  D3DMATRIX proj{};
  // With n = 1 and f = 11 this is 1.1 and _43 is -1.1, so depth after the divide is (1.1 z - 1.1)
  // / z: 0 at z = 1 and 1 at z = 11.
  proj._11 = 1.0f;
  proj._22 = 1.0f;
  proj._33 = f / (f - n);
  // Copies camera z into w, which makes the later divide a perspective one.
  proj._34 = 1.0f;
  proj._43 = -n * f / (f - n);
  dev->SetTransform(D3DTS_PROJECTION, &proj);
  // The fixture turns depth testing off, so it has to be enabled here for the nearer square to
  // win.
  dev->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
  dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
  dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
  // Multiplying x and y by z cancels the perspective divide, so x0 and x1 are clip-space positions
  // at any depth and each square spans the full height.
  auto square = [&](float z, DWORD c, float x0, float x1) {
    // Right half of the screen at depth z (camera space), as two triangles, upper left = (x0, +1).
    V q[6] = {{x0 * z, z, z, c}, {x1 * z, z, z, c}, {x0 * z, -z, z, c},
              {x1 * z, z, z, c}, {x1 * z, -z, z, c}, {x0 * z, -z, z, c}};
    Draw(q, 6, D3DFVF_XYZ | D3DFVF_DIFFUSE, sizeof(V), D3DPT_TRIANGLELIST);
  };
  // Covers pixel columns 0..47 at depth 4.4 / 5 = 0.88.
  square(5.0f, 0xFF0000FF, -1.0f, 0.5f);  // near, left part
  // Covers columns 16..63 at depth 8.8 / 9, about 0.978. It is drawn later, so in columns 16..47
  // only the depth test keeps the first square visible.
  square(9.0f, 0xFF00FF00, -0.5f, 1.0f);  // far, right part: hidden where the near one is
  // Its depth would be 12.1 / 12, about 1.008, just outside the 0..1 range.
  square(12.0f, 0xFFFF0000, -1.0f, 1.0f);  // beyond the far plane: clipped
  std::vector<DWORD> px = Pixels();
  EXPECT_EQ(px[32 * kSize + 4], 0xFF0000FFu);
  EXPECT_EQ(px[32 * kSize + 32], 0xFF0000FFu);  // both cover: the nearer wins
  EXPECT_EQ(px[32 * kSize + 60], 0xFF00FF00u);
  EXPECT_EQ(px[2 * kSize + 2], 0xFF0000FFu);  // +y is up: the quad fills the whole height
}

TEST_F(GlDeviceTest, RenderTargetReadBackAndStretchRect) {
  IDirect3DTexture9* rt = nullptr;
  ASSERT_EQ(dev->CreateTexture(32, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &rt, nullptr),
            D3D_OK);
  IDirect3DSurface9* level = nullptr;
  IDirect3DSurface9* back = nullptr;
  rt->GetSurfaceLevel(0, &level);
  dev->GetRenderTarget(0, &back);
  ASSERT_EQ(dev->SetRenderTarget(0, level), D3D_OK);
  D3DVIEWPORT9 vp;
  // Binding a render target resets the viewport to the full size of that target, hence 32 rather
  // than the back buffer's 64.
  dev->GetViewport(&vp);
  EXPECT_EQ(vp.Width, 32u);
  dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF102030, 1.0f, 0);
  dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
  Quad(0.0f, 0.0f, 16.0f, 8.0f, 0xFFFFFF00);  // top-left quarter
  // Indices into this copy use the target's own width of 32: 7 * 32 + 15 is the quad's last pixel
  // and 8 * 32 + 15 the one right below it.
  std::vector<DWORD> px = Pixels(level);
  EXPECT_EQ(px[0], 0xFFFFFF00u);
  EXPECT_EQ(px[7 * 32 + 15], 0xFFFFFF00u);
  EXPECT_EQ(px[8 * 32 + 15], 0xFF102030u);

  // Sampling the target: its top row is texture row 0.
  dev->SetRenderTarget(0, back);
  dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
  dev->SetTexture(0, rt);
  dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  // Covers 32 x 16 pixels with the half-pixel offset, one texel each, so (1, 1) falls in the
  // yellow quarter and (20, 12) in the cleared part.
  Quad(-0.5f, -0.5f, 31.5f, 15.5f, 0xFFFFFFFF);
  EXPECT_EQ(Pixel(1, 1), 0xFFFFFF00u);
  EXPECT_EQ(Pixel(20, 12), 0xFF102030u);
  dev->SetTexture(0, nullptr);

  // StretchRect: the target's top-left 16 x 8 scaled into the back buffer at 40,40 size 8 x 4.
  RECT src{0, 0, 16, 8}, dst{40, 40, 48, 44};
  ASSERT_EQ(dev->StretchRect(level, &src, back, &dst, D3DTEXF_NONE), D3D_OK);
  EXPECT_EQ(Pixel(40, 40), 0xFFFFFF00u);
  EXPECT_EQ(Pixel(47, 43), 0xFFFFFF00u);
  // The destination's right and bottom edges are exclusive, so this is the first pixel diagonally
  // outside it.
  EXPECT_EQ(Pixel(48, 44), 0xFF000000u);

  // From a system-memory surface, and ColorFill on both kinds.
  IDirect3DSurface9* sys = nullptr;
  ASSERT_EQ(dev->CreateOffscreenPlainSurface(4, 4, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &sys, nullptr), D3D_OK);
  ASSERT_EQ(dev->ColorFill(sys, nullptr, 0xFF445566), D3D_OK);
  // Null rectangles mean whole surfaces: 4 x 4 texels are blown up over all 64 x 64 pixels, and
  // the far corner shows that the scaling reaches the end.
  ASSERT_EQ(dev->StretchRect(sys, nullptr, back, nullptr, D3DTEXF_POINT), D3D_OK);
  EXPECT_TRUE(Near(Pixel(63, 63), 0xFF445566, 0));
  RECT fill{0, 0, 2, 2};
  ASSERT_EQ(dev->ColorFill(level, &fill, 0xFF0000FF), D3D_OK);
  // Index 33 is pixel (1, 1) in a 32-wide target, the last one inside the 2 x 2 fill.
  EXPECT_EQ(Pixels(level)[33], 0xFF0000FFu);
  // A system-memory surface can be the source of a stretch, but is refused as its destination.
  EXPECT_EQ(dev->StretchRect(back, nullptr, sys, nullptr, D3DTEXF_NONE), D3DERR_INVALIDCALL);

  sys->Release();
  back->Release();
  level->Release();
  // The level's reference is gone by now, so a count of zero shows that neither the render target
  // slot nor the texture stage still holds the texture.
  EXPECT_EQ(rt->Release(), 0u);
}

// A copy at the same size takes every texel as it is, filtered or not, and the next draw finds its target,
// viewport, blending and colours as they were before the copy.
TEST_F(GlDeviceTest, StretchRectCopiesExactTexelsAndKeepsTheDrawState) {
  std::vector<DWORD> texels(16 * 16);
  // Red encodes x and green encodes y, so every texel is unique; texel (2, 3) is 0xFF203070.
  // Neighbours differ sharply, so filtering between them would be noticed.
  for (UINT y = 0; y < 16; y++)
    for (UINT x = 0; x < 16; x++) texels[y * 16 + x] = 0xFF000000u | x << 20 | y << 12 | ((x * 7 + y * 3) & 15) << 4;
  IDirect3DSurface9* sys = nullptr;
  ASSERT_EQ(dev->CreateOffscreenPlainSurface(16, 16, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &sys, nullptr), D3D_OK);
  D3DLOCKED_RECT lr;
  ASSERT_EQ(sys->LockRect(&lr, nullptr, 0), D3D_OK);
  for (UINT y = 0; y < 16; y++) std::memcpy(static_cast<BYTE*>(lr.pBits) + size_t(y) * lr.Pitch, &texels[y * 16], 64);
  sys->UnlockRect();
  IDirect3DTexture9* rt = nullptr;
  ASSERT_EQ(dev->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &rt, nullptr),
            D3D_OK);
  IDirect3DSurface9* level = nullptr;
  rt->GetSurfaceLevel(0, &level);
  ASSERT_EQ(dev->StretchRect(sys, nullptr, level, nullptr, D3DTEXF_POINT), D3D_OK);
  // Checks the upload by itself, so that a later mismatch can be put down to the copy between
  // targets.
  ASSERT_EQ(Pixels(level), texels);

  dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
  // Leaves a non-black base at the top left, for the additive draw after the copies to build on.
  D3DRECT corner{0, 0, 8, 8};
  dev->Clear(1, &corner, D3DCLEAR_TARGET, 0xFF101010, 1.0f, 0);
  // One plus one blending makes the leftovers testable: a draw that loses this state replaces the
  // colour under it instead of adding to it.
  dev->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
  dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
  dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
  dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
  Quad(56.0f, 56.0f, 64.0f, 64.0f, 0xFF010101);  // the program and its state are in use before the copy

  IDirect3DSurface9* back = nullptr;
  dev->GetRenderTarget(0, &back);
  // The second pass lands on the first pass's pixels, so a copy that let blending through would
  // double them: 0x203070 would turn into 0x4060E0.
  for (D3DTEXTUREFILTERTYPE filter : {D3DTEXF_NONE, D3DTEXF_LINEAR}) {
    SCOPED_TRACE(filter);
    // Both rectangles are 12 x 8, so no scaling happens and pixel (30 + x, 40 + y) must equal
    // texel (2 + x, 3 + y).
    RECT src{2, 3, 14, 11}, dst{30, 40, 42, 48};
    ASSERT_EQ(dev->StretchRect(level, &src, back, &dst, filter), D3D_OK);
    std::vector<DWORD> px = Pixels();
    for (int y = 0; y < 8; y++)
      for (int x = 0; x < 12; x++) ASSERT_EQ(px[size_t(40 + y) * kSize + 30 + x], texels[(3 + y) * 16 + 2 + x]);
    // This and the next check look one pixel left of the copy and one row below it.
    EXPECT_EQ(px[40 * kSize + 29], 0xFF000000u);
    EXPECT_EQ(px[48 * kSize + 41], 0xFF000000u);
  }
  // No state is set again before this draw. If all of it survived, 0x204060 is added to the
  // 0x101010 corner, giving 0x305070.
  Quad(0.0f, 0.0f, 8.0f, 8.0f, 0xFF204060);
  std::vector<DWORD> px = Pixels();
  EXPECT_EQ(px[0], 0xFF305070u);
  EXPECT_EQ(px[7 * kSize + 7], 0xFF305070u);
  EXPECT_EQ(px[8 * kSize + 8], 0xFF000000u);

  back->Release();
  level->Release();
  sys->Release();
  EXPECT_EQ(rt->Release(), 0u);
}

TEST_F(GlDeviceTest, FrontBufferHoldsThePresentedFrame) {
  dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF336699, 1.0f, 0);
  ASSERT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  // Wiping the back buffer after presenting proves that the colour read below comes from the
  // presented frame.
  dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
  IDirect3DSurface9* grab = nullptr;
  ASSERT_EQ(dev->CreateOffscreenPlainSurface(kSize, kSize, D3DFMT_A8R8G8B8, D3DPOOL_SCRATCH, &grab, nullptr), D3D_OK);
  ASSERT_EQ(dev->GetFrontBufferData(0, grab), D3D_OK);
  EXPECT_EQ(Pixels(grab)[5 * kSize + 5], 0xFF336699u);
  grab->Release();
}

// Texture formats: 16-bit packings and DXT1/3/5 decode to the documented colours.
TEST_F(GlDeviceTest, TextureFormatsDecodeToTheDocumentedColours) {
  struct Case {
    D3DFORMAT format;
    std::vector<BYTE> block;  // data of a 4 x 4 texture (or one 4 x 4 block)
    DWORD expected;
  };
  // Stores each value low byte first, sixteen times: 32 bytes, or four rows of 8.
  auto repeat16 = [](WORD v) {
    std::vector<BYTE> b;
    for (int i = 0; i < 16; i++) b.push_back(BYTE(v)), b.push_back(BYTE(v >> 8));
    return b;
  };
  // DXT1: colour 0 = pure red (0xF800), colour 1 = blue (0x001F), all indices 0 -> red.
  std::vector<BYTE> dxt1 = {0x00, 0xF8, 0x1F, 0x00, 0, 0, 0, 0};
  // DXT1 with index 1 everywhere -> blue.
  std::vector<BYTE> dxt1b = {0x00, 0xF8, 0x1F, 0x00, 0x55, 0x55, 0x55, 0x55};
  // DXT3: explicit alpha 0x8 (-> 0x88) everywhere, colour green.
  std::vector<BYTE> dxt3 = {0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0xE0, 0x07, 0x00, 0x00, 0, 0, 0, 0};
  // DXT5: alpha endpoints 0x40 and 0x10, indices 0 -> alpha 0x40; colour white.
  std::vector<BYTE> dxt5 = {0x40, 0x10, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
  // Full 5- and 6-bit channels widen to 0xFF, and a 4-bit 8 becomes 0x88. 0x7C00 has its top bit
  // clear, so alpha is 0 in A1R5G5B5, whereas the X1 format ignores that bit and reads as opaque.
  Case cases[] = {
      {D3DFMT_R5G6B5, repeat16(0xF800), 0xFFFF0000},   {D3DFMT_R5G6B5, repeat16(0x07E0), 0xFF00FF00},
      {D3DFMT_A1R5G5B5, repeat16(0x801F), 0xFF0000FF}, {D3DFMT_A1R5G5B5, repeat16(0x7C00), 0x00FF0000},
      {D3DFMT_X1R5G5B5, repeat16(0x03E0), 0xFF00FF00}, {D3DFMT_A4R4G4B4, repeat16(0x8F00), 0x88FF0000},
      {D3DFMT_DXT1, dxt1, 0xFFFF0000},                 {D3DFMT_DXT1, dxt1b, 0xFF0000FF},
      {D3DFMT_DXT3, dxt3, 0x8800FF00},                 {D3DFMT_DXT5, dxt5, 0x40FFFFFF},
  };
  dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
  for (const Case& c : cases) {
    ASSERT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE, c.format), D3D_OK);
    IDirect3DTexture9* t = nullptr;
    ASSERT_EQ(dev->CreateTexture(4, 4, 1, 0, c.format, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
    D3DLOCKED_RECT lr;
    ASSERT_EQ(t->LockRect(0, &lr, nullptr, 0), D3D_OK);
    // A compressed 4 x 4 texture is a single row of blocks, 8 bytes for DXT1 and 16 for DXT3 and
    // DXT5, while the 16-bit formats have four rows of texels.
    UINT rows = (c.format == D3DFMT_DXT1 || c.format == D3DFMT_DXT3 || c.format == D3DFMT_DXT5) ? 1 : 4;
    UINT rowBytes = UINT(c.block.size()) / rows;
    for (UINT y = 0; y < rows; y++)
      std::memcpy(static_cast<BYTE*>(lr.pBits) + y * lr.Pitch, c.block.data() + y * rowBytes, rowBytes);
    t->UnlockRect(0);
    dev->SetTexture(0, t);
    // Clearing to zero keeps a draw that does nothing from passing on the previous case's colour.
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    Quad(-0.5f, -0.5f, 3.5f, 3.5f, 0xFFFFFFFF);
    // The tolerance of 2 allows for rounding when narrow channels are widened.
    EXPECT_TRUE(Near(Pixel(2, 2), c.expected, 2)) << "format " << c.format << ": " << std::hex << Pixel(2, 2);
    dev->SetTexture(0, nullptr);
    t->Release();
  }
}

TEST_F(GlDeviceTest, LinesPointsAndNoOverwriteLocks) {
  dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
  dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
  d3d9_test::RhwVertex pts[2] = {{10, 10, 0.5f, 1, 0xFFFF0000, 0, 0}, {12, 11, 0.5f, 1, 0xFFFF0000, 0, 0}};
  Draw(pts, 2, d3d9_test::kRhwFvf, sizeof pts[0], D3DPT_POINTLIST);
  // The far end at x = 30 is not probed; the checks stop at 29, since Direct3D leaves out a line's
  // last pixel.
  d3d9_test::RhwVertex line[2] = {{20, 20, 0.5f, 1, 0xFF00FF00, 0, 0}, {30, 20, 0.5f, 1, 0xFF00FF00, 0, 0}};
  Draw(line, 2, d3d9_test::kRhwFvf, sizeof line[0], D3DPT_LINELIST);
  EXPECT_EQ(Pixel(10, 10), 0xFFFF0000u);
  EXPECT_EQ(Pixel(12, 11), 0xFFFF0000u);
  EXPECT_EQ(Pixel(11, 10), 0xFF000000u);
  EXPECT_EQ(Pixel(20, 20), 0xFF00FF00u);
  EXPECT_EQ(Pixel(29, 20), 0xFF00FF00u);
  EXPECT_EQ(Pixel(25, 21), 0xFF000000u);

  // Two quads from one buffer: the second written behind the first with NOOVERWRITE, drawn with an index
  // buffer and a base vertex.
  IDirect3DVertexBuffer9* buf = nullptr;
  IDirect3DIndexBuffer9* ib = nullptr;
  // Room for two quads of four vertices, the first at 0..3 and the second at 4..7.
  ASSERT_EQ(dev->CreateVertexBuffer(8 * sizeof(d3d9_test::RhwVertex), D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, 0,
                                    D3DPOOL_DEFAULT, &buf, nullptr),
            D3D_OK);
  ASSERT_EQ(dev->CreateIndexBuffer(12, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib, nullptr), D3D_OK);
  void* p = nullptr;
  // A size of zero locks the whole buffer, here 12 bytes for six 16-bit indices.
  ASSERT_EQ(ib->Lock(0, 0, &p, 0), D3D_OK);
  const WORD idx[6] = {0, 1, 2, 1, 3, 2};
  std::memcpy(p, idx, sizeof idx);
  ib->Unlock();
  // Writes top-left, top-right, bottom-left, bottom-right, the order that the index list 0 1 2, 1
  // 3 2 relies on.
  auto corners = [](float x, float y, DWORD c, d3d9_test::RhwVertex* v) {
    v[0] = {x, y, 0.5f, 1, c, 0, 0};
    v[1] = {x + 4, y, 0.5f, 1, c, 0, 0};
    v[2] = {x, y + 4, 0.5f, 1, c, 0, 0};
    v[3] = {x + 4, y + 4, 0.5f, 1, c, 0, 0};
  };
  dev->SetFVF(d3d9_test::kRhwFvf);
  dev->SetStreamSource(0, buf, 0, sizeof(d3d9_test::RhwVertex));
  dev->SetIndices(ib);
  ASSERT_EQ(buf->Lock(0, 4 * sizeof(d3d9_test::RhwVertex), &p, D3DLOCK_DISCARD), D3D_OK);
  corners(40, 40, 0xFF0000FF, static_cast<d3d9_test::RhwVertex*>(p));
  buf->Unlock();
  ASSERT_EQ(dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2), D3D_OK);
  // This lock promises to leave the vertices of the earlier draw alone, which holds because it
  // starts right after them.
  ASSERT_EQ(buf->Lock(4 * sizeof(d3d9_test::RhwVertex), 4 * sizeof(d3d9_test::RhwVertex), &p, D3DLOCK_NOOVERWRITE),
            D3D_OK);
  corners(50, 40, 0xFFFFFF00, static_cast<d3d9_test::RhwVertex*>(p));
  buf->Unlock();
  // Base vertex 4 is added to each index, so the same six indices now reach vertices 4..7.
  ASSERT_EQ(dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 4, 0, 4, 0, 2), D3D_OK);
  EXPECT_EQ(Pixel(41, 41), 0xFF0000FFu);
  EXPECT_EQ(Pixel(51, 41), 0xFFFFFF00u);
  // Starting at index 4, two triangles need indices 4..9, but the buffer ends at 5.
  EXPECT_EQ(dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 4, 2), D3DERR_INVALIDCALL);  // past the indices
  dev->SetIndices(nullptr);
  dev->SetStreamSource(0, nullptr, 0, 0);
  ib->Release();
  buf->Release();
}

// Mip levels: a 4 x 4 texture drawn on one pixel takes level 2 with mip filtering, level 0 without; a LOD
// bias moves the choice.
TEST_F(GlDeviceTest, MipLevelsFilterAndLodBias) {
  IDirect3DTexture9* t = nullptr;
  // Zero levels asks for the full chain, 4, 2 and 1 texels wide, hence the count of 3 below.
  ASSERT_EQ(dev->CreateTexture(4, 4, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
  ASSERT_EQ(t->GetLevelCount(), 3u);
  const DWORD colors[3] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF};
  for (UINT l = 0; l < 3; l++) {
    D3DLOCKED_RECT lr;
    ASSERT_EQ(t->LockRect(l, &lr, nullptr, 0), D3D_OK);
    // Halves with each level; every level gets its own plain colour, so the pixel drawn tells
    // which one was sampled.
    UINT size = 4 >> l;
    for (UINT y = 0; y < size; y++)
      for (UINT x = 0; x < size; x++) reinterpret_cast<DWORD*>(static_cast<BYTE*>(lr.pBits) + y * lr.Pitch)[x] = colors[l];
    t->UnlockRect(l);
  }
  dev->SetTexture(0, t);
  dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  struct Case {
    DWORD mip;
    float bias;
    DWORD expected;
  } cases[] = {{D3DTEXF_NONE, 0.0f, colors[0]}, {D3DTEXF_POINT, 0.0f, colors[2]}, {D3DTEXF_POINT, -1.0f, colors[1]}};
  for (const Case& c : cases) {
    dev->SetSamplerState(0, D3DSAMP_MIPFILTER, c.mip);
    DWORD bias;
    // The sampler state takes a DWORD holding the float's bits, so a numeric conversion would pass
    // the wrong bias.
    std::memcpy(&bias, &c.bias, 4);
    dev->SetSamplerState(0, D3DSAMP_MIPMAPLODBIAS, bias);
    // Covers only the centre of pixel 0 while the texture coordinates still run over the whole
    // 0..1 range.
    Quad(-0.5f, -0.5f, 0.5f, 0.5f, 0xFFFFFFFF);
    EXPECT_EQ(Pixel(0, 0), c.expected) << "mip " << c.mip << " bias " << c.bias;
  }
  dev->SetTexture(0, nullptr);
  t->Release();
}

TEST_F(GlDeviceTest, AdapterOffersModesAndChecksFormats) {
  D3DDISPLAYMODE desktop;
  ASSERT_EQ(d3d->GetAdapterDisplayMode(0, &desktop), D3D_OK);
  EXPECT_GT(desktop.Width, 0u);
  EXPECT_EQ(desktop.Format, D3DFMT_X8R8G8B8);
  UINT n = d3d->GetAdapterModeCount(0, D3DFMT_X8R8G8B8);
  ASSERT_GT(n, 0u);
  for (UINT i = 0; i < n; i++) {
    D3DDISPLAYMODE m;
    ASSERT_EQ(d3d->EnumAdapterModes(0, D3DFMT_X8R8G8B8, i, &m), D3D_OK);
    // No mode offered may be larger than the desktop in either direction.
    EXPECT_TRUE(m.Width > 0 && m.Height > 0 && m.Width <= desktop.Width && m.Height <= desktop.Height);
  }
  // Fixes the adapter, device type and display format, so the checks below vary only in usage,
  // resource type and format.
  auto check = [&](DWORD usage, D3DRESOURCETYPE type, D3DFORMAT f) {
    return d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, usage, type, f);
  };
  EXPECT_EQ(check(D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, D3DFMT_A8R8G8B8), D3D_OK);
  EXPECT_EQ(check(D3DUSAGE_RENDERTARGET, D3DRTYPE_SURFACE, D3DFMT_DXT1), D3DERR_NOTAVAILABLE);
  EXPECT_EQ(check(D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_D24S8), D3D_OK);
  // The same depth format that is accepted as a depth-stencil surface just above is refused as a
  // plain texture.
  EXPECT_EQ(check(0, D3DRTYPE_TEXTURE, D3DFMT_D24S8), D3DERR_NOTAVAILABLE);
  EXPECT_EQ(check(0, D3DRTYPE_SURFACE, D3DFMT_YUY2), D3DERR_NOTAVAILABLE);  // video falls back to RGB
  EXPECT_EQ(d3d->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, D3DFMT_D16), D3D_OK);
  EXPECT_EQ(d3d->CheckDeviceFormatConversion(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8), D3D_OK);
  D3DCAPS9 caps;
  ASSERT_EQ(dev->GetDeviceCaps(&caps), D3D_OK);
  EXPECT_EQ(caps.VertexShaderVersion, D3DVS_VERSION(1, 1));
  EXPECT_EQ(caps.PixelShaderVersion, D3DPS_VERSION(1, 1));
  EXPECT_GE(caps.MaxTextureWidth, 2048u);
  EXPECT_TRUE(caps.TextureOpCaps & D3DTEXOPCAPS_DOTPRODUCT3);
}

TEST_F(GlDeviceTest, ResetKeepsWorkingAtANewSize) {
  D3DPRESENT_PARAMETERS p{};
  p.BackBufferWidth = 32;
  // Width and height differ from each other and from the fixture's 64, so swapped or stale sizes
  // show.
  p.BackBufferHeight = 48;
  p.BackBufferFormat = D3DFMT_X8R8G8B8;
  p.Windowed = TRUE;
  p.SwapEffect = D3DSWAPEFFECT_COPY;
  p.EnableAutoDepthStencil = TRUE;
  p.AutoDepthStencilFormat = D3DFMT_D16;
  // Set to something other than the default, so that the check after the reset can tell whether
  // the state went back.
  dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
  // Reset requires default-pool resources to be released first; the null keeps TearDown from
  // releasing the buffer again.
  vb->Release();
  vb = nullptr;
  ASSERT_EQ(dev->Reset(&p), D3D_OK);
  DWORD cull = 0;
  dev->GetRenderState(D3DRS_CULLMODE, &cull);
  EXPECT_EQ(cull, DWORD(D3DCULL_CCW));  // default state again
  IDirect3DSurface9* bb = nullptr;
  dev->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &bb);
  D3DSURFACE_DESC d;
  bb->GetDesc(&d);
  EXPECT_EQ(d.Width, 32u);
  EXPECT_EQ(d.Height, 48u);
  dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFFABCDEF, 1.0f, 0);
  // The last pixel of the 32 x 48 buffer, which exists only if both dimensions took effect.
  EXPECT_EQ(Pixels(bb)[47 * 32 + 31], 0xFFABCDEFu);
  bb->Release();
}

// A device made for a window of the window layer draws with that window's context, and a reset to another
// size resizes the window (the window procedure hears WM_SIZE).
int g_lastWidth = 0, g_lastHeight = 0;
LRESULT SizeProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  // WM_SIZE packs the client width in the low word of lp and the height in the high word; the
  // message is still passed on to the default handling.
  if (msg == WM_SIZE) {
    g_lastWidth = LOWORD(uintptr_t(lp));
    g_lastHeight = HIWORD(uintptr_t(lp));
  }
  return DefWindowProcA(w, msg, wp, lp);
}

TEST(GlDeviceWindow, RendersIntoTheWindowLayersContext) {
  WNDCLASSA wc = {};
  wc.lpfnWndProc = SizeProc;
  wc.lpszClassName = "d3d9test";
  ASSERT_NE(RegisterClassA(&wc), 0);
  HWND hwnd = CreateWindowExA(0, "d3d9test", "t", WS_POPUP, 0, 0, 96, 64, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(hwnd, nullptr);
  ASSERT_NE(lark_win32::WindowGL(hwnd), nullptr);
  IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
  ASSERT_NE(d3d, nullptr);
  D3DPRESENT_PARAMETERS p{};
  // The back buffer size stays zero, which tells CreateDevice to take it from the window's client
  // area and write it back into p.
  p.BackBufferCount = 1;
  p.SwapEffect = D3DSWAPEFFECT_COPY;
  p.Windowed = TRUE;
  p.hDeviceWindow = hwnd;
  IDirect3DDevice9* dev = nullptr;
  ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, hwnd, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, &dev), D3D_OK);
  EXPECT_EQ(p.BackBufferWidth, 96u);  // the client area
  EXPECT_EQ(p.BackBufferHeight, 64u);
  EXPECT_EQ(SDL_GL_GetCurrentContext(), lark_win32::WindowGL(hwnd));
  dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF224466, 1.0f, 0);
  EXPECT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  // p still holds the values filled in at creation, so only the size changes for the reset.
  p.BackBufferWidth = 120;
  p.BackBufferHeight = 80;
  ASSERT_EQ(dev->Reset(&p), D3D_OK);
  // Empties the queue so that a size message still waiting there reaches SizeProc before the
  // globals are checked.
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
  EXPECT_EQ(g_lastWidth, 120);
  EXPECT_EQ(g_lastHeight, 80);
  IDirect3DSurface9* bb = nullptr;
  dev->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &bb);
  dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF665544, 1.0f, 0);
  // Index 79 * 120 + 119 is the bottom-right pixel at the new size.
  EXPECT_EQ(GlDeviceTest::Pixels(bb)[79 * 120 + 119], 0xFF665544u);
  bb->Release();
  // The back buffer is released first so that this can be the device's last reference; the window
  // is destroyed only after the device is gone.
  EXPECT_EQ(dev->Release(), 0u);
  d3d->Release();
  DestroyWindow(hwnd);
}

}  // namespace
