// The CSV time series: one row per station and step, in the run's units, agreeing with the
// report; and the plotting program that reads it.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>

#include "bed/sediment_fixture.hpp"
#include "test_support.hpp"

using torven::test::card;
using torven::test::RunDir;

namespace {

// A three-section rectangular reach, written in metres (with record MT) or, as its twin,
// in feet; the English numbers are the metric ones converted and rounded to the columns.
std::string reach_deck(bool metric)
{
    const double lf = metric ? 1.0 : 1.0 / 0.3048;
    const double qf = metric ? 1.0 : 1.0 / (0.3048 * 0.3048 * 0.3048);
    const auto num = [](double x, int decimals = 4) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%.*f", decimals, x);
        return std::string(buf);
    };
    std::string text = "TT CSV test reach\n";
    if (metric) text += "MT\n";
    text += card("NS", {"3"});
    const double sta[3] = {600.0, 300.0, 0.0}, bed[3] = {10.3, 10.15, 10.0};
    for (int i = 0; i < 3; ++i) {
        const std::string lo = num(bed[i] * lf), hi = num((bed[i] + 3.0) * lf), w = num(6.0 * lf);
        // The downstream section is the control that holds the stage of the table.
        text += card("ST", {num(sta[i] * lf, 1), "4", i == 2 ? "1" : "0", "0"}) + card("ND", {"1", num(300.0 * lf)}) +
                card("XS", {"0", hi, "0", lo, w, lo, w, hi}) + card("RH", {"0.030"});
    }
    text += card("IT", {"3", "1", "1"}) + "QQ      TABLE\nSS      STAGE     TABLE\n" + card("TL", {"3"});
    const double q[3] = {8.0, 12.0, 10.0}, h[3] = {11.2, 11.5, 11.3};
    for (int k = 0; k < 3; ++k) text += card("SQ", {"1", num(q[k] * qf), num(h[k] * lf)});
    return text + card("PR", {"0", "1"}) + "END\n";
}

struct Csv {
    std::vector<std::string> header;
    std::vector<std::vector<double>> rows;
    double at(std::size_t row, const std::string& col) const
    {
        for (std::size_t c = 0; c < header.size(); ++c)
            if (header[c] == col) return rows[row][c];
        ADD_FAILURE() << "no column " << col;
        return 0.0;
    }
};

Csv read_csv(const std::string& text)
{
    Csv csv;
    std::istringstream in(text);
    std::string line;
    bool first = true;
    while (std::getline(in, line)) {
        std::istringstream l(line);
        std::string cell;
        std::vector<double> row;
        while (std::getline(l, cell, ',')) {
            if (first) csv.header.push_back(cell);
            else row.push_back(std::stod(cell));
        }
        if (!first) csv.rows.push_back(row);
        first = false;
    }
    return csv;
}

// Every results table of the report, in order: (wsel, velocity, egl, froude) by station.
std::vector<std::vector<std::array<double, 4>>> results_tables(const std::string& out)
{
    std::vector<std::vector<std::array<double, 4>>> tables;
    for (auto at = out.find("RESULTS OF BACKWATER COMPUTATIONS"); at != std::string::npos;
         at = out.find("RESULTS OF BACKWATER COMPUTATIONS", at + 1)) {
        std::istringstream in(out.substr(out.find(std::string(80, '*'), out.find("NUMBER", at)) + 81));
        std::string line;
        std::vector<std::array<double, 4>> t;
        while (std::getline(in, line)) {
            std::istringstream l(line);
            int i;
            double sta, wsel, area, vel, egl, fr;
            if (!(l >> i >> sta >> wsel >> area >> vel >> egl >> fr)) break;
            t.push_back({wsel, vel, egl, fr});
        }
        tables.push_back(t);
    }
    return tables;
}

