// Start-up, file naming, the record reader's stops and the closing lines of a run.
#include <gtest/gtest.h>

#include <filesystem>

#include "test_support.hpp"

using torven::test::RunDir;

namespace {

TEST(BaseName, LastFullStopOnly)
{
    struct Case {
        const char* name;
        const char* base;
    };
    const Case cases[] = {{"RUN1", "RUN1"}, {"RUN1   ", "RUN1"}, {"A.B.DAT", "A.B"}, {"run.dat", "run"}, {"dir.x/run", "dir.x/run"}, {"dir.x/run.dat", "dir.x/run"}};
    for (const auto& c : cases) EXPECT_EQ(torven::base_name(c.name), c.base) << c.name;
}

TEST(StartUp, MissingFileOnCommandLineStops)
{
    RunDir d;
    EXPECT_NE(d.run("MISSING.DAT"), 0);
    EXPECT_NE(d.console.find(" ERROR: unable to open file " + d.path("MISSING.DAT")), std::string::npos);
    EXPECT_NE(d.console.find(" TORVEN 3.0 stopped."), std::string::npos);
    EXPECT_FALSE(d.exists("MISSING.OUT"));
}

TEST(StartUp, PromptRepeatsUntilTheFileExists)
{
    RunDir d;
    d.write("RUN1", "NS\n");
    const std::string keys = d.path("nofile.dat") + "\n\n   " + d.path("RUN1") + "\n";
    EXPECT_NE(d.run_args({"torven"}, keys), 0); // stops later, at the bad NS record
    EXPECT_NE(d.console.find(" Enter the INPUT file name: "), std::string::npos);
    EXPECT_NE(d.console.find("  <<ERROR>> FILE NOT FOUND: " + d.path("nofile.dat")), std::string::npos);
    EXPECT_NE(d.console.find("Press <Enter> to continue"), std::string::npos);
    // A name without a full stop keeps its whole text as the base name.
    EXPECT_TRUE(d.exists("RUN1.OUT"));
    EXPECT_TRUE(d.exists("RUN1.DBG"));
}

TEST(RecordReader, WrongFirstRecordStopsWithTheExpectedIdentifier)
{
    RunDir d;
    d.write("bad.dat", "* a comment\ncm another\n*st a Third  \n\n ST indented lines are skipped\nXS 1 2 3\n");
    EXPECT_NE(d.run("bad.dat"), 0);
    const std::string dbg = d.read("bad.DBG");
    // Comments reach the diagnostic file as written.
    EXPECT_NE(dbg.find("* a comment\ncm another\n*st a Third\n"), std::string::npos) << dbg;
    EXPECT_NE(dbg.find("  Expecting record NS - Found:\n  XS 1 2 3" + std::string(72, ' ') +
                       "\n  in line     6\nPlease recheck the dataset.\n"),
              std::string::npos);
    const std::string out = d.read("bad.OUT");
    EXPECT_NE(out.find("INPUT FILE:  "), std::string::npos);
    EXPECT_EQ(out.find("Expecting"), std::string::npos);
    EXPECT_EQ(out.find("completed successfully"), std::string::npos);
    EXPECT_EQ(dbg.find("RUN ENDED"), std::string::npos);
}

TEST(RecordReader, EndOfFileNamesTheLastLine)
{
    RunDir d;
    d.write("eof.dat", "TT title\nNS     2\n* trailing comment\n");
    EXPECT_NE(d.run("eof.dat"), 0);
    EXPECT_NE(d.read("eof.OUT").find("UNEXPECTED END OF FILE" + std::string(58, ' ') + "\n"), std::string::npos);
    EXPECT_NE(d.read("eof.DBG").find("UNEXPECTED END OF FILE AT LINE     3\n"), std::string::npos);
}

TEST(RecordReader, GarbageInANumberFieldStopsWithColumnsAndLine)
{
    RunDir d;
    d.write("garbage.dat", "TT title\nNS    2x\n");
    EXPECT_NE(d.run("garbage.dat"), 0);
    const std::string out = d.read("garbage.OUT");
    const std::string dbg = d.read("garbage.DBG");
    EXPECT_NE(out.find("ERROR: unreadable number in record NS, columns  3- 8."), std::string::npos);
    EXPECT_NE(dbg.find("ERROR: unreadable number in record NS, columns  3- 8:"), std::string::npos);
    EXPECT_NE(dbg.find("in line     2. TORVEN stopped."), std::string::npos);
}

TEST(RecordReader, SkippedLinesAndLowerCaseIdentifiers)
{
    // LW and LX lines are skipped silently, identifiers may be lower case, and a comment
    // between an optional record's place and the next record does not upset the push back.
    RunDir d;
    std::string text = torven::test::two_section_head();
    text.replace(text.find("NS"), 2, "ns");
    text = "LW a skipped line\nlx another\n" + text + "* before IT\n" +
           torven::test::rating_flow(1, "100") + torven::test::card("pr", {"0", "1"}) + "end\n";
    d.write("low.dat", text);
    EXPECT_EQ(d.run("low.dat"), 0) << d.read("low.DBG");
    const std::string dbg = d.read("low.DBG");
    EXPECT_EQ(dbg.find("a skipped line"), std::string::npos);
    EXPECT_NE(dbg.find("* before IT\n"), std::string::npos);
}

TEST(Run, CompleteFileWithNoStepsWritesHeaderAndClosingLines)
{
    RunDir d;
    d.write("RUN1", torven::test::two_section_head() + torven::test::rating_flow(0, "100") +
                        torven::test::card("PR", {"0", "1"}) + "END\n");
    EXPECT_EQ(d.run("RUN1"), 0) << d.read("RUN1.DBG");
    const std::string out = d.read("RUN1.OUT");
    EXPECT_NE(out.find("*  Two-section test reach"), std::string::npos);
    EXPECT_NE(out.find("\n\n* * * * * *  TORVEN run completed successfully  * * * * * *\n"), std::string::npos);
    EXPECT_NE(d.read("RUN1.DBG").find("RUN ENDED: "), std::string::npos);
    // No plot intervals: the plot files are removed at the end.
    EXPECT_FALSE(d.exists("RUN1.XPL"));
    EXPECT_FALSE(d.exists("RUN1.WPL"));
    EXPECT_TRUE(d.exists("RUN1.TAL"));
    EXPECT_NE(d.read("RUN1.QDB").find("Duration of time step (days):........................  1.0000E+00"), std::string::npos);
    // The progress scale is drawn even when there is no step to mark.
    EXPECT_NE(d.console.find("PERCENT COMPLETE " + std::string(47, '.') + "\n"), std::string::npos);
}

// The reports of an earlier run in the same folder are replaced; a report that is a link
// is written through it, to the file it names.
TEST(Run, EarlierReportsAreReplacedAndLinksWrittenThrough)
{
    namespace fs = std::filesystem;
    RunDir d;
    d.write("RUN1", torven::test::two_section_head() + torven::test::rating_flow(0, "100") +
                        torven::test::card("PR", {"0", "1"}) + "END\n");
    d.write("RUN1.OUT", "old report\n");
    d.write("kept.dbg", "old diagnostics\n");
    fs::create_symlink(d.path("kept.dbg"), d.path("RUN1.DBG"));
    d.write("RUN1.QDB", "old table\n");
    fs::create_hard_link(d.path("RUN1.QDB"), d.path("twin.qdb"));
    ASSERT_EQ(d.run("RUN1"), 0) << d.read("RUN1.DBG");
    EXPECT_EQ(d.read("RUN1.OUT").find("old report"), std::string::npos);
    EXPECT_NE(d.read("RUN1.OUT").find("TORVEN run completed successfully"), std::string::npos);
    EXPECT_TRUE(fs::is_symlink(d.path("RUN1.DBG")));
    EXPECT_NE(d.read("kept.dbg").find("RUN ENDED: "), std::string::npos);
    EXPECT_EQ(fs::hard_link_count(d.path("twin.qdb")), 2u);
    EXPECT_NE(d.read("twin.qdb").find("Duration of time step"), std::string::npos);
}

} // namespace
