/*
 * Carries the control word's rounding bits over to the C library's rounding mode, which is read
 * back on each call, while the precision bits are merely stored in one process-wide variable.
 */
#include "compat/win32/fpu.hpp"

#include <cfenv>

namespace {

UINT gPrecision = _PC_53;  // remembered only

UINT CurrentRounding() {
  switch (std::fegetround()) {
    case FE_DOWNWARD:
      return _RC_DOWN;
    case FE_UPWARD:
      return _RC_UP;
    case FE_TOWARDZERO:
      return _RC_CHOP;
    default:
      return _RC_NEAR;
  }
}

}  // namespace

UINT _controlfp(UINT value, UINT mask) {
  if (mask & _MCW_RC) {
    // Bits outside mask keep their current setting: mask 0x300 with value 0x100 gives 0x100, so
    // FE_DOWNWARD.
    UINT rc = (CurrentRounding() & ~mask) | (value & mask & _MCW_RC);
    int mode = FE_TONEAREST;
    if (rc == _RC_DOWN) mode = FE_DOWNWARD;
    if (rc == _RC_UP) mode = FE_UPWARD;
    if (rc == _RC_CHOP) mode = FE_TOWARDZERO;
    std::fesetround(mode);
  }
  if (mask & _MCW_PC) gPrecision = (gPrecision & ~mask) | (value & mask & _MCW_PC);
  return CurrentRounding() | gPrecision;
}
