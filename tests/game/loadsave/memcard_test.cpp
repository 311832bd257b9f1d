// The memory-card file: layout of a hand-checked card, round trips, and every bad card reported and kept.
#include <gtest/gtest.h>

#include <cstring>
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

// 4 bytes of check value plus the 203568 bytes that GetSize() reports.
constexpr sInt kCard = 203572;

// The card is opened by a relative name, so each test runs with a scratch directory as the current
// one. TearDown removes the write hook and goes back to the previous directory before the scratch
// directory object is destroyed.
class Memcard : public ::testing::Test {
 protected:
  lark_test::ScratchDir dir{"loadsave_memcard"};
  std::filesystem::path previous = std::filesystem::current_path();
  void SetUp() override { std::filesystem::current_path(dir.Path()); }
  void TearDown() override {
    lark_win32::SetWriteFileHook({});
    std::filesystem::current_path(previous);
  }
  // A file that does not exist gives an empty vector, the same as an empty file; tests that care
  // about the difference ask the file system.
  static Bytes File(const char* name = "memcard.raw") {
    std::ifstream f(name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), {});
  }
  // The temporary stream truncates the old file and closes at the end of the statement, so the
  // bytes are on disk before the next read.
  static void Store(const Bytes& b, const char* name = "memcard.raw") {
    std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
  }
  // Works on a copy. Since the XOR is its own inverse, the same call also scrambles a plain image
  // again.
  static Bytes Unscrambled(Bytes b) {
    ScrambleBuffer(b.data(), sInt(b.size()), sMEMCARD_KEY, sMEMCARD_KEY_LENGTH);
    return b;
  }
  // The caller must leave four bytes from the offset on; there is no bounds check.
  static sU32 LE32(const Bytes& b, size_t at) {
    return sU32(b[at]) | sU32(b[at + 1]) << 8 | sU32(b[at + 2]) << 16 | sU32(b[at + 3]) << 24;
  }
};

