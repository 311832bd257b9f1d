// The widget toolkit's frame: binding, input modes and repeats, the frame key, focus per screen, the fades,
// the widget list of a frame, the colour curves, fonts and the sprite set.
#include "base/_effect.hpp"
#include "base/_math.hpp"
#include "base/_object.hpp"
#include "base/_util.hpp"
#include "base/font/fonthandler.hpp"
#include "base/render/material.hpp"
#include "base/render/material_state.hpp"
#include "base/render/texture.hpp"
#include "base/sprite/sprite.hpp"
#include "game/game.hpp"
#include "game/main.hpp"
#include "game/main/parts.hpp"
#include "game/menuelem.hpp"

sMenuSampleObserver sMenuElemSampleObserver = nullptr;
// DrawSprite reports each sprite here after mapping it to the screen. Quads and sprites handed
// directly to the sprite handler are not reported.
sMenuDrawObserver sMenuElemDrawObserver = nullptr;

const sChar16 sWheelUpper[40] = {u'A', u'B', u'C', u'D', u'E', u'F', u'G', u'H', u'I', u'J', u'K', u'L', u'M', u'N',
                                 u'O', u'P', u'Q', u'R', u'S', u'T', u'U', u'V', u'W', u'X', u'Y', u'Z', 196, 214,
                                 220, u' ', u'1', u'2', u'3', u'4', u'5', u'6', u'7', u'8', u'9', u'0'};
// Must match sWheelUpper index by index, because OnKey stores one wheelIndex and a separate case
// flag. The blank and the digits are the same in both tables.
const sChar16 sWheelLower[40] = {u'a', u'b', u'c', u'd', u'e', u'f', u'g', u'h', u'i', u'j', u'k', u'l', u'm', u'n',
                                 u'o', u'p', u'q', u'r', u's', u't', u'u', u'v', u'w', u'x', u'y', u'z', 228, 246,
                                 252, u' ', u'1', u'2', u'3', u'4', u'5', u'6', u'7', u'8', u'9', u'0'};

// ---- slider registry ----

void sSliderRegistry::Clear() {
  // Forgets the targets without writing anything back; Restore has to come first if the old values
  // are wanted.
  intCount = floatCount = 0;
  for (Slot& s : slots) s = Slot{};
}

// Keeps the value the target has now, so a widget must call this before it changes the target.
// While the enable flag is off nothing is recorded.
void sSliderRegistry::AddInt(sInt* target) {
  if (!enable || !*enable) return;
  if (intCount >= sMENU_SLIDERS) sFatal("too many sliders...\n");
  slots[intCount].intTarget = target;
  slots[intCount].intCopy = *target;
  intCount++;
}

// Floats have a count of their own but share the slots, so one slot can hold an int and an
// unrelated float.
void sSliderRegistry::AddFloat(sF32* target) {
  if (!enable || !*enable) return;
  if (floatCount >= sMENU_SLIDERS) sFatal("too many sliders...\n");
  slots[floatCount].floatTarget = target;
  slots[floatCount].floatCopy = *target;
  floatCount++;
}

// Writes through the stored pointers, so the targets must still exist. If a target was added
// twice, the later copy wins.
void sSliderRegistry::Restore() {
  for (sInt i = 0; i < intCount; i++) *slots[i].intTarget = slots[i].intCopy;
  for (sInt i = 0; i < floatCount; i++) *slots[i].floatTarget = slots[i].floatCopy;
}

// ---- object and binding ----

sMenuElem::sMenuElem() = default;

// Release can run again after Destroy, since each pointer is nulled once it has been given back.
sMenuElem::~sMenuElem() { Release(); }

