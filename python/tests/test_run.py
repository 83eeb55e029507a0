"""torven.run: a run on a copy of its deck, its series, budget, reports and stop message,
and the named parameters of --params."""

import csv
import re
from pathlib import Path

import pytest

import torven
from conftest import EXAMPLES, card, snapshot, tiny_deck


def series_from_text(path):
    """The time series as the csv module reads it: header and rows of numbers."""
    with open(path, newline="") as f:
        rows = list(csv.reader(f))
    return rows[0], [[float(x) for x in r] for r in rows[1:]]


@pytest.mark.parametrize("name", ["steady_reach.dat", "unsteady_reach.dat", "sand_bed_year.dat"])
def test_series_is_the_csv_of_the_run(example, tmp_path, name):
    deck = example(name)
    before = snapshot(deck.parent)
    r = torven.run(deck, workdir=tmp_path / "run")
    assert r.ok and r.status == 0 and r.message is None, r.message
    assert snapshot(deck.parent) == before  # the source folder is left as it was
    head, rows = series_from_text(r.files["csv"])
    frame = r.series
    assert list(frame.index.names) == ["time_days", "station"]
    assert list(frame.columns) == [h for h in head if h not in ("time_days", "station")]
    assert "discharge_cfs" in frame.columns and "wsel_ft" in frame.columns
    assert len(frame) == len(rows)
    t, st = head.index("time_days"), head.index("station")
    for (idx, values), row in zip(frame.iterrows(), rows):
        assert idx == (row[t], row[st])
        assert [float(values[c]) for c in frame.columns] == [row[head.index(c)] for c in frame.columns]
    assert set(r.files) >= {"OUT", "DBG", "TAL", "QDB", "csv"}
    assert all(p.parent == r.workdir for p in r.files.values())


def test_the_netcdf_series_is_among_the_files_when_asked_for(example, tmp_path):
    xarray = pytest.importorskip("xarray")
    plain = torven.run(example("sand_bed_year.dat"), workdir=tmp_path / "plain")
    assert plain.ok and "nc" not in plain.files
    r = torven.run(example("sand_bed_year.dat"), workdir=tmp_path / "nc", netcdf=True)
    assert r.ok, r.message
    assert r.files["nc"] == r.workdir / "sand_bed_year.nc"
    with xarray.open_dataset(r.files["nc"]) as ds:
        last = r.series.xs(365.0, level="time_days")
        assert list(ds["sed_in"].isel(time=-1).values) == list(last["sed_in_tons_per_day"])
        assert list(ds["wsel"].isel(time=-1).values) == list(last["wsel_ft"])


def sand_bed_inflow():
    """Sediment entering the sand-bed example over its year, tons by fraction, from the
    deck's own records: daily discharges (DD), the rating QR, the gradations IQ/IS."""
    steps, low, high = [], None, None
    for line in (EXAMPLES / "sand_bed_year.dat").read_text().splitlines():
        ident = line[:2]
        if ident == "DD":
            steps += [float(line[8:16])] * int(line[2:8])
        elif ident == "QR":
            a, b = float(line[2:8]), float(line[8:16])
        elif ident == "IQ":
            q_low, q_high = float(line[8:16]), float(line[16:24])
        elif ident == "IS":
            shares = [float(line[8 + 8 * k:16 + 8 * k]) / 100.0 for k in range(5)]
            low, high = (shares, high) if low is None else (low, shares)
    entered = [0.0] * 5
    for q in steps:
        w = min(max((q - q_low) / (q_high - q_low), 0.0), 1.0)
        for k in range(5):
            entered[k] += a * q ** b * (low[k] + (high[k] - low[k]) * w)
    return entered


