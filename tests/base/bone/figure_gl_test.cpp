// The data set's jumper, loaded as the game loads it, drawn on the OpenGL device (llvmpipe when headless) through the bone painter's
// draw records: one painter evaluated twice, in the in-run crouch and in the flight, drawn side by side in
// one view and compared with the reference image in fixtures/ (a 200 x 150 point sample, binary PPM).
// LARK_UPDATE_FIXTURES=1 writes the reference instead.
#include <gtest/gtest.h>

#include "base/_animation.hpp"
#include "base/_bitmap.hpp"
#include "base/render/material.hpp"
#include "base/render/texture.hpp"
#include "tests/base/render/render_scene.hpp"
#include "tests/support/broker_scope.hpp"
#include "tests/support/frame_grab.hpp"
#include "tests/support/log_capture.hpp"
#include "base/_file.hpp"

namespace {

using lark_test::FrameGrab;

TEST(JumperFigure, TwoPosesOfOnePainterMatchTheReference) {
  lark_test::BrokerScope broker;
  for (sObject* proto : std::initializer_list<sObject*>{new sBonePainter, new GSMultiMtrl, new sTexture, new sBitmap})
    broker.AddClass(proto);
  lark_test::LogCapture log;
  // The model and the script as the game loads them from the data set.
  ASSERT_TRUE(sOpenPakFile((lark_test::DataSetDir() + "/packfile.pak").c_str())) << lark_test::DataSetDir();
  sObject* root = sTheBroker->LoadFile("gfx/jumper/jumper2007_game_pch.fin");
  sAnimationScript script;
  const sBool scriptLoaded = script.Load("gfx/jumper/jumper2007_game_animations.txt");
  sClosePakFiles();
  ASSERT_NE(root, nullptr);
  ASSERT_EQ(root->GetClassId(), sCID_UBOP);
  ASSERT_TRUE(scriptLoaded);
  sBonePainter* p = static_cast<sBonePainter*>(root);

  {
    const sFrameHooks real = sFrameLink;
    lark_test::RenderScene scene;
    if (!scene.Open()) {
      root->Release();
      GTEST_SKIP() << "no OpenGL 3.3 context";
    }
    sFrameLink = real;
    sDX.MaterialPathMask = sMPM_FIXED;
    lark_test::OpenFigureView({0.0f, 1.0f, -2.6f}, {0.4f, -0.7f, 0.6f});
    sView view;
    view.Init();
    // Crouch on the left, flight on the right, both turned to show their side.
    const struct {
      sInt seq, offset;
      float x, y, turn;
    } poses[2] = {{0x400, 0, 0.9f, -0.1f, -2.1f}, {0x800, 40 * 40, -0.9f, 0.45f, -2.0f}};
    for (const auto& pose : poses) {
      // The game's scale of its jumper model: 0.019 metres a unit.
      p->EvalAnimation(script.GetFirstFrame(pose.seq) + pose.offset, 0.019f, 0, nullptr);
      sMatrix3 rot;
      rot.FromEuler(pose.turn, 0.0f, 0.0f);
      sMatrix world;
      world.FromRotPos(rot, {pose.x, pose.y, 0.0f});
      view.SetWorldMatrix(world);
      ASSERT_TRUE(p->Render(&view, 0xA000, false, nullptr, -1));
      for (sU32 id : {0xA010u, 0xA020u, 0xA030u, 0xA060u, 0xA061u, 0xA080u, 0xA081u})
        ASSERT_TRUE(p->Render(&view, id, false, nullptr, -1));
    }
    FrameGrab::Queue();
    EndView();
    EndFrame();
  }
  root->Release();
  const std::vector<DWORD>& frame = FrameGrab::pixels;
  const int kW = FrameGrab::kW, kH = FrameGrab::kH;
  ASSERT_EQ(frame.size(), size_t(kW) * kH);
  // The figures cover part of the picture, the sky colour the corners.
  EXPECT_EQ(frame[0] & 0xFFFFFF, 0x8098B8u);
  int covered = 0;
  for (DWORD px : frame) covered += (px & 0xFFFFFF) != 0x8098B8u;
  EXPECT_GT(covered, kW * kH / 40);

  const std::string path = lark_test::SourceDir() + "/tests/base/bone/fixtures/jumper_poses.ppm";
  if (lark_test::UpdateFixtures()) {
    lark_test::WritePpm(path, kW, kH, frame);
    GTEST_SKIP() << "reference written";
  }
  std::vector<DWORD> ref;
  ASSERT_TRUE(lark_test::ReadPpm(path, kW, kH, ref)) << path;
  EXPECT_LE(lark_test::PixelsOff(frame, ref, 8), int(ref.size() / 200)) << "pixels off the reference";
}

}  // namespace
