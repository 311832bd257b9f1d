// The jumper's animation sequences: the groups of the animation script, the clip chosen for each game state,
// the idle gestures, the ski opening frame and the ski parts.
#include "base/_util.hpp"
#include "base/model/animscript.hpp"
#include "game/physic.hpp"
#include "game/sound.hpp"

namespace {

constexpr const sChar* kScriptName = "gfx/jumper/jumper2007_game_animations.txt";
// The groups in the order they are built; a group's index in sPHYSIC::Groups is its place here.
constexpr sInt kGroupIds[sPHYS_ANIM_GROUPS] = {0x100, 0x200, 0x300, 0x400,  0x500,  0x600,  0x700,  0x800,
                                              0x900, 0xa00, 0xb00, 0xc00,  0xd00,  0xe00,  0xf00,  0x1000,
                                              0x1100, 0x1200, 0x1300, 0x2000, 0x2100, 0x2200};
// Consecutive sequences of one group at most (the next group's id comes after them).
constexpr sInt kMaxGroupEntries = 0x100;
constexpr sF32 kPi = 3.14159265f;

// The fall table: group, entry offset, lying, crash and damping by the chosen fall.
struct FallRow {
  // base is the number of the fall that plays entry 0 of the group, so the entry to start is the
  // fall minus base.
  sInt group, base;
  sU8 lying, crash;
  sF32 damping;
};
// Falls 0-2, 3-5 and 6 upward go to the three fall groups. Fall 7 gives group 0x1200 with base 6,
// so its entry 1 plays.
FallRow FallOf(sInt fall) {
  if (fall < 3) return {0x1000, 0, 0, 0, 0.9985f};
  if (fall < 6) return {0x1100, 3, 1, 0, 0.998f};
  return {0x1200, 6, 1, 1, 0.998f};
}

}  // namespace

// Searches kGroupIds, whose order matches Groups. An unknown id yields a shared empty group, so
// callers test count before they index entries.
const sAnimGroup& sPHYSIC::Group(sInt id) const {
  static const sAnimGroup none;
  for (sInt i = 0; i < sPHYS_ANIM_GROUPS; i++)
    if (kGroupIds[i] == id) return Groups[i];
  return none;
}

// Drops the old script and groups first, so it can be called again. A failed load is only logged
// and the groups are still rebuilt, so users of a group must cope with missing entries.
void sPHYSIC::LoadAnimations() {
  FreeAnimations();
  Script = new sAnimationScript;
  if (!Script->Load(kScriptName)) sLog("sPHYSIC: could not load '%s'\n", kScriptName);
  for (sInt i = 0; i < sPHYS_ANIM_GROUPS; i++) BuildSequenceGroup(Groups[i], kGroupIds[i], Script);
  // Zero bounds make both ranges in ChooseSkiParts empty, so the ordinary parts stay when group
  // 0x1200 has fewer than five entries.
  for (sInt& b : SkiBounds) b = 0;
  const sAnimGroup& g = Group(0x1200);
  if (g.count >= 5) {
    SkiBounds[0] = g.entries[2].last - 800;
    SkiBounds[1] = g.entries[3].last - 1040;
    SkiBounds[2] = g.entries[4].first - 320;
    SkiBounds[3] = g.entries[4].last - 400;
  }
}

// Counts the sequences with consecutive ids from id up to the first one without frames, then
// stores their ranges. The group owns its entries array, so the old one is deleted first; a null
// script leaves the group empty.
void sPHYSIC::BuildSequenceGroup(sAnimGroup& group, sInt id, sAnimationScript* script) {
  delete[] group.entries;
  group.entries = nullptr;
  group.id = id;
  group.count = 0;
  if (!script) return;
  while (group.count < kMaxGroupEntries && script->GetFrameCount(id + group.count) != 0) group.count++;
  if (group.count == 0) return;
  group.entries = new sAnimClip[group.count];
  for (sInt k = 0; k < group.count; k++) {
    sAnimClip& c = group.entries[k];
    c.first = script->GetFirstFrame(id + k);
    c.count = script->GetFrameCount(id + k);
    c.last = c.first + c.count;
  }
}

// Pointers and counts are cleared after the delete, so a second call finds nothing to free. The
// current clip survives because StartClip copies frame numbers and keeps no pointer into entries.
void sPHYSIC::FreeAnimations() {
  for (sAnimGroup& g : Groups) {
    delete[] g.entries;
    g.entries = nullptr;
    g.count = 0;
  }
  delete Script;
  Script = nullptr;
}

