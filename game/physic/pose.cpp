// The jumper's pose: the baked landing lean and single bone overrides on top of the script's frame.
#include <cstring>

#include "base/_animation.hpp"
#include "base/_effect.hpp"
#include "base/bone/painter.hpp"
#include "base/model/animscript.hpp"
#include "game/physic.hpp"
#include "game/skijumper/look.hpp"

namespace {

// Shapes the jumper's pose on top of the animation script's frame. BakeAnimation samples a
// sequence into arrays beforehand; during a landing with Landed not yet set, UpdatePose blends
// that sequence in by the lean through ApplyAnimFrame. Otherwise it sums angles per bone from
// wind, steering, gestures and timers, then hands the non-zero ones to PushBoneMatrix, which fills
// Pool and attaches the bones. Both ways write to the same Pool from slot 0, so one call takes one
// way or the other.
constexpr sF32 sPI = 3.14159265f;
constexpr sInt POSE_BONES = 106;  // the highest overridden bone is 104
constexpr sInt GROUP_STOP = 14;   // 0xf00
constexpr sInt GROUP_STOP2 = 21;  // 0x2200

sF32 Clamp(sF32 v, sF32 lo, sF32 hi) { return v < lo ? lo : v > hi ? hi : v; }
// 1 - EaseCos: 0 at 0, 1 at pi, back to 0 at 2 pi.
sF32 Eased(sF32 x) { return 1.0f - sPHYSIC::EaseCos(x); }

// The envelope of a gesture with ramps of `ramp` ms: rises, holds at 1, falls.
sF32 Envelope(const sPhysGesture& g, sF32 ramp) {
  // With a ramp of 600, 300 ms after the start gives 0.5. The timer counts down, so the time
  // passed is the duration less the timer.
  sF32 elapsed = sF32(g.duration - g.timer), remaining = sF32(g.timer);
  if (elapsed < ramp) return elapsed / ramp;
  if (remaining < ramp) return remaining / ramp;
  return 1.0f;
}
// Progress 0..1 through the middle of a gesture between its ramps.
sF32 Middle(const sPhysGesture& g, sF32 ramp) {
  sF32 span = sF32(g.duration) - 2.0f * ramp;
  // A gesture with no room between its ramps would divide by zero or less.
  if (span <= 0.0f) return 0.0f;
  return Clamp((sF32(g.duration - g.timer) - ramp) / span, 0.0f, 1.0f);
}
sBool InRamps(const sPhysGesture& g, sF32 ramp) {
  return sF32(g.duration - g.timer) < ramp || sF32(g.timer) < ramp;
}

sBool InClip(sInt frame, const sAnimGroup& g) {
  // The end frame is excluded, and just the group's first entry is looked at.
  return g.count > 0 && g.entries && frame >= g.entries[0].first && frame < g.entries[0].last;
}

}  // namespace

// Stores one pose per 40 script frames and one more at the end, so 400 frames give 10 steps and 11
// rows, and the last step still has a next row to blend with. The old arrays are freed first,
// which lets Init bake again; evaluating leaves the model at the last pose.
void sPHYSIC::BakeAnimation(sAnimationScript* script, sInt id, sBonePainter* model, sBakedSequence* baked) {
  sVERIFY(script);
  sVERIFY(model);
  sVERIFY(baked);
  delete[] baked->Records;
  delete[] baked->Pose;
  baked->Frames = script->GetFrameCount(id) / 40;
  baked->Bones = model->BoneCount;
  sInt first = script->GetFirstFrame(id);
  sInt n = (baked->Frames + 1) * baked->Bones;
  baked->Records = new sBakedBone[n];
  baked->Pose = new sBakedBone[baked->Bones];
  sInt written = 0;
  for (sInt f = 0; f <= baked->Frames; f++) {
    model->EvalAnimation(first + 40 * f, model->PosScale, 0, nullptr);
    for (sInt b = 0; b < baked->Bones; b++) {
      const sBone& bone = model->Bones[b];
      baked->Records[f * baked->Bones + b] = {bone.Rot, {bone.Pos[0], bone.Pos[1], bone.Pos[2]}};
      written++;
    }
  }
  sVERIFY(written == n);
}

