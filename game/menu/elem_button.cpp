// The toolkit's buttons, texts, titles, frames and boxes.
#include <cmath>

#include "base/_math.hpp"
#include "base/font/fonthandler.hpp"
#include "base/sprite/sprite.hpp"
#include "game/main.hpp"
#include "game/menuelem.hpp"

namespace {

sBool IsBack(sInt id) { return id == 369 || id == 383 || id == 414 || id == 423; }
sBool IsForward(sInt id) { return id == 371 || id == 381 || id == 421 || id == 426; }
sBool IsLess(sInt id) { return id == 295 || id == 301; }
sBool IsMore(sInt id) { return id == 297 || id == 299; }
// Firing one of these sets restoreOnFadeEnd. Id 383 also answers Escape but leaves that flag
// alone.
sBool Restores(sInt id) { return id == 369 || id == 414 || id == 423; }

// Pad buttons 1-4 are the logical buttons 0, 2, 1 and 3.
sBool PadPressed(sInt button) {
  static const sInt kLogical[4] = {0, 2, 1, 3};
  // The button must be 1 to 4, as it indexes the table directly.
  return sTheMain.padPressed[kLogical[button - 1]] != 0;
}

// The right and bottom edges are outside, so a point on the border of two adjoining rectangles
// hits just one.
sBool Inside(sF32 x, sF32 y, sF32 x0, sF32 y0, sF32 x1, sF32 y1) { return x >= x0 && y >= y0 && x < x1 && y < y1; }

// The rectangle of a button at (x, y) or the cursor, in its sprite's own size: mapped, or (for positions
// already in screen units) only its width scaled.
void PlaceButton(sMenuElem& e, sInt id, sF32 x, sF32 y, sBool mapped, sF32* r) {
  // A -1 in either coordinate keeps the running cursor, which lets buttons follow one another down
  // a column.
  if (x != -1.0f && y != -1.0f) e.cursorX = x, e.cursorY = y;
  // Sprite id + 1 is the pressed picture, so both must be loaded before the button is placed.
  sVERIFY(e.HasSprite(id) && e.HasSprite(id + 1));
  sF32 w, h;
  e.SpriteSize(id, &w, &h);
  r[0] = e.cursorX, r[1] = e.cursorY, r[2] = e.cursorX + w, r[3] = e.cursorY + h;
  if (mapped)
    e.ToScreen(r[0], r[2]);
  else
    r[2] = e.cursorX + w * e.xScale;
}

}  // namespace

void sMenuElem::SpriteButton(sInt id, sInt value, sInt* target, sF32 x, sF32 y, sBool arrowRole,
                             sBool activeInDialog, sBool disabled, sBool draw, sBool repeat) {
  sF32 r[4];
  PlaceButton(*this, id, x, y, true, r);
  ButtonCore(id, value, target, r[0], r[1], r[2], r[3], arrowRole, activeInDialog, disabled, draw, repeat);
}

// Works like SpriteButton but passes mapped as false: the left edge stays at cursorX and only the
// width follows xScale.
void sMenuElem::SpriteToggle(sInt id, sInt value, sInt* target, sF32 x, sF32 y, sBool arrowRole,
                             sBool activeInDialog, sBool disabled, sBool draw, sBool repeat) {
  sF32 r[4];
  PlaceButton(*this, id, x, y, false, r);
  ButtonCore(id, value, target, r[0], r[1], r[2], r[3], arrowRole, activeInDialog, disabled, draw, repeat);
}

