// Runs of the options that once stopped after the input summary now go through and
// report success.
#include <gtest/gtest.h>

#include "test_support.hpp"

using torven::test::card;
using torven::test::RunDir;

namespace {

const std::string SEDIMENT = card("SE", {"4"}) + card("QS", {"2", "100"}) + card("TM", {"2", "68"}) +
                             card("SF", {"1", "93"}) + card("SG", {"0.25", "0.5"}) + card("SD", {"100"}) +
                             card("SD", {"100"});
const std::string GRADATION = card("IQ", {"1", "100"}) + card("IS", {"ALL", "100"});
const std::string TAIL = card("PR", {"0", "1"}) + "END\n";
const std::string RESERVOIR =
    card("IT", {"2", "1", "1"}) + "QQ      TABLE\nSS      DISCHARGE TABLE\n" + card("HR", {"0", "12", "5", "15"}) +
    card("DR", {"2", "100", "90"});

TEST(OptionRuns, SedimentRunWithBanksOnByDefaultCompletes)
{
    // The bank routine is on without record AR; the reach's surveyed vertical walls fail
    // at 89.9 degrees and the run goes on.
    RunDir d;
    d.write("run.dat", torven::test::two_section_head() + torven::test::rating_flow(2, "100") + SEDIMENT + GRADATION + TAIL);
    EXPECT_EQ(d.run("run.dat"), 0) << d.read("run.OUT");
    const std::string out = d.read("run.OUT");
    EXPECT_EQ(out.find("is not available"), std::string::npos);
    EXPECT_NE(out.find("completed successfully"), std::string::npos);
}

TEST(OptionRuns, FixedBedSteadyRunsComplete)
{
    for (const std::string& flow : {torven::test::rating_flow(2, "100"), RESERVOIR}) {
        RunDir d;
        d.write("run.dat", torven::test::two_section_head() + flow + TAIL);
        EXPECT_EQ(d.run("run.dat"), 0) << d.read("run.DBG");
        EXPECT_EQ(d.read("run.OUT").find("is not available"), std::string::npos);
    }
}

} // namespace
