// Metric input: every value read from a metric file must hold, in the model's English
// units, what its English twin holds; metric reports show the metric values as written.
#include <cmath>
#include <cstdio>
#include <functional>

#include <gtest/gtest.h>

#include "test_support.hpp"

using torven::test::card;
using torven::test::InputRun;
using torven::test::RunDir;

namespace {

// The units by their definitions: the international foot and pound, standard gravity.
constexpr double FT = 0.3048;         // m
constexpr double LB = 0.45359237;     // kg
constexpr double GN = 9.80665;        // m/s^2
// About 0.0283168, the cube of the foot, since the second is common to both systems.
constexpr double CFS = FT * FT * FT;  // m^3/s per ft^3/s
// A short ton is 2000 lb, or about 0.907185 tonnes.
constexpr double TON = 2000.0 * LB / 1000.0; // tonnes per short ton
// Gravity enters because the pound here is a force: one lb/ft^2 is about 47.88 Pa, so a threshold
// of 0.1 is written as 4.788.
constexpr double PSF = LB * GN / (FT * FT);  // Pa per lb/ft^2
// A density by mass, so no gravity: 90 lb/ft^3 is about 1441.7 kg/m^3.
constexpr double PCF = LB / CFS;             // kg/m^3 per lb/ft^3

// One input file written either in English units or, from the same English values, in
// metric units. Each metric value is written with as many digits as its field holds; the
// values are chosen so that this rounding stays below 2e-6 of the value.
struct Twin {
    // Selects the units for the whole file; the record builders take the same English numbers
    // either way, so the twins cannot drift apart in content.
    bool metric;

