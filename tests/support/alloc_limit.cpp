/*
 * Keeps one global size limit that an AddressSanitizer malloc hook compares with each request; in
 * other builds setting the limit does nothing and the query answers false.
 */
#include "tests/support/alloc_limit.hpp"

#include <cstdio>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizers' allocation hooks (g++ ships no header declaring them).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, size_t),
                                                         void (*)(const volatile void*));
#endif

namespace lark_test {

#if defined(__SANITIZE_ADDRESS__)
namespace {
// Zero means no limit.
size_t gLimit = 0;
void OnMalloc(const volatile void*, size_t size) {
  if (gLimit && size > gLimit) {
    std::fprintf(stderr, "allocation of %zu bytes\n", size);
    // _Exit skips atexit handlers and static destructors, so no cleanup code runs from inside the
    // hook.
    std::_Exit(3);
  }
}
void OnFree(const volatile void*) {}
}  // namespace

bool CanLimitAllocations() { return true; }

void ExitOnAllocationAbove(size_t bytes) {
  if (!gLimit) __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree);
  gLimit = bytes;
}
#else
bool CanLimitAllocations() { return false; }
void ExitOnAllocationAbove(size_t) {}
#endif

}  // namespace lark_test
