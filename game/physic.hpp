// The jump physics: one jumper at a time from the bar through in-run, take-off, flight and landing or fall
// into the outrun; scoring, pose, and the hooks of the animation, sounds and recording.
#pragma once

#include "base/_math.hpp"
#include "game/game.hpp"
#include "game/loadsave.hpp"
#include "game/physic/jumpframe.hpp"

class sGameSound;
struct sWindState;
class sAnimationScript;
class sBonePainter;
struct sReplayFile;
struct sBoneRecord;

// Tuning of one hill, by the hill index of the hill table.
struct sHillTuning {
  sF32 InrunFriction;  // speed factor per tick in the in-run
  sF32 FlightDamping;  // velocity factor per tick in flight
  sF32 SlopeGain;      // speed gain per tick per radian of slope (negative)
  sF32 Gravity;        // velocity change per tick in flight, m per tick squared
};
constexpr sInt sHILL_COUNT = 41;
extern const sHillTuning sHillTuningTable[sHILL_COUNT];
// Whether the hill brakes the outrun by the extra 0.001.
sBool sHillExtraOutrunBrake(sInt hill);

constexpr sInt sPHYS_KEYS = 5;           // jump keys: y down, y up, x left, x right, go
constexpr sInt sPHYS_REPLAY_FRAMES = 12288;
constexpr sInt sPHYS_MATRICES = 200;     // bone override pool
constexpr sInt sPHYS_FALL_SEQUENCES = 16;
constexpr sInt sPHYS_ANIM_GROUPS = 22;   // sequence groups of the animation script

// One input device after smoothing: raw x, raw y, smoothed x, slowly smoothed x, smoothed y.
struct sPhysInput {
  sF32 rawX = 0, rawY = 0, x = 0, slowX = 0, y = 0;
};

// A baked sequence: (Frames + 1) x Bones bone records, frame-major, one frame per 40 ms.
struct sBakedBone {
  sQuat rot;
  sVec3 pos;
};
struct sBakedSequence {
  sInt Frames = 0;
  sInt Bones = 0;
  sBakedBone* Records = nullptr;
  sBakedBone* Pose = nullptr;  // the last sampled frame
};

// A sequence of the animation script: first frame, last frame (one past the end), count.
struct sAnimClip {
  sInt first = 0, last = 0, count = 0;
};
struct sAnimGroup {
  sInt id = 0;
  sInt count = 0;
  sAnimClip* entries = nullptr;
};

// An idle gesture of the head or the body.
struct sPhysGesture {
  sInt pause = 0;     // ms until the next gesture may start
  sInt timer = -1;    // ms left of the gesture
  sInt duration = 0;  // its full duration
  sInt kind = 0;
  sF32 random = 0.0f;
  sVec3 lookAt = {0, 0, 0};
};

// A sound channel of the wind ambience and the crowd: its sample and its count-down.
struct sPhysSoundChannel {
  sInt sample = -1;
  sInt countdown = 0;
};
// The sound part's own values.
struct sPhysSounds {
  sInt AttenA = 10000, AttenB = 10000;  // 1/100 dB taken off every jump sample and every looped one
  sInt CrowdVolume = 0, DistanceVolume = 0;  // 16.16, computed every tick
  sInt RampCounter = 0;  // ticks since the crowd ramp restarted
  sInt Tick = 0;         // ticks of sound, for the layers that run every n-th tick
  sPhysSoundChannel Wind[4], Layers[3], Murmur[4];
  sInt LastSample = -1, LastVolume = -1;  // the last pair given to LoopSample
};
// The ring of recorded frames (sPHYS_REPLAY_FRAMES, made at the first use).
struct sJumpFrames {
  sJumpFrame* Frames = nullptr;
  sJumpFrames() = default;
  ~sJumpFrames() { Free(); }
  sJumpFrames(const sJumpFrames&) = delete;
  sJumpFrames& operator=(const sJumpFrames&) = delete;
  void Alloc();
  void Free();
};

