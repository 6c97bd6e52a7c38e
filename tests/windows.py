# SPDX-License-Identifier: MIT
"""Tests of what only the Windows build does, run under Wine: file names outside the ANSI code
page, reserved device names, and the resources of trelvox.exe.

Usage: windows.py --emulator PROGRAM --windows TRELVOX_EXE RESOURCE_DUMP_EXE WIDE_RUN_EXE
                  PROJECT_VERSION
"""

import fcntl
import os
import pty
import re
import select
import shutil
import subprocess
import sys
import time
import unittest

import end_to_end as e2e
import faults
import reference as ref

RESOURCE_DUMP = None  # set from the command line
WIDE_RUN = None
VERSION = None
FAULT_SHIM = None  # the Linux fault tests' preload library, built for Wine's own process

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


class LonePresets(e2e.EndToEnd):
    """Winamp2 wrote preset names in the ANSI code page of its user's locale (1252 for the C
    locale under Wine), so the only preset of a library, named "Entry1", takes the library's file
    name in that code page; a name that the code page cannot hold exactly keeps "Entry1"."""

    ENTRY1 = (b"Entry1", e2e.ROCK[1])

    CASES = [
        # the library's name, the name the preset goes by
        ("Café.eqf", b"Caf\xe9"),
        ("Dźwięk.eqf", b"Entry1"),  # ź and ę are not in Windows-1252: no "best fit" Dzwiek
        ("音乐.eqf", b"Entry1"),
        ("Rock.eqf", b"Rock"),
    ]

    def test_the_file_name_in_the_ansi_code_page(self):
        for library, name in self.CASES:
            with self.row(library=library):
                self.write(library, e2e.library_of([self.ENTRY1]))
                console, code = self.run_trelvox(library, "out.eq")
                self.assertBytes(ref.report(name, self.ENTRY1[1]), console, "console output")
                self.assertEqual(0, code)
                self.assertBytes(ref.section(name, self.ENTRY1[1]), self.read("out.eq"), "out.eq")

    def test_the_name_typed_whatever_standard_input_is(self):
        # trelvox.exe Rock.eqf out.eq < Rock.eqf: the user typed the file's name.
        self.write("Rock.eqf", e2e.library_of([self.ENTRY1]))
        with open(self.path("Rock.eqf"), "rb") as redirected:
            done = subprocess.run([*e2e.EMULATOR, e2e.TRELVOX, "Rock.eqf", "out.eq"], cwd=self.dir,
                                  stdin=redirected, capture_output=True, timeout=60)
        self.assertEqual(0, done.returncode, done.stdout)
        self.assertBytes(ref.section(b"Rock", self.ENTRY1[1]), self.read("out.eq"), "out.eq")

    def test_the_folder_recipe_of_the_readme_through_cmd(self):
        """The README's own Windows loop, typed at cmd's prompt, over folders as players leave
        them: libraries in any letter case, .eqf and .q1, a name with a blank, a file that is no
        library, and a folder that holds no .q1 file at all."""
        recipe = e2e.readme_recipe("# a Windows command prompt").encode()
        for kinds in e2e.FOLDER_KINDS:
            with self.row(kinds=kinds):
                names = e2e.write_folder_of_libraries(self, kinds)
                shutil.copy(e2e.TRELVOX, self.path("trelvox.exe"))
                # Typed at the prompt, as the README gives it: a command line of cmd's own would
                # have its quotes escaped on the way through Wine.
                done = subprocess.run([*e2e.EMULATOR, "cmd"], cwd=self.dir, capture_output=True,
                                      input=recipe + b"\r\nexit\r\n", timeout=120)
                self.assertEqual(0, done.returncode, done.stdout)
                self.assertIn(ref.message(e2e.NOT_VALID, b"notes.EQF").replace(b"\n", b"\r\n"),
                              done.stdout)
                self.assertEqual(1, done.stdout.count(b"ERROR: "), done.stdout)
                # cmd lists each kind in the order of names; the page's own tests compare the
                # bytes, here every section is found.
                sections = faults.split_sections(self.read("presets.eq"))
                self.assertEqual(sorted(ref.section(name, e2e.ROCK[1]) for name in names),
                                 sorted(sections))


