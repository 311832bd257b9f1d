/*
 * Builds one small six-point profile with known heights, widths and shades, and compares what the
 * physics reads from it with values worked out by hand. The fixture hands the physics a pointer to
 * its own level, so a test can bend the profile later and the next ground query sees it. Ground
 * queries leave side results in fields such as GroundHalfWidth, GroundShade and Lift, which is why
 * these are read right after the call that sets them. The last test needs no profile and checks
 * the per-hill tuning table.
 */
#include <gtest/gtest.h>

#include "game/physic.hpp"

namespace {

// A profile: flat table, a kink into a 35-degree slope, then a straight 35-degree run; marks every metre
// along the slope from x = -2 (the first one past the edge, x = 1, is distance 0).
struct Fixture {
  sLevelData level;
  sPHYSIC phys;
  Fixture() {
    const sF32 pts[][3] = {{-10, 0, 2}, {0, 0, 3}, {5, -3.5f, 4}, {10, -7, 5}, {15, -10.5f, 6}, {20, -14, 6}};
    level.ProfileCount = 6;
    for (sInt i = 0; i < 6; i++) {
      level.Profile[i].Init(pts[i][0], pts[i][1], pts[i][2]);
      level.Shades[i] = sU8(i * 50);
    }
    level.MarkCount = 30;
    for (sInt i = 0; i < 30; i++) level.Marks[i].Init(sF32(i - 2), 0, 0);
    phys.Level = &level;
    phys.Init();
  }
};

TEST(Profile, HeightWidthAndShadeAlongTheProfile) {
  Fixture f;
  // Heights sit 0.01 above the profile line: x = 2.5 lies halfway down the first drop, -1.75 +
  // 0.01 = -1.74. From the last point on (x = 20) the width is left alone, as it is before the
  // first.
  struct {
    sF32 x, height, width;
  } cases[] = {{-20, 0.01f, -1}, {-5, 0.01f, 2.5f}, {0, 0.01f, 3}, {2.5f, -1.74f, 3.5f}, {20, -13.99f, -1}, {25, -13.99f, -1}};
  for (auto c : cases) {
    // Reset to an impossible width, so that a query which writes none shows up as -1.
    f.phys.GroundHalfWidth = -1;
    EXPECT_NEAR(f.phys.GroundHeight({c.x, 0, 0}, true), c.height, 1e-5f) << c.x;
    EXPECT_NEAR(f.phys.GroundHalfWidth, c.width, 1e-5f) << c.x;
  }
  f.phys.GroundHeight({2.5f, 0, 0}, true);
  EXPECT_NEAR(f.phys.GroundShade, 75.0f / 255.0f, 1e-6f);
  EXPECT_NEAR(f.phys.GroundLateral({2.5f, 0, -1.0f}), 2.5f, 1e-5f);
  // Past the ends the end point's own width counts: 2 - 4 = -2 here, and 6 - 1 = 5 below.
  EXPECT_NEAR(f.phys.GroundLateral({-30, 0, 4.0f}), -2.0f, 1e-5f);
  EXPECT_NEAR(f.phys.GroundLateral({30, 0, 1.0f}), 5.0f, 1e-5f);
}

TEST(Profile, SlopeUsesInnerSegmentsAndTheFixedAngle) {
  Fixture f;
  sF32 steep = sF32(sFixAtan2(sInt(-3.5f * 65536), sInt(5.0f * 65536))) * 9.5238094e-5f;
  EXPECT_LT(steep, 0.0f);
  struct {
    // Halfway between points 1 and 2 the angle is half of steep, so the slope eases in over that
    // segment.
    sF32 x, slope;
  } cases[] = {{-5, 0}, {0, 0}, {2.5f, steep / 2}, {7.5f, steep}, {20, 0}, {22, 0}};
  for (auto c : cases) EXPECT_NEAR(f.phys.GroundSlope({c.x, 0, 0}), c.slope, 1e-6f) << c.x;
}

TEST(Profile, ClearanceLiftsOnlyAtKinks) {
  Fixture f;
  sF32 h = f.phys.GroundHeight({12, 0, 0}, false);
  EXPECT_FLOAT_EQ(f.phys.GroundClearance({12, 0, 0}), h);  // straight slope
  EXPECT_FLOAT_EQ(f.phys.Lift, 0.0f);
  f.phys.GroundClearance({1, 0, 0});
  EXPECT_FLOAT_EQ(f.phys.Lift, 0.0f);  // the bend over the table edge does not lift
  f.level.Profile[5].y = -12.0f;       // the slope flattens after x = 15
  f.phys.GroundClearance({14, 0, 0});
  EXPECT_GT(f.phys.Lift, 0.0f);
}

TEST(Profile, ProfilePositionAndPlacing) {
  Fixture f;
  struct {
    // Distance is x - 1 between the edge and the last mark at x = 27, and 0 outside: 26.5 gives
    // 25.5, 27.5 gives 0.
    sF32 x, want;
  } cases[] = {{-1, 0}, {0.5f, 0}, {1, 0}, {10.25f, 9.25f}, {27.5f, 0}, {26.5f, 25.5f}};
  for (auto c : cases) {
    f.phys.Pos.x = c.x;
    EXPECT_NEAR(f.phys.GetProfilePos(), c.want, 1e-5f) << c.x;
  }
  f.phys.PlaceOnGround(0, {5, 9, 3});
  EXPECT_FLOAT_EQ(f.phys.Pos.x, 7.0f);
  EXPECT_FLOAT_EQ(f.phys.Pos.z, 0.0f);
  // Profile height at x = 7 is -3.5 - 2 * 0.7 = -4.9, plus 0.01; the given y and z play no part.
  EXPECT_NEAR(f.phys.Pos.y, -4.89f, 1e-5f);
  f.phys.PlaceOnGround(2, {5, 9, 3});
  EXPECT_FLOAT_EQ(f.phys.Pos.x, 3.0f);
  EXPECT_EQ(f.phys.StopPoint(), 5);
}

TEST(Tuning, TableRowsAndOutrunBrakes) {
  EXPECT_FLOAT_EQ(sHillTuningTable[0].InrunFriction, 0.99995f);
  EXPECT_FLOAT_EQ(sHillTuningTable[26].FlightDamping, 0.9989f);
  EXPECT_FLOAT_EQ(sHillTuningTable[35].SlopeGain, -0.0009f);
  EXPECT_FLOAT_EQ(sHillTuningTable[40].Gravity, -0.00048f);
  sInt brakes = 0;
  for (sInt i = 0; i < sHILL_COUNT; i++) brakes += sHillExtraOutrunBrake(i);
  // The total catches a hill wrongly added or dropped, which the two single checks below would
  // miss.
  EXPECT_EQ(brakes, 8);
  EXPECT_TRUE(sHillExtraOutrunBrake(26));
  EXPECT_FALSE(sHillExtraOutrunBrake(0));
}

}  // namespace
