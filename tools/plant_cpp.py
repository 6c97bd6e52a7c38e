#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Plants slips in the C++ mechanisms, one at a time, and runs the tests that should catch each:
a slip no test catches is a test missing. A tool to run when a mechanism changes, not a gate of
CI: every row rebuilds the program and its tests (the default build, in build/; a row of the
Windows build runs its whole workflow, under Wine).

Each row is one slip a developer could make: the file, the text as it stands, the text slipped,
and the CTest names (a regular expression) that must fail. The sources are always restored.

Usage: tools/plant_cpp.py [WORD]   (only the rows whose slip names WORD)
"""

import os
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

PLANTINGS = [
    # what, file, text, slipped, tests that must fail
    ("/dev/stdin read as a saved file", "system/system.h",
     "  if (path == kStandardInput) return true;", "  if (path == kStandardInput) return false;",
     "System.PathsThroughADescriptor|end_to_end"),
    ("a descriptor's number with a letter after it", "system/system.h",
     "return c >= '0' && c <= '9';", "return c >= '0';", "System.PathsThroughADescriptor"),
    ("/proc//fd/3 read as a process's", "system/system.h",
     "if (process_end == 0 || process_end == std::string_view::npos) return false;",
     "if (process_end == std::string_view::npos) return false;", "System.PathsThroughADescriptor"),
    ("a path through a descriptor lends its name", "system/system_posix.cc",
     "S_ISREG(status.st_mode) && !names_a_descriptor(path);",
     "S_ISREG(status.st_mode) && (!names_a_descriptor(path) || path[0] == '/');",
     "end_to_end"),
    ("DEL not a control", "system/system.h",
     "point < kFirstPrintable || point == kDelete ||",
     "point < kFirstPrintable || point == kDelete + 1 ||",
     "System.ControlCharactersOfAConsole"),
    ("U+009F not a control", "system/system.h", "point <= kLastC1", "point < kLastC1",
     "System.ControlCharactersOfAConsole"),
    ("a UTF-8 cut one byte too far back", "system/system.h",
     "room - lead < kMostContinuations", "room - lead <= kMostContinuations",
     "System.Utf8PrefixEndsBetweenCharacters"),
    ("a name on a console that takes text shown as a path", "app/report.cc",
     "print_shown(console, name, Shown::name);", "print_shown(console, name, Shown::path);",
     "converter_faults"),
    # Rows for the Windows build: its whole workflow (build, then every test under Wine).
    ("a name's line feed written in text mode", "system/system_win32.cc",
     "const int mode = _setmode(descriptor, _O_BINARY);", "const int mode = -1;",
     "end_to_end|windows", "windows"),
    ("a heading with a line feed put in the buffer", "app/console.cc",
     "(console.display == Display::plain && text.find(kLineFeed)",
     "(console.display == Display::terminal_utf8 && text.find(kLineFeed)", "end_to_end|windows",
     "windows"),
    ("the stream left in binary mode after a name", "system/system_win32.cc",
     "if (mode != -1) _setmode(descriptor, mode);", "(void)mode;", "end_to_end|windows",
     "windows"),
]


def run(command):
    return subprocess.run(command, cwd=ROOT, capture_output=True, text=True)


def workflow(preset):
    """The whole workflow of `preset`: (the build, the tests), each with a returncode; the tests
    are None where the build failed."""
    done = run(["cmake", "--workflow", "--preset", preset])
    failed_tests = "tests failed out of" in done.stdout and "100% tests passed" not in done.stdout
    if done.returncode != 0 and not failed_tests:
        return done, None
    return subprocess.CompletedProcess(done.args, 0), done


def main(only):
    if run(["cmake", "--preset", "default"]).returncode != 0:
        sys.exit("plant_cpp.py: the default build does not configure")
    survived = 0
    for what, file, text, slipped, tests, *preset in PLANTINGS:
        if only and only not in what:
            continue
        path = os.path.join(ROOT, file)
        with open(path, encoding="utf-8") as f:
            original = f.read()
        if original.count(text) != 1:
            sys.exit(f"plant_cpp.py: {file} no longer holds, once, the text of: {what}")
        try:
            with open(path, "w", encoding="utf-8") as f:
                f.write(original.replace(text, slipped))
            if preset:
                built, tested = workflow(preset[0])
            else:
                built = run(["cmake", "--build", "build"])
                tested = (run(["ctest", "--test-dir", "build", "--no-tests=error", "-R", tests])
                          if built.returncode == 0 else None)
        finally:
            with open(path, "w", encoding="utf-8") as f:
                f.write(original)
        if built.returncode != 0:
            print(f"does not build: {what}")
        elif tested.returncode != 0:
            failed = [line.split(" - ")[-1].split()[0] for line in tested.stdout.splitlines()
                      if line.strip().startswith(tuple("0123456789")) and " - " in line]
            print(f"caught:    {what} ({', '.join(failed)})")
        else:
            survived += 1
            print(f"SURVIVED:  {what} (no failure in {tests})")
    run(["cmake", "--build", "build"])  # the build as the sources are
    sys.exit(1 if survived else 0)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else None)
