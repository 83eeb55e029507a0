"""Ensembles: many runs of one deck, one member a row of parameters, each in a folder of
its own under one ensemble folder.

Layout of an ensemble folder::

    OUTDIR/ensemble.json      the deck's name and digest, the parameter names, the count
    OUTDIR/members.csv        member number and parameters of every member
    OUTDIR/deck/              the deck and its lateral-inflow files, as every member starts
    OUTDIR/member-0001/       member 1: its copy of the deck, params.txt, its reports,
                              status.json, and DONE once it has finished

A member writes only inside its own folder. ``status.json`` (exit status, message, start,
end, wall time) is written next to last and the ``DONE`` marker last, each by writing a
temporary file and renaming it, so that a member killed half-way is never taken for done.
A member holds a lock on its folder while it runs: two processes never run the same member
at once.
"""

import concurrent.futures as cf
import csv
import datetime
import fcntl
import hashlib
import json
import math
import os
import shutil
import socket
import sys
import time
import uuid
import warnings
from pathlib import Path

from .program import copy_deck, deck_files, find_program, params_text, run_program
from .progress import Progress
from .results import read_series, stop_message

__all__ = ["run", "collect", "status", "prepare", "run_member", "member_dir", "members_to_run"]

FORMAT = 1
_LOCK = ".lock"


def _now():
    return datetime.datetime.now(datetime.timezone.utc).astimezone().isoformat(timespec="milliseconds")


