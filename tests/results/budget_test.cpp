// The sediment budget table <base>_budget.csv: what the run booked, in its own units, the
// reach balance closing on its rows, and no stale table left behind.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "bed/sediment_fixture.hpp"

using torven::test::Reach;
using torven::test::SedRun;

namespace torven {
namespace {

struct BudgetRow {
    std::string fraction;
    double dl = 0, du = 0, in = 0, out = 0, dep = 0, bulk = 0;
};

std::vector<BudgetRow> read_budget(const std::string& text, std::string& head)
{
    std::istringstream in(text);
    std::getline(in, head);
    std::vector<BudgetRow> rows;
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> cells;
        std::istringstream ls(line);
        std::string c;
        while (std::getline(ls, c, ',')) cells.push_back(c);
        EXPECT_EQ(cells.size(), 7u) << line;
        if (cells.size() != 7) continue;
        const auto num = [](const std::string& t) { return t.empty() ? 0.0 : std::stod(t); };
        rows.push_back({cells[0], num(cells[1]), num(cells[2]), num(cells[3]), num(cells[4]), num(cells[5]), num(cells[6])});
    }
    return rows;
}

TEST(Budget, RowsAreTheRunsAccountsAndCloseByFractionWithAMetricTwin)
{
    Reach r = torven::test::graded_reach();
    r.qs = 2000.0; // more than the reach carries: every fraction deposits some
    std::vector<BudgetRow> english;
    for (bool metric : {false, true}) {
        r.metric = metric;
        SedRun run(torven::test::reach_deck(r));
        ASSERT_EQ(run.status, 0) << run.read("DBG");
        std::string head;
        const auto rows = read_budget(run.dir.read("run_budget.csv"), head);
        EXPECT_EQ(head, metric ? "fraction,dl_mm,du_mm,entered_tonnes,exited_tonnes,deposited_tonnes,deposited_m3"
                               : "fraction,dl_mm,du_mm,entered_tons,exited_tons,deposited_tons,deposited_ft3");
        const int nf = run.s.dims.NF;
        ASSERT_EQ(rows.size(), static_cast<std::size_t>(nf + 1));
        const double wf = metric ? TON_TO_TONNE : 1.0, vf = metric ? CFS_TO_CMS : 1.0;
        const auto& loads = run.s.loads;
        double in = 0, out = 0, dep = 0, bulk = 0;
        for (int k = 1; k <= nf; ++k) {
            const BudgetRow& b = rows[static_cast<std::size_t>(k - 1)];
            EXPECT_EQ(b.fraction, std::to_string(k));
            EXPECT_EQ(b.dl, r.classes[static_cast<std::size_t>(k - 1)].first);
            EXPECT_EQ(b.du, r.classes[static_cast<std::size_t>(k - 1)].second);
            double exited = 0, volume = 0;
            for (int j = 1; j <= run.s.dims.NSTUBE; ++j) exited += loads.EXITF(k, j);
            for (int i = 1; i <= run.s.dims.NSEC; ++i) volume += loads.ACCDEPF(i, k);
            EXPECT_DOUBLE_EQ(b.in, loads.SEDIN(k) * wf);
            EXPECT_DOUBLE_EQ(b.out, exited * wf);
            EXPECT_DOUBLE_EQ(b.bulk, volume * vf);
            // What entered either left or stayed in the bed.
            EXPECT_NEAR(b.in, b.out + b.dep, 1e-10 * b.in) << "fraction " << k;
            EXPECT_GT(b.dep, 0.0) << "fraction " << k;
            // Deposits of one specific weight: their bulk volume is their mass over that weight.
            const double gamd = metric ? r.gamd * LBFT3_TO_KGM3 : r.gamd;
            const double mass = metric ? b.bulk * gamd / 1000.0 : b.bulk * gamd / 2000.0; // tonnes or tons
            EXPECT_NEAR(mass, b.dep, 1e-3 * b.dep) << "fraction " << k;
            in += b.in;
            out += b.out;
            dep += b.dep;
            bulk += b.bulk;
        }
        // The total row: sums of the fractions, its deposit the sum of the stations' accounts.
        const BudgetRow& t = rows.back();
        EXPECT_EQ(t.fraction, "total");
        EXPECT_NEAR(t.in, in, 1e-12 * in);
        EXPECT_NEAR(t.out, out, 1e-12 * in);
        EXPECT_NEAR(t.dep, dep, 1e-10 * in);
        EXPECT_NEAR(t.bulk, bulk, 1e-12 * bulk);
        if (!metric) {
            english = rows;
            continue;
        }
        // The twin: the same reach given in metric units reports the same budget in tonnes
        // and cubic metres, to the rounding of its deck's numbers.
        for (std::size_t k = 0; k < rows.size(); ++k) {
            EXPECT_NEAR(rows[k].in, english[k].in * TON_TO_TONNE, 2e-4 * rows[k].in) << k;
            EXPECT_NEAR(rows[k].dep, english[k].dep * TON_TO_TONNE, 2e-3 * rows[k].dep) << k;
            EXPECT_NEAR(rows[k].bulk, english[k].bulk * CFS_TO_CMS, 2e-3 * rows[k].bulk) << k;
        }
    }
}

TEST(Budget, NoTableForAFixedBedRunAndAnEmptyOneForAStoppedRun)
{
    Reach r;
    r.qs = 100.0;
    SedRun run(torven::test::reach_deck(r));
    ASSERT_EQ(run.status, 0);
    ASSERT_TRUE(run.dir.exists("run_budget.csv"));

    // The same folder, the deck without its sediment records: the earlier table goes.
    std::string fixed = torven::test::reach_deck(r);
    fixed.erase(fixed.find("SE"), fixed.find("PR") - fixed.find("SE"));
    run.dir.write("run.dat", fixed);
    std::istringstream in;
    std::ostringstream out;
    EXPECT_EQ(run_torven({"torven", run.dir.path("run.dat")}, in, out), 0) << run.dir.read("run.DBG");
    EXPECT_FALSE(run.dir.exists("run_budget.csv"));
    EXPECT_TRUE(run.dir.exists("run.csv"));

    // A sediment run that stops after its first step (consolidation under reservoir routing
    // is not available) leaves the header alone: no budget of work it did not do.
    r.cohesive = torven::test::card("CD", {"70", "90"});
    run.dir.write("run.dat", torven::test::reservoir_deck(r));
    EXPECT_NE(run_torven({"torven", run.dir.path("run.dat")}, in, out), 0);
    EXPECT_NE(run.dir.read("run.OUT").find("ERROR: calling CONSLD()."), std::string::npos);
    EXPECT_EQ(run.dir.read("run_budget.csv"), "fraction,dl_mm,du_mm,entered_tons,exited_tons,deposited_tons,deposited_ft3\n");
}

} // namespace
} // namespace torven
