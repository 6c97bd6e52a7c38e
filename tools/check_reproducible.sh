#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the .deb and the Windows .zip (with the browser edition as TRELVOX.html) from two fresh
# clones of this repository's last commit, in folders of different names and depths, and checks
# that the two builds give the same bytes. Needs what the builds need (g++, CMake, Ninja,
# MinGW-w64, Emscripten, dpkg-dev), and git.
set -euo pipefail
cd "$(dirname "$0")/.."
work=$(mktemp -d /tmp/trelvox-reproducible-XXXXXX)
trap 'rm -rf "$work"' EXIT

build_packages() {  # clone folder
  git clone -q "$PWD" "$1"
  (cd "$1" && cmake --preset default -DBUILD_TESTING=OFF >/dev/null &&
    cmake --build --preset default >/dev/null &&
    cpack --config build/CPackConfig.cmake -B "$1/packages" >/dev/null &&
    cmake --workflow --preset windows-package >/dev/null &&
    cp build-windows/packages/*.zip "$1/packages/")
  rm -rf "$1/packages/_CPack_Packages"
}

build_packages "$work/first"
build_packages "$work/second/checkout of trelvox"
status=0
for package in "$work/first/packages"/*; do
  name=$(basename "$package")
  if cmp -s "$package" "$work/second/checkout of trelvox/packages/$name"; then
    echo "reproducible: $name $(sha256sum <"$package" | cut -c1-16)"
  else
    echo "NOT reproducible: $name differs between the two builds"
    status=1
  fi
done
[ "$(ls "$work/first/packages" | wc -l)" -eq 2 ] || { echo "expected a .deb and a .zip"; exit 1; }
exit $status
