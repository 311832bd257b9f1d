// The cockpit's flight panels: ribbon strips, the flight instrument, key hints, logo and banner, the replay
// line and the button hint.
#include "base/_math.hpp"
#include "base/font/fonthandler.hpp"
#include "base/render/frame.hpp"
#include "base/render/geometry.hpp"
#include "base/render/material.hpp"
#include "base/sprite/sprite.hpp"
#include "game/camera.hpp"
#include "game/cockpit.hpp"
#include "game/cockpit/hud_common.hpp"
#include "game/loadsave.hpp"
#include "game/main.hpp"
#include "game/physic.hpp"
#include "game/text.hpp"

using hud::Font;
using hud::Text;
using hud::kWhite;

namespace {

constexpr sF32 kPi = 3.14159265f;

// A queued ribbon: the points it reads when the frame is drawn and the second layer's offset.
struct RibbonJob {
  sGeometry* geometry;
  // Borrowed, not copied: the buffer must stay alive and unchanged until DrawRibbon has run.
  const sF32* points;
  sU32 colour;
  sF32 du, dv;
  sBool twoLayers;
};
// The jobs form a ring without an overflow check. A ninth ribbon queued before the first is drawn
// would overwrite the first one's job; DrawInstrument queues at most two per call.
constexpr sInt kRibbonJobs = 8;
RibbonJob gRibbonJobs[kRibbonJobs];
sInt gRibbonNext = 0;

// Callback of the record made by QueueRibbon. It turns the 64 point pairs into 63 separate quads,
// which takes 252 of the 256 locked vertices and all 378 indices (63 * 6).
void DrawRibbon(sDrawRecord* r) {
  const RibbonJob& job = *static_cast<const RibbonJob*>(r->Data);
  sGeometry* g = job.geometry;
  if (!g) return;
  // The format argument must match the stride used below: eight floats per vertex with two layers,
  // six with one.
  g->LockDyn(256, 378, job.twoLayers ? 0x1000204 : 0x1000104, false);
  sF32* out = static_cast<sF32*>(g->Verts);
  sU16* ix = g->Indices;
  // Points are given in an 800 by 600 layout and stretched to device pixels here, at draw time.
  const sF32 sx = sF32(sShellVars.DevWidth) / 800.0f, sy = sF32(sShellVars.DevHeight) / 600.0f;
  const sInt base = g->BaseVertex;
  for (sInt k = 0; k < 63; k++) {
    // Inner k, inner k + 1, outer k + 1, outer k.
    const sInt corner[4][2] = {{k, 0}, {k + 1, 0}, {k + 1, 1}, {k, 1}};
    for (const auto& c : corner) {
      // Pairs lie one after another with three floats per point, so the outer point of pair 5
      // starts at (5 * 2 + 1) * 3 = 33.
      const sF32* p = job.points + (c[0] * 2 + c[1]) * 3;
      out[0] = p[0] * sx;
      out[1] = p[1] * sy;
      out[2] = 0.1f;
      // Copies the colour's bits unchanged into the float slot; an assignment would convert the
      // number and ruin the colour.
      sMemCopy(&out[3], &job.colour, 4);
      out[4] = sF32(c[0]) / 64.0f;
      out[5] = sF32(c[1]);
      // The second layer reuses the first layer's coordinates shifted by the job's offset, so
      // changing du and dv slides that texture along the ribbon while the first stays put.
      if (job.twoLayers) out[6] = out[4] + job.du, out[7] = out[5] + job.dv;
      out += job.twoLayers ? 8 : 6;
    }
    const sInt b = base + 4 * k;
    // Two triangles per quad, (1, 0, 3) and (1, 3, 2). The indices are 16 bits wide and include
    // the buffer's base vertex, so base + 251 has to fit in 65535.
    const sU16 q[6] = {sU16(b + 1), sU16(b), sU16(b + 3), sU16(b + 1), sU16(b + 3), sU16(b + 2)};
    for (sInt i = 0; i < 6; i++) *ix++ = q[i];
  }
  g->Commit(true);
}

// Points of the arc: 64 pairs (inner, outer) around centre (x0, y0) bent by posture c and tilted by a; x
// offsets from the centre are narrowed by the layout scale like every other panel.
void BuildArc(sF32* out, sF32 x0, sF32 y0, sF32 c, sF32 a, sF32 w, sF32 xScale) {
  // Writes 64 * 2 * 3 = 384 floats, exactly the size of DrawInstrument's buffers. Since i stops at
  // 63, t runs from -0.5 to 0.484375 and does not reach +0.5.
  for (sInt i = 0; i < 64; i++) {
    const sF32 t = -0.5f + sF32(i) / 64.0f;
    const sVec3 centre = sArcPoint(t, x0, y0, c);
    // Normal of the parabola in sArcPoint: its slope is -4ct, so (-4ct, -1) is perpendicular to
    // it. With ny fixed at -1 the length is at least 1 and the division below cannot fail.
    sF32 nx = -4.0f * c * t, ny = -1.0f;
    const sF32 l = sSqrt(nx * nx + ny * ny);
    nx /= l, ny /= l;
    for (sInt side = 0; side < 2; side++) {
      const sF32 s = side == 0 ? w : -w;
      sF32 px = centre.x + nx * s, py = centre.y + ny * s;
      RotatePoint2D(&px, &py, x0, y0, a, 0.95f);
      // Narrowing comes after the rotation and affects only the distance from x0, so x0 itself
      // must already be a scaled position.
      px = x0 + (px - x0) * xScale;
      sF32* p = out + (i * 2 + side) * 3;
      p[0] = px, p[1] = py, p[2] = 0.0f;
    }
  }
}

}  // namespace

