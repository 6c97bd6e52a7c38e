#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the fuzz target and runs it for SECONDS (default 60) on a scratch corpus that starts
# from the seed libraries. Any crash, sanitizer report or broken invariant fails the run and
# leaves the input that caused it in build-fuzz/findings/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}

cmake --workflow --preset fuzz >/dev/null
trap 'rm -f /dev/shm/trelvox_fuzz_* /tmp/trelvox_fuzz_*' EXIT  # the target's scratch files
corpus=build-fuzz/corpus
mkdir -p "$corpus" build-fuzz/findings
python3 fuzz/make_seeds.py "$corpus"
build-fuzz/library_fuzzer -max_total_time="$seconds" -max_len=4096 -timeout=10 \
  -artifact_prefix=build-fuzz/findings/ -print_final_stats=1 "$corpus" >build-fuzz/fuzz.log 2>&1 || {
  tail -n 40 build-fuzz/fuzz.log
  echo "fuzzing found a problem; the input is in build-fuzz/findings/"
  exit 1
}
grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb|#[0-9]+ +DONE)' build-fuzz/fuzz.log || true
echo "fuzzing: ${seconds} s without a finding"
