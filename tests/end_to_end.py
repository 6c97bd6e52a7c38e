# SPDX-License-Identifier: MIT
"""End-to-end tests: run the real trelvox binary on libraries made here and compare its console
output, the bytes it appends and its exit status with what reference.py says they must be.

Usage: end_to_end.py [--version VERSION] [--emulator PROGRAM] [--windows] TRELVOX_BINARY
  --version   the project's version, which the banner shows (default 1.0)
  --emulator  runs the binary through PROGRAM (Wine for the Windows build)
  --windows   the binary is a Windows program: console lines end in CR LF, and the tests that need
              Linux devices (/dev/full, /proc) are skipped
"""

import contextlib
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import unittest

import reference as ref

TRELVOX = None  # set from the command line by configure()
EMULATOR = []
# What Wine says (cmake/wine-run keeps its channel on) when it cannot start a process: it found
# the address of the data it shares with the process taken. The process then prints nothing.
WINE_START_FAILURE = b"failed to map the shared user data"
WINDOWS = False

# The first banner line carries the version and the credit; the tests take it from the program's
# first line and check only its fixed beginning, so the credit can change without touching every
# expectation.
BANNER_START = b"TRELVOX v1.0 - "  # with the version of the command line, by configure()
SYNTAX = b"SYNTAX: trelvox <input eqf file> <output eq file>\n\nERROR: invalid argument number\n"

NOT_VALID = b'"%s" is not a valid Winamp2 equalizer file'
CANNOT_OPEN = b'could not open file "%s"'
CANNOT_CREATE = b'could not open/create "%s"'
CANNOT_WRITE = b'could not write "%s"'
CUT_SHORT = b'could not write "%s", and a section cut short remains in it'
CANNOT_READ = b'could not read "%s"'
SHORT_LEVELS = (b'could not read frequency bands. the file "%s" seems to be an invalid '
                b"Winamp2 equalizer file")
SAME_FILE = b'"%s" is both the input and the output file'

FLAT = (b"Flat", [31] * 11)
ROCK = (b"Rock", [10, 20, 28, 34, 40, 36, 30, 22, 18, 12, 24])
ZIGZAG = (b"Zigzag", [0, 63, 0, 63, 0, 63, 0, 63, 0, 63, 0])
WILD = (b"Wild bytes", [255, 128, 127, 0, 63, 255, 128, 127, 0, 63, 255])
PRESETS = [FLAT, ROCK, ZIGZAG, WILD]


def hexdump(data, start, length=64):
    lines = []
    for offset in range(start, min(len(data), start + length), 16):
        chunk = data[offset:offset + 16]
        text = "".join(chr(b) if 32 <= b < 127 else "." for b in chunk)
        lines.append(f"  {offset:08x}  {chunk.hex(' '):<47}  {text}")
    return "\n".join(lines) or "  (nothing)"


def library_of(presets, tail=b""):
    return ref.library(*(ref.record(name, levels) for name, levels in presets), tail=tail)


def reports_of(presets):
    return b"".join(ref.report(name, levels) for name, levels in presets)


def sections_of(presets):
    return b"".join(ref.section(name, levels) for name, levels in presets)


