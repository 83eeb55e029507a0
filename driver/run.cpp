#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <new>
#include <thread>
#include <utility>

#include <unistd.h>

#include "bed/bed.hpp"
#include "driver/driver.hpp"
#include "geometry/geometry.hpp"
#include "input/input.hpp"
#include "reservoir/reservoir.hpp"
#include "results/results.hpp"
#include "steady/steady.hpp"
#include "transport/transport.hpp"
#include "tubes/tubes.hpp"
#include "unsteady/unsteady.hpp"

namespace torven {
namespace {

// Drops leading blanks only, so "  a b " becomes "a b "; a string of nothing but blanks gives an
// empty one.
std::string left_adjust(const std::string& s)
{
    const auto p = s.find_first_not_of(' ');
    return p == std::string::npos ? std::string() : s.substr(p);
}

void show_banner(ModelState& s, const std::vector<std::string>& banner, int blank_after)
{
    std::ostream& con = *s.console.out;
    for (int k = 0; k < 25; ++k) con << '\n';
    for (const auto& line : banner) con << std::string(11, ' ') << line << '\n';
    for (int k = 0; k < blank_after; ++k) con << '\n';
}

// Why `path` cannot be read as the input file.
std::string unreadable_reason(const std::string& path)
{
    std::error_code ec;
    const auto st = std::filesystem::status(path, ec);
    if (!std::filesystem::exists(st)) return "there is no such file";
    if (std::filesystem::is_directory(st)) return "it is a folder, not a file";
    if (::access(path.c_str(), R_OK) != 0) return std::strerror(errno);
    return "it is not a plain file";
}

// Why the report `path` cannot be written.
std::string unwritable_reason(const std::string& path)
{
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) return "a folder of that name is in the way";
    auto folder = std::filesystem::path(path).parent_path();
    if (folder.empty()) folder = ".";
    if (!std::filesystem::is_directory(folder, ec)) return "its folder " + folder.string() + " does not exist";
    if (::access(folder.c_str(), W_OK) != 0) return "its folder " + folder.string() + ": " + std::strerror(errno);
    if (::access(path.c_str(), F_OK) == 0 && ::access(path.c_str(), W_OK) != 0) return std::strerror(errno);
    return "the system refused it";
}

// Every file the run writes beside its input, by extension.
constexpr const char* REPORT_EXTENSIONS[] = {".OUT", ".DBG", ".TAL", ".QDB", ".XPL", ".WPL", ".SED", ".csv",
                                             "_budget.csv", ".nc"};

// A run must not write a report over one of its own input files: the input file itself,
// a lateral-inflow file an LI record names, the parameter file or the state it continues
// from.
void refuse_overwriting_input(ModelState& s)
{
    const std::vector<std::string> inputs = run_input_files(s);
    for (const std::string& report : run_report_files(s)) {
        for (const std::string& in : inputs) {
            std::error_code ec;
            if (!std::filesystem::equivalent(in, report, ec) || ec) continue;
            std::ostream& con = *s.console.out;
            con << " ERROR: the report " << report << " would overwrite the input file " << in << '\n';
            con << " TORVEN 3.0 stopped." << '\n';
            stop_run(1, "ERROR: the report " + report + " would overwrite the input file " + in +
                            ". Rename the input file: the reports take its name with the extensions " +
                            ".OUT, .DBG, .TAL, .QDB, .XPL, .WPL, .SED, .csv and .nc, and _budget.csv.");
        }
    }
}

} // namespace

// Files a run writes only in some runs or late in a run (the sediment detail, the time
// series, the budget table, the NetCDF series) are removed at start-up, so that a run that
// stops, or does not write one, leaves none of an earlier run's beside its own. A report
// that is a link is emptied through it, as it would be written through it.
void remove_previous_result(const std::string& path)
{
    std::error_code ec;
    const auto st = std::filesystem::symlink_status(path, ec);
    if (ec) return;
    if (std::filesystem::is_regular_file(st))
        std::filesystem::remove(path, ec);
    else if (std::filesystem::is_symlink(st) && std::filesystem::is_regular_file(path, ec))
        std::ofstream(path, std::ios::out | std::ios::trunc);
}

std::vector<std::string> run_input_files(ModelState& s)
{
    auto& run = s.run;
    auto& f = s.files;
    std::vector<std::string> inputs = {run.INFILE};
    std::string line;
    while (f.input.next(line))
        if (TO_UPPER(line[0]) == 'L' && TO_UPPER(line[1]) == 'I') {
            std::string name = line.substr(2);
            const auto p = name.find_first_not_of(' ');
            if (p == std::string::npos) continue;
            name = name.substr(p);
            name.resize(static_cast<std::size_t>(ISTLEN(name)));
            inputs.push_back(lateral_path(s, name));
        }
    f.input.rewind();
    if (!run.PARAMFILE.empty()) inputs.push_back(run.PARAMFILE);
    if (!s.results.opt.RESTART.empty()) inputs.push_back(s.results.opt.RESTART);
    return inputs;
}

