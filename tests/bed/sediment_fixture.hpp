#pragma once
// A small straight sand-bed reach for whole sediment runs: trapezoidal sections 100 ft
// wide at the top and 80 ft at the bed, a uniform slope, a downstream stage at normal
// depth, and the sediment records built from a few parameters. The run keeps its state
// for inspection.
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "driver/driver.hpp"
#include "test_support.hpp"

namespace torven::test {

struct Reach {
    int nsec = 5;
    double dx = 500.0;     // ft between sections
    double slope = 0.001;
    double zdown = 100.0;  // ft, bed of the last section
    double q = 1000.0;     // ft^3/s
    double n = 0.025;      // Manning
    int nts = 6;
    int nitrqs = 2;
    double dt = 1.0;       // days
    int ntube = 1;
    int ised = 1;
    int nalt = 0;          // record SE field 2 (0: default)
    int selim = 0;         // record SE field 6 (0: default)
    std::string inflow = "QS"; // "QS" (qs tons/day) or "EQUI"
    double qs = 0.0;       // tons/day
    std::vector<std::pair<double, double>> classes = {{0.4, 0.6}}; // mm
    std::vector<double> bed = {100.0};     // percent by fraction
    std::vector<double> inflow_pf = {100.0};
    std::string gradation;      // IQ/IS or I1 records in place of the single IS record
    std::vector<double> qsteps; // discharge of each step (empty: q every step)
    int tributary_at = 0;       // station with tributary storage (0: none)
    double gamd = 100.0;   // lb/ft^3, dry specific weight of the deposits
    std::string extra_sediment; // records placed after IS (CV, AR)
    std::string limits;         // LM records, placed after the AR record
    std::string cohesive;       // records placed after the bed material (CS, C0, CH)
    bool bank_off = true;
    int lateral_at = 0;    // station with a lateral inflow (0: none)
    std::string lateral_file;
    int transmissive_at = 0;
    int trans_kind = 1;    // 1 no mixing, 2 mixing
    int iprint = -2;
    int nprint = 1;
    std::string noneq;     // NE/N0/NA records
    bool metric = false;
    std::string closing;   // records between PR and END (MR)
    bool unsteady = false; // flow option 2: a flood of 1.5 q at mid-run, hydraulic steps of 2 hours
    bool fixed_steps = false; // the word FIXED on record IT: the sub-steps as given, on the step's one profile

