#!/usr/bin/env python3
"""Writes a large synthetic input file: a natural reach at fixed bed over a hydrograph.

    python3 bench/make_input.py SECTIONS POINTS STEPS [-o FILE] [--boundary rating|stage] [--seed N]
                                [--unsteady OPTION]
    python3 bench/make_input.py --case c [-o FILE]

The reach is a meandering sand channel between grassed floodplains and valley walls,
surveyed every 500 ft on a gentle slope, with channel width, depth, bank heights and
floodplain roughness changing slowly from section to section. Each section has three
roughness subdivisions (left overbank, channel, right overbank). The flow is a year-like
hydrograph, one discharge per step of one day: a seasonal swell and two floods on a base
flow. The downstream stage comes from a rating curve (records TQ, NC, RC) or a stage
table (records TL, SQ), both at the normal depth of the last section. No sediment is
modelled, and nothing is printed per step and no plot file is written.

With --unsteady 2 or 3 the same reach runs under that unsteady flow option in hourly steps
(one hydraulic step each): the hydrograph becomes an hourly table of the upstream inflow
(records UT, UB) and the downstream boundary a stage-discharge table of the last section's
normal stages (records DT, D0, DB).
"""

import argparse
import math
import random
import sys

SPACING = 500.0       # ft between sections
SLOPE = 0.0004        # bed slope of the reach
DATUM = 100.0         # ft, thalweg at the downstream end
Q_BASE = 1800.0       # ft^3/s
Q_PEAKS = ((0.30, 0.05, 14000.0), (0.70, 0.035, 9000.0))  # (time, width, rise) as year fractions
MANNING_K = 1.486


def field(value, width):
    """`value` right-aligned in `width` columns, as precise as fits (with a blank before it
    where there is room)."""
    for room in (width - 1, width):
        if isinstance(value, int):
            candidates = [str(value)]
        else:
            candidates = [f"{value:.{d}f}" for d in range(6, -1, -1)]
        for text in candidates:
            if "." in text:
                text = text.rstrip("0")
                if text.endswith("."):
                    text += "0"
            if len(text) <= room:
                return text.rjust(width)
    raise ValueError(f"{value} does not fit in {width} columns")


def record(ident, *values):
    """A record: identifier in columns 1-2, the first value in 3-8, the others in 8 columns."""
    parts = [ident]
    for k, v in enumerate(values):
        width = 6 if k == 0 else 8
        parts.append(v.rjust(width) if isinstance(v, str) else field(v, width))
    line = "".join(parts)
    assert len(line) <= 80, line
    return line


def smooth_noise(rng, n, scale, corr):
    """`n` values of a slowly varying random series (first-order autoregression)."""
    out, v = [], 0.0
    for _ in range(n):
        v = corr * v + math.sqrt(1.0 - corr * corr) * rng.gauss(0.0, 1.0)
        out.append(scale * v)
    return out


def spread(a, b, n):
    """`n` evenly spaced abscissae from a to b, both included."""
    if n == 1:
        return [b]
    return [a + (b - a) * k / (n - 1) for k in range(n)]


