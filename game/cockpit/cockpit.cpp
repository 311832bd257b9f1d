// The cockpit: layout transform, primitives, timers, input tracking, the state schedule and the in-game menu.
#include "game/cockpit.hpp"
#include "game/cockpit/hud_common.hpp"

#include "base/_math.hpp"
#include "base/_util.hpp"
#include "base/font/fonthandler.hpp"
#include "base/render/geometry.hpp"
#include "base/render/material.hpp"
#include "base/render/texture.hpp"
#include "base/sprite/sprite.hpp"
#include "game/effect.hpp"
#include "game/main.hpp"
#include "game/physic.hpp"
#include "game/sound.hpp"
#include "game/table.hpp"
#include "game/text.hpp"

using hud::Font;
using hud::Text;
using hud::kShadow;
using hud::kWhite;

namespace {


constexpr sU32 kKeyUp = 0x10026, kKeyDown = 0x10027, kKeyLeft = 0x10028, kKeyRight = 0x10029, kKeyEnter = 10,
               kKeyF1 = 0x10001, kKeyF2 = 0x10002, kKeyF3 = 0x10003;
// Flag bits or-ed onto a key code. OnKey masks them to tell a first press from a repeat or a
// release: letting go of F3 arrives as 0x80010003.
constexpr sU32 kRepeat = 1u << 29, kRelease = 1u << 31;

// The layer order of material i at Init.
sInt MaterialLayer(sInt i) {
  // The index sets of these tests don't overlap, so their order is free; an index named in none of
  // them falls through to layer 28.
  if ((i >= 45 && i <= 48) || (i >= 60 && i <= 63) || i == 7 || i == 49) return 29;
  if (i == 50) return 41;
  if (i == 51) return 51;
  if (i == 64 || i == 14 || i == 39 || i == 40 || (i >= 70 && i <= 86)) return 30;
  if (i == 54 || i == 56 || i == 58) return 23;
  if (i == 55 || i == 57) return 22;
  if (i == 69) return 24;
  if (i >= 65 && i <= 68) return 52;
  return 28;
}

sU32 MaterialFlags(sInt i) {
  if (i == 55 || i == 57) return 305;
  if (i == 69) return 113;
  // Works out to 0x40030: 0x31 loses bit 0 and gains 0x40000, while the other two masked bits
  // aren't set in it anyway.
  if (i >= 70 && i <= 86) return (0x31u & ~(0x1u | 0x2u | 0x80000u)) | 0x40000u;
  return 0x31;
}

}  // namespace

// A negative value is flipped and doubled before the bands apply: -20 against a limit of 100
// counts as 40 and gets the middle colour, -60 becomes 120, is cut to 100 and gets the last one.
sU32 RatioColour(sF32 value, sF32 limit) {
  if (value < 0.0f) value *= -2.0f;
  if (value > limit) value = limit;
  if (value >= 0.0f && value < 0.3f * limit) return 0xFF19A62Au;
  if (value > 0.3f * limit && value < 0.6f * limit) return 0xFFA6A619u;
  return 0xFFB6193Au;
}

void sStruckMarks(const sF32 marks[5], sInt* low, sInt* high) {
  sInt lo = 0;
  for (sInt i = 1; i < 5; i++)
    if (marks[i] < marks[lo]) lo = i;
  // Starts the search on a mark other than the struck low one, so two different marks are struck
  // even when all are equal: five times 18 gives low 0 and high 1. The strict comparisons keep the
  // first of equal marks.
  sInt hi = lo == 0 ? 1 : 0;
  for (sInt i = 0; i < 5; i++)
    if (i != lo && marks[i] > marks[hi]) hi = i;
  *low = lo;
  *high = hi;
}

// Only stores the two pointers, and Release frees neither. Sprites, tables and ribbon geometry are
// null until Init.
sCockpit::sCockpit(sGame* g, sGamePhysic* p) : game(g), physic(p) {}

sCockpit::~sCockpit() { Release(); }

