// The running tutorial inside the effect object: its voices and boxes, the judge of each phase of the jump,
// the pause while an item speaks, and the restart of a phase from the physics snapshot.
#include "base/_clock.hpp"
#include "base/_effect.hpp"
#include "base/_file.hpp"
#include "base/_util.hpp"
#include "base/font/fonthandler.hpp"
#include "base/media/sound.hpp"
#include "base/render/material.hpp"
#include "base/render/texture.hpp"
#include "base/sprite/sprite.hpp"
#include "game/camera.hpp"
#include "game/effect.hpp"
#include "game/loadsave/leveldata.hpp"
#include "game/main.hpp"
#include "game/physic.hpp"
#include "game/sound.hpp"

namespace {

constexpr sInt kInrunCheck = 40;        // metres before the edge: the in-run checkpoint
constexpr sInt kLeanLimit = 500;        // ms of leaning that make a fault
constexpr sF32 kLean = 0.3f;            // lean beyond this counts
constexpr sF32 kSideways = 5.0f;        // metres off the middle that count as a turn
// Items from this number on are tips; the lower ones belong to the lesson itself.
constexpr sInt kTipBase = 43;
constexpr sF32 kQuarterTurn = 1.5707964f;
const sF32 kWindDirections[5] = {0.9f, 2.7f, 1.2f, 2.4f, 0.6f};

// Gives null if there is no physics object or it is of another type, so callers test the result.
sPHYSIC* Physics(sGamePhysic* p) { return dynamic_cast<sPHYSIC*>(p); }

// Copies one value or array in either direction.
template <class T>
void Put(T& to, const T& from) {
  to = from;
}
// C++ arrays cannot be assigned as a whole, so array fields take this overload and are copied one
// element at a time.
template <class T, sInt N>
void Put(T (&to)[N], const T (&from)[N]) {
  for (sInt i = 0; i < N; i++) to[i] = from[i];
}

// Every field of the snapshot with its physics or camera field; save true saves, false restores.
#define LARK_SNAP(a, b) save ? Put(s.a, p.b) : Put(p.b, s.a)

// One list serves both directions, so saving and restoring cannot drift apart. A physics field
// left out, as Wind is, keeps its present value through a restore; new fields that change during a
// jump need a line here.
void Transfer(sPhysicSnapshot& s, sPHYSIC& p, sBool save) {
  LARK_SNAP(pos, Pos);
  LARK_SNAP(velocity, Velocity);
  LARK_SNAP(rot, Rot);
  LARK_SNAP(speed, Speed);
  LARK_SNAP(stateTimer, StateTimer);
  LARK_SNAP(startDelay, StartDelay);
  LARK_SNAP(edgeDistance, EdgeDistance);
  LARK_SNAP(edgeFraction, EdgeFraction);
  LARK_SNAP(balance, Balance);
  LARK_SNAP(zone, Zone);
  LARK_SNAP(pressHeld, PressHeld);
  LARK_SNAP(pressUsed, PressUsed);
  LARK_SNAP(released, Released);
  LARK_SNAP(missedTakeOff, MissedTakeOff);
  LARK_SNAP(perfectTakeOff, PerfectTakeOff);
  LARK_SNAP(goodTakeOff, GoodTakeOff);
  LARK_SNAP(pressFraction, PressFraction);
  LARK_SNAP(releaseFraction, ReleaseFraction);
  LARK_SNAP(fractionAtRelease, FractionAtRelease);
  LARK_SNAP(idealHold, IdealHold);
  LARK_SNAP(takeOffError, TakeOffError);
  LARK_SNAP(takeOffSlope, TakeOffSlope);
  LARK_SNAP(takeOffPower, TakeOffPower);
  LARK_SNAP(balanceSum, BalanceSum);
  LARK_SNAP(balanceTicks, BalanceTicks);
  LARK_SNAP(ctrlOutput, CtrlOutput);
  LARK_SNAP(ctrlIntegrator, CtrlIntegrator);
  LARK_SNAP(shownKmh, ShownKmh);
  LARK_SNAP(opening, Opening);
  LARK_SNAP(minOpening, MinOpening);
  LARK_SNAP(shownOpening, ShownOpening);
  LARK_SNAP(lean, Lean);
  LARK_SNAP(distance, Distance);
  LARK_SNAP(kmh, Kmh);
  LARK_SNAP(height, Height);
  LARK_SNAP(heightGauge, HeightGauge);
  LARK_SNAP(shownGauge, ShownGauge);
  LARK_SNAP(landingReady, LandingReady);
  LARK_SNAP(telemark, Telemark);
  LARK_SNAP(firstOpening, FirstOpening);
  LARK_SNAP(firstOpeningTime, FirstOpeningTime);
  LARK_SNAP(closedTime, ClosedTime);
  LARK_SNAP(flightErrorSum, FlightErrorSum);
  LARK_SNAP(flightOpenSum, FlightOpenSum);
  LARK_SNAP(flightLeanSum, FlightLeanSum);
  LARK_SNAP(flightTicks, FlightTicks);
  LARK_SNAP(fallenAfterLanding, FallenAfterLanding);
  LARK_SNAP(lying, Lying);
  LARK_SNAP(crash, Crash);
  LARK_SNAP(landed, Landed);
  LARK_SNAP(reacting, Reacting);
  LARK_SNAP(skiing, Skiing);
  LARK_SNAP(turning, Turning);
  LARK_SNAP(stopping, Stopping);
  LARK_SNAP(groundOffset, GroundOffset);
  LARK_SNAP(noRecord, NoRecord);
  LARK_SNAP(fallChoice, FallChoice);
  LARK_SNAP(turnKind, TurnKind);
  LARK_SNAP(turnDirection, TurnDirection);
  LARK_SNAP(turnTime, TurnTime);
  LARK_SNAP(brakeSide, BrakeSide);
  LARK_SNAP(outrunSide, OutrunSide);
  LARK_SNAP(yaw, Yaw);
  LARK_SNAP(endBrake, EndBrake);
  LARK_SNAP(shownYaw, ShownYaw);
  LARK_SNAP(shownRot, ShownRot);
  LARK_SNAP(jumpDistance, JumpDistance);
  LARK_SNAP(distancePoints, DistancePoints);
  LARK_SNAP(stylePoints, StylePoints);
  LARK_SNAP(totalPoints, TotalPoints);
  LARK_SNAP(landingDeduction, LandingDeduction);
  LARK_SNAP(judges, Judges);
  LARK_SNAP(fallKind, FallKind);
  LARK_SNAP(profileSegment, ProfileSegment);
  LARK_SNAP(lift, Lift);
  LARK_SNAP(clipFirst, ClipFirst);
  LARK_SNAP(clipLast, ClipLast);
  LARK_SNAP(countdown, Countdown);
  LARK_SNAP(frame, Frame);
  LARK_SNAP(prevFrame, PrevFrame);
  LARK_SNAP(drawnFrame, DrawnFrame);
  LARK_SNAP(landingAnimLength, LandingAnimLength);
  LARK_SNAP(stopTimer, StopTimer);
  LARK_SNAP(holdTimer, HoldTimer);
  LARK_SNAP(takeOffClip, TakeOffClip);
  LARK_SNAP(reactionPlaying, ReactionPlaying);
  LARK_SNAP(tipOverChosen, TipOverChosen);
}

// The camera's fields go into the same snapshot as the physics, so that the view returns to the
// same moment as the jumper.
void Transfer(sPhysicSnapshot& s, sCamera& p, sBool save) {
  LARK_SNAP(rideTimer, rideTimer);
  LARK_SNAP(rideTime, rideTime);
  LARK_SNAP(stateTime, stateTime);
  LARK_SNAP(rideZoom, rideZoom);
  LARK_SNAP(windDrift, windDrift);
  LARK_SNAP(smoothDrift, smoothDrift);
  LARK_SNAP(rideDrop, rideDrop);
  LARK_SNAP(lookSide, lookSide);
  LARK_SNAP(ridePitch, ridePitch);
  LARK_SNAP(lookTurn, lookTurn);
  LARK_SNAP(lookLift, lookLift);
  LARK_SNAP(lookDrop, lookDrop);
#undef LARK_SNAP
}

// A timer that grows while its condition holds and starts again at 0 when it does not.
void Hold(sInt& timer, sBool on, sInt step) { timer = on ? timer + step : 0; }

// False when there is no sound object, which TutorialTick then treats like a voice that has
// finished.
sBool StreamPlaying() { return sSound && sSound->IsMusicPlaying(0); }
void StopStream() {
  if (sSound) sSound->StopMusic(0);
}

// A sprite's natural size: its material's first texture.
void SpriteSize(sSpriteHandler* sheet, sInt k, sF32* w, sF32* h) {
  *w = *h = 32.0f;
  // If any link down to the texture is absent, the size stays at 32 by 32.
  if (!sheet || k < 0 || k >= sheet->MatCount || !sheet->Mat[k] || !sheet->Mat[k]->Tex[0]) return;
  *w = sF32(sheet->Mat[k]->Tex[0]->Width);
  *h = sF32(sheet->Mat[k]->Tex[0]->Height);
}

}  // namespace

