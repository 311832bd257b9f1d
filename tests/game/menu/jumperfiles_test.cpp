// The jumper files: records, boost, equipment tables and their errors, the optional name file, and the free
// data set's 216 opponents and five default humans.
#include "game/menu/jumperfiles.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>

#include "game/skijumper.hpp"
#include "tests/game/menu/menu_fixture.hpp"
#include "tools/gen_career.hpp"

namespace {

using lark_test::Narrow;
using lark_test::PakFiles;

// The loader passes over everything up to the first semicolon as a heading. Records count from 0
// after it.
const char* const kHeader = "# fixture\n\"Vorname\" \"Name\" ;\n";

// A record with the given skill and equipment columns (suit ski helmet goggles mask gloves boots binding).
std::string Jumper(const std::string& name, const std::string& skill = "95.0",
                   const std::string& equipment = "1 33 5 12 0 16 9 3", const std::string& tail = "") {
  // The columns in order: two names, height, body mass index, eight skills, face, eight equipment
  // ids, age, nation. The tail can add the experience as one more column.
  return "\"" + name + "\" \"Sur" + name + "\" 180.0 20.0 " + skill + " 50.0 51.0 52.0 53.0 54.0 55.0 56.0 7 " +
         equipment + " 23 4" + tail + " ;\n";
}

// The pak exists only during this call. The jumpers stay valid after it because the caller
// receives the array itself.
std::unique_ptr<sJumper[]> Load(const std::string& text, sInt count, sU8 boost, sU8 condition) {
  PakFiles pak({{"j.txt", std::string(kHeader) + text}});
  auto j = std::make_unique<sJumper[]>(size_t(count));
  EXPECT_TRUE(LOADJUMPER("j.txt", j.get(), count, boost, condition));
  return j;
}

TEST(JumperFiles, RecordFields) {
  auto j = Load(Jumper("Ansel", "40.0", "1 33 5 12 0 16 9 3", " 750") + Jumper("Brann", "41.0", "33 1 29 22 6 1 16 16"),
                2, 0, 1);
  EXPECT_EQ(Narrow(j[0].FirstName), "Ansel");
  EXPECT_EQ(Narrow(j[0].LastName), "SurAnsel");
  EXPECT_EQ(j[0].GetFloat(ATTR_HEIGHT), 180.0f);
  // The weight comes from the index: 1.8 * 1.8 * 20 = 64.8 kg. The test repeats the calculation in
  // sF32 and in the same order because the comparison below is exact.
  sF32 m = 180.0f * 0.01f;
  EXPECT_EQ(j[0].GetFloat(ATTR_WEIGHT), m * m * 20.0f);
  EXPECT_EQ(j[0].GetFloat(ATTR_LANDING), 40.0f);
  EXPECT_EQ(j[0].GetFloat(ATTR_VALUE10), 56.0f);
  EXPECT_EQ(j[0].GetInt(ATTR_FACE), 7);
  EXPECT_EQ(j[0].GetInt(ATTR_AGE), 23);
  EXPECT_EQ(j[0].GetInt(ATTR_NATION), 4);
  // Id and ranking value are not columns of the file; both are the record's index.
  EXPECT_EQ(j[1].GetInt(ATTR_ID), 1);
  EXPECT_EQ(j[1].GetInt(ATTR_RANKING_VALUE), 1);
  EXPECT_EQ(j[0].GetInt(ATTR_EXPERIENCE), 750);
  // The second record has no tail, and the missing experience reads as 0 instead of being an
  // error.
  EXPECT_EQ(j[1].GetInt(ATTR_EXPERIENCE), 0);
  // Equipment: item number - 1 and the table's condition.
  struct Pair {
    sInt attr, record, item;
    sF32 condition;
  };
  // An id picks both an item and a condition from its table. Suit 1 gives item 0 at 0.2, suit 33
  // gives item 8 at 0.0. The item is read at index 0 of the attribute, the condition at index 1.
  for (Pair p : {Pair{ATTR_SUIT, 0, 0, 0.2f}, Pair{ATTR_SKI, 0, 8, 0.0f}, Pair{ATTR_HELMET, 0, 1, 0.0f},
                 Pair{ATTR_GOGGLES, 0, 2, 0.2f}, Pair{ATTR_GLOVES, 0, 6, 0.0f}, Pair{ATTR_BOOTS, 0, 3, 0.1f},
                 Pair{ATTR_BINDING, 0, 1, 0.0f}, Pair{ATTR_SUIT, 1, 8, 0.0f}, Pair{ATTR_HELMET, 1, 4, 0.95f},
                 Pair{ATTR_GOGGLES, 1, 3, 0.95f}, Pair{ATTR_MASK, 1, 2, 0.0f}, Pair{ATTR_GLOVES, 1, 0, 0.3f}}) {
    EXPECT_EQ(j[p.record].GetInt(p.attr, 0), p.item) << p.attr << " of " << p.record;
    EXPECT_EQ(j[p.record].GetFloat(p.attr, 1), p.condition) << p.attr << " of " << p.record;
  }
  EXPECT_EQ(j[0].GetInt(ATTR_MASK, 0), -1);  // mask 0: none
}

// The boost adds 10 to a skill and stops at 100: 95 becomes 100, 50 becomes 60 and -5 becomes 5.
TEST(JumperFiles, BoostRaisesTheFirst72AndConditionIsOptional) {
  std::string text;
  // 73 records, so that the last one lies just beyond the boosted 72 and has to keep its 95.
  for (int r = 0; r < 73; r++) text += Jumper("J" + std::to_string(r), r == 1 ? "-5.0" : "95.0");
  auto opponents = Load(text, 73, 1, 1);
  EXPECT_EQ(opponents[0].GetFloat(ATTR_LANDING), 100.0f);
  EXPECT_EQ(opponents[0].GetFloat(ATTR_SKILL4), 60.0f);
  EXPECT_EQ(opponents[1].GetFloat(ATTR_LANDING), 5.0f);
  EXPECT_EQ(opponents[72].GetFloat(ATTR_LANDING), 95.0f);
  // The same text read with a count of 5 fills five jumpers and ignores the remaining records.
  auto humans = Load(text, 5, 0, 0);
  EXPECT_EQ(humans[0].GetFloat(ATTR_LANDING), 95.0f);
  // Without the condition flag suit 1 still gives item 0, but its condition stays 0 instead of the
  // table's 0.2.
  EXPECT_EQ(humans[0].GetFloat(ATTR_SUIT, 1), 0.0f);
  EXPECT_EQ(humans[0].GetInt(ATTR_SUIT, 0), 0);
}

struct BadRecord {
  std::string record;
  const char* message;
};
class JumperRecords : public testing::TestWithParam<BadRecord> {};
// The loader ends the process on a bad record, so each call runs in a child process that must exit
// with code 1. The message is matched as a regular expression against the error output, where a
// dot stands for any character.
TEST_P(JumperRecords, AreFatalWithFieldAndRecord) {
  // A good record comes first, so the bad one has index 1, the number every message ends with.
  PakFiles pak({{"j.txt", std::string(kHeader) + Jumper("Ok") + GetParam().record}});
  auto j = std::make_unique<sJumper[]>(2);
  EXPECT_EXIT(LOADJUMPER("j.txt", j.get(), 2, 1, 1), testing::ExitedWithCode(1), GetParam().message);
}
BadRecord Equipment(const char* ids, const char* message) { return {Jumper("Bad", "1.0", ids), message}; }
// The number in a message is the column counted from 0: names 0 and 1, height 2, index 3, skills 4
// to 11, face 12, equipment 13 to 20, age 21, nation 22. Types are strict: 180 without a decimal
// point is no float, and 7.5 is no int.
INSTANTIATE_TEST_SUITE_P(
    Tokens, JumperRecords,
    testing::Values(BadRecord{"", "LOADJUMPER: 0 name error; lnr:1"},
                    BadRecord{"\"a\" 5 ;", "LOADJUMPER: 1 name error; lnr:1"},
                    BadRecord{"\"a\" \"b\" 180 20.0 ;", "LOADJUMPER: 2 float error; lnr:1"},
                    BadRecord{"\"a\" \"b\" 180.0 20.0 1.0 2.0 3 ;", "LOADJUMPER: 6 float error; lnr:1"},
                    BadRecord{"\"a\" \"b\" 180.0 20.0 1.0 2.0 3.0 4.0 5.0 6.0 7.0 8.0 7.5 ;",
                              "LOADJUMPER: 12 int error; lnr:1"},
                    BadRecord{"\"a\" \"b\" 180.0 20.0 1.0 2.0 3.0 4.0 5.0 6.0 7.0 8.0 7 1 2 3 4 0 5 6 7 23 \"x\" ;",
                              "LOADJUMPER: 22 int error; lnr:1"}));
// One id in each record lies outside its table while the others are valid. Several sit right at
// the limit: suit and ski 33, mask 6, gloves and binding 16 load in RecordFields, and the next
// number is refused here. Id 0 means none for the mask but is an error for the suit, helmet and
// boots.
INSTANTIATE_TEST_SUITE_P(
    EquipmentIds, JumperRecords,
    testing::Values(Equipment("0 1 1 1 0 1 1 1", "Datei j.txt: Anzug 0 ist nicht definiert... lnr: 1"),
                    Equipment("34 1 1 1 0 1 1 1", "Datei j.txt: Anzug 34 ist nicht definiert... lnr: 1"),
                    Equipment("1 34 1 1 0 1 1 1", "Datei j.txt: Ski 34 ist nicht definiert... lnr: 1"),
                    Equipment("1 1 0 1 0 1 1 1", "Datei j.txt: Helm 0 ist nicht definiert... lnr: 1"),
                    Equipment("1 1 1 40 0 1 1 1", "Datei j.txt: Brille 40 ist nicht definiert... lnr: 1"),
                    Equipment("1 1 1 1 7 1 1 1", "Datei j.txt: Maske 7 ist nicht definiert... lnr: 1"),
                    Equipment("1 1 1 1 0 17 1 1", "Datei j.txt: Handschuhe 17 ist nicht definiert... lnr: 1"),
                    Equipment("1 1 1 1 0 1 0 1", "Datei j.txt: Schuhe 0 ist nicht definiert... lnr: 1"),
                    Equipment("1 1 1 1 0 1 1 17", "Datei j.txt: Bindung 17 ist nicht definiert... lnr: 1")));

// The name file is the player's: a good one renames, a missing or malformed one changes nothing.
TEST(JumperFiles, NameFile) {
  lark_test::ScratchDir dir("jumpernames");
  auto write = [&](const std::string& text) {
    larkdata::Bytes b = larkdata::Utf16Text(text);
    // Binary mode keeps the two-byte characters from being altered by line end translation. The
    // stream is a temporary, so the file is closed and complete when the statement ends.
    std::ofstream(dir.File("jumpernames.txt"), std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
  };
  sJumper j[2];
  for (auto& r : j) r.Clear();
  sWStrCopy(j[0].FirstName, u"Old", 32);
  std::string path = dir.File("jumpernames.txt");
  // Nothing has been written yet, so this is the case of the missing file.
  EXPECT_FALSE(LoadJumperNames(path.c_str(), j, 2, 0, 0));
  EXPECT_EQ(Narrow(j[0].FirstName), "Old");

  lark_test::LogCapture log;
  // The first record is good and the second lacks its last name. Ada must not be taken over
  // either: the names change all together or not at all.
  write("\"header\";\n\"Ada\" \"Brem\" ;\n\"Cid\" ;\n");
  EXPECT_FALSE(LoadJumperNames(path.c_str(), j, 2, 0, 0));
  EXPECT_TRUE(log.Contains("LOADJUMPER: 1 name error; lnr:1\n"));
  EXPECT_EQ(Narrow(j[0].FirstName), "Old");

  // The 12 after the names is skipped up to the semicolon. The 40 letters are cut to 31, since a
  // name field holds 32 characters with its terminator.
  write("\"header\";\n\"Ada\" \"Brem\" 12 ;\n\"Cid\" \"" + std::string(40, 'x') + "\" ;\n");
  EXPECT_TRUE(LoadJumperNames(path.c_str(), j, 2, 0, 0));
  EXPECT_EQ(Narrow(j[0].FirstName), "Ada");
  EXPECT_EQ(Narrow(j[0].LastName), "Brem");
  EXPECT_EQ(Narrow(j[1].LastName), std::string(31, 'x'));
}

TEST(JumperFiles, DataSetLoads) {
  PakFiles pak(lark_test::GeneratedFiles(larkdata::JumperFiles));
  lark_test::LogCapture log;
  auto opponents = std::make_unique<sJumper[]>(sOPPONENT_COUNT);
  auto humans = std::make_unique<sJumper[]>(sDEFAULT_HUMAN_COUNT);
  // Opponents load with boost and condition, the default humans with neither.
  ASSERT_TRUE(LOADJUMPER(sOPPONENT_FILE, opponents.get(), sOPPONENT_COUNT, 1, 1));
  ASSERT_TRUE(LOADJUMPER(sDEFAULT_HUMAN_FILE, humans.get(), sDEFAULT_HUMAN_COUNT, 0, 0));
  std::set<std::u16string> names;
  for (sInt r = 0; r < sOPPONENT_COUNT; r++) {
    const sJumper& j = opponents[r];
    // The set drops duplicates, so its size equals the count further down only if no two opponents
    // share a full name.
    names.insert(std::u16string(j.FirstName) + u" " + j.LastName);
    sInt nation = j.GetInt(ATTR_NATION);
    EXPECT_TRUE(nation >= 1 && nation <= 17) << r;
    // The weight is worked out from height and body mass index, so this range checks both columns
    // together.
    sF32 weight = j.GetFloat(ATTR_WEIGHT);
    EXPECT_TRUE(weight > 50.0f && weight < 100.0f) << r;
  }
  EXPECT_EQ(names.size(), size_t(sOPPONENT_COUNT));
  // Every block of 72 opponents holds at least four jumpers of each team nation.
  for (sInt block = 0; block < 3; block++)
    for (sInt nation : {1, 2, 3, 4, 6, 8, 10, 11}) {
      // The blocks are the records 0 to 71, 72 to 143 and 144 to 215; the first is also the range
      // that the boost raises.
      int n = 0;
      for (sInt r = 72 * block; r < 72 * block + 72; r++) n += opponents[r].GetInt(ATTR_NATION) == nation;
      EXPECT_GE(n, 4) << "nation " << nation << " in block " << block;
    }
  // The last of the five humans carries his own index as id, which shows that the file was read to
  // its last record.
  EXPECT_EQ(humans[4].GetInt(ATTR_ID), 4);
  EXPECT_FALSE(log.Contains("error")) << log.Text();
}

}  // namespace
