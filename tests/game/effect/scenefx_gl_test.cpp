// The scene effects drawn over data-set hills on the OpenGL device (llvmpipe when headless): fireworks over a
// night hill, snow falling and the skis' spray at a landing on a winter day, and the sun's flare on a summer
// day; each frame is compared with its reference in fixtures/ (200 x 150 point samples, binary PPM;
// LARK_UPDATE_FIXTURES=1 writes them).
#include <gtest/gtest.h>

#include <functional>

#include "base/_bitmap.hpp"
#include "base/_effect.hpp"
#include "base/_file.hpp"
#include "base/_start.hpp"
#include "base/_util.hpp"
#include "compat/win32/clock.hpp"
#include "base/render/geometry.hpp"
#include "base/render/material.hpp"
#include "base/render/texture.hpp"
#include "base/sprite/sprite.hpp"
#include "game/effect.hpp"
#include "game/effect/scenefx.hpp"
#include "game/loadsave.hpp"
#include "game/main.hpp"
#include "game/main/parts.hpp"
#include "game/physic.hpp"
#include "tests/base/render/render_scene.hpp"
#include "tests/game/effect/aim.hpp"
#include "tests/support/broker_scope.hpp"
#include "tests/support/frame_grab.hpp"
#include "tests/support/log_capture.hpp"

namespace {

using lark_test::FrameGrab;

struct Shot {
  const char* name;
  const char* hill;
  sU8 night, summer;
  sF32 weather, temperature;
  sU8 audience = 0;
  sU8 gameObjects = 0;  // the session's game objects loaded and selected (the display and pole models)
};

using lark_test::Aim;

class SceneShots : public testing::Test {
 protected:
  void SetUp() override {
    for (sInt i = 0; i < sBASECLASS_COUNT; i++)
      if (sObject* o = sNewBaseClass(i)) broker.AddClass(o);
    ASSERT_TRUE(sOpenPakFile((lark_test::DataSetDir() + "/levels.pak").c_str()));
    ASSERT_TRUE(sOpenPakFile((lark_test::DataSetDir() + "/packfile.pak").c_str()));
  }
  void TearDown() override { sClosePakFiles(); }

  // Renders one shot; set drives the effect object before the frame (camera, steps).
  std::vector<DWORD> Render(const Shot& shot, const std::function<void(sGame&, sEffect&, sPHYSIC&, sViewParams&)>& set) {
    std::vector<DWORD> frame;
    sLevelData* level = new sLevelData;
    EXPECT_TRUE(level->Load(shot.hill, 1, false)) << shot.hill;
    {
      const sFrameHooks real = sFrameLink;
      lark_test::RenderScene scene;
      if (!scene.Open()) {
        level->Release();
        skipped = true;
        return frame;
      }
      sFrameLink = real;
      sDX.MaterialPathMask = sMPM_FIXED;
      sLightSet lights;
      lights.Init();
      lights.Ambient = shot.night ? 0xFF303848 : 0xFF606870;
      lights.LightColor[0] = 0xFFFFF4E0;
      lights.LightDir[0] = level->LightDir;
      lights.Prepare();
      StorePreset(1, lights);
      StorePreset(4, lights);  // the game objects' light

      sSetRandomSeed(20261219);
      sGame game;
      sCompetitionSetup setup;
      setup.conditions[3] = shot.weather;
      setup.conditions[5] = shot.temperature;
      game.setup = &setup;
      game.level = level;
      game.night = shot.night;
      game.summer = shot.summer;
      game.fireworks = shot.night && shot.weather < 0.5f;
      game.audience = shot.audience;
      game.effectColour = 0xFFE0E0E0;
      game.banners = 0;  // their texts are rendered by the inserts, which these shots leave out
      sJumper jumper;
      jumper.Clear();
      game.currentJumper = &jumper;
      sPHYSIC phys(&game, nullptr);
      phys.Level = level;
      phys.Init();
      sViewParams& vp = sTheMain.view;
      vp.Init();
      vp.Far = 3000;
      vp.ClearColor = shot.night ? 0xFF101828 : 0xFF8098B8;
      if (shot.gameObjects) {
        sObject* models = sTheBroker->LoadFile("gfx/game/gameobjects_pch.fin");
        EXPECT_TRUE(models && models->GetClassId() == sCID_USTP);
        game.gameModels = static_cast<sPartTable*>(models);
        game.SelectGameObjects();
      }
      {
        sEffect effect(&phys, &game, nullptr);
        effect.Init();
        set(game, effect, phys, vp);
        AddView(vp, nullptr, nullptr, false);
        level->DrawObjects(vp, 0);
        effect.OnDraw();
        // The session draws the sky the effect object took out of the hill's drawing.
        if (game.skyParts) {
          sView v;
          v.Init();
          v.SetCameraRecord(vp, nullptr);
          v.UpdateMatrices();
          static_cast<sPartTable*>(level->SceneModel)->DrawChain(&v, game.skyParts, 0);
        }
        FrameGrab::Queue();
        EndView();
        EndFrame();
        frame = FrameGrab::pixels;
        game.level = nullptr;
        game.skyParts = nullptr;
      }
      if (game.gameModels) game.gameModels->Release();
      game.gameModels = nullptr;
    }
    level->Release();
    return frame;
  }

