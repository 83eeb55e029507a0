// The time loop of a fixed-bed run: boundary values of each step, lateral inflows,
// print control, progress bar and plot files; and the input summary of the examples.
#include <cmath>
#include <sstream>

#include <gtest/gtest.h>

#include "test_support.hpp"

using torven::test::card;
using torven::test::RunDir;

namespace {

// Two rectangular sections 20 ft wide; the downstream one is a control section.
std::string controlled_head() { return torven::test::two_section_head(); }

// Rows of the last results table: station -> (water surface, area, velocity).
struct Row {
    double wsel, area, vel;
};
std::vector<Row> last_results(const std::string& out)
{
    const auto at = out.rfind("RESULTS OF BACKWATER COMPUTATIONS");
    std::vector<Row> rows;
    if (at == std::string::npos) return rows;
    std::istringstream in(out.substr(out.find(std::string(80, '*'), at) + 81));
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream l(line);
        int i;
        double sta;
        Row r{};
        if (!(l >> i >> sta >> r.wsel >> r.area >> r.vel)) break;
        rows.push_back(r);
    }
    return rows;
}

TEST(TimeLoop, RatingCurveSetsTheStageOfItsStation)
{
    RunDir d;
    d.write("run.dat", controlled_head() + torven::test::rating_flow(2, "100") + card("PR", {"0", "1"}) + "END\n");
    ASSERT_EQ(d.run("run.dat"), 0) << d.read("run.DBG");
    const auto rows = last_results(d.read("run.OUT"));
    ASSERT_EQ(rows.size(), 2u);
    // stage = 1.0 Q^0.4 + 11.0 at the downstream station
    EXPECT_NEAR(rows[1].wsel, std::pow(100.0, 0.4) + 11.0, 1e-4);
    // Discharge is area times velocity at both sections.
    EXPECT_NEAR(rows[0].area * rows[0].vel, 100.0, 0.01);
}

TEST(TimeLoop, LateralInflowAddsToTheDischargeDownstream)
{
    RunDir d;
    std::string text = "TT lateral\n" + card("NS", {"3"});
    const char* stations[3][2] = {{"2000", "11"}, {"1000", "10"}, {"0", "9"}};
    for (int i = 0; i < 3; ++i) {
        const std::string z = stations[i][1];
        text += card("ST", {stations[i][0], "4", i == 2 ? "1" : "0", "0"}) + card("ND", {"1", "1000"}) +
                card("XS", {"0", "30", "0", z, "20", z, "20", "30"}) + card("RH", {"0.030"});
        if (i == 1) text += "LI side.lat\n";
    }
    text += card("IT", {"2", "1", "1"}) + "QQ      TABLE\nSS      STAGE     TABLE\n" + card("TL", {"2"}) +
            card("SQ", {"2", "100", "14"}) + card("PR", {"0", "1"}) + "END\n";
    d.write("run.dat", text);
    d.write("side.lat", card("DD", {"2", "25"}));
    ASSERT_EQ(d.run("run.dat"), 0) << d.read("run.DBG");
    const std::string out = d.read("run.OUT");
    EXPECT_NE(out.find("********** SIDE DISCHARGE AT STATION   2; Q LATERAL =  2.5000E+01 CFS **********"),
              std::string::npos);
    const auto rows = last_results(out);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_NEAR(rows[0].area * rows[0].vel, 100.0, 0.02);
    EXPECT_NEAR(rows[1].area * rows[1].vel, 125.0, 0.02);
    EXPECT_NEAR(rows[2].area * rows[2].vel, 125.0, 0.02);
    // The downstream stage of the table is imposed at the last station.
    EXPECT_NEAR(rows[2].wsel, 14.0, 1e-6);
}

