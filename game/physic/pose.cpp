// The jumper's pose: the baked landing lean and single bone overrides on top of the script's frame.
#include "game/physic.hpp"

void sPHYSIC::BakeAnimation(sAnimationScript*, sInt, sBonePainter*, sBakedSequence*) {}
void sPHYSIC::ApplyAnimFrame(sBonePainter*, sBakedSequence*, sMatrix*, sF32, sF32) {}
void sPHYSIC::PushBoneMatrix(sInt, sInt&, sF32, sF32, sF32) {}
sF32 sPHYSIC::EaseCos(sF32 x) {
  sF32 c = sCos(x);
  return c > 0.0f ? 1.0f - (1.0f - c) * (1.0f - c) : (c + 1.0f) * (c + 1.0f) - 1.0f;
}
sF32 sPHYSIC::SinQuarter(sF32 x) { return sSin(x * 3.14159265f / 2.0f); }
void sPHYSIC::UpdatePose(sInt) {}
void sPHYSIC::FreeBuffers() { FreeAnimations(); }
