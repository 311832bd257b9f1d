// Leagues: the calendar of league days, starting and evaluating a day.
#include "game/ligasys.hpp"

namespace {

// A league day must lie in the calendar and be held by at least one cup.
void CheckDay(const sLEAGUE& l, sInt day, const sChar* rangeMessage) {
  if (day < 0 || day >= l.dayCount) sFatal(rangeMessage, day);
  for (sInt c = 0; c < l.cupCount; c++)
    if (l.cups[c]->CompetitionOnDay(day) >= 0) return;
  sFatal("sLEAGUE::START: day not found !\n");
}

}  // namespace

void sLEAGUE::Init() {
  // The counts must fit the fixed arrays before the loops here and in the other methods use them.
  sVERIFY(cupCount >= 0 && cupCount <= sLEAGUE_CUPS && dayCount >= 0 && dayCount <= sLEAGUE_DAYS);
  currentDay = -1;
  for (sInt c = 0; c < cupCount; c++) cups[c]->Init();
}

void sLEAGUE::Free() {
  for (sInt c = 0; c < cupCount; c++) cups[c]->Free();
}

void sLEAGUE::START(sInt d) {
  CheckDay(*this, d, "sLEAGUE::START: wrong day %d ! \n");
  currentDay = d;
  // A cup without a competition on this day gets -1, which is how the game later leaves it out of
  // the rating.
  for (sInt c = 0; c < cupCount; c++) cups[c]->current = cups[c]->CompetitionOnDay(d);
}

sInt sLEAGUE::GetDayHill(sInt d) const {
  CheckDay(*this, d, "sLEAGUE::START: wrong day %d ! \n");
  // CheckDay has made sure that some cup is held, so this start value is replaced. If several cups
  // share the day, the last one in the list decides.
  sInt hill = -1;
  for (sInt c = 0; c < cupCount; c++) {
    sInt k = cups[c]->CompetitionOnDay(d);
    if (k >= 0) hill = cups[c]->hill[k];
  }
  return hill;
}

void sLEAGUE::CALCDAY(sInt d) {
  CheckDay(*this, d, "sLEAGUE::CALCDAY: wrong day %d ! \n");
  for (sInt c = 0; c < cupCount; c++) {
    sInt k = cups[c]->CompetitionOnDay(d);
    if (k >= 0)
      cups[c]->CalcDay(k);
    else
      cups[c]->current = -1;
  }
}

void sLEAGUE::SetCupNames(const sInt* textIds) {
  for (sInt c = 0; c < cupCount; c++) cups[c]->nameText = textIds[c];
}

void sLEAGUE::SetupCups(sJumper* starters[sCUP_STARTERS]) {
  // The cups share the same starters, and each Setup call reshuffles the computer jumpers once
  // more.
  for (sInt c = 0; c < cupCount; c++) cups[c]->Setup(starters);
}
