// The single events' hills and the set-ups their start screens hand to the game.
#include "game/menu/singleevent.hpp"

#include "base/_util.hpp"
#include "game/ligasys.hpp"
#include "game/menu/careermoney.hpp"
#include "game/physic.hpp"
#include "game/table.hpp"

// Fills a sCompetitionSetup for a single jump or a quick competition, using the hill table for
// flags and bounds. Each set-up function calls Reset first, then sets the hill, then applies the
// conditions, because sApplyHillConditions looks up the summer flag through setup.hill. Starters
// are stored as pointers, so the jumpers stay the caller's and must outlive the set-up's use.
const sHillRow sHillRows[sSINGLE_HILLS] = {
    {203, 9},  {140, 10}, {132, 12}, {137, 9},  {128, 1},  {125, 9},  {131, 10}, {131, 12}, {142, 9},
    {108, 12}, {130, 12}, {130, 9},  {127, 10}, {142, 10}, {130, 2},  {130, 1},  {134, 2},  {134, 1},
    {134, 10}, {134, 9},  {100, 1},  {137, 2},  {137, 1},  {213, 9},  {128, 9},  {134, 9},  {215, 1},
    {134, 4},  {134, 2},  {134, 1},  {115, 9},  {106, 1},  {140, 9},  {131, 2},  {131, 1},  {207, 9},
    {98, 9},   {145, 10}, {134, 2},  {134, 4},  {134, 1},
};

const sInt sHillOrder[sSINGLE_HILLS] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14,
                                        15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28,
                                        29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41};

// Row 2 has flags 12 = 8 + 4, so it is a summer hill; row 0 has 9 = 8 + 1 and is not.
sBool sIsSummerHill(sInt hill) {
  return hill >= 0 && hill < sSINGLE_HILLS && (sHillRows[hill].flags & sHILL_SUMMER) != 0;
}

namespace {

const sChar* HillName(sInt hill) { return hill >= 0 && hill < sHILL_NAMES ? sHillNames[hill] : nullptr; }

}  // namespace

// c3 is changed in the caller's object too, so pass a copy if the original value is still needed.
void sApplyHillConditions(sCompetitionSetup& setup, sConditions& conditions) {
  if (sIsSummerHill(setup.hill)) conditions.c3 = 1.0f;
  conditions.Apply(setup);
}

// Reads the conditions stored in the set-up, so they must have been applied, with the final hill,
// before this call.
sF32 sRateForSetup(sJumper& jumper, const sCompetitionSetup& setup, const sWaxKind* waxSorts) {
  return sRateJumperForm(jumper, waxSorts, setup.conditions[4], setup.conditions[5], setup.conditions[3],
                         sIsSummerHill(setup.hill) ? 1 : 0, 0);
}

void sSetupJumpStart(sCompetitionSetup& setup, sOptions* options, sJumper& starter) {
  setup.Reset(SETUP_SINGLE, options);
  setup.startJump = 1;
  setup.hill = 23;
  setup.hillName = HillName(23);
  setup.word4 = 1;
  sConditions weather{0.9f, 2.5f, 2.0f, 0.5f, 0.0f, -10.0f};
  // Row 23 has flags 9, without the summer bit, so this weather is applied unchanged.
  sApplyHillConditions(setup, weather);
  setup.starters[0] = &starter;
  starter.SetFloat(ATTR_FORM, 0.8f);
  starter.SetInt(ATTR_RANKING_POS, 33);
}

void sSetupSingleJump(sCompetitionSetup& setup, sOptions* options, sInt hill, sInt jumpMode,
                      sConditions& conditions, sJumper& starter, sF32 form) {
  setup.Reset(SETUP_SINGLE, options);
  setup.hill = hill;
  setup.hillName = HillName(hill);
  setup.word4 = jumpMode;
  sApplyHillConditions(setup, conditions);
  setup.starters[0] = &starter;
  starter.SetFloat(ATTR_FORM, form);
  starter.SetInt(ATTR_RANKING_POS, 33);
}

void sSetupQuickCompetition(sCompetitionSetup& setup, sOptions* options, sConditions& conditions,
                            sJumper* opponents, sCUP* cup, const sWaxKind* waxSorts) {
  setup.Reset(SETUP_COMPETITION, options);
  conditions.Randomize();
  conditions.Apply(setup);
  setup.jumperCount = sSTARTER_COUNT;
  setup.word4 = 0;
  setup.quickStart = 1;
  setup.brokenOff = 0;
  setup.sharedPurse = 0;
  setup.byte48 = 1;
  setup.options = options;
  setup.cup = cup;
  sInt hill = sRandomN(sSINGLE_HILLS);
  // Both excluded numbers fall on hill 6, which is therefore drawn by three values: 6, 20 and 21.
  if (hill == 20 || hill == 21) hill = 6;
  setup.hill = hill;
  setup.hillName = HillName(hill);
  // The conditions are applied again now that the hill is known, since a summer hill changes c3.
  // The ratings below depend on it.
  sApplyHillConditions(setup, conditions);
  for (sInt i = 0; i < sSTARTER_COUNT; i++) {
    sJumper& j = opponents[i];
    j.SetFloat(ATTR_FORM, sRateForSetup(j, setup, waxSorts));
    j.SetInt(ATTR_RANKING_POS, i);
    setup.starters[i] = &j;
  }
  // Comes last because the cup is given the starter list, which the loop has just filled and
  // rated.
  if (cup) cup->Setup(setup.starters);
}

namespace {

// Takes entry 0 as the best and copies its values, so the set-up keeps no link to the table. The
// table must exist and hold at least one entry; the Kind check guards the cast to
// sRecordEntryReal.
sJumpRecord BestOf(sRecordTable* table) {
  sJumpRecord r;
  sVERIFY(table && table->Count > 0);
  const sRecordEntryReal* e = static_cast<const sRecordEntryReal*>(table->GetEntry(0));
  sVERIFY(e && (e->Kind == sRECORD_DISTANCE || e->Kind == sRECORD_POINTS));
  r.distance = e->Result.Distance;
  r.speed = e->Result.Speed;
  r.distancePoints = e->Result.Points;
  r.stylePoints = e->Result.Style;
  r.total = e->Result.Total;
  return r;
}

}  // namespace

void sSetupRecordSlots(sCompetitionSetup& setup, sRecordTable* distance, sRecordTable* points) {
  setup.distanceRecord = BestOf(distance);
  setup.pointsRecord = BestOf(points);
}

// A tuning value of 25.0 gives 90.0; a hill outside the table gives 0.
sF32 sHillTopSpeed(sInt hill) {
  return hill >= 0 && hill < sSINGLE_HILLS ? sHillTuningTable[hill].InrunFriction * 3.6f : 0.0f;
}