namespace {

template <class T>
void ReleaseRef(T*& object) {
  if (object) object->Release();
  object = nullptr;
}

// The draw order of the sprites that do not take the common value 24.
struct SpriteOrder {
  sInt first, last, layer;
};
// Both ends of a range count, and the ranges do not overlap, so the order of the entries does not
// matter.
constexpr SpriteOrder kOrder[] = {
    {1, 1, 0},       {10, 12, 2},     {396, 397, 10},  {432, 432, 18},  {286, 286, 21},  {3, 3, 22},
    {285, 285, 22},  {324, 327, 26},  {330, 332, 26},  {5, 5, 27},      {295, 298, 28},  {292, 294, 33},
    {6, 6, 53},      {435, 435, 53},  {437, 437, 53},  {288, 288, 120}, {287, 287, 121}, {289, 291, 121},
    {316, 323, 128}, {368, 368, 128}, {381, 386, 128}, {423, 426, 128}, {4, 4, 129},
};

// Sprites with blend settings of their own: 0-7, the slider pieces, the stage background and 432-433.
sBool FixedBlend(sInt id) {
  return id <= 7 || id == 330 || id == 331 || id == 396 || id == 397 || id == 432 || id == 433;
}

// The caller owns the returned font; Release gives the three toolkit fonts back.
mFont* LoadToolkitFont(const sChar* name, sInt layer) {
  mFont* f = new mFont(sTheMain.fontHandler);
  f->SetFont(name, mFONT_BITMAP);
  sVERIFY(f->Kind != mFONT_NONE);
  f->SetBlend(3, layer);
  return f;
}

}  // namespace

// Sprite 296 falls into 295 to 298 and gets 28; sprite 300 is in no range and gets 24.
sInt sMenuSpriteLayer(sInt id) {
  for (const SpriteOrder& o : kOrder)
    if (id >= o.first && id <= o.last) return o.layer;
  return 24;
}

// Changes the loaded materials in place, so it has to run after the sprite set is loaded and
// before anything is drawn with it. Empty material slots are skipped.
void sMenuElem::PrepareSprites() {
  for (sInt i = 0; i < sprites->MatCount && i < sMENU_SPRITE_COUNT; i++) {
    GSMultiMtrl* m = sprites->Mat[i];
    if (!m) continue;
    // Sprite 0 (focus and highlight bars, stripes) adds light; the others blend by alpha.
    if (FixedBlend(i)) m->Flags = (m->Flags & ~sMF_BLENDMASK) | (i == 0 ? 0x40003u : 1u);
    if (i <= 3 && m->Tex[1]) m->SetTexture(1, nullptr);
    if (i >= 13 && i <= 287) m->TexWord[0] |= sMTW_BILINEAR;
    m->Layer = sMenuSpriteLayer(i);
    // Sprite 2 masks the jumper preview outside a card: invisible, it writes the nearest depth just before
    // the preview's band, so the preview's depth test fails there.
    if (i == 2) m->Flags = (m->Flags & ~sMF_DEPTHMASK) | 0x20u | sMF_NOALPHATEST, m->Layer = 39;
    // The state block is patched while it exists, between SetupStates and ReleaseStates, and only
    // if there is one.
    m->SetupStates(true);
    if (m->States) m->States->C[0] |= 0x2000000;
    m->ReleaseStates();
  }
}

