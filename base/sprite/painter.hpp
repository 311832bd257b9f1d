// The virtual screen painter ("UPNT"): a virtual screen (800 x 600 units after construction) and its mapping
// onto the real screen, a table of 16-bit fonts that follow the mapping, and a list of objects paired with
// an id (the effect manager's material registry).
#pragma once

#include "base/_object.hpp"

class sUniFont;

constexpr sU32 sCID_UPNT = sMakeId("UPNT");

struct sPainterEntry {
  sObject* A = nullptr;  // one reference each
  sObject* B = nullptr;
  sU32 Id = 0;
  sF32 Float = 0.0f;
  sU32 Word = 0;
  sPainterEntry* Prev = nullptr;
  sPainterEntry* Next = nullptr;
};

struct sPainterFont {
  sU32 Id;
  sUniFont* Font;  // one reference
  sF32 Scale;
};

class sUniPainter : public sObject {
 public:
  sUniPainter();
  ~sUniPainter() override;

  sU32 GetClassId() const override { return sCID_UPNT; }
  sObject* New() const override { return new sUniPainter; }
  void Copy(sObject* source) override;  // fatal
  void Register() override;
  sBool Read(sStream& s) override;
  sBool Write(sStream& s) override;

  void SetScreen(sF32 virtualWidth, sF32 virtualHeight);
  void SetTransform(sF32 cx, sF32 cy, sF32 sx, sF32 sy, sU32 unused = 0);
  void SelectFont(sU32 id);
  void SetSpacing(sF32 value) { Spacing = value; }
  void SetScale(sF32 sx, sF32 sy);
  void SetLayer(sInt layer) { Layer = layer; }
  void SetWords(sU32 first, sU32 second) { WordA = first, WordB = second; }
  sPainterEntry* FindEntry(sU32 id);
  // Appends an entry (one reference to each object given).
  sPainterEntry* AddEntry(sObject* a, sObject* b, sU32 id, sF32 f, sU32 word);
  // Adds a font to the table (one reference); it takes the current transform.
  void AddFont(sU32 id, sUniFont* font, sF32 scale);
  // Virtual point to pixel.
  void Map(sF32 x, sF32 y, sF32* px, sF32* py) const;

  sF32 ScreenWidth = 0.0f, ScreenHeight = 0.0f, OffsetX = 0.0f, OffsetY = 0.0f;
  sF32 VirtualWidth = 800.0f, VirtualHeight = 600.0f;
  sF32 T[6] = {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f};
  sInt Layer = 256;
  sU32 WordA = 0xFFFFFFFFu, WordB = 0;
  sUniFont* Current = nullptr;
  sF32 Spacing = 0.0f, ScaleX = 1.0f, ScaleY = 1.0f;
  sInt CurrentId = -1;
  sInt Ready = 0;
  sPainterEntry Sentinel;  // Next is the first entry, Prev the last
  static constexpr sInt FontMax = 64;
  sPainterFont FontTable[FontMax] = {};
  sInt FontCount = 0;
  sUniFont* V1Font = nullptr;  // the current font of a version-1 record (one reference)
  sU8 V1Block[128] = {};
  sU32 V1Words[2] = {};
  sU8 V1Blocks[2][16] = {};
  sU32 Kept[11] = {};  // the version-2 words are the first six

 private:
  sInt CurrentEntry = -1;
  void ClearEntries();
};
