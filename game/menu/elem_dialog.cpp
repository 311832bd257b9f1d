// The toolkit's modal dialog: a framed box with a title, lines of text and a row (or list) of answers.
#include "base/font/fonthandler.hpp"
#include "base/sprite/sprite.hpp"
#include "game/main.hpp"
#include "game/menuelem.hpp"
#include "game/text.hpp"

namespace {

// Button flags in the order the button row takes them: label text and kind (1 forward, 2 back, 3 third).
struct DialogButton {
  sInt flag, text, kind;
};
// DialogFrame fills the button row from the right edge leftwards, so the first flag set in this
// order ends up furthest right.
constexpr DialogButton kButtons[] = {
    {0x1, 157, 1},  {0x2, 158, 2},  {0x10, 159, 1},  {0x20, 160, 2},  {0x40, 161, 3},    {0x400, 162, 1},
    {0x80, 163, 3}, {0x200, 164, 1}, {0x100, 165, 2}, {0x800, 166, 1}, {0x2000, 167, 1},
};
// The order of the rows in list mode.
constexpr sInt kListOrder[] = {0x800, 0x1, 0x2, 0x10, 0x20, 0x40, 0x400, 0x80, 0x200, 0x100, 0x2000};

constexpr sInt kLineChars = 49;

}  // namespace

// A flag that is not in kButtons gives an empty string rather than null, so the result can go
// straight to DrawText.
const sChar16* sMenuElem::DialogLabel(sInt flag) {
  for (const DialogButton& b : kButtons)
    if (b.flag == flag) return sGetText(b.text);
  return u"";
}

void sMenuElem::MessageBox(const sChar16* title, const sChar16* text, sInt flags, sInt, sInt, sF32 left, sF32 top,
                           sF32 right, sF32 bottom, sF32 textOffset) {
  // The zero fill leaves a terminator behind the copied text, which stops at 511 characters. The
  // line breaking below and DialogFrame both rely on it.
  for (sChar16& c : dialogText) c = 0;
  sInt len = 0;
  if (text)
    while (text[len] && len < 511) dialogText[len] = text[len], len++;
  // Lines of at most 49 characters, cut at the last blank; a line without one breaks after 49 characters.
  dialogLineCount = 0;
  dialogTextWidth = 0;
  sInt pos = 0;
  // Each pass cuts one line off by writing a terminator into dialogText, so the lines end up one
  // after another in the same buffer. With 60 characters and the last usable blank at index 45,
  // the first line is 0 to 44 and the next starts at 46.
  while (pos < len && dialogText[pos]) {
    dialogLineCount++;
    sInt rest = 0;
    while (dialogText[pos + rest]) rest++;
    sInt next;
    if (rest > kLineChars) {
      sInt cut = kLineChars;
      while (cut > 0 && dialogText[pos + cut] != u' ') cut--;
      if (dialogText[pos + cut] == u' ') {
        dialogText[pos + cut] = 0;
        next = pos + cut + 1;
      } else {
        // No blank: make room for a terminator after 49 characters (the last character is lost when full).
        if (len < 511) {
          // Moves the tail up from its end so that no character is overwritten before it has been
          // copied.
          for (sInt i = len; i > pos + kLineChars; i--) dialogText[i] = dialogText[i - 1];
          len++;
        }
        dialogText[pos + kLineChars] = 0;
        next = pos + kLineChars + 1;
      }
    } else {
      next = pos + rest;
    }
    // Measured only after the cut, since the terminator is what limits the width to this one line.
    sInt w = smallFont ? sInt(smallFont->GetTextWidth(dialogText + pos)) : 0;
    if (w > dialogTextWidth) dialogTextWidth = w;
    pos = next;
  }
  for (sChar16& c : dialogTitle) c = 0;
  dialogHasTitle = title && title[0] ? 1 : 0;
  if (dialogHasTitle) sWStrCopy(dialogTitle, title, 128);
  // Each button adds its label, 40 for the icon and 25 for the gap; starting at -25 takes off the
  // gap after the last one. Two labels of 100 give 305, which is 140 + 25 + 140.
  dialogButtonsWidth = -25.0f;
  if (!(flags & sDLG_LIST))
    for (const DialogButton& b : kButtons)
      if (flags & b.flag) dialogButtonsWidth += TextWidth(sGetText(b.text), 8) + 65.0f;
  // -1 asks DialogFrame to centre the box, so it must stay unmapped. Other x values are stored in
  // screen units and turned back by DialogFrame.
  if (left != -1.0f) ToScreenX(left);
  if (right != -1.0f) ToScreenX(right);
  dialogLeft = left, dialogTop = top, dialogRight = right, dialogBottom = bottom;
  dialogTextOffset = textOffset;
  dialogFlags = flags;
  dialogOpen = 1;
}

