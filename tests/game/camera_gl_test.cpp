// A computer jump on a data-set hill seen through the camera on the OpenGL device (llvmpipe when headless):
// the bar orbit, a flight TV camera and the after-landing orbit, each frame compared with its reference in
// fixtures/ (200 x 150 point samples, binary PPM; LARK_UPDATE_FIXTURES=1 writes them).
#include <gtest/gtest.h>

#include "base/_animation.hpp"
#include "base/_bitmap.hpp"
#include "base/_effect.hpp"
#include "base/_file.hpp"
#include "base/_util.hpp"
#include "base/render/geometry.hpp"
#include "base/render/material.hpp"
#include "base/render/texture.hpp"
#include "base/sprite/sprite.hpp"
#include "game/camera.hpp"
#include "game/skijumper.hpp"
#include "tests/base/render/render_scene.hpp"
#include "tests/support/broker_scope.hpp"
#include "tests/support/frame_grab.hpp"
#include "tests/support/jump_session.hpp"
#include "tests/support/log_capture.hpp"

namespace {

using lark_test::FrameGrab;

// Plays one computer jump step by step and draws it at three moments: on the bar, in flight and in
// the outrun. The session moves the physics and tells the camera of state changes, the camera
// writes its pose into a shared view record, and hill and jumper are drawn from that record. The
// grabbed frames are collected first and compared with the stored images after the scene is gone.
// Random seed, lights and camera choices are fixed, since a difference in them would show in the
// pixels.
constexpr sInt HILL = 22;  // oberstdorf_t_137

// The jump session with the camera told of every state change; the TV camera ids are fixed per shot.
class CameraSession : public lark_test::JumpSession {
 public:
  using JumpSession::JumpSession;
  // The camera hears of a request before the base class carries it out. A request for the state
  // already in force is not passed on, except while previousState is still -1. The two camera
  // choices are written after ChangeState, so they hold whatever it picked.
  void RunStateChange() override {
    if (cam && !(requestedState == state && previousState != -1)) {
      cam->ChangeState(requestedState);
      cam->concamid2 = 2;
      cam->landingCamKind = 0;
    }
    JumpSession::RunStateChange();
  }
  sCamera* cam = nullptr;
};

struct Shot {
  const char* name;
  sInt state;
  sInt after;  // ms into the state
};

TEST(CameraFrames, AScriptedJumpFromThreeCamerasMatchesTheReferences) {
  lark_test::BrokerScope broker;
  for (sObject* proto : std::initializer_list<sObject*>{new sPartTable, new GSMultiMtrl, new sTexture, new sBitmap,
                                                        new sGeometry, new sBonePainter, new sSpriteHandler})
    broker.AddClass(proto);
  lark_test::LogCapture log;
  ASSERT_TRUE(sOpenPakFile((lark_test::DataSetDir() + "/levels.pak").c_str()));
  ASSERT_TRUE(sOpenPakFile((lark_test::DataSetDir() + "/packfile.pak").c_str()));
  sLevelData* level = new sLevelData;
  const sBool loaded = level->Load("oberstdorf_t_137", 1, false);
  sObject* root = sTheBroker->LoadFile("gfx/jumper/jumper2007_menu_pch.fin");
  sAnimationScript script;
  const sBool scriptLoaded = script.Load("gfx/jumper/jumper2007_game_animations.txt");
  ASSERT_TRUE(loaded);
  ASSERT_NE(level->SceneModel, nullptr) << log.Text();
  ASSERT_NE(root, nullptr);
  ASSERT_TRUE(scriptLoaded);

  const Shot shots[] = {{"bar", STATE_ONBAR, 3000}, {"flight", STATE_FLIGHT, 1200}, {"outrun", STATE_OUTRUN, 2500}};
  std::vector<std::vector<DWORD>> frames;
  {
    // The hooks in force before the scene opens are kept and put back afterwards, so the frames
    // below run through them and not through any that Open installed.
    const sFrameHooks real = sFrameLink;
    lark_test::RenderScene scene;
    if (!scene.Open()) {
      // The skip returns from the test at once, so the pack files, level and model have to be
      // given back here.
      sClosePakFiles();
      level->Release();
      root->Release();
      GTEST_SKIP() << "no OpenGL 3.3 context";
    }
    sFrameLink = real;
    sDX.MaterialPathMask = sMPM_FIXED;
    sLightSet lights;
    lights.Init();
    lights.Ambient = 0xFF606870;
    lights.LightColor[0] = 0xFFFFF4E0;
    lights.LightDir[0] = level->LightDir;
    lights.Prepare();
    StorePreset(1, lights);

    sSkiJumper look(1);
    look.Model = static_cast<sBonePainter*>(root);
    look.CopyModelKeys(false);
    sClosePakFiles();

    sSetRandomSeed(20261219);
    CameraSession s(level, HILL);
    sJumper j;
    lark_test::MakeJumper(j, 60.0f, nullptr);
    s.currentJumper = &j;
    sViewParams vp;
    vp.Init();
    vp.Far = 3000;
    vp.ClearColor = 0xFF8098B8;
    sCamera cam(&s, &s.phys, level);
    // The camera and the drawing code share vp: what the camera last wrote there is what AddView,
    // DrawObjects and SetCameraRecord use for the shot.
    cam.view = &vp;
    cam.Reset();
    cam.LoadPaths(level);
    s.cam = &cam;
    s.camera = &cam;
    s.Start();
    s.SetState(STATE_NEXTJUMPER, false);
    s.RunStateChange();

    for (const Shot& shot : shots) {
      ASSERT_TRUE(s.RunUntil(shot.state, 60000)) << shot.name;
      // The shot is taken some way into the state: 3000 ms on the bar makes 300 steps of 10. The
      // state is checked again afterwards, because a jump that has moved on would be drawn by
      // another camera.
      for (sInt t = 0; t < shot.after; t += 10) s.Step();
      ASSERT_EQ(s.state, shot.state) << shot.name;
      AddView(vp, nullptr, nullptr, false);
      level->DrawObjects(vp, 0);
      sView view;
      view.Init();
      view.SetCameraRecord(vp, nullptr);
      sMatrix world;
      world.FromRotPos(s.phys.JumperRot(), s.phys.JumperPos());
      view.SetWorldMatrix(world);
      sSkiJumper::Pose pose;
      pose.Time = script.GetFirstFrame(0xD00);
      look.DrawBody(&view, pose, true, true, false, true);
      look.DrawSkis(&view, &view, false);
      FrameGrab::Queue();
      EndView();
      EndFrame();
      frames.push_back(FrameGrab::pixels);
    }
    // The model is released through root after this block, so look lets go of it before its own
    // destructor runs.
    look.Model = nullptr;
  }
  level->Release();
  root->Release();
  const int kW = FrameGrab::kW, kH = FrameGrab::kH;
  for (size_t i = 0; i < frames.size(); i++) {
    ASSERT_EQ(frames[i].size(), size_t(kW) * kH);
    const std::string path =
        lark_test::SourceDir() + "/tests/game/fixtures/camera_" + shots[i].name + ".ppm";
    // Up to one pixel in 200 may be off: 200 x 150 is 30000 pixels, so 150 of them.
    EXPECT_LE(lark_test::OffReference(path, kW, kH, frames[i], 8), kW * kH / 200) << "pixels off " << path;
  }
}

}  // namespace
