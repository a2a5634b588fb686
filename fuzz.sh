#!/usr/bin/env bash
# Builds the libFuzzer harnesses with clang (address and undefined-behaviour
# sanitizers) and runs each from its seed corpus in fuzz/corpus/<name>.
#   ./fuzz.sh [seconds per harness, default 60] [harness...]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$here/scripts/deps.sh"
ensure_packages "${RUNTIME_PACKAGES[@]}" clang-14 libclang-rt-14-dev

seconds="${1:-60}"
shift || true
build="$here/build/fuzz"
CC=clang-14 CXX=clang++-14 cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DUCH_FUZZ=ON -DUCH_BUILD_TESTS=OFF -DUCH_BUILD_BENCH=OFF >/dev/null
harnesses=("$@")
[ ${#harnesses[@]} -gt 0 ] || harnesses=($(ls "$here/fuzz/corpus"))
targets=()
for name in "${harnesses[@]}"; do targets+=(--target "fuzz_$name"); done
cmake --build "$build" --parallel "$(nproc)" "${targets[@]}"

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
status=0
for name in "${harnesses[@]}"; do
    work="$build/corpus-$name"
    mkdir -p "$work" "$build/findings-$name"
    echo "== fuzz_$name for ${seconds}s"
    if ! "$build/fuzz/fuzz_$name" -max_total_time="$seconds" -print_final_stats=1 \
        -artifact_prefix="$build/findings-$name/" "$work" "$here/fuzz/corpus/$name" 2>"$build/fuzz_$name.log"; then
        status=1
        echo "   FINDING: see $build/fuzz_$name.log and $build/findings-$name/"
    fi
    grep -E 'stat::number_of_executed_units|stat::peak_rss_mb' "$build/fuzz_$name.log" | sed 's/^/   /'
done
exit $status
