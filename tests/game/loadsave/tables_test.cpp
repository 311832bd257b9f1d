// The career's hand-over of league standings to the save data and back.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "base/_util.hpp"
#include "game/loadsave.hpp"
#include "tests/support/log_capture.hpp"

namespace {

// Plays one league through its first days, exports the standings, wipes the league and imports
// them again, then compares entry by entry. A second round clears one cup and passes no career
// jumpers, to reach the messages for entries that cannot be matched.
TEST(CareerTables, ExportAndImportGiveBackTheStandings) {
  std::vector<sJumperCareer> careers(sCUP_STARTERS);
  std::vector<sJumper> jumpers(sCUP_STARTERS);
  sJumper* list[sCUP_STARTERS];
  for (sInt i = 0; i < sCUP_STARTERS; i++) {
    careers[i].Clear();
    jumpers[i].Career = &careers[i];
    jumpers[i].Clear();
    jumpers[i].SetInt(ATTR_ID, 300 + i);
    // The first 32 jumpers make up eight teams of four: 0 to 3 get sTeamNations[0], 28 to 31 get
    // sTeamNations[7]. The others all share nation 5.
    jumpers[i].SetInt(ATTR_NATION, i < 32 ? sTeamNations[i / 4] : 5);
    jumpers[i].SetFloat(ATTR_LANDING, sF32(i));
    list[i] = &jumpers[i];
  }
  jumpers[70].SetByte(ATTR_CAREER, 1);
  sLEAGUE& l = sLeagues[0];
  l.Init();
  l.SetupCups(list);
  sSetRandomSeed(3);
  for (sInt d = 0; d < 19; d++) l.CALCDAY(d);  // includes team days 18

  auto data = std::make_unique<sCareerData>();
  data->ExportTables(&l);
  struct Line {
    sJumper* j;
    sF32 total;
    sInt team, place;
  };
  std::vector<Line> before;
  // The entries are flattened cup by cup. The comparison after the import walks the cups in the
  // same order with the running index n, so both loops must stay alike.
  for (sInt c = 0; c < l.cupCount; c++)
    for (const sRatingEntry* e : l.cups[c]->entries) before.push_back({e->jumper, e->total, e->team, e->slots[0].place});
  std::vector<sInt> teamIds;
  for (const sTeamRecord& t : sTeamStandings) teamIds.push_back(t.id);
  const sJumper* firstOfBest = sTeamStandings[0].members[0]->jumper;

  // Back into cleared cups; the career jumper is found among the career jumpers only.
  l.Free();
  // Freeing and setting up again drops the standings, so whatever the comparison finds can only
  // come from the exported data.
  l.Init();
  lark_test::LogCapture log;
  data->ImportTables(&l, jumpers.data(), 72, &jumpers[70], 1);
  EXPECT_FALSE(log.Contains("not found")) << log.Text().substr(0, 400);
  size_t n = 0;
  for (sInt c = 0; c < l.cupCount; c++)
    for (const sRatingEntry* e : l.cups[c]->entries) {
      const Line& b = before[n++];
      EXPECT_EQ(e->jumper, b.j);
      EXPECT_EQ(e->total, b.total);
      EXPECT_EQ(e->team, b.team);
      EXPECT_EQ(e->slots[0].place, b.place);
    }
  for (sInt t = 0; t < sTEAM_COUNT; t++) {
    EXPECT_EQ(sTeamStandings[t].id, teamIds[t]);
    for (const sRatingEntry* m : sTeamStandings[t].members) EXPECT_EQ(m->team, teamIds[t]);
  }
  EXPECT_EQ(sTeamStandings[0].members[0]->jumper, firstOfBest);

  // Empty entries export as none and import as not found.
  l.cups[1]->CLEAR();
  log.Clear();
  data->ExportTables(&l);
  EXPECT_TRUE(log.Contains("No Jumper for Table-export!"));
  // All three fields of an empty entry carry -1, and that is the id the import below reports.
  EXPECT_EQ(data->results[4].jumperId[1], -1);
  EXPECT_EQ(data->results[4].total[1], -1.0f);
  EXPECT_EQ(data->results[4].slots[8 + 2].place, -1);
  // Jumper 70 has the id 300 + 70 = 370 and is still in the plain list. With no career jumpers
  // passed he is not found, because a career entry is not looked up there.
  data->ImportTables(&l, jumpers.data(), 72, nullptr, 0);
  EXPECT_TRUE(log.Contains("*** Menu Error (Jumper not found):JumperID: -1"));
  EXPECT_TRUE(log.Contains("*** Menu Error (Jumper not found):JumperID: 370"));
  // A null league must simply be survived; nothing is checked afterwards.
  data->ExportTables(nullptr);
  l.Free();
}

}  // namespace
