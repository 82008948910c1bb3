#!/usr/bin/env bash
# The players' zip under Wine, as a player meets it: unpacked into a new
# folder (with a Japanese name) and started from a new Wine prefix, in a virtual X display, played
# with real key presses (xdotool):
#  1. the first start: a window; its picture at frame 30 (the factory
#     machine) is compared with the Linux program's picture of the same run,
#     byte for byte; the sound device, or the log line of a silent game
#     without one; five taps of X launch five coins, - turns the volume down
#     (kept in %APPDATA%\Kovalmi\settings), P pauses (no game frame runs) and P
#     goes on, ESC saves and quits: the save in %APPDATA%\Kovalmi is the last
#     frame's machine;
#  2. the next start resumes that machine, and closing the window (Alt+F4)
#     saves it again;
#  3. plain play, as a double-click starts it: the help page opens by itself
#     at a first start (help_shown = 1 kept), and Ctrl+C (SIGINT, which Wine
#     hands to the console) saves and quits;
#  4. a file named in Japanese on the command line gets that name, and -C
#     with a Japanese folder name plays there (portable) and saves below it.
#
#   scripts/windows/window.sh ZIP LINUX_BUILD
#
# LINUX_BUILD: the build-machine build whose kovalmi draws the picture to
# compare with (from the zip's own game folder).
set -euo pipefail
here="$(cd "$(dirname "$0")/../.." && pwd)"
record=28256  # bytes of one trace record; the machine is its first 28128
if [ -z "${KOVALMI_IN_XVFB:-}" ]; then
  zip="$(realpath "$1")"
  linux_build="$(cd "$2" && pwd)"
  KOVALMI_IN_XVFB=1 exec env -u SDL_VIDEODRIVER -u SDL_AUDIODRIVER xvfb-run -a -s "-screen 0 800x600x24" "$0" "$zip" "$linux_build"
fi
zip=$1
linux_build=$2

fail() { echo "windows window: FAIL: $*" >&2; exit 1; }
int_at() { od -An -t d4 -j "$2" -N 4 "$1" | tr -d ' '; }
records() { echo $(($(stat -c %s "$1" 2>/dev/null || echo 0) / record)); }
wait_records() {
  for _ in $(seq 600); do
    [ "$(records "$1")" -ge "$2" ] && return 0
    sleep 0.1
  done
  fail "$1 stays below $2 records"
}
wait_window() {
  window=""
  for _ in $(seq 300); do
    window=$(xdotool search --name '^Kovalmi$' 2>/dev/null | head -n 1) && [ -n "$window" ] && break
    sleep 0.1
  done
  [ -n "$window" ] || fail "no window"
  xdotool windowfocus "$window" 2>/dev/null || true
  xdotool mousemove --window "$window" 320 240 2>/dev/null || true
}
wait_exit() {
  for _ in $(seq $(($2 * 10))); do
    kill -0 "$1" 2>/dev/null || { wait "$1"; return $?; }
    sleep 0.1
  done
  fail "$3"
}
# The machine of trace $1's last record.
last_machine() { tail -c "$record" "$1" | head -c 28128; }

work="$(mktemp -d)"
cleanup() {
  kill $(jobs -p) 2>/dev/null || true
  wait 2>/dev/null || true
  WINEPREFIX="$work/wine" wineserver -k 2>/dev/null || true
  if [ -n "${KOVALMI_KEEP_WORK:-}" ]; then echo "kept: $work" >&2; else rm -rf "$work"; fi
}
trap cleanup EXIT
export WINEPREFIX="$work/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
started=$SECONDS
wineboot -i >"$work/wineboot.log" 2>&1 || { cat "$work/wineboot.log" >&2; fail "wineboot"; }
# Into a folder whose name the ANSI code page cannot spell: the program finds
# itself, its game folder and its files through wide paths only.
mkdir "$work/ゲーム é"
(cd "$work/ゲーム é" && unzip -q "$zip")
game_dir=$(echo "$work/ゲーム é"/kovalmi-*)
exe="$game_dir/kovalmi.exe"
[ -f "$exe" ] || fail "the zip holds no kovalmi-*/kovalmi.exe"
appdata="$WINEPREFIX/drive_c/users/${USER:-$(id -un)}/AppData/Roaming/Kovalmi"
cd "$work"
echo "windows window: a new Wine prefix and the zip unpacked into \"ゲーム é\" in $((SECONDS - started)) s"

# --- 1. the first start ------------------------------------------------------
# The Linux program draws the same first frames (same game folder, same seed,
# a first start too: settings of its own), headless.
mkdir linux linux/config
cp -r "$game_dir/game" linux/game
(cd linux && XDG_CONFIG_HOME="$PWD/config" SDL_AUDIODRIVER=dummy "$linux_build/kovalmi" -C game \
  --frames 40 --seed 5 --screenshot 30:shot.png) >linux/run.log 2>&1 || fail "Linux: $(cat linux/run.log)"

