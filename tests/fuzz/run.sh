#!/usr/bin/env bash
# Builds the network packet fuzzer (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer) and runs it for a
# bounded time. Exits non-zero when the build fails or the fuzzer finds a crash, a leak or undefined behaviour.
#   LARK_FUZZ_SECONDS  total run time (default 60)
#   LARK_FUZZ_DIR      build and corpus folder (default build/fuzz)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
out=${LARK_FUZZ_DIR:-$root/build/fuzz}
seconds=${LARK_FUZZ_SECONDS:-60}
cxx=${LARK_FUZZ_CXX:-clang++}
mkdir -p "$out/corpus"

sources=(
  tests/fuzz/net_packet_fuzz.cpp
  base/_network.cpp base/_netsession.cpp base/_netbrowser.cpp
  base/_object.cpp base/_types.cpp base/_log.cpp base/_printf.cpp
  compat/winsock/winsock.cpp
)
cd "$root"
"$cxx" -std=c++20 -O1 -g -fno-omit-frame-pointer -ffp-contract=off \
  -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -Wno-invalid-constexpr \
  -I "$root" "${sources[@]}" -o "$out/net_packet_fuzz"

# Seeds first (kept in the tree), then whatever earlier runs found.
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  "$out/net_packet_fuzz" -max_total_time="$seconds" -max_len=4096 -timeout=10 -print_final_stats=1 \
  -artifact_prefix="$out/" "$out/corpus" "$root/tests/fuzz/seeds"
