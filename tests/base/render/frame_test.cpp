// Draw records, views as records, the draw-list sort and the frame execution on the recording device.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/render/frame.hpp"
#include "base/render/material.hpp"
#include "base/render/texture.hpp"
#include "base/_start.hpp"
#include "tests/base/render/geometry_fixture.hpp"
#include "tests/support/log_capture.hpp"

namespace {

// Stand-in materials: a draw-order bias and a first texture.
struct TestMaterial {
  sInt Bias = 0;
  sObject* Texture = nullptr;
};
GSMultiMtrl* AsMaterial(TestMaterial* m) { return reinterpret_cast<GSMultiMtrl*>(m); }
std::vector<std::string> gApplied;

struct FrameFixture : GeometryFixture {
  sFrameHooks saved;
  void SetUp() override {
    GeometryFixture::SetUp();
    saved = sFrameLink;
    sFrameLink.MaterialBias = [](GSMultiMtrl* m) { return reinterpret_cast<TestMaterial*>(m)->Bias; };
    sFrameLink.MaterialTexture0 = [](GSMultiMtrl* m) { return reinterpret_cast<TestMaterial*>(m)->Texture; };
    sFrameLink.SetMaterial = [](GSMultiMtrl* m) {
      gApplied.push_back("material " + std::to_string(reinterpret_cast<TestMaterial*>(m)->Bias));
    };
    gApplied.clear();
    sDL.Count = sDL.PoolUsed = 0;
    sDL.Layer = 0;
    sSetAspect(4.0f / 3.0f);
  }
  void TearDown() override {
    sDL.Count = sDL.PoolUsed = 0;
    sFrameLink = saved;
    GeometryFixture::TearDown();
  }
  // Record indices in sorted order.
  std::vector<int> Order() {
    sSortDrawList();
    std::vector<int> o;
    for (int i = 0; i < sDL.Count; i++) o.push_back(int(sDL.Sorted[i] - sDL.Records));
    return o;
  }
};

}  // namespace

TEST_F(FrameFixture, RecordsTakeLayerSlotsAndModes) {
  sDL.Layer = 3;
  sGeometry g;
  TestMaterial m;
  sMatrix w;
  w.Identity();
  w.m[3][0] = 7.0f;
  DrawGeometry(&g, AsMaterial(&m), &w, 0xFF);
  DrawGeometry(&g, AsMaterial(&m), nullptr, 0xFF);
  DrawGeometry(&g, AsMaterial(&m), &w, 17);
  ASSERT_EQ(sDL.Count, 3);
  EXPECT_EQ(sDL.Records[0].MatrixMode, 1);
  EXPECT_EQ(sDL.Records[0].Matrix->m[3][0], 7.0f);
  EXPECT_EQ(sDL.Records[0].Layer, 3);
  EXPECT_EQ(sDL.Records[1].MatrixMode, 2);
  EXPECT_EQ(sDL.Records[1].Matrix, nullptr);
  EXPECT_EQ(sDL.Records[2].MatrixMode, 17);
  EXPECT_EQ(sDL.PoolUsed, 2);
  sDL.Layer = 0;
  AddFullScreenRect(nullptr);
  EXPECT_EQ(sDL.Records[3].Layer, 255);
  EXPECT_EQ(sDL.Records[3].Kind, sDR_COPYTOTARGET);
  EXPECT_EQ(sDL.Records[3].Matrix->m[0][2], 1.0f);

  sDL.PoolUsed = sMATRIXPOOL_SIZE - 2;
  AllocDrawRecord(1);
  EXPECT_EXIT(AllocDrawRecord(1), testing::ExitedWithCode(1), "Assertion");
  sDL.PoolUsed = 0;
  sDL.Count = sDRAWRECORD_MAX - 1;
  AllocDrawRecord(0);
  EXPECT_EXIT(AllocDrawRecord(0), testing::ExitedWithCode(1), "Assertion");
}

