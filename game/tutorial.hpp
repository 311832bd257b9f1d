// The tutorial's rules and texts: the take-off judge, the items each fault lets be spoken again, the
// checkpoints, the items a later run keeps quiet, and the text file of the boxes.
#pragma once

#include "base/_math.hpp"
#include "base/_types.hpp"

constexpr sInt sTUTORIAL_ITEMS = 48;
constexpr sInt sTUTORIAL_LINES = 16;
constexpr sInt sTUTORIAL_LINE_CHARS = 128;

// One box: its lines and where it stands on the 800 x 600 screen.
struct sTutorialEntry {
  sInt lineCount = 0;
  sInt y = 0;
  sChar16 lines[sTUTORIAL_LINES][sTUTORIAL_LINE_CHARS] = {};
};

// What the physics tells of a take-off.
struct sTakeoffInput {
  sF32 timingError;  // E
  sF32 releasePos;   // E2: where the take-off key was released
  sBool jumped;      // J
  sF32 window;       // L: the press window minus (press position minus E2)
};

struct sTutorialVerdict {
  sInt kind = 0;   // 0 none, else 2 to 8
  sInt item = 15;  // the passed checkpoint, or the fault's item
};

sTutorialVerdict sJudgeTakeoff(const sTakeoffInput& t);
// The items a restart after a fault of this kind clears (up to 7); an unknown kind is fatal.
sInt sTutorialErrorItems(sInt kind, sInt* items);
sBool sTutorialCheckpoint(sInt item);
// Done flags for a run: mode 1 keeps the explanations and checkpoints quiet, others clear all.
void sResetTutorialDone(sU8* done, sInt mode);
// Reads the boxes of the UTF-16 text; bad entries are fatal with the loader's messages.
void sParseTutorial(const sChar16* text, sTutorialEntry* entries, sInt count);
// The text file through the packfiles; false (all boxes empty) when it is missing.
sBool sLoadTutorial(const sChar* name, sTutorialEntry* entries, sInt count);

// ---- the running tutorial (state of the effect object) ----

constexpr sInt sTUTORIAL_ACTIVE = 666;   // current item while a spoken item is active
constexpr sInt sTUTORIAL_NORESTART = 255;
constexpr sInt sTUTORIAL_TIPS = 5;

// The jump state a restart goes back to: everything of the physics that decides the jump from the saved
// moment on (motion, in-run and take-off, flight, landing and outrun, scoring, timers, the pose's clip).
struct sPhysicSnapshot {
  sVec3 pos = {0, 0, 0}, velocity = {0, 0, 0};
  sMatrix3 rot = {};
  sF32 speed = 0;
  sInt stateTimer = 0, startDelay = 0;
  sF32 edgeDistance = 0, edgeFraction = 0, balance = 0;
  sU8 zone = 0, pressHeld = 0, pressUsed = 0, released = 0, missedTakeOff = 0, perfectTakeOff = 0,
      goodTakeOff = 0;
  sF32 pressFraction = 0, releaseFraction = 0, fractionAtRelease = 0, idealHold = 0, takeOffError = 0,
       takeOffSlope = 0, takeOffPower = 0;
  sF32 balanceSum = 0;
  sInt balanceTicks = 0;
  sF32 ctrlOutput = 0, ctrlIntegrator = 0, shownKmh = 0;
  sF32 opening = 0, minOpening = 0, shownOpening = 0, lean = 0, distance = 0, kmh = 0, height = 0,
       heightGauge = 0, shownGauge = 0;
  sU8 landingReady = 0, telemark = 0, firstOpening = 0;
  sF32 firstOpeningTime = 0;
  sInt closedTime = 0;
  sF32 flightErrorSum = 0, flightOpenSum = 0, flightLeanSum = 0;
  sInt flightTicks = 0;
  sU8 fallenAfterLanding = 0, lying = 0, crash = 0, landed = 0, reacting = 0, skiing = 0, turning = 0,
      stopping = 0, groundOffset = 0, noRecord = 0;
  sInt fallChoice = 0, turnKind = 0, turnDirection = 0, turnTime = 0, brakeSide = 0, outrunSide = 0;
  sF32 yaw = 0, endBrake = 0, shownYaw = 0;
  sMatrix3 shownRot = {};
  sF32 jumpDistance = 0, distancePoints = 0, stylePoints = 0, totalPoints = 0, landingDeduction = 0;
  sF32 judges[5] = {};
  sInt fallKind = 0;
  sInt profileSegment = 0;
  sF32 lift = 0;
  sInt clipFirst = 0, clipLast = 0, countdown = 0, frame = 0, prevFrame = 0, drawnFrame = 0,
       landingAnimLength = 0, stopTimer = 0, holdTimer = 0;
  sU8 takeOffClip = 0, reactionPlaying = 0, tipOverChosen = 0;
  // The camera's ride-along values.
  sInt rideTimer = 0, rideTime = 0, stateTime = 0;
  sF32 rideZoom = 0, windDrift = 0, smoothDrift = 0, rideDrop = 0, lookSide = 0, ridePitch = 0, lookTurn = 0,
       lookLift = 0, lookDrop = 0;
};

struct sTutorialState {
  struct Sample {
    sU8* data = nullptr;
    sInt size = 0;
  };
  Sample samples[sTUTORIAL_ITEMS];
  sU8 done[sTUTORIAL_ITEMS] = {};
  sU8 snapshotTaken[sTUTORIAL_ITEMS] = {};
  sTutorialEntry entries[sTUTORIAL_ITEMS];
  sInt current = -1;  // sTUTORIAL_ACTIVE while an item is spoken
  sInt shown = -1;    // the item whose box is drawn
  sInt step = 0;      // 0..8, the phase reached
  sU8 completedOnce = 0;
  sInt restartState = sTUTORIAL_NORESTART;
  sInt errorKind = 0;  // 0 none, 1..20
  sInt errorCount = 0;
  sInt frameCounter = 100;
  sU8 proceedOnKey = 0;
  sU8 tip = 0;
  sInt tipPos = 0;
  sInt tipOrder[sTUTORIAL_TIPS] = {0, 1, 2, 3, 4};
  sInt endAlternation = 0;
  sU8 endShown = 0, perfect = 0, streamPlaying = 0;
  sInt windIndex = 0;
  sInt leanRight = 0, leanLeft = 0, balanceRight = 0, balanceLeft = 0;  // ms
  sPhysicSnapshot snapshot;
  sU8 haveSnapshot = 0;
};
