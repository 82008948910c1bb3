#!/usr/bin/env bash
# The game in a real window under Xvfb, ended from outside, and its save:
#  - a second game on a save that is being played shows a message box, says
#    who holds the save and exits 1 once the box is closed, opening nothing;
#  - the autosave (its minute shortened for tests): a game killed with
#    SIGKILL leaves the machine of one of its frames as the save;
#  - the window destroyed by another client, the game's connection killed
#    (xdotool windowkill), the X server itself killed, and the connection cut
#    where no guard of the window's display calls is (the test hook
#    KOVALMI_TEST_CUT_DISPLAY, at the first game frame and later): each time
#    the game saves its last frame's machine, says so in one line and exits 0.
# Usage: window_end_e2e.sh KOVALMI_BINARY GAME_DIR DESTROY_WINDOW_BINARY. Exit
# 77 (skipped) without xvfb-run, Xvfb, xdotool or xwininfo.
set -euo pipefail
# shellcheck source=window_harness.sh
. "$(dirname "$0")/window_harness.sh"

kovalmi=$(realpath "$1")
game=$(realpath "$2")
destroy_window=$(realpath "$3")
for tool in xvfb-run Xvfb xdotool xwininfo cmp; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is missing"; exit 77; }
done
run_in_xvfb 800x600x24 "$@"
enter_work "$game"

state=28128
save=game/data/Savedata.dat
# The machine of trace record $2 (0 = the first).
machine_of() { tail -c +$(( $2 * record + 1 )) "$1" | head -c $state; }

# The game of trace $1 ended with exit code $2 and standard error $3 after
# the window ended from outside in the way line $4 names.
check_end() {
  [ "$2" -eq 0 ] || fail "$1: exit code $2: $(cat "$3")"
  [ "$(cat "$3")" = "kovalmi: $4; the machine is saved" ] || fail "$1: said: $(cat "$3")"
  local n
  n=$(records "$1")
  [ "$n" -ge 1 ] || fail "$1: no frame traced"
  cmp -s <(machine_of "$1" $(( n - 1 ))) "$save" || fail "$1: the save is not the last frame's machine"
  [ ! -e "$save.lock" ] || fail "$1: the lock file stayed"
}

# --- a second game on a save that is being played --------------------------
"$kovalmi" -C game --headless 2>first.err &
first=$!
for _ in $(seq 100); do
  grep -qs "^$first kovalmi" "$save.lock" && break
  sleep 0.05
done
grep -qs "^$first kovalmi" "$save.lock" || fail "the first game holds no lock"
kill -STOP "$first"
# The box is titled as the game's window; no game window is open here.
boxes() { xwininfo -root -children | grep -c '"Kovalmi"' || true; }
"$kovalmi" -C game --trace second.trace 2>second.err &
second=$!
for _ in $(seq 100); do
  [ "$(boxes)" -eq 1 ] && break
  sleep 0.1
done
[ "$(boxes)" -eq 1 ] || fail "no message box"
sleep 0.3
kill -0 "$second" 2>/dev/null || fail "the second game did not wait for its message box to close"
xdotool key Return
code=0
wait_exit "$second" 10 "closing the message box did not end the second game" || code=$?
[ "$code" -eq 1 ] || fail "the second game: exit code $code"
[ "$(cat second.err)" = "kovalmi: the save is in use by kovalmi (process $first) (lock file $work/$save.lock); one game at a time plays a machine" ] ||
  fail "the second game said: $(cat second.err)"
[ ! -e second.trace ] || fail "the second game opened its trace"
kill -TERM "$first"; kill -CONT "$first"
wait "$first" || fail "the first game: $(cat first.err)"
rm -f "$save"
echo "one game per save: the second game named process $first in one line and a message box, exit 1"

# --- autosave, then SIGKILL --------------------------------------------------
KOVALMI_AUTOSAVE_MS=500 "$kovalmi" -C game --trace autosave.trace --seed 4 2>autosave.err &
pid=$!
wait_window
for _ in $(seq 300); do
  [ -e "$save" ] && break
  sleep 0.1
done
[ -e "$save" ] || fail "no autosave"
wait_records autosave.trace $(( $(records autosave.trace) + 15 ))
kill -KILL "$pid"
wait "$pid" 2>/dev/null || true
[ "$(stat -c %s "$save")" -eq $state ] || fail "the autosave is $(stat -c %s "$save") bytes"
n=$(records autosave.trace)
found=-1
for i in $(seq $(( n - 1 )) -1 0); do
  if cmp -s <(machine_of autosave.trace "$i") "$save"; then found=$i; break; fi
done
[ "$found" -ge 0 ] || fail "the autosave is no frame's machine"
[ "$found" -lt $(( n - 1 )) ] || fail "the last frame was saved: not an autosave"
[ ! -s autosave.err ] || fail "autosave: $(cat autosave.err)"
rm -f "$save"
echo "autosave: killed at frame $(( n + 1 )), the save holds frame $(( found + 2 ))'s machine"

# --- the window destroyed by another client ------------------------------------
"$kovalmi" -C game --trace destroyed.trace --seed 5 2>destroyed.err &
pid=$!
wait_window
wait_records destroyed.trace 5
"$destroy_window" "$window"
code=0
wait_exit "$pid" 20 "the game went on without its window" || code=$?
check_end destroyed.trace "$code" destroyed.err "the window was destroyed by another program"
echo "destroyed window: saved at frame $(( $(records destroyed.trace) + 1 )), exit 0"

# --- the game's connection killed (xdotool windowkill) -------------------------
"$kovalmi" -C game --trace killed.trace --seed 6 2>killed.err &
pid=$!
wait_window
wait_records killed.trace 5
xdotool windowkill "$window"
code=0
wait_exit "$pid" 20 "the game went on without its display" || code=$?
check_end killed.trace "$code" killed.err "the connection to the display was lost"
echo "windowkill: saved at frame $(( $(records killed.trace) + 1 )), exit 0"

# --- the X server killed -------------------------------------------------------
Xvfb -displayfd 4 -screen 0 800x600x24 4>display.txt 2>xvfb.err &
xvfb=$!
for _ in $(seq 100); do
  [ -s display.txt ] && break
  sleep 0.1
done
[ -s display.txt ] || fail "the second X server did not start"
DISPLAY=:$(head -n 1 display.txt) "$kovalmi" -C game --trace server.trace --seed 7 2>server.err &
pid=$!
wait_records server.trace 5
kill "$xvfb"
wait "$xvfb" 2>/dev/null || true
code=0
wait_exit "$pid" 20 "the game went on without its X server" || code=$?
check_end server.trace "$code" server.err "the connection to the display was lost"
echo "X server killed: saved at frame $(( $(records server.trace) + 1 )), exit 0"

# --- the connection lost in a display call outside the guards ------------------
# The hook cuts the connection after picture N and makes an SDL call that talks
# to the display and a plain Xlib call: before, Xlib ended the game there with
# exit 1 and nothing saved.
for n in 2 9; do
  rm -f "$save"
  KOVALMI_TEST_CUT_DISPLAY=$n "$kovalmi" -C game --trace cut$n.trace --seed 8 2>cut$n.err &
  pid=$!
  code=0
  wait_exit "$pid" 30 "the game went on after its connection was cut at picture $n" || code=$?
  check_end cut$n.trace "$code" cut$n.err "the connection to the display was lost"
  [ "$(records cut$n.trace)" -eq $(( n - 1 )) ] ||
    fail "cut at picture $n: $(records cut$n.trace) frames traced"
  echo "connection cut outside the guards at picture $n: saved at frame $n, exit 0"
done
