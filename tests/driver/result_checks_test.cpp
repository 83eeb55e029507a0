// Computed results that cannot be right stop the run with an internal error and its own
// exit status, instead of reaching the reports as NaN or as a stage outside the section.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

#include "bed/bed.hpp"
#include "test_support.hpp"

using torven::test::RunDir;

namespace {

TEST(ResultChecks, NonFiniteWordsOfFormattedNumbers)
{
    const struct {
        const char* text;
        bool found;
    } cases[] = {
        {"   1  1.0000E+00       NaN\n", true},
        {"  Infinity\n", true},
        {"  -Infinity  2.0\n", true},
        {"  +Inf", true},
        {"1,2.5,nan,3\n", true},
        {"1,-inf\n", true},
        {"   1  1.0000E+00  2.5000E+00\n", false},
        {" INFLOWING SEDIMENT  Inflow  NaNs Nantes information\n", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(torven::nonfinite_at(c.text) != std::string_view::npos, c.found) << c.text;
}

TEST(ResultChecks, WatchedReportKeepsTheFirstLineWithANonFiniteNumber)
{
    RunDir d;
    torven::TextFile f;
    ASSERT_TRUE(f.open(d.path("r.OUT")));
    f.put("title NaN before the results\n"); // user text before the watch: not a fault
    EXPECT_TRUE(f.nonfinite_line().empty());
    f.watch_numbers(true);
    f.put("  1  2.0\n  2       NaN\n");
    f.put("  3  -Infinity\n");
    EXPECT_EQ(f.nonfinite_line(), "  2       NaN");
}

// A state of two sections with reports open, as the time loop holds it.
struct CheckedState {
    RunDir d;
    torven::ModelState s;
    std::ostringstream console;
    CheckedState()
    {
        s.console.out = &console;
        s.files.out.open(d.path("run.OUT"));
        s.files.dbg.open(d.path("run.DBG"));
        s.dims.NSEC = 2;
        s.dims.MAXPTS = 4;
        torven::allocate_stations(s);
        torven::allocate_results(s);
        for (int i = 1; i <= 2; ++i) {
            s.geometry.ZMIN(i) = 10.0;
            s.hyd.WSEL(i) = 12.0;
        }
        s.run.IT = 7;
    }
    // Runs a check; returns its exit status (0 when it passed) and the .OUT text.
    template <class F> int run(F check, std::string& out)
    {
        int status = 0;
        try {
            check(s);
        } catch (const torven::RunStop& stop) {
            status = stop.status;
        }
        s.files.out.close();
        s.files.dbg.close();
        out = d.read("run.OUT");
        return status;
    }
};

TEST(ResultChecks, WaterSurfaceOutsideItsSectionStopsTheRun)
{
    const struct {
        double stage;
        const char* what;
    } cases[] = {
        {std::numeric_limits<double>::quiet_NaN(), "the water surface is not a number at station 2 in time step 7."},
        {9.5, "the water surface lies outside the section at station 2 in time step 7."},
    };
    for (const auto& c : cases) {
        CheckedState st;
        st.s.hyd.WSEL(2) = c.stage;
        std::string out;
        EXPECT_EQ(st.run(torven::check_water_surface, out), torven::INTERNAL_FAULT_STATUS) << c.stage;
        EXPECT_NE(out.find(std::string("INTERNAL ERROR: ") + c.what + "\nTORVEN stopped.\n"), std::string::npos) << out;
    }
    // Over the end walls: the section cannot carry the flow, which the data must mend.
    CheckedState high;
    high.s.hyd.WSEL(2) = 1.0e6;
    std::string text;
    EXPECT_EQ(high.run(torven::check_water_surface, text), 1);
    EXPECT_NE(text.find("\nERROR: the water surface at station    2 in time step     7 rises above 99999 ft,\n"
                        "the top of the walls that close the section: the section cannot carry the discharge.\n"),
              std::string::npos)
        << text;
    CheckedState ok;
    ok.s.hyd.WSEL(2) = 10.0; // at the lowest point: no depth, but no fault
    std::string out;
    EXPECT_EQ(ok.run(torven::check_water_surface, out), 0);
}

TEST(ResultChecks, AFailureOfASedimentRunSaysHowFarTheBedMoved)
{
    // The lowest point of station 2 went down from 10 ft to 7 ft; the water surface of the
    // next profile lies below the section's lowest point. The message gives the move in
    // the reports' unit and what to do about the steps.
    const struct {
        bool metric, control;
        const char* moved;
        const char* advice;
    } cases[] = {
        {false, true, "The lowest point of station 2 has moved -3 ft since the start of the run (from 10 to 7 ft).\n",
         "or more sediment sub-steps (record IT, fields 2 and 3).\nTORVEN stopped.\n"},
        {true, true,
         "The lowest point of station 2 has moved -0.9144 m since the start of the run (from 3.048 to 2.134 m).\n",
         "or more sediment sub-steps (record IT, fields 2 and 3).\nTORVEN stopped.\n"},
        {false, false, "has moved -3 ft", "or let the automatic step control work (remove the word FIXED from record IT).\n"},
    };
    for (const auto& c : cases) {
        CheckedState st;
        auto& s = st.s;
        s.opts.METRIC = c.metric;
        s.stepc.ON = c.control;
        s.dims.NSTUBE = 1;
        s.dims.NF = 1;
        s.geometry.NPOINTS(2) = 2;
        s.geometry.YPT(2, 3) = s.geometry.YPT(2, 4) = 10.0;
        torven::size_step_control(s);
        s.geometry.YPT(2, 3) = s.geometry.YPT(2, 4) = 7.0;
        s.hyd.WSEL(2) = 9.5;
        std::string out;
        EXPECT_EQ(st.run(torven::check_water_surface, out), torven::INTERNAL_FAULT_STATUS);
        EXPECT_NE(out.find("INTERNAL ERROR: the water surface lies outside the section at station 2 in time step 7.\n"),
                  std::string::npos)
            << out;
        EXPECT_NE(out.find(c.moved), std::string::npos) << out;
        EXPECT_NE(out.find("A bed that moves this far outruns the hydraulics of its time step: run shorter time steps\n"),
                  std::string::npos)
            << out;
        EXPECT_NE(out.find(c.advice), std::string::npos) << out;
    }
}

TEST(ResultChecks, NegativeBedLayerStopsTheRunButRoundOffDoesNot)
{
    const struct {
        double storage;
        int status;
    } cases[] = {{-1e-9, 0}, {0.0, 0}, {-0.01, torven::INTERNAL_FAULT_STATUS}};
    for (const auto& c : cases) {
        CheckedState st;
        auto& s = st.s;
        s.dims.NF = 2;
        s.geometry.NPOINTS(1) = s.geometry.NPOINTS(2) = 4;
        s.bed.APT.resize(2, 7, 2, 0.1);
        s.bed.SPT.resize(2, 7, 2, 0.5);
        s.bed.SPT(2, 4, 2) = c.storage;
        std::string out;
        EXPECT_EQ(st.run(torven::check_bed_layers, out), c.status) << c.storage;
        if (c.status != 0) {
            EXPECT_NE(out.find("INTERNAL ERROR: a bed layer has a negative thickness (size fraction 2, point 2) at "
                               "station 2 in time step 7."),
                      std::string::npos)
                << out;
        }
    }
}

TEST(ResultChecks, ReportWithANonFiniteNumberStopsTheRun)
{
    CheckedState st;
    torven::watch_report_numbers(st.s);
    st.s.files.out.put("   1  1.00000E+00          NaN\n");
    std::string out;
    EXPECT_EQ(st.run(torven::check_report_numbers, out), torven::INTERNAL_FAULT_STATUS);
    EXPECT_NE(out.find("INTERNAL ERROR: a number that is not finite reached run.OUT in time step 7:\n"
                       "   1  1.00000E+00          NaN\nTORVEN stopped."),
              std::string::npos)
        << out;
}

} // namespace