// Sets Countdown to the clip's full length; UpdateAnimation takes the step off it each tick and
// ShowClip turns the rest into a frame.
sBool sPHYSIC::StartClip(sInt group, sInt entry) {
  const sAnimGroup& g = Group(group);
  if (entry < 0 || entry >= g.count) return false;  // a script without the entry keeps the current clip
  ClipFirst = g.entries[entry].first;
  ClipLast = g.entries[entry].last;
  Countdown = ClipLast - ClipFirst;
  return true;
}

// A clip from 1000 to 1400 with 360 left shows frame 1040. Once Countdown is negative the frame
// stays at ClipLast.
void sPHYSIC::ShowClip() { Frame = ClipLast - (Countdown > 0 ? Countdown : 0); }

// ---- the clip of each game state ----

void sPHYSIC::AnimateBar() {
  const sAnimGroup& bar = Group(0x100);
  if (bar.count >= 2 && StateTimer < bar.entries[0].count) {
    // The variants are taken to lie at equal distances, so the gap between the first two entries
    // finds them all. With starts at 1000 and 1500, variant 2 shows frame 2040 after 40 ms.
    Frame = bar.entries[0].first + BarVariant * (bar.entries[1].first - bar.entries[0].first) + StateTimer;
    return;
  }
  const sAnimGroup& idle = Group(0x200);
  const sInt n = idle.count;
  if (Countdown < 0 && n >= 2) {
    // The first choice is one of entries 0 to n - 2, and after such a clip the base loop, choice n
    // - 1, follows. After the base loop the draw goes up to 2n - 1, so larger values repeat the
    // loop: with n = 5, four draws in ten leave it.
    if (IdleChoice == -1)
      IdleChoice = sRandomN(n - 1);
    else if (IdleChoice >= n - 1)
      IdleChoice = sRandomN(2 * n);
    else
      IdleChoice = n - 1;
    if (IdleChoice < n - 1) {
      StartClip(0x200, IdleChoice);
    } else {  // the base loop: from entry 0 up to entry 1
      ClipFirst = idle.entries[0].first;
      ClipLast = idle.entries[1].first;
      Countdown = ClipLast - ClipFirst;
    }
  }
  ShowClip();
}

void sPHYSIC::AnimateInrun() {
  const sAnimGroup& start = Group(0x300);
  if (start.count >= 2 && StateTimer < start.entries[0].count) {
    Frame = start.entries[0].first + (start.entries[1].first - start.entries[0].first) * StartDelay + StateTimer;
    return;
  }
  if (TakeOffClip) {
    // the take-off plays on
  } else if (EdgeDistance < 12.0f) {
    // TakeOffClip lets this start only once; it also cuts off a reaction that is still playing.
    StartClip(0x600, 0);
    TakeOffClip = 1;
  } else if (!ReactionPlaying) {
    // Between 12 and 16 from the edge no new reaction starts, which leaves room for the take-off
    // clip.
    if (EdgeDistance > 16.0f && (Balance > 0.2f || Balance < -0.2f)) {
      StartClip(0x500, Balance > 0.2f ? 0 : 1);
      if (Sound) Sound->Stop(6);
      PlaySample(6, 65536);
      ReactionPlaying = 1;
    } else if (Countdown < 0) {
      StartClip(0x400, 0);
    }
  } else if (Countdown < 0) {
    // Only the flag is cleared here. The last frame shows for this tick, and the next tick chooses
    // a new clip.
    ReactionPlaying = 0;
  }
  ShowClip();
}

void sPHYSIC::AnimateFlight() {
  const sBool playing = Countdown >= 0 && Countdown <= ClipLast;
  // A clip in progress is never restarted, so a lasting lean replays it only after it has run out.
  if (!playing && (Lean > 0.15f || Lean < -0.15f) && Height > 3.0f) StartClip(0x700, Lean > 0.15f ? 0 : 1);
  ShowClip();
}

void sPHYSIC::AnimateLanding() {
  // The current clip must run out before Landed is set; from then on the frame follows the balance
  // instead of time.
  if (Countdown >= 0)
    ShowClip();
  else
    Landed = 1;
  if (!Landed) return;
  const sAnimGroup& g = Group(0xb00);
  if (g.count < 1) return;
  const sAnimClip& e = g.entries[0];
  // Lean from -1 to 1 spans the whole sequence: with 200 frames, a lean of 0.5 shows the frame 150
  // after the first.
  Frame = e.first + sInt((Lean + 1.0f) * sF32(e.count) / 2.0f);
  Countdown = e.last - e.first;
}

