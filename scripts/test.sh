#!/usr/bin/env bash
# Builds what scripts/run.sh builds with warnings as errors, then the test
# configuration with clang 14, AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test. The same build links the
# libFuzzer targets (without running them), so that a change the fuzzing
# compiler refuses shows here; scripts/fuzz.sh runs a campaign.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
# First what scripts/run.sh builds, as it builds it (Release, the system's
# default compiler), in a folder of its own, with every warning in the
# project's own code an error: a warning a new user would see fails here.
# Without precompiled headers, whose files differ from one build folder to
# the next, ccache serves a new folder from what it has seen (and every
# source is seen to include what it uses).
cmake -S "$root" -B "$root/build/warnings" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DRUVEL_BUILD_TESTS=OFF -DRUVEL_WARNINGS_AS_ERRORS=ON -DRUVEL_PRECOMPILED_HEADERS=OFF >/dev/null
cmake --build "$root/build/warnings" --target ruvel ruvel_shared _vovuziv
CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$root/build/test" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
      -DRUVEL_SANITIZE=ON -DRUVEL_BUILD_BENCH=ON -DRUVEL_TEST_SHARDS=ON
cmake --build "$root/build/test"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
(cd "$root/build/test" && ctest --output-on-failure -j "$(nproc)")