  void Compare(const char* name, const std::vector<DWORD>& frame) {
    const int kW = FrameGrab::kW, kH = FrameGrab::kH;
    ASSERT_EQ(frame.size(), size_t(kW) * kH);
    const std::string path = lark_test::SourceDir() + "/tests/game/fixtures/scenefx_" + name + ".ppm";
    EXPECT_LE(lark_test::OffReference(path, kW, kH, frame, 8), kW * kH / 200) << "pixels off " << path;
  }

  // Pixels brighter than a level in the frame.
  static int Bright(const std::vector<DWORD>& f, int level) {
    int n = 0;
    for (DWORD p : f) n += int((p >> 16) & 0xFF) + int((p >> 8) & 0xFF) + int(p & 0xFF) > 3 * level;
    return n;
  }

  lark_test::BrokerScope broker;
  lark_test::LogCapture log;
  bool skipped = false;
};

TEST_F(SceneShots, FireworksBurstOverANightHill) {
  const Shot shot{"night_fireworks", "oberstdorf_n_137", 1, 0, 0.2f, 0.3f};
  const std::vector<DWORD> frame = Render(shot, [](sGame& game, sEffect& fx, sPHYSIC&, sViewParams& vp) {
    const sVec3 ref = game.level->ScenePoint;
    Aim(vp, {ref.x + 40, ref.y + 30, -150}, {ref.x, ref.y + 55, 0});
    game.state = STATE_FLIGHT;
    fx.scene->fireworksTimer = 6001.0f;
    for (sInt i = 0; i < 220; i++) fx.OnTick(i * 10, 10);
  });
  if (skipped) GTEST_SKIP() << "no OpenGL 3.3 context";
  EXPECT_GT(Bright(frame, 120), 60) << "bursts light the night sky";
  Compare(shot.name, frame);
}

TEST_F(SceneShots, SnowFallsAndTheSkisSprayAtTheLanding) {
  const Shot shot{"snow_spray", "oberstdorf_t_137", 0, 0, 0.8f, 0.3f};
  const std::vector<DWORD> frame = Render(shot, [](sGame& game, sEffect& fx, sPHYSIC& phys, sViewParams& vp) {
    const sF32 k = game.level->KPoint();
    sInt i = 0;
    while (i + 1 < game.level->MarkCount && sF32(i) < k) i++;
    sVec3 at = game.level->Marks[i];
    at.z = 0.0f;
    at.y = phys.GroundHeight(at, 0);
    phys.Pos = at;
    phys.Velocity = {0.25f, -0.1f, 0};
    phys.Speed = 90.0f / 360.0f;
    sVec3 eye = {at.x + 3, 0, -3};
    eye.y = phys.GroundHeight(eye, 0) + 1.2f;
    Aim(vp, eye, {at.x, at.y + 0.2f, 0});
    game.state = STATE_LANDING;
    // The skis held at the landing point while the spray builds up.
    for (sInt s = 0; s < 60; s++) fx.OnTick(s * 10, 10);
    sInt spray = 0;
    for (sInt p = 0; p < fx.scene->puffs.count; p++) spray += fx.scene->puffs.puffs[p].kind == PUFF_POWDER ||
                                                               fx.scene->puffs.puffs[p].kind == PUFF_CLOD;
    EXPECT_GT(spray, 100) << "both skis spray at 90 km/h";
  });
  if (skipped) GTEST_SKIP() << "no OpenGL 3.3 context";
  Compare(shot.name, frame);
}

TEST_F(SceneShots, TheSunFlaresOnASummerDay) {
  const Shot shot{"summer_flare", "hinterzarten_s_108", 0, 1, 0.1f, 0.8f};
  const std::vector<DWORD> frame = Render(shot, [](sGame& game, sEffect& fx, sPHYSIC&, sViewParams& vp) {
    const sVec3 start = game.level->Profile[0];
    const sVec3 pos = {start.x + 30, start.y + 5, -20};
    sVec3 sun = sfx::Add(pos, fx.scene->sun);
    // The sun a little off the view's centre, so the flares line up across it.
    sun.y -= 200.0f;
    sun.x += 250.0f;
    Aim(vp, pos, sun);
    game.state = STATE_INRUN;
  });
  if (skipped) GTEST_SKIP() << "no OpenGL 3.3 context";
  EXPECT_GT(Bright(frame, 200), 200) << "the glow around the sun";
  Compare(shot.name, frame);
}

// A night hill dressed: flags waving over the crowd on the stand, the crowd's cameras flashing as the jumper
// comes down, smoke rising from the roofs and the fire baskets.
TEST_F(SceneShots, FlagsWaveSmokeRisesAndCamerasFlashOverTheStands) {
  Shot shot{"night_dressing", "oberstdorf_n_137", 1, 0, 0.2f, 0.3f};
  shot.audience = 1;
  // The flags wave by the frame's clock.
  const lark_win32::ClockFn previous = lark_win32::SetClock([]() -> DWORD { return 123456; });
  const std::vector<DWORD> frame = Render(shot, [](sGame& game, sEffect& fx, sPHYSIC& phys, sViewParams& vp) {
    const sLevelData& l = *game.level;
    sVec3 stand = {0, 0, 0};
    sInt n = 0;
    for (sInt i = 0; i < l.Set1Count; i++)
      if (l.Set1Pos[i].z < 0) stand = sfx::Add(stand, l.Set1Pos[i]), n++;
    ASSERT_GT(n, 0);
    stand = sfx::Mul(stand, 1.0f / sF32(n));
    Aim(vp, {stand.x - 12, stand.y + 4, stand.z + 34}, {stand.x + 8, stand.y + 6, stand.z - 20});
    EXPECT_EQ(fx.scene->flagCount, sFX_FLAGS);
    EXPECT_EQ(fx.scene->smokeCount, sFX_SMOKESOURCES);
    // The jumper far down the landing slope: the flashes come often.
    phys.Pos = {l.Marks[l.MarkCount - 2].x, l.Marks[l.MarkCount - 2].y, 0};
    game.state = STATE_LANDING;
    sInt flashes = 0;
    for (sInt i = 0; i < 400; i++) {
      fx.OnTick(i * 10, 10);
      for (sInt p = 0; p < fx.scene->puffs.count; p++)
        flashes += fx.scene->puffs.puffs[p].kind == PUFF_FLASH && fx.scene->puffs.puffs[p].life == 10.0f - 1.0f;
    }
    EXPECT_GT(flashes, 5);
    sInt smoke = 0;
    for (sInt p = 0; p < fx.scene->puffs.count; p++) smoke += fx.scene->puffs.puffs[p].kind == PUFF_SMOKE;
    EXPECT_GT(smoke, 100);
  });
  lark_win32::SetClock(previous);
  if (skipped) GTEST_SKIP() << "no OpenGL 3.3 context";
  Compare(shot.name, frame);
}

// The scoreboard stands at the hill's first key-1 record and shows the effect object's board texture with the
// current jumper's data; the start clock carries its own texture; the flag poles' parts swing at the masts'
// tops in front of the stand across the outrun's end.
TEST_F(SceneShots, TheScoreboardShowsItsTextureAndTheFlagPolesStandInARow) {
  Shot shot{"scoreboard", "oberstdorf_t_137", 0, 0, 0.2f, 0.3f};
  shot.gameObjects = 1;
  sTheMain.LoadFonts();
  const std::vector<DWORD> frame = Render(shot, [](sGame& game, sEffect& fx, sPHYSIC&, sViewParams& vp) {
    ASSERT_NE(game.scoreboardModel, nullptr);
    ASSERT_NE(game.startClockModel, nullptr);
    ASSERT_NE(fx.scoreboardTarget, nullptr);
    EXPECT_EQ(game.scoreboardModel->Material->Tex[0], fx.scoreboardTarget);
    EXPECT_EQ(game.startClockModel->Material->Tex[0], fx.clockTarget);
    EXPECT_EQ(fx.scene->poleCount, 8);
    // The board's face looks along its pose's -x.
    const sVec3 board = sfx::Add(fx.scene->boardPos, {0, 5, 0});
    const sVec3 front = sfx::Mul(fx.scene->boardRot.GetRow(0), -1.0f);
    Aim(vp, sfx::Add(board, sfx::Add(sfx::Mul(front, 16.0f), {0, -1.5f, 0})), board);
    fx.tickerFlag = 0;
    fx.insert.startNumber = 7;
    fx.insert.names[0] = u"Anna";
    fx.insert.names[1] = u"Berg";
    fx.insert.speed = 91.2f;
    fx.insert.distance = 131.5f;
    for (sF32& m : fx.insert.marks) m = 18.5f;
    sMainBeginFonts();
    fx.DrawInserts();
  });
  sMainReleaseFonts();
  if (skipped) GTEST_SKIP() << "no OpenGL 3.3 context";
  Compare(shot.name, frame);
}

}  // namespace
