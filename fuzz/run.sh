#!/usr/bin/env bash
# Builds the machine fuzzer with clang (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer)
# and runs it for a bounded time, starting from the seed corpus in fuzz/corpus/.
#   fuzz/run.sh [SECONDS]      (60 if not given)
# Inputs it finds interesting go to build/fuzz/corpus/; an input that breaks the machine goes to
# build/fuzz/findings/ and the script fails. Replay one with build/fuzz/machine_fuzzer FILE.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
build=build/fuzz

cmake -S fuzz -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target machine_fuzzer -j8
mkdir -p "$build/corpus" "$build/findings"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}"
exec "$build/machine_fuzzer" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
  -artifact_prefix="$build/findings/" -print_final_stats=1 "$build/corpus" fuzz/corpus
