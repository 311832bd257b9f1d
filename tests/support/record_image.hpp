// Test helpers for hand-assembled object files: words and bytes in file order, loading from an exact-size
// copy and saving back.
#pragma once

#include <initializer_list>
#include <memory>
#include <vector>

#include "base/_object.hpp"

namespace lark_test {

using Bytes = std::vector<sU8>;

inline void PutWord(Bytes& b, sU32 w) {
  for (int i = 0; i < 4; i++) b.push_back(sU8(w >> (8 * i)));
}
inline void PutHalf(Bytes& b, sU16 h) {
  b.push_back(sU8(h));
  b.push_back(sU8(h >> 8));
}
inline Bytes Words(std::initializer_list<sU32> words) {
  Bytes b;
  for (sU32 w : words) PutWord(b, w);
  return b;
}
inline void Append(Bytes& to, const Bytes& more) { to.insert(to.end(), more.begin(), more.end()); }
inline sU32 FloatBits(sF32 f) {
  sU32 u;
  sMemCopy(&u, &f, 4);
  return u;
}

// An object file: header, class table, then per object its class id and record, then the end word.
inline Bytes ObjectFile(const std::vector<std::pair<sU32, Bytes>>& objects) {
  Bytes b = Words({0xDEADBEEF, 1, sU32(objects.size()), 0});
  for (const auto& o : objects) PutWord(b, o.first);
  for (const auto& o : objects) {
    PutWord(b, o.first);
    Append(b, o.second);
  }
  PutWord(b, 0xBADC0DED);
  return b;
}

// Loads from a heap copy of exactly the file's size, so that any read past the end is caught.
inline sObject* LoadImage(const Bytes& file) {
  std::unique_ptr<sU8[]> copy(new sU8[file.size()]);
  for (size_t i = 0; i < file.size(); i++) copy[i] = file[i];
  sStream s(static_cast<const void*>(copy.get()), sInt(file.size()));
  return sTheBroker->Load(s);
}

inline Bytes SaveImage(sObject* root, sInt capacity = 1 << 16) {
  Bytes buf(static_cast<size_t>(capacity));
  sStream s(static_cast<void*>(buf.data()), capacity);
  if (!sTheBroker->Save(s, root)) return {};
  buf.resize(size_t(s.Pos()));
  return buf;
}

// The record an object writes, with the save indices its references are to get.
template <class F>
Bytes RecordOf(sObject* obj, F&& assignIndices) {
  assignIndices();
  Bytes buf(1 << 16);
  sStream s(static_cast<void*>(buf.data()), sInt(buf.size()));
  obj->Write(s);
  buf.resize(size_t(s.Pos()));
  return buf;
}

}  // namespace lark_test
