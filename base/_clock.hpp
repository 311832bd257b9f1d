#pragma once
// The application clock: milliseconds of the platform's 32-bit wrapping clock (tests replace it with
// larkSetClock).
#include "base/_types.hpp"

sU32 sGetTime();
