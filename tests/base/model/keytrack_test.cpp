// Key sets: plain and sprite tracks, their order through a record, refusals.
#include <gtest/gtest.h>

#include <vector>

#include "base/_util.hpp"
#include "tests/base/model/model_words.hpp"
#include "tests/support/broker_scope.hpp"

namespace {

using lark_test::Words;

// A set of three tracks as the record stores them: written from the last list item to the first.
Words SetWords(sU32 typeOfSecond = 0) {
  Words w;
  w.U(1).U(3);
  const sU32 ids[3] = {30, 20, 10};
  for (int t = 0; t < 3; t++) {
    w.U(t == 1 ? typeOfSecond : 0).U(ids[t]).U(1).U(2);
    for (int k = 0; k < 2; k++) w.F(float(t)).F(1.0f).F(2.0f).F(0.5f).U(0xFF00FF00u).U(sU32(k + 6));
  }
  return w;
}

TEST(KeySet, PlainTracksKeepTheirOrderThroughTheRecord) {
  lark_test::BrokerScope broker;
  sKeySet* set = new sKeySet;
  set->PlainTracks = 1;
  Words in = SetWords();
  sStream rs(static_cast<const void*>(in.w.data()), sInt(in.w.size() * 4));
  ASSERT_TRUE(set->Read(rs));
  ASSERT_EQ(set->Tracks->Count, 3);
  const sU32 order[3] = {10, 20, 30};
  for (int i = 0; i < 3; i++) {
    sKeyTrack* t = dynamic_cast<sKeyTrack*>(set->Tracks->Items[i]);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->Id, order[i]);
    EXPECT_EQ(t->KeyCount, 2);
    EXPECT_EQ(t->Keys[1].Word, 0xFF00FF00u);
    EXPECT_EQ(t->Keys[1].A, 0.5f);
  }
  std::vector<sU32> out(in.w.size() + 8);
  sStream ws(static_cast<void*>(out.data()), sInt(out.size() * 4));
  ASSERT_TRUE(set->Write(ws));
  out.resize(size_t(ws.Pos()) / 4);
  // The plain key's last word is a float: the corner word 6/7 read as a float and back keeps its bits.
  EXPECT_EQ(out, in.w);
  set->Release();
}

TEST(KeySet, SpriteTracksBecomeBillboardVerticesAndBadTypesStopReading) {
  lark_test::BrokerScope broker;
  sKeySet* set = new sKeySet;
  Words in = SetWords();
  sStream rs(static_cast<const void*>(in.w.data()), sInt(in.w.size() * 4));
  ASSERT_TRUE(set->Read(rs));
  sSpriteKeyTrack* t = dynamic_cast<sSpriteKeyTrack*>(set->Tracks->Items[0]);  // id 10, written last
  ASSERT_NE(t, nullptr);
  sBillboardVertex expect;
  expect.SetCorner({2.0f, 1.0f, 2.0f}, 0.5f, 0xFF00FF00u, 7);
  EXPECT_EQ(t->Keys[1].Pos.x, expect.Pos.x);
  EXPECT_EQ(t->Keys[1].DU, expect.DU);
  EXPECT_EQ(t->Keys[1].DV, expect.DV);
  set->Release();

  sKeySet* bad = new sKeySet;
  bad->PlainTracks = 1;
  Words typed = SetWords(1);
  sStream bs(static_cast<const void*>(typed.w.data()), sInt(typed.w.size() * 4));
  EXPECT_FALSE(bad->Read(bs));
  EXPECT_EQ(bad->Tracks->Count, 1);  // the track before the bad one was read
  bad->Release();
}

void WriteSpriteSet() {
  sKeySet set;
  Words in = SetWords();
  sStream rs(static_cast<const void*>(in.w.data()), sInt(in.w.size() * 4));
  set.Read(rs);
  std::vector<sU32> out(256);
  sStream ws(static_cast<void*>(out.data()), 1024);
  set.Write(ws);
}

TEST(KeySetDeath, WritingSpriteTracksOrCopyingASetIsFatal) {
  EXPECT_EXIT(WriteSpriteSet(), testing::ExitedWithCode(1), "");
  EXPECT_EXIT(sKeySet().Copy(nullptr), testing::ExitedWithCode(1), "");
}

}  // namespace
