// The toolkit's value widgets: spinners, sliders, the dial, and the bars and graphs that only show values.
#include <cmath>

#include "base/_math.hpp"
#include "base/sprite/sprite.hpp"
#include "game/main.hpp"
#include "game/menuelem.hpp"

namespace {

sF32 Clamp01(sF32 v) { return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v; }

// The pointer in layout units.
sF32 PointerX(const sMenuElem& e) { return (sTheMain.cursorX - e.xOffset) / e.xScale; }

}  // namespace

// Picks one of count values from 0 to count - 1. The arrows offer the value one below and one
// above, and stepping past either end comes round to the other. With a count of zero or less
// nothing wraps.
void sMenuElem::IntSpinner(sF32 x, sF32 y, sInt count, sInt* target, sInt counterPlace, sF32 counterX,
                           sF32 counterY, sU32 counterColour, sBool drawArrows) {
  registry.AddInt(target);
  sInt old = *target;
  sBool single = count == 1;
  SpriteButton(295, *target - 1, target, x - 20.0f, y, true, false, single, drawArrows, true);
  SpriteButton(297, *target + 1, target, x + 20.0f, y, true, false, single, drawArrows, true);
  // Compared before wrapping: a step from the last value to the first would otherwise look like a
  // decrease and play the wrong sound.
  if (*target < old) PlaySample(3);
  if (*target > old) PlaySample(2);
  if (count > 0) {
    // One correction is enough for a step of one: with a count of 5, -1 becomes 4 and 5 becomes 0.
    if (*target < 0) *target += count;
    if (*target >= count) *target -= count;
  }
  RegisterWidget(y - 16.0f, 32.0f);
  if (counterPlace == 0) return;
  sChar16 text[32];
  // The counter starts at 1 for the reader, so value 0 of 5 shows as (1/5).
  sSPrintFW(text, 32, u"(%d/%d)", *target + 1, count);
  sF32 tx = 0.0f, ty = 0.0f;
  sInt align = 1;
  switch (counterPlace) {
    case 1:
      // Uses the unscaled width because x is in layout units; the scaled one would be stretched a
      // second time when drawn.
      tx = x - 24.0f - TextWidth(text, 8, true), ty = y + 2.0f;
      break;
    case 2:
      tx = x + 60.0f, ty = y + 2.0f;
      break;
    case 3:
      tx = x + 18.0f, ty = y - 28.0f, align = 2;
      break;
    case 4:
      tx = x + 18.0f, ty = y + 32.0f, align = 2;
      break;
    // Other values of counterPlace take the position the caller passed in.
    default:
      tx = counterX, ty = counterY;
      break;
  }
  DrawText(text, tx, ty, 1, align, counterColour, sMENU_SHADOW, 1);
}

void sMenuElem::SliderArrows(sF32 x, sF32 y, sF32& fraction, sBool wrap, sBool altSprites, sBool clamp, sBool silent,
                             sBool noKeys) {
  // Stays 0 unless an arrow is pressed, which stores -1 or 1 here.
  sInt step = 0;
  SpriteButton(altSprites ? 301 : 295, -1, &step, x, y, false, false, noKeys, true, false);
  SpriteButton(altSprites ? 299 : 297, 1, &step, x + 40.0f, y, false, false, noKeys, true, false);
  if (!silent && step == 1) PlaySample(2);
  if (!silent && step == -1) PlaySample(3);
  fraction += sF32(step) * sliderStep;
  // widgetCount is the index this widget is about to get, so this must run before the caller's
  // RegisterWidget. Called after it, the keys would react to the focus of the next widget.
  if (GetFocus() == widgetCount && !noKeys && !dialogActive) {
    if (sTheMain.padPressed[7]) {
      fraction -= sliderStep;
      PlaySample(9);
    }
    if (sTheMain.padPressed[5]) {
      fraction += sliderStep;
      PlaySample(8);
    }
  }
  // Wrapping suits a full turn: 0.995 plus a step of 0.01 becomes 0.005.
  if (wrap) {
    if (fraction < 0.0f) fraction += 1.0f;
    if (fraction > 1.0f) fraction -= 1.0f;
  }
  if (clamp) fraction = Clamp01(fraction);
}

