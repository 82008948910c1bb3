#!/usr/bin/env bash
# Renders the gallery in docs/screenshots/ from the built game and its
# generated content, headless and with fixed seeds and key scripts, so the
# same build always gives the same pictures.
#   scripts/screenshots.sh [BUILD_DIR]   (default: build)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$here/build}" && pwd)"
game="$build/kovalmi"
out="$here/docs/screenshots"
[ -x "$game" ] && [ -d "$build/game" ] || { echo "screenshots.sh: build the game and its content in $build first" >&2; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"

# Writes a little-endian 32-bit integer into FILE at byte OFFSET.
put_int() {
  local file=$1 offset=$2 value=$3
  printf "$(printf '\\x%02x\\x%02x\\x%02x\\x%02x' $((value & 255)) $((value >> 8 & 255)) \
    $((value >> 16 & 255)) $((value >> 24 & 255)))" |
    dd of="$file" bs=1 seek="$offset" conv=notrunc status=none
}

# A fresh copy of the game folder; with "bonus N", a save in which a bonus
# game runs with N ms on its clock (it counts down 56 a frame); with
# "specials", the factory machine with one of each special coin among the
# front row of the lower stage (coin kinds start at byte 8016, four bytes a
# coin; coins 39, 14, 23 and 379 lie on top of the heap at the front).
fresh() {
  rm -rf "$work/game"
  cp -r "$build/game" "$work/game"
  if [ "${1:-}" = specials ]; then
    local save="$work/game/data/Savedata.dat"
    cp "$work/game/data/push1/Savedata2.dat" "$save"
    put_int "$save" $((8016 + 4 * 39)) 1
    put_int "$save" $((8016 + 4 * 14)) 2
    put_int "$save" $((8016 + 4 * 23)) 3
    put_int "$save" $((8016 + 4 * 379)) 4
  fi
  if [ "${1:-}" = bonus ]; then
    local save="$work/game/data/Savedata.dat"
    cp "$work/game/data/push1/Savedata2.dat" "$save"
    put_int "$save" 4 1          # bonusView
    put_int "$save" 28088 2      # bonusPhase: running
    put_int "$save" 28100 25     # bonusCoinsLeft
    put_int "$save" 28108 "$2"   # bonusTimeLeft
  fi
}

# shot NAME FRAME KEYS...: runs to FRAME with the key lines given (FIRST LAST CODE each).
shot() {
  local name=$1 frame=$2
  shift 2
  printf '%s\n' "$@" >"$work/keys.txt"
  SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy} "$game" --headless -C "$work/game" --seed 1 \
    --frames "$frame" --keys "$work/keys.txt" --screenshot "$frame:$out/$name.png" >/dev/null
  echo "$out/$name.png"
}

# Key codes: Z 44 (auto-fire), X 45 (one coin), F3 61 (special coin),
# F4 62 (payout +500), F5 63 (a stocked spin), Left 203, Right 205.
fresh; shot normal-view 60 "# nothing pressed"
fresh; shot auto-fire 70 "20 70 44" "30 50 203"
fresh; shot payout-bar 90 "20 21 62"
fresh specials; shot special-coin 40 "# the four special coins at the front of the heap"
fresh; shot reels-spinning 100 "20 21 63"
fresh bonus 900000; shot bonus-view 60 "20 60 44"
fresh bonus 2800; shot time-up-shake 56 "# the bonus clock runs out at frame 50; the camera is 5 units aside at 56"
