// What the session reads of a hill: its flag word and the places in its level data.
#include <cstring>

#include "game/game.hpp"
#include "game/ligasys.hpp"
#include "game/loadsave.hpp"

sU32 sHillFlagWord(sInt hill) {
  if (hill < 0 || hill >= sHILL_NAMES || !sHillNames[hill]) return 1;
  // The hill name's middle letter: t day, n night, s summer ("oberstdorf_t_137").
  const sChar* name = sHillNames[hill];
  const sChar* u = std::strchr(name, '_');
  const sChar kind = u ? u[1] : 't';
  sU32 flags = kind == 'n' ? 2u : kind == 's' ? 4u : 1u;
  // Day and summer hills have a helicopter over the landing.
  if (kind != 'n') flags |= 8u;
  return flags;
}

// The start bar's x is scene value 3 and the start area's sideways z scene value 7 (the data set writes them
// there; the start gate stands at 0.95 z, the windsock and the start-line objects on the other side at -0.95 z
// and -0.9 z); the start lies on the first profile point's height.
sVec3 sHillStartPoint(const sLevelData& level) {
  sF32 y = level.ProfileCount > 0 ? level.Profile[0].y : 0.0f;
  return {level.SceneValues[3], y, level.SceneValues[7]};
}

// The start value L is scene value 2.
sF32 sHillStartValue(const sLevelData& level) { return level.SceneValues[2]; }

// The gate-point tables are not stored apart in the hill data: every gate shares one point per table. The
// helicopter (table 0) and the fireworks (table 2) take the scene point at the K point; the podium (table 1)
// the first key-2 record (the outrun place), else the end of the profile.
sVec3 sHillGatePoint(const sLevelData& level, sInt table, sInt) {
  if (table == 1) {
    sInt index = 0;
    if (const sLevelKeyRecord* r = level.FindNextObject(2, index)) return r->Pos;
    if (level.ProfileCount > 0) return level.Profile[level.ProfileCount - 1];
    return {0, 0, 0};
  }
  return level.ScenePoint;
}
