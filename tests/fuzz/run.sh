#!/usr/bin/env bash
# Builds the network packet fuzzer (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer) and runs it for a
# bounded time. Exits non-zero when the build fails or the fuzzer finds a crash, a leak or undefined behaviour.
#   LARK_FUZZ_SECONDS  total run time (default 60)
#   LARK_FUZZ_DIR      build and corpus folder (default build/fuzz)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
out=${LARK_FUZZ_DIR:-$root/build/fuzz}
seconds=${LARK_FUZZ_SECONDS:-60}
mkdir -p "$out/corpus"

# The libraries, built with clang and the fuzzer's coverage instrumentation (warnings are g++'s business).
sanitize="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
cmake -S "$root" -B "$out/build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" -DCMAKE_C_FLAGS_DEBUG="-O1 -g" \
  -DLARK_TESTS=OFF -DLARK_WERROR=OFF \
  -DCMAKE_CXX_FLAGS="$sanitize -Wno-invalid-constexpr" -DCMAKE_C_FLAGS="$sanitize" > /dev/null
libs=(lark_tools lark_setup lark_game lark_base lark_compat)
cmake --build "$out/build" -j "$(nproc)" --target "${libs[@]}" > "$out/build.log" || { cat "$out/build.log"; exit 1; }

archives=()
for l in "${libs[@]}"; do archives+=("$out/build/lib$l.a"); done
clang++ -std=c++20 -O1 -g -fno-omit-frame-pointer -ffp-contract=off -Wno-invalid-constexpr \
  -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -I "$root" \
  "$root/tests/fuzz/net_packet_fuzz.cpp" -Wl,--start-group "${archives[@]}" -Wl,--end-group \
  $(pkg-config --libs sdl2 mojoshader ogg vorbis vorbisfile vorbisenc theoradec theoraenc egl gl) -lpthread \
  -o "$out/net_packet_fuzz"

# Seeds kept in the tree, then whatever earlier runs found.
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  "$out/net_packet_fuzz" -max_total_time="$seconds" -max_len=4096 -timeout=10 -print_final_stats=1 \
  -artifact_prefix="$out/" "$out/corpus" "$root/tests/fuzz/seeds"
