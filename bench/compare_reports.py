#!/usr/bin/env python3
"""Compares two reports (.OUT files) of the same input figure by figure.

    python3 bench/compare_reports.py A.OUT B.OUT [--stage-units 1] [--rel 1e-4]

The text between the figures must be the same (lines that carry the clock or the input
path are skipped). Water-surface elevations (the third figure of a seven-figure row in a
table headed by the water surface) may differ by --stage-units units of their last printed
digit; every other figure by --rel relative to the larger of the two. Prints the largest
differences found and where, and exits 1 when a limit is passed or the texts differ.
"""
import argparse
import re
import sys

NUMBER = re.compile(r"[-+]?(?:\d+\.\d*|\.\d+|\d+)(?:[EeDd][-+]?\d+)?")
SKIP = ("TIME OF RUN", "DATE OF RUN", "INPUT FILE", "RUN STARTED", "RUN ENDED", " Run on ")


def last_digit_unit(token):
    """Value of one unit of the last printed digit of a number as printed."""
    m = re.match(r"[-+]?(\d*)(?:\.(\d*))?(?:[EeDd]([-+]?\d+))?$", token)
    decimals = len(m.group(2) or "")
    exponent = int(m.group(3) or 0)
    return 10.0 ** (exponent - decimals)


def value(token):
    return float(token.replace("D", "E").replace("d", "e"))


def compare(path_a, path_b, stage_units, rel_limit):
    with open(path_a) as fa, open(path_b) as fb:
        a_lines = [l for l in fa.read().splitlines() if not any(k in l for k in SKIP)]
        b_lines = [l for l in fb.read().splitlines() if not any(k in l for k in SKIP)]
    worst_stage = (0.0, None)   # units of the last digit, where
    worst_rel = (0.0, None)     # relative difference, where
    text_diffs = []
    figures = differing = 0
    if len(a_lines) != len(b_lines):
        text_diffs.append(f"{len(a_lines)} lines against {len(b_lines)}")
    stage_table = False
    for n, (la, lb) in enumerate(zip(a_lines, b_lines), 1):
        if "WATER SURFACE" in la:
            stage_table = True
        elif not la.strip():
            stage_table = False
        ta, tb = NUMBER.findall(la), NUMBER.findall(lb)
        if NUMBER.sub("#", la) != NUMBER.sub("#", lb) or len(ta) != len(tb):
            text_diffs.append(f"line {n}: {la.strip()!r} / {lb.strip()!r}")
            continue
        for k, (x, y) in enumerate(zip(ta, tb)):
            figures += 1
            if x == y:
                continue
            differing += 1
            vx, vy = value(x), value(y)
            where = f"line {n}, figure {k + 1}: {x} / {y}"
            if stage_table and k == 2 and len(ta) == 7:
                units = abs(vx - vy) / max(last_digit_unit(x), last_digit_unit(y))
                if units > worst_stage[0]:
                    worst_stage = (units, where)
            else:
                rel = abs(vx - vy) / max(abs(vx), abs(vy))
                if rel > worst_rel[0]:
                    worst_rel = (rel, where)
    print(f"{path_a} against {path_b}: {figures} figures, {differing} differ")
    print(f"  largest stage difference: {worst_stage[0]:.3g} units of the last digit"
          + (f" ({worst_stage[1]})" if worst_stage[1] else ""))
    print(f"  largest other difference: {worst_rel[0]:.3g} relative"
          + (f" ({worst_rel[1]})" if worst_rel[1] else ""))
    for d in text_diffs[:10]:
        print("  text differs: " + d)
    ok = not text_diffs and worst_stage[0] <= stage_units * (1 + 1e-9) and worst_rel[0] <= rel_limit
    print("  within limits" if ok else "  LIMITS PASSED")
    return ok


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("a")
    p.add_argument("b")
    p.add_argument("--stage-units", type=float, default=1.0)
    p.add_argument("--rel", type=float, default=1e-4)
    args = p.parse_args()
    sys.exit(0 if compare(args.a, args.b, args.stage_units, args.rel) else 1)


if __name__ == "__main__":
    main()
