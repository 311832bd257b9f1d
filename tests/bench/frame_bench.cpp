// A representative frame on the OpenGL device at 800 x 600: one 3D view, 320 draw records of small static
// meshes over 8 textures, 6000 billboards in two dynamic geometries. Reports frames per second and the time
// spent sorting the draw list and executing it (execution includes present).
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "tests/base/render/render_scene.hpp"

namespace {

// kBillboards is per geometry; the two geometries make 6000.
constexpr int kMeshes = 320, kTextures = 8, kBillboards = 3000;

struct Scene {
  lark_test::RenderScene render;
  std::vector<sGeometry*> meshes;
  // Plain sObjects that reach DrawGeometry through a reinterpret_cast, so the frame hooks in use
  // may treat them only as sObject pointers and must not read material members.
  std::vector<sObject*> materials;
  std::vector<sMatrix> worlds;
  sGeometry billboards[2];
  std::vector<sBillboardVertex> items[2];
  bool ok = false;

  Scene() {
    if (!render.Open()) return;
    for (int t = 0; t < kTextures; t++) materials.push_back(new sObject);
    for (int i = 0; i < kMeshes; i++) {
      sGeometry* g = new sGeometry;
      // A 9 x 9 grid patch of 128 triangles.
      g->LockStat(81, 384, 0x1000104);
      float* v = static_cast<float*>(g->Verts);
      // Six 4-byte slots per vertex: position, colour, texture coordinates. The colour goes in by
      // memcpy because assigning it to a float would convert the number and lose the bit pattern.
      for (int k = 0; k < 81; k++) {
        v[k * 6 + 0] = float(k % 9), v[k * 6 + 1] = float(k / 9), v[k * 6 + 2] = 0.0f;
        sU32 c = 0xFF808080u;
        std::memcpy(&v[k * 6 + 3], &c, 4);
        v[k * 6 + 4] = float(k % 9) / 8.0f, v[k * 6 + 5] = float(k / 9) / 8.0f;
      }
      int n = 0;
      for (int r = 0; r < 8; r++)
        for (int c = 0; c < 8; c++) {
          sU16 a = sU16(9 * r + c);
          // Two triangles per cell; the first cell gives 1, 0, 9 and 1, 9, 10. The 64 cells fill
          // exactly the 384 indices asked of LockStat.
          sU16 q[6] = {sU16(a + 1), a, sU16(a + 9), sU16(a + 1), sU16(a + 9), sU16(a + 10)};
          for (sU16 x : q) g->Indices[n++] = x;
        }
      g->Commit(false);
      meshes.push_back(g);
      sMatrix m;
      m.Identity();
      // 20 columns by 16 rows, 10 units apart, so the 8 unit wide patches do not overlap. Mesh 25
      // is column 5, row 1, at x = -50, y = -70.
      m.m[3][0] = float(i % 20) * 10.0f - 100.0f;
      m.m[3][1] = float(i / 20) * 10.0f - 80.0f;
      m.m[3][2] = -200.0f;
      worlds.push_back(m);
    }
    for (int b = 0; b < 2; b++) {
      items[b].resize(kBillboards);
      // Each set is a sheet of 100 x 30 billboards, the first at z = -60 and the second at z =
      // -80.
      for (int i = 0; i < kBillboards; i++)
        items[b][i].Set({float(i % 100) - 50.0f, float(i / 100) - 15.0f, -60.0f - float(b) * 20.0f}, 0.5f,
                        0xFFFFFFFFu);
    }
    ok = true;
  }
  ~Scene() {
    for (sGeometry* g : meshes) g->Release();
    for (sObject* m : materials) m->Release();
  }

