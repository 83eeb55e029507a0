/*
 * Exercises reading of fixed-column records, from single columns up to whole lines. Tables of
 * short texts pin down which spellings count as numbers, through read_real_field for one column
 * range and read_fields for a parenthesised layout. The later tests check how a layout splits a
 * line into FieldValue entries with kind, value and column range. They also separate two kinds of
 * failure: bad data returns false and fills a FieldError, while a bad layout or column range
 * throws std::logic_error.
 */
#include "common/fields.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

namespace torven {
namespace {

using Kind = FieldValue::Kind;

// Unless marked, each accepted text reads as gfortran reads it under (F8.0)
// and each refused one is refused by gfortran too.
TEST(FieldReader, RealFieldRules)
{
    struct Case {
        const char* text;
        bool ok;
        double value;
    };
    // Blanks inside a number are skipped, so "1 2" is 12. The exponent letter may be left out if a
    // sign stands there, so "1.5+2" is 150, but an exponent without digits is refused. A value too
    // small for a double becomes 0, whereas one too large is refused.
    const Case cases[] = {
        {"150", true, 150.0},
        {"1 2", true, 12.0},
        {" 12 ", true, 12.0},
        {"", true, 0.0},
        {"- 1 5", true, -15.0},
        {"+.5", true, 0.5},
        {"-2.", true, -2.0},
        {"1.5E2", true, 150.0},
        {"1.5e2", true, 150.0},
        {"1.5D2", true, 150.0},
        {"1.5d-2", true, 0.015},
        {"1.5E+02", true, 150.0},
        {"1.5+2", true, 150.0},
        {"1.5-2", true, 0.015},
        {"1.5 + 2", true, 150.0},
        {"1.5 E 2", true, 150.0},
        {"-", true, 0.0},
        {"+", true, 0.0},
        {".", true, 0.0},
        {"-.", true, -0.0},
        {"-0", true, -0.0},
        {"1E-310", true, 1e-310},
        {"1E-999", true, 0.0},
        {"1.5E", false, 0},
        {"1e", false, 0},
        {"1.5E+", false, 0},
        {"1,5", false, 0},
        {"12,", false, 0},
        {"abc", false, 0},
        {"1.5E2.5", false, 0},
        {"1\t2", false, 0},
        {"1..5", false, 0},
        {"--1", false, 0},
        {"1-", false, 0},
        {"1E2E3", false, 0},
        // gfortran reads these as 0, 150, Infinity, Infinity and NaN.
        {"E5", false, 0},
        {"1.5Q2", false, 0},
        {"1E999", false, 0},
        {"Inf", false, 0},
        {"NaN", false, 0},
    };
    for (const Case& c : cases) {
        // Starts at a value that no case expects, so a call that accepts the text without storing
        // a result fails the check below.
        double v = 99;
        // Columns are 1-based and inclusive, so 1 to 8 is an eight-column field. Shorter texts
        // read as if padded with blanks, which is why "" gives 0.
        EXPECT_EQ(read_real_field(c.text, 1, 8, v), c.ok) << '"' << c.text << '"';
        if (c.ok) {
            EXPECT_EQ(v, c.value) << '"' << c.text << '"';
            // -0.0 compares equal to 0.0, so the sign needs its own check: "-." and "-0" keep the
            // minus, while a lone "-" gives plain zero.
            EXPECT_EQ(std::signbit(v), std::signbit(c.value)) << '"' << c.text << '"';
        }
    }
}

TEST(FieldReader, IntegerFieldRules)
{
    struct Case {
        const char* text;
        bool ok;
        long long value;
    };
    // The two 19-digit rows straddle the largest long long. A lone sign is refused here, although
    // a real field reads it as 0.
    const Case cases[] = {
        {"150", true, 150},
        {"1 2", true, 12},
        {"", true, 0},
        {"+7", true, 7},
        {" - 1 5", true, -15},
        {"9223372036854775807", true, 9223372036854775807LL},
        {"9223372036854775808", false, 0},
        {"-", false, 0},
        {"+", false, 0},
        {"1.0", false, 0},
        {"1.", false, 0},
        {"1E2", false, 0},
        {"1+2", false, 0},
        {"abc", false, 0},
    };
    for (const Case& c : cases) {
        std::vector<FieldValue> out;
        FieldError err;
        // Twenty columns hold the longest text whole, so the overflow row fails because of its
        // value and not because digits were cut off.
        EXPECT_EQ(read_fields(c.text, "(I20)", out, err), c.ok) << '"' << c.text << '"';
        if (c.ok) {
            ASSERT_EQ(out.size(), 1u);
            EXPECT_EQ(out[0].kind, Kind::Integer);
            EXPECT_EQ(out[0].integer, c.value) << '"' << c.text << '"';
        }
    }
}

// Without a decimal point the last d digits of F w.d are the fraction.
TEST(FieldReader, ImpliedDecimals)
{
    struct Case {
        const char* text;
        double value;
    };
    // With two implied decimals "150" is 150 / 100 = 1.5. The shift also applies before an
    // exponent: "15E2" is 0.15 * 100 = 15, while the point in "15.E2" turns it off and gives 1500.
    const Case cases[] = {{"150", 1.5}, {"-150", -1.5}, {"1.5", 1.5}, {"15E2", 15.0}, {"15.E2", 1500.0}};
    for (const Case& c : cases) {
        std::vector<FieldValue> out;
        FieldError err;
        ASSERT_TRUE(read_fields(c.text, "(F8.2)", out, err)) << c.text;
        EXPECT_EQ(out[0].real, c.value) << c.text;
    }
}

TEST(FieldReader, RecordLayout)
{
    // The pieces add up to 2 + 6 + 8 + 8 + 8 + 40 + 8 = 80 columns. The 40 blanks fill five F8.0
    // fields, which read as 0.
    const std::string line = "XS" + std::string(" 12.5 ") + "     100" + "  -2.5E1" + "       7" +
                             std::string(40, ' ') + "    9.25";
    std::vector<FieldValue> out;
    FieldError err;
    ASSERT_TRUE(read_fields(line, "(A2,F6.0,9F8.0)", out, err));
    ASSERT_EQ(out.size(), 11u);
    EXPECT_EQ(out[0].kind, Kind::Text);
    EXPECT_EQ(out[0].text, "XS");
    // The leading 0 stands in for the text field, so that the indexes match those of out.
    const double reals[] = {0, 12.5, 100.0, -25.0, 7.0, 0, 0, 0, 0, 0, 9.25};
    for (std::size_t i = 1; i < out.size(); ++i) {
        EXPECT_EQ(out[i].kind, Kind::Real);
        EXPECT_EQ(out[i].real, reals[i]) << "field " << i;
        // Field 1 starts at column 3 after A2, and the F8.0 fields follow from column 9 in steps
        // of 8. The last one, i = 10, covers 73 to 80.
        EXPECT_EQ(out[i].first_col, i == 1 ? 3 : 9 + 8 * static_cast<int>(i - 2));
        EXPECT_EQ(out[i].last_col, out[i].first_col + (i == 1 ? 5 : 7));
    }

    // Past column 80 nothing is read; a short line reads as blanks.
    ASSERT_TRUE(read_fields(line + "12345", "(A2,A78,F8.0)", out, err));
    // out still held 11 entries from the first call, so a size of 3 shows that its contents are
    // replaced, not appended to.
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[1].text, line.substr(2));
    // This field covers columns 81 to 88, where the line does hold "12345"; the result is 0
    // because those characters are ignored.
    EXPECT_EQ(out[2].real, 0.0);
    EXPECT_EQ(out[2].first_col, 81);
    // 6X skips columns 3 to 8 without producing an entry, which leaves one A2 and four A10 values.
    ASSERT_TRUE(read_fields("T1", "(A2,6X,4A10)", out, err));
    ASSERT_EQ(out.size(), 5u);
    EXPECT_EQ(out[1].text, std::string(10, ' '));
    EXPECT_EQ(out[1].first_col, 9);
    EXPECT_EQ(out[4].last_col, 48);

