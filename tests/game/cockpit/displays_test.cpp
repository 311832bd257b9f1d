// The in-scene displays without a device: the scoreboard ticker's slide, the start clock's fields in its three
// modes, and the scoreboard's bouncing box.
#include <gtest/gtest.h>

#include "base/_util.hpp"
#include "game/effect.hpp"
#include "game/game.hpp"

namespace {

TEST(InSceneDisplays, TheTickerSlidesInRestsAndSlidesOut) {
  const struct {
    sInt t;
    sF32 x;
  } points[] = {{0, 500}, {768, 217.2f}, {1536, 100}, {4000, 100}, {6656, 100}, {8191, -299.6f}};
  for (auto p : points) EXPECT_NEAR(SlideCurve(p.t), p.x, 0.5f) << p.t;
}

TEST(InSceneDisplays, TheStartClockCountsWithIntegerDivisionTowardsZero) {
  const struct {
    sInt mode, timer, f0, f1, f2;
  } rows[] = {
      {0, 0, 46, 10, 0},     {0, 44999, 1, 10, 0},  {0, 45001, 0, 10, 0}, {0, 46999, 0, 10, 0},
      {1, 0, 0, 5, 0},       {1, 5000, 0, 10, 0},   {2, 5001, 0, 10, 5},  {2, 11500, 0, 10, 0},
  };
  for (auto r : rows) {
    EXPECT_EQ(sStartClockField(r.mode, 0, r.timer), r.f0) << r.mode << " " << r.timer;
    EXPECT_EQ(sStartClockField(r.mode, 1, r.timer), r.f1) << r.mode << " " << r.timer;
    EXPECT_EQ(sStartClockField(r.mode, 2, r.timer), r.f2) << r.mode << " " << r.timer;
  }
}

TEST(InSceneDisplays, TheBouncingBoxStaysOnTheBoardAndRestsInTheSecondHalfOfItsCycle) {
  sSetRandomSeed(42);
  sGame game;
  sEffect effect(nullptr, &game, nullptr);
  effect.displayClock = 0;
  sInt bounces = 0;
  sF32 lastSign = 1;
  // One cycle of phase 0..8191 takes 8192 x 7 / 5 ms: about 1147 steps.
  for (sInt step = 0; step < 1147; step++) {
    const sInt phase = (5 * effect.displayClock / 7) % 8192;
    const sF32 before[2] = {effect.boxPos[0], effect.boxPos[1]};
    effect.UpdateBouncingBox();
    const sF32 s = effect.boxSize;
    ASSERT_GE(effect.boxPos[0], sF32(sInt(s)) - 1) << step;
    ASSERT_LE(effect.boxPos[0], 200 - s + 1) << step;
    ASSERT_GE(effect.boxPos[1], sF32(sInt(s / 2)) - 1) << step;
    ASSERT_LE(effect.boxPos[1], 50 - s / 2 + 1) << step;
    if (phase >= 4096) {
      ASSERT_EQ(effect.boxPos[0], before[0]) << step;
      ASSERT_EQ(effect.boxPos[1], before[1]) << step;
    }
    if (effect.boxSign[1] != lastSign) bounces++, lastSign = effect.boxSign[1];
  }
  EXPECT_EQ(effect.displayClock, 11470);
  // The board is 50 units high: the box meets its top and bottom several times in the moving half.
  EXPECT_GE(bounces, 2);
}

}  // namespace
