// The trees, the crowd and the snow on the OpenGL device with the data set's effect files: the
// render-to-texture pass into the billboard texture, and a small slope compared with a reference image
// (fixtures/, 200 x 150 point samples, binary PPM; LARK_UPDATE_FIXTURES=1 writes it).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/_animation.hpp"
#include "base/_bitmap.hpp"
#include "base/_effect.hpp"
#include "base/_file.hpp"
#include "base/_util.hpp"
#include "base/render/device.hpp"
#include "base/render/geometry.hpp"
#include "base/render/material.hpp"
#include "base/render/texture.hpp"
#include "base/sprite/sprite.hpp"
#include "tests/base/fx/fx_lights.hpp"
#include "tests/base/render/render_scene.hpp"
#include "tests/support/broker_scope.hpp"
#include "tests/support/frame_grab.hpp"
#include "tests/support/log_capture.hpp"

namespace {

using lark_test::FrameGrab;

// The pixels of a render target's texture, row 0 at the top.
std::vector<DWORD> TargetPixels(sTexture* t) {
  std::vector<DWORD> out;
  IDirect3DSurface9* s = nullptr;
  if (!t || !t->Texture || t->Texture->GetSurfaceLevel(0, &s) != D3D_OK) return out;
  D3DLOCKED_RECT lr;
  if (s->LockRect(&lr, nullptr, D3DLOCK_READONLY) == D3D_OK) {
    out.resize(size_t(t->Width) * size_t(t->Height));
    for (int y = 0; y < t->Height; y++)
      std::memcpy(&out[size_t(y) * size_t(t->Width)], static_cast<BYTE*>(lr.pBits) + size_t(y) * size_t(lr.Pitch),
                  size_t(t->Width) * 4);
    s->UnlockRect();
  }
  s->Release();
  return out;
}

// A hill's effects on the real device: the data set's tree meshes, crowd figure and sprite sheets.
class EffectsGl : public testing::Test {
 protected:
  void SetUp() override {
    for (sObject* p : std::initializer_list<sObject*>{new sPartTable, new sGeometry, new GSMultiMtrl, new sTexture,
                                                      new sBitmap, new sBonePainter, new sSpriteHandler})
      broker.AddClass(p);
    ASSERT_TRUE(sOpenPakFile((lark_test::DataSetDir() + "/packfile.pak").c_str())) << lark_test::DataSetDir();
    if (!scene.Open()) GTEST_SKIP() << "no OpenGL 3.3 context";
    sFrameLink = real;
    sMathInit();
    sDX.TexSupport[sBF_ARGB8888] = true;
    SetMaterialPathMask(sMPM_FIXED | sMPM_STAGES);
    const sLightSet lights = lark_test::DaylightSet();
    StorePreset(1, lights);

    fx = new sFxMan;
    sFxSet* set = new sFxSet;
    // A row of trees behind two stand rows of spectators, more trees up the slope beyond.
    constexpr int kTrees = 44, kCrowd = 48;
    set->ACount = kTrees + kCrowd;
    set->A = new sBillboardVertex[size_t(set->ACount)];
    for (int i = 0; i < kTrees; i++) {
      const sF32 front[4][2] = {{-14, 20}, {-5, 24}, {4, 21}, {13, 25}};
      const sF32 x = i < 4 ? front[i][0] : sF32(i % 10) * 9.0f - 40.0f + sF32(i / 10 % 2) * 4.0f;
      const sF32 z = i < 4 ? front[i][1] : 40.0f + sF32((i - 4) / 10) * 16.0f;
      set->A[i].SetCorner(sVec3{x, Ground(z), z}, 1.0f, 0xFF000000u | (0x50 + 8 * (i % 7)) * 0x010101u, 0);
    }
    for (int i = 0; i < kCrowd; i++) {
      const int row = i / 24;
      set->A[kTrees + i].SetCorner(sVec3{sF32(i % 24) * 0.8f - 9.5f, 0.8f * sF32(row), 13.0f + 1.6f * sF32(row)},
                                   1.0f, 0xFF000000u | (0x60 + 12 * (i % 5)) * 0x010101u, 0);
    }
    set->AIndexCount = 2;
    set->AIndex = new sFxSetIndex[2];
    set->AIndex[0] = {0, kTrees, 256};
    set->AIndex[1] = {kTrees, kCrowd, 0x300};
    fx->Sets[fx->SetCount++] = set;
    fx->LoadUBOP("gfx/fx_man/fx_bone_pch.fin");
    trees = new sFxTrees(&lights);
    trees->colourMode = 2;
    fx->LoadUSTP("gfx/fx_man/fx_static_pch.fin");
    fx->LoadSprites("gfx/fx_man/fx_sprite_pch.fin");
    fx->LoadSprites2("gfx/fx_man/fx_spriteRTT_pch.fin");
    crowd = new sFxAudience("gfx/fx_man/audience_animations.txt");
    crowd->spawnId = 0x300;
    crowd->lookTarget[0] = 0, crowd->lookTarget[2] = -1;
    crowd->lightSelection = 0x80000001;
    fx->AddEffectAll(crowd);
    fx->AddEffectAll(trees);
    fx->AddEffectAll(new sFxSnowCloud(500, trees));
    fx->SetWind(0.3f, 2.0f, 1.0f, 0);
    camera.Init();
    camera.Pos = sVec3{0, 6, 0};
    camera.Rot.LookDir(sVec3{0, -0.12f, 1});
    camera.Far = 2000.0f;
    camera.ClearColor = 0xFF8098B8;
    fx->SetCamera(camera);
    sSetRandomSeed(11);
    fx->Init();
    ready = true;
  }
  void TearDown() override {
    delete fx;
    SafeRelease(ground);
    SafeRelease(groundMtrl);
    sFrameLink = real;
    sClosePakFiles();
  }

