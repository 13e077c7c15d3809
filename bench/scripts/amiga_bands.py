#!/usr/bin/python3
"""The Amiga models against the peer's Amiga emulation, by third-octave bands.

For every module given, renders 60 seconds through rondelay-render (--accurate --interpolation
a500, then a1200) and through openmpt123 with its Amiga resampler of the same model, and compares
the mono spectra in the third-octave bands 63 Hz .. 16 kHz after aligning the overall levels:
the mean and the largest difference in dB per module. Then the LED filter: a module made here
(a bright looped square with E00 half way) shows how much E00 takes off the 6.3 kHz band in both.

Usage: bench/scripts/amiga_bands.py [--render build/rondelay-render] MODULE...
Needs python3-numpy and openmpt123.
"""
import argparse
import io
import os
import struct
import subprocess
import sys
import tempfile
import wave

import numpy as np

RATE = 44100
SECONDS = 60
CENTRES = [63, 80, 100, 125, 160, 200, 250, 315, 400, 500, 630, 800, 1000, 1250, 1600, 2000, 2500, 3150,
           4000, 5000, 6300, 8000, 10000, 12500, 16000]


def ours(render, module, model, seconds=SECONDS):
    out = subprocess.run([render, "--quiet", "--accurate", "--interpolation", model, "--max-seconds", str(seconds),
                          module, "-"], check=True, capture_output=True).stdout
    with wave.open(io.BytesIO(out)) as w:
        data = np.frombuffer(w.readframes(w.getnframes()), dtype="<i2")
    return data.reshape(-1, 2).astype(np.float64)


def peer(module, model, seconds=SECONDS):
    out = subprocess.run(["openmpt123", "--batch", "--quiet", "--stdout", "--float", "--samplerate", str(RATE),
                          "--channels", "2", "--end-time", str(seconds), "--ctl", "render.resampler.emulate_amiga=1",
                          "--ctl", "render.resampler.emulate_amiga_type=" + model, module],
                         check=True, capture_output=True).stdout
    return np.frombuffer(out, dtype="<f4").reshape(-1, 2).astype(np.float64) * 32768


def bands(frames):
    """Band powers (dB) of the mono sum: Welch's average of Hann-windowed 8192-point spectra."""
    mono = frames.sum(axis=1)
    n = 8192
    window = np.hanning(n)
    spectra = [np.abs(np.fft.rfft(mono[i:i + n] * window)) ** 2 for i in range(0, len(mono) - n, n // 2)]
    power = np.mean(spectra, axis=0) if spectra else np.zeros(n // 2 + 1)
    hz = np.fft.rfftfreq(n, 1.0 / RATE)
    levels = []
    for c in CENTRES:
        band = (hz >= c * 2 ** (-1 / 6)) & (hz < c * 2 ** (1 / 6))
        levels.append(10 * np.log10(max(power[band].sum(), 1e-12)))
    return np.array(levels)


def compare(a, b):
    """Mean and largest band difference after aligning the overall level (the mean difference)."""
    d = a - b
    d -= d.mean()
    return np.abs(d).mean(), np.abs(d).max(), d


def write_led_module(path, with_led):
    """Four channels, one bright looped sample (a square of 8 bytes, 2 kHz: its third harmonic
    lies in the 6.3 kHz band) held on channel 1;
    E00 on row 32 of the only pattern when `with_led`."""
    header = bytearray(b"amiga led test".ljust(20, b"\0"))
    sample = bytes((90 if i % 8 < 4 else 256 - 90) for i in range(64))
    for s in range(31):
        entry = bytearray(30)
        if s == 0:
            entry[0:6] = b"square"
            entry[22:24] = struct.pack(">H", len(sample) // 2)
            entry[25] = 64
            entry[26:28] = struct.pack(">H", 0)
            entry[28:30] = struct.pack(">H", len(sample) // 2)
        header += entry
    header += bytes([1, 127]) + bytes(128) + b"M.K."
    pattern = bytearray(64 * 4 * 4)
    pattern[0:4] = bytes([0x00, 214, 0x10, 0x00])  # sample 1, period 214
    if with_led:
        at = (32 * 4 + 1) * 4
        pattern[at:at + 4] = bytes([0, 0, 0x0E, 0x00])
    with open(path, "wb") as f:
        f.write(header + pattern + sample)


def band_of(levels, centre):
    return levels[CENTRES.index(centre)]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--render", default="build/rondelay-render")
    parser.add_argument("modules", nargs="*")  # none: only the LED filter
    args = parser.parse_args()
    for model in ("a500", "a1200") if args.modules else ():
        print(f"{model}: third-octave bands 63 Hz..16 kHz, level aligned (dB)")
        print(f"  {'module':36s} {'mean':>6s} {'max':>6s}  worst band")
        means = []
        for m in args.modules:
            mean, worst, d = compare(bands(ours(args.render, m, model)), bands(peer(m, model)))
            means.append(mean)
            print(f"  {os.path.basename(m):36s} {mean:6.2f} {worst:6.2f}  {CENTRES[int(np.argmax(np.abs(d)))]} Hz")
        print(f"  {'all':36s} {np.mean(means):6.2f}")
    with tempfile.TemporaryDirectory() as t:
        on = os.path.join(t, "led.mod")
        off = os.path.join(t, "plain.mod")
        write_led_module(on, True)
        write_led_module(off, False)
        # Rows 32..63 (the second half of the 7.7 s pattern) with and without E00.
        half = int(3.84 * RATE) + RATE // 10
        for name, render in (("rondelay", lambda p: ours(args.render, p, "a500", 8)),
                             ("openmpt123", lambda p: peer(p, "a500", 8))):
            drop = band_of(bands(render(off)[half:]), 6300) - band_of(bands(render(on)[half:]), 6300)
            print(f"LED filter (E00), {name}: the 6.3 kHz band {drop:5.1f} dB lower")
    return 0


if __name__ == "__main__":
    sys.exit(main())
