// The game session's objects: "gfx/game/gameobjects_pch.fin" and its "_sommer" form.
#pragma once

#include "tools/dataset.hpp"

namespace larkdata {

void GameObjectFiles(DataSet& ds);

}  // namespace larkdata
