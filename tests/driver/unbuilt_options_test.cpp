// Options whose computations this version does not hold: the run checks and summarises
// the input, then stops naming every such option, and never reports success.
#include <gtest/gtest.h>

#include "test_support.hpp"

using torven::test::card;
using torven::test::RunDir;

namespace {

// Each test joins record strings to the shared two-section reach, writes them as run.dat in its
// own RunDir, runs the program and searches the text of run.OUT, in one test also run.DBG. The
// first test expects a nonzero return and an exact block of error lines; the other two expect 0
// and no such line. TAIL goes last in every input, since it carries END.
const std::string SEDIMENT = card("SE", {"4"}) + card("QS", {"2", "100"}) + card("TM", {"2", "68"}) +
                             card("SF", {"1", "93"}) + card("SG", {"0.25", "0.5"}) + card("SD", {"100"}) +
                             card("SD", {"100"});
const std::string GRADATION = card("IQ", {"1", "100"}) + card("IS", {"ALL", "100"});
const std::string TAIL = card("PR", {"0", "1"}) + "END\n";
// Carries its own IT, QQ and SS records, so it takes the place of rating_flow in an input and is
// not added to it.
const std::string RESERVOIR =
    card("IT", {"2", "1", "1"}) + "QQ      TABLE\nSS      DISCHARGE TABLE\n" + card("HR", {"0", "12", "5", "15"}) +
    card("DR", {"2", "100", "90"});

// The search resumes one character past each hit, so overlapping matches count too: "aa" occurs
// twice in "aaa".
int count(const std::string& text, const std::string& what)
{
    int n = 0;
    for (auto p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
}

TEST(UnbuiltOptions, StopAfterTheSummaryNamingEachOption)
{
    const std::string head = torven::test::two_section_head();
    const std::string steady = torven::test::rating_flow(2, "100");
    struct Case {
        const char* name;
        std::string text;
        // One entry per expected error line, in the order the program prints them.
        std::vector<std::string> options;
    };
    const Case cases[] = {
        {"unsteady flow", head + card("NT", {"3", "2"}) + card("IT", {"2", "1", "1"}) + TAIL,
         {"unsteady flow (record NT, flow option 2 or 3)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunDir d;
        d.write("run.dat", c.text);
        EXPECT_NE(d.run("run.dat"), 0);
        const std::string out = d.read("run.OUT");
        const std::string dbg = d.read("run.DBG");
        // The whole input was read and summarised before the stop.
        EXPECT_NE(out.find("SUMMARY OF INPUT PARAMETERS"), std::string::npos) << out;
        EXPECT_NE(dbg.find("Memory allocated for this run"), std::string::npos);
        // The leading newline ties the block to the start of a line, and a single search for the
        // whole block also fails on a changed order or a line in between.
        std::string lines = "\n";
        for (const auto& o : c.options) lines += "ERROR: " + o + " is not available in this version.\n";
        lines += "TORVEN stopped.\n";
        EXPECT_NE(out.find(lines), std::string::npos) << out;
        EXPECT_NE(dbg.find(lines), std::string::npos) << dbg;
        // Catches an option named outside the block, which the search above would miss.
        EXPECT_EQ(count(out, "is not available"), static_cast<int>(c.options.size()));
        EXPECT_EQ(out.find("TIME STEP NO."), std::string::npos);
        EXPECT_EQ(out.find("completed successfully"), std::string::npos);
    }
}

TEST(UnbuiltOptions, SedimentRunWithBanksOnByDefaultCompletes)
{
    // The bank routine is on without record AR; the reach's surveyed vertical walls fail
    // at 89.9 degrees and the run goes on.
    RunDir d;
    // The QS and TM records in SEDIMENT have a count of 2, matching the two steps asked of
    // rating_flow here; change them together.
    d.write("run.dat", torven::test::two_section_head() + torven::test::rating_flow(2, "100") + SEDIMENT + GRADATION + TAIL);
    EXPECT_EQ(d.run("run.dat"), 0) << d.read("run.OUT");
    const std::string out = d.read("run.OUT");
    EXPECT_EQ(out.find("is not available"), std::string::npos);
    EXPECT_NE(out.find("completed successfully"), std::string::npos);
}

TEST(UnbuiltOptions, FixedBedSteadyRunsComplete)
{
    for (const std::string& flow : {torven::test::rating_flow(2, "100"), RESERVOIR}) {
        // A new directory for each flow keeps the second run from reading the first one's output.
        RunDir d;
        d.write("run.dat", torven::test::two_section_head() + flow + TAIL);
        EXPECT_EQ(d.run("run.dat"), 0) << d.read("run.DBG");
        EXPECT_EQ(d.read("run.OUT").find("is not available"), std::string::npos);
    }
}

} // namespace
