// Generator of the application object's sprite sets: the main sprite set "gfx/mainsprite_pch.fin" (cursor,
// white, frame, the loading bar's empty and full segments) and the table sprite set
// "gfx/menu/tablesprite_pch.fin" (small tiles, background, border, bar, column separator, two plain materials).
#pragma once

#include "tools/pakfile.hpp"

namespace larkdata {

class DataSet;

Bytes MakeMainSprites();
Bytes MakeTableSprites();
void MainSprites(DataSet& ds);

}  // namespace larkdata