TEST(CsvSeries, OneRowPerStationAndStepAgreeingWithTheReport)
{
    RunDir d;
    d.write("run.dat", reach_deck(false));
    ASSERT_EQ(d.run("run.dat"), 0) << d.read("run.DBG");
    const Csv csv = read_csv(d.read("run.csv"));
    EXPECT_EQ(csv.header, (std::vector<std::string>{"step", "time_days", "station", "location_ft", "discharge_cfs",
                                                    "wsel_ft", "thalweg_ft", "egl_ft", "velocity_fps", "froude",
                                                    "top_width_ft"}));
    ASSERT_EQ(csv.rows.size(), 9u);
    const auto tables = results_tables(d.read("run.OUT"));
    ASSERT_EQ(tables.size(), 3u);
    for (std::size_t r = 0; r < csv.rows.size(); ++r) {
        const auto step = static_cast<std::size_t>(csv.at(r, "step")), sta = static_cast<std::size_t>(csv.at(r, "station"));
        ASSERT_EQ(step, r / 3 + 1);
        ASSERT_EQ(sta, r % 3 + 1);
        EXPECT_DOUBLE_EQ(csv.at(r, "time_days"), static_cast<double>(step));
        const auto& printed = tables[step - 1][sta - 1];
        // The report prints five decimals of the mantissa (ES12.5).
        const char* cols[4] = {"wsel_ft", "velocity_fps", "egl_ft", "froude"};
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(csv.at(r, cols[c]), printed[c], 6e-6 * std::abs(printed[c])) << cols[c] << " row " << r;
        // Mass: discharge is velocity times the rectangle's area.
        const double depth = csv.at(r, "wsel_ft") - csv.at(r, "thalweg_ft");
        EXPECT_NEAR(csv.at(r, "velocity_fps") * depth * csv.at(r, "top_width_ft"), csv.at(r, "discharge_cfs"),
                    1e-5 * csv.at(r, "discharge_cfs")); // the section keeps a sliver beside its walls
    }
    // The downstream station holds the stage of the table.
    EXPECT_NEAR(csv.at(8, "wsel_ft"), 11.3 / 0.3048, 1e-4);
}

TEST(CsvSeries, MetricRunWritesItsOwnUnits)
{
    RunDir d;
    d.write("en.dat", reach_deck(false));
    d.write("si.dat", reach_deck(true));
    ASSERT_EQ(d.run("en.dat"), 0) << d.read("en.DBG");
    ASSERT_EQ(d.run("si.dat"), 0) << d.read("si.DBG");
    const Csv en = read_csv(d.read("en.csv")), si = read_csv(d.read("si.csv"));
    EXPECT_EQ(si.header[3], "location_m");
    EXPECT_EQ(si.header[4], "discharge_m3s");
    ASSERT_EQ(en.rows.size(), si.rows.size());
    const double ft = 0.3048, cfs = ft * ft * ft;
    const struct {
        const char* en;
        const char* si;
        double factor, tol;
    } cols[] = {{"location_ft", "location_m", ft, 1e-4},  {"discharge_cfs", "discharge_m3s", cfs, 1e-5},
                {"wsel_ft", "wsel_m", ft, 1e-4},          {"thalweg_ft", "thalweg_m", ft, 1e-4},
                {"egl_ft", "egl_m", ft, 1e-4},            {"velocity_fps", "velocity_ms", ft, 1e-4},
                {"froude", "froude", 1.0, 1e-4},          {"top_width_ft", "top_width_m", ft, 1e-4}};
    for (std::size_t r = 0; r < en.rows.size(); ++r)
        for (const auto& c : cols)
            EXPECT_NEAR(si.at(r, c.si), en.at(r, c.en) * c.factor, c.tol * std::max(1.0, std::abs(si.at(r, c.si))))
                << c.si << " row " << r;
    EXPECT_NEAR(si.at(8, "wsel_m"), 11.3, 1e-4);
}

// Outflowing load of every sub-step from the step table, tons/day.
std::vector<double> qdb_outflow(const std::string& qdb)
{
    std::vector<double> rows;
    std::istringstream in(qdb.substr(qdb.find(std::string(130, '-'))));
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream l(line);
        int it;
        double q, qs;
        if (l >> it >> q >> qs) rows.push_back(qs);
    }
    return rows;
}