// Returns true while this slider is being dragged and then sets the fraction, which is not limited
// to 0 to 1, so the callers clamp it. Needs the widget to be registered already and sliderIndex
// not yet advanced.
sBool sMenuElem::DragSlider(sF32 x0, sF32 x1, sF32 y, sF32 trackLeft, sF32& fraction) {
  sMain& m = sTheMain;
  sInt i = sliderIndex < sMENU_SLIDERS ? sliderIndex : sMENU_SLIDERS - 1;
  sF32 px = PointerX(*this), py = m.cursorY;
  // Only letting go of the button ends a drag, so the pointer may leave the track while it is
  // held.
  if (!m.mouseHeld) dragging[i] = 0;
  if (m.mouseHeld && !AnyDirection() && px >= x0 && px < x1 && py >= y && py < y + 16.0f && !dialogOpen) {
    if (!dragging[i]) dragging[i] = 1;
    // The widget registered last is this slider's own row.
    SetFocus(widgetCount - 1);
  }
  if (!dragging[i]) return false;
  // The track is 240 units long: with its left end at 108, a pointer at 228 gives 0.5.
  fraction = (px - trackLeft) / 240.0f;
  return true;
}

void sMenuElem::Slider(sF32 x, sF32 y, sF32* target, sF32 max, sF32 min, sBool oneDecimal, sBool noLabels,
                       sF32 upperLimit, sF32 lowerLimit, sF32 mark, sBool intSteps, sBool disabled, sBool silent) {
  // Comes before any change, so that the registry holds the value from before the edit.
  registry.AddFloat(target);
  sF32 range = max - min;
  // Avoids a division by zero when min and max are equal.
  if (range == 0.0f) range = 1.0f;
  // Whole steps over a range of 20 make each arrow press move the fraction by 0.05, which is one
  // unit of the value.
  sliderStep = intSteps ? 1.0f / range : 0.01f;
  sF32 old = (*target - min) / range;
  sF32 fraction = old;
  SliderArrows(x + 270.0f, y - 15.0f, fraction, false, true, true, silent, disabled);
  if (dialogOpen) disabled = true;
  // A disabled slider is not registered, so it takes no place in the focus order.
  if (!disabled) {
    RegisterWidget(y - 31.0f, 32.0f);
    if (DragSlider(x + 8.0f, x + 248.0f, y, x + 8.0f, fraction)) fraction = Clamp01(fraction);
  }
  // Limits are given in units of the value, and -1 or less switches them off. From 0 to 200, an
  // upper limit of 150 stops the knob at 0.75. The lower limit is applied last and wins if the two
  // conflict.
  if (upperLimit > -1.0f && fraction > (upperLimit - min) / range) fraction = (upperLimit - min) / range;
  if (lowerLimit > -1.0f && fraction < (lowerLimit - min) / range) fraction = (lowerLimit - min) / range;
  sF32 change = std::fabs(fraction - old);
  // Drops changes of up to half a step, or below 0.005 without whole steps. The target then keeps
  // its exact value instead of picking up rounding from the way to a fraction and back.
  sBool dropped = intSteps ? change <= sliderStep / 2.0f : change < 0.005f;
  if (dropped) {
    fraction = old;
  } else if (!silent) {
    PlaySample(4);
  }
  SliderBar(x, y, fraction, mark);
  // Advanced for disabled sliders as well, so that enabling or disabling one does not shift the
  // drag slots of those after it.
  if (++sliderIndex > sMENU_SLIDERS - 1) sFatal("too much sliders !");
  if (!dropped) *target = min + fraction * range;
  if (!noLabels) {
    sChar16 text[32];
    sSPrintFW(text, 32, u"%1.0f", double(min));
    DrawText(text, x + 2.0f, y - 20.0f, 1, 1);
    sSPrintFW(text, 32, u"%1.0f", double((min + max) / 2.0f));
    DrawText(text, x + 124.0f, y - 20.0f, 1, 2);
    sSPrintFW(text, 32, u"%1.0f", double(max));
    DrawText(text, x + 248.0f, y - 20.0f, 1, 3);
    sSPrintFW(text, 32, oneDecimal ? u"%1.1f" : u"%1.0f", double(*target));
    DrawText(text, x + 355.0f, y - 11.0f, 1, 1);
  }
  // Puts the default step back, because SliderRowCore and Dial use sliderStep without setting it.
  sliderStep = 0.01f;
}