// Point of a parabola 128 units wide, centred on x0, for t from -0.5 to 0.5. With c = 1 the middle
// lies at y0 + 12 and the ends at y0 - 52; c = 0 gives a straight line.
sVec3 sArcPoint(sF32 t, sF32 x0, sF32 y0, sF32 c) {
  return {128.0f * t + x0, -c * t * t * 256.0f + 12.0f * c + y0, 0.0f};
}

void RotatePoint2D(sF32* x, sF32* y, sF32 cx, sF32 cy, sF32 angle, sF32 scale) {
  // Both offsets are taken before either output is written, because the new y also depends on the
  // old x.
  const sF32 dx = *x - cx, dy = *y - cy;
  const sF32 c = sCos(angle), s = sSin(angle);
  *x = cx + (dx * c - dy * s) * scale;
  *y = cy + (dx * s + dy * c) * scale;
}

// Stores a job and a draw record that calls DrawRibbon later; nothing is drawn here. Mode 1
// selects two texture layers with u and v as the second layer's offset, and other modes ignore
// them. A missing geometry, sheet or material drops the ribbon silently.
void sCockpit::QueueRibbon(sInt mode, sInt sprite, const sF32* points, sU32 colour, sF32 u, sF32 v) {
  if (!ribbonGeometry || !sprites || sprite < 0 || sprite >= sprites->MatCount || !sprites->Mat[sprite]) return;
  RibbonJob& job = gRibbonJobs[gRibbonNext];
  gRibbonNext = (gRibbonNext + 1) % kRibbonJobs;
  job.geometry = ribbonGeometry;
  job.points = points;
  job.colour = colour;
  job.twoLayers = mode == 1;
  job.du = mode == 1 ? u * 0.8359375f : 0.0f;
  job.dv = mode == 1 ? v * 0.8359375f : 0.0f;
  sDrawRecord* r = AllocDrawRecord(0);
  r->Kind = sDR_CALLBACK;
  r->Material = sprites->Mat[sprite];
  r->Callback = DrawRibbon;
  r->Object = this;
  r->Data = &job;
}