void sEffect::InitTutorial() {
  sChar name[64];
  for (sInt i = 0; i < sTUTORIAL_ITEMS; i++) {
    // File names count from 1 and items from 0, so item 0 loads pc_01.ogg.
    sSPrintF(name, sizeof(name), "%s%s%02d.ogg", "sound/tutorial/en/", "pc_", i + 1);
    sTutorialState::Sample& s = tut.samples[i];
    s.size = 0;
    s.data = sLoadFile(name, &s.size);
    sVERIFY(s.data);
  }
  sLoadTutorial("gamedata/tutorial_pc_pl_u.txt", tut.entries, sTUTORIAL_ITEMS);
  // This and the other values set here directly outlast a run: ResetTutorialItems leaves
  // completedOnce, tipPos, endAlternation and perfect alone, so they carry over from one run to
  // the next.
  tut.completedOnce = 0;
  tut.windIndex = 0;
  ResetTutorialItems(0);
  tut.tipPos = sRandomN(sTUTORIAL_TIPS);
  tut.endAlternation = sRandomN(2);
  tut.perfect = tut.endShown = 0;
}

void sEffect::FreeTutorialSamples() {
  for (sTutorialState::Sample& s : tut.samples) {
    if (s.data) sFreeFile(s.data);
    // Clears the pointer too, so a second call does not free the data again.
    s = sTutorialState::Sample();
  }
}

