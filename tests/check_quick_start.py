# SPDX-License-Identifier: MIT
"""Follows the README as a new user does, in a copy of the sources: the quick start's first
command, then the command of "Getting it" that makes the .deb, each as the README gives it, not a
copy. The package must come of them alone, with no other build before.

Usage: check_quick_start.py SOURCE_DIR
"""

import glob
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile

QUICK_START = "cmake --workflow --preset example"
PACKAGE = re.compile(r"`(cpack --config build/CPackConfig\.cmake -B build/packages)`")


def readme_commands(source):
    """The two commands, as README.md gives them."""
    with open(os.path.join(source, "README.md"), encoding="utf-8") as f:
        readme = f.read()
    assert QUICK_START in readme, f"the README's quick start no longer says {QUICK_START}"
    found = PACKAGE.search(readme.replace("\n", " "))
    assert found, "the README no longer makes the .deb with cpack --config build/CPackConfig.cmake"
    return [QUICK_START, found.group(1)]


def main(source):
    commands = readme_commands(source)
    with tempfile.TemporaryDirectory(prefix="trelvox-quick-start-") as copy:
        sources = os.path.join(copy, "src")
        shutil.copytree(source, sources, ignore=shutil.ignore_patterns(
            "build*", ".git", "__pycache__", "node_modules"))
        for command in commands:
            done = subprocess.run(shlex.split(command), cwd=sources, capture_output=True,
                                  text=True)
            assert done.returncode == 0, f"{command} failed:\n{done.stdout}{done.stderr}"
        packages = glob.glob(os.path.join(sources, "build", "packages", "trelvox_*.deb"))
        assert len(packages) == 1, f"the README's commands made {packages}"
    print(f"the quick start, then {commands[1]}: {os.path.basename(packages[0])}")


if __name__ == "__main__":
    main(*sys.argv[1:])
