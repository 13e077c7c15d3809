#!/usr/bin/env python3
"""The cost of playing on a desktop's sound stack: the player and the sound server together.

Sets up the stack for itself, private to this run: a session bus (dbus-daemon), PipeWire with
WirePlumber and pipewire-pulse in a private runtime directory, a null sink as the default sink
(it paces the streams as a sound card would), and a private X server (Xvfb). Then measures, in
interleaved runs, each scene's processor time per second: the player's own process, pipewire
and pipewire-pulse (all threads, from /proc/PID/task/*/schedstat), their total, and the X
server's beside it. Scenes:

    main window     the player playing, the main window alone
    4 tool windows  the player playing with the sample list, wave display, analyser, play list
    stopped         the player with the module loaded, stopped
    xmp             xmp -d pulseaudio playing the module
    audacious       audacious (its own window, no visualisation) playing the module

and, with --latency (the default), the time from an MPRIS Play sent to a player stopped for
longer than its rest (the stream closed) to the first non-silent frame read from the null sink's
monitor (parec, 5 ms fragments): what a user waits for after a long stop, an upper bound.

Needs the Debian packages pipewire pipewire-pulse wireplumber pulseaudio-utils dbus-x11 xvfb
xmp audacious audacious-plugins (only for measuring: the tests do not need them).

    desktop_cost.py [--seconds S] [--settle T] [--settle-stopped T] [--runs N] [--gui PATH]
                    [--no-latency] [--latency-runs N] MODULE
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

NEEDED = ["dbus-daemon", "pipewire", "wireplumber", "pipewire-pulse", "pactl", "parec", "Xvfb", "xmp",
          "audacious", "dbus-send"]


def cpu_ms(pid):
    # Nanoseconds on the processor of every thread, finer than the clock ticks of stat.
    total = 0
    try:
        tasks = os.listdir(f"/proc/{pid}/task")
    except FileNotFoundError:
        return 0.0
    for tid in tasks:
        try:
            with open(f"/proc/{pid}/task/{tid}/schedstat") as f:
                total += int(f.read().split()[0])
        except (FileNotFoundError, ProcessLookupError):
            pass
    return total / 1e6


def stop(proc):
    if proc.poll() is None:
        proc.send_signal(signal.SIGTERM)
        try:
            proc.wait(5)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


class Stack:
    """The private session bus, PipeWire, WirePlumber, pipewire-pulse, a null sink and Xvfb."""

    def __init__(self, root):
        self.root = root
        self.procs = []
        self.env = dict(os.environ)
        for name in ("WAYLAND_DISPLAY", "PULSE_SERVER", "PIPEWIRE_REMOTE", "SDL_AUDIODRIVER", "PULSE_LATENCY_MSEC",
                     "PIPEWIRE_LATENCY"):
            self.env.pop(name, None)
        runtime = os.path.join(root, "run")
        os.makedirs(runtime, mode=0o700)
        self.env.update(XDG_RUNTIME_DIR=runtime, HOME=root, XDG_CONFIG_HOME=os.path.join(root, "config"),
                        XDG_STATE_HOME=os.path.join(root, "state"), XDG_DATA_HOME=os.path.join(root, "data"))

    def start(self):
        out = subprocess.run(["dbus-daemon", "--session", "--fork", "--print-address=1", "--print-pid=1"],
                             env=self.env, capture_output=True, text=True, check=True).stdout.split()
        self.env["DBUS_SESSION_BUS_ADDRESS"] = out[0]
        self.dbus_pid = int(out[1])
        self.pipewire = self.spawn(["pipewire"])
        time.sleep(0.5)
        self.wireplumber = self.spawn(["wireplumber"])
        self.pulse = self.spawn(["pipewire-pulse"])
        for _ in range(100):
            if subprocess.run(["pactl", "info"], env=self.env, capture_output=True).returncode == 0:
                break
            time.sleep(0.1)
        else:
            raise RuntimeError("pipewire-pulse did not answer")
        subprocess.run(["pactl", "load-module", "module-null-sink", "sink_name=bench"], env=self.env,
                       capture_output=True, check=True)
        subprocess.run(["pactl", "set-default-sink", "bench"], env=self.env, check=True)
        self.display = ":%d" % (190 + os.getpid() % 100)
        self.xvfb = self.spawn(["Xvfb", self.display, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"])
        self.env["DISPLAY"] = self.display
        time.sleep(2.0)  # the graph and the X server settle

    def spawn(self, argv, **kw):
        proc = subprocess.Popen(argv, env=kw.pop("env", self.env), stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL, **kw)
        self.procs.append(proc)
        return proc

    def server_ms(self):
        return cpu_ms(self.pipewire.pid) + cpu_ms(self.pulse.pid)

    def close(self):
        for proc in reversed(self.procs):
            stop(proc)
        if hasattr(self, "dbus_pid"):
            try:
                os.kill(self.dbus_pid, signal.SIGTERM)
            except ProcessLookupError:
                pass


def rondelay_home(home, playing, tools):
    os.makedirs(os.path.join(home, "Rondelay"), exist_ok=True)
    # Options: auto play, auto repeat, ..., open windows (the fifth flag).
    options = ("1" if playing else "0") + "1" + "00" + ("1" if tools else "0") + "000"
    with open(os.path.join(home, "Rondelay", "Rondelay.ini"), "w") as f:
        f.write("[Rondelay]\nFreq=44100\nBits=16\nChan=2\nratefix=32\n")
        f.write(f"Options={options}\nWindows={'1111' if tools else '0000'}\n")


def scene_command(stack, scene, gui, module, home):
    env = dict(stack.env, XDG_CONFIG_HOME=home, HOME=home)
    if scene in ("main window", "4 tool windows", "stopped"):
        rondelay_home(home, scene != "stopped", scene == "4 tool windows")
        return [gui, "-ok", "-new", module], dict(env, QT_QPA_PLATFORM="xcb")
    if scene == "xmp":
        return ["xmp", "-d", "pulseaudio", "-l", module], env
    if scene == "audacious":
        return ["audacious", "-p", module], env
    raise ValueError(scene)


def measure(stack, argv, env, settle, seconds):
    proc = stack.spawn(argv, env=env)
    try:
        time.sleep(settle)
        if proc.poll() is not None:
            raise RuntimeError(f"{argv[0]} ended early")
        p0, s0, x0 = cpu_ms(proc.pid), stack.server_ms(), cpu_ms(stack.xvfb.pid)
        time.sleep(seconds)
        p1, s1, x1 = cpu_ms(proc.pid), stack.server_ms(), cpu_ms(stack.xvfb.pid)
    finally:
        stop(proc)
        stack.procs.remove(proc)
    return (p1 - p0) / seconds, (s1 - s0) / seconds, (x1 - x0) / seconds


def play_latency(stack, gui, module, rest):
    """Milliseconds from an MPRIS Play to the first non-silent frame at the sink's monitor."""
    with tempfile.TemporaryDirectory() as home:
        argv, env = scene_command(stack, "stopped", gui, module, home)
        proc = stack.spawn(argv, env=env)
        try:
            time.sleep(rest)
            monitor = subprocess.Popen(["parec", "-d", "bench.monitor", "--raw", "--format=s16le", "--rate=44100",
                                        "--channels=2", "--latency-msec=5"], env=stack.env, stdout=subprocess.PIPE,
                                       stderr=subprocess.DEVNULL, bufsize=0)
            try:
                time.sleep(1.0)
                fd = monitor.stdout.fileno()
                os.set_blocking(fd, False)
                while True:  # what the monitor gathered so far is silence: read it away
                    try:
                        if not os.read(fd, 65536):
                            break
                    except BlockingIOError:
                        break
                os.set_blocking(fd, True)
                name = "org.mpris.MediaPlayer2.rondelay"  # the only player on this bus
                sent = time.monotonic()
                subprocess.Popen(["dbus-send", "--session", "--type=method_call", f"--dest={name}",
                                  "/org/mpris/MediaPlayer2", "org.mpris.MediaPlayer2.Player.Play"], env=stack.env)
                while time.monotonic() - sent < 5.0:
                    chunk = os.read(fd, 4096)
                    if not chunk:
                        break
                    if any(chunk):
                        return (time.monotonic() - sent) * 1000.0
                return float("nan")
            finally:
                stop(monitor)
        finally:
            stop(proc)
            stack.procs.remove(proc)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--seconds", type=float, default=15.0)
    parser.add_argument("--settle", type=float, default=3.0)
    # Stopped, the mixing thread rests after about four seconds of silence and closes the stream.
    parser.add_argument("--settle-stopped", type=float, default=8.0)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--gui", default="build/rondelay")
    parser.add_argument("--no-latency", action="store_true")
    parser.add_argument("--latency-runs", type=int, default=5)
    parser.add_argument("module")
    args = parser.parse_args()
    missing = [tool for tool in NEEDED if not shutil.which(tool)]
    if missing:
        print("missing: " + " ".join(missing) + " (apt-get install pipewire pipewire-pulse wireplumber "
              "pulseaudio-utils dbus-x11 xvfb xmp audacious audacious-plugins)", file=sys.stderr)
        return 1
    module = os.path.abspath(args.module)
    gui = os.path.abspath(args.gui)
    scenes = ["main window", "4 tool windows", "stopped", "xmp", "audacious"]
    results = {scene: [] for scene in scenes}
    latencies = []
    with tempfile.TemporaryDirectory() as root:
        stack = Stack(root)
        try:
            stack.start()
            for _ in range(args.runs):
                for scene in scenes:
                    with tempfile.TemporaryDirectory() as home:
                        argv, env = scene_command(stack, scene, gui, module, home)
                        settle = args.settle_stopped if scene == "stopped" else args.settle
                        results[scene].append(measure(stack, argv, env, settle, args.seconds))
            if not args.no_latency:
                for _ in range(args.latency_runs):
                    latencies.append(play_latency(stack, gui, module, args.settle_stopped))
        finally:
            stack.close()
    print(f"{'ms of processor per second':26s} {'player':>8s} {'server':>8s} {'total':>8s} {'X server':>9s}")
    totals = {}
    for scene in scenes:
        player = statistics.median(r[0] for r in results[scene])
        server = statistics.median(r[1] for r in results[scene])
        total = statistics.median(r[0] + r[1] for r in results[scene])
        x = statistics.median(r[2] for r in results[scene])
        totals[scene] = total
        print(f"{scene:26s} {player:8.2f} {server:8.2f} {total:8.2f} {x:9.2f}")
    print(f"main window / xmp            {totals['main window'] / totals['xmp']:5.2f}x (at most 1.20)")
    print(f"4 tool windows / audacious   {totals['4 tool windows'] / totals['audacious']:5.2f}x (at most 1.00)")
    print(f"stopped                      {totals['stopped']:5.2f} ms/s (at most 2)")
    if latencies:
        shown = " ".join(f"{v:.0f}" for v in latencies)
        print(f"Play after a long stop heard {statistics.median(latencies):5.0f} ms median ({shown}; at most 100)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
