#!/usr/bin/env python3
"""Writes the sediment variant of a fixed-bed benchmark input (case C by default).

    python3 bench/make_sediment_case.py [FIXED_BED_INPUT] [-o FILE] [--tubes N] [--fractions N]

The fixed-bed input's records are kept; the sediment records go in before its PR record:
Meyer-Peter and Muller transport (SE 1), inflow at the capacity of the first section
(QR EQUI), water at 20 deg C, dry specific weight of the deposits 1600 kg/m^3, one bed
layer of the given fractions at every section, bank failure off (AR with a negative angle,
as the sections' banks stay far below the angle of repose anyway). With one fraction it is
0.5 mm sand (class 0.5-0.5 mm); with more, classes of doubling size from 0.125 mm, in a
sand and fine gravel bed. --tubes rewrites the NT record; with more than one tube the
largest number of points per section (record NS) is raised to 20, so that every tube
can receive a point of its own.
"""

import argparse
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_INPUT = os.path.join(HERE, "..", "..", "shared", "bench", "reach_c.dat")


def sediment_records(nsec, nfrac):
    if nfrac == 1:
        classes = [(0.5, 0.5)]
        bed = [100.0]
    else:
        classes = [(0.125 * 2 ** k, 0.25 * 2 ** k) for k in range(nfrac)]
        weights = [1.0 + k * (nfrac - 1 - k) for k in range(nfrac)]
        total = sum(weights)
        bed = [round(100.0 * w / total, 2) for w in weights]
    def row(ident, values, first=6):
        text = ident
        for k, v in enumerate(values):
            w = first if k == 0 else 8
            text += ("%g" % v).rjust(w)
        return text + "\n"
    out = "* Sediment: Meyer-Peter and Muller, inflow at capacity, one bed layer\n"
    out += "SE     1\nQR EQUI\nTM   365    20.0     C\n"
    out += row("SF", [nfrac, 1600.0])
    for dl, du in classes:
        out += row("SG", [dl, du])
    for _ in range(nsec):
        out += row("SD", bed)
    out += "IQ     1     100\n"
    out += "IS      " + "".join(("%g" % p).rjust(8) for p in bed) + "\n"
    out += "AR    -1      -1\n"
    return out


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("input", nargs="?", default=DEFAULT_INPUT)
    ap.add_argument("-o", "--output")
    ap.add_argument("--tubes", type=int, default=0)
    ap.add_argument("--fractions", type=int, default=1)
    a = ap.parse_args()
    if not 1 <= a.fractions <= 10:
        sys.exit("fractions: 1 to 10")
    lines = open(a.input).read().splitlines(keepends=True)
    nsec = sum(1 for l in lines if l.startswith("ST"))
    out = []
    for l in lines:
        if l.startswith("PR"):
            out.append(sediment_records(nsec, a.fractions))
        if l.startswith("NT") and a.tubes > 0:
            l = "NT" + str(a.tubes).rjust(6) + l[8:]
        if l.startswith("NS") and a.tubes > 1:
            l = l[:8] + str(max(20, int(l[8:16]))).rjust(8) + l[16:]
        out.append(l)
    text = "".join(out)
    if a.output:
        open(a.output, "w").write(text)
    else:
        sys.stdout.write(text)


if __name__ == "__main__":
    main()
