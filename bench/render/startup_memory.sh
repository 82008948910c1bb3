#!/usr/bin/env bash
# Start-up time and peak memory of the game with its generated content.
#   bench/render/startup_memory.sh BUILD_DIR [RUNS]
# Start-up: from launch until the first game frame (frame 2: every asset
# loaded, 1000 coin duplicates made, the music decoded) has been drawn and
# written out, headless with the offscreen renderer; and the same without
# drawing (loading only). Memory: peak resident size of a game running 600
# headless frames with a picture drawn at the end, and of the windowed game
# for 100 frames under Xvfb when xvfb-run is installed.
set -euo pipefail
build="$(cd "$1" && pwd)"
runs="${2:-5}"
game="$build/game"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"

# Median of one column of "seconds kilobytes" lines.
median() { sort -n -k"$1" | awk -v c="$1" '{v[NR]=$c} END {print v[int((NR+1)/2)]}'; }

measure() {  # label, then the arguments after the program
  local label="$1"; shift
  for i in $(seq "$runs"); do
    rm -rf "$work/game" && cp -r "$game" "$work/game"
    /usr/bin/time -f "%e %M" -o "$work/t" "$build/kovalmi" -C "$work/game" "$@" >/dev/null 2>&1
    cat "$work/t"
  done >"$work/$label"
  printf '%-44s median %5.2f s   peak RSS %6d KB\n' "$label" \
    "$(median 1 <"$work/$label")" "$(median 2 <"$work/$label")"
}

measure "start-up to first frame, drawn" --headless --frames 2 --screenshot "2:$work/first.png"
measure "start-up to first frame, loading only" --headless --frames 2
runs=1 measure "600 frames headless, picture at the end" --headless --frames 600 --screenshot "600:$work/last.png"
if command -v xvfb-run >/dev/null; then
  runs=1
  rm -rf "$work/game" && cp -r "$game" "$work/game"
  /usr/bin/time -f "%e %M" -o "$work/t" xvfb-run -a "$build/kovalmi" -C "$work/game" --frames 100 >/dev/null 2>&1
  printf '%-44s          %5.2f s   peak RSS %6d KB (of xvfb-run; see below)\n' "100 frames windowed (Xvfb)" $(cat "$work/t")
fi