// Input goes first to mouse, focused arrows and shortcut keys, then to the pad. A hit writes the
// value to the target and shows the pressed picture for this call. The focus test uses widgetCount
// but does not raise it here, so a caller that wants a widget of its own must register it.
void sMenuElem::ButtonCore(sInt id, sInt value, sInt* target, sF32 x0, sF32 y0, sF32 x1, sF32 y1, sBool arrowRole,
                           sBool activeInDialog, sBool disabled, sBool draw, sBool repeat) {
  sMain& m = sTheMain;
  sBool blocked = dialogActive && !activeInDialog;
  sInt write = blocked ? *target : value;
  // Kinds 1, 2 and 4 (Enter, Escape, function keys) fire from anywhere on the page. Kind 3, the
  // left and right keys, needs the focus, because several rows may carry the same arrow ids.
  sInt kind = 0;
  if (frameKey == sInt(sKEY_ENTER) && IsForward(id)) kind = 1;
  else if (frameKey == sInt(sKEY_ESCAPE) && IsBack(id)) kind = 2;
  else if ((frameKey == sInt(sKEY_LEFT) && IsLess(id)) || (frameKey == sInt(sKEY_RIGHT) && IsMore(id))) kind = 3;
  else if ((frameKey == sInt(sKEY_F1) && (id == 415 || id == 424)) ||
           (frameKey == sInt(sKEY_F1 + 1) && (id == 416 || id == 425)))
    kind = 4;
  sInt image = id;
  auto fire = [&](sBool shortcut) {
    *target = write;
    // The key is used up, so a button handled later in the frame does not react to it too.
    if (shortcut) frameKey = 0;
    if (id == 369) {
      PlaySample(6);
      restoreOnFadeEnd = 1;
    } else {
      PlaySample(5);
      if (Restores(id)) restoreOnFadeEnd = 1;
    }
    image = id + 1;
  };
  if (!blocked && !disabled && !textEdit) {
    sBool focused = GetFocus() == widgetCount;
    sBool candidate = (mouseMode && Inside(m.cursorX, m.cursorY, x0, y0, x1, y1)) ||
                      (focused && ((m.padHeld[7] && IsLess(id)) || (m.padHeld[5] && IsMore(id)) ||
                                   (kind == 3 && (IsLess(id) || IsMore(id))))) ||
                      kind == 1 || kind == 2 || kind == 4;
    if (candidate) {
      sBool pressed = repeat ? click != 0 : m.mouseClicked != 0;
      // The timer is set as soon as the button is a candidate, even when nothing is pressed.
      if (hoverTimer) *hoverTimer = 200;
      if (pressed && !AnyDirection() && mouseMode && Inside(m.cursorX, m.cursorY, x0, y0, x1, y1)) {
        fire(false);
      } else if (focused && arrowRole && ((IsLess(id) && dirLeft) || (IsMore(id) && dirRight))) {
        fire(false);
      } else if (kind != 0 && (kind != 3 || focused)) {
        fire(true);
      }
    }
    // Pad buttons need neither focus nor pointer, just a matching id. CornerButton supplies such
    // ids when the mouse is not in use: 421, 414, 415 and 416 answer pad buttons 1, 2, 3 and 4.
    if (!rawKeys) {
      sBool pad = (PadPressed(1) && (id == 421 || id == 426)) || (PadPressed(2) && (id == 414 || id == 423)) ||
                  (PadPressed(3) && (id == 415 || id == 424 || id == 407 || id == 409)) ||
                  (PadPressed(4) && (id == 416 || id == 425 || id == 403 || id == 405));
      if (pad) {
        *target = write;
        if (id == 414 || id == 423) {
          restoreOnFadeEnd = 1;
          PlaySample(6);
        } else {
          PlaySample(5);
        }
        image = id + 1;
      }
    }
  }
  if (draw && sprites && sMenuElemDrawObserver) sMenuElemDrawObserver({image, nullptr, x0, y0, x1, y1, sMENU_WHITE});
  if (draw && sprites)
    sprites->AddSprite(image, x0, y0, x1, y1, FadeColour(disabled ? 0x80FFFFFF : sMENU_WHITE, 1), 0.95f, 0, 0, 1, 1,
                       0, 0, 1, 1);
  // The cursor moves on even when draw is false, so the layout below does not depend on drawing.
  cursorY += 42.0f;
}

