// The two constants of the saved-progress formats. They are file-format constants, not secrets: every jumper
// record's check value and every memory card depend on them, so changing either makes all saved cards
// unreadable. Never change them.
#pragma once

#include "base/_types.hpp"

// Start value of the CRC-32 over a jumper record's attribute area and over the memory-card image.
constexpr sU32 sSAVE_CRC_START = 0x4B52414Cu;

// Scramble key of the memory-card image: 74 characters of capitals, '_' and '!'.
constexpr sChar sMEMCARD_KEY[] = "LARKFELL_KEEPS_EVERY_SEASON_OF_ITS_JUMPERS_ON_THIS_CARD!_NEVER_CHANGE_IT!!";
constexpr sInt sMEMCARD_KEY_LENGTH = 74;
static_assert(sizeof(sMEMCARD_KEY) == sMEMCARD_KEY_LENGTH + 1);
