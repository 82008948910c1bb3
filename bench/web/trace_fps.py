#!/usr/bin/env python3
# Frames per second of a windowed run from its trace (the frame's start time
# at byte 28132 of each 28,256-byte record), the first `skip` frames (the
# loading frame and the first uploads) left out; and the coins in play.
#
#   trace_fps.py TRACE [SKIP]
import struct
import sys

record = 28256
data = open(sys.argv[1], 'rb').read()
skip = int(sys.argv[2]) if len(sys.argv) > 2 else 5
n = len(data) // record
starts = [struct.unpack_from('<i', data, k * record + 28132)[0] for k in range(n)]
coins = [sum(1 for s in struct.unpack_from('<1000i', data, k * record + 16) if s > 0) for k in range(skip, n, 50)]
span = starts[-1] - starts[skip]
print(f"{(n - 1 - skip) * 1000.0 / span:.2f} fps over {n - 1 - skip} frames ({span / 1000:.1f} s), "
      f"coins in play {max(coins)} at most, {sum(coins) / len(coins):.0f} on average")