// Expects an element that holds no resources: the pointers are overwritten without releasing what
// they held. The scene may be null, and then there is no stage or box object.
void sMenuElem::Bind(sPartTable* scene) {
  ResetScreen();
  CreatePreviewLights();
  clock = sRandomN(65535);
  // 800 lies below the 600 units of the screen height, so the panel starts out of view.
  panelTop = panelRequest = panelTarget = 800.0f;
  panelOn = 0;
  registry.Clear();
  registry.SetEnableFlag(&registryOn);
  registryOn = 1;
  restoreOnFadeEnd = 0;
  sceneObjects = scene;
  if (scene) {
    // The element keeps its own reference to the scene until Release. The two selected objects are
    // not released there, only forgotten.
    scene->AddRef();
    stageObject = scene->Select(45314, 0xFFFFFFFF);
    boxObject = scene->Select(45317, 0xFFFFFFFF);
  }
  sObject* root = sTheBroker ? sTheBroker->LoadFile("gfx/menu/menusprite_pl_pch.fin") : nullptr;
  // An object of another class is released and nulled first, so the check below catches both a
  // missing file and a wrong one.
  if (root && root->GetClassId() != sCID_SPRH) ReleaseRef(root);
  sVERIFY(root);
  sprites = static_cast<sSpriteHandler*>(root);
  PrepareSprites();
  smallFont = LoadToolkitFont("gfx/font/smallofont_pl_pch.scl", 193);
  bigFont = LoadToolkitFont("gfx/font/bigofont_pl_pch.scl", 129);
  capsFont = LoadToolkitFont("gfx/font/capsofont_pl_pch.scl", 129);
  LoadPreviewModel();
  // Borrowed from the main object, so Release leaves it alone.
  textFont = sTheMain.fonts[3];
  stageMode = 0;
  previewCameraMove = 0;
  secondPreview = 0;
  dialogListSelection = 1000;
  inputModeChanged = 0;
  frameKey = wheelKey = 0;
  sTheMain.cursorTrailOn = 1;
  // Mouse, key and pad mode exclude each other; wherever one is switched on, the other two are
  // cleared.
  mouseMode = 1;
  keyMode = padMode = rawKeys = leftKeyDown = rightKeyDown = arrowKeysTracked = 0;
  mouseRepeat = 50;
  padRepeat = 150;
  keyRepeat = 150;
  click = dirLeft = dirRight = dirUp = dirDown = 0;
  // Has to follow the font loading, as fonts that are still null are passed over.
  ScaleFonts();
}

void sMenuElem::Release() {
  ReleaseSamples();
  ReleasePreviewModel();
  if (sceneObjects) sceneObjects->Release();
  sceneObjects = nullptr;
  stageObject = boxObject = nullptr;
  ReleaseRef(smallFont);
  ReleaseRef(bigFont);
  ReleaseRef(capsFont);
  ReleaseRef(sprites);
}

// Also drops the pointers to values and text outside this object, so nothing can be restored or
// typed into after the screen's data is gone.
void sMenuElem::Destroy() {
  Release();
  registry.Clear();
  textTarget = frameTextTarget = textTargetPrev = nullptr;
}

// OnTick counts down from 256 and raises fadeDone when the counter drops below zero. Clearing
// fadeSoundPlayed lets the fade-in that follows play its sound.
void sMenuElem::StartFade() {
  PlaySample(1);
  fadingOut = 1;
  fading = 1;
  fadeCounter = 256;
  fadeSoundPlayed = 0;
  dialogOpen = 0;
}

// Starts a fade-in from zero, but with fadeSoundPlayed already set, so this one is silent.
void sMenuElem::ResetScreen() {
  screen = 0;
  fadeCounter = 0;
  fading = fadeSoundPlayed = 1;
  fadingOut = fadeDone = 0;
}

// OnFrame sets dialogActive but does not clear it, and the focus keys are ignored while it is set.
// Clearing it here makes them work again.
void sMenuElem::ResetInput() {
  dialogOpen = dialogHasTitle = dialogActive = 0;
  dialogAnswer = 0;
  textTarget = nullptr;
  dialogFlags = 0;
}

namespace {

void ShowCursor(sBool on) { sTheMain.cursorTrailOn = on ? 1 : 0; }

}  // namespace

// While this mode is on, OnKey stores presses in rawKey instead of navigating, and OnTick ignores
// the pad. Switching on clears rawKey so that an earlier key is not taken for the answer;
// switching off lowers only the flag.
void sMenuElem::SetRawKeyMode(sBool on) {
  rawKeys = on ? 1 : 0;
  if (!on) return;
  ShowCursor(true);
  if (!mouseMode) inputModeChanged = 1;
  mouseMode = 1;
  keyMode = padMode = 0;
  rawKey = 0;
}

