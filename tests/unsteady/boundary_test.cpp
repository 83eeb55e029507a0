// Boundary tables, lateral inflow, the network's control stages and its error report.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_support.hpp"
#include "tests/unsteady/network_fixture.hpp"

namespace torven {
namespace {

using test::End;

TEST(BcInterp, InterpolatesInsideAndHoldsTheEndsOutside)
{
    const std::vector<double> t = {0.0, 10.0, 30.0};
    const std::vector<double> q = {100.0, 300.0, 200.0};
    struct Case {
        double at, linear, below;
    };
    // below: the value at the table point at or below the time (IMETH 1)
    const std::vector<Case> cases = {{-5.0, 100.0, 100.0}, {0.0, 100.0, 100.0}, {5.0, 200.0, 100.0},
                                     {10.0, 300.0, 300.0}, {20.0, 250.0, 300.0}, {30.0, 200.0, 200.0},
                                     {99.0, 200.0, 200.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at);
        EXPECT_DOUBLE_EQ(BC_INTERP(q, t, c.at, 3, 2), c.linear);
        EXPECT_DOUBLE_EQ(BC_INTERP(q, t, c.at, 3, 1), c.below);
    }
    const std::vector<double> one_t = {5.0}, one_q = {42.0};
    for (double at : {-1.0, 5.0, 1e6}) EXPECT_EQ(BC_INTERP(one_q, one_t, at, 1, 2), 42.0);
}

TEST(Locate, BisectsAscendingAndDescendingTables)
{
    const std::vector<double> up = {1.0, 2.0, 4.0, 8.0};
    const std::vector<double> down = {8.0, 4.0, 2.0, 1.0};
    EXPECT_EQ(LOCATE(up, 0.5, 4), 0);
    EXPECT_EQ(LOCATE(up, 3.0, 4), 2);
    EXPECT_EQ(LOCATE(up, 4.0, 4), 3);
    EXPECT_EQ(LOCATE(up, 9.0, 4), 4);
    EXPECT_EQ(LOCATE(down, 9.0, 4), 0);
    EXPECT_EQ(LOCATE(down, 3.0, 4), 2);
    EXPECT_EQ(LOCATE(down, 0.5, 4), 4);
}

// Normal and critical stages of a trapezoid from the network's panels, against the closed
// forms (the network's gravity is 32.2 ft/s^2); the bed slope of the normal stage is held
// between 0.000001 and 0.2.
TEST(ControlStages, TrapezoidNormalAndCriticalStages)
{
    const test::Trapezoid t{20.0, 2.0, 0.03, 60.0};
    const double Q = 800.0;
    struct Case {
        std::string name;
        double S0;      // bed slope of the reach
        double S_used;  // slope the normal stage is found for
    };
    const std::vector<Case> cases = {{"mild", 0.0005, 0.0005}, {"adverse", -0.001, 0.000001}, {"steeper than 0.2", 0.3, 0.2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModelState s;
        std::ostringstream console;
        test::load_channel(s, {t}, test::sloping_bed(4, 100.0, c.S0), 100.0, Q);
        test::size_network(s, console, End{2, {0.0}, {Q}}, End{1, {0.0}, {100.0}});
        const double yn = test::normal_depth(t, Q, c.S_used);
        for (int I : {2, 4}) {
            SCOPED_TRACE(I);
            EXPECT_NEAR(NORMAL_DEPTH1(s, I, Q) - s.geometry.THALWEG(I), yn, 2e-4);
        }
        const double yc = test::bisect(
            [&](double y) {
                const test::Props p = test::trapezoid(t, y);
                return Q / (p.A * std::sqrt(32.2 * p.A / p.T)) - 1.0;
            },
            1e-6, t.H);
        EXPECT_NEAR(CRITICAL_DEPTH1(s, 2, Q) - s.geometry.THALWEG(2), yc, 2e-4);
        EXPECT_NEAR(CRITICAL_DEPTH1(s, 2, 0.0), s.geometry.THALWEG(2), 2e-4);
    }
}

// A lateral inflow enters the cell of the nearest section at its value for the time; one
// outside the stream stops the run with its report on the console.
TEST(Lateralf, FillsTheCellOfTheNearestSection)
{
    ModelState s;
    std::ostringstream console;
    test::load_channel(s, {{20.0, 0.0, 0.03}}, test::sloping_bed(5, 1000.0, 0.001), 1000.0, 100.0);
    test::size_network(s, console, End{2, {0.0}, {100.0}}, End{1, {0.0}, {102.0}});
    // Stations run 4000, 3000, ..., 0 from the upstream end.
    s.net.LATTAB.push_back({1, 2600.0, {0.0, 10.0}, {0.0, 50.0}});
    LATERAL_MOD::LATERALF(s, 4.0);
    for (int k = 1; k <= s.net.NXC; ++k) EXPECT_EQ(s.net.PROPNEW(k)(PROP_WHOLE).QLATP, k == 2 ? 20.0 : 0.0) << k;
    s.net.LATTAB.push_back({1, -10.0, {0.0}, {5.0}});
    EXPECT_NE(test::stop_message([&] { LATERAL_MOD::LATERALF(s, 4.0); })
                  .find("ERROR in: lateralf: could not locate lateral inflow, x3"),
              std::string::npos);
}

// The error report: with the log closed the message and its values on the report, the
// diagnostic file and the console, and a stop; once opened, the messages and their values
// go to the report, and only a fatal one stops the run.
TEST(ErrSub, StopLinesOnEveryFileOrErrorLogOnTheReport)
{
    test::RunDir dir;
    ModelState s;
    std::ostringstream console;
    s.console.out = &console;
    ASSERT_TRUE(s.files.out.open(dir.path("r.OUT")));
    ASSERT_TRUE(s.files.dbg.open(dir.path("r.DBG")));
    EXPECT_EQ(test::stop_message([&] { ERR_SUB(s, "weir", "wse did not converge", 0, 1, 3.0); }),
              "ERROR in: weir: wse did not converge 3.00000");
    const std::string stop = "ERROR in: weir: wse did not converge\n"
                             "             3.00000    \n"
                             "TORVEN stopped.\n";
    EXPECT_EQ(console.str(), "");

    console.str("");
    ERR_SUB(s, "FIRST TIME THROUGH", "", 0, 0);
    ERR_SUB(s, "unsteady_flow", "could not update water surface, tt, xc =", 0, 2, 1.5, 3.0);
    EXPECT_EQ(console.str(), "");
    EXPECT_EQ(s.net.NERR, 1);
    EXPECT_THROW(ERR_SUB(s, "normal_depth1", "normal depth did not converge at xc, i = ", -1, 1, 7.0), RunStop);
    s.files.out.close();
    s.files.dbg.close();
    EXPECT_EQ(dir.read("r.OUT"), stop + "Error file\n"
                                        "==========\n"
                                        "ERROR in: unsteady_flow: could not update water surface, tt, xc =\n"
                                        "             1.50000    ,    3.00000    , \n"
                                        "ERROR in: normal_depth1: normal depth did not converge at xc, i = \n"
                                        "             7.00000    \n"
                                        " ....TERMINATING PROGRAM....\n");
    EXPECT_EQ(dir.read("r.DBG"), stop);
    EXPECT_EQ(console.str(), "ERROR in: normal_depth1: normal depth did not converge at xc, i = \n"
                             "             7.00000    \n"
                             " ....TERMINATING PROGRAM....\n");
}

} // namespace
} // namespace torven
