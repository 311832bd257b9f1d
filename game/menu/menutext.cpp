// The toolkit's menu samples, typing with the keyboard, and the character wheel of the pad.
#include <cmath>

#include "base/_input.hpp"
#include "base/font/fonthandler.hpp"
#include "base/media/sound.hpp"
#include "game/main.hpp"
#include "game/menu.hpp"
#include "game/menuelem.hpp"
#include "game/text.hpp"

namespace {

// Entries in one wheel table. Wheel positions wrap modulo this number, so both sWheelLower and
// sWheelUpper must hold at least 40 characters.
constexpr sInt kWheelChars = 40;
constexpr sInt kWheelTextMax = 32;      // characters a wheel entry takes
constexpr sF32 kWheelWidthMax = 127.0f;  // units of the typed text in the text font
constexpr sU32 kMinusKey = 0x8001FFDF;  // the key that gives "-" in names with languages 1 and 2
constexpr sU32 kOrange = 0x00FF851E;

// Started flags of the looping menu samples.
sU8 gSampleStarted[sMENU_SAMPLES];

// Whether a menu sample's group is switched on by the volume settings.
sBool SampleGroupOn(sInt id) {
  const sOptions& o = sTheMain.saveData.options;
  if (id == 13) return o.pairs[4].on != 0;
  // Id 13 has its own switch. Id 12 and those from 17 up share another, which leaves 0-11 and
  // 14-16 for the last line.
  if (id == 12 || id >= 17) return o.pairs[6].on != 0;
  return o.pairs[5].on != 0;
}

sInt TextLength(const sChar16* t) { return t ? sWStrLen(t) : 0; }

// Width of a text with one more character, measured at scale 1.0.
sF32 WidthWith(mFont* font, const sChar16* text, sChar16 c) {
  if (!font) return 0.0f;
  sChar16 probe[256];
  sInt n = TextLength(text);
  // The probe holds 256 units: at most 254 of the text, the new character and the terminator.
  if (n > 254) n = 254;
  for (sInt i = 0; i < n; i++) probe[i] = text[i];
  probe[n] = c;
  probe[n + 1] = 0;
  sF32 sx, sy;
  // The caller's scale is put back after measuring, because drawing with the same font relies on
  // it.
  font->GetScale(&sx, &sy);
  font->SetScaleXY(1.0f, 1.0f);
  sF32 w = font->GetTextWidth(probe);
  font->SetScaleXY(sx, sy);
  return w;
}

sBool IsSeparator(sChar16 c) { return c == u' ' || c == u'-' || c == u'.'; }

sBool IsAsciiLetterOrDigit(sChar16 c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

// The character a name takes for a key, 0 for none.
sChar16 NameCharacter(sU32 code, sInt language) {
  sChar16 c = sChar16(code & 0xFFFF);
  if (language == 0) {
    if (code & sKEYQ_BREAK) return 0;
    if (c == u'.' || c == u' ' || c == u'-' || IsAsciiLetterOrDigit(c) || c == 228 || c == 246 || c == 252) return c;
    return 0;
  }
  if (language == 1 || language == 2) {
    // This exact code is compared before the release test, so the key gives its character even if
    // the code carries the release flag.
    if (code == kMinusKey) return u'-';
    if (code & sKEYQ_BREAK) return 0;
    // Languages 1 and 2 swap y and z in both cases. The swap has to come before the general letter
    // test, which would pass them unchanged.
    if (c == u'y') return u'z';
    if (c == u'z') return u'y';
    if (c == u'Y') return u'Z';
    if (c == u'Z') return u'Y';
    if (c == u'.' || c == u' ' || IsAsciiLetterOrDigit(c)) return c;
  }
  return 0;
}

void RemoveLast(sChar16* text) {
  sInt n = TextLength(text);
  if (n > 0) text[n - 1] = 0;
}

void Append(sChar16* text, sInt size, sChar16 c) {
  sInt n = TextLength(text);
  // The size counts the terminator: with size 33 a text of 32 characters takes no more, and the
  // call leaves it as it is.
  if (n + 1 >= size) return;
  text[n] = c;
  text[n + 1] = 0;
}

const sChar16* WheelTable(sBool lower) {
  if (lower) return sWheelLower;
  return sWheelUpper;
}

sInt MenuLanguage() { return sTheMain.menu ? sTheMain.menu->language : sTheMain.saveData.options.language; }

// The wheel's colour at a character's place c (x is the wheel's left edge).
sU32 WheelColour(sF32 c, sF32 x) {
  auto orange = [](sF32 alpha) { return sU32(sInt(alpha + 0.5f)) << 24 | kOrange; };
  if (c >= x + 192.0f && c < x + 202.0f) return 0xFFFFFFFF;
  // The alpha rises from 0 at x + 10 towards the white centre band and falls again behind it. For
  // c = x + 112 it is 102 * 238 / 202 = 120.2, rounded to 120. Outside both ramps the plain orange
  // has alpha 0, which CharWheel takes as "do not draw".
  if (c >= x + 10.0f && c < x + 192.0f) return orange((c - x - 10.0f) * 238.0f / 202.0f);
  if (c >= x + 202.0f && c <= x + 394.0f) return orange((x + 394.0f - c) * 238.0f / 202.0f);
  return kOrange;
}

}  // namespace

// ---- samples ----

void sMenuElem::PlaySample(sInt id) {
  if (id < 0 || id >= sMENU_SAMPLES) return;
  // The observer is told before the settings and the sound system are checked, so it also hears of
  // samples that stay silent.
  if (sMenuElemSampleObserver) sMenuElemSampleObserver(id);
  if (!SampleGroupOn(id) || !sSound) return;
  sSoundSample* s = sSound->GetSample(id);
  if (!s || !s->InUse) return;
  if (!s->Loop) {
    sSound->Play(id, 0, s->Volume, 0);
  } else if (!gSampleStarted[id]) {
    sSound->Play(id, 0, s->Volume, 0);
    gSampleStarted[id] = 1;
  }
}

void sMenuElem::StopSample(sInt id) {
  if (id < 0 || id >= sMENU_SAMPLES) return;
  if (sSound) sSound->Stop(id);
  gSampleStarted[id] = 0;
}

void sMenuElem::SetSampleVolume(sInt id, sF32 volume) {
  if (id < 0 || id >= sMENU_SAMPLES) return;
  // Only the sample's stored volume changes here, cut to a whole number; PlaySample passes it on
  // at the next start.
  if (sSoundSample* s = sSound ? sSound->GetSample(id) : nullptr) s->Volume = sInt(volume);
}

void sMenuElem::ReleaseSamples() {
  if (sSound) {
    sSound->FreeAllSamples();
    sSound->FreeAllSamples();
  }
  // A flag left set would keep PlaySample from starting a loop after the samples are loaded again.
  for (sU8& f : gSampleStarted) f = 0;
  sLog("<SOUND> Released all samples!\n");
}

// ---- keyboard text ----

void sMenuElem::SetTextTarget(sChar16* target, sF32 widthLimit, mFont* font) {
  textTarget = frameTextTarget = target;
  textWidthLimit = widthLimit;
  // Without a font the previous text font stays in use for the width limit.
  if (font) textFont = font;
}

void sMenuElem::ClearTextTarget() { textTarget = nullptr; }

void sMenuElem::StartTextInput() {
  wheelIndex = 0;
  wheelLowerCase = 0;
  // The first character that CharWheel enters after this replaces the whole text and switches the
  // wheel to lower case.
  capitaliseNext = 1;
}

sBool sMenuElem::TextField(sChar16* text, sInt size, sF32 left, sF32 top, sF32 right, sF32 bottom, sBool noBox,
                           sInt mode) {
  if (!noBox) DrawBox(left, top, right, bottom);
  textTarget = frameTextTarget = text;
  textMode = mode;
  if (text && text[0]) {
    sChar16 shown[256];
    sFormatTextArgs(shown, 256, u"%s|", text);
    DrawText(shown, left, top, 1, 1, sMENU_WHITE, sMENU_SHADOW, 1);
  }
  textMax = size;
  textWidthLimit = right - left - 10.0f;
  // OnTextKey sets the flag on Enter and it is consumed here, so one Enter gives one true result.
  if (textDone) {
    textDone = 0;
    return true;
  }
  return false;
}

void sMenuElem::OnTextKey(sU32 code) {
  // Clears bits 17 to 30 and keeps bit 31 and the low 17 bits. The minus key's code fits in what
  // is left, so NameCharacter can compare it as a whole.
  code &= ~0x7FFE0000u;
  sChar16* text = textTarget;
  if (!text) return;
  sU32 key = code & sKEYQ_MASK;
  if (key == '#' || (key >= 0x10020 && key <= 0x1002C)) return;
  sBool release = (code & sKEYQ_BREAK) != 0;
  if (key == sKEY_BACKSPACE) {
    if (!release) RemoveLast(text);
    return;
  }
  if (key == sKEY_ENTER) {
    if (release) return;
    textDone = 1;
    // Enter reports the field as done even when it is empty, but editing ends only when there is
    // text.
    if (text[0]) textEdit = 0;
    return;
  }
  sChar16 c = 0;
  if (textMode == 0) {
    // Mode 0 takes any pressed character from 32 up, without the name rules. A mode other than 0
    // and 1 enters nothing.
    if (!release && key >= 32 && key < 0x10000) c = sChar16(key);
  } else if (textMode == 1) {
    c = NameCharacter(code, MenuLanguage());
  }
  if (!c) return;
  mFont* glyphs = FontOfKind(1);
  // A character without width in this font is refused. The font is checked first, since WidthWith
  // gives 0 without one and every key would be dropped.
  if (glyphs && WidthWith(glyphs, u"", c) <= 0.0f) return;
  if (textMode == 1 && IsSeparator(c)) {
    // A name may not begin with a separator or have two in a row: after "Anna-" a blank is
    // refused.
    sInt n = TextLength(text);
    if (n == 0 || IsSeparator(text[n - 1])) return;
  }
  if (WidthWith(textFont, text, c) >= textWidthLimit) return;
  Append(text, textMax, c);
}

// ---- character wheel ----

void sMenuElem::CharWheel(sChar16* text, sF32 x, sF32 y, sBool* done, sBool* cancel) {
  *done = *cancel = false;
  if (!textTargetPrev) StartTextInput();
  frameTextTarget = text;  // the frame's target only: keys reach the wheel as wheelKey
  textMode = 1;
  if (mouseMode) {
    SetFocus(0);
  } else {
    // MoveCharWheel counts the index up and down without wrapping it, so it can be negative here:
    // -1 becomes 39.
    wheelIndex = ((wheelIndex % kWheelChars) + kWheelChars) % kWheelChars;
    const sChar16* table = WheelTable(wheelLowerCase);
    mFont* glyphFont = wheelLowerCase ? bigFont : capsFont;
    for (sInt i = 0; i < 23; i++) {
      // Slot 5 holds the selected character: at offset 0 it stands at x + 200, inside the white
      // band of WheelColour. Adding two table lengths keeps the index positive before the modulo,
      // since slot 0 would otherwise reach -5.
      sChar16 ch = table[(wheelIndex - 5 + i + 2 * kWheelChars) % kWheelChars];
      sF32 c = sF32(sInt(std::floor(x + sF32(i) * 40.0f + wheelOffset + 0.5f)));
      sU32 colour = WheelColour(c, x);
      if ((colour >> 24) == 0) continue;
      DrawFrame(c + 4.0f, y + 5.0f, c + 26.0f, y + 30.0f, 288, colour, false);
      if (glyphFont) {
        sChar16 glyph[2] = {ch, 0};
        // Centres the glyph on its place: a width of 14 gives 17 - 7 = 10.
        sF32 g = sF32(sInt(std::floor(17.0f - glyphFont->GetTextWidth(glyph) / 2.0f + 0.5f)));
        sF32 gx = c + g - 4.0f;
        ToScreenX(gx);
        glyphFont->DrawText(gx, y, glyph, FadeColour(colour, 1));
      }
    }
  }
  DrawBox(x + 134.0f, y - 85.0f, x + 284.0f, y - 61.0f);
  DrawText(text, x + 206.0f, y - 85.0f, 2, 2, sMENU_WHITE, sMENU_SHADOW, 1);

  sInt action = 0;
  TextButton(308, sGetText(wheelLowerCase ? 49 : 48), 1, &action, 40.0f, 425.0f);
  TextButton(312, sGetText(11), 2, &action, 40.0f, 465.0f);
  TextButton(369, sGetText(5), 3, &action, 40.0f, 505.0f);
  TextButton(371, sGetText(3), 4, &action, 40.0f, 545.0f);
  sChar16 enter = 0;
  switch (action) {
    case 1:
      wheelLowerCase = !wheelLowerCase;
      break;
    case 2:
      RemoveLast(text);
      break;
    case 3:
      *cancel = true;
      break;
    case 4:
      // The same action enters the selected character while the wheel has the focus, and finishes
      // the entry when the focus is elsewhere.
      if (GetFocus() == 0)
        enter = WheelTable(wheelLowerCase)[wheelIndex % kWheelChars];
      else
        *done = true;
      break;
    default:
      break;
  }
  // A typed key counts only when the wheel itself entered nothing this time, and is cleared once
  // used so that it is not entered again.
  if (!enter && wheelKey && !padMode) {
    enter = sChar16(wheelKey);
    wheelKey = 0;
  }
  if (enter) {
    if (capitaliseNext) {
      text[0] = enter;
      text[1] = 0;
      wheelLowerCase = 1;
      capitaliseNext = 0;
    } else if (TextLength(text) < kWheelTextMax && WidthWith(textFont, text, enter) < kWheelWidthMax) {
      Append(text, kWheelTextMax + 1, enter);
    }
  }

  // The wheel's row is registered ahead of the finish row; this method and MoveCharWheel take
  // focus 0 to be the wheel.
  RegisterWidget(y - 20.0f, 44.0f);
  if (mouseMode) {
    sInt finish = 0;
    TextButton(371, sGetText(47), 1, &finish, x + 115.0f, y + 117.0f);
    if (finish) *done = true;
  } else {
    RegisterWidget(y + 100.0f, 32.0f);
    DrawSprite(371, x + 115.0f, y + 117.0f, -1.0f, -1.0f, FadeColour(sMENU_WHITE, 1), 0.5f);
    DrawText(sGetText(47), x + 155.0f, y + 125.0f, 1, 1, sMENU_WHITE, sMENU_SHADOW, 1);
  }
}

void sMenuElem::MoveCharWheel() {
  if (GetFocus() != 0) return;
  sMain& m = sTheMain;
  sBool right = m.padHeld[5] || rightKeyDown;
  sBool left = m.padHeld[7] || leftKeyDown;
  if (right) {
    // Holding a direction gains one unit of speed per call up to 100, and letting go loses 15, so
    // the wheel runs on briefly. Right wins when both are held.
    if (wheelSpeed < 100) wheelSpeed++;
    wheelDirection = 1;
  } else if (left) {
    if (wheelSpeed < 100) wheelSpeed++;
    wheelDirection = -1;
  } else {
    wheelSpeed -= 15;
    if (wheelSpeed < 0) wheelSpeed = 0;
  }
  if (wheelSpeed > 0) {
    // At full speed this is 100 * 0.03 = 3 units per call, well below the 40 of a slot, so one
    // slot correction per call is enough.
    wheelOffset += sF32(wheelDirection) * sF32(wheelSpeed) * 0.03f;
  } else if (wheelDirection != 0) {
    // Once the speed is gone, the wheel creeps one unit per call to the next slot edge and stops
    // there. From offset 12 to the right it reaches 40 after 28 calls, which moves the index down
    // by one; to the left it reaches 0 and the index stays.
    wheelOffset += sF32(wheelDirection);
    if (wheelOffset <= 0.0f || wheelOffset >= 40.0f) {
      if (wheelOffset >= 40.0f) wheelIndex--;
      wheelOffset = 0.0f;
      wheelDirection = 0;
      return;
    }
  }
  if (wheelOffset < 0.0f) {
    // Index and offset change together so that the picture does not jump: offset -1 becomes 39
    // with the next index, and each character keeps its place.
    wheelIndex++;
    wheelOffset += 40.0f;
  } else if (wheelOffset > 40.0f) {
    wheelIndex--;
    wheelOffset -= 40.0f;
  }
}
