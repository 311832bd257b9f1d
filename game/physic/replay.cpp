// Jump recording and replay.
#include "game/physic.hpp"

void sPHYSIC::RecordFrame() {}
void sPHYSIC::PlaybackFrame() {}
