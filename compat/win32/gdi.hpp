// GDI objects the game uses: stock objects and fonts. Linux has no GDI; fonts are descriptions with a handle
// that nothing draws with (the game draws its text with its own bitmap fonts). Creations and deletions are
// counted so that the font table's sharing can be checked.
#pragma once

#include "compat/win32/types.hpp"

struct HGDIOBJ__;
using HGDIOBJ = HGDIOBJ__*;
using HFONT = HGDIOBJ;
using HBRUSH = HGDIOBJ;

constexpr int NULL_BRUSH = 5;
HGDIOBJ GetStockObject(int object);

constexpr LONG FW_DONTCARE = 0;
constexpr LONG FW_BOLD = 700;
constexpr BYTE DEFAULT_CHARSET = 1;
constexpr BYTE OUT_TT_PRECIS = 4;
constexpr BYTE CLIP_DEFAULT_PRECIS = 0;
constexpr BYTE ANTIALIASED_QUALITY = 4;
constexpr BYTE DEFAULT_PITCH = 0;
constexpr BYTE FF_DONTCARE = 0;
constexpr int LF_FACESIZE = 32;

struct LOGFONTA {
  LONG lfHeight;
  LONG lfWidth;
  LONG lfEscapement;
  LONG lfOrientation;
  LONG lfWeight;
  BYTE lfItalic;
  BYTE lfUnderline;
  BYTE lfStrikeOut;
  BYTE lfCharSet;
  BYTE lfOutPrecision;
  BYTE lfClipPrecision;
  BYTE lfQuality;
  BYTE lfPitchAndFamily;
  char lfFaceName[LF_FACESIZE];
};

HFONT CreateFontIndirectA(const LOGFONTA* font);
// Deletes a font made by CreateFontIndirectA; stock objects and unknown handles give FALSE.
BOOL DeleteObject(HGDIOBJ object);

namespace lark_win32 {
// The description a font handle was created from (nullptr for other handles).
const LOGFONTA* FontDescription(HFONT font);
// Fonts created and not yet deleted.
int LiveFontCount();
}  // namespace lark_win32

