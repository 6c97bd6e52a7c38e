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
    ("a line end before every append on POSIX", "system/system_posix.cc",
     "return read == 1 && !ends_its_line(last) ? line_end", "return read == 1 ? line_end",
     "TargetEqFile|end_to_end"),
    ("no line end after a CR alone", "system/system.h",
     "constexpr bool ends_its_line(char last) { return last == '\\n'; }",
     "constexpr bool ends_its_line(char last) { return last == '\\n' || last == '\\r'; }",
     "TargetEqFile|converter_faults|end_to_end"),
    ("the undo leaves the line end it wrote", "system/system_posix.cc",
     "if (written == lead.size()) written += write_all(descriptor, bytes, size);",
     "if (written == lead.size()) written = write_all(descriptor, bytes, size);", "faults"),
    ("a section's place counted from before the line end", "system/system_fake.cc",
     "at = held.size() + span.size() - size;", "at = held.size();", "converter_faults"),
    ("a descriptor's folder of any two letters", "system/system.h",
     "if (!path.starts_with(kProcessDescriptors)) return false;",
     "if (path.size() < kProcessDescriptors.size() || path[3] != '/') return false;",
     "System.PathsThroughADescriptor"),
    ("the last character of a name left unmasked", "system/system.h",
     "for (std::size_t k = 0; k < count; ++k) {", "for (std::size_t k = 0; k + 1 < count; ++k) {",
     "System.ControlCharactersAreMaskedToTheLast"),
    ("undecoded text written after a failure", "system/system.h",
     "if (written != StandardWrite::written) return written;", "(void)written;",
     "System.UndecodedTextGoesInMaskedPieces"),
    ("undecoded text with a byte of each piece written again", "system/system.h",
     "    done += size;\n  }\n  return StandardWrite::written;",
     "    done += size > 1 ? size - 1 : size;\n  }\n  return StandardWrite::written;",
     "System.UndecodedTextGoesInMaskedPieces"),
    # Rows for the Windows build: its whole workflow (build, then every test under Wine).
    ("standard output made binary whatever the stream", "system/system_win32.cc",
     "const int descriptor = _fileno(standard_file(stream));",
     "const int descriptor = _fileno(stdout);", "trelvox_tests", "windows"),
    ("a line end before every append on Windows", "system/system_win32.cc",
     "return read == 1 && !ends_its_line(last) ? line_end", "return read == 1 ? line_end",
     "trelvox_tests|end_to_end", "windows"),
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