void sPHYSIC::StartStop() {
  // Entry 0 serves side 0, entries 1 to 3 side 1, and entries 4 and 5 the remaining sides.
  if (BrakeSide == 0)
    BrakeChoice = 0;
  else if (BrakeSide == 1)
    BrakeChoice = 1 + sRandomN(3);
  else
    BrakeChoice = 4 + sRandomN(2);
  StartClip(0xf00, BrakeChoice);
}

void sPHYSIC::AnimateOutrun() {
  if (Landed) {
    const sAnimGroup& g = Group(0xb00);
    if (StateTimer < 700) {
      if (g.count >= 1) {
        const sAnimClip& e = g.entries[0];
        // Fades the lean out over 700 ms so the pose ends in the middle of the sequence. A lean of
        // 0.8 counts as 0.4 at 350 ms.
        const sF32 eased = Lean * (1.0f + sCos(sF32(StateTimer) * kPi / 700.0f)) / 2.0f;
        Frame = e.first + sInt((eased + 1.0f) * sF32(e.count) / 2.0f);
      }
      return;
    }
    Landed = 0;
    // Marks the clip as finished, so the next one is chosen in this same tick.
    Countdown = -1;
  }
  // A stop is held on its last frame once it has played.
  if (Countdown < 0 && !Stopping) {
    // The flags record how far the chain has come, one step per finished clip. Summer runs 0x2000,
    // 0x2100 and the stop; otherwise it is 0xc00, 0xd00, 0xe00 and the stop.
    if (Game && Game->summer) {
      if (!Reacting) {
        StartClip(0x2000, 0);
        Reacting = 1;
      } else if (Skiing) {
        StartStop();
        Stopping = 1;
      } else {
        StartClip(0x2100, sRandomN(2));
        Skiing = 1;
        Turning = 1;
        TurnDirection = Pos.z > 0.0f ? -1 : 1;
      }
    } else if (!Reacting) {
      const sInt n = Group(0xc00).count;
      sInt entry;
      if (NoRecord) {
        entry = n - 3 + sRandomN(3);
      } else if (sRandomN(100) < 21) {
        entry = n / 2;
      } else {
        // Points above Strength lead to lower entries. With n = 9, 110 points and Strength 100, x
        // is 6.5 and entry 2 plays; the clamps keep x within the group.
        sF32 x = (TotalPoints - Strength) * 0.25f + sF32(n - 1) / 2.0f;
        if (x < 0.0f) x = 0.0f;
        if (x > sF32(n - 1)) x = sF32(n - 1);
        entry = n - 1 - sInt(x);
      }
      StartClip(0xc00, entry);
      Reacting = 1;
    } else if (!Skiing) {
      StartClip(0xd00, 0);
      Skiing = 1;
    } else if (!Turning) {
      StartClip(0xe00, TurnKind);
      Turning = 1;
    } else {
      StartStop();
      Stopping = 1;
    }
  }
  ShowClip();
}

void sPHYSIC::AnimateFall() {
  // The choice is made once per fall. Each kind steps through its own rotation, so repeated falls
  // differ: FallRotation[1] at 2 gives fall 5, which is entry 2 of group 0x1100.
  if (FallChoice == -1 && !FallenAfterLanding) {
    sInt fall = -1;
    if (FallKind == 0) {
      fall = FallRotation[0];
      FallRotation[0] = (FallRotation[0] + 1) % 3;
    } else if (FallKind == 1) {
      fall = 3 + FallRotation[1];
      FallRotation[1] = (FallRotation[1] + 1) % 3;
    } else if (FallKind == 2) {
      fall = 6 + FallRotation[2];
      FallRotation[2] = (FallRotation[2] + 1) % 10;
    }
    if (fall >= 0) {
      FallChoice = fall;
      const FallRow row = FallOf(fall);
      StartClip(row.group, fall - row.base);
      Lying = row.lying;
      Crash = row.crash;
      FallDamping = row.damping;
    }
  }
  if (FallenAfterLanding && !TipOverChosen) {
    // Until the lean reaches 0.9 to either side no tip-over clip starts, and the test is repeated
    // next tick.
    const sInt side = Lean <= -0.9f ? 0 : Lean >= 0.9f ? 1 : -1;
    if (side >= 0) {
      StartClip(0x1300, side);
      Lying = 1;
      TipOverChosen = 1;
    }
  }
  ShowClip();
}