// The index of a widget is its place in the order of calls since the last OnFrame, and the focus
// refers to that index. Code that asks whether its own widget has the focus must compare with
// widgetCount before calling this.
void sMenuElem::RegisterWidget(sF32 top, sF32 height) {
  if (widgetCount >= sMENU_WIDGETS - 1) sFatal("too much sliders !");
  widgetTop[widgetCount] = top;
  widgetHeight[widgetCount] = height;
  widgetIsEntry[widgetCount] = 0;
  widgetCount++;
  noFocusMarker = 0;
}

sInt sMenuElem::GetFocus() const { return focus[screen]; }
void sMenuElem::SetFocus(sInt value) { focus[screen] = value; }
void sMenuElem::ResetFocus(sInt screenIndex) {
  if (screenIndex >= 0 && screenIndex < sMENU_SCREENS) focus[screenIndex] = 0;
}

sBool sMenuElem::AnyDirection() const { return dirLeft || dirRight || dirUp || dirDown; }

// Only x is mapped; y is the same in layout and screen units. With a scale of 1.2 and an offset of
// 40, x = 100 becomes 160.
void sMenuElem::ToScreen(sF32& x0, sF32& x1) const {
  x0 = x0 * xScale + xOffset;
  x1 = x1 * xScale + xOffset;
}
void sMenuElem::ToScreenX(sF32& x) const { x = x * xScale + xOffset; }
void sMenuElem::ToScreenPoint(sF32* point) const { point[0] = point[0] * xScale + xOffset; }

// ---- colours ----

sU32 sMenuElem::FadeColour(sU32 colour, sInt mode) const {
  sInt c = fadeCounter;
  if (c > 256) return colour;
  sInt u = (c - 32 > 0 ? c - 32 : 0) << 8;  // 16.16
  sInt rest = 65536 - u;
  sInt f = 65536 - sInt((sS64(rest) * rest) >> 16);
  auto scale = [f](sU32 ch) { return sU32((sS64(ch) * f) >> 16) & 0xFF; };
  sU32 a = scale(colour >> 24);
  if (mode == 1) return (a << 24) | (colour & 0xFFFFFF);
  if (mode == 2)
    return (a << 24) | (scale((colour >> 16) & 0xFF) << 16) | (scale((colour >> 8) & 0xFF) << 8) |
           scale(colour & 0xFF);
  return colour;
}

// The grey swings between 0 and 128 and alpha runs against it. At a sine of zero the grey is 64
// and alpha 191, before the screen fade is applied.
sU32 sMenuElem::PulseColour() const {
  sInt v = sInt((sS64(sFixSin(clock * 48)) + 65536) * 64 >> 16);
  if (v > 128) v = 128;
  if (v < 0) v = 0;
  sU32 grey = sU32(v);
  return FadeColour(((255 - grey) << 24) | (grey << 16) | (grey << 8) | grey, 2);
}

// ---- fonts ----

mFont* sMenuElem::FontOfKind(sInt fontKind) {
  switch (fontKind) {
    case 1: return sTheMain.fonts[5];
    case 2: return sTheMain.fonts[3];
    case 3: return sTheMain.fonts[4];
    case 4: return bigFont;
    case 5: sFatal("Script-Font was kicked...");
    case 6: return sTheMain.fonts[1];
    case 7: return sTheMain.fonts[0];
    case 8: return smallFont;
    default: sFatal("unknown font kind!");
  }
}

// The normal result includes the horizontal scale and so is in screen units; the unscaled one is
// in layout units. The font object is shared with the drawing code, so its scale must be put back
// after measuring.
sF32 sMenuElem::TextWidth(const sChar16* text, sInt fontKind, sBool unscaled) {
  mFont* f = FontOfKind(fontKind);
  if (!f || !text) return 0.0f;
  if (!unscaled) return f->GetTextWidth(text);
  sF32 sx = 1.0f, sy = 1.0f;
  f->GetScale(&sx, &sy);
  f->SetScaleXY(1.0f, sy);
  sF32 w = f->GetTextWidth(text);
  f->SetScaleXY(sx, sy);
  return w;
}