def section(i, nsec, npts, var):
    """Points (x, z), subdivision edges and roughness of section i (1 = upstream)."""
    thalweg = DATUM + SLOPE * SPACING * (nsec - i) + 0.25 * var["bed"][i - 1]
    depth = 9.0 + var["depth"][i - 1]                 # channel depth below the lower bank
    width = 130.0 + 25.0 * var["width"][i - 1]        # channel top width
    bend = var["bend"][i - 1]                         # -1..1: thalweg toward the left or right bank
    left_plain = 320.0 + 60.0 * var["left"][i - 1]
    right_plain = 300.0 - 60.0 * var["left"][i - 1] + 30.0 * var["width"][i - 1]
    bank_left = thalweg + depth + 0.4 * bend
    bank_right = thalweg + depth - 0.4 * bend

    n_left = max(3, round(0.3 * npts))
    n_right = max(3, round(0.3 * npts))
    n_chan = npts - n_left - n_right
    if n_chan < 3:
        raise SystemExit("at least 9 points per section are needed")

    pts = []
    # Left overbank: valley wall, then a floodplain falling gently toward the channel.
    xl_bank = left_plain
    xs = [0.0] + spread(40.0, xl_bank, n_left - 1)
    for k, x in enumerate(xs):
        if k == 0:
            z = bank_left + 7.5
        else:
            u = (xl_bank - x) / (xl_bank - 40.0)
            z = bank_left + 1.8 * u + 0.15 * math.sin(0.05 * x + i)
        pts.append((x, z))
    # Channel: an asymmetric trough, deepest toward the outer bank of the bend.
    xr_bank = xl_bank + width
    centre = 0.5 + 0.18 * bend
    for k in range(1, n_chan + 1):
        t = k / (n_chan + 1)
        x = xl_bank + width * t
        if t <= centre:
            v = t / centre
            bank = bank_left
        else:
            v = (1.0 - t) / (1.0 - centre)
            bank = bank_right
        shape = math.sin(0.5 * math.pi * v) ** 1.5
        z = bank - (bank - thalweg) * shape
        pts.append((x, z))
    # Right overbank: floodplain rising away from the channel, then the valley wall.
    x_end = xr_bank + right_plain
    xs = spread(xr_bank, x_end - 40.0, n_right - 1) + [x_end]
    for k, x in enumerate(xs):
        if k == len(xs) - 1:
            z = bank_right + 7.5
        else:
            u = (x - xr_bank) / (x_end - 40.0 - xr_bank)
            z = bank_right + 1.5 * u + 0.15 * math.cos(0.04 * x + i)
        pts.append((x, z))

    pts = [(round(x, 1), round(z, 2)) for x, z in pts]
    edges = (pts[n_left - 1][0], pts[n_left + n_chan][0], 9999.0)
    rough = (round(0.060 + 0.010 * var["grass"][i - 1], 3), 0.035, round(0.070 + 0.010 * var["grass"][i - 1], 3))
    return pts, edges, rough


def conveyance(pts, edges, rough, z):
    """Conveyance of the section at stage z: the sum over its three subdivisions (Manning)."""
    area = [0.0, 0.0, 0.0]
    per = [0.0, 0.0, 0.0]
    for (xa, za), (xb, zb) in zip(pts, pts[1:]):
        k = 0 if xb <= edges[0] else (1 if xb <= edges[1] else 2)
        da, db = z - za, z - zb
        if da <= 0.0 and db <= 0.0:
            continue
        if da < 0.0 or db < 0.0:
            wet = max(da, db)
            frac = wet / (abs(db - da) or 1.0)
            dx = (xb - xa) * frac
            area[k] += 0.5 * wet * dx
            per[k] += math.hypot(dx, wet)
        else:
            area[k] += 0.5 * (da + db) * (xb - xa)
            per[k] += math.hypot(xb - xa, zb - za)
    total = 0.0
    for k in range(3):
        if area[k] > 0.0 and per[k] > 0.0:
            total += MANNING_K * area[k] * (area[k] / per[k]) ** (2.0 / 3.0) / rough[k]
    return total


def normal_stage(pts, edges, rough, q):
    """Stage of uniform flow q on the reach slope."""
    lo, hi = min(z for _, z in pts), max(z for _, z in pts) + 30.0
    for _ in range(60):
        mid = 0.5 * (lo + hi)
        if conveyance(pts, edges, rough, mid) * math.sqrt(SLOPE) < q:
            lo = mid
        else:
            hi = mid
    return 0.5 * (lo + hi)


def hydrograph(nsteps):
    """One discharge per step: a seasonal swell and two floods on a base flow."""
    flows = []
    for k in range(nsteps):
        t = (k + 0.5) / nsteps
        q = Q_BASE * (1.0 + 0.4 * math.sin(2.0 * math.pi * (t - 0.15)))
        for centre, spread_, rise in Q_PEAKS:
            q += rise * math.exp(-0.5 * ((t - centre) / spread_) ** 2)
        flows.append(round(q))
    return flows