def test_sand_bed_budget_closes_and_is_what_the_deck_feeds(example, tmp_path):
    r = torven.run(example("sand_bed_year.dat"), workdir=tmp_path)
    assert r.ok, r.message
    b = r.budget
    fractions = b.drop(index="total")
    assert list(fractions.index) == [1, 2, 3, 4, 5]
    entered = sand_bed_inflow()
    throughput = sum(entered)
    for k in range(1, 6):
        row = fractions.loc[k]
        assert row["entered_tons"] == pytest.approx(entered[k - 1], rel=1e-9)
        assert row["entered_tons"] - row["exited_tons"] - row["deposited_tons"] == pytest.approx(0.0, abs=1e-10 * throughput)
        # Deposits of the deck's one specific weight, 93 lb/ft^3.
        assert row["deposited_ft3"] * 93.0 / 2000.0 == pytest.approx(row["deposited_tons"], rel=1e-3, abs=1e-6 * throughput)
    total = b.loc["total"]
    assert total["deposited_tons"] == pytest.approx(fractions["deposited_tons"].sum(), abs=1e-10 * throughput)
    assert total["entered_tons"] == pytest.approx(throughput, rel=1e-9)
    # What left the reach is the load leaving the last station, step by step, in the series.
    last = r.series.xs(12, level="station")
    assert total["exited_tons"] == pytest.approx(last["sed_out_tons_per_day"].sum() * 1.0, rel=1e-12)


def masked(text):
    """A report without its clock lines and its list of parameters."""
    text = re.sub(r"(TIME OF RUN|RUN STARTED|RUN ENDED|DATE OF RUN| \* Run on)[^\n]*", "", text)
    return re.sub(r"\nParameters applied from file [^\n]*\n(?:.*\n)*?-{59}\n(?:.*\n)*?-{59}\n", "", text)


def test_roughness_factor_of_one_gives_the_unchanged_run(example, tmp_path):
    deck = example("sand_bed_year.dat")
    plain = torven.run(deck, workdir=tmp_path / "plain")
    one = torven.run(deck, workdir=tmp_path / "one", params={"roughness_scale": 1.0})
    assert plain.ok and one.ok
    for key in ("csv", "budget", "QDB"):
        assert one.files[key].read_bytes() == plain.files[key].read_bytes(), key
    for key in ("OUT", "DBG", "TAL", "WPL"):
        assert masked(one.files[key].read_text()) == masked(plain.files[key].read_text()), key
    assert "roughness_scale, sections 1-12            1.0000E+00" in one.files["OUT"].read_text()


def edit_fields(line, values, widths=(2, 6, 8, 8, 8, 8, 8, 8, 8, 8, 8)):
    """A record with fields 1.. replaced where ``values`` gives a value (None: kept)."""
    line = line.ljust(80)
    out, pos = line[:2], 2
    for k, w in enumerate(widths[1:]):
        field = line[pos:pos + w]
        v = values[k] if k < len(values) else None
        out += field if v is None else str(v).rjust(w)
        pos += w
    return out.rstrip()


def edit_deck(text, ident, change, occurrences=None):
    """The deck with every record ``ident`` (or the listed occurrences, from 1) changed."""
    lines, n = text.splitlines(), 0
    for i, line in enumerate(lines):
        if line[:2] == ident:
            n += 1
            if occurrences is None or n in occurrences:
                lines[i] = change(line)
    return "\n".join(lines) + "\n"


EQUIVALENT_DECKS = [
    ("roughness of sections 3 to 5 doubled", {"roughness_scale[3-5]": 2.0},
     lambda t: edit_deck(t, "RH", lambda l: edit_fields(l, ["0.1", "0.056", "0.1"]), occurrences={3, 4, 5})),
    ("upstream discharges doubled", {"upstream_discharge_scale": 2.0},
     lambda t: edit_deck(t, "DD", lambda l: edit_fields(l, [None, "%g" % (2 * float(l[8:16]))]))),
    ("sediment rating halved", {"sediment_inflow_scale": 0.5},
     lambda t: edit_deck(t, "QR", lambda l: edit_fields(l, ["0.0001"]))),
    ("rating curve of the outlet raised 0.5 ft", {"downstream_stage_offset": 0.5},
     lambda t: edit_deck(t, "RC", lambda l: edit_fields(l, [None, None, None, "50.3"]))),
]


