// The main menu on the OpenGL device (llvmpipe when headless) with the data set's sprites, fonts and texts,
// drawn by the menu's own frame: the entries with the keyboard's focus on the second one, its description,
// the version line and the back button; then halfway through the description's cross-fade to the fourth
// entry; then with the quit question open. Every fourth pixel is compared with fixtures/mainmenu_*.ppm
// (200 x 150); LARK_UPDATE_FIXTURES=1 writes them instead, LARK_SHOTS=DIR writes the full frames there.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/_animation.hpp"
#include "base/_bitmap.hpp"
#include "base/_file.hpp"
#include "base/_math.hpp"
#include "base/font/bitmapfont.hpp"
#include "base/render/material.hpp"
#include "base/render/statebuffer.hpp"
#include "base/render/texture.hpp"
#include "base/sprite/sprite.hpp"
#include "game/loadsave.hpp"
#include "game/main.hpp"
#include "game/main/parts.hpp"
#include "game/menu.hpp"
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

std::vector<DWORD> Sampled() { return lark_test::SampledGrab(kStep); }
using lark_test::WriteShot;

// The brightest channel sum in a rectangle of the grabbed frame (text shows as bright pixels).
int Brightest(int x0, int y0, int x1, int y1) {
  int best = 0;
  for (int y = y0; y < y1; y++)
    for (int x = x0; x < x1; x++) {
      DWORD p = lark_test::FrameGrab::At(x, y);
      best = std::max(best, int(p & 0xFF) + int(p >> 8 & 0xFF) + int(p >> 16 & 0xFF));
    }
  return best;
}

TEST(MainMenuGl, TheMenuItsDescriptionCrossFadeAndTheQuitQuestionMatchTheReferences) {
  lark_test::BrokerScope scope;
  lark_test::AddSpriteClasses(scope);
  scope.AddClass(new sBonePainter);
  lark_test::RenderScene render;
  const sFrameHooks realHooks = sFrameLink;
  if (!render.Open()) GTEST_SKIP() << "no OpenGL 3.3 context";
  sFrameLink = realHooks;
  lark_test::PrepareMenuDevice();
  ASSERT_FALSE(HasFatalFailure());
  sMain& m = sTheMain;
  m.LoadFonts();
  LoadTexts();
  SetTextLanguage(1);
  m.ResetInput();
  m.cursorX = m.cursorY = 0.0f;

  auto menu = std::make_unique<sMenu>();
  menu->elem = new sMenuElem;
  menu->elem->Bind(nullptr);
  m.menu = menu.get();
  sMenuElem& e = *menu->elem;
  e.mouseMode = 0, e.keyMode = 1;
  menu->MainMenuEnter();
  auto frame = [&] {
    for (int i = 0; i < 4; i++) menu->OnTick(0, 10);
    e.clock = 0;  // the focus pulse at a fixed phase
    sViewParams p;
    p.Init();
    p.ClearColor = 0xFF000000;
    AddView(p, nullptr, nullptr, false);
    sMainBeginFonts();
    menu->OnFrame();
    sMainEndFrameBatches();
    lark_test::FrameGrab::Queue();
    EndView();
    EndFrame();
  };
  // A key pressed and let go; up and down move at most every 150 ms.
  auto press = [&](sU32 key) {
    menu->OnKey(key);
    frame();
    menu->OnKey(key | 0x80000000u);
    for (int i = 0; i < 4; i++) frame();
  };
  for (int i = 0; i < 12; i++) frame();  // past the fade-in
  ASSERT_EQ(e.fading, 0);
  press(sKEY_DOWN);
  for (int i = 0; i < 4; i++) frame();  // the description's fade ends after 256 ms
  EXPECT_EQ(e.GetFocus(), 1);
  EXPECT_EQ(menu->menuDescIndex, 1);
  std::vector<std::pair<std::string, std::vector<DWORD>>> shots;
  WriteShot("mainmenu_entries");
  shots.push_back({"entries", Sampled()});
  // The version line stands in its box while no question is open.
  EXPECT_GT(Brightest(600, 548, 700, 568), 600);

  // Two entries down: the old description fades out over 256 ms while the new one fades in.
  press(sKEY_DOWN);
  menu->OnKey(sKEY_DOWN);
  frame();
  menu->OnKey(sKEY_DOWN | 0x80000000u);
  frame();
  EXPECT_EQ(e.GetFocus(), 3);
  EXPECT_EQ(menu->menuDescIndex, 1);
  EXPECT_GT(menu->menuTimer, 0);
  WriteShot("mainmenu_crossfade");
  shots.push_back({"crossfade", Sampled()});
  for (int i = 0; i < 8; i++) frame();
  EXPECT_EQ(menu->menuDescIndex, 3);
  EXPECT_EQ(menu->menuTimer, -1);

  // Escape takes the back button: the quit question, and the version line is gone.
  press(sKEY_ESCAPE);
  EXPECT_EQ(menu->screenSubState, 1);
  EXPECT_LT(Brightest(600, 548, 700, 568), 300);
  WriteShot("mainmenu_quit");
  shots.push_back({"quit", Sampled()});
  EXPECT_EQ(m.flowRequest, -1);

  for (const auto& [name, pixels] : shots) {
    const std::string path = lark_test::SourceDir() + "/tests/game/menu/fixtures/mainmenu_" + name + ".ppm";
    EXPECT_LE(lark_test::OffReference(path, kW / kStep, kH / kStep, pixels, 24), int(pixels.size()) / 200)
        << name << ": pixels off the reference";
  }

  m.menu = nullptr;
  menu->elem->Destroy();
  delete menu->elem;
  menu->elem = nullptr;
  sMainReleaseFonts();
  FreeTexts();
  sFrameLink = realHooks;
  lark_test::FrameGrab::Reset();
  sClosePakFiles();
}

}  // namespace
