"""Finding the torven program, copying a deck with its lateral files, and running it."""

import math
import os
import shutil
import subprocess
from pathlib import Path

__all__ = ["ProgramNotFound", "find_program", "deck_files", "copy_deck", "params_text", "run_program",
           "REPORT_EXTENSIONS"]

#: The reports a run writes beside its deck, by key of ``Run.files``: the extension
#: itself, or the suffix after the base name for the budget table.
REPORT_EXTENSIONS = {"OUT": ".OUT", "DBG": ".DBG", "TAL": ".TAL", "QDB": ".QDB", "XPL": ".XPL",
                     "WPL": ".WPL", "SED": ".SED", "csv": ".csv", "budget": "_budget.csv", "nc": ".nc"}

_SOURCE_TREE = Path(__file__).resolve().parents[2]


class ProgramNotFound(FileNotFoundError):
    """The torven program is not where the package looks for it."""


def find_program(program=None):
    """Path of the torven program: ``program`` when given, else $TORVEN_PROGRAM, else
    build/torven of the source tree this package belongs to, else ``torven`` on PATH."""
    tried = []
    candidates = []
    if program is not None:
        candidates.append(Path(program))
    else:
        env = os.environ.get("TORVEN_PROGRAM")
        if env:
            candidates.append(Path(env))
        candidates.append(_SOURCE_TREE / "build" / "torven")
        on_path = shutil.which("torven")
        if on_path:
            candidates.append(Path(on_path))
    for c in candidates:
        tried.append(str(c))
        if c.is_file() and os.access(c, os.X_OK):
            return c.resolve()
    where = ", ".join(tried) if tried else "nowhere"
    raise ProgramNotFound(
        "the torven program was not found (looked for: %s%s).\n"
        "Build it from the source tree:\n"
        "    cmake -S %s -B %s/build -DCMAKE_BUILD_TYPE=Release && cmake --build %s/build -j4\n"
        "or set TORVEN_PROGRAM to the path of the program."
        % (where, "" if program is not None else ", torven on PATH", _SOURCE_TREE, _SOURCE_TREE, _SOURCE_TREE))


def _significant(line):
    """True for a line the program reads as a record (not a comment, not blank-led)."""
    if not line or line[0] in " \t*":
        return False
    return line[:2].upper() != "CM"


def deck_files(deck):
    """The files a run of ``deck`` reads: the deck, then each lateral-inflow file its LI
    records name, as (source path, name the deck gives). A relative name is looked up beside
    the deck first, then from the current folder, as the program does; a file found in
    neither place is left out (the run then stops naming it)."""
    deck = Path(deck)
    files = [(deck.resolve(), deck.name)]
    with open(deck, encoding="latin-1") as f:
        for raw in f:
            line = raw.rstrip("\r\n")
            if not _significant(line) or line[:2].upper() != "LI":
                continue
            name = line[2:80].strip()
            if not name:
                continue
            p = Path(name)
            for c in ([p] if p.is_absolute() else [deck.parent / p, p]):
                if c.is_file():
                    files.append((c.resolve(), name))
                    break
    return files


def copy_deck(deck, workdir):
    """Copies ``deck`` and its lateral-inflow files into ``workdir``, where a run of the copy
    finds them under the names the deck gives. A lateral file named by an absolute path is
    read where it is. Returns the path of the copied deck."""
    workdir = Path(workdir)
    workdir.mkdir(parents=True, exist_ok=True)
    root = workdir.resolve()
    files = deck_files(deck)
    for source, name in files:
        p = Path(name)
        if p.is_absolute():
            continue
        target = (workdir / p).resolve()
        if root not in target.parents:
            raise ValueError("the lateral-inflow file '%s' of %s lies outside the deck's folder; name it by an "
                             "absolute path or move it beside the deck" % (name, deck))
        if target == source:
            continue
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(source, target)
    return workdir / files[0][1]


def params_text(params):
    """The text of a parameter file: ``params`` a mapping (or pandas Series) of names to
    values, each written as ``name = value``; a value that is None or NaN is left out."""
    lines = []
    for name, value in params.items():
        if value is None:
            continue
        x = float(value)
        if math.isnan(x):
            continue
        lines.append("%s = %r" % (name, x))
    return "".join(line + "\n" for line in lines)


def run_program(program, deck, workdir, threads=1, params_file=None, timeout=None, stdout=None, stderr=None,
                netcdf=False):
    """Runs the program on ``deck`` (a file in ``workdir``) from ``workdir``, with the
    NetCDF series too when ``netcdf``. Returns (exit status, timed out, console output,
    error output); the outputs are empty strings when ``stdout``/``stderr`` are open files
    they went to instead."""
    cmd = [str(program), "--threads", str(int(threads))]
    if params_file is not None:
        cmd += ["--params", str(params_file)]
    if netcdf:
        cmd.append("--netcdf")
    cmd += ["--", Path(deck).name]
    out = stdout if stdout is not None else subprocess.PIPE
    err = stderr if stderr is not None else subprocess.PIPE
    with subprocess.Popen(cmd, cwd=workdir, stdin=subprocess.DEVNULL, stdout=out, stderr=err) as proc:
        try:
            o, e = proc.communicate(timeout=timeout)
            timed_out = False
        except subprocess.TimeoutExpired:
            proc.kill()
            o, e = proc.communicate()
            timed_out = True
        status = proc.returncode
    decode = lambda b: b.decode("utf-8", "replace") if isinstance(b, bytes) else ""
    return status, timed_out, decode(o), decode(e)
