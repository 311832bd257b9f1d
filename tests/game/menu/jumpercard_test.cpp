// The budgeted attribute pages with the data set's toolkit (lark_test::DataSetDir), moved with the mouse as a
// player drags their sliders: what each step costs and returns, the caps, and the lower limits of the career.
#include <gtest/gtest.h>

#include "tests/game/menu/screen_fixture.hpp"

namespace {

using Pages = lark_test::MenuScreens;

// The x of a slider's track at x0 for a value of a range.
sF32 TrackX(sF32 x0, sF32 value, sF32 min, sF32 max) { return x0 + 8.0f + 240.0f * (value - min) / (max - min); }

TEST_F(Pages, ThePhysiquePageChargesAPointAStepOfPowerAndHalfAPointAStepOfWeightOrHeight) {
  sMenu& mn = *menu;
  sJumper& j = mn.editJumper;
  j.SetDefaults();
  j.SetFloat(ATTR_JUMP_POWER, 20.0f);
  j.SetFloat(ATTR_WEIGHT, 80.0f);
  j.SetFloat(ATTR_HEIGHT, 175.0f);
  sBudgetRecord record;
  record.physiquePoints = 20.0f, record.physiqueCap = 50.0f;
  auto page = [&] { mn.DrawPhysiquePage(j, record); };
  for (int i = 0; i < 40 && (i < 2 || mn.elem->fading); i++) FrameOf(page);
  // Slider tracks at y + 46 below their labels: power 254, weight 414, height 494.
  struct Step {
    const char* what;
    sInt attr;
    sF32 y, min, max, to;
    sF32 value, points;
  };
  const Step steps[] = {
      {"power +5 costs five points", ATTR_JUMP_POWER, 300, 0, 100, 25.0f, 25.0f, 15.0f},
      {"a kilogram lighter costs one more", ATTR_WEIGHT, 460, 50, 100, 79.0f, 79.0f, 14.0f},
      {"heavier again returns it", ATTR_WEIGHT, 460, 50, 100, 80.0f, 80.0f, 15.0f},
      {"power back below the start returns points up to the cap", ATTR_JUMP_POWER, 300, 0, 100, 0.0f, 0.0f, 40.0f},
  };
  for (const Step& s : steps) {
    DragTo(TrackX(330, s.to, s.min, s.max), s.y + 4.0f, page);
    EXPECT_NEAR(j.GetFloat(s.attr), s.value, 0.01f) << s.what;
    EXPECT_FLOAT_EQ(record.physiquePoints, s.points) << s.what;
  }
  // Never beyond the cap: 20 kg heavier would return 20 points; only the ten steps up to the cap of 50 are
  // taken, worth half a point each.
  DragTo(TrackX(330, 99.0f, 50, 100), 464, page);
  EXPECT_NEAR(j.GetFloat(ATTR_WEIGHT), 85.0f, 0.01f);
  EXPECT_FLOAT_EQ(record.physiquePoints, 45.0f);
  // Height 175 -> 178 is five steps of 0.6: 2.5 points, the shown budget 42.5 + 0.4 truncated.
  DragTo(TrackX(330, 178.0f, 160, 220), 544, page);
  EXPECT_NEAR(j.GetFloat(ATTR_HEIGHT), 178.0f, 0.01f);
  EXPECT_FLOAT_EQ(record.physiquePoints, 42.5f);
  EXPECT_EQ(sInt(record.physiquePoints + 0.4f), 42);
}

TEST_F(Pages, TheSkillPageKeepsTheCareersSkillsAboveTheirEntryValuesAndTheBudgetWithinItsCap) {
  sMenu& mn = *menu;
  sJumper& j = mn.editJumper;
  struct Case {
    const char* what;
    sF32 before;  // the lower limit of the flight skill
    sInt points, cap;
    sF32 to;
    sF32 skill;
    sInt pointsAfter;
  };
  const Case cases[] = {
      {"career: not below the entry value", 40.0f, 5, 100, 10.0f, 40.0f, 5},
      {"career: up as far as the points go", 40.0f, 5, 100, 60.0f, 45.0f, 0},
      {"fun mode: down to 0 returns points", 0.0f, 5, 100, 30.0f, 30.0f, 15},
      {"fun mode: never above the cap", 0.0f, 95, 100, 0.0f, 35.0f, 100},
  };
  for (const Case& c : cases) {
    j.SetDefaults();
    j.SetFloat(ATTR_SKILL5, 40.0f);
    for (sF32& b : mn.skillsBefore) b = 0.0f;
    mn.skillsBefore[0] = c.before;
    sInt points = c.points;
    auto page = [&] { mn.DrawSkillPage(j, &points, 0, c.cap); };
    for (int i = 0; i < 40 && (i < 2 || mn.elem->fading); i++) FrameOf(page);
    DragTo(TrackX(330, c.to, 0, 100), 304, page);  // the flight skill's track at 254 + 46
    EXPECT_NEAR(j.GetFloat(ATTR_SKILL5), c.skill, 0.01f) << c.what;
    EXPECT_EQ(points, c.pointsAfter) << c.what;
  }
}

}  // namespace
