// The capacity calculator: reading and checking cases, results against the formulas'
// published forms, the messages of bad rows, and one run of the executable.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>

#include <gtest/gtest.h>

#include "transport/capacity_tool.hpp"

namespace torven {
namespace {

const std::string HEADER = "id,ised,rh_ft,slope,vel_fps,area_ft2,temp_f,dl_mm,du_mm,share\n";

// What one call of the tool leaves behind. The two streams are kept apart so that a test can
// demand that one of them stays empty.
struct ToolRun {
    int status;
    std::string out, err;
};

ToolRun run_tool(const std::string& csv)
{
    std::istringstream in(csv);
    std::ostringstream out, err;
    const int status = run_capacity_tool(in, out, err);
    return {status, out.str(), err.str()};
}

// Splits the output into lines and cells without any quoting rules. A blank line gives a row with
// no cells.
std::vector<std::vector<std::string>> rows_of(const std::string& text)
{
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> cells;
        std::stringstream ls(line);
        std::string cell;
        while (std::getline(ls, cell, ',')) cells.push_back(cell);
        // Reading up to a delimiter yields no cell after a final comma, so the empty last one is
        // put back: "a,b," gives three cells, not two.
        if (!line.empty() && line.back() == ',') cells.emplace_back();
        rows.push_back(cells);
    }
    return rows;
}

TEST(CapacityTool, EngelundHansenCaseMatchesThePublishedForm)
{
    // Two sand classes and a silt class below the formula's range; E-H at R = 4 ft,
    // S = 0.0005, V = 4 ft/s, 100 ft wide (see the formula tests for the published form).
    const ToolRun r = run_tool(HEADER + "eh,4,4,0.0005,4,400,68,0.03;0.25;0.5,0.0625;0.5;1.0,0.1;0.6;0.3\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const auto rows = rows_of(r.out);
    // The header, one row for each of the three classes and the total. A class the formula does
    // not treat still gets its row, with a capacity of 0.
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"id", "fraction", "dl_mm", "du_mm", "d_mm", "capacity_tons_per_day"}));
    EXPECT_EQ(rows[1][0], "eh");
    EXPECT_EQ(rows[1][1], "1");
    EXPECT_EQ(rows[1][5], "0");
    EXPECT_EQ(rows[4][1], "total");
    double sum = 0.0;
    for (int k = 2; k <= 3; ++k) {
        const double dmm = std::stod(rows[static_cast<std::size_t>(k)][4]);
        // The class diameter is the geometric mean of its limits, for class 2 sqrt(0.25 x 0.5) =
        // 0.35355 mm. The tolerance leaves room for the rounding of the printed figures.
        EXPECT_NEAR(dmm, std::sqrt(std::stod(rows[static_cast<std::size_t>(k)][2]) * std::stod(rows[static_cast<std::size_t>(k)][3])), 1e-5 * dmm);
        const double d = dmm / 304.8, R = 4.0, S = 0.0005, V = 4.0, g = 32.175;
        const double theta = R * S / (1.65 * d);
        // Volume of sediment per foot of width and second: 0.1 theta^2.5 divided by the friction
        // factor 2gRS/V^2, times sqrt(1.65 g d^3).
        const double qs = 0.1 * std::pow(theta, 2.5) / (2 * g * R * S / (V * V)) * std::sqrt(1.65 * g * d * d * d);
        const double share = k == 2 ? 0.6 : 0.3;
        // Takes the detour through a concentration in ppm: 2.65 turns volume to weight, 100 ft is
        // the width A/R = 400/4, and 1600 ft^3/s is the discharge V x A = 4 x 400. Discharge and
        // the factors of a million cancel, leaving lb/s turned to tons per day and weighted by the
        // class's share.
        const double hand = 2.65 * qs * 100.0 / 1600.0 * 1e6 * 1600.0 * 62.4 * 86400.0 / 2000.0 * 1e-6 * share;
        const double got = std::stod(rows[static_cast<std::size_t>(k)][5]);
        EXPECT_NEAR(got, hand, 1e-3 * hand) << k;
        sum += got;
    }
    EXPECT_NEAR(std::stod(rows[4][5]), sum, 1e-5 * sum);
}

