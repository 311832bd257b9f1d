// The on-screen table (a grid of text cells with its frame, described again every frame) and the record
// tables: short ranked lists of record entries kept in the save data (quiz highscores, hill records).
#pragma once

#include "base/_object.hpp"
#include "game/skijumper.hpp"

class mFont;
class sSpriteHandler;

constexpr sInt sTABLE_COLUMNS = 40;  // columns must stay below this

// Immediate mode: Init, (SetRowHeight, SetHeaderHeight), SetRect, (SetColumnWidth, SetAlpha), cells, header
// and highlights in any order, DrawFrame last. DrawFrame sends the queued sprites and resets the table.
// Coordinates are units of the 800 x 600 virtual screen.
class sTable {
 public:
  // Materials of the table sprite set.
  enum { MatTiles = 0, MatBackground = 1, MatBorder = 2, MatBar = 3, MatSeparator = 4, MatStripe = 5,
         MatHighlight = 6, MatCount = 7 };

  // Copies the application's table sprite set (none: a batcher without materials).
  sTable();
  ~sTable();
  sTable(const sTable&) = delete;
  sTable& operator=(const sTable&) = delete;

  void Reset();
  void Init(mFont* font, sInt rows, sInt columns, const sChar* name = nullptr, sInt layer = 0);
  void SetRect(sF32 x0, sF32 y0, sF32 x1, sF32 y1);
  void Layout();
  void SetColumnWidth(sInt column, sF32 w);
  void SetRowHeight(sF32 h);
  void SetHeaderHeight(sF32 h);
  void SetAlpha(sF32 a);
  // The colour with its alpha byte times factor (nearest, ties to even).
  static sU32 ScaleAlpha(sU32 colour, sF32 factor);

  // align 0 left, 1 centred, 2 right.
  void DrawCell(const sChar16* text, sInt row, sInt column, sInt align, sU32 colour, sU32 shadowColour,
                sInt shadowDepth, sF32 yOffset = 0.0f, sBool noShorten = 0);
  void DrawCellScaled(const sChar16* text, sInt row, sInt column, sInt align, sU32 colour, sF32 unusedA,
                      sF32 unusedB, sF32 yOffset, sBool noShorten, sU32 secondColour);
  void DrawHeader(const sChar16* text, sInt align, mFont* font, sU32 colour, sU32 shadowColour, sInt shadowDepth);
  void HighlightRow(sInt row, sU32 colour);
  void HighlightRowAlt(sInt row, sU32 colour);
  sBool IsInRow(sInt row, sF32 px, sF32 py) const;
  // The row under the point (highlighted), or -1.
  sInt HitRow(sF32 px, sF32 py);
  void DrawTile(sInt format, sF32 x0, sF32 y0, sF32 x1, sF32 y1, sU32 colour);
  void DrawFrame(sU32 tileColour, sU32 backgroundColour);
  // DrawFrame's sprites (background, border, stripes, separators) without the flush and the reset.
  void QueueFrame(sU32 tileColour, sU32 backgroundColour);

  // Where a cell's text goes: position, characters drawn (-1 all) and the draw depth. False for an unknown
  // alignment.
  struct CellPlace {
    sF32 x, y, z;
    sInt count;
  };
  sBool PlaceCell(const sChar16* text, sInt row, sInt column, sInt align, sF32 yOffset, sBool noShorten,
                  sF32 rightMargin, CellPlace* out);
  sF32 ColumnSum() const;

  sSpriteHandler* sprites = nullptr;
  mFont* font = nullptr;
  sInt rows = -1;
  sInt columns = -1;
  sF32 rowHeight = 0.0f;
  sF32 headerHeight = 0.0f;
  sF32 columnWidth[sTABLE_COLUMNS] = {};
  sU8 columnFixed[sTABLE_COLUMNS] = {};
  sU8 rowHeightFixed = 0;
  sU8 headerHeightFixed = 0;
  sChar16 name[sTABLE_COLUMNS + 1] = {};
  sF32 x = 0.0f, y = 0.0f;
  sF32 width = 0.0f, height = 0.0f;
  sF32 alpha = 1.0f;

 private:
  void Quad(sInt material, sF32 x0, sF32 y0, sF32 x1, sF32 y1, sU32 colour, sF32 u0, sF32 v0, sF32 u1, sF32 v1);
  void Shadowed(sInt call, sF32 tx, sF32 ty, const sChar16* text, sInt count, sF32 z, sU32 colour,
                sU32 shadowColour, sInt shadowDepth, mFont* with);
};

