#!/usr/bin/env python3
"""Times two commands in alternating runs (A B A B ...) and prints the median CPU and wall
times of each and the median of the A/B ratios taken pair by pair, so that a drift of the
machine's speed during the runs does not bias the ratio.

    python3 bench/alternate.py -n 21 --a "NEW/torven a/reach_c.dat" --b "OLD/torven b/reach_c.dat"
"""
import argparse
import os
import shlex
import statistics
import subprocess
import sys
import time


def run(cmd):
    start = time.monotonic()
    proc = subprocess.Popen(cmd, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.monotonic() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"alternate.py: {shlex.join(cmd)} exited with status {os.waitstatus_to_exitcode(status)}")
    return usage.ru_utime + usage.ru_stime, wall


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("-n", type=int, default=21, help="runs of each command (default 21)")
    p.add_argument("--a", required=True, help="command A, split as a shell splits words")
    p.add_argument("--b", required=True, help="command B (the baseline)")
    args = p.parse_args()
    a, b = shlex.split(args.a), shlex.split(args.b)
    run(a), run(b)  # warm-up, not counted
    rows = {"A cpu s": [], "A wall s": [], "B cpu s": [], "B wall s": [], "A/B cpu": [], "A/B wall": []}
    for _ in range(args.n):
        ca, wa = run(a)
        cb, wb = run(b)
        for key, v in (("A cpu s", ca), ("A wall s", wa), ("B cpu s", cb), ("B wall s", wb)):
            rows[key].append(v)
        rows["A/B cpu"].append(ca / cb if cb > 0 else float("nan"))
        rows["A/B wall"].append(wa / wb)
    print(f"{'':10} {'min':>9} {'median':>9} {'max':>9}   ({args.n} alternating pairs)")
    for key, v in rows.items():
        print(f"{key:10} {min(v):9.4f} {statistics.median(v):9.4f} {max(v):9.4f}")


if __name__ == "__main__":
    main()
