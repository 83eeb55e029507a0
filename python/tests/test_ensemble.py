"""torven.ensemble and torven-ensemble: members in folders of their own on any executor,
failed and unfinished members run again, and the same results from every way of running."""

import io
import json
import os
import signal
import subprocess
import sys
import time
from pathlib import Path

import numpy as np
import pandas as pd
import pytest

import torven
from torven.progress import Progress
from conftest import EXAMPLES, snapshot

SAND = "sand_bed_year.dat"


def twenty_members():
    return pd.DataFrame({"roughness_scale": np.linspace(0.8, 1.2, 20),
                         "sediment_inflow_scale": np.linspace(0.5, 2.0, 20)})


def member_files(outdir):
    """Every file of the ensemble folder outside the members' own folders and its deck."""
    return sorted(str(p.relative_to(outdir)) for p in Path(outdir).rglob("*")
                  if p.is_file() and not p.relative_to(outdir).parts[0].startswith(("member-", "deck")))


def statuses_on_disk(outdir):
    return {p.parent.name: p.read_text() for p in sorted(Path(outdir).glob("member-*/status.json"))}


@pytest.fixture(scope="module")
def source(tmp_path_factory):
    """The sand-bed example in a source folder of its own, and a snapshot of that folder."""
    src = tmp_path_factory.mktemp("source")
    deck = src / SAND
    deck.write_bytes((EXAMPLES / SAND).read_bytes())
    return deck, snapshot(src)


@pytest.fixture(scope="module")
def reference(source, tmp_path_factory):
    """The twenty members on the default executor: outdir, statuses, collected results."""
    deck, _ = source
    outdir = tmp_path_factory.mktemp("local")
    statuses = torven.ensemble.run(deck, twenty_members(), outdir, max_workers=2, progress=False)
    results, _ = torven.ensemble.collect(outdir)
    return outdir, statuses, results


def test_twenty_members_on_the_default_executor_and_a_dask_cluster_agree(source, reference, tmp_path):
    distributed = pytest.importorskip("distributed")
    deck, before = source
    outdir, statuses, results = reference
    assert (statuses["state"] == "ok").all(), statuses["message"]
    assert list(statuses.index) == list(range(1, 21))

    on_dask = tmp_path / "dask"
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None) as cluster, \
            distributed.Client(cluster) as client:
        dask_statuses = torven.ensemble.run(deck, twenty_members(), on_dask, executor=client.get_executor(),
                                            progress=False)
    assert (dask_statuses["state"] == "ok").all(), dask_statuses["message"]
    pids = {json.loads(p.read_text())["pid"] for p in on_dask.glob("member-*/status.json")}
    assert len(pids) == 2  # both workers ran members
    dask_results, _ = torven.ensemble.collect(on_dask)
    pd.testing.assert_frame_equal(dask_results, results, check_exact=True)

    # Member 7 is the run of row 7 of the table, as a single run gives it.
    row = twenty_members().iloc[6]
    single = torven.run(deck, workdir=tmp_path / "single", params=row)
    mine = results[results["member"] == 7].set_index(["time_days", "station"])
    assert (mine["roughness_scale"] == row["roughness_scale"]).all()
    pd.testing.assert_frame_equal(mine[single.series.columns], single.series, check_exact=True)

    # Nothing was written outside the members' folders, and the source is as it was.
    assert snapshot(deck.parent) == before
    for d in (outdir, on_dask):
        assert member_files(d) == [".lock", "ensemble.json", "members.csv"]
        assert [p.name for p in (d / "deck").iterdir()] == [SAND]
        for member in Path(d).glob("member-*"):
            names = {p.name for p in member.iterdir()}
            assert {"DONE", "status.json", "params.txt", SAND, "sand_bed_year.csv"} <= names


