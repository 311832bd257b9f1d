// A player's round trip through the real program, headless, by scripted keys on the frame clock: the main
// menu, the single events, a jump, the in-game menu's leave entry back to the hub, which takes the jump as
// the hill's new record; the main menu's quit question saves the card, and a second start reads it and shows
// the record. The first start plays on a card whose records of the hill are low, so that any standing jump
// beats them; both cards are read back with the game's own code.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/_file.hpp"
#include "game/ligasys.hpp"
#include "game/loadsave.hpp"
#include "game/main.hpp"
#include "game/menu.hpp"
#include "game/menu/panels.hpp"
#include "game/table.hpp"
#include "game/text.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/program_run.hpp"

namespace {

// The single events start on the last hill.
constexpr sInt kHill = 40;
// Milliseconds of the frame clock per presented frame (ten game steps a frame).
constexpr int kFrameMs = 100;

using lark_test::KeyScript;

// The menu object built from the data set in `folder`, as the program builds it (it reads the card there);
// `use` runs with it, then everything it loaded is given back.
template <class Use>
void WithMenu(const std::string& folder, Use use) {
  const std::filesystem::path previous = std::filesystem::current_path();
  const std::string pak = std::filesystem::absolute(lark_test::DataSetDir() + "/packfile.pak").string();
  std::filesystem::current_path(folder);
  ASSERT_TRUE(sOpenPakFile(pak.c_str()));
  LoadTexts();
  sTheMain.saveData.Init();
  {
    auto menu = std::make_unique<sMenu>(1);
    use(*menu);
  }
  for (sLEAGUE& l : sLeagues) l.Free();
  sCupOpponents = nullptr;
  sTheMain.saveData.Clear();
  FreeTexts();
  sClosePakFiles();
  std::filesystem::current_path(previous);
}

const sRecordEntryReal& Entry(const sRecordTable* table, sInt i) {
  return *static_cast<const sRecordEntryReal*>(table->GetEntry(i));
}

std::string Narrow(const sChar16* s) {
  std::string out;
  for (; *s; s++) out += char(*s < 128 ? *s : '?');
  return out;
}

// Pixels of the hub's record lines (below the hill's picture) bright enough to be text.
std::vector<bool> RecordText(const std::string& shot) {
  int w = 0, h = 0;
  std::vector<uint32_t> px = lark_test::ReadBmp24(shot, &w, &h);
  std::vector<bool> mask;
  if (w != 800 || h != 600) return mask;
  for (int y = 302; y < 334; y++)
    for (int x = 340; x < 520; x++) {
      const uint32_t c = px[size_t(y) * w + x];
      mask.push_back(((c >> 16 & 255) + (c >> 8 & 255) + (c & 255)) > 3 * 160);
    }
  return mask;
}

size_t Differ(const std::vector<bool>& a, const std::vector<bool>& b) {
  size_t n = 0;
  for (size_t i = 0; i < a.size() && i < b.size(); i++) n += a[i] != b[i];
  return n;
}

std::string FrameClock() { return "LARK_FRAME_CLOCK=" + std::to_string(kFrameMs) + " "; }

TEST(MenuRoundTrip, AJumpLeftByTheInGameMenuIsTheHubsRecordSavedByTheQuitAndShownAfterARestart) {
  lark_test::ScratchDir first("menu_roundtrip_1"), second("menu_roundtrip_2");
  // The card of the first start: the hill's records at 20 m and 10 points and below.
  WithMenu(first.Path(), [](sMenu& m) {
    for (sInt i = 0; i < 5; i++) {
      auto* d = static_cast<sRecordEntryReal*>(m.saveData->singleDistanceRecords[kHill]->GetEntry(i));
      auto* p = static_cast<sRecordEntryReal*>(m.saveData->singlePointsRecords[kHill]->GetEntry(i));
      d->Result.Distance = 20.0f - 2.0f * sF32(i);
      d->Result.Total = p->Result.Total = 10.0f - sF32(i);
      p->Result.Distance = 15.0f;
    }
    ASSERT_EQ(m.saveData->WriteMemcard(), 0);
  });
  ASSERT_TRUE(std::filesystem::exists(first.File("memcard.raw")));

  KeyScript s;
  for (int i = 0; i < 3; i++) s.Press("ESCAPE", i == 0 ? 300 : 400);  // the intro videos
  // Every frame the loading screens show moves the clock too: the keys leave them time.
  s.Press("DOWN", 5000);    // the main menu's second entry: the single events
  s.Press("RETURN", 600);
  s.Press("SYSRQ", 1000);   // ski0000: the hub with the card's record
  s.Press("RETURN", 300);   // start the jump
  // The go key on the bar, when ready, at the take-off and for the landing as soon as the jumper can.
  for (int i = 0; i < 50; i++) s.Press("SPACE", 500);
  s.Press("ESCAPE", 500);   // the in-game menu ...
  s.Press("DOWN", 500);     // ... its second entry: leave
  s.Press("RETURN", 500);
  s.Press("SYSRQ", 6000);   // ski0001: the hub again
  s.Press("ESCAPE", 500);   // back to the main menu
  s.Press("ESCAPE", 1000);  // the quit question ...
  s.Press("RETURN", 800);   // ... yes: the card is saved
  s.Write(first.File("input.txt"));
  const int frameLimit = s.at / kFrameMs + 500;
  lark_test::ProgramRun r = lark_test::RunLarkfell(
      first, "-frames " + std::to_string(frameLimit),
      FrameClock() + "LARK_INPUT_SCRIPT='" + first.File("input.txt") + "'");
  EXPECT_EQ(r.code, 0) << r.output;
  EXPECT_TRUE(lark_test::InOrder(
      r.output, {"Successfully finished reading", "Menu->OnInit....\n", "saved file c:\\temp\\ski0000.bmp, result 1\n",
                 "Starting ramp: zakopane_t_134\n", "Game OnInit done!\n", "jump result: ",
                 "Game left: back to the menu\n", "Game->OnExit....\n", "Menu->OnInit....\n",
                 "Searching for new record:\n", "saved file c:\\temp\\ski0001.bmp, result 1\n",
                 "Successfully finished writing data\n", "larkfell: "}))
      << r.output;
  // The quit ended the program, not the frame limit.
  EXPECT_EQ(r.output.find("larkfell: " + std::to_string(frameLimit) + " frames"), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("unreleased objects"), std::string::npos) << r.output;
  const size_t at = r.output.find("jump result: ");
  ASSERT_NE(at, std::string::npos);
  const std::string line = r.output.substr(at, r.output.find('\n', at) - at);
  float distance = 0, total = 0, a = 0, b = 0;
  ASSERT_EQ(std::sscanf(line.c_str(), "jump result: %f m, %f + %f = %f", &distance, &a, &b, &total), 4) << line;
  ASSERT_EQ(line.find("fall"), std::string::npos) << line;
  ASSERT_GT(distance, 20.0f) << line;

  // The saved card holds the jump as the hill's record in the jumper's name, the card's old record a place
  // down; the points record likewise.
  std::filesystem::copy_file(first.File("memcard.raw"), second.File("memcard.raw"));
  std::string jumper;
  WithMenu(second.Path(), [&](sMenu& m) {
    const sRecordTable* d = m.saveData->singleDistanceRecords[kHill];
    EXPECT_NEAR(Entry(d, 0).Result.Distance, distance, 0.05f);
    EXPECT_NEAR(Entry(d, 0).Result.Total, total, 0.05f);
    EXPECT_FLOAT_EQ(Entry(d, 1).Result.Distance, 20.0f);
    sChar16 name[40];
    sMenuRecordName(name, *m.GetHumanJumper(m.singleJumperIndex));
    jumper = Narrow(name);
    EXPECT_EQ(Narrow(Entry(d, 0).Name), jumper);
    const sRecordTable* p = m.saveData->singlePointsRecords[kHill];
    EXPECT_NEAR(Entry(p, 0).Result.Total, total, 0.05f);
    EXPECT_FLOAT_EQ(Entry(p, 1).Result.Total, 10.0f);
  });

  // The second start reads that card; its hub shows the record as the first start's hub did after the jump.
  KeyScript t;
  for (int i = 0; i < 3; i++) t.Press("ESCAPE", i == 0 ? 300 : 400);
  t.Press("DOWN", 5000);
  t.Press("RETURN", 600);
  t.Press("SYSRQ", 1000);   // ski0000: the hub
  t.Press("ESCAPE", 500);
  t.Press("ESCAPE", 1000);
  t.Press("RETURN", 800);
  t.Write(second.File("input.txt"));
  r = lark_test::RunLarkfell(second, "-frames " + std::to_string(t.at / kFrameMs + 500),
                             FrameClock() + "LARK_INPUT_SCRIPT='" + second.File("input.txt") + "'");
  EXPECT_EQ(r.code, 0) << r.output;
  EXPECT_TRUE(lark_test::InOrder(r.output, {"Successfully finished reading", "Menu->OnInit....\n",
                                            "saved file c:\\temp\\ski0000.bmp, result 1\n",
                                            "Successfully finished writing data\n"}))
      << r.output;
  // LARK_SHOTS=DIR keeps the three hub shots for looking at.
  if (const char* keep = std::getenv("LARK_SHOTS")) {
    std::filesystem::create_directories(keep);
    const std::filesystem::copy_options over = std::filesystem::copy_options::overwrite_existing;
    std::filesystem::copy_file(first.File("tmp/ski0000.bmp"), std::string(keep) + "/roundtrip_before.bmp", over);
    std::filesystem::copy_file(first.File("tmp/ski0001.bmp"), std::string(keep) + "/roundtrip_after.bmp", over);
    std::filesystem::copy_file(second.File("tmp/ski0000.bmp"), std::string(keep) + "/roundtrip_restart.bmp", over);
  }
  const std::vector<bool> before = RecordText(first.File("tmp/ski0000.bmp")),
                          after = RecordText(first.File("tmp/ski0001.bmp")),
                          restarted = RecordText(second.File("tmp/ski0000.bmp"));
  ASSERT_FALSE(before.empty());
  ASSERT_FALSE(after.empty());
  ASSERT_FALSE(restarted.empty());
  size_t text = 0;
  for (bool on : after) text += on;
  EXPECT_GT(text, 200u) << "no record text on the hub";
  EXPECT_GT(Differ(before, after), text / 4) << "the hub did not change its record (" << jumper << ")";
  EXPECT_LT(Differ(after, restarted), text / 20) << "the restarted hub does not show the record (" << jumper << ")";
}

}  // namespace
