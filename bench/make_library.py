# SPDX-License-Identifier: MIT
"""The benchmark's generator: a Winamp2 equalizer library of COUNT presets.

Preset k is named "Preset k" and takes one of 256 level patterns that together use every level
from 0 to 63 in every band, so the report and the sections vary as in real libraries.

Usage: make_library.py COUNT OUTPUT
"""

import sys

SIGNATURE = b"Winamp EQ library file v1.1"
NAME_FIELD_SIZE = 257

PATTERNS = [bytes((k * 7 + entry * 5 + k // 64) % 64 for entry in range(11)) for k in range(256)]


def name(k):
    return b"Preset %d" % k


def make_library(count):
    return SIGNATURE + b"\0\0\0\0" + b"".join(
        name(k).ljust(NAME_FIELD_SIZE, b"\0") + PATTERNS[k % len(PATTERNS)] for k in range(count))


if __name__ == "__main__":
    with open(sys.argv[2], "wb") as f:
        f.write(make_library(int(sys.argv[1])))
