#!/usr/bin/env bash
# Regenerates the figures in docs/ from fresh runs of the bundled examples, and the
# fingerprint of their data (docs/figures.fingerprint) that the tests compare with the
# results of the current build. Run it, and commit docs/, whenever a change moves them.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j2 --target torven
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for deck in steady_reach sand_bed_year; do
  cp "examples/$deck.dat" "$work/"
  ./build/torven "$work/$deck.dat" >/dev/null
  /usr/bin/python3 build/torven-plot "$work/$deck.csv" --outdir "$work" >/dev/null
done
cp "$work/steady_reach_profile.png" "$work/steady_reach_outflow.png" docs/
cp "$work/sand_bed_year_bedchange.png" "$work/sand_bed_year_budget.png" "$work/sand_bed_year_profile.png" docs/
/usr/bin/python3 scripts/figures_fingerprint.py "$work/steady_reach.csv" "$work/sand_bed_year.csv" > docs/figures.fingerprint
echo "docs/: figures and figures.fingerprint written"