TEST_F(FrameFixture, ViewsAreRecordedWithTheirParameters) {
  sViewParams p;
  p.Init();
  p.Pos = {1, 2, 3};
  p.ZoomX = 2.0f;
  p.Fog = 0;
  p.ClearFlags = 2;
  EXPECT_EXIT(EndView(), testing::ExitedWithCode(1), "Assertion");
  EXPECT_EXIT(GetCurrentViewMatrix(), testing::ExitedWithCode(1), "Assertion");
  sInt rect[4] = {0, 0, 400, 300};
  ASSERT_TRUE(AddView(p, nullptr, rect, false));
  EXPECT_EQ(GetCurrentViewMatrix()->Pos.z, 3.0f);
  EXPECT_EXIT(AddView(p, nullptr, nullptr, false), testing::ExitedWithCode(1), "Assertion");
  sMatrix cam;
  GetViewMatrix(cam, 0);
  EXPECT_EQ(cam.m[3][1], 2.0f);
  EndView();
  EXPECT_FALSE(sViewIsOpen());
  ASSERT_EQ(sDL.Count, 2);
  const sDrawRecord& b = sDL.Records[0];
  EXPECT_EQ(b.Kind, sDR_VIEWBEGIN);
  EXPECT_EQ(b.MatrixSlots, 3u);
  EXPECT_EQ(b.User2, 2u);
  sViewRecord v;
  std::memcpy(&v, b.Matrix, sizeof(v));
  EXPECT_EQ(v.Camera.m[3][2], 3.0f);
  EXPECT_EQ(v.ZoomX, 2.0f);
  EXPECT_EQ(v.FogEnd, 0.0f);  // fog off
  EXPECT_EQ(v.PixelRect[2], 400);
  EXPECT_EQ(sDL.Records[1].Kind, sDR_VIEWEND);
  EXPECT_EQ(sDL.Records[1].User2, 2u);

  p.Viewport[2] = 0.0f;  // x0 == x1
  EXPECT_EXIT(AddView(p, nullptr, nullptr, false), testing::ExitedWithCode(1), "Assertion");
}

TEST_F(FrameFixture, SortKeysOrderLayersBandsAndTextures) {
  sObject texA, texB;
  TestMaterial plain, lateBand, withA, withB, negative;
  lateBand.Bias = 5;
  withA.Texture = &texA;
  withB.Texture = &texB;
  negative.Bias = -10;
  sGeometry g;
  sDL.Layer = 1;
  DrawGeometry(&g, AsMaterial(&plain), nullptr, 0xFF);  // 0: layer 1
  sDL.Layer = 0;
  AddFullScreenRect(nullptr);                           // 1: layer 255, band 255
  DrawGeometry(&g, AsMaterial(&withB), nullptr, 0xFF);  // 2
  DrawGeometry(&g, AsMaterial(&lateBand), nullptr, 0xFF);  // 3
  DrawGeometry(&g, AsMaterial(&withA), nullptr, 0xFF);  // 4
  DrawGeometry(&g, AsMaterial(&withB), nullptr, 0xFF);  // 5
  sViewParams p;
  p.Init();
  AddView(p, nullptr, nullptr, false);                  // 6
  EndView();                                            // 7
  sDrawRecord* copy = AllocDrawRecord(0);               // 8
  copy->Kind = sDR_COPYTOBACK;
  DrawGeometry(&g, AsMaterial(&negative), nullptr, 0xFF);  // 9: band clamped to 1
  DrawGeometry(&g, AsMaterial(&plain), nullptr, 0xFF);  // 10
  std::vector<int> expect = {6, 8, 9, 10, 2, 5, 4, 3, 7, 0, 1};
  EXPECT_EQ(Order(), expect);
  EXPECT_EQ(sDL.Records[2].SortKey, 0x00010001u);  // texture B numbered first
  EXPECT_EQ(sDL.Records[4].SortKey, 0x00010002u);
  EXPECT_EQ(sDL.Records[3].SortKey, 0x00060000u);
  EXPECT_EQ(sDL.Records[1].SortKey, 0xFFFF0001u);
  EXPECT_EQ(sDL.Records[7].SortKey, 0x00FF0000u);
  EXPECT_EQ(sDL.Records[8].SortKey, 0x00000001u);
  sDrawRecord* bare = AllocDrawRecord(0);
  bare->Geometry = &g;
  EXPECT_EXIT(sSortDrawList(), testing::ExitedWithCode(1), "Assertion");  // geometry without material
}