TEST_F(Memcard, ScrambleIsItsOwnInverseWithTheKeyPlus128) {
  // 200 bytes run through the 74-byte key more than twice, so the restart of the key is covered.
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
  // The check value covers everything behind itself, the filler included, and is computed over the
  // unscrambled bytes.
  EXPECT_EQ(LE32(img, 0), sCrc32(img.data() + 4, kCard - 4, sSAVE_CRC_START));
  EXPECT_EQ(LE32(img, 4), 14u);
  EXPECT_EQ(LE32(img, 8), 0xABCABCABu);            // quiz table
  // The quiz table takes 900 bytes: 16 of head, ten entries of 88 and a 4-byte end mark, which is
  // read here.
  EXPECT_EQ(LE32(img, 8 + 900 - 4), 0xFEDCBA98u);
  EXPECT_EQ(LE32(img, 8 + 900), 41u);
  EXPECT_EQ(LE32(img, 8 + 904), 0xABCABCABu);      // first hill table
  // The 41 * 4 hill tables take 520 bytes each: 912 + 164 * 520 = 86192. Offsets here are 4 higher
  // than in the serialised form because the check value comes first.
  EXPECT_EQ(LE32(img, 86192), 0xAAu);              // own jumpers
  EXPECT_EQ(LE32(img, 86196 + 4), 14u);            // first jumper save block
  EXPECT_EQ(LE32(img, 86196 + 8), 0xEEFFDDCCu);
  // Last word of the first jumper block, which is 4644 bytes long. Ten of these and a 4-byte head
  // make the 46444 used for the career offset.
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
  // Set beforehand to show that a good read clears the flag.
  other.save->cardDamaged = true;  // from an earlier read
  ASSERT_EQ(other.save->ReadMemcard(), 0);
  EXPECT_FALSE(other.save->cardDamaged);
  EXPECT_TRUE(log.Contains("Checksum of saved data is correct"));
  EXPECT_EQ(other.Serialised(), w.Serialised());
  EXPECT_EQ(other.save->userJumpers.jumpers[1].GetInt(ATTR_ID), 502);
  ASSERT_EQ(other.save->WriteMemcard(), 0);
  // The whole files are compared, so filler and check value must come out the same as well.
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
  // Skips the career tag at 132640 and changes the version byte behind it. The order matters from
  // here: change the plain image, compute the check value, store it, then scramble.
  unparsable[86192 + 4 + 46444 + 4] = 3;
  sU32 crc = sCrc32(unparsable.data() + 4, kCard - 4, sSAVE_CRC_START);
  for (int i = 0; i < 4; i++) unparsable[i] = sU8(crc >> (8 * i));
  unparsable = Unscrambled(unparsable);

  struct Case {
    const char* what;
    Bytes card;
  };
  // Under the XOR, one flipped bit in the scrambled card is the same flipped bit in the plain
  // image.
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
    // Without this, the kept copy from the previous case could pass for this one's.
    std::filesystem::remove("memcard.bad");
    Store(c.card);
    SaveWorld reader;  // defaults, plus one change that must survive
    reader.save->options.language = 0;
    reader.careers[1].SeriesCount = 2;
    const Bytes before = reader.Serialised();
    lark_test::LogCapture log;
    EXPECT_EQ(reader.save->ReadMemcard(), -3);
    EXPECT_TRUE(log.Contains("Reading failed"));
    EXPECT_TRUE(reader.save->cardDamaged);
    EXPECT_EQ(reader.Serialised(), before);
    // The career blocks belong to SaveWorld and not to the save data, so they are checked on their
    // own. In the unparsable card the jumpers stand before the faulty career part, and their
    // SeriesCount of 1 must not have replaced the 2.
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
  // Comes before the first write, while the scratch directory holds no card. The result is -3 as
  // for a bad card; cardDamaged tells the two apart.
  EXPECT_EQ(w.save->ReadMemcard(), -3);
  EXPECT_TRUE(log.Contains("Problems during memcard access!"));
  EXPECT_FALSE(std::filesystem::exists("memcard.bad"));
  EXPECT_FALSE(w.save->cardDamaged);  // no card is not a damaged one

  w.Populate();
  ASSERT_EQ(w.save->WriteMemcard(), 0);
  const Bytes old = File();
  // Makes the new state differ from the card on disk, so the comparison below would notice a
  // partial or completed write.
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

namespace {

// A card put together field by field from the layout, independently of the writers.
struct Builder {
  Bytes b;
  void U8(sU8 v) { b.push_back(v); }
  // Low byte first, whatever the byte order of the machine.
  void U32(sU32 v) {
    for (int i = 0; i < 4; i++) b.push_back(sU8(v >> (8 * i)));
  }
  void F32(sF32 f) {
    sU32 v;
    std::memcpy(&v, &f, 4);
    U32(v);
  }
  // Writes exactly the given number of 16-bit units. Once the terminator is reached the source is
  // not read again and zeros follow, and the last unit is zero even for a text that is too long.
  // "Net1" in 16 units gives 4 letters and 12 zeros, 32 bytes.
  void Text(const char16_t* t, int units) {
    bool end = false;
    for (int i = 0; i < units; i++) {
      char16_t c = end || i == units - 1 ? 0 : t[i];
      end = end || c == 0;
      U8(sU8(c));
      U8(sU8(c >> 8));
    }
  }
  void Zeros(size_t n) { b.insert(b.end(), n, 0); }
};

TEST_F(Memcard, HandAssembledCardReads) {
  Builder c;
  c.U32(14);
  c.U32(0xABCABCAB);  // quiz table
  c.U32(14);
  c.U32(10);
  c.U32(1);
  for (int i = 0; i < 10; i++) {
    c.U32(i == 0 ? 7000 : 0);
    c.Text(i == 0 ? u"Hand" : u"", 40);
    c.U32(i == 0 ? 31 : 0);
  }
  c.U32(0xFEDCBA98);
  c.U32(41);
  for (int h = 0; h < 41; h++)
    for (int k = 0; k < 4; k++) {
      c.U32(0xABCABCAB);
      c.U32(14);
      c.U32(5);
      c.U32(k % 2 ? 3 : 2);
      for (int i = 0; i < 5; i++) {
        // The values depend on hill and rank, so a table read into the wrong place shows: hill 40,
        // rank 4 has distance 100 + 40 + 4 = 144 and total 40.
        for (sF32 v : {1.0f, 2.0f, sF32(h), 100.0f + h + i, 90.0f}) c.F32(v);  // style, points, total, distance, speed
        c.Text(u"Rec", 40);
      }
      c.U32(0xFEDCBA98);
    }
  c.U32(0xAA);  // own jumpers
  // The last byte is the number of own jumpers. Ten blocks follow regardless of it.
  for (sU8 v : {1, 0xAA, 0xCC, 1}) c.U8(v);
  sJumper attrs;
  attrs.SetDefaults();
  attrs.SetInt(ATTR_ID, 501);
  for (int i = 0; i < 10; i++) {
    c.U32(14);
    c.U32(0xEEFFDDCC);
    // The attribute bytes are followed by their own check value, so the id must be set before both
    // are copied.
    c.b.insert(c.b.end(), attrs.Attr, attrs.Attr + 824);
    c.U32(attrs.Crc);
    c.U8(0);
    c.U8(0);
    c.Text(u"Hanna", 32);
    c.Text(u"Berg", 32);
    c.Zeros(2);
    for (int r = 0; r < 3; r++) {
      for (sF32 v : {sF32(120 + r), 88.0f, 50.0f, 17.5f, 67.5f}) c.F32(v);
      c.Zeros(4);
    }
    c.Zeros(4);
    c.b.insert(c.b.end(), 3596, 0xAA);  // no career block: the card's filler stays
    c.U32(0xEEFFDDDD);
  }
  c.U32(0xAA);  // career
  // The first byte is the version and the third the league index.
  for (sU8 v : {4, 1, 2, 0}) c.U8(v);
  for (int i = 0; i < 10; i++) c.U32(i == 0 ? 501 : 0xFFFFFFFF);
  for (int i = 0; i < 64; i++) c.U8(i == 5 ? 0 : 1);
  c.U32(12);
  for (int r = 0; r < 72; r++) {
    // The row mark; as a little-endian word it is 0xAB00DE01.
    for (sU8 v : {1, 0xDE, 0x00, 0xAB}) c.U8(v);
    for (int k = 0; k < 8; k++) {
      // An id stored with 0xF000 added marks a career jumper: 61941 reads back as jumperId 501
      // with career set to 1.
      c.U32(r == 3 && k == 1 ? 501 + 0xF000 : 0xFFFFFFFF);
      c.F32(r == 3 && k == 1 ? 250.0f : 0.0f);
      c.U32(0xFFFFFFFF);
    }
    for (int s = 0; s < 60; s++) {
      c.U32(0xFFFFFFFF);
      c.F32(0.0f);
    }
    // The ranking is stored at the end of each row, but is read into the separate savedRanking
    // array.
    c.U32(r);  // saved ranking
  }
  c.U32(4);
  c.U32(5);
  // Thirteen words a slip, floats given as bit patterns: 0x3F666666 is 0.9 and 0x3F000000 is the
  // 0.5 expected in stakeFraction.
  for (int i = 0; i < 10; i++)
    for (sU32 w : {0u, 0x3F666666u, 0x3F666666u, 0x3F666666u, 0x3F666666u, 1u, 0u, 0u, 0u, 0x3F000000u, 0u,
                   0x3F800000u, 100u})
      c.U32(w);
  c.U32(1);
  c.U32(2);
  for (int t = 0; t < 8; t++) {
    c.F32(50.0f * t);
    c.U32(7 - t);
  }
  c.U32(0xAA);  // options: words 0-32, 34, 33, 35-40, 41 with bit 8, 42
  for (int w = 0; w < 43; w++) c.U32(w == 16 ? 1 : (w == 41 ? 0x100 : 0));
  c.U32(0xAA);
  for (int i = 0; i < 24; i++) c.U8(i == 2);
  c.U32(0xAA);
  for (int n = 0; n < 216; n++) {
    c.Text(u"First", 32);
    c.Text(n == 215 ? u"Last" : u"", 32);
  }
  // The three closing texts take 32 + 32 + 64 = 128 bytes.
  c.Text(u"Net1", 16);
  c.Text(u"Net2", 16);
  c.Text(u"10.0.0.1", 32);
  // Catches a slip in the assembly above before the reader is blamed for it.
  ASSERT_EQ(c.b.size(), 203384u);

  // Filled first, so the 184 bytes behind the data stay 0xAA and are part of the check value.
  Bytes card(kCard, 0xAA);
  std::memcpy(card.data() + 4, c.b.data(), c.b.size());
  sU32 crc = sCrc32(card.data() + 4, kCard - 4, 0x4B52414Cu);
  for (int i = 0; i < 4; i++) card[i] = sU8(crc >> (8 * i));
  // Scrambled by hand and not through ScrambleBuffer, so an error there cannot cancel itself out.
  for (int i = 0; i < kCard; i++) card[i] ^= sU8(sMEMCARD_KEY[i % 74] + 128);
  Store(card);

  SaveWorld w;
  ASSERT_EQ(w.save->ReadMemcard(), 0);
  const sSaveData& d = *w.save;
  auto* q = static_cast<sRecordEntryInt*>(d.quizRecords->GetEntry(0));
  EXPECT_EQ(q->First, 7000);
  EXPECT_EQ(q->Second, 31);
  EXPECT_EQ(std::u16string(q->Name), u"Hand");
  auto* r = static_cast<sRecordEntryReal*>(d.singlePointsRecords[40]->GetEntry(4));
  EXPECT_EQ(r->Result.Distance, 144.0f);
  EXPECT_EQ(r->Result.Total, 40.0f);
  EXPECT_EQ(r->Result.Style, 1.0f);
  EXPECT_EQ(d.userJumpers.count, 1);
  // The count is 1, yet the tenth jumper is filled too: the reader takes all ten blocks.
  EXPECT_EQ(d.userJumpers.jumpers[9].GetInt(ATTR_ID), 501);
  EXPECT_EQ(std::u16string(d.userJumpers.jumpers[0].LastName), u"Berg");
  EXPECT_EQ(d.userJumpers.jumpers[0].Rounds[2].Distance, 122.0f);
  EXPECT_EQ(d.career.league, &sLeagues[2]);
  EXPECT_EQ(d.career.header[0], 501);
  EXPECT_EQ(d.career.flags[5], 0);
  EXPECT_EQ(d.career.savedDay, 12);
  EXPECT_EQ(d.career.results[3].jumperId[1], 501);
  EXPECT_EQ(d.career.results[3].career[1], 1);
  EXPECT_EQ(d.career.results[3].total[1], 250.0f);
  EXPECT_EQ(d.career.savedRanking[71], 71);
  EXPECT_EQ(d.career.careerValue2, 2);
  EXPECT_EQ(d.career.careerValue5, 5);
  EXPECT_EQ(d.career.betSlips[9].stakeFraction, 0.5f);
  EXPECT_EQ(d.career.teams[7].id, 0);
  EXPECT_EQ(d.options.language, 1);
  EXPECT_EQ(d.options.rowWord5, 0u);
  EXPECT_EQ(d.options.value41, 0u);
  EXPECT_EQ(d.challenges[2], 1);
  EXPECT_EQ(std::u16string(d.names[215].Last), u"Last");
  EXPECT_EQ(std::u16string(d.savedHostAddress), u"10.0.0.1");
  // Written again, the card is the hand-made one byte for byte.
  ASSERT_EQ(w.save->WriteMemcard(), 0);
  Bytes again = File();
  ASSERT_EQ(again.size(), card.size());
  for (size_t i = 4; i < card.size(); i++) ASSERT_EQ(again[i], card[i]) << "byte " << i;
}

}  // namespace
