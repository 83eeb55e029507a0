#!/usr/bin/env bash
# Times the fixed-bed run of a large synthetic reach: builds the model (Release) in
# build-perf, writes the input (200 sections x 60 points x 365 steps by default) and runs
# it three times, then prints each wall time and the median.
#   bash bench/run_profile_bench.sh [SECTIONS POINTS STEPS]
set -euo pipefail
cd "$(dirname "$0")/.."
sections=${1:-200}
points=${2:-60}
steps=${3:-365}
build=build-perf
work=$build/bench-run
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTORVEN_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target torven >/dev/null
mkdir -p "$work"
input=$work/reach_${sections}x${points}x${steps}.dat
python3 bench/make_input.py "$sections" "$points" "$steps" -o "$input"
times=()
for run in 1 2 3; do
  /usr/bin/time -f %e -o "$work/time.txt" "$build/torven" "$input" >/dev/null
  t=$(cat "$work/time.txt")
  echo "run $run: $t s"
  times+=("$t")
done
median=$(printf '%s\n' "${times[@]}" | sort -g | sed -n 2p)
echo "median of 3 runs, $sections sections x $points points x $steps steps: $median s"