class LoneSurrogates(e2e.EndToEnd):
    """A Windows name is UTF-16, and may hold a surrogate without its pair, which UTF-8 cannot
    hold. Such a name is refused with the usual message; it never opens or makes the file whose
    name has U+FFFD in its place."""

    # what, library, EQ file (as wide_run takes them), message, its path as shown
    CASES = [
        ("library", "lib\\uD800.eqf", "out.eq", e2e.CANNOT_OPEN, b"lib\xed\xa0\x80.eqf"),
        ("EQ file", "lib.eqf", "out\\uDC00.eq", e2e.CANNOT_CREATE, b"out\xed\xb0\x80.eq"),
    ]

    def test_refused_not_replaced(self):
        library = e2e.library_of([e2e.ROCK])
        decoy = b"decoy, to be left alone"
        for what, library_name, target_name, message, shown in self.CASES:
            with self.row(lone_surrogate_in=what):
                self.write("lib.eqf", library)
                self.write("lib\ufffd.eqf", library)
                self.write("out\ufffd.eq", decoy)
                done = subprocess.run([*e2e.EMULATOR, WIDE_RUN, e2e.TRELVOX, library_name,
                                       target_name], cwd=self.dir, capture_output=True,
                                      timeout=60)
                console = done.stdout.replace(b"\r\n", b"\n").split(ref.BANNER_END, 1)[-1]
                self.assertBytes(ref.message(message, shown), console, "console output")
                self.assertEqual(1, done.returncode)
                self.assertBytes(decoy, self.read("out\ufffd.eq"), "the look-alike EQ file")
                self.assertFalse(os.path.exists(self.path("out.eq")), "out.eq was made")

    def test_a_surrogate_pair_is_a_character(self):
        library = e2e.library_of([e2e.ROCK])
        self.write("lib\U0001F3B5.eqf", library)
        done = subprocess.run([*e2e.EMULATOR, WIDE_RUN, e2e.TRELVOX, "lib\\uD83C\\uDFB5.eqf",
                               "out.eq"], cwd=self.dir, capture_output=True, timeout=60)
        self.assertEqual(0, done.returncode, done.stdout)
        self.assertBytes(e2e.sections_of([e2e.ROCK]), self.read("out.eq"), "out.eq")