// Here the target is itself the fraction from 0 to 1. The separate trackY lets the compact form
// raise the bar by 8 units while the arrows and the focus row stay where they are.
void sMenuElem::SliderRowCore(sF32 x, sF32 y, sF32 trackY, sF32* target, sBool labels, sBool value,
                              const sChar16* left, const sChar16* middle, const sChar16* right) {
  registry.AddFloat(target);
  sF32 fraction = *target;
  SliderArrows(x + 270.0f, y - 15.0f, fraction, false, true, true, false, dialogOpen);
  RegisterWidget(y - 31.0f, 32.0f);
  // The result can be ignored, since fraction stays untouched when nothing is dragged.
  DragSlider(x + 8.0f, x + 248.0f, trackY, x + 8.0f, fraction);
  fraction = Clamp01(fraction);
  // The tolerance only decides about the sound; even smaller changes are stored.
  if (std::fabs(fraction - *target) > 0.001f) PlaySample(4);
  *target = fraction;
  SliderBar(x, trackY, fraction, 1.0f);
  if (++sliderIndex > sMENU_SLIDERS - 1) sFatal("too much sliders !");
  if (labels) {
    if (left) DrawText(left, x + 2.0f, y - 20.0f, 1, 1);
    if (middle) DrawText(middle, x + 124.0f, y - 20.0f, 1, 2);
    if (right) DrawText(right, x + 248.0f, y - 20.0f, 1, 3);
  }
  if (value) {
    sChar16 text[32];
    sSPrintFW(text, 32, u"%1.0f", double(*target * 100.0f));
    DrawText(text, x + 355.0f, y - 11.0f, 1, 1);
  }
}

void sMenuElem::SliderRow(sF32 x, sF32 y, sF32* target, sBool compact) {
  if (compact)
    SliderRowCore(x, y, y - 8.0f, target, false, false, nullptr, nullptr, nullptr);
  else
    SliderRowCore(x, y, y, target, true, true, u"0", u"50", u"100");
}

void sMenuElem::SliderRowRange(sF32 x, sF32 y, sF32* target, const sChar16* left, const sChar16* middle,
                               const sChar16* right) {
  SliderRowCore(x, y, y, target, true, true, left, middle, right);
}

void sMenuElem::SliderBar(sF32 x, sF32 y, sF32 fraction, sF32 mark) {
  // The end caps take 8 units, so the marks run over the same 240 units as the drag. With x = 0 a
  // mark of 0.75 lies at 188; a mark of 1 or more draws the bar unsplit.
  sF32 split = mark < 1.0f ? x + 8.0f + 240.0f * mark : -1.0f;
  DrawStretchBar(330, x, y + 1.0f, x + 248.0f, y + 17.0f, 0xFF00003F, split, 0x80FFFFFF, -1);
  sF32 k = x + 8.0f + 240.0f * Clamp01(fraction);
  sF32 w = 0.0f, h = 0.0f;
  SpriteSize(332, &w, &h);
  DrawSprite(332, k - w / 2.0f - 2.0f, y - 1.0f, k + w / 2.0f - 2.0f, y + 19.0f, FadeColour(sMENU_WHITE, 1), 0.5f);
  DrawStretchBar(330, x, y + 1.0f, k, y + 17.0f, sMENU_WHITE, -1.0f, 0, -1);
}

