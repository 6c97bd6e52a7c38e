# SPDX-License-Identifier: MIT
"""Fault tests of the real binary: hostile shells, disks and libraries, read errors, targets that
cannot be written, runs stopped by signals, runs appending to one file at the same time, a
terminal, and memory that does not grow with the library. Each checks that the target holds what
it held before plus whole sections only.

Usage: faults.py [--emulator PROGRAM] [--windows] TRELVOX_BINARY [FAULT_SHIM]
The options are those of end_to_end.py. The tests that need Linux itself (the preload shim,
dropping privileges, signals, a pseudo-terminal, peak memory) are skipped for a Windows binary or
without a shim.
"""

import atexit
import contextlib
import fcntl
import os
import pty
import random
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import tty
import unittest

import end_to_end as e2e
import reference as ref

SHIM = None  # set from the command line
SHIM_COPY = None
SANITIZED = os.environ.get("TRELVOX_SANITIZED") == "1"
EXISTING = b"[Mine]\r\nBand1=3\r\nPreAmp=0\r\nDefault=1\r\n\r\n"

# A few level patterns, so that big libraries are quick to make and to check.
PATTERNS = [[(k * 7 + entry * 5) % 64 for entry in range(11)] for k in range(16)]
SECTION_BODIES = [ref.section(b"", levels)[len(b"[]\r\n"):] for levels in PATTERNS]
TABLES = [ref.tables(levels) for levels in PATTERNS]


def big_library(count, prefix):
    """`count` presets named PREFIX-k, cycling through PATTERNS."""
    return ref.SIGNATURE + b"\0" * 4 + b"".join(
        ref.record(b"%s-%d" % (prefix, k), PATTERNS[k % len(PATTERNS)]) for k in range(count))


def big_section(prefix, k):
    return b"[%s-%d]\r\n" % (prefix, k) + SECTION_BODIES[k % len(PATTERNS)]


# Signals whose default action ends the process, and that a run must hold while it writes.
ENDING_SIGNALS = (signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT, signal.SIGUSR1,
                  signal.SIGALRM, signal.SIGIO, signal.SIGPWR)


def default_stop_signals():
    """In the child before it starts trelvox: a runner may ignore stop signals (nohup does), and
    an ignored signal stays ignored across exec; these tests need their default effect."""
    for signal_number in ENDING_SIGNALS:
        signal.signal(signal_number, signal.SIG_DFL)


def preload_shim():
    """The shim at a path without blanks: LD_PRELOAD splits its list at blanks, so a source or
    build folder whose path holds one would otherwise lose it."""
    folder = tempfile.mkdtemp(prefix="trelvox-shim-")
    copy = os.path.join(folder, "fault_shim.so")
    shutil.copy(SHIM, copy)
    atexit.register(shutil.rmtree, folder, True)
    return copy


def split_sections(data):
    """The sections of a target, each ending with its empty line; a partial one ends the list."""
    end = b"Default=1\r\n\r\n"
    sections, start = [], 0
    while start < len(data):
        stop = data.find(end, start)
        if stop < 0:
            sections.append(data[start:])  # a partial section: never equal to a whole one
            break
        sections.append(data[start:stop + len(end)])
        start = stop + len(end)
    return sections


class ReadErrors(e2e.EndToEnd):
    @unittest.skipIf(SANITIZED, "the sanitizer runtimes must be loaded before any preload")
    def test_read_error_in_the_middle(self):
        if SHIM is None:
            self.skipTest("needs the preload shim, which only a native Linux build has")
        presets = [e2e.ROCK, e2e.ZIGZAG, e2e.FLAT]
        message = ref.message(e2e.CANNOT_READ, b"lib.eqf")
        name, levels, record = ref.HEADER_SIZE, ref.NAME_FIELD_SIZE, ref.RECORD_SIZE
        cases = [
            # where the disk fails, what is printed, what is converted
            (name, message, []),                                             # the first name
            (name + levels, ref.heading(b"Rock") + message, []),             # the first levels
            (name + record, e2e.reports_of(presets[:1]) + message, presets[:1]),  # second name
            (name + 2 * record + levels,
             e2e.reports_of(presets[:2]) + ref.heading(b"Flat") + message, presets[:2]),
            # The library's size is known, so nothing is read past its last record.
            (name + 3 * record, e2e.reports_of(presets), presets),
        ]
        for offset, console, converted in cases:
            with self.subTest(failing_offset=offset):
                self.fresh()
                self.write("lib.eqf", e2e.library_of(presets))
                self.write("out.eq", EXISTING)
                env = dict(os.environ, LD_PRELOAD=SHIM_COPY, TRELVOX_WATCH_READS=self.path("lib.eqf"),
                           TRELVOX_FAIL_READ_AT=str(offset))
                out, code = self.run_trelvox("lib.eqf", "out.eq", env=env)
                self.assertBytes(console, out, "console output")
                self.assertEqual(1 if message in console else 0, code)
                self.assertBytes(EXISTING + e2e.sections_of(converted), self.read("out.eq"),
                                 "out.eq")


class FlushToDisk(e2e.EndToEnd):
    @unittest.skipIf(SANITIZED, "the sanitizer runtimes must be loaded before any preload")
    def test_a_failed_flush_is_a_failed_write(self):
        if SHIM is None:
            self.skipTest("needs the preload shim, which only a native Linux build has")
        presets = [e2e.ROCK, e2e.FLAT]
        for existing in (EXISTING, None):  # a new EQ file is flushed too
            with self.row(eq_file="existing" if existing else "new"):
                self.write("lib.eqf", e2e.library_of(presets))
                if existing is not None:
                    self.write("out.eq", existing)
                env = dict(os.environ, LD_PRELOAD=SHIM_COPY, TRELVOX_FAIL_FSYNC="1")
                out, code = self.run_trelvox("lib.eqf", "out.eq", env=env)
                self.assertBytes(e2e.reports_of(presets) +
                                 ref.message(e2e.CANNOT_WRITE, b"out.eq"), out, "console output")
                self.assertEqual(1, code)
                self.assertBytes((existing or b"") + e2e.sections_of(presets),
                                 self.read("out.eq"), "out.eq")


