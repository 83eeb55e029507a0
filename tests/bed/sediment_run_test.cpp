// Whole sediment runs on a small reach: the sediment budget by fraction, the response of
// the bed to its load, the reports of the step and their metric twin.
#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>

#include <gtest/gtest.h>

#include "sediment_fixture.hpp"

using torven::test::Reach;
using torven::test::SedRun;
using torven::test::reach_deck;

namespace torven {
namespace {

// Sediment that entered the reach over the run, tons by fraction, from the deck's own
// numbers: the upstream series at its gradation and the lateral series at its own.
std::vector<double> sediment_in(const Reach& r, double lateral_qs, const std::vector<double>& lateral_pf)
{
    const double days = r.nts * r.dt;
    const double qs = std::stod(torven::test::num(r.qs)); // as the deck gives it
    double sum = 0.0, lsum = 0.0;
    for (double p : r.inflow_pf) sum += p;
    for (double p : lateral_pf) lsum += p;
    std::vector<double> in;
    for (std::size_t k = 0; k < r.inflow_pf.size(); ++k) {
        double v = qs * days * r.inflow_pf[k] / sum;
        if (!lateral_pf.empty()) v += lateral_qs * days * lateral_pf[k] / lsum;
        in.push_back(v);
    }
    return in;
}

// Sediment in = sediment out + sediment deposited, by fraction. The deposits of one weight
// have one porosity, so their bulk volume converts back to tons.
void expect_budget_closes(const SedRun& run, const std::vector<double>& in, double gamd, const std::string& what)
{
    const auto& loads = run.s.loads;
    const int nf = run.s.dims.NF;
    const double sedvol = run.s.sedin.SEDVOL;
    double dep_total = 0.0, acc_total = 0.0, passed = 0.0;
    for (int k = 1; k <= nf; ++k) {
        double out = 0.0, dep = 0.0;
        for (int j = 1; j <= run.s.dims.NSTUBE; ++j) out += loads.EXITF(k, j);
        for (int i = 1; i <= run.s.dims.NSEC; ++i) dep += loads.ACCDEPF(i, k) * (gamd / GAMMA_SOLID) / sedvol;
        const double scale = std::max({std::fabs(in[static_cast<std::size_t>(k - 1)]), out, std::fabs(dep)});
        EXPECT_NEAR(in[static_cast<std::size_t>(k - 1)], out + dep, 1e-10 * scale) << what << ", fraction " << k;
        EXPECT_NEAR(loads.SEDIN(k), in[static_cast<std::size_t>(k - 1)], 1e-10 * scale) << what << ", fraction " << k;
        dep_total += dep;
        passed += out;
    }
    for (int i = 1; i <= run.s.dims.NSEC; ++i) acc_total += loads.ACCDEPT(i);
    EXPECT_NEAR(acc_total, dep_total, 1e-10 * std::max(passed, std::fabs(dep_total))) << what;
}

// The bed of every section holds what the budget says it took: the bulk volume between
// its initial and present points equals its accumulated deposition, within 1e-9 of the
// sediment that passed through the reach.
void expect_bed_holds_deposits(const SedRun& run, double gamd, const std::string& what)
{
    const auto& loads = run.s.loads;
    const int nf = run.s.dims.NF;
    double through = 0.0; // tons
    for (int k = 1; k <= nf; ++k) {
        through += loads.SEDIN(k);
        for (int j = 1; j <= run.s.dims.NSTUBE; ++j) through += loads.EXITF(k, j);
    }
    const double bulk = run.s.sedin.SEDVOL * GAMMA_SOLID / gamd; // ft^3 of deposit per ton
    const double tol = 1e-9 * std::max(through * bulk, 1.0);
    for (int i = 1; i <= run.s.dims.NSEC; ++i) {
        double booked = 0.0;
        for (int k = 1; k <= nf; ++k) booked += loads.ACCDEPF(i, k);
        EXPECT_NEAR(run.points_volume(i), booked, tol) << what << ", station " << i;
    }
}

// Capacity of the reach at its uniform flow, tons/day: the inflow that an equilibrium
// run takes at its first section.
double reach_capacity(Reach r)
{
    r.inflow = "EQUI";
    r.nts = 1;
    SedRun run(reach_deck(r));
    EXPECT_EQ(run.status, 0) << run.read("DBG");
    double t = 0.0;
    for (int j = 1; j <= r.ntube; ++j) t += run.s.loads.QSUPT(j);
    return t / run.s.run.DTSUB;
}

TEST(SedimentRun, BudgetClosesByFractionOnEveryPath)
{
    Reach two;
    two.classes = {{0.25, 0.5}, {0.5, 1.0}};
    two.bed = {40.0, 60.0};
    two.inflow_pf = {70.0, 30.0};
    const double cap = reach_capacity(two);
    ASSERT_GT(cap, 10.0);

    struct Case {
        const char* what;
        Reach r;
        double lateral_qs = 0.0;
        std::vector<double> lateral_pf;
        bool width_change = false; // the minimization moves banks in some tube
        bool reservoir_fill = false; // the last section is a dam, deposits fill the tubes to a level
        bool renews = false; // the step control computes profiles again within the steps
    };
    std::vector<Case> cases;
    {
        Case c{"overloaded, deposits cut at two diameters a step", two, 0.0, {}};
        c.r.qs = 5.0 * cap;
        c.r.selim = 2;
        cases.push_back(c);
    }
    {
        Case c{"starved, scour held to a thin active layer, non-equilibrium", two, 0.0, {}};
        c.r.qs = 0.0;
        c.r.nalt = 2;
        c.r.noneq = torven::test::card("NE", {"0.25", "1.0"});
        cases.push_back(c);
    }
    {
        Case c{"three tubes exchanging in a bend, lateral inflow, a mixing transmissive section", two, 0.0, {}};
        c.r.qs = 1.5 * cap;
        c.r.ntube = 3;
        c.r.nsec = 6;
        c.r.lateral_at = 3;
        c.r.transmissive_at = 4;
        c.r.trans_kind = 2;
        c.r.extra_sediment = torven::test::card("CV", {"800", "800", "800", "800", "800", "800"});
        c.lateral_qs = 400.0;
        c.lateral_pf = {20.0, 80.0};
        c.renews = true;
        cases.push_back(c);
    }
    {
        Case c{"unsteady flow with a flood, three tubes", two, 0.0, {}};
        c.r.qs = 1.5 * cap;
        c.r.ntube = 3;
        c.r.unsteady = true;
        c.renews = true;
        cases.push_back(c);
    }
    {
        Case c{"transmissive first and last sections", two, 0.0, {}};
        c.r.qs = 2.0 * cap;
        c.r.transmissive_at = 1;
        cases.push_back(c);
    }
    {
        Case c{"banks failing at 20 and 15 degrees as three tubes scour", two, 0.0, {}};
        c.r.qs = 0.0;
        c.r.ntube = 3;
        c.r.bank_off = false;
        c.r.extra_sediment = torven::test::card("AR", {"20", "15"});
        c.renews = true;
        cases.push_back(c);
    }
    // Clay, silt and sand under the cohesive option (stress in the reach about 0.17 lb/ft^2).
    Reach mud;
    mud.ised = 4;
    mud.classes = {{0.002, 0.004}, {0.016, 0.031}, {0.25, 0.5}};
    mud.bed = {20.0, 20.0, 60.0};
    mud.inflow_pf = {40.0, 40.0, 20.0};
    {
        Case c{"flocs settling from a muddy flow onto a clay bed that holds its sand", mud, 0.0, {}};
        c.r.qs = 4000.0;
        c.r.cohesive = torven::test::card("CS", {"1", "0.35", "0.5", "1.0", "0.01", "0.002", "10"});
        c.renews = true;
        cases.push_back(c);
    }
    {
        Case c{"clay bed in mass erosion, held to the active layer, non-equilibrium", mud, 0.0, {}};
        c.r.qs = 50.0;
        c.r.nalt = 2;
        c.r.noneq = torven::test::card("NE", {"0.25", "1.0"});
        c.r.cohesive = torven::test::card("CS", {"1", "0.01", "0.02", "0.05", "5.0", "0.5", "15"});
        cases.push_back(c);
    }
    {
        Case c{"silt passing three tubes and a transmissive section, lateral mud", mud, 0.0, {}};
        c.r.qs = 300.0;
        c.r.ntube = 3;
        c.r.nsec = 6;
        c.r.lateral_at = 3;
        c.r.transmissive_at = 4;
        c.r.cohesive = torven::test::card("CS", {"1", "0.05", "0.5", "1.0", "0.01", "0.002", "100"});
        c.lateral_qs = 400.0;
        c.lateral_pf = {20.0, 80.0, 0.0};
        cases.push_back(c);
    }
    {
        Case c{"overloaded, three tubes, deposits narrowing the channel where that saves stream power", two, 0.0, {}};
        c.r.qs = 5.0 * cap;
        c.r.ntube = 3;
        c.r.iprint = 0;
        c.r.closing = torven::test::mr_records(c.r, 1);
        c.width_change = true;
        c.renews = true;
        cases.push_back(c);
    }
    {
        Case c{"starved, three tubes, banks retreating where that saves stream power", two, 0.0, {}};
        c.r.qs = 0.0;
        c.r.ntube = 3;
        c.r.iprint = 0;
        c.r.closing = torven::test::mr_records(c.r, 1, false, "-50", "150");
        c.width_change = true;
        cases.push_back(c);
    }
    {
        // The banks soon stand at their constraints, and the width changes they are set for
        // take only what the room left gives.
        Case c{"starved, three tubes, banks held by constraints half a foot behind the toes", two, 0.0, {}};
        c.r.qs = 0.0;
        c.r.ntube = 3;
        c.r.closing = torven::test::mr_records(c.r, 1, false, "9.5", "90.5");
        cases.push_back(c);
    }
    {
        // Deposits too large for one sub-step of narrowing: the bank stops at the tube's
        // inner side and the rest passes on.
        Case c{"overloaded sixty times, three tubes, banks advancing to the tubes' inner sides", two, 0.0, {}};
        c.r.qs = 60.0 * cap;
        c.r.ntube = 3;
        c.r.nitrqs = 1;
        c.r.iprint = 0;
        c.r.closing = torven::test::mr_records(c.r, 1, false, "-50", "150");
        c.width_change = true;
        cases.push_back(c);
    }
    // Every limit that stops a point.
    {
        Case c{"clear water over 0.2 ft of sand on a rigid floor", two, 0.0, {}};
        c.r.qs = 0.0;
        c.r.limits = torven::test::lm_records(c.r, 0.2, -1.0);
        cases.push_back(c);
    }
    {
        Case c{"clear water over a rigid floor at the bed", two, 0.0, {}};
        c.r.qs = 0.0;
        c.r.limits = torven::test::lm_records(c.r, 0.0, -1.0);
        cases.push_back(c);
    }
    {
        Case c{"overloaded under a deposition limit 0.5 ft above the bed", two, 0.0, {}};
        c.r.qs = 5.0 * cap;
        c.r.limits = torven::test::lm_records(c.r, -1.0, 0.5);
        cases.push_back(c);
    }
    {
        Case c{"fine sand heaped up to the water surface, one sub-step a day", two, 0.0, {}};
        c.r.ised = 4;
        c.r.q = 300.0;
        c.r.classes = {{0.0625, 0.125}, {0.125, 0.25}};
        c.r.qs = 70000.0;
        c.r.nitrqs = 1;
        cases.push_back(c);
    }
    {
        Case c{"a reservoir filling its tubes to the level that holds the deposit", two, 0.0, {}};
        c.r.qs = 20.0 * cap;
        c.r.ntube = 3;
        c.reservoir_fill = true;
        c.renews = true;
        cases.push_back(c);
    }
    {
        Case c{"five tubes exchanging in a bend, four fractions", torven::test::graded_reach(), 0.0, {}};
        c.r.ntube = 5;
        c.r.extra_sediment = torven::test::card("CV", {"800", "800", "800", "800", "800"});
        cases.push_back(c);
    }
    for (const auto& c : cases) {
        std::string lateral;
        if (c.r.lateral_at > 0) {
            using torven::test::card;
            lateral = card("DD", {std::to_string(c.r.nts), "50"}) + card("MX", {"20", "30", "50"}) +
                      card("QS", {std::to_string(c.r.nts), torven::test::num(c.lateral_qs)}) + card("IQ", {"1"}) +
                      "      50\n" + "IS            20      80\n";
        }
        std::string deck = reach_deck(c.r);
        if (c.reservoir_fill) {
            deck = torven::test::reservoir_deck(c.r);
            const auto se = deck.find("\nSE") + 1;
            deck.replace(se, deck.find('\n', se) + 1 - se, torven::test::card("SE", {std::to_string(c.r.ised), "0", "1"}));
        }
        SedRun run(deck, lateral);
        ASSERT_EQ(run.status, 0) << c.what << "\n" << run.read("OUT").substr(0, 4000);
        expect_budget_closes(run, sediment_in(c.r, c.lateral_qs, c.lateral_pf), c.r.gamd, c.what);
        expect_bed_holds_deposits(run, c.r.gamd, c.what);
        if (c.renews) {
            EXPECT_GT(run.s.stepc.RUNWAVE + run.s.stepc.RUNDEPTH, 0) << c.what;
        }
        if (c.width_change) {
            EXPECT_NE(run.read("OUT").find(" LATERAL "), std::string::npos) << c.what;
        }
        if (c.r.extra_sediment.rfind("CV", 0) != 0) continue;
        // The bend moved sediment between the tubes of the last section.
        double moved = 0.0;
        for (int j = 1; j <= c.r.ntube; ++j)
            for (int k = 1; k <= 2; ++k) moved += std::fabs(run.s.work.QLATX(j, k));
        EXPECT_GT(moved, 0.0) << c.what;
    }
}

TEST(SedimentRun, APointStopsAtItsLimitAndTheLoadTakesTheRest)
{
    // The toes at 10 and 90 ft are the trapezoid's only wet points; together they stand
    // for 90 ft of bed (half the run to each neighbour), and the reach lengths of the
    // sections add up to 2000 ft. Clear water over a rigid floor 0.2 ft down takes the
    // sand above it, 0.2 * 90 * 2000 ft^3 of deposits of 100 lb/ft^3 (1800 tons, as the
    // solids' specific weight and volume per ton give it), and no more; with the floor at
    // the bed it takes nothing. A deposition limit 0.5 ft up holds 0.5 * 90 ft^2
    // at every section, and the rest of a load five times the capacity passes. Fine sand
    // at a hundred times the capacity heaps up to the water surface and not above it: on
    // the step's one profile (the sub-step as given) it reaches that surface; with the step
    // control the profile rises with the bed, and no point passes the surface of the
    // profile it was moved on.
    Reach two;
    two.classes = {{0.25, 0.5}, {0.5, 1.0}};
    two.bed = {40.0, 60.0};
    two.inflow_pf = {70.0, 30.0};
    const double cap = reach_capacity(two);
    enum Limit { FLOOR, FLOOR_AT_BED, CEILING, SURFACE };
    struct Case {
        const char* what;
        Limit limit;
        bool metric;
        bool fixed = false;
    };
    const Case cases[] = {
        {"rigid floor 0.2 ft down", FLOOR, false},
        {"rigid floor 0.2 ft down, metric", FLOOR, true},
        {"rigid floor at the bed", FLOOR_AT_BED, false},
        {"deposition limit 0.5 ft up", CEILING, false},
        {"the water surface, the sub-steps as given", SURFACE, false, true},
        {"the water surface, the step control on", SURFACE, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Reach r = two;
        r.metric = c.metric;
        r.fixed_steps = c.fixed;
        if (c.limit == FLOOR || c.limit == FLOOR_AT_BED) {
            r.qs = 0.0;
            r.nts = 12;
            r.limits = torven::test::lm_records(r, c.limit == FLOOR ? 0.2 : 0.0, -1.0);
        } else if (c.limit == CEILING) {
            r.qs = 5.0 * cap;
            r.limits = torven::test::lm_records(r, -1.0, 0.5);
        } else {
            r.ised = 4;
            r.q = 300.0;
            r.classes = {{0.0625, 0.125}, {0.125, 0.25}};
            r.qs = 100.0 * cap;
            r.nitrqs = 1;
        }
        SedRun run(reach_deck(r));
        ASSERT_EQ(run.status, 0) << run.read("OUT").substr(0, 3000);
        const auto& s = run.s;
        const auto& geo = s.geometry;
        double out = 0.0, deposited = 0.0;
        for (int k = 1; k <= s.dims.NF; ++k)
            for (int j = 1; j <= s.dims.NSTUBE; ++j) out += s.loads.EXITF(k, j);
        for (int i = 1; i <= r.nsec; ++i) deposited += s.loads.ACCDEPT(i);
        switch (c.limit) {
        case FLOOR: {
            // The floor, the bed and the deposits' weight as the deck gives them (the metric
            // deck to the digits its fields hold).
            double held = 0.0;
            for (int i = 1; i <= r.nsec; ++i) {
                const auto& g = run.initial;
                const double toes = 0.5 * (g.XPT(i, 5) - g.XPT(i, 3)) + 0.5 * (g.XPT(i, 6) - g.XPT(i, 4));
                held += g.DXSEC(i) * toes * (g.YPT(i, 4) - s.sedin.CLOWER(i)) * s.sedin.GAMDS(i, 1);
                EXPECT_EQ(geo.YPT(i, 4), s.sedin.CLOWER(i)) << "station " << i;
                EXPECT_EQ(geo.YPT(i, 5), s.sedin.CLOWER(i)) << "station " << i;
            }
            held /= GAMMA_SOLID * s.sedin.SEDVOL;
            EXPECT_NEAR(held, 1800.0, c.metric ? 5.0 : 1e-3);
            EXPECT_NEAR(out, held, 1e-9 * held);
            EXPECT_NEAR(deposited, -held, 1e-9 * held);
            break;
        }
        case FLOOR_AT_BED:
            EXPECT_EQ(out, 0.0);
            EXPECT_EQ(deposited, 0.0);
            for (int i = 1; i <= r.nsec; ++i)
                for (int j = 3; j <= geo.NPOINTS(i) + 2; ++j) EXPECT_EQ(geo.YPT(i, j), run.initial.YPT(i, j));
            break;
        case CEILING:
            for (int i = 1; i <= r.nsec; ++i) {
                EXPECT_NEAR(geo.YPT(i, 4), r.bed_at(i) + 0.5, 1e-9) << "station " << i;
                EXPECT_NEAR(geo.YPT(i, 5), r.bed_at(i) + 0.5, 1e-9) << "station " << i;
                EXPECT_NEAR(run.points_volume(i), 0.5 * 90.0 * geo.DXSEC(i), 1e-6) << "station " << i;
            }
            EXPECT_GT(out, 0.5 * r.qs * r.nts);
            break;
        case SURFACE: {
            double highest = -WALL_ELEV;
            for (int i = 1; i <= r.nsec; ++i)
                for (int j = 3; j <= geo.NPOINTS(i) + 2; ++j) {
                    if (geo.YPT(i, j) == run.initial.YPT(i, j)) continue;
                    EXPECT_LE(geo.YPT(i, j), s.hyd.WSEL(i) + 1e-9) << "station " << i << ", point " << j;
                    highest = std::max(highest, geo.YPT(i, j) - s.hyd.WSEL(i));
                }
            if (c.fixed) {
                EXPECT_NEAR(highest, 0.0, 1e-9) << "some point reached the water surface";
            }
            break;
        }
        }
    }
}

TEST(SedimentRun, SiltPassesAClayBedThatErodesUntilItIsExhausted)
{
    // Silt alone enters a reach whose bed holds clay and sand but no silt, under mass
    // erosion (stress about 0.17 lb/ft^2, 1.1 lb/ft^2/h) that asks of every sub-step far
    // more clay than the active layer holds: the bed gives up all it has. The silt leaves
    // as silt: with none in the bed none of it is eroded, and none settles while the bed
    // erodes. The clay that leaves is what the bed gave up, and no station gains sediment.
    Reach r;
    r.ised = 4;
    r.classes = {{0.002, 0.004}, {0.016, 0.031}, {0.25, 0.5}};
    r.bed = {30.0, 0.0, 70.0};
    r.inflow_pf = {0.0, 100.0, 0.0};
    r.qs = 2000.0;
    r.nts = 6;
    r.cohesive = torven::test::card("CS", {"1", "0.01", "0.02", "0.05", "5.0", "0.5", "15"});
    SedRun run(reach_deck(r));
    ASSERT_EQ(run.status, 0) << run.read("OUT").substr(0, 4000);
    const auto in = sediment_in(r, 0.0, {});
    expect_budget_closes(run, in, r.gamd, "silt over an eroding clay bed");
    const auto& loads = run.s.loads;
    double silt_out = 0.0, clay_out = 0.0;
    for (int j = 1; j <= r.ntube; ++j) {
        silt_out += loads.EXITF(2, j);
        clay_out += loads.EXITF(1, j);
    }
    EXPECT_NEAR(silt_out, in[1], 1e-9 * in[1]);
    EXPECT_GT(clay_out, 0.0);
    for (int i = 1; i <= r.nsec; ++i) {
        EXPECT_NEAR(loads.ACCDEPF(i, 2), 0.0, 1e-9 * in[1]) << "station " << i;
        EXPECT_LE(loads.ACCDEPT(i), 1e-9 * in[1]) << "station " << i;
    }
}

TEST(SedimentRun, TributarySedimentJoinsTheBudget)
{
    // The stage falls over the run, so the tributary gives back water and, with it, the
    // river's sediment at the station's concentration.
    Reach r;
    r.nsec = 5;
    r.nts = 6;
    r.tributary_at = 3;
    r.qsteps = {3000, 2600, 2200, 1800, 1400, 1000};
    r.classes = {{0.25, 0.5}, {0.5, 1.0}};
    r.bed = {40.0, 60.0};
    r.inflow_pf = {70.0, 30.0};
    r.qs = 2000.0;
    SedRun run(reach_deck(r));
    ASSERT_EQ(run.status, 0) << run.read("DBG");
    const auto upstream = sediment_in(r, 0.0, {});
    std::vector<double> in;
    for (int k = 1; k <= 2; ++k) {
        const double from_tributary = run.s.loads.SEDIN(k) - upstream[static_cast<std::size_t>(k - 1)];
        EXPECT_GT(from_tributary, 0.0) << k;
        in.push_back(run.s.loads.SEDIN(k));
    }
    expect_budget_closes(run, in, r.gamd, "tributary");
}

TEST(SedimentRun, LateralSedimentAtATributaryTakesTheGradationOfTheLateralDischarge)
{
    // Station 3 has a lateral inflow of 50 ft^3/s and a tributary. The lateral sediment's
    // gradation is all of the first fraction up to 10 ft^3/s and all of the second from
    // 30 ft^3/s: at the lateral inflow's 50 ft^3/s its 400 tons/day enter as the second
    // fraction, whatever water the tributary gives or takes (none in the first step).
    using torven::test::card;
    Reach r;
    r.nts = 3;
    r.tributary_at = 3;
    r.lateral_at = 3;
    r.classes = {{0.25, 0.5}, {0.5, 1.0}};
    r.bed = {40.0, 60.0};
    r.inflow_pf = {70.0, 30.0};
    r.qs = 500.0;
    const std::string lateral = card("DD", {"3", "50"}) + card("MX", {"100"}) + card("QS", {"3", "400"}) +
                                card("IQ", {"2"}) + "      10      30\n" + "IS           100       0\n" +
                                "IS             0     100\n";
    SedRun run(reach_deck(r), lateral);
    ASSERT_EQ(run.status, 0) << run.read("OUT").substr(0, 4000);
    const auto& loads = run.s.loads;
    EXPECT_EQ(loads.QLATS(3, 1), 0.0);
    EXPECT_NEAR(loads.QLATS(3, 2), 400.0 * run.s.run.DTSUB, 1e-12 * 400.0);
    // Over the run the second fraction took in the lateral 1200 tons on top of the upstream
    // inflow, and each fraction the little the tributary gave or took of the river's load.
    const auto upstream = sediment_in(r, 0.0, {});
    EXPECT_NEAR(loads.SEDIN(2) - upstream[1], 1200.0, 0.01 * 1200.0);
    EXPECT_NEAR(loads.SEDIN(1) - upstream[0], 0.0, 0.01 * 1200.0);
    expect_budget_closes(run, {loads.SEDIN(1), loads.SEDIN(2)}, r.gamd, "lateral inflow at a tributary");
}

TEST(SedimentRun, LoadBelowAMixingTransmissiveSectionKeepsAWholeComposition)
{
    // Three tubes carry the load of two fractions in different proportions (the edge tubes
    // are shallower) into a transmissive section that mixes it evenly across them. What
    // each tube then carries on is its share of every fraction, and its total is the sum
    // of those shares: the section below sees compositions that add up to one.
    Reach r;
    r.ntube = 3;
    r.nts = 2;
    r.transmissive_at = 4;
    r.trans_kind = 2;
    r.classes = {{0.25, 0.5}, {2.0, 4.0}};
    r.bed = {50.0, 50.0};
    r.inflow_pf = {50.0, 50.0};
    r.qs = 1000.0;
    SedRun run(reach_deck(r));
    ASSERT_EQ(run.status, 0) << run.read("OUT").substr(0, 4000);
    const auto& loads = run.s.loads;
    const double sedvol = run.s.sedin.SEDVOL;
    double spread = 0.0;
    for (int J = 1; J <= 3; ++J) {
        double sum = 0.0, composition = 0.0;
        for (int k = 1; k <= 2; ++k) {
            sum += loads.QSF(4, J, k);
            composition += run.s.work.PIN(J, k); // of the last section, below the mixing one
            spread = std::max(spread, std::fabs(loads.QSF(3, J, k) / loads.QSF(3, 1, k) - 1.0));
        }
        EXPECT_NEAR(loads.QSOUT(4, J), sum / sedvol, 1e-12 * loads.QSOUT(4, J)) << "tube " << J;
        EXPECT_NEAR(composition, 1.0, 1e-12) << "tube " << J;
    }
    EXPECT_GT(spread, 0.01); // the tubes above carried different mixtures
}

TEST(SedimentRun, InflowGradationFollowsTheDischargeAndTheStep)
{
    using torven::test::card;
    const std::string table = card("IQ", {"2", "500", "1500"}) + "IS   LOW     100       0\n" + "IS  HIGH       0     100\n";
    const std::string by_step = card("I1", {"1"}) + card("IQ", {"1", "1000"}) + "IS     A     100       0\n" +
                                card("I1", {"1"}) + card("IQ", {"1", "1000"}) + "IS     B      20      80\n";
    struct Case {
        const char* what;
        std::string gradation;
        int nts;
        double q, share1;
    };
    const Case cases[] = {
        {"between two table discharges", table, 1, 1000.0, 0.5},
        {"below the first table discharge", table, 1, 400.0, 1.0},
        {"above the last table discharge", table, 1, 2000.0, 0.0},
        {"first step of the step tables", by_step, 1, 1000.0, 1.0},
        {"second step of the step tables", by_step, 2, 1000.0, 0.2},
    };
    for (const auto& c : cases) {
        Reach r;
        r.classes = {{0.25, 0.5}, {0.5, 1.0}};
        r.bed = {50.0, 50.0};
        r.gradation = c.gradation;
        r.nts = c.nts;
        r.q = c.q;
        r.qs = 100.0;
        SedRun run(reach_deck(r));
        ASSERT_EQ(run.status, 0) << c.what << run.read("OUT");
        EXPECT_NEAR(run.s.loads.PF(1), c.share1, 1e-12) << c.what;
        EXPECT_NEAR(run.s.loads.QSUPF(1, 1) / run.s.sedin.SEDVOL, 100.0 * c.share1 * run.s.run.DTSUB, 1e-9) << c.what;
    }
}

// Thalweg of every section after the run.
std::vector<double> thalwegs(const SedRun& run)
{
    std::vector<double> z;
    for (int i = 1; i <= run.s.dims.NSEC; ++i) z.push_back(run.s.geometry.THALWEG(i));
    return z;
}

TEST(SedimentRun, BedAnswersItsLoad)
{
    Reach r;
    r.nsec = 6;
    r.nts = 8;
    const double cap = reach_capacity(r);

    // Fed at its capacity the uniform reach keeps its bed.
    Reach eq = r;
    eq.inflow = "EQUI";
    SedRun fed(reach_deck(eq));
    ASSERT_EQ(fed.status, 0);
    const auto z_eq = thalwegs(fed);
    for (int i = 1; i <= r.nsec; ++i) EXPECT_NEAR(z_eq[static_cast<std::size_t>(i - 1)], r.bed_at(i), 2e-3) << i;

    // Overloaded it aggrades from upstream: the rise is largest at the head and falls off
    // downstream. Starved it degrades from upstream in the same way. Near the head the
    // active layer limits the scour, so that each of the first sections loses the same
    // thickness over its Exner width; their beds then go down alike but for the small
    // differences between those widths and the runs of bed their points stand for (a few
    // ten-thousandths of a foot here).
    Reach over = r;
    over.qs = 3.0 * cap;
    Reach starved = r;
    starved.qs = 0.0;
    SedRun up(reach_deck(over)), down(reach_deck(starved));
    ASSERT_EQ(up.status, 0);
    ASSERT_EQ(down.status, 0);
    const auto z_up = thalwegs(up), z_down = thalwegs(down);
    EXPECT_GT(z_up[1] - r.bed_at(2), 0.05);
    EXPECT_LT(z_down[1] - r.bed_at(2), -0.05);
    for (int i = 2; i < r.nsec - 1; ++i) {
        const auto k = static_cast<std::size_t>(i);
        EXPECT_GE(z_up[k - 1] - r.bed_at(i), z_up[k] - r.bed_at(i + 1) - 1e-9) << i;
        EXPECT_LE(z_down[k - 1] - r.bed_at(i), z_down[k] - r.bed_at(i + 1) + 5e-4) << i;
    }
    EXPECT_GT(up.s.loads.ACCDEPT(2), 0.0);
    EXPECT_LT(down.s.loads.ACCDEPT(2), 0.0);
}

int count(const std::string& text, const std::string& what)
{
    int n = 0;
    for (auto p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
}

TEST(SedimentRun, OnlyTheLastSubStepOfAPrintStepPrints)
{
    Reach r;
    r.nts = 4;
    r.nitrqs = 3;
    r.nprint = 2;
    r.iprint = 3;
    r.qs = 100.0;
    SedRun run(reach_deck(r));
    ASSERT_EQ(run.status, 0) << run.read("DBG");
    const std::string out = run.read("OUT");
    EXPECT_EQ(count(out, "SEDIMENT ROUTING RESULTS FOR TIME STEP"), 2);
    EXPECT_EQ(count(out, "*** ACCUMULATED DEPOSITION FOR WHOLE STREAM ***"), 2);
    EXPECT_EQ(count(out, "STREAM TUBE NO.   1"), 2);
    // The detail file has the three tables of every section once per print step.
    EXPECT_EQ(count(run.read("SED"), "SEDIMENT CAPACITY (TON/DAY) FOR EACH STREAM TUBE FOR STATION    3"), 2);
    // The step table has a row for every sub-step of every step.
    const std::string qdb = run.read("QDB");
    const auto head = qdb.find(std::string(130, '-'));
    ASSERT_NE(head, std::string::npos);
    std::istringstream rows(qdb.substr(head + 131));
    std::string line;
    int n = 0;
    while (std::getline(rows, line))
        if (line.find_first_not_of(' ') != std::string::npos) ++n;
    EXPECT_EQ(n, 12);
}

TEST(SedimentRun, StepTableOfAReachThatPassesNothing)
{
    // A bed coarser than this flow can move, fed nothing: no outflow, and its shares
    // print as zeros.
    Reach r;
    r.classes = {{30.0, 40.0}, {40.0, 60.0}};
    r.bed = {50.0, 50.0};
    r.inflow_pf = {50.0, 50.0};
    r.nts = 1;
    r.nitrqs = 1;
    SedRun run(reach_deck(r));
    ASSERT_EQ(run.status, 0) << run.read("DBG");
    EXPECT_NE(run.read("QDB").find("            1   1000.00000      0.00000E+00      0.000   0.000\n"), std::string::npos - 1);
    EXPECT_NE(run.read("QDB").find("      0.00000E+00      0.000   0.000"), std::string::npos) << run.read("QDB");
}

// Lines of a report that follow the last `marker` up to the first line of 80 dashes.
std::vector<std::string> lines_after(const std::string& text, const std::string& marker, int skip)
{
    std::vector<std::string> v;
    const auto at = text.rfind(marker);
    if (at == std::string::npos) return v;
    std::istringstream in(text.substr(at));
    std::string line;
    for (int k = 0; k <= skip && std::getline(in, line); ++k) {
    }
    while (std::getline(in, line) && line.find("-----") == std::string::npos && !line.empty()) v.push_back(line);
    return v;
}

double field(const std::string& line, std::size_t from, std::size_t width)
{
    return std::stod(line.substr(from, width));
}

TEST(SedimentRun, MetricTwinReportsTheSameReach)
{
    Reach en;
    en.ntube = 2;
    en.iprint = 0;
    en.qs = 5000.0; // far above capacity: the deposits are set by the inflow
    en.classes = {{0.25, 0.5}, {0.5, 1.0}};
    en.bed = {40.0, 60.0};
    en.inflow_pf = {70.0, 30.0};
    Reach si = en;
    si.metric = true;
    SedRun a(reach_deck(en)), b(reach_deck(si));
    ASSERT_EQ(a.status, 0) << a.read("DBG");
    ASSERT_EQ(b.status, 0) << b.read("DBG");
    const double lf = 0.3048, wf = 0.9072, vf = 0.02832;
    const auto near = [](double metric, double english, double factor, double tol, const std::string& what) {
        EXPECT_NEAR(metric, english * factor, tol * std::fabs(english * factor) + 1e-9) << what;
    };
    const std::string oa = a.read("OUT"), ob = b.read("OUT");

    // Tube table: (10X,I3,3(ES13.4),F10.3,3X,A): distance, load, volume, change.
    const auto ta = lines_after(oa, "STREAM TUBE NO.   2", 4), tb = lines_after(ob, "STREAM TUBE NO.   2", 4);
    ASSERT_EQ(ta.size(), 5u);
    ASSERT_EQ(tb.size(), ta.size());
    for (std::size_t r = 0; r < ta.size(); ++r) {
        // The two decks describe the reach to seven digits, and the capacity of the flow
        // magnifies that difference a little.
        near(field(tb[r], 13, 13), field(ta[r], 13, 13), lf, 1e-3, "distance " + ta[r]);
        near(field(tb[r], 26, 13), field(ta[r], 26, 13), wf, 1e-2, "load " + ta[r]);
        near(field(tb[r], 39, 13), field(ta[r], 39, 13), vf, 1e-2, "volume " + ta[r]);
        EXPECT_NEAR(field(tb[r], 52, 10), field(ta[r], 52, 10) * lf, 0.0015) << "change " << ta[r];
    }
    // Accumulated deposition, the sum row (1X,'SUM',ES12.4,ES12.4,1X,4(ES12.4)).
    const auto sa = oa.substr(oa.rfind(" SUM")), sb = ob.substr(ob.rfind(" SUM"));
    near(field(sb, 4, 12), field(sa, 4, 12), wf, 5e-3, "deposited weight");
    near(field(sb, 16, 12), field(sa, 16, 12), vf, 5e-3, "deposited volume");
    near(field(sb, 29, 12), field(sa, 29, 12), vf, 5e-3, "deposited volume of fraction 1");
    // Outflow of the reach by fraction, (2X,I2,2X,ES12.4,2X,5(ES12.4)).
    const auto xa = lines_after(oa, "THAT EXITED THE", 2), xb = lines_after(ob, "THAT EXITED THE", 2);
    ASSERT_GE(xa.size(), 2u);
    ASSERT_GE(xb.size(), 2u);
    for (std::size_t r = 0; r < 2; ++r) near(field(xb[r], 6, 12), field(xa[r], 6, 12), wf, 1e-2, "exit " + xa[r]);
    // Step table, (I13,F13.5,ES17.5,F11.3,9F8.3): discharge, outflow, first share.
    const std::string qa = a.read("QDB"), qb = b.read("QDB");
    const auto last_row = [](const std::string& q) {
        const auto end = q.find_last_not_of('\n');
        return q.substr(q.rfind('\n', end) + 1);
    };
    const std::string ra = last_row(qa), rb = last_row(qb);
    near(field(rb, 13, 13), field(ra, 13, 13), vf, 1e-3, "discharge");
    near(field(rb, 26, 17), field(ra, 26, 17), wf, 1e-2, "outflow");
    near(field(rb, 43, 11), field(ra, 43, 11), 1.0, 1e-2, "share");
    // Incoming sediment of the first section, tons/day and tonnes/day.
    const auto ia = lines_after(oa, "INCOMING SEDIMENT PER SIZE FRACTION", 2);
    const auto ib = lines_after(ob, "INCOMING SEDIMENT PER SIZE FRACTION", 2);
    ASSERT_FALSE(ia.empty());
    ASSERT_EQ(ia.size(), ib.size());
    near(std::stod(ib[0].substr(ib[0].size() - 12)), std::stod(ia[0].substr(ia[0].size() - 12)), wf, 1e-3, ia[0]);
}

// Steepest bank segment of section I and whether its points run strictly left to right.
double steepest_segment(const ModelState& s, int I, bool& ordered)
{
    const auto& geo = s.geometry;
    double m = 0.0;
    ordered = true;
    for (int j = 3; j < geo.NPOINTS(I) + 2; ++j) {
        const double dx = geo.XPT(I, j + 1) - geo.XPT(I, j);
        if (!(dx > 0.0)) ordered = false;
        else m = std::max(m, std::fabs(geo.YPT(I, j + 1) - geo.YPT(I, j)) / dx);
    }
    return m;
}

TEST(SedimentRun, BanksFailAsTheBedScoursAndThePointsKeepTheirOrder)
{
    // A starved reach of three tubes scours for 24 days with banks of 1.25:1 that fail at
    // 20 degrees above the water and 15 below. Every cross-section plot (after the bank
    // routine of each step) shows every section's points strictly left to right, and at
    // the end no bank stands steeper than 20 degrees.
    Reach r;
    r.ntube = 3;
    r.nts = 24;
    r.qs = 0.0;
    r.bank_off = false;
    r.extra_sediment = torven::test::card("AR", {"20", "15"});
    std::string deck = reach_deck(r);
    deck.replace(deck.rfind("END\n"), 4, torven::test::card("PX", {"1"}) + "END\n");
    SedRun run(deck);
    ASSERT_EQ(run.status, 0) << run.read("OUT").substr(0, 3000);

    // The plot file without its stamp lines.
    std::istringstream plot(run.read("XPL"));
    std::string line, numbers;
    while (std::getline(plot, line))
        if (line.find_first_not_of(' ') != std::string::npos && line[line.find_first_not_of(' ')] != '*') numbers += line + "\n";
    std::istringstream xpl(numbers);
    int blocks = 0, nsec = 0;
    while (xpl >> nsec) {
        ASSERT_EQ(nsec, r.nsec);
        for (int i = 1; i <= nsec; ++i) {
            double sta = 0.0, prev = 0.0;
            int np = 0, step = 0;
            ASSERT_TRUE(xpl >> sta >> np >> step);
            for (int p = 0; p < np; ++p) {
                double y = 0.0, x = 0.0;
                ASSERT_TRUE(xpl >> y >> x);
                if (p > 0) {
                    EXPECT_GT(x, prev) << "step " << step << ", section " << i << ", point " << p + 1;
                }
                prev = x;
            }
        }
        ++blocks;
    }
    EXPECT_EQ(blocks, r.nts + 1);
    const double tan20 = std::tan(20.0 * 3.14159265358979323846 / 180.0);
    for (int i = 1; i <= r.nsec; ++i) {
        bool ordered = false;
        EXPECT_LE(steepest_segment(run.s, i, ordered), tan20 + 1e-4) << "section " << i;
        EXPECT_TRUE(ordered) << "section " << i;
    }
    EXPECT_LT(run.s.geometry.THALWEG(2), r.bed_at(2) - 0.05) << "the bed scoured";
}

TEST(SedimentRun, VerticalWallsFailAndTheFlumeKeepsALevelBed)
{
    // The first section surveyed as a flume, vertical walls at 10 and 90 ft, with the bank
    // routine on by default: the walls merge into the bed points beside the end walls and
    // the bed stays level through the run. The sloping banks elsewhere stand.
    Reach r;
    r.bank_off = false;
    r.qs = 100.0;
    std::string deck = reach_deck(r);
    const auto xs = deck.find("\nXS") + 1;
    const double z = r.bed_at(1);
    using torven::test::num;
    const std::string flume =
        torven::test::card("XS", {"10", num(z + 8), "10", num(z), "90", num(z), "90", num(z + 8)});
    deck.replace(xs, deck.find('\n', xs) + 1 - xs, flume);
    SedRun run(deck);
    ASSERT_EQ(run.status, 0) << run.read("OUT").substr(0, 3000);
    EXPECT_NE(run.read("OUT").find("run completed successfully"), std::string::npos);
    const auto& geo = run.s.geometry;
    ASSERT_EQ(geo.NPOINTS(1), 2);
    EXPECT_EQ(geo.XPT(1, 3), 10.0);
    EXPECT_EQ(geo.XPT(1, 4), 90.0);
    EXPECT_EQ(geo.YPT(1, 3), geo.YPT(1, 4));
    EXPECT_NEAR(geo.YPT(1, 3), z, 1.0);
    for (int i = 2; i <= r.nsec; ++i) EXPECT_EQ(geo.NPOINTS(i), 4) << i;
}

// The reports without the lines that carry the clock.
std::string without_clock(const std::string& text)
{
    std::istringstream in(text);
    std::string line, kept;
    while (std::getline(in, line))
        if (line.find("TIME OF RUN") == std::string::npos && line.find("INPUT FILE") == std::string::npos &&
            line.find(" Run on ") == std::string::npos && line.find("RUN STARTED") == std::string::npos &&
            line.find("RUN ENDED") == std::string::npos)
            kept += line + "\n";
    return kept;
}

TEST(SedimentRun, KeptProfilesGiveTheRunOfFreshOnes)
{
    // A profile is taken from those kept only while no section's points have moved since
    // it was computed. Every report, the final bed and the final stages of a run that takes
    // them are those of a run that computes every profile afresh, whatever moved the
    // points: scour, deposition, the bank routine, the points added for the tubes; a
    // steady flow over a moving bed repeats the inputs of every profile. The tributary
    // makes every step compute its profile twice, so each run takes some.
    struct Case {
        std::string name;
        Reach r;
    };
    std::vector<Case> cases;
    {
        Reach r;
        r.tributary_at = 3;
        r.qsteps = {3000, 2600, 2200, 1800, 1400, 1000};
        r.iprint = 0;
        cases.push_back({"scour by a falling flow", r});
        Reach steady = r;
        steady.qsteps.clear();
        steady.q = 3000.0;
        cases.push_back({"scour by a steady flow", steady});
        r.ntube = 3;
        r.bank_off = false;
        r.extra_sediment = torven::test::card("AR", {"20", "15"});
        cases.push_back({"three tubes, banks failing", r});
        r.qs = 6000.0;
        r.classes = {{0.25, 0.5}, {0.5, 1.0}};
        r.bed = {40.0, 60.0};
        r.inflow_pf = {70.0, 30.0};
        cases.push_back({"deposition of two fractions", r});
        // The minimization's trials move points and compute profiles on them; the
        // committed points they leave must not be answered with a trial's profile.
        r.closing = torven::test::mr_records(r, 1, false, "-50", "150");
        cases.push_back({"deposition narrowing the channel under minimization", r});
        r.qs = 0.0;
        cases.push_back({"scour widening the channel under minimization", r});
    }
    {
        // Gravel the flow cannot move: the bed stands and the repeated flows take the
        // profiles of earlier steps.
        Reach r;
        r.nts = 8;
        r.qsteps = {800, 1000, 800, 1000, 800, 1000, 800, 1000};
        r.classes = {{64.0, 128.0}};
        r.iprint = 0;
        cases.push_back({"a bed that stands", r});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string deck = reach_deck(c.r);
        const auto mr = deck.find("\nMR");
        deck.insert(mr == std::string::npos ? deck.rfind("END\n") : mr + 1, torven::test::card("PX", {"1"}));
        SedRun kept(deck), fresh(deck, "", false);
        ASSERT_EQ(kept.status, 0) << kept.read("OUT").substr(0, 3000);
        ASSERT_EQ(fresh.status, 0);
        EXPECT_GT(kept.s.pcache.NREUSED, 0);
        EXPECT_NE(kept.read("OUT").find("RESULTS OF BACKWATER COMPUTATIONS"), std::string::npos);
        EXPECT_EQ(fresh.s.pcache.NREUSED, 0);
        for (const char* ext : {"OUT", "DBG", "TAL", "XPL", "WPL", "QDB"})
            EXPECT_EQ(without_clock(kept.read(ext)), without_clock(fresh.read(ext))) << ext;
        const auto& a = kept.s.geometry;
        const auto& b = fresh.s.geometry;
        for (int i = 1; i <= c.r.nsec; ++i) {
            ASSERT_EQ(a.NPOINTS(i), b.NPOINTS(i)) << i;
            for (int j = 3; j <= a.NPOINTS(i) + 2; ++j) {
                EXPECT_EQ(a.XPT(i, j), b.XPT(i, j)) << i << " " << j;
                EXPECT_EQ(a.YPT(i, j), b.YPT(i, j)) << i << " " << j;
            }
            EXPECT_EQ(kept.s.hyd.WSEL(i), fresh.s.hyd.WSEL(i)) << i;
        }
    }
}

} // namespace
} // namespace torven