sF32 sMenuElem::FontHeight(sInt fontKind) {
  mFont* f = FontOfKind(fontKind);
  return f ? f->GetHeight() : 0.0f;
}

// Text and layout have to use the same horizontal scale. OnTick repeats this, so a change of
// aspect takes effect without a new Bind.
void sMenuElem::ScaleFonts() {
  CalcViewAspect(sMainAspectMode());
  xScale = viewAspect.scale;
  xOffset = viewAspect.offset;
  for (sInt i = 0; i < 7; i++)
    if (sTheMain.fonts[i]) sTheMain.fonts[i]->SetScaleXY(xScale, 1.0f);
  for (mFont* f : {smallFont, bigFont, capsFont})
    if (f) f->SetScaleXY(xScale, 1.0f);
}

// ---- sprites ----

void sMenuElem::DrawSprite(sInt id, sF32 x0, sF32 y0, sF32 x1, sF32 y1, sU32 colour, sF32 z, sF32 u0, sF32 v0,
                           sF32 u1, sF32 v1, sF32 s0, sF32 t0, sF32 s1, sF32 t1) {
  if (!sprites || id < 0 || id >= sprites->MatCount) return;
  // -1 takes the missing edge from the texture size. This comes before the mapping because that
  // size counts as layout units and must be scaled like the rest.
  if (x1 == -1.0f || y1 == -1.0f) {
    sF32 w = 0.0f, h = 0.0f;
    SpriteSize(id, &w, &h);
    if (x1 == -1.0f) x1 = x0 + w;
    if (y1 == -1.0f) y1 = y0 + h;
  }
  ToScreen(x0, x1);
  if (sMenuElemDrawObserver) sMenuElemDrawObserver({id, nullptr, x0, y0, x1, y1, colour});
  sprites->AddSprite(id, x0, y0, x1, y1, colour, z, u0, v0, u1, v1, s0, t0, s1, t1);
}

sBool sMenuElem::HasSprite(sInt id) const {
  return sprites && id >= 0 && id < sprites->MatCount && sprites->Mat[id];
}

// Both sizes are zeroed first, so they are defined even on failure. A sprite without a texture
// returns true with a size of zero.
sBool sMenuElem::SpriteSize(sInt id, sF32* width, sF32* height) const {
  *width = *height = 0.0f;
  if (!HasSprite(id)) return false;
  if (sTexture* t = sprites->Mat[id]->Tex[0]) *width = sF32(t->Width), *height = sF32(t->Height);
  return true;
}

// ---- drivers ----

