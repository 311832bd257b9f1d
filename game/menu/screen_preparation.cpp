// The ski preparation panel's arithmetic.
#include "game/menu/screen_preparation.hpp"

#include <algorithm>
#include <cmath>


namespace {

// Keeps wax amounts usable and turns them into what the panel shows. Held is applied to each
// stored amount and again to each group's sum, whose totals then feed sWaxBudget; the other
// functions depend on their arguments alone.
sF32 Held(sF32 v) { return v == v ? std::clamp(v, 0.0f, 10.0f) : 0.0f; }  // NaN from a bad card: 0

// Holds entries first..first+count-1 of an applied-wax attribute and returns their sum, held.
sF32 HoldGroup(sJumper& jumper, sInt attr, sInt first, sInt count) {
  sF32 sum = 0.0f;
  for (sInt i = first; i < first + count; i++) {
    const sF32 v = Held(jumper.GetFloat(attr, i));
    jumper.SetFloat(attr, v, i);
    sum += v;
  }
  return Held(sum);
}

}  // namespace

sWaxSums sClampAppliedWax(sJumper& jumper, sBool summer) {
  if (summer) return {HoldGroup(jumper, ATTR_HISTORY51, 0, 10), 0.0f};
  return {HoldGroup(jumper, ATTR_HISTORY49, 0, 10), HoldGroup(jumper, ATTR_HISTORY49, 10, 10)};
}

// 3.2 g and 2.1 g leave 47 points.
sInt sWaxBudget(const sWaxSums& sums) { return sInt(std::lround(100.0f - 10.0f * (sums.a + sums.b))); }

sWaxRowLimit sWaxRowLimitFor(sBool career, sF32 stock) {
  if (!career) return {10.0f, 1.0f};
  const sF32 s = stock == stock ? stock : 0.0f;
  // A stock of 4 g gives limit 4 and mark 0.4; from 10 g on both stay at 10 and 1.
  return {s < 10.0f ? std::max(s, 0.0f) : 10.0f, std::clamp(s * 0.1f, 0.0f, 1.0f)};
}

sInt sPreparationRowAt(sF32 y) {
  if (!(y > 213.0f && y < 562.0f)) return -1;
  // Rows are about 34.9 high: y = 300 gives 249 and thus row 2. Close to the lower edge rounding
  // reaches 1000, hence the limit to 9.
  const sInt n = sInt(std::lround((y - 213.0f) * 0.0286533f * 100.0f));
  return std::min(n / 100, 9);
}

sInt sPreparationClick(sInt pick, sInt row) { return pick == row + 1 ? -1 : row + 1; }

sInt sWaxShownTemperature(sInt temperature, sBool summer) { return summer ? (temperature + 50) / 2 : temperature; }

sF32 sWeatherShownTemperature(sF32 c5, sBool summer) {
  if (summer) return (c5 + 50.0f) * 0.5f;
  return c5 > -0.05f && c5 < 0.0f ? 0.0f : c5;
}

const sChar* sWaxQualityMark(sInt quality) {
  static const sChar* const marks[] = {"o", "+", "++", "+++"};
  return quality >= 1 && quality <= 4 ? marks[quality - 1] : "";
}