TEST(CapacityTool, OptionalColumnsDefaultsAndComments)
{
    // Covers a leading comment, a blank line, a capital ID, carriage returns before the line
    // breaks and empty optional cells. The case "a" leaves all three optional columns empty and
    // "b" only cv.
    const std::string csv = "# cases\n\nID,ised,rh_ft,slope,vel_fps,area_ft2,temp_f,dl_mm,du_mm,share,cv,tscoef,gamd_lbft3\r\n"
                            "a,14,4,0.0005,4,400,68,0.25,0.5,1,,,\r\n"
                            "b,14,4,0.0005,4,400,68,0.25,0.5,1,,600,100\r\n"
                            "# a trailing comment\n";
    std::istringstream in(csv);
    std::vector<std::string> errors;
    const auto cases = read_capacity_cases(in, errors);
    ASSERT_TRUE(errors.empty()) << errors.front();
    ASSERT_EQ(cases.size(), 2u);
    EXPECT_EQ(cases[0].line, 4);
    EXPECT_EQ(cases[0].cv, 0.0001);
    EXPECT_EQ(cases[0].tscoef, 300.0);
    EXPECT_EQ(cases[0].gamd_lbft3, std::vector<double>{93.0});
    EXPECT_EQ(cases[1].tscoef, 600.0);
    CapacityResult a, b;
    std::string e;
    ASSERT_TRUE(compute_capacity(cases[0], a, e)) << e;
    ASSERT_TRUE(compute_capacity(cases[1], b, e)) << e;
    EXPECT_NEAR(b.total / a.total, 2.0, 1e-12); // the Tsinghua load is proportional to its coefficient
}

