# SPDX-License-Identifier: MIT
"""Checks every line of band_mapping_dump against the independent model in reference.py, and that
the dump covered every pair of level bytes for every interpolated band and every byte for the
direct bands and the report figure."""

import subprocess
import sys
import tempfile

import reference


def main(command):
    # Into a regular file, not a pipe: Node's pipes are non-blocking, and a write the program makes
    # straight to one can fail with EAGAIN while the reader is slow, losing lines of the dump.
    with tempfile.TemporaryFile() as dump:
        subprocess.run(command, check=True, stdout=dump)
        dump.seek(0)
        output = dump.read()
    pairs_seen = [set() for _ in reference.BANDS]
    figures_seen = set()
    mismatches = 0
    for line in output.splitlines():
        numbers = [int(word) for word in line.split()]
        levels, gains, figures = numbers[:11], numbers[11:28], numbers[28:]
        expected_gains = reference.gains_of(levels)
        expected_figures = [reference.level_to_db(reference.signed(b)) for b in levels]
        if gains != expected_gains or figures != expected_figures:
            mismatches += 1
            if mismatches <= 10:
                print(f"levels {levels}: gains {gains}, expected {expected_gains}; "
                      f"figures {figures}, expected {expected_figures}")
        for entry, (lower, upper, _) in enumerate(reference.BANDS):
            pairs_seen[entry].add((levels[lower], levels[upper if upper is not None else lower]))
        figures_seen.update(levels)
    uncovered = [entry for entry, (_, upper, _) in enumerate(reference.BANDS)
                 if len(pairs_seen[entry]) < (65536 if upper is not None else 256)]
    if uncovered or len(figures_seen) < 256:
        print(f"not every level pair was checked: entries {uncovered}, {len(figures_seen)} bytes")
        return 1
    print(f"{len(output.splitlines())} level vectors checked, {mismatches} mismatches")
    return 1 if mismatches else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))  # the dump program, after an emulator where there is one
