// The session's frame: the game-flow work (menu request, demo exit, skip mode), then the scene of the jump
// (hill objects, light presets, jumper and skis, podium, path objects, start line, helicopter, shadow,
// modules, crowd, effect manager) and the skip buttons.
#include <cmath>

#include "base/_effect.hpp"
#include "base/_util.hpp"
#include "base/bone/painter.hpp"
#include "base/render/frame.hpp"
#include "base/render/geometry.hpp"
#include "base/render/material.hpp"
#include "base/render/view.hpp"
#include "game/curvetrack.hpp"
#include "game/game.hpp"
#include "game/ligasys.hpp"
#include "game/loadsave.hpp"
#include "game/main.hpp"
#include "game/skijumper.hpp"
#include "game/sound.hpp"
#include "game/texpuzzle.hpp"

namespace {

// Runs one frame of the session: pending requests and skipped jumps first, then the scene, and
// last the skip buttons and the state change. Drawing goes through views built from the
// application's camera, and objects are looked up by selection id, a missing one being left out.
// The physics supplies the jumper's transform, pose and ground heights. The shadow takes two steps
// that share one centre: DrawJumpers renders the jumper from above into a texture, and
// UpdateJumperShadow lays a grid over the ground to show it. The skipping flag, set by the
// buttons, is acted on by RunSkipMode in the next frame and suppresses much of the drawing.
constexpr sF32 kPi = 3.14159265f;

// Combines the application's current camera with an object's world transform. The matrices are
// updated last, once both are in place.
sView MakeView(const sMatrix3& rot, const sVec3& pos) {
  sView v;
  v.Init();
  v.SetCameraRecord(sTheMain.view, nullptr);
  v.SetWorldRotPos(rot, pos);
  v.UpdateMatrices();
  return v;
}

// The jumper is drawn in every state but the pass end, the results, the ceremony and the network wait.
sBool JumperShown(sInt s) {
  return s != STATE_PASSEND && s != STATE_RESULTS && s != STATE_CEREMONY && s != STATE_NETWAIT;
}

// The physics' animation words and pose record at the game's scale.
sSkiJumper::Pose JumperPose(const sGame& g) {
  sSkiJumper::Pose pose;
  pose.Time = g.physic->AnimWord(0);
  pose.PosScale = 0.019f;
  pose.SecondTime = g.physic->AnimWord(1);
  pose.Matrices = g.physic->PoseRecord();
  return pose;
}

// The middle of the shadow grid: under the jumper, in the flight moved by the physics' shadow offset.
sVec3 ShadowCentre(const sGame& g) {
  // UpdateJumperShadow and DrawJumpers both call this, so the grid and the picture cover the same
  // square. In flight an offset of 2 moves the centre by +2 in x and -1 in z.
  sVec3 c = g.physic->JumperPos();
  if (g.state == STATE_FLIGHT) {
    const sF32 f = g.physic->FlightShadowOffset();
    c.x += f;
    c.z -= f / 2.0f;
  }
  return c;
}

void DrawSel(sGame& g, sU32 id, const sMatrix3& rot, const sVec3& pos, sU32 light) {
  sPart* chain = g.Sel(id);
  if (!chain || !g.gameModels) return;
  sView v = MakeView(rot, pos);
  g.gameModels->DrawChain(&v, chain, light);
}

sU32 ColorOf(const sVec3& c) {
  sColor k = {c.x, c.y, c.z, 1.0f};
  return k.ToARGB();
}

sVec3 Mix(sF32 a, const sVec3& v, const sVec3& add) { return {a * v.x + add.x, a * v.y + add.y, a * v.z + add.z}; }

void StoreLightPresets(sGame& g) {
  const sVec3& A = g.level->Lights.A;
  const sVec3& B = g.level->Lights.B;
  sVec3 dir = g.level->LightDir;
  dir.Normalize();
  // The ground light becomes a factor held between 0.3 and 0.7: 0.4 gives 0.5, and anything from
  // 0.5 up gives 0.7. Only preset 5 uses it, so that preset follows the light under the jumper; at
  // night its light colours are doubled through K.
  sF32 h = g.physic ? g.physic->GroundLight() : 0.5f;
  sF32 k = 2.0f * h - 0.3f;
  k = k < 0.3f ? 0.3f : k > 0.7f ? 0.7f : k;
  const sF32 K = g.night ? 2.0f * k : k;
  sLightSet l;
  // Refills the one shared light set for each slot, so Init must clear what the last preset left.
  // The second direction is normalised here in a copy; the first must arrive normalised, as dir
  // does.
  auto put = [&](sInt slot, sU32 ambient, sU32 c0, const sVec3& d0, sU32 c1, sVec3 d1) {
    l.Init();
    l.Ambient = ambient;
    l.LightColor[0] = c0;
    l.LightDir[0] = d0;
    l.LightColor[1] = c1;
    d1.Normalize();
    l.LightDir[1] = d1;
    l.Prepare();
    StorePreset(slot, l);
  };
  const sF32 n = g.night ? 1.0f : 0.0f;
  put(1, ColorOf(Mix(0.3f, A, {0.4f + 0.1f * n, 0.4f + 0.1f * n, 0.44f + 0.11f * n})),
      ColorOf(Mix(0.3f, B, {0.3f + 0.1f * n, 0.3f + 0.1f * n, 0.3f + 0.1f * n})), dir,
      ColorOf(Mix(0.3f, B, {0.12f, 0.12f, 0.12f})), {-1, -0.3f, 0});
  put(4, ColorOf(Mix(0.3f, A, {0.1f, 0.1f, 0.11f})), ColorOf(Mix(0.3f, B, {0.3f, 0.3f, 0.3f})), dir,
      ColorOf(Mix(0.3f, B, {0.12f, 0.12f, 0.12f})), {-1, -0.3f, 0});
  const sVec3 l0 = Mix(0.18f, B, {0.2f, 0.2f, 0.2f}), l1 = Mix(0.3f, B, {0.12f, 0.12f, 0.12f});
  put(5, ColorOf(Mix(0.3f, A, {0.1f + 0.2f * k * n, 0.1f + 0.2f * k * n, 0.11f + 0.22f * k * n})),
      ColorOf({K * l0.x, K * l0.y, K * l0.z}), dir, ColorOf({K * l1.x, K * l1.y, K * l1.z}), {-1, -0.5f, 0});
  // Preset 2 takes the level's two colours unscaled with a single light, and preset 3 is ambient
  // only, from the tint colour.
  sColor a = {A.x, A.y, A.z, 1.0f}, b = {B.x, B.y, B.z, 1.0f};
  l.Init();
  l.Ambient = a.PackARGB();
  l.LightColor[0] = b.PackARGB();
  l.LightDir[0] = dir;
  l.Prepare();
  StorePreset(2, l);
  l.Init();
  l.Ambient = g.tintColour;
  l.Prepare();
  StorePreset(3, l);
}

void DrawPathObjects(sGame& g) {
  sInt slot = g.pathSlot;
  // Handles at most two slots: the current one and the next that NextActiveSlot finds. That call
  // returns false on success, so true ends the loop, as does getting the same slot back.
  for (sInt n = 0; n < 2; n++) {
    if (slot < 0 || slot >= sPATH_SLOTS) break;
    sPathSlot& s = g.pathSlots[slot];
    // Successive paths take successive variants, wrapping round: with variant 1 of 3, paths 0, 1
    // and 2 show variants 1, 2 and 0. The loop condition on variantCount keeps the modulo from
    // dividing by zero.
    sInt v = s.variant;
    for (sInt p = 0; p < s.pathCount && s.variantCount > 0; p++) {
      sCameraPath* path = s.paths[p];
      if (!path) continue;
      // Milliseconds become a fraction of the path: 5000 on a path of duration 20 gives 0.25. A
      // duration of zero or less counts as 1.
      sF32 t = sF32(s.times[p]) * 0.001f / (path->Duration > 0.0f ? path->Duration : 1.0f);
      path->Update(t);
      // Past the end the object goes back to the start and is not drawn in this frame.
      if (t > 1.0f) {
        s.times[p] = 0;
      } else {
        sVec3 pos;
        sMatrix3 rot;
        sVec3 extra;
        path->GetTransform(pos, rot, &extra);
        sView view = MakeView(rot, pos);
        if (g.gameModels && s.variants[v % s.variantCount])
          g.gameModels->DrawChain(&view, s.variants[v % s.variantCount], 0x80000004);
      }
      v = (v + 1) % s.variantCount;
    }
    sInt next = slot;
    if (g.NextActiveSlot(next) || next == slot) break;
    slot = next;
  }
}

void DrawStartLine(sGame& g) {
  const sU32 light = 0x80000004;
  if (g.Sel(0x1001) && g.Sel(0x1002)) DrawSel(g, 0x1001, g.barRot, g.startPos, light);
  // This object stands one unit to the -x side of the start position, at ground height, and is
  // hidden while the jumper is ready or in the inrun.
  if (g.Sel(0x1012) && g.Sel(0x1013) && g.state != STATE_READY && g.state != STATE_INRUN) {
    sVec3 p = {g.startPos.x - 1.0f, 0.0f, g.startPos.z};
    p.y = g.physic ? g.physic->GroundHeight(p, 0) : g.startPos.y;
    DrawSel(g, 0x1012, g.barRot, p, light);
  }
  const sVec3 s = sHillStartPoint(*g.level);
  // Five objects in a row, 2 units apart and centred on the start point's x, while the ids fall:
  // 0x1018 stands at x - 4 and 0x1014 at x + 4. Each takes its own ground height.
  for (sInt i = 0; i < 5; i++) {
    sVec3 p = {s.x + 2.0f * sF32(i - 2), 0.0f, -0.9f * s.z};
    p.y = g.physic ? g.physic->GroundHeight(p, 0) : s.y;
    DrawSel(g, 0x1018 - sU32(i), g.barRot, p, light);
  }
}

void DrawHelicopter(sGame& g) {
  const sF32 t = sF32(g.helicopterTime);
  sMatrix3 h;
  h.FromEuler(g.helicopterHeading, 0, 0);
  // The time factor is 1 / 14336, the length of the flight in sHELICOPTER_TIME, so the path runs
  // from +150 through 0 at half time to -150 along the heading.
  const sF32 along = (t * 6.97545e-05f - 0.5f) * -300.0f;
  sVec3 p = g.helicopterPos;
  p.x += h.m[0][0] * along, p.y += h.m[0][1] * along, p.z += h.m[0][2] * along;
  // The cosine makes one full turn in the same time: the helicopter is 30 units above its base
  // height at both ends and at base height in the middle.
  p.y += (std::cos(t * 0.00043828f) + 1.0f) * 15.0f;
  sMatrix3 a, b, m;
  a.FromEuler(g.helicopterHeading + kPi / 2.0f, 0, 0);
  b.FromEuler(0, -0.2f, 0);
  m.Mul(a, b);
  const sF32 T = sF32(g.stepCounters[0]);
  const sU32 light = 0x80000004;
  // Turns an offset given in the body's own axes into a world position, so the attached parts keep
  // their places as the helicopter turns and tilts.
  auto at = [&](sF32 r0, sF32 r1, sF32 r2) {
    sVec3 q = p;
    for (sInt c = 0; c < 3; c++) {
      sF32 d = r0 * m.m[0][c] + r1 * m.m[1][c] + r2 * m.m[2][c];
      (c == 0 ? q.x : c == 1 ? q.y : q.z) += d;
    }
    return q;
  };
  DrawSel(g, 0x100b + sU32(g.helicopterKind), m, p, light);
  // The two spinning parts turn about different axes by 0.015 radians per count of
  // stepCounters[0], a full turn in about 419 counts.
  sMatrix3 r, mr;
  r.FromEuler(T * 0.015f, 0, 0);
  mr.Mul(m, r);
  DrawSel(g, 0x100e, mr, p, light);
  r.FromEuler(0, T * 0.015f, 0);
  mr.Mul(m, r);
  DrawSel(g, 0x100f, mr, at(-0.13f, -1.03f, -6.53f), light);
  if (g.night) {
    sMatrix3 s1, s2, s12;
    // At night two more parts turn slowly together; the first also swings by up to one radian
    // either way.
    s1.FromEuler(T * 0.0005f, 0, 0);
    s2.FromEuler(0, std::sin(T * 0.0007f), 0);
    s12.Mul(s1, s2);
    mr.Mul(m, s12);
    DrawSel(g, 0x1010, mr, at(0.0f, -2.78f, 1.72f), light);
    mr.Mul(m, s1);
    DrawSel(g, 0x1011, mr, at(0.0f, -2.41f, 1.72f), light);
  }
  if (!g.paused && g.sound) {
    const sVec3& c = sTheMain.view.Pos;
    const sF32 dx = p.x - c.x, dy = p.y - c.y, dz = p.z - c.z;
    const sF32 d = std::sqrt(dx * dx + dy * dy + dz * dz);
    // Volume in 1/100 dB falls by about 19.5 per unit of distance: 100 units give 25600 * -5000 >>
    // 16 = -1954. The product needs 64 bits, since beyond about 1677 units it no longer fits in
    // 32.
    const sInt v = sInt((sS64(sInt(256.0f * d)) * -5000) >> 16);
    g.sound->SetVolume(12, v - (g.physic ? g.physic->VolumeOffset() : 0));
  }
}

// The jumper at the physics' transform, dressed in his look by the application's texture composition; the
// skis on his feet, or after a crash each on its own on the ground. `last` gets the rotation drawn last
// (the podium figures stand with it).
void DrawJumper(sGame& g, sMatrix3& last) {
  if (!g.physic) return;
  // Set before the early return, so the podium figures get a rotation even when no jumper is
  // drawn.
  last = g.physic->JumperRot();
  if (g.skipping || !g.currentLook || !g.currentLook->Model) return;
  sSkiJumper& look = *g.currentLook;
  if (sTexPuzzle* puzzle = sTheMain.texPuzzle; puzzle && g.currentJumper) {
    // A new look is dressed with its body shape; the same look again only where the jumper changed.
    look.ApplyLook(puzzle, *g.currentJumper, 0, g.lookOwner != g.currentLook ? 2 : 1, 0);
    // Must follow ApplyLook, whose argument compares the previous owner with the current look.
    g.lookOwner = g.currentLook;
    const sInt number = g.currentJumper->GetInt(g.teamCup ? ATTR_GAME_VALUE23 : ATTR_RANKING_POS);
    look.SetPlaceAndNumber(puzzle, g.setup ? g.setup->hill : 0, number);
  }
  const sVec3 at = g.physic->JumperPos();
  sView view = MakeView(last, at);
  look.Model->LightSel = 0x80000005;
  if (JumperShown(g.state)) {
    // The ride-along view from the head leaves the body out.
    const sBool full = g.viewInForce != 1;
    look.DrawBody(&view, JumperPose(g), full, full, full, full);
  }
  // This flag decides whether skis are drawn at all; SkiFlag then decides between skis on the feet
  // and skis lying apart.
  if (!g.physic->SkisReleased()) return;
  if (!g.physic->SkiFlag()) {
    look.DrawSkis(&view, &view, 0);
    return;
  }
  sView skis[2];
  for (sInt i = 0; i < 2; i++) {
    const sVec3 o = g.physic->SkiOffset(i);
    sVec3 p = {at.x + o.x, at.y + o.y, at.z + o.z};
    // Only x and z of the ski's offset count; the height is replaced by the ground's, and the
    // rotation follows the slope there.
    p.y = g.physic->GroundClearance(p);
    last.FromEuler(-kPi / 2.0f, g.physic->GroundSlope(p), 0.0f);
    skis[i] = MakeView(last, p);
  }
  look.DrawSkis(&skis[0], &skis[1], 1);
}

// The jumper of podium place i: in a team cup the first member of team i of the standings, else the ceremony
// cup's entry i.
sJumper* PodiumJumper(const sGame& g, sInt i) {
  if (g.teamCup) {
    const sRatingEntry* e = sTeamStandings[i].members[0];
    return e ? e->jumper : nullptr;
  }
  const sRatingEntry* e = g.ceremonyCup ? g.ceremonyCup->entries[i] : nullptr;
  return e ? e->jumper : nullptr;
}

// The winner ceremony: the three podium figures dressed once, then drawn every frame at their places.
void DrawPodiumJumpers(sGame& g, const sMatrix3& rot) {
  // podiumPrepared is a request to dress the figures. It is cleared afterwards, so the costly
  // texture work runs once and later frames only draw.
  if (g.podiumPrepared) {
    for (sInt i = 0; i < sPODIUM_PLACES; i++) {
      sSkiJumper* look = g.podiumJumpers[i];
      sTexPuzzle* puzzle = g.podiumLooks[i];
      sJumper record;
      record.SetDefaults();
      // Works on a copy, so the fixed ski and binding below do not reach the jumper's own record.
      // A place without a jumper keeps the defaults.
      if (sJumper* j = PodiumJumper(g, i)) record = *j;
      record.SetInt(ATTR_SKI, 30, 0);
      record.SetInt(ATTR_BINDING, 30, 0);
      if (look && look->Model && puzzle) {
        look->AttachBodyTexture(puzzle);
        look->ApplyLook(puzzle, record, 1, 0, 0);
        look->SetPlaceAndNumber(puzzle, g.setup ? g.setup->hill : 0, record.GetInt(ATTR_RANKING_POS));
      }
      g.podiumSegments[i] = 0;
      // Separate random start times keep the three figures from moving in step.
      g.podiumTimes[i] = sRandomF(2880.0f);
    }
    g.podiumPrepared = 0;
  }
  for (sInt i = 0; i < sPODIUM_PLACES; i++) {
    sSkiJumper* look = g.podiumJumpers[i];
    if (!look || !look->Model) continue;
    sView view = MakeView(rot, g.placePos[i]);
    sSkiJumper::Pose pose;
    pose.Time = pose.SecondTime = sInt(g.podiumTimes[i]);
    pose.PosScale = 0.019f;
    look->DrawBody(&view, pose, 1, 1, 1, 1);
  }
}

sBool ExcludedForSkipButtons(sInt s) {
  return s == STATE_INTRO || s == STATE_PASSEND || s == STATE_RESULTS || s == STATE_CEREMONY || s == STATE_NETWAIT;
}

void SkipButtons(sGame& g) {
  sMain& app = sTheMain;
  // No skip can start for a career jumper, in a paused or demo session, or in states without a
  // jump to skip.
  if (g.skipping || g.paused || !g.currentJumper || g.currentJumper->GetByte(ATTR_CAREER) ||
      ExcludedForSkipButtons(g.state) || g.setup->byte48)
    return;
  sF32 jumps = 0.0f;
  sU8* buttons = g.cockpit ? g.cockpit->skipButton : nullptr;
  // Later tests override earlier ones, so the largest number wins when several buttons are hit
  // together. A network game asks for 72 without any button.
  if (app.padPressed[0]) jumps = 1.0f;
  if (buttons && buttons[0]) jumps = 1.0f, buttons[0] = 0;
  if (app.padPressed[1]) jumps = 10.0f;
  if (buttons && buttons[1]) jumps = 10.0f, buttons[1] = 0;
  if (app.padPressed[2]) jumps = 72.0f;
  if (buttons && buttons[2]) jumps = 72.0f, buttons[2] = 0;
  if (g.netGame) jumps = 72.0f;
  if (jumps <= 0.0f) return;
  g.jumpsToSkip = jumps;
  g.skipping = 1;
  g.skipTotal = jumps;
  if (g.effect) g.effect->FreeCommentSamples();
}

}  // namespace

