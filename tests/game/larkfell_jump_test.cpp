// The larkfell program end to end on the free data set, headless with scripted input: the "-r" single jump
// from the bar to the result, and a replay file of a recorded jump shown by the program.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "base/_effect.hpp"
#include "base/_file.hpp"
#include "base/_util.hpp"
#include "game/physic.hpp"
#include "tests/support/frame_grab.hpp"
#include "tests/support/jump_session.hpp"
#include "tests/support/program_run.hpp"
#include "tests/support/replay_writer.hpp"

namespace {

using lark_test::InOrder;
using lark_test::ProgramRun;
using lark_test::RunLarkfell;

// Key presses every `every` ms from `from` to `to` (down for 40 ms), and a screenshot every second.
std::string PressScript(const char* key, int from, int to, int every, int shotsFrom, int shotsTo) {
  std::vector<std::pair<int, std::string>> events;
  for (int t = from; t < to; t += every) {
    events.push_back({t, std::string("key down ") + key});
    events.push_back({t + 40, std::string("key up ") + key});
  }
  for (int t = shotsFrom; t < shotsTo; t += 1000) {
    events.push_back({t + 60, "key down SYSRQ"});
    events.push_back({t + 80, "key up SYSRQ"});
  }
  std::stable_sort(events.begin(), events.end(), [](auto& a, auto& b) { return a.first < b.first; });
  std::string text;
  for (auto& e : events) text += std::to_string(e.first) + " " + e.second + "\n";
  return text;
}

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// The share of every colour cell (two bits a channel) among every fourth pixel of the picture.
std::vector<double> ColourCells(const std::vector<uint32_t>& px) {
  std::vector<double> cells(64, 0.0);
  for (size_t i = 0; i < px.size(); i += 4) {
    const uint32_t p = px[i];
    cells[((p >> 22) & 3) * 16 + ((p >> 14) & 3) * 4 + ((p >> 6) & 3)] += 1.0;
  }
  for (double& c : cells) c /= double((px.size() + 3) / 4);
  return cells;
}

// 0 for pictures of the same colours in the same amounts, 1 for pictures without a colour in common.
double ColourDistance(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  std::vector<double> ca = ColourCells(a), cb = ColourCells(b);
  double d = 0.0;
  for (size_t i = 0; i < ca.size(); i++) d += std::abs(ca[i] - cb[i]);
  return d / 2.0;
}

constexpr int kShotW = 200, kShotH = 150;

// Every screenshot the run took, at a quarter of the size (also written to the folder LARK_SHOTS names, for
// looking at).
std::vector<std::vector<uint32_t>> Screenshots(const lark_test::ScratchDir& dir, const std::string& tag) {
  std::vector<std::vector<uint32_t>> shots;
  for (int n = 0;; n++) {
    char name[32];
    std::snprintf(name, sizeof name, "tmp/ski%04d.bmp", n);
    int w = 0, h = 0;
    std::vector<uint32_t> full = lark_test::ReadBmp24(dir.File(name), &w, &h);
    if (full.empty()) break;
    EXPECT_EQ(w, 800);
    EXPECT_EQ(h, 600);
    std::vector<uint32_t> small;
    for (int y = 0; y < h; y += 4)
      for (int x = 0; x < w; x += 4) small.push_back(full[size_t(y) * w + x]);
    shots.push_back(small);
    const char* look = std::getenv("LARK_SHOTS");
    if (look && *look)
      lark_test::WritePpm(std::string(look) + "/" + tag + std::to_string(n) + ".ppm", kShotW, kShotH, shots.back());
  }
  return shots;
}


TEST(LarkfellJump, TheQuickJumpRunsFromTheBarToItsResultAndLooksLikeTheHill) {
  lark_test::ScratchDir dir("larkfell_jump");
  // The go key held in short presses from the start: the intro, the bar, ready, the take-off at the start of
  // the zone and the landing as soon as it can be; a screenshot every second.
  WriteText(dir.File("input.txt"), PressScript("SPACE", 1000, 30000, 100, 2000, 24000));
  // On the frame clock the run repeats exactly, whatever the machine's load.
  ProgramRun r = RunLarkfell(dir, "-r oberstdorf_t_137_pch.fin -frames 2000 missing.rpl",
                             "LARK_FRAME_CLOCK=20 LARK_INPUT_SCRIPT='" + dir.File("input.txt") + "'");
  ASSERT_EQ(r.code, 0) << r.output;
  // A plain argument that names no file does not keep the quick jump from starting.
  EXPECT_TRUE(InOrder(r.output, {"Shell Parameters\n", "  -r oberstdorf_t_137_pch.fin\n", "  missing.rpl\n",
                                 "File-error: Could not open replay-file 'missing.rpl'!\n",
                                 "Game OnInit started!\n", "init physic\n", "init camera\n", "init cockpit\n",
                                 "init effect\n", "changestate\n", "prepare 1 jumpers", "Game OnInit done!\n",
                                 "main changestate done.\n", "jump result: ", "larkfell: 2000 frames",
                                 "game::onexit - Physic released\n", "game::onexit - FXMan released\n",
                                 "SoundThread killed!\n"}))
      << r.output;
  EXPECT_EQ(r.output.find("intro video"), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("unreleased objects"), std::string::npos) << r.output;

  // The first jump (the presses go on into the next one) at the distance and points this timing gives on the
  // hill. The go key alone does not hold the lean in the landing against the wind: the jumper may tip over
  // after his telemark, and then the line says so.
  const size_t at = r.output.find("jump result: ");
  ASSERT_NE(at, std::string::npos);
  float distance = 0, distancePoints = 0, style = 0, total = 0;
  char rest[16] = {};
  const int fields = std::sscanf(r.output.c_str() + at, "jump result: %f m, %f + %f = %f points%15[^\n]",
                                 &distance, &distancePoints, &style, &total, rest);
  ASSERT_TRUE(fields == 4 || (fields == 5 && std::string(rest) == ", fall")) << r.output.substr(at, 80);
  EXPECT_GE(distance, 35.0f);
  EXPECT_LE(distance, 70.0f);
  EXPECT_GE(total, 10.0f);
  EXPECT_LE(total, 50.0f);
  EXPECT_FLOAT_EQ(total, distancePoints + style);

  // The camera moves all the time, so the screenshots are held against the reference by their colours: the
  // bar's view (sky, snow, the trees, the in-run) must be among them.
  std::vector<std::vector<uint32_t>> shots = Screenshots(dir, "quick_jump_");
  ASSERT_GE(shots.size(), 15u);
  const std::string ref = lark_test::SourceDir() + "/tests/game/fixtures/larkfell_bar_view.ppm";
  if (lark_test::UpdateFixtures()) {
    lark_test::WritePpm(ref, kShotW, kShotH, shots[5]);
    return;
  }
  std::vector<DWORD> reference;
  ASSERT_TRUE(lark_test::ReadPpm(ref, kShotW, kShotH, reference));
  std::vector<uint32_t> want(reference.begin(), reference.end());
  double best = 1.0;
  for (const auto& s : shots) best = std::min(best, ColourDistance(s, want));
  EXPECT_LE(best, 0.2);
  // And not every screenshot is that view: the jump goes on down the hill.
  double worst = 0.0;
  for (const auto& s : shots) worst = std::max(worst, ColourDistance(s, want));
  EXPECT_GE(worst, 0.3);
}

TEST(LarkfellJump, OnTheFrameClockTheIntroFlightShowsTheHillAsItsReferencePixelForPixel) {
  // On the frame clock the run is the same every time (the random numbers are seeded from the clock too), so
  // the intro flight's view of the whole hill ten seconds in is held against its reference pixel by pixel.
  lark_test::ScratchDir dir("larkfell_hill_view");
  WriteText(dir.File("input.txt"), "10000 key down SYSRQ\n10040 key up SYSRQ\n");
  ProgramRun r = RunLarkfell(dir, "-r oberstdorf_t_137_pch.fin -frames 300",
                             "LARK_FRAME_CLOCK=50 LARK_INPUT_SCRIPT='" + dir.File("input.txt") + "'");
  ASSERT_EQ(r.code, 0) << r.output;
  std::vector<std::vector<uint32_t>> shots = Screenshots(dir, "hill_view_");
  ASSERT_EQ(shots.size(), 1u) << r.output;
  const std::string ref = lark_test::SourceDir() + "/tests/game/fixtures/larkfell_hill_view.ppm";
  if (lark_test::UpdateFixtures()) {
    lark_test::WritePpm(ref, kShotW, kShotH, shots[0]);
    return;
  }
  std::vector<DWORD> reference;
  ASSERT_TRUE(lark_test::ReadPpm(ref, kShotW, kShotH, reference));
  // A little room for small changes of the scene; a wrong camera, a missing model or texture is far more.
  EXPECT_LE(lark_test::ChangedShare(shots[0], std::vector<uint32_t>(reference.begin(), reference.end()), 32), 0.02)
      << "the hill's view changed: look at it (LARK_SHOTS=DIR writes it) and, when it is right, rewrite the "
         "reference with LARK_UPDATE_FIXTURES=1";
}

// A computer jump on the hill through the physics, recorded frame by frame.
std::vector<sJumpFrame> RecordedJump(sMatrix3* startRot) {
  std::vector<sJumpFrame> frames;
  EXPECT_TRUE(sOpenPakFile((lark_test::DataSetDir() + "/levels.pak").c_str()));
  EXPECT_TRUE(sOpenPakFile((lark_test::DataSetDir() + "/packfile.pak").c_str()));
  sLevelData* level = new sLevelData;
  EXPECT_TRUE(level->Load("oberstdorf_t_137", 0, true));
  sSetRandomSeed(5);
  {
    lark_test::JumpSession s(level, 22);
    sJumper j;
    lark_test::MakeJumper(j, 60.0f, nullptr);
    s.currentJumper = &j;
    s.Start();
    s.SetState(STATE_NEXTJUMPER, false);
    s.RunStateChange();
    EXPECT_TRUE(s.RunUntil(STATE_OUTRUN, 60000));
    for (sInt i = 0; i < 100; i++) s.Step();
    for (sInt i = 0; i < s.phys.FrameCount; i++) frames.push_back(s.phys.Ring.Frames[i]);
    *startRot = s.phys.SavedRot;
  }
  level->Release();
  sClosePakFiles();
  return frames;
}

// The menu's hand-over block as a replay file stores it: the set-up's hill index and its condition values.
std::vector<uint8_t> HandOverBlock(int hill) {
  std::vector<uint8_t> b(sReplayFile::HandOverBytes, 0);
  lark_test::WordBuffer w;
  w.U32(uint32_t(hill)).U32(0).U32(0).U32(1).U32(0);
  w.F32s({0.25f, 0.3f, 0.1f, 0.2f, 0.5f, 0.3f});
  std::copy(w.bytes.begin(), w.bytes.end(), b.begin());
  return b;
}

// A replay file of the recorded computer jump on hill 22, with the player's new jumper (as the quick jump
// takes one).
std::vector<uint8_t> ReplayFileOfAJump() {
  sMatrix3 rot;
  std::vector<sJumpFrame> frames = RecordedJump(&rot);
  EXPECT_GT(frames.size(), 500u);
  sJumper jumper;
  jumper.SetDefaults();
  std::vector<uint8_t> handOver = HandOverBlock(22);
  const float start[9] = {rot.m[0][0], rot.m[0][1], rot.m[0][2], rot.m[1][0], rot.m[1][1],
                          rot.m[1][2], rot.m[2][0], rot.m[2][1], rot.m[2][2]};
  return lark_test::ReplayFileImage(uint32_t(frames.size()), 1, start,
                                    lark_test::ReplayBody(frames, handOver.data(), "oberstdorf_t_137", jumper));
}

TEST(LarkfellJump, AReplayFileShowsItsJumpWithoutTheIntrosAndRefusedFilesLeadToThem) {
  lark_test::ScratchDir dir("larkfell_replay");
  std::vector<uint8_t> file = ReplayFileOfAJump();
  ASSERT_GT(file.size(), 44u);
  auto save = [&](const std::string& name, size_t bytes) {
    std::ofstream(dir.File(name), std::ios::binary).write(reinterpret_cast<const char*>(file.data()), bytes);
  };
  save("jump.rpl", file.size());
  save("cut.rpl", 40);

  WriteText(dir.File("input.txt"), PressScript("SPACE", 0, 0, 100, 1000, 12000));
  ProgramRun r = RunLarkfell(dir, "-frames 500 jump.rpl", "LARK_INPUT_SCRIPT='" + dir.File("input.txt") + "'");
  ASSERT_EQ(r.code, 0) << r.output;
  EXPECT_TRUE(InOrder(r.output, {"Shell Parameters\n", "  jump.rpl\n", "Game OnInit started!\n", "init physic\n",
                                 "Game OnInit done!\n", "main changestate done.\n", "larkfell: 500 frames",
                                 "game::onexit - Physic released\n", "SoundThread killed!\n"}))
      << r.output;
  for (const char* absent : {"intro video", "Menu->OnInit", "jump result: ", "refused", "File-error"})
    EXPECT_EQ(r.output.find(absent), std::string::npos) << absent << "\n" << r.output;
  std::vector<std::vector<uint32_t>> shots = Screenshots(dir, "replay_");
  ASSERT_GE(shots.size(), 3u);
  // The replay moves: its pictures are not all the same.
  double most = 0.0;
  for (const auto& s : shots) most = std::max(most, ColourDistance(s, shots[0]));
  EXPECT_GT(most, 0.05);

  // A file that cannot be read or is cut short is logged and the program starts as without it.
  const struct {
    const char* name;
    const char* line;
  } refused[] = {
      {"nothing.rpl", "File-error: Could not open replay-file 'nothing.rpl'!\n"},
      {"cut.rpl", "Replay-file refused: "},
  };
  for (const auto& c : refused) {
    ProgramRun bad = RunLarkfell(dir, std::string("-frames 60 ") + c.name);
    EXPECT_EQ(bad.code, 0) << c.name << "\n" << bad.output;
    EXPECT_TRUE(InOrder(bad.output, {c.line, "intro video intro_quandrel_pc.ogg\n", "larkfell: 60 frames"}))
        << c.name << "\n" << bad.output;
    EXPECT_EQ(bad.output.find("Game OnInit started!"), std::string::npos) << c.name;
  }
}

TEST(LarkfellJump, TheReplayViewerIsLeftByEscapeAndTheInGameMenusLeaveEntryAndEndsTheProgram) {
  lark_test::ScratchDir dir("larkfell_replay_leave");
  std::vector<uint8_t> file = ReplayFileOfAJump();
  ASSERT_GT(file.size(), 44u);
  std::ofstream(dir.File("jump.rpl"), std::ios::binary).write(reinterpret_cast<const char*>(file.data()), file.size());
  // On the frame clock (50 ms a frame): Escape opens the in-game menu, Down picks its leave entry, Return
  // takes it; the replay would loop until the frame limit otherwise.
  lark_test::KeyScript keys;
  keys.Press("ESCAPE", 3000);
  keys.Press("DOWN", 600);
  keys.Press("RETURN", 600);
  keys.Write(dir.File("input.txt"));
  ProgramRun r = RunLarkfell(dir, "-frames 2000 jump.rpl",
                             "LARK_FRAME_CLOCK=50 LARK_INPUT_SCRIPT='" + dir.File("input.txt") + "'");
  EXPECT_EQ(r.code, 0) << r.output;
  EXPECT_TRUE(InOrder(r.output, {"  jump.rpl\n", "main changestate done.\n", "Game left: back to the menu\n",
                                 "game::onexit - Physic released\n", "SoundThread killed!\n"}))
      << r.output;
  for (const char* absent : {"larkfell: 2000 frames", "Menu->OnInit", "intro video"})
    EXPECT_EQ(r.output.find(absent), std::string::npos) << absent << "\n" << r.output;
}

}  // namespace