// Runs once per frame while the dialog is open. The text must be the buffer MessageBox has cut,
// because lines are found by walking over dialogLineCount terminators.
void sMenuElem::DialogFrame(const sChar16*, const sChar16* text, sInt flags) {
  sBool list = (flags & sDLG_LIST) != 0;
  if (!list && sprites) {
    sF32 screenW = 800.0f * xScale + 2.0f * xOffset;
    sprites->AddSprite(6, 0.0f, 0.0f, screenW, 600.0f, 0x7F111111, 0.99f, 0, 0, 1, 1, 0, 0, 1, 1);
  }
  sF32 lineH = smallFont ? smallFont->GetHeight() : 0.0f;
  // The box is at least 400 wide: a text width of 300 gives 400, one of 500 gives 532.
  sInt width = dialogTextWidth + 32 < 400 ? 400 : dialogTextWidth + 32;
  sInt height = sInt(sF32(dialogLineCount) * lineH) + 32 + (dialogHasTitle ? 24 : 0);
  auto unmap = [this](sF32 x) { return (x - xOffset) / xScale; };
  sF32 left = dialogLeft == -1.0f ? sF32(400 - width / 2) : unmap(dialogLeft);
  sF32 top = dialogTop == -1.0f ? sF32(300 - height / 2) : dialogTop;
  sF32 right = dialogRight == -1.0f ? left + sF32(width) : unmap(dialogRight);
  sF32 bottom = dialogBottom == -1.0f ? top + sF32(height) : dialogBottom;

  // One framed body; a title takes a dark band over its top 32 units.
  DrawFrame(left, top, right, bottom, 287, sMENU_WHITE, true);
  if (dialogHasTitle) {
    DrawSprite(288, left, top, right, top + 32.0f, FadeColour(sMENU_DARKBLUE, 1), 0.9f, 0.5f, 0.5f, 0.5f, 0.5f);
    DrawText(dialogTitle, 400.0f, top + (32.0f - lineH) / 2.0f, 8, 2, sMENU_WHITE, sMENU_SHADOW, 1);
  }
  sF32 y = top + 20.0f + dialogTextOffset + (dialogHasTitle ? 24.0f : 0.0f);
  const sChar16* line = text;
  for (sInt i = 0; i < dialogLineCount && line; i++) {
    DrawText(line, 400.0f, y, 8, 2, sMENU_WHITE, sMENU_SHADOW, 1);
    y += lineH;
    while (*line) line++;
    line++;
  }
  // An answer lasts for one frame only, so it has to be read before the next call.
  dialogAnswer = 0;
  sInt mask = flags & ~sDLG_LIST;
  if (!list && mask) {
    sF32 barLeft = unmap(right * xScale + xOffset - dialogButtonsWidth - 16.0f);
    DrawFrame(barLeft, bottom + 6.0f + 8.0f, right, bottom + 54.0f - 8.0f, 288, sMENU_DARKBLUE, false);
    // From here the row is laid out in screen units, as the label widths already contain the
    // horizontal scale.
    dialogButtonX = right * xScale + xOffset - 8.0f;
    dialogButtonY = bottom + 12.0f;
    for (const DialogButton& b : kButtons) {
      if (!(flags & b.flag)) continue;
      const sChar16* label = sGetText(b.text);
      dialogButtonX -= TextWidth(label, 8) + 40.0f;
      // Indexed by the button kind, which runs from 1 to 3; entry 0 only fills the gap.
      static const sInt kMouse[4] = {0, 381, 383, 385};
      static const sInt kKeys[4] = {0, 426, 423, 424};
      sInt id = mouseMode ? kMouse[b.kind] : kKeys[b.kind];
      sInt chosen = 0;
      SpriteToggle(id, b.kind, &chosen, dialogButtonX, dialogButtonY, false, true, false, true, false);
      DrawText(label, dialogButtonX + xScale * 40.0f, dialogButtonY + 4.0f, 8, 1, sMENU_WHITE, sMENU_SHADOW, 1,
               false, false);
      dialogButtonX -= 25.0f;
      if (chosen) {
        dialogAnswer = b.flag;
        if (b.flag == 0x2000) return;
      }
    }
  }
  if (list && mask) {
    sInt rows = 0;
    sInt rowFlag[11];
    for (sInt f : kListOrder)
      if (mask & f) rowFlag[rows++] = f;
    if (rows == 0) return;
    sMain& m = sTheMain;
    // 1000 (a fresh list) stands for the last row.
    auto keep = [&] { dialogListSelection = sMax(0, sMin(dialogListSelection, rows - 1)); };
    // Clamping before the step matters for a fresh list: with 3 rows 1000 becomes 2 and up gives
    // 1. Stepping first would give 999, which clamps back to 2 and loses the key press.
    keep();
    if (m.padPressed[4]) dialogListSelection--;
    if (m.padPressed[6]) dialogListSelection++;
    // The selection stops at the first and last row instead of wrapping.
    keep();
    sF32 rowTop = bottom + 30.0f;
    DrawFrame(left, rowTop, right, rowTop + 30.0f * sF32(rows), 288, 0xA0BBBBBB, false);
    for (sInt r = 0; r < rows; r++) {
      sF32 ry = rowTop + 30.0f * sF32(r);
      if (r == dialogListSelection) DrawSprite(0, left, ry, right, ry + 30.0f, PulseColour(), 0.8f);
      DrawText(DialogLabel(rowFlag[r]), (left + right) / 2.0f, ry + 5.0f, 2, 2, sMENU_WHITE, sMENU_SHADOW, 1);
    }
    if (m.padPressed[0]) {
      dialogAnswer = rowFlag[dialogListSelection];
      dialogListSelection = 1000;
    }
  }
}