// The pool needs a matrix for every bone, since bone b takes slot b. Fraction picks the place in
// the baked sequence, and weight blends from the model's present pose to it, 0 keeping the pose.
void sPHYSIC::ApplyAnimFrame(sBonePainter* model, sBakedSequence* baked, sMatrix* pool, sF32 fraction,
                             sF32 weight) {
  sVERIFY(baked && baked->Records);
  sVERIFY(model);
  sVERIFY(model->BoneCount == baked->Bones);
  sF32 span = sF32(baked->Frames * 40);
  sF32 t = span * fraction;
  if (!(t > 0.0f)) t = 0.0f;
  // Staying one below the end keeps row f + 1 in the array: with 10 steps t stops at 399, row 9
  // with w 0.975.
  if (t > span - 1.0f) t = span - 1.0f;
  if (t < 0.0f) t = 0.0f;
  sInt ti = sInt(t);
  sInt f = ti / 40;
  sF32 w = sF32(ti % 40) * 0.025f;
  sInt nb = baked->Bones;
  for (sInt b = 0; b < nb; b++) {
    const sBakedBone& a = baked->Records[f * nb + b];
    const sBakedBone& c = baked->Records[(f + 1) * nb + b];
    sBakedBone& p = baked->Pose[b];
    p.rot.Lerp(a.rot, c.rot, w);
    p.pos = {a.pos.x + (c.pos.x - a.pos.x) * w, a.pos.y + (c.pos.y - a.pos.y) * w, a.pos.z + (c.pos.z - a.pos.z) * w};
  }
  for (sInt b = 0; b < nb; b++) {
    const sBone& bone = model->Bones[b];
    const sBakedBone& p = baked->Pose[b];
    sQuat q;
    q.Slerp(bone.Rot, p.rot, weight);
    sVec3 pos = {bone.Pos[0] + (p.pos.x - bone.Pos[0]) * weight, bone.Pos[1] + (p.pos.y - bone.Pos[1]) * weight,
                 bone.Pos[2] + (p.pos.z - bone.Pos[2]) * weight};
    sMatrix3 r;
    r.FromQuat(q);
    pool[b].FromRotPos(r, pos);
    model->SetAttach(b, b, 0);
  }
}

// Turns a bone by extra angles on top of its own rotation and keeps its position. A call takes the
// next slot of Pool and moves the counter on; a missing model or bone takes none, and a full pool
// is fatal.
void sPHYSIC::PushBoneMatrix(sInt bone, sInt& counter, sF32 a, sF32 b, sF32 c) {
  sBonePainter* model = Game && Game->jumperLook ? Game->jumperLook->Model : nullptr;
  if (!model || bone >= model->BoneCount) return;
  if (counter >= sPHYS_MATRICES) sFatal("no more matrixes!\n");
  const sBone& own = model->Bones[bone];
  sMatrix3 e, q, r;
  e.FromEuler(a, b, c);
  q.FromQuat(own.Rot);
  r.Mul(e, q);
  Pool[counter].FromRotPos(r, {own.Pos[0], own.Pos[1], own.Pos[2]});
  model->SetAttach(bone, counter, 0);
  counter++;
}

sF32 sPHYSIC::EaseCos(sF32 x) {
  sF32 c = sCos(x);
  // Squaring flattens the wave at its peaks: a cosine of 0.5 becomes 0.75, while -1, 0 and 1 stay.
  return c > 0.0f ? 1.0f - (1.0f - c) * (1.0f - c) : (c + 1.0f) * (c + 1.0f) - 1.0f;
}

sF32 sPHYSIC::SinQuarter(sF32 x) { return sSin(x * sPI / 2.0f); }

