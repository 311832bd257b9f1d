// Hand-assembled records of the model classes, word by word as the record layouts give them.
#pragma once

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "base/_types.hpp"

namespace lark_test {

struct Words {
  std::vector<sU32> w;
  Words& U(sU32 v) {
    w.push_back(v);
    return *this;
  }
  Words& F(float f) {
    sU32 v;
    std::memcpy(&v, &f, 4);
    return U(v);
  }
  // Zero-terminated, padded with zeros to a multiple of 4 bytes.
  Words& S(const std::string& s) {
    std::vector<char> bytes(s.begin(), s.end());
    bytes.push_back(0);
    while (bytes.size() % 4) bytes.push_back(0);
    for (size_t i = 0; i < bytes.size(); i += 4) {
      sU32 v = sU32(sU8(bytes[i])) | sU32(sU8(bytes[i + 1])) << 8 | sU32(sU8(bytes[i + 2])) << 16 |
               sU32(sU8(bytes[i + 3])) << 24;
      U(v);
    }
    return *this;
  }
  Words& Add(const Words& o) {
    w.insert(w.end(), o.w.begin(), o.w.end());
    return *this;
  }
};

using Overrides = std::map<std::string, int>;
inline int Get(const Overrides& o, const char* key, int def) {
  auto it = o.find(key);
  return it == o.end() ? def : it->second;
}

// "MO3D" without lists: bounds, float A and B, transform B of kind 2, transform A of kind 0.
inline Words NodeWords(const std::string& name, sU32 stored, sU32 version = 7) {
  Words r;
  r.U(version).U(0);
  if (version == 7) r.U(stored).U(0).U(0).U(0).U(0).U(0);
  r.U(1).U(0).S(name);
  r.U(0).U(0).U(0);
  r.F(-1).F(-2).F(-3).F(4).F(5).F(6);
  r.F(0.5f).F(0.25f);
  r.U(1).U(2).F(1).F(1).F(2).F(0.1f).F(0.2f).F(0.3f).F(7).F(8).F(9);
  r.U(1).U(0);
  return r;
}

// "ME3D": three vertices (no bone, one bone, two bones), a triangle and a second triangle, one part without
// material; with morph two frames of stride 3.
inline Words MeshWords(bool morph, const Overrides& o = {}) {
  int vc = Get(o, "vertices", 3);
  Words r = NodeWords("mesh", 0);
  r.U(sU32(Get(o, "version", 3))).U(sU32(vc)).U(2).U(1).U(morph ? 2 : 0).U(7).U(morph ? 3 : 0).U(0);
  for (int i = 0; i < 3; i++) {
    r.F(float(i)).F(float(i) * 2).F(0.5f).F(0).F(0).F(1).U(0xFF102030u + sU32(i)).F(0.1f).F(0.2f).F(0.3f).F(0.4f);
    int bones = i == 2 ? Get(o, "bones", 2) : i;
    r.U(sU32(bones));
    for (int b = 0; b < bones; b++) r.U(sU32(b + 1)).F(0.5f);
  }
  int corners = Get(o, "corners", 3);
  r.U(sU32(corners));
  for (int c = 0; c < corners; c++) r.U(sU32(c % 3));
  r.U(3).U(2).U(1).U(sU32(Get(o, "corner", 0)));
  r.U(0xFFFFFFFFu).U(0).U(3).U(0).U(sU32(Get(o, "polys", 2))).U(0).U(0);
  if (morph)
    for (int k = 0; k < 2 * 3 * 3; k++) r.F(float(k) * 0.5f);
  return r;
}

// "HM3D": one part of three vertices with one coordinate pair (9 words each) and three indices (odd: two
// padding bytes).
inline Words HwMeshWords(const Overrides& o = {}) {
  int size = Get(o, "size", 9);
  Words r = NodeWords("hw", 3);
  r.U(3).U(1).U(0).U(sU32(3 * size)).U(3).U(0).U(0).U(3).U(0).U(0).U(0).U(0);
  r.U(0xFFFFFFFFu).U(0x1000106).U(0).U(sU32(size)).U(3).U(0).U(3).U(0).U(0).U(0);
  for (int i = 0; i < 3 * size; i++) r.F(float(i));
  r.U(0 | (1u << 16)).U(sU32(Get(o, "index", 2)));
  return r;
}

inline Words CurveWords(sU32 version, sU32 kind, sU32 channel, sU32 count, const std::vector<float>& keys) {
  Words r;
  r.U(version).U(kind).U(channel).U(count).U(77).U(0).U(0).U(0);
  for (float k : keys) r.F(k);
  return r;
}

}  // namespace lark_test