class Turns(e2e.EndToEnd):
    """Windows may append in two steps (Wine does: find the end, then write), so a run that does
    not get its turn must not append without it: it stops with "could not write", having
    written nothing more. A Linux process holds the turn byte, as another program would."""

    RUNS, COUNT = 4, 20_000

    def start_runs(self):
        processes = []
        for run in range(self.RUNS):  # reports into files: a full pipe would stall the runs
            with open(self.path(f"report{run}.txt"), "wb") as report:
                processes.append(subprocess.Popen(
                    [*e2e.EMULATOR, e2e.TRELVOX, f"lib{run}.eqf", "out.eq"], cwd=self.dir,
                    stdout=report))
        return processes

    def hold_turn(self, seconds=None):
        """Holds the turn byte from before the runs start, for `seconds` or, by default, until
        every run has ended; gives the runs' exit statuses and last lines. Taken first, the turn
        is held whatever the load: a lock asked for while Wine's runs pass it among themselves
        may come only after the last of them."""
        for run in range(self.RUNS):
            self.write(f"lib{run}.eqf", faults.big_library(self.COUNT, b"R%d" % run))
        self.write("out.eq", faults.EXISTING)  # before the lock: a close in this process drops it
        with open(self.path("out.eq"), "r+b") as holder:
            faults.lock_turn_byte(holder, fcntl.LOCK_EX)
            processes = self.start_runs()
            if seconds is None:
                for process in processes:
                    process.wait(timeout=120)
            else:
                time.sleep(seconds)
            faults.lock_turn_byte(holder, fcntl.LOCK_UN)
        codes = [process.wait(timeout=300) for process in processes]
        reports = [self.read(f"report{run}.txt") for run in range(self.RUNS)]
        return codes, [report.replace(b"\r\n", b"\n").rstrip(b"\n").rsplit(b"\n", 1)[-1]
                       for report in reports]

    def sections_by_run(self):
        """Each run's sections in the EQ file, checked whole and in order."""
        target = self.read("out.eq")
        self.assertTrue(target.startswith(faults.EXISTING))
        found = [0] * self.RUNS
        for section in faults.split_sections(target[len(faults.EXISTING):]):
            run = int(section[2:section.index(b"-")])
            expected = faults.big_section(b"R%d" % run, found[run])
            if section != expected:
                self.assertBytes(expected, section, f"section {found[run]} of run {run}")
            found[run] += 1
        return found

    def test_a_short_hold_only_delays_the_runs(self):
        codes, _ = self.hold_turn(seconds=3)
        self.assertEqual([0] * self.RUNS, codes)
        self.assertEqual([self.COUNT] * self.RUNS, self.sections_by_run())

    def test_runs_that_never_get_their_turn_stop_having_written_nothing(self):
        codes, last_lines = self.hold_turn()
        self.assertEqual([1] * self.RUNS, codes)
        self.assertEqual([ref.message(e2e.CANNOT_WRITE, b"out.eq").rstrip(b"\n")] * self.RUNS,
                         last_lines)
        self.assertBytes(faults.EXISTING, self.read("out.eq"), "out.eq")


def screen(written):
    """The text a terminal shows for what Wine's console wrote to it: the four escape sequences
    it uses played (cursor hidden and shown, line erased, cursor moved right), lines joined
    where the console wrapped them."""
    lines, row, column = [[]], 0, 0
    for token in re.findall(r"\x1b\[[0-9;?]*[A-Za-z]|.", written.decode("utf-8", "replace"), re.S):
        if token.startswith("\x1b["):
            column += int(token[2:-1] or 1) if token.endswith("C") else 0
        elif token == "\r":
            column = 0
        elif token == "\n":
            row += 1
            lines.append([])
        else:
            line = lines[row]
            line.extend(" " * (column - len(line)))
            line[column:column + 1] = [token]
            column += 1
    return "\n".join("".join(line).rstrip() for line in lines)


def on_console(args, locale, cwd):
    """Runs trelvox.exe with its standard output on a pseudo-terminal, which Wine makes a console,
    in `locale`; gives its status, standard error and what the console showed."""
    master, slave = pty.openpty()
    process = subprocess.Popen([*e2e.EMULATOR, e2e.TRELVOX, *args], cwd=cwd, stdout=slave,
                               stdin=subprocess.DEVNULL, stderr=subprocess.PIPE,
                               env=dict(os.environ, LC_ALL=locale))
    os.close(slave)
    written = b""
    while True:
        try:
            chunk = os.read(master, 65536)
        except OSError:  # the terminal's other side is closed
            break
        if not chunk:
            break
        written += chunk
    os.close(master)
    with process.stderr:
        error = process.stderr.read()
    return process.wait(timeout=60), error, screen(written)