void sMenuElem::TextButton(sInt id, const sChar16* text, sInt value, sInt* target, sF32 x, sF32 y,
                           sBool activeInDialog, sBool disabled) {
  // A blocked button is left out altogether: it is not drawn and the cursor does not move.
  if (dialogActive && !activeInDialog) return;
  // An x of exactly 40 marks the column that gets a panel. The smallest y of its buttons is kept
  // as the panel's request.
  if (x == 40.0f) {
    panelOn = 1;
    if (y < panelRequest) panelRequest = y;
  }
  // During a fade the button is drawn half transparent and takes no input.
  if (fading) disabled = true;
  if (x != -1.0f && y != -1.0f) cursorX = x, cursorY = y;
  // Saved because SpriteButton moves cursorY down by 42 before the label is drawn.
  sF32 bx = cursorX, by = cursorY;
  SpriteButton(id, value, target, bx, by, true, activeInDialog, disabled, true, false);
  DrawText(text, bx + 40.0f, by + 8.0f, 1, 1, sMENU_WHITE, sMENU_SHADOW, 1);
}

// Picks the id for the input device, and with it the keys and pad buttons ButtonCore accepts. With
// the mouse, 375 is turned into 373; other ids pass through unchanged.
void sMenuElem::CornerButton(sInt id, const sChar16* text, sInt value, sInt* target, sF32 x, sF32 y,
                             sBool activeInDialog, sBool disabled) {
  if (!mouseMode) {
    if (id == 369) id = 414;
    else if (id == 371) id = 421;
    else if (id == 373) id = 415;
    else if (id == 375) id = 416;
  } else if (id == 375) {
    id = 373;
  }
  TextButton(id, text, value, target, x, y, activeInDialog, disabled);
}

// Draws a menu row that is a focus widget of its own and writes the value when fired. Pointing at
// it moves the focus there. A click must land inside the row, while Enter and pad button 1 need
// just the focus.
void sMenuElem::EntryButton(sInt id, const sChar16* text, sInt value, sInt* target, sF32 x, sF32 y, sBool disabled,
                            sInt icon, sF32 iconX, sF32 iconY, sF32 iconW, sF32 iconH) {
  sMain& m = sTheMain;
  noFocusMarker = 1;
  if (x != -1.0f && y != -1.0f) cursorX = x, cursorY = y;
  if (id == -1) id = 8;
  sVERIFY(HasSprite(id) && HasSprite(id + 1));
  sF32 ex = cursorX, ey = cursorY;
  sF32 x0 = ex, x1 = ex + 256.0f, y0 = ey, y1 = ey + 64.0f;
  ToScreen(x0, x1);
  sBool inside = Inside(m.cursorX, m.cursorY, x0, y0, x1, y1);
  // The last test stops a row that already has the focus from taking it again and repeating the
  // sound.
  if (!dialogActive && !fading && !textEdit && mouseMode && inside && GetFocus() != widgetCount) {
    SetFocus(widgetCount);
    PlaySample(4);
  }
  sBool focused = GetFocus() == widgetCount;
  if (!fading && focused && !dialogOpen && !disabled && !textEdit) {
    sBool fire = (m.mouseClicked && !AnyDirection() && inside) || (!rawKeys && PadPressed(1)) ||
                 frameKey == sInt(sKEY_ENTER);
    if (fire) {
      *target = value;
      // Enter is cleared so that no later widget in this frame acts on the same press.
      if (frameKey == sInt(sKEY_ENTER)) frameKey = 0;
      PlaySample(id == 369 ? 6 : 5);
    }
  }
  // A disabled row still takes the focus and its place in the count; it refuses to fire and its
  // text is dimmed.
  if (disabled)
    DrawText(text, ex + 44.0f, ey + 8.0f, 7, 1, 0x7FFFFFFF, 0x7F467098, 2);
  else
    DrawText(text, ex + 44.0f, ey + 8.0f, 7, 1, sMENU_WHITE, sMENU_SHADOW, 2);
  if (sprites)
    sprites->AddSprite(focused ? id + 1 : id, x0, y0, x1, y1, FadeColour(sMENU_WHITE, 1), 0.95f, 0, 0, 1, 1, 0, 0,
                       1, 1);
  if (icon >= 0) DrawSprite(icon, ex + iconX, ey + iconY, ex + iconX + iconW, ey + iconY + iconH,
                            FadeColour(sMENU_WHITE, 1), 0.9f);
  // Rows beyond the array are still counted but not marked. The count goes up last, because the
  // focus tests above compare with this row's own number.
  if (widgetCount < sMENU_WIDGETS) widgetIsEntry[widgetCount] = 1;
  widgetCount++;
  cursorY = ey + 42.0f;
}

