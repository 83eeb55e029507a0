// Whole sediment runs on a small reach: the sediment budget by fraction, the response of
// the bed to its load, the reports of the step and their metric twin.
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
        dep_total += dep;
        passed += out;
    }
    for (int i = 1; i <= run.s.dims.NSEC; ++i) acc_total += loads.ACCDEPT(i);
    EXPECT_NEAR(acc_total, dep_total, 1e-10 * std::max(passed, std::fabs(dep_total))) << what;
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
        cases.push_back(c);
    }
    {
        Case c{"transmissive first and last sections", two, 0.0, {}};
        c.r.qs = 2.0 * cap;
        c.r.transmissive_at = 1;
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
        SedRun run(reach_deck(c.r), lateral);
        ASSERT_EQ(run.status, 0) << c.what << "\n" << run.read("OUT").substr(0, 4000);
        expect_budget_closes(run, sediment_in(c.r, c.lateral_qs, c.lateral_pf), c.r.gamd, c.what);
        if (c.r.extra_sediment.empty()) continue;
        // The bend moved sediment between the tubes of the last section.
        double moved = 0.0;
        for (int j = 1; j <= c.r.ntube; ++j)
            for (int k = 1; k <= 2; ++k) moved += std::fabs(run.s.work.QLATX(j, k));
        EXPECT_GT(moved, 0.0) << c.what;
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
    // downstream. Starved it degrades from upstream in the same way.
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
        EXPECT_LE(z_down[k - 1] - r.bed_at(i), z_down[k] - r.bed_at(i + 1) + 1e-9) << i;
    }
    EXPECT_GT(up.s.loads.ACCDEPT(2), 0.0);
    EXPECT_LT(down.s.loads.ACCDEPT(2), 0.0);
}

} // namespace
} // namespace torven
