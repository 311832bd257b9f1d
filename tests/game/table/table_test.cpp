// The on-screen table: layout, alpha, cell placement with the data set's font, hit tests and the queued frame.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "base/_bitmap.hpp"
#include "base/_file.hpp"
#include "base/font/bitmapfont.hpp"
#include "base/font/fonthandler.hpp"
#include "base/render/material.hpp"
#include "base/render/texture.hpp"
#include "base/sprite/sprite.hpp"
#include "game/main.hpp"
#include "game/main/parts.hpp"
#include "game/table.hpp"
#include "tests/support/broker_scope.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/sprite_classes.hpp"

namespace {

// Loads fonts and sprites before making the table, because the table takes its copy of
// sTheMain.tableSprites when it is constructed. TearDown goes the other way round: the table
// first, then the sprites and fonts it uses. The pak file stays open for the whole suite.
struct Table : ::testing::Test {
  lark_test::BrokerScope scope;
  static void SetUpTestSuite() { ASSERT_TRUE(sOpenPakFile((lark_test::DataSetDir() + "/packfile.pak").c_str())); }
  static void TearDownTestSuite() { sClosePakFiles(); }
  void SetUp() override {
    lark_test::AddSpriteClasses(scope);
    sTheMain.LoadFonts();
    sMainLoadTableSprites();
    ASSERT_NE(sTheMain.tableSprites, nullptr);
    table = new sTable;
  }
  void TearDown() override {
    delete table;
    sMainReleaseSprites();
    sMainReleaseFonts();
  }
  mFont* Font() { return sTheMain.fonts[0]; }
  // The sprites queued for one material in the current half.
  std::vector<sSpriteSlot*> Queued(sInt material) {
    std::vector<sSpriteSlot*> out;
    sSpriteHandler* s = table->sprites;
    sSpriteSlot* slot = s->Heads[s->Half][material];
    // Walks the list by its count, without relying on a null at the end. Slots come out in the
    // order they were queued, so back() is the latest one.
    for (sInt i = 0; i < s->Counts[material]; i++, slot = slot->Next) out.push_back(slot);
    return out;
  }
  sTable* table = nullptr;
};

TEST_F(Table, TheCopiedSpriteSetGetsItsLayersAndTheUntexturedRowMaterials) {
  sSpriteHandler* s = table->sprites;
  ASSERT_GE(s->MatCount, sTable::MatCount);
  const sInt layers[7] = {26, 22, 26, 26, 26, 26, 23};
  for (sInt i = 0; i < 7; i++) EXPECT_EQ(s->Mat[i]->Layer, layers[i]) << i;
  EXPECT_EQ(s->Mat[5]->Mode, 1u);
  EXPECT_EQ(s->Mat[6]->Mode, 1u);
  EXPECT_EQ(s->Mat[5]->Flags, 49u);
  EXPECT_EQ(s->Mat[6]->Flags, 50u);
  EXPECT_EQ(s->Mat[5]->Tex[0], nullptr);
  EXPECT_NE(s->Mat[2]->Tex[0], nullptr);
  // The shared set is a copy: its own materials keep their layers.
  EXPECT_NE(sTheMain.tableSprites->Mat[1], s->Mat[1]);
  EXPECT_EQ(table->rows, -1);

  // Init moves the materials to the given layer 40 and the one above; material 1, the lowest
  // before as well, stays beneath the others.
  table->Init(Font(), 3, 2, "standings", 40);
  for (sInt i = 0; i < 7; i++) EXPECT_EQ(s->Mat[i]->Layer, i == 1 ? 40 : 41) << i;
  EXPECT_EQ(std::u16string(table->name), u"standings");
}

TEST_F(Table, LayoutSharesTheWidthLeftByFixedColumnsAndSizesRowsFromTheRectangle) {
  // Heights without a fixed value come from the rectangle with the header counted as two rows: 210
  // / (5 + 2) = 30 and a header of 60. Widths share what fixed columns leave: (500 - 200) / 2 =
  // 150. When all columns are fixed, nothing is stretched to the rectangle.
  struct Case {
    const char* what;
    sInt rows, columns;
    sF32 fixedRow, fixedHeader;  // 0: not fixed
    std::vector<std::pair<sInt, sF32>> fixedColumns;
    sF32 w, h;
    std::vector<sF32> widths;
    sF32 rowHeight, headerHeight;
  } cases[] = {
      {"one fixed column", 5, 3, 0, 0, {{0, 200}}, 500, 210, {200, 150, 150}, 30, 60},
      {"all shared", 4, 4, 0, 0, {}, 400, 60, {100, 100, 100, 100}, 10, 20},
      {"fixed row height", 5, 2, 25, 0, {}, 300, 400, {150, 150}, 25, 50},
      {"fixed header", 5, 2, 0, 12, {{1, 50}}, 300, 210, {250, 50}, 30, 12},
      {"every column fixed", 2, 2, 0, 0, {{0, 70}, {1, 80}}, 500, 40, {70, 80}, 10, 20},
  };
  for (const Case& c : cases) {
    table->Init(Font(), c.rows, c.columns, nullptr);
    if (c.fixedRow > 0) table->SetRowHeight(c.fixedRow);
    // A fixed header does not change the row share: 210 / 7 is still 30 beside a header of 12. A
    // fixed row height of 25 does change the header, to 50.
    if (c.fixedHeader > 0) table->SetHeaderHeight(c.fixedHeader);
    table->SetRect(100, 50, 100 + c.w, 50 + c.h);
    for (auto [col, w] : c.fixedColumns) table->SetColumnWidth(col, w);
    for (size_t i = 0; i < c.widths.size(); i++) EXPECT_FLOAT_EQ(table->columnWidth[i], c.widths[i]) << c.what << i;
    EXPECT_FLOAT_EQ(table->rowHeight, c.rowHeight) << c.what;
    EXPECT_FLOAT_EQ(table->headerHeight, c.headerHeight) << c.what;
    // DrawFrame ends the table and clears the fixed heights, so the next case's Init does not
    // inherit them.
    table->DrawFrame(0xFFFFFFFF, 0xFFFFFFFF);
    EXPECT_EQ(table->rows, -1) << c.what;
    EXPECT_EQ(table->rowHeightFixed + table->headerHeightFixed, 0) << c.what;
  }
  // Init starts every column at 60 and the header at twice the current row height.
  table->Init(Font(), 2, 3, nullptr);
  EXPECT_FLOAT_EQ(table->width, 180);
  EXPECT_FLOAT_EQ(table->headerHeight, 2 * table->rowHeight);
  EXPECT_DEATH(table->Init(Font(), 2, 40, nullptr), "table");
  EXPECT_DEATH(table->SetColumnWidth(40, 10), "table");
}

TEST_F(Table, AlphaIsClampedAndScalesOnlyTheAlphaByteRoundingHalvesToEven) {
  EXPECT_EQ(sTable::ScaleAlpha(0xFF467098, 0.5f), 0x80467098u);  // 127.5 gives 128
  EXPECT_EQ(sTable::ScaleAlpha(0xFD467098, 0.5f), 0x7E467098u);  // 126.5 gives 126
  EXPECT_EQ(sTable::ScaleAlpha(0xFF123456, 0.0f), 0x00123456u);
  EXPECT_EQ(sTable::ScaleAlpha(0x7F123456, 1.0f), 0x7F123456u);
  // A NaN fails every ordered comparison, so the clamp has to be written in a way that sends it to
  // 0.
  const struct {
    sF32 in, out;
  } clamps[] = {{-0.5f, 0}, {std::numeric_limits<sF32>::quiet_NaN(), 0}, {0.25f, 0.25f}, {3, 1}};
  for (auto c : clamps) {
    table->SetAlpha(c.in);
    EXPECT_EQ(table->alpha, c.out) << c.in;
  }
}

TEST_F(Table, CellsArePlacedByAlignmentAndCutToTheColumn) {
  mFont* f = Font();
  ASSERT_NE(f, nullptr);
  table->Init(f, 4, 3, nullptr);
  table->SetRect(100, 50, 400, 170);  // rows 20 high, header 40
  table->SetColumnWidth(0, 60);
  table->SetColumnWidth(2, 100);  // column 1: 140
  const sChar16* shortText = u"ab";
  const sChar16* longText = u"a rather long name of a jumper";
  ASSERT_GT(f->GetTextWidth(longText), 55.0f);
  // The expected places are sums from the rectangle's corner. The second case is 100 + 60 to reach
  // column 1, 70 to its middle and 1 more; down, 50 + 40 for the header, 40 for two rows, the
  // offset 3 and 6 inside the row. The margin 8 moves left and right aligned text inwards and has
  // no part in centring.
  struct Case {
    const sChar16* text;
    sInt row, column, align;
    sF32 yOffset;
    sBool noShorten;
    sF32 x, y, z;
  } cases[] = {
      {shortText, 0, 0, 0, 0, 0, 108, 96, 0.2f},
      {shortText, 2, 1, 1, 3, 0, 100 + 60 + 70 + 1, 50 + 40 + 40 + 3 + 6, 0.1f},
      {shortText, 3, 2, 2, 0, 0, 100 + 200 + 100 - f->GetTextWidth(shortText) - 8, 156, 0.2f},
  };
  for (const Case& c : cases) {
    sTable::CellPlace p;
    ASSERT_TRUE(table->PlaceCell(c.text, c.row, c.column, c.align, c.yOffset, c.noShorten, 8, &p));
    EXPECT_FLOAT_EQ(p.x, c.x) << c.align;
    EXPECT_FLOAT_EQ(p.y, c.y) << c.align;
    EXPECT_FLOAT_EQ(p.z, c.z) << c.align;
    EXPECT_EQ(p.count, -1) << c.align;
  }
  // The longest prefix no wider than the column less 5; whole with noShorten.
  sTable::CellPlace p;
  // Column 0 is 60 wide, which leaves 55 for text. One more character would not fit, and the right
  // alignment uses the width of the prefix, not of the full name.
  ASSERT_TRUE(table->PlaceCell(longText, 0, 0, 2, 0, 0, 8, &p));
  ASSERT_GT(p.count, 0);
  EXPECT_LE(f->GetTextWidth(longText, p.count), 55.0f);
  EXPECT_GT(f->GetTextWidth(longText, p.count + 1), 55.0f);
  EXPECT_FLOAT_EQ(p.x, 100 + 60 - f->GetTextWidth(longText, p.count) - 8);
  ASSERT_TRUE(table->PlaceCell(longText, 0, 0, 0, 0, 1, 8, &p));
  EXPECT_EQ(p.count, -1);

  lark_test::LogCapture log;
  // The align types placed above are 0 to 2. A 3 is logged and the process goes on, unlike the row
  // or column out of range below.
  table->DrawCell(shortText, 0, 0, 3, 0xFFFFFFFF, 0xFF467098, 2);
  EXPECT_TRUE(log.Contains("Unknown Table align type..!"));
  EXPECT_DEATH(table->DrawCell(shortText, 4, 0, 0, 0xFFFFFFFF, 0, 0), "table");
  EXPECT_DEATH(table->DrawCellScaled(shortText, 0, 3, 0, 0xFFFFFFFF, 1, 1, 0, 0, 0), "table");
  table->DrawFrame(0xFFFFFFFF, 0xFFFFFFFF);
}

TEST_F(Table, HitTestsUseStrictEdgesAndTheRowBelowABoundary) {
  table->Init(Font(), 3, 2, nullptr);
  // Set before the rectangle. The rows still get 100 / (3 + 2) = 20, but they begin at 120 instead
  // of 140.
  table->SetHeaderHeight(20);
  table->SetRect(100, 100, 300, 200);  // rows 20 high from y 120
  struct Case {
    sF32 px, py;
    sInt row;
  } cases[] = {
      {150, 130, 0}, {150, 140, 1}, {150, 179.9f, 2}, {100, 130, -1}, {300, 130, -1}, {150, 120, -1},
      {150, 185, -1},  // inside the rectangle, below the last row
  };
  sInt highlighted = 0;
  // A hit has a side effect: HitRow queues a highlight stripe for the row, and a miss queues none.
  // The y of 140 lies on a boundary and counts for row 1, while 120, the top of row 0, is a miss.
  for (const Case& c : cases) {
    EXPECT_EQ(table->HitRow(c.px, c.py), c.row) << c.px << "," << c.py;
    if (c.row >= 0) highlighted++;
  }
  auto alt = Queued(sTable::MatStripe);
  ASSERT_EQ(sInt(alt.size()), highlighted);
  // The last hit was row 2, at 120 + 2 * 20 = 160; the stripe sticks out 4 on both sides of 100 to
  // 300.
  EXPECT_FLOAT_EQ(alt.back()->V[0].x, 96);
  EXPECT_FLOAT_EQ(alt.back()->V[0].y, 160);
  EXPECT_FLOAT_EQ(alt.back()->V[2].x, 304);
  EXPECT_EQ(alt.back()->V[0].Colour, 0xFFFFFFFFu);

  // IsInRow: the row band starts 2 below the row and reaches 8 past the columns.
  EXPECT_TRUE(table->IsInRow(0, 97, 123));
  EXPECT_FALSE(table->IsInRow(0, 96, 123));
  EXPECT_TRUE(table->IsInRow(0, 307, 141));
  EXPECT_FALSE(table->IsInRow(0, 150, 122));
  EXPECT_FALSE(table->IsInRow(0, 150, 142));
  table->DrawFrame(0xFFFFFFFF, 0xFFFFFFFF);
}

TEST_F(Table, TheFrameShadesByHeightStripesEveryOtherRowAndSeparatesColumns) {
  // Background of a 300 high table: inner top (29, 153, 236), inner bottom (33, 67, 108).
  table->Init(Font(), 5, 3, nullptr);
  table->SetRect(50, 100, 350, 400);
  table->SetColumnWidth(0, 100.7f);
  table->SetColumnWidth(1, 50);
  table->SetColumnWidth(2, 50);
  // QueueFrame leaves its sprites in the queue where the test can read them; DrawFrame would empty
  // it.
  table->QueueFrame(0xFFFFFFFF, 0xC0000000);
  auto bg = Queued(sTable::MatBackground);
  ASSERT_EQ(bg.size(), 7u);
  const sSpriteSlot* middle = bg[3];
  EXPECT_EQ(middle->V[0].Colour, 0xC01D99ECu);
  EXPECT_EQ(middle->V[3].Colour, 0xC021436Cu);
  // The outer strips carry on the gradient past the inner edges, with alpha 0x7F at the corners
  // instead of the 0xC0 passed in.
  EXPECT_EQ(bg[0]->V[0].Colour, 0x7F1D9CF0u);
  EXPECT_EQ(bg[6]->V[3].Colour, 0x7F224169u);
  EXPECT_FLOAT_EQ(middle->V[0].x, 42);
  EXPECT_FLOAT_EQ(middle->V[1].x, 358);
  EXPECT_EQ(Queued(sTable::MatBorder).size(), 8u);
  auto separators = Queued(sTable::MatSeparator);
  ASSERT_EQ(separators.size(), 2u);
  // Column edges are rounded to whole pixels before the 1.4 is taken off: 100.7 gives 101 and
  // 150.7 gives 151.
  EXPECT_FLOAT_EQ(separators[0]->V[0].x, 50 + 101 - 1.4f);
  EXPECT_FLOAT_EQ(separators[1]->V[0].x, 50 + 151 - 1.4f);
  EXPECT_FLOAT_EQ(separators[0]->V[2].y, 405);
  auto stripes = Queued(sTable::MatStripe);
  ASSERT_EQ(stripes.size(), 3u);
  for (size_t i = 0; i < 3; i++) {
    EXPECT_FLOAT_EQ(stripes[i]->V[0].y, 100 + table->headerHeight + sF32(2 * i) * table->rowHeight) << i;
    EXPECT_FLOAT_EQ(stripes[i]->V[2].y, 100 + table->headerHeight + sF32(2 * i + 1) * table->rowHeight) << i;
  }
  EXPECT_FLOAT_EQ(stripes[0]->V[0].x, 45);
  EXPECT_EQ(stripes[0]->V[0].Colour, 0x8F42689Au);
  table->DrawFrame(0xFFFFFFFF, 0xC0000000);
  // Drawn a second time in the same frame: nothing, the first call reset the table.
  table->DrawFrame(0xFFFFFFFF, 0xC0000000);
  for (sInt m = 0; m < sTable::MatCount; m++) EXPECT_TRUE(Queued(m).empty()) << m;

  // Stripes lie on rows 0, 2, 4, so an odd count rounds up: 5 rows give 3, 1 gives 1. Separators
  // stand between columns, one fewer than there are.
  struct Case {
    sInt rows, columns;
    sF32 h;
    size_t stripes, separators;
  } cases[] = {{1, 1, 100, 1, 0}, {0, 2, 100, 0, 1}, {2, 4, 0, 1, 3}};
  for (const Case& c : cases) {
    table->Init(Font(), c.rows, c.columns, nullptr);
    table->SetRowHeight(10);
    table->SetRect(100, 100, 300, 100 + c.h);
    table->SetAlpha(0.5f);
    table->QueueFrame(0xFFFFFFFF, 0xFFFFFFFF);
    EXPECT_EQ(Queued(sTable::MatStripe).size(), c.stripes) << c.rows;
    EXPECT_EQ(Queued(sTable::MatSeparator).size(), c.separators) << c.columns;
    EXPECT_EQ(Queued(sTable::MatBorder).size(), 8u) << c.rows;
    auto frame = Queued(sTable::MatBackground);
    ASSERT_EQ(frame.size(), 7u);
    // A zero-high table is shaded flat instead of by an endless gradient.
    if (c.h == 0) {
      EXPECT_EQ(frame[3]->V[0].Colour, 0x801D9CF0u);
    }
    // 0xFF halved is 0x80, and halved again 0x40.
    EXPECT_EQ(Queued(sTable::MatBorder)[0]->V[0].Colour >> 24, 0x40u);  // the tile colour is scaled twice
    table->DrawFrame(0xFFFFFFFF, 0xFFFFFFFF);
  }
  EXPECT_DEATH(table->DrawTile(15, 0, 0, 1, 1, 0xFFFFFFFF), "Unknown Tile Format!");
}

}  // namespace
