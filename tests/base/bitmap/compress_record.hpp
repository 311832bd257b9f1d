// Test fixture: a COMPRESS bitmap record (version 3) holding the two 'k' streams of a palette and of the
// indices, as the record stores them.
#pragma once

#include <vector>

#include "base/_bitmap.hpp"
#include "tools/pack_encode.hpp"

namespace lark_test {

inline std::vector<sU8> CompressRecord(sInt w, sInt h, const std::vector<sU8>& palette, const std::vector<sU8>& indices) {
  larkdata::Bytes p = larkdata::EncodeRange(palette.data(), palette.size());
  larkdata::Bytes q = larkdata::EncodeRange(indices.data(), indices.size());
  std::vector<sU8> data;
  auto le32 = [](std::vector<sU8>& b, sU32 v) {
    for (int i = 0; i < 4; i++) b.push_back(sU8(v >> (8 * i)));
  };
  le32(data, sU32(p.size()));
  le32(data, sU32(q.size()));
  data.insert(data.end(), p.begin(), p.end());
  data.insert(data.end(), q.begin(), q.end());
  std::vector<sU8> rec;
  for (sU32 v : {3u, 0u, sU32(w), sU32(h), 0u, sU32(sBF_COMPRESS), 1u, 16u, 0u, sU32(data.size()), 0u, 0u, 0u, 0u,
                 0u, 0u})
    le32(rec, v);
  rec.insert(rec.end(), data.begin(), data.end());
  while (rec.size() % 4) rec.push_back(0);
  return rec;
}

}  // namespace lark_test