    // Converts when metric is set, then finds the most precise text that fits the field. The width
    // must be that of the field the text goes into, 6 for the first field of a card and 8 for the
    // others.
    std::string num(double english, double to_metric, int width = 8) const
    {
        const double v = metric ? english * to_metric : english;
        char buf[32];
        // Drops one significant digit at a time until the text fits. For 100 ft^3/s, ten digits
        // give 2.831684659, which is 11 characters; seven digits give 2.831685, which fills 8
        // columns.
        for (int p = 10; p >= 1; --p) {
            std::snprintf(buf, sizeof buf, "%.*g", p, v);
            if (static_cast<int>(std::string(buf).size()) <= width) break;
        }
        // Guards the test data itself: a value that loses too much in rounding fails here, with
        // its text, and not later as a puzzling mismatch of the model. Zero passes because the
        // comparison allows equality.
        EXPECT_LE(std::fabs(std::stod(buf) - v), 2e-6 * std::fabs(v)) << "value " << v << " written as " << buf;
        return buf;
    }
    // Shorthands for length, discharge, sediment weight, stress and density. A bare string in a
    // record builder is therefore a number that has no unit to convert, such as a count, a
    // percentage or an exponent.
    std::string L(double ft, int w = 8) const { return num(ft, FT, w); }
    std::string Q(double cfs, int w = 8) const { return num(cfs, CFS, w); }
    std::string T(double tons, int w = 8) const { return num(tons, TON, w); }
    std::string P(double psf, int w = 8) const { return num(psf, PSF, w); }
    std::string W(double pcf, int w = 8) const { return num(pcf, PCF, w); }
    // Rating stage = a Q^b + c: a in ft per (ft^3/s)^b, or m per (m^3/s)^b.
    std::string rating_a(double a, double b) const { return num(a, FT / std::pow(CFS, b)); }
    // Tributary storage V = A (h - C)^B: A in ft^(3-B), or m^(3-B).
    std::string storage_a(double a, double b) const { return num(a, std::pow(FT, 3.0 - b), 6); }
    // Sediment rating in tons/day per (ft^3/s)^b, or tonnes/day per (m^3/s)^b.
    std::string load_a(double a, double b) const { return num(a, TON / std::pow(CFS, b), 6); }
};

// A record whose first field spans columns 3-16 and the rest 8 columns each.
std::string wide(const std::string& id, const std::vector<std::string>& f)
{
    std::string line = id;
    for (std::size_t k = 0; k < f.size(); ++k) {
        const std::size_t w = k == 0 ? 14 : 8;
        // Right-aligns the text in its field. A text wider than the field is not cut and would
        // push the later fields out of their columns.
        line += std::string(w > f[k].size() ? w - f[k].size() : 0, ' ') + f[k];
    }
    return line + "\n";
}

// Two rectangular sections 20 ft wide, beds at 10 ft (raised 2 ft by record ST) and 9 ft,
// a lateral inflow and a tributary at the second.
std::string geometry(const Twin& t, const std::string& nt = "")
{
    // The MT record stands ahead of the first value with a unit. Record LI names side.lat, so a
    // run needs that file beside the input. The nt argument goes in just before IT, and IT sets
    // three steps, the number that the flow and lateral records have to cover.
    return std::string("TT metric twin\n") + (t.metric ? "MT\n" : "") + card("NS", {"2"}) +
           card("ST", {t.L(1000, 6), "4", "0", "0", t.L(2)}) + card("ND", {"2", t.L(10)}) +
           card("XS", {t.L(0, 6), t.L(20), t.L(0), t.L(10), t.L(20), t.L(10), t.L(20), t.L(20)}) +
           card("RH", {"0.03", "0.05"}) + card("ST", {t.L(0, 6), "4", "1", "0"}) + card("ND", {"1", t.L(1000)}) +
           card("XS", {t.L(0, 6), t.L(19), t.L(0), t.L(9), t.L(20), t.L(9), t.L(20), t.L(19)}) + card("RH", {"0.03"}) +
           "LI side.lat\n" + card("TI", {t.storage_a(50, 1.5), "1.5", t.L(8)}) + nt + card("IT", {"3", "1", "1"});
}

std::string lateral(const Twin& t, bool sediment)
{
    // One record for all three steps, with a lateral inflow of 25 ft^3/s.
    std::string text = card("DD", {"3", t.Q(25)});
    // The sediment part is added when the main file has sediment records too. The discharge after
    // IQ stands on a line of its own, so it is padded to 8 columns by hand.
    if (sediment)
        text += card("MX", {"30", "30", "40"}) + card("QS", {"3", t.T(10)}) + card("IQ", {"1"}) + std::string(8 - t.Q(100).size(), ' ') + t.Q(100) + "\n" + card("IS", {"ALL", "50", "50"});
    return text;
}

// Stage = 1.0 Q^0.4 + 11 in English units, so 200 ft^3/s gives about 19.3 ft. The coefficient
// depends on both units and needs rating_a, whereas the offset is a plain length.
std::string rating_curve(const Twin& t) { return card("NC", {"1"}) + card("RC", {"2", t.rating_a(1.0, 0.4), "0.4", t.L(11)}); }

// Flow records of each downstream boundary.
std::string rating_table(const Twin& t)
{
    // One discharge for each of the three steps. The first has just 6 columns: 190 ft^3/s is
    // 5.3802 m^3/s to well within the limit of num, while 200 would be cut to 5.6634, an error of
    // about 5e-6.
    return "QQ      TABLE\nSS      RATING    TABLE\n" + card("TQ", {t.Q(190, 6), t.Q(200), t.Q(1000)}) + rating_curve(t);
}
std::string rating_discharges(const Twin& t)
{
    // The two DD records cover 2 + 1 steps, filling the three of the IT record.
    return "QQ      DISCRETIZED\nSS      RATING    DISCHARGE\n" + card("DD", {"2", t.Q(100)}) + card("DD", {"1", t.Q(120)}) +
           rating_curve(t);
}
std::string stage_table(const Twin& t)
{
    // Each SQ record gives a number of steps, a discharge and a stage, so this checks two kinds of
    // conversion in one record; the steps add up to three.
    return "QQ      TABLE\nSS      STAGE     TABLE\n" + card("TL", {"2"}) + card("SQ", {"2", t.Q(100), t.L(14)}) +
           card("SQ", {"1", t.Q(120), t.L(15)});
}
// Shared by both reservoir forms; three of its four numbers are elevations and are converted.
std::string dam(const Twin& t) { return card("HR", {"0", t.L(12), t.L(10), t.L(15)}); }
std::string reservoir_table(const Twin& t)
{
    // The two DR records cover 2 + 1 steps, and their two discharges are converted alike.
    return "QQ      TABLE\nSS      DISCHARGE TABLE\n" + dam(t) + card("DR", {"2", t.Q(100), t.Q(90)}) +
           card("DR", {"1", t.Q(120), t.Q(600)});
}
std::string reservoir_discharges(const Twin& t)
{
    // The same boundary given by separate records, where the river discharge and the reservoir
    // discharge each span the three steps.
    return "QQ      DISCRETIZED\nSS      DISCHARGE DISCHARGE\n" + dam(t) + card("DD", {"3", t.Q(100)}) + card("RQ", {"3", t.Q(90)});
}
std::string unsteady(const Twin& t, int downstream_type)
{
    // Writes the unsteady records in ascending order, F1 to F8, followed by the upstream series
    // and the downstream boundary chosen by downstream_type.
    std::string text = card("FL", {"1"}) + wide("F1", {t.L(15), "2"});
    const char* pairs[] = {"F2", "F3", "F4", "F6", "F7"};
    // Climbs by 200 per record, giving 100 and 200, then 300 and 400, up to 900 and 1000. With ten
    // different discharges, an exchanged or unconverted field cannot pass unnoticed.
    double q = 100;
    for (const char* id : pairs) {
        // F5 holds no values with units but has to stand between F4 and F6, so it is slipped in
        // just before F6.
        if (std::string(id) == "F6") text += wide("F5", {"1", "2"});
        text += wide(id, {t.Q(q), t.Q(q + 100)});
        q += 200;
    }
    // In the UB records the first number is a time and stays as it is in both twins; the second is
    // a discharge.
    text += wide("F8", {"1.0", "0.5", "2.0"}) + card("UT", {"1", "2"}) + wide("UB", {"0", t.Q(100)}) + wide("UB", {"24", t.Q(200)});
    text += card("DT", {std::to_string(downstream_type), "2"});
    // Types 2 and 3 carry a D0 record with a length; type 1 goes straight on to its series.
    if (downstream_type != 1) text += card("D0", {t.L(5, 6)});
    // Two rows per type: time and stage for 1, time and discharge for 2, discharge and stage for
    // 3. In the last, both columns are converted, so the first column is not a time there.
    for (int k = 0; k < 2; ++k) {
        if (downstream_type == 1) text += wide("DB", {std::to_string(24 * k), t.L(14 + k)});
        if (downstream_type == 2) text += wide("DB", {std::to_string(24 * k), t.Q(100 + 100 * k)});
        if (downstream_type == 3) text += wide("DB", {t.Q(100 + 100 * k), t.L(14 + k)});
    }
    return text;
}

// Sediment records of the first kind: location sets, a sediment series, bed-material sets,
// cohesive values for the reach, one gradation table, curvature, limits and minimization.
std::string sediment_sets(const Twin& t)
{
    // Values in first fields are chosen to survive 6 columns: 1100 ft is 335.28 m and 52 lb/ft^3
    // is 832.96 kg/m^3. The location sets at 100 and 1100 ft lie around the first station at 1000
    // ft, so its values come from interpolation between converted distances. Records that appear
    // twice differ in their numbers, which would reveal a value stored in the wrong place.
    return card("SE", {"4"}) + card("N0", {t.L(100, 6), "0.3", "1.0"}) + card("N0", {t.L(1100, 6), "0.2", "0.8"}) +
           card("QS", {"3", t.T(100)}) + card("TM", {"3", "68"}) + card("SF", {"2", t.W(93)}) +
           card("SG", {"0.125", "0.25", t.W(90)}) + card("SG", {"0.25", "0.5", t.W(95)}) + card("NL", {"2"}) +
           card("NB", {t.L(100, 6)}) + card("BG", {"20", "80"}) + card("EL", {"", t.L(8)}) +
           card("BG", {"10", "90"}) + card("NB", {t.L(1100, 6)}) + card("BG", {"60", "40"}) + card("EL", {"", t.L(6)}) + card("BG", {"30", "70"}) + card("SW", {t.W(52, 6), t.W(70)}) +
           card("SW", {t.W(58.5, 6), t.W(71)}) + card("CS", {"1", t.P(0.1), t.P(0.2), t.P(0.3), "1", t.P(0.01), "5"}) +
           card("IQ", {"2", t.Q(100), t.Q(1000)}) + card("IS", {"LOW", "50", "50"}) + card("IS", {"HIGH", "40", "60"}) +
           card("CV", {t.L(500, 6), t.L(600)}) + card("AR", {"35", "32"}) + card("LM", {t.L(5, 6), t.L(25)}) +
           card("LM", {t.L(4, 6), t.L(24)}) + card("PR", {"0", "1"}) +
           card("MR", {t.L(0, 6), t.L(20), t.L(1), t.L(30), "2"}) + card("MR", {t.L(0, 6), t.L(20), t.L(1), t.L(30)}) + "END\n";
}

// Sediment records of the second kind (reservoir runs): a sediment rating, bed material by
// section, cohesive sets by location, deposit densities and a gradation table per step group.
std::string sediment_rating(const Twin& t)
{
    // The rating coefficient combines tons and discharge, so it goes through load_a. The I1 groups
    // of 2 and 1 steps add up to the three steps of the run, and each has its own discharge and
    // gradation. The SG records leave out the density that the other deck gives.
    return card("SE", {"4"}) + card("QR", {t.load_a(0.03, 1.5), "1.5"}) + card("TM", {"3", "68"}) +
           card("SF", {"2", t.W(93)}) + card("SG", {"0.125", "0.25"}) + card("SG", {"0.25", "0.5"}) + card("NL", {"2"}) +
           card("SD", {"40", "60"}) + card("EL", {"", t.L(8)}) + card("SD", {"50", "50"}) + card("EL", {"", t.L(7)}) + card("SD", {"30", "70"}) + card("SD", {"20", "80"}) +
           card("CD", {t.W(58.5, 6), t.W(90)}) +
           card("C0", {t.L(100, 6), t.P(0.1), t.P(0.2), t.P(0.3), "1", t.P(0.01), "5"}) +
           card("C0", {t.L(1100, 6), t.P(0.15), t.P(0.25), t.P(0.35), "2", t.P(0.02), "6"}) + card("I1", {"2"}) +
           card("IQ", {"1", t.Q(500)}) + card("IS", {"ALL", "50", "50"}) + card("I1", {"1"}) + card("IQ", {"1", t.Q(600)}) +
           card("IS", {"ALL", "40", "60"}) + card("PR", {"0", "1"}) + "END\n";
}

// Ends a file without sediment records. It is also compared with the tail of a deck to decide
// whether side.lat gets its sediment part.
const std::string NO_SEDIMENT = card("PR", {"0", "1"}) + "END\n";

// Every value the input converts, as the model holds it (English units), by name.
std::vector<std::pair<std::string, double>> held(const torven::ModelState& s)
{
    // The twins are compared entry by entry, so the sequence must depend on nothing but the counts
    // in the state, which are equal in both. The names serve the failure messages and need not be
    // unique.
    std::vector<std::pair<std::string, double>> v;
    const auto add = [&](const std::string& name, double x) { v.emplace_back(name, x); };
    const auto& geo = s.geometry;
    const auto& hydro = s.hydro;
    const auto& f = s.files;
    const int nts = s.run.NTS;
    for (int i = 1; i <= s.dims.NSEC; ++i) {
        const std::string at = std::to_string(i);
        add("STA" + at, geo.STA(i));
        add("XDIV" + at, geo.XDIV(i, 1));
        for (int j = 3; j <= 6; ++j) {
            add("XPT" + at + std::to_string(j), geo.XPT(i, j));
            add("YPT" + at + std::to_string(j), geo.YPT(i, j));
        }
        add("RATA" + at, hydro.RATA(i));
        add("RATC" + at, hydro.RATC(i));
    }
    add("TRIBA", hydro.TRIBA(2));
    add("TRIBC", hydro.TRIBC(2));
    add("WSDAM", hydro.WSDAM);
    add("RSTGMIN", hydro.RSTGMIN);
    add("RSTGMAX", hydro.RSTGMAX);
    // The series file holds four values per step, numbered from 1, so three steps are read as
    // records 1 to 12.
    for (long k = 1; k <= 4L * nts; ++k) add("series " + std::to_string(k), f.series.read(k));
    for (long k = 1; k <= nts; ++k) {
        add("dam outflow " + std::to_string(k), f.resv.read(k));
        add("lateral Q " + std::to_string(k), f.latq.read(k));
        add("lateral load " + std::to_string(k), f.latqs.read(k));
    }
    const auto& uns = s.uns;
    // The settings share one name because their sequence is fixed; a failing pair is found by its
    // values.
    for (double x : {uns.F1V, uns.QA0, uns.QB0, uns.DQAU, uns.DQBU, uns.QAMX, uns.QBMX, uns.DQAD, uns.DQBD, uns.QAEN,
                     uns.QBEN, uns.DATUM})
        add("unsteady setting", x);
    // The time entries of these series are listed as well, which shows that reading a metric file
    // leaves them unscaled.
    for (const auto* series : {&uns.TBCUP, &uns.VBCUP, &uns.TBCDN, &uns.VBCDN})
        for (double x : *series) add("unsteady series", x);
    const auto& sed = s.sedin;
    // A state without size fractions has no sediment values to list. Both twins of a case leave
    // here together, so their lists stay equally long.
    if (sed.NF == 0) return v;
    add("LATQD", hydro.LATQD(1, 1));
    add("QRA", sed.QRA);
    add("GAMDSF", sed.GAMDSF);
    for (int d = 0; d < 10; ++d) add("QDISCH", sed.QDISCH[static_cast<std::size_t>(d)]);
    for (double x : sed.I1QD) add("I1QD", x);
    add("CDVAL 1", sed.CDVAL[0]);
    add("CDVAL 2", sed.CDVAL[1]);
    for (int k = 1; k <= sed.NF; ++k) {
        add("SGGAM", sed.SGGAM(k));
        for (int l = 1; l <= 2; ++l) add("SWGAM", sed.SWGAM(l, k));
    }
    for (int i = 1; i <= s.dims.NSEC; ++i) {
        const std::string at = std::to_string(i);
        add("DEPOF" + at, sed.DEPOF(i));
        add("ZLAYB" + at, sed.ZLAYB(i, 1));
        for (int k = 1; k <= sed.NF; ++k) {
            add("GAMDS" + at, sed.GAMDS(i, k));
            add("PLAYER" + at, sed.PLAYER(i, 1, k));
        }
        // The six cohesive values of a section include some without units; these must come out the
        // same in both files.
        for (int k = 1; k <= 6; ++k) add("COHES" + at + std::to_string(k), sed.COHES(i, k));
        add("RCURV" + at, sed.RCURV(i));
        add("CLOWER" + at, sed.CLOWER(i));
        add("CUPPER" + at, sed.CUPPER(i));
        for (int k = 1; k <= 4; ++k) add("MRCON" + at + std::to_string(k), s.outc.MRCON(i, k));
    }
    return v;
}

TEST(MetricInput, EveryConvertedValueMatchesItsEnglishTwin)
{
    // The flow and rest members are functions, not texts, because each case is written twice, once
    // per unit system. The nt member is an optional NT record.
    struct Case {
        const char* name;
        std::function<std::string(const Twin&)> flow;
        std::function<std::string(const Twin&)> rest;
        std::string nt;
    };
    const auto none = [](const Twin&) { return NO_SEDIMENT; };
    const Case cases[] = {
        {"rating table, sediment by location sets", rating_table, sediment_sets, ""},
        {"rating with discharge records", rating_discharges, none, ""},
        {"stage table", stage_table, none, ""},
        {"reservoir tables, sediment rating", reservoir_table, sediment_rating, ""},
        {"reservoir discharge records", reservoir_discharges, none, ""},
        {"unsteady, stage series", [](const Twin& t) { return unsteady(t, 1); }, none, card("NT", {"3", "2", "0.5"})},
        {"unsteady, discharge series", [](const Twin& t) { return unsteady(t, 2); }, none, card("NT", {"3", "2", "0.5"})},
        {"unsteady, stage-discharge table", [](const Twin& t) { return unsteady(t, 3); }, none, card("NT", {"3", "2", "0.5"})},
    };
    // Together the cases cover the steady downstream boundaries, the three unsteady ones and both
    // forms of the sediment records.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Indexed by the metric flag: 0 is the English list and 1 the metric one.
        std::vector<std::pair<std::string, double>> values[2];
        for (bool metric : {false, true}) {
            const Twin t{metric};
            const std::string rest = c.rest(t);
            // The lateral file must agree with the main file on whether there is sediment, hence
            // the test against NO_SEDIMENT.
            InputRun r(geometry(t, c.nt) + c.flow(t) + rest, {{"side.lat", lateral(t, rest != NO_SEDIMENT)}});
            ASSERT_EQ(r.status, 0) << r.out << r.dbg;
            EXPECT_EQ(r.s.opts.METRIC, metric);
            values[metric] = held(r.s);
        }
        // Has to be fatal, since the loop below indexes both lists up to the length of the first.
        ASSERT_EQ(values[0].size(), values[1].size());
        for (std::size_t k = 0; k < values[0].size(); ++k) {
            const double en = values[0][k].second;
            const double si = values[1][k].second;
            // The relative part is five times the rounding that num permits, leaving room for
            // values computed from several rounded fields. The small constant lets a zero, such as
            // the second station's location, be compared.
            EXPECT_NEAR(si, en, 1e-5 * std::fabs(en) + 1e-12) << values[0][k].first;
        }
    }
}

