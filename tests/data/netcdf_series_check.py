"""Checks a run's NetCDF series against its CSV table and its cross-section plot file.

    netcdf_series_check.py RUN.nc RUN.csv RUN.XPL NPRINT

Opens RUN.nc with xarray as a user would, and requires: every variable that names a CSV
column holds that column's numbers exactly; the times are the elapsed days; the stations,
their locations and the mesh through them; a bed record at the start and at every NPRINT-th
step whose points are those of the plot file (printed to five digits) and whose lowest
point is the thalweg of the CSV table. Prints what differs and exits 1; prints "ok" else.
"""
import sys

import numpy as np
import pandas as pd
import xarray as xr

nc_path, csv_path, xpl_path, nprint = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
faults = []


def need(ok, what):
    if not ok:
        faults.append(what)


ds = xr.open_dataset(nc_path)
csv = pd.read_csv(csv_path, float_precision="round_trip")
nsec = int(csv.station.max())
nts = int(csv.step.max())
need(ds.sizes["station"] == nsec and ds.sizes["time"] == len(csv) // nsec, "dimensions")

# The unit a CSV column's name ends in, as UDUNITS writes it.
UNITS = {"_ft": "ft", "_m": "m", "_cfs": "ft3 s-1", "_m3s": "m3 s-1", "_fps": "ft s-1", "_ms": "m s-1",
         "_tons_per_day": "short_ton day-1", "_tonnes_per_day": "tonne day-1", "_mm": "mm", "froude": "1"}

columns = 0
for name, var in ds.variables.items():
    col = var.attrs.get("csv_column")
    if col is None:
        continue
    need(col in csv.columns, f"{name}: no CSV column {col}")
    if col not in csv.columns:
        continue
    columns += 1
    for suffix, unit in UNITS.items():
        if col.endswith(suffix) and col not in ("station", "step"):
            need(var.attrs.get("units") == unit, f"{name}: units {var.attrs.get('units')}, column {col}")
            break
    if var.dims == ("time", "station"):
        need(np.array_equal(var.values.reshape(-1), csv[col].values), f"{name} differs from {col}")
    elif name == "time":
        days = (var.values - np.datetime64("2000-01-01")) / np.timedelta64(1, "D")
        need(np.allclose(days, csv[col].values[::nsec], rtol=0, atol=1e-9), "time differs from time_days")
    elif var.dims == ("time",):
        need(np.array_equal(var.values, csv[col].values[::nsec]), f"{name} differs from {col}")
    elif var.dims == ("station",):
        need(np.array_equal(var.values, csv[col].values[:nsec]), f"{name} differs from {col}")
need(columns == len(csv.columns), f"{columns} variables name CSV columns, the table has {len(csv.columns)}")

# The mesh: a node at every station, along x at the locations; an edge between neighbours.
mesh = ds["mesh1d"].attrs
need(mesh.get("cf_role") == "mesh_topology" and mesh.get("topology_dimension") == 1, "mesh1d attributes")
need(np.array_equal(ds.mesh1d_node_x.values, csv.iloc[:nsec, 3].values), "mesh node x")
edges = ds.mesh1d_edge_nodes.values
need(edges.shape == (nsec - 1, 2) and np.array_equal(edges[:, 1] - edges[:, 0], np.ones(nsec - 1)), "mesh edges")

# Bed records: the start, then every printed step.
steps = list(ds.bed_step.values)
need(steps == [0] + list(range(nprint, nts + 1, nprint)), f"bed steps {steps}")

# The plot file (after a line of the run's date in some runs): a line with the number of sections, then per section a line
# "location points step" and the points as (elevation, lateral coordinate).
plots = {}
with open(xpl_path) as f:
    lines = [line for line in f.read().split("\n") if not line.lstrip().startswith("*")]
k = 0
while k < len(lines) and lines[k].strip():
    n = int(lines[k].split()[0])
    k += 1
    for i in range(n):
        head = lines[k].split()
        npts, step = int(head[1]), int(head[2])
        pts = np.array([[float(v) for v in lines[k + 1 + j].split()] for j in range(npts)])
        plots[(step, i)] = pts
        k += 1 + npts
for r, step in enumerate(steps):
    for i in range(nsec):
        npts = int(ds.bed_points.values[r, i])
        z = ds.bed_elevation.values[r, i]
        x = ds.bed_offset.values[r, i]
        need(np.all(np.isnan(z[npts:])) and not np.any(np.isnan(z[:npts])), f"bed fill at step {step}")
        pts = plots.get((step, i))
        need(pts is not None and len(pts) == npts, f"plot points of station {i + 1} at step {step}")
        if pts is not None and len(pts) == npts:
            need(np.allclose(z[:npts], pts[:, 0], rtol=1e-5, atol=0), f"bed elevations at step {step}")
            need(np.allclose(x[:npts], pts[:, 1], rtol=1e-5, atol=1e-9), f"bed offsets at step {step}")
        if step > 0:
            thalweg = csv.thalweg_ft if "thalweg_ft" in csv else csv.thalweg_m
            row = (step - 1) * nsec + i
            need(np.nanmin(z) == thalweg.values[row], f"lowest bed point and thalweg, station {i + 1} step {step}")

if faults:
    print("\n".join(faults))
    sys.exit(1)
print("ok")