@pytest.mark.parametrize("what,params,edit", EQUIVALENT_DECKS, ids=[c[0] for c in EQUIVALENT_DECKS])
def test_a_parameter_gives_the_run_of_the_deck_edited_by_hand(example, tmp_path, what, params, edit):
    deck = example("sand_bed_year.dat")
    edited = tmp_path / "edited" / "sand_bed_year.dat"
    edited.parent.mkdir()
    edited.write_text(edit(deck.read_text()))
    assert edited.read_text() != deck.read_text()
    by_params = torven.run(deck, workdir=tmp_path / "params", params=params)
    by_hand = torven.run(edited, workdir=tmp_path / "hand")
    assert by_params.ok and by_hand.ok, (by_params.message, by_hand.message)
    assert by_params.files["csv"].read_bytes() == by_hand.files["csv"].read_bytes()
    assert by_params.files["budget"].read_bytes() == by_hand.files["budget"].read_bytes()


@pytest.mark.parametrize("metric", [False, True], ids=["English", "metric"])
def test_stage_offset_raises_the_downstream_stage_by_its_length(tmp_path, metric):
    deck = tmp_path / "tiny.dat"
    deck.write_text(tiny_deck(metric=metric))
    base = torven.run(deck, workdir=tmp_path / "base")
    moved = torven.run(deck, workdir=tmp_path / "moved", params={"downstream_stage_offset": 0.5})
    assert base.ok and moved.ok, moved.message
    wsel = "wsel_m" if metric else "wsel_ft"
    stage = 14.0 * (0.3048 if metric else 1.0)
    outlet = moved.series.xs(3, level="station")[wsel]
    assert list(base.series.xs(3, level="station")[wsel]) == pytest.approx([stage] * 3, abs=1e-12)
    assert list(outlet) == pytest.approx([stage + 0.5] * 3, abs=1e-12)
    # Upstream the subcritical profile rises with it, less than the offset.
    rise = moved.series[wsel] - base.series[wsel]
    assert ((rise > 0.0) & (rise <= 0.5 + 1e-12)).all()
    unit = "(m)" if metric else "(ft)"
    assert "downstream_stage_offset %s" % unit in moved.files["OUT"].read_text()


def test_capacity_factor_of_zero_keeps_its_fraction_in_the_reach(example, tmp_path):
    deck = example("sand_bed_year.dat")
    base = torven.run(deck, workdir=tmp_path / "base").budget
    b = torven.run(deck, workdir=tmp_path / "held", params={"capacity_scale[3]": 0.0}).budget
    # Without capacity the fraction settles out of the load on its way down (what the
    # non-equilibrium deposition leaves in suspension at the last station is a trace).
    assert base.loc[3, "exited_tons"] > 0.1 * base.loc[3, "entered_tons"]
    assert b.loc[3, "exited_tons"] < 1e-6 * b.loc[3, "entered_tons"]
    assert b.loc[3, "deposited_tons"] == pytest.approx(b.loc[3, "entered_tons"], rel=1e-6)
    assert (b.drop(index=[3, "total"])["exited_tons"] > 0.0).all()


def test_higher_critical_shear_moves_less_sand(example, tmp_path):
    # The example with Meyer-Peter and Muller's formula, which has a threshold of motion.
    src = example("sand_bed_year.dat")
    deck = src.with_name("mpm.dat")
    deck.write_text(edit_deck(src.read_text(), "SE", lambda l: edit_fields(l, ["1"])))
    exited = []
    for f in (0.8, 1.0, 1.25):
        r = torven.run(deck, workdir=tmp_path / str(f), params={"critical_shear_scale": f})
        assert r.ok, r.message
        exited.append(r.budget.loc["total", "exited_tons"])
    assert exited[0] > exited[1] > exited[2] > 0.0