TEST(CapacityTool, BadRowsAreReportedWithTheirLineNumbers)
{
    // The nine fields after the id, so that each use can put its own id in front.
    const std::string good = "4,4,0.0005,4,400,68,0.25;0.5,0.5;1.0,0.5;0.5";
    struct Case {
        std::string row;
        std::string message; // part of the message expected on line 2
    } cases[] = {
        {"x,4,4,0.0005,4,400,68,0.25,0.5", "expected 10 fields, found 9"},
        {"x,4,4,abc,4,400,68,0.25,0.5,1", "column slope: 'abc' is not a number"},
        {"x,4,4,0.0005,4,400,68,0.25;,0.5;1,0.5;0.5", "column dl_mm: '' is not a number"},
        {"x,4,4,0.0005,4,400,68,0.25;0.5,0.5;1.0,1.0", "lists dl_mm, du_mm and share differ in length (2, 2, 1)"},
        {"x,4,4,0.0005,4,400,68,0.25;0.5,0.5;1.0,0.5;0.4", "shares sum to 0.9"},
        {"x,4.5,4,0.0005,4,400,68,0.25,0.5,1", "column ised: '4.5' is not an equation number 1..15"},
        {"x,16,4,0.0005,4,400,68,0.25,0.5,1", "is not an equation number 1..15"},
        {"x,4,4,0.0005,4,400,250,0.25,0.5,1", "column temp_f: 250 F is outside 32 to 212 F"},
        {"x,4,4,0.0005,4,400,20,0.25,0.5,1", "column temp_f: 20 F is outside 32 to 212 F"},
        {"x,4,0,0.0005,4,400,68,0.25,0.5,1", "column rh_ft must be positive, found 0"},
        {"x,4,4,0.0005,-4,400,68,0.25,0.5,1", "column vel_fps must be positive, found -4"},
        {"x,4,4,0.0005,4,0,68,0.25,0.5,1", "column area_ft2 must be positive"},
        {"x,4,4,0.0005,4,400,68,0.5,0.25,1", "limits of class 1 must satisfy 0 < dl_mm <= du_mm"},
        {"x,4,4,0.0005,4,400,68,0.25;0.4,0.5;1.0,0.5;0.5", "class 2 overlaps class 1"},
        {"x,4,4,0.0005,4,400,68,0.25,0.5,1.5", "share of class 1 must lie in 0..1"},
        {",4,4,0.0005,4,400,68,0.25,0.5,1", "column id is empty"},
        {"x,4,4,0.0005,4,400,68,nan,0.5,1", "column dl_mm: 'nan' is not a number"},
    };
    for (const Case& c : cases) {
        const ToolRun r = run_tool(HEADER + c.row + "\n");
        EXPECT_EQ(r.status, 1) << c.row;
        EXPECT_EQ(r.out, "") << c.row;
        // A reverse search that may start only at position 0 is a prefix test: the message has to
        // open with the program name and the line.
        EXPECT_EQ(r.err.rfind("torven-capacity: line 2: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    // Every bad row is reported, in the order of the file, and the good ones print nothing.
    const ToolRun r = run_tool(HEADER + "a," + good + "\nb,4,x\nc," + good + "\nd,1,4,0.0005,4,400,68,0.25,0.5,1\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("line 3: expected 10 fields, found 3"), std::string::npos) << r.err;
    EXPECT_LT(r.err.find("line 3"), r.err.find("line 5"));
}

// One grain size is given as a class whose limits are equal; its diameter is that size.
// Limits that differ only in rounding join two classes; a real overlap is refused.
TEST(CapacityTool, UniformClassesAndRoundedLimits)
{
    const ToolRun uniform = run_tool(HEADER + "u,4,4,0.0005,4,400,68,0.5,0.5,1\n");
    const ToolRun graded = run_tool(HEADER + "g,4,4,0.0005,4,400,68,0.25,1.0,1\n");
    ASSERT_EQ(uniform.status, 0) << uniform.err;
    ASSERT_EQ(graded.status, 0) << graded.err;
    const auto u = rows_of(uniform.out), g = rows_of(graded.out);
    // The geometric mean of 0.25 and 1.0 is sqrt(0.25) = 0.5, the same as the single size. Both
    // cases therefore print the same text, and the cells can be compared as strings.
    EXPECT_EQ(u[1][4], "0.5");
    EXPECT_EQ(g[1][4], "0.5");
    EXPECT_EQ(u[1][5], g[1][5]); // Engelund and Hansen sees the diameter alone

    // The limits are listed by column, not by class: "0.25;0.3,0.5;0.3" means class 1 from 0.25 to
    // 0.5 mm and class 2 from 0.3 to 0.3 mm.
    struct Case {
        std::string limits; // dl_mm,du_mm of two classes
        bool accepted;
    } cases[] = {
        {"0.125;0.25,0.25;0.5", true},
        {"0.125;0.25,0.2500002;0.5", true},  // the shared limit rounded up 0.8e-6 in class 1
        {"0.125;0.2499998,0.25;0.5", true},  // and down in class 2
        {"0.125;0.2499,0.25;0.5", false},    // a real overlap of 0.0001 mm
        {"0.25;0.25,0.25;1.0", true},        // one size, then a graded class above it
        {"0.25;0.3,0.5;0.3", false},         // one size inside the class below
    };
    for (const Case& c : cases) {
        const ToolRun r = run_tool(HEADER + "x,4,4,0.0005,4,400,68," + c.limits + ",0.5;0.5\n");
        EXPECT_EQ(r.status, c.accepted ? 0 : 1) << c.limits << ": " << r.err;
        if (!c.accepted) {
            EXPECT_NE(r.err.find("class 2 overlaps class 1"), std::string::npos) << r.err;
        }
    }
}

TEST(CapacityTool, EquationsWithoutAFormulaAreRefused)
{
    // Filled by hand because the reader already turns away equation 16 with its own message; only
    // a direct call reaches the check in the calculation. The line number set here has to reappear
    // in the error text.
    CapacityCase c;
    c.line = 7;
    c.id = "x";
    c.ised = 16;
    c.rh_ft = 4;
    c.slope = 0.0005;
    c.vel_fps = 4;
    c.area_ft2 = 400;
    c.temp_f = 68;
    c.dl_mm = {0.25};
    c.du_mm = {0.5};
    c.share = {1.0};
    c.gamd_lbft3 = {93.0};
    CapacityResult r;
    std::string e;
    EXPECT_FALSE(compute_capacity(c, r, e));
    EXPECT_EQ(e, "line 7: equation ISED = 16 is not available in this build");
}

TEST(CapacityTool, HeaderProblems)
{
    struct Case {
        std::string csv, message;
    } cases[] = {
        {"", "no header line"},
        {"# only a comment\n", "no header line"},
        {"id,ised,rh_ft,slope,vel_fps,area_ft2,temp_f,dl_mm,du_mm\n", "line 1: the header lacks column 'share'"},
        {"id,ised,rh,slope,vel_fps,area_ft2,temp_f,dl_mm,du_mm,share\n", "line 1: unknown column 'rh'"},
        {"id,ised,id,rh_ft,slope,vel_fps,area_ft2,temp_f,dl_mm,du_mm,share\n", "line 1: column 'id' appears twice"},
    };
    for (const Case& c : cases) {
        const ToolRun r = run_tool(c.csv);
        EXPECT_EQ(r.status, 1) << c.csv;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    // A byte-order mark before the header, as a spreadsheet writes it, is no part of its first name.
    const ToolRun bom = run_tool(std::string("\xEF\xBB\xBF") + HEADER + "x,4,4,0.0005,4,400,68,0.25,0.5,1\n");
    EXPECT_EQ(bom.status, 0) << bom.err;
    EXPECT_NE(bom.out.find("x,total,"), std::string::npos) << bom.out;
    // A header alone is a valid, empty set of cases.
    const ToolRun r = run_tool(HEADER);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "id,fraction,dl_mm,du_mm,d_mm,capacity_tons_per_day\n");
}

class CapacityExecutable : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The random suffix keeps tests that run at the same time out of each other's files, which
        // matters because TearDown deletes the whole directory.
        dir = std::filesystem::temp_directory_path() / ("torven-capacity-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    // Runs the executable with one argument and returns its exit status, or -1 if it did not exit
    // normally. The quotes keep paths with spaces whole. Each run overwrites the files out and
    // err, so read them before the next one.
    int run(const std::string& input)
    {
        const std::string cmd = std::string("\"") + TORVEN_CAPACITY_EXE + "\" \"" + input + "\" > \"" +
                                (dir / "out").string() + "\" 2> \"" + (dir / "err").string() + "\"";
        const int rc = std::system(cmd.c_str());
        return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    }
    // Returns the whole file as text; a file that cannot be opened reads as empty.
    std::string read(const char* name)
    {
        std::ifstream in(dir / name);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    std::filesystem::path dir;
};

TEST_F(CapacityExecutable, RunsTheExampleCases)
{
    const std::string example = std::string(TORVEN_EXAMPLES) + "/capacity_cases.csv";
    ASSERT_EQ(run(example), 0) << read("err");
    EXPECT_EQ(read("err"), "");
    std::ifstream in(example);
    std::vector<std::string> errors;
    const auto cases = read_capacity_cases(in, errors);
    ASSERT_TRUE(errors.empty());
    // Starts at one for the header; each case then adds a row per class and its total, so a case
    // of three classes adds four.
    std::size_t rows = 1;
    for (const auto& c : cases) rows += c.share.size() + 1;
    const auto out = rows_of(read("out"));
    EXPECT_EQ(out.size(), rows);
    for (std::size_t k = 1; k < out.size(); ++k) {
        ASSERT_EQ(out[k].size(), 6u) << k;
        EXPECT_GE(std::stod(out[k][5]), 0.0) << k;
        if (out[k][1] == "total") {
            EXPECT_GT(std::stod(out[k][5]), 0.0) << out[k][0];
        }
    }
    // Every formula is at work in the examples.
    for (int ised = 1; ised <= 15; ++ised) {
        bool found = false;
        for (const auto& c : cases) found = found || c.ised == ised;
        EXPECT_TRUE(found) << "equation " << ised;
    }
}

TEST_F(CapacityExecutable, BadFileFailsWithAMessage)
{
    const std::string bad = (dir / "bad.csv").string();
    // The unnamed stream closes at the end of this statement, so the row is on disk before the
    // executable opens the file.
    std::ofstream(bad) << HEADER << "x,4,4,0.0005,4,400,300,0.25,0.5,1\n";
    EXPECT_EQ(run(bad), 1);
    EXPECT_EQ(read("out"), "");
    EXPECT_EQ(read("err"), "torven-capacity: line 2: column temp_f: 300 F is outside 32 to 212 F\n");
    // Status 2 sets a file that cannot be read apart from status 1 for bad contents.
    EXPECT_EQ(run((dir / "missing.csv").string()), 2);
    EXPECT_NE(read("err").find("cannot read"), std::string::npos);
}

TEST_F(CapacityExecutable, HelpListsTheColumns)
{
    EXPECT_EQ(run("--help"), 0);
    const std::string help = read("out");
    EXPECT_EQ(help.rfind("Usage: torven-capacity CASES.csv", 0), 0u) << help;
    for (const char* column : {"ised", "rh_ft", "slope", "vel_fps", "area_ft2", "temp_f", "dl_mm", "share"})
        EXPECT_NE(help.find(column), std::string::npos) << column;
    EXPECT_EQ(read("err"), "");
}

} // namespace
} // namespace torven