TEST(CsvSeries, SedimentColumnsFollowTheBedAndTheOutflow)
{
    using torven::test::Reach;
    using torven::test::SedRun;
    Reach r;
    r.nitrqs = 1;
    r.qs = 2000.0; // more than the reach carries: it aggrades from upstream
    r.classes = {{0.25, 0.5}, {0.5, 1.0}};
    r.bed = {40.0, 60.0};
    r.inflow_pf = {40.0, 60.0};
    Reach si = r;
    si.metric = true;
    SedRun en(torven::test::reach_deck(r)), mt(torven::test::reach_deck(si));
    ASSERT_EQ(en.status, 0) << en.read("DBG");
    ASSERT_EQ(mt.status, 0) << mt.read("DBG");
    const Csv csv = read_csv(en.read("csv")), csm = read_csv(mt.read("csv"));
    ASSERT_EQ(csv.header.size(), 15u);
    EXPECT_EQ(csv.header[11], "bed_change_ft");
    EXPECT_EQ(csm.header[12], "sed_out_tonnes_per_day");
    EXPECT_EQ(csm.header[14], "sed_in_tonnes_per_day");
    const auto nsec = static_cast<std::size_t>(r.nsec);
    ASSERT_EQ(csv.rows.size(), nsec * static_cast<std::size_t>(r.nts));

    // The load leaving the reach is the step table's, step by step.
    const auto qdb = qdb_outflow(en.read("QDB"));
    ASSERT_EQ(qdb.size(), static_cast<std::size_t>(r.nts));
    for (std::size_t k = 0; k < qdb.size(); ++k) {
        const double v = csv.at((k + 1) * nsec - 1, "sed_out_tons_per_day");
        EXPECT_NEAR(v, qdb[k], 6e-6 * std::abs(qdb[k])) << "step " << k + 1;
    }
    // The load entering a station: the inflow at the head, what the station above lets go
    // further down.
    for (std::size_t k = 0; k < csv.rows.size(); ++k) {
        const double in = csv.at(k, "sed_in_tons_per_day");
        if (k % nsec == 0)
            EXPECT_NEAR(in, r.qs, 1e-9 * r.qs) << k;
        else
            EXPECT_NEAR(in, csv.at(k - 1, "sed_out_tons_per_day"), 1e-9 * in) << k;
    }
    // The bed as the run left it: the thalweg's change since the survey, and the median
    // size within the two classes of the bed.
    const std::size_t last = csv.rows.size() - nsec;
    for (std::size_t i = 0; i < nsec; ++i) {
        const int I = static_cast<int>(i) + 1;
        EXPECT_DOUBLE_EQ(csv.at(last + i, "thalweg_ft"), en.s.geometry.THALWEG(I)) << I;
        EXPECT_NEAR(csv.at(last + i, "bed_change_ft"), en.s.geometry.THALWEG(I) - r.bed_at(I), 1e-9) << I;
        const double d50 = csv.at(last + i, "d50_mm");
        EXPECT_GT(d50, 0.25);
        EXPECT_LT(d50, 1.0);
    }
    // Overloaded, the reach aggrades from its head.
    EXPECT_GT(csv.at(last, "bed_change_ft"), 0.01);
    // The metric twin writes metres and tonnes.
    ASSERT_EQ(csm.rows.size(), csv.rows.size());
    for (std::size_t k = 0; k < csv.rows.size(); ++k) {
        EXPECT_NEAR(csm.at(k, "bed_change_m"), csv.at(k, "bed_change_ft") * 0.3048,
                    1e-3 * std::abs(csm.at(k, "bed_change_m")) + 2e-4) << k;
        EXPECT_NEAR(csm.at(k, "sed_out_tonnes_per_day"), csv.at(k, "sed_out_tons_per_day") * 0.90718474,
                    1e-3 * csv.at(k, "sed_out_tons_per_day")) << k;
        EXPECT_NEAR(csm.at(k, "d50_mm"), csv.at(k, "d50_mm"), 1e-3) << k;
        EXPECT_NEAR(csm.at(k, "sed_in_tonnes_per_day"), csv.at(k, "sed_in_tons_per_day") * 0.90718474,
                    1e-3 * csv.at(k, "sed_in_tons_per_day")) << k;
    }
}