  // Flat in front, climbing from z = 30 on.
  static sF32 Ground(sF32 z) { return z < 30.0f ? 0.0f : 0.3f * (z - 30.0f); }

  // The snow field and the stand's step as vertex-coloured quads, shaded by their slope.
  void DrawGround() {
    struct V {
      sF32 x, y, z;
      sU32 c;
      sF32 u, v;
    };
    std::vector<V> q;
    auto quad = [&](sF32 x0, sF32 x1, sF32 y0, sF32 y1, sF32 z0, sF32 z1, sU32 c) {
      q.push_back({x0, y1, z1, c, 0, 0});
      q.push_back({x1, y1, z1, c, 1, 0});
      q.push_back({x0, y0, z0, c, 0, 1});
      q.push_back({x1, y0, z0, c, 1, 1});
    };
    for (sF32 z = 4.0f; z < 160.0f; z += 4.0f) quad(-120, 120, Ground(z), Ground(z + 4), z, z + 4, z < 30 ? 0xFFD8DCE4 : 0xFFC4CAD6);
    quad(-11, 10, 0.8f, 0.8f, 14.0f, 16.5f, 0xFF707478);  // the step's top
    quad(-11, 10, 0.0f, 0.8f, 14.0f, 14.0f, 0xFF585C60);  // and its front
    if (!ground) {
      ground = new sGeometry;
      groundMtrl = new GSMultiMtrl;
      groundMtrl->Flags = sMF_NOCULL;
    }
    ground->BeginDyn();
    ground->AddQuads24(q.data(), sInt(q.size() / 4));
    ground->EndDyn();
    sMatrix identity;
    identity.Identity();
    DrawGeometry(ground, groundMtrl, &identity, 17);
  }

  // One frame: the render-to-texture pass, then the scene view with the ground and the billboards.
  void Frame(bool grab) {
    fx->Draw(0);
    AddView(camera, nullptr, nullptr, false);
    DrawGround();
    fx->Draw2(0);
    fx->Draw3();
    if (grab) FrameGrab::Queue();
    EndView();
    EndFrame();
  }

