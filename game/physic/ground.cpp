// On the ground after the flight: landing, fall and outrun.
#include "base/_effect.hpp"
#include "game/physic.hpp"

namespace {

// Carries the jumper along the hill profile after the flight, with one tick method for each of
// landing, fall and outrun. A tick changes Speed by the slope under Pos and by damping, then moves
// Pos along row 2 of Rot and sets its height from the profile. Landing and fall rebuild Rot after
// the move, so it steers the next tick; the outrun builds it before moving.
constexpr sF32 sPI = 3.14159265f;

sF32 Clamp(sF32 v, sF32 lo, sF32 hi) { return v < lo ? lo : v > hi ? hi : v; }

}  // namespace

void sPHYSIC::MoveOnGround() {
  Velocity = Rot.GetRow(2);
  Velocity.Scale(Speed);
  Pos.Add(Velocity);
  Pos.y = GroundClearance(Pos);
  Rot.FromEuler(-sPI / 2, GroundSlope(Pos), 0.0f);
}

// Brakes by nearness to the profile's stop point, not by speed: EndBrake grows from 0 at 20 units
// away to 20 at the point. At 5 units it is 15, so the factor drops by 15 * 0.00033, about 0.005.
sF32 sPHYSIC::LowSpeedDrag(sF32 factor) {
  const sVec3& end = Level->Profile[StopPoint()];
  sF32 dx = Pos.x - end.x, dy = Pos.y - end.y;
  sF32 d = sSqrt(dx * dx + dy * dy);
  if (d > 20.0f) d = 20.0f;
  EndBrake = 20.0f - d;
  return factor - EndBrake * 0.00033f;
}

void sPHYSIC::TickLanding() {
  sF32 slope = GroundSlope(Pos);
  Speed += slope * SlopeGain * 0.5f;
  if (Speed > 0.15f) Speed *= 0.999f - ExtraBrake;

  sF32 wz = Wind->Vec.z;
  if (!IsComputer()) {
    Lean += Keys.x * 0.0034482758f + Joy.x * 5e-7f + Mouse.x * 0.002f + (FlightSkill + 0.2f) * wz / 300.0f * WindFactor;
    if (Landed) {
      // Once landed, a lean feeds itself: at 0.6 each tick adds 1 - cos(0.1), about 0.005, until
      // steering or wind counters it.
      if (Lean > 0.0f)
        Lean += 1.0f - sCos(Lean / 6.0f);
      else if (Lean < -0.1f)
        Lean -= 1.0f - sCos(-Lean / 6.0f);
    }
  } else {
    sF32 w = (FlightSkill + 0.2f) * wz * 0.0035f;
    Lean += w;
    sF32 c = BalanceInput(Lean, FlightSkill, w);
    Lean -= c * FlightSkill;
  }
  Lean = Clamp(Lean, -1.0f, 1.0f);

  if (slope >= 0.0f && Game) Game->SetState(STATE_OUTRUN, false);
  if (Landed && (Lean <= -0.95f || Lean > 0.95f)) {
    // This flag keeps TickFall from leaving the fall on the slope test, so a body not yet lying
    // stays in it.
    FallenAfterLanding = 1;
    if (Game) Game->SetState(STATE_FALL, false);
    FallChoice = 3;
  }
  MoveOnGround();
}

void sPHYSIC::TickFall() {
  sF32 slope = GroundSlope(Pos);
  Speed += slope * SlopeGain;
  Speed *= LowSpeedDrag(FallDamping);
  if (Lying) {
    if (StateTimer > 4000 && Game) Game->SetState(STATE_OUTRUN, false);
  } else if (slope > -0.01f && !FallenAfterLanding && Game) {
    Game->SetState(STATE_OUTRUN, false);
  }
  if (Crash) {
    FallOffset[0].Add(FallDrift[0]);
    FallOffset[1].Add(FallDrift[1]);
  }
  MoveOnGround();
}

