/*
 * Checks an effect set and serialises it into the bytes of one object file in memory.
 * WriteFxSetFile first runs CheckTable over the four tables, so a bad index throws before a byte
 * is written, then appends everything through Out, which holds a reference to the growing byte
 * list. The order of its calls is the file format: a header with eight counts, then each table
 * followed by its index. AddSpawns keeps table A and its index in step while a caller fills the
 * set.
 */
#include "tools/fxset_file.hpp"

#include <cstring>
#include <string>

#include "tools/dataset.hpp"

namespace larkdata {

namespace {

constexpr uint32_t kFileMagic = 0xDEADBEEF;
constexpr uint32_t kFileEnd = 0xBADC0DED;
constexpr uint32_t kFxst = 'F' | 'X' << 8 | 'S' << 16 | uint32_t('T') << 24;

struct Out {
  Bytes& b;
  // Low byte first on every machine: 0x00000102 becomes 02 01 00 00.
  void U(uint32_t v) {
    for (int k = 0; k < 4; k++) b.push_back(uint8_t(v >> (8 * k)));
  }
  void S(int32_t v) { U(uint32_t(v)); }
  void F(float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    U(v);
  }
  void Index(const std::vector<FxIndexEntry>& index) {
    for (const FxIndexEntry& e : index) {
      U(e.id);
      S(e.first);
      S(e.count);
    }
  }
};

void CheckTable(const char* name, size_t records, const std::vector<FxIndexEntry>& index, bool indexOptional) {
  // With indexOptional, records may come without an index, but an index without records still
  // fails.
  if ((records > 0) != (index.size() > 0) && !(indexOptional && index.empty()))
    throw DataError(std::string("effect set: table ") + name + " has records without index or the reverse");
  // Subtracting from records avoids overflow in first + count, and testing first before that keeps
  // the subtraction from wrapping. With 10 records, first 8 and count 2 pass; count 3 fails.
  for (const FxIndexEntry& e : index)
    if (e.first < 0 || e.count < 0 || size_t(e.first) > records || size_t(e.count) > records - size_t(e.first))
      throw DataError(std::string("effect set: an index entry of table ") + name + " lies outside it");
}

}  // namespace

void FxSetData::AddSpawns(uint32_t id, const std::vector<FxSpawn>& points) {
  // Must come before the insert, because the old size is the first new record: 3 points added to 5
  // give first 5, count 3.
  spawnIndex.push_back({id, int32_t(spawns.size()), int32_t(points.size())});
  spawns.insert(spawns.end(), points.begin(), points.end());
}

Bytes WriteFxSetFile(const FxSetData& set) {
  CheckTable("A", set.spawns.size(), set.spawnIndex, false);
  CheckTable("B", set.matrices.size(), set.matrixIndex, false);
  CheckTable("C", set.records.size(), set.recordIndex, true);
  CheckTable("D", set.words.size(), set.wordIndex, false);
  Bytes bytes;
  Out o{bytes};
  // The object file: magic, version 1, one object, a zero word, the class table, then the record.
  o.U(kFileMagic);
  o.U(1);
  o.U(1);
  o.U(0);
  o.U(kFxst);
  o.U(kFxst);
  o.U(2);
  for (size_t n : {set.spawns.size(), set.spawnIndex.size(), set.matrices.size(), set.matrixIndex.size(),
                   set.records.size(), set.recordIndex.size(), set.words.size(), set.wordIndex.size()})
    o.U(uint32_t(n));
  o.U(0);
  for (const FxSpawn& p : set.spawns) {
    o.F(p.x);
    o.F(p.y);
    o.F(p.z);
    o.F(p.size);
    o.U(p.colour);
    o.U(p.corner);
  }
  o.Index(set.spawnIndex);
  for (const std::array<float, 16>& m : set.matrices)
    for (float f : m) o.F(f);
  o.Index(set.matrixIndex);
  for (const FxRecord& r : set.records) {
    o.U(2);
    o.U(r.id);
    o.F(r.value);
    o.U(r.word);
    for (const FxTrack* t : r.tracks) {
      // A null slot writes just this 0, so all eight slots stay in place.
      o.U(t ? 1 : 0);
      if (!t) continue;
      if (t->keys < 0 || t->channels < 0 || t->values.size() != size_t(t->keys) * size_t(t->channels) ||
          t->times.size() != size_t(t->keys) || t->extra.size() != 4 * size_t(t->keys))
        throw DataError("effect set: a track's arrays do not match its key and channel counts");
      o.U(1);
      for (uint32_t w : t->words) o.U(w);
      o.F(t->scale);
      o.S(t->keys);
      o.S(t->channels);
      for (float f : t->values) o.F(f);
      for (float f : t->times) o.F(f);
      for (float f : t->extra) o.F(f);
    }
  }
  o.Index(set.recordIndex);
  for (const FxWord4& w : set.words) {
    o.U(1);
    o.U(w.a);
    o.F(w.b);
    o.F(w.c);
    o.U(w.d);
  }
  o.Index(set.wordIndex);
  o.U(kFileEnd);
  return bytes;
}

}  // namespace larkdata