// Every hydraulic results table of the report, steady or unsteady, in order: one row per
// station of (location, wsel, area, velocity, egl, froude).
std::vector<std::vector<std::array<double, 6>>> hydraulic_tables(const std::string& out)
{
    std::vector<std::vector<std::array<double, 6>>> tables;
    for (auto at = out.find("  ENERGY GRADE    FROUDE"); at != std::string::npos;
         at = out.find("  ENERGY GRADE    FROUDE", at + 1)) {
        std::istringstream in(out.substr(out.find(std::string(80, '*'), at) + 81));
        std::string line;
        std::vector<std::array<double, 6>> t;
        while (std::getline(in, line)) {
            std::istringstream l(line);
            int i;
            double sta, wsel, area, vel, egl, fr;
            if (!(l >> i >> sta >> wsel >> area >> vel >> egl >> fr)) break;
            t.push_back({sta, wsel, area, vel, egl, fr});
        }
        tables.push_back(t);
    }
    return tables;
}

// The load leaving each station in every step from the report's stream-tube tables, summed
// over the tubes: tons per step, by step and station.
std::vector<std::vector<double>> tube_loads(const std::string& out, int ntube, int nsec)
{
    std::vector<std::vector<double>> steps;
    int tube = 0;
    for (auto at = out.find("STREAM TUBE NO."); at != std::string::npos; at = out.find("STREAM TUBE NO.", at + 1)) {
        if (tube % ntube == 0) steps.emplace_back(static_cast<std::size_t>(nsec), 0.0);
        ++tube;
        std::istringstream in(out.substr(out.find("(FT)", at)));
        std::string line;
        std::getline(in, line);
        std::getline(in, line); // the rule under the heading
        for (int i = 0; i < nsec && std::getline(in, line); ++i) {
            std::istringstream l(line);
            int sta;
            double x, load;
            if (l >> sta >> x >> load) steps.back()[static_cast<std::size_t>(sta - 1)] += load;
        }
    }
    return steps;
}