class sPHYSIC : public sGamePhysic {
 public:
  explicit sPHYSIC(sGame* game = nullptr, sGameSound* sound = nullptr);
  ~sPHYSIC() override;
  sPHYSIC(const sPHYSIC&) = delete;
  sPHYSIC& operator=(const sPHYSIC&) = delete;

  // ---- life cycle and the session's calls ----
  void Init(sLevelData* level);
  // For the profile queries alone (tools and tests): forgets the cached profile segment.
  void Init() { ProfileSegment = -1; }
  void Release();
  void CHANGESTATE(sInt state);
  void AdvanceState() override;
  // ---- the session's view of the physics ----
  void ChangeState(sInt state) override { CHANGESTATE(state); }
  // A jumper who tipped over after his landing fell too, though his touch-down had the telemark.
  sPhysicResult Result() const override {
    return {{JumpDistance, Kmh, DistancePoints, StylePoints, TotalPoints}, sU8(NoRecord || FallenAfterLanding)};
  }
  sVec3 JumperPos() const override { return Pos; }
  sMatrix3 JumperRot() const override { return Rot; }
  sF32 GroundLight() const override { return GroundShade; }
  sInt AnimWord(sInt i) const override { return i == 0 ? DrawnFrame : Frame; }
  const sMatrix* PoseRecord() const override { return Pool; }
  // The jumper always wears his skis; after a crash they come off (in a replay as recorded).
  sBool SkisReleased() const override { return 1; }
  sBool SkiFlag() const override;
  sVec3 SkiOffset(sInt i) const override { return FallOffset[i & 1]; }
  void OnTick(sInt time, sInt step) override;
  void OnKey(sU32 code) override;
  void ResetJump();

  // ---- jump values, in-run and take-off ----
  void PrepareJumper();
  void SmoothInputs();
  void TickOnBar();
  void TickInrun();
  void TakeOffInput(sBool go);
  void TakeOff();
  void RandomTakeOffError();
  sF32 BalanceInput(sF32 value, sF32 skill, sF32 bias);
  sBool IsComputer() const { return !Human || Automatic; }
  sBool IsTutorial() const;
  sBool FastForward() const;

  // ---- flight, landing, fall, outrun ----
  void TickFlight(sInt step);
  void TickLanding();
  void TickFall();
  void TickOutrun();
  void MoveOnGround();
  sF32 LowSpeedDrag(sF32 factor);

  // ---- scoring ----
  void RateLanding();
  void ScoreJump();

  // ---- hill profile queries ----
  sF32 GroundHeight(const sVec3& p, sBool shade);
  sF32 GroundSlope(const sVec3& p);
  sF32 GroundLateral(const sVec3& p);
  sF32 GroundClearance(const sVec3& p);
  void PlaceOnGround(sInt side, const sVec3& p);
  sF32 GetProfilePos() const;
  sF32 GetSpeedKmh() const { return Speed * 360.0f; }
  sInt StopPoint() const { return Level->ProfileCount - 1; }
  sInt ReplayStartPoint() const { return Level->ProfileCount - 7; }
  sInt CrowdPoint() const { return Level->ProfileCount - 20; }

  // ---- animation sequences (animation code) ----
  void LoadAnimations();
  void FreeAnimations();
  void BuildSequenceGroup(sAnimGroup& group, sInt id, sAnimationScript* script);
  void UpdateAnimation(sInt time, sInt step);
  void ChooseSkiParts();
  // The group of an id (an empty one for an unknown id).
  const sAnimGroup& Group(sInt id) const;
  // Starts entry k of a group as the current clip; false (the clip kept) when the group has no such entry.
  sBool StartClip(sInt group, sInt entry);
  void ShowClip();
  void AnimateBar();
  void AnimateInrun();
  void AnimateFlight();
  void AnimateLanding();
  void AnimateOutrun();
  void AnimateFall();
  void StartStop();
  void UpdateGesture(sPhysGesture& g, sBool head, sInt step);
  sInt OpeningFrame();  // the drawn frame in flight, from the shown opening

