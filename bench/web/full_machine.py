#!/usr/bin/env python3
# The factory machine with every free coin slot filled (40 % on the pusher
# table, the rest on the lower stage, in fixed pseudo-random places), as
# bench/pacing/late_frames.sh makes it: the 1,000-coin machine the speed
# measurements play.
#
#   full_machine.py FACTORY_SAVE OUT_SAVE
import random
import struct
import sys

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
    put(16, '<i', i, state)
    put(4016, '<i', i, tier)
    put(8016, '<i', i, 0)
    put(12016, '<f', i, x)
    put(16016, '<f', i, y)
    put(20016, '<f', i, z)
    put(24016, '<f', i, 0.0)
open(sys.argv[2], 'wb').write(data)
