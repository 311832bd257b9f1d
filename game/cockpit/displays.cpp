// The in-scene info displays: the scoreboard's video wall (the current jumper's data or a ticker with its
// bouncing box) and the start clock, each rendered into a texture of its own before the scene.
#include "base/_effect.hpp"
#include "base/_math.hpp"
#include "base/_start.hpp"
#include "base/_util.hpp"
#include "base/font/fonthandler.hpp"
#include "base/render/device.hpp"
#include "base/render/frame.hpp"
#include "base/render/material.hpp"
#include "base/render/texture.hpp"
#include "base/sprite/sprite.hpp"
#include "game/cockpit/hud_common.hpp"
#include "game/effect.hpp"
#include "game/physic.hpp"

using hud::Font;
using hud::Text;

namespace {

constexpr sU32 kYellow = 0xFFFFE822u;
// Colour constants here hold alpha in the top byte, then red, green and blue, the same layout
// DrawScoreboard builds by hand for its grey.
constexpr sU32 kClockYellow = 0xFFFFEA74u;
constexpr sF32 kPi = 3.14159265f;

// A render target of the given size, null when the device has none to give.
sTexture* MakeTarget(sInt w, sInt h) {
  if (!sDX.Device) return nullptr;
  sTexture* t = new sTexture;
  // The soft-fail flag lets creation fail with a return value, so the half-made texture has to be
  // released here. Callers then keep a null target, and OpenTargetView turns that into a skipped
  // draw.
  if (!CreateRenderTarget(t, w, h, 1, sRTF_TEXTURE | sRTF_SOFTFAIL)) {
    t->Release();
    return nullptr;
  }
  return t;
}

// Shows the target on a display model's material (its first texture layer); the old texture is given up.
void ShowOn(sPart* model, sTexture* target) {
  if (!model || !model->Material || !target) return;
  model->Material->SetTexture(0, target);
}

// Opens the pass view on a target cleared to transparent black; false when the renderer refuses it.
sBool OpenTargetView(sTexture* target) {
  if (!target) return 0;
  sViewParams p;
  p.Init();
  p.ClearColor = 0x00000000u;
  p.ClearFlags = 3;
  return sAddPassView(p, target);
}

// The displays' own random values (a small LCG): drawing from the shared random state would shift the scene
// effects' draws.
sU32 gDisplayRandom = 0x2545F491u;
// Keeps the upper 16 bits of the state, so results run from 0 to 65535 and stay positive when cast
// to sInt. DisplayRandomF divides by 65536 and therefore stays below f.
sU32 DisplayRandom() {
  gDisplayRandom = gDisplayRandom * 1664525u + 1013904223u;
  return gDisplayRandom >> 16;
}
sF32 DisplayRandomF(sF32 f) { return sF32(DisplayRandom()) * f / 65536.0f; }

}  // namespace

// Horizontal position of a ticker line over a cycle of 8192. The factor is a quarter turn per 1536
// units: x eases from 500 at t = 0 to 100 at t = 1536, rests there until 6656, then speeds up to
// about -300 at the end.
sF32 SlideCurve(sInt t) {
  if (t < 1536) return 100.0f + 400.0f * (1.0f - sSin(sF32(t) * 0.0010226539f));
  if (t <= 6656) return 100.0f;
  return 100.0f - 400.0f * (1.0f - sCos(sF32(t - 6656) * 0.0010226539f));
}

// Number for one of the three clock fields. In the table, -1 marks the field that runs with the
// timer in that mode; the others are constants. Mode 0 at timer 1500 gives (46000 - 1500) / 1000 =
// 44, 10 and 0.
sInt sStartClockField(sInt mode, sInt field, sInt timer) {
  static const sInt kFixed[3][3] = {{-1, 10, 0}, {0, -1, 0}, {0, 10, -1}};
  // An out-of-range mode or field yields 0 and returns just below, so the switch sees modes 0 to 2
  // and its default branch is mode 2.
  const sInt fixed = mode >= 0 && mode < 3 && field >= 0 && field < 3 ? kFixed[mode][field] : 0;
  if (fixed >= 0) return fixed;
  switch (mode) {
    case 0: return (46000 - timer) / 1000;
    case 1: return (timer + 5000) / 1000;
    default: return (11000 - timer) / 1000;
  }
}

void sEffect::InitScoreboard() {
  // An existing target is reused, so calling this again resets the animation and rebinds the model
  // without creating a second texture.
  if (!scoreboardTarget) scoreboardTarget = MakeTarget(256, 64);
  ShowOn(game ? game->scoreboardModel : nullptr, scoreboardTarget);
  displayClock = sInt(DisplayRandom());
  RestartBouncingBox();
  tickerFlag = 1;
  boxSize = 24.0f;
}