  // ---- pose ----
  void BakeAnimation(sAnimationScript* script, sInt id, sBonePainter* model, sBakedSequence* baked);
  void ApplyAnimFrame(sBonePainter* model, sBakedSequence* baked, sMatrix* pool, sF32 fraction, sF32 weight);
  void PushBoneMatrix(sInt bone, sInt& counter, sF32 a, sF32 b, sF32 c);
  static sF32 EaseCos(sF32 x);
  static sF32 SinQuarter(sF32 x);
  void UpdatePose(sInt step);
  void FreeBuffers();

  // ---- sounds (sound code) ----
  void PlaySample(sInt sample, sInt volume);
  void LoopSample(sInt sample, sInt volume);
  void ResetSounds();
  void InitCrowdLevels();
  void PlayCrowdReaction();
  void UpdateSounds();
  void UpdateWindSound();
  sBool SoundOn() const;
  void SetSampleVolume(sInt sample, sInt volume);
  void PickFreeSample(sInt first, sInt& out);
  sInt PickFreeSampleAlt(sInt first);
  void RunChannels(sPhysSoundChannel* ch, sInt count, sInt l, sInt cycle, sInt volume, sInt first);

  // ---- recording and replay (replay code) ----
  void RecordFrame();
  void PlaybackFrame();
  // The replay viewer: a replay file's frames into the ring, both counts and the saved start orientation.
  void LoadReplay(const sReplayFile& file);

  // ---- links ----
  sGame* Game = nullptr;
  sGameSound* Sound = nullptr;
  sLevelData* Level = nullptr;
  sWindState* Wind = nullptr;  // the effect manager's wind, or StillAir
  sInt ModelWord = 0;

  // ---- jump values ----
  sF32 Wear[7] = {};
  sF32 GearSum = 0, AbilityScale = 0, SizePenalty = 0, GearPenalty = 0;
  sF32 InrunSkill = 0, InrunGlide = 0, TakeOffPower = 0, FlightSkill = 0, AeroQuality = 0, LiftSkill = 0;
  sF32 LandingRisk = 0;
  sF32 Strength = 0;  // 60-125
  sU8 Human = 0;
  sU8 Automatic = 0;  // a human jump handed to the computer

  // ---- hill tuning ----
  sInt HillIndex = 0;
  sF32 InrunFriction = 0, FlightDamping = 0, SlopeGain = 0, Gravity = 0;
  sF32 FallDamping = 0.9995f;
  sF32 DistanceFactor = 0;
  sF32 ExtraBrake = 0;
  sF32 KPoint = 0;

  // ---- input ----
  sPhysInput Mouse, Joy, Keys;
  sU8 KeyPressed[sPHYS_KEYS] = {};
  sU8 KeyHeld[sPHYS_KEYS] = {};
  sU8 GoInput = 0;  // the go input of this frame

  // ---- motion ----
  sVec3 Pos = {0, 0, 0};
  sMatrix3 Rot = {};
  sVec3 Velocity = {0, 0, 0};
  sF32 Speed = 0;
  sMatrix3 SavedRot = {};
  sVec3 SavedPos = {0, 0, 0};
  sU8 Recording = 1;

  // ---- profile query state ----
  sInt ProfileSegment = -1;
  sF32 GroundShade = 0.0f;
  sF32 GroundHalfWidth = 0.0f;
  sF32 Lift = 0.0f;

  // ---- in-run and take-off ----
  sInt StateTimer = 0;
  sF32 EdgeDistance = 40, EdgeFraction = 1;
  sU8 Zone = 0;
  sF32 Balance = 0;
  sInt StartDelay = 0;
  sU8 PressHeld = 0, PressUsed = 0, Released = 0, MissedTakeOff = 0;
  sF32 PressFraction = 1, ReleaseFraction = 1, FractionAtRelease = 1;
  sF32 IdealHold = 1;
  sF32 TakeOffError = 0;
  sU8 PerfectTakeOff = 0, GoodTakeOff = 0;
  sF32 TakeOffSlope = 0;
  sF32 BalanceSum = 0;
  sInt BalanceTicks = 0;
  sF32 CtrlOutput = 0, CtrlIntegrator = 0;
  sF32 WindFactor = 1;
  sF32 ShownKmh = 0;

