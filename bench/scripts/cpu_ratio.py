#!/usr/bin/env python3
"""Processor time (user + system, all threads) of commands run side by side, repeated and
interleaved so that load on the machine falls on each alike. Prints the median of each and its
ratio to the first.

    cpu_ratio.py [--runs N] -- NAME=COMMAND [NAME=COMMAND ...]

COMMAND runs through the shell; its standard output goes to /dev/null unless it redirects it.
"""
import argparse
import os
import resource
import statistics
import subprocess
import sys


def cpu_seconds(command):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    subprocess.run(command, shell=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=20)
    parser.add_argument("commands", nargs="+")
    args = parser.parse_args()
    named = []
    for item in args.commands:
        name, _, command = item.partition("=")
        named.append((name, command))
    times = {name: [] for name, _ in named}
    for _ in range(args.runs):
        for name, command in named:
            times[name].append(cpu_seconds(command))
    first = statistics.median(times[named[0][0]])
    for name, _ in named:
        median = statistics.median(times[name])
        ratio = median / first if first > 0 else float("nan")
        print(f"{name:24s} {median * 1000:9.2f} ms  ratio {ratio:5.2f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
