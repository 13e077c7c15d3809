#!/usr/bin/env python3
"""Real-time playback side by side: rondelay-render --play through SDL's dummy driver (which
takes the audio at the device's pace) against general-purpose players writing raw PCM into a
pipe that this script drains at the same pace, one buffer of 1/32 s at a time.

For each, the processor time of the player's own process (all its threads) per second of audio,
and its context switches per buffer of 1/32 s: a thread that sleeps and is woken counts one.
Both are the difference between a run of S seconds and one of 1 s, so start-up and exit (loading
the libraries, the module) fall out and what remains is the cost of playing on.

With --threads, each of the renderer's own threads as well (the main thread, the mixing thread,
SDL's thread): processor time per audio second and voluntary and involuntary switches per buffer.
--driver names SDL's driver for --play: "dummy" (the default) or "disk" (written to /dev/null),
which, like the sound servers and ALSA, takes a callback of one whole buffer.

    realtime_cost.py [--seconds S] [--runs N] [--render PATH] [--driver NAME] [--threads] MODULE
"""
import argparse
import os
import shutil
import signal
import statistics
import subprocess
import sys
import time

RATE = 44100
BYTES_PER_SECOND = RATE * 4
BUFFER = (RATE * 16 * 2 + 31) // (32 * 256) * 32  # the player's buffer of 1/32 s
BUFFERS_PER_SECOND = BYTES_PER_SECOND / BUFFER


def measure(argv, env=None, paced_pipe=False, seconds=10.0):
    stdout = subprocess.PIPE if paced_pipe else subprocess.DEVNULL
    proc = subprocess.Popen(argv, stdout=stdout, stderr=subprocess.DEVNULL, env=env)
    if paced_pipe:
        # Drain as a sound card would: one buffer each 1/32 s, against the clock.
        start = time.monotonic()
        taken = 0
        limit = int(seconds * BYTES_PER_SECOND)
        while taken < limit:
            due = start + taken / BYTES_PER_SECOND
            delay = due - time.monotonic()
            if delay > 0:
                time.sleep(delay)
            chunk = proc.stdout.read(BUFFER)
            if not chunk:
                break
            taken += len(chunk)
        proc.stdout.close()
        proc.kill()
    _, _, usage = os.wait4(proc.pid, 0)
    return usage.ru_utime + usage.ru_stime, usage.ru_nvcsw + usage.ru_nivcsw


def measure_on(argv_for, env, paced, seconds):
    long_cpu, long_switches = measure(argv_for(seconds), env, paced, seconds)
    short_cpu, short_switches = measure(argv_for(1.0), env, paced, 1.0)
    span = seconds - 1.0
    return (long_cpu - short_cpu) / span * 1000.0, (long_switches - short_switches) / (span * BUFFERS_PER_SECOND)


def thread_snapshot(pid):
    threads = {}
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{tid}/comm") as f:
                name = f.read().strip()
            with open(f"/proc/{pid}/task/{tid}/schedstat") as f:
                ns = int(f.read().split()[0])
            with open(f"/proc/{pid}/task/{tid}/status") as f:
                switches = {k: int(v) for k, v in (line.split(":") for line in f if "ctxt_switches" in line)}
        except (FileNotFoundError, ProcessLookupError):
            continue
        label = "main" if int(tid) == pid else name if name.startswith("SDL") else "mixing"
        threads[tid] = (label, ns, switches["voluntary_ctxt_switches"], switches["nonvoluntary_ctxt_switches"])
    return threads


def thread_breakdown(argv, env, seconds):
    """Per-thread cost of a --play run over `seconds`, its first second and its end left out."""
    proc = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
    time.sleep(1.0)
    before = thread_snapshot(proc.pid)
    time.sleep(seconds)
    after = thread_snapshot(proc.pid)
    proc.kill()
    proc.wait()
    rows = {}
    for tid, (label, ns, vol, invol) in after.items():
        if tid in before:
            _, ns0, vol0, invol0 = before[tid]
            buffers = seconds * BUFFERS_PER_SECOND
            rows[label] = ((ns - ns0) / seconds / 1e6, (vol - vol0) / buffers, (invol - invol0) / buffers)
    return rows


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--seconds", type=float, default=10.0)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--render", default="build/rondelay-render")
    parser.add_argument("--also", action="append", default=[], help="NAME=PATH of another rondelay-render")
    parser.add_argument("--driver", default="dummy", choices=["dummy", "disk"], help="SDL's driver for --play")
    parser.add_argument("--threads", action="store_true", help="also each thread of the renderer")
    parser.add_argument("module")
    args = parser.parse_args()
    signal.signal(signal.SIGCHLD, signal.SIG_DFL)  # an inherited SIG_IGN would reap the players early
    s = args.seconds
    env = dict(os.environ, SDL_AUDIODRIVER=args.driver, SDL_DISKAUDIOFILE="/dev/null")
    def ours(path):
        return lambda seconds: [path, "--play", "--max-seconds", str(seconds), args.module]

    players = [("rondelay-render --play", ours(args.render), env, False)]
    for item in args.also:
        name, _, path = item.partition("=")
        players.append((name, ours(path), env, False))
    if shutil.which("openmpt123"):
        players.append(("openmpt123 | paced pipe",
                        lambda seconds: ["openmpt123", "--batch", "--quiet", "--no-float", "--stdout", "--samplerate",
                                         str(RATE), "--channels", "2", "--repeat", "-1", args.module], None, True))
    if shutil.which("xmp"):
        players.append(("xmp | paced pipe",
                        lambda seconds: ["xmp", "-q", "-f", str(RATE), "-o", "-", "--loop", args.module], None, True))
    ours_count = 1 + len(args.also)
    results = {name: [] for name, *_ in players}
    threads = {name: [] for name, *_ in players[:ours_count]} if args.threads else {}
    for _ in range(args.runs):
        for name, argv, environment, paced in players:
            results[name].append(measure_on(argv, environment, paced, s))
        if args.threads:
            for name, argv, environment, _ in players[:ours_count]:
                threads[name].append(thread_breakdown(argv(s + 3.0), environment, s - 1.0))
    for name, *_ in players:
        cpu = statistics.median(r[0] for r in results[name])
        wakes = statistics.median(r[1] for r in results[name])
        print(f"{name:28s} {cpu:7.2f} ms per audio second  {wakes:5.2f} context switches per buffer")
    for name, runs in threads.items():
        print(f"{name}, per thread (median of {len(runs)} runs):")
        for label in sorted({label for run in runs for label in run}):
            values = [run[label] for run in runs if label in run]
            ms, vol, invol = (statistics.median(v[i] for v in values) for i in range(3))
            print(f"    {label:16s} {ms:5.2f} ms per audio second  {vol:5.2f} voluntary  {invol:5.2f} involuntary switches per buffer")
    return 0


if __name__ == "__main__":
    sys.exit(main())