TEST(CsvSeries, EveryColumnOfEveryKindOfRunAgreesWithTheReport)
{
    // Steady and unsteady runs over a moving bed, and a pool routed at a dam, on the
    // trapezoid of the sediment reach (bed 80 ft wide, banks 1.25 horizontal per vertical)
    // in three tubes. Every step is printed. Each row's figures are those of the step's
    // results table, its discharge the table's velocity times its area; in the first
    // step, whose profile runs over the surveyed bed, the top width is the trapezoid's at
    // the row's stage. The sediment leaving each station is the sum of the loads the
    // stream-tube tables give it.
    using torven::test::Reach;
    Reach base = torven::test::graded_reach();
    base.nts = 3;
    base.nitrqs = 1;
    base.iprint = 0;
    base.qsteps = {1000, 3000, 2000};
    struct Kind {
        const char* name;
        std::string deck;
    };
    std::vector<Kind> kinds;
    kinds.push_back({"steady", torven::test::reach_deck(base)});
    {
        Reach r = base;
        r.unsteady = true;
        kinds.push_back({"unsteady", torven::test::reach_deck(r)});
    }
    kinds.push_back({"reservoir", torven::test::reservoir_deck(base)});
    for (const auto& kind : kinds) {
        RunDir d;
        d.write("run.dat", kind.deck);
        ASSERT_EQ(d.run("run.dat"), 0) << kind.name << "\n" << d.read("run.OUT").substr(0, 3000);
        const Csv csv = read_csv(d.read("run.csv"));
        const auto tables = hydraulic_tables(d.read("run.OUT"));
        const auto nsec = static_cast<std::size_t>(base.nsec);
        ASSERT_EQ(tables.size(), static_cast<std::size_t>(base.nts)) << kind.name;
        ASSERT_EQ(csv.rows.size(), nsec * tables.size()) << kind.name;
        const auto loads = tube_loads(d.read("run.OUT"), base.ntube, base.nsec);
        ASSERT_EQ(loads.size(), tables.size()) << kind.name;
        for (std::size_t r = 0; r < csv.rows.size(); ++r) {
            const auto step = static_cast<std::size_t>(csv.at(r, "step"));
            const auto sta = static_cast<std::size_t>(csv.at(r, "station"));
            ASSERT_EQ(step, r / nsec + 1) << kind.name;
            ASSERT_EQ(sta, r % nsec + 1) << kind.name;
            ASSERT_EQ(tables[step - 1].size(), nsec) << kind.name;
            const auto& printed = tables[step - 1][sta - 1];
            // The report prints five decimals of the mantissa (ES12.5; the location ES12.4).
            const struct {
                const char* col;
                double value, tol;
            } checks[] = {
                {"location_ft", printed[0], 6e-5},
                {"wsel_ft", printed[1], 6e-6},
                {"velocity_fps", printed[3], 6e-6},
                {"egl_ft", printed[4], 6e-6},
                {"froude", printed[5], 6e-6},
                {"discharge_cfs", printed[3] * printed[2], 1.2e-5},
                // Steps of one day in one sub-step; three loads of ES13.4 each.
                {"sed_out_tons_per_day", loads[step - 1][sta - 1], 6e-5},
            };
            for (const auto& c : checks)
                EXPECT_NEAR(csv.at(r, c.col), c.value, c.tol * std::abs(c.value) + 1e-9)
                    << kind.name << ": " << c.col << ", step " << step << ", station " << sta;
            // The thalweg is the bed the step leaves, its change counted from the survey.
            const double bed = base.bed_at(static_cast<int>(sta));
            EXPECT_NEAR(csv.at(r, "thalweg_ft") - csv.at(r, "bed_change_ft"), bed, 1e-9)
                << kind.name << ", step " << step << ", station " << sta;
            if (step != 1) continue;
            EXPECT_NEAR(csv.at(r, "top_width_ft"), 80.0 + 2.5 * (csv.at(r, "wsel_ft") - bed), 1e-6)
                << kind.name << ", station " << sta;
        }
    }
}

bool is_png(const std::string& bytes)
{
    return bytes.size() > 1000 && bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0;
}

TEST(PlotProgram, WritesTheFiguresOfARunAndRefusesABrokenTable)
{
    RunDir d;
    d.write("run.dat", reach_deck(false));
    ASSERT_EQ(d.run("run.dat"), 0);
    const std::string plot = std::string("'") + TORVEN_PLOT + "' ";
    const std::string cmd = plot + "'" + d.path("run.csv") + "' > '" + d.path("plot.txt") + "' 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << d.read("plot.txt");
    for (const char* name : {"run_profile.png", "run_outflow.png", "run_stage.png"})
        EXPECT_TRUE(is_png(d.read(name))) << name;
    EXPECT_FALSE(d.exists("run_bedchange.png")); // no sediment, no bed change

    // A table cut in the middle of a row, and a file that is no table of ours.
    const std::string whole = d.read("run.csv");
    d.write("cut.csv", whole.substr(0, whole.size() - 20));
    d.write("other.csv", "a,b,c\n1,2,3\n");
    for (const char* name : {"cut.csv", "other.csv"}) {
        const std::string bad = plot + "'" + d.path(name) + "' > '" + d.path("err.txt") + "' 2>&1";
        EXPECT_NE(std::system(bad.c_str()), 0) << name;
        const std::string err = d.read("err.txt");
        EXPECT_EQ(err.rfind("torven-plot: ", 0), 0u) << err;
        EXPECT_EQ(err.find("Traceback"), std::string::npos) << err;
    }
    EXPECT_NE(d.read("err.txt").find("not a torven CSV"), std::string::npos);
}