// Prepares a run from the first step. Clearing snapshotTaken lets each checkpoint save again.
void sEffect::ResetTutorialItems(sInt mode) {
  sResetTutorialDone(tut.done, mode);
  for (sU8& f : tut.snapshotTaken) f = 0;
  tut.current = tut.shown = -1;
  tut.restartState = sTUTORIAL_NORESTART;
  tut.frameCounter = 100;
  tut.leanRight = tut.leanLeft = tut.balanceRight = tut.balanceLeft = 0;
  tut.errorKind = tut.errorCount = 0;
  tut.step = 0;
  tut.endShown = 0;
  sPHYSIC* p = Physics(physic);
  if (p && p->Wind) p->Wind->Direction = kWindDirections[tut.windIndex];
  // Each reset moves on to the next of the five wind directions, and index 4 is followed by 0.
  tut.windIndex = (tut.windIndex + 1) % 5;
}

// Starts an item's voice and marks it active; the pause itself begins when TutorialTick next runs.
// shown keeps the number for DrawTutorialBox, while current only tells that something is active.
void sEffect::SetTutorialItem(sInt item) {
  tut.shown = item;
  tut.current = sTUTORIAL_ACTIVE;
  tut.frameCounter = 0;
  const sTutorialState::Sample& s = tut.samples[item];
  sLog("tutorial item %d\n", item);
  if (s.data && game && game->sound) game->sound->PlayStream(s.data, s.size);
}

// Goes through the tips in the order of tipOrder and wraps round. The tip flag lets TutorialTick
// go on when the voice ends, without a key.
void sEffect::NextTutorialTip() {
  SetTutorialItem(kTipBase + tut.tipOrder[tut.tipPos]);
  tut.tipPos = (tut.tipPos + 1) % sTUTORIAL_TIPS;
  tut.tip = 1;
}