    ASSERT_TRUE(read_fields("NS     3   ab c    1.5", "(A2,I6,A8,F8.0)", out, err));
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[1].kind, Kind::Integer);
    EXPECT_EQ(out[1].integer, 3);
    // Text fields keep their blanks, both around and inside the text, unlike numeric ones.
    EXPECT_EQ(out[2].text, "   ab c ");
    EXPECT_EQ(out[3].real, 1.5);
}

TEST(FieldReader, BadFieldIsReported)
{
    const std::string line = "QQ     1     2.0  1.2.3      4.0";
    std::vector<FieldValue> out;
    FieldError err;
    EXPECT_FALSE(read_fields(line, "(A2,F6.0,9F8.0)", out, err));
    EXPECT_EQ(err.first_col, 17);
    EXPECT_EQ(err.last_col, 24);
    EXPECT_EQ(err.field_text, "  1.2.3 ");
    // Reading stops at the refused field: QQ, 1 and 2.0 stay in out, and the 4.0 after it is not
    // stored.
    EXPECT_EQ(out.size(), 3u);

    EXPECT_FALSE(read_fields("NS   2.5", "(A2,I6)", out, err));
    EXPECT_EQ(err.first_col, 3);
    EXPECT_EQ(err.last_col, 8);
    EXPECT_EQ(err.field_text, "   2.5");
}

TEST(FieldReader, MalformedLayoutsThrow)
{
    // The reader needs an explicit width, so "(A)" is refused here although the layout writer
    // accepts it. Zero counts and widths, empty items and missing commas are refused as well.
    const char* bad[] = {"A2,F6.0", "(A2,F6)", "(A2,F6.)", "(Q8)",  "(A)",     "(X)",  "(0F8.0)",
                         "(F0.0)",  "(A2,,F6.0)", "(A2,)", "(A2 F6.0", "(A2F6.0)", "(2)", "(I6.2)"};
    std::vector<FieldValue> out;
    FieldError err;
    for (const char* layout : bad)
        EXPECT_THROW(read_fields("AB", layout, out, err), std::logic_error) << layout;
    double v = 0;
    // Columns count from 1, so 0 is out of range; in the next call the range ends before it
    // starts.
    EXPECT_THROW(read_real_field("AB", 0, 5, v), std::logic_error);
    EXPECT_THROW(read_real_field("AB", 5, 4, v), std::logic_error);
}

}  // namespace
}  // namespace torven
