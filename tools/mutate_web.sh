#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Plants faults in the page's logic with Stryker, one at a time, and runs the Node tables of
# tests/web/logic against each: every fault that no table catches is listed, with where it is.
# A tool to run when a mechanism of the page changes, not a gate of CI: it takes some minutes.
# Stryker comes from the npm registry, at the version tools/mutation/package-lock.json pins,
# into build-mutation/.
#
# The tables of the worker's modules run the program of the web build (build-web, which
# cmake --build --preset web makes first): Stryker runs the tables in a copy of the tree, so it is
# named by its place here.
#
# Two runs: the page's own modules (stryker-page.config.json), against the tables but those that
# run the program, which no page module reaches; the worker's and the shared modules
# (stryker.config.json), against every table. Each has its report in build-mutation/.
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
page=() others=()
for file in "$@"; do
  if [[ $file == web/page/* ]]; then page+=("$file"); else others+=("$file"); fi
done
# Runs Stryker with config $1 over the files after it (those of the config where none are
# given); Stryker takes one --mutate, its files separated by commas.
mutate() {
  local config=$1
  shift
  local args=()
  if (($#)); then args=(--mutate "$(IFS=,; echo "$*")"); fi
  build-mutation/node_modules/.bin/stryker run "tools/mutation/$config" "${args[@]}"
}
status=0
if ((${#page[@]} || !$#)); then mutate stryker-page.config.json "${page[@]}" || status=$?; fi
if ((${#others[@]} || !$#)); then mutate stryker.config.json "${others[@]}" || status=$?; fi
exit "$status"
