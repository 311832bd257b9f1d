// The data set's hills as the game loads them (level data and scene model), drawn on the OpenGL device from
// three cameras (beside the take-off, above the landing hill's side during the flight, in the outrun looking
// up): a day, a night and a summer hill, each view compared with its reference image in fixtures/ (200 x 150
// point samples, binary PPM). LARK_UPDATE_FIXTURES=1 writes the references.
#include <gtest/gtest.h>

#include "base/_bitmap.hpp"
#include "base/_effect.hpp"
#include "base/_file.hpp"
#include "base/render/geometry.hpp"
#include "base/render/material.hpp"
#include "base/render/texture.hpp"
#include "game/loadsave.hpp"
#include "tests/base/render/render_scene.hpp"
#include "tests/support/broker_scope.hpp"
#include "tests/support/frame_grab.hpp"
#include "tests/support/log_capture.hpp"

namespace {

using lark_test::FrameGrab;

enum class Camera { TakeOff, Flight, Outrun };
struct View {
  const char* hill;
  Camera camera;
  const char* name;
};

class HillLook : public testing::TestWithParam<View> {};

TEST_P(HillLook, ViewMatchesTheReference) {
  const std::string hill = GetParam().hill;
  lark_test::BrokerScope broker;
  for (sObject* proto : std::initializer_list<sObject*>{new sPartTable, new GSMultiMtrl, new sTexture, new sBitmap,
                                                        new sGeometry})
    broker.AddClass(proto);
  lark_test::LogCapture log;
  ASSERT_TRUE(sOpenPakFile((lark_test::DataSetDir() + "/levels.pak").c_str())) << lark_test::DataSetDir();
  sLevelData* level = new sLevelData;
  const sBool loaded = level->Load(hill.c_str(), 1, false);
  sClosePakFiles();
  ASSERT_TRUE(loaded);
  ASSERT_NE(level->SceneModel, nullptr) << log.Text();
  {
    const sFrameHooks real = sFrameLink;
    lark_test::RenderScene scene;
    if (!scene.Open()) {
      level->Release();
      GTEST_SKIP() << "no OpenGL 3.3 context";
    }
    sFrameLink = real;
    sDX.MaterialPathMask = sMPM_FIXED;
    sLightSet lights;
    lights.Init();
    const sLevelLights& l = level->Lights;
    auto col = [](const sVec3& c, sF32 s) {
      auto b = [&](sF32 f) { return sU32(sRoundToInt((f * s > 1 ? 1 : f * s) * 255)); };
      return 0xFF000000u | b(c.x) << 16 | b(c.y) << 8 | b(c.z);
    };
    lights.Ambient = col(l.C, 1.4f);
    lights.LightColor[0] = col(l.A, 1.0f);
    lights.LightDir[0] = level->LightDir;
    lights.Prepare();
    StorePreset(1, lights);

    sViewParams vp;
    vp.Init();
    vp.Far = 3000;
    vp.ClearColor = 0xFF000000;
    const sF32 k = level->KPoint();
    auto mark = [&](sF32 d) {
      sInt j = 1;
      while (j < level->MarkCount - 1 && level->Marks[j].x < d) j++;
      return level->Marks[j];
    };
    const sVec3 kp = mark(k), end = level->Profile[level->ProfileCount - 1];
    sVec3 target = kp;
    switch (GetParam().camera) {
      case Camera::TakeOff:  // beside and above the take-off edge, looking down the landing slope
        vp.Pos = {-18.0f, 12.0f, -7.0f};
        target = mark(0.8f * k);
        target.z = 0;
        break;
      case Camera::Flight:  // above the forest beside the landing hill, looking at the K point
        vp.Pos = {kp.x * 0.5f, kp.y * 0.5f + 45.0f, -70.0f};
        break;
      case Camera::Outrun:  // in the outrun, looking up the hill
        vp.Pos = {end.x - 25.0f, end.y + 8.0f, 15.0f};
        break;
    }
    sVec3 dir = {target.x - vp.Pos.x, target.y - vp.Pos.y, target.z - vp.Pos.z};
    vp.Rot.LookDir(dir);
    AddView(vp, nullptr, nullptr, false);
    level->DrawObjects(vp, 0);
    FrameGrab::Queue();
    EndView();
    EndFrame();
  }
  level->Release();
  const std::vector<DWORD>& frame = FrameGrab::pixels;
  const int kW = FrameGrab::kW, kH = FrameGrab::kH;
  ASSERT_EQ(frame.size(), size_t(kW) * kH);
  // the ground fills the lower half, the sky the top row: nothing is left at the clear colour
  int cleared = 0;
  for (DWORD px : frame) cleared += (px & 0xFFFFFF) == 0;
  EXPECT_LT(cleared, kW * kH / 50);

  const std::string path = lark_test::SourceDir() + "/tests/tools/fixtures/hill_" + hill + "_" + GetParam().name + ".ppm";
  if (lark_test::UpdateFixtures()) {
    lark_test::WritePpm(path, kW, kH, frame);
    GTEST_SKIP() << "reference written";
  }
  std::vector<DWORD> ref;
  ASSERT_TRUE(lark_test::ReadPpm(path, kW, kH, ref)) << path;
  EXPECT_LE(lark_test::PixelsOff(frame, ref, 8), int(ref.size() / 200)) << "pixels off the reference";
}

INSTANTIATE_TEST_SUITE_P(
    DayNightSummer, HillLook,
    testing::Values(View{"lahti_t_130", Camera::TakeOff, "takeoff"}, View{"lahti_t_130", Camera::Flight, "flight"},
                    View{"lahti_t_130", Camera::Outrun, "outrun"}, View{"lahti_n_130", Camera::TakeOff, "takeoff"},
                    View{"lahti_n_130", Camera::Flight, "flight"}, View{"lahti_n_130", Camera::Outrun, "outrun"},
                    View{"courchevel_s_132", Camera::TakeOff, "takeoff"},
                    View{"courchevel_s_132", Camera::Flight, "flight"},
                    View{"courchevel_s_132", Camera::Outrun, "outrun"}),
    [](const testing::TestParamInfo<View>& info) { return std::string(info.param.hill) + "_" + info.param.name; });

}  // namespace
