// The result of a jump: the landing deduction, distance points and the five judges.
#include "base/_util.hpp"
#include "game/physic.hpp"
#include "game/skijumper.hpp"

namespace {

sF32 Clamp(sF32 v, sF32 lo, sF32 hi) { return v < lo ? lo : v > hi ? hi : v; }
sF32 Min(sF32 a, sF32 b) { return a < b ? a : b; }
// Cut down to the half point, toward zero.
sF32 Halves(sF32 v) { return sF32(sInt(v * 2.0f)) / 2.0f; }

constexpr sInt GROUP_LANDING = 9;  // 0xa00

}  // namespace

void sPHYSIC::RateLanding() {
  // NoRecord makes ScoreJump use its 5, 7 or 10 point deductions in place of LandingDeduction.
  if (!Telemark) NoRecord = 1;
  // Opening 0.1 above MinOpening, a Lean of 0.25 and a LandingRisk of 0.4 give 0.3 + 1.0 + 0.5 =
  // 1.8, which picks entry 9 below.
  sF32 d = Min(3.0f * (Opening - MinOpening), 3.0f) + Min(4.0f * sFabs(Lean), 4.0f) + (LandingRisk - 0.2f) * 2.5f;
  LandingDeduction = d = Clamp(d, 0.0f, 5.0f);

  sCompetitionSetup* setup = Game ? Game->setup : nullptr;
  if (setup) {
    setup->landingGoal = setup->fairLanding = 0;
    if (Human && setup->type == SETUP_LEAGUEDAY) {
      if (d <= 1.0f / 7.0f) setup->landingGoal = 1;
    } else if (Human && setup->type == SETUP_TRAINING) {
      if (d <= 6.0f / 7.0f) setup->fairLanding = 1;
    }
  }

  // Landing entries by the deduction: sevenths up to 1, thirds up to 2, then whole points.
  static const sF32 upper[12] = {1.0f / 7, 2.0f / 7, 3.0f / 7, 4.0f / 7, 5.0f / 7, 6.0f / 7,
                                 1.0f,     1.33f,    1.66f,    2.0f,     3.0f,     4.0f};
  sInt entry = 0;
  while (entry < 12 && d > upper[entry]) entry++;
  const sAnimGroup& g = Groups[GROUP_LANDING];
  // A deduction above 4 gives entry 12, so the full range needs 13 entries. If the group lacks the
  // entry, the clip and Countdown stay as they were.
  if (entry < g.count && g.entries) {
    ClipFirst = g.entries[entry].first;
    ClipLast = g.entries[entry].last;
    Countdown = ClipLast - ClipFirst;
  }
}

void sPHYSIC::ScoreJump() {
  JumpDistance = Halves(Distance);
  // With KPoint 120 and a factor of 1.8, a Distance of 123.9 counts as 123.5 and gives 66.3
  // points.
  DistancePoints = (JumpDistance - KPoint) * DistanceFactor + 60.0f;
  if (DistancePoints < 0.0f) DistancePoints = 0.0f;

  sF32 flight = FlightTicks > 0 ? 4.0f * FlightErrorSum / sF32(FlightTicks) : 0.0f;
  sF32 d = Min(flight + (Released ? 0.0f : 1.0f), 5.0f) + Min(3.0f * (Opening - MinOpening), 2.0f) +
           Min(6.0f * sFabs(Lean), 2.0f);
  // The tests run in order: the second draw happens only when the first case has failed, and the
  // last case takes what remains.
  if (!NoRecord) {
    d += LandingDeduction;
  } else if (Opening < 0.0f && Lean >= -0.3f && Lean <= 0.3f && sRandomN(100) < 70) {
    d += 5.0f;
    FallKind = 0;
  } else if (Opening < 0.0f && sRandomN(100) < 70) {
    d += 7.0f;
    FallKind = 1;
  } else {
    d += 10.0f;
    FallKind = 2;
  }

  for (sInt i = 0; i < 4; i++) Judges[i] = 20.0f - Halves(d + sRandomF(2.0f) - 1.2f);
  Judges[4] = 20.0f - Halves(d);
  // The marks are clamped to 0-20, so these starting values give way to real marks. Marks of 18,
  // 18.5, 17.5, 19 and 18 sum to 91 and leave 54.5 without the lowest and highest.
  sF32 sum = 0.0f, lo = 20.0f, hi = 0.0f;
  for (sF32& m : Judges) {
    m = Clamp(m, 0.0f, 20.0f);
    sum += m;
    lo = Min(lo, m);
    hi = m > hi ? m : hi;
  }
  StylePoints = sum - lo - hi;
  TotalPoints = DistancePoints + StylePoints;
  if (Game && Game->currentJumper) Game->currentJumper->AddRecentTriple(TotalPoints, DistancePoints, StylePoints);
}
