// 16-bit fonts ("WFNT"): texts of 16-bit characters drawn with a glyph table looked up by character code,
// placed through a six-float screen transform and collected per frame in immediate-mode geometry.
#pragma once

#include "base/_object.hpp"

class sBitmap;
class sGeometry;
class GSMultiMtrl;
class sTexture;

constexpr sU32 sCID_WFNT = sMakeId("WFNT");

struct sUniGlyph {
  sU16 TexX, TexY;
  sS16 XOffset;  // metric units
  sS16 Width;    // texels
  sU16 Unused0;
  sS16 Advance;  // metric units
  sU16 Code;
  sU16 Unused1;
};

// Flags word bits.
constexpr sU32 sUFF_POINT = 0x1;     // point sampling; a plain material gets layer-0 word 0
constexpr sU32 sUFF_UNDER = 0x2;     // a second pass drawn under the text
constexpr sU32 sUFF_PLAIN = 0x4;     // material A is a plain material instead of stage parts
constexpr sU32 sUFF_PREVIEW = 0x8;   // the whole texture is drawn at (10.5, 30.5) on each Flush
constexpr sU32 sUFF_COLOURS = 0x20;  // other pass colours and stage words

class sUniFont : public sObject {
 public:
  sUniFont();
  ~sUniFont() override;

  sU32 GetClassId() const override { return sCID_WFNT; }
  sObject* New() const override { return new sUniFont; }
  void Copy(sObject* source) override;  // fatal
  void Register() override;
  sBool Read(sStream& s) override;
  sBool Write(sStream& s) override;

  const sUniGlyph* FindGlyph(sU16 code) const;
  void CreateResources();
  void BeginFrame();
  void DrawText(sF32 x, sF32 y, sU32 colour, const sChar16* text, sInt count, sF32 spacing, sF32 xFactor,
                sF32 yFactor, sInt mode, const sF32* rotation, const sF32* centre);
  sF32 GetTextWidth(const sChar16* text, sInt count, sF32 spacing, sF32 factor, sInt mode) const;
  void Flush();
  void SetScreenScale(sF32 sx, sF32 sy, sBool snap);
  void SetTransform(const sF32* t);
  void SetScale(sF32 sx, sF32 sy) { ScaleX = sx, ScaleY = sy; }
  void SetLayer(sInt layer) { Layer = layer; }
  void ResetRotation() {}  // texts are drawn unrotated
  // Takes a reference to a new glyph table copy and source bitmap (for fonts made in code).
  void SetGlyphs(const sUniGlyph* glyphs, sInt count);
  void SetBitmap(sBitmap* bitmap);

  sUniGlyph* Glyphs = nullptr;
  const sUniGlyph* Default = nullptr;
  sInt GlyphCount = 0;
  sBitmap* Bitmap = nullptr;
  sGeometry* GeoA = nullptr;
  sGeometry* GeoB = nullptr;
  GSMultiMtrl* MatA = nullptr;
  GSMultiMtrl* MatB = nullptr;
  sTexture* Texture = nullptr;
  sInt LineHeight = 0, MetricUnit = 1, TexWidth = 0, TexHeight = 0;
  sF32 RcpWidth = 0.0f, RcpHeight = 0.0f, RcpUnit = 1.0f;
  sU32 Snap = 0, Flags = 0;
  sInt Layer = 0;
  sU32 Word1 = 0, Word2 = 0;
  sF32 ScaleX = 1.0f, ScaleY = 1.0f;
  sF32 T[6] = {1.0f, 0.0f, -0.5f, 0.0f, 1.0f, -0.5f};  // pixel x = T0 x + T1 y + T2, y = T3 x + T4 y + T5
  sInt StateBit = 0;

  static constexpr sInt GlyphLimit = 65536;

 private:
  void ReleaseResources();
  void Prepare();  // default glyph and reciprocals
  void AddQuad(const sF32* corners, sU32 colourA, sU32 colourB);
};