// A layer's view begins all sort before its view ends: render-to-texture passes take layers of their own, so
// that their views run one after the other and before the view that follows them.
TEST_F(FrameFixture, PassViewsTakeFreeLayersOfTheirOwn) {
  sViewParams p;
  p.Init();
  sDL.Layer = 3;
  AddView(p, nullptr, nullptr, false);  // a view already in the current layer
  EndView();
  for (int pass = 0; pass < 2; pass++) {
    ASSERT_TRUE(sAddPassView(p, nullptr));
    sEndPassView();
  }
  EXPECT_EQ(sDL.Layer, 6);
  AddView(p, nullptr, nullptr, false);  // the scene after the passes
  EndView();
  const int layers[8] = {3, 3, 4, 4, 5, 5, 6, 6};
  for (int i = 0; i < 8; i++) EXPECT_EQ(sDL.Records[i].Layer, layers[i]) << i;
  EXPECT_EQ(Order(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
  // No layer after the last one.
  sDL.Layer = 255;
  ASSERT_TRUE(sAddPassView(p, nullptr));
  EXPECT_EXIT(sEndPassView(), testing::ExitedWithCode(1), "Assertion");
  EndView();
}

TEST(RadixSort, StableOnEqualKeysAndFullWidth) {
  static sDrawRecord recs[1000];
  sU32 keys[] = {0xFFFFFFFF, 0, 0x80000000, 0x00010000, 0x7FFFFFFF, 0x00000100};
  for (int i = 0; i < 1000; i++) {
    recs[i] = {};
    recs[i].SortKey = i < 6 ? keys[i] : sU32((i * 7919) % 13) << 16;
    recs[i].User0 = sU32(i);
  }
  static sDrawRecord* out[1000];
  sRadixSortRecords(out, recs, 1000);
  for (int i = 1; i < 1000; i++) {
    ASSERT_LE(out[i - 1]->SortKey, out[i]->SortKey);
    if (out[i - 1]->SortKey == out[i]->SortKey) {
      ASSERT_LT(out[i - 1]->User0, out[i]->User0);
    }
  }
  EXPECT_EQ(out[999]->SortKey, 0xFFFFFFFFu);
}

TEST_F(FrameFixture, FrameDrawsViewsInOrderAndPresents) {
  sGeometry g;
  g.LockStat(3, 3, 0x1000104);
  g.Indices[0] = 0, g.Indices[1] = 1, g.Indices[2] = 2;
  g.Commit(false);
  TestMaterial m;
  m.Bias = 1;
  sMatrix w;
  w.Identity();
  sViewParams p;
  p.Init();
  p.Fog = 1;
  AddView(p, nullptr, nullptr, false);
  DrawGeometry(&g, AsMaterial(&m), &w, 0xFF);
  sDrawRecord* r = AllocDrawRecord(0);
  r->Kind = sDR_CALLBACK;
  r->Callback = [](sDrawRecord*) { gApplied.push_back("callback"); };
  r->Light = sLIGHT_PRESET + 0;
  EndView();
  // A view entirely left of the screen draws nothing and does not end the program. (Views of one layer would
  // all begin before any geometry: each view has a layer of its own.)
  sDL.Layer = 1;
  p.Viewport[0] = -2.0f;
  p.Viewport[2] = -1.0f;
  AddView(p, nullptr, nullptr, false);
  DrawGeometry(&g, AsMaterial(&m), &w, 0xFF);
  EndView();
  fake.ClearCalls();
  sU32 frame = sDX.FrameCounter;
  EndFrame();
  EXPECT_EQ(fake.Count("BeginScene"), 1);
  EXPECT_EQ(fake.Count("EndScene"), 1);
  EXPECT_EQ(fake.Count("DrawIndexedPrimitive"), 1);
  EXPECT_EQ(fake.Count("Present"), 1);
  EXPECT_EQ(gApplied, (std::vector<std::string>{"callback", "material 1"}));  // bands 1 and 2
  const auto& st = fake.device->State();
  EXPECT_EQ(st.viewport.Width, 800u);
  EXPECT_EQ(st.render[D3DRS_FOGENABLE], 1u);
  sF32 fogEnd;
  std::memcpy(&fogEnd, &st.render[D3DRS_FOGEND], 4);
  EXPECT_EQ(fogEnd, 2048.0f);
  EXPECT_EQ(sDX.FrameCounter, frame + 1);
  EXPECT_EQ(sDL.Count, 0);

  // Statistics: the previous block has the frame's counts and two markers started the new one.
  sFrameStats s;
  CopyFrameStats(&s);
  EXPECT_EQ(s.Words[sST_BEGINVIEW], 2u);
  EXPECT_EQ(s.Words[sST_PAINTSTAT], 1u);
  EXPECT_EQ(s.Words[sST_STATTRI], 1u);
  EXPECT_EQ(s.Words[sST_MARKERCOUNT], 1u);
  EXPECT_EQ(s.Words[sST_MARKERCOLORS], 0xFFFF0000u);
  EXPECT_EQ(s.Words[sST_CONST1], 134217728u);
  EXPECT_EQ(sStatsCurrent.Words[sST_MARKERCOUNT], 1u);
  EXPECT_EQ(sStatsCurrent.Words[sST_MARKERCOLORS], 0xFF00FF00u);

  // A lost device at present.
  fake.device->Lose();
  lark_test::LogCapture log;
  EndFrame();
  EXPECT_EQ(DeviceLostState, 1);
  EXPECT_TRUE(log.Contains("*** Device Lost"));
  DeviceLostState = 0;
}

// A view into a target larger than the screen without a depth surface for it clears colour only: clearing a
// missing depth buffer would fail on the device.
TEST_F(FrameFixture, ViewWithoutDepthSurfaceClearsColourOnly) {
  IDirect3DTexture9* tex = nullptr;
  ASSERT_EQ(dev->CreateTexture(2048, 2048, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &tex, nullptr),
            D3D_OK);
  sTexture target;
  target.Texture = tex;
  target.RTFlags = sRTF_NOCLAMP;
  IDirect3DSurface9* largeZ = sDX.LargeZ;
  sDX.LargeZ = nullptr;
  sViewParams p;
  p.Init();
  AddView(p, &target, nullptr, false);
  EndView();
  fake.ClearCalls();
  EndFrame();
  EXPECT_EQ(fake.Count("SetDepthStencilSurface"), 1);
  for (const std::string& c : fake.Calls()) {
    if (c.rfind("Clear(", 0) == 0) {
      EXPECT_EQ(c.substr(0, 10), "Clear(0,1,") << c;
    }
  }
  EXPECT_EQ(fake.Count("Clear"), 1);

  // A clamped target takes the large depth surface, and again in the next frame: a device reset between
  // frames may have bound the swap chain's surface behind the frame's back.
  IDirect3DSurface9* z = nullptr;
  ASSERT_EQ(dev->CreateDepthStencilSurface(2048, 2048, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, TRUE, &z, nullptr),
            D3D_OK);
  sDX.LargeZ = z;
  target.RTFlags = sRTF_TEXTURE;
  for (int frame = 0; frame < 2; frame++) {
    AddView(p, &target, nullptr, false);
    EndView();
    fake.ClearCalls();
    EndFrame();
    EXPECT_EQ(fake.Count("SetDepthStencilSurface"), 1) << frame;
    auto calls = fake.Calls();
    auto fullClear = [](const std::string& c) { return c.rfind("Clear(0,3,", 0) == 0; };
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(), fullClear), 1) << frame;
  }

  // An unclamped target gets no depth surface even when the large one exists: it may be bigger than that.
  target.RTFlags = sRTF_NOCLAMP;
  AddView(p, &target, nullptr, false);
  EndView();
  fake.ClearCalls();
  EndFrame();
  EXPECT_EQ(fake.Count("SetDepthStencilSurface"), 1);
  EXPECT_EQ(fake.device->DepthStencil(), nullptr);
  for (const std::string& c : fake.Calls()) {
    if (c.rfind("Clear(", 0) == 0) {
      EXPECT_EQ(c.substr(0, 10), "Clear(0,1,") << c;
    }
  }
  sDX.LargeZ = largeZ;
  z->Release();
  target.Texture = nullptr;
  tex->Release();
}

