/*
 * Translates between SDL scancodes, DirectInput key indices, script key names and Windows virtual
 * keys by searching constant tables from the front. The first half works on one table of physical
 * keys and reports a miss as 0, an index no row uses. The second half answers character and
 * virtual-key queries from a single shared layout, which is built on the first lookup from a fixed
 * German table or from what SDL reports. Choosing a layout just marks the built one stale, so the
 * next lookup builds it again.
 */
#include "compat/dinput/keys.hpp"

#include <SDL.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "compat/dinput/dinput.hpp"

namespace lark_dinput {
namespace {

// One physical key. A null name means the key works on the keyboard but adds no script name of its
// own; it shares its index with a named row.
struct Key {
  uint8_t index;
  SDL_Scancode scancode;
  const char* name;
};

// Key indices of the 101/102-key keyboard and the keypad. Names follow the key index constants.
constexpr Key kKeys[] = {
    {0x01, SDL_SCANCODE_ESCAPE, "ESCAPE"},
    {0x02, SDL_SCANCODE_1, "1"},
    {0x03, SDL_SCANCODE_2, "2"},
    {0x04, SDL_SCANCODE_3, "3"},
    {0x05, SDL_SCANCODE_4, "4"},
    {0x06, SDL_SCANCODE_5, "5"},
    {0x07, SDL_SCANCODE_6, "6"},
    {0x08, SDL_SCANCODE_7, "7"},
    {0x09, SDL_SCANCODE_8, "8"},
    {0x0A, SDL_SCANCODE_9, "9"},
    {0x0B, SDL_SCANCODE_0, "0"},
    {0x0C, SDL_SCANCODE_MINUS, "MINUS"},
    {0x0D, SDL_SCANCODE_EQUALS, "EQUALS"},
    {0x0E, SDL_SCANCODE_BACKSPACE, "BACK"},
    {0x0F, SDL_SCANCODE_TAB, "TAB"},
    {0x10, SDL_SCANCODE_Q, "Q"},
    {0x11, SDL_SCANCODE_W, "W"},
    {0x12, SDL_SCANCODE_E, "E"},
    {0x13, SDL_SCANCODE_R, "R"},
    {0x14, SDL_SCANCODE_T, "T"},
    {0x15, SDL_SCANCODE_Y, "Y"},
    {0x16, SDL_SCANCODE_U, "U"},
    {0x17, SDL_SCANCODE_I, "I"},
    {0x18, SDL_SCANCODE_O, "O"},
    {0x19, SDL_SCANCODE_P, "P"},
    {0x1A, SDL_SCANCODE_LEFTBRACKET, "LBRACKET"},
    {0x1B, SDL_SCANCODE_RIGHTBRACKET, "RBRACKET"},
    {0x1C, SDL_SCANCODE_RETURN, "RETURN"},
    {0x1D, SDL_SCANCODE_LCTRL, "LCONTROL"},
    {0x1E, SDL_SCANCODE_A, "A"},
    {0x1F, SDL_SCANCODE_S, "S"},
    {0x20, SDL_SCANCODE_D, "D"},
    {0x21, SDL_SCANCODE_F, "F"},
    {0x22, SDL_SCANCODE_G, "G"},
    {0x23, SDL_SCANCODE_H, "H"},
    {0x24, SDL_SCANCODE_J, "J"},
    {0x25, SDL_SCANCODE_K, "K"},
    {0x26, SDL_SCANCODE_L, "L"},
    {0x27, SDL_SCANCODE_SEMICOLON, "SEMICOLON"},
    {0x28, SDL_SCANCODE_APOSTROPHE, "APOSTROPHE"},
    {0x29, SDL_SCANCODE_GRAVE, "GRAVE"},
    {0x2A, SDL_SCANCODE_LSHIFT, "LSHIFT"},
    {0x2B, SDL_SCANCODE_BACKSLASH, "BACKSLASH"},
    {0x2B, SDL_SCANCODE_NONUSHASH, nullptr},
    {0x2C, SDL_SCANCODE_Z, "Z"},
    {0x2D, SDL_SCANCODE_X, "X"},
    {0x2E, SDL_SCANCODE_C, "C"},
    {0x2F, SDL_SCANCODE_V, "V"},
    {0x30, SDL_SCANCODE_B, "B"},
    {0x31, SDL_SCANCODE_N, "N"},
    {0x32, SDL_SCANCODE_M, "M"},
    {0x33, SDL_SCANCODE_COMMA, "COMMA"},
    {0x34, SDL_SCANCODE_PERIOD, "PERIOD"},
    {0x35, SDL_SCANCODE_SLASH, "SLASH"},
    {0x36, SDL_SCANCODE_RSHIFT, "RSHIFT"},
    {0x37, SDL_SCANCODE_KP_MULTIPLY, "MULTIPLY"},
    {0x38, SDL_SCANCODE_LALT, "LMENU"},
    {0x39, SDL_SCANCODE_SPACE, "SPACE"},
    {0x3A, SDL_SCANCODE_CAPSLOCK, "CAPITAL"},
    {0x3B, SDL_SCANCODE_F1, "F1"},
    {0x3C, SDL_SCANCODE_F2, "F2"},
    {0x3D, SDL_SCANCODE_F3, "F3"},
    {0x3E, SDL_SCANCODE_F4, "F4"},
    {0x3F, SDL_SCANCODE_F5, "F5"},
    {0x40, SDL_SCANCODE_F6, "F6"},
    {0x41, SDL_SCANCODE_F7, "F7"},
    {0x42, SDL_SCANCODE_F8, "F8"},
    {0x43, SDL_SCANCODE_F9, "F9"},
    {0x44, SDL_SCANCODE_F10, "F10"},
    {0x45, SDL_SCANCODE_NUMLOCKCLEAR, "NUMLOCK"},
    {0x46, SDL_SCANCODE_SCROLLLOCK, "SCROLL"},
    {0x47, SDL_SCANCODE_KP_7, "NUMPAD7"},
    {0x48, SDL_SCANCODE_KP_8, "NUMPAD8"},
    {0x49, SDL_SCANCODE_KP_9, "NUMPAD9"},
    {0x4A, SDL_SCANCODE_KP_MINUS, "SUBTRACT"},
    {0x4B, SDL_SCANCODE_KP_4, "NUMPAD4"},
    {0x4C, SDL_SCANCODE_KP_5, "NUMPAD5"},
    {0x4D, SDL_SCANCODE_KP_6, "NUMPAD6"},
    {0x4E, SDL_SCANCODE_KP_PLUS, "ADD"},
    {0x4F, SDL_SCANCODE_KP_1, "NUMPAD1"},
    {0x50, SDL_SCANCODE_KP_2, "NUMPAD2"},
    {0x51, SDL_SCANCODE_KP_3, "NUMPAD3"},
    {0x52, SDL_SCANCODE_KP_0, "NUMPAD0"},
    {0x53, SDL_SCANCODE_KP_PERIOD, "DECIMAL"},
    {0x56, SDL_SCANCODE_NONUSBACKSLASH, "OEM_102"},
    {0x57, SDL_SCANCODE_F11, "F11"},
    {0x58, SDL_SCANCODE_F12, "F12"},
    {0x64, SDL_SCANCODE_F13, "F13"},
    {0x65, SDL_SCANCODE_F14, "F14"},
    {0x66, SDL_SCANCODE_F15, "F15"},
    {0x8D, SDL_SCANCODE_KP_EQUALS, "NUMPADEQUALS"},
    {0x9C, SDL_SCANCODE_KP_ENTER, "NUMPADENTER"},
    {0x9D, SDL_SCANCODE_RCTRL, "RCONTROL"},
    {0xB3, SDL_SCANCODE_KP_COMMA, "NUMPADCOMMA"},
    {0xB5, SDL_SCANCODE_KP_DIVIDE, "DIVIDE"},
    {0xB7, SDL_SCANCODE_PRINTSCREEN, "SYSRQ"},
    {0xB8, SDL_SCANCODE_RALT, "RMENU"},
    {0xC5, SDL_SCANCODE_PAUSE, "PAUSE"},
    {0xC7, SDL_SCANCODE_HOME, "HOME"},
    {0xC8, SDL_SCANCODE_UP, "UP"},
    {0xC9, SDL_SCANCODE_PAGEUP, "PRIOR"},
    {0xCB, SDL_SCANCODE_LEFT, "LEFT"},
    {0xCD, SDL_SCANCODE_RIGHT, "RIGHT"},
    {0xCF, SDL_SCANCODE_END, "END"},
    {0xD0, SDL_SCANCODE_DOWN, "DOWN"},
    {0xD1, SDL_SCANCODE_PAGEDOWN, "NEXT"},
    {0xD2, SDL_SCANCODE_INSERT, "INSERT"},
    {0xD3, SDL_SCANCODE_DELETE, "DELETE"},
    {0xDB, SDL_SCANCODE_LGUI, "LWIN"},
    {0xDC, SDL_SCANCODE_RGUI, "RWIN"},
    {0xDD, SDL_SCANCODE_APPLICATION, "APPS"},
};

// Other spellings the script accepts.
struct Alias {
  const char* name;
  uint8_t index;
};
// Searched after kKeys, so an entry here cannot take a name away from the main table. Spellings
// may share an index, as RALT and ALTGR do.
constexpr Alias kAliases[] = {
    {"ENTER", 0x1C},     {"BACKSPACE", 0x0E}, {"LCTRL", 0x1D},       {"RCTRL", 0x9D},   {"LALT", 0x38},
    {"RALT", 0xB8},      {"ALTGR", 0xB8},     {"PRINTSCREEN", 0xB7}, {"ESC", 0x01},     {"CAPSLOCK", 0x3A},
    {"PAGEUP", 0xC9},    {"PAGEDOWN", 0xD1},  {"NUMPADSTAR", 0x37},  {"NUMPADMINUS", 0x4A},
    {"NUMPADPLUS", 0x4E}, {"NUMPADPERIOD", 0x53}, {"NUMPADSLASH", 0xB5},
};

// Compares without regard to case. The casts are needed because toupper is undefined for the
// negative values a plain char above 0x7F can have.
bool SameName(const char* a, const char* b) {
  for (; *a && *b; a++, b++)
    if (std::toupper(static_cast<unsigned char>(*a)) != std::toupper(static_cast<unsigned char>(*b))) return false;
  // At least one string has ended here, so both must have ended to match: "F1" against "F10"
  // compares a terminator with '0' and fails.
  return *a == *b;
}

}  // namespace

uint8_t KeyIndexFromScancode(int sdlScancode) {
  for (const Key& k : kKeys)
    if (k.scancode == sdlScancode) return k.index;
  return 0;
}

// The first row with the index wins, so 0x2B gives SDL_SCANCODE_BACKSLASH and not NONUSHASH.
// Swapping those two rows would also change which key BuildSystemLayout asks SDL about.
int ScancodeFromKeyIndex(uint8_t index) {
  for (const Key& k : kKeys)
    if (k.index == index) return k.scancode;
  return 0;
}

uint32_t ScanCodeOfKeyIndex(uint8_t index) {
  // The lookup just checks that the index belongs to a key: 0x54 has no row and gives 0.
  if (!ScancodeFromKeyIndex(index)) return 0;
  // From 0x80 up the high bit marks an extended key; it is dropped and the 0xE0 prefix put in
  // front. RETURN stays 0x1C, while NUMPADENTER goes from 0x9C to 0xE01C.
  return index < 0x80 ? index : 0xE000u | (index & 0x7Fu);
}

// Tries a hexadecimal index, then the main names, then the aliases. Digits without the 0x prefix
// are key names, so "1" gives index 0x02.
uint8_t KeyIndexFromName(const char* name) {
  if (!name || !*name) return 0;
  if (name[0] == '0' && (name[1] == 'x' || name[1] == 'X') && name[2]) {
    char* end = nullptr;
    unsigned long v = std::strtoul(name + 2, &end, 16);
    // The number must use up the whole word and lie in 1 to 255: "0x1c" gives 0x1C, "0x100" and
    // "0x1g" give 0. The index need not have a row in kKeys.
    return (*end == 0 && v > 0 && v < 256) ? uint8_t(v) : 0;
  }
  for (const Key& k : kKeys)
    if (k.name && SameName(k.name, name)) return k.index;
  for (const Alias& a : kAliases)
    if (SameName(a.name, name)) return a.index;
  return 0;
}

}  // namespace lark_dinput

