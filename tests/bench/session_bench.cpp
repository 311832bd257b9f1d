// A single jump in the game itself on the largest hill, headless at 800 x 600 on llvmpipe with 8 rendering
// threads, with every detail at its highest (post processing, the crowd, the trees, the presentation):
// frames per second of the jump scene (goal 60), the hill load from the session's start to its first frame
// (goal 1 s) and the peak memory of the session (goal 256 MB). Then the whole free data set built
// into a fresh folder with 8 jobs (goal 60 s; the two builds must give the same bytes).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "game/loadsave.hpp"
#include "game/menu.hpp"
#include "tests/bench/bench_env.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Seconds from the start of a run to the lines that mark the session's phases (below 0: not seen), and the
// game's peak memory (as time(1) reports it: the benchmark's own would count in a child it forks).
struct SessionRun {
  double loadStart = -1, sceneStart = -1, end = -1;
  double peakMB = 0;
};

// The space key (go, take-off, landing) in short presses from the first second: the intro, the bar, the
// in-run, the flight and the landing.
void WriteJumpScript() {
  std::ofstream script("data/jump_keys.txt");
  for (int t = 1000; t < 60000; t += 100) script << t << " key down SPACE\n" << t + 40 << " key up SPACE\n";
}

// A memory card in data/ whose options ask for the fullest scene: the highest graphics preset (post
// processing), the whole crowd and all details, and the presentation of single jumps, which brings the crowd.
bool WriteFullDetailCard() {
  std::vector<sJumper> opponents(sSAVE_NAMES);
  std::vector<sJumperCareer> careers(10);
  for (sInt i = 0; i < sSAVE_NAMES; i++) {
    if (i < 10) opponents[i].Career = &careers[i];
    opponents[i].Clear();
    opponents[i].SetName(u"Bench", u"Jumper");
    opponents[i].SetInt(ATTR_ID, 1000 + i);
  }
  sSaveData save;
  save.Init(u"Player One", u"Player Two");
  save.InitNew(opponents.data());
  sOptions& o = save.options;
  o.ApplyPreset(4);
  o.pairs[2] = {1, 1.0f};  // the crowd
  o.pairs[3] = {1, 1.0f};  // details
  o.gameSwitch17 = 1;      // presentation of single jumps
  const fs::path previous = fs::current_path();
  fs::current_path("data");
  const bool ok = save.WriteMemcard() == 0;
  fs::current_path(previous);
  return ok;
}

SessionRun RunSession(int frames) {
  SessionRun r;
  const std::string command =
      "cd data && rm -f res.sav memcard.bak && SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy LARK_AUDIO_SINK=null "
      "LP_NUM_THREADS=8 LARK_FRAME_CLOCK=16 LARK_INPUT_SCRIPT=jump_keys.txt "
      "/usr/bin/time -f 'larkfell peak KB %M' timeout 300 ../larkfell -r planica_t_225_pch.fin -frames " +
      std::to_string(frames) + " 2>&1";
  const auto start = Clock::now();
  FILE* p = popen(command.c_str(), "r");
  if (!p) return r;
  const std::string last = "larkfell: " + std::to_string(frames) + " frames";
  char line[4096];
  while (fgets(line, sizeof line, p)) {
    const std::string l(line);
    const double t = std::chrono::duration<double>(Clock::now() - start).count();
    if (l.rfind("Game OnInit started!", 0) == 0) r.loadStart = t;
    if (l.rfind("main changestate done.", 0) == 0 && r.sceneStart < 0) r.sceneStart = t;
    if (l.rfind(last, 0) == 0) r.end = t;
    if (l.rfind("larkfell peak KB ", 0) == 0) r.peakMB = std::atof(l.c_str() + 17) / 1024.0;
  }
  pclose(p);
  return r;
}

// Each iteration runs the session twice, for a short and a long frame count: the frames between the two
// over the time between them is the scene's rate, free of the start-up and the load. On the frame clock
// (16 ms of game time per frame) every run draws the same frames: the long one goes on to the landing.
void BM_JumpSession(benchmark::State& state) {
  if (!lark_bench::DataSetReady()) {
    state.SkipWithError("the data set could not be built");
    return;
  }
  WriteJumpScript();
  if (!WriteFullDetailCard()) {
    state.SkipWithError("the memory card could not be written");
    return;
  }
  constexpr int kShort = 60, kLong = 1260;
  double sceneSeconds = 0.0, loadSeconds = 0.0, peakMB = 0.0;
  for (auto _ : state) {
    const SessionRun a = RunSession(kShort), b = RunSession(kLong);
    if (a.loadStart < 0 || a.sceneStart < 0 || a.end < 0 || b.sceneStart < 0 || b.end < 0) {
      state.SkipWithError("the jump session did not run its frames");
      return;
    }
    const double seconds = (b.end - b.sceneStart) - (a.end - a.sceneStart);
    state.SetIterationTime(seconds);
    sceneSeconds += seconds;
    loadSeconds += a.sceneStart - a.loadStart;
    peakMB = std::max({peakMB, a.peakMB, b.peakMB});
  }
  const double n = double(state.iterations());
  state.counters["fps"] = double(kLong - kShort) * n / sceneSeconds;
  state.counters["hill_load_s"] = loadSeconds / n;
  state.counters["peak_MB"] = peakMB;
}
BENCHMARK(BM_JumpSession)->UseManualTime()->Iterations(2)->Unit(benchmark::kSecond);

bool SameFiles(const fs::path& a, const fs::path& b) {
  auto read = [](const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  auto files = [](const fs::path& root) {
    std::vector<fs::path> list;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
      const fs::path rel = fs::relative(e.path(), root);
      if (e.is_regular_file() && rel.string().rfind(".larkdata", 0) != 0) list.push_back(rel);  // not the record
    }
    std::sort(list.begin(), list.end());
    return list;
  };
  const std::vector<fs::path> names = files(a);
  if (names.empty() || names != files(b)) return false;
  for (const fs::path& rel : names)
    if (read(a / rel) != read(b / rel)) return false;
  return true;
}

// `larkdata build` of the whole data set into an empty folder; the second build must equal the first.
void BM_DataBuildWhole(benchmark::State& state) {
  int run = 0;
  for (auto _ : state) {
    const std::string dir = "fresh_data_" + std::to_string(run++);
    fs::remove_all(dir);
    const auto start = Clock::now();
    const int rc = std::system(("./larkdata build " + dir + " --jobs 8 > /dev/null 2>&1").c_str());
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    if (rc != 0) {
      state.SkipWithError("larkdata build failed");
      return;
    }
  }
  if (!SameFiles("fresh_data_0", "fresh_data_1")) state.SkipWithError("two fresh builds differ");
  fs::remove_all("fresh_data_0");
  fs::remove_all("fresh_data_1");
}
BENCHMARK(BM_DataBuildWhole)->UseManualTime()->Iterations(2)->Unit(benchmark::kSecond);

}  // namespace
