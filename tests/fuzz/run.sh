#!/usr/bin/env bash
# Builds every fuzz target (tests/fuzz/NAME_fuzz.cpp; libFuzzer with AddressSanitizer and UndefinedBehavior-
# Sanitizer, built with clang) and runs each for a bounded time, several at once. Exits non-zero when the build
# fails or any target finds a crash, a hang, a leak, running out of memory or undefined behaviour.
#   LARK_FUZZ_SECONDS  run time of each target (default 60)
#   LARK_FUZZ_JOBS     targets run at once (default: the processors, at most 8)
#   LARK_FUZZ_DIR      build, seed and corpus folder (default build/fuzz)
#   LARK_FUZZ_ONLY     run only these targets (names without _fuzz, separated by spaces)
#   LARK_FUZZ_BUILD_JOBS  compile jobs (default: the processors)
#   LARK_FUZZ_SEED     libFuzzer's random seed (default 1, so that a run of make test on a fresh clone takes
#                      the same path of inputs every time; 0 lets libFuzzer pick one, for longer hunts)
# Seeds of a target: tests/fuzz/seeds/NAME/, what its LarkFuzzSeeds() writes (the project's writers and the
# data set, which is built into $LARK_FUZZ_DIR/data), and the corpus earlier runs kept. Options of a target
# go on a line "// fuzz-options: -max_len=65536 ..." of its source. Logs: $LARK_FUZZ_DIR/logs/NAME.log;
# inputs that failed: $LARK_FUZZ_DIR/artifacts/.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
out=${LARK_FUZZ_DIR:-$root/build/fuzz}
mkdir -p "$out"
out=$(cd "$out" && pwd)
seconds=${LARK_FUZZ_SECONDS:-60}
seed=${LARK_FUZZ_SEED:-1}
cpus=$(nproc)
jobs=${LARK_FUZZ_JOBS:-$((cpus < 8 ? cpus : 8))}

targets=()
for src in "$root"/tests/fuzz/*_fuzz.cpp; do
  name=$(basename "$src" _fuzz.cpp)
  if [ -n "${LARK_FUZZ_ONLY:-}" ] && ! [[ " $LARK_FUZZ_ONLY " == *" $name "* ]]; then continue; fi
  targets+=("$name")
done
[ ${#targets[@]} -gt 0 ] || { echo "no fuzz targets"; exit 1; }

# Everything built with clang and the fuzzer's coverage instrumentation (warnings are g++'s business).
sanitize="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
cmake -S "$root" -B "$out/build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" -DCMAKE_C_FLAGS_DEBUG="-O1 -g" \
  -DLARK_TESTS=OFF -DLARK_WERROR=OFF -DLARK_FUZZ=ON \
  -DCMAKE_CXX_FLAGS="$sanitize -Wno-invalid-constexpr" -DCMAKE_C_FLAGS="$sanitize" > "$out/configure.log" \
  || { cat "$out/configure.log"; exit 1; }
build=(larkdata)
for t in "${targets[@]}"; do build+=("${t}_fuzz"); done
cmake --build "$out/build" -j "${LARK_FUZZ_BUILD_JOBS:-$cpus}" --target "${build[@]}" > "$out/build.log" 2>&1 \
  || { tail -80 "$out/build.log"; exit 1; }

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export LSAN_OPTIONS=suppressions=$root/tests/fuzz/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy LARK_AUDIO_SINK=null

# The data set, for the targets that take their seeds from it.
if [ -z "${LARK_FUZZ_DATA:-}" ]; then
  export LARK_FUZZ_DATA=$out/data
  "$out/build/larkdata" build "$LARK_FUZZ_DATA" --source "$root/data" > "$out/data.log" 2>&1 \
    || { tail -40 "$out/data.log"; echo "fuzz: the data set could not be built"; exit 1; }
fi

mkdir -p "$out/logs" "$out/artifacts"
run_target() {
  local name=$1 bin="$out/build/${1}_fuzz" seeds="$out/seeds/$1" corpus="$out/corpus/$1"
  rm -rf "$seeds"
  mkdir -p "$seeds" "$corpus"
  if [ -d "$root/tests/fuzz/seeds/$name" ]; then cp "$root/tests/fuzz/seeds/$name"/* "$seeds"/ 2>/dev/null || true; fi
  LARK_FUZZ_WRITE_SEEDS=$seeds timeout 300 "$bin" > "$out/logs/$name.seeds.log" 2>&1 || {
    echo "$name: writing the seeds failed"; tail -40 "$out/logs/$name.seeds.log"; return 1; }
  local options
  options=$(sed -n 's|^// fuzz-options:||p' "$root/tests/fuzz/${name}_fuzz.cpp" | tr '\n' ' ')
  # shellcheck disable=SC2086
  if "$bin" -seed="$seed" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048 -malloc_limit_mb=1024 \
      -print_final_stats=1 -artifact_prefix="$out/artifacts/$name-" $options "$corpus" "$seeds" \
      > "$out/logs/$name.log" 2>&1; then
    echo "$name: no fault ($(grep -m1 -o 'Done [0-9]* runs' "$out/logs/$name.log" || echo '?'))"
  else
    echo "$name: FAILED (log $out/logs/$name.log)"
    grep -A40 -m1 -E 'ERROR: |runtime error|fuzz: |timeout|out-of-memory' "$out/logs/$name.log" | head -60
    return 1
  fi
}
export -f run_target
export out root seconds seed
if ! printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'run_target {}'; then
  echo "fuzz: faults found"
  exit 1
fi
