// The keyboard's key indices: SDL scancodes to DirectInput key indices, the names the input script uses,
// and the keyboard layouts behind VkKeyScanA and MapVirtualKeyA.
#pragma once

#include <cstdint>

namespace lark_dinput {

// The DirectInput key index of an SDL scancode; 0 when the key has none.
uint8_t KeyIndexFromScancode(int sdlScancode);
// The SDL scancode of a key index; 0 when there is none.
int ScancodeFromKeyIndex(uint8_t index);
// The hardware scan code of a key index (0xE0xx for the extended keys); 0 for an index no key has.
uint32_t ScanCodeOfKeyIndex(uint8_t index);
// A key's script name ("A", "LSHIFT", "RETURN", "0x1c", ...; case does not matter) to its index; 0 if unknown.
uint8_t KeyIndexFromName(const char* name);

}  // namespace lark_dinput
