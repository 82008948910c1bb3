#!/usr/bin/env bash
# CPU use of the frame pacing: runs the windowed game for a minute (1200
# frames of 50 ms) under Xvfb with an all-zero machine and reports the
# processor time it used as a share of one core, next to the same 1200 frames
# run headless (pure computation, no waiting) as the cost of the game itself.
#
#   bench/pacing/cpu_use.sh [BUILD_DIR]     (default: build)
set -euo pipefail
here="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$here/build}"
binary="$build/kovalmi"
frames="${KOVALMI_PACING_FRAMES:-1200}"
[ -x "$binary" ] || { echo "cpu_use: no program at $binary (build it first)" >&2; exit 1; }
command -v xvfb-run >/dev/null || { echo "cpu_use: xvfb-run is missing (scripts/setup.sh installs it)" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# The game's own content when it was generated, else an empty machine.
if [ -d "$build/game" ]; then cp -r "$build/game" "$work/root"; else mkdir -p "$work/root/data/push1"; fi
mkdir -p "$work/root/data/push1"
head -c 28128 /dev/zero >"$work/root/data/push1/Savedata2.dat"
rm -f "$work/root/data/Savedata.dat"

# Runs the command; prints "wall_s cpu_s" of it and its children.
measure() {
  local TIMEFORMAT='%R %U %S'
  { time "$@" >/dev/null 2>"$work/err.txt"; } 2>"$work/time.txt" || { cat "$work/err.txt" >&2; return 1; }
  awk '{ printf "%.2f %.2f\n", $1, $2 + $3 }' "$work/time.txt"
}

read -r hw hc < <(measure "$binary" --headless -C "$work/root" --frames "$frames" --seed 1)
rm -f "$work/root/data/Savedata.dat"
export SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"
# Timed inside the X session, so only the game's own processor time counts.
xvfb-run -a -s "-screen 0 640x480x24" bash -c \
  'TIMEFORMAT="%R %U %S"; { time "$0" -C "$1" --frames "$2" --seed 1 >/dev/null 2>"$3/err.txt"; } 2>"$3/time.txt"' \
  "$binary" "$work/root" "$frames" "$work" || { cat "$work/err.txt" >&2; exit 1; }
read -r ww wc < <(awk '{ printf "%.2f %.2f\n", $1, $2 + $3 }' "$work/time.txt")

awk -v f="$frames" -v hw="$hw" -v hc="$hc" -v ww="$ww" -v wc="$wc" 'BEGIN {
  printf "frames                 %d\n", f
  printf "headless  wall %6.2f s  cpu %6.2f s\n", hw, hc
  printf "windowed  wall %6.2f s  cpu %6.2f s\n", ww, wc
  printf "windowed cpu use       %.1f %% of one core\n", 100 * wc / ww
  printf "windowed / headless cpu %.2f\n", (hc > 0 ? wc / hc : 0)
}'