def case_c():
    """The lines of benchmark case C: 101 sections 200 m apart on a slope of 0.0004, every one
    the same 8-point compound trapezoid (a channel 60 m wide at the bottom and 5 m deep with
    2:1 banks, floodplains 20 m wide, valley walls 3 m high), Manning n 0.03 over the whole
    section, metric; 365 daily steps of two floods on a base flow, the downstream stage at
    the normal depth of the last section, printing every 30 steps."""
    nsec, spacing, slope, n_manning = 101, 200.0, 0.0004, 0.03
    shape = ((0.0, 8.0), (20.0, 5.0), (40.0, 5.0), (50.0, 0.0), (110.0, 0.0), (120.0, 5.0), (140.0, 5.0),
             (160.0, 8.0))

    def points(i):
        base = 100.0 + slope * spacing * (nsec - i)
        return [(x, round(base + dz, 2)) for x, dz in shape]

    def conveyance_m(pts, z):
        # Metric Manning conveyance at stage z, the whole section one channel.
        area = per = 0.0
        for (xa, za), (xb, zb) in zip(pts, pts[1:]):
            da, db = z - za, z - zb
            if da <= 0.0 and db <= 0.0:
                continue
            if da < 0.0 or db < 0.0:
                wet = max(da, db)
                dx = (xb - xa) * wet / abs(db - da)
                area += 0.5 * wet * dx
                per += math.hypot(dx, wet)
            else:
                area += 0.5 * (da + db) * (xb - xa)
                per += math.hypot(xb - xa, zb - za)
        return area ** (5.0 / 3.0) / per ** (2.0 / 3.0) / n_manning

    def stage(q):
        # Normal stage of the last section. Near bankfull the compound section has two
        # (in the channel, and over the floodplains): the upper one is taken. The search
        # goes down through the stretches between point elevations to the first that
        # holds a root.
        pts = points(nsec)
        levels = sorted({z for _, z in pts}, reverse=True)
        kq = q / math.sqrt(slope)
        for top, bottom in zip(levels, levels[1:]):
            lo, hi = bottom + 1e-9, top
            if not (conveyance_m(pts, lo) < kq <= conveyance_m(pts, hi)):
                continue
            for _ in range(200):
                z = 0.5 * (lo + hi)
                if conveyance_m(pts, z) < kq:
                    lo = z
                else:
                    hi = z
            return round(0.5 * (lo + hi), 3)
        raise ValueError(f"no normal depth for {q} m3/s")

    lines = [
        "TT Benchmark case C: 101 sections 200 m apart, slope 0.0004",
        "TT Compound trapezoid of 8 points, Manning n = 0.03, one stream tube",
        "TT 365 daily steps, upstream Q and downstream stage series, fixed bed",
        "* Metric input and reports (MT). Sections upstream to downstream; ST gives",
        "* the distance above the downstream end (m). One roughness subdivision",
        "* (ND 1, edge 9999 m): the whole section is one channel, with",
        "* no overbank subdivision. Loss coefficient 0. The last section holds",
        "* the imposed stage (control switch 1, type 1).",
        "MT",
        record("NS", nsec, len(shape)),
    ]
    for i in range(1, nsec + 1):
        control = 1 if i == nsec else 0
        lines.append(record("ST", round(spacing * (nsec - i)), len(shape), control, control, 0, 0, 0))
        lines.append(record("ND", 1, 9999))
        pts = points(i)
        for k in range(0, len(pts), 5):
            lines.append(record("XS", *[v for p in pts[k:k + 5] for v in p]))
        lines.append(record("RH", n_manning))
    lines += [
        "* RE 4: harmonic mean of the friction slopes, Q^2/(0.5(K1^2+K2^2)),",
        "* an averaging common to standard-step models",
        "RE     4MANNING",
        record("NT", 1, 1),
        record("IT", 365, 1, 1),
        "QQ      TABLE OF DISCHARGES",
        "SS      STAGE     TABLE",
        record("TL", 365),
        "* steps, discharge (m3/s), downstream stage (m); step k holds the",
        "* values of day k-1 of the hydrograph (t = (k-1) days)",
    ]
    for t in range(365):
        q = round(80.0 + 420.0 * math.exp(-((t - 150) / 25.0) ** 2) + 150.0 * math.exp(-((t - 300) / 10.0) ** 2), 3)
        lines.append(record("SQ", 1, q, stage(q)))
    lines += [record("PR", 1, 30), "END"]
    return lines


