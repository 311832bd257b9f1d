// Record tables: short ranked lists of record entries kept in the save data (quiz highscores, hill records).
#pragma once

#include "base/_object.hpp"
#include "game/skijumper.hpp"

class sTable;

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

  sRecordEntry* Entries[EntryMax] = {};
  sRecordEntryReal* SpareReal = nullptr;
  sRecordEntryInt* SpareInt = nullptr;
  sInt Count = 0;
  sInt Kind = 0;
};
