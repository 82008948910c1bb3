#!/usr/bin/env bash
# The six golden replays (tests/golden) played by the Windows program under
# Wine and by the Linux program of a build-machine build, side by side: each
# replay's trace and the save it leaves must be the same bytes. The Linux
# build's own golden test (ctest -R GoldenReplay) checks its traces against
# the blessed digests, so the Windows traces then match them too.
#
#   scripts/windows/golden.sh LINUX_BUILD KOVALMI_EXE
#
# LINUX_BUILD holds kovalmi and the generated game folder (game/). Runs with
# WINEPREFIX as it is (scripts/windows/wine-run.sh). Afterwards it plays one
# longer headless run on both and prints the frames per second of each.
set -euo pipefail
here="$(cd "$(dirname "$0")/../.." && pwd)"
linux_build="$(cd "$1" && pwd)"
exe="$(realpath "$2")"
golden="$here/tests/golden"
wine_run="$here/scripts/windows/wine-run.sh"
[ -x "$linux_build/kovalmi" ] && [ -d "$linux_build/game/data" ] ||
  { echo "golden: $linux_build has no kovalmi and game folder" >&2; exit 2; }

tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
failed=0
# A copy of the game folder with the replay's start as its save ($2: "empty"
# is an all-zero save, else a file of saves/), in folder $1.
game_copy() {
  mkdir -p "$1"
  cp -r "$linux_build/game" "$1/root"
  rm -f "$1/root/data/Savedata.dat"
  if [ "$2" = empty ]; then
    head -c 28128 /dev/zero >"$1/root/data/Savedata.dat"
  else
    cp "$golden/saves/$2" "$1/root/data/Savedata.dat"
  fi
}
started=$SECONDS
while read -r name start seed frames; do
  case "$name" in '' | '#'*) continue ;; esac
  args=(--headless -C root --frames "$frames" --keys "$golden/keys/$name.keys" --seed "$seed"
        --trace trace.bin)
  game_copy "$tmp/$name/linux" "$start"
  game_copy "$tmp/$name/windows" "$start"
  (cd "$tmp/$name/linux" && "$linux_build/kovalmi" "${args[@]}") >"$tmp/$name/linux.log" 2>&1 ||
    { echo "golden: $name: the Linux program failed: $(cat "$tmp/$name/linux.log")" >&2; failed=1; continue; }
  # Wine is handed the key script's path as Windows sees it (Z: is /).
  (cd "$tmp/$name/windows" && "$wine_run" "$exe" "${args[@]}") 2>&1 | tr -d '\r' >"$tmp/$name/windows.log" ||
    { echo "golden: $name: the Windows program failed: $(cat "$tmp/$name/windows.log")" >&2; failed=1; continue; }
  verdict="same trace ($(($(stat -c %s "$tmp/$name/linux/trace.bin") / 28256)) records) and save"
  if ! cmp -s "$tmp/$name/linux/trace.bin" "$tmp/$name/windows/trace.bin"; then
    verdict="TRACES DIFFER: $(cmp "$tmp/$name/linux/trace.bin" "$tmp/$name/windows/trace.bin" 2>&1 | head -1)"
    failed=1
  elif ! cmp -s "$tmp/$name/linux/root/data/Savedata.dat" "$tmp/$name/windows/root/data/Savedata.dat"; then
    verdict="SAVES DIFFER after the same trace"
    failed=1
  fi
  printf 'golden: %-17s %s\n' "$name" "$verdict"
done <"$golden/replays.txt"
echo "golden: six replays on both in $((SECONDS - started)) s"

# Frames per second, headless, without a trace: the same run on both (1000
# coins in flight at the start, then the autofire keys), its start (0 frames:
# loading the game, and under Wine starting Wine) timed apart and taken off;
# the fastest of three runs each.
frames=${KOVALMI_FPS_FRAMES:-20000}
game_copy "$tmp/fps" full_table.sav
fps_args=(--headless -C root --keys "$golden/keys/empty_autofire.keys" --seed 1)
elapsed() {  # milliseconds of the command's run
  local t0 t1
  t0=$(date +%s%N)
  "$@" >fps.log 2>&1 || { echo "golden: $* failed: $(tr -d '\r' <fps.log)" >&2; return 1; }
  t1=$(date +%s%N)
  echo $(((t1 - t0) / 1000000))
}
cd "$tmp/fps"
cp root/data/Savedata.dat start.sav
# The fastest of three runs of "$@" for 0 and for $frames frames: "zero full" in ms.
measure() {
  local zero full z f
  for _ in 1 2 3; do
    cp start.sav root/data/Savedata.dat
    z=$(elapsed "$@" "${fps_args[@]}" --frames 0) || return 1
    cp start.sav root/data/Savedata.dat
    f=$(elapsed "$@" "${fps_args[@]}" --frames "$frames") || return 1
    [ -n "${zero:-}" ] && [ "$zero" -le "$z" ] || zero=$z
    [ -n "${full:-}" ] && [ "$full" -le "$f" ] || full=$f
  done
  echo "$zero $full"
}
fps() { echo $((frames * 1000 / ($2 - $1 > 0 ? $2 - $1 : 1))); }
linux=$(measure "$linux_build/kovalmi") && wine=$(measure "$wine_run" "$exe") || exit 1
read -r linux_zero linux_full <<<"$linux"
read -r wine_zero wine_full <<<"$wine"
linux_fps=$(fps "$linux_zero" "$linux_full")
wine_fps=$(fps "$wine_zero" "$wine_full")
echo "golden: headless frames per second ($frames frames, the start taken off): Linux $linux_fps" \
  "(${linux_zero} ms start, ${linux_full} ms in all), Wine $wine_fps (${wine_zero} ms start," \
  "${wine_full} ms in all): Wine at $((wine_fps * 100 / (linux_fps > 0 ? linux_fps : 1)))% of native"
exit $failed
