// Generator of the jump scene's effect sheets: "gfx/game/effectsprite_pch.fin" (44 materials: insert bars,
// flares, light lines, banner plates, smoke, particles and markers) and "gfx/game/effectRTTsprite_pch.fin"
// (5 materials drawn into the TV inserts' render targets), each with a warmer "_sommer" form.
#pragma once

#include "tools/pakfile.hpp"

namespace larkdata {

class DataSet;

constexpr int kEffectSheetSize = 44;
constexpr int kInsertSheetSize = 5;

Bytes MakeEffectSprites(bool summer);
Bytes MakeInsertSprites(bool summer);
void EffectSprites(DataSet& ds);

}  // namespace larkdata
