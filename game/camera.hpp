// The in-game camera of one session: flies the hill's camera paths in the intro, orbits the jumper on the
// bar, picks the in-run and flight TV cameras, rides along with human jumpers, circles the jumper after the
// landing, and writes its pose and zoom into the frame's view parameters every step.
#pragma once

#include "base/_math.hpp"
#include "game/game.hpp"

class sStream;
class sPHYSIC;
class sLevelData;
struct sCameraPath;
struct sViewParams;

constexpr sInt sCAMERA_PATHS = 16;  // the intro's path order holds at most this many
constexpr sU32 sKEY_CAMERA_DOWN = 0x10005;  // F5
constexpr sU32 sKEY_CAMERA_UP = 0x10006;    // F6
constexpr sInt sCAMERA_RECORD_BYTES = 1412;  // the hill data's block records

class sCamera : public sGameCamera {
 public:
  // physic is the session's physics; the physics fields beyond the module interface are read when it is
  // the jump physics itself.
  sCamera(sGame* game, sGamePhysic* physic, sLevelData* level);
  ~sCamera() override;
  sCamera(const sCamera&) = delete;
  sCamera& operator=(const sCamera&) = delete;

  void Reset() override;
  void LoadPaths(sLevelData* level) override;
  void Release() override;
  void ChangeState(sInt state) override;
  void OnTick(sInt time, sInt step) override;
  void OnKey(sU32 code) override;
  // The session's frame call: the pad's camera buttons in a replay.
  void OnDraw() override { OnFrame(); }
  void OnFrame();

  // The jumper's position plus the fading aim offset (with offset) and the hand-held wobble.
  sVec3 Shake(sF32 scale, sBool withOffset) const;
  // (sin x + 1) / 2.
  static sF32 ShakeTerm(sF32 x);
  // Builds the rotation looking from the position to target.
  void LookAt(const sVec3& target);

  // Where the view goes (the application's view parameters by default).
  sViewParams* view = nullptr;
  // The millisecond clock of the intro view without paths (the system clock by default).
  sU32 (*clock)() = nullptr;

  sGame* game = nullptr;
  sGamePhysic* physic = nullptr;
  sLevelData* level = nullptr;
  sInt shakePhase = 0;
  sInt blendTime = 0;
  sInt pathTime = 0;
  sInt wobbleTime = 0;
  sInt shotTime = 0;
  sVec3 aimOffset = {0, 0, 0};
  sU8 inrunShot = 0, flightShot = 0, swing = 0;
  sF32 r[6] = {};  // r1..r6
  sInt landingCamKind = 0;
  sU8 afterIntro = 0, barOrbit = 0;
  sInt firstIntro = 1;
  sInt pathPosition = 0;
  sInt pathsToPlay = 0;
  sInt pathOrder[sCAMERA_PATHS] = {};
  sU8 specialAim = 0;
  sInt pathCount = 0;
  sCameraPath** paths = nullptr;
  sInt rideTimer = 0;
  sInt stateTime = 0;
  sF32 barPhase = 0.0f;
  sInt rideTime = 0;
  sF32 rideZoom = 0.0f;
  sF32 windDrift = 0.0f, smoothDrift = 0.0f;
  sF32 rideDrop = 0.0f;
  sF32 orbitRadius = 0.0f, orbitSweep = 0.0f, orbitTurn = 0.0f, orbitZoom = 0.0f;
  sF32 endTurnPhase = 0.0f;
  sF32 lookSide = 0.15f;
  sF32 ridePitch = 0.0f;
  sF32 lookTurn = 0.0f, lookLift = 0.0f, lookDrop = 0.0f;
  sInt viewCount = 4;
  sInt concamid1 = 0;
  sInt concamid2 = 0;
  sMatrix3 rot = {};
  sVec3 pos = {0, 0, 100};
  sVec3 prevPos = {0, 0, 100};
  sVec3 velocity = {0, 0, 0};
  sF32 zoom = 1.5f;

 private:
  void NewShot();
  void NewRandoms();
  void NewAimOffset();
  void NewOrbit();
  void StepId(sInt& id, sInt by) const;
  void RestartLabel();
  sInt ShownState() const;
  sBool Replay() const;
  sBool HumanJumper() const;
  sVec3 Jumper() const;
  sF32 Ground(const sVec3& p) const;
  sF32 Slope(const sVec3& p) const;
  sVec3 Wind() const;
  void PathPose(sCameraPath* path, sF32 t);
  void TickIntro(sInt time);
  void TickBar();
  void TickJump(sInt state, sInt step);
  void RideAlong(sInt state, sInt step);
  void AfterLanding(const sVec3& j);
  void InrunCamera(const sVec3& j, sVec3& aim);
  void FlightCamera(sInt state, sInt step, const sVec3& j, sVec3& aim);
  void WindDrift(sInt state, sInt step);
  sPHYSIC* Jump() const;
};

// Copies one 1412-byte record at the cursor into record and moves the cursor past it (the cursor fails and
// record is zero-filled when fewer bytes are left).
void ReadFixedRecord(sStream& s, sU8* record);

// The camera as the session's module maker makes it.
sGameCamera* sMakeCamera(sGame& game, sGamePhysic* physic, sLevelData* level);
