// Text and sprites at 800 x 600 on the OpenGL device: 10,000 glyphs (two fonts of the data set's kind,
// 100 texts of 100 characters) and 2,000 sprites a frame through the text batch and the sprite batcher.
// Reports frames per second and the time the game's side takes to record them (drawing calls and flushes).
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "base/_bitmap.hpp"
#include "base/_unifont.hpp"
#include "base/render/material.hpp"
#include "base/render/texture.hpp"
#include "tests/base/render/render_scene.hpp"
#include "tools/gen_fonts.hpp"
#include "tools/objfile.hpp"

namespace {

// Measures how long the game's side takes to record a full frame of text and sprites, and how many
// such frames run per second. Scene opens the device once, builds two fonts, two sprite materials
// and one line of text, and sets ok only when it gets through all of that. The benchmark then
// times Record alone and calls EndFrame outside that timer, so EndFrame counts towards fps but not
// towards record_us. Each text is drawn in both fonts, which makes 2 x 50 x 100 = 10,000 glyphs.
constexpr int kTexts = 50, kLength = 100, kSprites = 2000;

struct Scene {
  lark_test::RenderScene render;
  // Read before the constructor body calls Open, so it holds the hooks in place until then; the
  // constructor and the destructor both put them back.
  sFrameHooks real = sFrameLink;
  sBroker broker;
  sTextBatch batch;
  mFontHandler* handler = new mFontHandler;
  sBitmapFont* fonts[2] = {};
  mFont* wrapped[2] = {};
  sSpriteHandler* sprites = nullptr;
  std::u16string line;
  bool ok = false;

  Scene() {
    if (!render.Open()) return;
    sFrameLink = real;
    sDX.TexSupport[sBF_ARGB8888] = true;
    SetMaterialPathMask(sMPM_FIXED | sMPM_STAGES);
    for (sObject* p : {static_cast<sObject*>(new sBitmapFont), static_cast<sObject*>(new GSMultiMtrl),
                       static_cast<sObject*>(new sTexture), static_cast<sObject*>(new sBitmap)})
      broker.AddClass(p);
    // Sized from the constants that drive the loops in Record: 10,000 + 16 and 100 + 16.
    batch.Alloc(2 * kTexts * kLength + 16, 2 * kTexts + 16);
    const char* styles[2] = {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf"};
    for (int k = 0; k < 2; k++) {
      larkdata::Bytes file = larkdata::MakeBitmapFont({styles[k], 16 + 6 * k});
      sStream s(static_cast<const void*>(file.data()), sInt(file.size()));
      fonts[k] = static_cast<sBitmapFont*>(broker.Load(s));
      if (!fonts[k]) return;
      // Through mFont as the game does; the handler flushes both.
      wrapped[k] = new mFont(handler);
      wrapped[k]->Kind = mFONT_BITMAP;
      wrapped[k]->Bitmap = fonts[k];
      wrapped[k]->HandlerSlot = handler->AddFont(wrapped[k]);
      wrapped[k]->SetBlend(3, 0x31 + 3 * k);
    }
    sprites = new sSpriteHandler;
    sprites->Init(2, kSprites);
    for (int m = 0; m < 2; m++) {
      sBitmap* b = new sBitmap;
      b->Create(sBF_ARGB8888, 32, 32, 1);
      b->Clear(m ? 0xC0FF8040 : 0xFF4080FF);
      GSMultiMtrl* mat = larkdata::MakeTexturedMaterial(b);
      mat->Flags = 0x39;
      sprites->SetMaterial(m, mat);
      mat->Release();
      b->Release();
    }
    // Every third letter is lower case, so the line starts aBCdEF.
    for (int i = 0; i < kLength; i++) line += char16_t('A' + i % 26 + (i % 3 == 0 ? 32 : 0));
    ok = true;
  }
  ~Scene() {
    if (sprites) sprites->Release();
    // A constructor that returned early leaves null entries here, and sprites stays null too.
    for (mFont* f : wrapped)
      if (f) f->Release();
    handler->Release();
    sFrameLink = real;
  }

  void Record() {
    sViewParams p;
    p.Init();
    AddView(p, nullptr, nullptr, false);
    for (int i = 0; i < kSprites; i++) {
      // 50 columns by 40 rows: the last sprite ends at x 798 and y 598, just inside 800 x 600. The
      // i & 1 below switches material from one sprite to the next.
      sF32 x = sF32(i % 50) * 16.0f, y = sF32(i / 50) * 15.0f;
      sprites->AddSprite(i & 1, x, y, x + 14.0f, y + 13.0f, 0xFFFFFFFF, 0, 0, 0, 1, 1, 0, 0, 1, 1);
    }
    handler->Begin();
    for (int i = 0; i < kTexts; i++)
      for (int k = 0; k < 2; k++) wrapped[k]->DrawText(4.0f, sF32(i) * 12.0f, line.c_str(), 0xFFFFFFFF);
    handler->End();
    batch.Swap();
    sprites->Flush(true);
    EndView();
  }
};

void BM_TextAndSprites(benchmark::State& state) {
  Scene scene;
  if (!scene.ok) {
    state.SkipWithError("no OpenGL 3.3 context or no font");
    return;
  }
  using Clock = std::chrono::steady_clock;
  double recordSeconds = 0.0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    scene.Record();
    recordSeconds += std::chrono::duration<double>(Clock::now() - t0).count();
    EndFrame();
  }
  double n = double(state.iterations());
  state.counters["fps"] = benchmark::Counter(n, benchmark::Counter::kIsRate);
  state.counters["record_us"] = recordSeconds / n * 1e6;
  state.counters["glyphs"] = 2 * kTexts * kLength;
  state.counters["sprites"] = kSprites;
}
BENCHMARK(BM_TextAndSprites)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
