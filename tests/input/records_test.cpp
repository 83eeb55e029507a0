// Flow, boundary, sediment and closing records: what the input phase keeps and where it
// stops, with the texts a user sees.
#include <functional>

#include <gtest/gtest.h>

#include "test_support.hpp"

using torven::test::card;
using torven::test::InputRun;

namespace {

// A complete small input file whose parts a test replaces one at a time.
struct Deck {
    // Holds the records in the order the input file needs them: geometry head, flow and boundary,
    // sediment, then the tail. A test either edits one member before calling text(), or edits the
    // joined text. Counts must agree between members: the flow covers 3 time steps, so QS and TM
    // below also say 3.
    std::string head = torven::test::two_section_head();
    std::string flow = torven::test::rating_flow(3, "100");
    // Two size fractions (SF 2) require two SG classes, and every SD and IS percentage list
    // carries two values. The classes share the limit 0.25 and run from 0.125 to 0.5. One SD card
    // stands for each of the two stations, so station 1 has 40 and 60 percent.
    std::string sediment = card("SE", {"4"}) + card("QS", {"3", "100"}) + card("TM", {"3", "68"}) +
                           card("SF", {"2", "93"}) + card("SG", {"0.125", "0.25"}) + card("SG", {"0.25", "0.5"}) +
                           card("SD", {"40", "60"}) + card("SD", {"50", "50"}) + card("IQ", {"1", "100"}) +
                           card("IS", {"LOW", "50", "50"});
    // END closes the input as the last line. Cases that add MR cards, or take END away, search for
    // this exact text.
    std::string tail = card("PR", {"0", "1"}) + "END\n";
    // Joins the members afresh on each call, so a change made to head, flow or sediment beforehand
    // is always in the result.
    std::string text() const { return head + flow + sediment + tail; }
};

// Changes the first occurrence of a piece of text and works on its own copy, so the caller's
// string stays as it was. The piece must match character for character, blanks included, which is
// why callers build it with the same card() call that produced it.
std::string replace(std::string text, const std::string& from, const std::string& to)
{
    const auto p = text.find(from);
    // A piece that isn't found fails the test here. Otherwise the unchanged deck would be run, and
    // the test would judge an input it never meant to try. EXPECT lets the run go on, so the guard
    // below is still needed: replacing at npos would throw.
    EXPECT_NE(p, std::string::npos) << from;
    if (p != std::string::npos) text.replace(p, from.size(), to);
    return text;
}

// The other tests start from this deck and change one thing, so a failure here explains failures
// elsewhere. Look at this test first.
TEST(InputRecords, BaseDeckIsAccepted)
{
    InputRun r(Deck().text());
    ASSERT_EQ(r.status, 0) << r.out << r.dbg;
    EXPECT_EQ(r.s.run.SEDOPT, "YES");
    EXPECT_EQ(r.s.sedin.ISED, 4);
    // Percentages are stored as shares: 40 on the first SD card becomes 0.4. The indexes count
    // from 1 and mean station, layer and fraction.
    EXPECT_DOUBLE_EQ(r.s.sedin.PLAYER(1, 1, 1), 0.4);
    EXPECT_DOUBLE_EQ(r.s.sedin.PFIN(1, 2), 0.5);
    // One step fills its discharge, sediment inflow and temperature records.
    EXPECT_DOUBLE_EQ(r.s.files.series.read(1), 100.0);
    // The series file keeps one block per quantity, each as long as the run: discharge, stage,
    // sediment inflow, temperature. For 3 steps, step 1 has its discharge in record 1, its
    // sediment inflow in record 2 * 3 + 1 = 7 and its temperature in record 3 * 3 + 1 = 10.
    EXPECT_DOUBLE_EQ(r.s.files.series.read(2 * 3 + 1), 100.0);
    EXPECT_DOUBLE_EQ(r.s.files.series.read(3 * 3 + 1), 68.0);
}

// With a run of one step the four blocks shrink to one record each, so records 1 to 4 hold
// discharge, stage, sediment inflow and temperature. Four different values are used, so a swapped
// or overwritten record shows up.
TEST(InputRecords, OneStepFillsItsFourSeriesRecords)
{
    Deck d;
    // A stage table is used in place of the rating curve because its SQ card gives the stage
    // directly: 7.5 can then be expected in record 2 without evaluating a curve.
    d.flow = card("IT", {"1", "1", "1"}) + "QQ      TABLE\n" + "SS      STAGE     TABLE\n" + card("TL", {"1"}) +
             card("SQ", {"1", "150", "7.5"});
    // Both step counts drop from 3 to 1 to match the IT card. The values change too, so that 40
    // and 50 can't be mistaken for the 100 and 68 of the base deck.
    d.sediment = replace(replace(d.sediment, card("QS", {"3", "100"}), card("QS", {"1", "40"})), card("TM", {"3", "68"}),
                         card("TM", {"1", "50"}));
    InputRun r(d.text());
    ASSERT_EQ(r.status, 0) << r.out << r.dbg;
    const auto& series = r.s.files.series;
    EXPECT_DOUBLE_EQ(series.read(1), 150.0);
    EXPECT_DOUBLE_EQ(series.read(2), 7.5);
    EXPECT_DOUBLE_EQ(series.read(3), 40.0);
    EXPECT_DOUBLE_EQ(series.read(4), 50.0);
}

// The reach with its downstream section no control.
std::string no_control(const std::string& head)
{
    // The third field of the ST card is the control flag; it goes from 1 to 0 for the section at 0
    // ft. The card must still read exactly like this in the given head, or replace() reports it.
    return replace(head, card("ST", {"0", "4", "1", "0"}), card("ST", {"0", "4", "0", "0"}));
}

// One input that must stop the run, with the pieces of text wanted in each output. The function
// takes its Deck by value, so it may change any member without touching the deck of another case.
// The two lists are separate because .OUT and .DBG often word the same error differently, for
// instance with a line number in .DBG only.
struct StopCase {
    const char* name;
    std::function<std::string(Deck)> deck;
    std::vector<std::string> out;
    std::vector<std::string> dbg;
};

// Where a limit exists, several cases use the first value outside it: 13 fractions against NF <
// 13, 11 layers against 10, NDISCH 11 against 10. Moving such a limit in the program means
// changing both the value and the message here.
TEST(InputRecords, ErrorsStopWithTheirMessages)
{
    const std::vector<StopCase> cases = {
        {"bad equation",
         [](Deck d) { return replace(d.text(), card("SE", {"4"}), card("SE", {"16"})); },
         {"\n\n ERROR: bad sediment equation number, record SE.\n TORVEN stopped.\n"},
         {" ERROR: bad sediment equation number, record SE.\n TORVEN stopped.\n"}},
        {"13 fractions",
         [](Deck d) { return replace(d.text(), card("SF", {"2", "93"}), card("SF", {"13", "93"})); },
         {"\nERROR: invalid number of size fractions in record SF.\nMake sure that 0 < NF < 13.\nTORVEN stopped.\n"},
         {"ERROR: invalid number of size fractions in record SF."}},
        {"hot water",
         [](Deck d) { return replace(d.text(), card("TM", {"3", "68"}), card("TM", {"3", "250"})); },
         {"\nERROR: invalid temperature in record TM.\nTemperature range is 32 to 212 F (0 to 100 C).\nTORVEN stopped.\n"},
         {"Temperature range is 32 to 212 F (0 to 100 C).\nLine     19. TORVEN stopped.\n"}},
        {"CFACTOR above 1",
         [](Deck d) { return replace(d.text(), card("IQ", {"1", "100"}), card("CF", {"1.2"}) + card("IQ", {"1", "100"})); },
         {"ERROR: CFACTOR, record CF, must be in the range [0,1].\nValue read is   1.2000E+00\nTORVEN stopped.\n"},
         {"Value read is   1.2000E+00\n"}},
        {"cohesive with Toffaleti",
         [](Deck d) {
             // Two changes are needed: the CS record is legal by itself and becomes an error only
             // with equation 1, 3 or 8. The base deck uses equation 4, so it is set to 3 first.
             std::string t = replace(d.text(), card("SE", {"4"}), card("SE", {"3"}));
             // CS is placed ahead of IQ by replacing the IQ card with the pair, which keeps IQ in
             // the deck. The same way of inserting a card is used for CF, NL and NE.
             return replace(t, card("IQ", {"1", "100"}), card("CS", {"1", "0.1", "0.2", "0.3"}) + card("IQ", {"1", "100"}));
         },
         {"RECORD CS ERROR: illegal sediment transport equation.\n"},
         {"RECORD CS ERROR: illegal sediment transport equation.\n"
          "Variable ISED in record SE must be different from 1, 3, and 8.\n"
          "Select another sediment transport equation and restart the run.\n"}},
        {"rating curve beyond the last station",
         [](Deck d) { return replace(d.text(), card("RC", {"2", "1.0", "0.4", "11.0"}), card("RC", {"3", "1.0", "0.4", "11.0"})); },
         {"ERROR: wrong value in record RC.\nTORVEN stopped.\n"},
         {"ERROR: wrong value in record RC.\nVariable ISTA in record RC must be <= number of stations.\nTORVEN stopped.\n"}},
        {"unknown boundary",
         [](Deck d) { return replace(d.text(), "SS      RATING    TABLE", "SS      LEVEL     TABLE"); },
         {"ERROR: unknown parameter in record SS.\nPlease revise your data file and try again.\nTORVEN stopped.\n"},
         {"Bad parameter: LEVEL     TABLE"}},
        {"too few sediment records",
         [](Deck d) { return replace(d.text(), card("QS", {"3", "100"}), card("QS", {"2", "100"})); },
         {"ERROR: record QS, too few records.\nNumber of sediment discharges does not equal number of time steps.\nTORVEN stopped.\n"},
         {"ERROR: record QS, too few records."}},
        {"too many layers",
         [](Deck d) { return replace(d.text(), card("SD", {"40", "60"}), card("NL", {"11"}) + card("SD", {"40", "60"})); },
         {"This version of TORVEN is limited to a maximum of 10 bed layers.\nPlease revise your data file.\nTORVEN stopped.\n"},
         {"This version of TORVEN is limited to a maximum of 10 bed layers."}},
        {"no bed material",
         [](Deck d) { return replace(d.text(), card("SD", {"40", "60"}) + card("SD", {"50", "50"}), ""); },
         {"\nERROR: expecting SC or SD records, or NB/BG sets of records, following SG\nrecords. TORVEN stopped.\n"},
         {"records, following SG\nrecords, line     23. TORVEN stopped.\n"}},
        {"NDISCH out of range",
         [](Deck d) { return replace(d.text(), card("IQ", {"1", "100"}), card("IQ", {"11", "100"})); },
         {"ERROR: value of NDISCH in record IQ must be in [1,10]\n TORVEN stopped.\n"},
         {"ERROR: value of NDISCH in record IQ must be in [1,10]\n"}},
        {"missing IS",
         [](Deck d) { return replace(d.text(), card("IS", {"LOW", "50", "50"}), ""); },
         {"ERROR: input sediment distribution, record IS expected.\nInput data requires  1 IS records.\n TORVEN stopped.\n"},
         {"Input data requires  1 IS records.\n TORVEN stopped at line     26.\n"}},
        {"minimization with one tube",
         [](Deck d) {
             // The NT card goes in front of the whole flow part, giving a run of one stream tube.
             // That is a valid choice until the MR cards ask for minimization, so the stop comes
             // only at the end of the input.
             std::string t = replace(d.text(), torven::test::rating_flow(3, "100"), card("NT", {"1"}) + torven::test::rating_flow(3, "100"));
             // The replacement text ends in END again, so the MR cards stand just before it and
             // the input is still properly closed.
             return replace(t, "END\n", card("MR", {"0", "0"}) + card("MR", {"0", "0"}) + "END\n");
         },
         {"ERROR: minimization computations require at least\n2 stream tubes.  TORVEN stopped.\n"},
         {"require 2 or more stream tubes.  Your run has  1\nstream tubes."}},
        {"neither MR nor END",
         [](Deck d) { return replace(d.text(), "END\n", card("XX", {}) ); },
         {"ERROR: MR and/or END record(s) expected.\n TORVEN stopped.\n"},
         {"ERROR: MR and/or END record(s) expected at line     28. TORVEN stopped.\n"}},
        {"downstream stage at the zero datum",
         [](Deck d) {
             // The two SQ cards cover 2 + 1 steps: steps 1 and 2 have stage 12, step 3 has 0.001.
             // The value sits exactly on the limit, which shows that 0.001 itself is refused, and
             // the message must name step 3, not the number of the card.
             d.flow = card("IT", {"3", "1", "1"}) + "QQ      TABLE\nSS      STAGE     TABLE\n" + card("TL", {"2"}) +
                      card("SQ", {"2", "100", "12"}) + card("SQ", {"1", "100", "0.001"});
             return d.text();
         },
         {"\nERROR at station    2: the downstream stage of time step 3\nlies at or below 0.001 ft, the elevation that stands "
          "for \"no water surface\".\nAdd the same constant to every elevation and stage of the input file.\nTORVEN stopped.\n"},
         {"ERROR at station    2: the downstream stage of time step 3\n"}},
        {"negative bed-material percentage",
         [](Deck d) { return replace(d.text(), card("SD", {"50", "50"}), card("SD", {"-4", "24"})); },
         {"\nERROR: the percentage of fraction  1 in record SD is negative.\nTORVEN stopped.\n"},
         {"ERROR: the percentage of fraction  1 in record SD is negative.\nError in line     24. TORVEN stopped.\n"}},
        {"negative inflow percentage",
         [](Deck d) { return replace(d.text(), card("IS", {"LOW", "50", "50"}), card("IS", {"LOW", "60", "-10"})); },
         {"\nERROR: the percentage of fraction  2 in record IS is negative.\nTORVEN stopped.\n"},
         {"ERROR: the percentage of fraction  2 in record IS is negative.\nError in line     26. TORVEN stopped.\n"}},
        {"sediment rating beyond the largest number",
         [](Deck d) { return replace(d.text(), card("QS", {"3", "100"}), card("QR", {"6", "500"})); },
         {"\nERROR in record QR: the sediment rating gives a load that is not finite\nat the discharge of time step     1. "
          "Check its coefficient and exponent.\nTORVEN stopped.\n"},
         {"ERROR in record QR: the sediment rating gives a load that is not finite\n"}},
        {"metric sediment rating beyond the largest number",
         [](Deck d) {
             // MT is inserted as a line of its own before the NS card. Searching for the line
             // break together with NS keeps the match at the start of a line.
             d.head = replace(d.head, "\nNS", "\nMT\nNS");
             // The rating is coefficient times discharge to the exponent: 6 * 100^500 is about 6 *
             // 10^1000, far above the largest double, near 1.8 * 10^308. The result is infinite at
             // step 1 already, so that is the step the message names.
             return replace(d.text(), card("QS", {"3", "100"}), card("QR", {"6", "500"}));
         },
         {"\nERROR in record QR: the sediment rating gives a load that is not finite\nat the discharge of time step     1."},
         {"ERROR in record QR: the sediment rating gives a load that is not finite\n"}},
        {"downstream stage above the wall tops",
         [](Deck d) {
             // Step 3 gets the stage 33333333, far above the 99999 ft wall tops. The number has
             // eight digits and so just fills one eight-column field of the card.
             d.flow = card("IT", {"3", "1", "1"}) + "QQ      TABLE\nSS      STAGE     TABLE\n" + card("TL", {"2"}) +
                      card("SQ", {"2", "100", "12"}) + card("SQ", {"1", "100", "33333333"});
             return d.text();
         },
         {"\nERROR at station    2: the downstream stage of time step 3\nlies at or above 99999 ft, the top of the walls "
          "that close every section.\nCheck the number: no river reach lies that high.\nTORVEN stopped.\n"},
         {"ERROR at station    2: the downstream stage of time step 3\n"}},
        {"rating-curve stage above the wall tops in a flood",
         [](Deck d) {
             // The curve gives 1.0 * Q^0.5 + 10. At 100 ft^3/s that is 20 ft, an ordinary stage,
             // but at 1E11 it is about 316238 ft, above 99999. The first two steps pass, so the
             // check has to look at the curve for each step's discharge and not just the first.
             d.flow = card("IT", {"3", "1", "1"}) + "QQ      TABLE\nSS      RATING    TABLE\n" + card("TQ", {"100", "100", "1E11"}) +
                      card("NC", {"1"}) + card("RC", {"2", "1.0", "0.5", "10.0"});
             return d.text();
         },
         {"\nERROR at station    2: the rating-curve stage of time step 3\nlies at or above 99999 ft"},
         {"ERROR at station    2: the rating-curve stage of time step 3\n"}},
        {"rating-curve stage at the zero datum at a low flow",
         [](Deck d) {
             // 2 Q^0.4 - 3 ft: 9.6 ft, above the bed at 9 ft, at 100 ft^3/s, and -1 ft at 1 ft^3/s.
             d.flow = card("IT", {"3", "1", "1"}) + "QQ      TABLE\nSS      RATING    TABLE\n" + card("TQ", {"100", "100", "1"}) +
                      card("NC", {"1"}) + card("RC", {"2", "2.0", "0.4", "-3.0"});
             return d.text();
         },
         {"\nERROR at station    2: the rating-curve stage of time step 3\nlies at or below 0.001 ft"},
         {"ERROR at station    2: the rating-curve stage of time step 3\n"}},
        {"rating curve below the bed of its section",
         [](Deck d) {
             // Q^0.4 + 0.4: 6.71 ft at 100 ft^3/s, below the bed of section 2 at 9 ft.
             d.flow = replace(d.flow, card("RC", {"2", "1.0", "0.4", "11.0"}), card("RC", {"2", "1.0", "0.4", "0.4"}));
             return d.text();
         },
         {"\nERROR at station    2: the rating curve of record RC gives the stage  6.7096E+00 ft\nfor the discharge of time "
          "step     1,  1.0000E+02 ft^3/s: at or below the lowest point\nof the section,  9.0000E+00 ft. Check the "
          "coefficients of the curve.\nTORVEN stopped.\n"},
         {"ERROR at station    2: the rating curve of record RC gives the stage  6.7096E+00 ft\n"}},
        {"metric rating curve below the bed of its section",
         [](Deck d) {
             // With MT the same numbers are read as metres and m^3/s. The message must give them
             // back in the user's units, so the digits equal those of the case above and only the
             // unit changes.
             d.head = replace(d.head, "\nNS", "\nMT\nNS");
             // The curve is evaluated with the discharge as written: 100^0.4 + 0.4 = 6.7096 m,
             // against a bed at 9 m. Evaluating it after conversion to feet would give another
             // stage and another message.
             d.flow = replace(d.flow, card("RC", {"2", "1.0", "0.4", "11.0"}), card("RC", {"2", "1.0", "0.4", "0.4"}));
             return d.text();
         },
         {"\nERROR at station    2: the rating curve of record RC gives the stage  6.7096E+00 m\nfor the discharge of time "
          "step     1,  1.0000E+02 m^3/s: at or below the lowest point\nof the section,  9.0000E+00 m."},
         {"ERROR at station    2: the rating curve of record RC gives the stage  6.7096E+00 m\n"}},
        {"a step without water",
         [](Deck d) {
             // Only the third discharge is 0. The curve still gives 0 + 11 = 11 ft there, above
             // the bed at 9 ft, so the stop can come only from the check on the discharge.
             d.flow = card("IT", {"3", "1", "1"}) + "QQ      TABLE\nSS      RATING    TABLE\n" + card("TQ", {"100", "100", "0"}) +
                      card("NC", {"1"}) + card("RC", {"2", "1.0", "0.4", "11.0"});
             return d.text();
         },
         {"\nERROR in record TQ: the upstream discharge of time step     3 is  0.0000E+00 ft^3/s.\nThe steady profile needs "
          "water entering the reach: every discharge must be above 0.\nTORVEN stopped.\n"},
         {"ERROR in record TQ: the upstream discharge of time step     3 is  0.0000E+00 ft^3/s.\n"}},
        {"metric step of negative discharge",
         [](Deck d) {
             d.head = replace(d.head, "\nNS", "\nMT\nNS");
             // Here the discharge stands in an SQ card, so the message names SQ where the case
             // before names TQ. The stage of 12 is kept for all steps, leaving the -2 of step 3 as
             // the only thing wrong.
             d.flow = card("IT", {"3", "1", "1"}) + "QQ      TABLE\nSS      STAGE     TABLE\n" + card("TL", {"3"}) +
                      card("SQ", {"2", "100", "12"}) + card("SQ", {"1", "-2", "12"});
             return d.text();
         },
         {"\nERROR in record SQ: the upstream discharge of time step     3 is -2.0000E+00 m^3/s.\n"},
         {"ERROR in record SQ: the upstream discharge of time step     3 is -2.0000E+00 m^3/s.\n"}},
        {"points of a section out of order",
         [](Deck d) {
             // The values are pairs of distance and elevation. The points lie at 0, 12, 8 and 20
             // ft, so point 3 is left of point 2. Equal distances are allowed: the usual card has
             // vertical walls, with two points at 0 and two at 20.
             d.head = replace(d.head, card("XS", {"0", "19", "0", "9", "20", "9", "20", "19"}),
                              card("XS", {"0", "19", "12", "9", "8", "9", "20", "19"}));
             return d.text();
         },
         {"\nERROR at station    2: point   3 of record XS lies at  8.0000E+00 ft, left of the point\nbefore it, at  1.2000E+01 "
          "ft: the points of a section go from left to right.\nTORVEN stopped.\n"},
         {"ERROR at station    2: point   3 of record XS lies at  8.0000E+00 ft, left of the point\n"}},
        {"metric points of a section out of order",
         [](Deck d) {
             // The head is changed twice: first the MT line goes in, then the XS card is swapped.
             // The distances 8 and 12 must come back unconverted, with m as their unit.
             d.head = replace(replace(d.head, "\nNS", "\nMT\nNS"), card("XS", {"0", "19", "0", "9", "20", "9", "20", "19"}),
                              card("XS", {"0", "19", "12", "9", "8", "9", "20", "19"}));
             return d.text();
         },
         {"\nERROR at station    2: point   3 of record XS lies at  8.0000E+00 m, left of the point\nbefore it, at  1.2000E+01 m:"},
         {"ERROR at station    2: point   3 of record XS lies at  8.0000E+00 m, left of the point\n"}},
        {"stage at the dam at the zero datum",
         [](Deck d) {
             // The second HR field is the stage at the dam, the third and fourth are its lower and
             // upper limits. A stage of 0 within limits 0 and 10 is not moved by the limits, so it
             // reaches the check against 0.001 ft as 0.
             d.flow = card("IT", {"3", "1", "1"}) + "QQ      TABLE\nSS      DISCHARGE TABLE\n" + card("HR", {"0", "0", "0", "10"}) +
                      card("DR", {"3", "100", "90"});
             return d.text();
         },
         {"\nERROR at station    2: the stage at the dam (record HR)\nlies at or below 0.001 ft"},
         {"ERROR at station    2: the stage at the dam (record HR)\n"}},
        {"size class upside down",
         [](Deck d) { return replace(d.text(), card("SG", {"0.25", "0.5"}), card("SG", {"0.5", "0.25"})); },
         {"\nERROR in record SG: size class  2 needs limits above 0, the lower not above the upper.\nTORVEN stopped.\n"},
         {"the lower not above the upper.\nError in line     22. TORVEN stopped.\n"}},
        {"size class from zero",
         [](Deck d) { return replace(d.text(), card("SG", {"0.125", "0.25"}), card("SG", {"0", "0.25"})); },
         {"\nERROR in record SG: size class  1 needs limits above 0"},
         {"Error in line     21. TORVEN stopped.\n"}},
        {"size class without limits",
         [](Deck d) { return replace(d.text(), card("SG", {"0.25", "0.5"}), card("SG", {})); },
         {"\nERROR in record SG: size class  2 needs limits above 0"},
         {"Error in line     22. TORVEN stopped.\n"}},
        {"cumulative percentages falling",
         [](Deck d) { return replace(d.text(), card("SD", {"40", "60"}) + card("SD", {"50", "50"}), card("SC", {"40", "100"}) + card("SC", {"50", "45"})); },
         {"\nERROR in record SC: the cumulative percentage of fraction  2 is below that of fraction  1.\nTORVEN stopped.\n"},
         {"is below that of fraction  1.\nError in line     24. TORVEN stopped.\n"}},
        {"stage table at a section that is no control",
         [](Deck d) {
             d.head = no_control(d.head);
             // The table itself is sound, with stage 12 for all 3 steps, so only the missing
             // control flag can stop the run. A stage applies at a control section, where the
             // profile starts.
             d.flow = card("IT", {"3", "1", "1"}) + "QQ      TABLE\nSS      STAGE     TABLE\n" + card("TL", {"1"}) + card("SQ", {"3", "100", "12"});
             return d.text();
         },
         {"\nERROR at station    2: the downstream stage (record SQ) falls on a section that is no control.\n"
          "Set field 3 of its ST record to 1: the steady profile starts at the control\n"
          "sections, and without one there the water surface upstream is never computed.\nTORVEN stopped.\n"},
         {"ERROR at station    2: the downstream stage (record SQ) falls on a section that is no control.\n"}},
        {"rating curve at a section that is no control",
         [](Deck d) {
             d.head = no_control(d.head);
             return d.text();
         },
         {"\nERROR at station    2: the rating curve of record RC falls on a section that is no control.\nSet field 3"},
         {"ERROR at station    2: the rating curve of record RC falls on a section that is no control.\n"}},
        {"dam at a section that is no control",
         [](Deck d) {
             d.head = no_control(d.head);
             // The stage 12 lies within its limits 5 and 15, so the HR card passes its own checks
             // and the control flag is what stops the run.
             d.flow = card("IT", {"3", "1", "1"}) + "QQ      TABLE\nSS      DISCHARGE TABLE\n" + card("HR", {"0", "12", "5", "15"}) +
                      card("DR", {"3", "100", "90"});
             return d.text();
         },
         {"\nERROR at station    2: the stage at the dam (record HR) falls on a section that is no control.\n"},
         {"ERROR at station    2: the stage at the dam (record HR) falls on a section that is no control.\n"}},
        {"rating curve upstream of a last section that is no control",
         [](Deck d) {
             // Three edits work together: the last section loses its control flag, the curve moves
             // to station 1, and station 1 becomes a control. The curve then lies on a proper
             // control section, so its own check passes and the separate rule for the last section
             // is reached.
             d.head = no_control(d.head);
             d.flow = replace(d.flow, card("NC", {"1"}) + card("RC", {"2", "1.0", "0.4", "11.0"}),
                              card("NC", {"1"}) + card("RC", {"1", "1.0", "0.4", "12.0"}));
             // The ST card of station 1 is changed in the joined text, after no_control() has
             // changed the card of station 2. The two cards differ in their distance, 1000 against
             // 0, so each search finds its own.
             return replace(d.text(), card("ST", {"1000", "4", "0", "0"}), card("ST", {"1000", "4", "1", "0"}));
         },
         {"\nERROR at station    2: the last section of the reach is no control.\n"},
         {"ERROR at station    2: the last section of the reach is no control.\n"}},
        {"N0 after NE",
         [](Deck d) { return replace(d.text(), card("QS", {"3", "100"}), card("NE", {"0.3", "1"}) + card("N0", {"0", "0.3", "1"}) + card("QS", {"3", "100"})); },
         {"ERROR: record N0 encountered after record NE.\nThese two records are mutually exclusive.\nTORVEN stopped.\n"},
         {"ERROR: record N0 encountered after record NE."}},
    };
    // Every check in this loop is an EXPECT, so one failing case doesn't hide the rest. The case
    // name in each message tells which entry failed, since the line number is the same for all of
    // them.
    for (const auto& c : cases) {
        // A fresh Deck is passed each time, so no case can inherit the changes of an earlier one.
        InputRun r(c.deck(Deck()));
        EXPECT_NE(r.status, 0) << c.name;
        // A nonzero status alone could come from a different error. Each wanted text must be
        // found, so a run that stops early for another reason fails here, and the whole output is
        // printed for comparison.
        for (const auto& t : c.out) EXPECT_TRUE(r.out_has(t)) << c.name << "\n--- wanted in .OUT:\n" << t << "\n--- got:\n" << r.out;
        for (const auto& t : c.dbg) EXPECT_TRUE(r.dbg_has(t)) << c.name << "\n--- wanted in .DBG:\n" << t << "\n--- got:\n" << r.dbg;
    }
}

TEST(InputRecords, DischargeTablesCoverExactlyTheSteps)
{
    // Twenty-five steps of a rating table need two full TQ records and five values of a third.
    Deck d;
    // The 25 discharges fill cards of 10, 10 and 5 values, so the reader must stop inside the
    // third card.
    d.flow = torven::test::rating_flow(25, "100");
    // QS and TM must grow to 25 steps as well. A short QS stops the run with "too few records",
    // while a short TM only gives a warning.
    d.sediment = replace(replace(d.sediment, card("QS", {"3", "100"}), card("QS", {"25", "100"})), card("TM", {"3", "68"}), card("TM", {"25", "68"}));
    InputRun r(d.text());
    ASSERT_EQ(r.status, 0) << r.out << r.dbg;
    EXPECT_DOUBLE_EQ(r.s.files.series.read(25), 100.0);

    // DD records of 10 and 20 steps cover 25 steps: the second one ends the reading.
    Deck dd;
    // The first field of a DD card is its number of steps, the second the discharge. Steps 1 to 10
    // get 50, and the next card covers 11 to 30, of which the run uses 11 to 25. Going past the
    // end is accepted; the surplus 5 steps are dropped.
    dd.flow = card("IT", {"25", "1", "1"}) + "QQ      discretized discharges\n" + "SS      RATING    DISCHARGE\n" +
              card("DD", {"10", "50"}) + card("DD", {"20", "80"}) + card("NC", {"1"}) + card("RC", {"2", "1.0", "0.4", "11.0"});
    // The sediment part was already set to 25 steps above and fits this deck unchanged.
    dd.sediment = d.sediment;
    InputRun r2(dd.text());
    ASSERT_EQ(r2.status, 0) << r2.out << r2.dbg;
    // The QQ card was written in lower case, yet the stored text is the fixed upper-case name, so
    // later code can compare with one spelling.
    EXPECT_EQ(r2.s.run.QQTYPE, "DISCRETIZED DISCHARGES");
    // Steps 10 and 11 are the two sides of the change from the first card to the second. A count
    // off by one would show in one of them.
    EXPECT_DOUBLE_EQ(r2.s.files.series.read(10), 50.0);
    EXPECT_DOUBLE_EQ(r2.s.files.series.read(11), 80.0);
    EXPECT_DOUBLE_EQ(r2.s.files.series.read(25), 80.0);

    // A third DD record is read as the next record and rejected there.
    Deck extra = dd;
    // The two cards already cover the run, so the reader now looks for NC and meets the extra DD
    // card. Unlike surplus SQ or S1 cards, this is an error and not a warning.
    extra.flow = replace(dd.flow, card("NC", {"1"}), card("DD", {"5", "90"}) + card("NC", {"1"}));
    InputRun r3(extra.text());
    EXPECT_NE(r3.status, 0);
    EXPECT_TRUE(r3.dbg_has("  Expecting record NC - Found:\n  DD     5      90"));
}

TEST(InputRecords, QqLetterPairsChooseTheTableKind)
{
    struct Case {
        const char* qq;
        const char* kind;
    };
    // No full word is needed and case doesn't matter: "diary" and "oDd table" both select
    // discretized discharges. The latter also contains the word table, so the D letters take
    // precedence over it.
    const Case cases[] = {{"QQ      TABLE", "TABLE OF DISCHARGES"},
                          {"QQ      Discretized", "DISCRETIZED DISCHARGES"},
                          {"QQ      oDd table", "DISCRETIZED DISCHARGES"},
                          {"QQ      diary", "DISCRETIZED DISCHARGES"}};
    for (const auto& c : cases) {
        Deck d;
        d.flow = replace(d.flow, "QQ      TABLE", c.qq);
        InputRun r(d.text());
        // The status is left out on purpose: the flow part still has the TQ cards of a discharge
        // table, which don't fit the three discretized kinds. Only the choice made when reading
        // the QQ card is tested.
        EXPECT_EQ(r.s.run.QQTYPE, c.kind) << c.qq;
    }
}

TEST(InputRecords, ExtraStepRecordsAreSkippedWithAWarning)
{
    // A stage table with more SQ records than steps.
    Deck sq;
    // The cards cover 2 + 1 + 1 = 4 steps in a run of 3. The first two fill it, with 100 for steps
    // 1 and 2 and 120 for step 3, and the third card is the one ignored.
    sq.flow = card("IT", {"3", "1", "1"}) + "QQ      TABLE\n" + "SS      STAGE     TABLE\n" + card("TL", {"4"}) +
              card("SQ", {"2", "100", "5.5"}) + card("SQ", {"1", "120", "6.0"}) + card("SQ", {"1", "130", "6.5"});
    InputRun r(sq.text());
    ASSERT_EQ(r.status, 0) << r.out << r.dbg;
    EXPECT_TRUE(r.dbg_has("  Too many SQ Records in the input file.\n  Extra SQ Records will be ignored.\n"));
    EXPECT_DOUBLE_EQ(r.s.files.series.read(3), 120.0);
    // Stages follow the 3 discharges, so the stage of step 3 is in record 3 + 3 = 6. It must be
    // 6.0 from the second card; 6.5 would mean the surplus card had overwritten it.
    EXPECT_DOUBLE_EQ(r.s.files.series.read(3 + 3), 6.0);

    // Wash load of the Yang (1996) formula step by step, with one record too many.
    Deck s1;
    // In an S1 card the value comes first and the number of steps second, the reverse of QS and
    // TM. "5, 2" and "7, 1" give 5, 5, 7 and fill the 3 steps, so the card with 9 is surplus.
    s1.sediment = replace(s1.sediment, card("SE", {"4"}),
                          card("SE", {"9"}) + "S1     5       2\n" + "S1     7       1\n" + "S1     9       1\n");
    InputRun r2(s1.text());
    ASSERT_EQ(r2.status, 0) << r2.out << r2.dbg;
    EXPECT_TRUE(r2.dbg_has("  Too many S1 Records in the input file.\n  Extra S1 Records will be ignored.\n"));
    // The whole vector is compared, which also proves its length: the surplus 9 must not be
    // appended as a fourth entry.
    EXPECT_EQ(r2.s.sedin.WASHR, (std::vector<double>{5.0, 5.0, 7.0}));
}

TEST(InputRecords, ReservoirStageIsKeptWithinItsLimits)
{
    Deck d;
    d.flow = card("IT", {"3", "1", "1"}) + "QQ      TABLE\n" + "SS      DISCHARGE TABLE\n" + card("HR", {"0", "12", "5", "10"}) +
             card("DR", {"3", "100", "90"});
    InputRun r(d.text());
    ASSERT_EQ(r.status, 0) << r.out << r.dbg;
    EXPECT_TRUE(r.s.hydro.IRESV);
    // The HR card asks for stage 12 with limits 5 and 10, so the stage is brought down to the
    // upper limit, 10, and the run goes on without an error.
    EXPECT_DOUBLE_EQ(r.s.hydro.WSDAM, 10.0);
    EXPECT_EQ(r.s.hydro.IRCAP, 3 + 2);
    EXPECT_DOUBLE_EQ(r.s.files.resv.read(2), 90.0);

    Deck bad = d;
    // Now the lower limit, 11, lies above the upper, 10. No stage can satisfy both, so this stops
    // the run where a stage outside proper limits is only moved.
    bad.flow = replace(d.flow, card("HR", {"0", "12", "5", "10"}), card("HR", {"0", "12", "11", "10"}));
    InputRun r2(bad.text());
    EXPECT_NE(r2.status, 0);
    EXPECT_TRUE(r2.dbg_has("  Illegal values, RSTGMIN and RSTGMAX in record HR.\n  TORVEN 3.0 stopped!\n"));
}

TEST(InputRecords, TemperatureInCelsiusAndDefaultsOfTheEquation)
{
    Deck d;
    // The card is written out as text because the unit follows the number. 20 deg C is 20 * 9 / 5
    // + 32 = 68 F, the value stored for each step. Equation 15 is selected at the same time to see
    // its default coefficients.
    d.sediment = replace(replace(d.sediment, card("TM", {"3", "68"}), "TM     3      20   deg C\n"), card("SE", {"4"}), card("SE", {"15"}));
    InputRun r(d.text());
    ASSERT_EQ(r.status, 0) << r.out << r.dbg;
    EXPECT_DOUBLE_EQ(r.s.sedin.TEMPSTEP[0], 68.0);
    // No card of this deck gives these three values; choosing equation 15 fills them in.
    EXPECT_DOUBLE_EQ(r.s.sedin.GARDEA, 40.0);
    EXPECT_DOUBLE_EQ(r.s.sedin.GARDEB, 2.0);
    EXPECT_EQ(r.s.sedin.NALT, 14);
}

TEST(InputRecords, CumulativeAndUniformClassesAreAccepted)
{
    // Cumulative 40 and 100 percent finer are shares of 0.4 and 0.6, an equal pair a share
    // of 0; a class of one grain size is accepted.
    Deck d;
    // The SC cards hold running totals, and each share is the difference from the total before.
    // Station 1 has 40 and then 100 - 40 = 60 percent; station 2 has 100 and then 0. Falling
    // totals would give a negative share and are refused in the error cases above.
    d.sediment = replace(replace(d.sediment, card("SD", {"40", "60"}) + card("SD", {"50", "50"}), card("SC", {"40", "100"}) + card("SC", {"100", "100"})),
                         card("SG", {"0.25", "0.5"}), card("SG", {"0.5", "0.5"}));
    InputRun r(d.text());
    ASSERT_EQ(r.status, 0) << r.out << r.dbg;
    EXPECT_DOUBLE_EQ(r.s.sedin.PLAYER(1, 1, 2), 0.6);
    EXPECT_DOUBLE_EQ(r.s.sedin.PLAYER(2, 1, 1), 1.0);  // all finer than the first limit
    EXPECT_DOUBLE_EQ(r.s.sedin.PLAYER(2, 1, 2), 0.0);
    // The limits 0.5 and 0.5 are equal, which the rule "lower not above the upper" permits. The
    // new class also leaves a gap after 0.25, and that is accepted too.
    EXPECT_DOUBLE_EQ(r.s.sedin.DRL(2), r.s.sedin.DRU(2));
}

TEST(InputRecords, TemperaturesShortOfTheRunKeepTheLastWithAWarning)
{
    Deck d;
    // Two cards of one step each cover only 2 of the 3 steps. Their temperatures differ, so the
    // test can tell that step 3 repeats the last value, 68, and not the first, 50.
    d.sediment = replace(d.sediment, card("TM", {"3", "68"}), card("TM", {"1", "50"}) + card("TM", {"1", "68"}));
    InputRun r(d.text());
    ASSERT_EQ(r.status, 0) << r.out << r.dbg;
    // TEMPSTEP counts from 0, unlike PLAYER and the series records, so index 2 is time step 3.
    EXPECT_DOUBLE_EQ(r.s.sedin.TEMPSTEP[0], 50.0);
    EXPECT_DOUBLE_EQ(r.s.sedin.TEMPSTEP[1], 68.0);
    EXPECT_DOUBLE_EQ(r.s.sedin.TEMPSTEP[2], 68.0);
    const std::string warning =
        "\nWARNING: the TM records cover     2 of the     3 time steps;\nthe last temperature is kept for the other steps.\n";
    EXPECT_TRUE(r.out_has(warning)) << r.out;
    EXPECT_TRUE(r.dbg_has(warning)) << r.dbg;

    // The base deck covers all its steps and must give no warning; without this counter-check a
    // warning printed on every run would pass.
    InputRun full(Deck().text());
    ASSERT_EQ(full.status, 0);
    EXPECT_FALSE(full.out_has("WARNING: the TM records"));
}

TEST(InputRecords, BedMaterialSetsAreInterpolatedByLocation)
{
    // Sets at 200 ft and 800 ft: the station at 1000 ft takes the second set, the one at 0 ft
    // the first; a third station at 500 ft lies halfway.
    Deck d;
    // The shared head has two stations, so this one is written out in full with three. Stations
    // are numbered in the order of the cards, from upstream down: 1 at 1000 ft, 2 at 500 ft and 3
    // at 0 ft.
    d.head = "TT three sections\n" + card("NS", {"3"}) + card("ST", {"1000", "4", "0", "0"}) + card("ND", {"1", "1000"}) +
             card("XS", {"0", "20", "0", "10", "20", "10", "20", "20"}) + card("RH", {"0.030"}) +
             card("ST", {"500", "4", "1", "0"}) + card("ND", {"1", "1000"}) +
             card("XS", {"0", "20", "0", "9.5", "20", "9.5", "20", "20"}) + card("RH", {"0.030"}) +
             card("ST", {"0", "4", "1", "0"}) + card("ND", {"1", "1000"}) +
             card("XS", {"0", "19", "0", "9", "20", "9", "20", "19"}) + card("RH", {"0.030"});
    d.sediment = replace(d.sediment, card("SD", {"40", "60"}) + card("SD", {"50", "50"}),
                         card("NL", {"2"}) + card("NB", {"800"}) + card("BG", {"20", "80"}) + "EL             8.0\n" +
                             card("BG", {"10", "90"}) + card("NB", {"200"}) + card("BG", {"60", "40"}) +
                             "EL             6.0\n" + card("BG", {"30", "70"}));
    InputRun r(d.text());
    ASSERT_EQ(r.status, 0) << r.out << r.dbg;
    const auto& sed = r.s.sedin;
    EXPECT_DOUBLE_EQ(sed.PLAYER(1, 1, 1), 0.2);  // 1000 ft: beyond the set at 800 ft
    EXPECT_DOUBLE_EQ(sed.PLAYER(3, 1, 1), 0.6);  // 0 ft: before the set at 200 ft
    // The weight of the upper set is (500 - 200) / (800 - 200) = 0.5, so the share is 0.5 * 0.2 +
    // 0.5 * 0.6 = 0.4. The same weight gives 0.8 from 0.9 and 0.7 in layer 2, and 7.0 from the
    // elevations 8.0 and 6.0. Interpolation may round, hence the tolerance.
    EXPECT_NEAR(sed.PLAYER(2, 1, 1), 0.4, 1e-12); // 500 ft: halfway
    EXPECT_NEAR(sed.PLAYER(2, 2, 2), 0.8, 1e-12);
    EXPECT_NEAR(sed.ZLAYB(2, 1), 7.0, 1e-12);
}

TEST(InputRecords, LateralFilesGiveDischargeSharesAndGradation)
{
    Deck d;
    // LI is the last card of the head, ahead of the flow records, and names the file that is
    // handed to InputRun beside the deck.
    d.head += "LI side.lat\n";
    // Record names in lower case (cm, dd, qs, is) are mixed with upper case to show that both are
    // read. The discharges announced by IQ stand on a line of their own without a record name. DD
    // and QS must cover the same 3 steps as the main file.
    const std::string lateral = "cm a lateral file\n" + card("dd", {"3", "25"}) + card("MX", {"30", "30", "40"}) +
                                card("qs", {"3", "10"}) + card("IQ", {"1"}) + "     100\n" + card("is", {"ALL", "20", "80"});
    InputRun r(d.text(), {{"side.lat", lateral}});
    ASSERT_EQ(r.status, 0) << r.out << r.dbg;
    EXPECT_EQ(r.s.dims.NLAT, 1);
    EXPECT_DOUBLE_EQ(r.s.files.latq.read(2), 25.0);
    // The MX entries 30, 30 and 40 add up to 100 and are stored as shares of 1.
    EXPECT_DOUBLE_EQ(r.s.hydro.LATMX(1, 1), 0.3);
    EXPECT_DOUBLE_EQ(r.s.hydro.LATMX(1, 3), 0.4);
    EXPECT_DOUBLE_EQ(r.s.hydro.LATPF(1, 1, 2), 0.8);
    EXPECT_TRUE(r.dbg_has("cm a lateral file\n"));

    // 0.02 + 0.03 = 0.05 is neither 1 nor 100, so the entries can't be read as shares or as
    // percentages. The file may end here because the run stops at the MX card.
    const std::string small = card("DD", {"3", "25"}) + card("MX", {"0.02", "0.03"});
    InputRun r2(d.text(), {{"side.lat", small}});
    EXPECT_NE(r2.status, 0);
    EXPECT_TRUE(r2.dbg_has("Sum of MX record entries is not equal to 1 (100%).\nProgram stopped.\n"));

    // A record name may be all upper or all lower case, but not mixed: Dd is taken for an unknown
    // record and quoted back as written.
    const std::string mixed = card("Dd", {"3", "25"});
    InputRun r3(d.text(), {{"side.lat", mixed}});
    EXPECT_NE(r3.status, 0);
    EXPECT_TRUE(r3.dbg_has("DD record expected; program found Dd\n"));
}

TEST(InputRecords, LateralFileErrorsNameTheFileAsWrittenAndTheLine)
{
    // The file lies beside the input file, which the run finds from another folder; the
    // messages give the name the LI record gives.
    struct Case {
        const char* name;
        std::string lateral;
        std::string out;
        std::string dbg;
    };
    const Case cases[] = {
        {"bad number", "cm discharges\n" + card("DD", {"1", "25"}) + card("DD", {"2", "2x.5"}),
         "\nERROR: unreadable number in columns  9-16 of record DD\n  DD     2    2x.5" + std::string(64, ' ') +
             "\nin line     3 of file side.lat\nProgram stopped.\n",
         "in line     3 of file side.lat\nProgram stopped.\n"},
        {"bad number in the discharges after IQ",
         card("DD", {"3", "25"}) + card("MX", {"30", "30", "40"}) + card("QS", {"3", "10"}) + card("IQ", {"1"}) + "    1OO\n",
         "\nin line     5 of file side.lat\n", "\nin line     5 of file side.lat\n"},
        {"end of file", card("DD", {"2", "25"}),
         "\nUnexpected I/O error or End-Of-File encounterd\nwhen reading file side.lat\nProgram stopped.\n",
         "when reading file side.lat\nProgram stopped.\n"},
        {"wrong record", card("DD", {"3", "25"}) + card("QS", {"3", "10"}),
         "\nError reading input data file side.lat\nProgram stopped.\n", "\nError reading input data file side.lat\nMX record expected"},
        {"shares of no sum", card("DD", {"3", "25"}) + card("MX", {"0.02", "0.03"}),
         "\nError reading input data file side.lat\nProgram stopped.\n", "\nError reading input data file side.lat\nSum of MX"},
    };
    // One deck serves all cases, since just the lateral file differs between them. Its base part
    // is the accepted one, so each stop comes from the lateral file.
    Deck d;
    d.head += "LI side.lat\n";
    for (const auto& c : cases) {
        InputRun r(d.text(), {{"side.lat", c.lateral}});
        EXPECT_NE(r.status, 0) << c.name;
        // The wanted text has the bare name side.lat, so a message that gave the path used to open
        // the file would fail here.
        EXPECT_TRUE(r.out_has(c.out)) << c.name << "\n--- wanted in .OUT:\n" << c.out << "\n--- got:\n" << r.out;
        EXPECT_TRUE(r.dbg_has(c.dbg)) << c.name << "\n--- wanted in .DBG:\n" << c.dbg << "\n--- got:\n" << r.dbg;
    }
}

} // namespace