void sEffect::InitStartClock() {
  if (!clockTarget) clockTarget = MakeTarget(128, 32);
  ShowOn(game ? game->startClockModel : nullptr, clockTarget);
  startLightMode = 0;
}

void sEffect::ReleaseDisplays() {
  // Nulling the pointers matters as much as the release: the Init methods create a target when
  // they find null, and OpenTargetView refuses null.
  for (sTexture** t : {&scoreboardTarget, &clockTarget}) {
    if (*t) (*t)->Release();
    *t = nullptr;
  }
}

void sEffect::RestartBouncingBox() {
  // Both components are at least 0.5, so the length is never zero and the box never starts purely
  // horizontal or vertical.
  sF32 dx = 0.5f + DisplayRandomF(2.0f), dy = 0.5f + DisplayRandomF(1.0f);
  const sF32 l = sSqrt(dx * dx + dy * dy);
  boxDir[0] = dx / l, boxDir[1] = dy / l;
  boxSign[0] = boxSign[1] = 1.0f;
  boxLimits[0] = 0, boxLimits[1] = 0, boxLimits[2] = 200, boxLimits[3] = 50;
  boxPos[0] = 100, boxPos[1] = 25;
}

void sEffect::UpdateBouncingBox() {
  const sInt t = displayClock;
  // Must stay the same formula as in DrawScoreboard, which derives the box's brightness from it.
  // The box moves and pulses in the first half of the cycle and stands still in the second.
  const sInt p = (5 * t / 7) % 8192;
  if (p == 0) RestartBouncingBox();
  if (p < 4096) {
    // The two sines keep the half width between 0 and 48. Even at 48 the half height is 24,
    // leaving a vertical range of 24 to 26 within the limit of 50, so lo does not pass hi.
    boxSize = 24.0f + 12.0f * (sSin(0.0003f * sF32(t)) + sSin(0.0007f * sF32(t)));
    const sF32 half[2] = {boxSize, boxSize / 2};
    for (sInt k = 0; k < 2; k++) {
      boxPos[k] += 0.7f * boxDir[k] * boxSign[k];
      const sF32 lo = sF32(sInt(boxLimits[k] + half[k])), hi = sF32(sInt(boxLimits[k + 2] - half[k]));
      if (boxPos[k] <= lo) boxPos[k] = lo, boxSign[k] = 1.0f;
      if (boxPos[k] >= hi) boxPos[k] = hi, boxSign[k] = -1.0f;
    }
  }
  // The clock advances by a fixed 10 per call, not by elapsed time, and it also drives the ticker,
  // the blinking total and the flying sprite.
  displayClock += 10;
}

void sEffect::DrawInserts() {
  TimingMarker(0xFF8080FF);
  DrawBannerTexts();
  DrawStartClock();
  DrawScoreboard();
  TimingMarker(0xFF8080FF);
}

