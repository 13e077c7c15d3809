#!/usr/bin/env python3
"""The player's own processor time on a real X server (Xvfb) next to rondelay-render --play of
the same module, both through SDL's dummy driver (which takes the audio at the device's pace).

Scenes: the main window playing, the four restorable tool windows open (sample list, wave
display, analyser, play list) and playing, and a module loaded but stopped. Each process is
left to settle, then its processor time (all threads) and its threads' context switches are
read over S seconds from /proc; the X server's own time over the same span is shown beside.
With --threads, each scene's threads are listed below it ("main" is the main thread; the
others go by their names, the mixing thread as the program's own). With --gui given twice or
more (two builds, say), every build's scenes are measured in the same runs, one after the
other, against the one --play.

    gui_cost.py [--seconds S] [--settle T] [--settle-stopped T] [--runs N] [--threads]
                [--gui PATH]... [--render PATH] MODULE
"""
import argparse
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

BUFFERS_PER_SECOND = 44100 * 4 / ((44100 * 16 * 2 + 31) // (32 * 256) * 32)


def cpu_seconds(pid):
    # Nanoseconds on the processor of every thread (schedstat), finer than the clock ticks of stat.
    total = 0
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{tid}/schedstat") as f:
                total += int(f.read().split()[0])
        except (FileNotFoundError, ProcessLookupError):
            pass
    return total / 1e9


def thread_times(pid):
    # Processor seconds per thread name; the main thread (its id is the process's) as "main".
    times = {}
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{tid}/comm") as f:
                name = "main" if int(tid) == pid else f.read().strip()
            with open(f"/proc/{pid}/task/{tid}/schedstat") as f:
                times[name] = times.get(name, 0.0) + int(f.read().split()[0]) / 1e9
        except (FileNotFoundError, ProcessLookupError):
            pass
    return times


def switches(pid):
    total = 0
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{tid}/status") as f:
                for line in f:
                    if "ctxt_switches" in line:
                        total += int(line.split(":")[1])
        except FileNotFoundError:
            pass
    return total


def profile(home, playing, tools):
    os.makedirs(os.path.join(home, "Rondelay"), exist_ok=True)
    # Options: auto play, auto repeat, ..., open windows (the fifth flag).
    options = ("1" if playing else "0") + "1" + "00" + ("1" if tools else "0") + "000"
    with open(os.path.join(home, "Rondelay", "Rondelay.ini"), "w") as f:
        f.write("[Rondelay]\nFreq=44100\nBits=16\nChan=2\nratefix=32\n")
        f.write(f"Options={options}\nWindows={'1111' if tools else '0000'}\n")


def measure(argv, env, settle, seconds, xserver):
    proc = subprocess.Popen(argv, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        time.sleep(settle)
        if proc.poll() is not None:
            raise RuntimeError(f"{argv[0]} ended early")
        cpu0, sw0, t0 = cpu_seconds(proc.pid), switches(proc.pid), thread_times(proc.pid)
        x0 = cpu_seconds(xserver) if xserver else 0.0
        time.sleep(seconds)
        cpu1, sw1, t1 = cpu_seconds(proc.pid), switches(proc.pid), thread_times(proc.pid)
        x1 = cpu_seconds(xserver) if xserver else 0.0
    finally:
        proc.send_signal(signal.SIGTERM)
        try:
            proc.wait(5)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
    threads = {name: (t1[name] - t0.get(name, 0.0)) / seconds * 1000.0 for name in t1}
    return ((cpu1 - cpu0) / seconds * 1000.0, (sw1 - sw0) / (seconds * BUFFERS_PER_SECOND),
            (x1 - x0) / seconds * 1000.0, threads)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--seconds", type=float, default=20.0)
    parser.add_argument("--settle", type=float, default=3.0)
    # Stopped, the displays settle and the mixing thread rests after about four seconds.
    parser.add_argument("--settle-stopped", type=float, default=6.0)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--threads", action="store_true", help="list each scene's threads")
    parser.add_argument("--gui", action="append")
    parser.add_argument("--render", default="build/rondelay-render")
    parser.add_argument("module")
    args = parser.parse_args()
    module = os.path.abspath(args.module)
    guis = args.gui or ["build/rondelay"]
    xvfb = None
    display = os.environ.get("GUI_COST_DISPLAY")
    if display is None:
        if not shutil.which("Xvfb"):
            print("Xvfb is needed (apt-get install xvfb)", file=sys.stderr)
            return 1
        display = ":%d" % (90 + os.getpid() % 100)
        xvfb = subprocess.Popen(["Xvfb", display, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(1.0)
    try:
        scenes = [("rondelay-render --play", None, None)]
        for index, gui in enumerate(guis):
            mark = f" [{index + 1}]" if len(guis) > 1 else ""
            scenes += [("GUI playing, main window" + mark, (True, False), gui),
                       ("GUI playing, 4 tool windows" + mark, (True, True), gui),
                       ("GUI stopped, module loaded" + mark, (False, False), gui)]
        results = {name: [] for name, _, _ in scenes}
        for _ in range(args.runs):
            for name, scene, gui in scenes:
                with tempfile.TemporaryDirectory() as home:
                    env = dict(os.environ, SDL_AUDIODRIVER="dummy", XDG_CONFIG_HOME=home, HOME=home,
                               XDG_RUNTIME_DIR=home, DISPLAY=display, QT_QPA_PLATFORM="xcb")
                    env.pop("WAYLAND_DISPLAY", None)
                    if scene is None:
                        argv = [args.render, "--play", "--quiet", "--max-seconds", "3000", module]
                        results[name].append(measure(argv, env, args.settle, args.seconds, None))
                    else:
                        profile(home, *scene)
                        argv = [gui, "-ok", "-new", module]
                        settle = args.settle if scene[0] else args.settle_stopped
                        results[name].append(measure(argv, env, settle, args.seconds, xvfb.pid if xvfb else None))
        base = statistics.median(r[0] for r in results[scenes[0][0]])
        if len(guis) > 1:
            for index, gui in enumerate(guis):
                print(f"[{index + 1}] {gui}")
        for name, _, _ in scenes:
            cpu = statistics.median(r[0] for r in results[name])
            sw = statistics.median(r[1] for r in results[name])
            x = statistics.median(r[2] for r in results[name])
            print(f"{name:34s} {cpu:6.2f} ms/s  {cpu / base:5.2f}x  {sw:5.2f} switches per buffer"
                  f"  (X server {x:5.2f} ms/s)")
            if args.threads:
                names = sorted({n for r in results[name] for n in r[3]})
                for thread in names:
                    ms = statistics.median(r[3].get(thread, 0.0) for r in results[name])
                    if ms >= 0.005:
                        print(f"    {thread:30s} {ms:6.2f} ms/s")
    finally:
        if xvfb:
            xvfb.terminate()
            xvfb.wait()
    return 0


if __name__ == "__main__":
    sys.exit(main())
