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
    UINT rc = (CurrentRounding() & ~mask) | (value & mask & _MCW_RC);
    std::fesetround(rc == _RC_DOWN ? FE_DOWNWARD : rc == _RC_UP ? FE_UPWARD : rc == _RC_CHOP ? FE_TOWARDZERO : FE_TONEAREST);
  }
  if (mask & _MCW_PC) gPrecision = (gPrecision & ~mask) | (value & mask & _MCW_PC);
  return CurrentRounding() | gPrecision;
}