void sPHYSIC::TickOutrun() {
  if (Lying) return;
  sF32 slope = GroundSlope(Pos);
  if (Speed > 0.0f) Speed += slope * SlopeGain * 0.5f;
  if (Speed > 0.09f) Speed *= 0.998f - ExtraBrake;
  // The turn brakes from 700 ms on and reaches its full 1 % per tick at 1700 ms.
  sF32 f = Clamp(sF32(TurnTime - 700) * 0.001f, 0.0f, 1.0f);
  Speed *= 1.0f - f * 0.01f;
  Speed *= LowSpeedDrag(1.0f);

  sF32 q = 0.0f;
  if (!Skiing && !Turning && !Stopping) {
    q = Clamp(sF32(StateTimer) * 0.0005f, 0.0f, 1.0f);
    if (Reacting) q *= Clamp(sF32(Countdown) * 0.002f, 0.0f, 1.0f);
  }

  sF32 s;
  if (!IsComputer()) {
    s = Mouse.x * 0.002f + Joy.x * 5e-7f + Keys.x * 0.0034482758f;
  } else {
    s = 0.0f;
    if (Reacting && !Skiing) s = sF32(OutrunSide) * 0.005f;
    if (Skiing && !Turning) s = sF32(OutrunSide) * -0.02f;
  }
  sBool summer = Game && Game->summer;
  Yaw += Clamp(s * (summer ? 0.4f : 0.7f), -0.02f, 0.02f) * q;

  // Steering towards the nearer side edge dies away close to it.
  if ((Yaw > 0.0f && Pos.z > 0.0f) || (Yaw < 0.0f && Pos.z < 0.0f)) {
    sF32 lateral = GroundLateral(Pos);
    // The first factor falls to 0.9 at 1.5 units, the second to 0 at 0.5; at 1.0 Yaw keeps 0.9 *
    // 0.5.
    sF32 g = Clamp((lateral - 1.5f) * 0.5f, 0.0f, 1.0f);
    Yaw *= 0.9f + 0.1f * g;
    g = Clamp(lateral - 0.5f, 0.0f, 1.0f);
    Yaw *= g;
  }

  if (Skiing && !Turning) {
    if (Pos.z < 0.0f) {
      TurnDirection = 1;
      if (s > 0.01f) {
        TurnKind = 1;
        Countdown = -1;
      }
    } else if (Pos.z > 0.0f) {
      TurnDirection = -1;
      if (s < -0.01f) {
        TurnKind = 0;
        Countdown = -1;
      }
    }
  }
  Yaw *= 0.95f;

  if (Turning && !Stopping) {
    sF32 b = Keys.y * 0.0034482758f + Mouse.y * 0.002f + Joy.y * 5e-7f;
    if (b < -0.01f) BrakeSide = 1;
    if (b > 0.01f) BrakeSide = 2;
  }

  // Kind 2 leans the skis over 2 s; kinds 0 and 1 swing them from `start` ms on, over `rate`.
  auto turnAngle = [&](sF32 start, sF32 rate) {
    if (TurnKind == 2) {
      sF32 x = sF32(TurnTime) * 0.0005f;
      if (x > 1.0f) x = 1.0f;
      return (1.0f - sCos(sPI * x)) * sF32(TurnDirection) * 0.15707964f;
    }
    sF32 x = Clamp((sF32(TurnTime) - start) * rate, 0.0f, 1.0f);
    return (1.0f - sCos(sPI * x)) * sF32(TurnDirection) * 0.7853982f;
  };
  slope = GroundSlope(Pos);
  sMatrix3 turn, body;
  body.FromEuler(-sPI / 2, slope, 0.0f);
  turn.FromEuler(turnAngle(1000.0f, 0.0005f) + Yaw, 0.0f, 0.0f);
  Rot.Mul(turn, body);

  Velocity = Rot.GetRow(2);
  Velocity.Scale(Speed);
  Pos.Add(Velocity);
  Pos.y = GroundClearance(Pos);
  if (!GroundOffset) Pos.y -= 0.03f;

  // The shown turn starts at 700 ms and lasts 1 s, ahead of the turn of the motion, which starts
  // at 1000 ms and lasts 2 s.
  ShownYaw = turnAngle(700.0f, 0.001f) + Yaw;
  turn.FromEuler(ShownYaw, 0.0f, 0.0f);
  ShownRot.Mul(turn, body);
}
