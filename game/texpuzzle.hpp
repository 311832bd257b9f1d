// The texture puzzle: paints the equipment a jumper wears into his body texture, one rectangle per shop
// kind, incrementally; and the small 8-bit tokenizer of its coordinates file.
#pragma once

#include "base/_object.hpp"

class sBitmap;
class sTexture;
struct sJumper;
struct sShopItem;

// Token kinds of sSimpleTokenizer.
constexpr sInt sSTOK_TEXT = 1;
constexpr sInt sSTOK_INT = 2;
constexpr sInt sSTOK_COMMENT = 4;  // a quoted text whose first character is ";"
constexpr sInt sSTOK_END = 8;
constexpr sInt sSTOK_OTHER = 128;

class sSimpleTokenizer {
 public:
  sSimpleTokenizer() { Init(); }
  ~sSimpleTokenizer() { Free(); }
  sSimpleTokenizer(const sSimpleTokenizer&) = delete;
  sSimpleTokenizer& operator=(const sSimpleTokenizer&) = delete;

  void Init();
  // Loads a file from the packfiles; false when it is missing.
  sBool Open(const sChar* name);
  // Starts on a zero-terminated text the caller keeps.
  void SetText(const sChar* text);
  sInt Next();
  sBool GetInt(sInt& value) const;
  void Free();

  sU8* FileBuffer = nullptr;
  sInt TokenKind = sSTOK_OTHER;
  sInt TokenValue = -1;
  sChar TokenText[512] = {};
  const sChar* Cursor = nullptr;
  sBool Unterminated = false;  // the last quoted text or comment ran into the end of the text
};

// A rectangle: source x and y (always 0), destination x and y, width, height.
struct sPuzzleRect {
  sInt SrcX = 0, SrcY = 0, DstX = 0, DstY = 0, Width = 0, Height = 0;
};

class sTexPuzzle : public sObject {
 public:
  static constexpr const sChar* CoordinatesFile = "gamedata/shop/texturkoordinaten.txt";

  sTexPuzzle();
  ~sTexPuzzle() override;

  // Reads the rectangles from the coordinates file.
  void LoadCoordinates();
  // The same over a text in memory; name is for messages.
  void ReadCoordinates(const sChar* text, const sChar* name);

  // Makes t the texture painted into (one more reference) and forgets what was painted; returns t.
  sTexture* Attach(sTexture* t);
  void ReleaseTexture();
  // Paints the jumper's equipment (items: the look's current records by kind); true when anything changed.
  // Uploads the texture once when it did.
  sBool ApplyJumper(const sShopItem* items, const sJumper& jumper);
  // Paints one kind's rectangle when its key or colour changed (or when forced); does not upload.
  sBool SetSlot(const sShopItem* items, sInt kind, sInt key, sF32 colour, sBool force);
  sBool SetPlaceSlot(const sShopItem* items, sInt venue, sBool force);
  // Puts a start number on the bib (0: the place alone).
  sBool SetNumber(const sShopItem* items, sInt number, sInt venue);

  struct Key {
    sInt Item = -1;
    sF32 Colour = 0.0f;
  };

  sTexture* AttachedTexture = nullptr;
  sPuzzleRect SlotRects[11][4];
  Key LastKeys[11];

 private:
  void ReadEntries(sSimpleTokenizer& tok, const sChar* name);
  void Paint(sBitmap* image, const sPuzzleRect& r, sBool modulate);
  void Upload();
};