// The target is a fraction of a full turn, with 0 pointing up and 0.25 to the right. The
// display-only form is smaller and neither registers a widget nor reads input.
void sMenuElem::Dial(sF32 x, sF32 y, sF32* target, sBool displayOnly) {
  sF32 size = displayOnly ? 96.0f : 128.0f;
  sF32 cx = x + size / 2.0f, cy = y + size / 2.0f;
  sF32 scale = displayOnly ? 0.75f : 1.0f;
  if (!displayOnly) {
    registry.AddFloat(target);
    SliderArrows(x + 148.0f, y + 96.0f, *target, true, false, false, false, false);
    RegisterWidget(y + 80.0f, 32.0f);
    sMain& m = sTheMain;
    sF32 px = PointerX(*this), py = m.cursorY;
    if (m.mouseHeld && px >= x && px < x + size && py >= y && py < y + size) {
      sF32 dx = std::round(px) - cx, dy = std::round(py) - cy;
      sF32 d = std::sqrt(dx * dx + dy * dy);
      // Too close to the centre the direction is unreliable, and at zero distance the division
      // would fail. Outside 64 units the pointer is off the dial.
      if (d > 2.0f && d < 64.0f) {
        // The arcsine covers only half a turn, so the lower half is mirrored: straight right gives
        // 0.25, straight down 0.5. Left of the top the result is negative until SliderArrows wraps
        // it in the next call, but it points the same way.
        sF32 a = std::asin(dx / d) / (2.0f * 3.14159265f);
        *target = dy <= 0.0f ? a : 0.5f - a;
      }
    }
  }
  sU32 white = FadeColour(sMENU_WHITE, 1);
  DrawSprite(328, x, y, x + size, y + size, white, 0.6f);
  if (!sprites) return;
  sF32 a = *target * 2.0f * 3.14159265f;
  sF32 ca = std::cos(a), sa = std::sin(a);
  // The pointer points up before turning: 16 units either side, from 32 to 64 units out.
  const sF32 local[4][2] = {{-16, -64}, {16, -64}, {16, -32}, {-16, -32}};
  const sF32 uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  sSpriteVertex v[4];
  for (sInt i = 0; i < 4; i++) {
    // Turned in layout units, with only x mapped afterwards, so the pointer is stretched together
    // with the dial sprite.
    sF32 dx = local[i][0] * scale, dy = local[i][1] * scale;
    sF32 px = cx + dx * ca - dy * sa, py = cy + dx * sa + dy * ca;
    ToScreenX(px);
    v[i].Set(px, py, white, uv[i][0], uv[i][1], uv[i][0], uv[i][1], 0.5f);
  }
  sprites->AddQuad(329, v[0], v[1], v[2], v[3]);
}

// Only shows a value and reads no input. The bar is full at 100 / scale, so a scale of 2 labels
// the middle 25 and the end 50; the scale must not be zero.
void sMenuElem::ValueSlider(sF32 x, sF32 y, sF32 value, sBool noLabels, sF32 scale) {
  SliderBar(x, y, value * scale / 100.0f, 1.0f);
  if (noLabels) return;
  sChar16 text[32];
  DrawText(u"0", x + 2.0f, y - 20.0f, 1, 1);
  sSPrintFW(text, 32, u"%1.0f", double(50.0f / scale));
  DrawText(text, x + 124.0f, y - 20.0f, 1, 2);
  sSPrintFW(text, 32, u"%1.0f", double(100.0f / scale));
  DrawText(text, x + 248.0f, y - 20.0f, 1, 3);
}

// At a fraction of zero the filled part has no width and DrawStretchBar leaves it out.
void sMenuElem::ProgressBar(sF32 x, sF32 y, sF32 width, sF32 fraction) {
  DrawStretchBar(330, x, y, x + width, y + 16.0f, 0xFF000000, -1.0f, 0, -1);
  DrawStretchBar(331, x, y, x + width * Clamp01(fraction), y + 16.0f, sMENU_WHITE, -1.0f, 0, -1);
}

// One percent is 2.56 units. With 40 percent and a change of 25 the main part ends at 102.4 and
// the gain reaches 166.4. Both ends are clamped to 100, and a negative change draws no extra part.
void sMenuElem::PercentBar(sF32 x, sF32 y, sF32 percent, sF32 change) {
  auto clamp = [](sF32 v) { return v < 0.0f ? 0.0f : v > 100.0f ? 100.0f : v; };
  sF32 p = clamp(percent), q = clamp(percent + change);
  DrawStretchBar(330, x, y, x + 256.0f, y + 16.0f, 0xFF000000, -1.0f, 0, -1);
  DrawStretchBar(331, x, y, x + p * 2.56f, y + 16.0f, sMENU_WHITE, -1.0f, 0, -1);
  if (q > p) DrawStretchBar(330, x + p * 2.56f, y, x + q * 2.56f, y + 16.0f, sMENU_WHITE, -1.0f, 0, -1);
}