def test_a_failed_member_is_recorded_and_run_again_alone(source, tmp_path, capsys):
    deck, _ = source
    members = pd.DataFrame({"downstream_stage_offset": [0.0, 0.25, 0.5, -100.0, 0.75, 1.0]})
    st = torven.ensemble.run(deck, members, tmp_path, max_workers=2)
    assert list(st["state"]) == ["ok", "ok", "ok", "failed", "ok", "ok"]
    assert st.loc[4, "status"] == 1
    assert "the rating-curve stage of time step 1" in st.loc[4, "message"]
    err = capsys.readouterr().err
    assert "member 4 failed: " in err and "6/6 done, 1 failed" in err
    first = statuses_on_disk(tmp_path)

    # A second call finds every member finished: nothing runs, the failure stays.
    st = torven.ensemble.run(deck, members, tmp_path, max_workers=2, progress=False)
    assert statuses_on_disk(tmp_path) == first
    assert st.loc[4, "state"] == "failed"

    # Asked to, it runs the failed member again, and only it.
    st = torven.ensemble.run(deck, members, tmp_path, max_workers=2, retry_failed=True, progress=False)
    again = statuses_on_disk(tmp_path)
    assert [k for k in first if first[k] != again[k]] == ["member-0004"]
    assert st.loc[4, "state"] == "failed"

    # With its parameter mended it runs again, alone, and completes.
    members.loc[3, "downstream_stage_offset"] = -0.5
    st = torven.ensemble.run(deck, members, tmp_path, max_workers=2, progress=False)
    mended = statuses_on_disk(tmp_path)
    assert [k for k in first if again[k] != mended[k]] == ["member-0004"]
    assert (st["state"] == "ok").all()
    results, statuses = torven.ensemble.collect(tmp_path)
    assert sorted(results["member"].unique()) == [1, 2, 3, 4, 5, 6]

    # A failed member is listed, not dropped without a word.
    members.loc[3, "downstream_stage_offset"] = -100.0
    torven.ensemble.run(deck, members, tmp_path, max_workers=2, progress=False)
    with pytest.warns(UserWarning, match="1 of 6 members did not complete"):
        results, statuses = torven.ensemble.collect(tmp_path)
    assert 4 not in set(results["member"]) and statuses.loc[4, "state"] == "failed"


