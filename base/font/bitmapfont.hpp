// Bitmap fonts ("UFNT") and the shared text batch: 8-bit texts drawn from a font image of 256 character
// cells. Drawing a string only records it in the batch; the glyph quads are laid out when the draw list runs.
#pragma once

#include "base/_object.hpp"
#include "base/sprite/sprite.hpp"

class GSMultiMtrl;
class sGeometry;
class sTexture;
struct sDrawRecord;

constexpr sU32 sCID_UFNT = sMakeId("UFNT");

// Blend flags bits.
constexpr sInt sBFB_ALPHA = 0x1;     // alpha blending (else additive)
constexpr sInt sBFB_FILTERED = 0x2;  // bilinear texture and the filtered layout (else the pixel layout)

struct sBitmapChar {
  sU16 TexX, TexY;  // texel column of the cell's left edge, row of its top edge
  sS16 XOffset;     // metric units
  sS16 Width;       // texels
  sU16 Unused;
  sS16 Advance;     // metric units; 0 marks a missing character
};

struct sTextRecord {
  sTextRecord* Next;  // next record of the font's chain
  sF32 x, y, z;
  sF32 ScaleX, ScaleY;
  const sU8* Text;
  sInt Length;
  sU32 Colour;
};

class sTextBatch : public sObject {
 public:
  // The first batch made becomes the shared one (sTheTextBatch) until it is destroyed.
  sTextBatch();
  ~sTextBatch() override;

  void Alloc(sInt textBytes, sInt records);
  void AddText(const sU8* text, sInt n);
  sTextRecord* AddGlyph(sF32 x, sF32 y, sU32 colour, sF32 scaleX, sF32 scaleY, sF32 z);
  void Swap();

  const sU8* LastText = nullptr;
  sInt LastLength = 0;
  sInt TextCapacity = 0, TextUsed = 0;
  sInt RecordCapacity = 0, RecordsUsed = 0;
  sInt Half = 0;
  sTextRecord* Records[2] = {};
  sU8* Texts[2] = {};
};
extern sTextBatch* sTheTextBatch;

// The game's sizes of the shared batch.
constexpr sInt sTEXTBATCH_BYTES = 10240;
constexpr sInt sTEXTBATCH_RECORDS = 1024;

class sBitmapFont : public sObject {
 public:
  sBitmapFont();
  ~sBitmapFont() override;

  sU32 GetClassId() const override { return sCID_UFNT; }
  sObject* New() const override { return new sBitmapFont; }
  void Register() override;
  sBool Read(sStream& s) override;
  sBool Write(sStream& s) override;

  // The cell of a code: the Polish letters move to spare cells.
  static sU8 MapChar(sU8 code);

  void DrawText(sF32 x, sF32 y, const sChar* text, sU32 colour, sInt count, sF32 z, sInt mode = 0,
                const sF32* rotation = nullptr, const sF32* centre = nullptr);
  void DrawTextShadow(sF32 x, sF32 y, const sChar* text, sU32 colour, sInt count, sF32 z, sInt mode = 0,
                      const sF32* rotation = nullptr, const sF32* centre = nullptr);
  void DrawTextCentered(sF32 x, sF32 y, const sChar* text, sU32 colour, sInt count, sF32 z, sInt mode = 0,
                        const sF32* rotation = nullptr, const sF32* centre = nullptr);
  void DrawTextBox(sF32 x, sF32 y, const sChar* text, sF32 rx, sF32 ry, sU32 colour, sU32 outline, sInt count,
                   sF32 z, sInt mode = 0, const sF32* rotation = nullptr, const sF32* centre = nullptr);
  // Text placed in pixels: the scales become 1 / the mapping's and stay so.
  void DrawTextScreen(sF32 x, sF32 y, const sChar* text, sU32 colour, sInt count, sF32 z, sU32 = 0, sU32 = 0,
                      sU32 = 0);
  sF32 GetTextWidth(const sChar* text, sInt count) const;
  sF32 GetHeight() const { return sF32(LineHeight) * ScaleY; }
  void SetScale(sF32 s) { ScaleX = ScaleY = s; }
  void SetScaleXY(sF32 sx, sF32 sy) { ScaleX = sx, ScaleY = sy; }
  void GetScale(sF32* sx, sF32* sy) const { *sx = ScaleX, *sy = ScaleY; }
  void SetColour(sU32 colour) { Colour = colour; }
  void SetBlend(sInt flags, sInt layer);
  void SetScreenRect(sInt x0, sInt y0, sInt x1, sInt y1) { sSetScreenRect(Map, x0, y0, x1, y1); }
  void ResetScreen() { sSetScreenRectFromScreen(Map); }
  void Flush(sBool refit);

  static void LayoutThunk(sDrawRecord* record);
  void Layout(const sTextRecord* first);

  sF32 ScaleX = 1.0f, ScaleY = 1.0f;
  sInt Blend = 0;
  sU32 Colour = 0xFFFFFFFFu;
  sF32 TexWidth = 0.0f, TexHeight = 0.0f;
  sF32 RcpWidth = 0.0f, RcpHeight = 0.0f;
  sScreenMap Map;
  sInt Half = 0;
  sTextRecord* First[2] = {};
  sTextRecord** Tail = &First[0];
  sInt LineHeight = 0;
  sInt MetricUnit = 1;
  sTexture* Texture = nullptr;
  sGeometry* Geo = nullptr;
  sBitmapChar Chars[256] = {};
  GSMultiMtrl* Mat = nullptr;
  sInt StateBit = 0;  // from GSMultiMtrl::QueryStateBit
};
