/*
 * Interpolates along x between neighbouring profile points to give the ground's height, sideways
 * room, slope and clearance under a position. The queries share FindSegment, which keeps its last
 * hit in ProfileSegment; past either end the height and width come from the end point and the
 * slope is zero. Some queries also write members: GroundHeight sets GroundHalfWidth and, on
 * request, GroundShade, and GroundClearance sets Lift.
 */
#include "game/physic.hpp"

namespace {

constexpr sF32 sPI = 3.14159265f;

// Truncation that saturates: a profile from a modder's file may hold differences beyond the fixed-point
// range (or NaN, taken as 0), which the angle function cannot take.
sInt Trunc(sF32 v) {
  if (!(v == v)) return 0;
  if (v <= -2147483520.0f) return -2147483647;
  if (v >= 2147483520.0f) return 2147483647;
  return sInt(v);
}

sF32 FixSlope(const sVec3& a, const sVec3& b) {
  sInt dy = Trunc((b.y - a.y) * 65536.0f);
  sInt dx = Trunc((b.x - a.x) * 65536.0f);
  return sF32(sFixAtan2(dy, dx)) * 9.5238094e-5f;
}

}  // namespace

// The segment i with x_i <= x < x_(i+1), the cached one first; -1 outside the profile.
sInt sPHYSIC::FindSegment(sF32 x) {
  const sVec3* p = Level->Profile;
  sInt n = Level->ProfileCount;
  sInt c = ProfileSegment;
  if (c >= 0 && c + 1 < n && p[c].x <= x && x < p[c + 1].x) return c;
  // A match needs x_i < x_(i+1), so callers can divide by the segment's width; points sharing one
  // x are passed over.
  for (sInt i = 0; i + 1 < n; i++) {
    if (p[i].x <= x && x < p[i + 1].x) {
      ProfileSegment = i;
      return i;
    }
  }
  return -1;
}

sF32 sPHYSIC::GroundHeight(const sVec3& pos, sBool shade) {
  const sVec3* p = Level->Profile;
  sInt n = Level->ProfileCount;
  if (n <= 0) return 0.01f;
  if (pos.x < p[0].x) return p[0].y + 0.01f;
  sInt i = FindSegment(pos.x);
  if (i < 0) return p[n - 1].y + 0.01f;
  sF32 t = (pos.x - p[i].x) / (p[i + 1].x - p[i].x);
  GroundHalfWidth = p[i].z + (p[i + 1].z - p[i].z) * t;
  if (shade) {
    const sU8* b = Level->Shades;
    GroundShade = (sF32(b[i]) + (sF32(b[i + 1]) - sF32(b[i])) * t) / 255.0f;
  }
  return p[i].y + (p[i + 1].y - p[i].y) * t + 0.01f;
}

sF32 sPHYSIC::GroundLateral(const sVec3& pos) {
  const sVec3* p = Level->Profile;
  sInt n = Level->ProfileCount;
  sF32 az = sFabs(pos.z);
  if (n <= 0) return -az;
  if (pos.x < p[0].x) return p[0].z - az;
  sInt i = FindSegment(pos.x);
  if (i < 0) return p[n - 1].z - az;
  sF32 t = (pos.x - p[i].x) / (p[i + 1].x - p[i].x);
  return p[i].z + (p[i + 1].z - p[i].z) * t - az;
}

// Blends from the previous segment's slope at x_i to this one's at x_(i+1), so the angle does not
// jump at a profile point. This needs a segment before, hence zero left of the second point.
sF32 sPHYSIC::GroundSlope(const sVec3& pos) {
  const sVec3* p = Level->Profile;
  sInt n = Level->ProfileCount;
  if (n < 3 || !(pos.x >= p[1].x && pos.x < p[n - 1].x)) return 0.0f;
  sInt i = FindSegment(pos.x);
  if (i < 1 || i > n - 2) return 0.0f;
  sF32 t = (pos.x - p[i].x) / (p[i + 1].x - p[i].x);
  sF32 a = FixSlope(p[i - 1], p[i]);
  sF32 b = FixSlope(p[i], p[i + 1]);
  return a + (b - a) * t;
}

sF32 sPHYSIC::GroundClearance(const sVec3& pos) {
  sVec3 q = pos;
  sF32 s0 = GroundSlope(q);
  q.x = pos.x - 1.5f;
  sF32 s1 = GroundSlope(q);
  q.x = pos.x + 4.5f;
  sF32 s2 = GroundSlope(q);
  sF32 lift = 0.0f;
  // Slopes of -0.3 behind, -0.2 here and 0.1 ahead give a lift of 0.3, which adds 0.03 to the
  // height.
  if (s2 - s0 > lift) lift = s2 - s0;
  if (s0 - s1 > lift) lift = s0 - s1;
  Lift = lift;
  return GroundHeight(pos, false) + lift * 0.1f;
}

void sPHYSIC::PlaceOnGround(sInt side, const sVec3& p) {
  Pos = p;
  if (side == 0) Pos.x += 2.0f;
  if (side == 2) Pos.x -= 2.0f;
  Pos.z = 0.0f;
  Pos.y = GroundHeight(Pos, false);
  Rot.FromEuler(-sPI / 2, GroundSlope(Pos), 0.0f);
}

// Gives a fractional mark index counted from the first mark with positive x. With marks at 0, 10
// and 20, x = 15 gives 0.5.
sF32 sPHYSIC::GetProfilePos() const {
  const sVec3* m = Level->Marks;
  sInt count = Level->MarkCount;
  sF32 x = Pos.x;
  if (x < 0.0f || count <= 0 || x > m[count - 1].x) return 0.0f;
  sInt j0 = 0;
  while (j0 < count && !(m[j0].x > 0.0f)) j0++;
  for (sInt i = j0; i + 1 < count; i++)
    if (m[i].x <= x && x < m[i + 1].x) return sF32(i - j0) + (x - m[i].x) / (m[i + 1].x - m[i].x);
  return 0.0f;
}