void sMenuElem::OnKey(sU32 code) {
  // textTargetPrev is the field that was announced for the last frame. Requiring both to agree
  // keeps keys from going to a field that is no longer shown.
  if (textTarget && textTarget == textTargetPrev) {
    OnTextKey(code);
    return;
  }
  sBool release = (code & sKEYQ_BREAK) != 0;
  sBool repeat = (code & sKEYQ_REPEAT) != 0;
  code &= ~0x7FFE0000u;  // modifier bits 17-30
  // Keeps only fresh presses: releases and repeats would otherwise overwrite or fake a key.
  // Nothing navigates during a fade.
  if (rawKeys || fading) {
    if (!release && !repeat) rawKey = sInt(code);
    return;
  }
  sU32 key = code & sKEYQ_MASK;
  // Stands before the return for releases, since a release has to clear the flags. Each event
  // rewrites both, so only the latest key counts as held.
  if (arrowKeysTracked) {
    leftKeyDown = !release && key == sKEY_LEFT;
    rightKeyDown = !release && key == sKEY_RIGHT;
  }
  if (release) return;
  sBool nav = false;
  switch (key) {
    case sKEY_ENTER:
    case sKEY_ESCAPE:
    case sKEY_LEFT:
    case sKEY_RIGHT:
    case sKEY_F1:
    case sKEY_F1 + 1:
    case 32:
      frameKey = sInt(key);
      nav = true;
      break;
    case sKEY_UP:
    case sKEY_DOWN:
      // Up and down are limited to one step per 150 units of tick time, however fast the keyboard
      // repeats. The other navigation keys pass each time they arrive.
      if (keyRepeat <= 0) {
        frameKey = sInt(key);
        keyRepeat = 150;
      }
      nav = true;
      break;
    default:
      break;
  }
  if (nav) {
    ShowCursor(false);
    if (!keyMode) inputModeChanged = 1;
    mouseMode = padMode = 0;
    keyMode = 1;
    return;
  }
  // The lower case table is searched first, so digits set wheelLowerCase. A blank does not get
  // this far, because it counts as a navigation key above.
  for (sInt table = 0; table < 2; table++) {
    const sChar16* chars = table == 0 ? sWheelLower : sWheelUpper;
    for (sInt i = 0; i < 40; i++)
      if (key == chars[i]) {
        wheelLowerCase = table == 0;
        wheelIndex = i;
        wheelKey = sInt(key);
        return;
      }
  }
}

void sMenuElem::OnTick(sInt, sInt delta) {
  ScaleFonts();
  UpdatePreviewCamera(delta);
  ticks += 1.0f;
  if (ticks > 1000000.0f) ticks = 0.0f;
  StepPreviewPose();
  if (!fadingOut) {
    // The counter keeps growing after the fade-in; FadeColour returns colours unchanged once it is
    // above 256.
    fadeCounter += delta;
    if (fadeCounter >= 0 && fadeCounter <= 255) {
      fading = 1;
      if (!fadeSoundPlayed) {
        PlaySample(0);
        fadeSoundPlayed = 1;
      }
    } else if (fadeCounter > 255) {
      fading = fadeSoundPlayed = 0;
    }
  } else {
    // With a delta of 10 the counter goes from 256 to 6 in 25 ticks, and the 26th ends the fade.
    // It then restarts at 0, so the next tick begins the fade-in.
    fadeCounter -= delta;
    if (fadeCounter >= 0) {
      fading = 1;
    } else {
      fadingOut = 0;
      fadeCounter = 0;
      fadeDone = 1;
      // Must come before Clear, which throws away the copies. The registry is emptied in either
      // case, so no pointers of the old screen remain.
      if (restoreOnFadeEnd) registry.Restore();
      restoreOnFadeEnd = 0;
      registry.Clear();
    }
  }
  StepPreviewAnimation(delta);
  clock += delta;
  textTimer += 0.2f;
  textBlink += 0.2f;
  backgroundAngle += sF32(delta) * 0.00013f;
  sMenuQuizMusicStep();
  sMain& m = sTheMain;
  if (m.mouseDX != 0.0f || (m.mouseDY != 0.0f && !fading)) {
    ShowCursor(true);
    if (!mouseMode) inputModeChanged = 1;
    mouseMode = 1;
    keyMode = padMode = 0;
  }
  if (!rawKeys && !fading) {
    sBool any = false;
    for (sInt i = 0; i < 8; i++) any = any || m.padHeld[i] || m.padPressed[i];
    if (any) {
      ShowCursor(false);
      if (!padMode) inputModeChanged = 1;
      mouseMode = keyMode = 0;
      padMode = 1;
    }
  }
  // The timers stop at zero, which the input code reads as ready to repeat.
  for (sInt* r : {&padRepeat, &mouseRepeat, &keyRepeat}) *r = *r - delta > 0 ? *r - delta : 0;
}

