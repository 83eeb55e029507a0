#!/usr/bin/python3
"""Fingerprint of the data behind the figures in docs/: for each time series given, the
columns the figures draw, each value to four significant figures, hashed. Round-off of
the last digits leaves it unchanged; a change of the results shows.

    figures_fingerprint.py RUN.csv ... > docs/figures.fingerprint
"""
import csv
import hashlib
import os
import sys

DRAWN = ("step", "time_days", "station", "location", "discharge", "wsel", "thalweg",
         "bed_change", "sed_out", "sed_in")


def fingerprint(path):
    with open(path, newline="") as f:
        rows = list(csv.reader(f))
    header = rows[0]
    keep = [k for k, name in enumerate(header) if name.startswith(DRAWN)]
    digest = hashlib.sha256()
    digest.update(",".join(header[k] for k in keep).encode())
    for row in rows[1:]:
        if row and row[0].startswith("#"):
            digest.update(",".join(row).encode())
            continue
        digest.update((",".join(f"{float(row[k]):.4g}" for k in keep) + "\n").encode())
    return digest.hexdigest()


def main(paths):
    for path in paths:
        print(f"{os.path.basename(path)} {fingerprint(path)}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
