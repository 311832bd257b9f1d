// Stand-ins for the frame's neighbours that do not exist yet (the shared table). It is replaced
// where its owner lands; until then it does nothing.
#include "game/menuelem.hpp"

void sMenuDrawSharedTable(sF32) {}
