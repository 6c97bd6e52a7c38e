# SPDX-License-Identifier: MIT
"""Tests of what only the Windows build does, run under Wine: file names outside the ANSI code
page, reserved device names, and the resources of trelvox.exe.

Usage: windows.py --emulator PROGRAM --windows TRELVOX_EXE RESOURCE_DUMP_EXE PROJECT_VERSION
"""

import os
import subprocess
import sys
import time
import unittest

import end_to_end as e2e
import reference as ref

RESOURCE_DUMP = None  # set from the command line
VERSION = None

# The ANSI code page of Western Windows (1252) has none of these characters. Windows would hand
# a program that takes its arguments in that code page a "best fit" look-alike instead: the
# decoy beside each name.
NAMES = [
    # what, library name, its decoy, EQ file name, its decoy
    ("Polish", "Dźwięk.eqf", "Dzwiek.eqf", "Dźwięk.eq", "Dzwiek.eq"),
    ("Cyrillic", "Музыка.eqf", None, "Музыка.eq", None),  # not even a look-alike: "????"
    ("Chinese", "音乐.eqf", None, "音乐.eq", None),
    ("division slash", "rock.eqf", None, "a∕b.eq", os.path.join("a", "b.eq")),
]


class Names(e2e.EndToEnd):
    def test_the_named_files_and_not_their_look_alikes(self):
        library = e2e.library_of([e2e.ROCK])
        decoy = b"decoy, to be left alone"
        for what, library_name, library_decoy, target_name, target_decoy in NAMES:
            with self.row(names=what):
                self.write(library_name, library)
                os.makedirs(self.path("a"))
                for name in (library_decoy, target_decoy):
                    if name is not None:
                        self.write(name, decoy)
                console, code = self.run_trelvox(library_name, target_name)
                self.assertBytes(e2e.reports_of([e2e.ROCK]), console, "console output")
                self.assertEqual(0, code)
                self.assertBytes(e2e.sections_of([e2e.ROCK]), self.read(target_name), target_name)
                for name in (library_decoy, target_decoy):
                    if name is not None:
                        self.assertBytes(decoy, self.read(name), name)

    def test_a_missing_file_is_named_exactly(self):
        console, code = self.run_trelvox("Музыка.eqf", "out.eq")
        self.assertBytes(ref.message(e2e.CANNOT_OPEN, "Музыка.eqf".encode()), console, "console")
        self.assertEqual(1, code)


class Devices(e2e.EndToEnd):
    # Reserved names open devices, even with an extension; only NUL may take the sections.
    CASES = [
        # library, EQ file, message (None: converted into nothing)
        ("lib.eqf", "aux.eq", e2e.CANNOT_CREATE % b"aux.eq"),
        ("lib.eqf", "com1.eq", e2e.CANNOT_CREATE % b"com1.eq"),
        ("lib.eqf", "CON", e2e.CANNOT_CREATE % b"CON"),
        ("lib.eqf", "NUL", None),
        ("lib.eqf", "nul.eq", None),
        ("aux.eqf", "out.eq", e2e.CANNOT_OPEN % b"aux.eqf"),
        ("com1", "out.eq", e2e.CANNOT_OPEN % b"com1"),
    ]

    def test_devices_are_refused_but_nul(self):
        for library, target, message in self.CASES:
            with self.row(library=library, target=target):
                self.write("lib.eqf", e2e.library_of([e2e.FLAT]))
                start = time.monotonic()
                console, code = self.run_trelvox(library, target)
                self.assertLess(time.monotonic() - start, 20, "a device held the run up")
                if message is None:
                    self.assertBytes(e2e.reports_of([e2e.FLAT]), console, "console output")
                    self.assertEqual(0, code)
                else:
                    self.assertBytes(b"ERROR: " + message + b"\n", console, "console output")
                    self.assertEqual(1, code)
                self.assertEqual(["lib.eqf"], os.listdir(self.dir), "no file may be created")


class Resources(e2e.EndToEnd):
    def test_version_information_and_manifest(self):
        done = self.run_program(RESOURCE_DUMP, e2e.TRELVOX)
        self.assertEqual(0, done.returncode, done.stdout)
        text, _, manifest = done.stdout.replace(b"\r\n", b"\n").partition(b"manifest:\n")
        strings = dict(line.split("=", 1) for line in text.decode().splitlines())
        self.assertEqual("TRELVOX", strings["ProductName"])
        self.assertEqual(VERSION, strings["ProductVersion"])
        self.assertEqual(VERSION, strings["FileVersion"])
        self.assertEqual("trelvox.exe", strings["OriginalFilename"])
        self.assertIn("The TRELVOX authors", strings["LegalCopyright"])
        self.assertIn("Winamp2", strings["FileDescription"])
        for setting in (b">UTF-8</activeCodePage>", b">true</longPathAware>",
                        b'requestedExecutionLevel level="asInvoker"'):
            self.assertIn(setting, manifest)

    def run_program(self, *command):
        return subprocess.run([*e2e.EMULATOR, *command], cwd=self.dir, capture_output=True,
                              timeout=60)


if __name__ == "__main__":
    rest = e2e.configure(sys.argv)
    RESOURCE_DUMP, VERSION = os.path.abspath(rest[0]), rest[1]
    # Wine reads its command line in the locale's character set: UTF-8 carries every name.
    os.environ["LC_ALL"] = "C.UTF-8"
    unittest.main(argv=sys.argv[:1], verbosity=2)
