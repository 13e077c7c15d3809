#!/usr/bin/env python3
"""The renderer's own processor time writing a WAV to a file against writing it into a pipe
(drained by this script, whose time is not counted), each the median of interleaved runs.

    wav_pipe_cost.py [--runs N] [--render PATH] [--also NAME=PATH] MODULE
"""
import argparse
import os
import signal
import statistics
import subprocess
import sys
import tempfile


def run(argv, pipe):
    proc = subprocess.Popen(argv, stdout=subprocess.PIPE if pipe else subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if pipe:
        while proc.stdout.read(1 << 16):
            pass
    _, _, usage = os.wait4(proc.pid, 0)
    return usage.ru_utime + usage.ru_stime


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=20)
    parser.add_argument("--render", default="build/rondelay-render")
    parser.add_argument("--also", action="append", default=[])
    parser.add_argument("module")
    args = parser.parse_args()
    signal.signal(signal.SIGCHLD, signal.SIG_DFL)
    out = os.path.join(tempfile.mkdtemp(), "out.wav")
    renders = [("", args.render)] + [tuple(item.split("=", 1)) for item in args.also]
    cases = []
    for name, path in renders:
        prefix = name + " " if name else ""
        cases.append((prefix + "file", [path, args.module, out], False))
        cases.append((prefix + "pipe", [path, args.module, "-"], True))
    times = {name: [] for name, *_ in cases}
    for _ in range(args.runs):
        for name, argv, pipe in cases:
            times[name].append(run(argv, pipe))
    first = statistics.median(times[cases[0][0]])
    for name, *_ in cases:
        median = statistics.median(times[name])
        print(f"{name:24s} {median * 1000:8.2f} ms  ratio {median / first:5.2f}")
    os.remove(out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
