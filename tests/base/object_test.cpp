// Object base, reference counting, the broker's bookkeeping and the stream cursor.
#include <gtest/gtest.h>

#include "base/_object.hpp"
#include "tests/support/broker_scope.hpp"

namespace {

TEST(Object, ReferenceCountingAndLiveObjects) {
  lark_test::BrokerScope scope;
  sObject* o = new sObject;
  EXPECT_EQ(o->RefCount, 1);
  EXPECT_EQ(o->SaveIndex, -1);
  EXPECT_EQ(scope.Live(), 1);
  o->AddRef();
  o->Release();
  EXPECT_EQ(scope.Live(), 1);
  SafeRelease(o);
  EXPECT_EQ(o, nullptr);
  EXPECT_EQ(scope.Live(), 0);
}

TEST(Stream, WordsAreLittleEndianAndTheEndIsKept) {
  sU8 buf[8] = {};
  sStream w(static_cast<void*>(buf), 8);
  w.WriteU32(0x50414D42);
  w.WriteF32(1.0f);
  EXPECT_TRUE(w.Ok());
  w.WriteU32(7);
  EXPECT_TRUE(w.Failed());
  EXPECT_EQ(w.Pos(), 8);
  EXPECT_EQ(buf[0], 'B');
  EXPECT_EQ(buf[3], 'P');
  sStream r(static_cast<const void*>(buf), 8);
  EXPECT_EQ(r.ReadU32(), sMakeId("BMAP"));
  EXPECT_EQ(r.ReadF32(), 1.0f);
  EXPECT_EQ(r.ReadU32(), 0u);
  EXPECT_TRUE(r.Failed());
}

}  // namespace
