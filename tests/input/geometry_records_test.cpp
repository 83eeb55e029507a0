// Title, control and geometry records: values kept, warnings and stops.
#include <gtest/gtest.h>

#include "test_support.hpp"

using torven::test::card;
using torven::test::InputRun;

namespace {

// The tail that decks here share: flow records for two time steps, with IT as their first line,
// then PR and END. A change to the order or number of its lines affects deck_with_it() and the
// line numbers wanted in the error cases.
const std::string FLOW = torven::test::rating_flow(2, "100") + card("PR", {"0", "1"}) + "END\n";

// Writes the four records of a section in the order ST, ND, XS, RH, one line each unless xs holds
// more. The defaults give a single subdivision reaching to x = 1000, well past the last point at
// 20, so every point takes roughness 0.030.
std::string station(const std::string& st, const std::string& xs, const std::string& nd = card("ND", {"1", "1000"}),
                    const std::string& rh = card("RH", {"0.030"}))
{
    return st + nd + xs + rh;
}

// Two box channels 20 ft wide with banks 10 ft high. The bed lies at 10 ft at station 1000 and at
// 9 ft at station 0, and only the second ST has its control switch (field 3) set to 1.
const std::string ST1 = card("ST", {"1000", "4", "0", "0"});
const std::string XS1 = card("XS", {"0", "20", "0", "10", "20", "10", "20", "20"});
const std::string ST2 = card("ST", {"0", "4", "1", "0"});
const std::string XS2 = card("XS", {"0", "19", "0", "9", "20", "9", "20", "19"});

// Two-section input. Records passed in between stand after both sections and ahead of the flow
// records, and the second field of an NS record caps the points per section.
std::string deck(const std::string& s1, const std::string& s2, const std::string& between = "",
                 const std::string& ns = card("NS", {"2"}))
{
    return "TT title\n" + ns + s1 + s2 + between + FLOW;
}

// The deck with its IT record (the first line of FLOW) replaced.
std::string deck_with_it(const std::string& it)
{
    // The search for IT is case-sensitive, so the "it" in "TT title" does not match, and no record
    // ahead of FLOW contains the capitals.
    std::string text = deck(station(ST1, XS1), station(ST2, XS2));
    const auto p = text.find("IT");
    // The old line goes together with its newline, so the replacement must end in a newline of its
    // own or the next record would be joined to it.
    return text.replace(p, text.find('\n', p) + 1 - p, it);
}

// Each deck breaks one rule and must end the run with a nonzero status and a message in both the
// printed output and the debug file.
TEST(GeometryRecords, StopsWithTheirMessages)
{
    struct Case {
        const char* name;
        std::string text;
        // Wanted pieces of the two outputs. They may be fragments, as where only the end of a
        // message is given; several debug messages also name the input line.
        std::string out;
        std::string dbg;
    };
    const Case cases[] = {
        {"control type 5", deck(station(card("ST", {"1000", "4", "1", "5"}), XS1), station(ST2, XS2)),
         "\nERROR: ITYP must be in the range [0,4], at section   1.\n",
         "\nERROR: ITYP must be in the range [0,4], at section   1,\nline number:     3. TORVEN stopped.\n"},
        {"too many points", deck(station(card("ST", {"1000", "4"}), XS1), station(ST2, XS2), "", card("NS", {"2", "3"})),
         "\nERROR: too many points at cross-section   1\nMaximum number of points per cross-section is   3.\nTORVEN stopped.\n",
         "Maximum number of points per cross-section is   3.\nError in line      3. TORVEN stopped.\n"},
        {"ten subdivisions", deck(station(ST1, XS1, card("ND", {"10", "1000"})), station(ST2, XS2)),
         "ERROR in record ND: too many channel subdivisions.\nTORVEN stopped.\n",
         "ERROR in record ND: too many channel subdivisions.\nNDIVI must be in range [1,9]. Error in line      4. TORVEN stopped.\n"},
        {"missing point", deck(station(card("ST", {"1000", "5"}), XS1), station(ST2, XS2)),
         "\nERROR in points count at station   1: bad coordinate data.\n",
         "\nERROR in points count at station   1: bad coordinate data al line      5.\nTORVEN stopped.\n"},
        {"bad roughness equation", deck(station(ST1, XS1), station(ST2, XS2), "RE     1KUTTER\n"),
         "\n\n ERROR: unrecognizable EQROUGH read from record RE.\n TORVEN stopped.\n",
         "\n\n ERROR: unrecognizable EQROUGH read from record RE.\n TORVEN stopped.\n"},
        {"zero roughness", deck(station(ST1, XS1, card("ND", {"2", "10"}), card("RH", {"0.03"})), station(ST2, XS2)),
         "\nERROR in record RH: roughness of subdivision 2 at station   1 must be above 0.\nTORVEN stopped.\n",
         "must be above 0.\nError in line      6. TORVEN stopped.\n"},
        {"point at the zero datum", deck(station(ST1, XS1), station(ST2, card("XS", {"0", "19", "0", "0", "20", "9", "20", "19"}))),
         "\nERROR at station    2: a point of the cross section\n"
         "lies at or below 0.001 ft, the elevation that stands for \"no water surface\".\n"
         "Add the same constant to every elevation and stage of the input file.\nTORVEN stopped.\n",
         "Add the same constant to every elevation and stage of the input file.\nError in line      9.\nTORVEN stopped.\n"},
        {"point lowered by the adjustment", deck(station(card("ST", {"1000", "4", "0", "0", "-9.9995"}), XS1), station(ST2, XS2)),
         "\nERROR at station    1: a point of the cross section\nlies at or below 0.001 ft",
         "Error in line      5.\nTORVEN stopped.\n"},
        {"point at the wall tops, a decimal point slipped", deck(station(ST1, XS1), station(ST2, card("XS", {"0", "19", "0", "9", "20", "99999", "20", "19"}))),
         "\nERROR at station    2: a point of the cross section\n"
         "lies at or above 99999 ft, the top of the walls that close every section.\n"
         "Check the number: no river reach lies that high.\nTORVEN stopped.\n",
         "Check the number: no river reach lies that high.\nError in line      9.\nTORVEN stopped.\n"},
        {"point raised to the wall tops by the adjustment", deck(station(card("ST", {"1000", "4", "0", "0", "99979"}), XS1), station(ST2, XS2)),
         "\nERROR at station    1: a point of the cross section\nlies at or above 99999 ft", "Error in line      5.\nTORVEN stopped.\n"},
        {"metric point at the wall tops", "TT title\nMT\n" + card("NS", {"2"}) + station(ST1, XS1) +
                                              station(ST2, card("XS", {"0", "19", "0", "9", "20", "30480", "20", "19"})) + FLOW,
         "\nERROR at station    2: a point of the cross section\nlies at or above 99999 ft", "Error in line     10.\n"},
        {"flow option 4", deck(station(ST1, XS1), station(ST2, XS2), card("NT", {"3", "4"})),
         "\nERROR in record NT: flow option          4 is not 1, 2 or 3.\nTORVEN stopped.\n",
         "\nERROR in record NT: flow option          4 is not 1, 2 or 3.\nError in line     11. TORVEN stopped.\n"},
        {"step of no length", deck_with_it(card("IT", {"2", "1", "0"})),
         "\nERROR in record IT: the time step must be longer than 0.\nTORVEN stopped.\n",
         "\nERROR in record IT: the time step must be longer than 0.\nError in line     11. TORVEN stopped.\n"},
        {"step of negative length", deck_with_it("IT     2       1   -6.00 hours\n"),
         "\nERROR in record IT: the time step must be longer than 0.\nTORVEN stopped.\n", "Error in line     11."},
        {"no sediment sub-step", deck_with_it(card("IT", {"2", "0", "1"})),
         "\nERROR in record IT: the number of sediment time steps (NITRQS) must be 1 or more.\nTORVEN stopped.\n",
         "must be 1 or more.\nError in line     11. TORVEN stopped.\n"},
        {"negative sediment sub-steps", deck_with_it(card("IT", {"2", "-3", "1"})),
         "(NITRQS) must be 1 or more.\nTORVEN stopped.\n", "(NITRQS) must be 1 or more.\n"},
        {"blank roughness equation", deck(station(ST1, XS1), station(ST2, XS2), "RE     2\n"),
         "\n\n ERROR: unrecognizable EQROUGH read from record RE.\n TORVEN stopped.\n",
         "\n\n ERROR: unrecognizable EQROUGH read from record RE.\n TORVEN stopped.\n"},
        {"same location twice", deck(station(ST1, XS1), station(card("ST", {"1000", "4"}), XS2)),
         " ERROR at station   2: reach length is zero !\n Check your data: record ST, variable STA.\n",
         " ERROR at station   2: reach length is zero !\n"},
    };
    // The checks are EXPECT, not ASSERT, so one failing case does not hide the rest; the case name
    // and both texts are printed to tell them apart.
    for (const auto& c : cases) {
        InputRun r(c.text);
        EXPECT_NE(r.status, 0) << c.name;
        EXPECT_TRUE(r.out_has(c.out)) << c.name << "\n--- wanted:\n" << c.out << "--- got:\n" << r.out;
        EXPECT_TRUE(r.dbg_has(c.dbg)) << c.name << "\n--- wanted:\n" << c.dbg << "--- got:\n" << r.dbg;
    }
}

// Counterpart of the wall-top stops: a point one metre lower than the rejected 30480 m must pass
// and keep its elevation.
TEST(GeometryRecords, HighGroundBelowTheWallTopsIsKept)
{
    // 30479 m is 99997.4 ft, just under the walls at 99999 ft.
    InputRun r("TT title\nMT\n" + card("NS", {"2"}) + station(ST1, XS1) +
               station(ST2, card("XS", {"0", "19", "0", "9", "20", "30479", "20", "19"})) + FLOW);
    ASSERT_EQ(r.status, 0) << r.out << r.dbg;
    // Surveyed points start at index 3, so index 5 is the third pair, (20, 30479). In feet that is
    // about 99996.7, a little over 2 ft below the walls.
    EXPECT_NEAR(r.s.geometry.YPT(2, 5), 30479.0 / 0.3048, 1e-6);
}

TEST(GeometryRecords, WarningsLeaveSafeValues)
{
    // deck() writes a title of its own, so the text is put together by hand here to hold exactly
    // five TT records.
    const std::string five_titles = "TT one\nTT two\nTT three\nTT four\nTT five\n";
    InputRun r(five_titles + card("NS", {"2"}) + station(ST1, XS1) + station(ST2, XS2) + "RE     7MANNING\n" + card("NT", {"6"}) + FLOW);
    ASSERT_EQ(r.status, 0) << r.out << r.dbg;
    const std::string extra =
        "  A Maximum of 3 title cards are used by TORVEN. Additional title\n  (TT) records will be ignored by the program.\n";
    // Three titles are kept, so the fourth and fifth each bring the warning; searching for it
    // doubled proves two in a row.
    EXPECT_NE(r.dbg.find(extra + extra), std::string::npos);
    EXPECT_TRUE(r.dbg_has("\nWARNING: illegal value in record RE, variable IOPTFR.  IOPTFR set to 1.\n"));
    EXPECT_TRUE(r.dbg_has(" \n WARNING: record NT has an invalid entry.\n Number of stream tubes will be set to 3.\n \n"));
    // The values given were 7 for IOPTFR and 6 for the stream tubes; the run goes on with 1 and 3.
    EXPECT_EQ(r.s.opts.IOPTFR, 1);
    EXPECT_EQ(r.s.dims.NSTUBE, 3);
    // The printed output shows the titles that were kept: the third is there, the fourth is not.
    EXPECT_TRUE(r.out_has("*  three"));
    EXPECT_FALSE(r.out_has("*  four"));
}

TEST(GeometryRecords, StationFieldsAndPointRoughness)
{
    // Control switch 0 forces type 0; type 3 is kept as 1; field 6 doubles the lateral
    // coordinates after the roughness is placed; a point on a boundary takes the left value.
    const std::string st1 = card("ST", {"1000", "4", "0", "3", "1.5", "2.0", "0.3", "2"});
    // Same type 3 as section 1 but with the control switch at 1, so the pair of sections shows
    // what the switch does.
    const std::string st2 = card("ST", {"0", "4", "1", "3"});
    const std::string nd = card("ND", {"2", "10"});
    const std::string rh = card("RH", {"0.05", "0.03"});
    InputRun r(deck(station(st1, XS1, nd, rh), station(st2, XS2, nd, rh)));
    ASSERT_EQ(r.status, 0) << r.out << r.dbg;
    const auto& geo = r.s.geometry;
    EXPECT_EQ(geo.ITYP(1), 0);
    EXPECT_EQ(geo.ITYP(2), 1);
    // Both end at 1 for section 1 even though its control type was forced to 0.
    EXPECT_EQ(geo.TRANSM(1), 1);
    EXPECT_EQ(geo.TRMIX(1), 1);
    EXPECT_DOUBLE_EQ(geo.CLOSS(1), 0.3);
    // Indices 4 and 5 are the second and third surveyed points, (0, 10) and (20, 10).
    EXPECT_DOUBLE_EQ(geo.XPT(1, 5), 40.0);     // 20 ft doubled
    EXPECT_DOUBLE_EQ(geo.YPT(1, 4), 11.5);     // 10 ft raised by 1.5 ft
    EXPECT_DOUBLE_EQ(geo.RPT(1, 4), 0.05);     // x = 0 lies left of the boundary at 10 ft
    EXPECT_DOUBLE_EQ(geo.RPT(1, 5), 0.03);     // x = 20 lies right of it
    EXPECT_DOUBLE_EQ(geo.YPT(1, 2), 99999.0);  // end walls
    // The right wall stands at index NPOINTS + 3 = 7, one foot beyond the last point: 2 x 20 + 1 =
    // 41.
    EXPECT_DOUBLE_EQ(geo.XPT(1, 7), 41.0);
}

TEST(GeometryRecords, StepUnitsAndBlankPairs)
{
    struct Case {
        const char* it;
        int nts;
        // The unit is held as the first three letters in lower case, so "Hours" gives "hou"; with
        // no unit word it is "day".
        const char* unit;
        // Length of the step in days, whatever the unit: 6 hours / 24 = 0.25, and 90 minutes /
        // 1440 = 0.0625.
        double days;
        bool control = true; // the automatic step control of the bed change stays on
    };
    const Case cases[] = {{"IT    10       2       6 hours", 10, "hou", 0.25},
                          // The unit word is a keyword: any case is taken.
                          {"IT    10       2       6 Hours", 10, "hou", 0.25},
                          {"IT    10       2      90 Minutes", 10, "min", 90.0 / 1440.0},
                          {"IT     4       1      30 MINUTES", 4, "min", 30.0 / 1440.0},
                          {"IT     4       1    3600 sec", 4, "sec", 3600.0 / 86400.0},
                          // The word FIXED after the numbers keeps the sub-steps as given.
                          {"IT    10       2       1   FIXED", 10, "day", 1.0, false},
                          {"IT    10       2       6 hours fixed", 10, "hou", 0.25, false}};
    for (const auto& c : cases) {
        std::string flow = torven::test::rating_flow(c.nts, "100");
        // The first line of the flow records is their IT record; it is swapped for the one under
        // test, which has no newline and gets one here.
        flow.replace(0, flow.find('\n') + 1, std::string(c.it) + "\n");
        InputRun r("TT t\n" + card("NS", {"2"}) + station(ST1, XS1) + station(ST2, XS2) + flow + card("PR", {"0", "1"}) + "END\n");
        ASSERT_EQ(r.status, 0) << c.it << r.out << r.dbg;
        EXPECT_EQ(r.s.run.NTS, c.nts) << c.it;
        EXPECT_EQ(r.s.run.TIMEUNIT, c.unit) << c.it;
        EXPECT_DOUBLE_EQ(r.s.run.DTDAYS, c.days) << c.it;
        EXPECT_EQ(r.s.stepc.ON, c.control) << c.it;
    }
    // A blank pair in the middle of an XS record is skipped and does not count.
    const std::string gap = "XS     0      20                       0      10      20      10\n" + card("XS", {"20", "20"});
    // The gap is one pair of blank 8-column fields after (0, 20). The fourth point, (20, 20),
    // comes from a second XS record, so the count of 4 on the ST record is met only if the blank
    // pair is passed over.
    InputRun r(deck(station(ST1, gap), station(ST2, XS2)));
    ASSERT_EQ(r.status, 0) << r.out << r.dbg;
    EXPECT_EQ(r.s.geometry.NPOINTS(1), 4);
}

TEST(GeometryRecords, MetricFileReadsAsItsEnglishTwin)
{
    // The metric file gives every length in metres; read back in feet it must match
    // the English file point for point.
    const double m = 0.3048;
    // Fields are 8 columns wide, so the text is cut, not rounded, to 8 characters. The first field
    // of a record shares its columns with the record name and is cut again to 6: 1000 ft becomes
    // 304.80. The lengths used here lose no digits that matter.
    auto metres = [&](double ft) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.6f", ft * m);
        return std::string(buf).substr(0, 8);
    };
    const std::string en = deck(station(card("ST", {"1000", "4", "0", "0", "2"}), XS1, card("ND", {"2", "10"}), card("RH", {"0.05", "0.03"})),
                                station(ST2, XS2));
    // ST2 can be reused because station 0 is the same in either unit, and the default ND limit of
    // 1000 still lies beyond the last point at 6.096 m.
    const std::string si =
        "TT title\nMT\n" + card("NS", {"2"}) +
        station(card("ST", {metres(1000).substr(0, 6), "4", "0", "0", metres(2)}),
                card("XS", {metres(0).substr(0, 6), metres(20), metres(0), metres(10), metres(20), metres(10), metres(20), metres(20)}),
                card("ND", {"2", metres(10)}), card("RH", {"0.05", "0.03"})) +
        station(ST2, card("XS", {"0", metres(19), "0", metres(9), metres(20), metres(9), metres(20), metres(19)})) + FLOW;
    InputRun a(en), b(si);
    ASSERT_EQ(a.status, 0) << a.out << a.dbg;
    ASSERT_EQ(b.status, 0) << b.out << b.dbg;
    EXPECT_TRUE(b.s.opts.METRIC);
    for (int i = 1; i <= 2; ++i) {
        EXPECT_NEAR(a.s.geometry.STA(i), b.s.geometry.STA(i), 1e-9);
        for (int j = 3; j <= 6; ++j) {
            EXPECT_NEAR(a.s.geometry.XPT(i, j), b.s.geometry.XPT(i, j), 1e-4) << i << "," << j;
            EXPECT_NEAR(a.s.geometry.YPT(i, j), b.s.geometry.YPT(i, j), 1e-4) << i << "," << j;
            // Roughness is not a length here: 0.05 and 0.03 must come through unchanged, while the
            // 3.048 m boundary must still part the points as 10 ft does.
            EXPECT_DOUBLE_EQ(a.s.geometry.RPT(i, j), b.s.geometry.RPT(i, j));
        }
    }
}

