#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The layout of the sources is held by tools, not by hand: clang-format (.clang-format) for the
# C++, Prettier (.prettierrc.json; pinned in tools/format/, installed into build-format/) for
# the JavaScript. Any difference fails, and says which files; --fix writes the layout instead.
#
# Usage: tools/check_layout.sh [--fix]
set -euo pipefail
cd "$(dirname "$0")/.."
mkdir -p build-format
cp tools/format/package.json tools/format/package-lock.json build-format/
npm ci --no-audit --no-fund --prefix build-format >/dev/null
prettier=build-format/node_modules/.bin/prettier
mapfile -t cpp < <(git ls-files -- '*.cc' '*.h' '*.c')
mapfile -t javascript < <(git ls-files -- '*.js' '*.mjs')
if [ "${1:-}" = "--fix" ]; then
  clang-format -i "${cpp[@]}"
  "$prettier" --log-level warn --write "${javascript[@]}"
  exit 0
fi
failed=0
clang-format --dry-run --Werror "${cpp[@]}" 2>/dev/null || {
  echo "C++ files whose layout differs from .clang-format (tools/check_layout.sh --fix mends them):"
  for file in "${cpp[@]}"; do
    clang-format --dry-run --Werror "$file" 2>/dev/null || echo "  $file"
  done
  failed=1
}
"$prettier" --log-level warn --check "${javascript[@]}" || {
  echo "JavaScript files whose layout differs from Prettier's (tools/check_layout.sh --fix mends them)"
  failed=1
}
if ((failed)); then exit 1; fi
echo "layout: the C++ is clang-format's and the JavaScript Prettier's"