// Ends the active item. Without a pending restart the game just runs on; with one, the phase is
// entered again and a tip makes an item active once more, so the next tick pauses again.
void sEffect::TutorialRestart() {
  tut.current = -1;
  if (game) game->paused = 0;
  if (tut.restartState == sTUTORIAL_NORESTART) return;
  if (game) game->SetState(tut.restartState, 1);
  // Cleared before the tip starts, so that the end of the tip takes the early return above instead
  // of restarting the phase a second time.
  tut.restartState = sTUTORIAL_NORESTART;
  NextTutorialTip();
  tut.frameCounter = 0;
  sInt items[8];
  const sInt n = sTutorialErrorItems(tut.errorKind, items);
  // Lets the items of this error speak again on the next try. errorKind selects them, so it may be
  // cleared only afterwards.
  for (sInt i = 0; i < n; i++) tut.done[items[i]] = 0;
  tut.errorKind = 0;
}

// Saves once per item until the next reset. All items share one snapshot, so a later checkpoint
// replaces the earlier one.
void sEffect::SavePhysicState(sInt item) {
  if (tut.snapshotTaken[item]) return;
  tut.snapshotTaken[item] = 1;
  sPHYSIC* p = Physics(physic);
  if (!p) return;
  Transfer(tut.snapshot, *p, 1);
  if (sCamera* c = dynamic_cast<sCamera*>(camera)) Transfer(tut.snapshot, *c, 1);
  tut.haveSnapshot = 1;
}

void sEffect::RestorePhysicState() {
  sPHYSIC* p = Physics(physic);
  if (!p || !tut.haveSnapshot) return;
  Transfer(tut.snapshot, *p, 0);
  if (sCamera* c = dynamic_cast<sCamera*>(camera)) Transfer(tut.snapshot, *c, 0);
  // Key states are not in the snapshot; clearing them keeps a press made before the restart from
  // acting after it.
  for (sInt i = 0; i < sPHYS_KEYS; i++) p->KeyPressed[i] = p->KeyHeld[i] = 0;
  // This is the game's state at the time of the call, as the snapshot holds none. It decides which
  // sideways value is put back to the middle, so that the retry does not begin with an old lean.
  const sInt state = game ? game->state : STATE_NONE;
  if (state == STATE_INRUN) p->Balance = 0.0f;
  if (state == STATE_FLIGHT) p->Lean = 0.0f;
}

// The names cross over: the lean timers follow Balance on the in-run, and the balance timers
// follow Lean in flight and landing. With steps of 10 ms a lean must last 51 steps to exceed
// kLeanLimit. In other states the timers keep their values.
void sEffect::UpdateTutorialTimers(sInt, sInt step) {
  const sPHYSIC* p = Physics(physic);
  if (!p || !game) return;
  if (game->state == STATE_INRUN) {
    Hold(tut.leanRight, p->Balance > kLean, step);
    Hold(tut.leanLeft, p->Balance < -kLean, step);
  } else if (game->state == STATE_FLIGHT || game->state == STATE_LANDING) {
    Hold(tut.balanceRight, p->Lean > kLean, step);
    Hold(tut.balanceLeft, p->Lean < -kLean, step);
  }
}

void sEffect::ShowTutorialItem(sInt item) {
  if (tut.done[item]) return;
  SetTutorialItem(item);
  if (sTutorialCheckpoint(item)) tut.proceedOnKey = 1;
  // An item shown with a restart pending is not marked as done, so the same mistake can bring it
  // up again.
  if (tut.restartState == sTUTORIAL_NORESTART) tut.done[item] = 1;
}

// While an item is active the game stays paused and nothing is judged; the jump is judged only on
// ticks without one.
void sEffect::TutorialTick() {
  if (!game) return;
  if (tut.current != -1) {
    // On an item's first tick streamPlaying may still be left from the previous voice, so neither
    // this query nor the end by silence below applies until frameCounter reaches 1.
    if (tut.frameCounter >= 1) tut.streamPlaying = StreamPlaying();
    game->paused = 1;
    const sBool confirm = sTheMain.mouseClicked || sTheMain.padPressed[0];
    // A checkpoint item waits for a key even after its voice has ended, and a tip follows it.
    if (tut.proceedOnKey) {
      if (confirm) {
        StopStream();
        tut.proceedOnKey = 0;
        NextTutorialTip();
      }
    } else if ((tut.frameCounter >= 1 && !tut.streamPlaying && tut.tip) || confirm) {
      if (confirm) {
        StopStream();
        // Must come before TutorialRestart, which may start a new tip and set the flag again.
        tut.tip = 0;
      }
      TutorialRestart();
    }
    tut.frameCounter++;
    return;
  }
  JudgeTutorial(game->state);
}

