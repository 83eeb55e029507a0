// Unsteady runs from the input file to the report: the tables of the unsteady flow, the
// metric twin of an English run, the discharge of each step, and the stop of a run
// without boundary series.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_support.hpp"
#include "tests/steady/channel_fixture.hpp"

using torven::test::card;
using torven::test::RunDir;

namespace {

constexpr double M_TO_FT = 1.0 / 0.3048; // the international foot
constexpr double CMS_TO_CFS = M_TO_FT * M_TO_FT * M_TO_FT;

// A record of the unsteady series: identifier, a 14-column field and 8-column fields.
std::string series(const std::string& id, double a, double b)
{
    char line[64];
    std::snprintf(line, sizeof line, "%s%14.6g%8.6g\n", id.c_str(), a, b);
    return line;
}

// The value with as many digits as leave a blank before it in a field of `width` columns.
std::string num(double v, int width = 8)
{
    char text[32];
    for (int digits = 7; digits > 1; --digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, v);
        if (static_cast<int>(std::string(text).size()) < width) break;
    }
    return text;
}

// Eleven rectangular sections 100 ft wide, 1000 ft apart on a slope of 0.001 (bed at
// 100 ft at the last), n 0.03; lengths divided by `lf` and discharges by `qf` for a metric file.
std::string reach(bool metric)
{
    const double lf = metric ? M_TO_FT : 1.0;
    std::string text = "TT Unsteady run of a rectangular reach\n";
    if (metric) text += "MT\n";
    text += card("NS", {"11"});
    for (int i = 1; i <= 11; ++i) {
        const double z = 100.0 + 0.001 * 1000.0 * (11 - i);
        text += card("ST", {num(1000.0 * (11 - i) / lf, 6), "4", "0", "0"}) + card("ND", {"1", num(1000.0 / lf)});
        text += card("XS", {"0", num((z + 20.0) / lf), "0", num(z / lf), num(100.0 / lf), num(z / lf), num(100.0 / lf),
                            num((z + 20.0) / lf)});
        text += card("RH", {"0.03"});
    }
    return text;
}

// Flow option `iopt`, `steps` hourly steps, an upstream discharge table and a downstream
// stage table (hours and ft, ft^3/s, converted for a metric file).
using Table = std::vector<std::pair<double, double>>;
std::string flow(bool metric, int iopt, int steps, const Table& inflow, const Table& stages, int print_every)
{
    const double lf = metric ? M_TO_FT : 1.0, qf = metric ? CMS_TO_CFS : 1.0;
    std::string text = card("NT", {"3", std::to_string(iopt), "1"}) + card("IT", {std::to_string(steps), "1", "1"});
    text.pop_back();
    text += " hours\n";
    text += card("UT", {"2", std::to_string(inflow.size())});
    for (const auto& [t, q] : inflow) text += series("UB", t, q / qf);
    text += card("DT", {"1", std::to_string(stages.size())});
    for (const auto& [t, z] : stages) text += series("DB", t, z / lf);
    return text + card("PR", {"0", std::to_string(print_every)}) + "END\n";
}

// The same with a constant downstream stage.
std::string flow(bool metric, int iopt, int steps, const Table& inflow, double stage, int print_every)
{
    return flow(metric, iopt, steps, inflow, Table{{0.0, stage}, {1000.0, stage}}, print_every);
}

struct Row {
    int i;
    double sta, wsel, area, vel, egl, froude;
};

// Rows of the last stage table of the report.
std::vector<Row> last_table(const std::string& out)
{
    std::vector<Row> rows;
    const auto at = out.rfind("LINE ELEV");
    if (at == std::string::npos) return rows;
    std::istringstream in(out.substr(out.find(std::string(80, '*'), at) + 81));
    std::string line;
    Row r{};
    while (std::getline(in, line)) {
        std::istringstream l(line);
        if (!(l >> r.i >> r.sta >> r.wsel >> r.area >> r.vel >> r.egl >> r.froude)) break;
        rows.push_back(r);
    }
    return rows;
}

