# SPDX-License-Identifier: MIT
"""Builds the browser edition and the command-line program, and runs the benchmark of the
edition (bench/web.js) in Chromium, Firefox and WebKit, from disk and over HTTP: 10,000, 100,000
and 1,000,000 presets alone, and the million into an EQ file of every other of their sections,
each cold; the download offered and the conversion done, beside the program's own time, the peak
memory and the longest time the page did not answer, each beside its goal; and a press of the
download into an EQ file of 256 MB.

Usage: python3 bench/web.py [--quick] [ENGINE...]
It needs what the web workflow needs (emscripten, nodejs, npm) and the three browsers with
xvfb (chromium, firefox-esr, webkit2gtk-driver, xvfb).
"""

import os
import shutil
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.join(ROOT, "build-web")
PACKAGES = os.path.join(BUILD, "web-tests")


def main(args):
    subprocess.run(["cmake", "--preset", "web"], cwd=ROOT, check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", "--preset", "web"], cwd=ROOT, check=True)
    subprocess.run(["cmake", "--preset", "default"], cwd=ROOT, check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", "--preset", "default", "--target", "trelvox"], cwd=ROOT,
                   check=True)
    os.makedirs(PACKAGES, exist_ok=True)
    for name in ("package.json", "package-lock.json"):
        shutil.copy(os.path.join(ROOT, "tests", "web", name), PACKAGES)
    subprocess.run(["npm", "ci", "--no-audit", "--no-fund", "--prefix", PACKAGES], check=True,
                   stdout=subprocess.DEVNULL)
    display = ["xvfb-run", "-a"] if shutil.which("xvfb-run") else []
    env = dict(os.environ, NODE_PATH=os.path.join(PACKAGES, "node_modules"))
    command = [*display, "node", os.path.join(ROOT, "bench", "web.js"),
               os.path.join(BUILD, "site"), os.path.join(ROOT, "build", "trelvox"), *args]
    return subprocess.run(command, env=env).returncode


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
