// The jump physics of a 72-jumper, two-pass competition, headless: 144 computer jumps from the bar to the
// end of the outrun. The counter "x_realtime" is the simulated time per second of wall time (goal: 1000).
#include <benchmark/benchmark.h>

#include "base/_util.hpp"
#include "game/loadsave.hpp"
#include "tests/support/jump_session.hpp"
#include "tools/gen_hills.hpp"

namespace {

void BM_PhysicsCompetition(benchmark::State& state) {
  larkdata::HillSpec h{"oberstdorf_t_137", 137, 137, 121.7f, 94.4f, larkdata::HillSetting::Day};
  larkdata::Bytes file = larkdata::HillLevelData(h);
  sLevelData* level = new sLevelData;
  if (!level->ReadData(file.data(), sInt(file.size()))) {
    state.SkipWithError("level data refused");
    level->Release();
    return;
  }
  static sJumper jumpers[72];
  for (sInt i = 0; i < 72; i++) lark_test::MakeJumper(jumpers[i], 30.0f + sF32(i), nullptr);

  sF64 simulatedMs = 0;
  for (auto _ : state) {
    sSetRandomSeed(99);
    lark_test::JumpSession s(level, 22);
    s.currentJumper = &jumpers[0];
    s.Start();
    for (sInt jump = 0; jump < 144; jump++) {
      s.currentJumper = &jumpers[jump % 72];
      s.SetState(STATE_NEXTJUMPER, false);
      s.RunStateChange();
      s.Step();
      // until the outrun hands over to the next jumper
      for (sInt t = 0; t < 120000 && s.requestedState != STATE_NEXTJUMPER; t += 10) s.Step();
    }
    simulatedMs += s.time;
    benchmark::DoNotOptimize(s.phys.TotalPoints);
  }
  state.counters["x_realtime"] = benchmark::Counter(simulatedMs / 1000.0, benchmark::Counter::kIsRate);
  level->Release();
}
BENCHMARK(BM_PhysicsCompetition)->Unit(benchmark::kMillisecond);

}  // namespace