def in_a_window_of_its_own(args, cwd):
    """Runs trelvox.exe as a drop on it or a double click does, in a console window of its own
    (a pseudo-terminal that Wine makes a console, its input and output both, no other program
    attached), pressing Enter once it asks; gives its status and what the window showed."""
    master, slave = pty.openpty()
    process = subprocess.Popen([*e2e.EMULATOR, e2e.TRELVOX, *args], cwd=cwd, stdin=slave,
                               stdout=slave, stderr=subprocess.DEVNULL)
    os.close(slave)
    written = b""
    deadline = time.monotonic() + 60
    pressed = 0.0
    while time.monotonic() < deadline:
        ready, _, _ = select.select([master], [], [], 0.1)
        if ready:
            try:
                chunk = os.read(master, 65536)
            except OSError:  # the terminal's other side is closed
                break
            if not chunk:
                break
            written += chunk
        # Enter, again every half second: a key that comes before Wine's console reads is lost.
        if "close this window." in screen(written) and time.monotonic() - pressed > 0.5:
            os.write(master, b"\r")
            pressed = time.monotonic()
        if process.poll() is not None and not ready:
            break
    os.close(master)
    if process.poll() is None:
        process.kill()
        raise AssertionError(f"trelvox.exe still waits after 60 s; it showed:\n{screen(written)}")
    # An Enter lost before the read is echoed on a line of its own: it is the terminal's, not the
    # program's.
    shown = screen(written).splitlines()
    while shown and shown[-1].strip() in ("", "^J"):
        shown.pop()
    return process.wait(), "\n".join(shown)


class DroppedOn(e2e.EndToEnd):
    """Libraries dropped on trelvox.exe: the window it opens says what went wrong, points to the
    page that converts what is dropped on it, in lines of at most 80 columns (a console breaks a
    longer one mid-word), and waits for Enter."""

    POINTER = ["To convert libraries by dropping them, open TRELVOX.html, beside trelvox.exe,",
               "in your browser and drop them there."]

    def test_the_page_pointed_to_by_a_drop_that_does_not_convert(self):
        for what, args, said in [
            ("one library", ["a.eqf"], "ERROR: invalid argument number"),
            ("two libraries", ["a.eqf", "b.eqf"],
             'ERROR: "b.eqf" is a Winamp2 equalizer file, not an EQ file'),
        ]:
            with self.row(dropped=what):
                self.write("a.eqf", e2e.library_of([e2e.ROCK]))
                self.write("b.eqf", e2e.library_of([e2e.ROCK]))
                code, shown = in_a_window_of_its_own(args, self.dir)
                self.assertEqual(1, code, shown)
                lines = shown.splitlines()
                self.assertIn(said, lines, shown)
                at = lines.index(self.POINTER[0])
                self.assertEqual(self.POINTER, lines[at:at + 2], shown)
                self.assertTrue(all(len(line) <= 80 for line in self.POINTER))
                self.assertEqual("Press Enter to close this window.", lines[-1].strip(), shown)

    def test_a_drop_that_converts_only_waits(self):
        self.write("a.eqf", e2e.library_of([e2e.ROCK]))
        code, shown = in_a_window_of_its_own(["a.eqf", "out.eq"], self.dir)
        self.assertEqual(0, code, shown)
        self.assertNotIn("TRELVOX.html", shown)
        self.assertEqual("Press Enter to close this window.", shown.splitlines()[-1].strip(), shown)
        self.assertBytes(ref.section(e2e.ROCK[0], e2e.ROCK[1]), self.read("out.eq"), "out.eq")