class EndToEnd(unittest.TestCase):
    def setUp(self):
        self._dir = tempfile.TemporaryDirectory(prefix="trelvox-")
        self.dir = self._dir.name

    def tearDown(self):
        self._dir.cleanup()

    def require_linux_device(self, path):
        """Skips a test whose path the program must open as a Linux device."""
        if WINDOWS or not os.path.exists(path):
            self.skipTest(f"needs {path} as the program sees it")

    def fresh(self):
        """Empties the test's folder, for the next row of a table."""
        self._dir.cleanup()
        self._dir = tempfile.TemporaryDirectory(prefix="trelvox-")
        self.dir = self._dir.name

    @contextlib.contextmanager
    def row(self, **params):
        """One row of a table: a subtest in a fresh, empty folder, whatever earlier rows left."""
        with self.subTest(**params):
            self.fresh()
            yield

    def path(self, name):
        return os.path.join(self.dir, name)

    def write(self, name, data):
        with open(self.path(name), "wb") as f:
            f.write(data)

    def read(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()

    def run_trelvox(self, *args, stdout=subprocess.PIPE, env=None, error=b"", names=()):
        """Runs trelvox in the test's folder; gives (console output after the banner, status).
        Standard error must get `error`, and by default nothing. `names`: the preset names the
        report shows, which hold their line feeds as the library does, on Windows too."""
        done = subprocess.run([*EMULATOR, TRELVOX, *args], cwd=self.dir, stdout=stdout,
                              stderr=subprocess.PIPE, timeout=60, env=env)
        self.assertBytes(error, done.stderr.replace(b"\r\n", b"\n"), "standard error")
        out = done.stdout or b""
        if stdout is not subprocess.PIPE:
            return out, done.returncode
        if WINDOWS:
            # The console ends lines the platform's way: every LF of its own comes as CR LF, but
            # those of a name, which come as the library holds them.
            held = [name for name in names if b"\n" in name]
            for k, name in enumerate(held):
                self.assertIn(name, out, "a name with its line feeds as the library holds them")
                out = out.replace(name, b"\0name %d\0" % k)
            plain = out.replace(b"\r\n", b"\n")
            self.assertBytes(plain.replace(b"\n", b"\r\n"), out, "CR LF console lines")
            for k, name in enumerate(held):
                plain = plain.replace(b"\0name %d\0" % k, name)
            out = plain
        first_line, _, rest = out.partition(b"\n")
        # The status tells a run that printed nothing (as Wine's, now and then) from one cut short.
        self.assertTrue(first_line.startswith(BANNER_START),
                        f"{first_line!r}, status {done.returncode}")
        self.assertTrue(first_line.endswith(b")") and b" (" in first_line, first_line)
        self.assertEqual(ref.BANNER_END, rest[:len(ref.BANNER_END)])
        return rest[len(ref.BANNER_END):], done.returncode

    def assertBytes(self, expected, actual, what):
        if expected == actual:
            return
        if WINE_START_FAILURE in actual:
            self.fail(f"{what}: Wine could not start the program (\"{WINE_START_FAILURE.decode()}"
                      "\", an address its start-up needs was taken), so the program never ran: "
                      "a fault of Wine's start, not of trelvox")
        at = next((i for i, (a, b) in enumerate(zip(expected, actual)) if a != b),
                  min(len(expected), len(actual)))
        start = max(0, at - 16) // 16 * 16
        self.fail(f"{what} differs at byte {at} (expected {len(expected)} bytes, "
                  f"got {len(actual)})\nexpected:\n{hexdump(expected, start)}\n"
                  f"actual:\n{hexdump(actual, start)}")

    def convert(self, library, expected_console, expected_target, status, existing=None,
                names=()):
        """Converts `library` into out.eq (holding `existing` first) and checks everything;
        `names` as run_trelvox takes them."""
        self.fresh()
        self.write("lib.eqf", library)
        if existing is not None:
            self.write("out.eq", existing)
        console, code = self.run_trelvox("lib.eqf", "out.eq", names=names)
        self.assertBytes(expected_console, console, "console output")
        self.assertBytes((existing or b"") + expected_target, self.read("out.eq"), "out.eq")
        self.assertEqual(status, code, "exit status")
        self.assertBytes(library, self.read("lib.eqf"), "the library")


class CommandLine(EndToEnd):
    def test_wrong_argument_counts(self):
        for args in ([], ["lib.eqf"], ["lib.eqf", "out.eq", "more"]):
            with self.row(args=args):
                self.write("lib.eqf", library_of([FLAT]))
                console, code = self.run_trelvox(*args)
                self.assertBytes(SYNTAX, console, "console output")
                self.assertEqual(1, code)
                self.assertEqual(["lib.eqf"], os.listdir(self.dir), "no file may be created")

    def test_converts_every_preset_in_order(self):
        self.convert(library_of(PRESETS), reports_of(PRESETS), sections_of(PRESETS), 0)

    def test_every_level_byte_in_every_entry(self):
        presets = [(b"Bytes %d" % k, [(k + entry * 23) % 256 for entry in range(11)])
                   for k in range(256)]
        self.convert(library_of(presets), reports_of(presets), sections_of(presets), 0)


class LibraryProblems(EndToEnd):
    # Each row: what the library is, the message it gets. The target is never created, and an
    # existing one keeps its bytes.
    CASES = [
        ("missing", None, CANNOT_OPEN),
        ("a directory", "dir", CANNOT_OPEN),
        ("empty", b"", NOT_VALID),
        ("one byte", b"W", NOT_VALID),
        ("26 bytes of the signature", ref.SIGNATURE[:26], NOT_VALID),
        ("first letter in lower case", b"w" + ref.SIGNATURE[1:] + b"\0" * 4, NOT_VALID),
        ("other version", ref.SIGNATURE[:-1] + b"2" + b"\0" * 4, NOT_VALID),
        ("a good record behind a bad header",
         b"X" + library_of([FLAT])[1:], NOT_VALID),
    ]

    def test_rejected_libraries(self):
        for what, library, message in self.CASES:
            for existing in (None, b"[Old]\r\nPreAmp=1\r\nDefault=1\r\n\r\n"):
                with self.row(library=what, existing=existing):
                    if library == "dir":
                        os.mkdir(self.path("lib.eqf"))
                    elif library is not None:
                        self.write("lib.eqf", library)
                    if existing is not None:
                        self.write("out.eq", existing)
                    console, code = self.run_trelvox("lib.eqf", "out.eq")
                    self.assertBytes(ref.message(message, b"lib.eqf"), console, "console output")
                    self.assertEqual(1, code)
                    if existing is None:
                        self.assertFalse(os.path.exists(self.path("out.eq")))
                    else:
                        self.assertBytes(existing, self.read("out.eq"), "out.eq")

    def test_read_error_is_not_taken_for_the_end(self):
        self.require_linux_device("/proc/self/mem")
        # Reading a process's own memory at address 0 fails with an I/O error.
        console, code = self.run_trelvox("/proc/self/mem", "out.eq")
        self.assertBytes(ref.message(CANNOT_READ, b"/proc/self/mem"), console, "console output")
        self.assertEqual(1, code)
        self.assertFalse(os.path.exists(self.path("out.eq")))

    def test_header_alone_adds_nothing(self):
        for length in range(27, 32):
            for existing in (None, b"kept"):
                with self.row(length=length, existing=existing):
                    library = (ref.SIGNATURE + b"\xff" * 4)[:length]
                    self.convert(library, b"", b"", 0, existing=existing)


class Tails(EndToEnd):
    def test_short_tails_are_ignored(self):
        for length in range(1, 257):
            with self.row(tail=length):
                self.convert(library_of([ROCK], tail=b"T" * length), reports_of([ROCK]),
                             sections_of([ROCK]), 0)

    def test_a_name_without_levels_is_reported_and_not_appended(self):
        for length in range(257, 268):
            with self.row(tail=length):
                tail = (ref.name_field(b"Cut") + bytes(range(11)))[:length]
                console = (reports_of([ROCK]) + ref.heading(b"Cut") +
                           ref.message(SHORT_LEVELS, b"lib.eqf"))
                self.convert(library_of([ROCK], tail=tail), console, sections_of([ROCK]), 1)


class Names(EndToEnd):
    def test_names(self):
        levels = [0] * 11
        cases = [
            # (name field bytes, name shown, name in the section header)
            ("empty", ref.name_field(b""), b"", b""),
            ("no terminator", b"N" * 257, b"N" * 256, b"N" * 256),
            ("bytes after the zero", b"Pop\0junk" + b"J" * 249, b"Pop", b"Pop"),
            ("line breaks", ref.name_field(b"A\r\nBand1=9\n"), b"A\r\nBand1=9\n", b"A  Band1=9 "),
            ("brackets and high bytes", ref.name_field(b"[x]=\xe4\x80"), b"[x]=\xe4\x80",
             b"[x]=\xe4\x80"),
        ]
        for what, field, shown, header in cases:
            with self.row(name=what):
                expected_section = ref.section(header, levels)
                self.assertTrue(expected_section.startswith(b"[" + header + b"]\r\n"))
                self.convert(ref.library(field + bytes(levels)), ref.report(shown, levels),
                             expected_section, 0, names=[shown])


class LonePresets(EndToEnd):
    """Winamp2 writes the name "Entry1" into every preset it saves to a file of its own; the
    user's name for it is the file's. The only preset of a library, named "Entry1", takes the
    name of the library's file, without folders and last extension."""

    ENTRY1 = (b"Entry1", [12, 18, 25, 30, 33, 31, 28, 22, 20, 16, 27])
    BASS = (b"Bass", [0, 6, 20, 31, 31, 31, 31, 31, 31, 31, 31])
    CUT_TAIL = ref.name_field(b"Entry1") + bytes(5)  # a name field, and levels cut short

    # what, the library's path, its presets, a tail, the names the presets go by
    CASES = [
        ("plain", "Rock.eqf", [ENTRY1], b"", [b"Rock"]),
        ("a blank, the extension in capitals", "Jazz Club.EQF", [ENTRY1], b"", [b"Jazz Club"]),
        ("two dots: only the last extension goes", "My.Mix.eqf", [ENTRY1], b"", [b"My.Mix"]),
        ("folders", os.path.join("presets", "saved", "Soft.q1"), [ENTRY1], b"", [b"Soft"]),
        ("no extension", "Warm", [ENTRY1], b"", [b"Warm"]),
        ("stray bytes after the preset", "Stray.eqf", [ENTRY1], b"x" * 256, [b"Stray"]),
        ("nothing left of the file's name", ".eqf", [ENTRY1], b"", [b"Entry1"]),
        ("another name", "Rock.eqf", [BASS], b"", [b"Bass"]),
        ("a name that begins with Entry1", "Rock.eqf", [(b"Entry10", ENTRY1[1])], b"", [b"Entry10"]),
        ("two presets named Entry1", "Two.eqf", [ENTRY1, ENTRY1], b"", [b"Entry1", b"Entry1"]),
        ("a second name field, cut short", "Two.eqf", [ENTRY1], CUT_TAIL, [b"Entry1", b"Entry1"]),
        ("levels cut short", "Cut.eqf", [], CUT_TAIL, [b"Cut"]),
    ]

    def test_the_only_preset_named_entry1_takes_the_file_name(self):
        for what, library, presets, tail, names in self.CASES:
            with self.row(case=what):
                os.makedirs(self.path(os.path.dirname(library)) or self.dir, exist_ok=True)
                self.write(library, library_of(presets, tail=tail))
                console, code = self.run_trelvox(library, "out.eq")
                whole = [(name, levels) for name, (_, levels) in zip(names, presets)]
                expected = reports_of(whole)
                if len(names) > len(presets):  # a last name field whose levels are cut short
                    expected += ref.heading(names[-1]) + ref.message(SHORT_LEVELS,
                                                                     library.encode())
                self.assertBytes(expected, console, "console output")
                self.assertBytes(sections_of(whole), self.read("out.eq"), "out.eq")
                self.assertEqual(1 if len(names) > len(presets) else 0, code)

    def test_a_library_that_is_no_saved_file_keeps_entry1(self):
        """A name the user gave is a file's or a link's, whatever standard input is; a pipe, a
        FIFO, a device, or a path through a descriptor (/dev/stdin, /dev/fd/N, /proc/P/fd/N) has
        none, so its lone "Entry1" keeps its name."""
        if WINDOWS or EMULATOR:
            self.skipTest("devices, pipes and FIFOs of Linux; Node's file system has no "
                          "standard input of the program's own")
        library = library_of([self.ENTRY1])
        rows = [
            # what, the library's path, standard input, the name the preset goes by
            ("/dev/stdin from a file", "/dev/stdin", "Rock.eqf", b"Entry1"),
            ("/dev/stdin from a pipe", "/dev/stdin", "pipe", b"Entry1"),
            ("a process substitution", "/dev/fd/%d", None, b"Entry1"),
            ("a descriptor of the saved file", "/dev/fd/%f", None, b"Entry1"),
            ("the saved file through /proc", "/proc/self/fd/%f", None, b"Entry1"),
            ("a FIFO", "fifo.eqf", None, b"Entry1"),
            ("a symbolic link, a name the user gave", "Jazz.eqf", None, b"Jazz"),
            ("the file's name, standard input the file too", "Rock.eqf", "Rock.eqf", b"Rock"),
            ("a hard link's name, standard input the file", "Hard.eqf", "Rock.eqf", b"Hard"),
        ]
        for what, path, stdin, name in rows:
            with self.row(library=what):
                self.write("Rock.eqf", library)
                os.symlink("Rock.eqf", self.path("Jazz.eqf"))
                os.link(self.path("Rock.eqf"), self.path("Hard.eqf"))
                saved = os.open(self.path("Rock.eqf"), os.O_RDONLY)
                os.mkfifo(self.path("fifo.eqf"))
                read_end, write_end = os.pipe()
                os.write(write_end, library)
                os.close(write_end)
                writer = threading.Thread(target=self.write, args=("fifo.eqf", library))
                if path == "fifo.eqf":
                    writer.start()
                with open(self.path("Rock.eqf"), "rb") as redirected:
                    done = subprocess.run(
                        [TRELVOX, path.replace("%d", str(read_end)).replace("%f", str(saved)),
                         "out.eq"], cwd=self.dir,
                        stdin=redirected if stdin == "Rock.eqf" else None,
                        input=library if stdin == "pipe" else None, capture_output=True,
                        timeout=60, pass_fds=(read_end, saved))
                os.close(read_end)
                os.close(saved)
                if path == "fifo.eqf":
                    writer.join()
                self.assertEqual(0, done.returncode, done.stdout)
                self.assertBytes(ref.report(name, self.ENTRY1[1]),
                                 done.stdout.split(ref.BANNER_END, 1)[1], "console output")
                self.assertBytes(ref.section(name, self.ENTRY1[1]), self.read("out.eq"),
                                 "out.eq")

    def test_the_folder_recipe_of_the_readme(self):
        """The README's own POSIX loop, in bash and dash, over folders as players leave them:
        libraries in any letter case, .eqf and .q1, a name with a blank, a file that is no
        library, and a folder that holds no .q1 file at all."""
        if WINDOWS:
            self.skipTest("the Windows recipe runs through cmd in windows.py")
        recipe = readme_recipe("# a POSIX shell")
        for shell in ("bash", "dash"):
            for kinds in FOLDER_KINDS:
                with self.row(shell=shell, kinds=kinds):
                    if not shutil.which(shell):
                        self.fail(f"{shell} is not installed: the recipe must run in it")
                    names = write_folder_of_libraries(self, kinds)
                    folder = self.path("bin")
                    os.mkdir(folder)
                    # The recipe runs `trelvox` as a user's shell finds it: a command on the PATH.
                    with open(os.path.join(folder, "trelvox"), "w") as program:
                        program.write("#!/bin/sh\nexec " +
                                      " ".join(f"'{part}'" for part in [*EMULATOR, TRELVOX]) +
                                      ' "$@"\n')
                    os.chmod(os.path.join(folder, "trelvox"), 0o755)
                    done = subprocess.run([shell, "-c", recipe], cwd=self.dir,
                                          capture_output=True, timeout=120,
                                          env={**os.environ, "LC_ALL": "C",
                                               "PATH": f"{folder}:{os.environ['PATH']}"})
                    self.assertEqual(0, done.returncode, done.stdout)
                    self.assertIn(ref.message(NOT_VALID, b"notes.EQF"), done.stdout)
                    self.assertEqual(1, done.stdout.count(b"ERROR: "), done.stdout)
                    sections = sorted(whole_sections(self.read("presets.eq")))
                    self.assertEqual(sorted(ref.section(name, ROCK[1]) for name in names),
                                     sections)


def readme_recipe(marker):
    """The line of README.md that ends in the comment `marker`, without it: the recipe as the
    README gives it, not a copy."""
    readme = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "README.md")
    with open(readme, encoding="utf-8") as text:
        lines = [line for line in text.read().splitlines() if line.rstrip().endswith(marker)]
    if len(lines) != 1:
        raise AssertionError(f"README.md has {len(lines)} lines ending in {marker!r}")
    return lines[0].rstrip()[:-len(marker)].rstrip()


