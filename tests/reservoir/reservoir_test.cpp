// Reservoir routing at a dam: the stage-volume table against exact pool volumes, and whole
// fixed-bed runs whose routing tables must conserve water and respect the stage limits.
#include <cmath>
#include <cstdio>
#include <sstream>

#include <gtest/gtest.h>

#include "reservoir/reservoir.hpp"
#include "test_support.hpp"
#include "transport/transport.hpp"

using torven::test::card;
using torven::test::InputRun;
using torven::test::RunDir;

namespace {

std::string num(double v)
{
    char b[32];
    std::snprintf(b, sizeof b, "%.6g", v);
    return b;
}

// A straight reach of V-shaped sections (banks rising 1 ft per 5 ft, so area = 5 d^2 and
// top width = 10 d at depth d) 1000 ft apart, the bed falling 1 ft per section to the
// dam at the last one, whose lowest point is at elevation H. The pool below a stage z
// ft above H that ends between the sections is then a pyramid of volume 5 z^3 / (3 S),
// S = 0.001, which the frustum rule reproduces exactly. Stages given to the deck are
// heights above H.
constexpr double H = 10.0;

struct PoolReach {
    int nsec = 5;
    bool metric = false;
    std::string lateral_at; // station number of a lateral inflow, with its file "side.lat"
    std::string sediment;   // sediment records, placed before PR

