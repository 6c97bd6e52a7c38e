"""Builds the package of this build with CPack, unpacks it into a temporary folder and runs the
program it holds once on the example library.

Usage: check_package.py [--emulator PROGRAM] [--windows] BUILD_DIR SOURCE_DIR
  Linux: the .deb, unpacked with dpkg-deb -x; it must hold usr/bin/trelvox, the man page, the
  README and the example library. Windows: the .zip; it must hold trelvox.exe, README.txt,
  LICENSE.txt (both with CR LF line ends) and presets.eqf at its top.
"""

import glob
import os
import subprocess
import sys
import tempfile
import zipfile

import end_to_end as e2e


def unpack(build, folder):
    generator = "ZIP" if e2e.WINDOWS else "DEB"
    subprocess.run(["cpack", "-G", generator, "-B", folder], cwd=build, check=True,
                   stdout=subprocess.DEVNULL)
    root = os.path.join(folder, "root")
    if e2e.WINDOWS:
        [package] = glob.glob(os.path.join(folder, "*.zip"))
        with zipfile.ZipFile(package) as archive:
            names = sorted(name.split("/", 1)[-1] for name in archive.namelist()
                           if not name.endswith("/"))
            assert names == ["LICENSE.txt", "README.txt", "presets.eqf", "trelvox.exe"], names
            archive.extractall(root)
        for text in ("README.txt", "LICENSE.txt"):
            [path] = glob.glob(os.path.join(root, "**", text), recursive=True)
            with open(path, "rb") as f:
                lines = f.read().split(b"\r\n")
            assert not any(b"\n" in line or b"\r" in line for line in lines), \
                f"{text} must end every line in CR LF"
        [program] = glob.glob(os.path.join(root, "**", "trelvox.exe"), recursive=True)
        return package, program, os.path.join(os.path.dirname(program), "presets.eqf")
    [package] = glob.glob(os.path.join(folder, "*.deb"))
    subprocess.run(["dpkg-deb", "-x", package, root], check=True)
    for path in ("usr/bin/trelvox", "usr/share/man/man1/trelvox.1",
                 "usr/share/doc/trelvox/README.md", "usr/share/doc/trelvox/presets.eqf"):
        assert os.path.isfile(os.path.join(root, path)), f"{path} is missing from the package"
    return package, os.path.join(root, "usr/bin/trelvox"), \
        os.path.join(root, "usr/share/doc/trelvox/presets.eqf")


def main():
    *options, build, source = sys.argv[1:]
    build, source = os.path.abspath(build), os.path.abspath(source)
    e2e.configure([sys.argv[0], *options, "trelvox"])  # takes the options only
    with tempfile.TemporaryDirectory(prefix="trelvox-package-") as folder:
        package, program, library = unpack(build, folder)
        with open(os.path.join(source, "examples", "presets.eqf"), "rb") as f:
            assert open(library, "rb").read() == f.read(), "the packaged example library differs"
        target = os.path.join(folder, "out.eq")
        done = subprocess.run([*e2e.EMULATOR, program, library, target], capture_output=True,
                              timeout=120)
        assert done.returncode == 0, done
        assert b'Importing preset "Flat"' in done.stdout, done.stdout[:300]
        with open(target, "rb") as f:
            assert f.read().startswith(b"[Flat]\r\nPreAmp=0\r\nDefault=1\r\n\r\n[Bass boost]\r\n")
        print(f"{os.path.basename(package)}: contents checked, the packaged program converted "
              "the example library")


if __name__ == "__main__":
    main()
