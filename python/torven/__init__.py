"""Runs of the torven river model from Python, and ensembles of them.

``torven.run(deck)`` runs the program on a copy of a deck in a folder of its own and
returns a :class:`Run`: exit status, stop message, the time series as a pandas table, the
sediment budget and the paths of the reports. ``torven.ensemble`` runs many members of one
deck with different parameters on any ``concurrent.futures.Executor``.
"""

import shutil
import tempfile
import time
from pathlib import Path

from .program import ProgramNotFound, copy_deck, find_program, params_text, run_program
from .results import read_budget, read_series, report_files, stop_message

__all__ = ["run", "Run", "ProgramNotFound", "find_program", "read_series", "read_budget", "ensemble"]


class Run:
    """One run of the program. ``ok`` is true when it completed; ``status`` is its exit
    status (negative: ended by that signal, as when a timeout killed it); ``message`` the
    reason it stopped (None when it completed); ``files`` the reports it wrote, by key
    (OUT, DBG, TAL, QDB, XPL, WPL, SED, csv, budget, and nc for the NetCDF series of a run
    asked for it). ``series`` and ``budget`` are read from the files when first asked for."""

    def __init__(self, deck, workdir, status, timed_out, stdout, stderr, wall_time, params=None, timeout=None):
        self.deck = Path(deck)
        self.workdir = Path(workdir)
        self.status = status
        self.timed_out = timed_out
        self.stdout = stdout
        self.stderr = stderr
        self.wall_time = wall_time
        self.params = dict(params) if params else {}
        self.ok = status == 0 and not timed_out
        if timed_out:
            self.message = "the run was stopped after the timeout of %g s" % timeout
        else:
            self.message = stop_message(self.deck, status, stderr, stdout)
        self._series = None
        self._stopped_at = None

    def __repr__(self):
        state = "ok" if self.ok else "stopped (%s)" % (self.message or self.status)
        return "<torven.Run %s in %s: %s>" % (self.deck.name, self.workdir, state)

    @property
    def files(self):
        return report_files(self.deck)

    @property
    def series(self):
        """The .csv time series: a DataFrame indexed by (time_days, station), the units in
        the column names. A stopped run has the rows of the steps it finished."""
        if self._series is None:
            path = self.files.get("csv")
            if path is None:
                raise FileNotFoundError("the run wrote no time series (%s): %s" % (self.deck, self.message))
            self._series, self._stopped_at = read_series(path, with_stop=True)
        return self._series

    @property
    def stopped_at_step(self):
        """The step a stopped run's time series says it stopped at, when it says so."""
        if self._series is None and "csv" in self.files:
            _ = self.series
        return self._stopped_at

    @property
    def budget(self):
        """The sediment budget by size fraction (rows 1..NF and 'total'; tons or tonnes as
        the deck's units), None for a fixed-bed run or a run that did not complete."""
        path = self.files.get("budget")
        if path is None or not self.ok:
            return None
        return read_budget(path)


def run(deck, workdir=None, threads=1, params=None, timeout=None, program=None, netcdf=False):
    """Runs the program on ``deck`` and returns a :class:`Run`.

    The deck and the lateral-inflow files its LI records name are copied into ``workdir``
    (a new temporary folder when None), and the run writes its reports there. ``params``
    gives named changes as for ``torven --params``: a mapping such as
    ``{"roughness_scale[3-7]": 1.2, "upstream_discharge_scale": 1.1}``, or the path of a
    parameter file. ``timeout`` (seconds) stops a run that takes longer. ``program`` is the
    path of the torven program (default: see :func:`find_program`). ``netcdf`` asks for the
    NetCDF series as well (``torven --netcdf``; ``Run.files["nc"]``)."""
    exe = find_program(program)
    if workdir is None:
        workdir = tempfile.mkdtemp(prefix="torven-")
    workdir = Path(workdir)
    copied = copy_deck(deck, workdir)
    for old in report_files(copied).values():
        old.unlink()
    params_file = None
    given = None
    if params is not None:
        params_file = workdir / "params.txt"
        if isinstance(params, (str, Path)):
            if Path(params).resolve() != params_file.resolve():
                shutil.copyfile(params, params_file)
        else:
            given = dict(params.items())
            params_file.write_text(params_text(given))
    t0 = time.perf_counter()
    status, timed_out, out, err = run_program(exe, copied, workdir, threads=threads,
                                              params_file=params_file.name if params_file else None, timeout=timeout,
                                              netcdf=netcdf)
    wall = time.perf_counter() - t0
    return Run(copied, workdir, status, timed_out, out, err, wall, params=given, timeout=timeout)


from . import ensemble  # noqa: E402  (the ensemble module builds on the names above)