// The CPU camera sees what the frame execution draws: same points in front, same screen positions, and the
// boxes it keeps are the ones drawn.
TEST_F(FrameFixture, CpuCameraAgreesWithTheDrawnView) {
  sViewParams p;
  p.Init();
  p.Rot.LookDir({0.3f, -0.2f, 1.0f});
  p.Pos = {3, 2, -7};
  AddView(p, nullptr, nullptr, false);
  EndView();
  EndFrame();
  const sMatrix& vp = sMtrlFrame.ViewProj;
  const sInt rect[4] = {0, 0, 800, 600};
  sView pixels, box;
  pixels.Init();
  pixels.SetCameraRecord(p, rect);
  pixels.UpdateMatrices();
  box.Init();
  box.SetCameraRecord(p, nullptr);
  box.UpdateMatrices();
  const sVec3 points[] = {{3, 2, 3}, {6, 0, 10}, {-1, 5, 20}, {3, 2, -17}, {10, 2, -7}, {0, -1, 1}};
  for (const sVec3& pt : points) {
    sVec4 clip;
    clip.Set(pt.x, pt.y, pt.z, 1.0f);
    vp.TransformVec4(clip, clip);
    sBool front = clip.w > 0.0f && clip.z >= 0.0f;
    sVec3 out;
    ASSERT_EQ(pixels.Project(pt, &out), front) << pt.x << " " << pt.z;
    sF32 ext = 0.01f;
    sInt cls = box.ProjectBox({pt.x - ext, pt.y - ext, pt.z - ext}, {pt.x + ext, pt.y + ext, pt.z + ext});
    if (!front) {
      EXPECT_EQ(cls, 0) << pt.x << " " << pt.z;
      continue;
    }
    EXPECT_NEAR(out.x, 400.0f + 400.0f * clip.x / clip.w, 0.01f);
    EXPECT_NEAR(out.y, 300.0f - 300.0f * clip.y / clip.w, 0.01f);
    sBool inside = std::fabs(clip.x) < clip.w && std::fabs(clip.y) < clip.w;
    EXPECT_EQ(cls, inside ? 2 : 0) << pt.x << " " << pt.z;
  }
}

