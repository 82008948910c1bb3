#!/usr/bin/env bash
# The real game in a real window under Xvfb, played with xdotool key presses:
#  - 20 quick taps of X 60 ms apart (faster than the frames take them) launch
#    exactly 20 coins, and a quick tap of ESC quits;
#  - a session of about 300 frames with a pause in the middle, recorded with
#    --record and --trace: no game frame runs while paused, and the replay,
#    headless and windowed, writes the same trace byte for byte without
#    touching the save; M and - change the kept settings, not the game.
# Usage: window_e2e.sh KOVALMI_BINARY GAME_DIR. Exit 77 (skipped) without
# xvfb-run or xdotool.
set -euo pipefail
# shellcheck source=window_harness.sh
. "$(dirname "$0")/window_harness.sh"

kovalmi=$(realpath "$1")
game=$(realpath "$2")
for tool in xvfb-run xdotool od cmp; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is missing"; exit 77; }
done
run_in_xvfb 800x600x24 "$@"
enter_work "$game"

# --- taps ----------------------------------------------------------------
"$kovalmi" -C game --trace taps.trace --log taps.game.log --seed 5 2>taps.err &
pid=$!
find_window
wait_records taps.trace 5
# 20 taps 60 ms apart, each a press and a release 12 ms apart: faster than
# the game's frames take them (a tap needs a frame down and a frame up), so
# they queue and all arrive, later. Then the queue drains: 40 frames at least.
for _ in $(seq 20); do
  xdotool key x
  sleep 0.06
done
seen=$(records taps.trace)
echo "taps sent at $seen records" >> taps.log
wait_records taps.trace $(( seen + 45 ))
sleep 0.5
xdotool key Escape
wait_exit "$pid" 10 "a quick tap of ESC did not quit" || fail "exit code $?"
n=$(records taps.trace)
first=$(int_at taps.trace 28024)
last=$(int_at taps.trace $(( (n - 1) * record + 28024 )))
if [ $(( last - first )) -ne 20 ]; then
  for i in $(seq 0 $(( n - 1 ))); do
    echo "frame $(( i + 2 )) start $(int_at taps.trace $(( i * record + 28132 ))) launched $(int_at taps.trace $(( i * record + 28024 )))"
  done >&2
  cat taps.log >&2
  fail "20 taps of X launched $(( last - first )) coins"
fi
# The log sums up the pacing of the frames on the real clock.
pacing=$(grep '^frame pacing: ' taps.game.log) || fail "no frame pacing line in the log"
paced=$(echo "$pacing" | sed -E 's/^frame pacing: ([0-9]+) frames, ([0-9]+) late.*/\1 \2/')
read -r paced_frames late_frames <<<"$paced"
[ "$paced_frames" -ge "$n" ] && [ "$late_frames" -le "$paced_frames" ] || fail "pacing line: $pacing"
echo "taps: 20 taps launched 20 coins; ESC tap quit; $pacing"

# --- a session with a pause, recorded --------------------------------------
"$kovalmi" -C game --record session.rec --trace session.trace --seed 9 2>session.err &
pid=$!
find_window
wait_records session.trace 5
xdotool key x; sleep 0.3; xdotool key x; sleep 0.2
xdotool keydown Right; sleep 1; xdotool keyup Right
xdotool keydown z; sleep 2; xdotool keyup z
xdotool key m; sleep 0.2; xdotool key m; sleep 0.2; xdotool key minus
wait_records session.trace 100
xdotool key p
sleep 0.5
paused=$(records session.trace)
sleep 1.5
[ "$(records session.trace)" -eq "$paused" ] || fail "game frames ran while paused"
xdotool key p
xdotool keydown Left; sleep 0.8; xdotool keyup Left
xdotool keydown z; sleep 3; xdotool keyup z
for _ in 1 2 3 4 5; do xdotool key x; sleep 0.25; done
wait_records session.trace 300
xdotool key Escape
wait_exit "$pid" 10 "ESC did not end the recorded session" || fail "exit code $?"

n=$(records session.trace)
gap=0
for i in $(seq 0 $(( n - 1 ))); do
  f=$(int_at session.trace $(( i * record + 28128 )))
  [ "$f" -eq $(( i + 2 )) ] || fail "record $i is frame $f"
  if [ "$i" -gt 0 ]; then
    d=$(( $(int_at session.trace $(( i * record + 28132 ))) - $(int_at session.trace $(( (i - 1) * record + 28132 ))) ))
    [ "$d" -gt "$gap" ] && gap=$d
  fi
done
[ "$gap" -ge 1500 ] || fail "no frame start shows the pause (longest gap ${gap} ms)"
grep -qx "volume = 90" config/kovalmi/settings || fail "settings: $(cat config/kovalmi/settings)"
grep -qx "mute = 0" config/kovalmi/settings || fail "settings: $(cat config/kovalmi/settings)"
echo "session: $n game frames, the pause held the loop for ${gap} ms; recording $(stat -c %s session.rec) bytes"

# --- its replays, from a folder whose save holds another machine --------------
save_before=$(cksum < game/data/Savedata.dat)
"$kovalmi" --headless -C game --replay session.rec --trace headless.trace 2>replay.err ||
  fail "headless replay: $(cat replay.err)"
cmp session.trace headless.trace || fail "the headless replay's trace differs"
"$kovalmi" -C game --replay session.rec --trace windowed.trace 2>replay.err &
pid=$!
wait_exit "$pid" 60 "the windowed replay did not end" || fail "windowed replay: $(cat replay.err)"
cmp session.trace windowed.trace || fail "the windowed replay's trace differs"
[ "$(cksum < game/data/Savedata.dat)" = "$save_before" ] || fail "a replay changed the save"
echo "replays: headless and windowed traces identical to the recorded session's; save untouched"
