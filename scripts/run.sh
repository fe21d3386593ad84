#!/usr/bin/env bash
# Builds ruvel, libruvel.so and the Python module (Release) and runs ruvel
# with the given arguments.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh" >&2
cmake -S "$root" -B "$root/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DRUVEL_BUILD_TESTS=OFF >/dev/null
cmake --build "$root/build/release" --target ruvel ruvel_shared _vovuziv >&2
exec "$root/build/release/ruvel" "$@"