    std::string head() const
    {
        const double lf = metric ? 0.3048 : 1.0;
        std::string t = "TT Pool above a dam\n" + std::string(metric ? "MT\n" : "") + card("NS", {std::to_string(nsec)});
        for (int i = 1; i <= nsec; ++i) {
            const double sta = 1000.0 * (nsec - i), zb = H + nsec - i;
            t += card("ST", {num(sta * lf), "3", i == nsec ? "1" : "0", "0"}) + card("ND", {"1", "1000000"}) +
                 card("XS", {"0", num((zb + 40) * lf), num(200 * lf), num(zb * lf), num(400 * lf), num((zb + 40) * lf)}) +
                 card("RH", {"0.030"});
            if (lateral_at == std::to_string(i)) t += "LI side.lat\n";
        }
        return t;
    }
    // Steps of `days` days in `nitrqs` sub-steps, the dam record, and a constant inflow and
    // dam outflow (ft^3/s) for every step.
    std::string deck(int nts, int nitrqs, double days, double wsdam, double rmin, double rmax, double qin,
                     double qout, int ircap = 0) const
    {
        const double lf = metric ? 0.3048 : 1.0;
        const double qf = metric ? 1.0 / 35.31 : 1.0;
        return head() + card("IT", {std::to_string(nts), std::to_string(nitrqs), num(days)}) + "QQ      DISCRETIZED\n" +
               "SS      DISCHARGE DISCHARGE\n" +
               card("HR", {std::to_string(ircap), num((H + wsdam) * lf), num((H + rmin) * lf), num((H + rmax) * lf)}) +
               card("DD", {std::to_string(nts), num(qin * qf)}) + card("RQ", {std::to_string(nts), num(qout * qf)}) +
               sediment + card("PR", {"0", "1"}) + "END\n";
    }
};

// Exact volume of the pool of PoolReach below the stage z ft above H (ft^3), for a pool
// that ends within the reach, or with the part above section 1 cut off.
double exact_volume(double z, int nsec = 5)
{
    const double top = nsec - 1; // lowest point of section 1
    const double cut = z > top ? std::pow(z - top, 3) : 0.0;
    return 5.0 * (std::pow(z, 3) - cut) / (3.0 * 0.001);
}

// Change of volume over one step (ft^3) checked against printed values of six significant
// digits: the volumes and the discharge at the dam each carry their rounding.
constexpr double PRINTED_BALANCE = 50.0;

// One reservoir routing table of the report.
struct Table {
    std::vector<std::vector<double>> rows; // station, location, discharge[, share, stage, volume]
    double stage = 0, qdam = 0, volume = 0;
};

std::vector<Table> tables(const std::string& out)
{
    std::vector<Table> all;
    for (auto p = out.find("RESERVOIR ROUTING TABLES"); p != std::string::npos;
         p = out.find("RESERVOIR ROUTING TABLES", p + 1)) {
        std::istringstream in(out.substr(p));
        std::string line;
        for (int k = 0; k < 4; ++k) std::getline(in, line);
        Table t;
        while (std::getline(in, line) && line.find("STAGE AT DAM:") == std::string::npos) {
            std::istringstream l(line);
            std::vector<double> v;
            for (double x; l >> x;) v.push_back(x);
            t.rows.push_back(v);
        }
        const auto value = [](const std::string& l) { return std::stod(l.substr(l.rfind(' ') + 1)); };
        t.stage = value(line);
        std::getline(in, line);
        std::getline(in, line);
        std::getline(in, line);
        t.qdam = value(line);
        std::getline(in, line);
        EXPECT_NE(line.find("VOLUME OF RESERVOIR:"), std::string::npos) << line;
        t.volume = value(line);
        all.push_back(t);
    }
    return all;
}

// Water surfaces of the last profile of the report.
std::vector<double> last_profile(const std::string& out)
{
    const auto at = out.rfind("RESULTS OF BACKWATER COMPUTATIONS");
    std::vector<double> ws;
    if (at == std::string::npos) return ws;
    std::istringstream in(out.substr(out.find(std::string(80, '*'), at) + 81));
    std::string line;
    int i;
    double sta, w;
    while (std::getline(in, line) && std::istringstream(line) >> i >> sta >> w) ws.push_back(w);
    return ws;
}

TEST(ReservoirTable, PrismaticPoolVolumesAreExact)
{
    InputRun r(PoolReach().deck(1, 1, 1, 10, 2, 20, 100, 100));
    ASSERT_EQ(r.status, 0) << r.out << r.dbg;
    auto& s = r.s;
    // Area below a stage: 5 d^2 in the V, nothing below the lowest point.
    EXPECT_NEAR(torven::AREAX(s, 5, H + 3.0), 45.0, 1e-9);
    EXPECT_NEAR(torven::AREAX(s, 1, H + 10.0), 180.0, 1e-9);
    EXPECT_EQ(torven::AREAX(s, 1, H + 3.5), 0.0);

    // Pool within the reach: entries at the lowest point of every section, no entry 0.
    s.res.RSTAGE = H + 3.5;
    torven::RCAPACITY(s);
    EXPECT_EQ(s.res.IFULL, 1);
    for (int k = 1; k <= 5; ++k) {
        EXPECT_DOUBLE_EQ(s.res.ZR(k), H + 5.0 - k);
        EXPECT_NEAR(s.res.VR(k), exact_volume(5.0 - k), 1e-6 * exact_volume(4.0)) << k;
    }
    torven::IRVOLUME(s);
    EXPECT_GT(s.res.RVOL, exact_volume(3.5)); // linear between entries over a cubic
    EXPECT_LT(s.res.RVOL, s.res.VR(1));

    // A stage above section 1's lowest point: entry 0 holds the stage and the whole reach.
    s.res.RSTAGE = H + 12.0;
    torven::RCAPACITY(s);
    EXPECT_EQ(s.res.IFULL, 0);
    EXPECT_DOUBLE_EQ(s.res.ZR0, H + 12.0);
    EXPECT_NEAR(s.res.VR0, exact_volume(12.0), 1e-9 * exact_volume(12.0));
    torven::IRVOLUME(s);
    EXPECT_NEAR(s.res.RVOL, exact_volume(12.0), 1e-9 * exact_volume(12.0));
    // Stage and volume convert into each other through the table.
    for (double z : {0.5, 2.5, 4.0, 8.0, 12.0, 14.0})
        EXPECT_NEAR(torven::pool_stage(s, torven::pool_volume(s, H + z)), H + z, 1e-9) << z;
}

TEST(ReservoirTable, HollowAtTheHeadOfThePoolStillExtrapolates)
{
    // Section 1 lies in a hollow below section 2's lowest point: entries 1 and 2 share a
    // stage, and a pool rising over section 1 extrapolates from the entries below them.
    std::string deck = PoolReach().deck(1, 1, 1, 2, 1, 20, 100, 100);
    const std::string xs1 = card("XS", {"0", num(H + 44), "200", num(H + 4), "400", num(H + 44)});
    ASSERT_NE(deck.find(xs1), std::string::npos);
    deck.replace(deck.find(xs1), xs1.size(), card("XS", {"0", num(H + 44), "200", num(H + 2.5), "400", num(H + 44)}));
    InputRun r(deck);
    ASSERT_EQ(r.status, 0) << r.out << r.dbg;
    auto& s = r.s;
    s.res.RSTAGE = H + 2.0;
    torven::RCAPACITY(s);
    ASSERT_EQ(s.res.IFULL, 1);
    EXPECT_DOUBLE_EQ(s.res.ZR(1), s.res.ZR(2));
    const double v = torven::pool_volume(s, H + 6.0);
    EXPECT_TRUE(std::isfinite(v));
    EXPECT_GT(v, s.res.VR(1));
    EXPECT_NEAR(torven::pool_stage(s, v), H + 6.0, 1e-9);
}

TEST(ReservoirRun, PoolVolumeChangesByInflowLessOutflowOverTheWholeStep)
{
    // Three steps of 0.3 days in three sediment sub-steps each; the pool gains
    // (120 - 100) ft^3/s over 0.3 days per step, whether the stage-volume table is built
    // once or rebuilt every step.
    for (int ircap : {0, 1}) {
        SCOPED_TRACE(ircap);
        RunDir d;
        d.write("run.dat", PoolReach().deck(3, 3, 0.3, 12, 2, 30, 120, 100, ircap));
        ASSERT_EQ(d.run("run.dat"), 0) << d.read("run.DBG");
        const auto t = tables(d.read("run.OUT"));
        ASSERT_EQ(t.size(), 3u);
        const double gain = 20.0 * 0.3 * 86400.0;
        double before = exact_volume(12.0);
        for (const auto& step : t) {
            EXPECT_NEAR(step.volume - before, gain, PRINTED_BALANCE);
            EXPECT_NEAR(step.qdam, 100.0, 1e-9);
            EXPECT_GT(step.stage, H + 12.0);
            // The pool reaches past section 1: every section is in it and the discharge falls
            // from the inflow to the outflow at the dam.
            ASSERT_EQ(step.rows.size(), 5u);
            for (std::size_t i = 0; i < 5; ++i) {
                ASSERT_EQ(step.rows[i].size(), 6u) << i;
                if (i > 0) {
                    EXPECT_LT(step.rows[i][2], step.rows[i - 1][2]);
                }
            }
            EXPECT_LT(step.rows[0][2], 120.0);
            EXPECT_NEAR(step.rows[4][2], 100.0, 1e-3);
            before = step.volume;
        }
    }
}

TEST(ReservoirRun, InflowEqualToOutflowKeepsALevelPool)
{
    // A deep pool passing its inflow: stage and volume stay, every section carries the
    // inflow, and the water surface is level to within the small friction losses.
    RunDir d;
    d.write("run.dat", PoolReach().deck(2, 1, 1, 20, 2, 30, 150, 150));
    ASSERT_EQ(d.run("run.dat"), 0) << d.read("run.DBG");
    const std::string out = d.read("run.OUT");
    for (const auto& step : tables(out)) {
        EXPECT_DOUBLE_EQ(step.stage, H + 20.0);
        EXPECT_NEAR(step.volume, exact_volume(20.0), 1e-5 * step.volume);
        for (const auto& row : step.rows) EXPECT_DOUBLE_EQ(row[2], 150.0);
    }
    const auto ws = last_profile(out);
    ASSERT_EQ(ws.size(), 5u);
    for (double w : ws) EXPECT_NEAR(w, H + 20.0, 0.01);
}

TEST(ReservoirRun, StageStaysWithinItsLimitsAndTheDamPassesTheRest)
{
    // Steps of 0.3 days. Whatever the pool cannot release or hold is passed by the dam:
    // the printed discharge at the dam balances the change of volume every step, and once
    // the stage rests at a limit the pool carries its inflow throughout.
    struct Case {
        const char* name;
        double wsdam, rmin, rmax, qin, qout, limit;
    };
    const Case cases[] = {
        {"drawn down to the minimum", 12, 11.5, 30, 100, 300, 11.5},
        {"filled to the maximum", 12, 2, 12.5, 300, 100, 12.5},
        {"stage pinned", 12, 12, 12, 300, 100, 12},
    };
    for (const auto& c : cases) {
        RunDir d;
        d.write("run.dat", PoolReach().deck(3, 1, 0.3, c.wsdam, c.rmin, c.rmax, c.qin, c.qout));
        ASSERT_EQ(d.run("run.dat"), 0) << c.name << d.read("run.DBG");
        const auto t = tables(d.read("run.OUT"));
        ASSERT_EQ(t.size(), 3u) << c.name;
        double before = exact_volume(c.wsdam);
        for (std::size_t k = 0; k < t.size(); ++k) {
            const auto& step = t[k];
            EXPECT_NEAR(step.volume - before, (c.qin - step.qdam) * 0.3 * 86400.0, PRINTED_BALANCE) << c.name << k;
            EXPECT_DOUBLE_EQ(step.stage, H + c.limit) << c.name << k;
            // The volume is that of the stage: the table runs straight from section 1's
            // lowest point (4 ft) to the initial stage, its entry 0.
            const double at_limit = exact_volume(4.0) + (c.limit - 4.0) * (exact_volume(c.wsdam) - exact_volume(4.0)) / (c.wsdam - 4.0);
            EXPECT_NEAR(step.volume, at_limit, 1e-5 * at_limit) << c.name << k;
            if (k > 0) {
                EXPECT_NEAR(step.qdam, c.qin, 1e-6) << c.name << k;
                for (const auto& row : step.rows) EXPECT_NEAR(row[2], c.qin, 1e-3) << c.name << k;
            }
            before = step.volume;
        }
    }
}

TEST(ReservoirRun, PoolHeldAtALimitStaysThereWhenItsTableIsRebuilt)
{
    // The table rebuilt every step, its entry 0 at the stage of the moment. The first
    // step's table runs straight from section 1's lowest point (4 ft) to the initial stage
    // 12 ft and reads the limit's volume off that line; once the stage rests at the limit
    // the table is built at the limit and holds its exact volume there. The pool keeps the
    // stage it rests at, whatever the table says of its volume. In the step that first
    // reaches the limit the dam passes less (or more) than asked, and the discharges along
    // the pool fall from the inflow to what the dam passed.
    struct Case {
        const char* name;
        double rmin, rmax, qin, qout, limit;
    };
    const Case cases[] = {
        {"drawn down to the minimum", 11.5, 30, 100, 300, 11.5},
        {"filled to the maximum", 2, 12.5, 300, 100, 12.5},
    };
    for (const auto& c : cases) {
        RunDir d;
        d.write("run.dat", PoolReach().deck(3, 1, 0.3, 12, c.rmin, c.rmax, c.qin, c.qout, 1));
        ASSERT_EQ(d.run("run.dat"), 0) << c.name << d.read("run.DBG");
        const auto t = tables(d.read("run.OUT"));
        ASSERT_EQ(t.size(), 3u) << c.name;
        const double on_line = exact_volume(4.0) + (c.limit - 4.0) * (exact_volume(12.0) - exact_volume(4.0)) / 8.0;
        for (std::size_t k = 0; k < t.size(); ++k) {
            const auto& step = t[k];
            EXPECT_DOUBLE_EQ(step.stage, H + c.limit) << c.name << k;
            const double volume = k == 0 ? on_line : exact_volume(c.limit);
            EXPECT_NEAR(step.volume, volume, 1e-5 * volume) << c.name << k;
            ASSERT_EQ(step.rows.size(), 5u) << c.name << k;
            EXPECT_NEAR(step.rows[4][2], step.qdam, 1e-3 * step.qdam) << c.name << k;
            const double lo = std::min(c.qin, step.qdam) - 1e-3, hi = std::max(c.qin, step.qdam) + 1e-3;
            for (std::size_t i = 0; i < 5; ++i) {
                EXPECT_GE(step.rows[i][2], lo) << c.name << k << " row " << i;
                EXPECT_LE(step.rows[i][2], hi) << c.name << k << " row " << i;
            }
        }
        // The first step passed what the pool could not hold or release.
        EXPECT_NEAR(t[0].volume - exact_volume(12.0), (c.qin - t[0].qdam) * 0.3 * 86400.0, PRINTED_BALANCE) << c.name;
        EXPECT_NE(t[0].qdam, c.qout) << c.name;
        EXPECT_NEAR(t[2].qdam, c.qin, 1e-6) << c.name;
    }
}

TEST(ReservoirRun, LateralInflowIntoThePoolReachesTheDam)
{
    // 30 ft^3/s enter at section 3 inside the pool: the dam still carries its outflow and
    // the pool stores the inflow from both sources less the outflow.
    RunDir d;
    PoolReach reach;
    reach.lateral_at = "3";
    d.write("run.dat", reach.deck(2, 1, 0.3, 12, 2, 30, 120, 100));
    d.write("side.lat", card("DD", {"2", "30"}));
    ASSERT_EQ(d.run("run.dat"), 0) << d.read("run.DBG");
    const auto t = tables(d.read("run.OUT"));
    ASSERT_EQ(t.size(), 2u);
    double before = exact_volume(12.0);
    for (const auto& step : t) {
        EXPECT_NEAR(step.rows[4][2], 100.0, 1e-3);
        EXPECT_NEAR(step.volume - before, 50.0 * 0.3 * 86400.0, PRINTED_BALANCE);
        before = step.volume;
    }
}

TEST(ReservoirRun, SectionsAboveThePoolKeepTheirDischarge)
{
    // At stage 2.5 only sections 3 to 5 lie below the pool surface.
    RunDir d;
    d.write("run.dat", PoolReach().deck(1, 1, 0.1, 2.5, 1, 30, 120, 100));
    ASSERT_EQ(d.run("run.dat"), 0) << d.read("run.DBG");
    const auto t = tables(d.read("run.OUT"));
    ASSERT_EQ(t.size(), 1u);
    const auto& rows = t[0].rows;
    ASSERT_EQ(rows.size(), 5u);
    for (int i : {0, 1}) {
        EXPECT_EQ(rows[static_cast<std::size_t>(i)].size(), 3u);
        EXPECT_DOUBLE_EQ(rows[static_cast<std::size_t>(i)][2], 120.0);
    }
    for (int i : {2, 3, 4}) EXPECT_EQ(rows[static_cast<std::size_t>(i)].size(), 6u);
    EXPECT_NEAR(rows[4][2], 100.0, 1e-3);
    // Table entries of the pool sections: the lowest point and the volume below it.
    EXPECT_DOUBLE_EQ(rows[2][4], H + 2.0);
    EXPECT_NEAR(rows[2][5], exact_volume(2.0), 1e-5 * exact_volume(2.0));
}

TEST(ReservoirRun, MetricTwinReportsTheSamePool)
{
    RunDir d;
    PoolReach en, si;
    si.metric = true;
    d.write("en.dat", en.deck(2, 3, 0.3, 12, 2, 30, 120, 100));
    d.write("si.dat", si.deck(2, 3, 0.3, 12, 2, 30, 120, 100));
    ASSERT_EQ(d.run("en.dat"), 0) << d.read("en.DBG");
    ASSERT_EQ(d.run("si.dat"), 0) << d.read("si.DBG");
    const auto te = tables(d.read("en.OUT"));
    const std::string out_si = d.read("si.OUT");
    const auto ts = tables(out_si);
    ASSERT_EQ(te.size(), 2u);
    ASSERT_EQ(ts.size(), 2u);
    EXPECT_NE(out_si.find("        #     (m)         (m^3/s)        (-)          (m)         (m^3)\n"), std::string::npos);
    for (std::size_t k = 0; k < 2; ++k) {
        EXPECT_NEAR(ts[k].stage, te[k].stage * 0.3048, 1e-3);
        EXPECT_NEAR(ts[k].qdam, te[k].qdam * 0.02832, 1e-4);
        EXPECT_NEAR(ts[k].volume, te[k].volume * 0.02832, 1e-3 * ts[k].volume);
        for (std::size_t i = 0; i < 5; ++i) {
            EXPECT_NEAR(ts[k].rows[i][1], te[k].rows[i][1] * 0.3048, 0.1);
            EXPECT_NEAR(ts[k].rows[i][2], te[k].rows[i][2] * 0.02832, 1e-3);
            EXPECT_NEAR(ts[k].rows[i][3], te[k].rows[i][3], 1e-5);
            EXPECT_NEAR(ts[k].rows[i][4], te[k].rows[i][4] * 0.3048, 1e-3);
            EXPECT_NEAR(ts[k].rows[i][5], te[k].rows[i][5] * 0.02832, 1e-3 * ts[k].rows[i][5] + 1e-3);
        }
    }
}

TEST(ReservoirRun, InitialStageAtTheDamBedStopsTheRun)
{
    RunDir d;
    d.write("run.dat", PoolReach().deck(1, 1, 1, 0, -1, 30, 100, 100));
    EXPECT_NE(d.run("run.dat"), 0);
    EXPECT_NE(d.read("run.OUT").find("ERROR: value of RSTAGE is too low.\n"), std::string::npos);
    EXPECT_NE(d.read("run.DBG").find("ERROR: value of RSTAGE (initial stage at the dam)\nis too low. Please revise your data.\nTORVEN stopped.\n"),
              std::string::npos);
}

// Sand on a fixed-composition bed, banks left standing; `cd` adds the consolidation record.
std::string sand(int nts, int nsec, bool cd)
{
    std::string t = card("SE", {"4"}) + card("QS", {std::to_string(nts), "100"}) + card("TM", {std::to_string(nts), "68"}) +
                    card("SF", {"1", "93"}) + card("SG", {"0.25", "0.5"});
    for (int i = 0; i < nsec; ++i) t += card("SD", {"100"});
    if (cd) t += card("CD", {"70", "90"});
    return t + card("IQ", {"1", "100"}) + card("IS", {"ALL", "100"}) + card("AR", {"-1", "-1"});
}

TEST(ReservoirRun, SedimentRunKeepsTheWaterBalance)
{
    RunDir d;
    PoolReach reach;
    reach.sediment = sand(3, reach.nsec, false);
    d.write("run.dat", reach.deck(3, 2, 0.3, 12, 2, 30, 120, 100));
    ASSERT_EQ(d.run("run.dat"), 0) << d.read("run.DBG");
    const auto t = tables(d.read("run.OUT"));
    ASSERT_EQ(t.size(), 3u);
    double before = exact_volume(12.0);
    for (const auto& step : t) {
        EXPECT_NEAR(step.volume - before, 20.0 * 0.3 * 86400.0, PRINTED_BALANCE);
        EXPECT_NEAR(step.rows[4][2], 100.0, 1e-3);
        before = step.volume;
    }
}

TEST(Consolidation, StopsTheRunAfterTheFirstStep)
{
    RunDir d;
    PoolReach reach;
    reach.sediment = sand(3, reach.nsec, true);
    d.write("run.dat", reach.deck(3, 2, 0.3, 12, 2, 30, 120, 100));
    EXPECT_NE(d.run("run.dat"), 0);
    const std::string out = d.read("run.OUT");
    EXPECT_NE(out.find("TIME STEP NO.     1"), std::string::npos);
    EXPECT_EQ(out.find("TIME STEP NO.     2"), std::string::npos);
    for (const std::string& text : {out, d.read("run.DBG"), d.console})
        EXPECT_NE(text.find(" ERROR: calling CONSLD().\n"), std::string::npos) << text;
}

TEST(Consolidation, CallingItStopsTheRunWithAReason)
{
    RunDir d;
    torven::ModelState s;
    std::ostringstream console;
    s.console.out = &console;
    s.files.out.open(d.path("c.OUT"));
    s.files.dbg.open(d.path("c.DBG"));
    int status = 0;
    try {
        torven::CONSLD(s, 3, 1.0);
    } catch (const torven::RunStop& stop) {
        status = stop.status;
    }
    s.files.out.close();
    s.files.dbg.close();
    EXPECT_NE(status, 0);
    EXPECT_NE(console.str().find(" ERROR: calling CONSLD().\n"), std::string::npos);
    EXPECT_EQ(d.read("c.OUT"), " ERROR: calling CONSLD().\n");
    EXPECT_EQ(d.read("c.DBG"), " ERROR: calling CONSLD().\n");
}

} // namespace
