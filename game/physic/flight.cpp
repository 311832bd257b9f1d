// The flight: from the take-off edge until the skis touch the ground.
#include "base/_effect.hpp"
#include "game/physic.hpp"

namespace {

constexpr sF32 sPI = 3.14159265f;

sF32 Clamp(sF32 v, sF32 lo, sF32 hi) { return v < lo ? lo : v > hi ? hi : v; }

}  // namespace

// Runs one tick in a fixed order: forces and steering change Velocity, Lean and Opening, then the
// position moves, and the ground test, gauges and rotation use the new position.
void sPHYSIC::TickFlight(sInt step) {
  sInt t = StateTimer;
  if (t < 300) {
    Velocity.y += TakeOffPower * 0.00012f;
    Pos.y += TakeOffPower * 0.012f;
  }
  if (t < 2000) {
    // This extra rise fades from 0.04 per tick to zero over two seconds; at 1000 ms it is about
    // 0.012.
    sF32 f = sF32(t) * 0.0005f;
    Pos.y += (1.0f - sSin(f * sPI / 2)) * 0.04f;
  }
  Distance = GetProfilePos();

  // Lift grows with the distance flown beyond a quarter of K and with open skis.
  sF32 a = IsTutorial() ? 1.0f : Opening - sFabs(Lean);
  if (a < 0.0f) a = 0.0f;
  // For K = 100 the factor is 0.0018 per metre beyond 25 m: 0.09 at 75 m, capped at 0.15.
  sF32 l = Clamp((0.002f - KPoint * 0.000002f) * (Distance - KPoint * 0.25f), 0.0f, 0.15f);
  Velocity.y += (LiftSkill * 0.005f * FlightSkill + 0.002f) * l * a;

  const sVec3& w = Wind->Vec;
  Pos.x -= w.x * 0.0004f;
  Pos.y -= w.x * 0.0004f;
  Pos.z += w.z * 0.0008f;

  if (!Telemark) {
    if (!IsComputer()) {
      Opening += Keys.y / 60.0f + Joy.y * 1.6666667e-6f + Mouse.y / 300.0f;
      Lean += Keys.x * 0.0034482758f + Joy.x * 5e-7f + (FlightSkill + 0.2f) * w.z / 300.0f * WindFactor +
              Mouse.x * 0.002f;
    } else {
      sF32 bias = (0.2f + FlightSkill) * w.z * 0.0035f;
      Lean += bias;
      sF32 c = BalanceInput(Lean, FlightSkill, bias);
      Lean -= c * FlightSkill;
      sF32 k3 = KPoint * 0.33f;
      // The closing step per tick: a LandingRisk of 0.2 gives 0.2, and higher risk closes more
      // slowly, down to 0.1.
      sF32 g = (0.6f - LandingRisk) * 0.5f;
      if (g < 0.1f) g = 0.1f;
      if (Height <= LandingRisk * 2.0f && Distance > k3 && LandingReady) Telemark = 1;
      // With LandingRisk 0.2 the skis open above a height of 1.0 and close below it, and the
      // telemark is set at 0.4 or less.
      if ((Height > LandingRisk * 4.0f + 0.2f && Height >= 0.6f) || Distance <= k3) {
        if (Opening < 1.0f)
          Opening += FlightSkill * 0.7f;
        else
          Opening = 1.0f;
      } else {
        Opening -= g;
        if (Opening <= MinOpening) Opening = MinOpening;
      }
    }
    if (Lean > 0.6f)
      Lean = Lean - (1.0f - sCos(Lean - 0.6f));
    else if (Lean < -0.6f)
      Lean = Lean + (1.0f - sCos(-Lean - 0.6f));
    Lean = Clamp(Lean, -1.0f, 1.0f);
    Opening = Clamp(Opening, MinOpening, 1.0f);
    // Steering and sums stop together once Telemark is set, so FlightTicks matches the number of
    // values added.
    FlightErrorSum += (1.0f - Opening) + sFabs(Lean);
    FlightOpenSum += 1.0f - Opening;
    FlightLeanSum += sFabs(Lean);
    FlightTicks++;
  }

  if (FirstOpening && Opening > 0.0f) {
    FirstOpening = 0;
    FirstOpeningTime = sF32(t) * 0.001f;
  }
  ClosedTime = Opening >= 0.0f ? 0 : ClosedTime + step;
  // Set after the steering, so the computer's telemark test sees the value of the previous tick.
  LandingReady = Opening < 0.1f && Distance > 20.0f;

  sF32 da = IsTutorial() ? 0.0f : sFabs(Lean) * 0.0001f;
  sF32 db = IsTutorial() ? 0.0f : (1.0f - Opening) * 0.0001f;
  Velocity.y += Gravity - da - db;
  Velocity.Scale(FlightDamping - (1.0f - AeroQuality) * 0.0001f);
  Pos.Add(Velocity);

  sF32 ground = GroundHeight(Pos, false);
  // Touching the ground without Telemark is a fall. The rest of the tick still runs after the
  // state change.
  if (Pos.y < ground && Game) Game->SetState(Telemark ? STATE_LANDING : STATE_FALL, false);

  CrowdLevel = (Distance - KPoint) * DistanceFactor + 200.0f;
  if (CrowdLevel < 10.0f) CrowdLevel = 10.0f;

  Height = Pos.y - ground;
  HeightGauge = Clamp(Height, 0.0f, 5.0f) * 0.2f;

  // High in the air the body keeps the take-off table's attitude; near the ground it follows the slope.
  sF32 q = Clamp(Height / 0.7f, 0.0f, 1.0f);
  // At a height of 0.35, q is 0.5 and both slopes count half.
  sF32 pitch = GroundSlope(Pos) * (1.0f - q) + TakeOffSlope * q;
  sMatrix3 roll, body;
  roll.FromEuler(0.0f, 0.0f, -0.8f * Lean);
  body.FromEuler(-sPI / 2, pitch, 0.0f);
  Rot.Mul(roll, body);
}