std::vector<std::string> run_report_files(const ModelState& s)
{
    std::vector<std::string> reports;
    for (const char* ext : REPORT_EXTENSIONS) reports.push_back(s.run.FBASE + ext);
    return reports;
}

namespace {

// Start-up: the input file name, its base name and the files of the run.
void start_up(ModelState& s, const std::vector<std::string>& args)
{
    auto& run = s.run;
    auto& f = s.files;
    std::ostream& con = *s.console.out;

    const auto banner = build_banner(s);
    show_banner(s, banner, 5);

    if (args.size() > 1) {
        run.INFILE = left_adjust(args[1]);
    } else {
        for (;;) {
            con << " Enter the INPUT file name: " << std::flush;
            std::string name;
            if (!std::getline(*s.console.in, name)) {
                // No console to ask: nothing more can be done than stop.
                con << '\n';
                stop_run(1, "ERROR: no input file was named and there is no console to ask for one.");
            }
            if (!name.empty() && name.back() == '\r') name.pop_back();
            if (name.size() > 80) name.resize(80);
            run.INFILE = left_adjust(name);
            while (!run.INFILE.empty() && run.INFILE.back() == ' ') run.INFILE.pop_back();
            if (file_exists(run.INFILE)) break;
            con << "  <<ERROR>> FILE NOT FOUND: " << run.INFILE << "\n\n";
            con << "Press <Enter> to continue" << std::flush;
            std::string dummy;
            if (!std::getline(*s.console.in, dummy)) {
                con << '\n';
                stop_run(1, "ERROR: the input file " + run.INFILE + " was not found.");
            }
        }
    }
    show_banner(s, banner, 4);

    run.FBASE = base_name(run.INFILE);

    if (!f.input.open(run.INFILE)) {
        con << " ERROR: unable to open file " << run.INFILE << '\n';
        con << " TORVEN 3.0 stopped." << '\n';
        stop_run(1, "ERROR: unable to open the input file " + run.INFILE + ": " + unreadable_reason(run.INFILE) + ".");
    }
    refuse_overwriting_input(s);
    for (const char* ext : {".SED", ".csv", "_budget.csv", ".nc"}) remove_previous_result(run.FBASE + ext);
    const auto open_report = [&](TextFile& file, const char* ext) {
        if (!file.open(run.FBASE + ext)) {
            con << " ERROR: unable to open file " << run.FBASE + ext << '\n';
            con << " TORVEN 3.0 stopped." << '\n';
            stop_run(1, "ERROR: unable to write the report " + run.FBASE + ext + ": " + unwritable_reason(run.FBASE + ext) +
                            ".");
        }
    };
    open_report(f.out, ".OUT");
    open_report(f.dbg, ".DBG");
    open_report(f.tal, ".TAL");
    open_report(f.qdb, ".QDB");
    HEADER(s);
    open_report(f.xpl, ".XPL");
    open_report(f.wpl, ".WPL");
    run.IPRINT = 0;
}

// The sediment detail file of a detailed sediment run, and the title box it shares with
// the step table.
void sediment_detail_file(ModelState& s)
{
    auto& f = s.files;
    if (!f.sed.open(s.run.FBASE + ".SED")) {
        *s.console.out << " ERROR: unable to open file " << s.run.FBASE << ".SED\n TORVEN 3.0 stopped.\n";
        stop_run(1, "ERROR: unable to write the report " + s.run.FBASE + ".SED: " + unwritable_reason(s.run.FBASE + ".SED") +
                        ".");
    }
    const std::string stars(80, '*');
    constexpr const char* TITLE_LINE = "('* ',A76,' *')";
    for (TextFile* t : {&f.sed, &f.qdb}) {
        t->line(stars);
        for (int k = 0; k < 3; ++k) t->put(layout(TITLE_LINE, fixed_text(s.opts.TITLE[static_cast<std::size_t>(k)], 76)));
        t->line(stars);
        t->line("");
    }
}

// Writes the step length in the user's time unit, then the column heads. Any unit other than
// "hou", "min" or "sec" is reported in days. A step of 0.25 days with "hou" gives 0.25 * 24 = 6
// hours. DTSUB and NITRQS must be final by now.
void write_qdb_head(ModelState& s)
{
    auto& run = s.run;
    auto& opts = s.opts;
    auto& f = s.files;
    const double step_days = run.NITRQS * run.DTSUB;
    double step = step_days;
    if (run.TIMEUNIT == "hou") {
        step = step_days * 24.0;
        constexpr const char* STEP_HOURS = "('Duration of time step (hours):',24('.'),ES12.4)";
        f.qdb.put(layout(STEP_HOURS, step));
    } else if (run.TIMEUNIT == "min") {
        step = step_days * 1440.0;
        constexpr const char* STEP_MINUTES = "('Duration of time step (minutes):',24('.'),ES12.4)";
        f.qdb.put(layout(STEP_MINUTES, step));
    } else if (run.TIMEUNIT == "sec") {
        step = step_days * 86400.0;
        constexpr const char* STEP_SECONDS = "('Duration of time step (seconds):',24('.'),ES12.4)";
        f.qdb.put(layout(STEP_SECONDS, step));
    } else {
        constexpr const char* STEP_DAYS = "('Duration of time step (days):',24('.'),ES12.4)";
        f.qdb.put(layout(STEP_DAYS, step));
    }
    f.qdb.line(std::string(80, '-'));
    f.qdb.line(" Time Step           Q       Sediment in               %by Sediment Size Fraction");
    constexpr const char* QDB_UNITS_SI =
        "('(',F9.4,A4,')   (m^3/s)    Transport(tone/day)   SF1     SF2     SF3     SF4     SF5     SF6     Sf7     SF8     SF9     SF10')";
    constexpr const char* QDB_UNITS_EN =
        "('(',F9.4,A4,')   (ft^3/s)   Transport(ton/day)    SF1     SF2     SF3     SF4     SF5     SF6     Sf7     SF8     SF9     SF10')";
    f.qdb.put(layout(opts.METRIC ? QDB_UNITS_SI : QDB_UNITS_EN, step, run.TIMEUNIT));
    f.qdb.line(std::string(130, '-'));
    f.qdb.line("");
}

// Prints the scale and leaves the cursor after the label, without a line feed, so that
// progress_marks can append its marks on that line. KMARK counts the marks already printed and
// must start at zero for each run.
void progress_scale(ModelState& s)
{
    std::ostream& con = *s.console.out;
    constexpr const char* SCALE = "(18X,'0%',40X,'100%')";
    constexpr const char* DOTS = "('PERCENT COMPLETE',1X,47('.'))";
    con << layout(SCALE) << layout(DOTS) << "PERCENT COMPLETE " << std::flush;
    s.run.KMARK = 0;
}

// Prints only the marks that are new since the last call, up to 46 at the final step. With 100
// steps, step 24 gives 11.04 and 11 marks, and step 25 gives 11.5, which lround takes up to 12, so
// one mark is added. With few steps several marks come at once.
void progress_marks(ModelState& s)
{
    auto& run = s.run;
    const double p = 46.0 * run.IT / run.NTS;
    const int target = static_cast<int>(std::lround(p));
    for (int k = run.KMARK + 1; k <= target; ++k) *s.console.out << '+';
    *s.console.out << std::flush;
    if (target > run.KMARK) run.KMARK = target;
}

void step_banner(ModelState& s)
{
    auto& run = s.run;
    auto& f = s.files;
    // Time at the end of the step in days: step 3 with 4 sub-steps of 0.25 days gives 3.0. It is
    // set here, and time_loop calls this function on print steps only.
    run.TIME = run.IT * run.DTSUB * run.NITRQS;
    constexpr const char* TAL_STEP = "(/,'AFTER',ES12.4,' DAYS')";
    f.tal.put(layout(TAL_STEP, run.TIME));
    constexpr const char* STEP_BANNER_SI =
        "(/,80('*'),/,80('*'),/,3X,'TIME STEP NO.',I6,' AFTER',ES12.4,' DAYS; DISCHARGE IS',ES12.4,' M^3/S',/,80('*'),/,80('*'))";
    constexpr const char* STEP_BANNER_EN =
        "(/,80('*'),/,80('*'),/,4X,'TIME STEP NO.',I6,' AFTER',ES12.4,' DAYS; DISCHARGE IS',ES12.4,' CFS',/,80('*'),/,80('*'))";
    const std::string text = s.opts.METRIC
                                 ? layout(STEP_BANNER_SI, run.IT, run.TIME, run.QUP * CFS_TO_CMS)
                                 : layout(STEP_BANNER_EN, run.IT, run.TIME, run.QUP);
    report_both(s, text);
}

// Boundary values of the step: upstream discharge, downstream stage, lateral inflows.
void step_boundaries(ModelState& s)
{
    auto& run = s.run;
    auto& f = s.files;
    auto& hyd = s.hyd;
    auto& hydro = s.hydro;
    const int nsec = s.dims.NSEC;
    const long nts = run.NTS;
    run.QUP = f.series.read(run.IT);
    if (!hydro.RATING && !hydro.IRESV) run.WSDS = f.series.read(nts + run.IT);
    // The discharges are summed in QBASE, and a section's discharge is stored only where it
    // changed: most steps of a long run repeat it at most sections.
    for (int i = 1; i <= nsec; ++i) run.QBASE(i) = run.QUP;
    for (int i = 1; i <= nsec; ++i) {
        if (hydro.LATIDX(i) <= 0) continue;
        run.QLATIN(i) = f.latq.read((hydro.LATIDX(i) - 1) * nts + run.IT);
        run.QLAT(i) = run.QLATIN(i);
        for (int j = i; j <= nsec; ++j) run.QBASE(j) += run.QLAT(i);
    }
    for (int i = 1; i <= nsec; ++i) keep_or_set(hyd.QSEC(i), run.QBASE(i));
    if (hydro.IRESV) {
        s.res.IDAM = FIRST(s, s.res.RSTAGE);
        RDISCH(s, run.IT);
        // The discharges along the pool are those of the step.
        for (int i = 1; i <= nsec; ++i) run.QBASE(i) = hyd.QSEC(i);
    }
    run.QLATSV = run.QLAT;
}

// Discharges are held in cubic feet per second throughout and converted only while printing, so
// QLAT itself is left unchanged.
void lateral_banner(ModelState& s)
{
    auto& run = s.run;
    if (s.dims.NLAT == 0) return;
    report_both(s, "\n\n");
    constexpr const char* SIDE_Q_SI = "('********* SIDE DISCHARGE AT STATION',I4,'; Q LATERAL =',ES12.4,' M^3/S *********')";
    constexpr const char* SIDE_Q_EN = "('********** SIDE DISCHARGE AT STATION',I4,'; Q LATERAL =',ES12.4,' CFS **********')";
    for (int i = 1; i <= s.dims.NSEC; ++i) {
        if (s.hydro.LATIDX(i) <= 0) continue;
        const std::string text = s.opts.METRIC ? layout(SIDE_Q_SI, i, run.QLAT(i) * CFS_TO_CMS) : layout(SIDE_Q_EN, i, run.QLAT(i));
        report_both(s, text);
    }
}

// Boundary stages of the steady profile, then the profile itself.
void steady_hydraulics(ModelState& s)
{
    auto& run = s.run;
    auto& hyd = s.hyd;
    auto& hydro = s.hydro;
    const int nsec = s.dims.NSEC;
    for (int i = 1; i <= nsec; ++i) hyd.WSEL(i) = 0.0;
    if (hydro.RATING) {
        for (int i = 1; i <= nsec; ++i)
            if (hydro.RATA(i) >= 0.0) hyd.WSEL(i) = hydro.RATA(i) * std::pow(hyd.QSEC(i), hydro.RATB(i)) + hydro.RATC(i);
    } else if (hydro.IRESV) {
        hyd.WSEL(nsec) = s.res.RSTAGE;
    } else {
        // A stage at or below the bed is raised above the thalweg of the bed as it now is
        // (the profile brings the limits of every section up to date).
        const int ids = run.IDS;
        const double thalweg = section_thalweg(s, ids);
        hyd.WSEL(ids) = run.WSDS > thalweg ? run.WSDS : thalweg + 0.1;
    }
    STEPMTD(s);
}

// Water released (positive) or stored by the tributaries while the stage changed, spread
// over the step, and added to the discharge downstream of each tributary.
void tributary_exchange(ModelState& s)
{
    auto& run = s.run;
    auto& hyd = s.hyd;
    auto& hydro = s.hydro;
    const int nsec = s.dims.NSEC;
    // Stored volume as a power law of the height above TRIBC. At or below that level it is zero,
    // which also keeps pow from a negative base, where a fractional exponent gives NaN.
    const auto volume = [&](int i, double h) {
        return h > hydro.TRIBC(i) ? hydro.TRIBA(i) * std::pow(h - hydro.TRIBC(i), hydro.TRIBB(i)) : 0.0;
    };
    for (int i = 1; i <= nsec; ++i) {
        if (hydro.TRIBIDX(i) <= 0) continue;
        // The first step has no earlier stage to compare with, so it exchanges nothing and only
        // records the stage for the next step.
        if (run.IT == 1) {
            run.QLAT(i) = 0.0;
            run.WSPREV(i) = hyd.WSEL(i);
        } else {
            run.WSNOW(i) = hyd.WSEL(i);
            run.QLAT(i) = (volume(i, run.WSPREV(i)) - volume(i, run.WSNOW(i))) / 86400.0;
            run.WSPREV(i) = run.WSNOW(i);
        }
        for (int j = i; j <= nsec; ++j) hyd.QSEC(j) += run.QLAT(i);
    }
    if (hyd.QSEC(nsec) <= 0.0) {
        // An exchange that would leave the outlet dry is dropped for this step.
        for (int j = 1; j <= nsec; ++j) {
            hyd.QSEC(j) = run.QUP;
            run.QLAT(j) = 0.0;
        }
    }
    run.QLATSV = run.QLAT;
}

// Sediment carried by the tributary exchange: the river's load by fraction at the station,
// at the share of the station's discharge that the tributary takes or gives.
void tributary_sediment(ModelState& s)
{
    auto& run = s.run;
    auto& loads = s.loads;
    const int nt = s.dims.NSTUBE;
    for (int i = 1; i <= s.dims.NSEC; ++i) {
        if (s.hydro.TRIBIDX(i) <= 0) continue;
        const double q = nt * s.hyd.QSEC(i);
        for (int k = 1; k <= s.dims.NF; ++k) {
            double load = 0.0;
            for (int j = 1; j <= nt; ++j) load += loads.QSF(i, j, k);
            // QLAT carries its sign into the load, so a tributary that takes water also takes
            // sediment. Dividing by SEDVOL undoes the factor that sediment_inflow applies to the
            // fraction loads. Without a positive discharge there is no share to form, and the load
            // is zero.
            loads.QTRIBS(i, k) = q > 0.0 ? load / s.sedin.SEDVOL * run.QLAT(i) / q : 0.0;
        }
    }
}

// Share of each fraction in a load whose gradation is tabulated against discharge: the
// first or last table entry outside the table, linear between entries within it.
template <class Table>
void gradation_at(double q, int ndisch, const double* qd, const Table& pf, int nf, Array1<double>& out)
{
    // Rows lo and hi of the table are blended with weight t; equal rows or t = 0 give a plain
    // table entry. For discharges 10, 20, 40 and q = 25, lo is 2, hi is 3 and t is 5 / 20 = 0.25,
    // so shares of 0.2 and 0.6 give 0.3. The rows count from 1, the qd array from 0.
    int lo = 1, hi = 1;
    double t = 0.0;
    if (ndisch > 1 && q > qd[0]) {
        if (q >= qd[ndisch - 1]) {
            lo = hi = ndisch;
        } else {
            // The search stops with q above entry lo and not above entry hi, so the divisor below
            // is positive even where the table repeats a discharge.
            hi = 2;
            while (hi < ndisch && q > qd[hi - 1]) ++hi;
            lo = hi - 1;
            t = (q - qd[lo - 1]) / (qd[hi - 1] - qd[lo - 1]);
        }
    }
    for (int k = 1; k <= nf; ++k) out(k) = pf(lo, k) + (pf(hi, k) - pf(lo, k)) * t;
}

// The gradation table of the step when it changes from step to step (records I1).
void step_inflow_table(ModelState& s)
{
    auto& sedin = s.sedin;
    auto& loads = s.loads;
    // Without I1 records the table already in loads stays in force for all steps.
    if (!sedin.HAS_I1) return;
    const int nf = s.dims.NF;
    const auto ks = static_cast<std::size_t>(s.run.IT - 1);
    loads.NDISCH = sedin.I1NDISCH[ks];
    for (int d = 1; d <= 10; ++d) {
        // The I1 arrays are flat, with ten discharge rows per step and nf shares per row. Step 3,
        // row 2, fraction 1 with nf = 5 is element (2 * 10 + 1) * 5 + 0 = 105. All ten rows are
        // copied, and NDISCH tells how many count.
        loads.QDISCH[static_cast<std::size_t>(d - 1)] = sedin.I1QD[ks * 10 + static_cast<std::size_t>(d - 1)];
        for (int k = 1; k <= nf; ++k)
            loads.PFIN(d, k) = sedin.I1PF[(ks * 10 + static_cast<std::size_t>(d - 1)) * static_cast<std::size_t>(nf) +
                                          static_cast<std::size_t>(k - 1)];
    }
}

// Sediment entering each tube at the upstream boundary in one sub-step, and the lateral
// sediment of the stations with a lateral inflow.
void sediment_inflow(ModelState& s)
{
    auto& run = s.run;
    auto& loads = s.loads;
    auto& hydro = s.hydro;
    const int nf = s.dims.NF;
    const int nt = s.dims.NSTUBE;
    const double sedvol = s.sedin.SEDVOL;
    gradation_at(run.QUP, loads.NDISCH, loads.QDISCH.data(), loads.PFIN, nf, loads.PF);
    for (int j = 1; j <= nt; ++j) {
        loads.QSUPT(j) = run.QSIN * run.DTSUB / nt;
        for (int k = 1; k <= nf; ++k) loads.QSUPF(j, k) = run.QSIN * sedvol * loads.PF(k) * run.DTSUB / nt;
    }
    Array1<double>& pf = s.work.DZF; // scratch for the lateral gradation
    for (int i = 1; i <= s.dims.NSEC; ++i) {
        const int m = hydro.LATIDX(i);
        if (m <= 0) continue;
        const double qs = s.files.latqs.read(static_cast<long>(m - 1) * run.NTS + run.IT);
        const auto table = [&](int d, int k) { return hydro.LATPF(m, d, k); };
        // At the lateral inflow's own discharge: at a tributary station QLAT holds the
        // tributary exchange by now.
        gradation_at(run.QLATIN(i), hydro.LATNDISCH(m), &hydro.LATQD(m, 1), table, nf, pf);
        for (int k = 1; k <= nf; ++k) loads.QLATS(i, k) = qs * pf(k) * run.DTSUB;
    }
}

// The minimization check of a sub-step. Its trial profiles carry the whole discharge of
// every station (upstream and lateral inflows); the sub-steps that follow go on with the
// discharge of one tube.
void minimization_check(ModelState& s)
{
    auto& hyd = s.hyd;
    // This has to be a copy, because the loop below overwrites QSEC with the whole discharges.
    const Array1<double> per_tube = hyd.QSEC;
    for (int i = 1; i <= s.dims.NSEC; ++i) hyd.QSEC(i) = s.run.QBASE(i);
    MNCHCK(s);
    THINPTS(s);
    hyd.QSEC = per_tube;
}

// The profile, the tubes and so the capacities of the step computed again on the bed as
// it now is, with the step's boundary values and without printing, and points added where
// a tube has none; the sediment goes on with the tubes' discharges of the step.
void renew_profile(ModelState& s)
{
    auto& run = s.run;
    auto& hyd = s.hyd;
    auto& stc = s.stepc;
    const int nsec = s.dims.NSEC;
    const int level = run.IPRINT;
    run.IPRINT = -2;
    for (int i = 1; i <= nsec; ++i) keep_or_set(hyd.QSEC(i), run.QBASE(i));
    s.files.geom.rewind();
    if (s.opts.IUNSTEADY > 1)
        ZEPUNSTEADY_MOD::ZEPUNSTEADY(s, run.IT);
    else
        steady_hydraulics(s);
    check_water_surface(s);
    STUBE(s);
    for (int i = 1; i <= nsec; ++i) hyd.QSEC(i) = stc.QTUBE(i);
    ADDPTS(s);
    run.IPRINT = level;
    step_profile(s, true);
}

// One piece of a sediment sub-step, dt days, and what follows every bed change: the bed
// layers checked, the geometry committed, the minimization check and the banks.
void sediment_piece(ModelState& s, double dt)
{
    auto& run = s.run;
    auto& loads = s.loads;
    TIMESTP(s, run.IT, dt);
    accumulate_csv_load(s);
    check_bed_layers(s);
    UPDATE(s);
    if (s.outc.IMINIM) {
        // Between checks every tube changes vertically.
        if (run.IT % s.outc.NMIN == 0) {
            minimization_check(s);
        } else {
            loads.IWIDEN.fill(0);
            loads.INARROW.fill(0);
        }
    }
    if (bank_adjustment_on(s)) {
        BANK(s);
        UPDATE(s);
    }
}

// The sediment sub-steps of a time step. Only the last one of a print step prints. A
// sub-step runs in pieces where the bed would outrun the step's profile, each piece after
// the first computing the profile again when it is due (see bed/step_control.cpp); one
// that the bed keeps up with runs whole on the step's profile.
void sediment_substeps(ModelState& s)
{
    auto& run = s.run;
    auto& stc = s.stepc;
    const int level = run.IPRINT;
    keep_substep_inputs(s);
    step_profile(s, false);
    for (int j = 1; j <= run.NITRQS; ++j) {
        // Pieces of equal length, as many as the pace of the bed asks for at the start of
        // the sub-step, or more where a piece finds it faster, MAXPIECES at most in all.
        double done = 0.0;
        int planned = 0;
        for (int piece = 0;; ++piece) {
            const bool first = piece == 0;
            const double rest = run.DTSUB - done;
            const int pieces = std::min(std::max(plan_pieces(s, rest), planned), std::max(stc.MAXPIECES - piece, 1));
            planned = pieces - 1;
            if (first) start_pieces(s, pieces);
            const bool last = pieces == 1;
            const double dt = last ? rest : rest / pieces;
            if ((j > 1 || !first) && renewal_due(s, dt, rest)) renew_profile(s);
            stc.LASTPIECE = last;
            if (stc.SPLIT) share_inputs(s, dt / run.DTSUB);
            run.IPRINT = j < run.NITRQS || !last ? -2 : level;
            sediment_piece(s, dt);
            if (last) break;
            done += dt;
        }
        if (stc.SPLIT) share_inputs(s, 1.0);
        stc.SPLIT = false;
    }
    run.IPRINT = level;
}

// Each call appends one block: the station count, then for each station its position, point count
// and step number, followed by its points with the YPT value first. Step 0 marks the sections
// before the time loop.
void cross_section_plot(ModelState& s, int step)
{
    auto& f = s.files;
    auto& geo = s.geometry;
    const double lf = s.opts.METRIC ? FT_TO_M : 1.0;
    f.xpl.put(free_line(s.dims.NSEC));
    constexpr const char* POINT = "(2(ES13.5))";
    for (int i = 1; i <= s.dims.NSEC; ++i) {
        const int n = geo.NPOINTS(i);
        f.xpl.put(free_line(geo.STA(i) * lf, n, step));
        // The points of a section sit at indices 3 to n + 2, so a section of 5 points is read from
        // 3 to 7.
        for (int j = 3; j <= n + 2; ++j) f.xpl.put(layout(POINT, geo.YPT(i, j) * lf, geo.XPT(i, j) * lf));
    }
}

// Appends one block per call, headed by the station count, discharge and step number. The water
// surface is taken from WSOLD, which time_loop fills before the sediment work, while the thalweg
// is read as it stands after it.
void water_surface_plot(ModelState& s)
{
    auto& f = s.files;
    auto& geo = s.geometry;
    auto& run = s.run;
    const bool metric = s.opts.METRIC;
    const double lf = metric ? FT_TO_M : 1.0;
    WSELIMT2(s, s.dims.NSEC);
    f.wpl.put(free_line(s.dims.NSEC, run.QUP * (metric ? CFS_TO_CMS : 1.0), run.IT));
    constexpr const char* PROFILE_ROW = "(3(ES13.5))";
    for (int i = 1; i <= s.dims.NSEC; ++i)
        f.wpl.put(layout(PROFILE_ROW, geo.STA(i) * lf, geo.THALWEG(i) * lf, run.WSOLD(i) * lf));
}

// The pool routed over the whole step, its table rebuilt at its interval, and the
// routing tables on print steps.
void route_reservoir(ModelState& s)
{
    auto& run = s.run;
    if ((run.IT + 1) % s.hydro.IRCAP == 0) RCAPACITY(s);
    const double planned = s.res.QOUT;
    HRESERVOIR(s, run.NITRQS * run.DTSUB);
    // Where the pool reached a stage limit the dam passed another discharge than planned:
    // the discharges along the pool follow what it passed.
    if (s.res.QOUT != planned) pool_discharges(s, run.QBASE);
    if (run.IPRINT >= 0) reservoir_tables(s, run.QBASE);
}

// The helper thread runs beside the time loop when the run has two threads.
void start_threads(ModelState& s)
{
    auto& th = s.threads;
    const int n = th.NTHREADS > 0 ? th.NTHREADS : (std::thread::hardware_concurrency() >= 2 ? 2 : 1);
    if (n >= 2) th.helper.start();
}

// The time loop over the steps of the hydrograph.
void time_loop(ModelState& s)
{
    auto& run = s.run;
    auto& f = s.files;
    auto& hyd = s.hyd;
    const int nsec = s.dims.NSEC;

    const bool sediment = run.SEDOPT == "YES";
    for (run.IT = s.results.ITSTART + 1; run.IT <= run.NTS; ++run.IT) {
        if (sediment) step_inflow_table(s);
        step_boundaries(s);
        for (run.IPASS = run.NPASS; run.IPASS >= 1; --run.IPASS) {
            // Every pass starts from the step's own discharges, so with tributary storage
            // the first pass computes the same profile and tubes as the last. The exchange
            // with the tributaries, the sediment and the step's files follow the last pass
            // only: the exchange compares the stage now with that of the previous step.
            for (int i = 1; i <= nsec; ++i) keep_or_set(hyd.QSEC(i), run.QBASE(i));
            const bool print_step = run.NPRINT > 0 && run.IT % run.NPRINT == 0;
            run.IPRINT = print_step ? run.PRLEVEL : -2;
            if (print_step) {
                step_banner(s);
                lateral_banner(s);
            }
            f.geom.rewind();
            if (s.opts.IUNSTEADY > 1)
                ZEPUNSTEADY_MOD::ZEPUNSTEADY(s, run.IT);
            else
                steady_hydraulics(s);
            check_water_surface(s);
            run.WSOLD = hyd.WSEL;
            STUBE(s);
            if (run.IPASS == 1) capture_csv_hydraulics(s);
            if (s.dims.NSTUBE > 1)
                for (int i = 1; i <= nsec; ++i) hyd.QSEC(i) /= s.dims.NSTUBE;
            if (run.IPASS != 1) continue;
            if (run.NPASS == 2) {
                tributary_exchange(s);
                if (sediment) tributary_sediment(s);
            }
            if (sediment) {
                // Particle parameters at the step's water temperature.
                run.QSIN = f.series.read(2L * run.NTS + run.IT);
                run.TEMPF = f.series.read(3L * run.NTS + run.IT);
                FALLVEL(s);
                sediment_inflow(s);
                ADDPTS(s);
                sediment_substeps(s);
                if (print_step) {
                    step_control_report(s, s.stepc.FROMSTEP);
                    s.stepc.FROMSTEP = run.IT + 1;
                }
            }
            write_csv_rows(s);
            if (s.sedin.HAS_CD) CONSLD(s, s.res.IDAM, run.IT * run.DTSUB * run.NITRQS);
            if (run.NXPLOT > 0 && run.IT % run.NXPLOT == 0) cross_section_plot(s, run.IT);
            if (run.NWPLOT > 0 && run.IT % run.NWPLOT == 0) water_surface_plot(s);
            if (s.hydro.IRESV) route_reservoir(s);
            check_report_numbers(s);
            progress_marks(s);
            save_state_if_due(s);
        }
    }
}

} // namespace

