// The ski preparation panel's arithmetic: applied wax held and summed, the budget, the rows' limits, the
// picked row under the cursor and the shown temperatures.
#pragma once

#include "base/_types.hpp"
#include "game/skijumper.hpp"

// The two groups' applied grams, each held within 0-10 (summer: one group of ten, b is 0).
struct sWaxSums {
  sF32 a, b;
};
// Holds each applied amount within 0-10 (written back) and sums the groups.
sWaxSums sClampAppliedWax(sJumper& jumper, sBool summer);
// Percent points left for the rows: 100 - 10 (a + b), to the nearest integer.
sInt sWaxBudget(const sWaxSums& sums);
// The upper limit and the reference mark of a row's slider; the career is limited by the stock.
struct sWaxRowLimit {
  sF32 upper, mark;
};
sWaxRowLimit sWaxRowLimitFor(sBool career, sF32 stock);
// The row 0-9 under a cursor y strictly inside the rows' box (213-562), else -1.
sInt sPreparationRowAt(sF32 y);
// The next pick after a click on row k (1-based picks, -1 none): a second click unpicks.
sInt sPreparationClick(sInt pick, sInt row);
// A wax kind's temperature as shown: summer hills map -20..10 to 15..30 (integer division).
sInt sWaxShownTemperature(sInt temperature, sBool summer);
// The weather's temperature as shown in winter: "-0.0" becomes "0.0".
sF32 sWeatherShownTemperature(sF32 c5, sBool summer);
// The quality mark of a `Güte` value ("" outside 1-4).
const sChar* sWaxQualityMark(sInt quality);
