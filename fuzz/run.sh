#!/usr/bin/env bash
# Builds the fuzzers with clang (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer) and runs
# them for a bounded time, both at once: the machine fuzzer from the seed corpus in fuzz/corpus/,
# and the fuzzer of the build tools' source parsers from the repository's own sources.
#   fuzz/run.sh [SECONDS]      (60 each if not given)
# Inputs they find interesting go to build/fuzz/corpus/ and build/fuzz/source_corpus/; an input
# that breaks the machine or a parser goes to build/fuzz/findings/ and the script fails. Replay
# one with build/fuzz/machine_fuzzer FILE or build/fuzz/source_fuzzer FILE.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
build=build/fuzz

cmake -S fuzz -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target machine_fuzzer source_fuzzer -j8
mkdir -p "$build/corpus" "$build/findings" "$build/source_corpus" "$build/source_seeds"

# The source fuzzer starts from the repository's own sources, each behind the byte that picks
# its parser (source_fuzzer.cpp).
seed() { { printf "\\$(printf '%03o' "$1")"; cat "$2"; } > "$build/source_seeds/$(basename "$2")"; }
seed 0 assets/music/lantern_road.score
seed 2 assets/credits/credits_page.txt
seed 3 assets/art/logo_panels.txt
seed 4 assets/art/big_font.txt
seed 5 assets/art/wave_art.txt

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}"
# Both at once (each takes a core, where there are two), each one's report printed when it ends.
fuzz() {
  local name=$1
  shift
  local status=0
  "$build/$name" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
    -artifact_prefix="$build/findings/" -print_final_stats=1 "$@" >"$build/$name.log" 2>&1 || status=$?
  cat "$build/$name.log"
  return $status
}
fuzz machine_fuzzer "$build/corpus" fuzz/corpus &
machine=$!
fuzz source_fuzzer -max_len=65536 "$build/source_corpus" "$build/source_seeds" &
source=$!
status=0
wait $machine || status=1
wait $source || status=1
exit $status