SAND, STEADY = "sand_bed_year.dat", "steady_reach.dat"
BAD_PARAMETERS = [
    (SAND, "roughnes_scale = 1\n", 1, "unknown parameter 'roughnes_scale'."),
    (SAND, "roughness_scale = 0\n", 1, "roughness_scale must be above 0 and at most 10, not 0."),
    (SAND, "roughness_scale = 10.5\n", 1, "roughness_scale must be above 0 and at most 10, not 10.5."),
    (SAND, "roughness_scale[3-40] = 1\n", 1, "roughness_scale[3-40]: the reach has 12 sections."),
    (SAND, "roughness_scale[5-3] = 1\n", 1, "the range of 'roughness_scale[5-3]' must be [I] or [I-J] with I <= J."),
    (SAND, "# trial 1\n\n  capacity_scale[2 = 1\n", 3, "the range of 'capacity_scale[2' must be [I] or [I-J]."),
    (SAND, "roughness_scale[2-4] = 1.1\nroughness_scale[4] = 1\n", 2,
     "roughness_scale is given twice for section 4 (lines 1 and 2)."),
    (SAND, "upstream_discharge_scale = abc\n", 1, "the value 'abc' of upstream_discharge_scale is not a number."),
    (SAND, "upstream_discharge_scale = nan\n", 1, "the value 'nan' of upstream_discharge_scale is not a number."),
    (SAND, "upstream_discharge_scale[2] = 1\n", 1, "upstream_discharge_scale takes no range."),
    (SAND, "upstream_discharge_scale = 1\nupstream_discharge_scale = 2\n", 2,
     "upstream_discharge_scale is given twice (lines 1 and 2)."),
    (SAND, "sediment_inflow_scale\n", 1, "sediment_inflow_scale needs a value: sediment_inflow_scale = VALUE."),
    (SAND, "sediment_inflow_scale = -1\n", 1, "sediment_inflow_scale must be between 0 and 100, not -1."),
    (SAND, "capacity_scale[6] = 2\n", 1, "capacity_scale[6]: the run has 5 size fractions."),
    (SAND, "capacity_scale = 2\ncapacity_scale[5] = 1\n", 2, "capacity_scale is given twice for fraction 5 (lines 1 and 2)."),
    (SAND, "critical_shear_scale = 1.2\n", 1, "critical_shear_scale: transport equation 4 has no critical shear stress."),
    (SAND, "downstream_stage_offset = 200\n", 1, "downstream_stage_offset must be between -100 and 100 ft, not 200."),
    (STEADY, "sediment_inflow_scale = 1\n", 1, "sediment_inflow_scale: the run has no sediment transport."),
    (STEADY, "capacity_scale[1] = 1\n", 1, "capacity_scale: the run has no sediment transport."),
]


@pytest.mark.parametrize("name,text,line,reason", BAD_PARAMETERS, ids=[c[1].strip() for c in BAD_PARAMETERS])
def test_a_wrong_parameter_stops_the_run_naming_its_line(example, tmp_path, name, text, line, reason):
    params = tmp_path / "trial.txt"
    params.write_text(text)
    r = torven.run(example(name), workdir=tmp_path / "run", params=params)
    assert not r.ok and r.status == 1
    first = "ERROR in parameter file params.txt, line %d: %s" % (line, reason)
    assert r.files["OUT"].read_text().endswith("\n%s\nTORVEN stopped.\n" % first)
    assert r.message.startswith(first + " (details in"), r.message
    assert "Parameters known: roughness_scale, upstream_discharge_scale" in r.files["DBG"].read_text()
    assert "csv" not in r.files  # stopped before any step


def test_parameters_given_as_a_mapping_are_listed_in_their_order(example, tmp_path):
    params = {"critical_shear_scale": None, "roughness_scale[2]": 1.5, "capacity_scale[1-2]": 0.5,
              "downstream_stage_offset": -0.25}
    r = torven.run(example(SAND), workdir=tmp_path, params=params)
    assert r.ok, r.message
    assert (tmp_path / "params.txt").read_text() == \
        "roughness_scale[2] = 1.5\ncapacity_scale[1-2] = 0.5\ndownstream_stage_offset = -0.25\n"
    table = ("\nParameters applied from file params.txt\n"
             " Line  Parameter                                      Value\n" + "-" * 59 + "\n"
             "    1  roughness_scale, section 2                1.5000E+00\n"
             "    2  capacity_scale, fractions 1-2             5.0000E-01\n"
             "    3  downstream_stage_offset (ft)             -2.5000E-01\n" + "-" * 59 + "\n")
    assert table in r.files["OUT"].read_text()
    assert table in r.files["DBG"].read_text()


