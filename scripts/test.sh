#!/usr/bin/env bash
# Builds the test configuration (AddressSanitizer and UndefinedBehaviorSanitizer)
# and runs every test; then builds the libFuzzer targets with clang 14, as
# scripts/fuzz.sh does, without running them, so that a change the fuzzing
# compiler refuses shows here.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$root/build/test" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
      -DRUVEL_SANITIZE=ON -DRUVEL_BUILD_BENCH=ON
cmake --build "$root/build/test"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
(cd "$root/build/test" && ctest --output-on-failure -j "$(nproc)")

# The campaign's compiler, flags and link, without optimisation or debug
# information, which only cost time here.
CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$root/build/fuzz-check" -G Ninja -DCMAKE_BUILD_TYPE=None \
    -DRUVEL_FUZZ=ON -DRUVEL_SANITIZE=ON -DRUVEL_BUILD_TESTS=OFF -DRUVEL_BUILD_PYTHON=OFF
cmake --build "$root/build/fuzz-check" --target fuzz_targets
