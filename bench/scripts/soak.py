#!/usr/bin/env python3
"""A long run of the player as a listener leaves it: a virtual display (Xvfb), a list of modules,
every tool window that Open Windows restores open, Auto Play and Auto Repeat on, SDL's dummy
audio driver. Once a minute (--interval) it samples the player's resident memory, its threads
and its processor time over the last interval, and prints one line per sample; at the end it
compares the mean RSS of the samples after the warm-up's end (--warmup minutes) with the last
ones, so a slow leak shows as a growth in KiB per hour.

    soak.py [--minutes M] [--interval S] [--warmup W] [--gui PATH] MODULE...
"""
import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time


def cpu_seconds(pid):
    total = 0
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{tid}/schedstat") as f:
                total += int(f.read().split()[0])
        except (FileNotFoundError, ProcessLookupError):
            pass
    return total / 1e9


def status(pid):
    fields = {}
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            key, _, value = line.partition(":")
            fields[key] = value.strip()
    return int(fields["VmRSS"].split()[0]), int(fields["Threads"])


def write_profile(home, windows):
    os.makedirs(os.path.join(home, "Rondelay"), exist_ok=True)
    # Options: auto play, auto repeat, random select, -, open windows.
    with open(os.path.join(home, "Rondelay", "Rondelay.ini"), "w") as f:
        f.write("[Rondelay]\nFreq=44100\nBits=16\nChan=2\nratefix=32\n")
        f.write(f"Options=11001000\nWindows={'1' * windows}\n")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--minutes", type=float, default=60.0)
    parser.add_argument("--interval", type=float, default=60.0)
    parser.add_argument("--warmup", type=float, default=10.0, help="minutes left out of the trend")
    parser.add_argument("--windows", type=int, default=8, help="flags of the profile's Windows value")
    parser.add_argument("--gui", default="build/rondelay")
    parser.add_argument("modules", nargs="+")
    args = parser.parse_args()
    if not shutil.which("Xvfb"):
        print("Xvfb is needed (apt-get install xvfb)", file=sys.stderr)
        return 1
    display = ":%d" % (150 + os.getpid() % 100)
    xvfb = subprocess.Popen(["Xvfb", display, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(1.0)
    samples = []
    with tempfile.TemporaryDirectory() as home:
        write_profile(home, args.windows)
        listfile = os.path.join(home, "soak.lst")
        with open(listfile, "w") as f:
            for module in args.modules:
                f.write(os.path.abspath(module) + "\r\n")
        env = dict(os.environ, SDL_AUDIODRIVER="dummy", XDG_CONFIG_HOME=home, HOME=home,
                   XDG_RUNTIME_DIR=home, DISPLAY=display, QT_QPA_PLATFORM="xcb")
        env.pop("WAYLAND_DISPLAY", None)
        env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        proc = subprocess.Popen([args.gui, "-ok", "-new", "@" + listfile], env=env,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            start = time.monotonic()
            last_cpu = cpu_seconds(proc.pid)
            print(f"{'minute':>7} {'RSS KiB':>9} {'threads':>7} {'CPU ms/s':>8}", flush=True)
            while time.monotonic() - start < args.minutes * 60:
                time.sleep(args.interval)
                if proc.poll() is not None:
                    print(f"the player ended early ({proc.returncode})", file=sys.stderr)
                    return 1
                rss, threads = status(proc.pid)
                cpu = cpu_seconds(proc.pid)
                minute = (time.monotonic() - start) / 60
                samples.append((minute, rss, threads))
                print(f"{minute:7.1f} {rss:9d} {threads:7d} {(cpu - last_cpu) / args.interval * 1000:8.2f}",
                      flush=True)
                last_cpu = cpu
        finally:
            proc.send_signal(signal.SIGTERM)
            try:
                proc.wait(10)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait()
            xvfb.terminate()
            xvfb.wait()
    settled = [s for s in samples if s[0] >= args.warmup]
    if len(settled) >= 4:
        quarter = max(1, len(settled) // 4)
        first = sum(s[1] for s in settled[:quarter]) / quarter
        last = sum(s[1] for s in settled[-quarter:]) / quarter
        hours = (settled[-quarter][0] - settled[0][0]) / 60 or 1
        print(f"after warm-up: first quarter {first:.0f} KiB, last quarter {last:.0f} KiB, "
              f"{(last - first) / hours:+.0f} KiB/h; threads {min(s[2] for s in settled)}.."
              f"{max(s[2] for s in settled)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
