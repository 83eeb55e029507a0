// Whole runs with silt and clay on the small sand-bed reach: the silt that settles along
// the reach against Krone's law, the clay a bed gives up against its erosion rate and the
// sand it holds, the switch of the cohesive option, and their metric twins.
#include <cmath>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "sediment_fixture.hpp"

using torven::test::card;
using torven::test::num;
using torven::test::Reach;
using torven::test::reach_deck;
using torven::test::SedRun;

namespace torven {
namespace {

// Pa per lb/ft^2, rounded so that the metric values of the decks fit their 8-column fields.
constexpr double PA_PER_PSF = 47.88;

// Uniform flow in the reach's trapezoid (bed 80 ft, banks 1.25 horizontal per vertical).
struct Uniform {
    double A, P, R, V;
};
Uniform uniform_flow(const Reach& r)
{
    const double h = torven::test::normal_depth(r);
    const double A = h * (80.0 + 1.25 * h);
    const double P = 80.0 + 2.0 * h * std::sqrt(1.0 + 1.25 * 1.25);
    return {A, P, A / P, r.q / A};
}

// Stokes' law for quartz, ft/s, d in mm, kinematic viscosity nu in ft^2/s.
double stokes(double d, double nu) { return 1.65 * 32.175 * std::pow(d / 304.8, 2) / (18.0 * nu); }

double exited(const SedRun& run, int k)
{
    double t = 0.0;
    for (int j = 1; j <= run.s.dims.NSTUBE; ++j) t += run.s.loads.EXITF(k, j);
    return t;
}

// First value of the first station row of the input summary's cohesive table.
double summary_stdep(const std::string& out)
{
    const auto at = out.find("Cohesive sediment transport parameters for each section");
    if (at == std::string::npos) return -1.0;
    std::istringstream in(out.substr(at));
    std::string line;
    for (int k = 0; k < 5; ++k) std::getline(in, line);
    return std::stod(line.substr(8, 12));
}

TEST(CohesiveRun, SiltSettlesAlongTheReachByKronesLaw)
{
    // Coarse silt fed at a low concentration into a reach whose stress is half the
    // deposition threshold: over the travel time L/V each grain falls w (1 - tau/STDEP)
    // through the depth R, so the outflow is exp(-L w (1 - tau/STDEP) / (V R)) of the inflow.
    // The bed is gravel the flow barely moves, so that the flow stays uniform.
    Reach r;
    r.ised = 4;
    r.classes = {{0.031, 0.0625}, {8.0, 16.0}};
    r.bed = {0.0, 100.0};
    r.inflow_pf = {100.0, 0.0};
    r.qs = 100.0;
    r.nts = 1;
    r.nitrqs = 1;
    const double stdep = 0.35;
    const Uniform u = uniform_flow(r);
    double english_stdep = 0.0;
    for (bool metric : {false, true}) {
        Reach x = r;
        x.metric = metric;
        const double pf = metric ? PA_PER_PSF : 1.0;
        x.cohesive = card("CS", {"1", num(stdep * pf), num(0.5 * pf), num(1.0 * pf), "0.01", num(0.002 * pf), "100"});
        SedRun run(reach_deck(x));
        ASSERT_EQ(run.status, 0) << run.read("OUT");
        const double tau = run.s.part.GAMMAW * u.R * r.slope;
        ASSERT_LT(tau, stdep);
        const double w = stokes(std::sqrt(0.031 * 0.0625), run.s.part.VISC);
        const double reach = (r.nsec - 1) * r.dx;
        const double expected = std::exp(-reach * w * (1.0 - tau / stdep) / (u.V * u.R));
        ASSERT_LT(expected, 0.8);
        EXPECT_NEAR(exited(run, 1) / run.s.loads.SEDIN(1), expected, 5e-3 * expected) << (metric ? "metric" : "English");
        // The summary gives the threshold back in the deck's unit.
        const double printed = summary_stdep(run.read("OUT"));
        if (!metric) english_stdep = printed;
        else EXPECT_NEAR(printed, english_stdep * PA_PER_PSF, 1e-3 * printed);
    }
    EXPECT_EQ(english_stdep, stdep);
}

// Value printed at the end of the input summary line that starts with `label`.
double summary_value(const std::string& out, const std::string& label)
{
    const auto at = out.find(label);
    if (at == std::string::npos) return -1.0;
    return std::stod(out.substr(at + label.size(), out.find('\n', at) - at - label.size()));
}

TEST(CohesiveRun, FlocsSettleAtTheVelocityOfRecordCH)
{
    // Record CH makes every concentration flocculated (CS1 1 mg/l, CS2 far above) and the
    // floc velocity ws = M C^N all but constant (N = 1e-6). Each section then keeps
    // 1 - ws x of what enters it, x = L (1 - tau/STDEP) / (V R) over its reach length L (half
    // a spacing at either end). The metric twin gives M in m/s. The gravel bed stays put.
    Reach r;
    r.ised = 4;
    r.classes = {{0.031, 0.0625}, {8.0, 16.0}};
    r.bed = {0.0, 100.0};
    r.inflow_pf = {100.0, 0.0};
    r.qs = 100.0;
    r.nts = 1;
    r.nitrqs = 1;
    const double stdep = 0.35;
    const Uniform u = uniform_flow(r);
    double english_m = 0.0;
    for (bool metric : {false, true}) {
        Reach x = r;
        x.metric = metric;
        const double pf = metric ? PA_PER_PSF : 1.0;
        const double ws = 2.5e-3; // ft/s, 0.000762 m/s: both fit an 8-column field
        x.cohesive = card("CS", {"1", num(stdep * pf), num(0.5 * pf), num(1.0 * pf), "0.01", num(0.002 * pf), "100"}) +
                     card("CH", {"1", "1000000", num(ws * (metric ? 0.3048 : 1.0)), "0.000001"});
        SedRun run(reach_deck(x));
        ASSERT_EQ(run.status, 0) << run.read("OUT");
        const double tau = run.s.part.GAMMAW * u.R * r.slope;
        ASSERT_LT(tau, stdep);
        const double per_ft = (1.0 - tau / stdep) / (u.V * u.R); // x per ft of reach
        ASSERT_LT(ws * per_ft * r.dx, 0.5);
        double expected = 1.0;
        for (int i = 1; i <= r.nsec; ++i) expected *= 1.0 - ws * per_ft * (i == 1 || i == r.nsec ? r.dx / 2 : r.dx);
        ASSERT_LT(expected, 0.9);
        EXPECT_NEAR(exited(run, 1) / run.s.loads.SEDIN(1), expected, 5e-3 * expected) << (metric ? "metric" : "English");
        // The summary gives M back in the deck's unit.
        const double printed = summary_value(run.read("OUT"), "Silt/clay: M-coefficient for fall vel (flocculation):");
        if (!metric) english_m = printed;
        else EXPECT_NEAR(printed, english_m * 0.3048, 1e-4 * printed);
    }
    EXPECT_GT(english_m, 0.0);
}

TEST(CohesiveRun, ClayBedErodesAtItsRateAndHoldsItsSand)
{
    // A bed of 30 % clay and 70 % sand fed nothing, under mass erosion. Two sets of
    // cohesive values along the reach: ERSTME grows from 0.001 lb/ft^2/h at the downstream
    // end to 0.003 at the upstream end; or record CS alone, with 0.002 everywhere. The clay
    // leaving the reach in one day is the sum over the sections of bed area x rate, the
    // bed area the reach length of the section times the wetted perimeter.
    Reach r;
    r.ised = 4;
    r.classes = {{0.002, 0.004}, {0.25, 0.5}};
    r.bed = {30.0, 70.0};
    r.inflow_pf = {0.0, 100.0};
    r.qs = 0.0;
    r.nts = 1;
    r.nitrqs = 1;
    const Uniform u = uniform_flow(r);
    const double stmero = 0.1, ermass = 0.01;
    struct Case {
        const char* what;
        double erlim;
        bool metric;
        bool sets; // C0 sets by location, or record CS alone
    } cases[] = {
        {"clay share above ERLIM", 20.0, false, true},
        {"metric twin", 20.0, true, true},
        {"clay share below ERLIM", 100.0, false, true},
        {"record CS alone", 20.0, false, false},
        {"record CS alone, metric twin", 20.0, true, false},
    };
    for (const Case& c : cases) {
        Reach x = r;
        x.metric = c.metric;
        const double pf = c.metric ? PA_PER_PSF : 1.0;
        const double lf = c.metric ? 0.3048 : 1.0;
        const auto set = [&](double xb, double erstme) {
            return card("C0", {num(xb * lf), num(0.02 * pf), num(0.05 * pf), num(stmero * pf), num(ermass),
                               num(erstme * pf), num(c.erlim)});
        };
        if (c.sets)
            x.cohesive = card("CS", {"1", num(0.02 * pf), num(0.05 * pf), num(stmero * pf), num(ermass), "0", "0"}) +
                         set(0.0, 0.001) + set(2000.0, 0.003);
        else
            x.cohesive = card("CS", {"1", num(0.02 * pf), num(0.05 * pf), num(stmero * pf), num(ermass), num(0.002 * pf),
                                     num(c.erlim)});
        SedRun run(reach_deck(x));
        ASSERT_EQ(run.status, 0) << c.what << "\n" << run.read("OUT");
        const double tau = run.s.part.GAMMAW * u.R * r.slope;
        ASSERT_GT(tau, stmero);
        double clay = 0.0;
        for (int i = 1; i <= r.nsec; ++i) {
            const double sta = r.dx * (r.nsec - i);
            const double length = i == 1 || i == r.nsec ? r.dx / 2 : r.dx;
            const double erstme = c.sets ? 0.001 + 0.002 * sta / 2000.0 : 0.002;
            const double rate = (tau - stmero) * ermass + erstme; // lb/ft^2/h
            clay += length * u.P * rate * 24.0 / 2000.0; // tons in a day
        }
        EXPECT_NEAR(exited(run, 1), clay, 5e-3 * clay) << c.what;
        if (c.erlim < 30.0) {
            // The sand leaves no faster, for its share, than the clay around it.
            EXPECT_NEAR(exited(run, 2) / exited(run, 1), 0.7 / 0.3, 1e-9) << c.what;
        } else {
            EXPECT_GT(exited(run, 2), 2.0 * exited(run, 1) * 0.7 / 0.3) << c.what;
        }
    }
}

TEST(CohesiveRun, OptionOnOrSwitchedOff)
{
    // At an equilibrium inflow the silt comes in as the formula carries it: not at all with
    // the cohesive option on, and like any grain when a negative option switches it off.
    Reach r;
    r.ised = 4;
    r.classes = {{0.031, 0.0625}, {0.25, 0.5}};
    r.bed = {20.0, 80.0};
    r.inflow_pf = {20.0, 80.0};
    r.inflow = "EQUI";
    r.nts = 1;
    r.nitrqs = 1;
    for (const char* option : {"1", "-1"}) {
        Reach x = r;
        x.cohesive = card("CS", {option, "0.01", "0.5", "1.0", "0.01", "0.002", "100"});
        SedRun run(reach_deck(x));
        ASSERT_EQ(run.status, 0) << option << "\n" << run.read("OUT");
        const bool on = option[0] == '1';
        EXPECT_EQ(run.s.loads.QSUPF(1, 1) > 0.0, !on) << option;
        EXPECT_GT(run.s.loads.QSUPF(1, 2), 0.0) << option;
        EXPECT_EQ(run.s.part.DMINNC, on ? 0.0625 : 0.0) << option;
        const std::string out = run.read("OUT");
        EXPECT_EQ(out.find("Silt/clay: threshold for deposition") != std::string::npos, on) << option;
        EXPECT_EQ(out.find("completed successfully") != std::string::npos, true) << option;
    }
}

} // namespace
} // namespace torven
