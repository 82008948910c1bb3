#!/usr/bin/env bash
# Frame pacing with a full machine: the windowed game for a minute (1200
# frames) under Xvfb, every one of the 1,000 coin slots in play on both
# stages from the first frame and Z held throughout, so the picture carries
# 1,000 coins while they spill down. Reports, from the game's own log and
# trace: frames that reached their wait only after their 50 ms were up (late
# frames: the frame-rate text then shows less than 20.0), the longest timed
# part, the mean and longest time between frame starts (the timed part plus
# the flip), and how many coins were in play. The first game frame uploads
# every model to the GPU and is the one expected late frame.
#
#   bench/pacing/late_frames.sh [BUILD_DIR]     (default: build)
set -euo pipefail
here="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$here/build}"
binary="$(realpath "$build/kovalmi")"
frames="${KOVALMI_PACING_FRAMES:-1200}"
[ -x "$binary" ] && [ -d "$build/game" ] || { echo "late_frames: build the game and its content in $build first" >&2; exit 1; }
command -v xvfb-run >/dev/null || { echo "late_frames: xvfb-run is missing (scripts/setup.sh installs it)" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp -r "$build/game" "$work/game"
# The factory machine with every free slot filled: 40 % on the pusher table,
# the rest on the lower stage, in fixed pseudo-random places.
python3 - "$work/game/data/push1/Savedata2.dat" "$work/game/data/Savedata.dat" <<'PY'
import random, struct, sys
data = bytearray(open(sys.argv[1], 'rb').read())
rng = random.Random(1)
def put(offset, fmt, i, value):
    struct.pack_into(fmt, data, offset + 4 * i, value)
for i in range(1000):
    if struct.unpack_from('<i', data, 16 + 4 * i)[0] != 0:
        continue
    if i % 5 < 2:
        tier = 1 + rng.randrange(2)
        state, x, z, y = 3, rng.uniform(175, 465), rng.uniform(630, 880), -255.0 + 5 * (tier - 1)
    else:
        tier = 3 + rng.randrange(3)
        y = -280.0 + 5 * (tier - 3)
        if rng.randrange(2):
            state, x, z = 5, rng.uniform(175, 465), rng.uniform(575, 640)
        else:
            state, x, z = 6, rng.uniform(60, 580), rng.uniform(335, 575)
    put(16, '<i', i, state); put(4016, '<i', i, tier); put(8016, '<i', i, 0)
    put(12016, '<f', i, x); put(16016, '<f', i, y); put(20016, '<f', i, z); put(24016, '<f', i, 0.0)
open(sys.argv[2], 'wb').write(data)
PY
echo "1 $frames 44" >"$work/keys.txt"
export SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}" XDG_CONFIG_HOME="$work/config"
env -u SDL_VIDEODRIVER xvfb-run -a -s "-screen 0 640x480x24" "$binary" -C "$work/game" \
  --frames "$frames" --seed 1 --keys "$work/keys.txt" --log "$work/game.log" --trace "$work/run.trace" \
  >/dev/null 2>"$work/err.txt" || { cat "$work/err.txt" >&2; exit 1; }

grep '^frame pacing: ' "$work/game.log" || echo "frame pacing: no line in the log (a build from before the game logged it)"
python3 - "$work/run.trace" <<'PY'
import struct, sys
record = 28256
data = open(sys.argv[1], 'rb').read()
n = len(data) // record
starts = [struct.unpack_from('<i', data, k * record + 28132)[0] for k in range(n)]
gaps = [b - a for a, b in zip(starts, starts[1:])]
def in_play(k):
    states = struct.unpack_from('<1000i', data, k * record + 16)
    return sum(1 for s in states if s > 0)
counts = [in_play(k) for k in range(0, n, 20)]
frame = [struct.unpack_from('<i', data, k * record + 28128)[0] for k in range(n)]
# gaps[k] is how long the frame of record k took, from its start to the next one's.
longest = max(range(len(gaps)), key=lambda k: gaps[k])
slow = [f"{frame[k]}: {gap}" for k, gap in enumerate(gaps) if gap > 60]
print(f"trace: {n} frames, between frame starts mean {sum(gaps) / len(gaps):.2f} ms, "
      f"longest {max(gaps)} ms (frame {frame[longest]}); coins in play {max(counts)} at most, "
      f"{sum(counts) / len(counts):.0f} on average, {in_play(n - 1)} at the end")
print(f"frames over 60 ms: {len(slow)}" + (f" (frame: ms) {', '.join(slow[:10])}" if slow else ""))
PY
