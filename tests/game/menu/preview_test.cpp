// The jumper preview's state without a device: a placement given with the request is taken at once and a
// preset is eased into, a preview no longer asked for restarts its animation, the animation's loop and
// extras, and the stage camera's moves.
#include <gtest/gtest.h>

#include "base/_animation.hpp"
#include "base/_bitmap.hpp"
#include "base/_file.hpp"
#include "base/_math.hpp"
#include "base/_util.hpp"
#include "base/font/bitmapfont.hpp"
#include "base/render/frame.hpp"
#include "base/render/material.hpp"
#include "base/render/texture.hpp"
#include "base/sprite/sprite.hpp"
#include "game/main.hpp"
#include "game/main/parts.hpp"
#include "game/menuelem.hpp"
#include "game/skijumper.hpp"
#include "game/text.hpp"
#include "tests/support/broker_scope.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/sprite_classes.hpp"

namespace {

struct Preview : ::testing::Test {
  lark_test::BrokerScope scope;
  sMenuElem e;
  sJumper jumper;
  static void SetUpTestSuite() { ASSERT_TRUE(sOpenPakFile((lark_test::DataSetDir() + "/packfile.pak").c_str())); }
  static void TearDownTestSuite() { sClosePakFiles(); }
  void SetUp() override {
    lark_test::AddSpriteClasses(scope);
    scope.AddClass(new sBonePainter);
    sMathInit();
    sTheMain.LoadFonts();
    LoadTexts();
    e.Bind(nullptr);
    e.fadeCounter = 300, e.fading = 0;  // the fade-in has ended
    sTheMain.view.Init();
    jumper.SetDefaults();
  }
  void TearDown() override {
    sDL.Count = sDL.PoolUsed = 0;
    e.Destroy();
    sMainReleaseFonts();
    FreeTexts();
  }
  // The frame's part of the preview: asked for, then drawn (into the draw list only).
  void Frame(sInt preset, const sPreviewPlacement* placement = nullptr) {
    e.SetPreviewJumper(&jumper, preset, placement, nullptr);
    e.DrawPreview();
    sDL.Count = sDL.PoolUsed = 0;
  }
};

TEST_F(Preview, AGivenPlacementIsTakenAtOnceAndAPresetIsEasedIntoATenthAFrame) {
  ASSERT_NE(e.previewModel, nullptr);
  sPreviewPlacement custom;
  custom.Set(10.0f, -20.0f, -100.0f, 2.0f, 0.5f, 0.0f, 0.0f, 0x00010100u);
  EXPECT_EQ(custom.flags[1], 1);
  EXPECT_EQ(custom.flags[2], 1);
  Frame(3, &custom);
  EXPECT_EQ(e.previewPreset, 12);
  EXPECT_EQ(e.previewPlacement[0].smooth, 10.0f);
  EXPECT_EQ(e.previewPlacement[2].smooth, -100.0f);
  EXPECT_EQ(e.previewShown, 1);
  EXPECT_EQ(e.animFrozen, 0);  // flag [2] animates
  // Preset 4 from there: each frame a tenth of the distance left.
  Frame(4);
  EXPECT_NEAR(e.previewPlacement[0].smooth, 10.0f + 0.1f * (11.4f - 10.0f), 1e-4f);
  Frame(4);
  EXPECT_NEAR(e.previewPlacement[0].smooth, 10.0f + 0.19f * (11.4f - 10.0f), 1e-4f);
  EXPECT_NEAR(e.previewPlacement[2].smooth, -100.0f + 0.19f * 60.0f, 1e-3f);
  // During a fade a custom placement draws nothing; a preset does.
  e.fading = 1;
  Frame(12, &custom);
  EXPECT_EQ(e.previewShown, 0);
  Frame(4);
  EXPECT_EQ(e.previewShown, 1);
  e.fading = 0;
  // A frame without a request: nothing is shown, and the animation starts again from the idle loop.
  e.animIndex = 3, e.animTime = 9000;
  e.DrawPreview();
  EXPECT_EQ(e.previewShown, 0);
  e.StepPreviewAnimation(10);
  EXPECT_EQ(e.animIndex, 0);
  EXPECT_EQ(e.animTime, 0);
  EXPECT_GE(e.animCountdown, 0);
  EXPECT_LT(e.animCountdown, 20);
}

TEST_F(Preview, TheIdleLoopCountsDownToAnExtraAnimationAndEveryExtraReturnsToTheLoop) {
  e.previewShown = 1;
  e.animFrozen = 0, e.animExtrasAllowed = 1;
  e.animIndex = 0, e.animTime = 0, e.animCountdown = 1;
  // Past the loop's end (60 frames of 40 ms) with the count-down at its last loop: an extra, 3 or 4, at its
  // start plus the excess.
  e.StepPreviewAnimation(2400 + 30);
  ASSERT_TRUE(e.animIndex == 3 || e.animIndex == 4) << e.animIndex;
  const sInt start = e.animIndex == 3 ? 278 : 408, end = e.animIndex == 3 ? 408 : 472;
  EXPECT_EQ(e.animTime, start * 40 + 30);
  EXPECT_EQ(e.animFrame, e.animTime);
  e.StepPreviewAnimation((end - start) * 40);
  EXPECT_EQ(e.animIndex, 0);
  EXPECT_EQ(e.animTime, 30);
  // Without extras the loop repeats; frozen, the frame stays.
  e.animExtrasAllowed = 0;
  e.animCountdown = 1;
  e.StepPreviewAnimation(2400);
  EXPECT_EQ(e.animIndex, 0);
  e.animFrozen = 1;
  const sInt frame = e.animFrame;
  e.StepPreviewAnimation(500);
  EXPECT_EQ(e.animFrame, frame);
}

TEST_F(Preview, TheStageCameraMovesAtItsRateAndReachesItsTarget) {
  e.SetPreviewCamera(1000, 2);
  EXPECT_EQ(e.previewCameraMove, 1);
  e.UpdatePreviewCamera(250);
  EXPECT_NEAR(e.cameraPos[0], 0.5f, 1e-5f);
  EXPECT_NEAR(e.cameraPos[1], -2.75f, 1e-5f);
  e.UpdatePreviewCamera(750);  // no more than the time left: at the target, the move ends
  EXPECT_EQ(e.cameraPos[0], 2.0f);
  EXPECT_EQ(e.cameraPos[1], -5.0f);
  EXPECT_EQ(e.previewCameraMove, 0);
  // Duration 0: the target in the next step.
  e.SetPreviewCamera(0, 4);
  EXPECT_EQ(e.cameraPos[1], 10.0f);
  e.UpdatePreviewCamera(10);
  EXPECT_EQ(e.cameraPos[1], -2.0f);
  EXPECT_EQ(e.cameraAngles[1], 1.0f);
  // Preset 3 stops a move; presets outside 1-4 change nothing.
  e.SetPreviewCamera(1000, 1);
  e.SetPreviewCamera(1000, 3);
  EXPECT_EQ(e.previewCameraMove, 0);
  e.SetPreviewCamera(1000, 5);
  EXPECT_EQ(e.previewCameraMove, 0);
  EXPECT_EQ(e.cameraPos[2], -10.0f);
}

}  // namespace