// A backwater held 2 ft above normal depth at the outlet under a constant inflow: after a
// day of hourly steps the reach carries the inflow everywhere, the outlet holds its stage
// and the upstream end is back at normal depth. The metric twin of the same run reports
// the same profile in metres.
TEST(UnsteadyRun, EnglishAndMetricReportsOfOneRun)
{
    const torven::test::Trapezoid rect{100.0, 0.0, 0.03};
    const double yn = torven::test::normal_depth(rect, 1000.0, 0.001);
    const double zs = 100.0 + yn + 2.0;
    std::vector<Row> rows[2];
    for (bool metric : {false, true}) {
        SCOPED_TRACE(metric);
        RunDir d;
        d.write("run.dat", reach(metric) + flow(metric, 2, 24, {{0.0, 1000.0}, {100.0, 1000.0}}, zs, 24));
        ASSERT_EQ(d.run("run.dat"), 0) << d.read("run.DBG") << d.console;
        const std::string out = d.read("run.OUT");
        EXPECT_NE(out.find(metric ? "STA#  STATION(m)    Flow rate in C.M.S" : "STA#  STATION(ft)   Flow rate in C.F.S"),
                  std::string::npos);
        EXPECT_NE(out.find("completed successfully"), std::string::npos);
        rows[metric ? 1 : 0] = last_table(out);
        ASSERT_EQ(rows[metric ? 1 : 0].size(), 11u);
    }
    const double lf = M_TO_FT;
    for (int k = 0; k < 11; ++k) {
        SCOPED_TRACE(k + 1);
        const Row& e = rows[0][static_cast<std::size_t>(k)];
        const Row& m = rows[1][static_cast<std::size_t>(k)];
        EXPECT_NEAR(e.area * e.vel, 1000.0, 0.5);
        EXPECT_NEAR(m.wsel * lf, e.wsel, 2e-3);
        EXPECT_NEAR(m.area * M_TO_FT * M_TO_FT, e.area, 1e-3 * e.area);
        EXPECT_NEAR(m.vel * lf, e.vel, 1e-3 * e.vel);
        EXPECT_NEAR(m.froude, e.froude, 1e-3 * e.froude);
    }
    EXPECT_NEAR(rows[0][10].wsel, zs, 1e-3);
    EXPECT_NEAR(rows[0][0].wsel - 110.0, yn, 2e-3);
}

// The discharge of each step, in the banner and the step table, is the upstream inflow at
// the end of the step.
TEST(UnsteadyRun, StepDischargeIsTheInflowAtTheEndOfTheStep)
{
    RunDir d;
    d.write("run.dat", reach(false) + flow(false, 3, 6, {{0.0, 1000.0}, {10.0, 2000.0}}, 104.0, 5));
    ASSERT_EQ(d.run("run.dat"), 0) << d.read("run.DBG") << d.console;
    EXPECT_NE(d.read("run.OUT").find("TIME STEP NO.     5 AFTER  2.0833E-01 DAYS; DISCHARGE IS  1.5000E+03 CFS"),
              std::string::npos);
}

// A downstream stage table that falls below the bed of the last section (at 100 ft) in
// hour 4 stops the run at the first step whose stage lies there, step 5 at hour 5, with
// the stage, the bed and the station on the report, the diagnostic file and the console,
// in the units of the run; the report keeps the steps before it.
TEST(UnsteadyRun, StageBoundaryBelowTheBedStopsTheRunNamingTheStep)
{
    struct Case {
        bool metric;
        std::string message;
    };
    const std::vector<Case> cases = {
        {false, "ERROR in: unsteady_flow: downstream WSE is lower than thalweg elevation in time step     5 at hour     "
                "5.000: the stage    99.000 ft of the boundary table lies below the bed of station   11 at   100.000 ft\n"
                "TORVEN stopped.\n"},
        {true, "ERROR in: unsteady_flow: downstream WSE is lower than thalweg elevation in time step     5 at hour     "
               "5.000: the stage    30.175 m of the boundary table lies below the bed of station   11 at    30.480 m\n"
               "TORVEN stopped.\n"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.metric);
        RunDir d;
        d.write("run.dat", reach(c.metric) + flow(c.metric, 2, 12, {{0.0, 1000.0}, {100.0, 1000.0}},
                                                  Table{{0.0, 104.0}, {10.0, 94.0}}, 1));
        EXPECT_NE(d.run("run.dat"), 0);
        const std::string out = d.read("run.OUT"), dbg = d.read("run.DBG");
        EXPECT_NE(out.find(c.message), std::string::npos) << out;
        EXPECT_NE(dbg.find(c.message), std::string::npos) << dbg;
        EXPECT_NE(d.errors.find(torven::one_line(c.message)), std::string::npos) << d.errors;
        EXPECT_NE(out.find("TIME STEP NO.     4"), std::string::npos);
        EXPECT_EQ(out.find("completed successfully"), std::string::npos);
    }
}

