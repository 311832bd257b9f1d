// The jump physics object: ground queries over the hill's profile and the per-hill tuning.
#pragma once

#include "base/_math.hpp"
#include "game/loadsave.hpp"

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

class sPHYSIC {
 public:
  void Init() { ProfileSegment = -1; }

  sF32 GroundHeight(const sVec3& p, sBool shade);
  sF32 GroundSlope(const sVec3& p);
  sF32 GroundLateral(const sVec3& p);
  sF32 GroundClearance(const sVec3& p);
  void PlaceOnGround(sInt side, const sVec3& p);
  sF32 GetProfilePos() const;

  sInt StopPoint() const { return Level->ProfileCount - 1; }
  sInt ReplayStartPoint() const { return Level->ProfileCount - 7; }
  sInt CrowdPoint() const { return Level->ProfileCount - 20; }

  sLevelData* Level = nullptr;
  sInt ProfileSegment = -1;
  sF32 GroundShade = 0.0f;
  sF32 GroundHalfWidth = 0.0f;
  sF32 Lift = 0.0f;
  sVec3 Pos = {0, 0, 0};
  sMatrix3 Rot = {};

 private:
  sInt FindSegment(sF32 x);
};