TEST(MetricInput, SummaryShowsTheValuesOfTheFile)
{
    // The twin files with sediment: each summary shows its own file's values in its own
    // units.
    std::string out[2];
    for (bool metric : {false, true}) {
        const Twin t{metric};
        // A run in a directory is used here because the test reads the printed OUT file, not the
        // model state.
        RunDir d;
        d.write("side.lat", lateral(t, true));
        d.write("run.dat", geometry(t) + rating_table(t) + sediment_sets(t));
        EXPECT_EQ(d.run("run.dat"), 0) << d.read("run.DBG");
        out[metric] = d.read("run.OUT");
        ASSERT_NE(out[metric].find("SUMMARY OF INPUT PARAMETERS"), std::string::npos) << out[metric];
    }
    struct Line {
        const char* english;
        const char* metric;
    };
    // Each pair is the same line from the two files. The first bed is 10 + 2 = 12 ft, printed as
    // 3.6576 m, and a stress of 0.1 lb/ft^2 as 4.788 Pa. Grain sizes keep their numbers, with the
    // mean as sqrt(0.125 * 0.25) = 0.17678. The 0.21 is interpolated at 1000 ft between 0.3 at 100
    // ft and 0.2 at 1100 ft, and must not depend on the units.
    const Line lines[] = {
        {"   #     (ft)                       (ft)                  Coef.\n", "   #     (m)                        (m)                   Coef.\n"},
        {"   1   1.0000E+03    0       0   1.2000E+01", "   1   3.0480E+02    0       0   3.6576E+00"},
        {"   2   0.0000E+00    1       0   9.0000E+00", "   2   0.0000E+00    1       0   2.7432E+00"},
        {"  1   1.2500E-01   2.5000E-01   1.7678E-01   9.0000E+01\n", "  1   1.2500E-01   2.5000E-01   1.7678E-01   1.4417E+03\n"},
        {"   1       1.0000E+03     2.1000E-01", "   1       3.0480E+02     2.1000E-01"},
        {"Silt/clay: threshold for deposition (lb/ft^2):.......  1.0000E-01\n",
         "Silt/clay: threshold for deposition (Pa):............  4.7880E+00\n"},
        {"Silt/clay: threshold for mass erosion (lb/ft^2):.....  3.0000E-01\n",
         "Silt/clay: threshold for mass erosion (Pa):..........  1.4364E+01\n"},
        {"Silt/clay: erosion rate ERSTME (lb/ft^2/h):..........  1.0000E-02\n",
         "  : erosion rate ERSTME (Pa/h):...............  4.7880E-01\n"},
        {"   2      1.0000E-01  2.0000E-01  3.0000E-01  1.0000E+00  1.0000E-02     5.0\n",
         "   2      4.7880E+00  9.5761E+00  1.4364E+01  1.0000E+00  4.7880E-01     5.0\n"},
        {"                        Station #       curvature (ft)\n", "                        Station #       curvature (m)\n"},
        {"                             2             6.0000E+02\n", "                             2             1.8288E+02\n"},
        {"    1      5.0000E+00    2.5000E+01\n", "    1      1.5240E+00    7.6200E+00\n"},
        {"    2      0.0000E+00    2.0000E+01    1.0000E+00    3.0000E+01\n",
         "    2      0.0000E+00    6.0960E+00    3.0480E-01    9.1440E+00\n"},
    };
    // Both files are searched for their own form of the line, so a heading in one system above
    // numbers in the other would fail.
    for (const auto& l : lines) {
        EXPECT_NE(out[0].find(l.english), std::string::npos) << l.english << "\n" << out[0];
        EXPECT_NE(out[1].find(l.metric), std::string::npos) << l.metric << "\n" << out[1];
    }
}