// Expects a new or released cockpit: the sprite handler and the three tables are overwritten here
// without being freed.
void sCockpit::Init() {
  sObject* root = sTheBroker ? sTheBroker->LoadFile("gfx/game/cockpitsprite_pch.fin") : nullptr;
  // The class is checked because the cast below is unchecked; an object of another class is given
  // back and then treated like a file that failed to load.
  if (root && root->GetClassId() != sCID_SPRH) {
    root->Release();
    root = nullptr;
  }
  sVERIFY(root);
  sprites = static_cast<sSpriteHandler*>(root);
  // The ribbons' dynamic geometry (made here rather than at construction: the session inits right away).
  if (!ribbonGeometry) ribbonGeometry = new sGeometry;
  // Must follow the assignment of sprites, which PrepareMaterials dereferences without a null
  // test.
  PrepareMaterials();
  standingsTable = new sTable;
  menuTable = new sTable;
  analysisTable = new sTable;
  resultsPage = teamPage = 0;
  panelTimer = slideTimer = replayTimer = 0;
  menuShown = 0;
  menuPage = 0;
  menuCursor = 0;
  standingsFade = 0.0f;
  standingsFirstColumn = -1;
  // Five distinct judge nations of 17.
  for (sInt i = 0; i < 5; i++) {
    sInt n;
    sBool taken;
    // Draws again until the number differs from the slots already filled. Only slots below i are
    // compared, so values left from an earlier Init don't matter.
    do {
      n = sRandomN(17);
      taken = 0;
      for (sInt j = 0; j < i; j++) taken |= judgeNation[j] == n;
    } while (taken);
    judgeNation[i] = n;
  }
  blinkTimer = 100;
  blinkPhase = 0;
  keyUp = keyDown = keyLeft = keyRight = keyEnter = keyF1 = keyF2 = keyF3 = 0;
  mouseMode = 1, keyboardMode = 0, padMode = 0;
  // A tutorial forces style 0; otherwise a style set before Init is kept.
  style = game && game->tutorial ? 0 : style;
  ApplyLayoutScale();
}

void sCockpit::PrepareMaterials() {
  for (sInt i = 0; i < sprites->MatCount && i < SpriteCount; i++) {
    GSMultiMtrl* m = sprites->Mat[i];
    if (!m) continue;
    m->Layer = MaterialLayer(i);
    m->Flags = MaterialFlags(i);
    // These three materials carry their first texture in slot 1 as well, each slot with its own
    // texture word. It has to be in place before SetupStates below.
    if ((i == 6 || i == 52 || i == 53) && m->Tex[0]) {
      m->SetTexture(1, m->Tex[0]);
      m->TexWord[0] = 0x104;
      m->TexWord[1] = 0x114;
      if (i == 6) m->Mode = 5;
    }
    m->SetupStates(true);
    // The bit is patched in between SetupStates and ReleaseStates, while the state block is at
    // hand; States may be null.
    if (m->States) m->States->C[0] |= 0x2000000;
    m->ReleaseStates();
  }
}

// Can be called repeatedly: each pointer is cleared after its release, so the destructor's call
// after an explicit one finds nothing left to free. The sound is unmuted on every call.
void sCockpit::Release() {
  if (sprites) sprites->Release();
  sprites = nullptr;
  if (ribbonGeometry) ribbonGeometry->Release();
  ribbonGeometry = nullptr;
  delete standingsTable;
  delete menuTable;
  delete analysisTable;
  standingsTable = menuTable = analysisTable = nullptr;
  if (game && game->sound) game->sound->Unmute();
}

// ---- layout ----

void sCockpit::ApplyLayoutScale() {
  // Has to come first, as viewAspect supplies the scale and offset passed on below.
  CalcViewAspect(sTheMain.Options().aspectMode);
  SetLayout(viewAspect.scale, viewAspect.offset);
}