  lark_test::BrokerScope broker;
  const sFrameHooks real = sFrameLink;
  lark_test::RenderScene scene;
  sFxMan* fx = nullptr;
  sFxTrees* trees = nullptr;
  sFxAudience* crowd = nullptr;
  sViewParams camera;
  sGeometry* ground = nullptr;
  GSMultiMtrl* groundMtrl = nullptr;
  bool ready = false;
};

// A render-to-texture view clears its own depth: the target is smaller than the screen, and each cell of the
// atlas is drawn with a depth test against that clear.
TEST_F(EffectsGl, TreesAndCrowdRenderTheirCellsIntoTheLevelTexture) {
  ASSERT_TRUE(ready);
  ASSERT_TRUE(trees->Billboards && trees->Billboards->HasTexture());
  Frame(false);
  for (sBillboardSet* set : {trees->Billboards, crowd->Billboards}) {
    sTexture* level0 = set->LevelTex[0];
    const std::vector<DWORD> px = TargetPixels(level0);
    ASSERT_EQ(px.size(), size_t(level0->Width) * size_t(level0->Height));
    // Every cell holds a figure: opaque pixels in it, and the clear colour (alpha 0) around it.
    const int cols = set == trees->Billboards ? 2 : 4;
    const int cw = level0->Width / cols, ch = level0->Height / 2;
    for (int cell = 0; cell < 2 * cols; cell++) {
      const int x0 = (cell % cols) * cw, y0 = (cell / cols) * ch;
      int opaque = 0;
      for (int y = y0; y < y0 + ch; y++)
        for (int x = x0; x < x0 + cw; x++) opaque += (px[size_t(y) * size_t(level0->Width) + size_t(x)] >> 24) > 0x80;
      EXPECT_GT(opaque, cw * ch / 40) << "cell " << cell;
      EXPECT_LT(opaque, cw * ch * 3 / 4) << "cell " << cell;
    }
  }
  // The forest's billboards cover only their cells' outlines: every texel a tree left in its cell lies inside.
  sBillboardSet* set = trees->Billboards;
  const std::vector<DWORD> px = TargetPixels(set->LevelTex[0]);
  const int w = set->LevelTex[0]->Width, cw = w / 2, ch = set->LevelTex[0]->Height / 2;
  for (int cell = 0; cell < 4; cell++) {
    const sF32* c = set->Shape[cell][0];
    const sInt n = set->ShapeCount[cell][0];
    ASSERT_GE(n, 3);
    int outside = 0;
    for (int y = 0; y < ch; y++)
      for (int x = 0; x < cw; x++) {
        const int tx = (cell % 2) * cw + x, ty = (cell / 2) * ch + y;
        if ((px[size_t(ty) * size_t(w) + size_t(tx)] >> 24) == 0) continue;
        const sF32 u = (sF32(x) + 0.5f) / sF32(cw), v = (sF32(y) + 0.5f) / sF32(ch);
        for (sInt i = 0; i < n; i++) {
          const sF32* a = c + 2 * i;
          const sF32* b = c + 2 * ((i + 1) % n);
          if ((b[0] - a[0]) * (v - a[1]) - (b[1] - a[1]) * (u - a[0]) < 0.0f) {
            outside++;
            break;
          }
        }
      }
    EXPECT_EQ(outside, 0) << "cell " << cell;
  }
}

TEST_F(EffectsGl, SlopeWithTreesCrowdAndSnowMatchesTheReference) {
  ASSERT_TRUE(ready);
  // Strong wind for a while, so that snow is in the air.
  fx->SetWind(3.0f, 6.0f, 1.0f, 0);  // towards the camera
  for (int i = 0; i < 60; i++) fx->Tick(1);
  sFxSnowCloud* snow = static_cast<sFxSnowCloud*>(fx->Effects);
  int flakes = 0;
  for (int i = 0; i < snow->Count; i++) flakes += snow->Particles[i].Life > 0;
  EXPECT_GT(flakes, 30);
  Frame(false);
  Frame(true);
  const std::vector<DWORD>& frame = FrameGrab::pixels;
  const int kW = FrameGrab::kW, kH = FrameGrab::kH;
  ASSERT_EQ(frame.size(), size_t(kW) * kH);
  const std::string path = lark_test::SourceDir() + "/tests/base/fx/fixtures/effects_slope.ppm";
  const int off = lark_test::CompareWithReference(path, kW, kH, frame);
  if (off == -1) GTEST_SKIP() << "reference written";
  ASSERT_NE(off, -2) << path;
  EXPECT_LE(off, kW * kH / 200) << "pixels off the reference";
}

}  // namespace
