// Effect sets: a hand-assembled record read to its numbers, written back byte for byte by the set and by
// the generators' writer, table C without index, damaged records refused.
#include <gtest/gtest.h>

#include <vector>

#include "base/_effect.hpp"
#include "base/render/immediate.hpp"
#include "tests/base/bone/bone_fixture.hpp"
#include "tests/support/broker_scope.hpp"
#include "tools/dataset.hpp"
#include "tools/fxset_file.hpp"

using bone_test::Words;

namespace {

// Version 2: two spawn points of id 256 and one of id 7, one matrix, one record with a track of two keys
// of one channel, one small record; table C has no index.
Words Record(int cIndex = 0) {
  Words w;
  // After the version come the counts in the order of the data below: spawn points and their
  // index, matrices and their index, table C and its index, table D and its index.
  w.U(2).S(3).S(2).S(1).S(1).S(1).S(cIndex).S(1).S(1).U(0);
  // A spawn point is six words: position, size, colour and corner number.
  w.F(1).F(2).F(3).F(4).U(0xFF102030).U(1);
  w.F(5).F(6).F(7).F(8).U(0xFF405060).U(3);
  w.F(9).F(10).F(11).F(12).U(0xFF708090).U(2);
  // An index entry is id, first record, count: id 256 covers points 0 and 1, id 7 covers point 2.
  w.U(256).S(0).S(2).U(7).S(2).S(1);
  w.Identity().U(0x55).S(0).S(1);
  w.U(2).U(0x9001).F(2.5f).U(0x66);
  // The record has eight track places. Place 0 is empty, and place 1 holds a track with its two
  // values, its two times and eight further floats.
  w.U(0).U(1).U(1).U(11).U(12).U(13).F(1.0f).S(2).S(1).F(0.25f).F(0.75f).F(0).F(40).F(1).F(2).F(3).F(4).F(5).F(6).F(7).F(8);
  // A single zero stands for each of the six places left, 2 to 7.
  for (int k = 2; k < 8; k++) w.U(0);
  // Must agree with the count in the header, or the reader would take table D's words for an
  // index.
  if (cIndex) w.U(0x9001).S(0).S(1);
  w.U(1).U(0x77).F(0.5f).F(1.5f).U(0x88).U(0x33).S(0).S(1);
  return w;
}

TEST(FxSet, HandAssembledRecordReadsToItsNumbersAndWritesBackTheSameBytes) {
  lark_test::BrokerScope broker;
  Words w = Record();
  sFxSet* set = new sFxSet;
  sStream in(static_cast<const void*>(w.bytes.data()), sInt(w.bytes.size()));
  ASSERT_TRUE(set->Read(in));
  // Nothing may be left over: a wrong size for any table would show here.
  EXPECT_EQ(in.Left(), 0);
  sBillboardVertex* first = nullptr;
  ASSERT_EQ(set->Find(256, &first), 2);
  EXPECT_EQ(first, set->A);
  EXPECT_EQ(set->A[1].Pos.z, 7.0f);
  EXPECT_EQ(set->A[1].Size, 8.0f);
  EXPECT_EQ(set->A[1].Color, 0xFF405060u);
  EXPECT_EQ(set->A[1].DU, 0.5f);  // corner 3
  EXPECT_EQ(set->A[1].DV, 0.5f);
  EXPECT_EQ(set->Find(7, &first), 1);
  EXPECT_EQ(first, set->A + 2);
  // An unknown id also clears the pointer, which still held the result of the lookup before.
  EXPECT_EQ(set->Find(8, &first), 0);
  EXPECT_EQ(first, nullptr);
  ASSERT_EQ(set->CIndexCount, 1);  // made from the records
  EXPECT_EQ(set->CIndex[0].Id, 0x9001u);
  EXPECT_EQ(set->CIndex[0].Count, 1);
  EXPECT_EQ(set->C[0].Value, 2.5f);
  // The record holds no -1; the reader sets it.
  EXPECT_EQ(set->C[0].Lead[0], -1.0f);
  ASSERT_NE(set->C[0].Tracks[1], nullptr);
  EXPECT_EQ(set->C[0].Tracks[1]->Keys(), 2);
  EXPECT_EQ(set->C[0].Tracks[1]->Times[1], 40.0f);
  EXPECT_EQ(set->D[0].D, 0x88u);

  Words expect = Record(1);  // the made index is written
  // Eight spare bytes let a writer that produces too much show up as a longer result, since the
  // buffer is then cut to the position reached.
  std::vector<uint8_t> out(expect.bytes.size() + 8);
  sStream os(static_cast<void*>(out.data()), sInt(out.size()));
  ASSERT_TRUE(set->Write(os));
  out.resize(size_t(os.Pos()));
  EXPECT_EQ(out, expect.bytes);
  set->Release();
}

TEST(FxSet, GeneratorWriterProducesTheHandAssembledFileAndTheBrokerLoadsIt) {
  larkdata::FxSetData d;
  d.AddSpawns(256, {{1, 2, 3, 4, 0xFF102030, 1}, {5, 6, 7, 8, 0xFF405060, 3}});
  d.AddSpawns(7, {{9, 10, 11, 12, 0xFF708090, 2}});
  std::array<float, 16> id{};
  // Steps of five hit elements 0, 5, 10 and 15, the diagonal of the matrix.
  for (int i = 0; i < 4; i++) id[size_t(i * 5)] = 1.0f;
  d.matrices.push_back(id);
  d.matrixIndex.push_back({0x55, 0, 1});
  larkdata::FxTrack track;
  track.words[0] = 11;
  track.words[1] = 12;
  track.words[2] = 13;
  track.keys = 2;
  track.channels = 1;
  track.values = {0.25f, 0.75f};
  track.times = {0, 40};
  track.extra = {1, 2, 3, 4, 5, 6, 7, 8};
  larkdata::FxRecord r;
  r.id = 0x9001;
  r.value = 2.5f;
  r.word = 0x66;
  // The record only points to the track, so the track must live until the file is written.
  r.tracks[1] = &track;
  d.records.push_back(r);
  d.words.push_back({0x77, 0.5f, 1.5f, 0x88});
  d.wordIndex.push_back({0x33, 0, 1});
  larkdata::Bytes file = larkdata::WriteFxSetFile(d);

  Words expect;
  // The file wraps the record in a header that names the class id twice, and in a closing word.
  // The record is the form without table C's index: unlike the set's own Write, the generator adds
  // none.
  expect.U(0xDEADBEEF).U(1).U(1).U(0).U(sCID_FXST).U(sCID_FXST);
  const Words rec = Record();
  expect.bytes.insert(expect.bytes.end(), rec.bytes.begin(), rec.bytes.end());
  expect.U(0xBADC0DED);
  EXPECT_EQ(file, expect.bytes);

  lark_test::BrokerScope broker;
  // The broker needs a prototype of the class before Load can make an object from the id in the
  // file.
  broker.AddClass(new sFxSet);
  sStream in(static_cast<const void*>(file.data()), sInt(file.size()));
  sObject* o = broker.Broker().Load(in);
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->GetClassId(), sCID_FXST);
  // The pointer argument may be null when only the count is wanted.
  EXPECT_EQ(static_cast<sFxSet*>(o)->Find(7, nullptr), 1);
  o->Release();