// Snapshot of the jump state for the panels, which read the readout instead of the physics object.
// Without an sPHYSIC object the default Readout is returned.
sCockpit::Readout sCockpit::ReadPhysics() const {
  Readout r;
  const sPHYSIC* p = dynamic_cast<const sPHYSIC*>(physic);
  if (!p) return r;
  r.shown = p->Human;
  r.inrunBalance = p->Balance;
  r.posture = p->ShownOpening;
  r.postureTarget = p->MinOpening;
  r.flightBalance = p->Lean;
  r.timingStart = p->PressFraction;
  r.timingEnd = p->ReleaseFraction;
  r.timingRef = p->IdealHold;
  r.timingShown = p->PressUsed;
  r.lowerBar = p->EdgeFraction;
  r.verticalBar = p->ShownGauge;
  r.verticalGood = p->LandingReady;
  // Raised in flight below a height of 1 while the landing is not ready; DrawInstrument then
  // reddens the balance marker or swaps the panel sprite.
  r.alert = game && game->state == STATE_FLIGHT && p->Height < 1.0f && !p->LandingReady;
  r.message1 = p->MissedTakeOff;
  r.takeOffValue = p->EdgeFraction;
  r.height = p->Height;
  r.distance = p->Distance;
  r.referenceDistance = p->KPoint;
  r.landed = p->Landed;
  r.telemark = p->Telemark;
  r.telemarkDone = p->Landed && p->Telemark;
  r.telemarkTimer = p->StateTimer;
  r.landingBalance = p->Balance;
  r.hintBlock = game && game->blocked;
  r.inrunA = p->BalanceSum;
  // Tick counts are raised to at least 1, so the sums next to them can be divided by them even
  // before the first tick.
  r.inrunB = sF32(p->BalanceTicks > 0 ? p->BalanceTicks : 1);
  r.flightA = p->FlightOpenSum;
  r.flightB = p->FlightLeanSum;
  r.flightC = sF32(p->FlightTicks > 0 ? p->FlightTicks : 1);
  r.takeOffAnalysis = p->Released;
  r.flightAnalysis = p->Landed;
  r.viewMode = game ? game->chosenViewMode : 0;
  return r;
}