TEST_F(FrameFixture, BackgroundPictureBySizeDrawnAsOneScreenQuad) {
  sInt savedW = sShellVars.ReqWidth, savedH = sShellVars.ReqHeight;
  sShellVars.ReqWidth = 800;
  sShellVars.ReqHeight = 600;
  D3DCAPS9 savedCaps = sDX.Caps;
  sDX.Caps.MaxTextureWidth = sDX.Caps.MaxTextureHeight = 2048;  // what a created device reports
  for (sInt f : {1, 2, 3, 5}) sDX.TexSupport[f] = true;
  std::vector<sU8> pixels(1920000, 0x40);
  sSetBackgroundPicture(pixels.data(), sInt(pixels.size()));
  EXPECT_EXIT(sSetBackgroundPicture(pixels.data(), 1000), testing::ExitedWithCode(1), "Assertion");
  sDrawBackgroundPicture(0.5f);
  ASSERT_EQ(sDL.Count, 1);
  const sDrawRecord& r = sDL.Records[0];
  EXPECT_EQ(r.MatrixMode, 2);
  EXPECT_EQ(r.Matrix, nullptr);
  ASSERT_NE(r.Geometry, nullptr);
  EXPECT_EQ(r.Geometry->FillState, 2);
  // One quad record: corners in pixels, texture coordinates half a texel inside.
  const sU8* rec = r.Geometry->RecHead;
  sRecordHeader h;
  std::memcpy(&h, rec, sizeof(h));
  EXPECT_EQ(h.Kind, sREC_QUADS24);
  EXPECT_EQ(h.Count, 1u);
  sF32 v[6 * 4];
  std::memcpy(v, rec + 16, sizeof(v));
  RECT screen;
  sGetScreenRect(&screen);
  sF32 w = sF32(screen.right - screen.left);
  EXPECT_EQ(w, 800.0f);
  EXPECT_EQ(v[0], 200.0f);  // left' = left x f + width x (1 - f) / 2
  EXPECT_EQ(v[6], 600.0f);
  EXPECT_EQ(v[6 * 3 + 1], 600.0f);
  // A device without non-power-of-two textures holds the picture in 1024 x 1024.
  EXPECT_FLOAT_EQ(v[4], 0.5f / 1024.0f);
  EXPECT_FLOAT_EQ(v[6 * 3 + 5], 1.0f - 0.5f / 1024.0f);
  sEndFrameDynamic();
  sDL.Count = sDL.PoolUsed = 0;
  sReleaseBackgrounds();
  sShellVars.ReqWidth = savedW;
  sShellVars.ReqHeight = savedH;
  sDX.Caps = savedCaps;
  for (sInt f : {1, 2, 3, 5}) sDX.TexSupport[f] = false;
}
