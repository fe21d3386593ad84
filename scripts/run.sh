#!/usr/bin/env bash
# Builds the ruvel front end (Release) and runs it with the given arguments.
# Only ruvel and the library it links are built, the library's files in
# batches (RUVEL_UNITY_LIBRARY): from scratch, most of each file's compile
# time goes to the headers it includes, which a batch reads once. The
# library is compiled as the test command's Release build compiles it
# (batches, no precompiled headers), where every warning is an error: a
# warning a new user would see here fails the tests. The shared library and
# the Python module are built on request into the same folder
# (cmake --build build/release --target ruvel_shared _vovuziv).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh" >&2
cmake -S "$root" -B "$root/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DRUVEL_BUILD_TESTS=OFF -DRUVEL_UNITY_LIBRARY=ON -DRUVEL_PRECOMPILED_HEADERS=OFF >/dev/null
cmake --build "$root/build/release" --target ruvel >&2
exec "$root/build/release/ruvel" "$@"
