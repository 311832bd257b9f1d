// The data set's start crew drawn as the game loads it: every look the crew file names draws its model's
// parts on the OpenGL device (llvmpipe when headless), standing in a row; LARK_CREW_PICTURE=FILE.ppm keeps
// the picture for a look by eye.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <vector>

#include "base/_animation.hpp"
#include "base/_bitmap.hpp"
#include "base/_file.hpp"
#include "base/render/material.hpp"
#include "base/render/texture.hpp"
#include "game/startcrew.hpp"
#include "tests/base/render/render_scene.hpp"
#include "tests/support/broker_scope.hpp"
#include "tests/support/frame_grab.hpp"
#include "tests/support/log_capture.hpp"

namespace {

using lark_test::FrameGrab;

TEST(StartCrewFigures, EveryLookOfTheCrewFileDrawsItsModel) {
  lark_test::BrokerScope broker;
  for (sObject* proto : std::initializer_list<sObject*>{new sBonePainter, new GSMultiMtrl, new sTexture, new sBitmap})
    broker.AddClass(proto);
  lark_test::LogCapture log;
  ASSERT_TRUE(sOpenPakFile((lark_test::DataSetDir() + "/packfile.pak").c_str()));
  sInt size = 0;
  sU8* data = sLoadFile("gamedata/startcrew.txt", &size);
  ASSERT_NE(data, nullptr);
  std::string text(reinterpret_cast<const char*>(data), size_t(size));
  sFreeFile(data);
  sStartCrew crew;
  sParseStartCrew(text.c_str(), crew, 0, sLoadCrewModel);
  sClosePakFiles();
  ASSERT_EQ(crew.objectCount, 4);
  {
    const sFrameHooks real = sFrameLink;
    lark_test::RenderScene scene;
    if (!scene.Open()) {
      crew.ReleaseModels();
      GTEST_SKIP() << "no OpenGL 3.3 context";
    }
    sFrameLink = real;
    sDX.MaterialPathMask = sMPM_FIXED;
    lark_test::OpenFigureView({0.0f, 1.0f, -4.2f}, {0.4f, -0.7f, 0.6f});
    sView view;
    view.Init();
    for (sInt i = 0; i < crew.objectCount; i++) {
      const sCrewObject& o = crew.objects[i];
      ASSERT_GE(o.model, 0);
      ASSERT_LT(o.model, crew.modelCount);
      sBonePainter* p = static_cast<sBonePainter*>(crew.models[o.model]);
      // Each a frame into its waving clip, turned to the camera.
      p->EvalAnimation(crew.anims[4 * i + 1].start + 8 * 40, 1.0f, 0, nullptr);
      sMatrix3 rot;
      rot.FromEuler(3.1415927f, 0.0f, 0.0f);
      sMatrix world;
      world.FromRotPos(rot, {1.8f - 1.2f * sF32(i), -0.1f, 0.0f});
      view.SetWorldMatrix(world);
      EXPECT_TRUE(p->Render(&view, sU32(o.variant), false, nullptr, -1)) << i;
    }
    FrameGrab::Queue();
    EndView();
    EndFrame();
  }
  crew.ReleaseModels();
  const std::vector<DWORD>& frame = FrameGrab::pixels;
  const int kW = FrameGrab::kW, kH = FrameGrab::kH;
  ASSERT_EQ(frame.size(), size_t(kW) * kH);
  if (const char* keep = std::getenv("LARK_CREW_PICTURE")) lark_test::WritePpm(keep, kW, kH, frame);
  // Four figures side by side: runs of columns with figure pixels, apart from each other, each with colours
  // of its own shading.
  std::vector<std::set<DWORD>> figures;
  bool inFigure = false;
  for (int x = 0; x < kW; x++) {
    std::set<DWORD> column;
    for (int y = 0; y < kH; y++)
      if (DWORD px = frame[size_t(y) * kW + size_t(x)] & 0xFFFFFF; px != 0x8098B8u) column.insert(px);
    if (column.empty()) {
      inFigure = false;
      continue;
    }
    if (!inFigure) figures.emplace_back();
    inFigure = true;
    figures.back().insert(column.begin(), column.end());
  }
  ASSERT_EQ(figures.size(), 4u);
  for (const std::set<DWORD>& f : figures) EXPECT_GT(f.size(), 20u);
}

}  // namespace
