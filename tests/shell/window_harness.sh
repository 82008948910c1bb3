# What the window tests share (sourced by window_*_e2e.sh after they have
# checked their tools): the run inside a virtual X display, a work folder
# with a copy of the game folder, the traces' records and the waits.
# shellcheck shell=bash

record=28256  # bytes of one trace record
fail() { echo "FAIL: $*" >&2; exit 1; }
# The 32-bit integer of file $1 at byte $2.
int_at() { od -An -t d4 -j "$2" -N 4 "$1" | tr -d ' '; }
# The count of whole records in trace $1 (0 while it does not exist).
records() { echo $(( $(stat -c %s "$1" 2>/dev/null || echo 0) / record )); }

# Runs the test script again, with the same arguments ($2 on), inside a new
# virtual X display of screen $1 ("800x600x24"); returns inside it.
run_in_xvfb() {
  local screen=$1
  shift
  if [ -z "${KOVALMI_IN_XVFB:-}" ]; then
    # The test environment may pin SDL to offscreen video; the window needs X.
    KOVALMI_IN_XVFB=1 exec env -u SDL_VIDEODRIVER xvfb-run -a -s "-screen 0 $screen" "$0" "$@"
  fi
}

# Makes $work, a temporary folder holding a copy of the game folder $1 as
# game and the settings' folder, and goes into it. At the end, whatever ends
# the test, the jobs still running (stopped ones too) are killed and the
# folder removed.
enter_work() {
  work=$(mktemp -d)
  trap 'kill -CONT $(jobs -p) 2>/dev/null || true; kill $(jobs -p) 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$work"' EXIT
  cp -r "$1" "$work/game"
  export XDG_CONFIG_HOME=$work/config SDL_AUDIODRIVER=dummy
  cd "$work" || exit 1
}

# Waits for the game's window and sets $window to its id.
wait_window() {
  local wid=""
  for _ in $(seq 100); do
    wid=$(xdotool search --name '^Kovalmi$' 2>/dev/null | head -n 1) && [ -n "$wid" ] && break
    sleep 0.1
  done
  [ -n "$wid" ] || fail "no window"
  window=$wid
}
# The same, then puts the keyboard focus and the mouse on the window.
find_window() {
  wait_window
  xdotool windowfocus "$window" 2>/dev/null || true
  xdotool mousemove --window "$window" 320 240
}
# Waits until trace $1 holds at least $2 records.
wait_records() {
  for _ in $(seq 300); do
    [ "$(records "$1")" -ge "$2" ] && return 0
    sleep 0.1
  done
  fail "$1 stays below $2 records"
}
# Waits for process $1 to end by itself within $2 seconds; its exit code.
# Fails with message $3 when it does not.
wait_exit() {
  for _ in $(seq $(( $2 * 10 ))); do
    kill -0 "$1" 2>/dev/null || { wait "$1"; return $?; }
    sleep 0.1
  done
  fail "$3"
}
