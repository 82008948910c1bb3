#!/usr/bin/env bash
# The real game in a real window under Xvfb, played with xdotool key presses,
# the screen read with window_capture (its PAGE count is the pixels of the
# pause page's border and title colour):
#  help:       a new player's first start opens the help over the dimmed
#              machine by itself, once, and the picture stands still while it
#              shows; a key the game does not read closes it; P and H open it
#              in a traced run, no game frame runs while it shows and the
#              game's keys pressed on it are not kept for later; L switches
#              the texts' language, the settings keep it and the next start
#              reads it.
#  fullscreen: in a `resolution = window` setting, F11 draws the scene at
#              the screen's size (needs a window manager: openbox).
# Usage: window_help_e2e.sh KOVALMI GAME_DIR WINDOW_CAPTURE help|fullscreen.
# The screen captures are kept in $KOVALMI_SHOTS_DIR when it is set. Exit 77
# (skipped) without xvfb-run or xdotool, or for fullscreen without openbox.
set -euo pipefail
# shellcheck source=window_harness.sh
. "$(dirname "$0")/window_harness.sh"

kovalmi=$(realpath "$1")
game=$(realpath "$2")
capture=$(realpath "$3")
part=$4
for tool in xvfb-run xdotool od cmp; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is missing"; exit 77; }
done
if [ "$part" = fullscreen ] && ! command -v openbox >/dev/null; then
  echo "skipped: openbox is missing (full screen needs a window manager under Xvfb)"
  exit 77
fi
# A shots folder given relative to where the test starts.
[ -z "${KOVALMI_SHOTS_DIR:-}" ] || KOVALMI_SHOTS_DIR=$(realpath -m "$KOVALMI_SHOTS_DIR")
run_in_xvfb 1024x768x24 "$@"
enter_work "$game"
settings=$work/config/kovalmi/settings
shots=${KOVALMI_SHOTS_DIR:-$work/shots}
mkdir -p "$shots"
# The screen into $shots/$1.png; sets page and mean.
look() {
  local line
  line=$("$capture" "$shots/$1.png") || fail "cannot capture the screen"
  page=$(echo "$line" | sed -E 's/.* PAGE ([0-9]+) .*/\1/')
  mean=$(echo "$line" | sed -E 's/.* MEAN ([0-9.]+).*/\1/')
}
# Waits until the pause page shows ($1 = yes) or not ($1 = no); capture $2.
wait_page() {
  for _ in $(seq 300); do
    look "$2"
    if [ "$1" = yes ] && [ "$page" -ge 2000 ]; then return 0; fi
    if [ "$1" = no ] && [ "$page" -lt 2000 ]; then return 0; fi
    sleep 0.1
  done
  fail "the pause page $( [ "$1" = yes ] && echo "never showed" || echo "stayed" ) ($2)"
}
# Waits until the picture moves: the game runs.
wait_running() {
  look "$1-a"
  for _ in $(seq 300); do
    sleep 0.2
    look "$1-b"
    cmp -s "$shots/$1-a.png" "$shots/$1-b.png" || return 0
    cp "$shots/$1-b.png" "$shots/$1-a.png"
  done
  fail "the picture stands still ($1)"
}

if [ "$part" = fullscreen ]; then
  openbox >/dev/null 2>&1 &
  sleep 1
  mkdir -p "$(dirname "$settings")"
  printf 'resolution = window\nhelp_shown = 1\n' >"$settings"
  "$kovalmi" -C game --trace full.trace --seed 4 --frames 80 --screenshot 80:picture.png \
    --log full.log 2>full.err &
  pid=$!
  find_window
  wait_records full.trace 5
  xdotool key F11
  wait_records full.trace 40
  look fullscreen
  wait_exit "$pid" 120 "the full-screen run did not end" || fail "exit code $?"
  [ -f picture.png ] || fail "no picture written: $(cat full.err)"
  size="$(( $(od -An -t u1 -j 18 -N 2 picture.png | awk '{print $1 * 256 + $2}') ))x$(( $(od -An -t u1 -j 22 -N 2 picture.png | awk '{print $1 * 256 + $2}') ))"
  [ "$size" = 1024x768 ] || fail "after F11 the scene is drawn at $size, not the screen's 1024x768: $(grep picture: full.log)"
  cp picture.png "$shots/fullscreen-picture.png"
  echo "fullscreen: F11 with resolution = window: the scene drawn at $size; the screen: $(grep '^picture:' full.log)"
  exit 0
