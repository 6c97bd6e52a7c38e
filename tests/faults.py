"""Fault tests of the real binary: read errors, targets that cannot be written, a run killed
midway, runs appending to one file at the same time, and memory that does not grow with the
library. Each checks that the target holds what it held before plus whole sections only.

Usage: faults.py [--emulator PROGRAM] [--windows] TRELVOX_BINARY [READ_FAULT_SHIM]
The options are those of end_to_end.py. The tests that need Linux itself (the preload shim,
dropping privileges, peak memory) are skipped for a Windows binary or without a shim.
"""

import os
import random
import shutil
import signal
import subprocess
import sys
import time
import unittest

import end_to_end as e2e
import reference as ref

SHIM = None  # set from the command line
SANITIZED = os.environ.get("TRELVOX_SANITIZED") == "1"
EXISTING = b"[Mine]\r\nBand1=3\r\nPreAmp=0\r\nDefault=1\r\n\r\n"

# A few level patterns, so that big libraries are quick to make and to check.
PATTERNS = [[(k * 7 + entry * 5) % 64 for entry in range(11)] for k in range(16)]
SECTION_BODIES = [ref.section(b"", levels)[len(b"[]\r\n"):] for levels in PATTERNS]


def big_library(count, prefix):
    """`count` presets named PREFIX-k, cycling through PATTERNS."""
    return ref.SIGNATURE + b"\0" * 4 + b"".join(
        ref.record(b"%s-%d" % (prefix, k), PATTERNS[k % len(PATTERNS)]) for k in range(count))


def big_section(prefix, k):
    return b"[%s-%d]\r\n" % (prefix, k) + SECTION_BODIES[k % len(PATTERNS)]


def default_stop_signals():
    """In the child before it starts trelvox: a runner may ignore stop signals (nohup does), and
    an ignored signal stays ignored across exec; these tests need their default effect."""
    for signal_number in (signal.SIGHUP, signal.SIGINT, signal.SIGQUIT, signal.SIGTERM):
        signal.signal(signal_number, signal.SIG_DFL)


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
        # fread calls: 1 header, then 2 and 3 for the first record's name and levels, and so on.
        cases = [
            (2, message, []),                                             # the first name
            (3, ref.heading(b"Rock") + message, []),                     # the first levels
            (4, e2e.reports_of(presets[:1]) + message, presets[:1]),     # the second name
            (7, e2e.reports_of(presets[:2]) + ref.heading(b"Flat") + message, presets[:2]),
            # The library's size is known, so nothing is read past its last record.
            (8, e2e.reports_of(presets), presets),
        ]
        for call, console, converted in cases:
            with self.subTest(failing_read=call):
                self.fresh()
                self.write("lib.eqf", e2e.library_of(presets))
                self.write("out.eq", EXISTING)
                env = dict(os.environ, LD_PRELOAD=SHIM, TRELVOX_FAIL_READ=str(call))
                out, code = self.run_trelvox("lib.eqf", "out.eq", env=env)
                self.assertBytes(console, out, "console output")
                self.assertEqual(1 if message in console else 0, code)
                self.assertBytes(EXISTING + e2e.sections_of(converted), self.read("out.eq"),
                                 "out.eq")


class UnwritableTargets(e2e.EndToEnd):
    def test_read_only_target(self):
        if e2e.WINDOWS:
            self.skipTest("Wine maps Unix permissions its own way; tested on the Linux build")
        if os.geteuid() == 0 and not shutil.which("setpriv"):
            self.skipTest("root ignores file modes and setpriv is missing to drop privileges")
        os.chmod(self.dir, 0o755)
        program = self.path("trelvox")
        shutil.copy(e2e.TRELVOX, program)  # reachable by an unprivileged user
        self.write("lib.eqf", e2e.library_of([e2e.ROCK]))
        self.write("out.eq", EXISTING)
        os.chmod(self.path("out.eq"), 0o444)
        command = [*e2e.EMULATOR, program, "lib.eqf", "out.eq"]
        if os.geteuid() == 0:
            command = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"] + command
        done = subprocess.run(command, cwd=self.dir, capture_output=True, timeout=60)
        self.assertTrue(done.stdout.endswith(ref.message(e2e.CANNOT_CREATE, b"out.eq")),
                        done.stdout[-200:])
        self.assertEqual(1, done.returncode)
        self.assertBytes(EXISTING, self.read("out.eq"), "out.eq")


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
        for signal_number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP) * 8:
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
    unittest.main(argv=sys.argv[:1], verbosity=2)
