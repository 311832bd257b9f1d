// Views: view parameters, the CPU camera with projection and box culling, light sets and presets, the mip
// bias, paint parameters and light records.
#include <gtest/gtest.h>

#include <cstring>

#include "base/_start.hpp"
#include "base/render/view.hpp"
#include "tests/base/render/geometry_fixture.hpp"

// The tests set up small inputs by hand and compare the computed fields, return values or recorded
// device calls with values worked out in advance. Most run on the CPU alone; the two using
// GeometryFixture read back the calls made on a fake device. Global state such as sDX, the aspect
// and the light cache outlives a test, so whoever changes it saves and restores it or clears it.
// After a view's camera or world matrix changes, UpdateMatrices has to run before Project or
// ProjectBox is asked for a result.
TEST(ViewParams, DefaultsFollowTheDepthBits) {
  struct {
    sInt bits;
    sF32 near;
  } cases[] = {{16, 0.38f}, {24, 0.21f}, {32, 0.15f}};
  sInt saved = sDX.ZBits;
  for (auto c : cases) {
    sDX.ZBits = c.bits;
    sViewParams p;
    p.Init();
    EXPECT_EQ(p.Near, c.near) << c.bits;
    EXPECT_EQ(p.Far, 2048.0f);
    EXPECT_EQ(p.Viewport[2], 1.0f);
    EXPECT_EQ(p.ClearFlags, 3u);
    EXPECT_EQ(p.FogColor, 0xFF808080u);
    EXPECT_EQ(p.FogStart, 1024.0f);
  }
  sDX.ZBits = saved;
}

TEST(View, CameraFromPixelRectangleOrNormalisedScreen) {
  sView v;
  v.Init();
  sMatrix3 rot;
  rot.Identity();
  // With an 800 by 600 rectangle the centre and the half sizes are both (400, 300), and the
  // vertical zoom is the given zoom times width over height: 1.0 * 800 / 600 = 4/3.
  sInt rect[4] = {0, 0, 800, 600};
  v.SetCamera(rot, {1, 2, 3}, 1.0f, rect);
  EXPECT_EQ(v.CenterX, 400.0f);
  EXPECT_EQ(v.CenterY, 300.0f);
  EXPECT_EQ(v.HalfX, 400.0f);
  EXPECT_EQ(v.HalfY, 300.0f);
  EXPECT_EQ(v.ZoomX, 1.0f);
  EXPECT_FLOAT_EQ(v.ZoomY, 4.0f / 3.0f);
  EXPECT_EQ(v.Camera.m[3][2], 3.0f);
  EXPECT_FALSE(v.TestFlags(2));
  EXPECT_TRUE(v.TestFlags(1));
  // Without a rectangle the screen is the unit square, so the centre and half sizes are 0.5 and no
  // aspect correction is made: ZoomY stays 2.0.
  v.SetCamera(rot, {0, 0, 0}, 2.0f, nullptr);
  EXPECT_EQ(v.CenterX, 0.5f);
  EXPECT_EQ(v.HalfY, 0.5f);
  EXPECT_EQ(v.ZoomY, 2.0f);

  sViewParams p;
  p.Init();
  p.ZoomX = 2.0f;
  p.ZoomY = 3.0f;
  p.Near = 0.5f;
  // The record carries its own vertical zoom, which the rectangle still corrects: 3.0 * 800 / 600
  // = 4.0, independent of ZoomX.
  v.SetCameraRecord(p, rect);
  EXPECT_EQ(v.ZoomX, 2.0f);
  EXPECT_FLOAT_EQ(v.ZoomY, 4.0f);
  EXPECT_EQ(v.Near, 0.5f);
  sMatrix m;
  m.Identity();
  v.SetWorldMatrix(m);
  // Bit 1 was set after SetCamera, so its absence here shows that SetWorldMatrix clears it.
  EXPECT_FALSE(v.TestFlags(1));
  v.SetFlags(3);
  EXPECT_TRUE(v.TestFlags(3));
}

