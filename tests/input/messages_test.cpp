// What a user sees when a deck is wrong: the one line on standard error that says why a run
// stopped (and where), and the warnings of values the model can read but that are surely
// mistyped. Each case is a small deck with one line changed.
#include <gtest/gtest.h>

#include <filesystem>

#include "test_support.hpp"

namespace {

using torven::test::card;
using torven::test::RunDir;

// A fixed-bed deck of 18 lines: two sections (lines 3-10), three steps of a rating table
// (IT on line 11, TQ on line 14, RC on line 16), PR and END.
std::string fixed_bed() { return torven::test::two_section_head() + torven::test::rating_flow(3, "100") + card("PR", {"0", "1"}) + "END\n"; }

// The same reach with sand: lines 17-25 hold SE, QS, TM, SF, SG, the two SD records, IQ and IS.
std::string sediment(const std::string& head = torven::test::two_section_head())
{
    return head + torven::test::rating_flow(3, "100") + card("SE", {"4"}) + card("QS", {"3", "5"}) +
           "TM     3      20   deg C\n" + card("SF", {"1", "93"}) + card("SG", {"0.25", "0.5"}) + card("SD", {"100"}) +
           card("SD", {"100"}) + card("IQ", {"1", "100"}) + "IS  ALL      100\n" + card("PR", {"0", "1"}) + "END\n";
}

// The deck with the first occurrence of `from` replaced by `to`.
std::string with(std::string deck, const std::string& from, const std::string& to)
{
    const auto at = deck.find(from);
    // A miss is recorded as a failure with the text that was sought, since otherwise the unchanged
    // deck would run and the case would fail for a misleading reason. It cannot be an ASSERT,
    // because that macro returns without a value and this function returns a string.
    EXPECT_NE(at, std::string::npos) << from;
    // The guard is needed because replace() throws std::out_of_range when given npos as its
    // position.
    if (at != std::string::npos) deck.replace(at, from.size(), to);
    return deck;
}

// The last line of a text (the line of the stop follows any warnings).
std::string last_line(const std::string& text)
{
    // Newlines at the end go first; otherwise rfind below would stop at the closing newline and
    // give an empty last line. "WARNING a\nERROR b\n" gives "ERROR b", and a text of one line
    // comes back whole.
    std::string t = text;
    while (!t.empty() && t.back() == '\n') t.pop_back();
    const auto nl = t.rfind('\n');
    return nl == std::string::npos ? t : t.substr(nl + 1);
}

// One deck that must stop the run. The expected message leaves out what the test adds itself: the
// "torven: " in front and the bracket with the place and the diagnostic file behind.
struct BadDeck {
    const char* name;
    std::string deck;
    int line;            // input line the console names (0: none)
    std::string message; // what the console line says, before the place
};

// Runs each faulty deck in turn and compares the whole last console line, so a change in wording,
// line number or punctuation of a message fails here. The checks are EXPECTs, so one wrong case
// does not hide the ones after it.
TEST(Messages, EveryStopSaysWhyOnOneConsoleLine)
{
    const std::string f = fixed_bed();
    const BadDeck cases[] = {
        {"identifier mistyped", with(f, "ST     0", "SR     0"), 7,
         "ERROR: record ST expected, found \"SR 0 4 1 0\" in line 7."},
        {"tab between fields", with(f, "IT     3", "IT\t    3"), 11,
         "ERROR in line 11, column 3: tab character: fields are fixed columns. Replace each tab by blanks so that every "
         "number stands in its own columns."},
        {"tab at the start of a record", with(f, "ND     1    1000\nXS     0      19", "ND     1    1000\n\tXS     0      19"), 9,
         "ERROR in line 9, column 1: tab character: fields are fixed columns. Replace each tab by blanks so that every "
         "number stands in its own columns."},
        {"no time steps but discharges", with(f, "IT     3", "IT     0"), 14,
         "ERROR: record NC expected, found \"TQ 100 100 100\" in line 14. This is a TQ record more than the 0 time steps "
         "of record IT need."},
        {"fewer TQ records than steps", with(f, "IT     3", "IT    12"), 15,
         "ERROR: record TQ expected, found \"NC 1\" in line 15. Record IT gives 12 time steps: 2 TQ records of ten "
         "discharges are needed, this is number 2."},
        {"rating curve at station 0", with(f, "RC     2", "RC     0"), 16,
         "ERROR: wrong value in record RC. The station ISTA of record RC (field 1, line 16) is 0; it must be one of 1 to 2."},
        {"unknown downstream boundary", with(f, "RATING    TABLE", "RATING    TABEL"), 13,
         "ERROR: unknown parameter in record SS. Please revise your data file and try again."},
        {"zero roughness", with(f, "RH 0.030", "RH     0"), 6,
         "ERROR in record RH: roughness of subdivision 1 at station 1 must be above 0."},
        {"END missing", with(f, "END\n", ""), 17, "ERROR: the input file ends at line 17 before its END record."},
        {"too few QS records", with(sediment(), "QS     3", "QS     2"), 19,
         "ERROR: record QS, too few records. Number of sediment discharges does not equal number of time steps. The QS "
         "records cover 2 of the 3 time steps of record IT; line 19 holds record TM."},
    };
    for (const auto& c : cases) {
        // Declared inside the loop because all cases share the names in.dat, in.OUT and in.DBG.
        RunDir d;
        d.write("in.dat", c.deck);
        EXPECT_EQ(d.run("in.dat"), 1) << c.name;
        const std::string place = c.line > 0 ? d.path("in.dat") + ", line " + std::to_string(c.line) + "; " : "";
        EXPECT_EQ(last_line(d.errors), "torven: " + c.message + " (" + place + "details in " + d.path("in.DBG") + ")")
            << c.name << "\n" << d.errors;
        // The main report says it too, not only the diagnostic file.
        const std::string out = d.read("in.OUT");
        // Either wording will do, because a deck that ends too early may be reported in the main
        // report in other words than on the console.
        EXPECT_TRUE(out.find("ERROR") != std::string::npos || out.find("UNEXPECTED END OF FILE") != std::string::npos)
            << c.name;
        EXPECT_EQ(d.read("in.OUT").find("completed successfully"), std::string::npos) << c.name;
    }
}

// Here the console text is compared whole and not through last_line, so an additional line fails
// as well. When the deck itself cannot be opened the message ends without a bracket naming a
// diagnostic file; when a file named inside the deck is absent, the bracket is there.
TEST(Messages, FilesThatCannotBeReadSayWhy)
{
    {
        RunDir d;
        // A folder with the deck's name does exist, so this case separates "cannot be read as a
        // file" from the "no such file" of the next one.
        std::filesystem::create_directory(d.path("deck.dat"));
        EXPECT_EQ(d.run("deck.dat"), 1);
        EXPECT_EQ(d.errors, "torven: ERROR: unable to open the input file " + d.path("deck.dat") +
                                ": it is a folder, not a file.\n");
    }
    {
        RunDir d;
        EXPECT_EQ(d.run("none.dat"), 1);
        EXPECT_EQ(d.errors, "torven: ERROR: unable to open the input file " + d.path("none.dat") + ": there is no such file.\n");
    }
    {
        // A lateral-inflow file that is not there: the station, the LI line and where it was looked for.
        RunDir d;
        d.write("in.dat", with(fixed_bed(), "RH 0.030\nIT", "RH 0.030\nLI missing.lat\nIT"));
        EXPECT_EQ(d.run("in.dat"), 1);
        EXPECT_EQ(d.errors, "torven: ERROR: unable to open file named missing.lat. It is the lateral-inflow file of station 2 "
                            "(record LI, line 11): there is no such file; looked for as " +
                                d.path("missing.lat") + " and as missing.lat. (details in " + d.path("in.DBG") + ")\n");
    }
}

// Reading the input back after the refused run shows that the clash was found before a report was
// opened for writing; opening it first would have emptied the file and the comparison with the
// original text would fail.
TEST(Messages, NoRunWritesOverItsInput)
{
    // An input named like one of its reports, and a lateral-inflow file named like another.
    for (const char* name : {"case.OUT", "case.csv"}) {
        RunDir d;
        d.write(name, fixed_bed());
        EXPECT_EQ(d.run(name), 1) << name;
        EXPECT_EQ(d.read(name), fixed_bed()) << name;
        // The expression name + 4 skips the four letters of "case" and leaves ".OUT" or ".csv", so
        // the report path comes out equal to the input path. rfind with position 0 can match only
        // at the start of the text, which makes this a test of the beginning; the advice after
        // "Rename the input file" is left open.
        EXPECT_EQ(d.errors.rfind("torven: ERROR: the report " + d.path(std::string("case") + (name + 4)) +
                                     " would overwrite the input file " + d.path(name) + ". Rename the input file",
                                 0),
                  0u)
            << d.errors;
    }
    RunDir d;
    const std::string lateral = card("DD", {"3", "10"});
    // This time the clash comes from a name written inside the deck: run.TAL is a report name of
    // run.dat, so the LI record asks to read what the run would write.
    d.write("run.dat", with(fixed_bed(), "RH 0.030\nIT", "RH 0.030\nLI run.TAL\nIT"));
    d.write("run.TAL", lateral);
    EXPECT_EQ(d.run("run.dat"), 1);
    EXPECT_EQ(d.read("run.TAL"), lateral);
    EXPECT_NE(d.errors.find("would overwrite the input file " + d.path("run.TAL")), std::string::npos) << d.errors;
}

TEST(Messages, ARunLeavesNoResultOfAnEarlierRun)
{
    RunDir d;
    d.write("run.dat", fixed_bed());
    ASSERT_EQ(d.run("run.dat"), 0);
    // Asserted, because the later check that run.csv is gone would prove nothing if the first run
    // had not written it.
    ASSERT_TRUE(d.exists("run.csv"));
    // Written by hand, so the test does not depend on the fixed-bed run producing this file. The
    // next run has to remove it although it stops on an error.
    d.write("run.SED", "an earlier run's sediment detail\n");
    // The same deck with an error: no time series of the run before stays beside its reports.
    d.write("run.dat", with(fixed_bed(), "ST     0", "SR     0"));
    EXPECT_EQ(d.run("run.dat"), 1);
    EXPECT_FALSE(d.exists("run.csv"));
    EXPECT_FALSE(d.exists("run.SED"));
}

TEST(Messages, AByteOrderMarkAndKeywordsInSmallLettersAreRead)
{
    RunDir d;
    // These three bytes are the UTF-8 byte order mark. Fields are fixed columns, so if the mark
    // were counted as text, the first record would be read three columns off.
    std::string deck = "\xEF\xBB\xBF" + sediment();
    deck = with(deck, "SS      RATING    TABLE", "ss      rating    table");
    deck = with(deck, "QS     3       5", "qr  equi");
    deck = with(deck, "deg C", "deg c");
    d.write("in.dat", deck);
    ASSERT_EQ(d.run("in.dat"), 0) << d.errors << d.read("in.DBG");
    EXPECT_EQ(d.errors, "");
    // 20 deg c read as Celsius.
    EXPECT_NE(d.read("in.OUT").find("completed successfully"), std::string::npos);
}

struct Warned {
    const char* name;
    std::string deck;
    std::string warning; // the console line, without the file named after it
};

// A warning must not change the exit status, so each deck has to end with 0 while its first
// console line equals the expected text. Only that first line is compared; more warnings may
// follow it.
TEST(Messages, ImplausibleValuesAreWarnedOfAndTheRunGoesOn)
{
    const std::string f = fixed_bed();
    const std::string sed = sediment();
    // The metric twin of the sediment deck: the same numbers in metres and kg/m^3.
    const std::string metric_head = with(torven::test::two_section_head(), "NS", "MT\nNS");
    const std::string sed_si = sediment(metric_head);
    // Some cases need a second change to stay runnable or to the point. For the Chezy deck the
    // inner call changes station 1 to 600, so the outer one finds the RH of station 2 and sets 60,
    // as 0.030 would be out of range there too. With IT 0 the TQ record is removed, since a
    // surplus one stops the run. The two DD records cover 2 + 2 = 4 steps against the 3 of IT. In
    // the shifted TQ record 100 fills columns 7 to 9, so its last zero falls into field 2.
    const Warned cases[] = {
        {"number across two fields", with(f, "TQ   100     100     100", "TQ    100     100     100"),
         "WARNING: record TQ, line 14: a number runs over the end of field 1 (columns 3-8) into column 9; each field is "
         "read on its own. Check the columns of the record."},
        {"Manning n with its point slipped", with(f, "RH 0.030", "RH   3.0"),
         "WARNING: record RH at station 1, line 6, field 1: roughness 3 lies outside 0.008 to 0.25, the range of Manning "
         "n in natural channels."},
        {"a Chezy C ten times too large",
         with(with(with(f, "IT     3", "RE     1CHEZY\nIT     3"), "RH 0.030", "RH   600"), "RH 0.030", "RH    60"),
         "WARNING: record RH at station 1, line 6, field 1: roughness 600 lies outside 5 to 400, the range of Chezy C "
         "(ft^1/2/s) in natural channels."},
        {"six stream tubes", with(f, "IT     3", "NT     6       1\nIT     3"),
         "WARNING: record NT, line 11, field 1: 6 stream tubes is outside 1 to 5; the run goes on with 3 stream tubes."},
        {"DD steps past the run",
         with(f, "QQ      TABLE\nSS      RATING    TABLE\n" + card("TQ", {"100", "100", "100"}),
              "QQ      DISCRETIZED\nSS      RATING    DISCHARGE\n" + card("DD", {"2", "100"}) + card("DD", {"2", "100"})),
         "WARNING: the DD records, to line 15, cover 4 time steps; record IT gives 3. The steps past the end of the run "
         "are not used."},
        {"no time steps", with(with(f, "IT     3", "IT     0"), card("TQ", {"100", "100", "100"}), ""),
         "WARNING: record IT, line 11, field 1: the run has 0 time steps; the data are read and checked, and no step is "
         "computed."},
        {"a specific gravity for a dry weight", with(sed, card("SF", {"1", "93"}), card("SF", {"1", "2.65"})),
         "WARNING: record SF, line 20, field 2: dry specific weight 2.65 lb/ft^3 lies outside 30 to 170 lb/ft^3, the "
         "weights of sediment deposits (a specific gravity is no weight: quartz grains of 2.65 make deposits of some 90 "
         "lb/ft^3, 1450 kg/m^3)."},
        {"the same in a metric deck", with(sed_si, card("SF", {"1", "93"}), card("SF", {"1", "2.65"})),
         "WARNING: record SF, line 21, field 2: dry specific weight 2.65 kg/m^3 lies outside 481 to 2723 kg/m^3, the "
         "weights of sediment deposits (a specific gravity is no weight: quartz grains of 2.65 make deposits of some 90 "
         "lb/ft^3, 1450 kg/m^3)."},
        {"a specific gravity on a size class", with(sed, card("SG", {"0.25", "0.5"}), card("SG", {"0.25", "0.5", "2.65"})),
         "WARNING: record SG of size class 1, line 21, field 3: dry specific weight 2.65 lb/ft^3 lies outside 30 to 170 "
         "lb/ft^3, the weights of sediment deposits (a specific gravity is no weight: quartz grains of 2.65 make deposits "
         "of some 90 lb/ft^3, 1450 kg/m^3)."},
        {"bed material adding up to 90", with(sed, card("SD", {"100"}), card("SD", {"90"})),
         "WARNING: record SD at station 1, layer 1, line 22: the percentages of the 1 size fractions add up to 90 and not "
         "to 100; they are taken in proportion to their sum."},
        {"inflow gradation adding up to 90", with(sed, "IS  ALL      100", "IS  ALL       90"),
         "WARNING: record IS for discharge 1, line 25: the percentages of the 1 size fractions add up to 90 and "
         "not to 100; they are taken in proportion to their sum."},
        {"temperatures for fewer steps", with(sed, "TM     3", "TM     2"),
         "WARNING: the TM records cover 2 of the 3 time steps; the last temperature is kept for the other steps."},
    };
    for (const auto& c : cases) {
        RunDir d;
        d.write("in.dat", c.deck);
        EXPECT_EQ(d.run("in.dat"), 0) << c.name << "\n" << d.errors;
        // If nothing was printed, find gives npos and adding 1 wraps to 0, so the comparison is
        // with an empty string and fails normally instead of throwing.
        EXPECT_EQ(d.errors.substr(0, d.errors.find('\n') + 1), "torven: " + c.warning + " (" + d.path("in.dat") + ")\n")
            << c.name;
        // The reports carry the same warning.
        EXPECT_NE(torven::one_line(d.read("in.OUT")).find(c.warning), std::string::npos) << c.name;
        // The expected warning has no line breaks, so the report goes through one_line before the
        // search.
        EXPECT_NE(torven::one_line(d.read("in.DBG")).find(c.warning), std::string::npos) << c.name;
    }
}

TEST(Messages, InRangeValuesAreNotWarnedOf)
{
    // 1490 kg/m^3 is the 93 lb/ft^3 of the English deck.
    const std::string metric_head = with(torven::test::two_section_head(), "NS", "MT\nNS");
    // The 93 of the shared deck would lie below the metric lower limit of 481, so the metric twin
    // needs its own value. One lb/ft^3 is about 16.018 kg/m^3, and 93 of them make 1490.
    for (const std::string& deck : {sediment(), with(sediment(metric_head), card("SF", {"1", "93"}), card("SF", {"1", "1490"}))}) {
        RunDir d;
        d.write("in.dat", deck);
        EXPECT_EQ(d.run("in.dat"), 0) << d.errors;
        EXPECT_EQ(d.errors, "");
    }
}

TEST(Messages, TheWorkedExampleOfTheManualRunsAsItStands)
{
    RunDir d;
    std::filesystem::copy_file(std::string(TORVEN_EXAMPLES) + "/../docs/records.md", d.path("records.md"));
    const std::string manual = d.read("records.md");
    // The marker, not the first code block, picks the deck, so other blocks may be added to the
    // manual before it. The marker has to stay directly ahead of the block that is meant.
    const auto mark = manual.find("<!-- worked example deck -->");
    ASSERT_NE(mark, std::string::npos);
    // The 8 is the length of the opening fence with its newline: three backticks, four letters and
    // the line end. The deck therefore starts at its first record and keeps the newline before the
    // closing fence.
    const auto begin = manual.find("```text\n", mark) + 8;
    const auto end = manual.find("```", begin);
    d.write("worked.dat", manual.substr(begin, end - begin));
    ASSERT_EQ(d.run("worked.dat"), 0) << d.errors;
    EXPECT_EQ(d.errors, "");
    EXPECT_NE(d.read("worked.OUT").find("completed successfully"), std::string::npos);
    EXPECT_TRUE(d.exists("worked.WPL"));
}

TEST(Messages, BundledExamplesRunWithoutAWarning)
{
    for (const char* name : {"steady_reach.dat", "unsteady_reach.dat", "sand_bed_year.dat"}) {
        RunDir d;
        std::filesystem::copy_file(std::string(TORVEN_EXAMPLES) + "/" + name, d.path(name));
        EXPECT_EQ(d.run(name), 0) << name << d.errors;
        EXPECT_EQ(d.errors, "") << name;
        // Cuts the four characters of ".dat", so "steady_reach.dat" gives "steady_reach"; a name
        // added to the list needs an extension of that length.
        const std::string base = std::string(name).substr(0, std::string(name).size() - 4);
        // Looks in the main report as well, so a warning that reached only the report is also
        // caught.
        EXPECT_EQ(d.read(base + ".OUT").find("WARNING"), std::string::npos) << name;
    }
}

} // namespace
