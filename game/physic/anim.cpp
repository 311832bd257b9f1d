// Jumper animation sequences.
#include "game/physic.hpp"

void sPHYSIC::LoadAnimations() {}
void sPHYSIC::FreeAnimations() {}
void sPHYSIC::BuildSequenceGroup(sAnimGroup& group, sInt id, sAnimationScript*) {
  group.id = id;
  group.count = 0;
}
void sPHYSIC::UpdateAnimation(sInt, sInt step) { Countdown -= step; }
void sPHYSIC::ChooseSkiParts() {}
sInt sPHYSIC::OpeningFrame() { return Frame; }
