# SPDX-License-Identifier: MIT
"""An independent model of TRELVOX's formats and arithmetic, for checking the real program.

Nothing here is shared with the C++ code: the band table, the scale constants and the line
formats are written out again from the description of the two file formats. Python floats are
IEEE doubles rounded to nearest, so each step below is the same double operation the program
must perform.
"""

import math
import struct

SIGNATURE = b"Winamp EQ library file v1.1"
HEADER_SIZE = 31
NAME_FIELD_SIZE = 257
LEVEL_FIELD_SIZE = 11
RECORD_SIZE = NAME_FIELD_SIZE + LEVEL_FIELD_SIZE


def float_bits(hex_bits):
    """The exact value of a single-precision bit pattern, as a double."""
    return struct.unpack(">f", bytes.fromhex(hex_bits))[0]


S = float_bits("3D020821")  # 1/31.5
G = float_bits("3EA28A29")  # 20/63

# (lower level entry, upper level entry, weight) per target entry; None marks a direct entry.
BANDS = [
    (0, None, None),                  # 50 Hz from 60 Hz
    (0, 1, float_bits("3F22E8BA")),   # 130 Hz
    (1, 2, float_bits("3EB6DB6E")),   # 220 Hz
    (1, 2, float_bits("3F6DB6DB")),   # 300 Hz
    (2, 3, float_bits("3ED3DCB1")),   # 430 Hz
    (3, None, None),                  # 600 Hz
    (3, 4, float_bits("3F0CCCCD")),   # 820 Hz
    (4, 5, float_bits("3DCCCCCD")),   # 1.2 kHz
    (4, 5, float_bits("3EB33333")),   # 1.7 kHz
    (4, 5, float_bits("3F333333")),   # 2.4 kHz
    (5, 6, float_bits("3DCCCCCD")),   # 3.3 kHz
    (5, 6, float_bits("3F111111")),   # 4.7 kHz
    (6, 7, float_bits("3DEEEEEF")),   # 6.7 kHz
    (6, 7, float_bits("3F111111")),   # 9.4 kHz
    (7, 9, float_bits("3E800000")),   # 13 kHz (14 kHz, entry 8, is skipped)
    (9, None, None),                  # 19 kHz from 16 kHz
    (10, None, None),                 # preamp
]

WINAMP_LABELS = [" 60 Hz", "170 Hz", "310 Hz", "600 Hz", " 1 kHz", " 3 kHz", " 6 kHz",
                 "12 kHz", "14 kHz", "16 kHz", "Preamp"]
TARGET_LABELS = ["  50 Hz", " 130 Hz", " 220 Hz", " 300 Hz", " 430 Hz", " 600 Hz", " 820 Hz",
                 "1.2 kHz", "1.7 kHz", "2.4 kHz", "3.3 kHz", "4.7 kHz", "6.7 kHz", "9.4 kHz",
                 " 13 kHz", " 19 kHz", " Preamp"]


def signed(byte):
    return byte - 256 if byte >= 128 else byte


def direct_gain(level):
    x = float((63 - level) * 10) * S
    x = x - 10.0
    return math.trunc(x)


def interpolated_gain(a, b, w):
    t = float(b - a) * w
    t = t + float(a)
    t = 63.0 - t
    t = t * G
    t = t - 10.0
    return math.trunc(t)


def level_to_db(level):
    x = float((63 - level) * 12) * S
    x = x - 12.0
    return math.trunc(x)


def gains_of(level_bytes):
    """The 17 target gains of 11 level bytes."""
    levels = [signed(b) for b in level_bytes]
    gains = []
    for lower, upper, weight in BANDS:
        if upper is None:
            gains.append(direct_gain(levels[lower]))
        else:
            gains.append(interpolated_gain(levels[lower], levels[upper], weight))
    return gains


# --- the EQF library ---

def name_field(name, terminated=True):
    """A 257-byte name field holding `name` (bytes), zero-padded unless it fills the field."""
    field = name + (b"\0" if terminated else b"")
    assert len(field) <= NAME_FIELD_SIZE
    return field + b"\0" * (NAME_FIELD_SIZE - len(field))


def record(name, level_bytes):
    assert len(level_bytes) == LEVEL_FIELD_SIZE
    return name_field(name) + bytes(level_bytes)


def library(*records, tail=b"", header_rest=b"\x00\x00\x00\x00"):
    return SIGNATURE + header_rest + b"".join(records) + tail


# --- what the program prints and appends ---

BANNER_END = (b"Converts Winamp2 EQF/Q1 equalizer files to Quelmar player's EQ file.\n"
              b"\n")


def heading(name):
    return b'\nImporting preset "' + name + b'" ...\n\n'


def tables(level_bytes):
    out = [b"  Winamp2 equalizer:\n"]
    for label, byte in zip(WINAMP_LABELS, level_bytes):
        raw = signed(byte) & 0xFFFF
        out.append(b"   %s: %d dB (%d)\n" % (label.encode(), level_to_db(signed(byte)), raw))
    out.append(b"\n  Quelmar conversion:\n")
    for label, gain in zip(TARGET_LABELS, gains_of(level_bytes)):
        out.append(b"   %s: %d dB\n" % (label.encode(), gain))
    return b"".join(out)


def report(name, level_bytes):
    return heading(name) + tables(level_bytes)


def section(name, level_bytes):
    header_name = name.replace(b"\r", b" ").replace(b"\n", b" ")
    gains = gains_of(level_bytes)
    lines = [b"[" + header_name + b"]\r\n"]
    lines += [b"Band%d=%d\r\n" % (band + 1, gain) for band, gain in enumerate(gains[:16]) if gain]
    lines.append(b"PreAmp=%d\r\n" % gains[16])
    lines.append(b"Default=1\r\n\r\n")
    return b"".join(lines)


def message(text, path):
    return b"ERROR: " + text.replace(b"%s", path) + b"\n"