def test_an_ensemble_killed_half_way_completes_without_running_the_done_members_again(source, ensemble_cli, tmp_path):
    deck, _ = source
    members = pd.DataFrame({"roughness_scale": np.linspace(0.8, 1.2, 40)})
    table = tmp_path / "members.csv"
    members.to_csv(table, index=False)
    outdir = tmp_path / "ens"
    proc = subprocess.Popen([sys.executable, str(ensemble_cli), "run", str(deck), str(table), str(outdir), "-j", "2",
                             "--quiet"], start_new_session=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    deadline = time.monotonic() + 60
    while len(list(outdir.glob("member-*/DONE"))) < 4 and time.monotonic() < deadline and proc.poll() is None:
        time.sleep(0.002)
    os.killpg(proc.pid, signal.SIGKILL)
    proc.wait()
    killed = pd.Timestamp.now(tz="UTC")
    done = {p.parent.name for p in outdir.glob("member-*/DONE")}
    assert 4 <= len(done) < 40
    before = {k: v for k, v in statuses_on_disk(outdir).items() if k in done}

    st = torven.ensemble.run(deck, members, outdir, max_workers=2, progress=False)
    assert (st["state"] == "ok").all() and len(st) == 40
    after = statuses_on_disk(outdir)
    assert {k: after[k] for k in done} == before  # the members done before the kill were left alone
    reruns = [json.loads(after[k]) for k in after if k not in done]
    assert len(reruns) == 40 - len(done)
    assert all(pd.Timestamp(r["start"]) > killed for r in reruns)


def test_members_run_one_by_one_under_gnu_parallel_give_the_same_results(source, reference, ensemble_cli, tmp_path):
    if subprocess.run(["sh", "-c", "command -v parallel"], stdout=subprocess.DEVNULL).returncode != 0:
        pytest.skip("GNU parallel is not installed")
    deck, _ = source
    _, _, results = reference
    table = tmp_path / "members.csv"
    twenty_members().to_csv(table, index=False)
    outdir = tmp_path / "ens"
    cli = [sys.executable, str(ensemble_cli)]
    run = lambda *a, **kw: subprocess.run(cli + [str(x) for x in a], capture_output=True, text=True, **kw)
    assert run("prepare", deck, table, outdir).stdout == "20 members in %s\n" % outdir
    assert run("members", outdir, "--todo").stdout == "".join("%d\n" % k for k in range(1, 21))
    line = "%s members %s | parallel -j 2 %s member %s {}" % (" ".join(cli), outdir, " ".join(cli), outdir)
    par = subprocess.run(line, shell=True, capture_output=True, text=True)
    assert par.returncode == 0, par.stderr
    assert sorted(par.stdout.splitlines()) == sorted("member %d: ok" % k for k in range(1, 21))
    status = run("status", outdir)
    assert status.returncode == 0 and status.stdout == "20 members: 20 ok\n"
    assert run("members", outdir, "--todo").stdout == ""

    mine, _ = torven.ensemble.collect(outdir)
    pd.testing.assert_frame_equal(mine, results, check_exact=True)
    collected = run("collect", outdir, "-o", tmp_path / "all.csv")
    assert collected.returncode == 0
    from_cli = pd.read_csv(tmp_path / "all.csv", float_precision="round_trip")
    pd.testing.assert_frame_equal(from_cli, results, check_dtype=False, check_exact=True)

    # A member asked for again is done: it is not run a second time.
    kept = (outdir / "member-0003" / "status.json").read_text()
    again = run("member", outdir, 3)
    assert again.returncode == 0 and again.stdout == "member 3: already done\n"
    assert (outdir / "member-0003" / "status.json").read_text() == kept
    wrong = run("member", outdir, 21)
    assert wrong.returncode == 2 and "the ensemble has members 1 to 20" in wrong.stderr


def test_a_failed_member_fails_its_command_for_the_job_scheduler(source, ensemble_cli, tmp_path):
    deck, _ = source
    table = tmp_path / "members.csv"
    pd.DataFrame({"capacity_scale[9]": [1.0]}).to_csv(table, index=False)
    cli = [sys.executable, str(ensemble_cli)]
    subprocess.run(cli + ["prepare", str(deck), str(table), str(tmp_path / "ens")], check=True, capture_output=True)
    r = subprocess.run(cli + ["member", str(tmp_path / "ens"), "1"], capture_output=True, text=True)
    assert r.returncode == 1
    assert "member 1: failed: ERROR in parameter file params.txt, line 1: capacity_scale[9]: the run has 5 size " \
           "fractions." in r.stderr
    status = subprocess.run(cli + ["status", str(tmp_path / "ens")], capture_output=True, text=True)
    assert status.returncode == 1 and status.stdout.startswith("1 members: 1 failed\nmember 1 failed (exit status 1): ")


class Terminal(io.StringIO):
    def isatty(self):
        return True


@pytest.mark.parametrize("tty", [False, True], ids=["lines", "bar"])
def test_progress_counts_members_failures_rate_and_time_left(tty):
    stream = Terminal() if tty else io.StringIO()
    p = Progress(4, skipped=2, stream=stream, every=0.0)
    for k, ok in [(1, True), (2, False), (3, True), (4, True)]:
        p.update({"member": k, "ok": ok, "state": "ok" if ok else "failed", "message": "ERROR: bad\nTORVEN stopped."})
    p.close()
    text = stream.getvalue()
    assert "4/4 done, 1 failed" in text and "members/s" in text and "left" in text
    if tty:
        assert "\r[" + "#" * 30 + "]" in text
        assert "member 2" not in text
    else:
        assert "\r" not in text
        lines = text.splitlines()
        assert lines[0] == "torven-ensemble: 4 members to run, 2 already done"
        assert "torven-ensemble: member 2 failed: ERROR: bad | TORVEN stopped." in lines
        assert lines[-1].startswith("torven-ensemble: 4/4 done, 1 failed, ") and lines[-1].endswith(" in all")
