// The HUD on the OpenGL device (llvmpipe when headless) with the data set's cockpit sheet, table sprites and
// fonts: on the bar, in flight, after the landing with the judges' marks and the pass-end results table, each
// at virtual widths 800 and 1066. Every fourth pixel of a frame is compared with its reference,
// fixtures/hud_STATE_WIDTH.ppm (200 x 150); LARK_UPDATE_FIXTURES=1 writes them instead, LARK_SHOTS=DIR also
// writes the full frames there.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "base/_file.hpp"
#include "base/_math.hpp"
#include "base/_util.hpp"
#include "base/render/material.hpp"
#include "base/render/statebuffer.hpp"
#include "base/sprite/sprite.hpp"
#include "game/cockpit.hpp"
#include "game/main.hpp"
#include "game/main/parts.hpp"
#include "game/physic.hpp"
#include "game/skijumper.hpp"
#include "game/text.hpp"
#include "tests/base/render/render_scene.hpp"
#include "tests/game/menu/menu_gl.hpp"
#include "tests/support/broker_scope.hpp"
#include "tests/support/frame_grab.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/sprite_classes.hpp"

namespace {

constexpr int kW = 800, kH = 600, kStep = 4;

struct Starter {
  const char16_t* first;
  const char16_t* last;
  sU8 nation;
  sF32 points;
};
const Starter kStarters[12] = {
    {u"Tomas", u"Keller", 2, 131.4f},   {u"Aki", u"Rantala", 6, 128.9f},     {u"Jon", u"Brekke", 4, 127.0f},
    {u"Marek", u"Nowicki", 1, 125.5f},  {u"Luka", u"Zupan", 7, 122.8f},      {u"Hiro", u"Tanabe", 8, 121.1f},
    {u"Felix", u"Aigner", 3, 119.6f},   {u"Pavel", u"Dvorak", 5, 117.2f},    {u"Remo", u"Gasser", 9, 115.9f},
    {u"Oskar", u"Lindqvist", 14, 113.0f}, {u"Kaspar", u"Tamm", 15, 110.4f}, {u"Ben", u"Hartley", 17, 108.7f},
};

struct CockpitGl : ::testing::Test {
  lark_test::BrokerScope scope;
  lark_test::RenderScene render;
  sFrameHooks realHooks = sFrameLink;
  sGame game;
  sCompetitionSetup setup;
  sJumper jumpers[12];
  sJumperCareer career;

  void SetUp() override { lark_test::AddSpriteClasses(scope); }
  void TearDown() override {
    game.setup = nullptr;
    game.physic = nullptr;
    sFrameLink = realHooks;
    lark_test::FrameGrab::Reset();
    sClosePakFiles();
  }

