// Test helpers for bone painters: a little-endian word builder for hand-assembled records and a stand-in
// material entered in the broker's save table.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "base/_animation.hpp"
#include "base/render/material.hpp"

namespace bone_test {

struct Words {
  std::vector<uint8_t> bytes;
  Words& U(uint32_t v) {
    for (int k = 0; k < 4; k++) bytes.push_back(uint8_t(v >> (8 * k)));
    return *this;
  }
  Words& S(int32_t v) { return U(uint32_t(v)); }
  Words& F(float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    return U(v);
  }
  // 16-bit values, padded with zero bytes to a multiple of 4.
  Words& H(std::initializer_list<uint16_t> values) {
    for (uint16_t v : values) bytes.push_back(uint8_t(v)), bytes.push_back(uint8_t(v >> 8));
    while (bytes.size() % 4) bytes.push_back(0);
    return *this;
  }
  Words& Identity() {
    for (int r = 0; r < 4; r++)
      for (int c = 0; c < 4; c++) F(r == c ? 1.0f : 0.0f);
    return *this;
  }
  // A 48-byte vertex (44 without its last word).
  Words& Vertex(float x, float y, float z, uint32_t bones, uint32_t weights, float u, float v, bool last = true) {
    F(x).F(y).F(z).F(0).F(0).F(1).U(bones).U(weights).U(0x11111111).F(u).F(v);
    if (last) U(0x22222222);
    return *this;
  }
};

// A broker save table holding a placeholder at index 0 and a material at index 1, as an object file whose
// root is the painter would have them while its records are read.
struct SaveTable {
  GSMultiMtrl* material = new GSMultiMtrl;
  sObject* root = new sObject;
  SaveTable() {
    sTheBroker->AddSaved(root);
    sTheBroker->AddSaved(material);
  }
  ~SaveTable() {
    material->Release();
    root->Release();
  }
};

}  // namespace bone_test