    double bed_at(int i) const { return zdown + slope * dx * (nsec - i); }
};

// Normal depth of the reach's trapezoid (bed 80 ft, banks 1.25 horizontal per vertical).
inline double normal_depth(const Reach& r)
{
    const auto K = [&](double h) {
        const double A = h * (80.0 + 1.25 * h);
        const double P = 80.0 + 2.0 * h * std::sqrt(1.0 + 1.25 * 1.25);
        return 1.486 / r.n * A * std::pow(A / P, 2.0 / 3.0);
    };
    double lo = 0.01, hi = 7.9;
    for (int k = 0; k < 200; ++k) {
        const double mid = 0.5 * (lo + hi);
        (K(mid) * std::sqrt(r.slope) < r.q ? lo : hi) = mid;
    }
    return 0.5 * (lo + hi);
}

inline std::string num(double v)
{
    std::ostringstream o;
    o.precision(7);
    o << v;
    return o.str();
}

inline std::string it_record(const Reach& r)
{
    std::vector<std::string> fields = {std::to_string(r.nts), std::to_string(r.nitrqs), num(r.dt)};
    if (r.fixed_steps) fields.push_back("FIXED");
    return card("IT", fields);
}

inline std::string reach_deck(const Reach& r)
{
    const double lf = r.metric ? 0.3048 : 1.0; // lengths written in the deck's unit
    const double qf = r.metric ? 0.02832 : 1.0;
    const double wf = r.metric ? 0.9072 : 1.0; // tons to tonnes
    const double gf = r.metric ? 1.0 / 0.06243 : 1.0;
    std::string t = "TT sediment test reach\n";
    if (r.metric) t += "MT\n";
    t += card("NS", {std::to_string(r.nsec), "12"});
    for (int i = 1; i <= r.nsec; ++i) {
        const double z = r.bed_at(i);
        const int sw = i == r.nsec ? 1 : 0;
        const std::string trans = i == r.transmissive_at ? std::to_string(r.trans_kind) : "0";
        t += card("ST", {num(r.dx * (r.nsec - i) * lf), "4", std::to_string(sw), std::to_string(sw), "0", "0", "0", trans});
        t += card("ND", {"1", num(1000.0 * lf)});
        t += card("XS", {"0", num((z + 8.0) * lf), num(10.0 * lf), num(z * lf), num(90.0 * lf), num(z * lf),
                         num(100.0 * lf), num((z + 8.0) * lf)});
        t += card("RH", {num(r.n)});
        if (i == r.lateral_at) t += "LI side.lat\n";
        if (i == r.tributary_at) t += card("TI", {"2.0e6", "1.5", num(r.zdown)});
    }
    if (r.unsteady) {
        const double stage = r.zdown + normal_depth(r);
        const double hours = r.nts * r.dt * 24.0;
        const auto series = [](const char* id, double a, double b) {
            std::string f = num(a), g = num(b);
            return std::string(id) + std::string(14 - f.size(), ' ') + f + std::string(8 - g.size(), ' ') + g + "\n";
        };
        t += card("NT", {std::to_string(r.ntube), "2", "2"});
        t += it_record(r);
        t += card("UT", {"2", "3"}) + series("UB", 0.0, r.q * qf) + series("UB", hours / 2.0, 1.5 * r.q * qf) +
             series("UB", hours, r.q * qf);
        t += card("DT", {"1", "1"}) + series("DB", 0.0, stage * lf);
    } else {
        t += card("NT", {std::to_string(r.ntube)});
        t += it_record(r);
        t += "QQ      TABLE\nSS      STAGE     TABLE\n" + card("TL", {std::to_string(r.nts)});
        for (int k = 0; k < r.nts; ++k) {
            Reach step = r;
            if (!r.qsteps.empty()) step.q = r.qsteps[static_cast<std::size_t>(k)];
            const double stage = r.zdown + normal_depth(step);
            t += card("SQ", {"1", num(step.q * qf), num(stage * lf)});
        }
    }
    t += card("SE", {std::to_string(r.ised), std::to_string(r.nalt), "0", "0", "0", std::to_string(r.selim)});
    t += r.noneq;
    if (r.inflow == "EQUI") t += "QR EQUI\n";
    else t += card("QS", {std::to_string(r.nts), num(r.qs * wf)});
    t += card("TM", {std::to_string(r.nts), "68"});
    t += card("SF", {std::to_string(r.classes.size()), num(r.gamd * gf)});
    for (const auto& [dl, du] : r.classes) t += card("SG", {num(dl), num(du)});
    std::vector<std::string> sd;
    for (double p : r.bed) sd.push_back(num(p));
    for (int i = 1; i <= r.nsec; ++i) t += card("SD", sd);
    t += r.cohesive;
    if (!r.gradation.empty()) {
        t += r.gradation;
    } else {
        t += card("IQ", {"1", num(r.q * qf)});
        std::string isrec = "IS      ";
        for (double p : r.inflow_pf) isrec += std::string(8 - num(p).size(), ' ') + num(p);
        t += isrec + "\n";
    }
    t += r.extra_sediment;
    if (r.bank_off) t += card("AR", {"-1", "-1"});
    t += r.limits;
    t += card("PR", {std::to_string(r.iprint), std::to_string(r.nprint)}) + r.closing + "END\n";
    return t;
}

// A reach of three tubes over a bed of four sand and gravel classes, fed with 500 tons/day
// of a mixture of the same classes.
inline Reach graded_reach()
{
    Reach r;
    r.ntube = 3;
    r.classes = {{0.125, 0.25}, {0.25, 0.5}, {0.5, 1.0}, {1.0, 2.0}};
    r.bed = {20.0, 40.0, 30.0, 10.0};
    r.inflow_pf = {25.0, 40.0, 25.0, 10.0};
    r.qs = 500.0;
    return r;
}

// The deck of the reach with its last section a dam: the pool routed from the inflow and
// the dam's outflow of 800 ft^3/s.
inline std::string reservoir_deck(const Reach& r)
{
    std::string deck = reach_deck(r);
    const auto from = deck.find("QQ"), to = deck.find("\nSE") + 1;
    const std::string n = std::to_string(r.nts);
    deck.replace(from, to - from,
                 "QQ      DISCRETIZED\nSS      DISCHARGE DISCHARGE\n" + card("HR", {"2", "106", "101", "107.5"}) +
                     card("DD", {n, "1000"}) + card("RQ", {n, "800"}));
    return deck;
}

// MR records of the reach, one per station: left and right constraints as given (blank
// when empty), the lower constraint at the station's bed when `floor` (blank otherwise),
// and the check interval on the first record.
inline std::string mr_records(const Reach& r, int nmin, bool floor = false, const std::string& left = "",
                              const std::string& right = "")
{
    const double lf = r.metric ? 0.3048 : 1.0;
    std::string t;
    for (int i = 1; i <= r.nsec; ++i)
        t += card("MR", {left, right, floor ? num(r.bed_at(i) * lf) : "", "", i == 1 ? std::to_string(nmin) : ""});
    return t;
}

// LM records of the reach: the scour limit `below` ft under each station's bed and the
// deposition limit `above` ft over it; a negative offset leaves the field blank. The
// scour limit stands in a field of six columns.
inline std::string lm_records(const Reach& r, double below, double above)
{
    const double lf = r.metric ? 0.3048 : 1.0;
    std::string t;
    for (int i = 1; i <= r.nsec; ++i) {
        std::ostringstream low;
        low.precision(5);
        low << (r.bed_at(i) - below) * lf;
        t += card("LM", {below >= 0.0 ? low.str().substr(0, 6) : "", above >= 0.0 ? num((r.bed_at(i) + above) * lf) : ""});
    }
    return t;
}

// A whole run in this process, keeping the model state and the points the sections had
// when the input was read.
struct SedRun {
    RunDir dir;
    ModelState s;
    int status = 0;
    std::string console;
    Geometry initial;

