// Career money, level-up and the form of the day.
#include "game/menu/careermoney.hpp"

#include <algorithm>
#include <cstdint>

#include "base/_util.hpp"

namespace {

// Money stays within 32 bits: a sum beyond them stops at the limit instead of wrapping round.
sInt AddMoney(sInt money, sS64 amount) {
  // Widened to 64 bits before adding, because a 32-bit sum would already have overflowed before
  // the clamp saw it.
  return sInt(std::clamp<sS64>(sS64(money) + amount, INT32_MIN, INT32_MAX));
}

// Truncates toward zero into 32 bits; NaN (a damaged card) counts as 0.
sInt Trunc32(sF64 v) { return v == v ? sInt(std::clamp(v, -2147483648.0, 2147483647.0)) : 0; }

// Negates in 64 bits, since negating -2147483648 in 32 bits overflows.
sInt Abs32(sInt v) { return sInt(v < 0 ? -sS64(v) : sS64(v)); }

}  // namespace

// With a shared purse the id plays no part. Otherwise the loop runs on after a match, so a later
// jumper with the same id replaces an earlier one.
sInt sGetCareerMoney(const sCareerPurse& purse, sInt playerId) {
  sVERIFY(purse.present);
  sS64 money = 0;
  for (sInt i = 0; i < purse.count; i++) {
    const sJumper& j = purse.jumpers[i];
    if (purse.shared)
      money += j.GetInt(ATTR_MONEY);
    else if (j.GetInt(ATTR_ID) == playerId)
      money = j.GetInt(ATTR_MONEY);
  }
  return sInt(std::clamp<sS64>(money, INT32_MIN, INT32_MAX));
}

// A shared payment runs in two passes: first shares by weight, then the rest on the richest.
// Paying -100 from levels 0 and 2 with 10 and 500 gives weights 1 and 3 and a unit of -25. The
// first jumper ends at 0 and owes 15, the second drops to 425 and then to 410.
void sPayCareerMoney(sCareerPurse& purse, sInt playerId, sInt amount) {
  sVERIFY(purse.present);
  sLog("<MENU> PayCareerMoney(%d, %d)\n", playerId, amount);
  // Here every jumper with the id gets the full amount, and money may go below zero; the stop at 0
  // belongs to the shared branch.
  if (!purse.shared) {
    for (sInt i = 0; i < purse.count; i++) {
      sJumper& j = purse.jumpers[i];
      if (j.GetInt(ATTR_ID) == playerId) j.SetInt(ATTR_MONEY, AddMoney(j.GetInt(ATTR_MONEY), amount));
    }
    return;
  }
  sS64 total = 0;
  for (sInt i = 0; i < purse.count; i++) total += std::max(purse.jumpers[i].GetInt(ATTR_LEVEL), 0) + 1;
  // An empty purse has a total of 0, which must not reach the division or the lookup of jumper 0
  // below.
  if (total <= 0) return;
  // Division truncates toward zero, so the rest has the sign of the amount: -100 over 7 gives -14
  // and a rest of -2.
  const sS64 unit = amount / total;
  sS64 rest = amount % total;
  for (sInt i = 0; i < purse.count; i++) {
    sJumper& j = purse.jumpers[i];
    const sS64 weight = std::max(j.GetInt(ATTR_LEVEL), 0) + 1;
    sS64 money = sS64(j.GetInt(ATTR_MONEY)) + weight * unit;
    if (money < 0) {
      rest += money;
      money = 0;
    }
    j.SetInt(ATTR_MONEY, sInt(std::min<sS64>(money, INT32_MAX)));
  }
  // After the first pass nobody is below zero, so a positive rest is settled in the first round. A
  // debt empties the richest and moves on to the next richest.
  for (sInt round = 0; round < 6 && rest != 0; round++) {
    sInt richest = 0;
    for (sInt i = 1; i < purse.count; i++)
      if (purse.jumpers[i].GetInt(ATTR_MONEY) > purse.jumpers[richest].GetInt(ATTR_MONEY)) richest = i;
    sJumper& j = purse.jumpers[richest];
    sS64 money = sS64(j.GetInt(ATTR_MONEY)) + rest;
    rest = 0;
    if (money < 0) {
      rest = money;
      money = 0;
    }
    j.SetInt(ATTR_MONEY, sInt(std::min<sS64>(money, INT32_MAX)));
  }
  if (rest != 0) {
    sLog("<MENU> Critical Error!!!\n");
    sLog("<MENU> PayCareerMoney-> Bezahlschleife did not terminate!!! Check for funds before paying!!!!\n\n");
    sLog("<MENU> Not all money has been paid, CareerJumpers are broke now\n");
  }
}

const sInt sLevelThreshold[sMAX_LEVEL + 1] = {0,      1200,   2400,   4800,   9600,    19200,  38400,
                                              76800,  153600, 307200, 614400, 1228800, 2457600};
// Climbing from level 0 to 12 brings 180 points to each pool.
const sInt sLevelPoints[sMAX_LEVEL + 1] = {0, 2, 4, 4, 8, 12, 14, 16, 18, 20, 24, 27, 31};

