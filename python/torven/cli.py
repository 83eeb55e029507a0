"""torven-ensemble: ensembles of torven runs from the command line, for job arrays and GNU
parallel as well as for one machine.

    torven-ensemble prepare DECK MEMBERS.csv OUTDIR    lay out the ensemble folder
    torven-ensemble member OUTDIR K                    run member K (from 1)
    torven-ensemble members OUTDIR [--todo]            list the members (that still need a run)
    torven-ensemble status OUTDIR                      count and list the members by state
    torven-ensemble collect OUTDIR [-o FILE]           gather the results into one table
    torven-ensemble run DECK MEMBERS.csv OUTDIR        prepare, then run every member here

MEMBERS.csv has a header of parameter names (those of ``torven --params``) and one line a
member; a column named ``member`` is taken as the member numbers and must count 1, 2, ...
"""

import argparse
import sys
import warnings

from . import ensemble
from .program import ProgramNotFound


def _members(path):
    import pandas as pd

    frame = pd.read_csv(path, float_precision="round_trip")
    if "member" in frame.columns:
        numbers = list(frame["member"])
        if numbers != list(range(1, len(frame) + 1)):
            raise ValueError("the member column of %s must count 1, 2, ... in order" % path)
        frame = frame.drop(columns="member")
    return frame


def _add_run_options(p):
    p.add_argument("--threads", type=int, default=1, choices=(1, 2), help="threads of each run (default 1)")
    p.add_argument("--timeout", type=float, default=None, help="stop a member after this many seconds")
    p.add_argument("--retry-failed", action="store_true", help="run again the members that failed")


def _parser():
    p = argparse.ArgumentParser(prog="torven-ensemble", description="Ensembles of torven runs.",
                                formatter_class=argparse.RawDescriptionHelpFormatter,
                                epilog="Each member runs in OUTDIR/member-NNNN/ and writes status.json, then DONE.")
    sub = p.add_subparsers(dest="command", required=True)

    q = sub.add_parser("prepare", help="lay out an ensemble folder for DECK and the members of MEMBERS.csv")
    q.add_argument("deck")
    q.add_argument("members")
    q.add_argument("outdir")

    q = sub.add_parser("member", help="run member K of the ensemble in OUTDIR (for job arrays and GNU parallel)")
    q.add_argument("outdir")
    q.add_argument("k", type=int)
    q.add_argument("--force", action="store_true", help="run the member even when it is done")
    _add_run_options(q)

    q = sub.add_parser("members", help="list the member numbers, one a line")
    q.add_argument("outdir")
    q.add_argument("--todo", action="store_true", help="only those a run would start")
    q.add_argument("--retry-failed", action="store_true", help="with --todo: count the failed ones in")

    q = sub.add_parser("status", help="the members by state, and the message of each failed one")
    q.add_argument("outdir")

    q = sub.add_parser("collect", help="gather the time series of the members into one long table")
    q.add_argument("outdir")
    q.add_argument("-o", "--output", help="the table (default OUTDIR/results.csv); statuses go to OUTDIR/status.csv")
    q.add_argument("--include-failed", action="store_true", help="add the rows failed members wrote")

    q = sub.add_parser("run", help="prepare, then run every member that is not done on this machine or a Dask cluster")
    q.add_argument("deck")
    q.add_argument("members")
    q.add_argument("outdir")
    q.add_argument("-j", "--jobs", type=int, default=None, help="members at once (default: the processors)")
    q.add_argument("--scheduler", help="address of a Dask scheduler to run the members on")
    q.add_argument("--quiet", action="store_true", help="no progress report")
    _add_run_options(q)
    return p


def _summary(statuses, out):
    counts = statuses["state"].value_counts()
    out.write("%d members: %s\n" % (len(statuses), ", ".join("%d %s" % (n, s) for s, n in counts.items())))
    for k, row in statuses[statuses["state"] == "failed"].iterrows():
        msg = (row["message"] or "").strip().replace("\n", " | ")
        out.write("member %d failed (exit status %s): %s\n" % (k, row["status"], msg))
    return 0 if (statuses["state"] == "ok").all() else 1


def main(argv=None):
    args = _parser().parse_args(argv)
    try:
        if args.command == "prepare":
            n = ensemble.prepare(args.deck, _members(args.members), args.outdir)
            print("%d members in %s" % (n, args.outdir))
            return 0
        if args.command == "member":
            count = ensemble._Ensemble(args.outdir).count
            if not 1 <= args.k <= count:
                print("torven-ensemble: member %d does not exist: the ensemble has members 1 to %d" % (args.k, count),
                      file=sys.stderr)
                return 2
            st = ensemble.run_member(args.outdir, args.k, threads=args.threads, timeout=args.timeout,
                                     retry_failed=args.retry_failed, force=args.force)
            what = "already done" if st.get("skipped") and st.get("state") != "running" else st.get("state")
            line = "member %d: %s" % (args.k, what)
            if not st.get("ok") and st.get("message"):
                line += ": " + st["message"].strip().replace("\n", " | ")
            print(line, file=sys.stderr if not st.get("ok") else sys.stdout)
            return 0 if st.get("ok") or st.get("state") == "running" else 1
        if args.command == "members":
            if args.todo:
                numbers = ensemble.members_to_run(args.outdir, args.retry_failed)
            else:
                numbers = range(1, ensemble._Ensemble(args.outdir).count + 1)
            sys.stdout.write("".join("%d\n" % k for k in numbers))
            return 0
        if args.command == "status":
            return _summary(ensemble.status(args.outdir), sys.stdout)
        if args.command == "collect":
            with warnings.catch_warnings():
                warnings.simplefilter("ignore")
                results, statuses = ensemble.collect(args.outdir, include_failed=args.include_failed)
            target = args.output or str(ensemble._Ensemble(args.outdir).outdir / "results.csv")
            results.to_csv(target, index=False)
            statuses.to_csv(ensemble._Ensemble(args.outdir).outdir / "status.csv")
            print("%d rows of %d members in %s" % (len(results), results["member"].nunique(), target))
            return _summary(statuses, sys.stdout)
        if args.command == "run":
            executor = None
            client = None
            if args.scheduler:
                import distributed
                client = distributed.Client(args.scheduler)
                executor = client.get_executor()
            try:
                statuses = ensemble.run(args.deck, _members(args.members), args.outdir, executor=executor,
                                        retry_failed=args.retry_failed, threads=args.threads, timeout=args.timeout,
                                        progress=not args.quiet, max_workers=args.jobs)
            finally:
                if client is not None:
                    client.close()
            return _summary(statuses, sys.stdout)
    except (ProgramNotFound, FileNotFoundError, ValueError, RuntimeError) as exc:
        print("torven-ensemble: %s" % exc, file=sys.stderr)
        return 2
    return 2


if __name__ == "__main__":
    sys.exit(main())