std::string base_name(const std::string& infile)
{
    // Only a full stop in the file's own name counts, not one in a folder name.
    const auto dot = infile.rfind('.');
    // Both slash kinds are looked for. "runs.v2/case" has its dot before the slash and is not cut
    // there, while "runs/case.1.in" loses only the last part and gives "runs/case.1".
    const auto slash = infile.find_last_of("/\\");
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) return infile.substr(0, dot);
    return infile.substr(0, static_cast<std::size_t>(ISTLEN(infile)));
}

void TORVEN3(ModelState& s, const std::vector<std::string>& args)
{
    read_input(s, args);
    run_model(s);
}

// The files are opened before READER is called, and the program path is kept from args[0], or left
// empty when there are no arguments.
void read_input(ModelState& s, const std::vector<std::string>& args)
{
    auto& run = s.run;
    run.EXEPATH = args.empty() ? std::string() : args[0];
    start_up(s, args);
    READER(s);
}

void run_model(ModelState& s)
{
    auto& run = s.run;
    auto& f = s.files;

    const int nsec = s.dims.NSEC;
    run.QLAT.resize(nsec, 0.0);
    run.QLATIN.resize(nsec, 0.0);
    run.QLATSV.resize(nsec, 0.0);
    run.WSOLD.resize(nsec, 0.0);
    run.WSPREV.resize(nsec, 0.0);
    run.WSNOW.resize(nsec, 0.0);
    run.QBASE.resize(nsec, 0.0);
    prepare_state_files(s);

    if (run.PRLEVEL >= 3 && run.SEDOPT == "YES") sediment_detail_file(s);
    if (run.NITRQS < 1) run.NITRQS = 1;
    run.DTSUB = run.DTDAYS / run.NITRQS;
    REPTI(s);
    if (run.SEDOPT == "YES" && s.sedin.ICOHES > 0) CS_SETUP(s);
    write_qdb_head(s);
    if (run.SEDOPT == "YES") INITSD(s);
    if (s.hydro.IRESV) {
        s.res.RSTAGE = s.hydro.WSDAM;
        s.res.IDAM = FIRST(s, s.res.RSTAGE);
        RCAPACITY(s);
        IRVOLUME(s);
    }
    open_csv_series(s);
    open_budget(s);
    progress_scale(s);
    run.NPASS = s.dims.NTRIB > 0 ? 2 : 1;
    if (run.NWPLOT > 0) {
        const double lf = s.opts.METRIC ? FT_TO_M : 1.0;
        f.wpl.put(free_line(nsec, 0, 0));
        constexpr const char* OPENING_ROW = "(2(ES13.5),I4)";
        for (int i = 1; i <= nsec; ++i) f.wpl.put(layout(OPENING_ROW, s.geometry.STA(i) * lf, s.geometry.THALWEG(i) * lf, 0));
    }
    if (run.NXPLOT > 0) cross_section_plot(s, 0);
    if (s.opts.IUNSTEADY > 1) ZEPUNSTEADYVARIABLE_MOD::ZEPUNSTEADYVARIABLE(s);
    restore_state(s);
    open_netcdf_series(s);
    save_state_if_due(s);

    watch_report_numbers(s);
    start_threads(s);
    time_loop(s);
    finish_csv_series(s);
    s.threads.helper.stop();
    close_netcdf_series(s, true);
    write_budget(s);

    if (run.SEDOPT == "YES") step_control_summary(s);
    *s.console.out << '\n';
    if (run.NXPLOT == 0) f.xpl.close_and_delete();
    if (run.NWPLOT == 0) f.wpl.close_and_delete();
    FOOTER(s);
}

