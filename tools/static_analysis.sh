#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# clang-tidy (checks in .clang-tidy) over the program's sources, cppcheck over everything, the
# layout of every source (tools/check_layout.sh), and the licence line of every source, script and
# build file.
# Needs the compile commands of a configured build: cmake --preset default.
set -euo pipefail
cd "$(dirname "$0")/.."

[ -f build/compile_commands.json ] || cmake --preset default >/dev/null
sources=(app/main.cc app/console.cc app/converter.cc app/pieced_run.cc app/report.cc preset/band_mapping.cc preset/eqf_library.cc
         preset/target_eq_file.cc system/system_posix.cc)
clang-tidy --quiet -p build "${sources[@]}" 2> >(grep -v "warnings generated" >&2)
# Each system's file is checked as that system sees the shared headers.
cppcheck_options=(--std=c++20 --library=googletest --enable=warning,performance,portability,style
                  --error-exitcode=1 --inline-suppr --quiet -I . --suppress=missingIncludeSystem)
cppcheck "${cppcheck_options[@]}" -U_WIN32 app preset system/system_posix.cc system/system_fake.cc fuzz tests web
cppcheck "${cppcheck_options[@]}" -D_WIN32 --library=windows system/system_win32.cc
tools/check_layout.sh
# Every source, script and build file carries the licence's identifier in its first lines.
unlicensed=$(git ls-files -- '*.cc' '*.h' '*.c' '*.py' '*.sh' '*.cmake' '*.in' '*.js' '*.html' \
               '*.css' '*.manifest' 'CMakeLists.txt' 'cmake/wine-*' '.ci/run' '.clang-*' |
             grep -v '^packaging/' | while read -r file; do
               head -n 3 "$file" | grep -q 'SPDX-License-Identifier: MIT' || echo "  $file"
             done)
if [ -n "$unlicensed" ]; then
  printf 'files without an SPDX-License-Identifier line:\n%s\n' "$unlicensed"
  exit 1
fi
echo "static analysis: clang-tidy and cppcheck found nothing; every source names its licence"