// Two layouts share the same readings: a nonzero style draws a centred arc with a timing band,
// style 0 a full panel at the right with bars and an arc. The warning text at the end serves both.
void sCockpit::DrawInstrument() {
  const Readout& r = readout;
  if (!r.shown || menuShown) return;
  // Static because QueueRibbon keeps the pointers until the frame is drawn; local arrays would be
  // gone by then.
  static sF32 arcScale[128 * 3], arcBand[128 * 3], panelArc[128 * 3];
  const sF32 m = r.inrunBalance, c = r.posture, a = r.flightBalance;
  const sF32 s = r.timingStart, e = r.timingEnd, ref = r.timingRef;
  // The balance marker: 22 units along the normal at t = m / 4.
  auto marker = [&](sF32 x0, sF32 y0, sF32* mx, sF32* my) {
    // Uses the same normal, angle and 0.95 shrink as BuildArc, so the marker stays attached to the
    // arc as it bends and tilts. A balance of 1 puts it at t = 0.25, halfway to the arc's end.
    const sF32 t = m * 0.25f;
    const sVec3 p = sArcPoint(t, x0, y0, c);
    sF32 nx = -4.0f * c * t, ny = -1.0f;
    const sF32 l = sSqrt(nx * nx + ny * ny);
    *mx = p.x + nx / l * 22.0f, *my = p.y + ny / l * 22.0f;
    RotatePoint2D(mx, my, x0, y0, a, 0.95f);
  };
  if (style != 0) {
    const sF32 x0 = ScaleX(400, AnchorCentre), y0 = 430;
    BuildArc(arcScale, x0, y0, c, a, 8, layoutScale);
    QueueRibbon(0, 4, arcScale, 0xCFFFFFFFu, 0, 0);
    BuildArc(arcBand, x0, y0, c, a, 6, layoutScale);
    // s - e is the length between press and release, and the colour rates how far it falls short
    // of or exceeds ref. With s = 0.75, e = 0.25 and ref = 0.5 the difference is 0. Until a timing
    // can be shown, the band is white and shifts with lowerBar.
    if (r.timingShown)
      QueueRibbon(1, 6, arcBand, RatioColour(ref - (s - e), ref), e, s - 1.0f);
    else
      QueueRibbon(1, 6, arcBand, kWhite, r.lowerBar, 0);
    sF32 mx, my;
    marker(400, 430, &mx, &my);
    DrawSprite(7, mx - 16, my - 16, -1, -1, 0xCF004080u, 0.97f, AnchorCentre);
    DrawSprite(7, mx - 14, my - 14, mx + 14, my + 14, r.alert ? 0xFFFF1010u : kWhite, 0.97f, AnchorCentre);
  } else {
    DrawSprite(2, 736, 280, -1, -1, SlideColour(kWhite));
    DrawSprite(0, 480, 536, -1, -1, SlideColour(kWhite));
    DrawSprite(34, 608, 408, -1, -1, SlideColour(kWhite));
    DrawSprite(r.alert ? 3 : 1, 736, 536, -1, -1, SlideColour(kWhite));
    // Timing bar running leftwards, 256 units for a full fraction: s = 0.75 and e = 0.25 span x
    // from 542 to 670. It uses the upper half of the texture; the bar below it uses the lower
    // half.
    DrawSprite(52, 734 - 256 * s, 542, 734 - 256 * e, 553, SlideColour(RatioColour(ref - (s - e), ref)), 0.0f,
               AnchorRight, (1 - s) / 2, 0, (2 - e) / 2, 0.5f);
    const sF32 b = r.lowerBar;
    DrawSprite(52, 738 - 256 * b, 553, 732, 563, SlideColour(0xFF8080F0u), 0.0f, AnchorRight, (1 - b) / 2, 0.5f,
               1, 1);
    const sF32 h = r.verticalBar;
    // Grows upwards from y = 534 by up to 250 units. The texture's top edge moves along, so the
    // image is uncovered rather than squeezed: h = 0.4 starts at y = 434 and v = 0.6.
    DrawSprite(53, 740, 534 - 250 * h, 764, 534, SlideColour(r.verticalGood ? 0xFF19962Au : 0xFF8080F0u), 0.0f,
               AnchorRight, 0, 1 - h, 1, 1);
    // A line three units wide at the ideal hold, crossing both bars; ref = 0.5 puts it from 607 to
    // 610.
    DrawSprite(49, 736 - 256 * ref - 1, 541, 736 - 256 * ref + 2, 563, SlideColour(kWhite), 0.95f, AnchorRight);
    const sF32 x0 = 672 * layoutScale + 2 * layoutOffset;
    BuildArc(panelArc, x0, 472, c, a, 8, layoutScale);
    QueueRibbon(0, 5, panelArc, SlideColour(kWhite), 0, 0);
    sF32 mx, my;
    marker(672, 472, &mx, &my);
    DrawSprite(7, mx - 16, my - 16, -1, -1, SlideColour(kWhite), 0.97f, AnchorRight);
  }
  // Blinks with 256 timer units on and 256 off, and ends at 4096 after eight flashes. If both
  // messages are set, the first one wins.
  if ((r.message1 || r.message2) && !(panelTimer & 0x100) && panelTimer < 4096 && game &&
      game->state == STATE_FLIGHT) {
    mFont* f = Font(4);
    if (!f) return;
    const sChar16* t = Text(r.message1 ? 227 : 226);
    if (style != 0) {
      f->DrawTextBox(ScaleX(400, AnchorCentre) - f->GetTextWidth(t) / 2, 510, t, 0, 0, 0xFF880000u, 0xFFFFFF88u, -1,
                     0.2f);
    } else {
      f->DrawTextBox(ScaleX(726, AnchorRight) - f->GetTextWidth(t), 541, t, 0, 0, SlideColour(0xFF880000u),
                     SlideColour(0xFFFFFF88u), -1, 0.2f);
    }
  }
}

