/*
 * Checks the text that layouts in the style of Fortran FORMAT produce from lists of values. The
 * widest check replays cases read from a reference file, running each through the one-call form
 * and through a layout parsed once and reused. Tables written in the code then cover malformed
 * layouts, values left without a descriptor, conversion between kinds, and blank-separated output
 * without a layout. Expected texts include the newline that ends each record, so a missing or
 * extra line end also fails.
 */
#include "common/layout.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace torven {
namespace {

struct ReferenceCase {
    std::string layout;
    std::vector<LayoutArg> values;
    std::string expected;
    // Used only as the failure message, so a mismatch shows the input that caused it.
    std::string description;  // layout and values as written in the file
};

// Reads the cases written by tests/data/layout_reference.f90 under gfortran.
std::vector<ReferenceCase> load_reference()
{
    std::ifstream in(std::string(TORVEN_TEST_DATA) + "/layout_reference.txt");
    std::vector<ReferenceCase> cases;
    std::string line;
    bool in_output = false;
    while (std::getline(in, line)) {
        // Tested before the other markers, so a printed line that itself starts with "@ " or
        // equals "<<<" is kept as expected text. Only ">>>" ends the block.
        if (in_output) {
            if (line == ">>>")
                in_output = false;
            else
                cases.back().expected += line + '\n';
        } else if (line.rfind("@ ", 0) == 0) {
            cases.push_back({line.substr(2), {}, {}, line + '\n'});
        } else if (line == "<<<") {
            in_output = true;
        } else if (!cases.empty() && line.size() >= 2) {
            // Value lines hold a kind letter, one separator and the value, so the text starts at
            // index 2. The letter picks the stored kind: "R 5" becomes a real and "I 5" an
            // integer, which matters because descriptors treat them differently.
            const std::string rest = line.substr(2);
            cases.back().description += line + '\n';
            if (line[0] == 'R')
                cases.back().values.emplace_back(std::strtod(rest.c_str(), nullptr));
            else if (line[0] == 'I')
                cases.back().values.emplace_back(std::stoll(rest));
            else if (line[0] == 'S')
                cases.back().values.emplace_back(rest.substr(0, rest.size() - 1));  // drops the '|'
        }
    }
    return cases;
}

TEST(LayoutWriter, MatchesGfortranOutput)
{
    const std::vector<ReferenceCase> cases = load_reference();
    // A file that cannot be opened yields no cases, and the loop below would then pass without
    // checking anything.
    ASSERT_GT(cases.size(), 200u) << "reference data missing or cut short";
    for (const ReferenceCase& c : cases) {
        EXPECT_EQ(format_layout(c.layout, c.values), c.expected) << c.description;
        // Parsed once and applied twice, for the rows of a table.
        const ParsedLayout row(c.layout);
        EXPECT_EQ(row.format(c.values), c.expected) << c.description;
        // The second call shows that formatting leaves no position or scale behind in the parsed
        // layout.
        EXPECT_EQ(row.format(c.values), c.expected) << c.description;
    }
}

TEST(LayoutWriter, MalformedLayoutsThrow)
{
    // Some entries, such as (T10,I3) and (EN12.4), are legal Fortran, so the list also marks the
    // limits of the supported subset.
    const char* bad[] = {
        "I5",          "(I5",         "(I5))",       "(I5) x",    "(Q5)",      "(F8)",
        "(F8.)",       "(E0.3)",      "(G12.0)",     "(5)",       "('abc)",    "(X)",
        "(0(I3))",     "(0I3)",       "(,I3)",       "(I3,,I3)",  "(-2X)",     "(A0)",
        "(E12.4E3)",   "(T10,I3)",    "(I5.6)",      "(3'ab')",   "(2:)",      "(P)",
        "(I)",         "(2(I3)",      "(EN12.4)",
    };
    for (const char* layout : bad) {
        EXPECT_THROW(format_layout(layout, {}), std::logic_error) << layout;
        // Construction alone must throw, before any values are supplied.
        EXPECT_THROW(ParsedLayout{layout}, std::logic_error) << layout;
    }
}

TEST(LayoutWriter, ValuesWithNowhereToGoThrow)
{
    const LayoutArg one[] = {1};
    const LayoutArg two[] = {1, 2};
    EXPECT_THROW(format_layout("('x')", one), std::logic_error);
    // I3 takes the first value. The second would go back to the group ('x'), which consumes
    // nothing, so repeating it could never finish.
    EXPECT_THROW(format_layout("(I3,('x'))", two), std::logic_error);
    // Scale factors outside what E and F can show.
    const LayoutArg x[] = {1.5};
    EXPECT_THROW(format_layout("(-4PE12.4)", x), std::logic_error);
    EXPECT_THROW(format_layout("(5PE12.3)", x), std::logic_error);
    EXPECT_THROW(format_layout("(-3PF8.2)", x), std::logic_error);
}

// Kinds that do not match the descriptor are converted rather than refused.
TEST(LayoutWriter, MismatchedKindsAreConverted)
{
    struct Case {
        const char* layout;
        LayoutArg value;
        const char* expected;
    };
    const Case cases[] = {
        {"(I4)", 2.5, "   3\n"},
        {"(I4)", -2.5, "  -3\n"},
        {"(I4)", 2.4999, "   2\n"},
        {"(I4.3)", 7.0, " 007\n"},
        {"(I4)", 1e30, "****\n"},
        {"(I4)", std::numeric_limits<double>::quiet_NaN(), "****\n"},
        {"(F6.2)", 3, "  3.00\n"},
        {"(ES10.3)", -12, "-1.200E+01\n"},
        {"(E10.3)", 12, " 0.120E+02\n"},
        {"(I4)", "ab", "****\n"},
        {"(F6.2)", "ab", "******\n"},
        {"(A)", 12, "12\n"},
        {"(A6)", 1.5, "   1.5\n"},
        {"(G6.2)", "ab", "    ab\n"},
        {"(I20)", LayoutArg(std::numeric_limits<unsigned long long>::max()), " 9223372036854775807\n"},
        {"(I20)", LayoutArg(std::numeric_limits<long long>::min()), "-9223372036854775808\n"},
        {"(F4.1)", 0.5f, " 0.5\n"},
    };
    for (const Case& c : cases) {
        const LayoutArg v[] = {c.value};
        EXPECT_EQ(format_layout(c.layout, v), c.expected) << c.layout;
    }
}

TEST(LayoutWriter, ConvenienceForms)
{
    EXPECT_EQ(layout("(A,' AT LINE',I6)", std::string("BAD"), 12), "BAD AT LINE    12\n");
    EXPECT_EQ(layout("('none')"), "none\n");

    std::vector<LayoutArg> values{1};
    const std::vector<double> reals{0.5, 1.25};
    const int ints[] = {7, 8};
    append_values(values, reals);
    append_values(values, ints);
    // The five values keep the order they were appended in: 1 goes to I2, the reals to 2F6.2 and
    // the ints to 2I3.
    EXPECT_EQ(format_layout("(I2,2F6.2,2I3)", values), " 1  0.50  1.25  7  8\n");
}

TEST(LayoutWriter, FreeForm)
{
    struct Case {
        std::vector<LayoutArg> values;
        const char* expected;
    };
    // A blank precedes each value, and an empty list still gives one blank. Reals keep six
    // significant digits, so 1234567.0 turns into 1.23457E+06, while integers print in full.
    const Case cases[] = {
        {{}, " \n"},
        {{1, -25, 1234567890123LL}, " 1 -25 1234567890123\n"},
        {{1.5, 0.001, 1.0, 1234567.0, -2.5e-7, 100000.0}, " 1.5 0.001 1 1.23457E+06 -2.5E-07 100000\n"},
        {{"STATION", 3, 0.25}, " STATION 3 0.25\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(free_form(c.values), c.expected);
    EXPECT_EQ(free_line("Q =", 12.5, "CFS"), " Q = 12.5 CFS\n");
}

}  // namespace
}  // namespace torven
