// Decks on which the whole-run fuzz target once found a fault, each cut down to a
// three-section reach. An impossible number in the input stops the run with a message
// naming it, not with an internal error; a stage the flow cannot hold gives the profile
// the flow can.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "driver/run_fixture.hpp"
#include "test_support.hpp"

using torven::test::RunDir;

namespace {

std::string deck(const std::string& name)
{
    std::ifstream in(std::string(TORVEN_TEST_DATA) + "/fuzz_regression/" + name);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Rows of the backwater results tables: station number and water-surface elevation.
std::vector<std::pair<int, double>> stages(const std::string& out)
{
    std::vector<std::pair<int, double>> rows;
    std::istringstream in(out);
    std::string line;
    bool table = false;
    while (std::getline(in, line)) {
        if (line.rfind("********", 0) == 0 && line.size() == 80) {
            table = true;
            continue;
        }
        int sta = 0;
        double x = 0.0, z = 0.0;
        std::istringstream row(line);
        if (table && (row >> sta >> x >> z)) rows.emplace_back(sta, z);
        else table = false;
    }
    return rows;
}

TEST(FuzzRegression, ImpossibleNumbersStopTheRunWithTheirMessage)
{
    const struct {
        const char* file;
        const char* message;
    } cases[] = {
        {"point_above_walls.dat", "ERROR at station    2: a point of the cross section\nlies at or above 99999 ft"},
        {"stage_above_walls.dat", "ERROR at station    3: the downstream stage of time step 2\nlies at or above 99999 ft"},
        {"roughness_pasted.dat", "ERROR: the water surface at station    2 in time step     1 rises above 99999 ft,\n"
                                 "the top of the walls that close the section: the section cannot carry the discharge."},
        {"sediment_rating_overflow.dat", "ERROR in record QR: the sediment rating gives a load that is not finite\n"
                                         "at the discharge of time step     1."},
        {"negative_percentage.dat", "ERROR: the percentage of fraction  2 in record SD is negative."},
        {"rating_below_bed.dat", "ERROR at station    3: the rating curve of record RC gives the stage  4.0000E-01 ft\n"
                                 "for the discharge of time step     1,  1.0000E+03 ft^3/s: at or below the lowest point\n"
                                 "of the section,  1.0000E+02 ft."},
        {"no_discharge.dat", "ERROR in record DD: the upstream discharge of time step     1 is  0.0000E+00 ft^3/s."},
        {"points_out_of_order.dat", "ERROR at station    2: point   3 of record XS lies at  9.0000E+01 ft, left of the point\n"
                                    "before it, at  1.0000E+02 ft: the points of a section go from left to right."},
    };
    for (const auto& c : cases) {
        RunDir d;
        d.write("run.dat", deck(c.file));
        EXPECT_EQ(d.run("run.dat"), 1) << c.file;
        EXPECT_NE(d.read("run.OUT").find(c.message), std::string::npos) << c.file << '\n' << d.read("run.OUT");
    }
}

// Every backwater results table of the report: per station (location, stage, area,
// velocity, energy grade, Froude number).
std::vector<std::vector<std::array<double, 6>>> results_tables(const std::string& out)
{
    std::vector<std::vector<std::array<double, 6>>> tables;
    std::istringstream in(out);
    std::string line;
    bool table = false;
    while (std::getline(in, line)) {
        if (line.rfind("********", 0) == 0 && line.size() == 80) {
            table = true;
            tables.emplace_back();
            continue;
        }
        int sta = 0;
        std::array<double, 6> v{};
        std::istringstream row(line);
        if (table && (row >> sta >> v[0] >> v[1] >> v[2] >> v[3] >> v[4] >> v[5])) tables.back().push_back(v);
        else table = false;
    }
    std::erase_if(tables, [](const auto& t) { return t.empty(); });
    return tables;
}

// Critical stage of the decks' trapezoid (bed 80 ft wide between banks that rise 1 ft in
// 1.25 ft, Manning's n alike throughout) with its bed at `bed` for discharge q: where
// alpha q^2 T = g A^3, the kinetic-energy coefficient alpha from the conveyances of the
// bed and the two bank triangles.
double critical_stage(double bed, double q)
{
    const auto residual = [q](double y) {
        const double bank_a = 0.625 * y * y, bank_p = y * std::sqrt(1.0 + 1.25 * 1.25);
        const double bed_a = 80.0 * y, bed_p = 80.0;
        const auto k = [](double a, double p) { return a * std::cbrt(a / p * (a / p)); }; // 1.486/n dropped
        const double kb = k(bank_a, bank_p), kc = k(bed_a, bed_p);
        const double A = bed_a + 2.0 * bank_a, K = kc + 2.0 * kb, T = 80.0 + 2.5 * y;
        const double alpha = (kc * kc * kc / (bed_a * bed_a) + 2.0 * kb * kb * kb / (bank_a * bank_a)) * A * A / (K * K * K);
        return alpha * q * q * T - 32.175 * A * A * A;
    };
    double lo = 0.01, hi = 8.0;
    for (int k = 0; k < 200; ++k) {
        const double y = 0.5 * (lo + hi);
        (residual(y) > 0.0 ? lo : hi) = y;
    }
    return bed + 0.5 * (lo + hi);
}

// Normal stage of the same trapezoid on bed slope `slope`: Manning's equation with the
// conveyances of the bed and the two bank triangles added, n = 0.025.
double normal_stage(double bed, double q, double slope)
{
    const auto discharge = [slope](double y) {
        const double bank_a = 0.625 * y * y, bank_p = y * std::sqrt(1.0 + 1.25 * 1.25);
        const double bed_a = 80.0 * y, bed_p = 80.0;
        const auto k = [](double a, double p) { return 1.486 / 0.025 * a * std::cbrt(a / p * (a / p)); };
        return (k(bed_a, bed_p) + 2.0 * k(bank_a, bank_p)) * std::sqrt(slope);
    };
    double lo = 0.01, hi = 8.0;
    for (int k = 0; k < 200; ++k) {
        const double y = 0.5 * (lo + hi);
        (discharge(y) < q ? lo : hi) = y;
    }
    return bed + 0.5 * (lo + hi);
}

TEST(FuzzRegression, SectionsBetweenControlsGetTheirStagesFromTheFlowThatReachesThem)
{
    // A control without a stage of its own passes critical depth, whether the flow reaches
    // it subcritical or supercritical, and the flow below it goes on from there (down a
    // mild reach to the next brink); a control keeps its own stage, not another's. In every
    // profile the energy falls downstream.
    // The printed stages have five significant digits.
    const struct {
        const char* file;
        int station;     // a station whose stage the case knows
        double stage;    // ft
        bool critical;   // the station passes critical depth
    } cases[] = {
        {"inner_control_above_drop.dat", 2, critical_stage(101.5, 1000.0), true},
        {"inner_control_above_mild_reach.dat", 3, critical_stage(101.0, 1000.0), true},
        {"inner_control_after_drop.dat", 4, critical_stage(98.0, 1000.0), true},
        {"control_after_inner_control.dat", 5, 101.10, false},
        {"control_at_critical_above_drop.dat", 5, critical_stage(80.5, 1000.0), true},
        {"dam_at_critical_after_drop.dat", 5, 0.0, true},
    };
    for (const auto& c : cases) {
        RunDir d;
        d.write("run.dat", deck(c.file));
        ASSERT_EQ(d.run("run.dat"), 0) << c.file << "\n" << d.read("run.OUT");
        const auto tables = results_tables(d.read("run.OUT"));
        ASSERT_FALSE(tables.empty()) << c.file;
        for (const auto& t : tables)
            for (std::size_t i = 1; i < t.size(); ++i) EXPECT_GE(t[i - 1][4], t[i][4] - 1e-3) << c.file << ", station " << i + 1;
        const auto& row = tables.back()[static_cast<std::size_t>(c.station - 1)];
        if (c.stage > 0.0) {
            EXPECT_NEAR(row[1], c.stage, 1e-3) << c.file << ", station " << c.station;
        }
        if (c.critical) {
            EXPECT_NEAR(row[5], 1.0, 1e-3) << c.file << ", station " << c.station;
        }
    }
    // Below the inner control of the first deck the flow is supercritical; below that of
    // the mild reach subcritical, at a stage above critical depth.
    RunDir d;
    d.write("run.dat", deck("inner_control_above_drop.dat"));
    ASSERT_EQ(d.run("run.dat"), 0);
    EXPECT_GT(results_tables(d.read("run.OUT")).back()[2][5], 1.0);
    RunDir mild;
    mild.write("run.dat", deck("inner_control_above_mild_reach.dat"));
    ASSERT_EQ(mild.run("run.dat"), 0);
    const auto tables = results_tables(mild.read("run.OUT"));
    const auto& row = tables.back()[1];
    EXPECT_LT(row[5], 0.9);
    EXPECT_GT(row[1], critical_stage(101.5, 1000.0) + 0.1);
}

TEST(FuzzRegression, StageBelowTheBedGivesCriticalFlowAtTheOutfall)
{
    RunDir d;
    d.write("run.dat", deck("stage_below_bed.dat"));
    ASSERT_EQ(d.run("run.dat"), 0) << d.read("run.OUT");
    const auto rows = stages(d.read("run.OUT"));
    ASSERT_EQ(rows.size(), 9u);
    // Steps 1 and 3 keep their given stage; step 2 runs over the outfall at critical
    // depth: 1000 cfs over an 80-ft bed, (12.5^2 / 32.2)^(1/3) = 1.69 ft deep (the
    // banks add 0.3 % to the width at that depth).
    EXPECT_DOUBLE_EQ(rows[2].second, 103.12);
    EXPECT_DOUBLE_EQ(rows[8].second, 103.12);
    EXPECT_NEAR(rows[5].second, 101.69, 0.01);
    // Upstream the drawdown stays between critical depth and the banks.
    const double bed[] = {101.0, 100.5};
    for (int k = 3; k <= 4; ++k) {
        EXPECT_GT(rows[static_cast<std::size_t>(k)].second, bed[k - 3] + 1.0) << "section " << k - 2;
        EXPECT_LT(rows[static_cast<std::size_t>(k)].second, bed[k - 3] + 9.0) << "section " << k - 2;
    }
}

TEST(FuzzRegression, SupercriticalFlowRunsPastAControlStageBelowCriticalDepth)
{
    // Steep reaches where a control's stage lies below critical depth: a rated inner
    // control, a rated outfall, a stage table's stage below the outfall's bed (raised to
    // 0.1 ft over it), an outfall 0.1 ft deep below a sill at critical depth. The
    // supercritical flow keeps its own stage there, which the profile carries within a
    // tenth of a foot of normal depth, and goes on to the sections below; the energy falls
    // all the way down.
    const struct {
        const char* file;
        int first, last; // stations on the steep profile past the control
        int control;
        double bed;      // ft, bed of the control's section
        double slope;    // bed slope of the reach above the control
    } cases[] = {
        {"control_rated_below_critical.dat", 4, 6, 4, 82.0, 0.02},
        {"control_rated_below_critical.dat", 4, 6, 6, 62.0, 0.02},
        {"stage_below_bed_of_steep_reach.dat", 2, 3, 3, 82.0, 0.02},
        {"inner_control_after_drop.dat", 5, 5, 5, 93.0, 0.01},
    };
    for (const auto& c : cases) {
        RunDir d;
        d.write("run.dat", deck(c.file));
        ASSERT_EQ(d.run("run.dat"), 0) << c.file << "\n" << d.read("run.OUT");
        const auto tables = results_tables(d.read("run.OUT"));
        ASSERT_FALSE(tables.empty()) << c.file;
        for (const auto& t : tables) {
            for (std::size_t i = 1; i < t.size(); ++i) EXPECT_GT(t[i - 1][4], t[i][4]) << c.file << ", station " << i + 1;
            for (int i = c.first; i <= c.last; ++i) {
                const auto& row = t[static_cast<std::size_t>(i - 1)];
                EXPECT_GT(row[5], 1.05) << c.file << ", station " << i;
            }
            const auto& row = t[static_cast<std::size_t>(c.control - 1)];
            EXPECT_NEAR(row[1], normal_stage(c.bed, 1000.0, c.slope), 0.1) << c.file << ", station " << c.control;
        }
    }
}

// Every deck of the folder, whether it ends in an error or runs to its end, gives the same
// reports on two threads as on one. Under the thread checker this is where a race of the
// profile's searches (the minimization check among them) shows.
TEST(FuzzRegression, EveryDeckGivesTheSameReportsOnOneAndTwoThreads)
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(std::string(TORVEN_TEST_DATA) + "/fuzz_regression"))
        if (e.path().extension() == ".dat") names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    ASSERT_FALSE(names.empty());
    for (const auto& name : names) {
        RunDir d;
        d.write("run.dat", deck(name));
        const auto one = torven::test::run_on(d, 1);
        const auto two = torven::test::run_on(d, 2);
        EXPECT_NE(one.status, torven::INTERNAL_FAULT_STATUS) << name;
        torven::test::expect_same_reports(one, two, name);
    }
}

} // namespace
