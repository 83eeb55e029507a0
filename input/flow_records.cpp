// Lateral inflows, tributary storage, discharge series, the downstream boundary and the
// settings of the unsteady solvers.
#include <algorithm>
#include <cmath>

#include "input/input.hpp"
#include "input/input_internal.hpp"

namespace torven {
namespace {

// Turns the flow part of the input into the series and settings held in ModelState, applying unit
// factors where the input is metric. read_flow_records chooses the steady or the unsteady path; on
// the steady one, the words of record SS decide which records must follow. The step readers spread
// (count, value) records over NTS time steps, so NTS and the METRIC option must be set beforehand.
// Records are consumed strictly in file order, and a line that turns out to belong to a later
// reader is pushed back for it. read_station_options does the same for the optional records of a
// single station.
std::string upper(std::string t)
{
    for (char& c : t) c = TO_UPPER(c);
    return t;
}

// Reads records `id` of (steps, value) pairs until they cover NTS steps; each value holds
// for its number of steps. A record of another kind before that stops the run.
void read_covering(ModelState& s, const char* id, std::vector<double>& series, double factor)
{
    const int nts = s.run.NTS;
    series.assign(static_cast<std::size_t>(nts), 0.0);
    long covered = 0;
    // With NTS = 10 and records of 6 and 7 steps, the first fills indices 0 to 5, the second 6 to
    // 9, and covered ends at 13. Reading stops there, so a further record of this kind is left for
    // the next reader.
    while (covered < nts) {
        constexpr const char* COVERED_SO_FAR = "('The ',A2,' records before it cover',I8,' of the',I8,' time steps of record IT.')";
        expect_record(s, id, layout(COVERED_SO_FAR, id, covered, nts));
        const Record r = read_record(s, "(A2,F6.0,9F8.0)");
        const long n = r.trunc(1);
        const double v = r.num(2) * factor;
        // The second bound keeps a count that runs past the end of the run from writing outside
        // the series.
        for (long k = covered; k < covered + n && k < nts; ++k) series[static_cast<std::size_t>(k)] = v;
        // A zero or negative count fills nothing and must not move covered backwards; the loop
        // then asks for another record.
        if (n > 0) covered += n;
    }
    // covered is passed on unclamped, because its excess over NTS is what triggers the warning.
    warn_past_run(s, id, covered, s.files.NLINE);
}

} // namespace

// Covering exactly NTS steps gives no warning. The caller supplies last_line, so the message can
// name the line where its series ended.
void warn_past_run(ModelState& s, const char* id, long covered, long last_line)
{
    if (covered <= s.run.NTS) return;
    constexpr const char* PAST_RUN =
        "(/,'WARNING: the ',A2,' records, to line',I6,', cover',I8,' time steps; record IT gives',I8,'.',/,"
        "'The steps past the end of the run are not used.')";
    input_warning(s, layout(PAST_RUN, id, last_line, covered, s.run.NTS));
}

namespace {

// Stops the run when a series of step records ended before covering every step.
void too_few_steps(ModelState& s, const char* id, long covered)
{
    auto& f = s.files;
    constexpr const char* FEW_STEPS_OUT =
        "(/,'ERROR: ',A2,' records cover',I8,' of',I8,' time steps.',/,'TORVEN stopped.')";
    constexpr const char* FEW_STEPS_DBG =
        "(/,'ERROR: ',A2,' records cover',I8,' of',I8,' time steps.',/,'Error in line ',I6,'. TORVEN stopped.')";
    report_stop(s, layout(FEW_STEPS_OUT, id, covered, s.run.NTS), layout(FEW_STEPS_DBG, id, covered, s.run.NTS, f.NLINE));
}

// Reads records `id` of (steps, a, b) while they follow; each pair holds for its number
// of steps (at least one). Records past the last step are skipped with `warning` in .DBG.
void read_step_table(ModelState& s, const char* id, const char* warning, std::vector<double>& a,
                     double fa, std::vector<double>& b, double fb)
{
    const int nts = s.run.NTS;
    a.assign(static_cast<std::size_t>(nts), 0.0);
    b.assign(static_cast<std::size_t>(nts), 0.0);
    long covered = 0;
    bool warned = false;
    for (;;) {
        COMMCHK(s);
        if (!record_is(s, id)) {
            // The line just fetched belongs to whatever follows the table, so it goes back to be
            // read again.
            PUSH_BACK(s);
            break;
        }
        const Record r = read_record(s, "(A2,F6.0,2F8.0)");
        // Surplus records are still read, otherwise the next reader would meet them instead of its
        // own record. The flag limits the warning to the first of them.
        if (covered >= nts) {
            if (!warned) input_warning(s, layout(warning));
            warned = true;
            continue;
        }
        // A count of zero or less is taken as one step. With NTS = 5 and counts 0, 3 and 4,
        // covered goes 1, 4, 5: the last record fills index 4 and its other three steps are
        // dropped without a warning.
        const long n = std::max(1, r.nint(1));
        for (long k = covered; k < covered + n && k < nts; ++k) {
            a[static_cast<std::size_t>(k)] = r.num(2) * fa;
            b[static_cast<std::size_t>(k)] = r.num(3) * fb;
        }
        covered = std::min<long>(covered + n, nts);
    }
    if (covered < nts) too_few_steps(s, id, covered);
}

void read_hr(ModelState& s)
{
    auto& hydro = s.hydro;
    const double lf = s.opts.METRIC ? M_TO_FT : 1.0;
    expect_record(s, "HR");
    const Record r = read_record(s, "(A2,I6,3F8.0)");
    hydro.IRCAP = r.trunc(1);
    hydro.WSDAM = r.num(2) * lf;
    hydro.RSTGMIN = r.num(3) * lf;
    hydro.RSTGMAX = r.num(4) * lf;
    // Equal limits pass and pin the stage to one value. The test must come before the clamp below,
    // since std::clamp is undefined when the lower bound exceeds the upper.
    if (hydro.RSTGMIN > hydro.RSTGMAX) {
        constexpr const char* HR_LIMITS =
            "(2X,'Illegal values, RSTGMIN and RSTGMAX in record HR.',/,'  TORVEN 3.0 stopped!')";
        s.files.dbg.put(layout(HR_LIMITS));
        constexpr const char* HR_LIMITS_OUT =
            "(/,'ERROR: illegal values, RSTGMIN and RSTGMAX in record HR: the minimum stage at the dam',/,"
            "'lies above the maximum.',/,'TORVEN stopped.')";
        const std::string text = layout(HR_LIMITS_OUT);
        s.files.out.put(text);
        stop_run(1, one_line(text));
    }
    // Zero stands for no step given: the number is moved to NTS + 2, beyond the last step of the
    // run.
    if (hydro.IRCAP == 0) hydro.IRCAP = s.run.NTS + 2;
    // A stage outside the limits is moved to the nearer one without a message: with limits 100 and
    // 110, a value of 95 becomes 100.
    hydro.WSDAM = std::clamp(hydro.WSDAM, hydro.RSTGMIN, hydro.RSTGMAX);
}

void read_rating_curves(ModelState& s)
{
    auto& hydro = s.hydro;
    // Set by hand because the record is tested here rather than through expect_record, so that a
    // hint can be added to the error.
    s.files.EXPECTING = "NC";
    COMMCHK(s);
    if (!record_is(s, "NC")) {
        // A discharge record where the rating curves begin: more discharges than steps.
        std::string hint;
        for (const char* id : {"TQ", "DD"})
            if (record_is(s, id)) {
                constexpr const char* ALL_COVERED =
                    "('This is a ',A2,' record more than the',I8,' time steps of record IT need.')";
                hint = layout(ALL_COVERED, id, s.run.NTS);
            }
        DATA_ERR(s, "NC", hint);
    }
    const Record nc = read_record(s, "(A2,F6.0,9F8.0)");
    hydro.NRATING = nc.nint(1);
    // Curves may come in any station order, as ISTA selects the slot; a station given twice keeps
    // the later curve.
    for (int c = 1; c <= hydro.NRATING; ++c) {
        expect_record(s, "RC");
        const Record r = read_record(s, "(A2,F6.0,9F8.0)");
        const int ista = r.nint(1);
        // ista indexes the 1-based rating arrays below, so it has to be checked before they are
        // written.
        if (ista > s.dims.NSEC || ista < 1) {
            constexpr const char* RC_OUT = "('ERROR: wrong value in record RC.',/,'TORVEN stopped.')";
            constexpr const char* RC_DBG =
                "('ERROR: wrong value in record RC.',/,'Variable ISTA in record RC must be <= number of stations.',/,'TORVEN stopped.')";
            // The value read and the stations it may name.
            constexpr const char* RC_RANGE =
                "('The station ISTA of record RC (field 1, line',I6,') is',I11,'; it must be one of 1 to',I6,'.')";
            const std::string range = layout(RC_RANGE, s.files.NLINE, ista, s.dims.NSEC);
            report_stop(s, layout(RC_OUT) + range, layout(RC_DBG) + range);
        }
        double a = r.num(2);
        const double b = r.num(3);
        double c0 = r.num(4);
        if (s.opts.METRIC) {
            // Rewrites a curve of the form a * Q^b + c from metres and m^3/s to feet and ft^3/s. Q
            // in ft^3/s must first be scaled to m^3/s, which brings the factor CFS_TO_CMS^b, and
            // the result is then turned into feet. With a = 2 and b = 0.5 the new coefficient is
            // about 2 * 3.281 * 0.168 = 1.10; b itself does not change.
            a = a * M_TO_FT * std::pow(CFS_TO_CMS, b);
            c0 *= M_TO_FT;
        }
        hydro.RATA(ista) = a;
        hydro.RATB(ista) = b;
        hydro.RATC(ista) = c0;
    }
}

// words holds the four ten-character fields of record SS joined together. It must be at least 30
// characters long, because substr throws when its start lies past the end.
[[noreturn]] void unknown_ss(ModelState& s, const std::string& words)
{
    constexpr const char* SS_OUT =
        "('ERROR: unknown parameter in record SS.',/,'Please revise your data file and try again.',/,'TORVEN stopped.')";
    constexpr const char* SS_DBG =
        "('ERROR: unknown parameter in record SS.',/,'Bad parameter: ',4A10,/,'Please revise your data file and try again.',/,'TORVEN stopped.')";
    report_stop(s, layout(SS_OUT), layout(SS_DBG, words.substr(0, 10), words.substr(10, 10), words.substr(20, 10), words.substr(30, 10)));
}

// The steady profile carries the water that enters at the upstream end: a step without
// any has no profile (the stages, depths and tubes of a dry reach are not defined).
void check_discharges(ModelState& s, const char* id)
{
    const auto& q = s.hydro.QSTEP;
    const bool metric = s.opts.METRIC;
    for (std::size_t k = 0; k < q.size(); ++k) {
        // Written as a test for positive values, so a NaN also falls through to the error.
        if (q[k] > 0.0) continue;
        constexpr const char* NO_FLOW_EN =
            "(/,'ERROR in record ',A2,': the upstream discharge of time step',I6,' is',ES12.4,' ft^3/s.',/,"
            "'The steady profile needs water entering the reach: every discharge must be above 0.',/,'TORVEN stopped.')";
        constexpr const char* NO_FLOW_SI =
            "(/,'ERROR in record ',A2,': the upstream discharge of time step',I6,' is',ES12.4,' m^3/s.',/,"
            "'The steady profile needs water entering the reach: every discharge must be above 0.',/,'TORVEN stopped.')";
        // The series is held in ft^3/s, so a metric run gets the value converted back to the unit
        // of its input. Steps are reported from 1.
        report_both(s, layout(metric ? NO_FLOW_SI : NO_FLOW_EN, id, static_cast<long>(k + 1), q[k] * (metric ? CFS_TO_CMS : 1.0)));
        stop_run();
    }
}

void read_steady_flow(ModelState& s)
{
    auto& run = s.run;
    auto& hydro = s.hydro;
    const bool metric = s.opts.METRIC;
    const double qf = metric ? CMS_TO_CFS : 1.0;
    const double lf = metric ? M_TO_FT : 1.0;
    const int nts = run.NTS;

    expect_record(s, "QQ");
    const Record q = read_record(s, "(A2,6X,4A10)");
    const std::string qq = upper(q.text(1) + q.text(2) + q.text(3) + q.text(4));
    // The match may lie anywhere in the joined text. It sets just the QQTYPE label; which
    // discharge records are read depends on SS below.
    const bool discretized = qq.find("DI") != std::string::npos || qq.find("DD") != std::string::npos;
    run.QQTYPE = discretized ? "DISCRETIZED DISCHARGES" : "TABLE OF DISCHARGES";

    expect_record(s, "SS");
    const Record ss = read_record(s, "(A2,6X,4A10)");
    const std::string words = ss.text(1) + ss.text(2) + ss.text(3) + ss.text(4);
    run.SSTYPE = words;
    // The words may be written in any case.
    const std::string w1 = upper(ss.text(1).substr(0, 4));
    const std::string w2 = upper(ss.text(2).substr(0, 4));
    hydro.IRESV = w1 == "DISC";
    hydro.RATING = w1 == "RATI";

    const char* qrecord = "DD"; // the records that give the upstream discharge
    if (w1 == "RATI" && w2 == "TABL") {
        qrecord = "TQ";
        hydro.QSTEP.assign(static_cast<std::size_t>(nts), 0.0);
        // For NTS = 23, full is 2 and rest is 3, so three TQ records are needed and the last
        // supplies three values. An exact multiple of ten has no short record.
        const int full = nts / 10;
        const int rest = nts % 10;
        int k = 0;
        const int nrec = full + (rest > 0 ? 1 : 0);
        for (int rec = 1; rec <= nrec; ++rec) {
            constexpr const char* TQ_COUNT =
                "('Record IT gives',I8,' time steps: ',I6,' TQ records of ten discharges are needed, this is number',I6,'.')";
            expect_record(s, "TQ", layout(TQ_COUNT, nts, nrec, rec));
            const Record r = read_record(s, "(A2,F6.0,9F8.0)");
            const int nval = rec <= full ? 10 : rest;
            // In a TQ record all ten fields are discharges, including the first, which holds a
            // step count in DD and RQ records.
            for (int v = 1; v <= nval; ++v) hydro.QSTEP[static_cast<std::size_t>(k++)] = r.num(static_cast<std::size_t>(v)) * qf;
        }
    } else if (w1 == "RATI" && w2 == "DISC") {
        read_covering(s, "DD", hydro.QSTEP, qf);
    } else if (w1 == "STAG" && w2 == "TABL") {
        qrecord = "SQ";
        expect_record(s, "TL");
        hydro.TLCOUNT = read_record(s, "(A2,F6.0)").nint(1);
        read_step_table(s, "SQ", "(2X,'Too many SQ Records in the input file.',/,'  Extra SQ Records will be ignored.')",
                        hydro.QSTEP, qf, hydro.WSSTEP, lf);
    } else if (w1 == "DISC") {
        // Record HR precedes the discharge records in both reservoir variants.
        read_hr(s);
        if (w2 == "TABL") {
            qrecord = "DR";
            read_step_table(s, "DR", "(2X,'Too many DR Records in the input file.',/,'  Extra DR Records will be ignored.')",
                            hydro.QSTEP, qf, hydro.QDAM2, qf);
        } else if (w2 == "DISC") {
            read_covering(s, "DD", hydro.QSTEP, qf);
            // The DD records must cover the whole run before the first RQ record, since
            // read_covering accepts no other kind until then.
            read_covering(s, "RQ", hydro.QDAM2, qf);
        } else {
            unknown_ss(s, words);
        }
    } else {
        unknown_ss(s, words);
    }
    // Comes directly after the discharges, so a surplus TQ or DD record surfaces here and gets the
    // hint of read_rating_curves.
    if (w1 == "RATI") read_rating_curves(s);
    // Checks the upstream series alone; the second series, QDAM2 or WSSTEP, is not tested.
    check_discharges(s, qrecord);
}

void read_unsteady_flow(ModelState& s)
{
    auto& run = s.run;
    auto& uns = s.uns;
    const bool metric = s.opts.METRIC;
    const double qf = metric ? CMS_TO_CFS : 1.0;
    const double lf = metric ? M_TO_FT : 1.0;
    run.QQTYPE = "DISCRETIZED DISCHARGES";
    run.SSTYPE = "RATING CURVE";
    s.hydro.RATING = true;
    // This value stays in place when there is no UT record or when IBCDN is 1, as D0 is not read
    // then.
    uns.DATUM = -1.0;

    COMMCHK(s);
    // The FL group is optional, but once it is present F1 to F8 must all follow in this order.
    if (record_is(s, "FL")) {
        uns.HAS_FL = true;
        uns.FLN = read_record(s, "(A2,I6)").trunc(1);
        expect_record(s, "F1");
        Record r = read_record(s, "(A2,F14.0,I8)");
        uns.F1V = r.num(1) * lf;
        uns.F1N = r.trunc(2);
        const auto pair = [&](const char* id, double& a, double& b) {
            expect_record(s, id);
            const Record p = read_record(s, "(A2,F14.0,F8.0)");
            a = p.num(1) * qf;
            b = p.num(2) * qf;
        };
        pair("F2", uns.QA0, uns.QB0);
        pair("F3", uns.DQAU, uns.DQBU);
        pair("F4", uns.QAMX, uns.QBMX);
        expect_record(s, "F5");
        r = read_record(s, "(A2,I14,I8)");
        uns.NHLD1 = r.trunc(1);
        uns.NHLD2 = r.trunc(2);
        pair("F6", uns.DQAD, uns.DQBD);
        pair("F7", uns.QAEN, uns.QBEN);
        expect_record(s, "F8");
        r = read_record(s, "(A2,F14.0,F8.0,F8.0)");
        uns.RCA = r.num(1);
        uns.RCB = r.num(2);
        uns.RCH0 = r.num(3);
        // Fetches the line after F8, so the UT test below looks at a new record whether or not the
        // FL group was there.
        COMMCHK(s);
    }
    if (!record_is(s, "UT")) {
        PUSH_BACK(s);
        return;
    }
    uns.HAS_UT = true;
    Record r = read_record(s, "(A2,I6,I8)");
    uns.IBCUP = r.trunc(1);
    const int nub = r.trunc(2);
    // The count is checked before the loop that relies on it; zero is allowed and reads no UB
    // records.
    check_dimension(s, "UT", nub, 0, MAX_STEPS);
    for (int k = 1; k <= nub; ++k) {
        expect_record(s, "UB");
        const Record b = read_record(s, "(A2,F14.0,F8.0)");
        uns.TBCUP.push_back(b.num(1));
        uns.VBCUP.push_back(b.num(2) * qf);
    }
    expect_record(s, "DT");
    r = read_record(s, "(A2,I6,I8)");
    uns.IBCDN = r.trunc(1);
    const int ndb = r.trunc(2);
    check_dimension(s, "DT", ndb, 0, MAX_STEPS);
    // D0 stands between DT and the first DB record, and it is required for any type other than 1.
    if (uns.IBCDN != 1) {
        expect_record(s, "D0");
        uns.DATUM = read_record(s, "(A2,F6.0)").num(1) * lf;
    }
    for (int k = 1; k <= ndb; ++k) {
        expect_record(s, "DB");
        // The boundary type fixes both the layout of a DB record and its units: type 1 pairs a
        // value with a length, type 2 with a discharge, and type 3 pairs a discharge with a
        // length. A metric type 3 record of 100 and 2.5 is stored as about 3531 and 8.20. Other
        // types take three values.
        switch (uns.IBCDN) {
        case 1: {
            const Record b = read_record(s, "(A2,F14.0,F8.0)");
            uns.TBCDN.push_back(b.num(1));
            uns.VBCDN.push_back(b.num(2) * lf);
            break;
        }
        case 2: {
            const Record b = read_record(s, "(A2,F14.0,F8.0)");
            uns.TBCDN.push_back(b.num(1));
            uns.VBCDN.push_back(b.num(2) * qf);
            break;
        }
        case 3: {
            const Record b = read_record(s, "(A2,F14.0,F8.0)");
            uns.TBCDN.push_back(b.num(1) * qf);
            uns.VBCDN.push_back(b.num(2) * lf);
            break;
        }
        default: {
            const Record b = read_record(s, "(A2,F14.0,F8.0,F8.0)");
            uns.TBCDN.push_back(b.num(1));
            uns.VBCDN.push_back(b.num(2));
            uns.WBCDN.push_back(b.num(3));
            break;
        }
        }
    }
}

} // namespace

// Looks for LI and then TI, both optional and in that order; a line that is neither goes back for
// the next reader. Neither is accepted at station 1. The running counts NLAT and NTRIB number the
// stations that have such a record, starting from 1.
void read_station_options(ModelState& s, int i)
{
    auto& hydro = s.hydro;
    auto& dims = s.dims;
    auto& f = s.files;
    COMMCHK(s);
    if (record_is(s, "LI")) {
        if (i == 1) {
            constexpr const char* LI_OUT = "(/,'ERROR: lateral inflow at station 1.',/,'TORVEN stopped.')";
            constexpr const char* LI_DBG = "(/,'ERROR: lateral inflow cannot be specified ','at station 1.',/,'TORVEN stopped.')";
            report_stop(s, layout(LI_OUT), layout(LI_DBG));
        }
        ++dims.NLAT;
        hydro.LATIDX(i) = dims.NLAT;
        // The name is whatever follows the two-letter id, without leading blanks. It and the line
        // number must be saved before COMMCHK below moves on to the next line.
        std::string name = f.LINE.substr(2);
        const auto p = name.find_first_not_of(' ');
        name = p == std::string::npos ? std::string() : name.substr(p);
        name.resize(static_cast<std::size_t>(ISTLEN(name)));
        hydro.LATFILE(i) = name;
        hydro.LATLINE(i) = f.NLINE;
        COMMCHK(s);
    }
    if (!record_is(s, "TI")) {
        PUSH_BACK(s);
        return;
    }
    const Record r = read_record(s, "(A2,F6.0,2F8.0)");
    if (i == 1) {
        constexpr const char* TI_OUT = "(/,'ERROR: Tributary routing at station 1.',/,'TORVEN stopped.')";
        constexpr const char* TI_DBG = "(/,'ERROR: Tributary cannot be specified ','at station 1.',/,'TORVEN stopped.')";
        report_stop(s, layout(TI_OUT), layout(TI_DBG));
    }
    hydro.TRIBA(i) = r.num(1);
    hydro.TRIBB(i) = r.num(2);
    hydro.TRIBC(i) = r.num(3);
    if (s.opts.METRIC) {
        // The coefficient belongs to a volume a * h^b, with volume in length cubed and h in
        // length, so changing the length unit scales it by the power 3 - b. For b = 2, a = 1
        // becomes 1 / 0.3048, about 3.28; for b = 3 it stays the same.
        hydro.TRIBA(i) /= std::pow(FT_TO_M, 3.0 - hydro.TRIBB(i));
        hydro.TRIBC(i) *= M_TO_FT;
    }
    ++dims.NTRIB;
    hydro.TRIBIDX(i) = dims.NTRIB;
}

void read_flow_records(ModelState& s)
{
    // The value 1 selects the steady records; any other value selects the unsteady ones.
    if (s.opts.IUNSTEADY == 1)
        read_steady_flow(s);
    else
        read_unsteady_flow(s);
}

} // namespace torven