// ---- idle gestures ----

void sPHYSIC::UpdateGesture(sPhysGesture& g, sBool head, sInt step) {
  const sAnimGroup& idle = Group(0x200);
  const sBool baseLoop = idle.count > 0 && ClipFirst == idle.entries[0].first;
  if (g.pause >= 0 || g.timer >= 0) {
    // The pause runs down only in the base loop and after the gesture's own timer has expired.
    if (g.timer < 0 && baseLoop)
      g.pause -= step;
    else
      g.timer -= step;
  }
  // A new gesture needs a human jumper and more than 500 ms left in the base loop.
  if (g.pause >= 0 || g.timer >= 0 || !baseLoop || Countdown <= 500 || !Human) return;
  sInt kind, duration;
  if (head) {
    kind = sRandomN(13);
    if (kind == 0 || kind == 1) {
      sBool found = false;
      for (sInt i = 0; i < LookPointCount && !found; i++) {
        const sF32* p = LookPoints + i * LookPointStride;
        if (p[0] > Pos.x + 1.0f && sRandomN(100) > 50) {
          g.lookAt = {p[0], p[1], p[2]};
          found = true;
        }
      }
      // Without a point to look at nothing is started, and the next tick draws again.
      if (!found) return;
    }
    duration = kind == 6 || kind == 7 ? 800 + sRandomN(300) : 1700 + sRandomN(2000);
  } else {
    kind = sRandomN(12);
    duration = kind == 6 || kind == 7 ? 1600 + sRandomN(62) : 2100 + sRandomN(2000);
  }
  g.kind = kind;
  g.timer = g.duration = duration;
  g.pause = 500 + sRandomN(2000);
  g.random = sRandomF(1.0f);
}

// ---- per tick ----

void sPHYSIC::UpdateAnimation(sInt time, sInt step) {
  (void)time;
  // The state's function sets Frame first, and only then is Countdown reduced, so a new clip shows
  // its first frame. The gestures come next because they read the clip and Countdown, and the pose
  // is updated last.
  switch (Game ? Game->state : STATE_NONE) {
    case STATE_INTRO:
    case STATE_READY: {
      const sAnimGroup& idle = Group(0x200);
      if (idle.count >= 1 && idle.entries[0].count > 0)
        Frame = idle.entries[0].first + StateTimer % idle.entries[0].count;
      break;
    }
    case STATE_NEXTJUMPER:
    case STATE_ONBAR:
      AnimateBar();
      break;
    case STATE_INRUN:
      AnimateInrun();
      break;
    case STATE_FLIGHT:
      AnimateFlight();
      break;
    case STATE_LANDING:
      AnimateLanding();
      break;
    case STATE_OUTRUN:
      AnimateOutrun();
      break;
    case STATE_FALL:
      AnimateFall();
      break;
    default:
      break;
  }
  Countdown -= step;
  UpdateGesture(HeadGesture, true, step);
  UpdateGesture(BodyGesture, false, step);
  UpdatePose(step);
}

sInt sPHYSIC::OpeningFrame() {
  const sAnimGroup& g = Group(0x800);
  if (g.count < 1) return Frame;
  // q is the share of the range from MinOpening to 1 already covered. With MinOpening -0.5 and
  // ShownOpening 0.25 it is 0.5; the test avoids a division by zero.
  const sF32 range = 1.0f - MinOpening;
  const sF32 q = range != 0.0f ? (ShownOpening - MinOpening) / range : 0.0f;
  return g.entries[0].first + sRoundToInt((SinQuarter(1.0f - 2.0f * q) + 1.0f) / 2.0f * sF32(g.entries[0].count));
}

void sPHYSIC::ChooseSkiParts() {
  // Both ranges come from LoadAnimations and exclude their upper bound. Frame must already be set
  // for this tick.
  const sBool open = (Frame >= SkiBounds[0] && Frame < SkiBounds[1]) || (Frame >= SkiBounds[2] && Frame < SkiBounds[3]);
  SkiParts[0] = open ? 0xA270 : 0xA260;
  SkiParts[1] = open ? 0xA271 : 0xA261;
}