fi

# --- a new player's first start ---------------------------------------------
"$kovalmi" -C game --log first.log 2>first.err &
pid=$!
find_window
wait_page yes first-start-opened
# The silent sound device's notice shows over it for its first 5 s.
sleep 6
look first-start
first_mean=$mean
sleep 1
look first-start-later
cmp -s "$shots/first-start.png" "$shots/first-start-later.png" ||
  fail "the picture moved while the first start's help showed"
grep -qx "help_shown = 1" "$settings" || fail "settings: $(cat "$settings")"
xdotool key space
wait_page no after-first-start
wait_running first-running
awk -v a="$first_mean" -v b="$mean" 'BEGIN { exit !(a < b) }' ||
  fail "the machine under the help is not dimmed (mean $first_mean against $mean)"
xdotool key Escape
wait_exit "$pid" 10 "ESC did not quit after the help" || fail "exit code $?"
echo "first start: the help opened by itself (mean brightness $first_mean against $mean running), the picture stood still, space closed it"

# A second start: no help.
"$kovalmi" -C game 2>second.err &
pid=$!
find_window
wait_running second-start
for _ in $(seq 10); do
  look second-start
  [ "$page" -lt 2000 ] || fail "the help opened again at a second start"
  sleep 0.2
done
xdotool key Escape
wait_exit "$pid" 10 "ESC did not quit the second start" || fail "exit code $?"
echo "second start: no help"

# --- P and H in a traced run -------------------------------------------------
"$kovalmi" -C game --trace keys.trace --seed 3 2>keys.err &
pid=$!
find_window
wait_records keys.trace 5
sleep 5  # the silent sound device's notice goes
launched=$(int_at keys.trace 28024)
for key in p h; do
  xdotool key "$key"
  wait_page yes "pause-$key"
  held=$(records keys.trace)
  xdotool key x; sleep 0.2; xdotool key Left; sleep 0.2; xdotool key x
  sleep 1.5
  [ "$(records keys.trace)" -eq "$held" ] || fail "game frames ran while $key's help showed"
  look "pause-$key-later"
  cmp -s "$shots/pause-$key.png" "$shots/pause-$key-later.png" ||
    fail "the picture moved under $key's help"
  xdotool key "$key"
  wait_page no "resumed-$key"
  wait_records keys.trace $(( held + 20 ))
  echo "$key: the help showed, no frame ran for 1.5 s, $key closed it"
done
xdotool key Escape
wait_exit "$pid" 10 "ESC did not end the traced run" || fail "exit code $?"
n=$(records keys.trace)
[ "$(int_at keys.trace $(( (n - 1) * record + 28024 )))" -eq "$launched" ] ||
  fail "X pressed on the help launched coins after it"

# --- L: the language, kept ---------------------------------------------------
"$kovalmi" -C game 2>lang.err &
pid=$!
find_window
wait_running japanese
sleep 5
xdotool key l
for _ in $(seq 50); do grep -qx "language = en" "$settings" && break; sleep 0.1; done
grep -qx "language = en" "$settings" || fail "L: settings $(cat "$settings")"
sleep 1
look english
xdotool key p
wait_page yes pause-english
xdotool key p
xdotool key Escape
wait_exit "$pid" 10 "ESC did not quit after L" || fail "exit code $?"
# The next start reads English: L now switches back to Japanese.
"$kovalmi" -C game 2>lang2.err &
pid=$!
find_window
wait_running english-again
xdotool key l
for _ in $(seq 50); do grep -q "^language" "$settings" || break; sleep 0.1; done
! grep -q "^language" "$settings" || fail "the next start did not read English: $(cat "$settings")"
xdotool key Escape
wait_exit "$pid" 10 "ESC did not quit the second language run" || fail "exit code $?"
echo "L: English kept in the settings and read by the next start"