// Tributary storage V = A (h - C)^B at the downstream station, where the stage table
// imposes 10, 12 and 15 ft: the tributary fills by V(12) - V(10) in step 2 and by
// V(15) - V(12) in step 3, spread over a day. The station also takes a lateral inflow,
// which its side-discharge banner shows in both hydraulic passes of a step.
TEST(TimeLoop, TributaryStorageExchangesWhatTheStageChangeStores)
{
    const double A = 86.4, B = 2.0, C = 10.0;
    const auto volume = [&](double h) { return h > C ? A * std::pow(h - C, B) : 0.0; };
    RunDir d;
    std::string text = "TT tributary\n" + card("NS", {"2"});
    const char* stations[2][2] = {{"1000", "5"}, {"0", "4"}};
    for (int i = 0; i < 2; ++i) {
        const std::string z = stations[i][1];
        const std::string top = std::to_string(std::stoi(z) + 20);
        text += card("ST", {stations[i][0], "4", i == 1 ? "1" : "0", "0"}) + card("ND", {"1", "1000"}) +
                card("XS", {"0", top, "0", z, "20", z, "20", top}) + card("RH", {"0.030"});
    }
    text += "LI side.lat\n" + card("TI", {"86.4", "2", "10"}) + card("IT", {"3", "1", "1"}) +
            "QQ      TABLE\nSS      STAGE     TABLE\n" + card("TL", {"3"}) + card("SQ", {"1", "100", "10"}) +
            card("SQ", {"1", "100", "12"}) + card("SQ", {"1", "100", "15"}) + card("PR", {"0", "1"}) + "END\n";
    d.write("run.dat", text);
    d.write("side.lat", card("DD", {"3", "25"}));

    torven::ModelState s;
    std::istringstream keys;
    std::ostringstream console;
    s.console.in = &keys;
    s.console.out = &console;
    torven::TORVEN3(s, {"torven", d.path("run.dat")});
    ASSERT_EQ(s.run.IT, 4); // all three steps ran
    EXPECT_NEAR(s.hyd.WSEL(2), 15.0, 1e-9);
    EXPECT_NEAR(s.run.QLAT(2), (volume(12.0) - volume(15.0)) / 86400.0, 1e-12); // -0.021 ft^3/s
    EXPECT_NEAR(s.run.QLATSV(2), -0.021, 1e-12);
    EXPECT_NEAR(s.run.WSPREV(2), 15.0, 1e-9);
    s.files.out.close();

    const std::string out = d.read("run.OUT");
    const std::string banner = "SIDE DISCHARGE AT STATION   2; Q LATERAL =  2.5000E+01 CFS";
    int banners = 0;
    for (auto p = out.find(banner); p != std::string::npos; p = out.find(banner, p + 1)) ++banners;
    EXPECT_EQ(banners, 6) << out; // two passes in each of three steps
}

TEST(TimeLoop, PrintIntervalAndProgressBar)
{
    struct Case {
        int nts;
        int nprint;
        int banners;
    };
    const Case cases[] = {{3, 1, 3}, {3, 2, 1}, {3, 5, 0}, {1, 1, 1}};
    for (const auto& c : cases) {
        RunDir d;
        d.write("run.dat", controlled_head() + torven::test::rating_flow(c.nts, "100") +
                               card("PR", {"0", std::to_string(c.nprint)}) + "END\n");
        ASSERT_EQ(d.run("run.dat"), 0);
        const std::string out = d.read("run.OUT");
        int banners = 0;
        for (auto p = out.find("TIME STEP NO."); p != std::string::npos; p = out.find("TIME STEP NO.", p + 1)) ++banners;
        EXPECT_EQ(banners, c.banners) << c.nts << " steps, interval " << c.nprint;
        // Whatever the number of steps, the bar ends with its 46 marks.
        EXPECT_NE(d.console.find("PERCENT COMPLETE " + std::string(46, '+') + "\n"), std::string::npos) << c.nts;
    }
}

TEST(TimeLoop, PlotFilesCarryTheSectionsAndProfiles)
{
    RunDir d;
    d.write("run.dat", controlled_head() + torven::test::rating_flow(2, "100") + card("PR", {"0", "9"}) +
                           card("PX", {"2"}) + card("PW", {"1"}) + "END\n");
    ASSERT_EQ(d.run("run.dat"), 0);
    const std::string xpl = d.read("run.XPL");
    const std::string wpl = d.read("run.WPL");
    // Opening block (step 0) and step 2 of the cross sections; each point as elevation, x.
    EXPECT_NE(xpl.find(" 1000 4 0\n  2.00000E+01  0.00000E+00\n"), std::string::npos) << xpl;
    EXPECT_NE(xpl.find(" 1000 4 2\n"), std::string::npos);
    EXPECT_EQ(xpl.find(" 1000 4 1\n"), std::string::npos);
    // Thalweg file: the opening block, then one block per step with Q and the stages.
    EXPECT_NE(wpl.find(" 2 0 0\n  1.00000E+03  1.00000E+01   0\n  0.00000E+00  9.00000E+00   0\n"), std::string::npos) << wpl;
    EXPECT_NE(wpl.find(" 2 100 1\n  1.00000E+03  1.00000E+01"), std::string::npos);
    EXPECT_NE(wpl.find(" 2 100 2\n"), std::string::npos);
}

