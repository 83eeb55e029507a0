// A run gives the same reports, to the last character, on one thread and on two: the
// helper thread only takes over the writing of the time series and a share of the
// independent section searches.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "test_support.hpp"

using torven::test::RunDir;

namespace {

std::string file_text(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The report without the lines that give the clock time of the run.
std::string without_clock(const std::string& text)
{
    std::istringstream in(text);
    std::string line, out;
    while (std::getline(in, line)) {
        if (line.find("TIME OF RUN") != std::string::npos || line.find("RUN STARTED") != std::string::npos ||
            line.find("RUN ENDED") != std::string::npos || line.find("Run on") != std::string::npos)
            continue;
        out += line + '\n';
    }
    return out;
}

struct Reports {
    int status = -1;
    std::vector<std::string> files; // one per extension, in the order of EXTENSIONS
};

constexpr const char* EXTENSIONS[] = {"OUT", "DBG", "TAL", "QDB", "XPL", "WPL", "SED", "csv"};

Reports run_on(RunDir& d, int threads)
{
    std::istringstream in;
    std::ostringstream out;
    Reports r;
    r.status = torven::run_torven({"torven", d.path("run.dat")}, in, out, threads);
    for (const char* ext : EXTENSIONS) r.files.push_back(without_clock(file_text(d.path(std::string("run.") + ext))));
    return r;
}

TEST(Threads, TheReportsOfOneAndTwoThreadsAreTheSame)
{
    const std::string decks[] = {std::string(TORVEN_EXAMPLES) + "/steady_reach.dat",
                                 std::string(TORVEN_EXAMPLES) + "/sand_bed_year.dat",
                                 std::string(TORVEN_EXAMPLES) + "/unsteady_reach.dat",
                                 std::string(TORVEN_BENCH_DIR) + "/reach_c.dat"};
    for (const std::string& deck : decks) {
        RunDir d;
        d.write("run.dat", file_text(deck));
        const Reports one = run_on(d, 1);
        const Reports two = run_on(d, 2);
        ASSERT_EQ(one.status, 0) << deck;
        EXPECT_EQ(two.status, 0) << deck;
        EXPECT_FALSE(one.files[7].empty()) << deck; // the time series was written
        for (std::size_t k = 0; k < one.files.size(); ++k)
            EXPECT_TRUE(one.files[k] == two.files[k]) << deck << ": run." << EXTENSIONS[k] << " differs";
    }
}

} // namespace