def test_a_stage_pushed_below_the_bed_of_the_model_stops_with_its_message(example, tmp_path):
    r = torven.run(example(SAND), workdir=tmp_path, params={"downstream_stage_offset": -100})
    assert not r.ok and r.status == 1
    assert "rating-curve stage of time step 1" in r.message and "station" in r.message


def test_an_error_of_the_deck_is_the_message(tmp_path):
    deck = tmp_path / "typo.dat"
    deck.write_text(tiny_deck().replace("ND     1", "NX     1", 1))
    r = torven.run(deck, workdir=tmp_path / "run")
    assert not r.ok and r.status != 0
    assert "record ND expected" in r.message and "NX" in r.message


def test_a_run_past_its_timeout_is_stopped(example, tmp_path):
    r = torven.run(example(SAND), workdir=tmp_path, timeout=0.001)
    assert r.timed_out and not r.ok and r.status < 0
    assert r.message == "the run was stopped after the timeout of 0.001 s"
    assert r.budget is None


def test_lateral_files_are_copied_and_the_source_folder_left_alone(tmp_path):
    src = tmp_path / "source"
    (src / "lat").mkdir(parents=True)
    (src / "lat" / "side.lat").write_text(card("DD", ["3", "25"]))
    deck = src / "tiny.dat"
    deck.write_text(tiny_deck(lateral="lat/side.lat"))
    before = snapshot(src)
    r = torven.run(deck, workdir=tmp_path / "run")
    assert r.ok, r.message
    assert snapshot(src) == before
    assert (r.workdir / "lat" / "side.lat").read_text() == (src / "lat" / "side.lat").read_text()
    assert list(r.series.xs(3, level="station")["discharge_cfs"]) == [225.0] * 3


def test_a_missing_program_says_how_to_build_it(example, tmp_path):
    with pytest.raises(torven.ProgramNotFound) as err:
        torven.run(example(SAND), workdir=tmp_path, program=tmp_path / "no-such-torven")
    text = str(err.value)
    assert "no-such-torven" in text and "cmake -S" in text and "cmake --build" in text and "TORVEN_PROGRAM" in text
    assert not list(tmp_path.glob("*.OUT"))


@pytest.mark.parametrize("last,stopped", [
    ("run stopped at step 2\n", 2),
    ("# run stopped at step 2: see RUN.DBG\n", 2),
    ("", None),
])
def test_series_of_a_stopped_run_ends_where_the_run_stopped(tmp_path, last, stopped):
    path = tmp_path / "RUN.csv"
    path.write_text("step,time_days,station,location_ft,wsel_ft\n"
                    "1,1,1,100,10.5\n1,1,2,0,10\n2,2,1,100,10.75\n2,2,2,0,10.25\n" + last)
    frame, step = torven.read_series(path, with_stop=True)
    assert step == stopped
    assert list(frame["step"]) == [1, 1, 2, 2]
    assert list(frame.index) == [(1, 1), (1, 2), (2, 1), (2, 2)]
    assert list(frame["wsel_ft"]) == [10.5, 10.0, 10.75, 10.25]


@pytest.mark.parametrize("stderr,expected", [
    ("torven: WARNING: record SG ...\ntorven: ERROR in record ST at line 12 (details in RUN.DBG)\n",
     "ERROR in record ST at line 12 (details in RUN.DBG)"),
    ("", "ERROR: the water surface ...\nTORVEN stopped."),
])
def test_stop_message_is_the_last_line_on_standard_error_else_the_report(tmp_path, stderr, expected):
    (tmp_path / "RUN.DBG").write_text("header\n\n  a table\n\nERROR: the water surface ...\nTORVEN stopped.\n")
    assert torven.results.stop_message(tmp_path / "RUN.dat", 1, stderr) == expected
    assert torven.results.stop_message(tmp_path / "RUN.dat", 0, stderr) is None
