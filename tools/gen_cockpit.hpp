// Generator of the cockpit sprite set "gfx/game/cockpitsprite_pch.fin" (87 pictures: the flight instrument's
// panel pieces and scales, the judges' mark fields, the speed box, the on-screen buttons with their
// highlighted pictures, the jumper bar, key hints, bars, logos, the banner, the wind arrow, meter and start
// light, the tutorial box pieces, a plain white and the flags of nations 1-17 at 70-86).
#pragma once

#include "tools/pakfile.hpp"

namespace larkdata {

class DataSet;

Bytes MakeCockpitSprites();
void CockpitSprites(DataSet& ds);

}  // namespace larkdata
