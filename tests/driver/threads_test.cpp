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

// Small reaches that each switch on an option that takes its own path through the profile
// and the time loop: several tubes, tributary storage, a reservoir, minimization, and the
// printout level whose trace keeps the searches on one thread.
TEST(Threads, OptionRunsGiveTheSameReportsOnOneAndTwoThreads)
{
    using torven::test::Reach;
    const auto graded = [] {
        Reach r;
        r.ntube = 3;
        r.classes = {{0.125, 0.25}, {0.25, 0.5}, {0.5, 1.0}, {1.0, 2.0}};
        r.bed = {20.0, 40.0, 30.0, 10.0};
        r.inflow_pf = {25.0, 40.0, 25.0, 10.0};
        r.qs = 500.0;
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
    {
        // The last section is a dam: the pool routed from the inflow and the dam's outflow.
        Reach r = graded();
        std::string deck = torven::test::reach_deck(r);
        const auto from = deck.find("QQ"), to = deck.find("\nSE") + 1;
        const std::string n = std::to_string(r.nts);
        deck.replace(from, to - from,
                     "QQ      DISCRETIZED\nSS      DISCHARGE DISCHARGE\n" +
                         torven::test::card("HR", {"2", "106", "101", "107.5"}) + torven::test::card("DD", {n, "1000"}) +
                         torven::test::card("RQ", {n, "800"}));
        decks.emplace_back("reservoir", deck);
    }
    {
        Reach r = graded();
        r.iprint = 4;
        r.nts = 2;
        r.qsteps = {1000, 3000};
        decks.emplace_back("trace", torven::test::reach_deck(r));
    }
    for (const auto& [name, deck] : decks) {
        RunDir d;
        d.write("run.dat", deck);
        const Reports one = run_on(d, 1);
        const Reports two = run_on(d, 2);
        ASSERT_EQ(one.status, 0) << name << "\n" << one.files[1];
        EXPECT_EQ(two.status, 0) << name;
        for (std::size_t k = 0; k < one.files.size(); ++k)
            EXPECT_TRUE(one.files[k] == two.files[k]) << name << ": run." << EXTENSIONS[k] << " differs";
    }
}

} // namespace