void sEffect::DrawScoreboard() {
  mFont* f = Font(9);
  // OpenTargetView comes last in the condition so that no early return leaves a pass view open
  // without its sEndPassView.
  if (!f || !insertSheet || !OpenTargetView(scoreboardTarget)) return;
  // The mapping is read when the records are drawn: it stays (the sheet and fonts 8, 9 draw into targets only).
  insertSheet->SetScreenRect(0, 0, 1024, 768);
  f->SetScreenRect(0, 0, 1024, 768);
  f->SetScaleXY(0.8f, 0.6f);
  sChar16 t[128];
  if (tickerFlag) {
    const sInt c = displayClock;
    // The second and third lines trail by 250 and 500 clock units. The extra + 8192 folds negative
    // differences back into range: c = 100 gives -150, then 8042.
    const sInt phases[3] = {c % 8192, ((c - 250) % 8192 + 8192) % 8192, ((c - 500) % 8192 + 8192) % 8192};
    for (sInt i = 0; i < 3; i++)
      f->DrawTextCentered(SlideCurve(phases[i]), 10.0f + 10.0f * sF32(i), Text(256 + i), kYellow, -1, 0.1f);
    const sInt p = (5 * c / 7) % 8192;
    // The sine covers half a turn over the cycle, so the box is black at both ends and white in
    // the middle. The seventh power makes the change steep: at p = 1365 the sine is about 0.5, s7
    // about 0.008 and the grey already 253.
    sF32 s = 1.0f - sSin(sF32(p) * 0.0003834952f);
    sF32 s7 = s * s * s * s * s * s * s;
    sInt a = sInt(255.0f * (1.0f - s7));
    a = a < 0 ? 0 : a > 255 ? 255 : a;
    const sU32 grey = 0xFF000000u | sU32(a) << 16 | sU32(a) << 8 | sU32(a);
    insertSheet->AddSprite(4, boxPos[0] - boxSize, boxPos[1] - boxSize / 2, boxPos[0] + boxSize,
                           boxPos[1] + boxSize / 2, grey, 0.95f, 0, 0, 1, 1, 0, 0, 1, 1);
  } else {
    const sInsertData& d = insert;
    // Here x is the right edge: the text width is subtracted so that numbers of different lengths
    // line up.
    auto right = [&](sF32 x, sF32 y, const sChar16* s, sU32 colour) {
      f->DrawText(x - f->GetTextWidth(s), y, s, colour, -1, 0.1f);
    };
    sSPrintFW(t, 128, u"%d.", d.startNumber);
    f->DrawText(5, 5, t, kYellow, -1, 0.1f);
    sSPrintFW(t, 128, u"%s %s", d.names[0] ? d.names[0] : u"", d.names[1] ? d.names[1] : u"");
    f->DrawTextCentered(95, 5, t, hud::kWhite, -1, 0.1f);
    right(195, 5, Text(766 + d.nation), kYellow);
    sSPrintFW(t, 128, u"%2.1f km/h", d.speed);
    f->DrawText(5, 15, t, kYellow, -1, 0.1f);
    sSPrintFW(t, 128, u"%2.1f m", d.distance);
    f->DrawText(90, 15, t, kYellow, -1, 0.1f);
    sSPrintFW(t, 128, u"%2.1f", d.result.distancePoints);
    right(195, 15, t, hud::kWhite);
    for (sInt i = 0; i < 5; i++) {
      sSPrintFW(t, 128, u"%2.1f", d.marks[i]);
      f->DrawTextCentered(20.0f + 30.0f * sF32(i), 25, t, kYellow, -1, 0.1f);
    }
    sSPrintFW(t, 128, u"%2.1f", d.result.stylePoints);
    right(195, 25, t, hud::kWhite);
    // Blinks the total: hidden for the first 256 of every 1024 clock units, visible for the other
    // 768.
    if (displayClock & 0x300) {
      sSPrintFW(t, 128, u"%2.1f", d.result.total);
      right(195, 35, t, hud::kWhite);
    }
  }
  // Runs in both display modes, during every second block of 4096 clock units. As u goes from 0 to
  // 1 the sprite grows from 15% to full texture width, travels left from 220 to -130 and follows
  // an arc; at u = 0.5 it is at x = 45, y = -50.
  if (displayClock & 0x1000) {
    const sF32 u = sF32(displayClock % 4096) / 4096.0f;
    const sF32 w = (0.15f + 0.85f * u) * sF32(insertSheet->Mat[3] && insertSheet->Mat[3]->Tex[0]
                                                   ? insertSheet->Mat[3]->Tex[0]->Width
                                                   : 64);
    const sF32 x = 220.0f - 350.0f * u, y = 50.0f - 100.0f * sSin(u * kPi);
    insertSheet->AddSprite(3, x, y, x + w, y + 0.7f * w, hud::kWhite, 0.95f, 0, 0, 1, 1, 0, 0, 1, 1);
  }
  // Both batches are flushed while the target's view is still open; the text goes first, then the
  // sprites.
  f->Flush(0);
  insertSheet->Flush(0);
  sEndPassView();
}

void sEffect::DrawStartClock() {
  mFont* f = Font(8);
  if (!f || !OpenTargetView(clockTarget)) return;
  f->SetScreenRect(0, 0, 1024, 768);
  const sPHYSIC* p = dynamic_cast<const sPHYSIC*>(physic);
  // Without an sPHYSIC object the timer counts as 0, so the running field shows its starting
  // value, 46 in mode 0.
  const sInt timer = p ? p->StateTimer : 0;
  const sF32 xs[3] = {17.0f, 49.5f, 82.0f};
  sChar16 t[16];
  for (sInt i = 0; i < 3; i++) {
    sSPrintFW(t, 16, u"%02d", sStartClockField(startLightMode, i, timer));
    f->DrawTextCentered(xs[i], 10, t, kClockYellow, -1, 0.1f);
  }
  f->Flush(0);
  sEndPassView();
}