// Fonts 1 to 7 get the same horizontal scale as the sprites, so text keeps its proportion to the
// panels; heights stay unscaled throughout the layout.
void sCockpit::SetLayout(sF32 scale, sF32 offset) {
  layoutScale = scale;
  layoutOffset = offset;
  for (sInt i = 1; i <= 7; i++)
    if (mFont* f = Font(i)) f->SetScaleXY(layoutScale, 1.0f);
}

// With scale 0.75 and offset 100, x = 0 anchored left stays at 0, 400 anchored centre stays at 400
// and 800 anchored right stays at 800. AnchorAuto isn't resolved here and acts as left, so callers
// settle it first.
sF32 sCockpit::ScaleX(sF32 x, sInt anchor) const {
  switch (anchor) {
    case AnchorRight: return x * layoutScale + 2.0f * layoutOffset;
    case AnchorCentre: return x * layoutScale + layoutOffset;
    default: return x * layoutScale;
  }
}

void sCockpit::ScalePos(sF32* x0, sF32* x1, sInt anchor) const {
  // The left edge alone decides, and both ends then share the anchor, so a sprite across the
  // middle is scaled but never torn apart: 390 to 450 at scale 0.75 becomes 292.5 to 337.5. The
  // choice must precede the overwriting of x0.
  if (anchor == AnchorAuto) anchor = *x0 <= 400.0f ? AnchorLeft : AnchorRight;
  *x0 = ScaleX(*x0, anchor);
  *x1 = ScaleX(*x1, anchor);
}

// Gives 0 for a missing handler, index, material or texture, so a sprite drawn at its natural size
// then collapses to nothing.
sF32 sCockpit::SpriteWidth(sInt index) const {
  if (!sprites || index < 0 || index >= sprites->MatCount || !sprites->Mat[index]) return 0.0f;
  sTexture* t = sprites->Mat[index]->Tex[0];
  return t ? sF32(t->Width) : 0.0f;
}

sF32 sCockpit::SpriteHeight(sInt index) const {
  if (!sprites || index < 0 || index >= sprites->MatCount || !sprites->Mat[index]) return 0.0f;
  sTexture* t = sprites->Mat[index]->Tex[0];
  return t ? sF32(t->Height) : 0.0f;
}

void sCockpit::DrawSprite(sInt index, sF32 x0, sF32 y0, sF32 x1, sF32 y1, sU32 colour, sF32 depth, sInt anchor,
                          sF32 u0, sF32 v0, sF32 u1, sF32 v1) {
  if (!sprites) return;
  // An end of -1 asks for the texture's own size. It is added in layout units before ScalePos, so
  // the natural width is scaled with the rest.
  if (x1 == -1.0f) x1 = x0 + SpriteWidth(index);
  if (y1 == -1.0f) y1 = y0 + SpriteHeight(index);
  ScalePos(&x0, &x1, anchor);
  sprites->AddSprite(index, x0, y0, x1, y1, colour, depth, u0, v0, u1, v1, u0, v0, u1, v1);
}

// Unlike ScalePos, which puts 400 on the left, text at exactly 400 is anchored to the centre.
static sInt TextAnchor(sF32 x, sInt anchor) {
  if (anchor != sCockpit::AnchorAuto) return anchor;
  return x < 400.0f ? sCockpit::AnchorLeft : x == 400.0f ? sCockpit::AnchorCentre : sCockpit::AnchorRight;
}

void sCockpit::DrawText(mFont* font, sF32 x, sF32 y, const sChar16* t, sU32 colour, sF32 depth, sInt anchor) {
  if (font) font->DrawTextShadow(ScaleX(x, TextAnchor(x, anchor)), y, t, colour, -1, depth);
}

void sCockpit::DrawTextCentered(mFont* font, sF32 x, sF32 y, const sChar16* t, sU32 colour, sF32 depth,
                                sInt anchor) {
  if (font) font->DrawTextCentered(ScaleX(x, TextAnchor(x, anchor)), y, t, colour, -1, depth);
}

