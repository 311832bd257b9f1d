// Test helper: records the texts and sprites the menu toolkit draws (through its draw observer) while alive.
#pragma once

#include <string>
#include <vector>

#include "game/menuelem.hpp"

namespace lark_test {

struct DrawnLog {
  struct Item {
    sInt sprite;  // -1: a text
    std::u16string text;
    sF32 x0, y0, x1, y1;
    sU32 colour;
  };
  static inline std::vector<Item> items;
  sMenuDrawObserver previous;

  DrawnLog() : previous(sMenuElemDrawObserver) {
    items.clear();
    sMenuElemDrawObserver = [](const sMenuDrawn& d) {
      items.push_back({d.sprite, d.text ? std::u16string(d.text) : std::u16string(), d.x0, d.y0, d.x1, d.y1, d.colour});
    };
  }
  ~DrawnLog() { sMenuElemDrawObserver = previous; }
  DrawnLog(const DrawnLog&) = delete;
  DrawnLog& operator=(const DrawnLog&) = delete;

  void Clear() { items.clear(); }
  // The first text that equals `text`, or null.
  const Item* Text(const std::u16string& text) const {
    for (const Item& i : items)
      if (i.sprite < 0 && i.text == text) return &i;
    return nullptr;
  }
  // The first text that contains `part`, or null.
  const Item* TextWith(const std::u16string& part) const {
    for (const Item& i : items)
      if (i.sprite < 0 && i.text.find(part) != std::u16string::npos) return &i;
    return nullptr;
  }
  // The sprites of an id whose rectangle's top-left lies within half a unit of (x, y) (y < 0: any y).
  std::vector<Item> Sprites(sInt id, sF32 x = -1.0f, sF32 y = -1.0f) const {
    std::vector<Item> out;
    for (const Item& i : items)
      if (i.sprite == id && (x < 0.0f || (i.x0 > x - 0.5f && i.x0 < x + 0.5f)) &&
          (y < 0.0f || (i.y0 > y - 0.5f && i.y0 < y + 0.5f)))
        out.push_back(i);
    return out;
  }
  // The texts drawn, in order.
  std::vector<std::u16string> Texts() const {
    std::vector<std::u16string> out;
    for (const Item& i : items)
      if (i.sprite < 0) out.push_back(i.text);
    return out;
  }
};

}  // namespace lark_test
