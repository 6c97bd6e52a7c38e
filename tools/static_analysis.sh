#!/usr/bin/env bash
# clang-tidy (checks in .clang-tidy) over the program's sources, and cppcheck over everything.
# Needs the compile commands of a configured build: cmake --preset default.
set -euo pipefail
cd "$(dirname "$0")/.."

[ -f build/compile_commands.json ] || cmake --preset default >/dev/null
sources=(app/main.cc app/converter.cc app/report.cc preset/band_mapping.cc preset/eqf_library.cc
         preset/target_eq_file.cc system/system_posix.cc)
clang-tidy --quiet -p build "${sources[@]}" 2> >(grep -v "warnings generated" >&2)
# Each system's file is checked as that system sees the shared headers.
cppcheck_options=(--std=c++20 --library=googletest --enable=warning,performance,portability,style
                  --error-exitcode=1 --inline-suppr --quiet -I . --suppress=missingIncludeSystem)
cppcheck "${cppcheck_options[@]}" -U_WIN32 app preset system/system_posix.cc fuzz tests
cppcheck "${cppcheck_options[@]}" -D_WIN32 --library=windows system/system_win32.cc
echo "static analysis: clang-tidy and cppcheck found nothing"
