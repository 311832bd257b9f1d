// Pieces the application object's files share.
#pragma once

#include "base/_types.hpp"

// The options block's aspect setting (0 = the screen's own ratio).
sInt sMainAspectMode();
// The texture the texture puzzle holds between flows, given up at every flow change.
void sMainReleasePuzzleTexture();
// The game's TV inserts and effects, drawn in every flow state while a game session exists.
void sMainDrawGameEffects();
// The fonts' frame begin, and the frame's end of the main sprite set, the fonts and the text batch.
void sMainBeginFonts();
void sMainEndFrameBatches();
// The table sprite set and the shared on-screen table; their release at exit.
void sMainLoadTableSprites();
void sMainReleaseTables();
// Font 4 takes the view aspect's x scale.
void sMainScaleFont4();
void sMainReleaseFonts();
void sMainReleaseSprites();
// Counts a frame for "-frames N".
void sMainCountFrame();
// Text 14 of the loading screen in font 4, and the white flash over the screen.
void sMainDrawLoadingText();
void sMainDrawFlash(sU8 alpha);
// A sprite of the main sprite set (nothing while the set is not loaded).
void sMainDrawSprite(sInt material, sF32 x0, sF32 y0, sF32 x1, sF32 y1, sU32 colour, sF32 z);
// The menu flow's object: the menu object's visits, steps, codes and frames.
class sFlowObject;
sFlowObject* sMainMenuFlow();