    explicit SedRun(const std::string& deck, const std::string& lateral = "", bool reuse_profiles = true)
    {
        s.pcache.REUSE = reuse_profiles;
        dir.write("run.dat", deck);
        if (!lateral.empty()) dir.write("side.lat", lateral);
        std::istringstream in;
        std::ostringstream out;
        s.console.in = &in;
        s.console.out = &out;
        try {
            read_input(s, {"torven", dir.path("run.dat")});
            initial = s.geometry;
            run_model(s);
        } catch (const RunStop& stop) {
            status = stop.status;
        }
        close_reports(s);
        console = out.str();
    }
    std::string read(const std::string& ext) const { return dir.read("run." + ext); }

    // Bulk volume the bed of section I gained since the input was read, ft^3: the area
    // between the initial and the present bed lines across the section (the change of
    // the area under any level above the points) times the reach length of the section.
    double points_volume(int I) const
    {
        const auto area = [I](const Geometry& g) {
            double a = 0.0;
            for (int j = 3; j < g.NPOINTS(I) + 2; ++j) a += (g.XPT(I, j + 1) - g.XPT(I, j)) * (g.YPT(I, j) + g.YPT(I, j + 1)) / 2.0;
            return a;
        };
        return s.geometry.DXSEC(I) * (area(s.geometry) - area(initial));
    }
};

} // namespace torven::test
