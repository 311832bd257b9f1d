// Jump values of the jumper on the bar, input smoothing, the in-run with its balance and the take-off.
#include "base/_effect.hpp"
#include "base/_util.hpp"
#include "game/main.hpp"
#include "game/physic.hpp"
#include "game/skijumper.hpp"

namespace {

// Sets up a jumper's values for one jump and runs the in-run up to the edge at the origin.
// PrepareJumper rolls the skills, SmoothInputs filters the raw devices, and TickInrun moves the
// body, its balance and the distance to the edge. TakeOffInput turns press and release into
// fractions of that distance, or RandomTakeOffError rolls them for the computer; TakeOff then
// rates them and scales TakeOffPower, so PrepareJumper has to run before it.
constexpr sF32 sPI = 3.14159265f;

sF32 Clamp(sF32 v, sF32 lo, sF32 hi) { return v < lo ? lo : v > hi ? hi : v; }

// Condition 0-100 of the jumper's equipment of one kind; a jumper without the item wears nothing out.
sF32 Condition(const sJumper& j, sInt attr) {
  if (j.GetInt(attr, 0) < 0) return 100.0f;
  return j.GetFloat(attr, 1);
}

}  // namespace

void sPHYSIC::PrepareJumper() {
  const sJumper* j = Game ? Game->currentJumper : nullptr;
  sJumper empty;
  if (!j) {
    empty.Clear();
    j = &empty;
  }
  // Suits, skis, helmets, goggles, gloves, boots and masks; bindings do not count.
  static const sInt kinds[7] = {ATTR_SUIT, ATTR_SKI, ATTR_HELMET, ATTR_GOGGLES, ATTR_GLOVES, ATTR_BOOTS, ATTR_MASK};
  // Condition 100 gives no wear and condition 0 gives 5; 60 gives 40 * 0.05 = 2.
  for (sInt i = 0; i < 7; i++) Wear[i] = (100.0f - Condition(*j, kinds[i])) * 0.05f;
  GearSum = Wear[0] + Wear[2] * 0.25f + Wear[3] / 6.0f + Wear[4] / 12.0f + Wear[5] * 0.1f;

  Human = j->GetByte(ATTR_CAREER);
  sF32 a1 = j->GetFloat(ATTR_HEIGHT), a2 = j->GetFloat(ATTR_WEIGHT), a3 = j->GetFloat(ATTR_LANDING);
  sF32 a4 = j->GetFloat(ATTR_SKILL4), a5 = j->GetFloat(ATTR_SKILL5), a6 = j->GetFloat(ATTR_JUMP_POWER);
  sF32 a7 = j->GetFloat(ATTR_FITNESS), a8 = j->GetFloat(ATTR_MOTIVATION), a11 = j->GetFloat(ATTR_VALUE11);
  sF32 form = j->GetFloat(ATTR_FORM);

  AbilityScale = Human ? a11 + 4.0f + a8 * 0.02f : a11 + 3.0f;
  SizePenalty = (a1 + a2 - 200.0f) * 0.04f;
  GearPenalty = GearSum / 6.0f + Wear[1] * 0.5f;
  InrunSkill = (sRandomF(10.0f) + a7 * 0.25f + a5 - Wear[6]) * 0.01f * AbilityScale * 0.002f;
  InrunGlide = 1.0f - (1.0f - 0.01f * (AbilityScale - SizePenalty - GearPenalty)) * 0.4f;
  sInt type = Game && Game->setup ? Game->setup->type : SETUP_SINGLE;
  if (type != SETUP_TRAINING) InrunGlide -= (0.8f - form) * 0.05f;
  sF32 power = 58.0f + sRandomF(1.5f) + a6 * a7 / 140.0f;
  if (power < 65.0f) power = 65.0f;
  TakeOffPower = power * 0.01f * AbilityScale * 0.01f;
  FlightSkill = (sRandomF(10.0f) + a4 - Wear[6]) * 0.01f * AbilityScale / 300.0f;
  AeroQuality = (((a1 - 100.0f) * 0.5f - a2) * 0.5f + 40.0f - GearSum - Wear[1] * 0.5f + a1 * 0.0146f) * 0.01f *
                AbilityScale * 0.01f;
  LiftSkill = ((a1 - 100.0f) * 0.5f + a4 * 0.1f + 30.0f - Wear[1] * 5.0f - Wear[6] * 2.0f) * 0.01f;
  LandingRisk = (sRandomF(10.0f) * 0.01f + (100.0f - a3) / 300.0f + 0.1f) * AbilityScale * 0.01f;

  sF32 difficulty = 1.0f, direction = 0.0f, power2 = 0.0f;
  if (Game && Game->setup) {
    difficulty = sF32(Game->setup->difficulty);
    direction = Game->setup->conditions[0];
    power2 = Game->setup->conditions[1];
  }
  Strength = Clamp(j->CalcStrength() - (2.0f - difficulty) * 5.0f + sSin(direction) * power2 * 5.0f, 60.0f, 125.0f);

  // MinOpening is negative for a positive skill; TickInrun negates it to scale the speed loss from
  // Balance, and ResetJump starts the next jump from it.
  MinOpening = Opening = ShownOpening = -5.0f * InrunSkill;
  IdealHold = 0.5f;
}