void sCockpit::DrawShadowed(mFont* font, sF32 x, sF32 y, const sChar16* t, sBool centred, sF32 depth,
                            sU32 shadow, sInt anchor) {
  // Settled once from the unshifted x. Text at 400 is centred, but its shadow at 401 would resolve
  // to the right anchor and land far away on a wide screen.
  anchor = TextAnchor(x, anchor);
  if (centred) {
    DrawTextCentered(font, x + 1, y + 1, t, shadow, depth, anchor);
    DrawTextCentered(font, x, y, t, kWhite, depth, anchor);
  } else {
    DrawText(font, x + 1, y + 1, t, shadow, depth, anchor);
    DrawText(font, x, y, t, kWhite, depth, anchor);
  }
}

// ---- fades ----

sU32 sCockpit::FadeColour(sInt start, sInt duration, sInt mode) const {
  // Mode 0 fades in and stays, mode 1 fades in and straight out again, any other mode fades out.
  // Only alpha changes. A negative panelTimer, as OUTRUN sets it, delays all fades by that much.
  const sInt t = panelTimer;
  auto ramp = [&](sInt from) -> sU32 {
    // Fixed-point share of the duration: 250 of 1000 gives 16384, shifted down to 64. Elapsed time
    // must stay below 65536 for the left shift to fit. A duration of 0 counts as 1.
    sInt a = sInt((sU32(t - from) << 16) / sU32(duration > 0 ? duration : 1)) >> 8;
    return sU32(a > 255 ? 255 : a < 0 ? 0 : a);
  };
  auto white = [](sU32 a) { return (a << 24) | 0x00FFFFFFu; };
  switch (mode) {
    case 0:
      if (t < start) return white(0);
      return t < start + duration ? white(ramp(start)) : kWhite;
    case 1:
      if (t < start || t >= start + 2 * duration) return white(0);
      return t < start + duration ? white(ramp(start)) : white(255 - ramp(start + duration));
    default:
      if (t < start) return kWhite;
      return t < start + duration ? white(255 - ramp(start)) : white(0);
  }
}

sU32 sCockpit::SlideColour(sU32 rgb) const {
  if (game && game->tutorial) return (rgb & 0x00FFFFFFu) | 0xFF000000u;
  // Negative times count as 0, so the -4000 set at READY is a wait at zero alpha before the rise
  // over the next 1000; 500 gives alpha 127. A tutorial skips this and stays opaque.
  sInt s = slideTimer < 0 ? 0 : slideTimer > 1000 ? 1000 : slideTimer;
  return (rgb & 0x00FFFFFFu) | (sU32(s * 255 / 1000) << 24);
}

// ---- states, steps, keys ----

void sCockpit::ChangeState(sInt s) {
  auto fadeIn = [this] {
    logoTargetColour = 0xFFFFFFFFu;
    // A fade already running keeps its remaining time; only its target and direction change.
    if (logoTimer == 0) logoTimer = 800;
    logoFadeIn = 1;
    logoFadeOut = 0;
  };
  switch (s) {
    case STATE_INTRO:
      logoColour = 0x00FFFFFFu;
      fadeIn();
      break;
    case STATE_NEXTJUMPER:
      logoTargetColour = 0x00FFFFFFu;
      if (logoTimer == 0) logoTimer = 800;
      logoFadeIn = 0;
      logoFadeOut = 1;
      panelTimer = 0;
      resultsPage = teamPage = 0;
      // A network game keeps this flag, and DrawJumpButtons returns before rewriting it there.
      if (!(game && game->netGame)) button3Pressed = 0;
      lowButtonUsed = 0;
      break;
    // OnTick counts up from here through LANDING, so sliding panels are fully visible 5000 later
    // unless the landing comes first and sets 1000 at once.
    case STATE_READY: slideTimer = -4000; break;
    case STATE_FLIGHT: panelTimer = 0; break;
    case STATE_LANDING: slideTimer = 1000; break;
    case STATE_OUTRUN: panelTimer = -1000; break;
    case STATE_RESULTS: standingsReset = 1; break;
    case STATE_REPLAY:
      panelTimer = 0;
      replayTimer = -5000;
      fadeIn();
      break;
    default:
      // States from 0 to 14 without a case of their own are valid and change nothing.
      if (s < 0 || s > 14) sFatal("COCKPIT: unknown game state !");
      break;
  }
}

