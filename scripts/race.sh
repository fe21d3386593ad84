#!/usr/bin/env bash
# Builds the C interface tests with clang 14 and ThreadSanitizer into
# build/race and runs the tests of threads sharing the library: an
# environment destroyed while another thread calls into it, for
# RUVEL_RACE_ROUNDS rounds of each call (100 by default; calls on problems,
# plans, fluents and simulators, and calls whose only handles are
# expressions, steps or states, among them a print of a large expression),
# and threads keeping their own last errors and nodes.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
rounds=${RUVEL_RACE_ROUNDS:-100}
if ! [[ "$rounds" =~ ^[1-9][0-9]*$ ]]; then
    echo "RUVEL_RACE_ROUNDS must be a whole number above 0, found: $rounds" >&2
    exit 2
fi
CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$root/build/race" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
      "-DCMAKE_C_FLAGS_DEBUG=-g -O1" "-DCMAKE_CXX_FLAGS_DEBUG=-g -O1" -DRUVEL_SANITIZE_THREAD=ON \
      -DRUVEL_BUILD_PYTHON=OFF -DRUVEL_BUILD_BENCH=OFF >/dev/null
cmake --build "$root/build/race" --target capi_tests
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 RUVEL_RACE_ROUNDS=$rounds \
    "$root/build/race/capi_tests" --gtest_filter='CapiDestroyRace.*:CapiThreads.*'