TEST(TimeLoop, StageBelowTheBedIsRaisedAboveTheThalweg)
{
    RunDir d;
    std::string text = controlled_head() + card("IT", {"1", "1", "1"}) + "QQ      TABLE\nSS      STAGE     TABLE\n" +
                       card("TL", {"1"}) + card("SQ", {"1", "100", "5"}) + card("PR", {"0", "1"}) + "END\n";
    d.write("run.dat", text);
    ASSERT_EQ(d.run("run.dat"), 0);
    const auto rows = last_results(d.read("run.OUT"));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_GT(rows[1].wsel, 9.0);
}

TEST(TimeLoop, DetailedSedimentRunsOpenTheSedimentFileWithTheTitleBox)
{
    // Printout level 3 with sediment: the sediment detail file opens with the title box,
    // which also heads the step table, and the particle table of each step goes to .DBG
    // at the step's own temperature (20 deg C, then 30 deg C).
    RunDir d;
    const std::string sediment = card("SE", {"4"}) + card("QS", {"2", "100"}) + card("TM", {"1", "68"}) +
                                 card("TM", {"1", "86"}) + card("SF", {"1", "93"}) + card("SG", {"0.25", "0.5"}) +
                                 card("SD", {"100"}) + card("SD", {"100"}) + card("IQ", {"1", "100"}) +
                                 card("IS", {"ALL", "100"}) + card("AR", {"-1"});
    d.write("run.dat", controlled_head() + torven::test::rating_flow(2, "100") + sediment + card("PR", {"3", "1"}) + "END\n");
    ASSERT_EQ(d.run("run.dat"), 0) << d.read("run.DBG");
    const std::string dbg = d.read("run.DBG");
    const auto first = dbg.find("SEDIMENT PARTICLE PARAMETERS");
    ASSERT_NE(first, std::string::npos);
    EXPECT_NE(dbg.find("SEDIMENT PARTICLE PARAMETERS", first + 1), std::string::npos);
    const std::string box = std::string(80, '*') + "\n*  Two-section test reach" + std::string(53, ' ') + " *\n";
    EXPECT_EQ(d.read("run.SED").find(box), 0u);
    EXPECT_EQ(d.read("run.QDB").find(box), 0u);
}

TEST(InputSummary, ExamplesShowWhatTheirFilesGive)
{
    RunDir d;
    for (const char* name : {"steady_reach.dat", "sand_bed_year.dat"}) {
        std::ifstream in(std::string(TORVEN_EXAMPLES) + "/" + name);
        std::stringstream ss;
        ss << in.rdbuf();
        d.write(name, ss.str());
    }
    ASSERT_EQ(d.run("steady_reach.dat"), 0) << d.read("steady_reach.DBG");
    const std::string steady = d.read("steady_reach.OUT");
    EXPECT_NE(steady.find("Number of cross sections:............................    20\n"), std::string::npos);
    EXPECT_NE(steady.find("Number of time steps:................................    24\n"), std::string::npos);
    EXPECT_NE(steady.find("Duration of time step (days):........................  2.5000E-01\n"), std::string::npos);
    EXPECT_NE(steady.find("   1   1.9000E+04    0       0"), std::string::npos);
    EXPECT_EQ(steady.find("Formula for sediment transport"), std::string::npos);
    EXPECT_NE(d.read("steady_reach.DBG").find("* Number of cross sections:..............  20 *"), std::string::npos);

    ASSERT_EQ(d.run("sand_bed_year.dat"), 0) << d.read("sand_bed_year.DBG");
    const std::string sand = d.read("sand_bed_year.OUT");
    EXPECT_NE(sand.find("completed successfully"), std::string::npos);
    EXPECT_NE(sand.find("Formula for sediment transport: ..............  Engelund and Hansen (1972)     \n"), std::string::npos);
    EXPECT_NE(sand.find("Number of particle size classes:  5\n"), std::string::npos);
    EXPECT_NE(sand.find("Number of bed layers:  2\n"), std::string::npos);
    EXPECT_NE(sand.find("Angle of repose above the water surf. (deg):.........  35.0\n"), std::string::npos);
    EXPECT_NE(sand.find("  1   6.2500E-02   1.2500E-01   8.8388E-02   9.3000E+01\n"), std::string::npos);
}

} // namespace
