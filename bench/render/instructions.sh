#!/usr/bin/env bash
# Instructions per drawn frame with 1000 coins, all threads, counted by
# callgrind: the same figure whatever else the machine is doing, so two
# builds (or one build's renderer with another build's content) compare
# without a quiet machine. The count of 3 frames is taken from that of 13
# (start-up, loading and shader compiles cancel out) and divided by 10.
#   bench/render/instructions.sh BUILD_DIR [GAME_DIR]
# Needs valgrind; takes about a minute per build. Now and then one of the two
# runs compiles a shader late and the figure jumps: run it twice.
set -euo pipefail
build="$(cd "$1" && pwd)"
bench="$build/bench/render/render_bench"
[ -x "$bench" ] || { echo "instructions.sh: no render_bench in $build" >&2; exit 2; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
if [ -n "${2:-}" ]; then export KOVALMI_BENCH_GAME_DIR="$(cd "$2" && pwd)"; fi
for frames in 3 13; do
  valgrind --tool=callgrind --callgrind-out-file="$work/out.$frames" "$bench" --frames="$frames" \
    >/dev/null 2>"$work/log.$frames" &
done
wait
count() { grep -o 'Collected : [0-9]*' "$work/log.$1" | awk '{print $3}'; }
a="$(count 3)" b="$(count 13)"
[ -n "$a" ] && [ -n "$b" ] || { echo "instructions.sh: callgrind gave no count" >&2; exit 1; }
echo "$(( (b - a) / 10 / 1000000 )) million instructions per frame ($build${2:+ with $2})"
