// The hills' effect sets: where the forest, the crowd and the blown snow of each hill's scene are.
#pragma once

#include "tools/fxset_file.hpp"
#include "tools/gen_hills.hpp"

namespace larkdata {

// Table A ids the game's effects look for: trees (and the snow they shed), spectators.
constexpr uint32_t kFxTreeId = 256, kFxCrowdId = 0;

// The places of a hill: trees in front of the forest's edge on both sides and a few in the open, clear of the
// scene's buildings; spectators on the steps of the stands beside the outrun and across its end.
FxSetData HillEffectPlaces(const HillSpec& spec);
// The stands beside the outrun's flat as the scene model builds them: rows 0..kSideRows-1 (both sides), the
// height of a row's step and the distance of its middle from the hill's axis. The stand across the outrun's
// end has kEndRows rows, 1.6 m deep and 0.8 m higher each, from 14 m beyond the profile's end.
constexpr int kSideRows = 6, kEndRows = 8;
float SideStepTop(const HillShape& s, int row);
float SideStepMiddle(const HillShape& s, int row);
// The effect set file ("gfx/level/<name>_fx_pch.scl") of a hill.
Bytes HillEffectSet(const HillSpec& spec);
// Every hill's effect set.
void HillEffectSets(DataSet& ds);

}  // namespace larkdata
