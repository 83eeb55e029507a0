// The command line: one input file, or the usage, the version, or a clear refusal.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "test_support.hpp"

using torven::CommandLine;
using torven::test::RunDir;

namespace {

// The first two tests compare what parse_command_line returns with tables of argument vectors; the
// later ones go through torven_main by way of call(), which puts string streams in place of the
// standard ones, or start the built executable from a shell. The parser tests look at the
// remaining fields only where the action gives them a meaning. USAGE_LINE serves both the help and
// the refusal tests, so the two outputs have to contain the same text. Help and version end with
// status 0, a refused line with 2.
TEST(CommandLine, ParsesEachForm)
{
    using A = CommandLine::Action;
    struct Case {
        std::vector<std::string> argv;
        A action;
        // The program name stays first, and options are taken out together with their values.
        std::vector<std::string> args; // for runs: what the run receives
        // Stays 0 when no --threads is given; an explicit --threads=0 is refused, so the two cases
        // cannot be confused.
        int threads = 0;
        std::string params = "";
    };
    // Rows may leave off the last members, which then take their defaults. After "--" a name such
    // as -odd.dat counts as the input file, a lone "-" is an input name too, and --help wins even
    // when it follows a file.
    const Case cases[] = {
        {{"torven"}, A::Run, {"torven"}},
        {{"torven", "RUN.DAT"}, A::Run, {"torven", "RUN.DAT"}},
        {{"torven", "--help"}, A::Help, {}},
        {{"torven", "-h"}, A::Help, {}},
        {{"torven", "RUN.DAT", "--help"}, A::Help, {}},
        {{"torven", "--version"}, A::Version, {}},
        {{"torven", "--", "-odd.dat"}, A::Run, {"torven", "-odd.dat"}},
        {{"torven", "-"}, A::Run, {"torven", "-"}},
        {{"torven", "--verbose"}, A::Error, {}},
        {{"torven", "-x", "RUN.DAT"}, A::Error, {}},
        {{"torven", "A.DAT", "B.DAT"}, A::Error, {}},
        {{"torven", "--threads", "1", "RUN.DAT"}, A::Run, {"torven", "RUN.DAT"}, 1},
        {{"torven", "RUN.DAT", "--threads=2"}, A::Run, {"torven", "RUN.DAT"}, 2},
        {{"torven", "--threads", "3", "RUN.DAT"}, A::Error, {}},
        {{"torven", "--threads=0", "RUN.DAT"}, A::Error, {}},
        {{"torven", "RUN.DAT", "--threads"}, A::Error, {}},
        {{"torven", "--params", "p.txt", "RUN.DAT"}, A::Run, {"torven", "RUN.DAT"}, 0, "p.txt"},
        {{"torven", "RUN.DAT", "--params=dir/p.txt", "--threads", "1"}, A::Run, {"torven", "RUN.DAT"}, 1, "dir/p.txt"},
        {{"torven", "RUN.DAT", "--params"}, A::Error, {}},
        {{"torven", "--params=", "RUN.DAT"}, A::Error, {}},
    };
    for (const auto& c : cases) {
        const CommandLine cl = torven::parse_command_line(c.argv);
        const std::string label = c.argv.size() > 1 ? c.argv[1] : "(none)";
        EXPECT_EQ(cl.action, c.action) << label;
        if (c.action == A::Run) {
            EXPECT_EQ(cl.args, c.args) << label;
            EXPECT_EQ(cl.threads, c.threads) << label;
            EXPECT_EQ(cl.params, c.params) << label;
        }
        if (c.action == A::Error) {
            EXPECT_FALSE(cl.error.empty()) << label;
        }
    }
}

TEST(CommandLine, ParsesTheResultFileOptions)
{
    struct Case {
        std::vector<std::string> argv;
        // When false, the columns after it are placeholders: the loop goes on to the next row
        // before comparing them.
        bool ok;
        bool netcdf;
        std::string save, restart;
        // Empty when the option carries no list. "s.nc:3,5" splits into the name s.nc and the
        // steps 3 and 5; a colon with nothing after it, or with no name before it, is an error.
        std::vector<int> steps;
    };
    const Case cases[] = {
        {{"torven", "--netcdf", "RUN.DAT"}, true, true, "", "", {}},
        {{"torven", "--save-state", "s.nc", "RUN.DAT"}, true, false, "s.nc", "", {}},
        {{"torven", "--save-state", "s.nc:3,5", "RUN.DAT"}, true, false, "s.nc", "", {3, 5}},
        {{"torven", "--save-state=s_{step}.nc:0,12", "RUN.DAT"}, true, false, "s_{step}.nc", "", {0, 12}},
        {{"torven", "--save-state", "dir:a/s.nc", "RUN.DAT"}, true, false, "dir:a/s.nc", "", {}}, // a colon of the name
        {{"torven", "--restart", "s.nc", "--save-state", "t.nc:9", "RUN.DAT"}, true, false, "t.nc", "s.nc", {9}},
        {{"torven", "--restart=s.nc", "RUN.DAT"}, true, false, "", "s.nc", {}},
        {{"torven", "--params", "p.txt", "--restart", "s.nc", "--netcdf", "RUN.DAT"}, true, true, "", "s.nc", {}},
        {{"torven", "--save-state", "s.nc:", "RUN.DAT"}, false, false, "", "", {}},
        {{"torven", "--save-state", ":4", "RUN.DAT"}, false, false, "", "", {}},
        {{"torven", "RUN.DAT", "--save-state"}, false, false, "", "", {}},
        {{"torven", "RUN.DAT", "--restart"}, false, false, "", "", {}},
        {{"torven", "--restart=", "RUN.DAT"}, false, false, "", "", {}},
    };
    for (const auto& c : cases) {
        const CommandLine cl = torven::parse_command_line(c.argv);
        std::string label;
        // Many rows share their first option, so the label joins the whole line to tell them
        // apart.
        for (const auto& a : c.argv) label += a + " ";
        if (!c.ok) {
            EXPECT_EQ(cl.action, CommandLine::Action::Error) << label;
            EXPECT_FALSE(cl.error.empty()) << label;
            continue;
        }
        // A run refused by mistake ends the test here, with the parser's own reason in the
        // message, since the fields below would tell nothing.
        ASSERT_EQ(cl.action, CommandLine::Action::Run) << label << cl.error;
        EXPECT_EQ(cl.args, (std::vector<std::string>{"torven", "RUN.DAT"})) << label;
        EXPECT_EQ(cl.results.NETCDF, c.netcdf) << label;
        EXPECT_EQ(cl.results.SAVEFILE, c.save) << label;
        EXPECT_EQ(cl.results.RESTART, c.restart) << label;
        EXPECT_EQ(cl.results.SAVESTEPS, c.steps) << label;
    }
}

// The first lines of the usage, as --help and a wrong line show them.
constexpr const char* USAGE_LINE = "Usage: torven [--threads N] [--params FILE] [--netcdf] [--save-state FILE[:STEPS]]\n"
                                   "              [--restart FILE] [INPUT.DAT]\n";

struct Outcome {
    int status;
    std::string out, err;
};

// Copies the text out of the streams before they go out of scope, so the Outcome stands on its
// own.
Outcome call(const std::vector<std::string>& argv)
{
    // Empty input: a read from it meets the end at once instead of waiting for a terminal.
    std::istringstream in;
    std::ostringstream out, err;
    const int status = torven::torven_main(argv, in, out, err);
    return {status, out.str(), err.str()};
}

TEST(CommandLine, HelpAndVersionExitZeroWithoutRunning)
{
    const Outcome help = call({"torven", "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find(USAGE_LINE), std::string::npos);
    EXPECT_NE(help.out.find(".OUT"), std::string::npos);
    EXPECT_NE(help.out.find(".csv"), std::string::npos);
    EXPECT_NE(help.out.find("README.md"), std::string::npos);
    EXPECT_EQ(help.out.find("PERCENT COMPLETE"), std::string::npos); // no run, no banner
    EXPECT_TRUE(help.err.empty());

    const Outcome version = call({"torven", "--version"});
    EXPECT_EQ(version.status, 0);
    // Compares the whole output, line end included, so a new version number has to be entered here
    // too.
    EXPECT_EQ(version.out, "torven 3.0\n");
}

TEST(CommandLine, BadLinesGiveTheReasonAndTheUsageOnStandardError)
{
    RunDir d;
    // The input exists, so a run started in spite of the bad line would have a file to open and
    // could leave the A.OUT that the last check looks for.
    d.write("A.DAT", "NS\n");
    const struct {
        std::vector<std::string> argv;
        const char* reason;
    } cases[] = {
        {{"torven", "--verbose"}, "torven: unknown option '--verbose'"},
        {{"torven", d.path("A.DAT"), d.path("B.DAT")}, "torven: only one input file may be given"},
        {{"torven", "--threads", "4", d.path("A.DAT")}, "torven: option '--threads' takes 1 or 2, not '4'"},
    };
    for (const auto& c : cases) {
        const Outcome o = call(c.argv);
        EXPECT_EQ(o.status, 2) << c.reason;
        // rfind with position 0 matches only at the start: the reason has to come before the
        // usage.
        EXPECT_EQ(o.err.rfind(c.reason, 0), 0u) << o.err;
        EXPECT_NE(o.err.find(USAGE_LINE), std::string::npos);
        EXPECT_TRUE(o.out.empty());
    }
    EXPECT_FALSE(d.exists("A.OUT")); // the named file was not run
}

TEST(CommandLine, TheExecutableAnswersHelpInsteadOfOpeningAFile)
{
    RunDir d;
    // The cd makes files with relative names land in the scratch directory, and the quotes keep
    // paths with spaces whole.
    const std::string cmd = "cd '" + d.path("") + "' && '" + TORVEN_EXE + "' --help > help.txt 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    EXPECT_NE(d.read("help.txt").find("Usage: torven"), std::string::npos);
    EXPECT_FALSE(d.exists("--help.OUT"));
    const std::string bad = "cd '" + d.path("") + "' && '" + TORVEN_EXE + "' --bogus > bad.txt 2>&1";
    // The value of std::system depends on the platform and need not equal the exit status, so the
    // check asks only for non-zero.
    EXPECT_NE(std::system(bad.c_str()), 0);
}

} // namespace
