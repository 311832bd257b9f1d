// The widget toolkit on the OpenGL device (llvmpipe when headless) with the data set's menu sprite set and
// fonts: a screen with its title, entry buttons, a framed box, a slider, a spinner and the corner buttons in
// keyboard mode (focus marker and bar on the slider), and the same screen under the quit dialog. Each frame
// is read back and every fourth pixel compared with its reference, fixtures/elem_buttons.ppm and
// fixtures/elem_dialog.ppm (200 x 150); LARK_UPDATE_FIXTURES=1 writes them instead. LARK_SHOTS=DIR also writes the
// full frames there as PPM pictures for looking at.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

#include "base/_animation.hpp"
#include "base/_bitmap.hpp"
#include "base/_file.hpp"
#include "base/_math.hpp"
#include "base/_unifont.hpp"
#include "base/font/bitmapfont.hpp"
#include "base/font/fonthandler.hpp"
#include "base/render/material.hpp"
#include "base/render/statebuffer.hpp"
#include "base/render/texture.hpp"
#include "base/sprite/sprite.hpp"
#include "game/main.hpp"
#include "game/main/parts.hpp"
#include "game/menuelem.hpp"
#include "game/text.hpp"
#include "tests/base/render/render_scene.hpp"
#include "tests/game/menu/menu_gl.hpp"
#include "tests/support/broker_scope.hpp"
#include "tests/support/frame_grab.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/sprite_classes.hpp"

namespace {

constexpr int kW = 800, kH = 600, kStep = 4;

struct ElemGl : ::testing::Test {
  lark_test::BrokerScope scope;
  lark_test::RenderScene render;
  sFrameHooks realHooks = sFrameLink;