// ---- keyboard layouts ----

namespace {

// One key of a layout: its key index, its virtual key and its characters (code page 1252, 0 for none).
struct LayoutKey {
  uint8_t index;
  uint8_t vk;
  uint8_t plain, shift, altgr;
};

// A code can sit on different keys in the two tables: VK_OEM_1 belongs to index 0x1A in the German
// one and to 0x27 in the US one.
constexpr uint8_t VK_OEM_1 = 0xBA, VK_OEM_PLUS = 0xBB, VK_OEM_COMMA = 0xBC, VK_OEM_MINUS = 0xBD,
                  VK_OEM_PERIOD = 0xBE, VK_OEM_2 = 0xBF, VK_OEM_3 = 0xC0, VK_OEM_4 = 0xDB, VK_OEM_5 = 0xDC,
                  VK_OEM_6 = 0xDD, VK_OEM_7 = 0xDE, VK_OEM_102 = 0xE2;

// German (QWERTZ): the fixed layout.
constexpr LayoutKey kGerman[] = {
    {0x29, VK_OEM_5, '^', 0xB0, 0},     {0x02, '1', '1', '!', 0},          {0x03, '2', '2', '"', 0xB2},
    {0x04, '3', '3', 0xA7, 0xB3},       {0x05, '4', '4', '$', 0},          {0x06, '5', '5', '%', 0},
    {0x07, '6', '6', '&', 0},           {0x08, '7', '7', '/', '{'},        {0x09, '8', '8', '(', '['},
    {0x0A, '9', '9', ')', ']'},         {0x0B, '0', '0', '=', '}'},        {0x0C, VK_OEM_4, 0xDF, '?', '\\'},
    {0x0D, VK_OEM_6, 0xB4, '`', 0},     {0x10, 'Q', 'q', 'Q', '@'},        {0x11, 'W', 'w', 'W', 0},
    {0x12, 'E', 'e', 'E', 0},           {0x13, 'R', 'r', 'R', 0},          {0x14, 'T', 't', 'T', 0},
    {0x15, 'Z', 'z', 'Z', 0},           {0x16, 'U', 'u', 'U', 0},          {0x17, 'I', 'i', 'I', 0},
    {0x18, 'O', 'o', 'O', 0},           {0x19, 'P', 'p', 'P', 0},          {0x1A, VK_OEM_1, 0xFC, 0xDC, 0},
    {0x1B, VK_OEM_PLUS, '+', '*', '~'}, {0x1E, 'A', 'a', 'A', 0},          {0x1F, 'S', 's', 'S', 0},
    {0x20, 'D', 'd', 'D', 0},           {0x21, 'F', 'f', 'F', 0},          {0x22, 'G', 'g', 'G', 0},
    {0x23, 'H', 'h', 'H', 0},           {0x24, 'J', 'j', 'J', 0},          {0x25, 'K', 'k', 'K', 0},
    {0x26, 'L', 'l', 'L', 0},           {0x27, VK_OEM_3, 0xF6, 0xD6, 0},   {0x28, VK_OEM_7, 0xE4, 0xC4, 0},
    {0x2B, VK_OEM_2, '#', '\'', 0},     {0x56, VK_OEM_102, '<', '>', '|'}, {0x2C, 'Y', 'y', 'Y', 0},
    {0x2D, 'X', 'x', 'X', 0},           {0x2E, 'C', 'c', 'C', 0},          {0x2F, 'V', 'v', 'V', 0},
    {0x30, 'B', 'b', 'B', 0},           {0x31, 'N', 'n', 'N', 0},          {0x32, 'M', 'm', 'M', 0xB5},
    {0x33, VK_OEM_COMMA, ',', ';', 0},  {0x34, VK_OEM_PERIOD, '.', ':', 0}, {0x35, VK_OEM_MINUS, '-', '_', 0},
    {0x39, ' ', ' ', 0, 0},
};

// United States (QWERTY): the base of the system layout when it is closer to the keyboard's than German.
constexpr LayoutKey kUS[] = {
    {0x29, VK_OEM_3, '`', '~', 0},      {0x02, '1', '1', '!', 0},           {0x03, '2', '2', '@', 0},
    {0x04, '3', '3', '#', 0},           {0x05, '4', '4', '$', 0},           {0x06, '5', '5', '%', 0},
    {0x07, '6', '6', '^', 0},           {0x08, '7', '7', '&', 0},           {0x09, '8', '8', '*', 0},
    {0x0A, '9', '9', '(', 0},           {0x0B, '0', '0', ')', 0},           {0x0C, VK_OEM_MINUS, '-', '_', 0},
    {0x0D, VK_OEM_PLUS, '=', '+', 0},   {0x10, 'Q', 'q', 'Q', 0},           {0x11, 'W', 'w', 'W', 0},
    {0x12, 'E', 'e', 'E', 0},           {0x13, 'R', 'r', 'R', 0},           {0x14, 'T', 't', 'T', 0},
    {0x15, 'Y', 'y', 'Y', 0},           {0x16, 'U', 'u', 'U', 0},           {0x17, 'I', 'i', 'I', 0},
    {0x18, 'O', 'o', 'O', 0},           {0x19, 'P', 'p', 'P', 0},           {0x1A, VK_OEM_4, '[', '{', 0},
    {0x1B, VK_OEM_6, ']', '}', 0},      {0x1E, 'A', 'a', 'A', 0},           {0x1F, 'S', 's', 'S', 0},
    {0x20, 'D', 'd', 'D', 0},           {0x21, 'F', 'f', 'F', 0},           {0x22, 'G', 'g', 'G', 0},
    {0x23, 'H', 'h', 'H', 0},           {0x24, 'J', 'j', 'J', 0},           {0x25, 'K', 'k', 'K', 0},
    {0x26, 'L', 'l', 'L', 0},           {0x27, VK_OEM_1, ';', ':', 0},      {0x28, VK_OEM_7, '\'', '"', 0},
    {0x2B, VK_OEM_5, '\\', '|', 0},     {0x56, VK_OEM_102, '\\', '|', 0},   {0x2C, 'Z', 'z', 'Z', 0},
    {0x2D, 'X', 'x', 'X', 0},           {0x2E, 'C', 'c', 'C', 0},           {0x2F, 'V', 'v', 'V', 0},
    {0x30, 'B', 'b', 'B', 0},           {0x31, 'N', 'n', 'N', 0},           {0x32, 'M', 'm', 'M', 0},
    {0x33, VK_OEM_COMMA, ',', '<', 0},  {0x34, VK_OEM_PERIOD, '.', '>', 0}, {0x35, VK_OEM_2, '/', '?', 0},
    {0x39, ' ', ' ', 0, 0},
};

constexpr size_t kLayoutKeys = sizeof kGerman / sizeof kGerman[0];
// Equal length is all that is checked here. Both tables must also list the key indices in the same
// order, because BuildSystemLayout uses one position for the same key in both.
static_assert(sizeof kUS / sizeof kUS[0] == kLayoutKeys);

struct Layout {
  bool ready = false;
  LayoutKey keys[kLayoutKeys];
};
Layout gLayout;
// kUnset means nothing has decided yet. No code sets it back, so the environment is read at most
// once, and not at all if a successful SetKeyboardLayout call comes first.
enum class Source { kUnset, kFixed, kSystem } gSource = Source::kUnset;

// Accepts the codes where Unicode and code page 1252 agree, so a keycode can be stored as a byte.
// This leaves out 0x80 to 0x9F, where they differ, and SDL's keycodes for keys without a
// character, which have a high bit set.
bool Printable(uint32_t c) { return (c >= 0x20 && c <= 0x7E) || (c >= 0xA0 && c <= 0xFF); }

uint8_t Upper(uint8_t c) {
  if (c >= 'a' && c <= 'z') return uint8_t(c - 32);
  // Accented letters lie 32 apart like ASCII ones: 0xFC becomes 0xDC. 0xF7 is the division sign,
  // and 0xDF and 0xFF have no capital in this code page, so these give 0.
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return uint8_t(c - 32);
  return 0;
}

// The system layout: the characters SDL reports for each key, with the shifted and AltGr characters of the
// built-in layout that agrees with them best (SDL gives only the plain character of a key). A key SDL gives no
// character for keeps the built-in one.
void BuildSystemLayout() {
  uint32_t plain[kLayoutKeys];
  int germanHits = 0, usHits = 0;
  for (size_t i = 0; i < kLayoutKeys; i++) {
    SDL_Keycode k = SDL_GetKeyFromScancode(SDL_Scancode(lark_dinput::ScancodeFromKeyIndex(kGerman[i].index)));
    plain[i] = Printable(uint32_t(k)) ? uint32_t(k) : 0;
    // Each comparison adds 0 or 1. A key without a character counts for neither side, since no
    // plain character in the tables is 0.
    germanHits += plain[i] == kGerman[i].plain;
    usHits += plain[i] == kUS[i].plain;
  }
  // A tie goes to the US table, as does the case where SDL reports no characters at all.
  const LayoutKey* base = germanHits > usHits ? kGerman : kUS;
  for (size_t i = 0; i < kLayoutKeys; i++) {
    LayoutKey k = base[i];
    // Where SDL disagrees with the base, the base's shifted and AltGr characters no longer fit. A
    // key that reports 'a' where the base has 'q' gets 'a', shift 'A' and no AltGr; one that
    // reports a digit gets no shifted character either.
    if (plain[i] != 0 && plain[i] != k.plain) {
      k.plain = uint8_t(plain[i]);
      k.shift = Upper(k.plain);
      k.altgr = 0;
    }
    gLayout.keys[i] = k;
  }
}

const Layout& CurrentLayout() {
  if (gSource == Source::kUnset) {
    const char* env = std::getenv("LARK_KEYBOARD_LAYOUT");
    // An unset variable, or a value other than "fixed", means the system layout.
    gSource = env && std::strcmp(env, "fixed") == 0 ? Source::kFixed : Source::kSystem;
  }
  if (!gLayout.ready) {
    if (gSource == Source::kFixed) {
      for (size_t i = 0; i < kLayoutKeys; i++) gLayout.keys[i] = kGerman[i];
    } else {
      BuildSystemLayout();
    }
    gLayout.ready = true;
  }
  return gLayout;
}

}  // namespace

