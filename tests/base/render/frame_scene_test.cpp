// A whole frame on the OpenGL device (llvmpipe when headless), drawn only through draw records: a lit,
// textured, fogged mesh in a 3D view, a render-to-texture pass shown on a second mesh, billboards, and sprites
// on the 800 x 600 screen layout in a view of their own.
// The frame is read back before the present and compared with the reference image in fixtures/ (a 200 x 150
// point sample, binary PPM). LARK_UPDATE_FIXTURES=1 writes the reference instead.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "base/render/material.hpp"
#include "base/render/texture.hpp"
#include "tests/base/render/render_scene.hpp"
#include "tests/support/frame_grab.hpp"
#include "tests/support/log_capture.hpp"

namespace {

using lark_test::FrameGrab;
constexpr int kStep = FrameGrab::kStep, kW = FrameGrab::kW, kH = FrameGrab::kH;

IDirect3DTexture9* gChecker = nullptr;

IDirect3DTexture9* gTargetTexture = nullptr;

// Stand-in materials: 1 lit and textured with the checker, 2 vertex colour only, 3 lit and textured with the
// render target.
struct Mtrl : sObject {
  int kind = 0;
};

void ApplyStandIn(GSMultiMtrl* m) {
  IDirect3DDevice9* dev = sDX.Device;
  int kind = reinterpret_cast<Mtrl*>(m)->kind;
  dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  bool lit = kind != 2;
  dev->SetRenderState(D3DRS_ZENABLE, lit ? 1 : 0);
  dev->SetRenderState(D3DRS_LIGHTING, lit ? 1 : 0);
  dev->SetRenderState(D3DRS_FOGENABLE, lit && sMtrlFrame.FogOn ? 1 : 0);
  dev->SetTexture(0, kind == 1 ? gChecker : kind == 3 ? gTargetTexture : nullptr);
  dev->SetTextureStageState(0, D3DTSS_COLOROP, lit ? D3DTOP_MODULATE : D3DTOP_SELECTARG1);
  dev->SetTextureStageState(0, D3DTSS_COLORARG1, lit ? D3DTA_TEXTURE : D3DTA_DIFFUSE);
  dev->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
}

}  // namespace