// Returns 2 in the frame the row fires and 0 otherwise. With corner set it sits at (40, 108), else
// at the running cursor.
sInt sMenuElem::EntryButtonAt(const sChar16* text, sInt, sBool disabled, sBool corner) {
  sInt answer = 0;
  if (corner)
    EntryButton(8, text, 2, &answer, 40.0f, 108.0f, disabled);
  else
    EntryButton(8, text, 2, &answer, -1.0f, -1.0f, disabled);
  return answer;
}

// The widget is registered before the early return, so a dialog or a missing focus does not leave
// it out. Returns true when the value was written.
sBool sMenuElem::FocusValue(sF32 y, sInt value, sInt* target) {
  sBool focused = GetFocus() == widgetCount;
  RegisterWidget(y, 32.0f);
  if (!focused || dialogActive) return false;
  if (keyMode && frameKey == sInt(sKEY_ENTER)) {
    *target = value;
    frameKey = 0;
    return true;
  }
  if (padMode && PadPressed(1)) {
    *target = value;
    return true;
  }
  return false;
}

void sMenuElem::FocusText(const sChar16* text, sInt value, sInt* target, sF32 x, sF32 y, sInt fontKind, sInt align) {
  DrawText(text, x, y, fontKind, align, sMENU_WHITE, sMENU_SHADOW, 1);
  // The fraction of y is cut before the offset: a y of 100.7 puts the widget at 82. The result is
  // dropped, so the caller learns of a press from the target.
  FocusValue(sF32(sInt(y)) - 18.0f, value, target);
}

// Left and right write the same value, so the caller passes the choice that should come next, not
// a direction. No confirming press is needed.
void sMenuElem::ChoiceRow(const sChar16* text, sInt value, sInt* target, sF32 x, sF32 y, sInt fontKind, sInt align,
                          sU32 colour, sU32 shadow, sInt depth) {
  registry.AddInt(target);
  if (y == -1.0f) y = textCursorY;
  sMain& m = sTheMain;
  if (GetFocus() == widgetCount && !dialogActive) {
    // Presses that come from the pad's repeat are left out, so holding a direction does not keep
    // switching the choice.
    sBool pad = (m.padPressed[7] || m.padPressed[5]) && !m.padRepeatFired;
    sBool key = frameKey == sInt(sKEY_LEFT) || frameKey == sInt(sKEY_RIGHT) || frameKey == 32;
    if (pad || key) {
      *target = value;
      PlaySample(5);
      if (key) frameKey = 0;
    }
  }
  // The widget's band follows the font: it starts 16 units above y for kind 1, 20 above for kind 2
  // and at y for the others.
  if (fontKind == 1)
    RegisterWidget(y - 16.0f, FontHeight(1) - 3.0f);
  else if (fontKind == 2)
    RegisterWidget(y - 20.0f, 32.0f);
  else
    RegisterWidget(y, 32.0f);
  // The two flags leave the colours unfaded and take x as already in screen units.
  DrawText(text, x, y - 2.0f, fontKind, align, colour, shadow, depth, true, false);
}

