#!/usr/bin/env python3
"""The offline renderer's processor time over a corpus of songs, beside general-purpose players
and at other settings of its own. Every command renders the whole corpus to a 16-bit stereo WAV
stream on /dev/null; the runs are interleaved so that load on the machine falls on each alike.
Prints the least time of each and the ratios asked of the renderer.

    render_cost.py [--runs N] [--render PATH] [--also NAME=PATH] [--no-peers] SONG.mod [SONG.mod ...]

Make a corpus with build/bench/corpus/make_song_corpus DIRECTORY.
"""
import argparse
import resource
import shlex
import shutil
import statistics
import subprocess
import sys


def cpu_seconds(commands):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    for command in commands:
        subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--render", default="build/rondelay-render")
    parser.add_argument("--also", action="append", default=[], help="NAME=PATH of another rondelay-render")
    parser.add_argument("--no-peers", action="store_true", help="only the renderer's own ratios")
    parser.add_argument("songs", nargs="+")
    args = parser.parse_args()

    def ours(path, *options):
        return lambda song: [path, "--quiet", *options, song, "-"]

    named = [
        ("rondelay 44100", ours(args.render)),
        ("rondelay 22050", ours(args.render, "--rate", "22050")),
        ("rondelay quality 50", ours(args.render, "--quality", "50")),
    ]
    for item in args.also:
        name, _, path = item.partition("=")
        named.append((name + " 44100", ours(path)))
        named.append((name + " 22050", ours(path, "--rate", "22050")))
        named.append((name + " quality 50", ours(path, "--quality", "50")))
    if shutil.which("openmpt123") and not args.no_peers:
        named.append(("openmpt123 44100", lambda song: ["openmpt123", "--batch", "--quiet", "--no-float", "--stdout",
                                                        "--samplerate", "44100", "--channels", "2", song]))
    if shutil.which("xmp") and not args.no_peers:
        named.append(("xmp 44100", lambda song: ["xmp", "-q", "-f", "44100", "-o", "-", song]))
    times = {name: [] for name, _ in named}
    for _ in range(args.runs):
        for name, make in named:
            times[name].append(cpu_seconds([make(song) for song in args.songs]))
    # The least time of each: load from other programs only ever adds to it.
    best = {name: min(values) for name, values in times.items()}
    for name, _ in named:
        print(f"{name:28s} {best[name] * 1000:9.1f} ms")
    peers = [best[n] for n in ("openmpt123 44100", "xmp 44100") if n in best]
    prefixes = ["rondelay"] + [item.partition("=")[0] for item in args.also]
    for prefix in prefixes:
        full = best[prefix + " 44100"]
        print(f"{prefix}: 22050 / 44100 = {best[prefix + ' 22050'] / full:.3f}, "
              f"quality 50 / 100 = {best[prefix + ' quality 50'] / full:.3f}", end="")
        if peers:
            print(f", fastest peer / 44100 = {min(peers) / full:.2f}x", end="")
        print()
    print("commands, e.g.: " + " | ".join(shlex.join(make(args.songs[0])) for _, make in named))
    return 0


if __name__ == "__main__":
    sys.exit(main())