// Finishes one jump per frame without showing it, so a request for 10 jumps takes up to ten
// frames. The physics must exist, as it is stepped here directly.
void sGame::RunSkipMode() {
  if (!skipping) return;
  auto settled = [&] {
    return state == STATE_LANDING || state == STATE_OUTRUN || state == STATE_FALL || state == STATE_REPLAY;
  };
  // Each pass of the loop advances the jump by one physics step; a jump needs a few thousand at most.
  for (sInt guard = 0; !settled() && guard < 100000; guard++) {
    physic->AdvanceState();
    physic->OnTick(0, 10);
    RunStateChange();
  }
  // The next jumper's state is entered and stepped once before the tests below, so they see the
  // new jumper and the state he led to.
  SetState(STATE_NEXTJUMPER, 0);
  RunStateChange();
  physic->AdvanceState();
  physic->OnTick(0, 10);
  RunStateChange();
  jumpsToSkip -= 1.0f;
  // Skipping also ends early when a career jumper who has not jumped yet comes up, or when the
  // pass is over. The rest of this frame is then drawn normally.
  if (jumpsToSkip <= 0.0f ||
      (currentJumper && currentJumper->GetByte(ATTR_CAREER) && !currentJumper->GetByte(ATTR_DONE)) ||
      state == STATE_PASSEND || state == STATE_NETWAIT) {
    skipping = 0;
    sTheMain.view.ClearFlags = 3;
  }
}

