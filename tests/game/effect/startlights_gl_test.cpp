// The start gate's lights and the banners' texts on the OpenGL device (llvmpipe when headless), drawn by the
// effect object on oberstdorf_t_137 of the data set: the lit lamp follows the start state (red while the
// next jumper comes, yellow on the ready phase's first five seconds, green after them), and the banner
// cloth carries its rows (white plate, red name, black second line) once the inserts were rendered before the scene.
// LARK_SHOTS=DIR writes the frames there as PPM.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "base/_effect.hpp"
#include "base/_file.hpp"
#include "base/_start.hpp"
#include "base/_util.hpp"
#include "base/render/material.hpp"
#include "base/sprite/sprite.hpp"
#include "game/effect.hpp"
#include "game/effect/scenefx.hpp"
#include "game/game.hpp"
#include "game/loadsave.hpp"
#include "game/main.hpp"
#include "game/main/parts.hpp"
#include "game/physic.hpp"
#include "game/skijumper.hpp"
#include "game/text.hpp"
#include "tests/base/render/render_scene.hpp"
#include "tests/game/effect/aim.hpp"
#include "tests/support/broker_scope.hpp"
#include "tests/support/frame_grab.hpp"
#include "tests/support/log_capture.hpp"

namespace {

using lark_test::FrameGrab;

using lark_test::Aim;

struct Counts {
  int red = 0, yellow = 0, green = 0, white = 0, dark = 0;
};

// Pixels of the grabbed frame by hue: bright lamp colours, the banners' white plate and dark rim or text.
Counts Count() {
  Counts c;
  for (DWORD p : FrameGrab::pixels) {
    const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    c.red += r > 200 && g < 90 && b < 90;
    c.yellow += r > 200 && g > 150 && b < 90;
    c.green += g > 200 && r < 110 && b < 140;
    c.white += r > 215 && g > 215 && b > 215;
    c.dark += r < 40 && g < 40 && b < 40;
  }
  return c;
}

void Keep(const char* name) {
  const char* dir = std::getenv("LARK_SHOTS");
  if (!dir) return;
  const std::string path = std::string(dir) + "/" + name + ".ppm";
  std::string out = "P6\n" + std::to_string(FrameGrab::width) + " " + std::to_string(FrameGrab::height) + "\n255\n";
  for (DWORD p : FrameGrab::pixels) out += {char((p >> 16) & 0xFF), char((p >> 8) & 0xFF), char(p & 0xFF)};
  sSaveFile(path.c_str(), out.data(), sInt(out.size()));
}

class GateShots : public testing::Test {
 protected:
  void SetUp() override {
    for (sInt i = 0; i < sBASECLASS_COUNT; i++)
      if (sObject* o = sNewBaseClass(i)) broker.AddClass(o);
    ASSERT_TRUE(sOpenPakFile((lark_test::DataSetDir() + "/levels.pak").c_str()));
    ASSERT_TRUE(sOpenPakFile((lark_test::DataSetDir() + "/packfile.pak").c_str()));
    FrameGrab::Configure(2, 0, 600);
  }
  void TearDown() override {
    FrameGrab::Reset();
    sClosePakFiles();
  }

  // A session on the hill with the game objects' gate selections and the effect object; each frame runs
  // frame(game, effect, physics, view) with the scene's view open and the grab queued after it.
  void Run(const std::function<void(sGame&, sEffect&, sPHYSIC&, sViewParams&, const std::function<void()>&)>& body) {
    sLevelData* level = new sLevelData;
    ASSERT_TRUE(level->Load("oberstdorf_t_137", 1, false));
    {
      const sFrameHooks real = sFrameLink;
      lark_test::RenderScene scene;
      if (!scene.Open()) {
        level->Release();
        skipped = true;
        return;
      }
      sFrameLink = real;
      sDX.MaterialPathMask = sMPM_FIXED;
      sTheMain.LoadFonts();
      LoadTexts();
      SetTextLanguage(1);
      sSetRandomSeed(7);
      sGame game;
      sCompetitionSetup setup;
      setup.hill = 22;
      game.setup = &setup;
      game.level = level;
      game.gameModels = static_cast<sPartTable*>(sTheBroker->LoadFile("gfx/game/gameobjects_pch.fin"));
      ASSERT_NE(game.gameModels, nullptr);
      for (sU32 k = 0; k < sSTART_LIGHT_SLOTS; k++) {
        sPart* chain = game.gameModels->Select(0x10a0 + k, 0xFFFFFFFF);
        ASSERT_NE(chain, nullptr) << k;
        game.selections[game.selectionCount++] = {0x10a0 + k, chain};
      }
      sJumper jumper;
      jumper.Clear();
      jumper.SetName(u"Tomas", u"Keller");
      game.currentJumper = &jumper;
      sPHYSIC phys(&game, nullptr);
      phys.Level = level;
      phys.Init();
      sViewParams& vp = sTheMain.view;
      vp.Init();
      vp.Far = 3000;
      vp.ClearColor = 0xFF8098B8;
      {
        sEffect effect(&phys, &game, nullptr);
        effect.Init();
        effect.PlaceStartArea(1, sHillStartPoint(*level));
        const std::function<void()> frame = [&] {
          effect.DrawInserts();
          AddView(vp, nullptr, nullptr, false);
          effect.OnDraw();
          FrameGrab::Queue();
          EndView();
          EndFrame();
        };
        body(game, effect, phys, vp, frame);
        game.level = nullptr;
      }
      game.gameModels->Release();
      game.gameModels = nullptr;
      game.selectionCount = 0;
      sMainReleaseFonts();
    }
    level->Release();
  }

