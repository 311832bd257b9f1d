// A dressed jumper on the OpenGL device (llvmpipe when headless): the data set's menu figure and catalogue,
// a look put on through the texture puzzle, drawn with the look's own body and ski drawing, compared with
// the reference image in fixtures/ (a 200 x 150 point sample, binary PPM; LARK_UPDATE_FIXTURES=1 writes it).
#include <gtest/gtest.h>

#include "base/_animation.hpp"
#include "base/_bitmap.hpp"
#include "base/_file.hpp"
#include "base/render/material.hpp"
#include "base/render/texture.hpp"
#include "base/sprite/sprite.hpp"
#include "game/skijumper.hpp"
#include "game/texpuzzle.hpp"
#include "tests/base/render/render_scene.hpp"
#include "tests/support/broker_scope.hpp"
#include "tests/support/frame_grab.hpp"
#include "tests/support/log_capture.hpp"

namespace {

using lark_test::FrameGrab;

TEST(DressedJumper, DrawnOnTheDeviceMatchesTheReference) {
  lark_test::BrokerScope broker;
  for (sObject* proto : std::initializer_list<sObject*>{new sBonePainter, new GSMultiMtrl, new sTexture, new sBitmap,
                                                        new sSpriteHandler})
    broker.AddClass(proto);
  lark_test::LogCapture log;
  ASSERT_TRUE(sOpenPakFile((lark_test::DataSetDir() + "/packfile.pak").c_str())) << lark_test::DataSetDir();
  sObject* root = sTheBroker->LoadFile("gfx/jumper/jumper2007_menu_pch.fin");
  sAnimationScript script;
  const sBool scriptLoaded = script.Load("gfx/jumper/jumper2007_game_animations.txt");
  ASSERT_NE(root, nullptr);
  ASSERT_EQ(root->GetClassId(), sCID_UBOP);
  ASSERT_TRUE(scriptLoaded);
  sBonePainter* model = static_cast<sBonePainter*>(root);

  {
    const sFrameHooks real = sFrameLink;
    lark_test::RenderScene scene;
    if (!scene.Open()) {
      sClosePakFiles();
      root->Release();
      GTEST_SKIP() << "no OpenGL 3.3 context";
    }
    sFrameLink = real;
    sDX.MaterialPathMask = sMPM_FIXED;

    // Dressed: a red suit, a grey helmet, amber goggles, blue gloves, the bib of a venue with number 7.
    sSkiJumper look(1);
    look.Model = model;
    look.CopyModelKeys(false);
    sTexPuzzle puzzle;
    puzzle.LoadCoordinates();
    sClosePakFiles();
    // Every gear part draws the body part's texture: the puzzle dresses them all.
    sTexture* body = look.AttachBodyTexture(&puzzle);
    ASSERT_NE(body, nullptr);
    for (sInt i = 0; i < model->PartCount; i++) {
      if (model->Parts[i].NameID >= 0xA000 && model->Parts[i].NameID < 0xA0F0) {
        EXPECT_EQ(model->Parts[i].Material->Tex[0], body) << std::hex << model->Parts[i].NameID;
      }
    }
    sJumper j;
    j.SetDefaults();
    for (auto [attr, index] : {std::pair{ATTR_SUIT, 3}, {ATTR_HELMET, 5}, {ATTR_GOGGLES, 2}, {ATTR_GLOVES, 4},
                               {ATTR_BOOTS, 2}, {ATTR_SKI, 12}, {ATTR_BINDING, 4}, {ATTR_MASK, -1}}) {
      j.SetInt(attr, index, 0);
      j.SetFloat(attr, 0.0f, 1);
    }
    j.SetInt(ATTR_FACE, 2);
    j.SetInt(ATTR_RANKING_POS, 7);
    EXPECT_TRUE(look.ApplyLook(&puzzle, j, true));
    EXPECT_TRUE(look.SetPlaceAndNumber(&puzzle, 3, 7));

    lark_test::OpenFigureView({0.0f, 1.0f, -1.75f}, {0.3f, -0.6f, 0.75f});
    sView view;
    view.Init();
    // Standing, turned three quarters towards the camera.
    sMatrix3 rot;
    rot.FromEuler(3.14159265f - 0.9f, 0.0f, 0.0f);
    sMatrix world;
    world.FromRotPos(rot, {0.1f, 0.12f, 0.0f});
    view.SetWorldMatrix(world);
    sSkiJumper::Pose pose;
    pose.Time = script.GetFirstFrame(0xD00);
    look.DrawBody(&view, pose, true, true, false, true);
    look.DrawSkis(&view, &view, false);
    FrameGrab::Queue();
    EndView();
    EndFrame();
    puzzle.ReleaseTexture();
    look.Model = nullptr;
  }
  root->Release();
  const std::vector<DWORD>& frame = FrameGrab::pixels;
  const int kW = FrameGrab::kW, kH = FrameGrab::kH;
  ASSERT_EQ(frame.size(), size_t(kW) * kH);
  int covered = 0;
  for (DWORD px : frame) covered += (px & 0xFFFFFF) != 0x8098B8u;
  EXPECT_GT(covered, kW * kH / 12);

  const std::string path = lark_test::SourceDir() + "/tests/game/skijumper/fixtures/dressed_jumper.ppm";
  EXPECT_LE(lark_test::OffReference(path, kW, kH, frame, 8), kW * kH / 200) << "pixels off " << path;
}

}  // namespace
