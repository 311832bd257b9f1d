// The effect manager for a full hill at 800 x 600 on the OpenGL device: 2,000 trees, 5,000 spectators and
// the snow cloud, with the data set's tree meshes, crowd figure and sprite sheets. One iteration is a fixed
// step (wind and effects' Tick), the render-to-texture pass (swayed trees, posed spectators, smaller levels)
// and the billboard drawing of one frame.
#include <benchmark/benchmark.h>

#include "base/_animation.hpp"
#include "base/_bitmap.hpp"
#include "base/_effect.hpp"
#include "base/_util.hpp"
#include "base/render/device.hpp"
#include "base/render/geometry.hpp"
#include "base/render/material.hpp"
#include "base/render/texture.hpp"
#include "base/sprite/sprite.hpp"
#include "tests/base/fx/fx_lights.hpp"
#include "tests/base/render/render_scene.hpp"
#include "tools/gen_fx.hpp"

namespace {

constexpr int kTrees = 2000, kCrowd = 5000;

// The broker must already know the classes in the file. Callers cast the result without a check; a
// null stays null through the cast and is caught later in Hill's constructor.
sObject* LoadBytes(sBroker& broker, const larkdata::Bytes& file) {
  sStream s(static_cast<const void*>(file.data()), sInt(file.size()));
  return broker.Load(s);
}

struct Hill {
  lark_test::RenderScene render;
  sFrameHooks real = sFrameLink;
  sBroker broker;
  sFxMan* fx = nullptr;
  bool ok = false;

  // The order matters: hooks and device settings first, then the broker's classes, the files that
  // need them, the effects, and Init last, once sets, sheets, wind and camera are in place. An
  // early return leaves ok false.
  Hill() {
    if (!render.Open()) return;
    sFrameLink = real;
    sMathInit();
    sDX.TexSupport[sBF_ARGB8888] = true;
    SetMaterialPathMask(sMPM_FIXED | sMPM_STAGES);
    for (sObject* p : std::initializer_list<sObject*>{new sPartTable, new sGeometry, new GSMultiMtrl, new sTexture,
                                                      new sBitmap, new sBonePainter, new sSpriteHandler})
      broker.AddClass(p);
    fx = new sFxMan;
    sFxSet* set = new sFxSet;
    set->ACount = kTrees + kCrowd;
    set->A = new sBillboardVertex[size_t(set->ACount)];
    // A fixed seed plants the same trees on every run, which keeps results comparable.
    sSetRandomSeed(5);
    for (int i = 0; i < kTrees; i++)
      set->A[i].SetCorner(sVec3{sRandomF(800.0f) - 400.0f, 0, sRandomF(800.0f) + 20.0f}, 8.0f, 0xFF305030, 0);
    // A stand of 50 rows with 100 spectators each, every row 0.3 higher and 0.6 further back.
    // Spectator 250 is column 50, row 2, at x = 0, y = 0.6, z = 31.2.
    for (int i = 0; i < kCrowd; i++)
      set->A[kTrees + i].SetCorner(sVec3{sF32(i % 100) * 0.8f - 40.0f, sF32(i / 100) * 0.3f, 30.0f + sF32(i / 100) * 0.6f},
                                   1.0f, 0xFF808080, 0);
    set->AIndexCount = 2;
    set->AIndex = new sFxSetIndex[2];
    // The two entries split the shared array: 2000 trees from 0, then 5000 spectators from 2000.
    // The last number of the second entry must match the crowd effect's spawnId, 0x300, set below.
    set->AIndex[0] = {0, kTrees, 256};
    set->AIndex[1] = {kTrees, kCrowd, 0x300};
    fx->Sets[fx->SetCount++] = set;
    fx->Tables[fx->TableCount++] = static_cast<sPartTable*>(LoadBytes(broker, larkdata::FxStaticTable(false)));
    fx->Painters[fx->PainterCount++] =
        static_cast<sBonePainter*>(LoadBytes(broker, larkdata::BuildFigureFile(larkdata::CrowdFigure(false))));
    fx->Sprites = static_cast<sSpriteHandler*>(LoadBytes(broker, larkdata::FxSpriteSheet(false)));
    fx->Sprites2 = static_cast<sSpriteHandler*>(LoadBytes(broker, larkdata::FxSpriteSheetRTT()));
    if (!fx->Tables[0] || !fx->Painters[0] || !fx->Sprites || !fx->Sprites2) return;
    // With a light set, as the game makes it: the trees sway.
    const sLightSet lights = lark_test::DaylightSet();
    sFxTrees* trees = new sFxTrees(&lights);
    fx->AddEffectAll(trees);
    sFxAudience* crowd = new sFxAudience("");
    crowd->spawnId = 0x300;
    fx->AddEffectAll(crowd);
    // Takes the tree effect as an argument, so the trees have to be created first.
    fx->AddEffectAll(new sFxSnowCloud(500, trees));
    fx->SetWind(0.3f, 2.0f, 1.0f, 0);
    sViewParams cam;
    cam.Init();
    cam.Rot.Identity();
    cam.Pos = sVec3{0, 6, 0};
    cam.Far = 4000.0f;
    fx->SetCamera(cam);
    fx->Init();
    ok = true;
  }
  // fx is deleted in the body, while render still exists; it is null when Open() failed, which
  // delete accepts.
  ~Hill() {
    delete fx;
    sFrameLink = real;
  }

  // Tick and UpdateSpriteIndex come before any drawing. Draw(0) runs ahead of AddView because it
  // renders into textures, which the billboards queued by Draw2 and Draw3 inside the main view
  // then show.
  void Frame() {
    fx->Tick(1);
    fx->UpdateSpriteIndex();
    fx->Draw(0);
    AddView(*fx->CameraRecord(), nullptr, nullptr, false);
    fx->Draw2(0);
    fx->Draw3();
    EndView();
    EndFrame();
  }
};

void BM_FxManHill(benchmark::State& state) {
  Hill hill;
  if (!hill.ok) {
    state.SkipWithError("no OpenGL 3.3 context or no effect files");
    return;
  }
  // The hill is built once and each iteration moves it on by one tick, so successive frames differ
  // in sway and poses.
  for (auto _ : state) hill.Frame();
  state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["trees"] = kTrees;
  state.counters["spectators"] = kCrowd;
}
BENCHMARK(BM_FxManHill)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
