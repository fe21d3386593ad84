#!/usr/bin/env bash
# Builds ruvel (Release) and runs it with the given arguments.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh" >&2
cmake -S "$root" -B "$root/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DRUVEL_BUILD_TESTS=OFF >/dev/null
cmake --build "$root/build/release" --target ruvel _vovuziv >&2
exec "$root/build/release/ruvel" "$@"