void sGame::OnFrame() {
  sMain& app = sTheMain;
  TimingMarker(0xFFFFFFFF);
  if (!currentJumper) sFatal("nene so nicht!/n");
  if (menu2Request) {
    if (cockpit) cockpit->OpenMenu(2);
    menu2Request = 0;
  }
  // A demo returns to the menu after 200000 counts, or as soon as a pad button or the mouse is
  // pressed.
  if (setup->byte48) {
    sBool input = 0;
    for (sU8 b : app.padPressed) input |= b;
    if (stepCounters[1] > 200000 || input || app.mouseClicked) {
      setup->brokenOff = 1;
      app.SetFlowState(FLOW_MENU);
    }
  }
  // Comes before any drawing, so the scene shows the jumper and state reached after the skip.
  RunSkipMode();
  TimingMarker(0xFFFF0000);
  if (state == STATE_NETWAIT) NetWait();

  level->DrawObjects(app.view, 0, IsCareerJumperTurn());
  StoreLightPresets(*this);
  // Stays the identity when there is no physics, which gives the podium figures a valid rotation.
  sMatrix3 lastRot;
  lastRot.Identity();
  DrawJumper(*this, lastRot);
  if (ceremony && state == STATE_CEREMONY) DrawPodiumJumpers(*this, lastRot);
  if (!skipping && !training && setup->Weather() < 0.5f) DrawPathObjects(*this);
  DrawStartLine(*this);
  if (ceremony && state == STATE_CEREMONY && ceremonyCup) {
    // Grades 0 to 3 select the objects 0x1101 to 0x1104; grade 2 draws 0x1103. Other grades draw
    // nothing.
    sInt kind = ceremonyCup->grade;
    if (kind >= 0 && kind < 4) DrawSel(*this, 0x1101 + sU32(kind), podiumRot, podiumPos, 0x80000004);
  }
  if (!skipping && helicopterActive) DrawHelicopter(*this);
  // The jumper and the hill objects above are drawn before this advance; the shadow grid and the
  // modules below read the physics after it.
  if (physic) physic->AdvanceState();
  if (!skipping) UpdateJumperShadow();
  TimingMarker(0xFF00C000);
  if (effect) effect->OnDraw();
  TimingMarker(0xFF404040);
  if (cockpit) cockpit->OnDraw();
  if (camera) camera->OnDraw();
  TimingMarker(0xFFC0C0C0);
  if (audienceEffect) {
    // In these states the crowd gets look 0 and the target (0, 0, 1, 0), otherwise look 1 and (1,
    // 0, 0, 0).
    const sBool still = state == STATE_INTRO || state == STATE_ONBAR || state == STATE_PASSEND ||
                        state == STATE_RESULTS || state == STATE_NETWAIT;
    audienceEffect->look = still ? 0 : 1;
    const sF32 a[4] = {0, 0, 1, 0}, b[4] = {1, 0, 0, 0};
    for (sInt i = 0; i < 4; i++) audienceEffect->lookTarget[i] = still ? a[i] : b[i];
  }
  if (fxMan) {
    fxMan->SetCamera(app.view);
    fxMan->Draw2(0);
    fxMan->Draw3();
  }
  if (skyParts && level->SceneModel) {
    // Built without a world transform, unlike the views from MakeView, since the sky parts are not
    // placed at any object.
    sView v;
    v.Init();
    v.SetCameraRecord(app.view, nullptr);
    v.UpdateMatrices();
    static_cast<sPartTable*>(level->SceneModel)->DrawChain(&v, skyParts, 0);
  }
  SkipButtons(*this);
  TimingMarker(0xFF444444);
  // Last, so that states requested by the modules or by the drawing above are entered once the
  // scene is complete.
  RunStateChange();
}

