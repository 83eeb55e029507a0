// The input summary: tables that depend on what the file gives.
#include <gtest/gtest.h>

#include "test_support.hpp"

using torven::test::card;
using torven::test::RunDir;

namespace {

// A sediment run on the two-section reach with `nf` size fractions: bed material and
// inflow gradation in percent by fraction, ten to a record and the rest on a CT record.
std::string sediment_deck(int nf, const std::vector<std::string>& bed1, const std::vector<std::string>& bed2,
                          const std::string& options, const std::string& nt = "")
{
    // The loop stops at ten fields, counting those already in `first`, and k then marks the first
    // value left over. Twelve values give ten on the record and two on CT; exactly ten leave k at
    // the end, so no CT record is written.
    const auto by_ten = [](const std::string& id, const std::vector<std::string>& v, std::vector<std::string> first) {
        std::size_t k = 0;
        for (; k < v.size() && first.size() < 10; ++k) first.push_back(v[k]);
        std::string text = card(id, first);
        if (k < v.size()) text += card("CT", std::vector<std::string>(v.begin() + static_cast<long>(k), v.end()));
        return text;
    };
    // The count on SF has to agree with the number of SG records and with the length of both bed
    // vectors, which are not checked here. `nt` goes in ahead of the flow records, while `options`
    // waits until the sediment data are complete.
    std::string text = torven::test::two_section_head() + nt + torven::test::rating_flow(2, "100") + card("SE", {"4"}) +
                       card("QS", {"2", "100"}) + card("TM", {"2", "68"}) + card("SF", {std::to_string(nf), "93"});
    // Classes doubling from 1/16 mm.
    const char* const limits[] = {"0.0625", "0.125", "0.25", "0.5", "1", "2", "4", "8", "16", "32", "64", "128", "256"};
    // Fraction k runs from limit k to limit k + 1, so the thirteen limits serve at most twelve
    // fractions.
    const auto mm = [&](int k) { return std::string(limits[k]); };
    for (int k = 0; k < nf; ++k) text += card("SG", {mm(k), mm(k + 1)});
    text += by_ten("SD", bed1, {}) + by_ten("SD", bed2, {});
    std::vector<std::string> even(static_cast<std::size_t>(nf), "1");
    text += card("IQ", {"1", "100"});
    // IS: a label in columns 3-8, then nine percentages before the CT record.
    std::string is = "IS   ALL";
    std::size_t k = 0;
    // Each value is right-aligned in eight columns after the eight-character label, so nine values
    // end at column 80. The padding is unsigned, so a value must not be longer than eight
    // characters.
    for (; k < even.size() && k < 9; ++k) is += std::string(8 - even[k].size(), ' ') + even[k];
    text += is + "\n";
    // Twelve fractions leave three values for CT and ten leave one, while two fit on IS and need
    // no CT record.
    if (k < even.size()) text += card("CT", std::vector<std::string>(even.begin() + static_cast<long>(k), even.end()));
    return text + options + card("PR", {"0", "1"}) + "END\n";
}

TEST(InputSummary, TwelveFractionsSitUnderTheirNumbers)
{
    // Shares of 5 % for fractions 1-10, 20 % and 30 % for 11 and 12 at the first station;
    // 1/12 each at the second.
    std::vector<std::string> bed1(10, "5");
    // The first station's shares add to 100 and are printed as given. The second station's twelve
    // ones add to 12, so each is reported as 100/12, or 8.3.
    bed1.push_back("20");
    bed1.push_back("30");
    RunDir d;
    d.write("run.dat", sediment_deck(12, bed1, std::vector<std::string>(12, "1"), ""));
    ASSERT_EQ(d.run("run.dat"), 0) << d.read("run.DBG");
    const std::string out = d.read("run.OUT");
    const std::string rule = std::string(77, '-') + "\n";
    std::string first = "   #     1";
    // The two-digit 10 takes one space less, which keeps every added column seven characters wide,
    // like the values below.
    for (int k = 2; k <= 10; ++k) first += (k < 10 ? "      " : "     ") + std::to_string(k);
    std::string row1 = "   1 ", row2 = "   2 ";
    for (int k = 1; k <= 10; ++k) {
        row1 += "    5.0";
        row2 += "    8.3";
    }
    // Matching the table as one string also fixes the order of its blocks: fractions 11 and 12
    // follow under a new header, without the title being repeated.
    const std::string table = "Section    Bed material size fraction for each group, layer #  1\n" + first + "\n" + rule + row1 +
                              "\n" + row2 + "\n" + rule + "   #    11     12\n" + rule + "   1    20.0   30.0\n" +
                              "   2     8.3    8.3\n" + rule;
    EXPECT_NE(out.find(table), std::string::npos) << "--- wanted:\n" << table << "--- got:\n" << out;

    // Ten fractions fill one block exactly.
    RunDir ten;
    ten.write("run.dat", sediment_deck(10, std::vector<std::string>(10, "1"), std::vector<std::string>(10, "1"), ""));
    ASSERT_EQ(ten.run("run.dat"), 0) << ten.read("run.DBG");
    const std::string out10 = ten.read("run.OUT");
    std::string row10 = "   1 ";
    for (int k = 1; k <= 10; ++k) row10 += "   10.0";
    EXPECT_NE(out10.find(first + "\n" + rule + row10 + "\n"), std::string::npos) << out10;
    // A full first block must not be followed by an empty one headed 11.
    EXPECT_EQ(out10.find("   #    11"), std::string::npos);
}

TEST(InputSummary, CurvatureIsListedWheneverGiven)
{
    const std::vector<std::string> bed{"40", "60"};
    const std::string cv = card("CV", {"500", "600"});
    const std::string table = "                      Radius of curvature for each section\n"
                              "                                          Radius of\n"
                              "                        Station #       curvature (ft)\n"
                              "                      ------------------------------------\n"
                              "                             1             5.0000E+02\n"
                              "                             2             6.0000E+02\n";
    const std::string one_tube_warning = "Warning: data file specified 1 stream tube\n"
                                         "Sediment exchange computations (record CV) disabled.\n"
                                         "To activate exchange computations set NSTUBE > 1.\n";
    struct Case {
        const char* name;
        std::string nt;
        std::string options;
        bool listed;
        bool warned;
    };
    const Case cases[] = {
        {"three tubes", "", cv, true, false},
        {"one tube: exchange off, the radii still listed", card("NT", {"1"}), cv, true, true},
        {"no record CV", "", "", false, false},
    };
    // Each case runs in its own RunDir. A failed ASSERT_EQ on the run status leaves the whole
    // test, so later cases are then skipped.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunDir d;
        d.write("run.dat", sediment_deck(2, bed, bed, c.options, c.nt));
        ASSERT_EQ(d.run("run.dat"), 0) << d.read("run.DBG");
        const std::string out = d.read("run.OUT");
        EXPECT_EQ(out.find(table) != std::string::npos, c.listed) << out;
        // The title is searched for on its own because a table with different rows would not match
        // `table` and could pass as absent in the case without CV.
        EXPECT_EQ(out.find("Radius of curvature") != std::string::npos, c.listed);
        EXPECT_EQ(out.find(one_tube_warning) != std::string::npos, c.warned) << out;
    }
}

} // namespace
