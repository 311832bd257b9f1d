/*
 * Queries the processor with CPUID and tries out an SSE addition, with fallbacks for builds that
 * lack either.
 */
#include "compat/win32/cpu.hpp"

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif
#if defined(__SSE__)
#include <xmmintrin.h>
#endif

void lark_win32::Cpuid(DWORD regs[4], DWORD leaf) {
  regs[0] = regs[1] = regs[2] = regs[3] = 0;
#if defined(__i386__) || defined(__x86_64__)
  unsigned a, b, c, d;
  __cpuid_count(leaf, 0, a, b, c, d);
  regs[0] = a;
  regs[1] = b;
  regs[2] = c;
  regs[3] = d;
#else
  (void)leaf;
#endif
}

bool lark_win32::SseRuns() {
#if defined(__SSE__)
  // Linux saves the SSE registers on every task switch.
  volatile float x = 1.0f;
  // Reading x through volatile keeps the compiler from computing the sum itself, so the addition
  // really executes.
  __m128 v = _mm_set_ss(x);
  v = _mm_add_ss(v, v);
  return _mm_cvtss_f32(v) == 2.0f;
#else
  return false;
#endif
}
