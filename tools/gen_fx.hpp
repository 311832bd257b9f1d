// The effect manager's files of the free data set.
#pragma once

#include "tools/gen_figure.hpp"

namespace larkdata {
class DataSet;
// The static part table: tree meshes 0xF0100 + 16 x snow kind + variant (kinds 0-2, variants 0-3).
Bytes FxStaticTable(bool summer);
// The first sprite sheet: 16 pictures, material 13 the snow flake.
Bytes FxSpriteSheet(bool summer);
// The render-to-texture sheet: 4 pictures.
Bytes FxSpriteSheetRTT();
// The spectator figure: parts 0x1301-0x1308 and sequences of class 0xA000.
FigureSpec CrowdFigure(bool summer);
// Sprite sheets, the crowd figure and its animation script, winter and summer.
void FxFiles(DataSet& ds);
}  // namespace larkdata