wine "$exe" --seed 5 --trace first.trace --log first.log --screenshot 30:first.png >first.out 2>&1 &
pid=$!
wait_window
wait_records first.trace 45
[ -f first.png ] || fail "no picture of frame 30"
cmp -s first.png linux/shot.png || fail "the picture of frame 30 differs from Linux's (kept: first.png, linux/shot.png)"
audio=$(grep -m1 '^audio' first.log || true)
echo "windows window: a window; frame 30 the same picture as Linux's; ${audio:-a sound device}"
before=$(int_at first.trace $(($(records first.trace) * record - record + 28024)))
for _ in 1 2 3 4 5; do
  xdotool key x
  sleep 0.15
done
sleep 1
now=$(records first.trace)
launched=$(($(int_at first.trace $((now * record - record + 28024))) - before))
[ "$launched" -eq 5 ] || fail "five taps of X launched $launched coins"
xdotool key minus
xdotool key p
sleep 0.5
paused=$(records first.trace)
sleep 1.5
[ "$(records first.trace)" -eq "$paused" ] || fail "game frames ran while paused"
xdotool key p
wait_records first.trace $((paused + 20))
xdotool key Escape
wait_exit "$pid" 20 "ESC did not quit" || fail "ESC: exit code $? ($(tr -d '\r' <first.out))"
[ -f "$appdata/Savedata.dat" ] || fail "no save in %APPDATA%\\Kovalmi: $(ls -R "$WINEPREFIX/drive_c/users" | head -20)"
last_machine first.trace | cmp -s - "$appdata/Savedata.dat" || fail "the save is not the last frame's machine"
grep -qx "volume = 90" "$appdata/settings" || fail "settings: $(cat "$appdata/settings" 2>&1)"
[ ! -e "$game_dir/game/data/Savedata.dat" ] || fail "the game wrote a save into its game folder"
echo "windows window: 5 taps of X launched 5 coins, the volume kept, the pause held, ESC saved" \
  "$(records first.trace) frames to %APPDATA%\\Kovalmi\\Savedata.dat"
cp "$appdata/Savedata.dat" first.sav

# --- 2. resuming, and closing the window ---------------------------------------
wine "$exe" --seed 6 --trace second.trace --log second.log >second.out 2>&1 &
pid=$!
wait_window
wait_records second.trace 30
[ "$(int_at second.trace 28024)" -eq "$(int_at first.sav 28024)" ] ||
  fail "the second start did not resume: $(int_at second.trace 28024) coins launched, the save says $(int_at first.sav 28024)"
xdotool key x
wait_records second.trace 60
xdotool key --window "$window" alt+F4
wait_exit "$pid" 20 "closing the window (Alt+F4) did not quit" || fail "Alt+F4: exit code $?"
last_machine second.trace | cmp -s - "$appdata/Savedata.dat" || fail "closing the window did not save the last frame's machine"
cmp -s first.sav "$appdata/Savedata.dat" && fail "the save did not change"
echo "windows window: the next start resumed the machine; closing the window saved" \
  "$(records second.trace) frames later"

# --- 3. plain play: the help page at a first start; Ctrl+C ----------------------
cp "$appdata/Savedata.dat" second.sav
touch -d @0 "$appdata/Savedata.dat"
wine "$exe" >third.out 2>&1 &
pid=$!
wait_window
for _ in $(seq 100); do
  grep -qx "help_shown = 1" "$appdata/settings" && break
  sleep 0.1
done
grep -qx "help_shown = 1" "$appdata/settings" || fail "the help page did not open at a first start: $(cat "$appdata/settings")"
sleep 0.5
kill -INT "$pid"
wait_exit "$pid" 20 "Ctrl+C did not quit" || fail "Ctrl+C: exit code $? ($(tr -d '\r' <third.out))"
[ "$(stat -c %Y "$appdata/Savedata.dat")" -gt 0 ] || fail "Ctrl+C did not save"
# The machine resumed (the same coins launched: no key reached the game) and saved again.
[ "$(stat -c %s "$appdata/Savedata.dat")" -eq 28128 ] &&
  [ "$(int_at "$appdata/Savedata.dat" 28024)" -eq "$(int_at second.sav 28024)" ] ||
  fail "the save after Ctrl+C is not the resumed machine"
echo "windows window: plain play opened the help page at a first start; Ctrl+C saved and quit"
# --- 4. Japanese names on the command line ---------------------------------------
# The manifest makes UTF-8 the program's code page, so the arguments arrive
# as UTF-8 and the file gets its name (without it, "?" in place of each
# character the ANSI code page lacks).
wine "$exe" --headless --frames 3 --trace "記録 é.bin" >fourth.out 2>&1 || fail "headless: $(tr -d '\r' <fourth.out)"
[ "$(records "記録 é.bin")" -eq 2 ] || fail "no trace named 記録 é.bin: $(ls)"
# Portable, from a game folder with a Japanese name: its save below it.
cp -r "$game_dir/game" "持ち運び é"
wine "$exe" -C "持ち運び é" --headless --frames 3 >fifth.out 2>&1 || fail "-C: $(tr -d '\r' <fifth.out)"
[ "$(stat -c %s "持ち運び é/data/Savedata.dat" 2>/dev/null)" = 28128 ] || fail "-C: no save below the folder"
echo "windows window: a trace named in Japanese on the command line written under that name;" \
  "-C with a Japanese folder name saved below it"
echo "windows window: done in $((SECONDS - started)) s"