void sCockpit::DrawKeyHints() {
  const Readout& r = readout;
  const sInt type = game && game->setup ? game->setup->type : SETUP_SINGLE;
  // Outside single jumps the hints need hintSwitch; the remaining conditions can suppress them in
  // any setup type.
  if (!(type == SETUP_SINGLE || hintSwitch) || !r.shown || hintsOff || r.hintBlock || !game) return;
  auto hint = [&](sInt sprite, sF32 x, sF32 y) { DrawSprite(sprite, x, y, -1, -1, kWhite); };
  // Values within plus or minus limit show nothing, which keeps the hints from flickering around
  // the balanced position. Callers pass a limit suited to the phase.
  auto balance = [&](sF32 v, sF32 limit) {
    if (v > limit) hint(45, 588, 226);
    if (v < -limit) hint(46, 700, 226);
  };
  switch (game->state) {
    case STATE_INRUN:
      hint(r.takeOffValue > 0.0f && r.takeOffValue <= 0.5f ? 44 : 43, 628, 216);
      balance(r.inrunBalance, 0.2f);
      break;
    case STATE_FLIGHT:
      balance(r.flightBalance, 0.15f);
      // While the jumper is high or still within half the reference distance, the hint asks for
      // posture up to 0.95. After that it shows sprite 47 until posture is within 0.05 of its
      // target, then switches to 44. With a reference of 120 the first phase lasts at least to 60.
      if (r.height >= 3.0f || r.distance <= r.referenceDistance / 2) {
        if (r.posture < 0.95f) hint(48, 596, 338);
      } else if (r.posture <= r.postureTarget + 0.05f) {
        hint(44, 628, 216);
      } else {
        hint(47, 596, 210);
      }
      break;
    case STATE_LANDING: balance(r.flightBalance, 0.2f); break;
    case STATE_OUTRUN:
      if (!r.landed) {
        // Both balance hints flash together, at timer 256 to 511 and 768 to 999, then stay off.
        if (panelTimer < 1000 && (panelTimer & 0x100)) hint(45, 588, 226), hint(46, 700, 226);
      } else if (!r.telemark) {
        // Landed without telemark, one side's hint is shown steadily; a balance of exactly 0 picks
        // sprite 46.
        if (r.landingBalance <= 0.0f)
          hint(46, 700, 226);
        else
          hint(45, 588, 226);
      } else if (!r.telemarkDone && r.telemarkTimer > 1024 && (r.telemarkTimer & 0x100)) {
        hint(47, 596, 210);
        hint(48, 596, 338);
      }
      break;
    default: break;
  }
}

// ---- logo and banner ----

void sCockpit::UpdateLogo() {
  // The flag names do not match the alpha: with logoFadeIn set the logo stays for 400 units and
  // then vanishes, with logoFadeOut set it appears. With neither, it takes the target colour.
  const sInt t = logoTimer;
  const sU32 rgb = logoTargetColour & 0x00FFFFFFu;
  auto glowPulse = [&](sU32 front) {
    // A sine with a period of 800 timer units swings the glow between 0 and roughly the logo's own
    // alpha; a front of 255 gives at most 254.
    sInt g = sInt((sSin(sF32(t) * 0.0025f * kPi) + 1.0f) * sF32(front / 2));
    return sU32(g > 255 ? 255 : g < 0 ? 0 : g);
  };
  if (logoFadeIn) {
    if (t > 400) {
      // Quarter cosine from full alpha at 400 to zero at 800, with the glow at half strength: t =
      // 600 gives 180 and 90. The clamp catches the negative values that follow.
      sInt a = sInt(sCos(sF32(t - 400) * 0.0025f * kPi / 2) * 255.0f);
      a = a < 0 ? 0 : a > 255 ? 255 : a;
      logoColour = (sU32(a) << 24) | rgb;
      logoGlowColour = (sU32(a >> 1) << 24) | rgb;
    } else {
      logoGlowColour = (glowPulse(logoColour >> 24) << 24) | rgb;
    }
  } else if (logoFadeOut) {
    if ((logoColour >> 24) == 0) {
      logoFadeOut = 0;
    } else if (t < 400) {
      // The mirrored case: alpha rises along a quarter sine and reaches full strength at 400,
      // after which the glow pulses.
      sInt a = sInt(sSin(sF32(t) * 0.0025f * kPi / 2) * 255.0f);
      a = a < 0 ? 0 : a > 255 ? 255 : a;
      logoColour = (sU32(a) << 24) | (logoColour & 0x00FFFFFFu);
      logoGlowColour = (sU32(a >> 1) << 24) | (logoColour & 0x00FFFFFFu);
    } else {
      logoGlowColour = (glowPulse(logoColour >> 24) << 24) | (logoColour & 0x00FFFFFFu);
    }
  } else {
    logoColour = logoTargetColour;
    // Shifting by 25 and back by 24 halves the alpha, so 0xFF becomes 0x7F.
    logoGlowColour = ((logoTargetColour >> 25) << 24) | rgb;
  }
}

