// Decks on which the whole-run fuzz target once found a fault, each cut down to a
// three-section reach. An impossible number in the input stops the run with a message
// naming it, not with an internal error; a stage the flow cannot hold gives the profile
// the flow can.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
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
    };
    for (const auto& c : cases) {
        RunDir d;
        d.write("run.dat", deck(c.file));
        EXPECT_EQ(d.run("run.dat"), 1) << c.file;
        EXPECT_NE(d.read("run.OUT").find(c.message), std::string::npos) << c.file << '\n' << d.read("run.OUT");
    }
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
