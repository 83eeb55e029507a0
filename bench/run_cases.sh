#!/usr/bin/env bash
# Runs the benchmark cases C (bench/reach_c.dat), C2 (reach_c2.dat) and B0 (reach_b0.dat), and
# C2's reach with 404 and 1616 sections (written by bench/make_reach.py), each on one and on two
# threads, and prints the wall time and peak memory of each run. Not a test.
#
#     bash bench/run_cases.sh TORVEN [FOLDER]
#
# The decks are copied to FOLDER (default bench-cases under the current folder), where the
# reports go. The machine should be otherwise idle; for a comparison with another build, time the
# two in alternating runs (bench/alternate.py) and compare their reports (bench/compare_reports.py).
set -euo pipefail
exe=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
out=${2:-bench-cases}
mkdir -p "$out"
cd "$out"
cp "$here/reach_c.dat" "$here/reach_c2.dat" "$here/reach_b0.dat" .
python3 "$here/make_reach.py" reach_c2.dat 404 > reach_c2_404.dat
python3 "$here/make_reach.py" reach_c2.dat 1616 > reach_c2_1616.dat
printf '%-16s %8s %10s %10s\n' case threads wall_s peak_MiB
for deck in reach_c reach_c2 reach_b0 reach_c2_404 reach_c2_1616; do
  for threads in 1 2; do
    stats=$( { /usr/bin/time -f '%e %M' "$exe" --threads "$threads" "$deck.dat" > /dev/null; } 2>&1 | tail -1)
    read -r wall kib <<< "$stats"
    awk -v d="$deck" -v t="$threads" -v w="$wall" -v k="$kib" 'BEGIN { printf "%-16s %8s %10s %10.1f\n", d, t, w, k / 1024 }'
  done
done
