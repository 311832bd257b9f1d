// The menu's jumper preview on the OpenGL device (llvmpipe when headless): the data set's menu jumper in the
// main menu's placement with the second, fixed preview beside it, drawn in the menu's view with its lights,
// over the turning box ring of the menu scene, compared with the reference image in fixtures/ (a 200 x 150
// point sample, binary PPM). LARK_UPDATE_FIXTURES=1 writes the reference instead.
#include <gtest/gtest.h>

#include "base/_animation.hpp"
#include "base/_bitmap.hpp"
#include "base/_effect.hpp"
#include "base/_file.hpp"
#include "base/_math.hpp"
#include "base/font/bitmapfont.hpp"
#include "base/render/geometry.hpp"
#include "base/render/material.hpp"
#include "base/render/texture.hpp"
#include "base/sprite/sprite.hpp"
#include "game/main.hpp"
#include "game/main/parts.hpp"
#include "game/menu.hpp"
#include "game/menuelem.hpp"
#include "game/skijumper.hpp"
#include "game/texpuzzle.hpp"
#include "game/text.hpp"
#include "tests/base/render/render_scene.hpp"
#include "tests/support/broker_scope.hpp"
#include "tests/support/frame_grab.hpp"
#include "tests/support/log_capture.hpp"

namespace {

using lark_test::FrameGrab;

TEST(MenuPreview, TheJumperInTheMainMenuPlacementAndTheSecondPreviewMatchTheReference) {
  lark_test::BrokerScope broker;
  for (sObject* proto :
       std::initializer_list<sObject*>{new sBonePainter, new GSMultiMtrl, new sTexture, new sBitmap, new sBitmapFont,
                                       new sSpriteHandler, new sPartTable, new sGeometry})
    broker.AddClass(proto);
  lark_test::LogCapture log;
  ASSERT_TRUE(sOpenPakFile((lark_test::DataSetDir() + "/packfile.pak").c_str())) << lark_test::DataSetDir();
  sMathInit();
  sMain& m = sTheMain;
  LoadTexts();
  m.LoadFonts();
  m.texPuzzle = new sTexPuzzle;
  m.texPuzzle->LoadCoordinates();
  sObject* scene = sTheBroker->LoadFile(sMENU_SCENE_FILE);
  ASSERT_NE(scene, nullptr);
  ASSERT_EQ(scene->GetClassId(), sCID_USTP);

  sJumper jumper;
  jumper.SetDefaults();
  {
    const sFrameHooks real = sFrameLink;
    lark_test::RenderScene device;
    if (!device.Open()) {
      scene->Release();
      GTEST_SKIP() << "no OpenGL 3.3 context";
    }
    sFrameLink = real;
    sDX.MaterialPathMask = sMPM_FIXED;
    auto elem = std::make_unique<sMenuElem>();
    elem->Bind(static_cast<sPartTable*>(scene));
    scene->Release();
    ASSERT_NE(elem->previewModel, nullptr);
    // The menu's view as its visit sets it.
    m.view.Init();
    m.view.Pos = {0.0f, 0.0f, 0.5f};
    m.view.ZoomX = m.view.ZoomY = 2.0f;
    m.view.ClearColor = 0xFF1D5C98;
    m.view.ClearFlags = 3;
    elem->backgroundAngle = 0.6f;
    const sU8 switches[5] = {1, 0, 0, 0, 0};
    elem->SetPreviewJumper(&jumper, 0, nullptr, switches);
    // The placement eases in from where the last one left it: start it settled.
    for (sInt i = 0; i < 7; i++) elem->previewPlacement[i].smooth = elem->previewRows[0].values[i];
    AddView(m.view, nullptr, nullptr, false);
    elem->PreparePreviewLights();
    elem->DrawModelInBox(0.0f, -2.0f, -25.0f, 0, 0x80000002);
    elem->DrawPreview();
    EXPECT_EQ(elem->previewShown, 1);
    EXPECT_EQ(elem->previewJumper, nullptr);  // forgotten with the frame
    FrameGrab::Queue();
    EndView();
    EndFrame();
    elem->Destroy();
  }
  m.texPuzzle->Release();
  m.texPuzzle = nullptr;
  sMainReleaseFonts();
  FreeTexts();
  sClosePakFiles();

  const std::vector<DWORD>& frame = FrameGrab::pixels;
  const int kW = FrameGrab::kW, kH = FrameGrab::kH;
  ASSERT_EQ(frame.size(), size_t(kW) * kH);
  // The clear colour stays below the previews, between their skis and the ring's far boxes.
  EXPECT_EQ(frame[size_t(kH - 4) * kW + kW / 2] & 0xFFFFFF, 0x1D5C98u);
  const std::string path = lark_test::SourceDir() + "/tests/game/menu/fixtures/jumper_preview.ppm";
  EXPECT_LE(lark_test::OffReference(path, kW, kH, frame, 8), kW * kH / 200) << "pixels off the reference";
}

}  // namespace
