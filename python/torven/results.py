"""Reading what a run wrote: the time series, the sediment budget, the stop message."""

import io
import re
from pathlib import Path

from .program import REPORT_EXTENSIONS

__all__ = ["read_series", "read_budget", "stop_message", "report_files", "base_of"]

# A line the program writes in place of the rows a stopped run did not reach.
_STOP_LINE = re.compile(r"stopped\D*?(\d+)", re.IGNORECASE)


def base_of(deck):
    """The base name the reports of ``deck`` take: the deck's path without its extension."""
    deck = Path(deck)
    return deck.with_suffix("") if deck.suffix else deck


def report_files(deck):
    """The reports of a run of ``deck`` that exist, by key (OUT, DBG, ..., csv, budget, nc)."""
    base = str(base_of(deck))
    found = {}
    for key, ext in REPORT_EXTENSIONS.items():
        p = Path(base + ext)
        if p.is_file():
            found[key] = p
    return found


def _split_stop_line(text):
    """The rows of a time-series table, and the step a stopped run names in the line it ends
    with (None for a table that ends with rows)."""
    end = len(text.rstrip())
    last_start = text.rfind("\n", 0, end) + 1
    last = text[last_start:end].strip()
    if not last or last[0].isdigit() or last_start == 0:
        return text, None
    m = _STOP_LINE.search(last)
    return text[:last_start], int(m.group(1)) if m else None


def read_series(path, with_stop=False):
    """The .csv time series of a run as a DataFrame indexed by (time_days, station), the
    other columns as the file names them (units in the names). With ``with_stop`` returns
    (frame, step) where step is the step a stopped run's closing line names, else None."""
    import pandas as pd

    with open(path, encoding="utf-8") as f:
        text = f.read()
    rows, stopped = _split_stop_line(text)
    # The numbers are written in their shortest exact form: read back to the last bit.
    frame = pd.read_csv(io.StringIO(rows), float_precision="round_trip")
    frame = frame.set_index(["time_days", "station"])
    return (frame, stopped) if with_stop else frame


def read_budget(path):
    """The sediment budget table of a run (<base>_budget.csv) indexed by fraction: 1, 2, ...
    and 'total'; None when the file has no rows (a run that stopped)."""
    import pandas as pd

    frame = pd.read_csv(path, dtype={"fraction": str}, float_precision="round_trip")
    if frame.empty:
        return None
    frame["fraction"] = [int(x) if x.isdigit() else x for x in frame["fraction"]]
    return frame.set_index("fraction")


def _paragraph_before(lines, k):
    """Lines k and those above it up to the first blank one, stripped, as one text."""
    first = k
    while first > 0 and lines[first - 1].strip():
        first -= 1
    return "\n".join(l.strip() for l in lines[first:k + 1])


def _report_message(path):
    """The message a stopped run left at the end of a report: the paragraph that ends with
    its 'stopped' line, or else the report's last paragraph (a run stops right after its
    message)."""
    try:
        with open(path, encoding="latin-1") as f:
            lines = f.read().splitlines()
    except OSError:
        return None
    for k in range(len(lines) - 1, -1, -1):
        if re.search(r"\bstopped\b[.!]?\s*$", lines[k], re.IGNORECASE):
            return _paragraph_before(lines, k)
    for k in range(len(lines) - 1, -1, -1):
        if lines[k].strip():
            return _paragraph_before(lines, k)
    return None


def stop_message(deck, status, stderr="", stdout=""):
    """Why a run of ``deck`` stopped: the last line the program wrote to standard error
    when there is one (a stop writes its reason last, after the program's name), else the message at the end of its
    .DBG or .OUT report, else the end of its console output, else the exit status. None for
    a run that completed (status 0)."""
    if status == 0:
        return None
    err = [line.strip() for line in stderr.splitlines() if line.strip()]
    if err:
        last = err[-1]
        return last[len("torven: "):] if last.startswith("torven: ") else last
    base = str(base_of(deck))
    for ext in (".DBG", ".OUT"):
        m = _report_message(base + ext)
        if m:
            return m
    tail = [l.strip() for l in stdout.splitlines() if l.strip() and not l.strip().startswith("PERCENT")]
    for line in reversed(tail[-5:]):
        if "ERROR" in line.upper() or "stopped" in line:
            return "\n".join(t for t in tail[-3:] if t)
    if status is not None and status < 0:
        return "the program was ended by signal %d" % -status
    return "the program ended with exit status %s" % status