bool lark_dinput::SetKeyboardLayout(const char* name) {
  if (!name) return false;
  if (std::strcmp(name, "fixed") == 0) {
    gSource = Source::kFixed;
  } else if (std::strcmp(name, "system") == 0) {
    gSource = Source::kSystem;
  } else {
    return false;
  }
  // The keys are left in place until the next lookup rebuilds them. An unknown name returns
  // earlier and keeps the current layout.
  gLayout.ready = false;
  return true;
}

SHORT VkKeyScanA(char c) {
  uint8_t ch = static_cast<uint8_t>(c);
  // 0 marks a missing character in the tables, so a NUL would otherwise match the empty shift
  // entry of the space key.
  if (ch == 0) return -1;
  const Layout& l = CurrentLayout();
  // Three passes, so that a character found on several keys gets the one with the fewest
  // modifiers. The high byte holds them: 1 for Shift, 6 for Ctrl plus Alt, which is AltGr. In the
  // German layout 'a' gives 0x41, 'A' 0x141 and '@' 0x651.
  for (const LayoutKey& k : l.keys)
    if (k.plain == ch) return SHORT(k.vk);
  for (const LayoutKey& k : l.keys)
    if (k.shift == ch) return SHORT(0x100 | k.vk);
  for (const LayoutKey& k : l.keys)
    if (k.altgr == ch) return SHORT(0x600 | k.vk);
  return -1;
}

// Searches the same layout in either direction. In the German layout virtual key 'Z' gives index
// 0x15, in the US one 0x2C. Other map types, and codes no layout key has, give 0.
UINT MapVirtualKeyA(UINT code, UINT mapType) {
  const Layout& l = CurrentLayout();
  for (const LayoutKey& k : l.keys) {
    if (mapType == MAPVK_VK_TO_VSC && k.vk == code) return k.index;
    if (mapType == MAPVK_VSC_TO_VK && k.index == code) return k.vk;
  }
  return 0;
}