  // Queues one whole frame between AddView and EndView. The billboards are rebuilt on each call,
  // the meshes only referenced; drawing is left to EndFrame.
  void Record() {
    sViewParams p;
    p.Init();
    p.Fog = 1;
    AddView(p, nullptr, nullptr, false);
    for (int i = 0; i < kMeshes; i++)
      DrawGeometry(meshes[size_t(i)], reinterpret_cast<GSMultiMtrl*>(materials[size_t(i % kTextures)]),
                   &worlds[size_t(i)], 0xFF);
    const sF32 uv[4] = {0, 0, 1, 1};
    for (int b = 0; b < 2; b++) {
      billboards[b].BeginDyn();
      billboards[b].AddBillboardsAxes(items[b].data(), kBillboards, uv, {1, 0, 0}, {0, 1, 0});
      billboards[b].EndDyn();
      sMatrix id;
      id.Identity();
      DrawGeometry(&billboards[b], reinterpret_cast<GSMultiMtrl*>(materials[0]), &id, 0xFF);
    }
    EndView();
  }
};

void BM_Frame(benchmark::State& state) {
  Scene scene;
  if (!scene.ok) {
    state.SkipWithError("no OpenGL 3.3 context");
    return;
  }
  using Clock = std::chrono::steady_clock;
  double sortSeconds = 0.0, frameSeconds = 0.0;
  for (auto _ : state) {
    scene.Record();
    auto t0 = Clock::now();
    sSortDrawList();  // measured on its own; EndFrame sorts the same list again
    auto t1 = Clock::now();
    EndFrame();
    auto t2 = Clock::now();
    sortSeconds += std::chrono::duration<double>(t1 - t0).count();
    frameSeconds += std::chrono::duration<double>(t2 - t1).count();
  }
  double n = double(state.iterations());
  state.counters["fps"] = benchmark::Counter(n, benchmark::Counter::kIsRate);
  state.counters["sort_us"] = sortSeconds / n * 1e6;
  // EndFrame's own sort is taken to cost as much as the one just measured and is subtracted: 2050
  // us in EndFrame with a 50 us sort leaves 2000.
  state.counters["execute_us"] = (frameSeconds - sortSeconds) / n * 1e6;
  // A fixed 324, not read from the draw list; it has to be adjusted by hand when Record changes.
  state.counters["records"] = kMeshes + 4;
}
BENCHMARK(BM_Frame)->Unit(benchmark::kMillisecond)->UseRealTime();  // llvmpipe draws on threads of its own

void BM_SortDrawList(benchmark::State& state) {
  std::vector<sObject*> textures;
  for (int t = 0; t < 64; t++) textures.push_back(new sObject);
  // sFrameLink is global, so it is saved here and restored at the end for the benchmarks that
  // follow.
  sFrameHooks saved = sFrameLink;
  sFrameLink.MaterialBias = [](GSMultiMtrl*) { return 0; };
  // The material pointer itself serves as the texture key, so the sort sees 64 different textures
  // without real materials.
  sFrameLink.MaterialTexture0 = [](GSMultiMtrl* m) { return reinterpret_cast<sObject*>(m); };
  sGeometry g;
  for (auto _ : state) {
    state.PauseTiming();
    // The list is emptied and refilled with the timer paused; without the reset it would grow with
    // each iteration.
    sDL.Count = sDL.PoolUsed = 0;
    for (int i = 0; i < state.range(0); i++) {
      sDL.Layer = sU8(i % 3);
      // 7 shares no factor with 64, so any 64 records in a row use all textures in scattered
      // order: 0, 7, 14, up to 63, then 6.
      DrawGeometry(&g, reinterpret_cast<GSMultiMtrl*>(textures[size_t(i * 7 % 64)]), nullptr, 0xFF);
      // Relies on DrawGeometry having just appended its record as the last one.
      sDL.Records[sDL.Count - 1].Priority = sU8(i % 5);
    }
    state.ResumeTiming();
    sSortDrawList();
    benchmark::DoNotOptimize(sDL.Sorted[0]);
  }
  // Drops the records that refer to g and the textures before these are destroyed.
  sDL.Count = sDL.PoolUsed = 0;
  sDL.Layer = 0;
  sFrameLink = saved;
  for (sObject* t : textures) t->Release();
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SortDrawList)->Arg(300)->Arg(4000)->Arg(32000);

}  // namespace
