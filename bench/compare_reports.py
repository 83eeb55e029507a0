#!/usr/bin/env python3
"""Compares two reports (.OUT files) of the same input figure by figure.

    python3 bench/compare_reports.py A.OUT B.OUT [--stage-units 1] [--rel 1e-4] [--floor 0]

The text between the figures must be the same (lines that carry the clock or the input
path are skipped). Water-surface elevations (the third figure of a seven-figure row in a
table headed by the water surface) may differ by --stage-units units of their last printed
digit; every other figure by --rel relative to the larger of the two, or by --floor times
the largest figure of its column at most (rows of the same number of figures count as one
table: for figures that are the round-off of a quantity meant to be zero, such as a deposit
of 1E-06 tonnes in a column reaching 5E+03). Prints the largest differences found and where,
and exits 1 when a limit is passed or the texts differ.

Two .csv time series are compared column by column: the same head and rows, every figure
within --rel relative (or --floor times the column's largest); the largest difference of
each column is printed.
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


def compare_csv(path_a, path_b, rel_limit, floor):
    import csv
    with open(path_a) as fa, open(path_b) as fb:
        ra, rb = list(csv.reader(fa)), list(csv.reader(fb))
    print(f"{path_a} against {path_b}: {max(len(ra) - 1, 0)} rows")
    if not ra or ra[0] != rb[0] or len(ra) != len(rb):
        print("  the heads or the numbers of rows differ")
        print("  LIMITS PASSED")
        return False
    largest = {}
    for row in ra[1:] + rb[1:]:
        for k, u in enumerate(row):
            largest[k] = max(largest.get(k, 0.0), abs(float(u)))
    worst = {}
    for n, (x, y) in enumerate(zip(ra[1:], rb[1:]), 2):
        if len(x) != len(y):
            print(f"  line {n}: {len(x)} fields against {len(y)}")
            print("  LIMITS PASSED")
            return False
        for k, (u, v) in enumerate(zip(x, y)):
            if u == v:
                continue
            fu, fv = float(u), float(v)
            rel = abs(fu - fv) / max(abs(fu), abs(fv))
            if abs(fu - fv) <= floor * largest[k]:
                rel = 0.0
            col = ra[0][k]
            if rel >= worst.get(col, (0.0,))[0]:
                worst[col] = (rel, f"line {n}: {u} / {v}")
    ok = True
    for col, (rel, where) in worst.items():
        print(f"  {col}: largest difference {rel:.3g} relative ({where})")
        ok = ok and rel <= rel_limit
    print("  within limits" if ok else "  LIMITS PASSED")
    return ok


def column_largest(lines):
    """Largest magnitude of the figures at each place of the lines with each number of figures."""
    largest = {}
    for line in lines:
        figs = NUMBER.findall(line)
        for k, x in enumerate(figs):
            key = (len(figs), k)
            largest[key] = max(largest.get(key, 0.0), abs(value(x)))
    return largest


def compare(path_a, path_b, stage_units, rel_limit, floor=0.0):
    if path_a.lower().endswith(".csv"):
        return compare_csv(path_a, path_b, rel_limit, floor)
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
    largest = column_largest(a_lines + b_lines)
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
                if abs(vx - vy) <= floor * largest[(len(ta), k)]:
                    rel = 0.0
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
    p.add_argument("--floor", type=float, default=0.0)
    args = p.parse_args()
    sys.exit(0 if compare(args.a, args.b, args.stage_units, args.rel, args.floor) else 1)


if __name__ == "__main__":
    main()