// Follows the jump through tut.step: 1 in-run, 2 take-off, 3 flight, 4 landing, 5 the ride after
// it, 6 turning, 7 stopping, 8 the closing words. A pass moves the step on; a fault leaves it, so
// the repeated phase meets the same test again.
void sEffect::JudgeTutorial(sInt state) {
  sPHYSIC* p = Physics(physic);
  if (!p) return;
  // Distance from the origin in the x-y plane; the sideways z is left out.
  const sF32 d = sSqrt(p->Pos.x * p->Pos.x + p->Pos.y * p->Pos.y);
  // restartState has to be set before ShowTutorialItem, which reads it to decide whether the item
  // counts as done.
  auto fault = [&](sInt item, sInt restart) {
    tut.errorCount++;
    tut.restartState = restart;
    ShowTutorialItem(item);
  };
  // The step moves on even if the item was shown before and stays silent.
  auto pass = [&](sInt item, sInt step) {
    ShowTutorialItem(item);
    SavePhysicState(item);
    tut.step = step;
  };
  switch (state) {
    case STATE_INTRO:
      if (stateClock > 5000) ShowTutorialItem(0);
      break;
    case STATE_ONBAR:
      if (stateClock > 1000) ShowTutorialItem(1);
      break;
    case STATE_READY:
      if (stateClock > 5000) {
        ShowTutorialItem(2);
        // Without step 1 the in-run is not judged.
        tut.step = 1;
      }
      break;
    case STATE_INRUN:
      // After a take-off fault the in-run is ridden again with step 2, so its lean is not judged a
      // second time.
      if (tut.step != 1) break;
      if (d >= kInrunCheck) {
        if (stateClock > 1000) {
          ShowTutorialItem(3);
          SavePhysicState(3);
        }
        // The mistake is only noted here. The restart waits until the jumper is less than
        // kInrunCheck from the edge, where errorKind decides between pass and fault.
        if (tut.leanRight > kLeanLimit) ShowTutorialItem(4), tut.errorKind = 1;
        if (tut.leanLeft > kLeanLimit) ShowTutorialItem(5), tut.errorKind = 1;
      } else if (tut.errorKind == 0) {
        pass(7, 2);
      } else {
        fault(6, STATE_INRUN);
      }
      break;
    case STATE_FLIGHT:
      if (tut.step == 2 && stateClock > 10) {
        sTakeoffInput t;
        t.timingError = p->TakeOffError;
        t.releasePos = p->ReleaseFraction;
        t.jumped = p->Released;
        // What is left of the ideal hold after the real one: ideal 0.5, pressed at 0.75 and
        // released at 0.5 gives 0.25. It is negative if the hold was too long.
        t.window = p->IdealHold - (p->PressFraction - p->ReleaseFraction);
        const sTutorialVerdict v = sJudgeTakeoff(t);
        if (v.kind == 0) {
          pass(15, 3);
        } else {
          tut.errorKind = v.kind;
          fault(v.item, STATE_INRUN);
        }
      } else if (tut.step == 3) {
        const sF32 landingX = game->level ? game->level->LandingX() : 0.0f;
        // Mistakes are gathered over the first 70% of the way to landingX and judged after that;
        // with a landingX of 100 the verdict falls at 70.
        if (p->Distance < 0.7f * landingX) {
          if (stateClock <= 500) break;
          if (tut.balanceRight > kLeanLimit || tut.balanceLeft > kLeanLimit) {
            ShowTutorialItem(tut.balanceRight > kLeanLimit ? 18 : 19);
            // Kind 9 is leaning, 10 closed skis and 11 both. A lean after kind 10 makes 11, and 11
            // stays; the opening test below does the same from its side.
            tut.errorKind = tut.errorKind == 10 ? 11 : tut.errorKind == 11 ? 11 : 9;
          }
          // Waits until no item is active, so a lean message started just above is not replaced in
          // the same tick.
          if (tut.current == -1 && stateClock > 1000 && p->Opening < 0.6f) {
            ShowTutorialItem(16);
            tut.errorKind = tut.errorKind == 9 ? 11 : tut.errorKind == 11 ? 11 : 10;
          }
        } else if (tut.errorKind >= 9 && tut.errorKind <= 11) {
          // The voice matches what was noted: 22 for leaning, 21 for the opening, 20 for both.
          fault(tut.errorKind == 9 ? 22 : tut.errorKind == 10 ? 21 : 20, STATE_FLIGHT);
        } else {
          pass(23, 4);
        }
      }
      break;
    case STATE_LANDING:
      if (tut.step == 4 && stateClock > 500) {
        // The landing's angle: how far the body leans sideways as the skis touch (0..3).
        const sF32 deviation = 3.0f * sFabs(p->Lean);
        // A Lean of 0.6 gives 1.8 and kind 12, 0.4 gives 1.2 and kind 13, and 0.3 gives 0.9 and
        // passes.
        if (deviation > 1.5f) tut.errorKind = 12;
        else if (deviation > 1.0f) tut.errorKind = 13;
        if (tut.errorKind == 0) {
          pass(28, 5);
          // Drops the lean time gathered in the air, so step 5 counts only leaning after the
          // landing.
          tut.balanceRight = tut.balanceLeft = 0;
        } else {
          // Goes back to the flight with step still 4, so the repeated flight itself is not
          // judged, only its landing.
          fault(tut.errorKind == 12 ? 26 : 27, STATE_FLIGHT);
        }
      } else if (tut.step == 5) {
        // Only noted here; the outrun turns it into a pass or a restart of the landing.
        if (tut.balanceRight > kLeanLimit) ShowTutorialItem(29), tut.errorKind = 16;
        else if (tut.balanceLeft > kLeanLimit) ShowTutorialItem(30), tut.errorKind = 17;
      }
      break;
    case STATE_OUTRUN:
      if (tut.step == 5 && stateClock > 10) {
        if (tut.errorKind == 0)
          pass(33, 6);
        else
          fault(32, STATE_LANDING);
      } else if (tut.step == 6 && p->Turning && !p->Stopping) {
        // Either side counts as a turn, with its own item, once the jumper is more than 5 metres
        // from the middle.
        if (p->Pos.z > kSideways) pass(35, 7);
        else if (p->Pos.z < -kSideways) pass(36, 7);
      } else if (tut.step == 6 && p->Stopping) {
        // Stopped without turning away from the middle.
        tut.errorKind = 19;
        fault(34, STATE_OUTRUN);
      } else if (tut.step == 7 && p->Stopping && stateClock > 2000) {
        if (p->TurnKind == 2) {
          tut.errorKind = 20;
          fault(37, STATE_OUTRUN);
        } else {
          pass(38, 8);
        }
      } else if (tut.step == 8 && stateClock > 5000 && !tut.endShown) {
        // A run without faults ends with item 42, the first completed run otherwise with 39, and
        // later ones take 40 and 41 in turn. After a perfect run has been reached, later runs end
        // without closing words.
        if (!tut.completedOnce || !tut.perfect) {
          const sBool first = !tut.completedOnce;
          tut.completedOnce = 1;
          if (tut.errorCount == 0) {
            ShowTutorialItem(42);
            tut.perfect = 1;
          } else if (first) {
            ShowTutorialItem(39);
          } else {
            ShowTutorialItem(40 + tut.endAlternation);
            tut.endAlternation ^= 1;
          }
        }
        // Set even if nothing was said, so the choice above is made once per run.
        tut.endShown = 1;
      }
      break;
    case STATE_FALL:
      // The restart test keeps a fall from being judged again while its restart is still pending.
      if (stateClock > 1000 && tut.restartState == sTUTORIAL_NORESTART) {
        // A fall after touching down repeats the landing, one before it repeats the flight, where
        // an Opening of at most 0.1 gets its own message.
        if (p->FallenAfterLanding) {
          tut.errorKind = 18;
          tut.restartState = STATE_LANDING;
          ShowTutorialItem(31);
        } else {
          tut.errorKind = p->Opening <= 0.1f ? 15 : 14;
          tut.restartState = STATE_FLIGHT;
          ShowTutorialItem(tut.errorKind == 15 ? 25 : 24);
        }
      }
      break;
    default: break;
  }
}

