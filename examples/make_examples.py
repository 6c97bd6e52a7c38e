# SPDX-License-Identifier: MIT
"""Writes presets.eqf, the example Winamp2 equalizer library that TRELVOX ships.

The presets are the project's own: names and levels chosen by hand. Levels run from 0 (top of
the slider, +12 dB in Winamp2) to 63 (bottom, -12 dB); 31 is about flat. Each record is a
257-byte zero-padded name field followed by ten band levels (60 Hz .. 16 kHz) and the preamp.

Usage: python3 make_examples.py [OUTPUT]   (default: presets.eqf beside this script)
       python3 make_examples.py --check    (exit 1 when presets.eqf differs from this script)
"""

import os
import sys

SIGNATURE = b"Winamp EQ library file v1.1"
HEADER_REST = b"\x1a!--"  # the four bytes after the signature are never examined
NAME_FIELD_SIZE = 257

PRESETS = [
    #                60  170  310  600   1k   3k   6k  12k  14k  16k  preamp
    ("Flat",         [31,  31,  31,  31,  31,  31,  31,  31,  31,  31,  31]),
    ("Bass boost",   [12,  16,  22,  28,  31,  31,  31,  31,  31,  31,  38]),
    ("Treble boost", [31,  31,  31,  31,  31,  28,  22,  16,  12,  10,  38]),
    ("Vocal",        [38,  35,  30,  24,  20,  20,  24,  30,  34,  38,  31]),
    ("Loudness",     [14,  20,  28,  31,  34,  31,  26,  20,  16,  14,  40]),
]


def record(name, levels):
    field = name.encode("ascii")
    return field + b"\0" * (NAME_FIELD_SIZE - len(field)) + bytes(levels)


def library():
    return SIGNATURE + HEADER_REST + b"".join(record(name, levels) for name, levels in PRESETS)


def main():
    shipped = os.path.join(os.path.dirname(os.path.abspath(__file__)), "presets.eqf")
    if sys.argv[1:] == ["--check"]:
        with open(shipped, "rb") as f:
            current = f.read() == library()
        print("presets.eqf is " + ("current" if current else "out of date: run make_examples.py"))
        return 0 if current else 1
    with open(sys.argv[1] if len(sys.argv) > 1 else shipped, "wb") as f:
        f.write(library())
    return 0


if __name__ == "__main__":
    sys.exit(main())
