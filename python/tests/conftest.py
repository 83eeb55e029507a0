"""Shared pieces of the package's tests: the program, the examples, small decks, folder
snapshots."""

import hashlib
import os
import shutil
import sys
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]
PACKAGE_DIR = ROOT / "python"
if str(PACKAGE_DIR) not in sys.path:
    sys.path.insert(0, str(PACKAGE_DIR))
# Worker processes the tests start (a local Dask cluster) import the package as well.
os.environ["PYTHONPATH"] = os.pathsep.join(p for p in (str(PACKAGE_DIR), os.environ.get("PYTHONPATH")) if p)

import torven  # noqa: E402

EXAMPLES = ROOT / "examples"


@pytest.fixture(scope="session")
def program():
    return torven.find_program()


@pytest.fixture(scope="session")
def ensemble_cli(program):
    """The torven-ensemble command the build puts beside the program."""
    path = Path(os.environ.get("TORVEN_ENSEMBLE", program.parent / "torven-ensemble"))
    assert path.is_file(), "torven-ensemble is not beside the program: %s" % path
    return path


def snapshot(folder):
    """Every file under ``folder`` with its size and digest."""
    folder = Path(folder)
    return {str(p.relative_to(folder)): (p.stat().st_size, hashlib.sha256(p.read_bytes()).hexdigest())
            for p in sorted(folder.rglob("*")) if p.is_file()}


@pytest.fixture
def example(tmp_path):
    """Copies an example deck into a source folder of its own and returns its path."""
    def copy(name):
        src = tmp_path / "source"
        src.mkdir(exist_ok=True)
        return Path(shutil.copy(EXAMPLES / name, src / name))
    return copy


def card(ident, fields):
    """One record: the identifier, a 6-column field, then 8-column fields, right-aligned."""
    line = ident
    for k, f in enumerate(fields):
        w = 6 if k == 0 else 8
        line += str(f).rjust(w)
    return line + "\n"


def tiny_deck(metric=False, offset_stage=None, lateral=None, steps=3):
    """Three rectangular sections 20 ft wide on a slope of 0.0005, a stage table at the
    downstream control, 200 ft^3/s; with ``metric`` the same reach in metres (record MT).
    ``lateral`` names the lateral-inflow file of section 2."""
    lf = 0.3048 if metric else 1.0
    qf = 0.3048 ** 3 if metric else 1.0
    num = lambda x: ("%.4f" % x).rstrip("0").rstrip(".")
    text = "TT tiny reach\n" + ("MT\n" if metric else "") + card("NS", ["3"])
    for i, (sta, bed) in enumerate([(2000.0, 11.0), (1000.0, 10.5), (0.0, 10.0)]):
        lo, hi, w = num(bed * lf), num((bed + 10.0) * lf), num(20.0 * lf)
        text += card("ST", [num(sta * lf), "4", "1" if i == 2 else "0", "0"])
        text += card("ND", ["1", num(1000.0 * lf)])
        text += card("XS", ["0", hi, "0", lo, w, lo, w, hi]) + card("RH", ["0.030"])
        if i == 1 and lateral:
            text += "LI " + lateral + "\n"
    stage = 14.0 if offset_stage is None else offset_stage
    text += card("IT", [str(steps), "1", "1"]) + "QQ      TABLE\nSS      STAGE     TABLE\n" + card("TL", [str(steps)])
    text += card("SQ", [str(steps), num(200.0 * qf), num(stage * lf)])
    return text + card("PR", ["0", "1"]) + "END\n"