void sGame::SetupFxChainColours() {
  if (!fxChain) return;
  fxChain->AddPassKind21(3, 0, 0xFF707070);
  fxChain->AddPassKind23(2, 3, 0xFFC0C0C0);
  // The hill's glow: three blur strengths (scene values 10-12) with their alphas (13-15).
  for (sInt i = 0; i < 3; i++) {
    const sF32 s = level->SceneValues[10 + i];
    const sF32 a = level->SceneValues[13 + i];
    // A strength of 0.01 or less adds no blur. The alpha goes into the top byte: 0.5 gives 127 and
    // the colour 0x7FFFFFFF, so it has to stay within 0 to 1.
    if (s > 0.01f) fxChain->AddBlur(2, 2, 3, s, sU32(sInt(a * 255.0f)) << 24 | 0xFFFFFF);
  }
  fxChain->AddCopy(1, 2, 0xFF80A0FF);
  fxChain->AddCopyBlend(1, 0, 0xFF878787);
}

// Builds 7 x 7 points one unit apart around the shadow centre, each at ground height, so the
// shadow follows the hill's shape.
void sGame::UpdateJumperShadow() {
  if (shadowFailed || (ceremony && state == STATE_CEREMONY) || !physic || !shadowGeometry) return;
  const sVec3 c = ShadowCentre(*this);
  struct V {
    sF32 x, y, z, w;
  } grid[49];
  for (sInt r = 0; r < 7; r++)
    for (sInt i = 0; i < 7; i++) {
      V& v = grid[r * 7 + i];
      // x falls from centre + 3 to centre - 3 along a row while z rises from row to row. The
      // texture corners below match this, with u running from 1 to 0 and v from 0 to 1.
      v.x = c.x + 3.0f - sF32(i);
      v.z = c.z - 3.0f + sF32(r);
      v.y = physic->GroundHeight({v.x, 0.0f, v.z}, 0);
      v.w = 2.0f;
    }
  if (!sDX.D3D) return;
  const sF32 uv[4] = {1, 0, 0, 1};
  shadowGeometry->BeginDyn();
  shadowGeometry->CheckDyn();
  shadowGeometry->AddGrid16(grid, 7, 7, 7, uv);
  shadowGeometry->EndDyn();
  sMatrix identity;
  identity.Identity();
  DrawGeometry(shadowGeometry, shadowMaterial, &identity, 0);
}

