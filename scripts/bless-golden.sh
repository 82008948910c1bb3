#!/usr/bin/env bash
# Blesses the golden replays after an intended change of what the machine
# does: builds the game and the golden test, then runs every replay of
# tests/golden/replays.txt and writes its digest to tests/golden/expected/.
# With --saves it first makes the starting saves in tests/golden/saves/ again
# from the build's factory save. Review the digests' diff, then commit them.
#   scripts/bless-golden.sh [--saves] [BUILD_DIR]   (BUILD_DIR defaults to build)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
saves=0
if [ "${1:-}" = "--saves" ]; then
  saves=1
  shift
fi
build="${1:-$here/build}"
export SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"
if [ -z "${DISPLAY:-}" ]; then export SDL_VIDEODRIVER="${SDL_VIDEODRIVER:-offscreen}"; fi

cmake --build "$build" -j"${KOVALMI_JOBS:-2}" --target kovalmi content golden_tests golden_saves
if [ "$saves" = 1 ]; then
  "$build/tests/golden/golden_saves" "$build/game/data/push1/Savedata2.dat" "$here/tests/golden/saves"
fi
KOVALMI_BLESS_GOLDEN=1 "$build/tests/golden/golden_tests"
git -C "$here" status --short -- tests/golden
