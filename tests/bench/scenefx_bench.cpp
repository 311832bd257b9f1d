// Every scene effect of the effect object at its most at 800 x 600 on the OpenGL device: four rockets'
// trails and a full particle ring, 3072 flakes and a far field of 6143 points, the puff ring with spray,
// smoke from six sources and flashes, the distance line, the sun flare, eight banners, sixteen waving flags
// and the windsock. One iteration is a fixed step of the effects and the drawing of one frame.
#include <benchmark/benchmark.h>

#include "base/_bitmap.hpp"
#include "base/_effect.hpp"
#include "base/_util.hpp"
#include "base/render/device.hpp"
#include "base/render/geometry.hpp"
#include "base/render/material.hpp"
#include "base/render/texture.hpp"
#include "base/sprite/sprite.hpp"
#include "game/effect.hpp"
#include "game/effect/scenefx.hpp"
#include "game/game.hpp"
#include "game/loadsave.hpp"
#include "game/main.hpp"
#include "game/physic.hpp"
#include "tests/base/render/render_scene.hpp"
#include "tools/gen_effectsprites.hpp"

namespace {

struct Scene {
  lark_test::RenderScene render;
  sFrameHooks real = sFrameLink;
  sBroker broker;
  sLevelData* level = new sLevelData;
  sCompetitionSetup setup;
  sOptions options;
  sGame game;
  sJumper jumper;
  sPHYSIC phys{&game, nullptr};
  sEffect* effect = nullptr;
  bool ok = false;

  Scene() {
    if (!render.Open()) return;
    sFrameLink = real;
    sMathInit();
    sDX.TexSupport[sBF_ARGB8888] = true;
    SetMaterialPathMask(sMPM_FIXED | sMPM_STAGES);
    for (sObject* p : std::initializer_list<sObject*>{new sGeometry, new GSMultiMtrl, new sTexture, new sBitmap,
                                                      new sSpriteHandler})
      broker.AddClass(p);
    const larkdata::Bytes sheetFile = larkdata::MakeEffectSprites(false);
    sStream s(static_cast<const void*>(sheetFile.data()), sInt(sheetFile.size()));
    sSpriteHandler* sheet = static_cast<sSpriteHandler*>(broker.Load(s));
    if (!sheet) return;
    sEffect::SetupEffectMaterials(sheet);
    sSetRandomSeed(35);
    MakeHill();
    setup.conditions[3] = 0.2f;
    setup.options = &options;
    options.pairs[3].value = 1.0f;
    game.setup = &setup;
    game.level = level;
    game.night = game.fireworks = game.audience = 1;
    game.effectColour = 0xFFC0C0C0;
    game.bestDistance = 120.0f;
    game.state = STATE_LANDING;
    jumper.Clear();
    game.currentJumper = &jumper;
    phys.Level = level;
    phys.Init();
    effect = new sEffect(&phys, &game, nullptr);
    effect->effectSheet = sheet;
    effect->InitScene();
    sEffectScene& fx = *effect->scene;
    // The far field at its largest beside the flakes, the sun in sight though the hill is lit at night.
    fx.weatherField.Init(6143, 0);
    fx.weatherCount = 6143;
    fx.sun = {-400, 500, 700};
    fx.sunEnabled = 1;
    for (sInt i = 0; i < sFX_BANNERS; i++) {
      const sF32 x = 150.0f + 18.0f * sF32(i);
      fx.banners[i].Init({x, -60, -30}, {x + 3.875f, -60, -30}, {0, -0.3f, 0}, {0, -0.3f, 0});
      fx.banners[i].material = sheet->Mat[10];
    }
    fx.bannerCount = sFX_BANNERS;
    effect->PlaceStartArea(1, {-80, 40, 0});
    sViewParams& vp = sTheMain.view;
    vp.Init();
    vp.Far = 4000;
    vp.Pos = {60, 10, -160};
    sVec3 d = {60, 20, 160};
    d.Normalize();
    vp.Rot.LookDir(d);
    // A burst in progress, spray and smoke under way.
    fx.fireworksTimer = 6001.0f;
    phys.Pos = {120, -58, 0};
    phys.Velocity = {0.25f, -0.1f, 0};
    phys.Speed = 90.0f / 360.0f;
    for (sInt i = 0; i < 150; i++) effect->OnTick(i * 10, 10);
    ok = true;
  }

  void MakeHill() {
    level->MarkCount = level->ProfileCount = 300;
    for (sInt i = 0; i < 300; i++) {
      const sF32 x = sF32(i), y = i < 200 ? -0.5f * x : -100.0f;
      level->Marks[i] = {x + 0.5f, y, 0};
      level->Profile[i] = {x, y, 25};
    }
    level->LightDir = {0.25f, -0.55f, 0.8f};
    level->LightDir.Normalize();
    level->LightColor1 = {1, 0.97f, 0.9f, 1};
    level->LightColor2 = {0.45f, 0.5f, 0.62f, 1};
    level->ScenePoint = {120, -60, 0};
    level->Set1Count = 200;
    level->Set1Pos = new sVec3[200];
    for (sInt i = 0; i < 200; i++) level->Set1Pos[i] = {100.0f + sF32(i % 50), -60, (i < 100 ? -1.0f : 1.0f) * 30};
    level->Set6.Count = 6;
    level->Set6.Pos = new sVec3[6];
    for (sInt i = 0; i < 6; i++) level->Set6.Pos[i] = {80.0f + 20.0f * sF32(i), -60, 40};
  }

  ~Scene() {
    delete effect;
    game.level = nullptr;
    level->Release();
    sFrameLink = real;
  }

  void Frame() {
    effect->OnTick(0, 10);
    AddView(sTheMain.view, nullptr, nullptr, false);
    effect->OnDraw();
    EndView();
    EndFrame();
  }
};

void BM_SceneEffectsMax(benchmark::State& state) {
  Scene scene;
  if (!scene.ok) {
    state.SkipWithError("no OpenGL 3.3 context");
    return;
  }
  for (auto _ : state) scene.Frame();
  state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SceneEffectsMax)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
