#!/usr/bin/env bash
# Installs what is missing, builds the game and its content, and starts it.
# Extra arguments go to the game (for example --log -).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/setup.sh"
cmake -S "$here" -B "$here/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$here/build" -j"$(nproc)"
exec "$here/build/kovalmi" -C "$here/build/game" "$@"