TEST(GeometryRecords, CoordinateOrderNoteAndYxPairs)
{
    // With no order record the pairs are read as X-Y; this run is the reference for the one below.
    InputRun xy(deck(station(ST1, XS1), station(ST2, XS2)));
    EXPECT_TRUE(xy.dbg_has(" Cross section coordinate order is X-Y\n"));
    // The same points as XS1 and XS2 with the two numbers of each pair exchanged, so (0, 20) is
    // written 20, 0.
    const std::string yx1 = card("XS", {"20", "0", "10", "0", "10", "20", "20", "20"});
    const std::string yx2 = card("XS", {"19", "0", "9", "0", "9", "20", "19", "20"});
    // YX stands ahead of the first ST, so the order is known before any coordinates are read.
    InputRun yx("TT title\n" + card("NS", {"2"}) + "YX\n" + station(ST1, yx1) + station(ST2, yx2) + FLOW);
    ASSERT_EQ(yx.status, 0) << yx.out << yx.dbg;
    EXPECT_TRUE(yx.dbg_has(" Cross section coordinate order is Y-X\n"));
    for (int j = 3; j <= 6; ++j) {
        EXPECT_DOUBLE_EQ(yx.s.geometry.XPT(1, j), xy.s.geometry.XPT(1, j));
        EXPECT_DOUBLE_EQ(yx.s.geometry.YPT(1, j), xy.s.geometry.YPT(1, j));
    }
}

} // namespace
