// The memory-card file: layout of a hand-checked card, round trips, and every bad card reported and kept.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "base/_startpc.hpp"
#include "base/_util.hpp"
#include "compat/win32/files.hpp"
#include "game/loadsave.hpp"
#include "game/loadsave/cardkeys.hpp"
#include "save_fixture.hpp"
#include "tests/support/log_capture.hpp"

namespace {

using lark_test::SaveWorld;
using Bytes = std::vector<sU8>;

constexpr sInt kCard = 203572;

class Memcard : public ::testing::Test {
 protected:
  lark_test::ScratchDir dir{"loadsave_memcard"};
  std::filesystem::path previous = std::filesystem::current_path();
  void SetUp() override { std::filesystem::current_path(dir.Path()); }
  void TearDown() override {
    lark_win32::SetWriteFileHook({});
    std::filesystem::current_path(previous);
  }
  static Bytes File(const char* name = "memcard.raw") {
    std::ifstream f(name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), {});
  }
  static void Store(const Bytes& b, const char* name = "memcard.raw") {
    std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
  }
  static Bytes Unscrambled(Bytes b) {
    ScrambleBuffer(b.data(), sInt(b.size()), sMEMCARD_KEY, sMEMCARD_KEY_LENGTH);
    return b;
  }
  static sU32 LE32(const Bytes& b, size_t at) {
    return sU32(b[at]) | sU32(b[at + 1]) << 8 | sU32(b[at + 2]) << 16 | sU32(b[at + 3]) << 24;
  }
};

TEST_F(Memcard, ScrambleIsItsOwnInverseWithTheKeyPlus128) {
  Bytes b(200);
  for (size_t i = 0; i < b.size(); i++) b[i] = sU8(i * 13);
  Bytes s = b;
  ScrambleBuffer(s.data(), sInt(s.size()), sMEMCARD_KEY, sMEMCARD_KEY_LENGTH);
  EXPECT_EQ(s[0], sU8(b[0] ^ sU8('L' + 128)));
  EXPECT_EQ(s[74], sU8(b[74] ^ sU8('L' + 128)));  // the key starts again
  EXPECT_EQ(s[73], sU8(b[73] ^ sU8('!' + 128)));
  ScrambleBuffer(s.data(), sInt(s.size()), sMEMCARD_KEY, sMEMCARD_KEY_LENGTH);
  EXPECT_EQ(s, b);
  ScrambleBuffer(s.data(), 0, sMEMCARD_KEY, sMEMCARD_KEY_LENGTH);
  EXPECT_EQ(s, b);
}

TEST_F(Memcard, CardLayoutCheckedAtFixedOffsets) {
  lark_test::LogCapture log;
  SaveWorld w;
  w.Populate();
  ASSERT_EQ(w.save->WriteMemcard(0, 1, 2, 3), 0);
  EXPECT_TRUE(log.Contains("save size: 203572"));
  EXPECT_TRUE(log.Contains("Expected size: 203572, actual size: 203388"));
  EXPECT_TRUE(log.Contains("Successfully finished writing data"));
  Bytes card = File();
  ASSERT_EQ(card.size(), size_t(kCard));
  Bytes img = Unscrambled(card);
  EXPECT_EQ(LE32(img, 0), sCrc32(img.data() + 4, kCard - 4, sSAVE_CRC_START));
  EXPECT_EQ(LE32(img, 4), 14u);
  EXPECT_EQ(LE32(img, 8), 0xABCABCABu);            // quiz table
  EXPECT_EQ(LE32(img, 8 + 900 - 4), 0xFEDCBA98u);
  EXPECT_EQ(LE32(img, 8 + 900), 41u);
  EXPECT_EQ(LE32(img, 8 + 904), 0xABCABCABu);      // first hill table
  EXPECT_EQ(LE32(img, 86192), 0xAAu);              // own jumpers
  EXPECT_EQ(LE32(img, 86196 + 4), 14u);            // first jumper save block
  EXPECT_EQ(LE32(img, 86196 + 8), 0xEEFFDDCCu);
  EXPECT_EQ(LE32(img, 86196 + 4 + 4640), 0xEEFFDDDDu);
  EXPECT_EQ(LE32(img, 86196 + 46444), 0xAAu);      // career
  for (sInt i = 203388; i < kCard; i++) ASSERT_EQ(img[i], 0xAA) << "filler at " << i;
}