class CheckedStart(e2e.EndToEnd):
    """The start of the EQ file is read to find another library there; a start that cannot be
    read is refused, never taken for an empty file."""

    @unittest.skipIf(SANITIZED, "the sanitizer runtimes must be loaded before any preload")
    def test_a_start_that_cannot_be_read_is_refused(self):
        if SHIM is None:
            self.skipTest("needs the preload shim, which only a native Linux build has")
        self.write("lib.eqf", e2e.library_of([e2e.ROCK]))
        self.write("out.eq", EXISTING)
        env = dict(os.environ, LD_PRELOAD=SHIM_COPY, TRELVOX_WATCH_WRITES=self.path("out.eq"),
                   TRELVOX_FAIL_START_READ="1")
        out, code = self.run_trelvox("lib.eqf", "out.eq", env=env)
        self.assertBytes(ref.message(e2e.CANNOT_READ, b"out.eq"), out, "console output")
        self.assertEqual(1, code)
        self.assertBytes(EXISTING, self.read("out.eq"), "out.eq")


class DurableBeforeSuccess(e2e.EndToEnd):
    """The run says it converted only once everything it wrote is on the disk: the flush comes
    after the last write."""

    @unittest.skipIf(SANITIZED, "the sanitizer runtimes must be loaded before any preload")
    def test_the_flush_follows_the_last_write(self):
        if SHIM is None:
            self.skipTest("needs the preload shim, which only a native Linux build has")
        self.write("lib.eqf", big_library(3000, b"D"))  # several writes
        for existing in (EXISTING, None):
            with self.row(eq_file="existing" if existing else "new"):
                self.write("lib.eqf", big_library(3000, b"D"))
                if existing is not None:
                    self.write("out.eq", existing)
                env = dict(os.environ, LD_PRELOAD=SHIM_COPY,
                           TRELVOX_WATCH_WRITES=self.path("out.eq"),
                           TRELVOX_ORDER_LOG=self.path("order.log"))
                _, code = self.run_trelvox("lib.eqf", "out.eq", env=env)
                self.assertEqual(0, code)
                with open(self.path("order.log")) as log:
                    order = log.read().split()
                self.assertGreater(order.count("write"), 3, "the sections take several writes")
                self.assertEqual("fsync", order[-1], f"the last of {order}")
                self.assertEqual("write", order[-2], f"before the flush: {order}")


class Permissions(e2e.EndToEnd):
    # Each row: what the EQ file holds, its mode, the last line printed (None: the reports
    # only), the exit status, and whether the sections are appended. The run is an unprivileged
    # user's.
    ROWS = [
        ("read-only", EXISTING, 0o444, ref.message(e2e.CANNOT_CREATE, b"out.eq"), 1, False),
        ("write-only", EXISTING, 0o222, None, 0, True),  # writable, its start cannot be read
        # A library that may only be written cannot be told from an EQ file: appended to.
        ("write-only library", e2e.library_of([e2e.FLAT]), 0o222, None, 0, True),
    ]

    def test_targets_an_unprivileged_user_may_not_read_or_write(self):
        if e2e.WINDOWS:
            self.skipTest("Wine maps Unix permissions its own way; tested on the Linux build")
        if os.geteuid() == 0 and not shutil.which("setpriv"):
            self.skipTest("root ignores file modes and setpriv is missing to drop privileges")
        for what, old, mode, last_line, status, appended in self.ROWS:
            with self.row(target=what):
                os.chmod(self.dir, 0o755)
                program = self.path("trelvox")
                shutil.copy(e2e.TRELVOX, program)  # reachable by an unprivileged user
                self.write("lib.eqf", e2e.library_of([e2e.ROCK]))
                self.write("out.eq", old)
                os.chmod(self.path("out.eq"), mode)
                command = [*e2e.EMULATOR, program, "lib.eqf", "out.eq"]
                if os.geteuid() == 0:
                    command = ["setpriv", "--reuid=65534", "--regid=65534",
                               "--clear-groups"] + command
                done = subprocess.run(command, cwd=self.dir, capture_output=True, timeout=60)
                expected_end = last_line or ref.report(*e2e.ROCK)
                self.assertTrue(done.stdout.endswith(expected_end), done.stdout[-200:])
                self.assertEqual(status, done.returncode)
                self.assertBytes(old + (e2e.sections_of([e2e.ROCK]) if appended else b""),
                                 self.read("out.eq"), "out.eq")


class KilledRun(e2e.EndToEnd):
    COUNT = 400_000
    PAGE = 4096

    def kill_midway(self, signal_number):
        """Starts a conversion into out.eq, sends the signal at a random moment after the first
        sections arrived, and gives the sections found (the last one maybe partial)."""
        self.write("out.eq", EXISTING)
        process = subprocess.Popen([*e2e.EMULATOR, e2e.TRELVOX, "lib.eqf", "out.eq"],
                                   cwd=self.dir, stdout=subprocess.DEVNULL,
                                   preexec_fn=default_stop_signals)
        deadline = time.monotonic() + 60
        while os.path.getsize(self.path("out.eq")) <= len(EXISTING):
            self.assertIsNone(process.poll(), "the run ended before it could be stopped")
            self.assertLess(time.monotonic(), deadline)
            time.sleep(0.0005)
        time.sleep(random.uniform(0, 0.03))
        process.send_signal(signal_number)
        process.wait()
        self.assertEqual(-signal_number, process.returncode, "the signal ended the run")
        target = self.read("out.eq")
        self.assertTrue(target.startswith(EXISTING))
        sections = split_sections(target[len(EXISTING):])
        self.assertLess(len(sections), self.COUNT, "the signal came after the last section")
        return target, sections

    def assert_whole(self, sections):
        for k, section in enumerate(sections):
            if section != big_section(b"K", k):
                self.assertBytes(big_section(b"K", k), section, f"section {k}")

    def test_stop_signals_end_the_run_at_a_section_boundary(self):
        if e2e.WINDOWS:
            self.skipTest("POSIX stop signals; tested on the Linux build")
        self.write("lib.eqf", big_library(self.COUNT, b"K"))
        for signal_number in ENDING_SIGNALS * 3:
            with self.subTest(signal=signal.Signals(signal_number).name):
                _, sections = self.kill_midway(signal_number)
                self.assert_whole(sections)

    def test_sigkill_cuts_at_most_the_last_write_at_a_page_boundary(self):
        # SIGKILL cannot be held back, and the kernel stops a write it interrupts at a page
        # boundary of the file. So all sections are whole but the last, which may be cut exactly
        # there; a cut anywhere else (a write that split a section) fails.
        self.write("lib.eqf", big_library(self.COUNT, b"K"))
        for trial in range(6):
            with self.subTest(trial=trial):
                target, sections = self.kill_midway(signal.SIGKILL)
                if sections and not sections[-1].endswith(b"Default=1\r\n\r\n"):
                    self.assertEqual(0, len(target) % self.PAGE, "a cut off a page boundary")
                    self.assertTrue(big_section(b"K", len(sections) - 1).startswith(sections[-1]))
                    sections = sections[:-1]
                self.assert_whole(sections)