// Tilts the straight-up vector about the z axis by the ground's slope at p. Without physics the
// slope is 0 and the vector stays upright; out must hold four values.
void sGame::GroundUpVector(const sVec3& p, sF32* out) {
  sQuat q;
  q.FromAxisAngle(physic ? physic->GroundSlope(p) : 0.0f, {0, 0, 1});
  sVec4 up = {0, 1, 0, 0}, r;
  q.Rotate(r, up);
  out[0] = r.x, out[1] = r.y, out[2] = r.z, out[3] = r.w;
}

void sGame::DrawJumpers() {
  if (shadowFailed || !shadowTexture || !sFrameLink.TargetHasTexture(shadowTexture) || skipping) return;
  if ((ceremony && state == STATE_CEREMONY) || !physic || !currentLook || !currentLook->Model) return;
  // Straight down onto the shadow grid's 6 x 6 m: the picture's right is +x (u), its top the grid's first
  // row at z - 3 (v 0). The target keeps only coverage: the grid's colour word makes the shadow black at 25 %.
  const sVec3 c = ShadowCentre(*this);
  sViewParams p;
  p.Init();
  p.ClearColor = 0x00000000u;
  p.ClearFlags = 3;
  p.Ortho = 1;
  p.Near = 1.0f;
  p.Far = 1000.0f;
  // 1000 / (500 / 3) is 6, the width of the shadow grid, so the picture fits it edge to edge.
  p.ZoomX = p.ZoomY = 500.0f / 3.0f;  // the orthographic view spans 1000 / zoom
  p.Rot.m[0][0] = -1.0f, p.Rot.m[0][1] = 0.0f, p.Rot.m[0][2] = 0.0f;
  p.Rot.m[1][0] = 0.0f, p.Rot.m[1][1] = 0.0f, p.Rot.m[1][2] = -1.0f;
  p.Rot.m[2][0] = 0.0f, p.Rot.m[2][1] = -1.0f, p.Rot.m[2][2] = 0.0f;
  // 100 units above the jumper lies well inside the near and far limits of 1 and 1000.
  p.Pos = {c.x, physic->JumperPos().y + 100.0f, c.z};
  p.FogEnd = 0.0f;
  if (!sAddPassView(p, shadowTexture)) return;
  // When the jumper is not shown, the pass still opens and closes, which leaves a cleared texture
  // and no old shadow.
  if (JumperShown(state)) {
    sSkiJumper& look = *currentLook;
    sView view;
    view.Init();
    // Uses the camera from above, not the application's, so MakeView cannot serve here.
    view.SetCameraRecord(p, nullptr);
    view.SetWorldRotPos(physic->JumperRot(), physic->JumperPos());
    view.UpdateMatrices();
    look.DrawBody(&view, JumperPose(*this), 1, 1, 0, 1);
    // Skis lying apart from the jumper are left out of his shadow.
    if (!physic->SkiFlag()) look.DrawSkis(&view, &view, 0);
  }
  sEndPassView();
}