  larkdata::FxSetData bad;
  bad.spawns.push_back({});
  EXPECT_THROW(larkdata::WriteFxSetFile(bad), larkdata::DataError);
  // The entry now exists but claims two spawn points where there is one, so the writer must still
  // refuse.
  bad.spawnIndex.push_back({256, 0, 2});
  EXPECT_THROW(larkdata::WriteFxSetFile(bad), larkdata::DataError);
}

TEST(FxSet, DamagedRecordsAreRefused) {
  lark_test::BrokerScope broker;
  std::vector<std::pair<const char*, Words>> cases;
  {
    Words w;
    w.U(2).S(1).S(0).S(0).S(0).S(0).S(0).S(0).S(0).U(0).F(0).F(0).F(0).F(1).U(0).U(0);
    cases.push_back({"records without index", w});
  }
  {
    Words w;
    w.U(2).S(1).S(1).S(0).S(0).S(0).S(0).S(0).S(0).U(0).F(0).F(0).F(0).F(1).U(0).U(0).U(256).S(0).S(2);
    cases.push_back({"index past the records", w});
  }
  {
    Words w;
    // At 24 bytes each, 50000 spawn points need 1200000 bytes, while the stream ends right after
    // the header.
    w.U(2).S(50000).S(1).S(0).S(0).S(0).S(0).S(0).S(0).U(0);
    cases.push_back({"count past the record", w});
  }
  {
    Words w;
    w.U(2).S(0).S(0).S(0).S(0).S(1).S(0).S(0).S(0).U(0).U(2).U(1).F(1).U(0).U(1).U(0).U(0).U(0).U(0);
    // Two counts of 100000 with no data behind them; their product, 10000000000, does not fit 32
    // bits.
    w.S(100000).S(100000);
    cases.push_back({"track past the record", w});
  }
  for (auto& [what, w] : cases) {
    sFxSet* set = new sFxSet;
    sStream in(static_cast<const void*>(w.bytes.data()), sInt(w.bytes.size()));
    EXPECT_FALSE(set->Read(in)) << what;
    // A refused record must leave no spawn points behind, even where, as in the first case, one
    // was there to read.
    EXPECT_EQ(set->ACount, 0) << what;
    set->Release();
  }
}

}  // namespace
