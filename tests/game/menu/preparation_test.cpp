// The preparation panel with the data set's toolkit and wax kinds (lark_test::DataSetDir), worked with the
// mouse: the shared 10 g budget, the career's stock, the summer hills' single group, and picking a row.
#include <gtest/gtest.h>

#include "tests/game/menu/screen_fixture.hpp"

namespace {

using Preparation = lark_test::MenuScreens;

// The x of a row's slider track for an amount of 0-10 g, and the y inside row k's track.
sF32 RowX(sF32 grams) { return 335.0f + 8.0f + 24.0f * grams; }
sF32 RowY(sInt k) { return 229.0f + 35.0f * sF32(k) + 4.0f; }

TEST_F(Preparation, TheRowsShareTheBudgetTheCareerIsHeldToItsStockAndSummerHillsOfferOneGroup) {
  sMenu& mn = *menu;
  struct Case {
    const char* what;
    sInt hill;
    sU8 career;
    sInt group;
    sInt firstKind;
    sF32 firstAmount;  // applied before
    sF32 stock;        // of the dragged kind (career)
    sInt row;
    sF32 to;
    sInt kind;  // the kind the row shows
    sF32 applied;
  };
  const Case cases[] = {
      {"10 g of one kind leave nothing for another", 3, 0, 0, 0, 10.0f, 0, 1, 5.0f, 1, 0.0f},
      {"the rest of the budget", 3, 0, 0, 0, 7.0f, 0, 1, 5.0f, 1, 3.0f},
      {"group 1 shows kinds 10-19", 3, 0, 1, 0, 2.0f, 0, 0, 4.0f, 10, 4.0f},
      {"career: not above the stock", 3, 1, 0, 0, 0.0f, 2.0f, 3, 6.0f, 3, 2.0f},
      {"career: no stock, nothing applied", 3, 1, 0, 0, 0.0f, 0.0f, 3, 6.0f, 3, 0.0f},
      {"summer hill: group 0 only", 27, 0, 1, 0, 0.0f, 0, 2, 4.0f, 2, 4.0f},
  };
  for (const Case& c : cases) {
    sJumper& j = mn.singleJumper;
    const sBool summer = c.hill == 27;
    const sInt applied = summer ? ATTR_HISTORY51 : ATTR_HISTORY49;
    for (sInt i = 0; i < 20; i++) j.SetFloat(ATTR_HISTORY49, 0.0f, i), j.SetFloat(ATTR_HISTORY48, 0.0f, i);
    for (sInt i = 0; i < 10; i++) j.SetFloat(ATTR_HISTORY51, 0.0f, i), j.SetFloat(ATTR_HISTORY50, 0.0f, i);
    j.SetFloat(applied, c.firstAmount, c.firstKind);
    j.SetFloat(summer ? ATTR_HISTORY50 : ATTR_HISTORY48, c.stock, c.kind);
    mn.singleHill = mn.jumpTaskHill = c.hill;
    mn.singleWaxGroup = c.group;
    const sConditions& w = mn.singleConditions;
    auto panel = [&] { mn.DrawPreparation(j, w.c0, w.c1, w.c2, w.c3, w.c4, w.c5, &mn.singleWaxGroup, c.career); };
    for (int i = 0; i < 40 && (i < 2 || mn.elem->fading); i++) FrameOf(panel);
    DragTo(RowX(c.to), RowY(c.row), panel);
    EXPECT_NEAR(j.GetFloat(applied, c.kind), c.applied, 0.01f) << c.what;
    EXPECT_EQ(j.GetFloat(applied, c.firstKind), c.kind == c.firstKind ? c.applied : c.firstAmount) << c.what;
    EXPECT_EQ(mn.singleWaxGroup, summer ? 0 : c.group) << c.what;
  }
}

TEST_F(Preparation, ClickingARowPicksItAndASecondClickLetsTheFocusFollowTheMouseAgain) {
  sMenu& mn = *menu;
  mn.singleHill = 3;
  const sConditions& w = mn.singleConditions;
  auto panel = [&] { mn.DrawPreparation(mn.singleJumper, w.c0, w.c1, w.c2, w.c3, w.c4, w.c5, &mn.singleWaxGroup, 0); };
  for (int i = 0; i < 40 && (i < 2 || mn.elem->fading); i++) FrameOf(panel);
  mn.elem->mouseMode = 1, mn.elem->keyMode = 0;
  sMain& m = sTheMain;
  auto click = [&](sF32 y) {
    m.cursorX = 588.0f, m.cursorY = y;  // right of the tracks, inside the rows
    m.mouseClicked = 1;
    FrameOf(panel);
  };
  click(213.0f + 35.0f * 4 + 10.0f);
  EXPECT_EQ(mn.prepPick, 5);
  EXPECT_EQ(mn.elem->GetFocus(), 5);
  // While picked, the focus stays where it is when the mouse moves over another row.
  m.cursorY = 213.0f + 35.0f * 7 + 10.0f;
  FrameOf(panel);
  EXPECT_EQ(mn.elem->GetFocus(), 5);
  click(213.0f + 35.0f * 4 + 10.0f);
  EXPECT_EQ(mn.prepPick, -1);
  m.cursorY = 213.0f + 35.0f * 7 + 10.0f;
  FrameOf(panel);
  EXPECT_EQ(mn.elem->GetFocus(), 8);
}

}  // namespace
