// Menu settings: volume attenuation, the screen size file, the mip bias and the hill information file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "game/menu.hpp"
#include "tests/game/menu/menu_fixture.hpp"
#include "tools/gen_career.hpp"

namespace {

// Zero and negative volumes share the floor of -65536. Above zero the result climbs towards 0 and
// is still negative at 2.0.
TEST(MenuSettings, VolumeAttenuation) {
  struct Case {
    sF32 volume;
    sInt attenuation;
  };
  for (Case c :
       {Case{0.0f, -65536}, Case{-0.5f, -65536}, Case{1.0f, -90}, Case{2.0f, -1}, Case{1.2f, -36}, Case{0.5f, -854}}) {
    EXPECT_EQ(sVolumeAttenuation(c.volume), c.attenuation) << c.volume;
  }
}

// Qualities 0 to 3 have their own bias; a value outside them, such as 7, gets 0.0.
TEST(MenuSettings, MipBiasByTextureQuality) {
  EXPECT_EQ(sMipBiasForQuality(0), 1.0f);
  EXPECT_EQ(sMipBiasForQuality(1), 0.0f);
  EXPECT_EQ(sMipBiasForQuality(2), -0.6f);
  EXPECT_EQ(sMipBiasForQuality(3), -1.0f);
  EXPECT_EQ(sMipBiasForQuality(7), 0.0f);
}

TEST(MenuSettings, ScreenSizeFile) {
  lark_test::ScratchDir dir("menu_res");
  auto saved = std::filesystem::current_path();
  // The file is written relative to the working directory, so the test moves into a scratch
  // directory and goes back once the bytes are read.
  std::filesystem::current_path(dir.Path());
  EXPECT_TRUE(sWriteScreenSize(sScreenModes[2][0], sScreenModes[2][1]));
  std::ifstream in("res.sav", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::current_path(saved);
  // Two little-endian 32-bit numbers, 0x400 = 1024 and 0x300 = 768. The length 8 is needed because
  // the text starts with a zero byte.
  EXPECT_EQ(bytes, std::string("\x00\x04\x00\x00\x00\x03\x00\x00", 8));
}

TEST(MenuSettings, HillInfoOfTheDataSet) {
  lark_test::PakFiles pak(lark_test::GeneratedFiles(larkdata::HillInfo));
  lark_test::LogCapture log;
  auto menu = std::make_unique<sMenu>();
  menu->LoadHillInfo();
  EXPECT_TRUE(log.Contains("size RampX: 6724   size RampInfoMem: 6724\n"));
  EXPECT_EQ(lark_test::Narrow(menu->hillInfo[0].name), "Bad Mitterndorf");
  EXPECT_EQ(menu->hillInfo[40].country, 1u);
  EXPECT_EQ(menu->hillInfo[26].kPoint, 215.0f);
  for (sInt h = 0; h < sHILL_COUNT; h++) {
    // Loading also fills the global hillKPoints, which must agree with the records.
    EXPECT_EQ(hillKPoints[h], menu->hillInfo[h].kPoint);
    EXPECT_GE(hillKPoints[h], 80.0f) << h;
  }
}

// Only record 5 is filled, so a wrong record size or field offset would read zeros.
TEST(MenuSettings, HillInfoFieldsFromAHandBuiltRecord) {
  larkdata::Bytes file(sHILLINFO_SIZE, 0);
  auto put32 = [&](size_t at, sU32 v) {
    // Stores the lowest byte first, the order the loader reads.
    for (int i = 0; i < 4; i++) file[at + i] = sU8(v >> (8 * i));
  };
  size_t r = 5 * sHILLINFO_RECORD;
  file[r] = 'H';
  file[r + 2] = 0x42;  // a unit above 0xFF: 0x142
  file[r + 3] = 0x01;
  put32(r + 128, 9);
  put32(r + 132, 0x42C80000);  // 100.0
  put32(r + 136, 0x42BE0000);  // 95.0
  put32(r + 140, 0x42F00000);  // 120.0
  put32(r + 152, 0x43020000);  // 130.0
  lark_test::PakFiles pak({}, {{sHILLINFO_FILE, file}});
  auto menu = std::make_unique<sMenu>();
  menu->LoadHillInfo();
  const sHillInfo& h = menu->hillInfo[5];
  EXPECT_EQ(h.name[0], u'H');
  EXPECT_EQ(h.name[1], 0x142);
  // The zeros left in the file end the name.
  EXPECT_EQ(h.name[2], 0);
  EXPECT_EQ(h.country, 9u);
  EXPECT_EQ(h.shown[0], 100.0f);
  EXPECT_EQ(h.shown[1], 95.0f);
  EXPECT_EQ(h.shown[2], 120.0f);
  EXPECT_EQ(h.kPoint, 130.0f);
  EXPECT_EQ(hillKPoints[5], 130.0f);
}

TEST(MenuSettings, HillInfoOfAnotherSizeIsFatal) {
  // Four bytes short of the 6724 the loader accepts.
  lark_test::PakFiles pak({}, {{sHILLINFO_FILE, larkdata::Bytes(6720, 0)}});
  auto menu = std::make_unique<sMenu>();
  // The exit happens in a child process, so the test run survives it. The size must be logged
  // before the assertion.
  EXPECT_EXIT(menu->LoadHillInfo(), testing::ExitedWithCode(1), "size RampInfoMem: 6720\n(.|\n)*Assertion");
}

}  // namespace
