// A run gives the same reports, to the last character, on one thread and on two: the
// helper thread only takes over the writing of the time series and a share of the
// independent section searches.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "bed/sediment_fixture.hpp"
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

// Runs the deck on one thread and on two, in one folder, and compares every report.
void expect_same_on_one_and_two(const std::string& name, const std::string& deck)
{
    RunDir d;
    d.write("run.dat", deck);
    const Reports one = run_on(d, 1);
    const Reports two = run_on(d, 2);
    ASSERT_EQ(one.status, 0) << name << "\n" << one.files[1];
    EXPECT_EQ(two.status, 0) << name;
    EXPECT_FALSE(one.files[7].empty()) << name; // the time series was written
    for (std::size_t k = 0; k < one.files.size(); ++k)
        EXPECT_TRUE(one.files[k] == two.files[k]) << name << ": run." << EXTENSIONS[k] << " differs";
}

TEST(Threads, TheReportsOfOneAndTwoThreadsAreTheSame)
{
    const std::string decks[] = {std::string(TORVEN_EXAMPLES) + "/steady_reach.dat",
                                 std::string(TORVEN_EXAMPLES) + "/sand_bed_year.dat",
                                 std::string(TORVEN_EXAMPLES) + "/unsteady_reach.dat",
                                 std::string(TORVEN_BENCH_DIR) + "/reach_c.dat"};
    for (const std::string& deck : decks) expect_same_on_one_and_two(deck, file_text(deck));
}

// Small reaches that each switch on an option that takes its own path through the profile
// and the time loop: several tubes, tributary storage, a reservoir, minimization, and the
// printout level whose trace keeps the searches on one thread.
TEST(Threads, OptionRunsGiveTheSameReportsOnOneAndTwoThreads)
{
    using torven::test::Reach;
    const auto graded = [] {
        Reach r = torven::test::graded_reach();
        r.qsteps = {1000, 3000, 6000, 2000, 1000, 3000};
        return r;
    };
    std::vector<std::pair<std::string, std::string>> decks;
    decks.emplace_back("tubes", torven::test::reach_deck(graded()));
    {
        Reach r = graded();
        r.tributary_at = 3;
        decks.emplace_back("tributary", torven::test::reach_deck(r));
    }
    {
        Reach r = graded();
        r.qs = 2000.0;
        r.iprint = 0;
        r.closing = torven::test::mr_records(r, 1, false, "-50", "150");
        decks.emplace_back("minimization", torven::test::reach_deck(r));
    }
    decks.emplace_back("reservoir", torven::test::reservoir_deck(graded()));
    {
        Reach r = graded();
        r.iprint = 4;
        r.nts = 2;
        r.qsteps = {1000, 3000};
        decks.emplace_back("trace", torven::test::reach_deck(r));
    }
    for (const auto& [name, deck] : decks) expect_same_on_one_and_two(name, deck);
}

} // namespace