void sCockpit::OnTick(sInt, sInt dt) {
  const sInt state = game ? game->state : STATE_NONE;
  // Pausing holds this timer only; the slide, logo, blink and replay timers below run on.
  if (!(game && game->paused)) panelTimer += dt;
  // The running standings show on the bar once the leader of the pass has a result.
  const sInt type = game && game->setup ? game->setup->type : SETUP_SINGLE;
  const sJumper* leader = game ? game->rankingList[0] : nullptr;
  const sInt round = game && game->pass >= 0 && game->pass < 3 ? game->pass : 0;
  // The fade moves by 0.01 per call, whatever dt is, so it takes about 100 steps on the bar to
  // come in.
  if (type != SETUP_SINGLE && type != SETUP_TRAINING && leader && leader->Rounds[round].Total > 0.0f &&
      state == STATE_ONBAR && standingsFade < 1.0f)
    standingsFade += 0.01f;
  else if (standingsFade > 0.0f)
    standingsFade -= 0.01f;
  if (state == STATE_PASSEND || state == STATE_RESULTS) standingsFade = 0.0f;
  if (state >= STATE_READY && state <= STATE_LANDING)
    slideTimer += dt;
  else
    slideTimer -= dt;
  // The limits keep a long stay in one state from piling up time that the opposite direction would
  // first have to work off.
  slideTimer = slideTimer < -4000 ? -4000 : slideTimer > 1000 ? 1000 : slideTimer;
  if (logoFadeIn) logoFadeOut = 0;
  if (logoFadeOut) logoFadeIn = 0;
  if (logoFadeIn || logoFadeOut) {
    logoTimer -= dt;
    if (logoTimer <= 0) {
      logoTimer = 0;
      logoFadeIn = logoFadeOut = 0;
      logoColour = logoTargetColour;
    }
  }
  blinkTimer -= dt;
  if (blinkTimer < 0) {
    // Adding the period instead of resetting it keeps the overshoot: -30 becomes 70. The phase
    // flips at most once per call.
    blinkTimer += 100;
    blinkPhase ^= 1;
  }
  replayTimer += dt;
  MoveBanner(dt);
  sMain& m = sTheMain;
  // The device used last owns the input, with one mode flag set at a time. The pad is tested after
  // the mouse, so it wins when both are active in a step.
  if (m.mouseDX != 0.0f || m.mouseDY != 0.0f || m.mouseClicked) {
    mouseMode = 1, keyboardMode = 0, padMode = 0;
  }
  for (sInt i = 0; i < 8 && i < sPAD_BUTTONS; i++)
    if (m.padHeld[i] || m.padPressed[i]) {
      padMode = 1, mouseMode = 0, keyboardMode = 0;
      break;
    }
  padRepeatDelay = padRepeatDelay > dt ? padRepeatDelay - dt : 0;
}

void sCockpit::OnKey(sU32 code) {
  // A flag tells the key was pressed since the last frame: a key tapped between two frames still counts, so
  // a release clears only F3's.
  if (code == (kKeyF3 | kRelease)) {
    keyF3 = 0;
  } else if (!(code & (kRepeat | kRelease))) {
    switch (code) {
      case kKeyUp: keyUp = 1; break;
      case kKeyDown: keyDown = 1; break;
      case kKeyLeft: keyLeft = 1; break;
      case kKeyRight: keyRight = 1; break;
      case kKeyEnter: keyEnter = 1; break;
      case kKeyF1: keyF1 = 1; break;
      case kKeyF2: keyF2 = 1; break;
      case kKeyF3: keyF3 = 1; break;
      default: break;
    }
  }
  // Any key event gets here, releases and repeats included, and with mouseMode off Button ignores
  // the cursor until the mouse moves or clicks.
  keyboardMode = 1;
  mouseMode = 0;
  padMode = 0;
}