void sPHYSIC::SmoothInputs() {
  // The slow track takes 1 % of an input cut to 0.1 in either direction, so it cannot pass 0.1
  // itself.
  auto slow = [](sF32 old, sF32 v) { return 0.99f * old + 0.01f * Clamp(v, -0.1f, 0.1f); };
  Mouse.x = 0.985f * Mouse.x + 0.015f * Mouse.rawX;
  Mouse.slowX = slow(Mouse.slowX, Mouse.rawX);
  Mouse.y = 0.96f * Mouse.y + 0.04f * Mouse.rawY;
  Joy.x = 0.985f * Joy.x + 0.015f * Joy.rawX;
  Joy.slowX = slow(Joy.slowX, Joy.rawX * 0.000125f);
  Joy.y = 0.92f * Joy.y + 0.08f * Joy.rawY;
  Keys.x = 0.9f * Keys.x + 0.1f * Keys.rawX;
  Keys.slowX = slow(Keys.slowX, Keys.rawX * 0.000125f);
  Keys.y = 0.92f * Keys.y + 0.08f * Keys.rawY;
}

void sPHYSIC::TickOnBar() { Rot.FromEuler(-sPI / 2, GroundSlope(Pos), 0.0f); }

sF32 sPHYSIC::BalanceInput(sF32 value, sF32 skill, sF32 bias) {
  sF32 dead = 0.22f - skill * 0.5f;
  sF32 c = Clamp(value, -0.5f, 0.5f);
  if (sFabs(c) >= dead) {
    CtrlIntegrator += sFabs(c) * 0.015f;
  } else {
    c = 0.0f;
    CtrlIntegrator *= 0.9f;
  }
  if (value < 0.0f)
    CtrlOutput -= (c * value + CtrlIntegrator) * 0.0025f;
  else if (value > 0.0f)
    CtrlOutput += (c * value + CtrlIntegrator) * 0.0025f;
  CtrlOutput = CtrlOutput * (0.99f - skill * 0.1f) + bias * 0.1f;
  return CtrlOutput;
}

