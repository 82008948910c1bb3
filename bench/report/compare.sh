#!/usr/bin/env bash
# Side by side, alternating: the headless game against the report on the same
# machine state (the factory machine, seed 1, Z held, aim at 320 - the keys
# of the report's policy fixed:320), then the report on 1 and on 2 threads.
# Prints each round and the ratios of the medians (CPU and wall time).
#
#   bench/report/compare.sh [BUILD_DIR] [FRAMES] [ROUNDS]
set -euo pipefail
build="$(cd "${1:-build}" && pwd)"
frames="${2:-30001}"
rounds="${3:-5}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp -r "$build/game" "$work/game"
rm -f "$work/game/data/Savedata.dat"
printf '1 %d 44\n' "$frames" >"$work/z.keys"
cd "$work"

# Runs the command and prints "wall cpu" in seconds.
timed() {
  /usr/bin/time -f '%e %U %S' -o "$work/t" "$@" >/dev/null 2>&1
  awk '{ printf "%.3f %.3f\n", $1, $2 + $3 }' "$work/t"
}
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

echo "frames per run: $frames; rounds: $rounds"
: >game.txt
: >report.txt
for ((r = 1; r <= rounds; r++)); do
  rm -f game/data/Savedata.dat
  g=$(timed "$build/kovalmi" -C game --headless --frames "$frames" --seed 1 --keys z.keys)
  rm -f game/data/Savedata.dat
  p=$(timed "$build/kovalmi-report" -C game --frames "$frames" --runs 1 --seed 1 -p fixed:320 -j 1 -q --no-progress)
  echo "$g" >>game.txt
  echo "$p" >>report.txt
  echo "round $r: game wall/cpu $g s   report wall/cpu $p s"
done
gw=$(cut -d' ' -f1 game.txt | median); gc=$(cut -d' ' -f2 game.txt | median)
pw=$(cut -d' ' -f1 report.txt | median); pc=$(cut -d' ' -f2 report.txt | median)
awk -v f="$frames" -v gw="$gw" -v gc="$gc" -v pw="$pw" -v pc="$pc" 'BEGIN {
  printf "median game:   %.3f s wall, %.3f s cpu (%.0f frames/s of cpu)\n", gw, gc, (f - 1) / gc
  printf "median report: %.3f s wall, %.3f s cpu (%.0f frames/s of cpu)\n", pw, pc, (f - 1) / pc
  printf "report time / game time: cpu %.3f, wall %.3f (1.10 is the limit)\n", pc / gc, pw / gw
}'

# Threads: four runs of the same length on one thread and on two.
: >one.txt
: >two.txt
for ((r = 1; r <= rounds; r++)); do
  one=$(timed "$build/kovalmi-report" -C game --frames "$frames" --runs 4 --seed 1 -p fixed:320 -j 1 -q --no-progress)
  two=$(timed "$build/kovalmi-report" -C game --frames "$frames" --runs 4 --seed 1 -p fixed:320 -j 2 -q --no-progress)
  echo "$one" >>one.txt
  echo "$two" >>two.txt
  echo "round $r: 4 runs on 1 thread $one s, on 2 threads $two s (wall cpu)"
done
ow=$(cut -d' ' -f1 one.txt | median); tw=$(cut -d' ' -f1 two.txt | median)
awk -v ow="$ow" -v tw="$tw" 'BEGIN { printf "speed-up from 1 to 2 threads (median wall): %.2fx\n", ow / tw }'
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores (other work on the machine slows the 2-thread runs)"