  // ---- flight ----
  sF32 Opening = 0, MinOpening = 0, ShownOpening = 0;
  sF32 Lean = 0;
  sF32 Distance = 0;  // along the landing profile
  sF32 Kmh = 0;
  sF32 Height = 5, HeightGauge = 1, ShownGauge = 1;
  sU8 LandingReady = 0, Telemark = 0;
  sU8 FirstOpening = 1;
  sF32 FirstOpeningTime = 0;
  sInt ClosedTime = 0;
  sF32 FlightErrorSum = 0, FlightOpenSum = 0, FlightLeanSum = 0;
  sInt FlightTicks = 0;

  // ---- landing, fall and outrun ----
  sU8 FallenAfterLanding = 0;
  sInt FallChoice = -1;  // 3 after tipping over
  sU8 Lying = 0, Crash = 0;
  sU8 Landed = 0, Reacting = 0, Skiing = 0, Turning = 0, Stopping = 0;
  sF32 Yaw = 0;
  sInt TurnKind = 2, TurnDirection = 1, TurnTime = 0, BrakeSide = 0;
  sInt OutrunSide = 1;
  sU8 GroundOffset = 1;
  sVec3 FallDrift[2] = {};
  sVec3 FallOffset[2] = {};
  sF32 EndBrake = 0;  // 20 - min(distance to the profile end, 20)
  sF32 ShownYaw = 0;
  sMatrix3 ShownRot = {};

  // ---- scoring ----
  sF32 JumpDistance = 0, DistancePoints = 0;
  sF32 Judges[5] = {};
  sF32 StylePoints = 0, TotalPoints = 0;
  sF32 LandingDeduction = 0;
  sU8 NoRecord = 0;
  sInt FallKind = 0;
  sInt EndresCounter = 0;

  // ---- animation ----
  sAnimationScript* Script = nullptr;
  sAnimGroup Groups[22];
  sInt ClipFirst = 0, ClipLast = 0, Countdown = -1;
  sInt Frame = 0, PrevFrame = 0, DrawnFrame = 0;
  sInt LandingAnimLength = -1;
  sInt BarVariant = 0;
  sInt IdleChoice = -1;
  sU8 TakeOffClip = 0, ReactionPlaying = 0, TipOverChosen = 0;
  sInt FallRotation[3] = {};
  sInt BrakeChoice = 0;
  sPhysGesture HeadGesture, BodyGesture;
  sU32 SkiParts[2] = {0xA260, 0xA261};
  sInt SkiBounds[4] = {};
  sInt ShownWords[3] = {-1, -1, -1};  // read by the game frame
  // The effects' points the head may look at: count records of stride floats, x, y, z first.
  const sF32* LookPoints = nullptr;
  sInt LookPointCount = 0;
  sInt LookPointStride = 3;

  // ---- pose ----
  sBakedSequence Baked;
  sMatrix Pool[sPHYS_MATRICES] = {};  // bone overrides of the current pose
  sInt StopTimer = 0, HoldTimer = 0;
  sF32 InputSum = 0;

  // ---- sounds ----
  sInt SoundTick = -1;
  sF32 CrowdLevel = 30, CrowdDistance = 1000, CrowdRamp = 0.3f;
  sInt CrowdCounters[2] = {};
  sF32 WindGain = 0;
  sU8 SoundBytes[5] = {};
  sInt SoundRandom[3] = {};
  sF32 SoundRandomF = 0;
  sU8 RecordSoundPlayed = 0;
  sPhysSounds Sounds;

  // ---- recording ----
  sInt FrameCount = 0, FrameCountCopy = 0, PlayIndex = 0;
  sJumpFrames Ring;
  sJumpFrame Played;  // the frame shown by the replay, read by the HUD

  // Wind used when the session has no effect manager.
  sWindState* StillAir = nullptr;

 private:
  sInt FindSegment(sF32 x);
};