TEST(View, ProjectsPointsInFrontAndReportsThoseBehind) {
  // The camera looks along +z and shows +x on the left, as the frame execution draws a view.
  sView v;
  v.Init();
  v.UpdateMatrices();
  sVec3 out;
  ASSERT_TRUE(v.Project({0, 0, 10}, &out));
  EXPECT_EQ(out.x, 0.5f);
  EXPECT_EQ(out.y, 0.5f);
  EXPECT_EQ(out.z, 10.0f);
  // The offset from the centre is half the screen times x / z: 0.5 - 0.5 * 5 / 10 = 0.25. It is
  // subtracted on both axes because x grows to the left and y upwards.
  ASSERT_TRUE(v.Project({5, 5, 10}, &out));
  EXPECT_EQ(out.x, 0.25f);
  EXPECT_EQ(out.y, 0.25f);  // screen y grows downwards
  // A failed projection still writes its output, but without the division by depth: y is the
  // point's own 2.0, not the 0.25 left by the call before.
  EXPECT_FALSE(v.Project({1, 2, 0.0005f}, &out));
  EXPECT_EQ(out.y, 2.0f);
  EXPECT_FALSE(v.Project({0, 0, -10}, &out));

  // The world matrix moves points before the camera sees them; the camera's position moves them back.
  sMatrix3 rot;
  rot.Identity();
  v.SetWorldRotPos(rot, {0, 0, 5});
  v.SetCamera(rot, {0, 0, -5}, 1.0f, nullptr);
  // The matrices have to be rebuilt after the two setters. The origin then moves to z = 5 in the
  // world and lies 5 + 5 = 10 in front of the camera at z = -5.
  v.UpdateMatrices();
  ASSERT_TRUE(v.Project({0, 0, 0}, &out));
  EXPECT_EQ(out.z, 10.0f);
}

TEST(View, BoxCulling) {
  sF32 aspect = sGetAspect();
  // The aspect is global, so it is pinned to 4:3 here and put back at the end to keep the results
  // independent of test order.
  sSetAspect(4.0f / 3.0f);
  sView v;
  v.Init();
  v.UpdateMatrices();
  struct {
    sVec3 lo, hi;
    sInt result;
  } cases[] = {
      {{-1, -1, 9}, {1, 1, 11}, 2},           // ahead, inside
      {{-1, -1, -1}, {1, 1, 1}, 1},           // straddles the near plane
      {{-1, -1, 2500}, {1, 1, 3000}, 0},      // beyond the far distance
      {{-1, -1, -6}, {1, 1, -5}, 0},          // behind the camera: outside the near plane
      {{100, -1, 9}, {101, 1, 11}, 0},        // far to the side
      {{-100, -1, 9}, {100, 1, 11}, 1},       // wider than the view
  };
  // The result is 2 for a box wholly inside, 1 for one that is cut and 0 for one that can be
  // skipped. The last box has its corners outside on both sides, yet no single plane excludes them
  // all, so it must count as 1.
  for (auto& c : cases) EXPECT_EQ(v.ProjectBox(c.lo, c.hi), c.result) << c.lo.x << " " << c.lo.z;
  sSetAspect(aspect);
}

TEST(LightSet, PrepareMakesColoursOpaqueAndDirectionsUnit) {
  sLightSet s;
  s.Init();
  EXPECT_EQ(s.Ambient, 0xFFFFFFFFu);
  EXPECT_EQ(s.LightDir[2].z, 1.0f);
  EXPECT_EQ(s.Dir.z, 1.0f);
  EXPECT_EQ(s.Point.w, 1.0f);
  s.Ambient = 0x00102030;
  s.LightColor[0] = 0x00123456;
  s.LightColor[1] = 0;
  s.LightDir[0] = {0, 3, 4};
  s.LightDir[1] = {0, 0, 0};
  // A colour of zero stays zero, since that marks a light as off; other colours get alpha 0xFF.
  // The direction (0, 3, 4) has length 5, giving y = 3 / 5 = 0.6, and a zero direction becomes +x
  // because it cannot be normalised.
  s.Prepare();
  EXPECT_EQ(s.Ambient, 0xFF102030u);
  EXPECT_EQ(s.LightColor[0], 0xFF123456u);
  EXPECT_EQ(s.LightColor[1], 0u);
  EXPECT_FLOAT_EQ(s.LightDir[0].y, 0.6f);
  EXPECT_EQ(s.LightDir[1].x, 1.0f);
  // Slots 0 and 32 lie just outside the range that can be stored. Each death test runs in a child
  // process, so the failed assertion does not end this one.
  EXPECT_EXIT(StorePreset(0, s), testing::ExitedWithCode(1), "Assertion");
  EXPECT_EXIT(StorePreset(32, s), testing::ExitedWithCode(1), "Assertion");
}

