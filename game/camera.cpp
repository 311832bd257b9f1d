/*
 * Places the game's camera. ChangeState prepares a state by drawing random values, choosing shots
 * and restarting timers; OnTick then picks a pose routine for the shown state, which fills pos,
 * rot and zoom, and copies the result to the renderer's view. Jumps are seen either from a ride
 * view at the jumper or from outside shots chosen by concamid1 for the in-run and concamid2 for
 * the flight. During a replay the recorded state stands in for the game's own, and outside shots
 * are used. The timers count milliseconds and advance at the end of OnTick, after the pose has
 * used them. LoadPaths has to run after Reset before camera paths can be flown.
 */
#include "game/camera.hpp"

#include "base/_clock.hpp"
#include "base/_effect.hpp"
#include "base/_object.hpp"
#include "base/_start.hpp"
#include "base/_util.hpp"
#include "base/render/view.hpp"
#include "game/loadsave.hpp"
#include "game/main.hpp"
#include "game/physic.hpp"
#include "game/skijumper.hpp"

namespace {

constexpr sF32 sPI = 3.14159265f;
constexpr sF32 kTwoPi = 2.0f * sPI;

sF32 Clamp(sF32 v, sF32 lo, sF32 hi) { return v < lo ? lo : v > hi ? hi : v; }
sF32 Min(sF32 a, sF32 b) { return a < b ? a : b; }
sF32 Max(sF32 a, sF32 b) { return a > b ? a : b; }
sF32 RandomSigned() { return sRandomF(2.0f) - 1.0f; }

sVec3 Add(const sVec3& a, const sVec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
sVec3 Sub(const sVec3& a, const sVec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
sVec3 Scaled(const sVec3& a, sF32 s) { return {a.x * s, a.y * s, a.z * s}; }
sF32 Distance(const sVec3& a, const sVec3& b) { return Sub(a, b).Length(); }
// a moved by f of the way towards b.
sVec3 Toward(const sVec3& a, const sVec3& b, sF32 f) { return Add(a, Scaled(Sub(b, a), f)); }

sBool IsTorino140(const sLevelData& level) {
  static const sChar name[] = "Torino 140";
  for (sInt i = 0;; i++) {
    // Checked before the name is read, because a name may fill its array without a terminator. The
    // terminator is compared too, so a longer name that starts the same way does not match.
    if (i >= sLEVEL_NAME) return 0;
    if (level.Name[i] != sChar16(sU8(name[i]))) return 0;
    if (!name[i]) return 1;
  }
}

sU32 SystemClock() { return sGetTime(); }

// Normalised time of a path after ms; a path without a positive duration is over at once.
sF32 PathTime(const sCameraPath* path, sInt ms) {
  // With a Duration of 4 seconds, 1000 ms gives 0.25; 1 or more means the path is over.
  return path->Duration > 0.0f ? sF32(ms) / 1000.0f / path->Duration : 1.0f;
}

}  // namespace

static_assert(sCAMERA_RECORD_BYTES == sLEVEL_BLOCKBYTES);

void ReadFixedRecord(sStream& s, sU8* record) { s.ReadBytes(record, sCAMERA_RECORD_BYTES); }

// The caller owns the returned camera.
sGameCamera* sMakeCamera(sGame& game, sGamePhysic* physic, sLevelData* level) {
  return new sCamera(&game, physic, level);
}

sCamera::sCamera(sGame* g, sGamePhysic* p, sLevelData* l) : game(g), physic(p), level(l) {
  shotTime = wobbleTime = rideTimer = 0;
  rot.Identity();
}

sCamera::~sCamera() { Release(); }

// Drops the loaded paths as well, and setting firstIntro makes the next intro shuffle its order
// again.
void sCamera::Reset() {
  pos = {0, 0, 100};
  prevPos = pos;
  rot.Identity();
  velocity = {0, 0, 0};
  lookTurn = lookLift = lookDrop = 0.0f;
  stateTime = 0;
  pathPosition = 0;
  delete[] paths;
  paths = nullptr;
  pathCount = 0;
  landingCamKind = 0;
  firstIntro = 1;
  // While this is 4, StepId stays within shots 0 to 3, although InrunCamera and FlightCamera also
  // accept 4.
  viewCount = 4;
}

void sCamera::LoadPaths(sLevelData* l) {
  level = l;
  delete[] paths;
  paths = nullptr;
  pathCount = 0;
  if (!l) return;
  sInt n = l->CountPaths(0);
  // The intro's path order holds sCAMERA_PATHS entries; further paths are not flown.
  if (n > sCAMERA_PATHS) n = sCAMERA_PATHS;
  if (n <= 0) return;
  // The array starts out as null pointers, and pathCount counts just the paths found, so an early
  // break leaves no null entry in range.
  paths = new sCameraPath*[n]();
  sInt index = 0;
  for (sInt i = 0; i < n; i++) {
    sCameraPath* p = l->FindNextPath(0, index);
    if (!p) break;
    paths[pathCount++] = p;
  }
  // Spare entries refer to path 0, so a position beyond pathCount still names an existing path
  // once one is loaded.
  for (sInt i = 0; i < sCAMERA_PATHS; i++) pathOrder[i] = i < pathCount ? i : 0;
}

void sCamera::Release() {
  // Frees the array of pointers, not the paths, which came from the level.
  delete[] paths;
  paths = nullptr;
  pathCount = 0;
}

// ---- randoms of a shot ----

void sCamera::NewRandoms() {
  // The two signed values choose the side and sideways distance of a shot; r[2] is an offset per
  // unit of distance, and r[3] to r[5] are zoom per unit of distance. Their added constants keep
  // the zoom growing with distance even when the random part is 0.
  r[0] = RandomSigned();
  r[1] = RandomSigned();
  r[2] = sRandomF(0.1f);
  r[3] = 0.003f + sRandomF(0.1f);
  r[4] = 0.02f + sRandomF(0.1f);
  r[5] = 0.03f + sRandomF(0.2f);
}

void sCamera::NewAimOffset() {
  aimOffset.x = RandomSigned();
  aimOffset.y = RandomSigned();
  aimOffset.z = RandomSigned();
}

void sCamera::NewOrbit() {
  orbitRadius = 1.0f + sRandomF(4.0f);
  orbitSweep = 1.0f + sRandomF(4.0f);
  // Radians per millisecond: a bracket of 1.0 gives 0.0003, which is 0.9 radians in 3000 ms.
  orbitTurn = (0.5f + sRandomF(1.5f)) * 0.0003f;
  orbitZoom = sRandomF(0.5f);
  // A time in milliseconds that AfterLanding subtracts from shotTime, so its second camera starts
  // at a varying point of its turn.
  shakePhase = sRandomN(4096);
}

void sCamera::NewShot() {
  // Steps to the next path and wraps: with three paths, position 2 goes to 0. Without paths it
  // stays 0.
  pathPosition = pathPosition + 1 >= pathCount ? 0 : pathPosition + 1;
  pathTime = 0;
  stateTime = 0;
  lookTurn = lookLift = lookDrop = 0.0f;
  endTurnPhase = sRandomF(10.0f);
  barPhase = sF32(sRandomN(65536)) / 1024.0f;
  concamid1 = sRandomN(viewCount);
  concamid2 = sRandomN(viewCount);
  NewRandoms();
  shotTime = 0;
  NewAimOffset();
  blendTime = 0;
}

// ---- what the camera reads ----

sPHYSIC* sCamera::Jump() const { return dynamic_cast<sPHYSIC*>(physic); }

sBool sCamera::Replay() const { return game && game->state == STATE_REPLAY; }

sInt sCamera::ShownState() const {
  if (!game) return STATE_NONE;
  if (game->state != STATE_REPLAY) return game->state;
  // A physics without recorded frames replays the outrun.
  const sPHYSIC* p = Jump();
  // During a replay the recorded state drives the camera, so OnTick does not see STATE_REPLAY
  // itself.
  return p ? p->Played.State : STATE_OUTRUN;
}

sBool sCamera::HumanJumper() const {
  if (const sPHYSIC* p = Jump()) return p->Human != 0;
  return game && game->currentJumper && game->currentJumper->GetByte(ATTR_CAREER);
}

sVec3 sCamera::Jumper() const { return physic ? physic->JumperPos() : sVec3{0, 0, 0}; }

sF32 sCamera::Ground(const sVec3& p) const { return physic ? physic->GroundHeight(p, 0) : 0.0f; }

sF32 sCamera::Slope(const sVec3& p) const { return physic ? physic->GroundSlope(p) : 0.0f; }

sVec3 sCamera::Wind() const {
  const sPHYSIC* p = Jump();
  return p && p->Wind ? p->Wind->Vec : sVec3{0, 0, 0};
}

// ---- state changes ----

void sCamera::ChangeState(sInt state) {
  if (state < 0 || state > 14) sFatal("unknown game state !");
  switch (state) {
    case STATE_INTRO:
      stateTime = 0;
      afterIntro = 1;
      // The first intro after Reset shuffles the paths and flies at most three; later intros fly
      // all of them in the order already drawn.
      if (firstIntro) {
        sF32 keys[sCAMERA_PATHS];
        for (sInt i = 0; i < pathCount; i++) {
          pathOrder[i] = i;
          keys[i] = sF32(sRandomN(101));
        }
        // Sorting the path numbers by random keys does the shuffle.
        sSortByKey(pathOrder, keys, pathCount, 0);
        if (level && pathCount > 0 && IsTorino140(*level)) {
          sInt k = 0;
          // Path 0 is taken out of the order: 2, 0, 1 becomes 2, 1. The paths array itself stays
          // as it is, because the remaining numbers still index it. firstIntro is cleared below,
          // so the count is not lowered again by a later intro.
          for (sInt i = 0; i < pathCount; i++)
            if (pathOrder[i] != 0) pathOrder[k++] = pathOrder[i];
          pathCount--;
        }
        pathsToPlay = pathCount < 3 ? pathCount : 3;
        firstIntro = 0;
      } else {
        pathsToPlay = pathCount;
      }
      pathPosition = 0;
      break;
    case STATE_ONBAR:
      zoom = 1.5f;
      // The first bar view after an intro orbits the jumper, as paths were just shown. After that
      // a draw decides, unless there are fewer than three paths.
      if (afterIntro) {
        barOrbit = 1;
        afterIntro = 0;
      } else {
        barOrbit = pathCount < 3 ? 1 : sU8(sRandomN(2));
      }
      NewShot();
      break;
    case STATE_READY:
      zoom = 1.5f;
      windDrift = smoothDrift = rideDrop = 0.0f;
      rideTimer = stateTime = 0;
      // Starting on the real slope spares the slow smoothing in RideAlong a visible catch-up.
      ridePitch = Slope(Jumper());
      // The sign chooses the side from which the view swings in; RideAlong reads both sign and
      // size.
      lookSide = sRandomN(2) ? 0.15f : -0.15f;
      break;
    case STATE_INRUN:
      rideZoom = 0.0f;
      rideTime = 0;
      // For a human jumper the values built up in STATE_READY carry on, so the ride view does not
      // jump when the in-run begins.
      if (!HumanJumper()) {
        windDrift = smoothDrift = rideDrop = 0.0f;
        ridePitch = Slope(Jumper());
      }
      break;
    // In the ride view this is the strength of the landing shake. It falls by 0.0003 per ms, so
    // the shake dies out after about 3300 ms.
    case STATE_LANDING: rideZoom = 1.0f; break;
    case STATE_FALL:
      swing = 0;
      rideZoom = 1.0f;
      blendTime = 0;
      break;
    case STATE_OUTRUN: {
      const sPHYSIC* p = Jump();
      // The view of a fallen jumper in TickJump is timed by stateTime and has to start from 0.
      if (p && p->Lying) stateTime = 0;
      rideZoom = 0.0f;
      rideTime = 0;
      shotTime = 0;
      NewAimOffset();
      swing = sU8(sRandomN(2));
      NewOrbit();
      break;
    }
    case STATE_PASSEND:
    case STATE_RESULTS:
    case STATE_NETWAIT: zoom = 1.5f; break;
    case STATE_CEREMONY:
      zoom = 1.5f;
      // The ceremony uses stateTime just as a phase for its sway, so a random start varies the
      // view.
      stateTime = sRandomN(65536);
      break;
    case STATE_REPLAY:
      // A replay passes through several recorded states without further state changes here, so the
      // values for in-run, flight and landing are drawn together.
      concamid1 = sRandomN(viewCount);
      concamid2 = sRandomN(viewCount);
      NewRandoms();
      shotTime = 0;
      NewAimOffset();
      swing = sU8(sRandomN(2));
      blendTime = 0;
      NewOrbit();
      landingCamKind = sRandomN(2);
      break;
    default: break;
  }
}

// ---- keys and pad ----

void sCamera::StepId(sInt& id, sInt by) const {
  id += by;
  // Wraps at both ends: with four views, one step down from 0 gives 3 and one step up from 3 gives
  // 0. It is right for steps of one.
  if (id < 0) id = viewCount - 1;
  if (id >= viewCount) id = 0;
}

void sCamera::RestartLabel() {
  if (game && game->cockpit) game->cockpit->replayTimer = -5000;
}

void sCamera::OnKey(sU32 code) {
  // Held qualifier keys do not matter; releases do nothing.
  const sU32 key = sKeyCodeBase(code);
  if (key != sKEY_CAMERA_DOWN && key != sKEY_CAMERA_UP) return;
  const sInt by = key == sKEY_CAMERA_DOWN ? -1 : 1;
  const sInt s = game ? game->state : STATE_NONE;
  if (s == STATE_INRUN) StepId(concamid1, by);
  if (s == STATE_FLIGHT) StepId(concamid2, by);
  RestartLabel();
}

void sCamera::OnFrame() {
  if (!game || game->state != STATE_REPLAY) return;
  const sMain& app = sTheMain;
  // True just on the frame where the button goes down, so holding it does not run through the
  // views.
  auto pressed = [&](sInt b) { return (app.padButtons >> b & 1) && !(app.padButtonsPrev >> b & 1); };
  sInt by = (pressed(8) ? 1 : 0) - (pressed(7) ? 1 : 0);
  // Both buttons pressed together cancel out: the view stays, but the label is still restarted.
  if (!pressed(8) && !pressed(7)) return;
  // States other than the in-run change the flight view, even before or after the flight itself.
  if (by) StepId(ShownState() == STATE_INRUN ? concamid1 : concamid2, by);
  RestartLabel();
}

// ---- the pose ----

sF32 sCamera::ShakeTerm(sF32 x) { return (sSin(x) + 1.0f) * 0.5f; }

// Gives the jumper's position with a slow wobble, which LookAt turns into a hand-held look.
sVec3 sCamera::Shake(sF32 scale, sBool withOffset) const {
  sVec3 p = Jumper();
  if (withOffset) {
    // The offset fades from full to nothing in 2000 ms; after 1000 ms the factor is 1 - sin(pi/4),
    // about 0.29, so a scale of 5 leaves about 1.5 times the offset.
    const sF32 fade = 1.0f - sSin(Clamp(sF32(shotTime) * 0.0005f, 0.0f, 1.0f) * sPI * 0.5f);
    p = Add(p, Scaled(aimOffset, fade * scale));
  }
  const sF32 w = sF32(wobbleTime);
  // Waves of unrelated periods are multiplied so that no rhythm shows. The wobble stays within
  // 0.3, 0.5 and 0.4 on the three axes. wobbleTime is not restarted with a shot, so it runs on
  // evenly across cuts.
  p.x += 0.3f * ShakeTerm(0.0013f * w) * ShakeTerm(0.0047f * w) * sSin(0.0031f * w) * sSin(0.00015f * w);
  p.y += 0.5f * ShakeTerm(0.0011f * w) * ShakeTerm(0.0055f * w) * sSin(0.00013f * w) * sSin(0.0017f * w);
  p.z += 0.4f * ShakeTerm(0.0013f * w) * ShakeTerm(0.00017f * w) * sSin(0.0031f * w) * sSin(0.0015f * w);
  return p;
}

// Set pos first. Row 2 points from the target back to the camera, and the other rows follow from
// the up axis, so the target must not coincide with pos or lie straight above or below it.
void sCamera::LookAt(const sVec3& target) {
  sVec3 k = Sub(pos, target), i, j;
  k.Normalize();
  i.Cross(sVec3{0.0f, 1.0f, 0.0f}, k);
  i.Normalize();
  j.Cross(k, i);
  j.Normalize();
  rot.SetRow(0, i);
  rot.SetRow(1, j);
  rot.SetRow(2, k);
}

void sCamera::PathPose(sCameraPath* path, sF32 t) {
  path->Update(t);
  // The x component carries the zoom: 1.5 goes in, and whatever it holds after the call is used.
  sVec3 extra = {1.5f, 0, 0};
  path->GetTransform(pos, rot, &extra);
  zoom = extra.x;
}

void sCamera::TickIntro(sInt) {
  // Without paths the camera sways between two gate points and looks at the origin. This branch
  // does not leave the intro by itself; something else must change the state.
  if (pathCount <= 0 || pathsToPlay <= 0) {
    // A full sway takes 2 pi / 0.0001 ms, about 63 seconds.
    const sF32 b = (sSin(sF32(clock ? clock() : SystemClock()) * 0.0001f) + 1.0f) * 0.5f;
    const sInt gate = game ? game->startGate : 0;
    const sVec3 a = level ? sHillGatePoint(*level, 1, 1) : sVec3{0, 0, 0};
    const sVec3 b2 = level ? sHillGatePoint(*level, 1, gate) : sVec3{0, 0, 0};
    pos = Toward(a, b2, b);
    pos.y += 2.0f;
    pos.z += 6.0f;
    const sVec3 origin = {0, 0, 0};
    LookAt(origin);
    return;
  }
  sCameraPath* path = paths[pathOrder[pathPosition]];
  sF32 t = PathTime(path, stateTime);
  if (t >= 1.0f) {
    pathPosition++;
    stateTime = 0;
    if (game) game->cameraCut = 1;
    if (pathPosition < pathsToPlay) {
      path = paths[pathOrder[pathPosition]];
      t = 0.0f;
    } else {
      // Steps back to the last path flown, since the position must stay a valid index for the pose
      // below and for later bar views.
      pathPosition = pathsToPlay - 1;
      path = paths[pathOrder[pathPosition]];
      if (game) game->SetState(STATE_NEXTJUMPER, 0);
    }
  }
  PathPose(path, t);
}

void sCamera::TickBar() {
  // The bar view alternates between camera paths and a slow orbit round the jumper. When a path
  // ends, the orbit starts in the same tick with a new phase.
  if (!barOrbit && pathCount > 0) {
    sCameraPath* path = paths[pathOrder[pathPosition]];
    const sF32 t = PathTime(path, pathTime);
    if (t < 1.0f) {
      PathPose(path, t);
      return;
    }
    stateTime = 0;
    pathPosition = pathPosition + 1 >= pathCount ? 0 : pathPosition + 1;
    barOrbit = 1;
    barPhase = sF32(sRandomN(65536)) / 1024.0f;
  }
  const sVec3 j = Jumper();
  const sF32 T = sF32(stateTime);
  const sF32 scale = level ? level->BarOrbitScale() : 1.9f;
  // Scales the sideways sway: an orbit scale of 1.9 gives 1, the full sway, and 0.8 gives none.
  const sF32 c = (scale - 0.8f) / 1.1f;
  pos = j;
  const sF32 yaw = (0.4f * sSin(0.3f * barPhase + T / 5300.0f + 1.479f) +
                    0.3f * sSin(0.5f * barPhase + T / 8800.0f + 2.11234f)) * c - sPI * 0.5f;
  const sF32 pitch = Slope(pos) * 0.5f;
  rot.FromEuler(yaw, pitch, 0.0f);
  pos.y += 0.9f;
  // The weights add up to 1, so w stays between -1 and 1 and the distance 2w + 3.5 below between
  // 1.5 and 5.5.
  const sF32 w = 0.4f * sSin(barPhase + T / 5300.0f) + 0.6f * sSin(0.13f * barPhase + T / 8800.0f + 233.1234f);
  if (game && game->cockpit && game->cockpit->standingsFade > 0.0f) pos.y += (1.0f + w) * 0.5f + 0.2f;
  pos = Add(pos, Scaled(rot.GetRow(2), 2.0f * w + 3.5f));
  pos = Add(pos, Scaled(rot.GetRow(1), 0.7f * (w + 0.7f) * Slope(j)));
  zoom = 1.5f;
  // After 7 seconds a level with more than two paths goes on to a path; with fewer the orbit
  // continues. pathTime is cleared so that the path starts at its beginning.
  if (stateTime > 7000) {
    if (pathCount > 2) barOrbit = 0;
    pathTime = 0;
  }
}

void sCamera::WindDrift(sInt state, sInt step) {
  const sF32 s = sF32(step);
  // The sway grows to about 0.03 over 1500 ms of in-run, rises quickly to about 0.07 in flight and
  // sinks back to 0.03 after landing.
  if (state == STATE_INRUN && windDrift < 0.03f) windDrift += s * 0.00002f;
  if (state == STATE_FLIGHT && windDrift < 0.07f) windDrift += s * 0.0003f;
  if ((state == STATE_LANDING || state == STATE_OUTRUN) && windDrift > 0.03f) windDrift -= s * 0.00004f;
  // Closes one percent of the gap per call, whatever the step is, so the smoothing depends on the
  // number of ticks.
  smoothDrift = 0.01f * windDrift + 0.99f * smoothDrift;
  const sVec3 wind = Wind();
  pos.x -= wind.x * smoothDrift;
  pos.y += wind.x * smoothDrift;
  pos.z += wind.z * smoothDrift;
}

// The ride view. Modes 2 and 3 are fixed views from above and beside the jumper and return early,
// leaving the ride timers and smoothed values untouched. The other modes sit just behind the
// jumper.
void sCamera::RideAlong(sInt state, sInt step) {
  const sVec3 j = Jumper();
  const sF32 T = sF32(stateTime);
  const sInt mode = game ? game->viewInForce : 0;
  if (mode == 2) {
    pos = Add(j, {-7.0f, 12.0f, 0.0f});
    LookAt(j);
    return;
  }
  if (mode == 3) {
    const sBool hill23 = game && game->loadingHill == 23;
    pos = Add(j, {-6.0f, 8.0f, hill23 ? -8.0f : 8.0f});
    LookAt(j);
    return;
  }
  pos = j;
  if (state == STATE_INRUN || state == STATE_LANDING || state == STATE_FALL) {
    const sF32 a = rideZoom * 0.03f;
    pos.x += a * sSin(T * 0.039f);
    pos.y += a * sSin(T * 0.047f);
    pos.z += a * sSin(T * 0.055f);
  }
  const sF32 k = mode == 1 ? 0.5f : 1.0f;
  if (state == STATE_INRUN) {
    // After 2500 ms of in-run the zoom value narrows over 6000 ms, from 1.5 to 0.9; mode 1 takes
    // half the effect and ends at 1.2.
    if (rideTime > 2500) rideZoom = Min(rideZoom + sF32(step) * 0.0001f, 0.6f);
    zoom = 1.5f - k * rideZoom;
    rideTime += step;
  } else if (state == STATE_FLIGHT) {
    if (rideZoom > 0.0f) rideZoom *= 0.986f;
    zoom = 1.5f - k * rideZoom;
    // The view sinks by up to 0.3 within 750 ms of flight and rises again more slowly after the
    // landing.
    if (rideDrop < 0.3f) rideDrop += sF32(step) * 0.0004f;
  } else if (state == STATE_LANDING || state == STATE_FALL) {
    if (rideZoom > 0.0f) rideZoom -= sF32(step) * 0.0003f;
    if (rideDrop > 0.0f) rideDrop -= sF32(step) * 0.0001f;
  }
  pos.y -= rideDrop;
  WindDrift(state, step);

  sF32 term = 0.0f;
  if (state == STATE_OUTRUN) {
    const sPHYSIC* p = Jump();
    // Follows the jumper's turn at the end of the outrun: when TurnTime * 0.0003 reaches pi, the
    // view has swung 1.6 radians against TurnDirection.
    if (p) term = -(1.0f - sCos(sF32(p->TurnTime) * 0.0003f)) * sF32(p->TurnDirection) * 0.8f;
  } else if (state == STATE_READY || state == STATE_INRUN) {
    // At time 0 the angle is pi and the view stands one radian to the side; at about 10500 ms it
    // reaches two pi and the view is straight behind.
    const sF32 a = Clamp(T * 0.0003f + sPI, 0.0f, kTwoPi);
    term = (1.0f - sCos(a)) * 0.5f;
    if (lookSide < 0.0f) term = -term;
  }
  sMatrix3 base;
  base.FromEuler(term - sPI * 0.5f, ridePitch, 0.0f);
  // The pitch follows the slope by two percent per call, but is held while the camera's x is
  // between 0 and 2.
  if (!(pos.x >= 0.0f && pos.x <= 2.0f)) ridePitch = 0.02f * Slope(j) + 0.98f * ridePitch;
  pos = Add(pos, Scaled(base.GetRow(1), 0.8f));
  // The half turn in matrix c makes row 2 of base the forward direction, so minus 3 is behind the
  // jumper.
  pos = Add(pos, Scaled(base.GetRow(2), -3.0f));

  // Reaches pi after 5000 ms, when both lookTurn and lookDrop have come to 0 and the view looks
  // straight ahead.
  const sF32 u = Clamp(T * kTwoPi / 10000.0f, 0.0f, sPI);
  lookTurn = (1.0f + sCos(u)) * sSin(Clamp(lookSide, -1.0f, 1.0f) * sPI * 0.5f);
  sF32 v;
  if (state == STATE_READY) {
    // The lift starts at 3750 ms and is complete 1250 ms later, at 0.24. In the other states it
    // goes back to 0 over the first 1250 ms of rideTimer.
    v = Clamp((T - 3750.0f) * 4.0f * kTwoPi / 10000.0f, 0.0f, sPI);
  } else {
    v = sPI - Clamp(sF32(rideTimer) * 4.0f * kTwoPi / 10000.0f, 0.0f, sPI);
    rideTimer += step;
  }
  // The lift is not part of rot; OnTick passes it on through cameraLook.
  lookLift = 0.12f * (2.0f - (sCos(v) + 1.0f));
  lookDrop = -0.4f * (1.0f + sCos(u));

  const sVec3 wind = Wind();
  sMatrix3 a, b, c, ab, abc;
  a.FromEuler(0.0f, wind.x * smoothDrift * 0.15f, 0.0f);
  b.FromEuler(wind.z * smoothDrift * -0.1f - lookTurn, 0.0f, 0.0f);
  c.FromEuler(sPI, lookDrop, 0.0f);
  ab.Mul(a, b);
  abc.Mul(ab, c);
  rot.Mul(abc, base);
}

void sCamera::AfterLanding(const sVec3& j) {
  // FlightCamera sets the flag, so the shot time restarts once, on the first tick after a flight.
  if (flightShot) {
    shotTime = 0;
    flightShot = 0;
  }
  const sF32 shot = sF32(shotTime);
  sMatrix3 R;
  if (landingCamKind == 0) {
    pos = Add(j, {1.5f, 0.2f, 0.0f});
    const sPHYSIC* p = Jump();
    const sBool facing = !(p && p->Lying);
    R.FromEuler(orbitTurn * 1000.0f - (facing ? 0.0f : sPI), 0.0f, 0.0f);
    pos = Add(pos, Scaled(R.GetRow(1), orbitRadius * (1.0f - sSin(shot * sPI / 12000.0f)) * 0.7f));
    // Slides from -3 to +3 times orbitSweep in 12 seconds, passing the jumper after 6 seconds,
    // when the offset along row 1 above is smallest.
    pos = Add(pos, Scaled(R.GetRow(2), orbitSweep * (shot / 12000.0f - 0.5f) * 6.0f));
    pos.y = Max(pos.y, Ground(pos) + 0.2f);
    zoom = Distance(pos, j) * 0.4f + 1.5f;
  } else if (landingCamKind == 1) {
    const sF32 u = shot - sF32(shakePhase);
    // Over 3000 ms the distance closes from orbitRadius + 2.5 to 2.5, then holds while the turn
    // goes on.
    const sF32 e = u > 3000.0f ? 1.0f : sSin(u * sPI / 6000.0f);
    pos = Add(j, {0.0f, 0.8f, 0.0f});
    R.FromEuler(-0.4f * sPI - u * orbitTurn, -0.1f, 0.0f);
    pos = Add(pos, Scaled(R.GetRow(2), orbitRadius + 2.5f - orbitRadius * e));
    pos.y = Max(pos.y, Ground(pos) + 0.2f);
    zoom = orbitZoom + 1.5f;
  } else {
    sFatal("unknown cam");
  }
}

void sCamera::InrunCamera(const sVec3& j, sVec3& aim) {
  if (concamid1 < 0 || concamid1 > 4) sFatal("Camera ontick: illegal concamid1!!\n");
  // Lets FlightCamera see that its first tick follows an in-run and restart the shot time.
  inrunShot = 1;
  const sF32 W = level ? level->HillWidth() : 10.0f;
  const sF32 D = j.Length();
  const sF32 r1 = r[0], r3 = r[2], r4 = r[3], r5 = r[4];
  const sVec3 s0 = game ? game->startPos : sVec3{0, 0, 0};
  switch (concamid1) {
    case 0: {
      const sF32 d = Distance(s0, j);
      pos.x = s0.x + 10.0f * d * r3 + 2.5f;
      pos.z = 0.7f * W;
      pos.y = (pos.x < 0.0f ? Ground(pos) : s0.y) + 1.0f;
      zoom = 2.0f + d * r4;
      aim = {0.0f, 0.5f, 0.0f};
      break;
    }
    case 1:
      pos.x = 4.0f;
      pos.y = 0.8f * j.y;
      pos.z = 0.6f * r1 * D + (r1 < 0.0f ? -0.7f : 0.7f) * W;
      zoom = D * r4 + 1.5f;
      aim = {0, 0, 0};
      break;
    case 2:
      pos.x = j.x + D * r3 + 3.5f;
      pos.z = 0.8f * W * r1;
      pos.y = (pos.x < 0.0f ? Ground(pos) : j.y) + 1.0f;
      zoom = 2.0f;
      aim = {0.0f, 0.1f, 0.0f};
      break;
    case 3: {
      pos.x = -40.0f;
      pos.z = (r1 < 0.0f ? -1.5f : 1.5f) * W;
      pos.y = Ground(pos) + 0.4f;
      const sF32 d = Distance(pos, j);
      // Moves 70 percent of the way towards the jumper: with the jumper at x = -90, from -40 to
      // -75. The ground height must then be read again, while the zoom keeps the distance measured
      // before the move.
      pos.x += 0.7f * (j.x - pos.x);
      pos.y = Ground(pos) + 2.0f;
      zoom = r5 * d + 1.5f;
      aim = {0.0f, 0.4f, 0.0f};
      break;
    }
    case 4: {
      pos = {-25.0f, 0.0f, 0.0f};
      pos.y = Ground(pos) + 0.2f;
      zoom = pos.Length() * r5 + 1.5f;
      // This shot aims by itself, so TickJump must not turn the camera to the jumper. It watches
      // the start until the jumper passes the camera's x, then a point near x = -1.
      specialAim = 1;
      if (j.x <= pos.x) {
        LookAt(s0);
      } else {
        sVec3 p = {-1.0f, 0.0f, 0.0f};
        p.y = Ground(p) - 1.0f;
        LookAt(p);
      }
      break;
    }
  }
}

void sCamera::FlightCamera(sInt state, sInt step, const sVec3& j, sVec3& aim) {
  if (concamid2 < 0 || concamid2 > 4) sFatal("Camera ontick: illegal concamid2!!\n");
  if (inrunShot) {
    shotTime = 0;
    swing = sU8(sRandomN(2));
    inrunShot = 0;
  }
  flightShot = 1;
  const sF32 X = level ? level->LandingX() : 100.0f;
  const sF32 shot = sF32(shotTime);
  const sF32 gj = Ground(j);
  switch (concamid2) {
    case 0: {
      // Keeps this shot on the negative side on this hill; the changed value stays in r[1] for the
      // other flight shots.
      if (game && game->loadingHill == 4) r[1] = -sFabs(r[1]);
      const sF32 r2 = r[1];
      pos.x = 35.0f;
      pos.z = 0.003f * shot * Clamp(2.0f * r2, -1.0f, 1.0f);
      pos.y = Ground(pos) + 0.003f * shot + 1.5f;
      // The side offset is between 0.5 and 2 units: a value of 0.5 gives 2.0, and with 3 units of
      // drift after 1000 ms z is 5.
      pos.z += r2 >= 0.0f ? Clamp(3.0f * r2 + 0.5f, 0.0f, 2.0f) : Clamp(3.0f * r2 - 0.5f, -2.0f, 0.0f);
      if (state == STATE_LANDING || state == STATE_FALL) {
        // After touchdown the camera glides 90 percent of the way to the jumper in 5000 ms, easing
        // in and out, while the zoom factor rises from 0.1 to 1.
        const sF32 u = Clamp(sF32(blendTime) * 0.0002f, 0.0f, 1.0f);
        const sF32 f = (1.0f - sCos(u * sPI)) * 0.5f;
        pos = Toward(pos, j, 0.9f * f);
        blendTime += step;
        zoom = Distance(pos, j) * (0.9f * f + 0.1f) + 1.5f;
      } else {
        zoom = Distance(pos, j) * 0.1f + 1.5f;
      }
      aim = {1.0f, 0.5f, 0.0f};
      break;
    }
    case 1: {
      const sF32 r2 = r[1];
      pos.x = 10.0f * (r2 + 1.0f) + X;
      pos.x += 0.7f * (j.x - pos.x);
      pos.z = j.z + 4.0f * r2 + (r2 < 0.0f ? -1.5f : 1.5f);
      pos.y = Ground(pos) + 1.5f + 0.5f * (j.y - gj);
      zoom = Distance(pos, j) * r[5] + 1.5f;
      aim = {0, 0, 0};
      break;
    }
    case 2: {
      const sF32 r2 = r[1], side = sFabs(r[0]) * shot * 0.001f;
      pos.x = j.x + 4.0f;
      pos.z = 6.0f * r2 + (r2 >= 0.0f ? side : -side);
      pos.y = Ground(pos) + 1.2f + 0.8f * (j.y - gj);
      zoom = Distance(pos, j) * 0.2f + 1.5f;
      aim = {1.0f, 0.5f, 0.0f};
      break;
    }
    case 3:
    case 4: {
      const sInt gate = game ? game->startGate : 0;
      if (concamid2 == 3) {
        pos = level ? sHillGatePoint(*level, 0, gate) : sVec3{0, 0, 0};
        pos.z *= 0.9f * r[1];
      } else {
        pos = level ? sHillGatePoint(*level, 1, gate) : sVec3{0, 0, 0};
        pos.x -= (pos.x - X) * 0.5f;
        pos.y += 3.0f;
      }
      const sF32 d = Distance(pos, j);
      pos = Toward(pos, j, 0.7f);
      // The zoom either has its full strength at once or builds up over about 3300 ms, as drawn in
      // swing. It uses the distance from before the move towards the jumper.
      const sF32 e = swing ? 1.0f : sSin(Clamp(shot * 0.0003f, 0.0f, 1.0f) * sPI * 0.5f);
      zoom = e * d * 0.2f + 1.5f;
      // The aim is lower the further away the jumper is: 0.7 above at a distance of 100, and 0.2
      // from 200 on.
      aim = {0.0f, concamid2 == 3 ? Max(1.2f - 0.005f * d, 0.2f) : 0.5f, 0.0f};
      break;
    }
  }
}

void sCamera::TickJump(sInt state, sInt step) {
  const sVec3 j = Jumper();
  const sF32 T = sF32(stateTime);
  const sPHYSIC* p = Jump();
  // Cleared on each call because a shot that aims by itself sets it anew.
  specialAim = 0;
  if (state == STATE_OUTRUN && !Replay() && p && p->Lying) {
    pos = Add(j, {-3.0f, 0.5f, 0.0f});
    pos.z += 0.5f * (T - 2000.0f) * 0.0005f;
    LookAt(Add(j, {0.0f, 1.1f, 0.0f}));
    // Part of the sideways slide comes after LookAt, so the jumper drifts out of the centre
    // instead of being held there.
    pos.z += (T - 2000.0f) * 0.0005f;
    zoom = 2.5f;
    return;
  }
  // A live human jumper, and any live jumper waiting in STATE_READY, gets the ride view; replays
  // and other jumpers use the outside shots.
  if ((HumanJumper() || state == STATE_READY) && !Replay()) {
    RideAlong(state, step);
    return;
  }
  sVec3 aim = {0.0f, 1.2f, 0.0f};
  if (state == STATE_READY || state == STATE_OUTRUN)
    AfterLanding(j);
  else if (state == STATE_INRUN)
    InrunCamera(j, aim);
  else
    FlightCamera(state, step, j, aim);
  if (!specialAim) LookAt(Add(Shake(5.0f, swing), aim));
}

void sCamera::OnTick(sInt time, sInt step) {
  // While skipping, neither the timers nor the renderer's view change.
  if (!game || game->skipping) return;
  const sInt state = ShownState();
  const sF32 T = sF32(stateTime);
  switch (state) {
    case STATE_INTRO: TickIntro(time); break;
    case STATE_NEXTJUMPER:
    case STATE_ONBAR: TickBar(); break;
    case STATE_READY:
    case STATE_INRUN:
    case STATE_FLIGHT:
    case STATE_LANDING:
    case STATE_OUTRUN:
    case STATE_FALL: TickJump(state, step); break;
    case STATE_PASSEND:
    case STATE_RESULTS:
    case STATE_NETWAIT:
      pos = {0.0f, 2.0f, 1.0f};
      rot.FromEuler(T * 0.00001f + endTurnPhase, 0.0f, 0.0f);
      break;
    case STATE_CEREMONY: {
      const sVec3 j = Jumper();
      pos = Add(j, {0.0f, 0.6f, 0.0f});
      rot.FromEuler(sSin(T * 0.00013f), (sSin(T * 0.00021f) + 1.0f) * 0.1f, 0.0f);
      pos = Add(pos, Scaled(rot.GetRow(2), 3.2f));
      // Keeps the camera at least 0.2 above the ground where the orbit would dip below it.
      pos.y = Max(pos.y, Ground(pos) + 0.2f);
      break;
    }
    default: break;
  }
  // Mode 1 moves forward 2.4 along the view, which leaves about 0.6 of the 3 units that RideAlong
  // put behind the jumper.
  if (game->viewInForce == 1) {
    pos = Add(pos, Scaled(rot.GetRow(2), -2.4f));
    pos = Add(pos, Scaled(rot.GetRow(1), 0.2f));
  }
  game->cameraLook[0] = lookTurn;
  game->cameraLook[1] = lookLift;
  game->cameraLook[2] = lookDrop;

  // The camera's rows 0 and 2 point left and backwards; the renderer's camera looks along its row 2 with x
  // mirrored on the screen: half a turn about row 1 gives the same picture.
  sViewParams* v = view ? view : &sTheMain.view;
  v->Rot.SetRow(0, Scaled(rot.GetRow(0), -1.0f));
  v->Rot.SetRow(1, rot.GetRow(1));
  v->Rot.SetRow(2, Scaled(rot.GetRow(2), -1.0f));
  v->Pos = pos;
  v->ZoomX = v->ZoomY = zoom;
  // Movement per tick, not divided by step.
  velocity = Sub(pos, prevPos);
  prevPos = pos;
  // Advanced after the pose, so the first tick after a state change sees the timers exactly as
  // ChangeState set them.
  shotTime += step;
  wobbleTime += step;
  pathTime += step;
  stateTime += step;
}