// Works on the widgets registered since the previous call: it moves and draws the focus, then
// empties the list for the next round. The input flags are set first because the dialog and the
// focus depend on them.
void sMenuElem::OnFrame(sInt newScreen) {
  sMain& m = sTheMain;
  click = 0;
  // A new click waits 500 units before a held button repeats, and then fires every 50.
  if (m.mouseClicked) {
    click = 1;
    mouseRepeat = 500;
  } else if (m.mouseHeld && mouseRepeat <= 0) {
    click = 1;
    mouseRepeat = 50;
  }
  // Without a pad repeat only new presses count. With one, held directions count each time
  // padRepeat has run out, and in between no direction is reported.
  if (!m.padRepeatFired) {
    dirUp = m.padPressed[4], dirRight = m.padPressed[5], dirDown = m.padPressed[6], dirLeft = m.padPressed[7];
  } else if (padRepeat <= 0) {
    dirUp = m.padHeld[4], dirRight = m.padHeld[5], dirDown = m.padHeld[6], dirLeft = m.padHeld[7];
  } else {
    dirUp = dirRight = dirDown = dirLeft = 0;
  }
  if (AnyDirection()) padRepeat = 150;
  if (screen != newScreen) {
    // The screen being left loses its focus position, so it starts at its first widget when it is
    // entered again.
    focus[screen] = 0;
    if (newScreen >= sMENU_SCREENS || newScreen < 0) sFatal("too much screens !");
    screen = newScreen;
  }
  PreparePreviewLights();
  DrawBackground();
  textTargetPrev = frameTextTarget;
  frameTextTarget = nullptr;
  if (dialogOpen) {
    dialogActive = 1;
    DialogFrame(dialogTitle, dialogText, dialogFlags);
  }
  // Sends the background and dialog sprites off before the preview model is drawn.
  if (sprites) sprites->Flush(false);
  DrawPreview();
  if (!dialogActive && widgetCount > 0 && !textEdit && !rawKeys) {
    sInt& f = focus[screen];
    if (dirUp || frameKey == sInt(sKEY_UP)) {
      // The focus wraps: with 3 widgets, up from 0 goes to 2 and down from 2 goes to 0.
      f = f <= 0 ? widgetCount - 1 : f - 1;
      PlaySample(4);
    } else if (dirDown || frameKey == sInt(sKEY_DOWN)) {
      f = f >= widgetCount - 1 ? 0 : f + 1;
      PlaySample(4);
    }
  }
  if (focus[screen] > widgetCount) {
    sInt v = widgetCount - 1;
    sLog("Set actice elem to %d\n", v);
    focus[screen] = v < 0 ? 0 : v;
  }
  if (!mouseMode) DrawFocus();
  // Only now, because moving and drawing the focus needed the old count. Resetting sliderIndex
  // gives each slider the same drag slot again if the sliders are called in the same order.
  widgetCount = 0;
  sliderIndex = 0;
  noFocusMarker = 0;
  sMenuDrawSharedTable(fadeCounter < 256 ? sF32(fadeCounter) / 256.0f : 1.0f);
  // From here the add calls do nothing, so the registry keeps the first values and not those the
  // user has changed since.
  registryOn = 0;
  if (panelOn) {
    if (panelRequest != panelTarget) {
      // A new target is reached in 16 equal steps, one per frame with the panel on: from 800 to
      // 200 the step is 37.5. A negative step moves the panel down.
      panelStep = (panelTop - panelRequest) / 16.0f;
      panelTarget = panelRequest;
    }
    if (panelTop != panelTarget) {
      panelTop -= panelStep;
      // Stops once the target is reached or passed in the direction of travel, since rounding may
      // miss the exact value.
      if ((panelStep > 0.0f && panelTop <= panelTarget) || (panelStep < 0.0f && panelTop >= panelTarget) ||
          panelStep == 0.0f)
        panelTop = panelTarget;
    }
    sF32 right = panelWide == 1 ? 760.0f : 242.0f;
    DrawFrame(32.0f, panelTop - 8.0f, right, 600.0f, 3, sMENU_WHITE, true);
  }
  // Both are requests for a single frame and must be made again for the panel to stay.
  panelOn = 0;
  panelRequest = 800.0f;
  // Cleared at the end so that one key press does not move the focus again in the next frame.
  frameKey = 0;
  wheelKey = 0;
}