void sPHYSIC::TickInrun() {
  sF32 slope = GroundSlope(Pos);
  sF32 b = IsTutorial() ? 0.0f : sFabs(Balance) * 0.0005f * -MinOpening;
  // A StartDelay of 0, rolled on entering the in-run, holds back the acceleration for 800 ms;
  // other values set no delay.
  sInt delay = StartDelay == 0 ? 800 : 0;
  if (StateTimer > delay) {
    Speed = (Speed + slope * SlopeGain * InrunGlide) * (InrunFriction + InrunSkill * 0.0005f - b);
    PlaySample(0, 65536);
  }
  Velocity = Rot.GetRow(2);
  Velocity.Scale(Speed);
  Pos.Add(Velocity);
  Pos.x -= Wind->Vec.x * 0.0001f;

  EdgeDistance = Pos.Length();
  if (EdgeDistance > 40.0f) EdgeDistance = 40.0f;
  // The edge lies at the origin: 20 units away gives 0.5, and Zone opens for the press below 40
  // units.
  EdgeFraction = EdgeDistance * 0.025f;
  Zone = EdgeFraction < 1.0f;

  if (!PressUsed) {
    if (!IsComputer()) {
      Balance += Mouse.x * 0.0025f + Joy.x * 4.5454544e-7f + Keys.x / 300.0f;
      Balance += Wind->Vec.z * InrunSkill * 0.0035f * WindFactor;
      Balance += Balance * InrunSkill * 0.05f * WindFactor;
    } else {
      sF32 w = Wind->Vec.z * InrunSkill * 0.0035f;
      Balance += w;
      sF32 c = BalanceInput(Balance, InrunSkill, w);
      Balance = (Balance - c * InrunSkill) * (1.0f + InrunSkill * 0.05f);
    }
    Balance = Clamp(Balance, -1.0f, 1.0f);
    BalanceSum += sFabs(Balance);
    BalanceTicks++;
  }
  if (!FastForward()) Kmh = GetSpeedKmh();

  if (Pos.x > 0.0f) {
    // The error has to be rolled before the flight is requested, because TakeOff reads it when
    // that state is entered.
    if (IsComputer()) RandomTakeOffError();
    if (Game) Game->SetState(STATE_FLIGHT, false);
  } else {
    Pos.y = GroundClearance(Pos);
    TakeOffSlope = GroundSlope(Pos);
    Rot.FromEuler(-sPI / 2, TakeOffSlope, 0.0f);
  }
}

void sPHYSIC::TakeOffInput(sBool go) {
  if (Zone && go && !PressUsed) {
    PressHeld = 1;
    PressFraction = EdgeFraction;
    PressUsed = 1;
  }
  if (PressHeld) {
    const sMain& m = sTheMain;
    // The press ends once mouse, pad button and key 4 are all up.
    if (!m.mouseHeld && !(m.padButtons & 1) && !KeyHeld[4]) {
      ReleaseFraction = FractionAtRelease = EdgeFraction;
      PressHeld = 0;
      Released = 1;
      PlaySample(1, 65536);
    } else {
      ReleaseFraction = EdgeFraction;
    }
  }
  if (!Released) FractionAtRelease = EdgeFraction;
}

void sPHYSIC::TakeOff() {
  if (!Released) {
    FractionAtRelease = 0.0f;
    MissedTakeOff = 1;
    if (PressHeld) ReleaseFraction = 0.0f;
  }
  sF32 e = IdealHold - (PressFraction - ReleaseFraction);
  // Holding too long counts double: press 0.6 and release 0.05 hold 0.55, so e is -0.05, becomes
  // 0.1 and gives an error of 0.2.
  if (e < 0.0f) e = -2.0f * e;
  if (e > IdealHold) e = IdealHold;
  TakeOffError = e / IdealHold;
  sF32 f = 1.0f - TakeOffError - ReleaseFraction;
  if (!Released) f *= 0.6f;
  // Without a press both fractions stay 1 and f is -0.6 here; the floor still leaves a human 40 %
  // of the power.
  if (Human && f < 0.4f) f = 0.4f;
  TakeOffPower *= f;
  PerfectTakeOff = GoodTakeOff = 0;
  if (Released && TakeOffError < 0.1f && ReleaseFraction < 0.05f) {
    sBool league = Human && Game && Game->setup && Game->setup->type == SETUP_LEAGUEDAY;
    // A release fraction of 0.025 is one unit before the edge.
    if (TakeOffError < 0.05f && ReleaseFraction < 0.025f) {
      PerfectTakeOff = 1;
      PlaySample(7, 65536);
      if (league) Game->setup->perfectTakeOff = 1;
    } else {
      GoodTakeOff = 1;
      PlaySample(8, 65536);
      if (league) Game->setup->goodTakeOff = 1;
    }
  }
}

void sPHYSIC::RandomTakeOffError() {
  // A skill of 0.1 gives a spread of 0.12; from 0.3 on it is zero and the take-off has no error.
  sF32 spread = (0.3f - InrunSkill) * 0.6f;
  if (spread < 0.0f) spread = 0.0f;
  ReleaseFraction = sRandomF(spread);
  PressFraction = sRandomF(spread) + IdealHold;
  Released = 1;
}
