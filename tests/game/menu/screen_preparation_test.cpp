// The preparation panel's arithmetic: budget, limits, picking and the shown values.
#include "game/menu/screen_preparation.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

TEST(Preparation, AppliedWaxIsHeldAndSummedIntoTheBudget) {
  struct Case {
    const char* what;
    sF32 low, high;  // grams in each kind 0-9 and 10-19 (winter) or summer kinds 0-9
    sBool summer;
    sF32 a, b;
    sInt budget;
  };
  // The budget is 100 - 10 x (a + b). In the second row ten kinds of 0.3 g give 3 and ten of 0.2 g
  // give 2, leaving 50; in the third the sum of 15 is held at 10, leaving 0.
  const Case cases[] = {
      {"nothing applied", 0.0f, 0.0f, false, 0.0f, 0.0f, 100},
      {"3 g in the first group, 2 g in the second", 0.3f, 0.2f, false, 3.0f, 2.0f, 50},
      {"each group's sum is held at 10", 1.5f, 0.0f, false, 10.0f, 0.0f, 0},
      {"negative amounts become 0", -1.0f, 0.4f, false, 0.0f, 4.0f, 60},
      {"summer: the summer wax only", 0.25f, 0.0f, true, 2.5f, 0.0f, 75},
  };
  for (const Case& c : cases) {
    sJumper j;
    j.Clear();
    for (sInt i = 0; i < 10; i++) {
      j.SetFloat(c.summer ? ATTR_HISTORY51 : ATTR_HISTORY49, c.low, i);
      if (!c.summer) j.SetFloat(ATTR_HISTORY49, c.high, 10 + i);
    }
    const sWaxSums s = sClampAppliedWax(j, c.summer);
    // Ten float additions gather rounding errors, so the sums are compared with a tolerance, while
    // the budget must match exactly.
    EXPECT_NEAR(s.a, c.a, 1e-5f) << c.what;
    EXPECT_NEAR(s.b, c.b, 1e-5f) << c.what;
    EXPECT_EQ(sWaxBudget(s), c.budget) << c.what;
  }
  sJumper j;
  j.Clear();
  j.SetFloat(ATTR_HISTORY49, 12.0f, 4);
  // NaN compares false with both limits, so an ordinary range check could let it through; it has
  // to be stored as 0.
  j.SetFloat(ATTR_HISTORY49, NAN, 5);
  sClampAppliedWax(j, false);
  EXPECT_EQ(j.GetFloat(ATTR_HISTORY49, 4), 10.0f);  // written back held
  EXPECT_EQ(j.GetFloat(ATTR_HISTORY49, 5), 0.0f);
}

TEST(Preparation, RowLimitsFollowTheStockInTheCareer) {
  struct Case {
    sBool career;
    sF32 stock, upper, mark;
  };
  // Outside the career the stock is ignored and the limit is 10. In the career the stock is held
  // to 0..10 and the mark is a tenth of it: 4 gives 0.4, 25 gives 1.0 and -3 gives 0.
  const Case cases[] = {{false, 0.0f, 10.0f, 1.0f}, {true, 0.0f, 0.0f, 0.0f}, {true, 4.0f, 4.0f, 0.4f},
                        {true, 25.0f, 10.0f, 1.0f}, {true, -3.0f, 0.0f, 0.0f}};
  for (const Case& c : cases) {
    const sWaxRowLimit l = sWaxRowLimitFor(c.career, c.stock);
    EXPECT_FLOAT_EQ(l.upper, c.upper) << c.career << " " << c.stock;
    EXPECT_FLOAT_EQ(l.mark, c.mark) << c.career << " " << c.stock;
  }
}

TEST(Preparation, PickingRowsUnderTheCursor) {
  struct Case {
    sF32 y;
    sInt row;
  };
  // The values fit ten equal rows of 34.9 between 213 and 562, both ends excluded: 400 lies 187
  // below the top, and 187 / 34.9 = 5.36 is row 5.
  const Case cases[] = {{213.0f, -1}, {213.5f, 0}, {230.0f, 0}, {230.7f, 0}, {248.0f, 1},
                        {400.0f, 5}, {561.9f, 9}, {562.0f, -1}};
  for (const Case& c : cases) EXPECT_EQ(sPreparationRowAt(c.y), c.row) << c.y;
  // The pick is stored as row + 1, with -1 for none, so it must not be compared with a row
  // directly.
  sInt pick = -1;
  pick = sPreparationClick(pick, 3);
  EXPECT_EQ(pick, 4);
  pick = sPreparationClick(pick, 5);
  EXPECT_EQ(pick, 6);
  pick = sPreparationClick(pick, 5);  // the same row again unpicks
  EXPECT_EQ(pick, -1);
}

TEST(Preparation, ShownTemperaturesAndMarks) {
  // The summer values fit (t + 50) / 2: -20 gives 15, and -19 gives 31 / 2, cut to 15.
  EXPECT_EQ(sWaxShownTemperature(-20, true), 15);
  EXPECT_EQ(sWaxShownTemperature(-19, true), 15);  // truncating division
  EXPECT_EQ(sWaxShownTemperature(10, true), 30);
  EXPECT_EQ(sWaxShownTemperature(-19, false), -19);
  EXPECT_EQ(sWeatherShownTemperature(-0.02f, false), 0.0f);
  // -0.0f equals 0.0f in the check above, so the sign is tested separately; otherwise a "-0" could
  // be shown.
  EXPECT_FALSE(std::signbit(sWeatherShownTemperature(-0.02f, false)));
  EXPECT_EQ(sWeatherShownTemperature(-0.05f, false), -0.05f);
  EXPECT_EQ(sWeatherShownTemperature(-20.0f, true), 15.0f);
  EXPECT_EQ(std::string(sWaxQualityMark(1)), "o");
  EXPECT_EQ(std::string(sWaxQualityMark(4)), "+++");
  // Values just outside 1..4 give an empty mark.
  EXPECT_EQ(std::string(sWaxQualityMark(0)), "");
  EXPECT_EQ(std::string(sWaxQualityMark(5)), "");
}

}  // namespace