void sPHYSIC::UpdatePose(sInt step) {
  sBonePainter* model = Game && Game->jumperLook ? Game->jumperLook->Model : nullptr;
  sInt state = Game ? Game->state : STATE_NONE;
  InputSum = Mouse.slowX + Joy.slowX + Keys.slowX;

  // The last 500 ms of the landing sequence turn the body into the lean pose.
  if (state == STATE_LANDING && !Landed) {
    // Lean -1 to 1 picks the fraction 0 to 1, so 0 gives the middle of the sequence. The weight is
    // 0 until Countdown falls below 500, and 0.5 at 250.
    if (model && Baked.Records && model->BoneCount == Baked.Bones)
      ApplyAnimFrame(model, &Baked, Pool, (1.0f + Lean) / 2.0f, Clamp(1.0f - sF32(Countdown) * 0.002f, 0.0f, 1.0f));
    return;
  }
  if (!model) return;
  // Old attachments are dropped, so a bone without an angle this time shows the script's pose
  // again.
  for (sInt b = 0; b < model->BoneCount; b++) model->SetAttach(b, -1, 0);

  sF32 ang[POSE_BONES][3];
  std::memset(ang, 0, sizeof(ang));
  auto add = [&](sInt bone, sF32 a, sF32 b, sF32 c) {
    ang[bone][0] += a, ang[bone][1] += b, ang[bone][2] += c;
  };
  const sF32 T = sF32(Wind->Time);
  sVec3 wv = Wind->Vec;
  wv.AddScaled(Wind->VecChange, 50.0f);
  const sF32 L = Lean;

  // Flight wobble and wind lean.
  sF32 q = state == STATE_FLIGHT ? Clamp(ShownOpening, 0.0f, 1.0f) : 0.0f;
  if (q > 0.0f) {
    auto s2 = [&](sF32 k1, sF32 k2) { return (sSin(T * k1) + sSin(T * k2)) * 0.015f * q; };
    auto s3 = [&](sF32 k1, sF32 k2, sF32 k3) { return (sSin(T * k1) + sSin(T * k2) + sSin(T * k3)) * 0.015f * q; };
    // The sine levels the wind off at 5, and the lean factor below triples its effect from 0.5
    // upright to 1.5 at full lean.
    sF32 vz = 5.0f * sSin(Clamp(0.3f * wv.z, -sPI / 2, sPI / 2));
    sF32 windLean = vz * (1.5f - sCos(L * sPI / 2)) * 0.07f * q;
    add(13, s3(0.0029f, 0.0031f, 0.0021f) + windLean, s2(0.0017f, 0.0043f), s2(0.0023f, 0.0037f));
    add(30, s3(0.0027f, 0.0033f, 0.0019f) + windLean, s2(0.0015f, 0.0041f), s2(0.0025f, 0.0039f));
    add(45, s2(0.0035f, 0.0051f), s2(0.0029f, 0.0047f), s2(0.0021f, 0.0057f));
    add(48, s2(0.0031f, 0.0053f), s2(0.0027f, 0.0045f), s2(0.0019f, 0.0055f));
    add(74, s2(0.0033f, 0.0049f), s2(0.0025f, 0.0043f), s2(0.0023f, 0.0053f));
    add(77, s2(0.0037f, 0.0051f), s2(0.0029f, 0.0041f), s2(0.0017f, 0.0057f));

    // Steering bend of the arms.
    sF32 x = -20.0f * InputSum;
    if (x < 0.0f) {
      // At full opening m reaches -0.6 at x = -1, that is, at an InputSum of 0.05.
      sF32 m = (1.0f - sCos(sPI * (x < -1.0f ? -1.0f : x))) * -0.3f * q;
      add(46, 0, 0, m);
      add(49, 0, -1.5f * m, 0);
      for (sInt k = 0; k < 4; k++) add(52 + 4 * k, (0.66f * sF32(k) - 1.0f) * m, 0, 0);
    } else if (x > 0.0f) {
      sF32 m = (1.0f - sCos(sPI * (x > 1.0f ? 1.0f : x))) * 0.3f * q;
      add(75, 0, 0, m);
      add(78, 0, -1.5f * m, 0);
      for (sInt k = 0; k < 4; k++) add(81 + 4 * k, (1.0f - 0.66f * sF32(k)) * m, 0, 0);
    }
  }

  // The head follows the camera on the bar and in the in-run.
  if ((state == STATE_READY || state == STATE_INRUN) && Game) {
    const sF32* c = Game->cameraLook;
    add(103, 1.5f * c[1] - 0.8f * c[2], -2.0f * c[0] - 3.0f * c[1], 0);
  }

  // Head gesture.
  const sPhysGesture& h = HeadGesture;
  if (h.timer >= 0 && h.duration > 0) {
    // ee runs from 0 to 2, not to 1: EaseCos(pi) is -1, so a factor of 0.2 peaks at 0.4.
    sF32 e = Envelope(h, 600.0f), ee = Eased(sPI * e);
    switch (h.kind) {
      case 0:
      case 1:
      case 2: {
        sF32 ux = h.lookAt.x - Pos.x, uz = h.lookAt.z - Pos.z;
        sF32 ox = Rot.m[0][0], oz = Rot.m[0][2];
        sF32 lu = sSqrt(ux * ux + uz * uz), lo = sSqrt(ox * ox + oz * oz);
        // The cosine between the target's direction and row 0 of Rot, seen from above: 1 or -1 for
        // a target along that row, 0 for one straight ahead or when a length is zero.
        sF32 dot = lu > 0.0f && lo > 0.0f ? (ux * ox + uz * oz) / (lu * lo) : 0.0f;
        sF32 d = Clamp(h.lookAt.x - Pos.x, 0.0f, 10.0f);
        sF32 pitch = h.kind == 2 ? ee * 0.2f : ee * (10.0f - d) * 0.01f;
        add(103, pitch, -dot * ee * 0.6f, 0);
        if (h.kind != 2 && e >= 1.0f) add(104, 0, 0, 0.05f * (h.random - 0.5f));
        break;
      }
      case 3: add(103, ee * 0.4f, ee * (h.random - 0.5f) * 1.5f, 0); break;
      case 5: {
        sF32 a;
        if (InRamps(h, 600.0f)) {
          a = ee * 0.05f;
        } else {
          // Whole swings, 3 for a duration of 3000, make the middle start and end at 0.1, the
          // value the ramps reach at 2 * 0.05.
          sF32 n = sF32((h.duration - 1200) / 600);
          a = EaseCos(2.0f * sPI * n * Middle(h, 600.0f)) * 0.1f;
        }
        add(42, a, 0, 0);
        break;
      }
      case 6:
      case 7: {
        sInt base = h.kind == 6 ? 52 : 81;
        sF32 sign = h.kind == 6 ? 1.0f : -1.0f;
        sF32 span = sF32(h.duration - 400);
        for (sInt k = 0; k < 4; k++) {
          // The four bones run 100 ms apart; as the timer counts down, k = 3 moves first and k = 0
          // last.
          sF32 xk = span > 0.0f ? Clamp((sF32(h.timer) - 100.0f * sF32(k)) / span, 0.0f, 1.0f) : 0.0f;
          add(base + 4 * k, 0, 0, sign * Eased(2.0f * sPI * xk) * -0.6f);
        }
        break;
      }
      default: break;
    }
  }

  // Body gesture.
  const sPhysGesture& g = BodyGesture;
  if (g.timer >= 0 && g.duration > 0) {
    sF32 e = Envelope(g, 800.0f), ee = Eased(sPI * e);
    sF32 st = sF32(StateTimer) * 0.005f, r = g.random;
    auto bend = [&](sF32 middleN) {
      // The ramps end at 2 * 0.03 = 0.06, where the cosine of the middle part begins, so the bend
      // has no jump.
      if (InRamps(g, 800.0f)) return (1.0f - sCos(sPI * e)) * 0.03f;
      return sCos(2.0f * sPI * middleN * Middle(g, 800.0f)) * 0.06f;
    };
    auto sway = [&](sInt a, sInt b) {
      add(a, sSin(st + r * 10.0f) * e * 0.02f, sSin(st + r * 20.0f) * e * 0.02f, 0);
      add(b, sSin(st + r * 30.0f) * e * 0.02f, sSin(st + r * 40.0f) * e * 0.02f, 0);
    };
    switch (g.kind) {
      case 0:
      case 1:
      case 2: {
        sF32 m = bend(sF32((g.duration - 1600) / 600));
        for (sInt pair = 0; pair < 2; pair++) {
          if ((g.kind == 0 && pair == 1) || (g.kind == 1 && pair == 0)) continue;
          sInt a = pair ? 21 : 4, b = pair ? 24 : 7;
          sway(a, b);
          add(a, 0, 0, ee * 0.2f);
          add(b, 0, m, -ee * 0.2f);
        }
        break;
      }
      case 3:
      case 4: {
        sF32 m = bend(sF32((g.duration - 1600) / 600));
        sInt a = g.kind == 3 ? 4 : 21, mid = g.kind == 3 ? 6 : 23, b = g.kind == 3 ? 7 : 24;
        add(a, m, 0, 0);
        add(mid, -1.5f * m, 0, 0);
        add(b, 0.85f * m, -0.85f * m, -0.1f * m);
        break;
      }
      case 6: {
        // On the way out the turn stays at 0.2 until e falls under 0.5, then eases to 0; the way
        // in reaches the same 0.2.
        sF32 turn = sF32(g.timer) < 800.0f ? EaseCos((1.0f - (2.0f * e < 1.0f ? 2.0f * e : 1.0f)) * sPI / 2) * 0.2f
                                           : (1.0f - sCos(sPI * e)) * 0.1f;
        sway(4, 7);
        add(4, 0, 0, turn);
        break;
      }
      default: break;
    }
  }

  // The legs give way to the ground's bends.
  if (Lift > 0.0f) {
    sF32 a = Lift < 0.1f ? Lift : 0.1f;
    static const sInt legs[2][4] = {{15, 17, 18, 19}, {32, 34, 35, 37}};
    for (const sInt* b : legs) {
      add(b[0], 0, 0, 0.5f * a);
      add(b[1], 0, 0, 0.5f * a);
      add(b[2], 0, 0, -0.05f * a);
      add(b[3], 0, 0, -0.4f * a);
    }
  }

  // The stop in the outrun and the held-back arms.
  sBool stopping = InClip(Frame, Groups[GROUP_STOP]) || InClip(Frame, Groups[GROUP_STOP2]);
  StopTimer = stopping ? StopTimer + step : 0;
  if (StopTimer > 0) {
    sF32 w = Clamp(sF32(StopTimer) * 0.001f, 0.0f, 1.0f);
    add(103, 0, w * (Eased(T * 0.0013f) - 0.5f) * 0.25f, 0);
    add(48, 0, 0, w * Eased(T * 0.0015f) * 0.25f);
    add(77, 0, 0, -w * Eased(T * 0.0015f) * 0.25f);
  }
  if (state == STATE_INRUN || stopping)
    HoldTimer = HoldTimer + step > 1000 ? 1000 : HoldTimer + step;
  else
    HoldTimer = HoldTimer - step < 0 ? 0 : HoldTimer - step;
  if (HoldTimer > 0) {
    sF32 hh = sF32(HoldTimer) * 0.001f * Eased(T * 0.0015f) * 0.25f * 1.5f;
    for (sInt k = 0; k < 4; k++) {
      add(52 + 4 * k, (0.66f * sF32(k) - 1.0f) * hh * 0.6f, 0, hh);
      add(54 + 4 * k, 0, 0, hh);
      add(81 + 4 * k, -(0.66f * sF32(k) - 1.0f) * hh * 0.6f, 0, -hh);
      add(83 + 4 * k, 0, 0, -hh);
    }
  }

  sInt counter = 0;
  for (sInt b = 0; b < POSE_BONES && b < model->BoneCount; b++)
    if (ang[b][0] != 0.0f || ang[b][1] != 0.0f || ang[b][2] != 0.0f) PushBoneMatrix(b, counter, ang[b][0], ang[b][1], ang[b][2]);
}

// Emptying Baked after the deletes lets Release and the destructor both call this without freeing
// an array twice.
void sPHYSIC::FreeBuffers() {
  delete[] Baked.Records;
  delete[] Baked.Pose;
  Baked = sBakedSequence{};
  FreeAnimations();
}
