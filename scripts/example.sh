#!/usr/bin/env bash
# Builds the programs (torven, torven-capacity and torven-plot) and runs a bundled example;
# the reports land beside the input file. Give another deck as the first argument:
#   bash scripts/example.sh examples/sand_bed_year.dat
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j2 --target torven torven-capacity
example=${1:-examples/steady_reach.dat}
./build/torven "$example"
echo "Reports: ${example%.*}.OUT, .DBG, .TAL, .QDB; time series: ${example%.*}.csv"
echo "Figures: build/torven-plot ${example%.*}.csv"
echo "Capacities without a run: build/torven-capacity examples/capacity_cases.csv"