class Console(e2e.EndToEnd):
    """On a Windows console the names show as their users wrote them, whatever the console's own
    code page: decoded from the ANSI code page of the locale Winamp2 wrote them in, written as
    characters, their control characters shown as "?" once decoded. A file gets the bytes
    unchanged."""

    CASES = [
        # what, locale, its ANSI code page, names as written, and as shown where not the same
        ("Shift-JIS", "ja_JP.UTF-8", "shift_jis",
         # Lead bytes 0x93, 0x95, 0x83 lie among 0x80..0x9F; 表 and ソ end in 0x5C.
         ["日本語", "表示", "ソフト"]),
        ("Windows-1251", "ru_RU.UTF-8", "cp1251", ["Привет", "Ёлка"]),
        ("Windows-1252", "en_US.UTF-8", "cp1252", ["€ – ‘quoted’ — …"]),
        # 0x81 is U+0081 to Windows (a control) and 0x9B "›" (a sign): masked after decoding.
        ("control characters", "en_US.UTF-8", "cp1252",
         [(b"A\x1b[2J\x07B\x81C\x9bD", "A?[2J?B?C›D")]),
    ]

    def test_names_as_written_on_any_console(self):
        for what, locale, code_page, names in self.CASES:
            with self.row(names=what):
                written = [name.encode(code_page) if isinstance(name, str) else name[0]
                           for name in names]
                shown = [name if isinstance(name, str) else name[1] for name in names]
                presets = [(name, e2e.ROCK[1]) for name in written]
                self.write("lib.eqf", e2e.library_of(presets))
                code, error, text = on_console(["lib.eqf", "out.eq"], locale, self.dir)
                self.assertEqual((0, b""), (code, error), text)
                self.assertEqual([f'Importing preset "{name}" ...' for name in shown],
                                 [line for line in text.splitlines() if "Importing" in line])
                # A file gets the report's bytes, the names in the library's code page.
                console, code = self.run_trelvox("lib.eqf", "redirected.eq",
                                                 env=dict(os.environ, LC_ALL=locale))
                self.assertBytes(e2e.reports_of(presets), console, "the report in a file")

    def test_a_path_shown_whole_across_the_console_pieces(self):
        # The console is written 4,096 bytes at a time; 日 (E6 97 A5) straddles the first two.
        path = "d" * 4095 + "日本.eqf"
        code, error, text = on_console([path, "out.eq"], "en_US.UTF-8", self.dir)
        self.assertEqual((1, b""), (code, error))
        self.assertIn(f'ERROR: could not open file "{path}"', text.replace("\n", ""))


class NamesRedirected(e2e.EndToEnd):
    """A report redirected to a file or a pipe ends its own lines in CR LF, as Windows programs
    do, and holds the names as the library holds them: a line feed in a name is no line end."""

    def test_a_line_feed_in_a_name_as_it_stands(self):
        name = b"Two\nlines\r\nthree"
        self.write("lib.eqf", e2e.library_of([(name, e2e.ROCK[1])]))
        with open(self.path("report.txt"), "wb") as report:
            _, code = self.run_trelvox("lib.eqf", "out.eq", stdout=report)
        self.assertEqual(0, code)
        written = self.read("report.txt")
        own = ref.report(b"NAME", e2e.ROCK[1]).replace(b"\n", b"\r\n").replace(b"NAME", name)
        self.assertBytes(own, written.split(ref.BANNER_END.replace(b"\n", b"\r\n"), 1)[-1],
                         "the report in a file")


class ClosedStandardStreams(e2e.EndToEnd):
    """A standard output or error that is closed is the null device, as on Linux: the run
    converts and says nothing there."""

    def test_closed_output_or_error(self):
        for closed in (1, 2):
            with self.row(closed=closed):
                self.write("lib.eqf", e2e.library_of([e2e.ROCK]))
                done = subprocess.run([*e2e.EMULATOR, e2e.TRELVOX, "lib.eqf", "out.eq"],
                                      cwd=self.dir, timeout=60, stdin=subprocess.DEVNULL,
                                      stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                      preexec_fn=lambda: os.close(closed))
                self.assertEqual(0, done.returncode)
                self.assertBytes(b"", done.stderr, "standard error")
                self.assertBytes(e2e.sections_of([e2e.ROCK]), self.read("out.eq"), "out.eq")
                if closed == 2:  # standard output, and not the null device, gets the report
                    report = done.stdout.replace(b"\r\n", b"\n").split(ref.BANNER_END, 1)[-1]
                    self.assertBytes(ref.report(*e2e.ROCK), report, "standard output")


