#!/usr/bin/env python3
"""Processor time of the Amiga models against None, song by song, rendering whole songs with
rondelay-render --accurate. Only the files our own engine plays count: a file that --info reports
with a "format:" line goes through the general-purpose library, whose cost says nothing of ours,
and is left out (and named). Runs are interleaved and repeated; medians are reported.

    amiga_cost.py [--render PATH] [--runs N] MODULE...
"""
import argparse
import os
import resource
import statistics
import subprocess
import sys

MODES = ("none", "a500", "a1200")


def cpu_seconds(command):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)


def engine_plays(render, path):
    info = subprocess.run([render, "--info", "--accurate", path], capture_output=True, text=True, check=False)
    if info.returncode != 0:
        return False, None
    duration = None
    for line in info.stdout.splitlines():
        if line.startswith("format:"):
            return False, None
        if line.startswith("duration:"):
            duration = float(line.split(":", 1)[1])
    return True, duration


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--render", default="build/rondelay-render")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("modules", nargs="+")
    args = parser.parse_args()

    songs = []
    for path in args.modules:
        ours, duration = engine_plays(args.render, path)
        if ours:
            songs.append((path, duration or 0.0))
        else:
            print(f"left out (not played by the engine): {os.path.basename(path)}")
    if not songs:
        print("no module the engine plays", file=sys.stderr)
        return 1

    times = {(path, mode): [] for path, _ in songs for mode in MODES}
    for _ in range(args.runs):
        for path, _ in songs:
            for mode in MODES:
                command = [args.render, "--quiet", "--accurate", "--interpolation", mode, path, "-"]
                times[(path, mode)].append(cpu_seconds(command))

    print(f"{'module':34s} {'seconds':>8s} {'none ms':>9s} {'a500':>6s} {'a1200':>6s}")
    totals = {mode: 0.0 for mode in MODES}
    for path, duration in songs:
        medians = {mode: statistics.median(times[(path, mode)]) for mode in MODES}
        for mode in MODES:
            totals[mode] += medians[mode]
        base = medians["none"]
        ratios = [medians[m] / base if base > 0 else float("nan") for m in ("a500", "a1200")]
        print(f"{os.path.basename(path):34s} {duration:8.1f} {base * 1000:9.1f} {ratios[0]:6.2f} {ratios[1]:6.2f}")
    base = totals["none"]
    print(f"{'all (sum of medians)':34s} {'':8s} {base * 1000:9.1f} "
          f"{totals['a500'] / base:6.2f} {totals['a1200'] / base:6.2f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
