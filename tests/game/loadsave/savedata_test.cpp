// The save data: defaults, size rule, the serialised form and its readers' refusals.
#include <gtest/gtest.h>

#include <cstring>

#include "game/loadsave.hpp"
#include "save_fixture.hpp"
#include "tests/support/log_capture.hpp"

namespace {

using lark_test::SaveWorld;

sU32 LE32(const std::vector<sU8>& b, size_t at) {
  return sU32(b[at]) | sU32(b[at + 1]) << 8 | sU32(b[at + 2]) << 16 | sU32(b[at + 3]) << 24;
}
// Writes low byte first, the counterpart of LE32, and needs four bytes from the offset on.
void Put32(std::vector<sU8>& b, size_t at, sU32 v) {
  for (int i = 0; i < 4; i++) b[at + i] = sU8(v >> (8 * i));
}

// Offsets in the serialised form.
constexpr size_t kHillCount = 4 + 900;
// Each offset builds on the one before, so changing the size of one part moves all that follow. A
// hill has four tables of 520 bytes.
constexpr size_t kJumpersTag = kHillCount + 4 + 41 * 4 * 520;  // 86188
// The jumpers part is a 4-byte head and ten blocks of 4644 bytes.
constexpr size_t kCareerTag = kJumpersTag + 4 + 46444;
constexpr size_t kOptionsTag = kCareerTag + 4 + 42760;
// 172 bytes are 43 option words.
constexpr size_t kChallengesTag = kOptionsTag + 4 + 172;
constexpr size_t kNamesTag = kChallengesTag + 4 + 24;
// Comes to 203384, which is 184 less than GetSize() reports; the card pads the difference.
constexpr size_t kWritten = kNamesTag + 4 + 216 * 128 + 128;

TEST(SaveData, DefaultsOfANewState) {
  lark_test::LogCapture log;
  SaveWorld w;
  sSaveData& d = *w.save;
  EXPECT_EQ(d.GetSize(), 203568);
  EXPECT_EQ(d.GetInfo(), 0);
  EXPECT_TRUE(log.Contains("->GetInfo"));
  EXPECT_EQ(d.valid, 1);
  EXPECT_EQ(d.challenges[0], 1);
  EXPECT_EQ(d.challenges[1], 0);
  EXPECT_EQ(std::u16string(d.savedNetName1), u"Player One");
  EXPECT_EQ(std::u16string(d.savedHostAddress), u"255.255.255.255");
  // Own jumpers share the career blocks of the first ten computer jumpers.
  EXPECT_EQ(d.userJumpers.jumpers[3].Career, &w.careers[3]);
  // The slot has a career block attached although it holds no jumper yet, which the id -1 shows.
  EXPECT_EQ(d.userJumpers.jumpers[3].GetInt(ATTR_ID), -1);
  // Default records: K point of the hill (here 90 + hill) minus ten per rank.
  auto* rec = static_cast<sRecordEntryReal*>(d.compDistanceRecords[7]->GetEntry(2));
  // Hill 7 has K point 97, and index 2 is two ranks down: 97 - 20 = 77.
  EXPECT_EQ(rec->Result.Distance, 97.0f - 20.0f);
  EXPECT_EQ(rec->Result.Total, 100.0f);
  EXPECT_EQ(std::u16string(rec->Name).substr(0, 9), u"Jumper No");
  EXPECT_EQ(d.quizRecords->Kind, sRECORD_INT);
  // Career and options.
  EXPECT_EQ(d.career.mode, 0);
  EXPECT_EQ(d.career.flags[63], 1);
  EXPECT_EQ(d.career.savedRanking[0], -1);
  EXPECT_EQ(d.career.betSlips[4].fraction[2], 0.9f);
  EXPECT_EQ(d.career.betSlips[4].odds100, 100);
  const sOptions& o = d.options;
  EXPECT_EQ(o.language, 2);
  EXPECT_EQ(o.pairs[1].value, 0.4f);
  EXPECT_EQ(o.graphicsPreset, 2);  // no device here
  EXPECT_EQ(o.textureQuality, 1);
  EXPECT_EQ(o.rowWord2, 0.3f);
  EXPECT_EQ(o.pad[4], 2048u);
  EXPECT_EQ(o.jumpKeys[0], 0x10026u);
  EXPECT_EQ(o.daySetupSwitch, 1u);
  EXPECT_EQ(o.DetailRange0(), 221);  // e^(0.6 x 9) = 221.4
  EXPECT_EQ(o.DetailRange2(), 1);
  // With these two pairs switched off the ranges are fixed numbers and no longer computed from the
  // pair values.
  sOptions off = o;
  off.pairs[2].on = 0;
  off.pairs[0].on = 0;
  EXPECT_EQ(off.DetailRange0(), 10000);
  EXPECT_EQ(off.DetailRange2(), 20000);
  sOptions p4;
  p4.ApplyPreset(4);
  EXPECT_EQ(p4.textureQuality, 3);
  EXPECT_EQ(p4.rowWord5, 1u);
}

TEST(SaveData, SerialisedLayoutAndRoundTrip) {
  SaveWorld w;
  w.Populate();
  std::vector<sU8> b = w.Serialised();
  ASSERT_EQ(b.size(), kWritten);
  EXPECT_EQ(LE32(b, 0), 14u);
  EXPECT_EQ(LE32(b, 4), 0xABCABCABu);
  EXPECT_EQ(LE32(b, kHillCount), 41u);
  for (size_t tag : {kJumpersTag, kCareerTag, kOptionsTag, kChallengesTag, kNamesTag}) EXPECT_EQ(LE32(b, tag), 0xAAu);
  // The fourth byte is the count of own jumpers, 2 in the populated state.
  const sU8 jumpersHead[4] = {1, 0xAA, 0xCC, 2};
  EXPECT_EQ(std::memcmp(&b[kJumpersTag + 4], jumpersHead, 4), 0);
  // Version 4 first; the third byte is the league index 1.
  const sU8 careerHead[4] = {4, 1, 1, 0};
  EXPECT_EQ(std::memcmp(&b[kCareerTag + 4], careerHead, 4), 0);
  EXPECT_EQ(b[kChallengesTag + 4 + 23], 1);

  SaveWorld other;
  sStream r(static_cast<const void*>(b.data()), sInt(b.size()));
  ASSERT_TRUE(other.save->Read(r));
  // The reader must stop exactly where the writer did, or a part was skipped or read twice.
  EXPECT_EQ(r.Pos(), sInt(kWritten));
  EXPECT_EQ(other.Serialised(), b);
  const sSaveData& d = *other.save;
  EXPECT_EQ(d.userJumpers.count, 2);
  EXPECT_EQ(d.userJumpers.jumpers[1].GetInt(ATTR_RECENT_PLACES, 0), 7);
  EXPECT_EQ(other.careers[1].SeriesCount, 1);  // read into the shared block
  EXPECT_EQ(d.career.league, &sLeagues[1]);
  EXPECT_EQ(d.career.results[5].slots[17].points, 60.0f);
  EXPECT_EQ(d.career.results[5].jumperId[2], 502);
  EXPECT_EQ(d.career.results[5].career[2], 1);
  EXPECT_EQ(d.career.teams[7].id, 4);
  EXPECT_EQ(d.options.jumpKeys[4], 57u);
  EXPECT_EQ(std::u16string(d.names[215].Last), u"Q");
}

// Bit 8 is inverted: it is set when word 43 is zero. With word 43 = 7 the bit stays clear and 1
// comes back, so just zero or non-zero survives. A bit 8 that word 41 already had is lost: 0x105
// returns as 5.
TEST(SaveData, OptionsBlockSwapsWords33And34AndCarriesWord43InBit8) {
  struct Case {
    sU32 word41, word43;
    sU32 stored41, back41, back43;
  };
  const Case cases[] = {{0, 1, 0x000, 0, 1}, {0, 0, 0x100, 0, 0}, {5, 7, 5, 5, 1}, {0x105, 0, 0x105, 5, 0}};
  for (const Case& c : cases) {
    sOptions o;
    // Each word gets its own number, so a word that moves can be recognised by its value.
    for (sInt i = 0; i < sOptions::Words; i++) o.SetWord(i, 1000 + i);
    o.SetWord(41, c.word41);
    o.SetWord(43, c.word43);
    std::vector<sU8> b(172);
    sStream s(b.data(), 172);
    o.Write(s);
    ASSERT_EQ(s.Pos(), 172);
    EXPECT_EQ(LE32(b, 0), 1000u);
    EXPECT_EQ(LE32(b, 4 * 33), 1034u);
    EXPECT_EQ(LE32(b, 4 * 34), 1033u);
    EXPECT_EQ(LE32(b, 4 * 41), c.stored41);
    EXPECT_EQ(LE32(b, 4 * 42), 1042u);
    sOptions back;
    sStream r(static_cast<const void*>(b.data()), 172);
    ASSERT_TRUE(back.Read(r));
    // Words 33 and 34 are back in their places here: the reader undoes the swap.
    for (sInt i = 0; i <= 42; i++)
      if (i != 41) {
        EXPECT_EQ(back.GetWord(i), 1000u + i) << "word " << i;
      }
    EXPECT_EQ(back.GetWord(41), c.back41);
    EXPECT_EQ(back.GetWord(43), c.back43);
  }
}

TEST(SaveData, CareerVersionsLeagueIndexAndRowIds) {
  SaveWorld w;
  w.Populate();
  const std::vector<sU8> good = w.Serialised();
  struct Case {
    sU8 version, league;
    bool reads;
    sInt leagueBack;
  };
  // Versions 4 and 5 are read, 3 is refused. League indexes 3 and 255 do not fail the read but
  // come back as -1.
  const Case cases[] = {{3, 1, false, 0}, {4, 1, true, 1}, {5, 2, true, 2}, {4, 3, true, -1}, {4, 255, true, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "version " << int(c.version) << " league " << int(c.league));
    std::vector<sU8> b = good;
    b[kCareerTag + 4] = c.version;
    b[kCareerTag + 6] = c.league;
    SaveWorld other;
    sStream r(static_cast<const void*>(b.data()), sInt(b.size()));
    EXPECT_EQ(other.save->Read(r), c.reads);
    // A refused read leaves nothing further to compare.
    if (!c.reads) continue;
    EXPECT_EQ(other.save->career.leagueIndex, c.leagueBack);
    EXPECT_EQ(other.save->career.league, sLeagueOf(c.leagueBack));
    // A row without a jumper (-1) comes back as one; a career jumper's id comes back with its mark.
    EXPECT_EQ(other.save->career.results[0].jumperId[0], -1);
    EXPECT_EQ(other.save->career.results[0].career[0], 0);
    EXPECT_EQ(other.save->career.results[5].jumperId[2], 502);
    EXPECT_EQ(other.save->career.results[5].career[2], 1);
  }
}

TEST(SaveData, ForeignOrDamagedPartsAreRefused) {
  SaveWorld w;
  w.Populate();
  const std::vector<sU8> good = w.Serialised();
  struct Case {
    const char* what;
    size_t at;
    sU32 value;
  };
  // Start of the first result row: tag 4, head 4, header 40, flags 64 and saved day 4 bytes after
  // the career tag's offset.
  const size_t row0 = kCareerTag + 4 + 4 + 40 + 64 + 4;
  // Each case overwrites one word. Some values miss narrowly: 0x0BCCAA01 keeps the head bytes but
  // makes the count 11, one more than there are blocks; 64 is one past the last flag index; 0x1AA
  // has the right low byte, so the whole tag word has to be compared.
  const Case cases[] = {
      {"head tag", 0, 15},
      {"quiz table", 4, 0},
      {"hill count", kHillCount, 42},
      {"jumpers tag", kJumpersTag, 0xAB},
      {"jumpers version", kJumpersTag + 4, 2},
      {"own jumper count", kJumpersTag + 4, 0x0BCCAA01},
      {"own jumper block", kJumpersTag + 8 + 4644 * 3, 13},
      {"career tag", kCareerTag, 0},
      {"career row magic", row0, 0xAB00DF01},
      {"career saved day", row0 - 4, 64},
      {"options tag", kOptionsTag, 0xAB},
      {"challenges tag", kChallengesTag, 1},
      {"names tag", kNamesTag, 0x1AA},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<sU8> b = good;
    Put32(b, c.at, c.value);
    SaveWorld other;
    sStream r(static_cast<const void*>(b.data()), sInt(b.size()));
    EXPECT_FALSE(other.save->Read(r));
  }
  // Fewer hills than the game has: only those are read (the rest of the stream is then out of step).
  SaveWorld other;
  // Two hill tables end at 908 + 2 * 520 = 1948, so the data stop 52 bytes into the third and the
  // reader must refuse.
  std::vector<sU8> cut(good.begin(), good.begin() + 2000);
  sStream r(static_cast<const void*>(cut.data()), sInt(cut.size()));
  EXPECT_FALSE(other.save->Read(r));
  sSaveData invalid;
  // Init without InitNew does not make the data ready for reading, so Read ends the program with
  // an assertion. EXPECT_EXIT runs it in a child process and this one goes on.
  invalid.Init();
  sStream any(static_cast<const void*>(good.data()), sInt(good.size()));
  EXPECT_EXIT(invalid.Read(any), testing::ExitedWithCode(1), "Assertion");
}

}  // namespace