  lark_test::BrokerScope broker;
  lark_test::LogCapture log;
  bool skipped = false;
};

TEST_F(GateShots, TheLitLampFollowsTheStartState) {
  Run([](sGame& game, sEffect& fx, sPHYSIC& phys, sViewParams& vp, const std::function<void()>& frame) {
    // Close by the lamps at the gate beside the track, the windsock (on the other side) behind the camera;
    // no crew in the picture.
    fx.crew.memberCount = 0;
    const sVec3 gate = fx.scene->start.gate;
    Aim(vp, {gate.x - 1.0f, gate.y + 1.5f, gate.z - 0.7f}, {gate.x, gate.y + 1.36f, gate.z});
    struct Step {
      const char* name;
      sInt state, timer, mode;
      int Counts::*lit;
    };
    const Step steps[] = {{"next", STATE_NEXTJUMPER, 0, 0, &Counts::red},
                          {"ready", STATE_READY, 3000, 1, &Counts::yellow},
                          {"go", STATE_READY, 5001, 2, &Counts::green},
                          {"flight", STATE_FLIGHT, 0, 2, nullptr}};
    int Counts::*hues[3] = {&Counts::red, &Counts::yellow, &Counts::green};
    for (const Step& s : steps) {
      SCOPED_TRACE(s.name);
      if (s.state == STATE_NEXTJUMPER) fx.ChangeState(STATE_NEXTJUMPER);
      game.state = s.state;
      phys.StateTimer = s.timer;
      frame();
      Keep((std::string("startlights_") + s.name).c_str());
      EXPECT_EQ(fx.startLightMode, s.mode);
      const Counts c = Count();
      for (int Counts::*h : hues) {
        if (h == s.lit) {
          EXPECT_GT(c.*h, 40) << "the lamp lit";
        } else {
          EXPECT_LT(c.*h, 5) << "a lamp dark";
        }
      }
      if (s.lit) {
        EXPECT_GT(c.dark, 100) << "the post and the board";
      } else {
        EXPECT_LT(c.dark, 20) << "no gate drawn in flight";
      }
    }
  });
  if (skipped) GTEST_SKIP() << "no OpenGL 3.3 context";
}

TEST_F(GateShots, TheBannersShowTheirRowsOnTheCloth) {
  Run([](sGame&, sEffect& fx, sPHYSIC&, sViewParams& vp, const std::function<void()>& frame) {
    ASSERT_GT(fx.scene->bannerCount, 1);
    ASSERT_NE(fx.bannerTarget, nullptr);
    // From the hill's side, a few metres in front of the second banner (on the +z side).
    const Banner& b = fx.scene->banners[1];
    const sVec3 mid = sfx::Mul(sfx::Add(b.base[0], b.base[1]), 0.5f);
    Aim(vp, {mid.x, mid.y + 3.6f, mid.z - 4.5f}, {mid.x, mid.y + 3.5f, mid.z});
    for (sInt k = 0; k < 4; k++) fx.bannerKinds[k] = 4;  // the jumper's full name on every row
    fx.bannerReshuffle = 0;
    frame();
    Keep("banner");
    const Counts c = Count();
    EXPECT_GT(c.white, 3000) << "the white plate fills much of the view";
    EXPECT_GT(c.red, 150) << "the name in red";
    EXPECT_GT(c.dark, 60) << "the second line in black";
    // A reshuffle draws new kinds for the next frame's texts.
    fx.bannerReshuffle = 1;
    frame();
    EXPECT_EQ(fx.bannerReshuffle, 0);
    for (sInt k : fx.bannerKinds) EXPECT_TRUE(k >= 0 && k < 6) << k;
  });
  if (skipped) GTEST_SKIP() << "no OpenGL 3.3 context";
}

}  // namespace
