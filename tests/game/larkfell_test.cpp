// The larkfell program runs headless on the free data set: start-up, the intro videos, the loading screen, the
// menu flow, screenshots, and a clean exit.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/_file.hpp"
#include "game/loadsave.hpp"
#include "tests/game/loadsave/save_fixture.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/program_run.hpp"

namespace {

using lark_test::InOrder;
using lark_test::ProgramRun;
using lark_test::RunLarkfell;

uint32_t U32(const std::string& b, size_t at) {
  return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
         uint32_t(uint8_t(b[at + 3])) << 24;
}

TEST(Larkfell, PlaysTheIntrosShowsTheLoadingScreenEntersTheMenuAndTakesAScreenshot) {
  lark_test::ScratchDir dir("larkfell_run");
  {
    // Escape skips each video; the print-screen key takes a screenshot whatever runs, but not while a flow
    // change is loading, which on a loaded machine can still be going on at 1.5 s: it is pressed again later.
    std::ofstream script(dir.File("input.txt"));
    script << "300 key down ESCAPE\n320 key up ESCAPE\n700 key down ESCAPE\n720 key up ESCAPE\n"
              "1100 key down ESCAPE\n1120 key up ESCAPE\n";
    for (int at : {1500, 3000, 5000, 8000, 12000, 18000})
      script << at << " key down SYSRQ\n" << at + 20 << " key up SYSRQ\n";
  }
  ProgramRun r = RunLarkfell(dir, "-frames 1500", "LARK_INPUT_SCRIPT='" + dir.File("input.txt") + "'");
  EXPECT_EQ(r.code, 0) << r.output;
  EXPECT_TRUE(InOrder(r.output, {"Current CPU ", "Shell Parameters\n", "  -frames 1500\n",
                                 "Command line switch '-m' not used, using standard 'memcard.raw'.\n",
                                 "WM_ACTIVATE 1\n", "intro video intro_quandrel_pc.ogg\n", "ogg file loaded\n",
                                 "intro video intro_kelvo_pc.ogg\n", "ogg file loaded\n",
                                 "intro video larkfell_en_pc.ogg\n", "ogg file loaded\n", "Menu->OnInit....\n",
                                 "PBarOFF: 16.0000 / 16.0000 ticks\n", "Joystick(s) removed!\n",
                                 "larkfell: 1500 frames", "Start Exit\n", "End Exit\n",
                                 "SoundThread killed!\n"}))
      << r.output;
  EXPECT_NE(r.output.find("saved file c:\\temp\\ski0000.bmp, result 1\n"), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("forgotten Fonts"), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("unreleased objects"), std::string::npos) << r.output;

  // The screenshot: a BMP of the 800 x 600 window.
  std::ifstream shot(dir.File("tmp/ski0000.bmp"), std::ios::binary);
  ASSERT_TRUE(shot.good());
  std::string bmp((std::istreambuf_iterator<char>(shot)), std::istreambuf_iterator<char>());
  ASSERT_GE(bmp.size(), 54u);
  EXPECT_EQ(bmp.substr(0, 2), "BM");
  EXPECT_EQ(U32(bmp, 18), 800u);
  EXPECT_EQ(U32(bmp, 22), 600u);
  EXPECT_GE(bmp.size(), 54u + 800u * 600u * 3u);
}

// A jump started from the command line in dir, with the go key on the bar, when ready and as the take-off.
ProgramRun RunScriptedJump(const lark_test::ScratchDir& dir) {
  {
    std::ofstream script(dir.File("input.txt"));
    script << "3000 key down SPACE\n3050 key up SPACE\n6000 key down SPACE\n6050 key up SPACE\n"
              "9000 key down SPACE\n9050 key up SPACE\n";
  }
  return RunLarkfell(dir, "-r oberstdorf_t_137_pch.fin -frames 1200",
                     "LARK_INPUT_SCRIPT='" + dir.File("input.txt") + "'");
}

// Checks that every line the commentator started is named in the log and is a voice of the data set in the
// folder; the number of lines.
int CheckVoiceStreams(const std::string& output, const std::string& folder) {
  EXPECT_TRUE(sOpenPakFile((lark_test::DataSetDir() + "/speech.pak").c_str()));
  int streams = 0;
  const std::string tag = "comment stream ";
  for (size_t at = 0; (at = output.find(tag, at)) != std::string::npos; at++) {
    const std::string name = output.substr(at + tag.size(), output.find('\n', at) - at - tag.size());
    EXPECT_EQ(name.rfind(folder, 0), 0u) << name;
    EXPECT_TRUE(sFileExists(name.c_str())) << name;
    streams++;
  }
  sClosePakFiles();
  return streams;
}

TEST(Larkfell, AJumpStartedFromTheCommandLineSpeaksTheDataSetsVoices) {
  lark_test::ScratchDir dir("larkfell_comment");
  ProgramRun r = RunScriptedJump(dir);
  EXPECT_EQ(r.code, 0) << r.output;
  // The options' language word 2 speaks English.
  EXPECT_GE(CheckVoiceStreams(r.output, "sound/voice/en/"), 3) << r.output;
  EXPECT_EQ(r.output.find("unreleased objects"), std::string::npos) << r.output;
}

// The options' language word comes from the memory card (the main menu's language screen writes it there):
// a card in German makes the program's own jump speak the German voices.
TEST(Larkfell, TheCardsLanguageChoosesTheCommentatorsVoices) {
  lark_test::ScratchDir dir("larkfell_german");
  {
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.Path());
    lark_test::SaveWorld w;
    w.save->options.language = 0;
    w.save->options.pairs[1].on = 1;  // the commentator
    const sInt written = w.save->WriteMemcard();
    std::filesystem::current_path(previous);
    ASSERT_EQ(written, 0);
  }
  ProgramRun r = RunScriptedJump(dir);
  EXPECT_EQ(r.code, 0) << r.output;
  EXPECT_GE(CheckVoiceStreams(r.output, "sound/voice/de/"), 3) << r.output;
}

}  // namespace