TEST_F(GeometryFixture, LightPresetsDriveTheDeviceLightsOnceEach) {
  sLightSet s;
  s.Init();
  s.LightColor[0] = 0xFF336699;
  s.LightColor[2] = 0xFFFFFFFF;
  s.LightDir[0] = {0, -1, 0};
  s.Ambient = 0xFF202020;
  // An empty cache makes every expected call appear, whatever an earlier test left applied. Lights
  // 0 and 2 have a colour and are set and enabled; 1 and 3 are only disabled.
  sClearLightCache();
  StorePreset(5, s);
  ApplyLightPreset(5);
  std::vector<std::string> expected = {"SetLight(0)",       "LightEnable(0,1)", "LightEnable(1,0)", "SetLight(2)",
                                       "LightEnable(2,1)",  "LightEnable(3,0)", "SetRenderState(139,4280295456)"};
  EXPECT_EQ(fake.Calls(), expected);
  const D3DLIGHT9& l = fake.device->State().lights[0];
  EXPECT_EQ(l.Type, D3DLIGHT_DIRECTIONAL);
  // The channels are bytes divided by 255: 0x33 / 255 = 0.2 and 0x99 / 255 = 0.6.
  EXPECT_FLOAT_EQ(l.Diffuse.r, 0.2f);
  EXPECT_FLOAT_EQ(l.Diffuse.b, 0.6f);
  EXPECT_EQ(l.Direction.y, -1.0f);
  EXPECT_EQ(l.Range, 4096.0f);
  EXPECT_EQ(l.Phi, 0.5f);
  fake.ClearCalls();
  ApplyLightPreset(5);  // cached
  EXPECT_TRUE(fake.Calls().empty());
  StorePreset(5, s);  // storing forgets the current preset
  EXPECT_EQ(sCurrentLightPreset(), -1);

  fake.ClearCalls();
  // The first call goes through preset 0, with four lights off and white ambient, and then
  // replaces the ambient colour with 0xFF000000.
  EnableLights(1);
  EnableLights(1);
  expected = {"LightEnable(0,0)", "LightEnable(1,0)", "LightEnable(2,0)", "LightEnable(3,0)",
              "SetRenderState(139,4294967295)", "SetRenderState(139,4278190080)"};  // the repeat is cached
  EXPECT_EQ(fake.Calls(), expected);
  EXPECT_EQ(sCurrentLightPreset(), 0);
  // Back to preset 0 after a mask: the ambient colour is white again.
  fake.ClearCalls();
  // Preset 0 already counts as current, but the mask has changed the ambient colour, so applying
  // it must not be skipped.
  ApplyLightPreset(0);
  EXPECT_EQ(fake.Calls().back(), "SetRenderState(139,4294967295)");
  sClearLightCache();
}

TEST_F(GeometryFixture, MipLodBiasOnlyWithTheCapability) {
  D3DCAPS9 saved = sDX.Caps;
  sDX.Caps.RasterCaps = 0;
  SetMipLodBias(-0.5f);
  EXPECT_EQ(fake.Count("SetSamplerState"), 0);
  sDX.Caps.RasterCaps = D3DPRASTERCAPS_MIPMAPLODBIAS;
  SetMipLodBias(-0.5f);
  EXPECT_EQ(fake.Count("SetSamplerState"), 4);
  // The state value is the float's bit pattern: 3204448256 is 0xBF000000, which is -0.5f. Entry 3
  // is the last of the four samplers.
  EXPECT_EQ(fake.CallsNamed("SetSamplerState")[3], "SetSamplerState(3,8,3204448256)");
  sDX.Caps = saved;
}

TEST(PaintParams, InitLeavesWordFifteen) {
  sPaintParams p;
  // The fill pattern tells fields that Init writes from those it leaves alone, which zeroed memory
  // would hide.
  std::memset(&p, 0xAB, sizeof(p));
  p.Init();
  EXPECT_EQ(p.Rot.m[1][1], 1.0f);
  EXPECT_EQ(p.Pos.y, 0.0f);
  EXPECT_EQ(p.Time, 0u);
  EXPECT_EQ(p.Word14, 0u);
  EXPECT_EQ(p.Word15, 0xABABABABu);
  EXPECT_EQ(p.Factor, 1.0f);
  EXPECT_EQ(p.Light, 0u);
}

TEST(LightRecord, RoundTripAndForeignVersions) {
  sLightRecord a = {3, {1, 2, 3}, {0, 0, -1}, {1, 0.5f, 0.25f, 1}, {1, 2, 3, 4, 5}};
  sU8 buf[128];
  sStream w(buf, sInt(sizeof(buf)));
  a.Write(w);
  // One version word precedes the 16 words of the record: 1 type, 3 + 3 vector components, 4
  // colour components and 5 further values.
  EXPECT_EQ(w.Pos(), 4 * 17);
  sLightRecord b = {};
  sStream r(static_cast<const void*>(buf), w.Pos());
  ASSERT_TRUE(b.Read(r));
  EXPECT_EQ(std::memcmp(&a, &b, sizeof(a)), 0);
  // Changing the low byte of the first word makes the version a foreign one. Read still succeeds,
  // but consumes only that word and leaves the record as it was, hence the preset type of 99.
  buf[0] = 2;
  sLightRecord c = a;
  c.Type = 99;
  sStream r2(static_cast<const void*>(buf), w.Pos());
  EXPECT_TRUE(c.Read(r2));
  EXPECT_EQ(r2.Pos(), 4);
  EXPECT_EQ(c.Type, 99u);
}
