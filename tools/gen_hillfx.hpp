// The hills' effect sets: where the forest, the crowd and the blown snow of each hill's scene are.
#pragma once

#include "tools/fxset_file.hpp"
#include "tools/gen_hills.hpp"

namespace larkdata {

// Table A ids the game's effects look for: trees (and the snow they shed), spectators.
constexpr uint32_t kFxTreeId = 256, kFxCrowdId = 0;

// The places of a hill: trees on the slopes beside the in-run, the landing hill and the outrun, clear of
// the judges' tower and the stands; spectators on the steps of the two stands by the outrun.
FxSetData HillEffectPlaces(const HillSpec& spec);
// The effect set file ("gfx/level/<name>_fx_pch.scl") of a hill.
Bytes HillEffectSet(const HillSpec& spec);
// Every hill's effect set.
void HillEffectSets(DataSet& ds);

}  // namespace larkdata
