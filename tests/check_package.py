# SPDX-License-Identifier: MIT
"""Builds the package of this build with CPack, unpacks it into a temporary folder, checks what
it holds and runs the program it holds once on the example library.

Usage: check_package.py [--version VERSION] [--emulator PROGRAM] [--windows] [--web-page] CPACK
                        BUILD_DIR SOURCE_DIR
  Linux: the .deb, unpacked with dpkg-deb; its name carries the version, it holds the program,
  the compressed manual page, the README, the copyright file, the compressed changelog and the
  example library, its dependencies were computed, and lintian (when installed) finds no error
  or warning in it. Windows: the .zip; it holds trelvox.exe, README.txt and LICENSE.txt (both
  with CR LF line ends) and presets.eqf at its top, and with --web-page TRELVOX.html, the
  browser edition in one file, which README.txt names in its opening lines.
Exits with 77 (skipped) where dpkg-deb is missing.
"""

import glob
import gzip
import os
import shutil
import subprocess
import sys
import tempfile
import zipfile

import end_to_end as e2e

SKIPPED = 77
DEB_FILES = ["usr/bin/trelvox", "usr/share/man/man1/trelvox.1.gz",
             "usr/share/doc/trelvox/README.md", "usr/share/doc/trelvox/copyright",
             "usr/share/doc/trelvox/changelog.gz", "usr/share/doc/trelvox/examples/presets.eqf"]
ZIP_FILES = ["LICENSE.txt", "README.txt", "presets.eqf", "trelvox.exe"]
WEB_PAGE = "TRELVOX.html"
# The site's own files, as the README lists them: TRELVOX.html holds the style sheet and both
# scripts inside it.
SITE_STYLES = ["style.css"]
SITE_SCRIPTS = ["trelvox-worker.js", "page.js"]


def check_zip(package, root, web_page):
    with zipfile.ZipFile(package) as archive:
        names = sorted(name.split("/", 1)[-1] for name in archive.namelist()
                       if not name.endswith("/"))
        assert names == sorted(ZIP_FILES + ([WEB_PAGE] if web_page else [])), names
        archive.extractall(root)
    if web_page:
        # The page that converts in a browser, for those who never open a command prompt: one
        # file that names no other, and the README names it first.
        [page] = glob.glob(os.path.join(root, "**", WEB_PAGE), recursive=True)
        with open(page, encoding="utf-8") as f:
            html = f.read()
        assert "createTrelvox" in html and ' src="' not in html, "TRELVOX.html is not whole"
        assert html.count("<script>") == len(SITE_SCRIPTS) and \
            html.count("<style>") == len(SITE_STYLES), "TRELVOX.html lacks some of the site"
        [readme] = glob.glob(os.path.join(root, "**", "README.txt"), recursive=True)
        with open(readme, encoding="utf-8") as f:
            opening = f.read()[:800]
        assert WEB_PAGE in opening, "README.txt does not name TRELVOX.html in its opening lines"
    for text in ("README.txt", "LICENSE.txt"):
        [path] = glob.glob(os.path.join(root, "**", text), recursive=True)
        with open(path, "rb") as f:
            lines = f.read().split(b"\r\n")
        assert not any(b"\n" in line or b"\r" in line for line in lines), \
            f"{text} must end every line in CR LF"
    [program] = glob.glob(os.path.join(root, "**", "trelvox.exe"), recursive=True)
    return program, os.path.join(os.path.dirname(program), "presets.eqf")


def check_deb(package, root, version):
    assert os.path.basename(package) == f"trelvox_{version}_amd64.deb", package
    subprocess.run(["dpkg-deb", "-x", package, root], check=True)
    for path in DEB_FILES:
        assert os.path.isfile(os.path.join(root, path)), f"{path} is missing from the package"
    with gzip.open(os.path.join(root, "usr/share/man/man1/trelvox.1.gz")) as page:
        title = page.read().decode().split(".TH ", 1)[1].splitlines()[0]
    assert f'"TRELVOX {version}"' in title, title
    fields = subprocess.run(["dpkg-deb", "-f", package, "Version", "Depends"], check=True,
                            capture_output=True, text=True).stdout
    assert f"Version: {version}\n" in fields and "libc6" in fields, fields
    if shutil.which("lintian"):
        done = subprocess.run(["lintian", "--fail-on", "error,warning", package],
                              capture_output=True, text=True)
        assert done.returncode == 0, f"lintian:\n{done.stdout}{done.stderr}"
    else:
        print("lintian is not installed: the package was not linted")
    return (os.path.join(root, "usr/bin/trelvox"),
            os.path.join(root, "usr/share/doc/trelvox/examples/presets.eqf"))


def main():
    *options, cpack, build, source = sys.argv[1:]
    web_page = "--web-page" in options
    options = [option for option in options if option != "--web-page"]
    build, source = os.path.abspath(build), os.path.abspath(source)
    e2e.configure([sys.argv[0], *options, "trelvox"])  # takes the options only
    version = e2e.BANNER_START.split(b" ")[1][1:].decode()
    if not e2e.WINDOWS and not shutil.which("dpkg-deb"):
        print("skipped: dpkg-deb is missing (Debian package dpkg)")
        return SKIPPED
    with tempfile.TemporaryDirectory(prefix="trelvox-package-") as folder:
        generator = "ZIP" if e2e.WINDOWS else "DEB"
        subprocess.run([cpack, "-G", generator, "-B", folder], cwd=build, check=True,
                       stdout=subprocess.DEVNULL)
        [package] = glob.glob(os.path.join(folder, "*.zip" if e2e.WINDOWS else "*.deb"))
        root = os.path.join(folder, "root")
        program, library = (check_zip(package, root, web_page) if e2e.WINDOWS
                            else check_deb(package, root, version))
        with open(os.path.join(source, "examples", "presets.eqf"), "rb") as f:
            assert open(library, "rb").read() == f.read(), "the packaged example library differs"
        target = os.path.join(folder, "out.eq")
        done = subprocess.run([*e2e.EMULATOR, program, library, target], capture_output=True,
                              timeout=120)
        assert done.returncode == 0, done
        assert done.stdout.startswith(e2e.BANNER_START), done.stdout[:100]
        assert b'Importing preset "Flat"' in done.stdout, done.stdout[:300]
        with open(target, "rb") as f:
            assert f.read().startswith(b"[Flat]\r\nPreAmp=0\r\nDefault=1\r\n\r\n[Bass boost]\r\n")
        print(f"{os.path.basename(package)}: contents checked, the packaged program converted "
              "the example library")
    return 0


if __name__ == "__main__":
    sys.exit(main())
