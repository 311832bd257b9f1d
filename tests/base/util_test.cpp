// CRC-32, the random generator and the exchange sort.
#include <gtest/gtest.h>

#include <vector>

#include "base/_util.hpp"

namespace {

TEST(Crc32, StandardCheckValueAndChaining) {
  const char text[] = "123456789";
  EXPECT_EQ(~sCrc32(text, 9, 0xFFFFFFFFu), 0xCBF43926u);
  EXPECT_EQ(sCrcTable[1], 0x77073096u);
  EXPECT_EQ(sCrc32(text, 0, 0x1234u), 0x1234u);  // no inversion, no bytes
  EXPECT_EQ(sCrc32(text + 4, 5, sCrc32(text, 4, 0xFFFFFFFFu)), sCrc32(text, 9, 0xFFFFFFFFu));
}

TEST(Random, SequenceFromTheStartStateAndSeeding) {
  // The start state must be the first thing this program draws from.
  EXPECT_EQ(sRandom(), 46057);
  sSetRandomSeed(0x12345678u);
  EXPECT_EQ(sRandom(), 46057);

  sSetRandomSeed(99);
  sInt a = sRandom(), b = sRandom();
  sSetRandomSeed(99);
  EXPECT_EQ(sRandom32(), sU32(a) << 16 | sU32(b));
  sSetRandomSeed(99);
  EXPECT_EQ(sRandomN(65536), a);  // the raw value
  EXPECT_EQ(sRandomN(0), 0);
}

TEST(Random, RangesOfTheDerivedDraws) {
  sSetRandomSeed(7);
  for (int i = 0; i < 2000; i++) {
    EXPECT_EQ(sRandomN(1), 0);
    sInt n = sRandomN(10);
    EXPECT_TRUE(n >= 0 && n < 10);
    sInt big = sRandomN(100000);  // 64-bit product
    EXPECT_TRUE(big >= 0 && big < 100000);
    sF32 f = sRandomF(3.0f);
    EXPECT_TRUE(f >= 0.0f && f < 3.0f);
  }
  sSetRandomSeed(5);
  sInt r = sRandom();
  sSetRandomSeed(5);
  EXPECT_EQ(sRandomN(40000), sInt((sS64(r) * 40000) >> 16));
  sSetRandomSeed(5);
  EXPECT_EQ(sRandomF(2.0f), sF32(r) * 2.0f * (1.0f / 65536.0f));
}

TEST(SortByKey, ExchangeSortOrderIncludingTies) {
  struct Case {
    std::vector<sF32> keys;
    bool descending;
    std::vector<sInt> items;  // result, starting from 0, 1, 2, ...
  };
  const Case cases[] = {
      {{3, 1, 2}, false, {1, 2, 0}},
      {{3, 1, 2}, true, {0, 2, 1}},
      // Ties end where the exchanges leave them (a stable sort would give 1, 3, 0, 2).
      {{2, 1, 2, 1}, false, {1, 3, 2, 0}},
      {{1, 2, 1, 2}, true, {1, 3, 2, 0}},
      {{5}, false, {0}},
  };
  for (const Case& c : cases) {
    std::vector<sF32> keys = c.keys;
    std::vector<sInt> items(keys.size());
    for (size_t i = 0; i < items.size(); i++) items[i] = sInt(i);
    sSortByKey(items.data(), keys.data(), sInt(keys.size()), c.descending);
    EXPECT_EQ(items, c.items);
    for (size_t i = 0; i < items.size(); i++) EXPECT_EQ(keys[i], c.keys[size_t(items[i])]);
  }
  sSortByKey(nullptr, nullptr, 0, false);  // nothing to do
}

}  // namespace
