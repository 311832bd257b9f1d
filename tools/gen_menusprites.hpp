// Generator of the menu sprite set "gfx/menu/menusprite_pl_pch.fin" (479 pictures: fills, frames, buttons
// with their pressed images, arrows, slider pieces, the dial, the title bar, badges, the nations' waving flags
// 13-284 and the hill pictures 438-478).
#pragma once

#include <vector>

#include "tools/gen_hills.hpp"
#include "tools/paint.hpp"
#include "tools/pakfile.hpp"

namespace larkdata {

class DataSet;

// The opaque colour of nation 1-17's flag at (u, v) in 0..1 (grey for other nations).
Argb NationFlagColour(int nation, float u, float v);
Bytes MakeMenuSprites(const std::vector<HillSpec>& hills);
void MenuSprites(DataSet& ds);

}  // namespace larkdata
