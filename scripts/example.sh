#!/usr/bin/env bash
# Builds the model and runs the bundled example; the reports land beside the input file.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j2 --target torven
example=${1:-examples/steady_reach.dat}
./build/torven "$example"
echo "Reports: ${example%.*}.OUT, .DBG, .TAL, .QDB; time series: ${example%.*}.csv"
