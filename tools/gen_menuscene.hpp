// The menu's scene objects.
#pragma once

#include "tools/dataset.hpp"

namespace larkdata {

// "gfx/menu/menuobjects_pch.fin": the part table of the menu background, the quiz stage and the career groups.
Bytes MenuSceneFile();
void MenuScene(DataSet& ds);

}  // namespace larkdata
