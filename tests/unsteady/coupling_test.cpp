// The coupling of the main model with the network model: cells and sub-steps, the
// scheduled operation, the hand-back, repeated passes, the outflow volume and the tables.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_support.hpp"
#include "tests/unsteady/network_fixture.hpp"

namespace torven {
namespace {

using test::End;

const test::Trapezoid CHANNEL{40.0, 2.0, 0.03, 20.0};

// The cells of the sections tile the reach: half-way to each neighbour, and the ends take
// half of their one distance. The overbank lengths follow the channel's.
TEST(Coupling, CellsTileTheReach)
{
    ModelState s;
    std::ostringstream console;
    test::load_channel(s, {CHANNEL}, {103.0, 102.0, 100.5, 100.0}, 1000.0, 100.0);
    const double sta[4] = {3000.0, 2000.0, 500.0, 0.0};
    for (int i = 1; i <= 4; ++i) s.geometry.STA(i) = sta[i - 1];
    test::size_network(s, console, End{2, {0.0}, {100.0}}, End{1, {0.0}, {103.0}});
    const double dxc[4] = {500.0, 1000.0, 1500.0, 500.0};
    const double rlc[4] = {500.0, 1250.0, 1000.0, 250.0};
    for (int k = 1; k <= 4; ++k) {
        const NetSection& xc = s.net.XCNET(k);
        EXPECT_DOUBLE_EQ(xc.DXC, dxc[k - 1]) << k;
        EXPECT_DOUBLE_EQ(xc.RLC, rlc[k - 1]) << k;
        EXPECT_DOUBLE_EQ(xc.RLL, xc.RLC) << k;
        EXPECT_DOUBLE_EQ(xc.RLR, xc.RLC) << k;
    }
}

// Hydraulic sub-steps cover the model step: 24 of an hour in a day; a step of about 5 hours
// asked for is shortened to 4.8 so that five of them make the day.
TEST(Coupling, SubStepsCoverTheModelStep)
{
    struct Case {
        double step_hours, dtu;
        int nsubh;
        double dth;
    };
    const std::vector<Case> cases = {{24.0, 1.0, 24, 1.0}, {24.0, 5.0, 5, 4.8}, {1.0, 0.25, 4, 0.25}, {1.0, 2.0, 1, 1.0}};
    for (const Case& c : cases) {
        ModelState s;
        std::ostringstream console;
        test::load_channel(s, {CHANNEL}, test::sloping_bed(3, 1000.0, 0.001), 1000.0, 100.0);
        test::size_network(s, console, End{2, {0.0}, {100.0}}, End{1, {0.0}, {103.0}}, 2, c.step_hours, c.dtu);
        EXPECT_EQ(s.net.NSUBH, c.nsubh) << c.dtu;
        EXPECT_DOUBLE_EQ(s.net.DTH, c.dth) << c.dtu;
        ZEPUNSTEADY_MOD::ZEPUNSTEADY(s, 3);
        // The last sub-step of model step 3 starts one sub-step before its end.
        EXPECT_DOUBLE_EQ(s.net.THOUR, 3 * c.step_hours - c.dth) << c.dtu;
    }
}

// The schedule written at hour 2 into tables of 21 hourly entries (F1N = 20): the
// upstream series A ramps from 100 by 50 to its peak of 300, holds, and falls by 100 to
// 100; the downstream series B ramps from 80 by 40 to 200, holds until hour 11, and falls
// by 50 to 50.
TEST(Coupling, ScheduledOperationRewritesTheBoundaryTables)
{
    ModelState s;
    std::ostringstream console;
    test::load_channel(s, {CHANNEL}, test::sloping_bed(3, 1000.0, 0.001), 1000.0, 100.0);
    std::vector<double> hours;
    for (int h = 0; h <= 20; ++h) hours.push_back(h);
    test::size_network(s, console, End{2, hours, std::vector<double>(21, 100.0)}, End{2, hours, std::vector<double>(21, 80.0)});
    auto& u = s.uns;
    u.HAS_FL = true;
    u.F1N = 20;
    u.QA0 = 100, u.DQAU = 50, u.QAMX = 300, u.DQAD = 100, u.QAEN = 100;
    u.QB0 = 80, u.DQBU = 40, u.QBMX = 200, u.DQBD = 50, u.QBEN = 50;
    u.NHLD1 = 2, u.NHLD2 = 3;
    u.RCA = 2.0, u.RCB = 0.5, u.RCH0 = 95.0;
    s.net.THOUR = 2.0;
    ZEPUNSTEADY_MOD::OPERATION_SCHEDULE(s);
    const std::vector<double> A = {100, 100, 150, 200, 250, 300, 300, 300, 300, 200, 100,
                                   100, 100, 100, 100, 100, 100, 100, 100, 100, 100};
    const std::vector<double> B = {80,  80,  120, 160, 200, 200, 200, 200, 200, 200, 200,
                                   200, 150, 100, 50,  50,  50,  50,  50,  50,  80};
    EXPECT_EQ(s.net.BCUP(1).V, A);
    EXPECT_EQ(s.net.BCDN(1).V, B);
    EXPECT_EQ(s.net.TEND, 11.0);
    EXPECT_EQ(s.net.RCPAR[0], 2.0);
    EXPECT_EQ(s.net.RCPAR[2], 95.0);
}

// The scheduled operation rewrites its tables hour by hour. A table given at whole hours
// but not every hour is read at every hour by its own times, through hour F1N; a table
// with a time between whole hours, or a boundary that is no table of times, cannot carry
// the schedule: the run stops saying so.
TEST(Coupling, OperationTablesAreReadByTheirOwnTimes)
{
    const auto prepared = [](ModelState& s, std::ostringstream& console, const End& up, const End& dn) {
        test::load_channel(s, {CHANNEL}, test::sloping_bed(3, 1000.0, 0.001), 1000.0, 1500.0);
        s.uns.HAS_FL = true;
        s.uns.F1N = 12;
        test::size_network(s, console, up, dn);
    };
    {
        ModelState s;
        std::ostringstream console;
        prepared(s, console, End{2, {0.0, 4.0, 8.0}, {1500.0, 375.0, 375.0}}, End{2, {0.0, 20.0}, {1500.0, 1500.0}});
        const BoundaryTable& up = s.net.BCUP(1);
        ASSERT_EQ(up.T.size(), 13u);
        for (int h = 0; h <= 12; ++h) {
            EXPECT_EQ(up.T[static_cast<std::size_t>(h)], h);
            EXPECT_DOUBLE_EQ(up.V[static_cast<std::size_t>(h)], h < 4 ? 1500.0 - h * 1125.0 / 4.0 : 375.0) << h;
        }
        // The downstream table runs on to its own last hour.
        EXPECT_EQ(s.net.BCDN(1).T.size(), 21u);
    }
    struct Bad {
        End up, dn;
        std::string message;
    };
    const std::vector<Bad> bad = {
        {End{2, {0.0, 2.5, 5.0}, {1500.0, 375.0, 375.0}}, End{2, {0.0}, {1500.0}},
         "ERROR in: zepunsteadyvariable: the operation records need the table at the upstream end at whole hours, each "
         "later than the last; one of its times (hours) is\n             2.50000    \n"},
        {End{2, {0.0, 4.0, 4.0}, {1500.0, 375.0, 375.0}}, End{2, {0.0}, {1500.0}}, "one of its times (hours) is\n             4.00000"},
        {End{2, {0.0}, {1500.0}}, End{9, {1.0}, {0.5}},
         "ERROR in: zepunsteadyvariable: the operation records need a table of times at the downstream end, not "
         "boundary type\n             9.00000    \n"}};
    for (const Bad& b : bad) {
        ModelState s;
        std::ostringstream console;
        const std::string stop = test::stop_message([&] { prepared(s, console, b.up, b.dn); });
        EXPECT_NE(stop.find(one_line(b.message)), std::string::npos) << stop;
    }
}

// The operation starts by the clock at hour FLN + 1, and only when a sub-step starts at
// that hour exactly.
TEST(Coupling, OperationStartsAtItsHour)
{
    for (double dtu : {1.0, 0.7}) {
        SCOPED_TRACE(dtu);
        ModelState s;
        std::ostringstream console;
        test::load_channel(s, {CHANNEL}, test::sloping_bed(5, 1000.0, 0.001), 1000.0, 500.0);
        std::vector<double> hours;
        for (int h = 0; h <= 30; ++h) hours.push_back(h);
        auto& u = s.uns;
        u.HAS_FL = true;
        u.FLN = 5;
        u.F1N = 30;
        u.QA0 = 500, u.DQAU = 100, u.QAMX = 800, u.DQAD = 100, u.QAEN = 500;
        u.QB0 = 500, u.DQBU = 100, u.QBMX = 800, u.DQBD = 100, u.QBEN = 500;
        u.NHLD1 = 2, u.NHLD2 = 2;
        u.RCA = 1.0, u.RCB = 0.4, u.RCH0 = 100.0;
        u.DATUM = 100.0 + test::normal_depth(CHANNEL, 500.0, 0.001);
        test::size_network(s, console, End{2, hours, std::vector<double>(31, 500.0)},
                           End{2, hours, std::vector<double>(31, 500.0)}, 2, 24.0, dtu);
        ZEPUNSTEADY_MOD::ZEPUNSTEADY(s, 1);
        const bool started = s.net.BCUP(1).V[8] != 500.0;
        EXPECT_EQ(started, dtu == 1.0);
    }
}

// The hand-back: stage, discharge and the main model's section properties at that stage;
// the thalweg is the lowest point whatever its roughness. A repeated call for the same
// step (a second hydraulic pass) starts again from the state at the start of the step.
TEST(Coupling, HandBackAndRepeatedPass)
{
    const double Q = 600.0;
    test::NetworkChannel c(CHANNEL, 6, 1000.0, 0.0008, End{2, {0.0, 10.0}, {Q, 2 * Q}},
                           End{1, {0.0}, {100.0 + test::normal_depth(CHANNEL, Q, 0.0008)}});
    auto& geo = c.s.geometry;
    // A low point of roughness 1.0 at the bank of section 3: not the main model's thalweg.
    geo.RPT(3, 3) = 1.0;
    geo.YPT(3, 3) = geo.YPT(3, 4) - 0.5;
    c.step(1);
    c.step(2);
    const auto& hyd = c.s.hyd;
    for (int I = 1; I <= 6; ++I) {
        SCOPED_TRACE(I);
        EXPECT_EQ(hyd.WSEL(I), c.stage(I));
        EXPECT_EQ(hyd.QSEC(I), c.face_q(I));
        double A = 0, R = 0, D = 0, K = 0;
        GEOMTRY(c.s, I, A, R, D, K, hyd.WSEL(I));
        EXPECT_DOUBLE_EQ(hyd.AREA(I), A);
        EXPECT_DOUBLE_EQ(hyd.CONV(I), K);
        EXPECT_NEAR(hyd.FROUDE(I), hyd.QSEC(I) / (A * std::sqrt(GRAV_NETWORK * D)), 1e-12);
    }
    EXPECT_EQ(geo.THALWEG(3), geo.YPT(3, 4) - 0.5);
    EXPECT_EQ(geo.THALWEG(2), geo.YPT(2, 4));

    const Array1<PropGroup> after = c.s.net.PROPNEW;
    const double vol = c.s.net.VOLOUT;
    c.step(2);
    for (int k = 1; k <= c.s.net.NXC; ++k) {
        EXPECT_EQ(c.face_q(k), after(k)(PROP_WHOLE).QP) << k;
        EXPECT_EQ(c.stage(k), after(k)(PROP_WHOLE).WSP) << k;
    }
    EXPECT_EQ(c.s.net.VOLOUT, vol);
}

// The water that left the reach is what the scheme moved through the outlet face: each
// hydraulic step of the implicit scheme moves the step's end discharge, from the first
// model step on. With the water that entered, it closes the balance of the water held.
TEST(Coupling, OutflowVolume)
{
    const double Q = 500.0;
    test::NetworkChannel c(CHANNEL, 5, 1000.0, 0.001, End{2, {0.0, 2.0, 10.0}, {Q, 3 * Q, 3 * Q}},
                           End{1, {0.0}, {100.0 + test::normal_depth(CHANNEL, Q, 0.001)}});
    const int out = c.s.net.NXC;
    c.step(1);
    double volume = 3600.0 * c.face_q(out), inflow = 3600.0 * c.face_q(1);
    EXPECT_DOUBLE_EQ(c.s.net.VOLOUT, volume);
    const double held = c.storage() + volume - inflow;
    for (int it = 2; it <= 6; ++it) {
        c.step(it);
        volume += 3600.0 * c.face_q(out);
        inflow += 3600.0 * c.face_q(1);
        EXPECT_NEAR(c.s.net.VOLOUT, volume, 1e-9 * volume) << it;
        EXPECT_NEAR(c.storage() + c.s.net.VOLOUT - inflow, held, 1e-6 * inflow) << it;
    }
    EXPECT_GT(c.face_q(out), 2.0 * Q);
}

// A hydraulic step that does not converge, even cut into sixteen, is reported on the report
// and the diagnostic file with its step and hour, the corrections of its last iteration
// and the station of the largest, the first of the run on the console too, and the run
// goes on. The metric report gives the same corrections in metric units.
TEST(Coupling, StepThatDoesNotConvergeIsReported)
{
    const std::string warning = "WARNING: the unsteady flow did not converge in time step";
    const auto count = [](const std::string& text, const std::string& what) {
        int n = 0;
        for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    };
    // The two corrections of the first report.
    const auto corrections = [&](const std::string& out, const std::string& unit) {
        const auto at = out.find("changed the discharges by");
        const auto area = out.find("flow areas by", at);
        EXPECT_NE(out.find(unit, at), std::string::npos);
        return std::pair{std::stod(out.substr(at + 25, 10)), std::stod(out.substr(area + 13, 10))};
    };
    std::pair<double, double> english, metric;
    for (bool si : {false, true}) {
        SCOPED_TRACE(si);
        test::RunDir dir;
        const double zn = 100.0 + test::normal_depth(CHANNEL, 500.0, 0.001);
        test::NetworkChannel c(CHANNEL, 5, 1000.0, 0.001, End{2, {0.0, 2.0}, {500.0, 1500.0}}, End{1, {0.0}, {zn}});
        c.s.opts.METRIC = si;
        c.s.net.NEWTON = 1;
        ASSERT_TRUE(c.s.files.out.open(dir.path("t.OUT")));
        ASSERT_TRUE(c.s.files.dbg.open(dir.path("t.DBG")));
        c.step(1);
        c.step(2);
        c.s.files.out.close();
        c.s.files.dbg.close();
        const std::string out = dir.read("t.OUT"), dbg = dir.read("t.DBG");
        EXPECT_EQ(c.s.net.NOCONV, 2);
        EXPECT_EQ(count(out, warning), 2);
        EXPECT_EQ(dbg, out);
        EXPECT_EQ(count(c.console.str(), warning), 1);
        // The hour of the worst piece of each step, within the step.
        for (int step : {1, 2}) {
            const std::string head = warning + layout("(I6)", step).substr(0, 6) + " at hour";
            const auto at = out.find(head);
            ASSERT_NE(at, std::string::npos) << out;
            const double hour = std::stod(out.substr(at + head.size(), 10));
            EXPECT_GT(hour, step - 1.0);
            EXPECT_LE(hour, step);
        }
        EXPECT_NE(out.find("the discharge most at station"), std::string::npos);
        EXPECT_NE(out.find("The run goes on from the last iterate."), std::string::npos);
        (si ? metric : english) = corrections(out, si ? " cms (tolerance" : " cfs (tolerance");
        EXPECT_NE(out.find(si ? " m2 (tolerance" : " ft2 (tolerance"), std::string::npos);
        EXPECT_GT(c.face_q(6), 500.0);
    }
    EXPECT_NEAR(metric.first, english.first * CFS_TO_CMS, 1e-3 * metric.first);
    EXPECT_NEAR(metric.second, english.second * FT2_TO_M2, 1e-3 * metric.second);
}

// The unsteady-flow tables, English and metric, with the volume line when the initial
// steady solution had its own downstream stage.
TEST(Coupling, TablesOfTheReport)
{
    struct Case {
        bool metric, datum;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        {false, false,
         {"STA#  STATION(ft)   Flow rate in C.F.S\n**********************************\n"
          "  1     4.0000E+03     5.0000E+02\n",
          "  #    (ft)     ELEVATION(ft)    (ft^2)      (ft/s)     LINE ELEV(ft)   NUMBER\n"}},
        {true, false,
         {"STA#  STATION(m)    Flow rate in C.M.S\n**********************************\n"
          "  1     1.2192E+03     1.4158E+01\n",
          "  #     (m)     ELEVATION (m)     (m^2)       (m/s)     LINE ELEV (m)   NUMBER\n"}},
        {false, true, {"   ACCUMULATED WATER THAT EXITED THE REACH (ft^3)"}},
        {true, true, {"   ACCUMULATED WATER THAT EXITED THE REACH (m^3)"}}};
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.metric) + std::to_string(k.datum));
        test::RunDir dir;
        const double zn = 100.0 + test::normal_depth(CHANNEL, 500.0, 0.001);
        test::NetworkChannel c(CHANNEL, 5, 1000.0, 0.001, End{2, {0.0}, {500.0}}, End{1, {0.0}, {zn}});
        c.s.opts.METRIC = k.metric;
        if (k.datum) c.s.net.F1V = zn;
        c.s.run.IPRINT = 0;
        ASSERT_TRUE(c.s.files.out.open(dir.path("t.OUT")));
        c.step(1);
        c.s.files.out.close();
        const std::string out = dir.read("t.OUT");
        for (const std::string& line : k.lines) EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
        EXPECT_EQ(out.find("ACCUMULATED") != std::string::npos, k.datum);
        // Five rows in each table: the reach's sections, not the closing network section.
        EXPECT_EQ(out.find("\n  6 "), std::string::npos);
        // One hour of the outflow, in the unit of the report.
        if (k.datum) {
            const double v = 3600.0 * c.face_q(c.s.net.NXC) * (k.metric ? CFS_TO_CMS : 1.0);
            EXPECT_NE(out.find(layout("(ES12.5)", v)), std::string::npos);
            EXPECT_NEAR(v, 3600.0 * 500.0 * (k.metric ? 0.3048 * 0.3048 * 0.3048 : 1.0), 1e-4 * v);
        }
        // The stage of the last row, in the unit of the report.
        const double z = zn * (k.metric ? FT_TO_M : 1.0);
        EXPECT_NE(out.find(layout("(I3,ES12.4,1X,ES12.5)", 5, 0.0, z).substr(0, 28)), std::string::npos);
    }
}

} // namespace
} // namespace torven