constexpr sInt sRECORD_INT = 1;       // integer record (quiz)
constexpr sInt sRECORD_DISTANCE = 2;  // result record ranked by distance
constexpr sInt sRECORD_POINTS = 3;    // result record ranked by points
constexpr sInt sRECORD_NAME = 40;     // 16-bit units of an entry's name, terminator included

class sRecordEntry {
 public:
  explicit sRecordEntry(sInt kind) : Kind(kind) {}
  virtual ~sRecordEntry() = default;
  virtual void Copy(const sRecordEntry* from);
  virtual sBool Load(sStream& s);
  virtual sBool Save(sStream& s) const;
  virtual sInt Compare(const sRecordEntry* other, sInt key) const;
  virtual void Print(sTable* table, sInt row) const;
  virtual sInt ColumnCount() const;
  virtual sInt Size() const;
  virtual void Reset();

  sInt Kind;
};

// Kinds 2 and 3: one round result and a name. The round's flag is carried in memory, never stored.
class sRecordEntryReal : public sRecordEntry {
 public:
  explicit sRecordEntryReal(sInt kind) : sRecordEntry(kind) {}
  void Copy(const sRecordEntry* from) override;
  sBool Load(sStream& s) override;
  sBool Save(sStream& s) const override;
  sInt Compare(const sRecordEntry* other, sInt key) const override;  // key 0 points, 1 distance
  // Name, points and distance.
  void Print(sTable* table, sInt row) const override;
  sInt ColumnCount() const override { return 3; }
  sInt Size() const override { return 100; }
  void Reset() override;
  void SetName(const sChar16* name);

  sJumperRound Result;
  sChar16 Name[sRECORD_NAME] = {};
};

// Kind 1: a name, the tie-break (second value) and the ranking key (first value).
class sRecordEntryInt : public sRecordEntry {
 public:
  sRecordEntryInt() : sRecordEntry(sRECORD_INT) {}
  void Copy(const sRecordEntry* from) override;
  sBool Load(sStream& s) override;
  sBool Save(sStream& s) const override;
  sInt Compare(const sRecordEntry* other, sInt key) const override;
  // Name, first and second value.
  void Print(sTable* table, sInt row) const override;
  sInt ColumnCount() const override { return 3; }
  sInt Size() const override { return 88; }
  void Reset() override;
  void SetName(const sChar16* name);

  sChar16 Name[sRECORD_NAME] = {};
  sInt Second = 0;
  sInt First = 0;
};

class sRecordTable : public sObject {
 public:
  static constexpr sInt EntryMax = 64;
  static constexpr sU32 Magic = 0xABCABCABu;
  static constexpr sU32 Version = 14;
  static constexpr sU32 EndMagic = 0xFEDCBA98u;

  sRecordTable() = default;
  ~sRecordTable() override;

  void Create(sInt n, sInt kind, sInt ignored = 0);
  void Clear();
  // False, with the table unchanged, for a damaged or foreign block (magic, version, count, kind, end).
  sBool Load(sStream& s);
  sBool Save(sStream& s) const;
  sInt GetSaveSize(sInt n, sInt kind) const;
  // Rank the copied entry took, or -1 when it did not enter.
  sInt Insert(const sRecordEntry* entry);
  // The entry at rank i; past the end the last entry.
  sRecordEntry* GetEntry(sInt i) const;
  // Default records: names of the first 20 jumpers, points 120 - 10 i, distances K - 10 i with the hill's
  // K point from the hill information table.
  void FillDefaults(const sJumper* jumpers, sInt hill);
  // The entries into an on-screen table over (x0, y0)-(x1, y1) under the title, with a header row when any
  // header text is given; fontSelect 2 takes the larger fonts. The caller draws the frame.
  void DrawList(sTable* table, sF32 x0, sF32 y0, sF32 x1, sF32 y1, const sChar16* title, sInt unusedA,
                sInt unusedB, sInt fontSelect, const sChar16* header0, const sChar16* header1,
                const sChar16* header2) const;

  sRecordEntry* Entries[EntryMax] = {};
  sRecordEntryReal* SpareReal = nullptr;
  sRecordEntryInt* SpareInt = nullptr;
  sInt Count = 0;
  sInt Kind = 0;
};
