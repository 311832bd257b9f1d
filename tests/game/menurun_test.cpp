// A player's way through the real program, headless, by scripted keys: past the intro videos into the main
// menu, to the single events, the hill pick of another hill, back to the hub and the jump's start, which
// loads that hill and plays the jump with the go key. Screenshots of the hub and of the jump are taken on
// the way. The data set comes from lark_test::DataSetDir.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/log_capture.hpp"
#include "tests/support/program_run.hpp"

namespace {

TEST(MenuRun, FromTheMainMenuThroughTheSingleEventsHillPickToAJumpOnTheChosenHill) {
  lark_test::ScratchDir dir("menu_run");
  lark_test::KeyScript s;
  // Escape skips each intro video.
  for (int i = 0; i < 3; i++) s.Press("ESCAPE", i == 0 ? 300 : 400);
  // The run is on the frame clock (100 ms a frame), so the keys meet the same frames on a loaded machine;
  // the loading screens' frames move the clock too, and every screen change fades out and in within 512 ms.
  s.Press("DOWN", 5000);         // the main menu's second entry: the single events
  s.Press("RETURN", 1000);
  s.Press("SYSRQ", 1200);        // ski0000: the hub on the last hill
  s.Press("DOWN", 500);          // the hub's second entry: the hill pick
  s.Press("RETURN", 1000);
  for (int i = 0; i < 5; i++) s.Press("RIGHT", i == 0 ? 1200 : 700);  // five hills on, past the last: hill 4
  s.Press("RETURN", 1000);       // forward, back to the hub
  s.Press("SYSRQ", 1200);        // ski0001: the hub on hill 4
  s.Press("RETURN", 500);        // start the jump
  // The game: the go key on the bar, when ready, for the take-off and the landing.
  for (int i = 0; i < 12; i++) s.Press("SPACE", 1500);
  s.Press("SYSRQ", 500);         // ski0002: the jump's end
  s.Write(dir.File("input.txt"));
  const std::string frames = std::to_string(s.at / 100 + 100);
  lark_test::ProgramRun r = lark_test::RunLarkfell(
      dir, "-frames " + frames, "LARK_FRAME_CLOCK=100 LARK_INPUT_SCRIPT='" + dir.File("input.txt") + "'");
  EXPECT_EQ(r.code, 0) << r.output;
  // The menu is entered once, the jump starts on the hill the pick showed (falun_t_128, hill 4, not the
  // last hill the single events start on), with the single event's start detail, and the game runs.
  EXPECT_TRUE(lark_test::InOrder(r.output, {"Menu->OnInit....\n", "PBarOFF: 16.0000 / 16.0000 ticks\n",
                                            "saved file c:\\temp\\ski0000.bmp, result 1\n",
                                            "saved file c:\\temp\\ski0001.bmp, result 1\n", "TreeAmount: ",
                                            "Start Exit\n", "End Exit\n", "Game OnInit started!\n",
                                            "Starting ramp: falun_t_128\n", "Game OnInit done!\n",
                                            "saved file c:\\temp\\ski0002.bmp, result 1\n",
                                            ("larkfell: " + frames + " frames").c_str()}))
      << r.output;
  EXPECT_EQ(r.output.find("Starting ramp: zakopane_t_134"), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("unknown menuscreen!"), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("unreleased objects"), std::string::npos) << r.output;
  for (const char* shot : {"tmp/ski0000.bmp", "tmp/ski0001.bmp", "tmp/ski0002.bmp"})
    EXPECT_TRUE(std::filesystem::exists(dir.File(shot))) << shot;
}

}  // namespace
