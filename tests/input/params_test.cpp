// Named parameters of --params: each changes the values it names and nothing else, is
// listed in the reports, and a metric deck takes its stage offset in metres.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "bed/sediment_fixture.hpp"

using torven::test::Reach;

namespace torven {
namespace {

// A whole run in this process with a parameter file, keeping the state.
struct ParamRun {
    // Declared before the state, so it is destroyed after it and the directory outlasts the
    // reports that the state may hold open.
    test::RunDir dir;
    ModelState s;
    int status = 0;

    ParamRun(const std::string& deck, const std::string& params)
    {
        dir.write("run.dat", deck);
        std::istringstream in;
        std::ostringstream out;
        // The input stream is empty, so a read from the console meets its end at once and cannot
        // wait for a terminal. Both streams are locals of the constructor, so these pointers serve
        // the run alone.
        s.console.in = &in;
        s.console.out = &out;
        // Empty text means no parameter file at all, which gives the base run that others are
        // compared with.
        if (!params.empty()) {
            dir.write("p.txt", params);
            s.run.PARAMFILE = dir.path("p.txt");
        }
        try {
            TORVEN3(s, {"torven", dir.path("run.dat")});
        } catch (const RunStop& stop) {
            // A normal return leaves the status at 0. Only RunStop is caught; another exception
            // passes on and fails the test.
            status = stop.status;
        }
        // Placed after the catch so that the reports of a stopped run are closed too before read()
        // looks at them.
        close_reports(s);
    }
    std::string read(const std::string& ext) const { return dir.read("run." + ext); }
};

Reach graded_mpm()
{
    Reach r = test::graded_reach();
    r.ised = 1; // Meyer-Peter and Muller: a formula with a critical shear stress
    return r;
}

TEST(Params, EachChangesTheValuesItNamesAndIsListedInTheReports)
{
    const Reach r = graded_mpm();
    const std::string deck = test::reach_deck(r);
    ParamRun base(deck, "");
    ASSERT_EQ(base.status, 0) << base.read("DBG");
    const std::string params = "# a calibration trial\n"
                               "roughness_scale[2-3] = 1.25\n"
                               "\n"
                               "upstream_discharge_scale = 0.5   # half the flow\n"
                               "sediment_inflow_scale 2\n"
                               "CAPACITY_SCALE[3] = 0.75\n"
                               "critical_shear_scale = 1.5\n"
                               "downstream_stage_offset = +0.25\n";
    ParamRun run(deck, params);
    ASSERT_EQ(run.status, 0) << run.read("DBG");

    const auto& g0 = base.s.geometry;
    const auto& g1 = run.s.geometry;
    // Compares each point with the base run: sections 2 and 3 must be scaled and the others
    // untouched. Equality is exact because 1.25 is held exactly in binary and the same single
    // product is formed on both sides.
    for (int i = 1; i <= r.nsec; ++i)
        for (int j = 3; j <= g0.NPOINTS(i) + 2; ++j)
            EXPECT_EQ(g1.RPT(i, j), g0.RPT(i, j) * (i == 2 || i == 3 ? 1.25 : 1.0)) << "station " << i;
    for (int k = 0; k < r.nts; ++k) {
        const auto ks = static_cast<std::size_t>(k);
        EXPECT_EQ(run.s.hydro.QSTEP[ks], 0.5 * base.s.hydro.QSTEP[ks]);
        EXPECT_EQ(run.s.hydro.WSSTEP[ks], base.s.hydro.WSSTEP[ks] + 0.25);
        EXPECT_EQ(run.s.sedin.QSSTEP[ks], 2.0 * base.s.sedin.QSSTEP[ks]);
    }
    // Naming fraction 3 alone fills the list for all four fractions, with 1.0 for those not named.
    // Without parameters the list stays empty, as the base run shows below.
    EXPECT_EQ(std::vector<double>(run.s.cap.QSSCALE.begin(), run.s.cap.QSSCALE.end()),
              (std::vector<double>{1.0, 1.0, 0.75, 1.0}));
    EXPECT_EQ(run.s.cap.TAUSCALE, 1.5);
    EXPECT_TRUE(base.s.cap.QSSCALE.empty());

    // The table gives the line of the parameter file, the name in small letters however it was
    // typed, and the unit of the offset, which is feet for this English deck.
    const std::string table = "\nParameters applied from file " + run.dir.path("p.txt") + "\n"
                              " Line  Parameter                                      Value\n"
                              "-----------------------------------------------------------\n"
                              "    2  roughness_scale, sections 2-3             1.2500E+00\n"
                              "    4  upstream_discharge_scale                  5.0000E-01\n"
                              "    5  sediment_inflow_scale                     2.0000E+00\n"
                              "    6  capacity_scale, fraction 3                7.5000E-01\n"
                              "    7  critical_shear_scale                      1.5000E+00\n"
                              "    8  downstream_stage_offset (ft)              2.5000E-01\n"
                              "-----------------------------------------------------------\n";
    EXPECT_NE(run.read("OUT").find(table), std::string::npos) << run.read("OUT");
    EXPECT_NE(run.read("DBG").find(table), std::string::npos) << run.read("DBG");
    EXPECT_EQ(base.read("OUT").find("Parameters applied"), std::string::npos);
}

TEST(Params, MetricDeckTakesTheStageOffsetInMetres)
{
    Reach r;
    r.qs = 100.0;
    // Half a metre is 0.5 / 0.3048 = 1.6404 ft. This run has to be built before r.metric is set,
    // because both decks come from the same Reach.
    ParamRun english(test::reach_deck(r), "downstream_stage_offset = " + test::num(0.5 / 0.3048) + "\n");
    r.metric = true;
    ParamRun metric(test::reach_deck(r), "downstream_stage_offset = 0.5\n");
    ASSERT_EQ(english.status, 0) << english.read("DBG");
    ASSERT_EQ(metric.status, 0) << metric.read("DBG");
    for (int k = 0; k < r.nts; ++k) {
        const auto ks = static_cast<std::size_t>(k);
        // The twin decks' stages agree to the rounding of their columns.
        EXPECT_NEAR(metric.s.hydro.WSSTEP[ks], english.s.hydro.WSSTEP[ks], 2e-4);
    }
    EXPECT_NE(metric.read("OUT").find("    1  downstream_stage_offset (m)               5.0000E-01\n"), std::string::npos)
        << metric.read("OUT");
    EXPECT_NE(english.read("OUT").find("    1  downstream_stage_offset (ft)              1.6404E+00\n"), std::string::npos);

    // Its limit is in metres too.
    ParamRun far(test::reach_deck(r), "downstream_stage_offset = 31\n");
    // The limit applies to the number as typed: 31 is just past 30 m, though it is about 102 ft.
    EXPECT_EQ(far.status, 1);
    EXPECT_NE(far.read("OUT").find(", line 1: downstream_stage_offset must be between -30 and 30 m, not 31.\nTORVEN stopped.\n"),
              std::string::npos)
        << far.read("OUT");
}

// Both runs use the same metric deck, so the rounding of its columns cancels in the difference and
// the tolerance can be 1e-12, where the twin decks above need 2e-4. The stages are kept in feet,
// so -0.25 m must appear as about -0.8202.
TEST(Params, OffsetInMetresMovesTheStageByItsLengthInFeet)
{
    Reach r;
    r.metric = true;
    r.qs = 100.0;
    ParamRun base(test::reach_deck(r), "");
    ParamRun moved(test::reach_deck(r), "downstream_stage_offset = -0.25\n");
    ASSERT_EQ(moved.status, 0) << moved.read("DBG");
    for (int k = 0; k < r.nts; ++k) {
        const auto ks = static_cast<std::size_t>(k);
        EXPECT_NEAR(moved.s.hydro.WSSTEP[ks] - base.s.hydro.WSSTEP[ks], -0.25 / 0.3048, 1e-12);
    }
}

TEST(Params, AWrongLineStopsTheRunBeforeAnyStepNamingTheLine)
{
    ParamRun run(test::reach_deck(Reach{}), "roughness_scale = 1\n\nroughnes_scale[2] = 1.1\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.read("OUT").find("\nERROR in parameter file " + run.dir.path("p.txt") +
                                   ", line 3: unknown parameter 'roughnes_scale'.\nTORVEN stopped.\n"),
              std::string::npos)
        << run.read("OUT");
    EXPECT_NE(run.read("DBG").find("  roughnes_scale[2] = 1.1\nParameters known: roughness_scale, "), std::string::npos)
        << run.read("DBG");
    // No time step may appear in the report, which shows that the parameter file is checked before
    // the computation starts.
    EXPECT_EQ(run.read("OUT").find("TIME STEP"), std::string::npos);
}

} // namespace
} // namespace torven
