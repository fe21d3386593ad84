#!/usr/bin/env bash
# Builds and runs every test, in two builds:
#  1. build/release-tests: ruvel as scripts/run.sh builds it (Release, the
#     system's default compiler, the library in batches without precompiled
#     headers), with libruvel.so, the Python module, the benchmarks and the
#     largest tables of cases (planner_tables_tests: the planners' agreement
#     tables and the SMT planner's tables), which run here; every warning in
#     the project's own code is an error: a warning a new user would see
#     fails here.
#  2. build/test: clang 14 with AddressSanitizer and
#     UndefinedBehaviorSanitizer, at -O1, building and running every other
#     test program, the fuzz targets' replays among them (scripts/fuzz.sh
#     runs a campaign).
# Each test program is compiled in one build only.
# RUVEL_SANITIZE_LARGE_TABLES=1 runs the largest tables under the sanitizers
# too (about an hour more on two cores).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
jobs=$(nproc)
sanitized_selection=SMALL
case "${RUVEL_SANITIZE_LARGE_TABLES:-0}" in
    0) ;;
    1) sanitized_selection=ALL ;;
    *) echo "RUVEL_SANITIZE_LARGE_TABLES must be 0 or 1, found: ${RUVEL_SANITIZE_LARGE_TABLES}" >&2; exit 2 ;;
esac
# Without precompiled headers, whose files differ from one build folder to
# the next, ccache serves a new folder from what it has seen. The library's
# files are compiled in batches (RUVEL_UNITY_LIBRARY): from scratch, most of
# each file's time goes to the standard headers, which a batch reads once.
cmake -S "$root" -B "$root/build/release-tests" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DRUVEL_BUILD_TESTS=ON -DRUVEL_BUILD_BENCH=ON -DRUVEL_WARNINGS_AS_ERRORS=ON \
      -DRUVEL_PRECOMPILED_HEADERS=OFF -DRUVEL_UNITY_LIBRARY=ON -DRUVEL_TEST_SHARDS=ON -DRUVEL_TEST_SELECTION=LARGE >/dev/null
cmake --build "$root/build/release-tests"
(cd "$root/build/release-tests" && ctest --output-on-failure -j "$jobs")
CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$root/build/test" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
      "-DCMAKE_C_FLAGS_DEBUG=-g -O1" "-DCMAKE_CXX_FLAGS_DEBUG=-g -O1" \
      -DRUVEL_SANITIZE=ON -DRUVEL_BUILD_BENCH=OFF -DRUVEL_UNITY_LIBRARY=ON \
      -DRUVEL_TEST_SHARDS=ON \
      -DRUVEL_TEST_SELECTION="$sanitized_selection" >/dev/null
cmake --build "$root/build/test"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
(cd "$root/build/test" && ctest --output-on-failure -j "$jobs")
