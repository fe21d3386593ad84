#!/usr/bin/env bash
# Runs a libFuzzer campaign over the fuzz targets of tests/fuzz.
#
#   scripts/fuzz.sh [-t SECONDS] [TARGET...]
#
# Builds the targets with clang, libFuzzer, AddressSanitizer (with leak
# checking) and UndefinedBehaviorSanitizer into build/fuzz, then runs each
# named target (all of them when none is named) for SECONDS (default 300).
# Each target keeps its growing corpus in build/fuzz/corpus/<target>, starting
# from the seeds of tests/fuzz/seeds, and writes what it finds (crash-*,
# leak-*, timeout-*, oom-* files) to build/fuzz/findings/<target>. Further
# libFuzzer options can be given in RUVEL_FUZZ_OPTIONS (for instance
# "-detect_leaks=0" or "-jobs=4 -workers=4").
#
# The library is large, and libFuzzer's entropic scheduling spends half the
# time on its feature bookkeeping; it is turned off, which doubles the rate
# of inputs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=300
if [ "${1:-}" = "-t" ]; then
    seconds=$2
    shift 2
fi
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(anml_reader pddl_reader plan_reader read_transform capi_calls)

# Among them clang 14 and its sanitizer and libFuzzer runtimes.
"$root/scripts/install-deps.sh"

build="$root/build/fuzz"
CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DRUVEL_FUZZ=ON -DRUVEL_SANITIZE=ON -DRUVEL_BUILD_TESTS=OFF -DRUVEL_BUILD_PYTHON=OFF
cmake --build "$build" --target $(printf 'fuzz_%s ' "${targets[@]}")

export ASAN_OPTIONS=detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
declare -A seeds=([anml_reader]=anml [pddl_reader]=pddl [plan_reader]=plan [read_transform]=anml [capi_calls]=capi)
status=0
for target in "${targets[@]}"; do
    corpus="$build/corpus/$target"
    findings="$build/findings/$target"
    mkdir -p "$corpus" "$findings"
    dictionary="$root/tests/fuzz/dictionaries/${seeds[$target]}.dict"
    options=(-max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 -max_len=8192 -entropic=0
             -artifact_prefix="$findings/" -print_final_stats=1)
    # shellcheck disable=SC2206
    options+=(${RUVEL_FUZZ_OPTIONS:-})
    [ -f "$dictionary" ] && options+=(-dict="$dictionary")
    echo "== $target: $seconds s"
    "$build/tests/fuzz/fuzz_$target" "${options[@]}" "$corpus" "$root/tests/fuzz/seeds/${seeds[$target]}" \
        2>"$build/$target.log" || status=1
    tail -n 12 "$build/$target.log"
done
exit $status
