// The effect-set file ("FXST"), written field by field for generators: the hill generator describes a
// hill's trees, crowd and snow spawn points (and further tables) and gets the object file's bytes.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "tools/pakfile.hpp"

namespace larkdata {

// The records of one id in a table: records first .. first + count - 1.
struct FxIndexEntry {
  uint32_t id = 0;
  int32_t first = 0;
  int32_t count = 0;
};

// Table A: a billboard spawn point (trees, spectators, snow) with its atlas corner 0-3.
struct FxSpawn {
  float x = 0, y = 0, z = 0;
  float size = 1.0f;
  uint32_t colour = 0xFFFFFFFF;
  uint32_t corner = 0;
};

// A track of a table C record: n keys of m channels, n times and 4 x n further floats.
struct FxTrack {
  uint32_t words[3] = {0, 0, 0};
  float scale = 1.0f;  // the fourth word
  int32_t keys = 0;
  int32_t channels = 0;
  std::vector<float> values;  // keys x channels
  std::vector<float> times;   // keys
  std::vector<float> extra;   // 4 x keys
};

struct FxRecord {
  uint32_t id = 0;
  float value = 1.0f;
  uint32_t word = 0;
  std::array<const FxTrack*, 8> tracks{};  // null: no track
};

struct FxWord4 {
  uint32_t a = 0;
  float b = 0, c = 0;
  uint32_t d = 0;
};

struct FxSetData {
  std::vector<FxSpawn> spawns;
  std::vector<FxIndexEntry> spawnIndex;
  std::vector<std::array<float, 16>> matrices;  // row by row
  std::vector<FxIndexEntry> matrixIndex;
  std::vector<FxRecord> records;
  std::vector<FxIndexEntry> recordIndex;  // may stay empty: one entry per record is made on reading
  std::vector<FxWord4> words;
  std::vector<FxIndexEntry> wordIndex;

  // Appends the points as one index entry of the id.
  void AddSpawns(uint32_t id, const std::vector<FxSpawn>& points);
};

// The object file holding one version-2 "FXST" record. Throws DataError for a table with records but no
// index (or the reverse, table C excepted), an index entry outside its table or a track of the wrong size.
Bytes WriteFxSetFile(const FxSetData& set);

}  // namespace larkdata