  // One frame as the application draws it: the scene's view with the HUD's frame, then the overlay's view.
  void Frame(sCockpit& hud) {
    sViewParams p;
    p.Init();
    p.ClearColor = 0xFF5A7FA8;  // a winter sky
    p.ClearFlags = 3;
    AddView(p, nullptr, nullptr, false);
    sMainBeginFonts();
    hud.OnDraw();
    EndView();
    sViewParams overlay = p;
    overlay.ClearFlags = 2;
    sAddPassView(overlay, nullptr);
    hud.DrawOverlay();
    sMainEndFrameBatches();
    lark_test::FrameGrab::Queue();
    sEndPassView();
    EndFrame();
  }
};

// The mean colour of a screen rectangle of the last grab.
void Mean(int x0, int y0, int x1, int y1, int* r, int* g, int* b) {
  long sr = 0, sg = 0, sb = 0, n = 0;
  for (int y = y0; y < y1; y++)
    for (int x = x0; x < x1; x++) {
      const DWORD p = lark_test::FrameGrab::At(x, y);
      sr += (p >> 16) & 0xFF, sg += (p >> 8) & 0xFF, sb += p & 0xFF, n++;
    }
  *r = int(sr / n), *g = int(sg / n), *b = int(sb / n);
}

TEST_F(CockpitGl, FourStatesOfTheHudAtTwoWidthsMatchTheReferences) {
  if (!render.Open()) GTEST_SKIP() << "no OpenGL 3.3 context";
  sFrameLink = realHooks;
  lark_test::PrepareMenuDevice();
  if (HasFatalFailure()) return;
  sTheMain.LoadFonts();
  sMainLoadTableSprites();
  LoadTexts();
  SetTextLanguage(1);
  sTheMain.ResetInput();
  sTheMain.cursorX = sTheMain.cursorY = -100.0f;

  for (sInt i = 0; i < 12; i++) {
    sJumper& j = jumpers[i];
    j.Clear();
    j.SetDefaults();
    j.SetName(kStarters[i].first, kStarters[i].last);
    j.SetInt(ATTR_NATION, kStarters[i].nation);
    j.Rounds[0].Total = kStarters[i].points;
    game.rankingList[i] = &j;
  }
  // The player's jumper: fourth of the first round, on the bar with start number 27.
  sJumper& me = jumpers[3];
  me.Career = &career;
  me.SetByte(ATTR_CAREER, 1);
  setup.Reset(SETUP_COMPETITION, nullptr);
  setup.hill = 22;
  setup.hillName = "Oberstdorf";  // without the menu's hill table the table heading shows this name
  game.setup = &setup;
  game.currentJumper = &me;
  game.jumpersLeft = 26;
  game.pass = 0;
  sPHYSIC phys(&game, nullptr);
  game.physic = &phys;

  sSetRandomSeed(33);
  sCockpit hud(&game, &phys);
  hud.Init();
  ASSERT_NE(hud.sprites, nullptr);
  hud.readoutFixed = 1;
  hud.logoColour = hud.logoTargetColour = 0x00FFFFFFu;

  struct Shot {
    const char* name;
    sInt state;
    std::function<void()> set;
  };
  const std::vector<Shot> shots = {
      {"bar", STATE_ONBAR,
       [&] {
         game.pass = 0;
         hud.standingsFade = 1.0f;
       }},
      {"flight", STATE_FLIGHT,
       [&] {
         hud.standingsFade = 0.0f;
         hud.hintSwitch = 1;
         hud.slideTimer = 1000;
         hud.panelTimer = 700;
         phys.Speed = 91.4f / 360.0f;
         hud.readout = {};
         sCockpit::Readout& r = hud.readout;
         r.shown = 1;
         r.posture = 0.8f, r.postureTarget = 0.6f, r.flightBalance = 0.12f, r.inrunBalance = 0.3f;
         r.timingStart = 0.62f, r.timingEnd = 0.1f, r.timingRef = 0.5f, r.timingShown = 1;
         r.lowerBar = 0.4f, r.verticalBar = 0.7f, r.verticalGood = 1;
         r.height = 4.0f, r.distance = 60.0f, r.referenceDistance = 120.0f;
       }},
      {"landed", STATE_OUTRUN,
       [&] {
         hud.panelTimer = 3000;
         const sF32 marks[5] = {18.0f, 18.0f, 18.5f, 19.0f, 19.0f};
         for (sInt i = 0; i < 5; i++) phys.Judges[i] = marks[i];
         phys.JumpDistance = 131.5f, phys.DistancePoints = 70.2f, phys.StylePoints = 55.5f;
         phys.TotalPoints = 125.7f;
         hud.readout.shown = 1, hud.readout.landed = 1, hud.readout.telemark = 1, hud.readout.telemarkDone = 1;
       }},
      {"results", STATE_PASSEND, [&] { game.pass = 1; }},
  };
  const struct {
    const char* name;
    sF32 scale, offset;
  } widths[] = {{"800", 1.0f, 0.0f}, {"1066", 0.75f, 100.0f}};

  std::vector<std::pair<std::string, std::vector<DWORD>>> grabs;
  for (const auto& w : widths) {
    for (const Shot& s : shots) {
      hud.SetLayout(w.scale, w.offset);
      game.state = s.state;
      s.set();
      // Sprites queued after the overlay's flush show in the next frame.
      Frame(hud);
      Frame(hud);
      const std::string name = std::string(s.name) + "_" + w.name;
      lark_test::WriteShot("hud_" + name);
      grabs.push_back({name, lark_test::SampledGrab(kStep)});
      int r, g, b;
      const sF32 k = w.scale, o = w.offset;
      if (s.state == STATE_ONBAR || s.state == STATE_OUTRUN) {
        // The jumper bar sits at the left edge whatever the width: its dark-blue plate under the name.
        Mean(int(150 * k), 500, int(450 * k), 504, &r, &g, &b);
        EXPECT_GT(b, r + 20) << name;
      }
      if (s.state == STATE_OUTRUN) {
        // The judges' column at the right edge: the first 18.0 is struck (red), the 18.5 counts (white).
        Mean(int(742 * k + 2 * o), 38, int(768 * k + 2 * o), 50, &r, &g, &b);
        const int struckRed = r - b;
        Mean(int(742 * k + 2 * o), 106, int(768 * k + 2 * o), 118, &r, &g, &b);
        EXPECT_GT(struckRed, r - b + 20) << name;
      }
      if (s.state == STATE_PASSEND) {
        // The table is centred: its background fills the middle and leaves the sky at both sides.
        Mean(int(100 * k + o), 200, int(700 * k + o), 400, &r, &g, &b);
        int sr, sg, sb;
        Mean(0, 200, int(60 * k + o), 400, &sr, &sg, &sb);
        EXPECT_NE(r * 1000 + g, sr * 1000 + sg) << name;
      }
    }
  }

  for (const auto& [name, pixels] : grabs) {
    const std::string path = lark_test::SourceDir() + "/tests/game/cockpit/fixtures/hud_" + name + ".ppm";
    // An unreadable reference counts every pixel off.
    EXPECT_LE(lark_test::OffReference(path, kW / kStep, kH / kStep, pixels, 24), int(pixels.size()) / 200)
        << name << ": pixels off the reference " << path;
  }

  hud.Release();
  game.physic = nullptr;
  sMainReleaseFonts();
  sMainReleaseSprites();
  FreeTexts();
}

}  // namespace