// Without the boundary series the network has nothing to run on: the run stops with the
// network's error line on the console and never reports success.
TEST(UnsteadyRun, WithoutBoundarySeriesTheRunStops)
{
    RunDir d;
    d.write("run.dat", reach(false) + card("NT", {"3", "2", "1"}) + card("IT", {"2", "1", "1"}) + card("PR", {"0", "1"}) +
                           "END\n");
    EXPECT_NE(d.run("run.dat"), 0);
    EXPECT_NE(d.errors.find("ERROR in: zepunsteadyvariable: unsteady flow needs the boundary records UT, UB, DT and DB"),
              std::string::npos)
        << d.console;
    EXPECT_EQ(d.read("run.OUT").find("completed successfully"), std::string::npos);
}

// The flood of the unsteady example: the water that left the reach over the six days is
// the inflow hydrograph's volume within 0.5 % (the reach holds about the same water at the
// start and the end), and the outlet's peak is lower and later than the inflow's.
TEST(UnsteadyRun, ExampleRoutesItsFlood)
{
    std::ifstream in(std::string(TORVEN_EXAMPLES) + "/unsteady_reach.dat");
    std::stringstream text;
    text << in.rdbuf();
    std::string deck = text.str();
    const auto pr = deck.find("\nPR     0       4\n");
    ASSERT_NE(pr, std::string::npos);
    deck.replace(pr, 17, "\nPR     0       1\n");
    // The inflow volume: the hydrograph of the UB records, linear between its hours.
    std::istringstream lines(deck);
    std::string line;
    std::vector<std::pair<double, double>> inflow;
    while (std::getline(lines, line))
        if (line.rfind("UB", 0) == 0) inflow.emplace_back(std::stod(line.substr(2, 14)), std::stod(line.substr(16, 8)));
    double volume = 0.0, peak_in = 0.0, peak_in_hour = 0.0;
    for (std::size_t i = 1; i < inflow.size(); ++i) {
        volume += 0.5 * (inflow[i].second + inflow[i - 1].second) * (inflow[i].first - inflow[i - 1].first) * 3600.0;
        if (inflow[i].second > peak_in) {
            peak_in = inflow[i].second;
            peak_in_hour = inflow[i].first;
        }
    }
    RunDir d;
    d.write("run.dat", deck);
    ASSERT_EQ(d.run("run.dat"), 0) << d.read("run.DBG") << d.console;
    const std::string out = d.read("run.OUT");
    const auto vol = out.rfind("EXITED THE REACH (ft^3)");
    ASSERT_NE(vol, std::string::npos);
    EXPECT_NEAR(std::stod(out.substr(vol + 23, 12)), volume, 0.005 * volume);
    // The outlet's discharge of every step: the last row of each discharge table, printed
    // every 6 hours; the time of its peak refined by a parabola through the highest print
    // and its neighbours.
    std::vector<double> q;
    for (auto at = out.find("Flow rate in C.F.S"); at != std::string::npos; at = out.find("Flow rate in C.F.S", at + 1)) {
        const auto row = out.find("\n 20 ", at);
        ASSERT_NE(row, std::string::npos);
        q.push_back(std::stod(out.substr(row + 19, 15)));
    }
    const auto i = static_cast<std::size_t>(std::max_element(q.begin(), q.end()) - q.begin());
    ASSERT_TRUE(i > 0 && i + 1 < q.size());
    const double peak_out = q[i];
    const double peak_out_hour =
        6.0 * (static_cast<double>(i + 1) + 0.5 * (q[i - 1] - q[i + 1]) / (q[i - 1] - 2.0 * q[i] + q[i + 1]));
    EXPECT_LT(peak_out, peak_in - 100.0);
    EXPECT_GT(peak_out, 0.9 * peak_in);
    EXPECT_GT(peak_out_hour, peak_in_hour);
}

} // namespace
