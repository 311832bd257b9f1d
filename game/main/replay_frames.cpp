// The replay file's frames handed to the jump physics.
#include "game/physic.hpp"
#include "game/physic/replay_file.hpp"

void sMainLoadReplayFrames(sGamePhysic* physic, const sReplayFile& file) {
  if (sPHYSIC* p = dynamic_cast<sPHYSIC*>(physic)) p->LoadReplay(file);
}