TEST_F(Memcard, WrittenReadAndWrittenAgainIsByteIdentical) {
  SaveWorld w;
  w.Populate();
  ASSERT_EQ(w.save->WriteMemcard(), 0);
  Bytes first = File();
  SaveWorld other;
  lark_test::LogCapture log;
  ASSERT_EQ(other.save->ReadMemcard(), 0);
  EXPECT_TRUE(log.Contains("Checksum of saved data is correct"));
  EXPECT_EQ(other.Serialised(), w.Serialised());
  EXPECT_EQ(other.save->userJumpers.jumpers[1].GetInt(ATTR_ID), 502);
  ASSERT_EQ(other.save->WriteMemcard(), 0);
  EXPECT_EQ(File(), first);
  EXPECT_FALSE(std::filesystem::exists("memcard.bad"));
}

TEST_F(Memcard, BadCardsAreReportedKeptAndLeaveTheDataAsItWas) {
  SaveWorld writer;
  writer.Populate();
  ASSERT_EQ(writer.save->WriteMemcard(), 0);
  const Bytes good = File();
  // A card whose check value is right but whose data do not parse (career block version 3).
  Bytes unparsable = Unscrambled(good);
  unparsable[86192 + 4 + 46444 + 4] = 3;
  sU32 crc = sCrc32(unparsable.data() + 4, kCard - 4, sSAVE_CRC_START);
  for (int i = 0; i < 4; i++) unparsable[i] = sU8(crc >> (8 * i));
  unparsable = Unscrambled(unparsable);

  struct Case {
    const char* what;
    Bytes card;
  };
  auto flipped = [&](size_t at) {
    Bytes b = good;
    b[at] ^= 0x10;
    return b;
  };
  Bytes longer = good;
  longer.insert(longer.end(), 4, 0xAA);
  const Case cases[] = {
      {"cut", Bytes(good.begin(), good.end() - 1)},
      {"empty", {}},
      {"longer", longer},
      {"flipped check value", flipped(2)},
      {"flipped own jumper byte", flipped(90000)},
      {"flipped filler", flipped(kCard - 1)},
      {"valid check value, unparsable data", unparsable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove("memcard.bad");
    Store(c.card);
    SaveWorld reader;  // defaults, plus one change that must survive
    reader.save->options.language = 0;
    reader.careers[1].SeriesCount = 2;
    const Bytes before = reader.Serialised();
    lark_test::LogCapture log;
    EXPECT_EQ(reader.save->ReadMemcard(), -3);
    EXPECT_TRUE(log.Contains("Reading failed"));
    EXPECT_EQ(reader.Serialised(), before);
    EXPECT_EQ(reader.careers[1].SeriesCount, 2);
    EXPECT_EQ(File(), c.card);                  // the card itself is untouched ...
    EXPECT_EQ(File("memcard.bad"), c.card);     // ... and kept beside it
    // A later save replaces the card; the bad one stays kept.
    ASSERT_EQ(reader.save->WriteMemcard(), 0);
    EXPECT_EQ(File("memcard.bad"), c.card);
  }
}

TEST_F(Memcard, MissingCardAndFailedWrites) {
  SaveWorld w;
  lark_test::LogCapture log;
  EXPECT_EQ(w.save->ReadMemcard(), -3);
  EXPECT_TRUE(log.Contains("Problems during memcard access!"));
  EXPECT_FALSE(std::filesystem::exists("memcard.bad"));

  w.Populate();
  ASSERT_EQ(w.save->WriteMemcard(), 0);
  const Bytes old = File();
  w.save->options.language = 0;
  lark_win32::SetWriteFileHook([](DWORD) { return false; });  // the disk is full
  log.Clear();
  EXPECT_EQ(w.save->WriteMemcard(), -1);
  EXPECT_TRUE(log.Contains("Error writing Memory card data! Error: "));
  EXPECT_TRUE(log.Contains("Generic save error!"));
  lark_win32::SetWriteFileHook({});
  EXPECT_EQ(File(), old);
}

}  // namespace