TEST(PlotProgram, SedimentBudgetAddsUpTheInflowAndOutflow)
{
    torven::test::Reach r;
    r.qs = 2000.0; // tons/day at the head, every one of the 6 daily steps
    RunDir d;
    d.write("sed.dat", torven::test::reach_deck(r));
    ASSERT_EQ(d.run("sed.dat"), 0) << d.errors;
    const std::string plot = std::string("'") + TORVEN_PLOT + "' '" + d.path("sed.csv") + "' > '" + d.path("plot.txt") + "' 2>&1";
    ASSERT_EQ(std::system(plot.c_str()), 0) << d.read("plot.txt");
    for (const char* name : {"sed_budget.png", "sed_bedchange.png", "sed_outflow.png"}) EXPECT_TRUE(is_png(d.read(name))) << name;
    // The budget's figures: all that entered is the inflow of the head, and what the bed
    // stored is what entered less what left at the downstream end.
    const std::string script = "import sys, types\n"
                               "tp = types.ModuleType('tp')\n"
                               "exec(compile(open(sys.argv[1]).read(), sys.argv[1], 'exec'), tp.__dict__)\n"
                               "run = tp.Run(sys.argv[2])\n"
                               "t, cin, cout, stored = tp.budget(run)\n"
                               "out = run.col('sed_out_tons_per_day')\n"
                               "last = [out[i] for i in run.rows_where('station', run.stations[-1])]\n"
                               "print(t[-1], cin[-1], cout[-1], stored[-1], sum(last))\n";
    d.write("budget.py", script);
    const std::string cmd = "/usr/bin/python3 '" + d.path("budget.py") + "' '" + std::string(TORVEN_PLOT) + "' '" +
                            d.path("sed.csv") + "' > '" + d.path("budget.txt") + "' 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << d.read("budget.txt");
    std::istringstream in(d.read("budget.txt"));
    double days = 0, cin = 0, cout = 0, stored = 0, out_rates = 0;
    in >> days >> cin >> cout >> stored >> out_rates;
    EXPECT_DOUBLE_EQ(days, 6.0);
    EXPECT_NEAR(cin, 2000.0 * 6.0, 1e-6);
    EXPECT_NEAR(cout, out_rates * 1.0, 1e-6 * cout); // daily steps
    EXPECT_NEAR(stored, cin - cout, 1e-9 * cin);
}

TEST(PlotProgram, ARunThatStoppedIsMarkedInItsTableAndOnItsFigures)
{
    // Two steps of 100 ft^3/s, then a discharge no 20 ft channel can carry below its walls.
    RunDir d;
    std::string deck = torven::test::two_section_head() + torven::test::rating_flow(3, "100");
    deck.replace(deck.find("TQ   100     100     100"), 24, "TQ   100     100    3E12");
    d.write("run.dat", deck + torven::test::card("PR", {"0", "1"}) + "END\n");
    ASSERT_EQ(d.run("run.dat"), 1);
    // The steps before the stop are all there, then the mark.
    const std::string csv = d.read("run.csv");
    const Csv table = read_csv(csv.substr(0, csv.find("# run stopped")));
    EXPECT_EQ(table.rows.size(), 4u);
    EXPECT_NE(csv.find("\n# run stopped at step 3: ERROR: the water surface at station 1 in time step 3 rises above "
                       "99999 ft; the top"),
              std::string::npos)
        << csv;
    EXPECT_EQ(csv.back(), '\n');

    const std::string plot = std::string("'") + TORVEN_PLOT + "' '" + d.path("run.csv") + "' > '" + d.path("plot.txt") +
                             "' 2> '" + d.path("note.txt") + "'";
    ASSERT_EQ(std::system(plot.c_str()), 0) << d.read("note.txt");
    EXPECT_TRUE(is_png(d.read("run_profile.png")));
    EXPECT_EQ(d.read("note.txt").rfind("torven-plot: " + d.path("run.csv") + ": run stopped at step 3 (ERROR: the water", 0),
              0u)
        << d.read("note.txt");
}

} // namespace