// Draws one line and moves the text cursor below it. Align 1 puts the left edge at x, 2 centres on
// x, and other values put the right edge there.
void sMenuElem::DrawText(const sChar16* text, sF32 x, sF32 y, sInt fontKind, sInt align, sU32 colour, sU32 shadow,
                         sInt depth, sBool noFade, sBool mapX) {
  // A -1 means "go on at the cursor" and must not be mapped. The cursor keeps the mapped x, so
  // following lines are not mapped twice.
  if (mapX && x != -1.0f) ToScreenX(x);
  if (x != -1.0f && y != -1.0f) textCursorX = x, textCursorY = y;
  mFont* f = FontOfKind(fontKind);
  if (!f) return;
  if (!noFade) colour = FadeColour(colour, 1), shadow = FadeColour(shadow, 1);
  sF32 tx = textCursorX, ty = textCursorY;
  if (text && text[0] && sMenuElemDrawObserver) sMenuElemDrawObserver({-1, text, tx, ty, tx, ty, colour});
  if (text && text[0]) {
    if (align == 2)
      tx -= f->GetTextWidth(text) / 2.0f;
    else if (align != 1)
      tx -= f->GetTextWidth(text);
    // Shadow copies go from the farthest to the nearest, with the text last on top: a depth of 3
    // draws offsets 3, 2 and 1.
    for (sInt k = depth; k >= 1; k--) f->DrawText(tx + sF32(k), ty + sF32(k), text, shadow);
    f->DrawText(tx, ty, text, colour);
  }
  // This also runs for a null or empty text, which therefore leaves a blank line.
  textCursorY += f->GetHeight() - 3.0f;
}

void sMenuElem::DrawTextIds(const sChar16* const* table, sInt first, sInt count, sF32 x, sF32 y, sInt fontKind,
                            sInt align) {
  // Only the first line gets the position; the others pass -1 and follow the text cursor.
  for (sInt i = 0; i < count; i++)
    DrawText(table[first + i], i == 0 ? x : -1.0f, i == 0 ? y : -1.0f, fontKind, align, sMENU_WHITE, sMENU_SHADOW, 1);
}

// Lines break just at "#"; there is no wrapping by width. The font's scale is changed for the box
// and put back at the end, so later texts in that font keep their size.
void sMenuElem::DrawTextBox(const sChar16* text, sF32 x, sF32 y, sInt, sF32 maxHeight, sF32 scale, sInt fontKind,
                            sInt align, sU32 colour, sU32 shadow) {
  mFont* f = FontOfKind(fontKind);
  if (!f || !text) return;
  sF32 sx = 1.0f, sy = 1.0f;
  f->GetScale(&sx, &sy);
  f->SetScaleXY(xScale * scale, scale);
  sF32 h = f->GetHeight();
  sF32 ly = y;
  const sChar16* p = text;
  sChar16 line[512];
  // The limit is tested where a line starts, so the last line may reach below maxHeight.
  while (*p && ly - y < maxHeight) {
    sInt n = 0;
    while (p[n] && p[n] != u'#') n++;
    // Characters after the first 511 of a line are dropped, since p still moves past the whole
    // line.
    sInt copy = n < 511 ? n : 511;
    for (sInt i = 0; i < copy; i++) line[i] = p[i];
    line[copy] = 0;
    DrawText(line, x, ly, fontKind, align, colour, shadow, 1);
    ly += h;
    p += n;
    // Just one "#" is taken, so "##" makes an empty line. Spaces after the break are dropped so
    // the next line starts flush.
    if (*p == u'#') p++;
    while (*p == u' ') p++;
  }
  f->SetScaleXY(sx, sy);
}

void sMenuElem::DrawTitle(const sChar16* text) {
  sF32 x = 400.0f;
  if (fading && fadeCounter < 256) {
    sF32 c = sF32(fadeCounter) / 256.0f;
    // Both curves meet the centre, 400, at a counter of 256. At 128 the title stands at 700 while
    // fading in and at 100 while fading out.
    x = fadingOut ? 400.0f * c * c : 400.0f * (2.0f - c * c);
  }
  DrawText(text, x, 27.0f, 6, 2, sMENU_WHITE, sMENU_SHADOW, 3);
  DrawSprite(10, 24.0f, 19.0f, 400.0f, 119.0f, FadeColour(sMENU_WHITE, 1), 0.95f);
  sMain& m = sTheMain;
  sF32 qx0 = 723.0f, qx1 = 742.0f;
  ToScreen(qx0, qx1);
  // This changes just the picture under the pointer; a click there is not handled here.
  sBool over = Inside(m.cursorX, m.cursorY, qx0, 31.0f, qx1, 50.0f);
  DrawSprite(over ? 12 : 11, 400.0f, 19.0f, 800.0f, 119.0f, FadeColour(sMENU_WHITE, 1), 0.95f);
}