class EqFileStart(e2e.EndToEnd):
    """A start of the EQ file that cannot be read cannot be checked for a library: the run is
    refused, and nothing is appended. The read fails in Wine's own process, through the preload
    library of the Linux fault tests."""

    def test_a_start_that_cannot_be_read_is_refused(self):
        if not FAULT_SHIM:
            self.skipTest("no preload library for Wine's process")
        self.write("lib.eqf", e2e.library_of([e2e.ROCK]))
        self.write("out.eq", faults.EXISTING)
        env = dict(os.environ, LD_PRELOAD=FAULT_SHIM, TRELVOX_WATCH_WRITES=self.path("out.eq"),
                   TRELVOX_FAIL_START_READ="1")
        console, code = self.run_trelvox("lib.eqf", "out.eq", env=env)
        self.assertBytes(ref.message(e2e.CANNOT_READ, b"out.eq"), console, "console output")
        self.assertEqual(1, code)
        self.assertBytes(faults.EXISTING, self.read("out.eq"), "out.eq")


class LongFileNames(e2e.EndToEnd):
    """A lone Entry1 takes its file's name cut at 256 bytes. Windows drops the blanks and dots
    at the end of a name as it opens the file, so a name as given may be longer than a Linux file
    system holds: here 256 and 300 bytes, for a file of 250."""

    def test_the_name_cut_at_256_bytes(self):
        stem = "A" * 250
        for given, name in ((stem + " " * 6 + ".", stem + " " * 6),
                            (stem + " " * 50 + ".", stem + " " * 6)):
            with self.row(length=len(given) - 1):
                self.write(stem, e2e.library_of([(b"Entry1", e2e.ROCK[1])]))
                console, code = self.run_trelvox(given, "out.eq")
                self.assertEqual(0, code, console)
                self.assertBytes(ref.section(name.encode(), e2e.ROCK[1]), self.read("out.eq"),
                                 "out.eq")


class LostMessages(e2e.EndToEnd):
    """When standard output fails, the messages it could not take are said again on standard
    error, before the closing line: on a device that takes nothing, and in a file on a full disk,
    where the C library takes the bytes into its buffer and loses them only when it flushes."""

    def full_disk(self):
        if os.geteuid() != 0:
            self.skipTest("mounting a small file system needs root")
        folder = self.path("small")
        os.mkdir(folder)
        done = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", folder],
                              capture_output=True)
        if done.returncode != 0:
            self.skipTest(f"mount is not allowed here: {done.stderr.decode().strip()}")
        filler = os.open(os.path.join(folder, "filler"), os.O_WRONLY | os.O_CREAT)
        try:
            while os.write(filler, b"x" * 4096) > 0:
                pass
        except OSError:  # the disk is full
            pass
        finally:
            os.close(filler)
        return folder

    def test_a_message_lost_with_standard_output_is_said_again(self):
        lost = ref.message(e2e.NOT_VALID, b"lib.eqf") + \
            b"ERROR: could not write the report to standard output\n"
        for place in ("a device that takes nothing", "a file on a full disk"):
            with self.row(standard_output=place):
                self.write("lib.eqf", b"not a library")
                if place == "a file on a full disk":
                    folder = self.full_disk()
                    try:
                        with open(os.path.join(folder, "report.txt"), "ab") as report:
                            _, code = self.run_trelvox("lib.eqf", "out.eq", stdout=report,
                                                       error=lost)
                    finally:
                        subprocess.run(["umount", folder], check=True)
                else:
                    with open("/dev/full", "wb") as full:
                        _, code = self.run_trelvox("lib.eqf", "out.eq", stdout=full, error=lost)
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
    RESOURCE_DUMP, WIDE_RUN, VERSION = os.path.abspath(rest[0]), os.path.abspath(rest[1]), rest[2]
    FAULT_SHIM = os.path.abspath(rest[3]) if len(rest) > 3 else None
    # Wine reads its command line in the locale's character set: UTF-8 carries every name.
    os.environ["LC_ALL"] = "C.UTF-8"
    unittest.main(argv=sys.argv[:1], verbosity=2)
