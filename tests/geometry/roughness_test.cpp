// Roughness placement on the segments and the choice of roughness equation.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/driver.hpp"
#include "geometry/geometry.hpp"

namespace torven {
namespace {

// Runs ROUGHNS on hand-filled stations and checks the roughness it leaves per segment, the
// equation it picks from EQROUGH, and its stop on an unknown name. The helper sizes the arrays and
// writes the roughness values from index 1, with NPOINTS set to their number, before ROUGHNS moves
// them in place. The stop is checked through the exception and the text in both output files.
void prepare(ModelState& s, const std::vector<std::vector<double>>& point_roughness)
{
    s.dims.NSEC = static_cast<int>(point_roughness.size());
    s.dims.MAXPTS = 5;
    allocate_stations(s);
    s.geometry.RPT.fill(-1.0);
    for (int I = 1; I <= s.dims.NSEC; ++I) {
        const auto& r = point_roughness[static_cast<std::size_t>(I - 1)];
        s.geometry.NPOINTS(I) = static_cast<int>(r.size());
        for (std::size_t k = 0; k < r.size(); ++k) s.geometry.RPT(I, static_cast<int>(k) + 1) = r[k];
    }
}

TEST(Roughns, MovesPointRoughnessOntoSegmentsAndWalls)
{
    ModelState s;
    prepare(s, {{0.01, 0.02, 0.03, 0.04}, {0.05, 0.06, 0.07, 0.08, 0.09}});
    ROUGHNS(s);
    // Point k ends at entry k + 2, entries 1 and 2 copy the first value and entry N + 3 copies the
    // last. With four points that ends at 7, so entry 8 keeps the -1.0 from prepare.
    const std::vector<std::vector<double>> expected = {
        {0.01, 0.01, 0.01, 0.02, 0.03, 0.04, 0.04, -1.0},
        {0.05, 0.05, 0.05, 0.06, 0.07, 0.08, 0.09, 0.09},
    };
    for (int I = 1; I <= 2; ++I) {
        const auto& row = expected[static_cast<std::size_t>(I - 1)];
        for (int j = 1; j <= 8; ++j)
            EXPECT_EQ(s.geometry.RPT(I, j), row[static_cast<std::size_t>(j - 1)]) << "section " << I << " j=" << j;
    }
}

TEST(Roughns, DecodesEquationFromFirstLetter)
{
    const std::vector<std::pair<std::string, int>> cases = {
        {"MANNING ", 1}, {"manning", 1}, {"CHEZY   ", 2}, {"c", 2}, {"DARCY-W ", 3}, {"darcy", 3},
    };
    for (const auto& [name, irough] : cases) {
        ModelState s;
        prepare(s, {{0.03, 0.03}});
        // Starts from 0, which no case expects, so a pass shows that ROUGHNS wrote the number.
        s.opts.IROUGH = 0;
        s.opts.EQROUGH = name;
        ROUGHNS(s);
        EXPECT_EQ(s.opts.IROUGH, irough) << '"' << name << '"';
    }
}

std::string slurp(const std::filesystem::path& p)
{
    std::ifstream in(p);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(Roughns, UnknownEquationStopsTheRun)
{
    const auto dir = std::filesystem::path(testing::TempDir());
    const std::string expected = "\n\n ERROR: unrecognizable EQROUGH read from record RE.\n TORVEN stopped.\n";
    // The leading blank makes " MANNING" unknown: the name is not trimmed on the left before its
    // first letter is read.
    for (const std::string name : {"KUTTER  ", " MANNING", ""}) {
        SCOPED_TRACE('"' + name + '"');
        ModelState s;
        prepare(s, {{0.03, 0.03}});
        s.opts.EQROUGH = name;
        ASSERT_TRUE(s.files.out.open((dir / "roughns.OUT").string()));
        ASSERT_TRUE(s.files.dbg.open((dir / "roughns.DBG").string()));
        EXPECT_THROW(ROUGHNS(s), RunStop);
        // Closing flushes the text to disk before slurp reads it.
        s.files.out.close();
        s.files.dbg.close();
        EXPECT_EQ(slurp(dir / "roughns.OUT"), expected);
        EXPECT_EQ(slurp(dir / "roughns.DBG"), expected);
    }
}

} // namespace
} // namespace torven