  void SetUp() override {
    // The binding also loads the preview jumper (a bone painter).
    lark_test::AddSpriteClasses(scope);
    scope.AddClass(new sBonePainter);
  }
  void TearDown() override {
    sFrameLink = realHooks;
    lark_test::FrameGrab::Reset();
    sClosePakFiles();
  }
};

// One frame of the toolkit: the screen's tick, the toolkit's frame, the batches, read back.
void DrawFrame(sMenuElem& e, const std::function<void()>& tick) {
  sViewParams p;
  p.Init();
  p.ClearColor = 0xFF000000;
  AddView(p, nullptr, nullptr, false);
  sMainBeginFonts();
  tick();
  e.OnFrame(3);
  sMainEndFrameBatches();
  lark_test::FrameGrab::Queue();
  EndView();
  EndFrame();
}

std::vector<DWORD> Sampled() { return lark_test::SampledGrab(kStep); }
using lark_test::WriteShot;

TEST_F(ElemGl, AScreenWithButtonsASliderAndTheQuitDialogMatchesTheReferences) {
  if (!render.Open()) GTEST_SKIP() << "no OpenGL 3.3 context";
  sFrameLink = realHooks;
  lark_test::PrepareMenuDevice();
  if (HasFatalFailure()) return;
  sTheMain.LoadFonts();
  LoadTexts();
  SetTextLanguage(1);
  sTheMain.ResetInput();
  sTheMain.cursorX = sTheMain.cursorY = 0.0f;

  sMenuElem* e = new sMenuElem;
  e->Bind(nullptr);
  for (int i = 0; i < 30; i++) e->OnTick(0, 10);  // past the fade-in
  ASSERT_EQ(e->fading, 0);
  e->clock = 0;  // the pulse at a fixed phase
  e->mouseMode = 0, e->keyMode = 1;

  sInt next = 0, hill = 12, language = 1;
  sF32 volume = 65.0f, share = 0.4f;
  auto screen = [&] {
    e->DrawTitle(u"Settings");
    e->EntryButton(-1, u"Single jump", 1, &next, 40, 108);
    e->EntryButton(-1, u"World cup", 2, &next, -1, -1);
    e->EntryButton(-1, u"Career", 3, &next, -1, -1, true);
    e->DrawBox(330, 108, 752, 452);
    e->DrawText(u"Music volume", 350, 180, 2, 1);
    e->DrawText(u"Crowd", 350, 262, 2, 1);
    e->Slider(360, 220, &volume, 100, 0);
    e->SliderRow(360, 300, &share);
    e->IntSpinner(400, 360, 41, &hill, 2);
    e->DrawSprite(438 + hill, 520, 340, -1, -1, e->FadeColour(sMENU_WHITE, 1), 0.5f);
    e->DrawSprite(16 * 2 - 3, 640, 350, -1, -1, e->FadeColour(sMENU_WHITE, 1), 0.5f);
    e->IntSpinner(400, 410, 2, &language, 0);
    e->CornerButton(369, u"Back", 4, &next, 40, 505);
    e->CornerButton(371, u"Forward", 5, &next, 40, 545);
  };
  e->OnFrame(3);
  e->SetFocus(3);  // the slider (after the three entries)
  std::vector<std::pair<std::string, std::vector<DWORD>>> shots;
  // The side panel slides up behind the corner buttons in 16 frames; the layers drawn after the flush show a
  // frame later.
  for (int i = 0; i < 18; i++) DrawFrame(*e, screen);
  WriteShot("buttons");
  // Whatever the reference: the background's light blue at the top, the orange focus marker left of the slider.
  EXPECT_GT(int(lark_test::FrameGrab::At(5, 5) & 0xFF), 0xA0);
  EXPECT_GT(int(lark_test::FrameGrab::At(268, 205) >> 16 & 0xFF), 0xC0);
  shots.push_back({"buttons", Sampled()});
  EXPECT_EQ(next, 0);
  EXPECT_FLOAT_EQ(volume, 65.0f);

  for (int i = 0; i < 2; i++)
    DrawFrame(*e, [&] {
      screen();
      e->MessageBox(u"Quit the game?", u"All progress since the last save will be lost.", 0x300);
    });
  WriteShot("dialog");
  EXPECT_EQ(e->dialogAnswer, 0);
  shots.push_back({"dialog", Sampled()});

  for (const auto& [name, pixels] : shots) {
    const std::string path = lark_test::SourceDir() + "/tests/game/menu/fixtures/elem_" + name + ".ppm";
    if (lark_test::UpdateFixtures()) {
      lark_test::WritePpm(path, kW / kStep, kH / kStep, pixels);
      continue;
    }
    std::vector<DWORD> ref;
    ASSERT_TRUE(lark_test::ReadPpm(path, kW / kStep, kH / kStep, ref)) << path;
    EXPECT_LE(lark_test::PixelsOff(pixels, ref, 24), int(ref.size()) / 200) << name << ": pixels off the reference";
  }

  // With LARK_SHOTS: the whole sprite set as two contact sheets, 300 sprites a page in cells of 40 units.
  e->ResetInput();
  if (const char* dir = std::getenv("LARK_SHOTS"); dir && *dir)
    for (int page = 0; page < 2; page++) {
      DrawFrame(*e, [&] {
        for (int i = 0; i < 300 && page * 300 + i < sMENU_SPRITE_COUNT; i++) {
          sF32 x = sF32(i % 20) * 40.0f, y = sF32(i / 20) * 40.0f, w, h;
          e->SpriteSize(page * 300 + i, &w, &h);
          sF32 k = 38.0f / (w > h ? w : h);
          e->sprites->AddSprite(page * 300 + i, x + 1, y + 1, x + 1 + w * k, y + 1 + h * k, sMENU_WHITE, 0.1f, 0, 0, 1, 1, 0,
                                0, 1, 1);
        }
      });
      WriteShot("sheet" + std::to_string(page));
    }
  // And the hill pictures at their own size.
  if (const char* dir = std::getenv("LARK_SHOTS"); dir && *dir) {
    DrawFrame(*e, [&] {
      for (int i = 0; i < 41; i++)
        e->sprites->AddSprite(438 + i, sF32(i % 6) * 132.0f, sF32(i / 6) * 68.0f, sSPRITE_TEXSIZE, sSPRITE_TEXSIZE,
                              sMENU_WHITE, 0.1f, 0, 0, 1, 1, 0, 0, 1, 1);
    });
    WriteShot("hills");
  }

  e->Destroy();
  delete e;
  sMainReleaseFonts();
  FreeTexts();
}

}  // namespace