// Scrolls the lines upward as textTimer grows, which happens outside this method. Lines fade over
// 20 units at both ends: 10 units below the top the alpha is 0.5.
void sMenuElem::DrawFadingLines(const sChar16* const* table, sInt first, sInt count, sF32 x, sF32 top, sInt,
                                sF32 bottom) {
  sF32 h = FontHeight(1);
  sF32 t = textTimer;
  sF32 mid = (top + bottom) / 2.0f;
  mFont* f = FontOfKind(1);
  for (sInt i = 0; i < count && f; i++) {
    // At exactly 10 the line would stand at bottom - 15, where the lower fade is zero, so lines
    // appear without a jump.
    if (t - sF32(i) * h <= 10.0f) continue;
    sF32 y = bottom - 5.0f + sF32(i) * h - t;
    sF32 a = y < mid ? 0.05f * (y - top) : 0.05f * (bottom - 15.0f - y);
    a = a < 0.01f ? 0.01f : a > 1.0f ? 1.0f : a;
    sU32 alpha = sU32(a * 255.0f);
    sU32 colour = FadeColour((alpha << 24) | 0xFFFFFF, 1);
    sU32 shadow = FadeColour((alpha << 24) | (sMENU_SHADOW & 0xFFFFFF), 1);
    DrawText(table[first + i], x, y, 1, 1, colour, shadow, 1, true, true);
  }
  // Starts over once the last line has moved above the top.
  if (bottom + sF32(count) * h - t < top) textTimer = 0.0f;
}

void sMenuElem::DrawGradient(sInt sprite, sF32 x0, sF32 y0, sF32 x1, sF32 y1, sF32 z) {
  if (!sprites) return;
  // Keeps the divisions below away from zero for very flat boxes.
  sF32 h = y1 - y0 - 8.0f;
  if (h < 1.0f) h = 1.0f;
  auto channel = [](sF32 v) { return sU32(v < 0.0f ? 0.0f : v > 255.0f ? 255.0f : v); };
  // The bottom colour depends on the height: 48 units give h = 40 and red 30, green 137, blue 213.
  // Taller boxes come closer to 29, 156, 240.
  sU32 bottom = 0xFF000000u | channel(29.0f + 40.0f / h) << 16 | channel(156.0f - 728.0f / h) << 8 |
                channel(240.0f - 1080.0f / h);
  sU32 topC = FadeColour(sMENU_DARKBLUE, 2);
  bottom = FadeColour(bottom, 2);
  ToScreen(x0, x1);
  // The solid middle of the sprite's picture.
  sSpriteVertex a, b, c, d;
  a.Set(x0, y0, topC, 0.5f, 0.5f, 0.5f, 0.5f, z);
  b.Set(x1, y0, topC, 0.5f, 0.5f, 0.5f, 0.5f, z);
  c.Set(x1, y1, bottom, 0.5f, 0.5f, 0.5f, 0.5f, z);
  d.Set(x0, y1, bottom, 0.5f, 0.5f, 0.5f, 0.5f, z);
  sprites->AddQuad(sprite, a, b, c, d);
}

namespace {

// The sprite whose solid middle fills a frame: rims without an inside take the filled frame or the shadow
// of their own draw order.
sInt FillSprite(sInt frame) {
  // DrawFrame takes a changed id as the sign of a rim, so a sprite that fills itself must come
  // back unchanged.
  if (frame == 287) return 288;
  if (frame == 3 || frame == 285) return 286;
  return frame;
}

}  // namespace

