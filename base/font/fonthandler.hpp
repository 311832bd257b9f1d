// The font manager: mFont hides which kind of font it holds (a bitmap font or a 16-bit font) and takes
// 16-bit texts; mFontHandler keeps up to 64 fonts and brackets the text of each frame.
#pragma once

#include "base/_object.hpp"

class sBitmapFont;
class sUniFont;
class mFontHandler;

constexpr sU32 sCID_MFNT = sMakeId("MFNT");

// Values of mFont::Kind, also passed to SetFont to say which class the file must contain.
constexpr sInt mFONT_NONE = 0, mFONT_BITMAP = 1, mFONT_UNI = 2;

// With mFONT_NONE the draw calls do nothing, the measuring calls return 0, and Read and Write
// return false.
class mFont : public sObject {
 public:
  mFont();
  // The handler is only remembered here; the font enters its table when SetFont succeeds.
  explicit mFont(mFontHandler* handler);
  ~mFont() override;

  sU32 GetClassId() const override { return sCID_MFNT; }
  void Register() override;
  sBool Read(sStream& s) override;
  sBool Write(sStream& s) override;

  void SetFont(const sChar* fileName, sInt kind);
  void BeginFrame();
  void DrawText(sF32 x, sF32 y, const sChar16* text, sU32 colour, sInt count = -1, sF32 z = 0.0f, sInt mode = 0,
                const sF32* rotation = nullptr, const sF32* centre = nullptr);
  void DrawTextShadow(sF32 x, sF32 y, const sChar16* text, sU32 colour, sInt count = -1, sF32 z = 0.0f,
                      sInt mode = 0, const sF32* rotation = nullptr, const sF32* centre = nullptr);
  void DrawTextCentered(sF32 x, sF32 y, const sChar16* text, sU32 colour, sInt count = -1, sF32 z = 0.0f,
                        sInt mode = 0, const sF32* rotation = nullptr, const sF32* centre = nullptr);
  void DrawTextBox(sF32 x, sF32 y, const sChar16* text, sF32 rx, sF32 ry, sU32 colour, sU32 outline,
                   sInt count = -1, sF32 z = 0.0f, sInt mode = 0, const sF32* rotation = nullptr,
                   const sF32* centre = nullptr);
  // For a 16-bit font a negative count means the whole text, up to its terminator.
  sF32 GetTextWidth(const sChar16* text, sInt count = -1);
  sF32 GetHeight();
  void SetScale(sF32 s);
  void SetScaleXY(sF32 sx, sF32 sy);
  void GetScale(sF32* sx, sF32* sy);
  void SetBlend(sInt flags, sInt layer);
  void SetScreenRect(sInt x0, sInt y0, sInt x1, sInt y1);
  void Flush(sBool refit);
  void FlushBitmap(sBool refit);
  void Reset();

  sInt Kind = mFONT_NONE;
  // Index in the handler's Fonts, or -1 while the font is in no table.
  sInt HandlerSlot = -1;
  // When nonzero, BeginFrame leaves the transform of a 16-bit font alone, so one set directly on
  // Uni lasts until Reset.
  sU8 KeepScale = 0;
  // Not a counted reference; the handler's destructor sets it to null.
  mFontHandler* Handler = nullptr;
  // The reference obtained in SetFont, released by the destructor; Uni is held the same way.
  sBitmapFont* Bitmap = nullptr;
  sUniFont* Uni = nullptr;

  // Characters a bitmap font draws of one text.
  static constexpr sInt BitmapTextMax = 255;

 private:
  using BitmapDraw = void (sBitmapFont::*)(sF32, sF32, const sChar*, sU32, sInt, sF32, sInt, const sF32*,
                                           const sF32*);
  void Forward(BitmapDraw draw, sF32 x, sF32 y, const sChar16* text, sU32 colour, sInt count, sF32 z, sInt mode,
               const sF32* rotation, const sF32* centre);
};

class mFontHandler : public sObject {
 public:
  static constexpr sInt Slots = 64;

  mFontHandler();
  ~mFontHandler() override;

  sInt AddFont(mFont* font);
  void RemoveFont(sInt slot);
  // Begin and End must alternate; a call out of turn is logged and otherwise ignored.
  void Begin();
  void End();

  // Null marks a free slot. Entries add no reference, yet the handler's destructor releases those
  // still present.
  mFont* Fonts[Slots] = {};
  sInt Begun = 0;
};
