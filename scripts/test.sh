#!/usr/bin/env bash
# Builds the test configuration with clang 14, AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test. The same build links the
# libFuzzer targets (without running them), so that a change the fuzzing
# compiler refuses shows here; scripts/fuzz.sh runs a campaign.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$root/build/test" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
      -DRUVEL_SANITIZE=ON -DRUVEL_BUILD_BENCH=ON -DRUVEL_TEST_SHARDS=ON
cmake --build "$root/build/test"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
(cd "$root/build/test" && ctest --output-on-failure -j "$(nproc)")
