#!/usr/bin/env python3
"""Writes a four-channel module of about eight minutes for the real-time measurements: a looped
lead, a bass, a drum and a pad, a note on most rows, some volume slides and arpeggios, so that
the place fields, the scopes and the analyser all keep changing.

    make_long_module.py OUTPUT.mod
"""
import math
import random
import struct
import sys

PERIODS = [856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,
           428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,
           214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113]


def sample(kind, length):
    rng = random.Random(kind)
    data = bytearray()
    for i in range(length):
        t = i / length
        if kind == "lead":
            v = 60 if (i // 16) % 2 else -60
        elif kind == "bass":
            v = int(100 * (2 * ((i % 64) / 64) - 1))
        elif kind == "drum":
            v = int(rng.randint(-100, 100) * (1 - t) ** 2)
        else:
            v = int(70 * math.sin(2 * math.pi * i / 32))
        data.append(v & 0xFF)
    return bytes(data)


def main():
    out = sys.argv[1]
    rng = random.Random(14)
    samples = [("lead", 2048, True), ("bass", 2048, True), ("drum", 4096, False), ("pad", 2048, True)]
    header = b"long test song".ljust(20, b"\0")
    bodies = []
    for i in range(31):
        if i < len(samples):
            name, length, loop = samples[i]
            body = sample(name, length)
            bodies.append(body)
            header += name.encode().ljust(22, b"\0") + struct.pack(
                ">HBBHH", length // 2, 0, 48, 0 if loop else 0, length // 2 if loop else 1)
        else:
            header += b"\0" * 22 + struct.pack(">HBBHH", 0, 0, 0, 0, 1)
    patterns = 24
    orders = [i % patterns for i in range(64)]
    header += bytes([len(orders), 127]) + bytes(orders).ljust(128, b"\0") + b"M.K."
    data = bytearray()
    for p in range(patterns):
        base = rng.randrange(0, 12)
        for row in range(64):
            for ch in range(4):
                inst, period, effect, param = 0, 0, 0, 0
                if ch == 0 and rng.random() < 0.8:
                    inst, period = 1, PERIODS[12 + (base + rng.choice([0, 3, 5, 7, 10, 12])) % 24]
                    if rng.random() < 0.2:
                        effect, param = 0x0, 0x37
                elif ch == 1 and row % 2 == 0:
                    inst, period = 2, PERIODS[(base + rng.choice([0, 0, 7, 5])) % 24]
                elif ch == 2 and row % 4 == 0:
                    inst, period = 3, PERIODS[24]
                elif ch == 3 and row % 16 == 0:
                    inst, period = 4, PERIODS[12 + (base + 4) % 24]
                    effect, param = 0xA, 0x01
                if p == 0 and row == 0 and ch == 0:
                    effect, param = 0xF, 6
                data += bytes([(inst & 0xF0) | (period >> 8), period & 0xFF, ((inst & 0xF) << 4) | effect, param])
    with open(out, "wb") as f:
        f.write(header + bytes(data) + b"".join(bodies))
    return 0


if __name__ == "__main__":
    sys.exit(main())