# The kinds of library a folder of the recipe tests holds: both, or .eqf files alone (a folder
# without a .q1 file leaves a shell's pattern for them as it stands).
FOLDER_KINDS = ("eqf and q1", "eqf alone")


def write_folder_of_libraries(case, kinds=FOLDER_KINDS[0]):
    """The libraries of a player's folder, each a lone Entry1 (named by its file), among them a
    name with a blank, and a text file that looks like one; .q1 files too unless `kinds` says
    otherwise. Gives the names the sections take."""
    names = ["Rock.EQF", "pop.eqf", "Jazz Club.eqf"]
    if kinds == "eqf and q1":
        names += ["jazz.q1", "Club.Q1"]
    for name in names:
        case.write(name, library_of([(b"Entry1", ROCK[1])]))
    case.write("notes.EQF", b"not a library\n")
    case.write("cover.jpg", library_of([(b"Entry1", ROCK[1])]))  # no library by its name
    return [name.rsplit(".", 1)[0].encode() for name in names]


def whole_sections(data):
    """The sections of an EQ file made of whole sections, each ending with its empty line."""
    end = b"Default=1\r\n\r\n"
    return [part + end for part in data.split(end)[:-1]] if data.endswith(end) else [data]


class TargetFile(EndToEnd):
    def test_existing_content_is_kept_byte_for_byte(self):
        """The old bytes stay as they are; a last line without its line end gets one CR LF
        before the first section (else "PreAmp=31[Rock]" would be one line to every reader),
        and nothing is added when no section is."""
        cases = [  # what the EQ file holds, and what must come before the first section
            (b"[Mine]\r\nBand3=2\r\nPreAmp=31", b"\r\n"),
            (b"[Mine]\r\nBand3=2\r\nPreAmp=31\r", b"\r\n"),
            (b"", b""),
            (b"[Mine]\nPreAmp=31\n", b""),
            (b"[Mine]\r\nPreAmp=31\r\n", b""),
        ]
        for existing, lead in cases:
            with self.subTest(existing=existing):
                self.convert(library_of([FLAT, ROCK]), reports_of([FLAT, ROCK]),
                             lead + sections_of([FLAT, ROCK]), 0, existing=existing)
                self.convert(library_of([]), b"", b"", 0, existing=existing)

    def test_two_runs_append_twice(self):
        self.convert(library_of([ROCK]), reports_of([ROCK]), sections_of([ROCK]), 0)
        self.convert(library_of([ROCK]), reports_of([ROCK]), sections_of([ROCK]), 0,
                     existing=sections_of([ROCK]))

    def test_target_cannot_be_created(self):
        for output in ("folder", os.path.join("missing", "out.eq")):
            with self.row(output=output):
                os.mkdir(self.path("folder"))
                self.write("lib.eqf", library_of([FLAT]))
                console, code = self.run_trelvox("lib.eqf", output)
                self.assertBytes(ref.message(CANNOT_CREATE, output.encode()), console, "console")
                self.assertEqual(1, code)
                self.assertFalse(os.path.exists(self.path("missing")))

    def test_library_as_its_own_target(self):
        library = library_of([FLAT])
        for output in ("lib.eqf", "./lib.eqf", "hard.eqf", "soft.eqf"):
            with self.row(output=output):
                self.write("lib.eqf", library)
                os.link(self.path("lib.eqf"), self.path("hard.eqf"))
                os.symlink("lib.eqf", self.path("soft.eqf"))
                console, code = self.run_trelvox("lib.eqf", output)
                self.assertBytes(ref.message(SAME_FILE, output.encode()), console, "console")
                self.assertEqual(1, code)
                self.assertBytes(library, self.read("lib.eqf"), "the library")

    def test_write_failure_is_reported(self):
        self.require_linux_device("/dev/full")
        self.write("lib.eqf", library_of([ROCK]))
        console, code = self.run_trelvox("lib.eqf", "/dev/full")
        self.assertBytes(reports_of([ROCK]) + ref.message(CANNOT_WRITE, b"/dev/full"), console,
                         "console output")
        self.assertEqual(1, code)

    def test_console_write_failure_is_said_on_standard_error(self):
        if not os.path.exists("/dev/full"):
            self.skipTest("needs /dev/full")
        lost = b"ERROR: could not write the report to standard output\n"
        for library, message in ((library_of([ROCK]), b""),
                                 (None, ref.message(CANNOT_OPEN, b"lib.eqf"))):
            with self.row(library="present" if library else "missing"):
                if library:
                    self.write("lib.eqf", library)
                with open("/dev/full", "wb") as full:
                    _, code = self.run_trelvox("lib.eqf", "out.eq", stdout=full,
                                               error=message + lost)
                self.assertEqual(1, code)
                if library:
                    self.assertBytes(sections_of([ROCK]), self.read("out.eq"), "out.eq")


def configure(argv):
    """Takes the options and the binary from the command line; gives the arguments left."""
    global TRELVOX, EMULATOR, WINDOWS, BANNER_START
    args = list(argv[1:])
    while args and args[0].startswith("--"):
        option = args.pop(0)
        if option == "--version":
            BANNER_START = b"TRELVOX v%s - " % args.pop(0).encode()
        elif option == "--emulator":
            emulator = args.pop(0)
            EMULATOR = [os.path.abspath(emulator) if os.path.exists(emulator) else emulator]
        elif option == "--windows":
            WINDOWS = True
        else:
            sys.exit(f"unknown option {option}")
    TRELVOX = os.path.abspath(args.pop(0))
    return args


if __name__ == "__main__":
    configure(sys.argv)
    unittest.main(argv=sys.argv[:1], verbosity=1)
