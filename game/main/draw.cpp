// The application object's 2D drawing: fonts and the text batch, the main sprite set, the loading bar, the
// loading text and the flash.
#include "base/_effect.hpp"
#include "base/_object.hpp"
#include "base/font/bitmapfont.hpp"
#include "base/font/fonthandler.hpp"
#include "base/render/material.hpp"
#include "base/sprite/sprite.hpp"
#include "game/game.hpp"
#include "game/main.hpp"
#include "game/menuelem.hpp"
#include "game/texpuzzle.hpp"
#include "game/main/parts.hpp"
#include "game/text.hpp"

namespace {

sTextBatch* gTextBatch = nullptr;

template <class T>
void ReleaseAndClear(T*& object) {
  if (object) object->Release();
  object = nullptr;
}

// A sprite set from an object file; null when it is missing or holds something else.
sSpriteHandler* LoadSpriteSet(const sChar* name) {
  if (!sTheBroker) return nullptr;
  sObject* root = sTheBroker->LoadFile(name);
  if (root && root->GetClassId() != sCID_SPRH) {
    root->Release();
    root = nullptr;
  }
  return static_cast<sSpriteHandler*>(root);
}

}  // namespace

sInt sMainAspectMode() { return sTheMain.Options().aspectMode; }
// The texture given up at every flow change.
void sMainReleasePuzzleTexture() {
  if (sTheMain.texPuzzle) sTheMain.texPuzzle->ReleaseTexture();
}
// The game's in-scene displays and the jumper's shadow, rendered into their textures before the scene.
void sMainDrawGameEffects() {
  sMain& m = sTheMain;
  if (m.flowState != FLOW_GAME || !m.game) return;
  if (m.game->effect) m.game->effect->DrawInserts();
  // The effects' own passes (the forest's and the crowd's billboard textures) before the scene uses them.
  if (m.game->fxMan) m.game->fxMan->Draw(0);
  if (m.game->drawJumpers) m.game->DrawJumpers();
}

void sMainBeginFonts() {
  if (sTheMain.fontHandler) sTheMain.fontHandler->Begin();
}

void sMainEndFrameBatches() {
  sMain& m = sTheMain;
  if (m.mainSprites) m.mainSprites->Flush(false);
  if (m.fontHandler) m.fontHandler->End();
  if (gTextBatch) gTextBatch->Swap();
}

void sMainLoadTableSprites() { sTheMain.tableSprites = LoadSpriteSet("gfx/menu/tablesprite_pch.fin"); }
// The shared on-screen table (the menu makes it on first use from the table sprites held here).
void sMainReleaseTables() { sMenuReleaseSharedTable(); }

void sMainScaleFont4() {
  if (sTheMain.fonts[3]) sTheMain.fonts[3]->SetScaleXY(viewAspect.scale, 1.0f);
}

void sMainReleaseFonts() {
  sMain& m = sTheMain;
  for (mFont*& f : m.fonts) ReleaseAndClear(f);
  ReleaseAndClear(gTextBatch);
  ReleaseAndClear(m.fontHandler);
}

void sMainReleaseSprites() {
  ReleaseAndClear(sTheMain.mainSprites);
  ReleaseAndClear(sTheMain.tableSprites);
}

void sMainDrawSprite(sInt material, sF32 x0, sF32 y0, sF32 x1, sF32 y1, sU32 colour, sF32 z) {
  if (sSpriteHandler* s = sTheMain.mainSprites)
    s->AddSprite(material, x0, y0, x1, y1, colour, z, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f);
}

void sMainDrawLoadingText() {
  mFont* font = sTheMain.fonts[3];
  if (!font) return;
  font->DrawTextCentered(viewAspect.scale * 200.0f + viewAspect.offset, 500.0f, sGetText(sTXT_LOADING), 0xFF000000);
}

void sMainDrawFlash(sU8 alpha) { sMainDrawSprite(1, 0.0f, 0.0f, 799.0f, 599.0f, sU32(alpha) << 24 | 0xFFFFFF, 0.0f); }

void sMain::DrawLoadingBar(sF32 fraction, sF32 centreX, sF32 y) {
  sInt n = sInt(fraction * 10.0f + 0.6f);
  for (sInt i = 0; i < 10; i++) {
    sF32 x0 = centreX - 140.0f + 28.0f * sF32(i);
    sF32 x1 = x0 + 32.0f;
    x0 = viewAspect.scale * x0 + viewAspect.offset;
    x1 = viewAspect.scale * x1 + viewAspect.offset;
    sMainDrawSprite(3, x0, y, x1, y + 32.0f, 0xFFEE6723, 0.0f);
    if (i <= n) sMainDrawSprite(4, x0, y, x1, y + 32.0f, 0xFFEE6723, 0.0f);
  }
}

void sMain::LoadFonts() {
  fontHandler = new mFontHandler;
  for (sInt i = 0; i < sFONT_COUNT; i++) {
    sChar name[64];
    sSPrintF(name, sizeof(name), "gfx/font/font%d_pl_pch.scl", i + 1);
    mFont* f = i < 6 ? new mFont(fontHandler) : new mFont;
    f->SetFont(name, mFONT_BITMAP);
    sVERIFY(f->Kind != mFONT_NONE);
    f->SetBlend(3, i == 0 ? 52 : 49);
    fonts[i] = f;
  }
  gTextBatch = new sTextBatch;
  gTextBatch->Alloc(sTEXTBATCH_BYTES, sTEXTBATCH_RECORDS);
}

void sMain::LoadMainSprite() {
  mainSprites = LoadSpriteSet("gfx/mainsprite_pch.fin");
  sVERIFY(mainSprites);
  static const sU32 kWords[5] = {250, 250, 1, 1, 1};
  for (sInt i = 0; i < 5 && i < mainSprites->MatCount; i++) {
    GSMultiMtrl* m = mainSprites->Mat[i];
    if (!m) continue;
    m->WordA = kWords[i];
    m->SetupStates(true);
    m->States->C[0] |= 0x2000000;
    m->ReleaseStates();
  }
}
