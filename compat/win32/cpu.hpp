// The processor identification instruction.
#pragma once

#include "compat/win32/types.hpp"

// Runs CPUID for a leaf (sub-leaf 0): regs receives EAX, EBX, ECX, EDX. On processors without the instruction
// all four are 0.
namespace lark_win32 {
void Cpuid(DWORD regs[4], DWORD leaf);
// Executes one SSE instruction; false when the system does not let SSE instructions run.
bool SseRuns();
}  // namespace lark_win32