// The console line of a stopped run: what stopped it, where in the input (or in which
// time step), and where the details are.
std::string stop_line(const ModelState& s, const std::string& message)
{
    const auto& f = s.files;
    const auto& run = s.run;
    std::string where;
    if (!f.LATNAME.empty())
        where = f.LATNAME + ", line " + std::to_string(f.LATLINE);
    else if (f.READING)
        where = run.INFILE + ", line " + std::to_string(f.NLINE);
    else if (run.IT >= 1 && run.IT <= run.NTS)
        where = "time step " + std::to_string(run.IT) + " of " + std::to_string(run.NTS);
    if (f.dbg.is_open()) where += (where.empty() ? "" : "; ") + std::string("details in ") + f.dbg.path();
    std::string text = "torven: " + (message.empty() ? std::string("the run stopped.") : message);
    if (!where.empty()) text += " (" + where + ")";
    return text;
}

int run_torven(const std::vector<std::string>& args, std::istream& in, std::ostream& out, const RunOptions& options)
{
    ModelState s;
    s.console.in = &in;
    s.console.out = &out;
    s.console.err = options.err;
    s.threads.NTHREADS = options.threads;
    s.run.PARAMFILE = options.params;
    s.results.opt = options.results;
    int status = 0;
    std::string message;
    try {
        TORVEN3(s, args);
    } catch (const RunStop& stop) {
        status = stop.status;
        message = stop.message;
    } catch (const std::bad_alloc&) {
        // An allocation that failed outside the sized creations still gets its report.
        try {
            ALLOC_ERR(s, 12);
        } catch (const RunStop& stop) {
            status = stop.status;
            message = stop.message;
        }
    }
    if (status != 0) {
        // The time series says that it ends early, after the rows the helper still holds.
        s.threads.helper.stop();
        auto& f = s.files;
        if (f.csv.is_open()) {
            // One field, so that a reader of the table sees one cell in that line.
            std::string why = message.empty() ? std::string("see the reports") : message;
            for (char& c : why)
                if (c == ',' || c == '"') c = ';';
            const int step = std::clamp(s.run.IT, 0, s.run.NTS);
            f.csv.line("# run stopped at step " + std::to_string(step) + ": " + why);
        }
        // The progress bar holds the console line until the run ends.
        if (s.run.IT >= 1) out << '\n' << std::flush;
        (options.err != nullptr ? *options.err : out) << stop_line(s, message) << '\n';
    }
    close_reports(s);
    out << std::flush;
    if (options.err != nullptr) *options.err << std::flush;
    return status;
}

void close_reports(ModelState& s)
{
    auto& f = s.files;
    // Rows still queued reach the time series before it closes.
    s.threads.helper.stop();
    for (TextFile* t : f.reports()) t->close();
    close_netcdf_series(s, false);
}

} // namespace torven
