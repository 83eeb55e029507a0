#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer and UndefinedBehaviorSanitizer on)
# and runs one of them:
#   bash scripts/fuzz.sh input [SECONDS [WORKERS]]   the input phase: reading, checking, input summary
#   bash scripts/fuzz.sh run [SECONDS [WORKERS]]     the whole run: hydraulics, tubes, transport, bed
# WORKERS fuzzing processes run side by side (default 1, or FUZZ_WORKERS); they share one corpus.
# The corpus grows in fuzz-corpus/<target>; findings are written to fuzz-findings/.
set -euo pipefail
cd "$(dirname "$0")/.."
target=${1:-run}
seconds=${2:-600}
workers=${3:-${FUZZ_WORKERS:-1}}
usage="usage: bash scripts/fuzz.sh input|run [SECONDS [WORKERS]]"
case "$target" in input|run) ;; *) echo "$usage" >&2; exit 2 ;; esac
case "$seconds$workers" in *[!0-9]*) echo "$usage" >&2; exit 2 ;; esac
[ "$workers" -ge 1 ] || { echo "$usage" >&2; exit 2; }
bash scripts/deps.sh
if ! command -v clang++ >/dev/null; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq clang
fi
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTORVEN_FUZZ=ON -DTORVEN_TESTS=OFF >/dev/null
cmake --build build-fuzz -j2 --target "${target}_fuzz" make_run_seeds
mkdir -p "fuzz-corpus/$target" fuzz-findings
seeds=fuzz/seeds
if [ "$target" = run ]; then
  seeds=build-fuzz/run-seeds
  build-fuzz/fuzz/make_run_seeds "$seeds" examples
fi
# Crashes, sanitizer reports, internal errors and time-outs are kept and fuzzing goes on.
"build-fuzz/fuzz/${target}_fuzz" -fork="$workers" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
  -timeout=10 -max_len=12000 -max_total_time="$seconds" -artifact_prefix=fuzz-findings/ \
  "fuzz-corpus/$target" "$seeds"
