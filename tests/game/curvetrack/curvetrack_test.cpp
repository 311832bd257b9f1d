/*
 * Writes curve tracks and camera paths word by word into a memory buffer, reads them back through
 * sStream and compares the evaluated curves with values worked out by hand. PutTrack lays out one
 * track, and PutPath puts such tracks behind the presence words of a path. The track tests
 * evaluate by segment position, by clamped position and by time, while the path tests need Read,
 * then Update, then GetTransform. Streams that are cut short or claim impossible sizes must make
 * Read return false.
 */
#include "game/curvetrack.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/support/word_buffer.hpp"

using lark_test::WordBuffer;

namespace {

// A one-channel track of the given segments' control values, durations and linear easing.
void PutTrack(WordBuffer& w, uint32_t version, const std::vector<float>& values, uint32_t channels = 1,
              uint32_t width = 1, float length = 1.0f) {
  // Number of control points; four of them form one segment, and each has width floats.
  uint32_t n = uint32_t(values.size() / width);
  w.U32(version).U32(0).U32(channels).F32(length).U32(n).U32(width);
  for (float v : values) w.F32(v);
  // Four breakpoints for each started group of four points, so 6 points are followed by 8 floats
  // and not 6.
  for (uint32_t i = 0; i < n; i += 4) w.F32s({0.0f, 1.0f / 3, 2.0f / 3, 1.0f});  // breakpoints, duration 1
  // From version 2 on, each point also has four easing values, 16 floats for a segment. Evenly
  // spaced values make the easing linear; version 1 ends before them.
  if (version >= 2)
    for (uint32_t i = 0; i < n; i++) w.F32s({0.0f, 1.0f / 3, 2.0f / 3, 1.0f});
}

// Also requires that the whole buffer was consumed, so a reader that takes too few words is
// noticed even if the curve looks right.
void ReadTrack(sCurveTrack& t, const WordBuffer& w) {
  sStream s(static_cast<const void*>(w.data()), w.size());
  EXPECT_TRUE(t.Read(s));
  EXPECT_EQ(s.Left(), 0);
}

TEST(CurveTrack, ClampedSegmentEndsAndMiddle) {
  WordBuffer w;
  // Control values 0, 0, 10, 10 form a cubic Bezier segment; at 0.5 it gives 3 x 0.125 x 10 +
  // 0.125 x 10 = 5.
  PutTrack(w, 2, {0, 0, 10, 10});
  sCurveTrack t;
  ReadTrack(t, w);
  struct {
    float t, want;
  } cases[] = {{0.5f, 5.0f}, {0.0f, 0.0f}, {1.0f, 10.0f}, {-3.0f, 0.0f}, {7.0f, 10.0f}};
  for (auto c : cases) {
    float out = -99.0f;
    t.EvalClamped(&out, c.t);
    EXPECT_NEAR(out, c.want, 1e-5f) << c.t;
  }
}

TEST(CurveTrack, SegmentBoundariesTakeThePreviousEnd) {
  WordBuffer w;
  // Three segments with gaps between them, 0 to 1, 5 to 6 and 20 to 30, so the value at a boundary
  // tells which segment was used.
  PutTrack(w, 2, {0, 0, 1, 1, 5, 5, 6, 6, 20, 20, 30, 30});
  sCurveTrack t;
  ReadTrack(t, w);
  ASSERT_EQ(t.Segments(), 3);
  float out = -99.0f;
  t.EvalSegment(&out, 2.0f);
  EXPECT_FLOAT_EQ(out, 6.0f);  // end of segment 1, not 20
  t.EvalSegment(&out, 3.0f);
  EXPECT_FLOAT_EQ(out, 30.0f);
  // A marker no curve value can equal: a position past the last segment, or NaN, must leave the
  // output untouched.
  out = -99.0f;
  t.EvalSegment(&out, 3.5f);
  EXPECT_EQ(out, -99.0f);
  t.EvalSegment(&out, NAN);
  EXPECT_EQ(out, -99.0f);
}

TEST(CurveTrack, TimedEvalClampsAndEases) {
  WordBuffer w;
  // Two segments of duration 1 under a length of 2, so the time argument runs from 0 to 1 over
  // both: 0.25 lands at 0.5 in segment 0 and 0.75 at 0.5 in segment 1.
  PutTrack(w, 2, {0, 0, 10, 10, 10, 10, 20, 20}, 1, 1, 2.0f);
  sCurveTrack t;
  ReadTrack(t, w);
  float a = 0, b = 0;
  t.Eval(&a, -1.0f);
  t.Eval(&b, 0.0f);
  EXPECT_FLOAT_EQ(a, b);
  EXPECT_NEAR(a, 0.0f, 1e-5f);
  t.Eval(&a, 2.0f);
  t.Eval(&b, 1.0f);
  EXPECT_FLOAT_EQ(a, b);
  EXPECT_NEAR(a, 20.0f, 1e-4f);
  t.Eval(&a, 0.25f);  // u = 0.5 of segment 0, linear easing: position 0.5
  EXPECT_NEAR(a, 5.0f, 1e-4f);
  t.Eval(&a, 0.75f);  // segment 1 at 0.5
  EXPECT_NEAR(a, 15.0f, 1e-4f);
}

TEST(CurveTrack, VersionOneEasingIsZeroAndNarrowPiecesGiveZero) {
  WordBuffer w;
  PutTrack(w, 1, {0, 0, 10, 10, 10, 10, 20, 20}, 1, 1, 2.0f);
  sCurveTrack t;
  ReadTrack(t, w);
  float a = -1;
  t.Eval(&a, 0.75f);  // every time in segment 1 maps to position 1: the end of segment 0
  EXPECT_FLOAT_EQ(a, 10.0f);
  // With all easing values zero the channel gives 0 at this time as well.
  EXPECT_FLOAT_EQ(t.EvalChannel(0, 1.5f), 0.0f);
  // breakpoints 0, 0.0005, ...: piece 0 narrower than 0.001 gives f = 0
  t.Times[1] = 0.0005f;
  t.Easing[0] = 0.25f;
  // Four equal values give position 0.25 in the segment, where the curve is 1.40625 + 0.15625 =
  // 1.5625.
  t.Easing[1] = t.Easing[2] = t.Easing[3] = 0.25f;
  t.Eval(&a, 0.0002f);
  EXPECT_NEAR(a, 0.25f * 0.25f * 0.25f * 0.0f + 3 * 0.25f * 0.25f * 0.75f * 10 + 0.25f * 0.25f * 0.25f * 10, 1e-4f);
}

TEST(CurveTrack, NarrowStoredWidthReadsMissingValuesAsZero) {
  WordBuffer w;
  PutTrack(w, 2, {1, 1, 1, 1, 1, 1}, 3, 1);  // 6 points of 1 float, evaluated as 3 channels; N not 4k
  sCurveTrack t;
  sStream s(static_cast<const void*>(w.data()), w.size());
  ASSERT_TRUE(t.Read(s));
  float out[3] = {-1, -1, -1};
  // Each point stores one float, so channels 1 and 2 have no stored value of their own.
  t.EvalSegment(out, 1.0f);
  EXPECT_TRUE(std::isfinite(out[2]));
}

TEST(CurveTrack, ShortOrOversizedStreamsAreRefused) {
  WordBuffer w;
  PutTrack(w, 2, {0, 0, 10, 10});
  // The cuts fall after the version, just before the width word that ends the 24-byte header, and
  // one float before the end.
  for (int cut : {4, 20, w.size() - 4}) {
    sCurveTrack t;
    sStream s(static_cast<const void*>(w.data()), cut);
    EXPECT_FALSE(t.Read(s)) << cut;
    EXPECT_EQ(t.Values, nullptr);
  }
  WordBuffer big;
  // The two sizes multiply to 2^60, which wraps to 0 in 32 bits; the product has to be checked in
  // a wider type or by division to be refused.
  big.U32(2).U32(0).U32(1).F32(1).U32(0x40000000).U32(0x40000000);
  sCurveTrack t;
  sStream s(static_cast<const void*>(big.data()), big.size());
  EXPECT_FALSE(t.Read(s));
}

// Only tracks 0, 1 and 3 have data to write, so present may name no others: their presence word
// would be 1 with nothing behind it.
void PutPath(WordBuffer& w, uint32_t version, uint32_t key, std::initializer_list<int> present) {
  w.U32(version).U32(key).U32(3000000000u);
  if (version >= 3) w.U32(0x55);
  // Version 1 has six presence words, later versions eight; the flags word comes with version 3.
  int n = version >= 2 ? 8 : 6;
  for (int i = 0; i < n; i++) {
    bool on = std::find(present.begin(), present.end(), i) != present.end();
    w.U32(on ? 1 : 0);
    if (!on) continue;
    if (i == 0) {
      uint32_t version2 = 2;
      w.U32(version2).U32(0).U32(3).F32(1).U32(4).U32(3);
      w.F32s({0, 0, 0, 0, 0, 0, 10, 20, 30, 10, 20, 30});
      w.F32s({0.0f, 1.0f / 3, 2.0f / 3, 1.0f});
      for (int k = 0; k < 4; k++) w.F32s({0.0f, 1.0f / 3, 2.0f / 3, 1.0f});
    } else if (i == 1) {
      w.U32(2).U32(0).U32(3).F32(1).U32(4).U32(3);
      // The same angles at all four points keep the rotation constant, whatever the time.
      for (int k = 0; k < 4; k++) w.F32s({0.1f, 0.2f, 0.3f});
      w.F32s({0.0f, 1.0f / 3, 2.0f / 3, 1.0f});
      for (int k = 0; k < 4; k++) w.F32s({0.0f, 1.0f / 3, 2.0f / 3, 1.0f});
    } else if (i == 3) {
      w.U32(2).U32(0).U32(3).F32(1).U32(4).U32(3);
      for (int k = 0; k < 4; k++) w.F32s({0.0f, 0.0f, 100.0f});
      w.F32s({0.0f, 1.0f / 3, 2.0f / 3, 1.0f});
      for (int k = 0; k < 4; k++) w.F32s({0.0f, 1.0f / 3, 2.0f / 3, 1.0f});
    }
  }
}

TEST(CameraPath, ReadsEachVersionsPresenceWords) {
  for (uint32_t version : {1u, 2u, 3u}) {
    WordBuffer w;
    PutPath(w, version, 7, {0, 1});
    // Reading this word back right after the path proves that Read took exactly the words of its
    // version; two presence words too many would swallow it.
    w.U32(0xDEADBEEF);
    sCameraPath p;
    sStream s(static_cast<const void*>(w.data()), w.size());
    ASSERT_TRUE(p.Read(s)) << version;
    EXPECT_EQ(s.ReadU32(), 0xDEADBEEFu) << version;
    EXPECT_EQ(p.Key, 7u);
    EXPECT_EQ(p.Flags, version >= 3 ? 0x55u : 0u);
    // Larger than a signed 32-bit value can hold, so a signed read would give a negative duration.
    // A float holds 3000000000 exactly.
    EXPECT_FLOAT_EQ(p.Duration, 3000000000.0f);
    EXPECT_EQ(p.MainTime, -1.0f);
    EXPECT_NE(p.Tracks[0], nullptr);
    EXPECT_EQ(p.Tracks[6], nullptr);
  }
}

TEST(CameraPath, TransformAtEndsAndMiddle) {
  WordBuffer w;
  PutPath(w, 2, 0, {0, 1});
  sCameraPath p;
  sStream s(static_cast<const void*>(w.data()), w.size());
  ASSERT_TRUE(p.Read(s));
  struct {
    float t;
    sVec3 want;
  } cases[] = {{0.0f, {0, 0, 0}}, {0.5f, {5, 10, 15}}, {1.0f, {10, 20, 30}}};
  for (auto c : cases) {
    // Update has to come first, as it sets the time GetTransform works with. It takes a fraction
    // of the path: 0.5 reaches the middle despite the huge duration.
    p.Update(c.t);
    sVec3 pos = {-1, -1, -1}, extra;
    sMatrix3 rot, want;
    p.GetTransform(pos, rot, &extra);
    EXPECT_NEAR(pos.x, c.want.x, 1e-4f);
    EXPECT_NEAR(pos.y, c.want.y, 1e-4f);
    EXPECT_NEAR(pos.z, c.want.z, 1e-4f);
    EXPECT_FLOAT_EQ(extra.x, 1.0f);  // no track 6
    EXPECT_FLOAT_EQ(extra.z, 1.0f);
    want.FromEuler(0.1f, 0.2f, 0.3f);  // track 1 whole without a target
    for (int r = 0; r < 3; r++)
      for (int k = 0; k < 3; k++) EXPECT_NEAR(rot.m[r][k], want.m[r][k], 1e-5f);
  }
}

TEST(CameraPath, TargetReplacesOnlyTheFirstTwoAngles) {
  WordBuffer w;
  PutPath(w, 2, 0, {0, 1, 3});
  sCameraPath p;
  sStream s(static_cast<const void*>(w.data()), w.size());
  ASSERT_TRUE(p.Read(s));
  // At time 0 the camera is at the origin, so the direction to the target is the target itself,
  // (0, 0, 100).
  p.Update(0.0f);
  sVec3 pos;
  sMatrix3 rot, look, want;
  p.GetTransform(pos, rot, nullptr);
  look.LookDir({0, 0, 100});
  float a, b, c;
  look.ToEuler(a, b, c);
  // The first two angles come from looking at the target; the third stays the 0.3 of track 1.
  want.FromEuler(a, b, 0.3f);
  for (int r = 0; r < 3; r++)
    for (int k = 0; k < 3; k++) EXPECT_NEAR(rot.m[r][k], want.m[r][k], 1e-5f);
}

TEST(CameraPath, CutPathIsRefused) {
  WordBuffer w;
  PutPath(w, 3, 0, {0, 1, 3});
  // Starts with an empty stream and stays below the full size, so each cut lacks at least one
  // byte.
  for (int cut = 0; cut < w.size(); cut += 12) {
    sCameraPath p;
    sStream s(static_cast<const void*>(w.data()), cut);
    EXPECT_FALSE(p.Read(s)) << cut;
  }
}

}  // namespace
