// Which of the hill data's point sets the effect object places its things on. The level format numbers its
// point sets without naming them; this is the one place that names them, for the game and the hill generator.
//   set 1     crowd spots (camera flashes, waving flags), with a row value each
//   sets 2, 3 the start crew's two spot lists (kinds 0 and 1)
//   set 4     flag-pole bases (fewer than 16)
//   set 5     not used
//   sets 6, 7 the two lists the smoke sources are drawn from (the second fewer than 64 points)
#pragma once

#include "game/loadsave/leveldata.hpp"

inline const sLevelPointSet& sCrewSpots(const sLevelData& level, sInt kind) { return kind ? level.Set3 : level.Set2; }
inline const sLevelPointSet& sFlagPoleBases(const sLevelData& level) { return level.Set4; }
inline const sLevelPointSet& sSmokePoints(const sLevelData& level, sInt list) { return list ? level.Set7 : level.Set6; }