class ConcurrentRuns(e2e.EndToEnd):
    def test_four_runs_append_whole_sections_in_order(self):
        runs, count = 4, 30_000
        for run in range(runs):
            self.write(f"lib{run}.eqf", big_library(count, b"R%d" % run))
        self.write("out.eq", EXISTING)
        processes = [subprocess.Popen([*e2e.EMULATOR, e2e.TRELVOX, f"lib{run}.eqf", "out.eq"],
                                      cwd=self.dir, stdout=subprocess.DEVNULL)
                     for run in range(runs)]
        self.assertEqual([0] * runs, [process.wait(timeout=300) for process in processes])
        target = self.read("out.eq")
        self.assertTrue(target.startswith(EXISTING))
        next_of_run = [0] * runs
        changes = 0
        previous = None
        for section in split_sections(target[len(EXISTING):]):
            run = int(section[2:section.index(b"-")])
            expected = big_section(b"R%d" % run, next_of_run[run])
            if section != expected:
                self.assertBytes(expected, section, f"section {next_of_run[run]} of run {run}")
            next_of_run[run] += 1
            changes += run != previous
            previous = run
        self.assertEqual([count] * runs, next_of_run)
        print(f"\n  concurrent runs: the sections of {runs} runs came in {changes} stretches",
              file=sys.stderr)


# How many of the library's sections a target keeps: all, none, some whole ones, or some whole
# ones and then part of the next.
ALL, NONE, SOME, CUT = "all", "none", "some", "cut"