TEST(MetricInput, ReportsEchoMetricValuesAsWritten)
{
    // A station 20 km down the valley, a 200 m wide channel, 1234.56 m^3/s and a lateral
    // inflow of 12.34567 m^3/s, a downstream stage of 100.25 m: every report shows them
    // exactly as the file gives them.
    RunDir d;
    // Seven significant digits in the 8 columns of the field, covering both steps of the run.
    d.write("side.lat", "DD     2 12.34567\n");
    d.write("run.dat", "TT metric echo\nMT\n" + card("NS", {"2"}) + card("ST", {"20000", "4", "0", "0"}) +
                           card("ND", {"1", "9999"}) + card("XS", {"0", "105.5", "0", "95.5", "200", "95.5", "200", "105.5"}) +
                           card("RH", {"0.03"}) + card("ST", {"19000", "4", "1", "0"}) + card("ND", {"1", "9999"}) +
                           card("XS", {"0", "105", "0", "95", "200", "95", "200", "105"}) + card("RH", {"0.03"}) +
                           "LI side.lat\n" + card("IT", {"2", "1", "1"}) + "QQ      TABLE\nSS      STAGE     TABLE\n" +
                           card("TL", {"1"}) + card("SQ", {"2", "1234.56", "100.25"}) + card("PR", {"0", "1"}) +
                           card("PX", {"1"}) + card("PW", {"1"}) + "END\n");
    ASSERT_EQ(d.run("run.dat"), 0) << d.read("run.DBG");
    const std::string out = d.read("run.OUT");
    // The reports round to their own number of digits, so 1234.56 appears as 1.2346E+03. A value
    // that went to feet and back with unequal factors would show in the last digits.
    for (const char* text : {"   1   2.0000E+04    0       0   9.5500E+01", "   2   1.9000E+04    1       0   9.5000E+01",
                             "DISCHARGE IS  1.2346E+03 M^3/S", "Q LATERAL =  1.2346E+01 M^3/S", "DISCHARGE =  1.2346E+03 M^3/S",
                             "  2  1.9000E+04  1.00250E+02"})
        EXPECT_NE(out.find(text), std::string::npos) << text << "\n" << out;
    const std::string xpl = d.read("run.XPL");
    // The section plot file gives a header with the location and the number of points, then
    // elevation before lateral position, the reverse of the XS record. The values include no
    // walls.
    EXPECT_NE(xpl.find(" 20000 4 1\n  1.05500E+02  0.00000E+00\n  9.55000E+01  0.00000E+00\n"
                       "  9.55000E+01  2.00000E+02\n  1.05500E+02  2.00000E+02\n"
                       " 19000 4 1\n  1.05000E+02  0.00000E+00\n  9.50000E+01  0.00000E+00\n"),
              std::string::npos)
        << xpl;
    const std::string wpl = d.read("run.WPL");
    EXPECT_NE(wpl.find(" 2 0 0\n  2.00000E+04  9.55000E+01   0\n  1.90000E+04  9.50000E+01   0\n"), std::string::npos) << wpl;
    // The discharge is written without an exponent here, so all six digits of the input have to
    // return from the conversion.
    EXPECT_NE(wpl.find(" 2 1234.56 2\n"), std::string::npos) << wpl;
    // The last row of a profile gives location, bed and stage: the water stands at 100.25 m over a
    // bed at 95 m.
    EXPECT_NE(wpl.find("  1.90000E+04  9.50000E+01  1.00250E+02\n"), std::string::npos) << wpl;
}

} // namespace