void sCockpit::DrawLogoAndBanner() {
  UpdateLogo();
  const sInt language = sTheMain.Options().language;
  // UpdateLogo has to run first, since this tests the alpha it just set. A visible logo hides the
  // banner and resets its state, so the banner slides in from the start once the logo has gone.
  if (logoColour >> 24) {
    DrawSprite(language == 0 ? 55 : 57, 20, 16, 276, 144, logoGlowColour);
    DrawSprite(language == 0 ? 54 : 56, 20, 16, 276, 144, logoColour);
    bannerState = 0;
    return;
  }
  const sInt state = game ? game->state : STATE_NONE;
  if (hillBanner != 2 || state < STATE_ONBAR || state > STATE_INRUN) return;
  // Banner states: 0 away, 1 sliding in, 2 resting, 3 sliding out. This switch handles 0 to 1 and
  // 2 to 3, MoveBanner the other two steps. If the inrun begins during state 1, the banner
  // finishes sliding in before it leaves, and state 0 does not restart it there.
  switch (bannerState) {
    case 0:
      if (state == STATE_INRUN) return;
      bannerState = 1, bannerX = 1056, bannerTargetX = 524, bannerSpeed = 0.69f;
      break;
    case 2:
      if (state == STATE_INRUN) bannerState = 3, bannerTargetX = 1056, bannerSpeed = 0.69f;
      break;
    default: break;
  }
  DrawSprite(58, bannerX, 16, bannerX + 256, 80, kWhite);
}

// Moves the banner by dt * bannerSpeed, for example 11.04 units for a dt of 16.
void sCockpit::MoveBanner(sInt dt) {
  if (bannerState != 1 && bannerState != 3) return;
  const sF32 step = sF32(dt) * bannerSpeed;
  if (bannerX > bannerTargetX) {
    bannerX -= step;
    // Clamping assigns the target value itself, which is what makes the exact float comparison
    // below work as the arrival test.
    if (bannerX <= bannerTargetX) bannerX = bannerTargetX;
  } else {
    bannerX += step;
    if (bannerX >= bannerTargetX) bannerX = bannerTargetX;
  }
  if (bannerX == bannerTargetX) bannerState = bannerState == 1 ? 2 : 0;
}

// ---- replay and hints ----

void sCockpit::DrawReplayInfo() {
  if (!(panelTimer & 0x100)) DrawSprite(36, 704, 32, -1, -1, kWhite);
  if (!sTheMain.quickJump) buttonShown = 1;
  if (game && game->setup && game->setup->quickStart) return;
  const sInt mode = readout.viewMode;
  // Only view modes 5 and 6 have a numbered camera to report.
  if ((mode != 5 && mode != 6) || !game || !game->camera) return;
  const sCamera* cam = dynamic_cast<const sCamera*>(game->camera);
  if (!cam) return;
  // Camera indices count from 0, so index 0 of 4 is shown as 1/4. Modes 5 and 6 keep separate
  // indices.
  sSPrintFW(text, 256, u"%s: %d/%d", Text(229), (mode == 5 ? cam->concamid1 : cam->concamid2) + 1, cam->viewCount);
  DrawShadowed(Font(4), 200, 400, text, 0);
}

void sCockpit::DrawButtonHint() {
  // Restricted to single jumps outside the tutorial; in other cases buttonShown is left as it was.
  if (!game || !game->setup || game->setup->type != SETUP_SINGLE || game->tutorial) return;
  DrawShadowed(Font(4), 160, 430, Text(251), 0);
  buttonShown = 1;
}