class HostileConditions(e2e.EndToEnd):
    """One row per condition: how it is made, what the EQ file holds afterwards (its old content
    plus whole sections: all of them, none, some, or an exact count), the exit status and the
    last line printed. Every row goes through the same checker."""

    COUNT = 5000
    LIBRARY = None  # made once: big_library(COUNT, b"H")

    @classmethod
    def setUpClass(cls):
        cls.LIBRARY = big_library(cls.COUNT, b"H")

    def launch(self, *args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, preexec_fn=None,
               during=None):
        """Runs trelvox on `args`; `during(process)` runs while it works, given the process with
        its report pipe, and gives the report bytes it read. Gives (status, standard output,
        standard error)."""
        process = subprocess.Popen([*e2e.EMULATOR, e2e.TRELVOX, *args], cwd=self.dir,
                                   stdin=subprocess.DEVNULL, stdout=stdout,
                                   stderr=stderr, preexec_fn=preexec_fn)
        first = during(process) if during is not None else b""
        out, err = process.communicate(timeout=120)
        return process.returncode, first + (out or b""), err

    def stall_then(self, change):
        """A `during` that waits for the first report bytes, changes the library while the run is
        held up by the full report pipe (it can have read only a few hundred presets), and then
        lets it go on."""
        def during(process):
            # Straight from the pipe: communicate() reads the rest the same way, and would miss
            # what a buffered read had taken in beyond the bytes it gave.
            first = os.read(process.stdout.fileno(), 4096)
            self.assertTrue(first)
            change()
            return first
        return during

    # --- how each condition is made; each gives (old content, target bytes, status, console) ---

    def closed_standard_descriptors(self):
        def close_them():
            for descriptor in (0, 1, 2):
                os.close(descriptor)
        code, _, _ = self.launch("lib.eqf", "out.eq", preexec_fn=close_them)
        return EXISTING, self.read("out.eq"), code, b""

    def streams_into(self, name, output="out.eq", errors=None):
        """Standard output appended to the file `name`, and standard error too where `errors`
        names one (2>&1 when it is the same file). Gives standard error as the console."""
        def make():
            if e2e.WINDOWS:
                # Wine gives no file identity to a standard handle inherited from a Linux shell;
                # the redirection of Windows' own command interpreter is what Windows users have.
                shutil.copy(e2e.TRELVOX, self.path("trelvox.exe"))
                command = f"trelvox.exe lib.eqf {output} >> {name}"
                if errors is not None:
                    command += " 2>&1" if errors == name else f" 2>> {errors}"
                done = subprocess.run([*e2e.EMULATOR, "cmd", "/c", command], cwd=self.dir,
                                      stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
                code, err = done.returncode, done.stderr
            else:
                with open(self.path(name), "ab") as stdout:
                    stderr = subprocess.PIPE
                    if errors is not None:
                        stderr = stdout if errors == name else open(self.path(errors), "ab")
                    code, _, err = self.launch("lib.eqf", output, stdout=stdout, stderr=stderr)
                    if stderr not in (stdout, subprocess.PIPE):
                        stderr.close()
            self.assertBytes(self.LIBRARY, self.read("lib.eqf"), "the library")
            return EXISTING, self.read("out.eq"), code, err or b""
        return make

    def full_file_system(self, append_only=False):
        if os.geteuid() != 0:
            self.skipTest("mounting a small file system needs root")
        folder = self.path("small")
        os.mkdir(folder)
        done = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=256k", "tmpfs", folder],
                              capture_output=True)
        if done.returncode != 0:
            self.skipTest(f"mount is not allowed here: {done.stderr.decode().strip()}")
        try:
            self.write("small/out.eq", EXISTING)
            with self.append_only("small/out.eq") if append_only else contextlib.nullcontext():
                code, out, _ = self.launch("lib.eqf", os.path.join("small", "out.eq"))
                return EXISTING, self.read("small/out.eq"), code, out
        finally:
            subprocess.run(["umount", folder], check=True)

    @contextlib.contextmanager
    def append_only(self, name):
        """Marks a file append-only (chattr +a) while the block runs: it may grow, never be cut.
        Needs root and a file system that keeps the mark."""
        path = self.path(name)
        if os.geteuid() != 0 or not shutil.which("chattr"):
            self.skipTest("marking a file append-only needs root and chattr")
        done = subprocess.run(["chattr", "+a", path], capture_output=True)
        if done.returncode != 0:
            self.skipTest(f"chattr +a is not allowed here: {done.stderr.decode().strip()}")
        try:
            yield
        finally:
            subprocess.run(["chattr", "-a", path], check=True)

    def file_size_limit_append_only(self):
        with self.append_only("out.eq"):
            return self.file_size_limit()

    def library_as_target_without_spare_descriptors(self):
        # Five descriptors: the standard three, the library, and one for the EQ file; a second
        # descriptor to check the EQ file's start through is not to be had.
        other = e2e.library_of([e2e.ROCK])
        self.write("other.eqf", other)
        code, out, _ = self.launch(
            "lib.eqf", "other.eqf",
            preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_NOFILE, (5, 5)))
        return other, self.read("other.eqf"), code, out

    def slow_reader_of_a_nonblocking_pipe(self):
        # The parent leaves its end of the pipe non-blocking, as some shells and runners do, and
        # reads slowly: the pipe is full again and again.
        reader, writer = os.pipe()
        os.set_blocking(writer, False)
        try:
            process = subprocess.Popen([*e2e.EMULATOR, e2e.TRELVOX, "lib.eqf", "out.eq"],
                                       cwd=self.dir, stdin=subprocess.DEVNULL, stdout=writer,
                                       stderr=subprocess.PIPE)
            os.close(writer)
            writer = None
            chunks = []
            while chunk := os.read(reader, 16384):
                chunks.append(chunk)
                time.sleep(0.001)
            err = process.stderr.read()
            process.wait(timeout=120)
        finally:
            os.close(reader)
            if writer is not None:
                os.close(writer)
        self.assertEqual(b"", err)
        return EXISTING, self.read("out.eq"), process.returncode, b"".join(chunks)

    def file_size_limit(self):
        limit = len(EXISTING) + 100_003  # inside a section
        code, out, _ = self.launch(
            "lib.eqf", "out.eq",
            preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit)))
        return EXISTING, self.read("out.eq"), code, out

    def unended_past_a_file_size_limit(self):
        """An EQ file whose last line has no line end, past a file size limit within the first
        write: the undo takes back the line end written before the sections, too."""
        unended = EXISTING.rstrip(b"\r\n")
        self.write("out.eq", unended)
        limit = len(unended) + 1000
        code, out, _ = self.launch(
            "lib.eqf", "out.eq",
            preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit)))
        return unended, self.read("out.eq"), code, out

    def unended_one_byte_short_of_its_first_write(self):
        """An EQ file whose last line has no line end, and a file size limit one byte short of
        the run's one write: its line end and every section. Less than the whole came, though
        more than the sections alone: the write is undone, its line end too."""
        unended = EXISTING.rstrip(b"\r\n")
        self.write("out.eq", unended)
        presets = 3  # all their sections in one write
        self.write("lib.eqf", big_library(presets, b"H"))
        whole = len(b"\r\n") + sum(len(big_section(b"H", k)) for k in range(presets))
        limit = len(unended) + whole - 1

        def limited():
            # Wine's process takes the limit, as the Linux program does; SIGXFSZ is left aside
            # (an ignored signal stays so across exec), as the program itself does on Linux.
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
        code, out, _ = self.launch("lib.eqf", "out.eq", preexec_fn=limited)
        return unended, self.read("out.eq"), code, out

    def broken_pipe(self):
        def reader_goes_away(process):
            self.assertTrue(process.stdout.read(4096))
            process.stdout.close()
        process = subprocess.Popen([*e2e.EMULATOR, e2e.TRELVOX, "lib.eqf", "out.eq"],
                                   cwd=self.dir, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        reader_goes_away(process)
        err = process.stderr.read()
        process.wait(timeout=120)
        self.assertEqual(b"", err)
        return EXISTING, self.read("out.eq"), process.returncode, b""

    def report_on_a_full_device(self):
        with open("/dev/full", "wb") as full:
            code, _, err = self.launch("lib.eqf", "out.eq", stdout=full)
        return EXISTING, self.read("out.eq"), code, err.replace(b"\r\n", b"\n")

    def library_as_target(self):
        other = e2e.library_of([e2e.ROCK])
        self.write("other.eqf", other)
        code, out, _ = self.launch("lib.eqf", "other.eqf")
        return other, self.read("other.eqf"), code, out

    def growing_library(self):
        def append():
            with open(self.path("lib.eqf"), "ab") as library:
                library.write(big_library(1000, b"Grown")[ref.HEADER_SIZE:])
        code, out, _ = self.launch("lib.eqf", "out.eq", during=self.stall_then(append))
        self.assertEqual(self.COUNT, out.count(b"Importing preset"), "presets reported")
        return EXISTING, self.read("out.eq"), code, out

    def shrinking_library(self):
        def cut():
            os.truncate(self.path("lib.eqf"), ref.HEADER_SIZE + 3000 * ref.RECORD_SIZE + 100)
        code, out, _ = self.launch("lib.eqf", "out.eq", during=self.stall_then(cut))
        return EXISTING, self.read("out.eq"), code, out

    def locked_target(self):
        with open(self.path("out.eq"), "r+b") as locked:
            fcntl.lockf(locked, fcntl.LOCK_EX)  # the whole file, to any length
            start = time.monotonic()
            code, out, _ = self.launch("lib.eqf", "out.eq")
            waited = time.monotonic() - start
        self.assertLess(waited, 30, "the run waits for its turn a few seconds only")
        return EXISTING, self.read("out.eq"), code, out

    # --- the table ---

    def test_conditions(self):
        could_not_write = b'ERROR: could not write "%s"' % os.path.join("small", "out.eq").encode()
        last_report_line = ref.tables(PATTERNS[(self.COUNT - 1) % len(PATTERNS)]).splitlines()[-1]
        linux_only = object()
        rows = [
            # condition, how it is made, sections kept, status, last line (None: nothing read)
            # Wine puts its own server socket and pipe on descriptors 0 to 2 when they are closed,
            # and takes them for the standard handles: the report goes to Wine's server, which now
            # and then ends the run for a protocol error. Windows has no closed descriptor.
            ("standard input, output and error closed", self.closed_standard_descriptors,
             ALL, 0, None, linux_only),
            ("standard output appended to the library", self.streams_into("lib.eqf"),
             NONE, 1, b'ERROR: standard output is the file "lib.eqf"'),
            ("standard output appended to the EQ file", self.streams_into("out.eq"),
             NONE, 1, b'ERROR: standard output is the file "out.eq"'),
            ("/dev/stdout as the EQ file", self.streams_into("out.eq", "/dev/stdout"),
             NONE, 1, b'ERROR: standard output is the file "/dev/stdout"', linux_only),
            # Both streams into one file (2>&1): not even the refusal may land there.
            ("standard output and error appended to the EQ file",
             self.streams_into("out.eq", errors="out.eq"), NONE, 1, None),
            ("standard output and error appended to the library",
             self.streams_into("lib.eqf", errors="lib.eqf"), NONE, 1, None),
            ("standard error appended to the EQ file",
             self.streams_into("report.txt", errors="out.eq"), NONE, 1, None),
            ("EQ file on a full file system", self.full_file_system,
             SOME, 1, could_not_write),
            # The room is reserved before the write, so the disk refuses it whole: no undo needed.
            ("append-only EQ file on a full file system", lambda: self.full_file_system(True),
             SOME, 1, could_not_write, linux_only),
            ("a file size limit", self.file_size_limit,
             SOME, 1, b'ERROR: could not write "out.eq"', linux_only),
            # A limit the reservation cannot see, on a file that may not be cut: the undo is
            # impossible, and the message says what is left.
            ("append-only EQ file past a file size limit", self.file_size_limit_append_only,
             CUT, 1, b'ERROR: could not write "out.eq", and a section cut short remains in it',
             linux_only),
            ("an unended EQ file past a file size limit at its first write",
             self.unended_past_a_file_size_limit, NONE, 1, b'ERROR: could not write "out.eq"',
             linux_only),
            # On Windows too, under Wine: the one write, cut one byte short, is taken back.
            ("an unended EQ file, a file size limit one byte short of the one write",
             self.unended_one_byte_short_of_its_first_write, NONE, 1,
             b'ERROR: could not write "out.eq"'),
            ("standard output a pipe whose reader goes away", self.broken_pipe,
             ALL, 1, None),
            # Any other failure of the report is said on standard error: a user who saw only a
            # bare failure would convert again and get every preset twice.
            ("standard output on a full device", self.report_on_a_full_device,
             ALL, 1, b"ERROR: could not write the report to standard output"),
            ("a library as the EQ file", self.library_as_target,
             NONE, 1, b'ERROR: "other.eqf" is a Winamp2 equalizer file, not an EQ file'),
            ("a library as the EQ file, no descriptor to spare",
             self.library_as_target_without_spare_descriptors,
             NONE, 1, b'ERROR: "other.eqf" is a Winamp2 equalizer file, not an EQ file',
             linux_only),
            ("report through a non-blocking pipe, read slowly",
             self.slow_reader_of_a_nonblocking_pipe, ALL, 0, last_report_line, linux_only),
            ("library appended to while it is read", self.growing_library,
             ALL, 0, last_report_line),
            ("library cut short while it is read", self.shrinking_library,
             3000, 1, b'ERROR: could not read "lib.eqf"'),
            # On Windows a run never appends without its turn: it stops, having written nothing.
            ("EQ file locked by another program", self.locked_target,
             *((NONE, 1, b'ERROR: could not write "out.eq"') if e2e.WINDOWS
               else (ALL, 0, last_report_line))),
        ]
        for condition, make, kept, status, last_line, *only in rows:
            with self.row(condition=condition):
                if only and e2e.WINDOWS:
                    self.skipTest("a Linux condition")
                self.write("lib.eqf", self.LIBRARY)
                self.write("out.eq", EXISTING)
                old, target, code, console = make()
                self.assert_old_content_plus_whole_sections(old, target, kept)
                self.assertEqual(status, code, "exit status")
                console = console.replace(b"\r\n", b"\n") if e2e.WINDOWS else console
                if last_line is not None:
                    self.assertEqual(last_line, console.rstrip(b"\n").rsplit(b"\n", 1)[-1])
                    self.assert_whole_console(console, last_line)

    def assert_old_content_plus_whole_sections(self, old, target, kept):
        self.assertBytes(old, target[:len(old)], "the old content")
        sections = split_sections(target[len(old):])
        if kept == CUT:
            self.assertGreater(len(sections), 1, "whole sections, then part of one")
            cut = sections.pop()
            whole = big_section(b"H", len(sections))
            self.assertTrue(cut and len(cut) < len(whole) and whole.startswith(cut),
                            f"the last section is not a part of section {len(sections)}: {cut!r}")
        for k, section in enumerate(sections):
            if section != big_section(b"H", k):
                self.assertBytes(big_section(b"H", k), section, f"section {k}")
        count = {ALL: self.COUNT, NONE: 0}.get(kept, kept)
        if kept in (SOME, CUT):
            self.assertTrue(0 < len(sections) < self.COUNT, f"{len(sections)} sections")
        else:
            self.assertEqual(count, len(sections), "sections")

    def assert_whole_console(self, console, last_line):
        """A report is the banner, whole reports of presets in library order, and at most one
        error line, the last: no second error and no report after it."""
        if not console.startswith(e2e.BANNER_START):
            return  # a message on standard error alone; its last line is checked
        body = console.split(ref.BANNER_END, 1)[1]
        error = last_line + b"\n" if last_line.startswith(b"ERROR: ") else b""
        reports = body.count(b'\nImporting preset "')
        expected = b"".join(ref.heading(b"H-%d" % k) + TABLES[k % len(PATTERNS)]
                            for k in range(reports))
        self.assertBytes(expected + error, body, "the whole console")


class StandardStreams(e2e.EndToEnd):
    """Standard output and standard error, each pointed at every kind of place, in every pair,
    with the EQ file present and absent. Output or error that is one of the two files refuses the
    run before anything is written: neither file gains a byte, and a message goes only to a
    stream that is neither file. Otherwise the run converts as ever."""

    KINDS = ["library", "EQ file", "another file", "pipe", "null device", "full device",
             "closed"]
    FILES = {"library": "lib.eqf", "EQ file": "out.eq"}
    PRESETS = [e2e.ROCK, e2e.FLAT]

    def test_every_pair_of_places(self):
        if e2e.WINDOWS:
            self.skipTest("Windows' own redirections: test_every_pair_through_cmd")
        # The EQ file present, absent, or the null device itself (where a stream may go too).
        for eq in ("present", "absent", "null device"):
            for out_kind in self.KINDS:
                for err_kind in self.KINDS:
                    if eq == "null device" and "EQ file" in (out_kind, err_kind):
                        continue  # the EQ file is the null device: that kind is the same place
                    with self.row(stdout=out_kind, stderr=err_kind, eq_file=eq):
                        self.check_cell(out_kind, err_kind, eq, self.run_linux)

    def test_every_pair_through_cmd(self):
        if not e2e.WINDOWS:
            self.skipTest("Windows' command interpreter")
        # cmd can neither close a standard handle nor open a full device; its own output, not
        # redirected, is the pipe.
        kinds = ["library", "EQ file", "another file", "pipe", "null device"]
        for out_kind in kinds:
            for err_kind in kinds:
                for eq in ("present", "absent"):
                    with self.row(stdout=out_kind, stderr=err_kind, eq_file=eq):
                        self.check_cell(out_kind, err_kind, eq, self.run_cmd)

    def run_linux(self, out_kind, err_kind, eq_path="out.eq"):
        """Runs trelvox with the two streams in place; gives (status, bytes that reached the
        stdout place, bytes that reached the stderr place), None where that is not kept."""
        opened, closed = [], []

        def place(kind, which):
            if kind in self.FILES:
                opened.append(open(self.path(self.FILES[kind]), "ab"))
                return opened[-1]
            if kind == "another file":
                opened.append(open(self.path(f"{which}.txt"), "ab"))
                return opened[-1]
            if kind == "full device":
                opened.append(open("/dev/full", "wb"))
                return opened[-1]
            if kind == "closed":
                closed.append(1 if which == "stdout" else 2)
            return {"pipe": subprocess.PIPE, "null device": subprocess.DEVNULL}.get(kind)

        stdout, stderr = place(out_kind, "stdout"), place(err_kind, "stderr")
        try:
            process = subprocess.Popen(
                [*e2e.EMULATOR, e2e.TRELVOX, "lib.eqf", eq_path], cwd=self.dir,
                stdin=subprocess.DEVNULL, stdout=stdout, stderr=stderr,
                preexec_fn=lambda: [os.close(descriptor) for descriptor in closed])
            out, err = process.communicate(timeout=60)
        finally:
            for file in opened:
                file.close()
        return process.returncode, self.received(out_kind, out, "stdout"), \
            self.received(err_kind, err, "stderr")

    def run_cmd(self, out_kind, err_kind, eq_path="out.eq"):
        def redirection(kind, which, prefix):
            if kind in self.FILES:
                return f" {prefix}>> {self.FILES[kind]}"
            return {"another file": f" {prefix}>> {which}.txt", "null device": f" {prefix}> NUL",
                    "pipe": ""}[kind]

        command = "trelvox.exe lib.eqf out.eq" + redirection(out_kind, "stdout", "")
        if err_kind == out_kind and out_kind in self.FILES:
            command += " 2>&1"  # the common idiom: both streams into one file
        else:
            command += redirection(err_kind, "stderr", "2")
        shutil.copy(e2e.TRELVOX, self.path("trelvox.exe"))
        done = subprocess.run([*e2e.EMULATOR, "cmd", "/c", command], cwd=self.dir,
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
        os.remove(self.path("trelvox.exe"))
        plain = [text.replace(b"\r\n", b"\n") for text in (done.stdout, done.stderr)]
        return done.returncode, self.received(out_kind, plain[0], "stdout"), \
            self.received(err_kind, plain[1], "stderr")

    def received(self, kind, piped, which):
        if kind == "pipe":
            return piped
        if kind == "another file":
            return self.read(f"{which}.txt").replace(b"\r\n", b"\n")
        return None

    def check_cell(self, out_kind, err_kind, eq, run):
        library = e2e.library_of(self.PRESETS)
        self.write("lib.eqf", library)
        present = eq == "present"
        if present:
            self.write("out.eq", EXISTING)
        code, out, err = run(out_kind, err_kind, os.devnull if eq == "null device" else "out.eq")
        self.assertBytes(library, self.read("lib.eqf"), "the library")
        out_file, err_file = self.FILES.get(out_kind), self.FILES.get(err_kind)
        old = EXISTING if present else b""
        if out_file or err_file:
            self.assertEqual(1, code, "exit status")
            if present or "out.eq" in (out_file, err_file):  # a redirection makes it, empty
                self.assertBytes(old, self.read("out.eq"), "out.eq")
            else:
                self.assertFalse(os.path.exists(self.path("out.eq")), "out.eq was made")
            if not err_file:
                expected_err = ref.message(b"standard output is the file \"%s\"",
                                           out_file.encode())
                self.expect(err, expected_err, "standard error")
                self.expect(out, b"", "standard output")
            elif not out_file:
                self.expect(err, b"", "standard error")
                message = ref.message(b"standard error is the file \"%s\"", err_file.encode())
                self.expect(out, None if out is None else self.banner(out) + message,
                            "standard output")
            return
        self.assertEqual(1 if out_kind == "full device" else 0, code, "exit status")
        if eq == "null device":
            self.assertFalse(os.path.exists(self.path("out.eq")), "out.eq was made")
        else:
            self.assertBytes(old + e2e.sections_of(self.PRESETS), self.read("out.eq"), "out.eq")
        # A report that a full device lost is said on standard error; nothing else goes there.
        lost = b"ERROR: could not write the report to standard output\n"
        self.expect(err, lost if out_kind == "full device" else b"", "standard error")
        if out is not None:
            self.expect(out, self.banner(out) + e2e.reports_of(self.PRESETS), "standard output")

    def expect(self, actual, expected, what):
        if actual is not None:
            self.assertBytes(expected, actual, what)

    @staticmethod
    def banner(out):
        """The banner the program printed at the start of `out`: checked by the caller's whole
        comparison from its second line on."""
        first_line = out.split(b"\n", 1)[0] + b"\n"
        return first_line + ref.BANNER_END if first_line.startswith(e2e.BANNER_START) else b""


TURN_BYTE = 0x7FFFFFFFFFFFFFF0  # the byte appending runs lock to take turns


def lock_turn_byte(file, operation):
    fcntl.lockf(file, operation, 1, TURN_BYTE, os.SEEK_SET)


class UndoAndTurns(e2e.EndToEnd):
    """What a failing write undoes and when, and when a run holds its turn: each forced so that
    a fault fails the test without timing luck."""

    COUNT = 3000  # sections for about seven writes

    def setUp(self):
        super().setUp()
        self.write("lib.eqf", big_library(self.COUNT, b"U"))
        self.write("out.eq", EXISTING)

    def short_second_write(self, **settings):
        """The environment in which the second write to out.eq is cut short halfway (later
        writes find the disk full), with the shim's other `settings`."""
        if SHIM is None or SANITIZED:
            self.skipTest("needs the preload shim, which only a native Linux build without "
                          "sanitizers takes")
        return dict(os.environ, LD_PRELOAD=SHIM_COPY, TRELVOX_WATCH_WRITES=self.path("out.eq"),
                    TRELVOX_SHORT_WRITE="2", **settings)

    def all_sections(self):
        return b"".join(big_section(b"U", k) for k in range(self.COUNT))

    def test_the_undo_keeps_what_another_program_appended(self):
        foreign = b"[Another program]\r\nPreAmp=2\r\nDefault=1\r\n\r\n"
        env = self.short_second_write(TRELVOX_FOREIGN_BYTES=foreign.decode())
        out, code = self.run_trelvox("lib.eqf", "out.eq", env=env)
        self.assertEqual(1, code)
        self.assertTrue(out.endswith(ref.message(e2e.CUT_SHORT, b"out.eq")), out[-200:])
        target = self.read("out.eq")
        self.assertBytes(foreign, target[-len(foreign):], "what the other program appended")
        # Before them: the first write whole, and the half of the second that was written.
        written = target[len(EXISTING):-len(foreign)]
        self.assertTrue(self.all_sections().startswith(written))
        self.assertNotEqual(b"Default=1\r\n\r\n", written[-13:], "half a write ends mid-section")

    def test_a_signal_waits_until_the_undo_is_done(self):
        env = self.short_second_write(TRELVOX_RAISE_SIGNAL=str(int(signal.SIGTERM)))
        done = subprocess.run([*e2e.EMULATOR, e2e.TRELVOX, "lib.eqf", "out.eq"], cwd=self.dir,
                              env=env, stdout=subprocess.DEVNULL, preexec_fn=default_stop_signals,
                              timeout=60)
        self.assertEqual(-signal.SIGTERM, done.returncode)
        target = self.read("out.eq")
        sections = split_sections(target[len(EXISTING):])
        self.assertGreater(len(sections), 0, "the first write is whole")
        self.assertBytes(self.all_sections()[:len(target) - len(EXISTING)],
                         target[len(EXISTING):], "whole sections of the first write")
        self.assertTrue(target.endswith(b"Default=1\r\n\r\n"), "the half write was undone")

    def test_no_write_without_the_turn(self):
        # Held exclusive, as another run holds it, or shared, as a reader of the file might: the
        # run's turn is exclusive, so either keeps it waiting.
        for how in (fcntl.LOCK_EX, fcntl.LOCK_SH):
            with self.row(held="exclusive" if how == fcntl.LOCK_EX else "shared"):
                self.write("lib.eqf", big_library(self.COUNT, b"U"))
                self.write("out.eq", EXISTING)
                with open(self.path("out.eq"), "r+b") as holder:
                    lock_turn_byte(holder, how)
                    process = subprocess.Popen([*e2e.EMULATOR, e2e.TRELVOX, "lib.eqf", "out.eq"],
                                               cwd=self.dir, stdout=subprocess.DEVNULL)
                    time.sleep(1.5)  # far longer than the run needs to reach its first write
                    size_while_held = os.path.getsize(self.path("out.eq"))
                    lock_turn_byte(holder, fcntl.LOCK_UN)
                    self.assertEqual(0, process.wait(timeout=60))
                self.assertEqual(len(EXISTING), size_while_held,
                                 "the EQ file grew while its turn was held")
                self.assertBytes(EXISTING + self.all_sections(), self.read("out.eq"), "out.eq")

    def test_the_turn_is_free_between_writes(self):
        process = subprocess.Popen([*e2e.EMULATOR, e2e.TRELVOX, "lib.eqf", "out.eq"],
                                   cwd=self.dir, stdout=subprocess.PIPE)
        report = os.read(process.stdout.fileno(), 65536)
        while os.path.getsize(self.path("out.eq")) == len(EXISTING):
            chunk = os.read(process.stdout.fileno(), 65536)
            self.assertTrue(chunk, "the run ended before its first write")
            report += chunk
        # The first write is done; the report pipe fills long before the next one, and the run
        # waits there.
        time.sleep(1)
        self.assertIsNone(process.poll())
        with open(self.path("out.eq"), "r+b") as probe:
            try:
                lock_turn_byte(probe, fcntl.LOCK_EX | fcntl.LOCK_NB)
            except OSError:
                self.fail("the run keeps its turn while it waits for the report's reader")
            lock_turn_byte(probe, fcntl.LOCK_UN)
        process.communicate(timeout=60)
        self.assertEqual(0, process.returncode)
        self.assertBytes(EXISTING + self.all_sections(), self.read("out.eq"), "out.eq")


class HeldSignals(e2e.EndToEnd):
    """Writes to a regular EQ file hold every signal that would end the run, so that none can cut
    a write short; writes to a FIFO hold none, so that Ctrl+C can stop a run whose reader never
    reads. Checked on every write, through the preload shim."""

    def test_every_write_to_the_eq_file(self):
        if SHIM is None or SANITIZED:
            self.skipTest("needs the preload shim, which only a native Linux build without "
                          "sanitizers takes")
        self.write("lib.eqf", big_library(3000, b"S"))
        os.mkfifo(self.path("fifo.eq"))
        for target, mask in (("out.eq", "held"), ("fifo.eq", "free")):
            with self.subTest(target=target):
                reader = threading.Thread(target=self.drain, args=(self.path("fifo.eq"),))
                if target == "fifo.eq":
                    reader.start()
                env = dict(os.environ, LD_PRELOAD=SHIM_COPY,
                           TRELVOX_WATCH_WRITES=self.path(target),
                           TRELVOX_WRITE_LOG=self.path(f"{target}.log"))
                _, code = self.run_trelvox("lib.eqf", target, env=env)
                self.assertEqual(0, code)
                if target == "fifo.eq":
                    reader.join()
                with open(self.path(f"{target}.log")) as log:
                    masks = log.read().split("\n")[:-1]
                self.assertGreater(len(masks), 3, "the sections take several writes")
                self.assertEqual({mask}, set(masks))

    @staticmethod
    def drain(path):
        with open(path, "rb") as fifo:
            while fifo.read(65536):
                pass

    def test_ctrl_c_stops_a_run_blocked_on_a_fifo(self):
        if e2e.WINDOWS:
            self.skipTest("Windows refuses a FIFO as the EQ file")
        self.write("lib.eqf", big_library(20_000, b"F"))
        os.mkfifo(self.path("fifo.eq"))
        reader = os.open(self.path("fifo.eq"), os.O_RDONLY | os.O_NONBLOCK)  # never reads
        try:
            process = subprocess.Popen([*e2e.EMULATOR, e2e.TRELVOX, "lib.eqf", "fifo.eq"],
                                       cwd=self.dir, stdout=subprocess.DEVNULL,
                                       preexec_fn=default_stop_signals)
            time.sleep(1)  # the pipe fills within milliseconds; the run then waits in a write
            self.assertIsNone(process.poll())
            process.send_signal(signal.SIGINT)
            try:
                code = process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                code = "still running 10 s after SIGINT"
            self.assertEqual(-signal.SIGINT, code)
        finally:
            process.kill()
            process.wait()
            os.close(reader)


class Terminal(e2e.EndToEnd):
    """On a terminal, control characters of names and paths are shown as "?"; elsewhere every
    byte passes unchanged. The EQ file always gets the name's bytes."""

    # Each name: its bytes, and how a UTF-8 terminal and a single-byte terminal show them.
    NAMES = [
        ("escape sequences", b"\x1b]0;owned\x07\x1b[2J\x7fEnd", b"?]0;owned??[2J?End",
         b"?]0;owned??[2J?End"),
        # The exact edges: every C0 control and DEL are "?"; blank and "~" beside them are not.
        ("every C0 control and DEL", bytes(range(1, 0x20)) + b" ~\x7f",
         b"?" * 31 + b" ~?", b"?" * 31 + b" ~?"),
        # C1 controls: CSI and PAD as a UTF-8 terminal reads them (C2 9B, C2 80), and as a
        # single-byte terminal does (9B, 80). Letters around them stay: e acute (C3 A9), no-break
        # space (C2 A0), and a byte 0x9B that is no character of UTF-8.
        ("C1 controls", b"a\xc2\x9b[2Jb\xc2\x80c\x9bd\xc3\xa9e\xc2\xa0f\xc2\x9f",
         b"a?[2Jb?c\x9bd\xc3\xa9e\xc2\xa0f?", b"a\xc2?[2Jb\xc2?c?d\xc3\xa9e\xc2\xa0f\xc2?"),
    ]
    LOCALES = [("UTF-8", "C.UTF-8", 2), ("single bytes", "C", 3)]  # column of NAMES shown

    def run_on_terminal(self, args, locale, terminal="stdout", stdout=None):
        """Runs trelvox with one standard stream on a pseudo-terminal; gives what the terminal
        got, after the banner when there is one."""
        master, slave = pty.openpty()
        tty.setraw(slave)  # no line-end translation: the bytes as the program wrote them
        streams = {"stdout": stdout or slave, "stderr": subprocess.PIPE}
        streams[terminal] = slave
        process = subprocess.Popen([*e2e.EMULATOR, e2e.TRELVOX, *args], cwd=self.dir,
                                   env=dict(os.environ, LC_ALL=locale), **streams)
        os.close(slave)
        out = b""
        while True:
            try:
                chunk = os.read(master, 65536)
            except OSError:  # the terminal's other side is closed
                break
            if not chunk:
                break
            out += chunk
        os.close(master)
        if terminal == "stdout":
            self.assertEqual(b"", process.stderr.read())
        process.wait(timeout=60)
        return out.split(ref.BANNER_END, 1)[-1]

    def test_control_characters_in_each_place(self):
        if e2e.WINDOWS:
            self.skipTest("needs a pseudo-terminal")
        for what, name, *shown in self.NAMES:
            for charset, locale, column in self.LOCALES:
                for place in ("a preset name", "a path", "a path on standard error"):
                    with self.row(name=what, terminal=charset, place=place):
                        on_terminal, on_pipe = self.show(place, name, shown[column - 2], locale)
                        self.assertBytes(on_terminal[0], on_terminal[1], "terminal")
                        self.assertBytes(on_pipe[0], on_pipe[1], "pipe")

    def test_a_c1_control_across_the_pieces_of_a_long_path(self):
        if e2e.WINDOWS:
            self.skipTest("needs a pseudo-terminal")
        # A path is shown 4,096 bytes at a time; here C2 9B (CSI, to a UTF-8 terminal) would
        # straddle the first two pieces.
        head = b"d/" * 2047 + b"d"
        self.assertEqual(4095, len(head))
        path = head + b"\xc2\x9b[2Jend.eqf"
        shown = self.run_on_terminal([path, b"out.eq"], "C.UTF-8")
        self.assertBytes(ref.message(e2e.CANNOT_OPEN, head + b"?[2Jend.eqf"), shown, "terminal")

    def show(self, place, name, shown, locale):
        """(expected, actual) on a terminal, then on a pipe, for `name` in `place`."""
        levels = [0] * 11
        if place == "a preset name":
            self.write("lib.eqf", ref.library(ref.record(name, levels)))
            on_terminal = self.run_on_terminal([b"lib.eqf", b"out.eq"], locale)
            on_pipe = self.run_trelvox(b"lib.eqf", b"out.eq")[0]
            self.assertBytes(ref.section(name, levels) * 2, self.read("out.eq"), "out.eq")
            return ((ref.report(shown, levels), on_terminal),
                    (ref.report(name, levels), on_pipe))
        path = name.replace(b"/", b"_") + b".eqf"
        if place == "a path":
            on_terminal = self.run_on_terminal([path, b"out.eq"], locale)
            on_pipe = self.run_trelvox(path, b"out.eq")[0]
            return ((ref.message(e2e.CANNOT_OPEN, shown + b".eqf"), on_terminal),
                    (ref.message(e2e.CANNOT_OPEN, path), on_pipe))
        # Standard output appended to the library: the refusal goes to standard error.
        library = os.path.join(os.fsencode(self.dir), path)  # the name's very bytes
        with open(library, "wb") as f:
            f.write(e2e.library_of([e2e.FLAT]))
        refusal = b'ERROR: standard output is the file "%s"\n'
        with open(library, "ab") as stdout:
            on_terminal = self.run_on_terminal([path, b"out.eq"], locale, "stderr", stdout)
            done = subprocess.run([*e2e.EMULATOR, e2e.TRELVOX, path, b"out.eq"], cwd=self.dir,
                                  stdout=stdout, stderr=subprocess.PIPE, timeout=60)
        return ((refusal % (shown + b".eqf"), on_terminal), (refusal % path, done.stderr))


class Memory(e2e.EndToEnd):
    @unittest.skipIf(SANITIZED, "sanitizers keep memory of their own")
    @unittest.skipUnless(os.path.exists("/usr/bin/time"), "needs GNU time (Debian package time)")
    def test_peak_memory_does_not_grow_with_the_library(self):
        if e2e.EMULATOR:
            self.skipTest("the emulator's own memory would be measured; tested on the native build")
        # GNU time, a small process, starts the run: a child's peak memory includes what its
        # parent had at the fork, and this test's Python process holds big libraries.
        def peak_kib(count):
            self.write("lib.eqf", big_library(count, b"M"))
            subprocess.run(["/usr/bin/time", "-f", "%M", "-o", "peak", e2e.TRELVOX, "lib.eqf",
                            os.devnull], cwd=self.dir, stdout=subprocess.DEVNULL, check=True)
            with open(self.path("peak")) as f:
                return int(f.read().split()[-1])

        small, large = peak_kib(1), peak_kib(1_000_000)
        print(f"\n  peak memory: {small} KiB for 1 preset, {large} KiB for 1,000,000",
              file=sys.stderr)
        self.assertLess(abs(large - small), 1024)


if __name__ == "__main__":
    rest = e2e.configure(sys.argv)
    SHIM = os.path.abspath(rest[0]) if rest else None
    SHIM_COPY = preload_shim() if SHIM else None
    unittest.main(argv=sys.argv[:1], verbosity=2)
