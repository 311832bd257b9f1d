// The ski preparation panel: the day's weather, the wax kind under the cursor, for beginners the form of the
// day, and one budgeted slider per wax kind writing the applied grams into the jumper record.
#include "base/_input.hpp"
#include "game/main.hpp"
#include "game/menu.hpp"
#include "game/menu/careermoney.hpp"
#include "game/menu/screen_preparation.hpp"
#include "game/menu/singleevent.hpp"
#include "game/menuelem.hpp"
#include "game/text.hpp"

namespace {

// Draws one frame of wax editing and stores the result at once. The hill and the wax group are
// settled first, the focus is reduced to one row, and sClampAppliedWax brings the stored grams
// into range before their sums are shown. The same sums give the budget the row sliders share, and
// what each slider leaves goes back into the jumper's attribute, where the next frame starts from
// it. The pick is updated last, so the row colours show the pick as the previous frame left it.
constexpr sU32 kGreen = 0xFF77FF77;
constexpr sU32 kRed = 0xFFCC3333;

// Qualities outside 1-4 (a modder's wax file) are shown as the nearest of the four.
sInt Quality(const sWaxKind& w) { return w.Guete < 1 ? 1 : w.Guete > 4 ? 4 : w.Guete; }

}  // namespace

void sMenu::DrawPreparation(sJumper& jumper, sF32, sF32, sF32, sF32 c3, sF32 c4, sF32 c5, sInt* waxGroup,
                            sU8 career) {
  sMenuElem& e = *elem;
  sMain& m = sTheMain;
  // A mouse pick comes from a click and a key pick from the focus, so neither is carried over a
  // change of input mode.
  if (e.inputModeChanged) prepPick = -1;
  // The hill concerned: in the career the next league day's (its task hill), otherwise the single event's.
  const sBool summer = sIsSummerHill(career ? jumpTaskHill : singleHill);
  // Summer has a single group of ten kinds, so the caller's group is reset as well, not just the
  // local copy.
  if (summer) *waxGroup = 0;
  // Anything but 1 counts as group 0, which keeps 10 * group + row within 0-19.
  const sInt group = *waxGroup == 1 ? 1 : 0;
  const sBool keys = e.keyMode || e.padMode;
  const sInt focus = e.GetFocus();
  // With keys on a summer hill there is no group spinner, so focus 3 is row 3. Otherwise the rows
  // start at focus 1 and focus 3 is row 2; the mouse branch below sets row + 1 to match.
  sInt r = keys && summer ? (focus > 0 ? focus : 0) : (focus - 1 > 0 ? focus - 1 : 0);
  if (r > 9) r = 9;

  // Must come before the bar and the budget: both use these sums, and the rows read the amounts it
  // has written back.
  const sWaxSums sums = sClampAppliedWax(jumper, summer);
  sChar16 text[160];
  // Head: the share of the 10 g used.
  e.DrawBox(330, 108, 752, 144);
  e.DrawText(u"0%", 332, 107, 1, 1);
  e.DrawText(u"50%", 443, 107, 1, 1);
  e.DrawText(u"100%", 539, 107, 1, 1);
  // Ten grams are 100%, so a gram is ten points: a = 3.5 gives a bar part of 35.
  e.PercentBar(330, 124, sF32(sInt(10.0f * sums.a + 0.5f)), sF32(sInt(10.0f * sums.b + 0.5f)));
  sSPrintFW(text, 160, u"%3.0f%%", double(10.0f * (sums.a + sums.b)));
  e.DrawText(text, 734, 114, 2, 0);

  // The group line, for beginners with the form of the day.
  const sInt tier = jumper.GetInt(ATTR_VALUE45);
  const sWaxKind& first = waxSorts[10 * group];
  if (tier == 0) {
    e.DrawBox(330, 164, 551, 193);
    if (summer) {
      e.DrawText(sGetText(294), 330, 167, 2, 1);
    } else {
      e.DrawText(sGetText(291 + first.Art), 330, 167, 2, 1);
      e.IntSpinner(500, 163, 2, waxGroup, 0, 0.0f, 0.0f, sMENU_WHITE, true);
    }
    e.DrawBox(571, 164, 752, 193);
    e.DrawText(sGetText(569), 571, 167, 2, 1);
    // The temperature is scaled from -20..10 to 0..1, so -5 degrees is passed as 0.5.
    const sF32 form = RateJumperForm(jumper, c3, (c5 + 20.0f) / 30.0f, c4, summer ? 1 : 0, 0);
    sSPrintFW(text, 160, u"%3.1f%%", double(form * 100.0f));
    e.DrawText(text, 752, 167, 2, 0);
  } else {
    e.DrawBox(330, 164, 752, 193);
    if (summer) {
      e.DrawText(sGetText(294), 541, 167, 2, 2);
    } else {
      e.DrawText(sGetText(291 + first.Art), 349, 167, 2, 1);
      e.IntSpinner(566, 163, 2, waxGroup, 0, 0.0f, 0.0f, sMENU_WHITE, true);
    }
  }

  // The day's weather.
  e.DrawText(sGetText(291), 148.5f, 108, 1, 2, kGreen, sMENU_SHADOW, 3);
  // Labels and values go in two separate loops because just the first text of a column gets a y;
  // the -1 of the others continues that column.
  auto lines = [&](const sInt* labels, const sF32* values, const sChar16* const* formats, sInt n, sF32 lx, sF32 vx,
                   sF32 y) {
    for (sInt i = 0; i < n; i++) {
      sSPrintFW(text, 160, u"%s:", sGetText(labels[i]));
      e.DrawText(text, lx, i == 0 ? y : -1.0f, 1, 0);
    }
    for (sInt i = 0; i < n; i++) {
      sSPrintFW(text, 160, formats[i], double(values[i]));
      e.DrawText(text, vx, i == 0 ? y : -1.0f, 1, 0);
    }
  };
  if (summer) {
    e.DrawBox(40, 108, 257, 172);
    const sInt labels[2] = {295, 296};
    const sF32 values[2] = {c4 * 100.0f, sWeatherShownTemperature(c5, true)};
    const sChar16* formats[2] = {u"%2.1f%%", u"%2.1f\u00B0C"};
    lines(labels, values, formats, 2, 164.5f, 235.5f, 132);
  } else {
    e.DrawBox(40, 108, 257, 202);
    const sInt labels[4] = {292, 293, 295, 296};
    // The first two values are shares of one whole: c3 = 0.3 shows 30.0% and 70.0%.
    const sF32 values[4] = {c3 * 100.0f, (1.0f - c3) * 100.0f, c4 * 100.0f, sWeatherShownTemperature(c5, false)};
    const sChar16* formats[4] = {u"%2.1f%%", u"%2.1f%%", u"%2.1f%%", u"%2.1f\u00B0C"};
    lines(labels, values, formats, 4, 180.5f, 243.5f, 128);
  }

  // The wax kind under the cursor.
  const sInt kind = 10 * group + r;
  const sWaxKind& w = waxSorts[kind];
  const sF32 y0 = summer ? 190.0f : 220.0f;
  e.DrawBox(40, y0, 257, y0 + 110);
  e.DrawText(w.Name, 148.5f, y0, 1, 2, kGreen, sMENU_SHADOW, 3);
  if (!summer) e.DrawText(sGetText(291 + w.Art), 148.5f, y0 + 20, 1, 2);
  sChar16 mark[8];
  sStrToWStr(mark, sWaxQualityMark(Quality(w)), 8);
  // Feuchte counts in steps of 50% from 1, so 2 shows as 50.0% and 3 as 100.0%.
  sSPrintFW(text, 160, u"%s: %1.1f%%", sGetText(295), double(sF32(w.Feuchte - 1) * 50.0f));
  e.DrawText(text, 148.5f, y0 + (summer ? 30 : 40), 1, 2);
  sSPrintFW(text, 160, u"%s: %d.0\u00B0C", sGetText(296), sWaxShownTemperature(w.Temperatur, summer));
  e.DrawText(text, -1, -1, 1, 2);
  sSPrintFW(text, 160, u"%s: %s", sGetText(298), sGetText(298 + Quality(w)));
  e.DrawText(text, -1, -1, 1, 2);
  if (career) {
    // The first kind of each group is shown at price 0, whatever its Preis holds.
    if (r == 0)
      sSPrintFW(text, 160, u"%s (%1.0fg): 0,- %s", sGetText(289), double(w.Menge), u"Euro");
    else
      sSPrintFW(text, 160, u"%s (%1.0fg): %d,- %s", sGetText(289), double(w.Menge), w.Preis, u"Euro");
    e.DrawText(text, -1, -1, 1, 2);
    // The player's money.
    const sF32 y1 = summer ? 318.0f : 348.0f;
    e.DrawBox(40, y1, 257, y1 + 44);
    e.DrawText(sGetText(336), 148.5f, y1, 2, 2);
    const sCareerPurse purse{careerJumpers, careerJumperCount, false, saveData && saveData->career.mode != 0};
    sSPrintFW(text, 160, u"%d,- %s", purse.present ? sGetCareerMoney(purse, jumper.GetInt(ATTR_ID)) : 0, u"Euro");
    e.DrawText(text, -1, -1, 2, 2);
  }

  // One budgeted slider per wax kind of the group, all on one budget.
  sInt budget = sWaxBudget(sums);
  e.DrawBox(330, 213, 752, 562);
  // Has to be the attribute sClampAppliedWax chose for the same season, or the sums would not
  // belong to these rows.
  const sInt applied = summer ? ATTR_HISTORY51 : ATTR_HISTORY49;
  for (sInt k = 0; k < 10; k++) {
    const sInt i = 10 * group + k;
    const sWaxKind& row = waxSorts[i];
    sStrToWStr(mark, sWaxQualityMark(Quality(row)), 8);
    sSPrintFW(text, 160, u"%s (%d/%d/%s)", row.Name, (row.Feuchte - 1) * 50, sWaxShownTemperature(row.Temperatur, summer),
              mark);
    sU32 colour = sMENU_WHITE;
    // Green marks the focused row while nothing is picked, red the picked one. With keys or pad
    // the rows stay white.
    if (e.mouseMode) {
      if (prepPick == -1 && focus == k + 1) colour = kGreen;
      else if (prepPick == k + 1) colour = kRed;
    }
    e.DrawText(text, 466, 211 + 35 * sF32(k), 1, 2, colour);
    const sF32 stock = career ? jumper.GetFloat(summer ? ATTR_HISTORY50 : ATTR_HISTORY48, i) : 0.0f;
    const sWaxRowLimit limit = sWaxRowLimitFor(career != 0, stock);
    sF32 a = jumper.GetFloat(applied, i);
    // Each slider gets the same budget variable by pointer, so the rows draw on one common amount
    // and not on ten of their own.
    DrawValueSlider(335, 229 + 35 * sF32(k), &a, nullptr, &budget, 100, false, 10.0f, 0.0f, limit.upper, 0.0f,
                    limit.mark, false, false);
    // A tiny remainder of dragging becomes a true zero, since checks such as those in
    // HillPickLeave compare with exactly 0.
    if (a < 0.001f) a = 0.0f;
    jumper.SetFloat(applied, a, i);
    sSPrintFW(text, 160, u"%3.1f g", double(a));
    e.DrawText(text, 745, 219 + 35 * sF32(k), 2, 0);
  }

  // Picking a row.
  if (e.mouseMode && !e.dialogOpen) {
    sF32 x0 = 330.0f, x1 = 592.0f;
    e.ToScreen(x0, x1);
    const sInt row = m.cursorX > x0 && m.cursorX < x1 ? sPreparationRowAt(m.cursorY) : -1;
    if (row >= 0) {
      // While a row is picked, hovering leaves the focus alone, so the wax box keeps showing the
      // picked kind as the cursor travels.
      if (prepPick == -1) e.SetFocus(row + 1);
      if (m.mouseClicked) {
        e.SetFocus(row + 1);
        prepPick = sPreparationClick(prepPick, row);
      }
    }
  } else if (keys) {
    const sInt f = e.GetFocus();
    // Picks are 1-based. In summer focus 0 is already the first row and gives pick 1; in winter
    // focus 0 is the group spinner and gives -1.
    prepPick = summer ? (f >= 0 ? f + 1 : -1) : (f > 0 ? f : -1);
  }
}
