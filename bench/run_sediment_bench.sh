#!/usr/bin/env bash
# Times the sediment variant of benchmark case C against the fixed-bed case in
# alternating runs (bench/alternate.py: medians and the median ratio), and the variant
# with 5 tubes and 8 size fractions. Builds the model (Release) in build-perf.
#   bash bench/run_sediment_bench.sh [FIXED_BED_INPUT]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
fixed=$(realpath "${1:-bench/reach_c.dat}")
build=build-perf
work=$build/bench-sediment
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTORVEN_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target torven >/dev/null
mkdir -p "$work"
cp "$fixed" "$work/case_c.dat"
python3 bench/make_sediment_case.py "$fixed" -o "$work/case_c_sed.dat"
python3 bench/make_sediment_case.py "$fixed" --tubes 5 --fractions 8 -o "$work/case_c_sed_5x8.dat"
exe=$(realpath "$build/torven")
cd "$work"
echo "== sediment variant (A) against the fixed bed (B)"
python3 "$root/bench/alternate.py" -n 11 --a "$exe case_c_sed.dat" --b "$exe case_c.dat"
echo "== 5 tubes and 8 fractions (A) against the fixed bed (B)"
python3 "$root/bench/alternate.py" -n 11 --a "$exe case_c_sed_5x8.dat" --b "$exe case_c.dat"
