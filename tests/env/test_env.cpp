// Linked into every test program: the environment the tests expect, set before main() runs, and the
// sanitizers' default options. A variable already set from outside wins.
#include <dlfcn.h>

#include <cstdlib>
#include <initializer_list>

extern "C" const char* __lsan_default_options();
extern "C" const char* __ubsan_default_options();
extern "C" const char* __asan_default_options();

namespace {

struct TestEnvironment {
  TestEnvironment() {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    setenv("LARK_SOURCE_DIR", LARK_SOURCE_DIR, 0);
    setenv("LARK_BUILD_DIR", LARK_BUILD_DIR, 0);
    // SDL opens D-Bus at run time and closes it again at quit; kept loaded, its buffers stay attributed to it
    // and its suppression in tests/lsan.supp applies (an unloaded library's leaks show as an unknown module).
    dlopen("libdbus-1.so.3", RTLD_NOW | RTLD_NODELETE);
    // Mesa's software driver likewise: unloaded at exit, the buffers it still holds would count as leaks of an
    // unknown module.
    for (const char* dri : {"/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", "/usr/lib/aarch64-linux-gnu/dri/swrast_dri.so",
                            "/usr/lib/dri/swrast_dri.so"})
      if (dlopen(dri, RTLD_LAZY | RTLD_NODELETE)) break;
  }
};
TestEnvironment gTestEnvironment;

}  // namespace

// tests/lsan.supp lists leaks inside third-party libraries (Mesa, SDL, the audio stack) that our code cannot free.
extern "C" const char* __lsan_default_options() {
  return "suppressions=" LARK_SOURCE_DIR "/tests/lsan.supp:print_suppressions=0";
}

extern "C" const char* __ubsan_default_options() { return "print_stacktrace=1:halt_on_error=1"; }

// No tracking of dynamic TLS blocks: with the Mesa driver's threads, the tracked block list of a thread can
// hold stale ranges, and LeakSanitizer's scan of them crashes at exit ("Tracer caught signal 11").
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }
