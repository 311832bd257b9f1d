// The floating-point control word. Only the rounding mode has an effect: SSE arithmetic has no precision
// control, so single-precision values stay single precision by their type.
#pragma once

#include "compat/win32/types.hpp"

constexpr UINT _MCW_RC = 0x00000300;
constexpr UINT _RC_NEAR = 0x00000000;
constexpr UINT _RC_DOWN = 0x00000100;
constexpr UINT _RC_UP = 0x00000200;
constexpr UINT _RC_CHOP = 0x00000300;
constexpr UINT _MCW_PC = 0x00030000;
constexpr UINT _PC_64 = 0x00000000;
constexpr UINT _PC_53 = 0x00010000;
constexpr UINT _PC_24 = 0x00020000;

// Sets the bits of mask to those of value and returns the new word.
UINT _controlfp(UINT value, UINT mask);