// Fills the middle first, then sets the border pieces around it at a different depth.
void sMenuElem::DrawFrame(sF32 left, sF32 top, sF32 right, sF32 bottom, sInt sprite, sU32 colour, sBool gradient) {
  sInt fill = FillSprite(sprite);
  if (gradient)
    DrawGradient(fill, left, top, right, bottom, 0.9f);
  else
    DrawSprite(fill, left, top, right, bottom, FadeColour(colour, 1), 0.9f, 0.5f, 0.5f, 0.5f, 0.5f);
  // Nine pieces 8 units outside the rectangle; corners take the outer texture quarters.
  sF32 xs[4] = {left - 8.0f, left, right, right + 8.0f};
  sF32 ys[4] = {top - 8.0f, top, bottom, bottom + 8.0f};
  const sF32 us[4] = {0.0f, 0.25f, 0.75f, 1.0f};
  // A filled frame's pieces take the fill colour (the gradient's top at the top), a rim is white.
  sBool rim = fill != sprite;
  sU32 c = FadeColour(rim ? sMENU_WHITE : gradient ? sMENU_DARKBLUE : colour, 1);
  for (sInt j = 0; j < 3; j++)
    for (sInt i = 0; i < 3; i++) {
      // The middle is already filled; drawing it again would darken or cover a transparent fill.
      if (i == 1 && j == 1) continue;
      DrawSprite(sprite, xs[i], ys[j], xs[i + 1], ys[j + 1], c, 0.85f, us[i], us[j], us[i + 1], us[j + 1]);
    }
}

void sMenuElem::DrawBox(sF32 left, sF32 top, sF32 right, sF32 bottom, sInt, sInt) {
  sF32 xs[4] = {left - 8.0f, left, right, right + 8.0f};
  sF32 ys[4] = {top - 8.0f, top, bottom, bottom + 8.0f};
  const sF32 us[4] = {0.0f, 0.25f, 0.75f, 1.0f};
  // The first pass lays a half-transparent black body, the second the white rim. Unlike DrawFrame,
  // both passes include the middle piece.
  for (sInt pass = 0; pass < 2; pass++) {
    sInt sprite = pass == 0 ? 286 : 285;
    sU32 c = FadeColour(pass == 0 ? 0x7F000000u : sMENU_WHITE, 1);
    for (sInt j = 0; j < 3; j++)
      for (sInt i = 0; i < 3; i++)
        DrawSprite(sprite, xs[i], ys[j], xs[i + 1], ys[j + 1], c, 0.9f, us[i], us[j], us[i + 1], us[j + 1]);
  }
  // The model is drawn only when both sides exceed 140 units. It is anchored 54 left of and 52
  // above the lower right corner.
  if (right - left > 140.0f && bottom - top > 140.0f) {
    sF32 p[3] = {right - 54.0f, bottom - 52.0f, -180.0f}, w[3];
    ScreenToWorld(p, w);
    DrawModelInBox(w[0], w[1], w[2], 0, 0x80000002);
  }
}

void sMenuElem::DrawPanel(sF32 x, sF32 y, sF32 height, sU32 topColour, sU32 bottomColour) {
  if (!sprites) return;
  // The panel is a strip 2 units wide centred on x, and its colour runs from top to bottom through
  // the corner colours.
  sF32 x0 = x - 1.0f, x1 = x + 1.0f;
  ToScreen(x0, x1);
  sU32 t = FadeColour(topColour, 1), b = FadeColour(bottomColour, 1);
  sSpriteVertex a, bb, c, d;
  a.Set(x0, y, t, 0, 0, 0, 0, 0.9f);
  bb.Set(x1, y, t, 1, 0, 1, 0, 0.9f);
  c.Set(x1, y + height, b, 1, 1, 1, 1, 0.9f);
  d.Set(x0, y + height, b, 0, 1, 0, 1, 0.9f);
  sprites->AddQuad(0, a, bb, c, d);
}

void sMenuElem::DrawHighlightBar(sF32 top, sF32 bottom) {
  sU32 p = PulseColour();
  // Halves all four channels at once; the mask removes the bit each channel receives from its
  // neighbour. 0xFF804020 becomes 0x7F402010.
  sU32 half = ((p >> 1) & 0x7F7F7F7F);
  DrawSprite(0, 326.0f, top, 756.0f, bottom, half, 0.9f);
}