void sMenuElem::DrawRating(sF32 x, sF32 y, sF32 width, sU32 left, sU32 right) {
  if (!sprites) return;
  sF32 x0 = x, x1 = x + width;
  // AddQuad takes screen units, so x has to be mapped here rather than by DrawSprite.
  ToScreen(x0, x1);
  sU32 l = FadeColour(left, 1), r = FadeColour(right, 1);
  sSpriteVertex a, b, c, d;
  a.Set(x0, y - 1.5f, l, 0, 0, 0, 0, 0.5f);
  b.Set(x1, y - 1.5f, r, 1, 0, 1, 0, 0.5f);
  c.Set(x1, y + 1.5f, r, 1, 1, 1, 1, 0.5f);
  d.Set(x0, y + 1.5f, l, 0, 1, 0, 1, 0.5f);
  sprites->AddQuad(333, a, b, c, d);
}

// Stretches only the middle of the texture, so the rounded ends keep their shape at any length. An
// optional split gives the part to its right another colour and, if wanted, another sprite. A bar
// without positive width draws nothing.
void sMenuElem::DrawStretchBar(sInt sprite, sF32 left, sF32 top, sF32 right, sF32 bottom, sU32 colour, sF32 splitX,
                               sU32 splitColour, sInt splitSprite) {
  if (right <= left) return;
  if (splitSprite == -1) splitSprite = sprite;
  // Pieces: left cap, body, right cap (two halves below 32 units), each with its u range.
  struct Piece {
    sF32 x0, x1, u0, u1;
  } pieces[3];
  sInt n = 0;
  if (right - left >= 32.0f) {
    pieces[n++] = {left, left + 16.0f, 0.0f, 0.25f};
    pieces[n++] = {left + 16.0f, right - 16.0f, 0.25f, 0.75f};
    pieces[n++] = {right - 16.0f, right, 0.75f, 1.0f};
  } else {
    // Too short for two caps of 16 units, so each half squeezes in one cap and the body is left
    // out.
    sF32 mid = (left + right) / 2.0f;
    pieces[n++] = {left, mid, 0.0f, 0.25f};
    pieces[n++] = {mid, right, 0.75f, 1.0f};
  }
  sBool split = splitX > left && splitX < right;
  sU32 c1 = FadeColour(colour, 1), c2 = FadeColour(splitColour, 1);
  for (sInt i = 0; i < n; i++) {
    const Piece& p = pieces[i];
    // At exactly 32 units the body is empty, and u() would divide by its zero width.
    if (p.x1 <= p.x0) continue;
    // Finds the texture position at the cut so that the pattern runs on across it. On a bar from 0
    // to 248 split at 188, the body spans 16 to 232 and u becomes about 0.648.
    auto u = [&p](sF32 x) { return p.u0 + (p.u1 - p.u0) * (x - p.x0) / (p.x1 - p.x0); };
    if (!split || splitX >= p.x1) {
      DrawSprite(sprite, p.x0, top, p.x1, bottom, c1, 0.5f, p.u0, 0.0f, p.u1, 1.0f);
    } else if (splitX <= p.x0) {
      DrawSprite(splitSprite, p.x0, top, p.x1, bottom, c2, 0.5f, p.u0, 0.0f, p.u1, 1.0f);
    } else {
      DrawSprite(sprite, p.x0, top, splitX, bottom, c1, 0.5f, p.u0, 0.0f, u(splitX), 1.0f);
      DrawSprite(splitSprite, splitX, top, p.x1, bottom, c2, 0.5f, u(splitX), 0.0f, p.u1, 1.0f);
    }
  }
}

