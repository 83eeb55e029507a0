#!/usr/bin/python3
"""Ensemble throughput: N members of the sand-bed example on this machine's processors,
through torven.ensemble.run on the default executor (local processes) or on a Dask
LocalCluster, in a fresh folder each time. Prints the members per second of the ensemble
itself (the cluster's start excluded) and the wall time of a program run alone.

    /usr/bin/python3 bench/ensemble_bench.py local|dask|alone [MEMBERS] [WORKERS]

'alone' runs the bare program MEMBERS times in turn, as the yardstick of one member's cost.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "python"))
os.environ["PYTHONPATH"] = str(ROOT / "python")

import numpy as np  # noqa: E402
import pandas as pd  # noqa: E402

import torven  # noqa: E402

DECK = ROOT / "examples" / "sand_bed_year.dat"


def members(n):
    rng = np.random.default_rng(34)
    return pd.DataFrame({"roughness_scale": rng.uniform(0.8, 1.2, n), "sediment_inflow_scale": rng.uniform(0.5, 2.0, n)})


def main():
    how = sys.argv[1]
    n = int(sys.argv[2]) if len(sys.argv) > 2 else 200
    workers = int(sys.argv[3]) if len(sys.argv) > 3 else os.cpu_count()
    work = Path(tempfile.mkdtemp(prefix="torven-ens-bench-"))
    try:
        if how == "alone":
            shutil.copy(DECK, work / DECK.name)
            exe = str(torven.find_program())
            t0 = time.perf_counter()
            for _ in range(n):
                subprocess.run([exe, "--threads", "1", DECK.name], cwd=work, stdout=subprocess.DEVNULL, check=True)
            wall = time.perf_counter() - t0
            print("alone: %d runs in %.3f s, %.2f ms a run" % (n, wall, 1000.0 * wall / n))
            return
        table = members(n)
        if how == "local":
            t0 = time.perf_counter()
            st = torven.ensemble.run(DECK, table, work / "ens", max_workers=workers, progress=False)
            wall = time.perf_counter() - t0
        else:
            from distributed import Client, LocalCluster
            with LocalCluster(n_workers=workers, threads_per_worker=1, dashboard_address=None) as cluster, \
                    Client(cluster) as client:
                t0 = time.perf_counter()
                st = torven.ensemble.run(DECK, table, work / "ens", executor=client.get_executor(), progress=False)
                wall = time.perf_counter() - t0
        assert (st["state"] == "ok").all()
        print("%s: %d members on %d workers in %.3f s: %.1f members/s, member wall median %.2f ms"
              % (how, n, workers, wall, n / wall, 1000.0 * st["wall_s"].median()))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
