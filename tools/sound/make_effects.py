#!/usr/bin/env python3
"""Synthesises the sample issue's eleven sound effects as 16-bit mono WAV
files at the card's rate (11,111 Hz); the issue builder dithers them to the
signed 8-bit samples of the sample bank.

    tools/sound/make_effects.py sample/sound

Every sound is made here from sine partials, noise and envelopes, so the
issue carries nothing recorded elsewhere. The output is the same on every
run (the noise has a fixed seed).
"""
import math
import random
import struct
import sys
import wave
from pathlib import Path

RATE = 11111
PEAK = 0.85  # of full scale, so the 8-bit dither never clips
# Quieter peaks for the sounds heard most: the menu's clicks sit under the
# music rather than on top of it.
PEAKS = {"08-menu-move": 0.45, "09-menu-open": 0.5, "10-start-up": 0.7}


def silence(seconds):
    return [0.0] * int(seconds * RATE)


def envelope(n, attack, decay_rate):
    """Linear attack of `attack` seconds, then exponential decay."""
    a = max(1, int(attack * RATE))
    return [min(1.0, i / a) * math.exp(-decay_rate * max(0, i - a) / RATE) for i in range(n)]


def tone(freq, seconds, attack=0.004, decay=6.0, partials=((1, 1.0),), glide=0.0):
    """A note of sine partials (ratio, weight); `glide` bends the pitch by
    that many octaves over the note."""
    n = int(seconds * RATE)
    env = envelope(n, attack, decay)
    out = []
    phases = [0.0] * len(partials)
    for i in range(n):
        f = freq * 2 ** (glide * i / n)
        s = 0.0
        for k, (ratio, weight) in enumerate(partials):
            phases[k] += 2 * math.pi * f * ratio / RATE
            s += weight * math.sin(phases[k])
        out.append(s * env[i])
    return out


def noise(seconds, decay, rng, colour=0.5):
    """Noise smoothed by a one-pole low-pass (`colour` 0..1, higher darker)."""
    n = int(seconds * RATE)
    env = envelope(n, 0.001, decay)
    out, last = [], 0.0
    for i in range(n):
        last = colour * last + (1 - colour) * rng.uniform(-1, 1)
        out.append(last * env[i] * 2)
    return out


def mix(*parts):
    n = max(len(p) for p, _, _ in parts)
    out = [0.0] * n
    for p, at, gain in parts:
        start = int(at * RATE)
        for i, v in enumerate(p):
            if start + i < n:
                out[start + i] += v * gain
            else:
                out.append(v * gain)
                n += 1
    return out


def seq(*notes):
    """Notes one after another: (samples, gap in seconds before the next)."""
    parts, at = [], 0.0
    for p, step in notes:
        parts.append((p, at, 1.0))
        at += step
    return mix(*parts)


def normalise(samples, peak=PEAK):
    top = max(abs(v) for v in samples) or 1.0
    fade = min(len(samples), int(0.004 * RATE))  # no click at the end
    out = [v * peak / top for v in samples]
    for i in range(fade):
        out[-1 - i] *= i / fade
    return out


BELL = ((1, 1.0), (2.01, 0.35), (3.0, 0.12), (4.2, 0.06))
SOFT = ((1, 1.0), (2, 0.25), (3, 0.08))


def note(name_octave):
    names = {"C": -9, "D": -7, "E": -5, "F": -4, "G": -2, "A": 0, "B": 2}
    name, octave = name_octave[0], int(name_octave[-1])
    semis = names[name] + (1 if "#" in name_octave else 0) + 12 * (octave - 4)
    return 440.0 * 2 ** (semis / 12)


def effects():
    rng = random.Random(1993)
    return {
        # 1: the end picture: a falling chime.
        "01-end-picture": seq((tone(note("G5"), 0.6, decay=5, partials=BELL), 0.16),
                              (tone(note("E5"), 0.6, decay=5, partials=BELL), 0.16),
                              (tone(note("C5"), 0.9, decay=4, partials=BELL), 0)),
        # 2: a turtle enters: a rising whistle.
        "02-turtle-enters": tone(note("C5"), 0.22, attack=0.01, decay=8, partials=SOFT, glide=1.0),
        # 3: hit with lives left: a thud and a falling tone.
        "03-player-hit": mix((noise(0.08, 40, rng, 0.85), 0, 0.8),
                             (tone(note("A4"), 0.3, decay=9, partials=SOFT, glide=-1.2), 0, 0.7)),
        # 4: a flip from below or a button hit: a short bonk.
        "04-flip": tone(note("E4"), 0.12, attack=0.002, decay=25,
                        partials=((1, 1.0), (3, 0.3), (5, 0.15)), glide=0.4),
        # 5: a turtle is kicked: a bright thwack.
        "05-kick": mix((noise(0.07, 55, rng, 0.3), 0, 0.9), (tone(note("C6"), 0.08, decay=40), 0, 0.4)),
        # 6: hit on the last life: a slow sad slide.
        "06-last-life": seq((tone(note("E5"), 0.25, decay=4, partials=SOFT, glide=-0.15), 0.22),
                            (tone(note("C#5"), 0.25, decay=4, partials=SOFT, glide=-0.15), 0.22),
                            (tone(note("A4"), 0.5, decay=3, partials=SOFT, glide=-0.5), 0)),
        # 7: a kick at 1000 points or more: ding-ding.
        "07-big-kick": seq((tone(note("E6"), 0.18, decay=12, partials=BELL), 0.09),
                           (tone(note("B6"), 0.25, decay=10, partials=BELL), 0)),
        # 8: the menu bar moves: a small wooden tick.
        "08-menu-move": mix((noise(0.012, 300, rng, 0.5), 0, 0.5),
                            (tone(1760, 0.03, attack=0.0005, decay=120, partials=((1, 1.0), (2.7, 0.3))), 0, 1.0)),
        # 9: an item opens: a two-part click, lower.
        "09-menu-open": mix((tone(660, 0.05, attack=0.0005, decay=70, partials=((1, 1.0), (2.3, 0.4))), 0, 1.0),
                            (tone(990, 0.05, attack=0.0005, decay=70, partials=((1, 1.0), (2.3, 0.4))), 0.03, 0.8)),
        # 10: start-up: a rising major arpeggio that rings.
        "10-start-up": seq((tone(note("C5"), 0.9, decay=3, partials=BELL), 0.11),
                           (tone(note("E5"), 0.8, decay=3, partials=BELL), 0.11),
                           (tone(note("G5"), 0.7, decay=3, partials=BELL), 0.11),
                           (tone(note("C6"), 0.8, decay=3.5, partials=BELL), 0)),
        # 11: the sound volume's sample (and a jump in the game): a clean blip.
        "11-volume": tone(880, 0.14, attack=0.003, decay=18, partials=SOFT, glide=0.25),
    }


def write_wav(path, samples):
    with wave.open(str(path), "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(b"".join(struct.pack("<h", int(round(v * 32767))) for v in samples))


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_effects.py OUTPUT_FOLDER")
    out = Path(sys.argv[1])
    out.mkdir(parents=True, exist_ok=True)
    for name, samples in effects().items():
        write_wav(out / f"{name}.wav", normalise(samples, PEAKS.get(name, PEAK)))


if __name__ == "__main__":
    main()
