// Test helper: ends the process when one allocation asks for more than a limit, so a death test can tell a
// loader that refuses a file before allocating from one that allocates what the file claims first.
#pragma once

#include <cstddef>

namespace lark_test {

// Whether the limit below works in this build (only under AddressSanitizer; tests skip elsewhere).
bool CanLimitAllocations();
// From now on any single allocation above `bytes` writes "allocation of N bytes" to stderr and exits with
// code 3. Meant for the child of a death test.
void ExitOnAllocationAbove(size_t bytes);

}  // namespace lark_test
