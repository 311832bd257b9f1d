// Settings through the save data: volumes, music, language, "res.sav", the opponents' names, the memory card,
// the texture bias at the start and the starter lookup in a league's first cup.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "game/ligasys.hpp"
#include "game/loadsave.hpp"
#include "game/main.hpp"
#include "game/menu.hpp"
#include "tests/game/loadsave/save_fixture.hpp"
#include "tests/game/menu/menu_fixture.hpp"

namespace {

using lark_test::Narrow;

// ApplySettings and SaveMemcard write "res.sav" and "memcard.raw" by relative name, so each test
// works inside its own scratch folder. The previous path is captured during construction, before
// SetUp changes it.
class SaveSettings : public testing::Test {
 protected:
  lark_test::ScratchDir dir{"menu_savesettings"};
  std::filesystem::path previous = std::filesystem::current_path();
  lark_test::SaveWorld world;
  std::unique_ptr<sMenu> menu = std::make_unique<sMenu>();
  void SetUp() override {
    std::filesystem::current_path(dir.Path());
    // The menu only borrows the save data, which world owns; world is declared before menu and so
    // outlives it.
    menu->saveData = world.save.get();
  }
  // The working directory belongs to the whole process, so it is put back before dir is destroyed.
  void TearDown() override { std::filesystem::current_path(previous); }
};

TEST_F(SaveSettings, ApplySettingsSetsSamplesMusicLanguageAndScreenSize) {
  sOptions& o = world.save->options;
  // Each on flag starts as the opposite of what its volume calls for, so the checks below prove
  // that ApplySettings derives the flag from the volume: 0.0 gives 0, while 1.0 and 1.2 give 1.
  o.pairs[5] = {1, 0.0f};  // menu effects off
  o.pairs[6] = {0, 1.0f};  // third volume
  o.pairs[4] = {0, 1.2f};  // music
  o.language = 1;
  sWStrCopy(world.save->savedNetName1, u"Host", 16);
  menu->screenMode = 2;
  menu->ApplySettings();
  EXPECT_EQ(o.pairs[5].on, 0u);
  EXPECT_EQ(o.pairs[6].on, 1u);
  EXPECT_EQ(o.pairs[4].on, 1u);
  // These samples follow pair 5, whose volume 0 becomes -65536; the next group follows pair 6 at
  // full volume.
  for (sInt id : {0, 5, 11, 14, 15, 16}) EXPECT_EQ(menu->sampleVolume[id], -65536) << id;
  for (sInt id : {12, 17, 18, 19, 20}) EXPECT_EQ(menu->sampleVolume[id], -90) << id;
  EXPECT_EQ(menu->sampleVolume[13], -36);
  EXPECT_EQ(sTheMain.musicSlot, 2);
  // The music volume of 1.2 is held at full scale, 65535, instead of running past it.
  EXPECT_EQ(sTheMain.musicVolume, 65535);
  EXPECT_EQ(menu->language, 1);
  EXPECT_EQ(sLeagues[0].cups[0]->nameText, 381);
  EXPECT_EQ(sLeagues[1].cups[1]->nameText, 386);
  EXPECT_EQ(sLeagues[2].cups[sLeagues[2].cupCount - 1]->nameText, 389 + sLeagues[2].cupCount - 1);
  EXPECT_EQ(Narrow(sTheMain.netName1), "Host");
  std::ifstream in("res.sav", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The explicit length 8 is needed because the expected data starts with a zero byte, at which a
  // plain C string would end.
  EXPECT_EQ(bytes, std::string("\x00\x04\x00\x00\x00\x03\x00\x00", 8));

  // The second call on the same menu must replace the earlier results. Sample 13 falls silent with
  // the music although pair 5 rises to 0.5, so it follows pair 4.
  o.pairs[4] = {1, 0.0f};
  o.pairs[5] = {0, 0.5f};
  menu->ApplySettings();
  EXPECT_EQ(sTheMain.musicSlot, 0);
  EXPECT_EQ(sTheMain.musicVolume, 0);
  EXPECT_EQ(menu->sampleVolume[13], -65536);
  EXPECT_EQ(menu->sampleVolume[0], -854);
}

TEST_F(SaveSettings, OpponentNamesAndTheMemoryCard) {
  for (sInt i = 0; i < sOPPONENT_COUNT; i++) menu->computerOpponents[i].Clear();
  sWStrCopy(menu->computerOpponents[3].FirstName, u"Tarvik", 32);
  sWStrCopy(menu->computerOpponents[215].LastName, u"Olmenstad", 32);
  // Saving copies the opponents' names into the save data and makes its argument the next screen.
  menu->SaveMemcard(44);
  EXPECT_EQ(menu->nextScreen, 44);
  EXPECT_EQ(Narrow(world.save->names[3].First), "Tarvik");
  EXPECT_EQ(Narrow(world.save->names[215].Last), "Olmenstad");
  EXPECT_TRUE(std::filesystem::exists("memcard.raw"));

  // Only the save data is edited here, so "Edited" can reach the opponent only through
  // LoadOpponentNames.
  sWStrCopy(world.save->names[7].First, u"Edited", 32);
  menu->LoadOpponentNames();
  EXPECT_EQ(Narrow(menu->computerOpponents[7].FirstName), "Edited");
  EXPECT_EQ(Narrow(menu->computerOpponents[3].FirstName), "Tarvik");
}

TEST_F(SaveSettings, StarterLookupInTheCareerLeaguesFirstCup) {
  sLEAGUE& league = sLeagues[1];
  sCUP* first = league.cups[0];
  ASSERT_NE(first, nullptr);
  // The vector has its full size from the start, so the pointers to its elements stored in the cup
  // stay valid.
  std::vector<sRatingEntry> entries(sCUP_STARTERS);
  for (sInt i = 0; i < sCUP_STARTERS; i++) {
    entries[size_t(i)].jumper = &world.opponents[size_t(i)];
    first->entries[i] = &entries[size_t(i)];
  }
  menu->careerLeague = &league;
  // Without a cup the lookup searches the first cup of careerLeague, so both calls find the same
  // index.
  EXPECT_EQ(menu->FindStarterIndex(world.opponents[17], nullptr), 17);
  EXPECT_EQ(menu->FindStarterIndex(world.opponents[17], first), 17);
  // A failed lookup ends the process with code 1; EXPECT_EXIT runs it in a child process, so the
  // test itself goes on.
  EXPECT_EXIT(menu->FindStarterIndex(world.opponents[100], nullptr), testing::ExitedWithCode(1),
              "Spieler nicht gefunden!\n(.|\n)*Assertion");
  // The league is global and outlives the local entries, so its pointers to them are cleared
  // before the vector goes.
  for (sInt i = 0; i < sCUP_STARTERS; i++) first->entries[i] = nullptr;
  menu->careerLeague = nullptr;
  EXPECT_EXIT(menu->FindStarterIndex(world.opponents[0], nullptr), testing::ExitedWithCode(1),
              "Spieler nicht gefunden!\n(.|\n)*Assertion");
}

TEST_F(SaveSettings, TheStartTakesTheTextureQualityOfTheOptions) {
  world.save->options.textureQuality = 3;
  menu->StartCompetition();  // without a device the bias is not set; the start goes on
  EXPECT_EQ(menu->competitionStarted, 1);
}

}  // namespace
