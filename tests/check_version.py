# SPDX-License-Identifier: MIT
"""Checks that the version is written in one place only: the banner, the manual page and the
package name of a build all show the version of project(), and a copy of the sources whose
project() line says one minor version more shows that version everywhere.

Usage: check_version.py CPACK SOURCE_DIR BUILD_DIR VERSION
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile

PROJECT_LINE = re.compile(r"(project\(trelvox VERSION )([0-9.]+)")


def shown_versions(cpack, build):
    """The versions a build shows: in its banner, its manual page and its package's name."""
    banner = subprocess.run([os.path.join(build, "trelvox")], capture_output=True).stdout
    with open(os.path.join(build, "generated", "trelvox.1")) as page:
        title = next(line for line in page if line.startswith(".TH "))
    with tempfile.TemporaryDirectory(prefix="trelvox-version-") as packages:
        subprocess.run([cpack, "-B", packages], cwd=build, check=True, capture_output=True)
        [package] = [name for name in os.listdir(packages) if name.endswith(".deb")]
    return {
        "banner": re.match(rb"TRELVOX v([0-9.]+) - ", banner).group(1).decode(),
        "manual page": re.search(r'"TRELVOX ([0-9.]+)"', title).group(1),
        "manual page date": re.search(r'"([0-9]{4}-[0-9]{2}-[0-9]{2})"', title) is not None,
        "package": re.match(r"trelvox_([0-9.]+)_", package).group(1),
    }


def expect(version, shown, what):
    wanted = {"banner": version, "manual page": version, "manual page date": True,
              "package": version}
    if shown != wanted:
        sys.exit(f"{what}: expected {wanted}, found {shown}")
    print(f"{what}: banner, manual page and package all show {version}")


def main(cpack, source, build, version):
    expect(version, shown_versions(cpack, build), "this build")
    major, minor = version.split(".")[:2]
    bumped = f"{major}.{int(minor) + 1}"
    with tempfile.TemporaryDirectory(prefix="trelvox-bumped-") as copy:
        sources = os.path.join(copy, "src")
        shutil.copytree(source, sources, ignore=shutil.ignore_patterns(
            "build*", ".git", "__pycache__", "node_modules"))
        listing = os.path.join(sources, "CMakeLists.txt")
        with open(listing) as f:
            text, count = PROJECT_LINE.subn(rf"\g<1>{bumped}", f.read())
        assert count == 1, "the project() line was not found"
        with open(listing, "w") as f:
            f.write(text)
        bumped_build = os.path.join(copy, "build")
        for step in (["cmake", "-S", sources, "-B", bumped_build, "-G", "Ninja",
                      "-DBUILD_TESTING=OFF", "-DCMAKE_BUILD_TYPE=Release"],
                     ["cmake", "--build", bumped_build]):
            subprocess.run(step, check=True, capture_output=True)
        expect(bumped, shown_versions(cpack, bumped_build), "a copy bumped to " + bumped)


if __name__ == "__main__":
    main(*sys.argv[1:])
