// What the cockpit's files share: its colours and the application's fonts and texts by number.
#pragma once

#include "game/main.hpp"
#include "game/text.hpp"

namespace hud {

constexpr sU32 kWhite = 0xFFFFFFFFu;
constexpr sU32 kBlack = 0xFF000000u;
constexpr sU32 kShadow = 0xFF467098u;

// Font n (1..7) of the application, null when not loaded.
inline mFont* Font(sInt n) { return n >= 1 && n <= sFONT_COUNT ? sTheMain.fonts[n - 1] : nullptr; }

// In-game text id, empty when the table has none.
inline const sChar16* Text(sInt id) {
  const sChar16* t = sGetText(id);
  return t ? t : u"";
}

}  // namespace hud