// The comparison is strict: from level 0, an experience of 2400 stops at level 1, and 2401 reaches
// level 2. Each level passed pays its own points, and a level is not lowered.
void sLevelUp(sJumper& jumper) {
  const sInt experience = jumper.GetInt(ATTR_EXPERIENCE);
  // A level below 0 from a damaged card starts at row 0 rather than before the table.
  for (sInt n = std::max(jumper.GetInt(ATTR_LEVEL) + 1, 0);
       n <= sMAX_LEVEL && sLevelThreshold[n] < experience; n++) {
    jumper.SetInt(ATTR_LEVEL, n);
    jumper.SetInt(ATTR_POINTS36, AddMoney(jumper.GetInt(ATTR_POINTS36), sLevelPoints[n]));
    jumper.SetInt(ATTR_POINTS35, AddMoney(jumper.GetInt(ATTR_POINTS35), sLevelPoints[n]));
  }
}

// The 64-bit product keeps the high bits until the shift, which rounds down: -1 times 32768 gives
// -1, not 0.
sInt sFixMul(sInt a, sInt b) { return sInt((sS64(a) * sS64(b)) >> 16); }

// Two plain integers also give a 16.16 ratio: 5 over 7 is 46811.
sInt sFixDiv(sInt a, sInt b) { return sInt((sS64(a) * 65536) / sS64(b)); }

sInt sFixFrom(sF32 x) { return Trunc32(sF64(x) * 65536.0); }

sF32 sRateJumperForm(sJumper& jumper, const sWaxKind* waxSorts, sF32 c0, sF32 c1, sF32 c2, sU8 summer,
                     sU8 consume) {
  if (!jumper.GetByte(ATTR_CAREER)) {
    const sF32 f = (sRandomF(20.0f) + 0.7f * jumper.GetFloat(ATTR_SKILL5) + 30.0f) * 0.01f;
    return std::clamp(f, 0.03f, 0.99f);
  }
  const sF32 stored = jumper.GetFloat(ATTR_FORM);
  // A stored form returns before the wax loop, so no stock is consumed.
  if (stored > 0.05f) return stored;

  const sInt C0 = sFixFrom(c0), C1 = sFixFrom(c1), C2 = sFixFrom(c2);
  const sInt kinds = summer ? sWAX_SUMMER_KINDS : sWAXKIND_COUNT;
  const sInt applied = summer ? ATTR_HISTORY51 : ATTR_HISTORY49;
  const sInt stock = summer ? ATTR_HISTORY50 : ATTR_HISTORY48;
  // Sums wrap at 32 bits like the fixed-point values themselves (only absurd amounts from a bad card get there).
  sS64 q = 0, a1 = 0, b1 = 0, w1 = 0, a2 = 0, b2 = 0, w2 = 0;
  for (sInt i = 0; i < kinds; i++) {
    const sF32 w = jumper.GetFloat(applied, i);
    // Amounts adding up to 10 make a total weight of 65536, or 1.0.
    const sInt wf = Trunc32(w * 6553.6f);  // a tenth of w
    if (consume) {
      const sF32 left = jumper.GetFloat(stock, i) - w;
      jumper.SetFloat(stock, left > 0.0f ? left : 0.0f, i);
    }
    const sWaxKind& kind = waxSorts[i];
    q += sFixMul(sFixDiv(kind.Guete + 2, 7), wf);
    const sInt a = sFixMul(sFixDiv(kind.Temperatur + 20, 30), wf);
    const sInt b = sFixMul(sFixDiv(kind.Feuchte - 1, 2), wf);
    if (kind.Art == 1) {
      a1 += a, b1 += b, w1 += wf;
    } else {
      a2 += a, b2 += b, w2 += wf;
    }
  }
  const sInt Q = sInt(sU32(q)), A1 = sInt(sU32(a1)), B1 = sInt(sU32(b1)), W1 = sInt(sU32(w1));
  const sInt A2 = sInt(sU32(a2)), B2 = sInt(sU32(b2)), W2 = sInt(sU32(w2));
  // A group without wax counts as a full 1.0 off in temperature and humidity, but adds nothing for
  // its share.
  sInt d1a = 65536, d1b = 65536, d1w = 0, d2a = 65536, d2b = 65536, d2w = 0;
  if (W1 != 0) {
    d1a = Abs32(sInt(sU32(sS64(sFixDiv(A1, W1)) - C1)));
    d1b = Abs32(sInt(sU32(sS64(sFixDiv(B1, W1)) - C2)));
    d1w = Abs32(sInt(sU32(sS64(W1) - C0)));
  }
  if (W2 != 0) {
    d2a = Abs32(sInt(sU32(sS64(sFixDiv(A2, W2)) - C1)));
    d2b = Abs32(sInt(sU32(sS64(sFixDiv(B2, W2)) - C2)));
    // The other wax should make up 1 - c0: with c0 at 0.25, a W2 of 49152 gives 0.
    d2w = Abs32(sInt(sU32(sS64(W2) + C0 - 65536)));
  }
  const sInt D0 = 65536 - C0;
  // A perfect match leaves 69632, or 1.0625. No wax at all gives about -17749 for a c0 between 0
  // and 1, which becomes 0.
  sS64 R = 69632 - (65536 - sS64(Q)) / 2 - sFixMul(d1a, C0) / 2 - sFixMul(d1b, C0) / 3 - sFixMul(d2a, D0) / 2 -
           sFixMul(d2b, D0) / 3 - d1w / 2 - d2w / 2;
  if (R < 0) R = 0;
  return sF32(R) / 65536.0f;
}
