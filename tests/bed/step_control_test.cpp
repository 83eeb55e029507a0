// The automatic step control of the bed change, on the reaches where daily steps with few
// sub-steps went wrong: a reach fed at its capacity, an overloaded flume, graded beds
// starved and overloaded, a head scoured by clear water, a minimization run. The oracle is
// a run of the same reach in steps short enough for the sub-steps as given, and for the
// reach at capacity the flat bed of equilibrium. The word FIXED on record IT turns the
// control off.
#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sediment_fixture.hpp"

using torven::test::card;
using torven::test::num;
using torven::test::Reach;
using torven::test::reach_deck;
using torven::test::SedRun;

namespace torven {
namespace {

// Change of the lowest point of every section since the input was read, ft.
std::vector<double> lowest_change(const SedRun& run)
{
    std::vector<double> dz;
    for (int i = 1; i <= run.s.dims.NSEC; ++i) {
        double now = WALL_ELEV, before = WALL_ELEV;
        for (int j = 3; j <= run.s.geometry.NPOINTS(i) + 2; ++j) now = std::min(now, run.s.geometry.YPT(i, j));
        for (int j = 3; j <= run.initial.NPOINTS(i) + 2; ++j) before = std::min(before, run.initial.YPT(i, j));
        dz.push_back(now - before);
    }
    return dz;
}

double largest(const std::vector<double>& v)
{
    double m = 0.0;
    for (double x : v) m = std::max(m, std::fabs(x));
    return m;
}

// Largest difference from the reference over the stations, as a share of the reference's
// largest change.
double off_reference(const std::vector<double>& v, const std::vector<double>& ref)
{
    double e = 0.0;
    for (std::size_t i = 0; i < ref.size(); ++i) e = std::max(e, std::fabs(v[i] - ref[i]));
    return e / largest(ref);
}

// Stations of a saw-tooth: where the change from the station above and the change to the
// station below have opposite signs, both larger than `tol`.
int saw_teeth(const std::vector<double>& v, double tol)
{
    int n = 0;
    for (std::size_t i = 1; i + 1 < v.size(); ++i) {
        const double a = v[i] - v[i - 1], b = v[i + 1] - v[i];
        if (a * b < 0.0 && std::fabs(a) > tol && std::fabs(b) > tol) ++n;
    }
    return n;
}

// Stations whose change has the opposite sign of the reference's, where that is larger
// than `tol`.
int wrong_signs(const std::vector<double>& v, const std::vector<double>& ref, double tol)
{
    int n = 0;
    for (std::size_t i = 0; i < ref.size(); ++i)
        if (std::fabs(ref[i]) > tol && v[i] * ref[i] < 0.0) ++n;
    return n;
}

std::string trace(const std::vector<double>& v)
{
    std::ostringstream o;
    for (double x : v) o << ' ' << x;
    return o.str();
}

// The outflow of the reach in every row of the step table, tons/day.
std::vector<double> outflows(const std::string& qdb)
{
    std::vector<double> q;
    std::istringstream in(qdb);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream l(line);
        int step = 0;
        double discharge = 0.0, load = 0.0;
        if (line.size() > 13 && line[12] != ' ' && (l >> step >> discharge >> load)) q.push_back(load);
    }
    return q;
}

TEST(StepControl, ReachFedAtItsCapacityStaysFlat)
{
    // Fine sand fed at the capacity of the first section, Engelund and Hansen, eleven
    // sections 250 ft apart: the bed-wave number of a daily step is about 6, and the bed
    // of the literal scheme saw-tooths while its loads swing. Quarter-hour steps keep the
    // equilibrium: a flat bed carrying the capacity everywhere.
    Reach r;
    r.ised = 4;
    r.inflow = "EQUI";
    r.nsec = 11;
    r.dx = 250.0;
    r.nts = 200;
    r.nitrqs = 1;
    Reach fine = r;
    fine.fixed_steps = true;
    fine.dt = 1.0 / 16.0;
    fine.nts = 16 * r.nts;
    Reach literal = r;
    literal.fixed_steps = true;
    SedRun ctl(reach_deck(r)), lit(reach_deck(literal)), ref(reach_deck(fine));
    ASSERT_EQ(ctl.status, 0) << ctl.read("OUT");
    ASSERT_EQ(lit.status, 0);
    ASSERT_EQ(ref.status, 0);
    const auto dz = lowest_change(ctl), dl = lowest_change(lit), df = lowest_change(ref);
    EXPECT_LT(largest(df), 1e-3) << trace(df);
    EXPECT_GT(largest(dl), 0.1) << trace(dl);
    EXPECT_LT(largest(dz), 5e-3) << trace(dz);
    // The loads leaving the reach, step by step, against the capacity the fine run carries.
    const auto qf = outflows(ref.read("QDB")), qc = outflows(ctl.read("QDB")), ql = outflows(lit.read("QDB"));
    ASSERT_EQ(qc.size(), static_cast<std::size_t>(r.nts));
    const double capacity = qf.back();
    const auto swing = [&](const std::vector<double>& q) {
        double m = 0.0;
        for (double x : q) m = std::max(m, std::fabs(x / capacity - 1.0));
        return m;
    };
    EXPECT_LT(swing(qf), 1e-3);
    EXPECT_GT(swing(ql), 0.05);
    EXPECT_LT(swing(qc), 0.01);
    EXPECT_GT(ctl.s.stepc.RUNWAVE, 0);
}

// A laboratory flume with vertical walls, 30 m long, 0.5 m wide, sections 1 m apart,
// 5 cm of water on a 0.2 % slope, Meyer-Peter and Muller in 0.5 mm sand, the stage of
// the outlet at normal depth. In feet with `english`.
struct Flume {
    int nts = 36;
    double minutes = 5.0;
    double load = 1.89; // tonnes/day, five times the capacity
    bool fixed = false;
    bool english = false;
};

std::string flume_deck(const Flume& f)
{
    const int nsec = 31;
    const double slope = 0.002, width = 0.5, n = 0.012, q = 0.011, zdown = 1.0;
    const auto discharge = [&](double h) {
        const double A = width * h, P = width + 2.0 * h;
        return A * std::pow(A / P, 2.0 / 3.0) * std::sqrt(slope) / n;
    };
    double lo = 1e-4, hi = 1.0;
    for (int k = 0; k < 200; ++k) (discharge(0.5 * (lo + hi)) < q ? lo : hi) = 0.5 * (lo + hi);
    const double depth = 0.5 * (lo + hi);
    const double lf = f.english ? 1.0 / 0.3048 : 1.0;
    const double qf = f.english ? 1.0 / 0.3048 / 0.3048 / 0.3048 : 1.0;
    const double wf = f.english ? 1.0 / 0.90718474 : 1.0;
    // Six significant digits fit every field.
    const auto num = [](double v) {
        std::ostringstream o;
        o.precision(6);
        o << v;
        return o.str();
    };
    std::string t = "TT flume\n";
    if (!f.english) t += "MT\n";
    t += card("NS", {std::to_string(nsec), "6"});
    for (int i = 1; i <= nsec; ++i) {
        const double z = zdown + slope * (nsec - i);
        const int sw = i == nsec ? 1 : 0;
        std::ostringstream location; // the 6 columns of the first field
        location.precision(5);
        location << (nsec - i) * lf;
        t += card("ST", {location.str(), "4", std::to_string(sw), std::to_string(sw)});
        t += card("ND", {"1", num(100.0 * lf)});
        t += card("XS", {"0", num((z + 0.5) * lf), "0", num(z * lf), num(width * lf), num(z * lf), num(width * lf),
                         num((z + 0.5) * lf)});
        t += card("RH", {num(n)});
    }
    t += card("NT", {"1"});
    std::vector<std::string> it = {std::to_string(f.nts), "1", num(f.minutes), "minutes"};
    if (f.fixed) it.push_back("FIXED");
    t += card("IT", it);
    t += "QQ      TABLE\nSS      STAGE     TABLE\n" + card("TL", {std::to_string(f.nts)});
    t += card("SQ", {std::to_string(f.nts), num(q * qf), num((zdown + depth) * lf)});
    t += card("SE", {"1"}) + card("QS", {std::to_string(f.nts), num(f.load * wf)});
    t += card("TM", {std::to_string(f.nts), "20", "C"});
    t += card("SF", {"1", num(f.english ? 1600.0 * 0.06242796 : 1600.0)}) + card("SG", {"0.5", "0.5"});
    for (int i = 1; i <= nsec; ++i) t += card("SD", {"100"});
    t += card("IQ", {"1", num(q * qf)}) + "IS         100\n";
    t += card("AR", {"-1", "-1"}) + card("PR", {"-2", "1"}) + "END\n";
    return t;
}

TEST(StepControl, OverloadedFlumeBuildsTheWedgeOfShortSteps)
{
    // Three hours at five times the capacity. The bed-wave number of a 5-minute step is
    // about 15: the literal scheme saw-tooths down the wedge; steps of 15 seconds build it
    // smoothly. The English twin of the flume builds the same wedge.
    Flume literal;
    literal.fixed = true;
    Flume fine = literal;
    fine.minutes = 0.25;
    fine.nts = 20 * literal.nts;
    SedRun ref(flume_deck(fine)), lit(flume_deck(literal));
    ASSERT_EQ(ref.status, 0) << ref.read("OUT");
    ASSERT_EQ(lit.status, 0);
    const auto df = lowest_change(ref), dl = lowest_change(lit);
    const double scale = largest(df);
    EXPECT_GT(scale, 0.04 / 0.3048); // a wedge of some 6 cm at the head
    EXPECT_GT(off_reference(dl, df), 0.2) << trace(dl);
    EXPECT_GT(saw_teeth(dl, 0.02 * scale), saw_teeth(df, 0.02 * scale) + 2) << trace(dl);
    for (bool english : {false, true}) {
        SCOPED_TRACE(english ? "English" : "metric");
        Flume f;
        f.english = english;
        SedRun ctl(flume_deck(f));
        ASSERT_EQ(ctl.status, 0) << ctl.read("OUT");
        const auto dz = lowest_change(ctl);
        EXPECT_LT(off_reference(dz, df), 0.1) << trace(dz) << "\nreference:" << trace(df);
        EXPECT_LE(saw_teeth(dz, 0.02 * scale), saw_teeth(df, 0.02 * scale)) << trace(dz);
        EXPECT_EQ(wrong_signs(dz, df, 0.02 * scale), 0) << trace(dz);
        EXPECT_GT(ctl.s.stepc.RUNPIECES, ctl.s.run.NTS);
    }
}

TEST(StepControl, GradedBedsFollowWhatArrives)
{
    // A daily sub-step that deposits more of one fraction than the active layer holds makes
    // the layer that fraction alone, and the bed keeps nearly all it receives: the head of
    // the literal scheme rises by tens or hundreds of feet. Steps short enough for the
    // layer give a degrading wedge for three sands fed at 30 % of the capacity and an
    // aggrading one for two sands at 1.3 times the capacity.
    struct Case {
        const char* what;
        std::vector<std::pair<double, double>> classes;
        std::vector<double> bed;
        double load;   // tons/day
        int nts;
        double fine_dt; // days, with fine_sub sub-steps, for the reference
        int fine_sub;
    };
    const Case cases[] = {
        {"three sands starved", {{0.125, 0.25}, {0.25, 0.5}, {0.5, 1.0}}, {30.0, 40.0, 30.0}, 1419.0, 300, 0.25, 16},
        {"two sands overloaded", {{0.125, 0.25}, {0.5, 1.0}}, {50.0, 50.0}, 6683.0, 100, 1.0 / 32.0, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Reach r;
        r.ised = 4;
        r.classes = c.classes;
        r.bed = c.bed;
        r.inflow_pf = c.bed;
        r.qs = c.load;
        r.nts = c.nts;
        r.nitrqs = 4;
        Reach literal = r;
        literal.fixed_steps = true;
        Reach fine = literal;
        fine.dt = c.fine_dt;
        fine.nts = static_cast<int>(std::lround(c.nts / c.fine_dt));
        fine.nitrqs = c.fine_sub;
        SedRun ref(reach_deck(fine)), lit(reach_deck(literal));
        ASSERT_EQ(ref.status, 0) << ref.read("OUT");
        ASSERT_EQ(lit.status, 0);
        const auto df = lowest_change(ref), dl = lowest_change(lit);
        EXPECT_GT(largest(df), 0.3) << trace(df);
        EXPECT_LT(largest(df), 3.0) << trace(df);
        EXPECT_GT(dl[0], 50.0) << trace(dl);
        for (int sub : {1, 4}) {
            SCOPED_TRACE(std::to_string(sub) + " sub-steps a day");
            Reach x = r;
            x.nitrqs = sub;
            SedRun ctl(reach_deck(x));
            ASSERT_EQ(ctl.status, 0) << ctl.read("OUT");
            const auto dz = lowest_change(ctl);
            EXPECT_LT(off_reference(dz, df), 0.1) << trace(dz) << "\nreference:" << trace(df);
            EXPECT_EQ(saw_teeth(dz, 0.02 * largest(df)), 0) << trace(dz);
            EXPECT_EQ(wrong_signs(dz, df, 0.02 * largest(df)), 0) << trace(dz);
            EXPECT_GT(ctl.s.stepc.RUNROUTES, 0);
        }
    }
}

TEST(StepControl, ScourOfAHeadNoLongerHangsOnTheSubStepCount)
{
    // Clear water over a sand bed for ten days. In the literal scheme a sub-step scours at
    // most the active layer, so the head lowers by a layer a sub-step: a tenth of what the
    // fine run scours with one a day. With the control the count of sub-steps no longer
    // matters.
    Reach r;
    r.ised = 4;
    r.qs = 0.0;
    r.nts = 10;
    Reach fine = r;
    fine.fixed_steps = true;
    fine.dt = 1.0 / 64.0;
    fine.nts = 640;
    fine.nitrqs = 16;
    SedRun ref(reach_deck(fine));
    ASSERT_EQ(ref.status, 0) << ref.read("OUT");
    const auto df = lowest_change(ref);
    EXPECT_LT(df[0], -3.0) << trace(df);
    std::vector<double> literal_head;
    for (int sub : {1, 4, 16}) {
        SCOPED_TRACE(std::to_string(sub) + " sub-steps a day");
        Reach x = r;
        x.nitrqs = sub;
        SedRun ctl(reach_deck(x));
        ASSERT_EQ(ctl.status, 0) << ctl.read("OUT");
        const auto dz = lowest_change(ctl);
        EXPECT_LT(off_reference(dz, df), 0.05) << trace(dz) << "\nreference:" << trace(df);
        EXPECT_EQ(saw_teeth(dz, 0.02 * largest(df)), 0) << trace(dz);
        x.fixed_steps = true;
        SedRun lit(reach_deck(x));
        ASSERT_EQ(lit.status, 0);
        literal_head.push_back(lowest_change(lit)[0]);
    }
    EXPECT_GT(literal_head[0], 0.1 * df[0]);
    EXPECT_GT(literal_head[1], 0.5 * df[0]);
}

TEST(StepControl, MinimizationOfAGradedBedFollowsTheFineRun)
{
    // The graded three-tube reach under the stream-power minimization, one sub-step a day:
    // in the literal scheme the sections gain by feet and the choices between widening and
    // narrowing alternate; the control follows the run of half-day steps of four sub-steps.
    Reach r = torven::test::graded_reach();
    r.nts = 100;
    r.nitrqs = 1;
    r.closing = torven::test::mr_records(r, 1);
    Reach literal = r;
    literal.fixed_steps = true;
    Reach fine = literal;
    fine.dt = 0.5;
    fine.nts = 200;
    fine.nitrqs = 4;
    SedRun ctl(reach_deck(r)), lit(reach_deck(literal)), ref(reach_deck(fine));
    ASSERT_EQ(ref.status, 0) << ref.read("OUT");
    ASSERT_EQ(ctl.status, 0) << ctl.read("OUT");
    ASSERT_EQ(lit.status, 0);
    // The mean change of each section's bed: the area between its initial and present
    // points over the 90 ft of bed of the trapezoid.
    const auto mean_change = [&](const SedRun& run) {
        std::vector<double> v;
        for (int i = 1; i <= r.nsec; ++i) v.push_back(run.points_volume(i) / (run.s.geometry.DXSEC(i) * 90.0));
        return v;
    };
    const auto df = mean_change(ref), dz = mean_change(ctl), dl = mean_change(lit);
    EXPECT_GT(largest(df), 0.2) << trace(df);
    EXPECT_GT(off_reference(dl, df), 1.0) << trace(dl);
    EXPECT_LT(off_reference(dz, df), 0.1) << trace(dz) << "\nreference:" << trace(df);
    EXPECT_EQ(wrong_signs(dz, df, 0.05 * largest(df)), 0) << trace(dz);
    EXPECT_GT(ctl.s.stepc.RUNSUBS, 0);
}

// The report text without the lines that name the input file or the clock.
std::string without_run_stamp(const std::string& text)
{
    std::istringstream in(text);
    std::string line, kept;
    while (std::getline(in, line)) {
        bool stamp = false;
        for (const char* mark : {"INPUT FILE:", "TIME OF RUN", "DATE OF RUN", "RUN STARTED", "RUN ENDED", " * Run on "})
            stamp = stamp || line.find(mark) != std::string::npos;
        if (!stamp) kept += line + '\n';
    }
    return kept;
}

TEST(StepControl, OffOrIdleTheRunIsTheLiteralScheme)
{
    // A reach at its capacity under Meyer-Peter and Muller barely moves its bed: the control
    // never acts, and every report is that of the run with the sub-steps as given.
    Reach idle;
    idle.inflow = "EQUI";
    idle.nts = 20;
    idle.nitrqs = 2;
    idle.iprint = 0;
    idle.nprint = 5;
    Reach idle_off = idle;
    idle_off.fixed_steps = true;
    SedRun on(reach_deck(idle)), off(reach_deck(idle_off));
    ASSERT_EQ(on.status, 0) << on.read("OUT");
    ASSERT_EQ(off.status, 0);
    const auto& c = on.s.stepc;
    EXPECT_EQ(c.RUNSUBS + c.RUNWAVE + c.RUNDEPTH + c.RUNROUTES, 0);
    for (const char* ext : {"OUT", "DBG", "QDB", "TAL", "csv"})
        EXPECT_EQ(without_run_stamp(on.read(ext)), without_run_stamp(off.read(ext))) << ext;
    EXPECT_EQ(on.read("OUT").find("AUTOMATIC STEP CONTROL"), std::string::npos);

    // Off, clear water scours in each sub-step at most the active layer of every tube,
    // 14 grain diameters of the 0.49 mm sand, wherever the capacity asks for more.
    Reach clear;
    clear.ised = 4;
    clear.qs = 0.0;
    clear.nts = 10;
    clear.nitrqs = 1;
    clear.fixed_steps = true;
    SedRun lit(reach_deck(clear));
    ASSERT_EQ(lit.status, 0) << lit.read("OUT");
    const double alth = 14.0 * std::sqrt(0.4 * 0.6) / 304.8;
    for (int i = 1; i <= clear.nsec; ++i) {
        const double per_width = lit.s.loads.ACCDEPF(i, 1) / lit.s.geometry.DXSEC(i);
        const double width = lit.s.hyd.TWIDTH(i);
        EXPECT_LT(per_width, -0.95 * clear.nts * alth * width) << "station " << i;
        EXPECT_GT(per_width, -1.05 * clear.nts * alth * width) << "station " << i;
    }
    EXPECT_EQ(lit.read("OUT").find("AUTOMATIC STEP CONTROL"), std::string::npos);
}

// The counts of a line of the control's report that starts with `label`: the integers
// that follow it.
std::vector<long> counts_after(const std::string& line, const std::string& label)
{
    std::vector<long> v;
    std::string rest = line.substr(line.find(label) + label.size());
    for (char& ch : rest)
        if (!(ch >= '0' && ch <= '9')) ch = ' ';
    std::istringstream in(rest);
    long x = 0;
    while (in >> x) v.push_back(x);
    return v;
}

TEST(StepControl, ReportsSayWhatItDidWhenAndWhere)
{
    // The clear-water head again, one sub-step a day, printing every fifth step: the block
    // of each printed step counts what the control did since the one before, the summary
    // at the end what it did over the run and at which stations, in .OUT and in .DBG. The
    // step table keeps one row a sub-step, and a sub-step run in pieces reports their sums.
    Reach r;
    r.ised = 4;
    r.qs = 0.0;
    r.nts = 10;
    r.nitrqs = 1;
    r.iprint = 0;
    r.nprint = 5;
    SedRun run(reach_deck(r));
    ASSERT_EQ(run.status, 0) << run.read("OUT");
    const auto& c = run.s.stepc;
    ASSERT_GT(c.RUNSUBS, 0);
    ASSERT_GT(c.RUNWAVE + c.RUNDEPTH, 0);
    ASSERT_GT(c.RUNROUTES, 0);
    for (const char* ext : {"OUT", "DBG"}) {
        SCOPED_TRACE(ext);
        const std::string text = run.read(ext);
        const auto first = text.find(" AUTOMATIC STEP CONTROL OF THE BED CHANGE IN STEPS      1 TO      5:\n");
        const auto second = text.find(" AUTOMATIC STEP CONTROL OF THE BED CHANGE IN STEPS      6 TO     10:\n");
        const auto total = text.find(" AUTOMATIC STEP CONTROL OF THE BED CHANGE OVER THE RUN");
        ASSERT_NE(first, std::string::npos) << text;
        ASSERT_NE(second, std::string::npos);
        ASSERT_NE(total, std::string::npos);
        ASSERT_LT(first, second);
        ASSERT_LT(second, total);
        long subs = 0, pieces = 0, renewed = 0, wave = 0, routes = 0, parts = 0;
        std::istringstream in(text.substr(first, total - first));
        std::string line;
        while (std::getline(in, line)) {
            if (line.find("SUB-STEPS RUN IN PIECES") != std::string::npos) {
                const auto v = counts_after(line, "PIECES ");
                subs += v.at(0);
                pieces += v.at(1);
            } else if (line.find("PROFILES COMPUTED AGAIN") != std::string::npos) {
                const auto v = counts_after(line, "AGAIN ");
                renewed += v.at(0);
                wave += v.at(1);
            } else if (line.find("SECTION ROUTINGS RUN IN PARTS") != std::string::npos) {
                const auto v = counts_after(line, "PARTS ");
                routes += v.at(0);
                parts += v.at(1);
            }
        }
        EXPECT_EQ(subs, c.RUNSUBS);
        EXPECT_EQ(pieces, c.RUNPIECES);
        EXPECT_EQ(renewed, c.RUNWAVE + c.RUNDEPTH);
        EXPECT_EQ(wave, c.RUNWAVE);
        EXPECT_EQ(routes, c.RUNROUTES);
        EXPECT_EQ(parts, c.RUNPARTS);
        // The table of the stations adds up to the run's counts.
        std::istringstream summary(text.substr(text.find("STATION   SUB-STEPS SPLIT", total)));
        std::getline(summary, line);
        long split = 0, called = 0, in_parts = 0;
        int station = 0, a = 0, b = 0, d = 0;
        while (std::getline(summary, line) && std::istringstream(line) >> station >> a >> b >> d) {
            split += a;
            called += b;
            in_parts += d;
        }
        EXPECT_EQ(split, c.RUNSUBS);
        EXPECT_EQ(called, c.RUNWAVE + c.RUNDEPTH);
        EXPECT_EQ(in_parts, c.RUNROUTES);
    }
    // The step table: a row for every sub-step; what its rows say left the reach is what
    // the budget says left it.
    const auto q = outflows(run.read("QDB"));
    ASSERT_EQ(q.size(), static_cast<std::size_t>(r.nts * r.nitrqs));
    double rows = 0.0, exited = 0.0;
    for (double x : q) rows += x * run.s.run.DTSUB;
    for (int j = 1; j <= run.s.dims.NSTUBE; ++j) exited += run.s.loads.EXITF(1, j);
    EXPECT_NEAR(rows, exited, 1e-5 * exited);
    // The tube table of the last step gives the load of its whole sub-step at the outlet.
    const std::string out = run.read("OUT");
    const auto table = out.rfind("STREAM TUBE NO.");
    std::istringstream tube(out.substr(table));
    std::string line;
    double load = -1.0;
    while (std::getline(tube, line)) {
        std::istringstream l(line);
        int station = 0;
        double location = 0.0, tons = 0.0;
        if (l >> station >> location >> tons && station == r.nsec) {
            load = tons;
            break;
        }
    }
    EXPECT_NEAR(load, q.back() * run.s.run.DTSUB, 1e-3 * load);
}

}  // namespace
}  // namespace torven