sBool sCockpit::SceneVisible() const { return game != nullptr; }

// ---- buttons ----

sBool sCockpit::Button(sF32 x, sF32 y, sInt sprite, sBool absolute) {
  sF32 hx0 = x, hx1 = x + SpriteWidth(sprite);
  const sF32 y1 = y + SpriteHeight(sprite);
  // Uses the same automatic anchor as the DrawSprite call below, so the hit area lies where the
  // button is drawn. Absolute buttons skip the scaling in both places.
  if (!absolute) ScalePos(&hx0, &hx1, AnchorAuto);
  sBool hit = 0;
  const sMain& m = sTheMain;
  if (mouseMode && hx0 <= m.cursorX && m.cursorX < hx1 && y <= m.cursorY && m.cursorY < y1) {
    // The highlighted picture is the next sprite index, so 28 turns into 29 under the cursor; the
    // hit area is still measured on the plain one.
    sprite++;
    if (m.mouseClicked) hit = 1;
  }
  if (!SceneVisible()) return hit;
  if (absolute) {
    if (sprites) sprites->AddSprite(sprite, x, y, hx1, y1, kWhite, 0.95f, 0, 0, 1, 1, 0, 0, 1, 1);
  } else {
    DrawSprite(sprite, x, y, -1, -1, kWhite);
  }
  buttonShown = 1;
  return hit;
}

void sCockpit::DrawJumpButtons() {
  if (!game || (game->setup && game->setup->quickStart) || game->netGame) return;
  if (game->currentJumper && game->currentJumper->GetByte(ATTR_CAREER)) return;
  // All three are called before the keys are looked at, because Button also does the drawing.
  const sBool a = Button(289, 538, 22, 1), b = Button(369, 538, 20, 1), c = Button(449, 538, 18, 1);
  button1Pressed = a || keyF1;
  button2Pressed = b || keyF2;
  button3Pressed = c || keyF3;
  // The session skips 1, 10 or 72 jumps on these.
  skipButton[0] = button1Pressed;
  skipButton[1] = button2Pressed;
  skipButton[2] = button3Pressed;
}

void sCockpit::DrawTeamButtons() {
  // Button must stay on the left of the ||: with keyEnter first, a key press would skip the call
  // and the button would vanish for that frame.
  buttonResult[0] = Button(384, 520, 28, 0) || keyEnter;
  if (!(game && game->teamCup && game->state == STATE_RESULTS)) {
    buttonResult[1] = Button(304, 520, 24, 0);
    buttonResult[2] = Button(464, 520, 26, 0);
  }
}

sBool sCockpit::CheckButtonLow() {
  // Answers one click per jumper: lowButtonUsed stays set until NEXTJUMPER clears it.
  // CheckButtonHigh has no such latch.
  if (lowButtonUsed || menuShown) return 0;
  if (!Button(112, 534, 28, 0)) return 0;
  lowButtonUsed = 1;
  return 1;
}

sBool sCockpit::CheckButtonHigh() {
  if (!game || !game->setup || game->setup->type != SETUP_SINGLE || menuShown) return 0;
  return Button(112, 426, 28, 0);
}

// ---- the frame ----

