// Jump, wind and crowd sounds.
#include "game/physic.hpp"

void sPHYSIC::PlaySample(sInt, sInt) {}
void sPHYSIC::LoopSample(sInt, sInt) {}
void sPHYSIC::ResetSounds() {}
void sPHYSIC::InitCrowdLevels() {}
void sPHYSIC::PlayCrowdReaction() {}
void sPHYSIC::UpdateSounds() {}
void sPHYSIC::UpdateWindSound() {}