TEST(FrameScene, LitFoggedMeshRenderTargetBillboardsAndSpritesMatchTheReference) {
  lark_test::RenderScene scene;
  if (!scene.Open()) GTEST_SKIP() << "no OpenGL 3.3 context";
  sFrameLink.SetMaterial = ApplyStandIn;
  IDirect3DDevice9* dev = scene.Device();

  // A checker texture of 8 x 8 texels.
  ASSERT_EQ(dev->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &gChecker, nullptr), D3D_OK);
  D3DLOCKED_RECT lr;
  ASSERT_EQ(gChecker->LockRect(0, &lr, nullptr, 0), D3D_OK);
  for (int y = 0; y < 8; y++)
    for (int x = 0; x < 8; x++)
      reinterpret_cast<DWORD*>(static_cast<BYTE*>(lr.pBits) + y * lr.Pitch)[x] = (x + y) & 1 ? 0xFFFFFFFF : 0xFF4060C0;
  gChecker->UnlockRect(0);

  // The mesh: a 9 x 9 grid of 8 x 8 units facing the camera, with normals, white vertex colour.
  sGeometry mesh;
  mesh.Alloc(81, 384, 0x1000106);
  float* v = static_cast<float*>(mesh.Verts);
  for (int k = 0; k < 81; k++) {
    float* o = v + k * 9;
    o[0] = float(k % 9) - 4.0f, o[1] = float(k / 9) - 4.0f, o[2] = 0.0f;
    o[3] = 0.0f, o[4] = 0.0f, o[5] = 1.0f;
    DWORD c = 0xFFFFFFFF;
    std::memcpy(&o[6], &c, 4);
    o[7] = float(k % 9) / 8.0f, o[8] = float(k / 9) / 8.0f;
  }
  int n = 0;
  for (int r = 0; r < 8; r++)
    for (int c = 0; c < 8; c++) {
      sU16 a = sU16(9 * r + c);
      for (sU16 x : {sU16(a + 1), a, sU16(a + 9), sU16(a + 1), sU16(a + 9), sU16(a + 10)}) mesh.Indices[n++] = x;
    }

  // One light from the upper left, dim ambient.
  sLightSet lights;
  lights.Init();
  lights.Ambient = 0xFF202020;
  lights.LightColor[0] = 0xFFFFE0C0;
  lights.LightDir[0] = {0.5f, -0.5f, -1.0f};
  lights.Prepare();
  StorePreset(1, lights);

  Mtrl lit, flat, onTarget;
  lit.kind = 1;
  flat.kind = 2;
  onTarget.kind = 3;
  sTexture target;
  ASSERT_TRUE(CreateRenderTarget(&target, 128, 128, 1, 0));
  ASSERT_NE(target.Texture, nullptr);
  gTargetTexture = target.Texture;
  sBillboardVertex items[40];
  for (int i = 0; i < 40; i++)
    items[i].Set({float(i % 10) - 4.5f, float(i / 10) * 0.8f + 2.0f, 9.0f}, 0.15f,
                 0xFF000000u | (DWORD(i * 6) << 16) | 0xC000u | DWORD(255 - i * 6));

  // Layer 0: a render-to-texture pass, orange with the billboards in it.
  sViewParams tp;
  tp.Init();
  tp.ClearColor = 0xFFE08020;
  AddView(tp, &target, nullptr, false);
  sGeometry targetBills;
  targetBills.BeginDyn();
  AddFacingBillboards(&targetBills, items, 40);
  targetBills.EndDyn();
  sMatrix id;
  id.Identity();
  DrawGeometry(&targetBills, reinterpret_cast<GSMultiMtrl*>(&flat), &id, 0xFF);
  EndView();

  // Layer 1: the 3D view with fog, the tilted mesh, a small mesh showing the target, and the billboards.
  sDL.Layer = 1;
  sViewParams p;
  p.Init();
  p.ClearColor = 0xFF102040;
  p.Fog = 1;
  p.FogColor = 0xFF102040;
  p.FogStart = 8.0f;
  p.FogEnd = 30.0f;
  AddView(p, nullptr, nullptr, false);
  sMatrix3 rot;
  rot.FromEuler(0.6f, 0.4f, 0.0f);
  sMatrix world;
  world.FromRotPos(rot, {0.0f, -1.0f, 14.0f});  // the device camera looks along +z
  DrawGeometry(&mesh, reinterpret_cast<GSMultiMtrl*>(&lit), &world, 0xFF);
  sDL.Records[sDL.Count - 1].Light = sLIGHT_PRESET + 1;
  sMatrix small;
  small.Identity();
  small.m[0][0] = small.m[1][1] = 0.25f;
  small.m[3][0] = 5.0f, small.m[3][1] = -2.5f, small.m[3][2] = 10.0f;
  DrawGeometry(&mesh, reinterpret_cast<GSMultiMtrl*>(&onTarget), &small, 0xFF);
  sDL.Records[sDL.Count - 1].Light = sLIGHT_PRESET + 1;
  sGeometry bills;
  bills.BeginDyn();
  AddFacingBillboards(&bills, items, 40);
  bills.EndDyn();
  DrawGeometry(&bills, reinterpret_cast<GSMultiMtrl*>(&flat), &id, 0xFF);
  EndView();

  // Layer 2: sprites in screen pixels over the scene, then the read-back.
  sDL.Layer = 2;
  sViewParams screen;
  screen.Init();
  screen.ClearFlags = 0;
  AddView(screen, nullptr, nullptr, false);
  struct V24 {
    float x, y, z;
    DWORD c;
    float u, v;
  } quads[8] = {{20, 20, 0, 0xFFFF0000, 0, 0},   {220, 20, 0, 0xFFFFFF00, 1, 0},
                {20, 70, 0, 0xFFFF0000, 0, 1},   {220, 70, 0, 0xFFFFFF00, 1, 1},
                {700, 500, 0, 0xFF00FF00, 0, 0}, {780, 500, 0, 0xFF00FF00, 1, 0},
                {700, 580, 0, 0xFF00FFFF, 0, 1}, {780, 580, 0, 0xFF00FFFF, 1, 1}};
  sGeometry sprites;
  sprites.BeginDyn();
  sprites.AddQuads24(quads, 2);
  sprites.EndDyn();
  DrawGeometry(&sprites, reinterpret_cast<GSMultiMtrl*>(&flat), nullptr, 0xFF);
  FrameGrab::Queue();
  EndView();

  EndFrame();
  gChecker->Release();
  gChecker = nullptr;
  gTargetTexture = nullptr;
  const std::vector<DWORD>& frame = FrameGrab::pixels;
  ASSERT_EQ(frame.size(), size_t(kW) * kH);

  // What the scene must show regardless of the reference: the clear colour in a corner, the sprites.
  EXPECT_EQ(frame[size_t(kH - 1) * kW] & 0xFFFFFF, 0x102040u);
  EXPECT_EQ(frame[size_t(40 / kStep) * kW + 20 / kStep + 1] & 0xFF0000, 0xFF0000u);

  std::string path = lark_test::SourceDir() + "/tests/base/render/fixtures/frame_scene.ppm";
  const int off = lark_test::CompareWithReference(path, kW, kH, frame);
  if (off == -1) GTEST_SKIP() << "reference written";
  ASSERT_NE(off, -2) << path;
  EXPECT_LE(off, kW * kH / 200) << "pixels off the reference";
}
