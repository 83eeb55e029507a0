// A run gives the same reports, to the last character, on one thread and on two: the
// helper thread only takes over the writing of the time series and a share of the
// independent section searches.
#include <gtest/gtest.h>

#include "bed/sediment_fixture.hpp"
#include "driver/run_fixture.hpp"

using torven::test::expect_same_on_one_and_two;
using torven::test::file_text;

namespace {

TEST(Threads, TheReportsOfOneAndTwoThreadsAreTheSame)
{
    const std::string decks[] = {std::string(TORVEN_EXAMPLES) + "/steady_reach.dat",
                                 std::string(TORVEN_EXAMPLES) + "/sand_bed_year.dat",
                                 std::string(TORVEN_EXAMPLES) + "/unsteady_reach.dat",
                                 std::string(TORVEN_BENCH_DIR) + "/reach_c.dat"};
    for (const std::string& deck : decks) expect_same_on_one_and_two(deck, file_text(deck));
}

// Small reaches that each switch on an option that takes its own path through the profile
// and the time loop: several tubes, tributary storage, a reservoir, minimization, failing
// banks, unsteady flow, and the printout level whose trace keeps the searches on one
// thread.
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
        r.qs = 0.0;
        r.bank_off = false;
        r.extra_sediment = torven::test::card("AR", {"20", "15"});
        decks.emplace_back("banks", torven::test::reach_deck(r));
    }
    {
        Reach r = graded();
        r.unsteady = true;
        r.nts = 2;
        decks.emplace_back("unsteady", torven::test::reach_deck(r));
    }
    {
        Reach r = graded();
        r.iprint = 4;
        r.nts = 2;
        r.qsteps = {1000, 3000};
        decks.emplace_back("trace", torven::test::reach_deck(r));
    }
    for (const auto& [name, deck] : decks) expect_same_on_one_and_two(name, deck);
}

// Two different decks run one after the other in one process give each the reports of a
// process of its own: nothing of a run is left for the next to see. The first checks the
// minimization every step on five sections, the second routes a pool through seven.
TEST(Threads, RunsOneAfterTheOtherInOneProcessGiveWhatFreshProcessesGive)
{
    torven::test::Reach dam = torven::test::graded_reach();
    dam.nsec = 7;
    dam.nts = 4;
    const std::string decks[] = {file_text(std::string(TORVEN_TEST_DATA) + "/fuzz_regression/minimization_floor_at_dam.dat"),
                                 torven::test::reservoir_deck(dam)};
    torven::test::RunDir dirs[2];
    torven::test::Reports fresh[2];
    for (int k = 0; k < 2; ++k) {
        dirs[k].write("run.dat", decks[k]);
        fresh[k] = torven::test::run_in_fresh_process(dirs[k]);
        ASSERT_EQ(fresh[k].status, 0) << "deck " << k << "\n" << fresh[k].files[1];
    }
    for (int k = 0; k < 2; ++k)
        torven::test::expect_same_reports(torven::test::run_on(dirs[k], 2), fresh[k],
                                          "deck " + std::to_string(k) + " here and in a fresh process");
}

} // namespace