void sCockpit::OnDraw() {
  sMain& m = sTheMain;
  if (!SceneVisible()) return;
  if (!readoutFixed) readout = ReadPhysics();
  // Cleared each frame so that an old click doesn't linger in continueValue, which is derived from
  // it at the end.
  buttonResult[0] = 0;
  if (menuPage != 0) {
    menuShown = 1;
    DrawInGameMenu();
    buttonShown = 1;
  }
  // Hands on what was set since the previous frame's reset, the menu's own mark above included,
  // before the panels below mark anew.
  buttonShownBefore = buttonShown;
  buttonShown = 0;
  // Pad directions: new presses, or held ones once the repeat delay ran out.
  const sBool repeat = padRepeatDelay <= 0;
  // A new press counts at once, while a held direction waits for the delay. Each accepted
  // direction restarts it at 150, which OnTick runs down, so holding repeats at that pace.
  auto dir = [&](sInt i) -> sU8 { return i < sPAD_BUTTONS && (m.padPressed[i] || (repeat && m.padHeld[i])); };
  padUp = dir(4), padDown = dir(5), padLeft = dir(6), padRight = dir(7);
  padConfirm = sTheMain.padPressed[0];
  if (padLeft || padRight || padUp || padDown) padRepeatDelay = 150;
  const sInt state = game->state;
  if (state > 14) sFatal("Cockpit: unknown game state !");
  if (!menuShown) {
    switch (state) {
      case STATE_ONBAR:
        DrawJumperInfo();
        DrawJumpButtons();
        DrawButtonHint();
        DrawKOPairing();
        break;
      case STATE_INRUN:
      case STATE_FLIGHT:
      case STATE_LANDING:
      case STATE_FALL:
        DrawJumpButtons();
        DrawKeyHints();
        break;
      case STATE_OUTRUN:
        DrawKeyHints();
        DrawJumperInfo();
        DrawJudges();
        DrawJumpButtons();
        break;
      case STATE_PASSEND:
        DrawTeamButtons();
        DrawTeamTable();
        break;
      case STATE_RESULTS: DrawCupStandings(); break;
      case STATE_CEREMONY: DrawRanking(); break;
      case STATE_REPLAY:
        DrawJumperInfo();
        DrawJumpButtons();
        DrawReplayInfo();
        DrawJumpAnalysis();
        break;
      case STATE_NETWAIT: DrawNetWait(); break;
      default: break;
    }
  }
  // A panel may have opened the menu.
  if (!menuShown) {
    DrawLogoAndBanner();
    DrawStanding();
  }
  // Cleared only after the menu and panels had their turn; OnKey collects presses between frames,
  // and clearing earlier would lose them.
  keyUp = keyDown = keyLeft = keyRight = keyEnter = keyF1 = keyF2 = keyF3 = 0;
  if (game->setup && game->setup->quickStart) {
    if (mFont* f = Font(4)) {
      const sChar16* t = sGetText(233);
      if (t) f->DrawTextBox(ScaleX(400, AnchorCentre) - f->GetTextWidth(t) / 2, 38, t, 0, 0, 0xFF000000u, 0xFF000000u,
                            -1, 0.2f);
    }
  }
  // Goes straight to AddSprite, past ScalePos, so the layout scale doesn't narrow the cover.
  if (blackScreen == 1 && sprites) sprites->AddSprite(69, 0, 0, 800, 600, 0xFF000000u, 0.95f, 0, 0, 1, 1, 0, 0, 1, 1);
  // The physics goes on from the pass-end and results pages on the continue button.
  continueValue = sU8(buttonResult[0] != 0);
}

void sCockpit::DrawOverlay() {
  if (!SceneVisible()) return;
  // Runs before the Flush below because the box is handed the same sprite handler. An effect of
  // another class makes the cast null and the box is skipped.
  if (game->tutorial && !menuShown)
    if (sEffect* e = dynamic_cast<sEffect*>(game->effect)) e->DrawTutorialBox(sprites, 66, 65, 51, 67);
  if (sprites) sprites->Flush(1);
  const sInt state = game->state;
  if (state == STATE_INRUN || state == STATE_FLIGHT || state == STATE_LANDING || state == STATE_FALL) {
    DrawSpeed();
    DrawInstrument();
  }
  // Drawn last, after the sprites and instruments; the pointers are null before Init and after
  // Release.
  for (sTable* t : {standingsTable, menuTable, analysisTable})
    if (t) t->DrawFrame(0xFFFFFFFFu, 0x7F1D9CF0u);
}