void sMenuElem::DrawFocus() {
  if (widgetCount <= 0 || noFocusMarker) return;
  sInt f = focus[screen];
  // Entries get no marker here, and a focus outside the list draws nothing.
  if (f < 0 || f >= widgetCount || widgetIsEntry[f]) return;
  sF32 y = widgetTop[f], h = widgetHeight[f];
  sInt marker = stageMode ? 428 : widgetCount == 1 ? 431 : 427;
  sF32 mx = stageMode ? 350.0f : 254.0f;
  // Centres a marker 32 units high on the widget: y = 100 and h = 48 give 108.
  sF32 top = y + (h - 32.0f) / 2.0f;
  DrawSprite(marker, mx, top, -1.0f, -1.0f, FadeColour(sMENU_WHITE, 1), 0.5f);
  // The grey runs from 48 to 112; sprite 0 adds light, so this sets how much the bar brightens
  // what lies under it.
  sInt grey = sInt(((sS64(sFixSin(clock * 48)) * 32) >> 16) + 80);  // (sin + 2.5) x 32
  sU32 g = sU32(grey);
  sU32 bar = FadeColour(0xFF000000u | (g << 16) | (g << 8) | g, 2);
  DrawSprite(0, stageMode ? 366.0f : 270.0f, y + 12.0f, stageMode ? 780.0f : 758.0f, y + h + 20.0f, bar, 0.9f);
}

void sMenuElem::DrawBackground() {
  if (stageMode) {
    // These coordinates are already in screen units, so the sprites bypass DrawSprite, which would
    // map them again. With a scale of 1 and an offset of 80 the picture covers 80 to 880 and the
    // two margins fill the rest up to 960.
    sF32 left = xOffset, right = 800.0f * xScale + xOffset;
    if (sprites) {
      sprites->AddSprite(397, left, 0.0f, right, 600.0f, sMENU_WHITE, 0.99f, 0, 0, 1, 1, 0, 0, 1, 1);
      if (left > 0.0f) sprites->AddSprite(396, 0.0f, 0.0f, left, 600.0f, sMENU_WHITE, 0.99f, 0, 0, 1, 1, 0, 0, 1, 1);
      sF32 screenW = 800.0f * xScale + 2.0f * xOffset;
      if (screenW > right)
        sprites->AddSprite(396, right, 0.0f, screenW, 600.0f, sMENU_WHITE, 0.99f, 0, 0, 1, 1, 0, 0, 1, 1);
    }
    sMenuDrawStage(this);
    return;
  }
  if (sprites) {
    sF32 screenW = 800.0f * xScale + 2.0f * xOffset;
    sSpriteVertex a, b, c, d;
    // The upper corners are light and the lower ones dark; the colours in between come from
    // interpolation across the quad.
    a.Set(0.0f, 0.0f, sMENU_LIGHTBLUE, 0, 0, 0, 0, 0.99f);
    b.Set(screenW, 0.0f, sMENU_LIGHTBLUE, 1, 0, 1, 0, 0.99f);
    c.Set(screenW, 600.0f, sMENU_DARKBLUE, 1, 1, 1, 1, 0.99f);
    d.Set(0.0f, 600.0f, sMENU_DARKBLUE, 0, 1, 0, 1, 0.99f);
    sprites->AddQuad(1, a, b, c, d);
  }
  DrawModelInBox(0.0f, -2.0f, -25.0f, 0, 0x80000002);
}