void sEffect::DrawTutorialBox(sSpriteHandler* sheet, sInt marker, sInt arrow, sInt box, sInt button) {
  if (!game || !game->paused || tut.shown < 0 || tut.shown >= sTUTORIAL_ITEMS || !sheet) return;
  const sTutorialEntry& e = tut.entries[tut.shown];
  const sF32 y = sF32(e.y);
  sInt h = 22 * e.lineCount;
  const sInt low = tut.shown >= kTipBase ? 60 : 70;
  // Two lines ask for 44 pixels but get 70, or 60 for a tip; 5 lines get 110, and 30 lines are
  // held at 600.
  h = h < low ? low : h > 600 ? 600 : h;
  const sU32 clock = sGetTime();
  // The two bits are both zero for the first 256 ms of every 1024, so the marker shows for 768 ms
  // and is then off for 256.
  const sBool blink = (clock & 0x300) != 0;
  if (blink) {
    sF32 w, hh;
    SpriteSize(sheet, marker, &w, &hh);
    sheet->AddSprite(marker, 26, y, 26 + w, y + hh, 0xFFFFFFFF, 0, 0, 0, 1, 1, 0, 0, 1, 1);
    struct Circle {
      sInt item;
      sF32 x, y, angle;
    };
    // Only these four items point at something on the screen; each has a centre and a starting
    // angle for its ring of arrows.
    const Circle circles[4] = {{3, 580, 380, 0.0f}, {7, 530, 485, 5.96f}, {15, 560, 430, 0.5f}, {23, 680, 370, 0.5f}};
    for (const Circle& c : circles) {
      if (c.item != tut.shown) continue;
      SpriteSize(sheet, arrow, &w, &hh);
      for (sInt q = 0; q < 4; q++) {
        // Four arrows a quarter turn apart, 48 pixels from the centre. For item 3 the first one is
        // centred at 628, 380.
        const sF32 a = c.angle + sF32(q) * kQuarterTurn;
        const sF32 ca = sCos(a), sa = sSin(a);
        const sF32 cx = c.x + 48.0f * ca, cy = c.y + 48.0f * sa;
        // The arrow's corners turned with the angle.
        const sF32 corner[4][2] = {{-w / 2, -hh / 2}, {w / 2, -hh / 2}, {w / 2, hh / 2}, {-w / 2, hh / 2}};
        const sF32 uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        sSpriteVertex v[4];
        for (sInt k = 0; k < 4; k++)
          v[k].Set(cx + corner[k][0] * ca - corner[k][1] * sa, cy + corner[k][0] * sa + corner[k][1] * ca,
                   0xFFFFFFFF, uv[k][0], uv[k][1], uv[k][0], uv[k][1], 0);
        sheet->AddQuad(arrow, v[0], v[1], v[2], v[3]);
      }
    }
  }
  // The box reaches 16 pixels above and below the text area: y = 100 and h = 110 give 84 to 226.
  sheet->AddSprite(box, 0, y - 16, 800, y + sF32(h) + 16, 0xD8405068, 0, 0, 0, 1, 1, 0, 0, 1, 1);
  // The button appears only in the marker's dark phase and once the voice is silent, so the two
  // blink in turn.
  if (!blink && !StreamPlaying())
    sheet->AddSprite(button, 720, y + sF32(h) - 84, 768, y + sF32(h) + 12, 0xFFFFFFFF, 0, 0, 0, 1, 1, 0, 0, 1, 1);
  if (mFont* font = sTheMain.fonts[0])
    for (sInt i = 0; i < e.lineCount && i < sTUTORIAL_LINES; i++)
      font->DrawText(80, y + sF32(22 * i), e.lines[i], 0xFFFFFFFF);
  // Repeated on every draw of the box, so the game's samples stay turned down while an item is on
  // screen.
  if (game->sound)
    for (sInt n = 0; n < sGAME_SAMPLE_COUNT; n++) game->sound->SetVolume(n, -10000);
}