// Writes three quads of four corners, so quads and, unless it is null, uv must each hold 24
// floats. Nothing is drawn here; the caller maps and submits the corners.
void sMenuElem::DrawBar(sF32 x1, sF32 y1, sF32 x2, sF32 y2, sU32, sF32* quads, sF32* uv) {
  sF32 dx = x2 - x1, dy = y2 - y1;
  sF32 len = std::sqrt(dx * dx + dy * dy);
  // Keeps a line of zero length from dividing by zero; its corners then all fall on one point.
  if (len <= 0.0f) len = 1.0f;
  sF32 tx = dx / len, ty = dy / len;  // along the line
  sF32 nx = -ty * 2.0f, ny = tx * 2.0f;  // 2 units across
  sF32 ex = tx * 6.0f, ey = ty * 6.0f;   // caps reach 6 units on
  // Quad corners in the order: side A at the start, side A at the end, side B at the end, side B at the start.
  const sF32 pts[3][4][2] = {
      {{x1 - ex + nx, y1 - ey + ny}, {x1 + nx, y1 + ny}, {x1 - nx, y1 - ny}, {x1 - ex - nx, y1 - ey - ny}},
      {{x1 + nx, y1 + ny}, {x2 + nx, y2 + ny}, {x2 - nx, y2 - ny}, {x1 - nx, y1 - ny}},
      {{x2 + nx, y2 + ny}, {x2 + ex + nx, y2 + ey + ny}, {x2 + ex - nx, y2 + ey - ny}, {x2 - nx, y2 - ny}},
  };
  const sF32 us[3][2] = {{0.1f, 0.25f}, {0.25f, 0.75f}, {0.75f, 0.9f}};
  for (sInt q = 0; q < 3; q++)
    for (sInt k = 0; k < 4; k++) {
      quads[(q * 4 + k) * 2 + 0] = pts[q][k][0];
      quads[(q * 4 + k) * 2 + 1] = pts[q][k][1];
      if (uv) {
        // Corners 0 and 3 lie at the start of a quad and take its lower u; corners 0 and 1 lie on
        // side A and take v = 1.
        uv[(q * 4 + k) * 2 + 0] = (k == 0 || k == 3) ? us[q][0] : us[q][1];
        uv[(q * 4 + k) * 2 + 1] = (k == 0 || k == 1) ? 1.0f : 0.0f;
      }
    }
}

void sMenuElem::DrawLineGraph(const sF32* values, sInt count, sInt left, sInt top, sInt right, sInt bottom,
                              sU32 colour, sF32 range) {
  // One value makes no line, and the spacing below divides by count - 1.
  if (count < 2 || !sprites) return;
  // The scale follows the range unless a value exceeds it, so tall graphs shrink to fit instead of
  // being cut off.
  sF32 m = range;
  for (sInt i = 0; i < count; i++) m = values[i] > m ? values[i] : m;
  sF32 div = m - 1.0f;
  if (div == 0.0f) div = 1.0f;
  sU32 c = FadeColour(colour, 1);
  // With a range of 11 the divisor is 10, so between a top of 100 and a bottom of 300 a value of 5
  // lands at y = 190.
  auto point = [&](sInt i, sF32& x, sF32& y) {
    x = sF32(left) + sF32(i) * sF32(right - left) / sF32(count - 1);
    y = sF32(bottom) - 10.0f - values[i] * sF32(bottom - top) / div;
  };
  for (sInt i = 0; i + 1 < count; i++) {
    sF32 ax, ay, bx, by;
    point(i, ax, ay);
    point(i + 1, bx, by);
    sF32 q[24], uv[24];
    DrawBar(ax, ay, bx, by, c, q, uv);
    for (sInt k = 0; k < 3; k++) {
      sSpriteVertex v[4];
      for (sInt j = 0; j < 4; j++) {
        sInt o = (k * 4 + j) * 2;
        sF32 px = q[o];
        // DrawBar worked in layout units, so each corner's x is mapped only now, just before it
        // goes to the sprite handler.
        ToScreenX(px);
        v[j].Set(px, q[o + 1], c, uv[o], uv[o + 1], uv[o], uv[o + 1], 0.5f);
      }
      sprites->AddQuad(333, v[0], v[1], v[2], v[3]);
    }
  }
}
