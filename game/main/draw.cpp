// The application object's 2D drawing: fonts, the main sprite set, the loading bar and the flash.
#include "game/main.hpp"
#include "game/main/parts.hpp"

sInt sMainAspectMode() { return 1; }
void sMainReleasePuzzleTexture() {}
void sMainDrawGameEffects() {}
void sMainBeginFonts() {}
void sMainEndFrameBatches() {}
void sMainLoadTableSprites() {}
void sMainReleaseTables() {}
void sMainScaleFont4() {}
void sMainReleaseFonts() {}
void sMainReleaseSprites() {}
void sMainDrawLoadingText() {}
void sMainDrawFlash(sU8) {}
void sMainDrawSprite(sInt, sF32, sF32, sF32, sF32, sU32, sF32) {}

void sMain::LoadFonts() {}
void sMain::LoadMainSprite() {}
void sMain::DrawLoadingBar(sF32, sF32, sF32) {}