def _write_atomic(path, text):
    """Writes ``text`` to ``path`` through a temporary file in the same folder and a rename:
    a reader finds the old file or the new one, never a part of it. (No flush to the disk:
    after a crash of the machine a status that did not reach it reads as no status, and its
    member as unfinished, which is run again.)"""
    path = Path(path)
    tmp = path.with_name(".%s.%s.tmp" % (path.name, uuid.uuid4().hex))
    with open(tmp, "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(tmp, path)


def _sha256_files(paths):
    h = hashlib.sha256()
    for p in paths:
        h.update(Path(p).name.encode() + b"\0")
        h.update(Path(p).read_bytes())
        h.update(b"\0")
    return h.hexdigest()


class _Ensemble:
    """What ensemble.json and members.csv say about an ensemble folder."""

    def __init__(self, outdir):
        self.outdir = Path(outdir).resolve()
        try:
            info = json.loads((self.outdir / "ensemble.json").read_text())
        except FileNotFoundError:
            raise FileNotFoundError("%s is no ensemble folder (no ensemble.json); create it with "
                                    "torven.ensemble.run or torven-ensemble prepare" % self.outdir) from None
        self.deck = info["deck"]
        self.deck_sha256 = info["deck_sha256"]
        self.parameters = info["parameters"]
        self.count = int(info["members"])
        self.width = int(info["width"])
        self._params = None

    def params(self):
        """Parameters of every member, as {member: {name: value}}; a blank cell is no entry."""
        if self._params is None:
            rows = {}
            with open(self.outdir / "members.csv", newline="") as f:
                for row in csv.DictReader(f):
                    k = int(row["member"])
                    rows[k] = {n: float(row[n]) for n in self.parameters if row[n] != ""}
            self._params = rows
        return self._params

    def member_dir(self, k):
        return self.outdir / ("member-%0*d" % (self.width, k))


def member_dir(outdir, k):
    """The folder of member ``k`` (from 1) of the ensemble in ``outdir``."""
    return _Ensemble(outdir).member_dir(k)


def _inputs_digest(deck_sha256, params):
    return hashlib.sha256((deck_sha256 + "\n" + params_text(params)).encode()).hexdigest()


def _read_status(folder):
    """The status of a member that has finished (its DONE marker is there), else None."""
    if not (folder / "DONE").is_file():
        return None
    try:
        return json.loads((folder / "status.json").read_text())
    except (OSError, ValueError):
        return None


def _check_members(members):
    import pandas as pd

    if not isinstance(members, pd.DataFrame):
        raise TypeError("members must be a pandas DataFrame: one row a member, one column a parameter")
    names = [str(c) for c in members.columns]
    if len(set(names)) != len(names):
        raise ValueError("members has two columns of the same name")
    for c in members.columns:
        if not pd.api.types.is_numeric_dtype(members[c]):
            raise ValueError("the column %r of members is not numeric" % (c,))
    if len(members) == 0:
        raise ValueError("members has no rows: an ensemble needs at least one member")
    return names


def prepare(deck, members, outdir):
    """Makes ``outdir`` the folder of an ensemble of ``deck`` with the members of
    ``members`` (a DataFrame, one row a member numbered from 1 in row order, one column a
    parameter of ``torven --params``; a blank cell leaves that parameter out for that
    member). A folder prepared before keeps its members' results: those whose deck and
    parameters are unchanged count as done. Returns the number of members. Refused while
    an ensemble run works in the folder; members run by other means (a job array) should
    not be running either."""
    outdir = Path(outdir).resolve()
    outdir.mkdir(parents=True, exist_ok=True)
    with open(outdir / _LOCK, "a") as guard:
        try:
            fcntl.flock(guard, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except BlockingIOError:
            raise RuntimeError("an ensemble run is working in %s" % outdir) from None
        return _prepare(deck, members, outdir)


def _prepare(deck, members, outdir):
    names = _check_members(members)
    outdir = Path(outdir).resolve()
    outdir.mkdir(parents=True, exist_ok=True)
    sources = [src for src, _ in deck_files(deck)]
    digest = _sha256_files(sources)
    deck_dir = outdir / "deck"
    old = None
    try:
        old = json.loads((outdir / "ensemble.json").read_text())
    except (OSError, ValueError):
        pass
    if old is None or old.get("deck_sha256") != digest or not deck_dir.is_dir():
        # Copied beside the ensemble first and then put in place, so that no member ever
        # starts from half a deck.
        tmp = outdir / (".deck.%s.tmp" % uuid.uuid4().hex)
        copy_deck(deck, tmp)
        if deck_dir.exists():
            shutil.rmtree(deck_dir)
        os.replace(tmp, deck_dir)
    width = max(4, len(str(len(members))))
    if old is not None and int(old.get("width", 4)) != width and any(outdir.glob("member-*")):
        width = int(old["width"])
        if len(str(len(members))) > width:
            raise ValueError("%s holds members numbered in %d digits; use a new folder for %d members"
                             % (outdir, width, len(members)))
    lines = [",".join(["member"] + names)]
    for k, row in enumerate(members.itertuples(index=False), start=1):
        cells = [str(k)]
        for v in row:
            x = float(v)
            cells.append("" if math.isnan(x) else repr(x))
        lines.append(",".join(cells))
    _write_atomic(outdir / "members.csv", "\n".join(lines) + "\n")
    info = {"format": FORMAT, "deck": Path(deck).name, "deck_sha256": digest, "parameters": names,
            "members": len(members), "width": width, "updated": _now()}
    _write_atomic(outdir / "ensemble.json", json.dumps(info, indent=1) + "\n")
    return len(members)


def _member_state(ens, k, params):
    """'ok', 'failed' or 'unfinished', and the status read, for member k as asked now."""
    st = _read_status(ens.member_dir(k))
    if st is None:
        return "unfinished", None
    if st.get("inputs_sha256") != _inputs_digest(ens.deck_sha256, params):
        return "changed", st
    return ("ok" if st.get("ok") else "failed"), st


def members_to_run(outdir, retry_failed=False):
    """Members of the ensemble in ``outdir`` that a run would start: those that never
    finished, those whose deck or parameters changed since they ran, and with
    ``retry_failed`` those that failed."""
    ens = _Ensemble(outdir)
    todo = []
    for k, p in sorted(ens.params().items()):
        state, _ = _member_state(ens, k, p)
        if state in ("unfinished", "changed") or (state == "failed" and retry_failed):
            todo.append(k)
    return todo


def run_member(outdir, k, program=None, threads=1, timeout=None, retry_failed=False, force=False, params=None,
               token=None):
    """Runs member ``k`` of the ensemble in ``outdir`` in its own folder, unless it is done
    (finished with its present deck and parameters: ok, or failed and ``retry_failed``
    false) and not ``force``. Returns its status (a dict, as status.json holds it) with
    'skipped' true when it did not run. Safe to call from any process on any machine that
    sees the folder: a member already running elsewhere is skipped with state 'running'.
    ``params`` are the member's parameters when the caller has them at hand (else they are
    read from members.csv). ``token`` is ignored; it makes each submission of a member
    distinct to executors that cache calls by their arguments."""
    del token
    ens = _Ensemble(outdir)
    if params is None:
        params = ens.params()[k]
    folder = ens.member_dir(k)
    folder.mkdir(exist_ok=True)
    lock = open(folder / _LOCK, "a")
    try:
        try:
            fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except BlockingIOError:
            return {"member": k, "state": "running", "ok": False, "skipped": True,
                    "message": "member %d is being run by another process" % k}
        state, st = _member_state(ens, k, params)
        if not force and (state == "ok" or (state == "failed" and not retry_failed)):
            st = dict(st)
            st["skipped"] = True
            st["state"] = state
            return st
        return _run_in(ens, k, folder, params, program, threads, timeout)
    finally:
        lock.close()


def _run_in(ens, k, folder, params, program, threads, timeout):
    exe = find_program(program)
    # A fresh folder: the marker first, so that a folder half cleared is not done.
    for name in ("DONE", "status.json"):
        try:
            (folder / name).unlink()
        except FileNotFoundError:
            pass
    for p in folder.iterdir():
        if p.name == _LOCK:
            continue
        if p.is_dir() and not p.is_symlink():
            shutil.rmtree(p)
        else:
            p.unlink()
    deck = copy_deck(ens.outdir / "deck" / ens.deck, folder)
    (folder / "params.txt").write_text(params_text(params))
    start = _now()
    t0 = time.perf_counter()
    with open(folder / "console.txt", "wb") as out, open(folder / "stderr.txt", "wb") as err:
        status, timed_out, _, _ = run_program(exe, deck, folder, threads=threads, params_file="params.txt",
                                              timeout=timeout, stdout=out, stderr=err)
    wall = time.perf_counter() - t0
    ok = status == 0 and not timed_out
    if timed_out:
        message = "the run was stopped after the timeout of %g s" % timeout
    elif ok:
        message = None
    else:
        message = stop_message(deck, status, (folder / "stderr.txt").read_text(errors="replace"),
                               (folder / "console.txt").read_text(errors="replace"))
    st = {"member": k, "state": "ok" if ok else "failed", "ok": ok, "status": status, "message": message,
          "start": start, "end": _now(), "wall_s": wall, "host": socket.gethostname(), "pid": os.getpid(),
          "params": params, "inputs_sha256": _inputs_digest(ens.deck_sha256, params), "skipped": False}
    _write_atomic(folder / "status.json", json.dumps(st, indent=1) + "\n")
    _write_atomic(folder / "DONE", st["end"] + "\n")
    return st


def status(outdir):
    """The state of every member of the ensemble in ``outdir``, indexed by member: state
    ('ok', 'failed', 'unfinished', or 'changed' when its deck or parameters changed since it
    ran), exit status, message, start, end, wall time in seconds, host, and its parameters."""
    import pandas as pd

    ens = _Ensemble(outdir)
    rows = []
    for k, p in sorted(ens.params().items()):
        state, st = _member_state(ens, k, p)
        st = st or {}
        row = {"member": k, "state": state, "status": st.get("status"), "message": st.get("message"),
               "start": st.get("start"), "end": st.get("end"), "wall_s": st.get("wall_s"), "host": st.get("host")}
        for n in ens.parameters:
            row[n] = p.get(n, math.nan)
        rows.append(row)
    frame = pd.DataFrame(rows).set_index("member")
    frame["status"] = frame["status"].astype("Int64")
    return frame


def run(deck, members, outdir, executor=None, retry_failed=False, threads=1, timeout=None, progress=None,
        program=None, max_workers=None):
    """Runs the ensemble of ``deck`` and the parameter rows of ``members`` in ``outdir``
    and returns the status table (see :func:`status`).

    ``members`` is a DataFrame: row i (from 0) is member i + 1, each column a parameter of
    ``torven --params`` (``roughness_scale``, ``capacity_scale[2]``...). A second call skips
    the members that are done and runs those that never finished (a killed ensemble), those
    whose parameters changed, and with ``retry_failed`` those that failed.

    ``executor`` is any ``concurrent.futures.Executor``: None runs on the processors this
    process may use (``max_workers`` of them, default all); ``distributed.Client(...).get_executor()``
    on a Dask cluster; ``mpi4py.futures.MPIPoolExecutor()`` on an MPI pool. The workers
    must see ``outdir`` and import this package. Each member runs the program on
    ``threads`` threads and is stopped after ``timeout`` seconds. ``progress`` (default:
    on) reports on standard error, as a bar on a terminal and as lines otherwise.

    One run at a time works in an ensemble folder: a second one waits for the first to end
    (and for the worker processes of a run that was killed to finish their members)."""
    find_program(program)  # a program missing here is said before anything runs
    outdir = Path(outdir).resolve()
    outdir.mkdir(parents=True, exist_ok=True)
    guard = open(outdir / _LOCK, "a")
    try:
        try:
            fcntl.flock(guard, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except BlockingIOError:
            # Another run, or the workers of one that was killed and are finishing their
            # members: once they are gone their members are done and this run goes on.
            if progress is not False:
                sys.stderr.write("torven-ensemble: waiting for the other run working in %s to end\n" % outdir)
                sys.stderr.flush()
            fcntl.flock(guard, fcntl.LOCK_EX)
        count = _prepare(deck, members, outdir)
        todo = members_to_run(outdir, retry_failed)
        wanted = _Ensemble(outdir).params()
        report = Progress(len(todo), skipped=count - len(todo), enabled=progress is not False)
        own = executor is None
        if own:
            executor = cf.ProcessPoolExecutor(max_workers=max_workers or len(os.sched_getaffinity(0)))
        try:
            # Each worker finds the program as this process does (``program``, else
            # $TORVEN_PROGRAM, else the build of the source tree), on its own machine.
            futures = {executor.submit(run_member, str(outdir), k, None if program is None else str(program), threads,
                                       timeout, retry_failed, False, wanted[k], uuid.uuid4().hex): k for k in todo}
            for fut in cf.as_completed(futures):
                k = futures[fut]
                try:
                    st = fut.result()
                except Exception as exc:  # a worker that could not run the member at all
                    st = {"member": k, "state": "error", "ok": False, "message": "%s: %s" % (type(exc).__name__, exc)}
                report.update(st)
        finally:
            if own:
                executor.shutdown(wait=True, cancel_futures=True)
            report.close()
    finally:
        guard.close()
    return status(outdir)


def collect(outdir, include_failed=False, variables=None):
    """The results of the ensemble in ``outdir``: (results, statuses).

    ``results`` is one long DataFrame with a row per member, step and station: the columns
    member, the member's parameters, step, time_days, station, and the columns of the time
    series (all of them, or those named in ``variables``). It holds the members that
    completed, and with ``include_failed`` also the rows a failed member wrote before it
    stopped. ``statuses`` is the table of :func:`status`, which lists every member; a
    warning names how many are missing from the results."""
    import pandas as pd

    ens = _Ensemble(outdir)
    statuses = status(outdir)
    base = Path(ens.deck).stem if Path(ens.deck).suffix else ens.deck
    frames = []
    for k, row in statuses.iterrows():
        if not (row["state"] == "ok" or (include_failed and row["state"] == "failed")):
            continue
        path = ens.member_dir(k) / (base + ".csv")
        if not path.is_file():
            continue
        f = read_series(path).reset_index()
        if variables is not None:
            keep = ["step", "time_days", "station"]
            f = f[keep + [v for v in variables if v not in keep]]
        lead = {"member": k}
        for n in ens.parameters:
            lead[n] = row[n]
        f = pd.concat([pd.DataFrame(lead, index=f.index), f], axis=1)
        frames.append(f)
    missing = int((statuses["state"] != "ok").sum())
    if missing:
        failed = int((statuses["state"] == "failed").sum())
        warnings.warn("%d of %d members did not complete (%d failed, %d unfinished or changed): see the status table"
                      % (missing, len(statuses), failed, missing - failed), stacklevel=2)
    if frames:
        results = pd.concat(frames, ignore_index=True)
    else:
        results = pd.DataFrame(columns=["member"] + list(ens.parameters) + ["step", "time_days", "station"])
    return results, statuses