def steady_boundary(boundary, flows, last, n):
    """Records of the discharges and the downstream boundary of the steady flow option."""
    lines = []
    if boundary == "rating":
        lines.append("SS      RATING    TABLE")
        for k in range(0, len(flows), 10):
            lines.append(record("TQ", *flows[k:k + 10]))
        # Stage = a Q^b + c with c at the thalweg, fitted to the normal depths of the last
        # section over a range of flows wider than the hydrograph's.
        thalweg = min(z for _, z in last[0])
        qlo, qhi = 0.5 * min(flows), 1.5 * max(flows)
        qs = [qlo * (qhi / qlo) ** (k / 11.0) for k in range(12)]
        xs = [math.log(q) for q in qs]
        ys = [math.log(normal_stage(*last, q) - thalweg) for q in qs]
        xm, ym = sum(xs) / len(xs), sum(ys) / len(ys)
        b = sum((x - xm) * (y - ym) for x, y in zip(xs, ys)) / sum((x - xm) ** 2 for x in xs)
        coef = math.exp(ym - b * xm)
        lines.append(record("NC", 1))
        lines.append(record("RC", n, coef, b, thalweg))
    else:
        lines.append("SS      STAGE     TABLE")
        lines.append(record("TL", len(flows)))
        for q in flows:
            lines.append(record("SQ", 1, q, round(normal_stage(*last, q), 2)))
    return lines


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("sections", type=int, nargs="?", help="number of cross sections (2 to 2000)")
    ap.add_argument("points", type=int, nargs="?", help="points per section (at least 9)")
    ap.add_argument("steps", type=int, nargs="?", help="number of time steps of one day")
    ap.add_argument("--case", choices=("c",), help="write benchmark case C (bench/reach_c.dat) instead")
    ap.add_argument("-o", "--output", help="file to write (default: standard output)")
    ap.add_argument("--boundary", choices=("rating", "stage"), default="rating",
                    help="downstream boundary: rating curve (TQ, NC, RC) or stage table (TL, SQ)")
    ap.add_argument("--seed", type=int, default=1, help="seed of the section variation")
    ap.add_argument("--unsteady", type=int, choices=(2, 3),
                    help="unsteady flow option: hourly steps, inflow table and stage-discharge table")
    a = ap.parse_args(argv)
    if a.case:
        write("\n".join(case_c()) + "\n", a.output)
        return
    if None in (a.sections, a.points, a.steps):
        ap.error("give SECTIONS POINTS STEPS, or --case c")
    if not (2 <= a.sections <= 2000 and a.points >= 9 and a.steps >= 1):
        ap.error("need 2 to 2000 sections, at least 9 points per section and 1 step")

    rng = random.Random(a.seed)
    n = a.sections
    var = {
        "bed": smooth_noise(rng, n, 1.0, 0.8),
        "depth": smooth_noise(rng, n, 0.8, 0.9),
        "width": smooth_noise(rng, n, 1.0, 0.9),
        "bend": [math.sin(2.0 * math.pi * i / 14.0) for i in range(n)],
        "left": smooth_noise(rng, n, 1.0, 0.95),
        "grass": smooth_noise(rng, n, 1.0, 0.9),
    }
    flows = hydrograph(a.steps)

    lines = [
        f"TT Synthetic reach: {n} sections of {a.points} points, {int(SPACING)} ft apart",
        f"TT Hydrograph of {a.steps} daily steps, {'rating curve' if a.boundary == 'rating' else 'stage table'}"
        " at the downstream end",
        "TT Fixed bed, no sediment transport",
        record("NS", n, a.points),
    ]
    last = None
    for i in range(1, n + 1):
        pts, edges, rough = section(i, n, a.points, var)
        control = 1 if i == n else 0
        loss = 0.0 if i in (1, n) else 0.1
        lines.append(record("ST", round(SPACING * (n - i)), a.points, control, control, 0, 0, loss))
        lines.append(record("ND", 3, *edges))
        for k in range(0, len(pts), 5):
            lines.append(record("XS", *[v for p in pts[k:k + 5] for v in p]))
        lines.append(record("RH", *rough))
        last = (pts, edges, rough)

    lines.append("RE     1MANNING")
    if a.unsteady:
        lines.append(record("NT", 3, a.unsteady, 1))
        lines.append(record("IT", a.steps, 1, 1) + " hours")
        # Hour k of the inflow is the discharge of step k; hour 0 repeats the first.
        lines.append(record("UT", 2, len(flows) + 1))
        for k, q in enumerate([flows[0]] + flows):
            lines.append("UB" + field(float(k), 14) + field(float(q), 8))
        qlo, qhi = 0.5 * min(flows), 1.5 * max(flows)
        qs = [qlo * (qhi / qlo) ** (k / 11.0) for k in range(12)]
        lines.append(record("DT", 3, len(qs)))
        lines.append(record("D0", round(normal_stage(*last, flows[0]), 2)))
        for q in qs:
            lines.append("DB" + field(round(q, 1), 14) + field(round(normal_stage(*last, q), 2), 8))
    else:
        lines.append(record("NT", 3, 1))
        lines.append(record("IT", a.steps, 1, 1))
        lines.append("QQ      TABLE OF DISCHARGES")
        lines += steady_boundary(a.boundary, flows, last, n)
    lines.append(record("PR", 0, a.steps + 1))
    lines.append("END")

    write("\n".join(lines) + "\n", a.output)


def write(text, output):
    if output:
        with open(output, "w") as f:
            f.write(text)
    else:
        sys.stdout.write(text)


if __name__ == "__main__":
    main()
