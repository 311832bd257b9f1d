#!/bin/sh
# Builds the sound thread's tests with ThreadSanitizer and runs them: data races between the main thread,
# the stream thread and the mixer, and lock-order inversions (the sound lock comes before the video lock).
# Usage: tests/tsan/run.sh [build folder]   (default build/tsan)
set -e
src=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$src/build/tsan}
flags="-fsanitize=thread -O1 -g -fno-omit-frame-pointer"
cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DLARK_SANITIZE=OFF -DCMAKE_CXX_FLAGS_DEBUG="$flags" \
  -DCMAKE_C_FLAGS_DEBUG="$flags" -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread > /dev/null
cmake --build "$build" -j "$(nproc)" --target base_media_sound_thread_test base_media_video_thread_test compat_dsound_test
cd "$build"
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 detect_deadlocks=1 exitcode=66"
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy LARK_SOURCE_DIR="$src" LARK_BUILD_DIR="$build"
./base_media_sound_thread_test
./base_media_video_thread_test
./compat_dsound_test
