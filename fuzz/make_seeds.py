# SPDX-License-Identifier: MIT
"""Writes the fuzzer's seed libraries into the folder given (default: seeds/ beside this script):
small, hand-made libraries that reach every path of the run."""

import os
import sys

SIGNATURE = b"Winamp EQ library file v1.1"


def record(name, levels):
    return name + b"\0" * (257 - len(name)) + bytes(levels)


SEEDS = {
    "empty": b"",
    "bad_signature": b"winamp" + SIGNATURE[6:] + b"\0" * 4,
    "header_only": SIGNATURE + b"\0" * 4,
    "short_header": SIGNATURE + b"\0",
    "two_presets": SIGNATURE + b"\0" * 4 + record(b"Flat", [31] * 11)
    + record(b"Zigzag", [0, 63] * 5 + [0]),
    "wild_levels": SIGNATURE + b"abcd"
    + record(b"Wild\r\n]=", [255, 128, 127, 0, 63, 64, 255, 128, 127, 0, 63]),
    "cut_levels": SIGNATURE + b"\0" * 4 + record(b"Cut", [31] * 11)[:262],
    "long_name": SIGNATURE + b"\0" * 4 + b"N" * 257 + bytes([10] * 11),
    "short_tail": SIGNATURE + b"\0" * 4
    + record(b"Rock", [10, 20, 28, 34, 40, 36, 30, 22, 18, 12, 24]) + b"tail",
    "saved_alone": SIGNATURE + b"!--" + b"\0" + record(b"Entry1", [20] * 11),
    "saved_alone_twice": SIGNATURE + b"\0" * 4 + record(b"Entry1", [20] * 11) * 2,
}


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "seeds")
    os.makedirs(folder, exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(folder, name + ".eqf"), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
