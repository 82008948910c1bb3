#!/usr/bin/env bash
# The browser game's speed against the desktop game's, side by side, on the
# 1,000-coin machine (bench/web/full_machine.py) with Z held throughout:
# 1. windowed frames per second: the desktop game under Xvfb (Mesa's
#    llvmpipe) and the page in headless chromium (SwiftShader, or with
#    KOVALMI_WEBGL=llvmpipe Mesa's llvmpipe through ANGLE), a minute each
#    (KOVALMI_BENCH_FRAMES, default 1200); the goal is 20.0;
# 2. the simulation alone: the same run headless, natively and as
#    WebAssembly under node, in frames per second.
#
#   bench/web/compare.sh LINUX_BUILD [windowed|headless]   (after scripts/build-web.sh;
#                                                          default both)
#
# With KOVALMI_WEB_BASELINE set to another build's kovalmi-node.js (an older
# commit's, say), the simulation part measures it too, in the same run, and
# prints both against native.
set -euo pipefail
here="$(cd "$(dirname "$0")/../.." && pwd)"
linux=$(cd "$1" && pwd)
only="${2:-both}"
frames="${KOVALMI_BENCH_FRAMES:-1200}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$linux/content/stage" "$work/game"
python3 "$here/bench/web/full_machine.py" "$work/game/data/push1/Savedata2.dat" "$work/full.sav"
echo "1 $frames 44" >"$work/keys.txt"
export SDL_AUDIODRIVER=dummy NODE_PATH=/usr/share/nodejs

run_in() { rm -rf "$work/$1"; mkdir -p "$work/$1"; cp -r "$work/game" "$work/$1/game"; cp "$work/full.sav" "$work/$1/game/data/Savedata.dat"; }

if [ "$only" != headless ]; then
run_in desktop
(cd "$work/desktop" && env -u SDL_VIDEODRIVER XDG_CONFIG_HOME="$work/desktop/config" \
  xvfb-run -a -s "-screen 0 640x480x24" "$linux/kovalmi" -C game --frames "$frames" --seed 1 \
  --keys "$work/keys.txt" --trace run.trace >/dev/null 2>&1)
node "$here/bench/web/browser_run.mjs" "$here/dist/web" "$work/full.sav" "$work/keys.txt" "$frames" "$work/browser.trace"
printf 'windowed, 1,000 coins, Z held:\n  desktop under Xvfb (llvmpipe):  %s\n  headless chromium (%s):  %s\n' \
  "$(python3 "$here/bench/web/trace_fps.py" "$work/desktop/run.trace")" "${KOVALMI_WEBGL:-swiftshader}" \
  "$(python3 "$here/bench/web/trace_fps.py" "$work/browser.trace")"
fi
[ "$only" = windowed ] && exit 0

# The simulation: headless frames per second, each program run for N and
# for 6 N frames, so that starting (node's compile of the WebAssembly, the
# loading) drops out: (6 N - N) frames over the difference of the two times,
# the best of three pairs.
short=$frames
long=$((frames * 6))
echo "1 $long 44" >"$work/keys-long.txt"
timed() {  # frames, program...: nanoseconds
  local n=$1 t0 t1
  shift
  run_in h
  t0=$(date +%s%N)
  (cd "$work/h" && "$@" -C game --headless --frames "$n" --seed 1 --keys "$work/keys-long.txt" >/dev/null)
  t1=$(date +%s%N)
  echo $((t1 - t0))
}
best() {
  local best=0 a b i
  for i in 1 2 3; do
    a=$(timed "$short" "$@")
    b=$(timed "$long" "$@")
    best=$(awk -v best="$best" -v f=$((long - short)) -v ns=$((b - a)) 'BEGIN {r = f * 1e9 / ns; print (r > best ? r : best)}')
  done
  echo "$best"
}
native=$(best "$linux/kovalmi")
wasm=$(best node --no-experimental-fetch "$here/build-web/kovalmi-node.js")
printf 'headless simulation, frames %d to %d, 1,000 coins to start with:\n  native %.0f fps, WebAssembly under node %.0f fps: %.2f of native\n' \
  "$short" "$long" "$native" "$wasm" "$(awk -v a="$wasm" -v b="$native" 'BEGIN {print a / b}')"
if [ -n "${KOVALMI_WEB_BASELINE:-}" ]; then
  baseline=$(best node --no-experimental-fetch "$(cd "$(dirname "$KOVALMI_WEB_BASELINE")" && pwd)/$(basename "$KOVALMI_WEB_BASELINE")")
  printf '  baseline (%s) under node %.0f fps: %.2f of native; this build %.2f times the baseline\n' \
    "$KOVALMI_WEB_BASELINE" "$baseline" "$(awk -v a="$baseline" -v b="$native" 'BEGIN {print a / b}')" \
    "$(awk -v a="$wasm" -v b="$baseline" 'BEGIN {print a / b}')"
fi
