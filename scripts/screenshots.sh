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

# A fresh copy of the game folder, starting from the factory machine; with
# "specials", the factory machine with one of each special coin among the
# front row of the lower stage (coin kinds start at byte 8016, four bytes a
# coin; coins 39, 14, 23 and 379 lie on top of the heap at the front).
fresh() {
  rm -rf "$work/game"
  cp -r "$build/game" "$work/game"
  rm -f "$work/game/data/Savedata.dat"
  if [ "${1:-}" = specials ]; then
    local save="$work/game/data/Savedata.dat"
    cp "$work/game/data/push1/Savedata2.dat" "$save"
    put_int "$save" $((8016 + 4 * 39)) 1
    put_int "$save" $((8016 + 4 * 14)) 2
    put_int "$save" $((8016 + 4 * 23)) 3
    put_int "$save" $((8016 + 4 * 379)) 4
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

# replay_shot NAME FRAME REPLAY: plays the golden replay REPLAY (tests/golden:
# its key script and seed, from the factory machine) up to FRAME, so the
# picture shows a state the game really reaches.
replay_shot() {
  local name=$1 frame=$2 replay=$3 seed
  seed="$(awk -v r="$replay" '$1 == r {print $3}' "$here/tests/golden/replays.txt")"
  [ -n "$seed" ] || { echo "screenshots.sh: no replay $replay" >&2; exit 1; }
  cp "$here/tests/golden/saves/factory.sav" "$work/game/data/Savedata.dat"
  SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy} "$game" --headless -C "$work/game" --seed "$seed" \
    --frames "$frame" --keys "$here/tests/golden/keys/$replay.keys" \
    --screenshot "$frame:$out/$name.png" >/dev/null
  echo "$out/$name.png"
}

# Key codes: Z 44 (auto-fire), X 45 (one coin), F3 61 (special coin),
# F4 62 (payout +500), F5 63 (a stocked spin), Left 203, Right 205.
fresh; shot normal-view 60 "# nothing pressed"
fresh; shot auto-fire 70 "20 70 44" "30 50 203"
fresh; shot payout-bar 90 "20 21 62"
fresh specials; shot special-coin 40 "# the four special coins at the front of the heap"
fresh; shot reels-spinning 100 "20 21 63"
# bonus_won: the slot draws a bonus game (3 coins in 15000) at frame 317; by
# frame 340 the camera has reached the bonus view and Z keeps launching.
fresh; replay_shot bonus-view 340 bonus_won
# bonus_lost: the bonus time runs out at frame 389; the camera shakes until
# 429 and is 5 units aside at 390.
fresh; replay_shot time-up-shake 390 bonus_lost
