#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Plants faults in the page's logic with Stryker, one at a time, and runs the Node tables of
# tests/web/logic against each: every fault that no table catches is listed, with where it is.
# A tool to run when a mechanism of the page changes, not a gate of CI: it takes some minutes.
# Stryker comes from the npm registry, at the version tools/mutation/package-lock.json pins,
# into build-mutation/; its report is build-mutation/report.html.
#
# The tables of the worker's modules run the program of the web build (build-web, which
# cmake --build --preset web makes first): Stryker runs the tables in a copy of the tree, so it is
# named by its place here.
#
# Usage: tools/mutate_web.sh [FILE...]   (files of web/ to plant faults in; all by default)
set -euo pipefail
cd "$(dirname "$0")/.."
for built in build-web/program/trelvox.wasm build-web/trelvox.js; do
  [[ -f $built ]] || { echo "$built is missing: cmake --build --preset web makes it" >&2; exit 1; }
done
export TRELVOX_WEB_PROGRAM=$PWD/build-web/program TRELVOX_COMMAND_LINE=$PWD/build-web/trelvox.js
mkdir -p build-mutation
cp tools/mutation/package.json tools/mutation/package-lock.json build-mutation/
npm ci --no-audit --no-fund --prefix build-mutation >/dev/null
args=()
# Stryker takes one --mutate, its files separated by commas.
if (($#)); then args=(--mutate "$(IFS=,; echo "$*")"); fi
exec build-mutation/node_modules/.bin/stryker run tools/mutation/stryker.config.json "${args[@]}"
