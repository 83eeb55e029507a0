// The sediment budget of a run by size fraction, <base>_budget.csv: what entered the
// reach, what left it and what its bed took, over the whole run, for scripts that check
// the balance or calibrate on it. Written at the end of a sediment run that completes.
#include <charconv>
#include <string>

#include "results/results.hpp"

namespace torven {

namespace {

constexpr const char* BUDGET_HEAD_EN = "fraction,dl_mm,du_mm,entered_tons,exited_tons,deposited_tons,deposited_ft3";
constexpr const char* BUDGET_HEAD_SI = "fraction,dl_mm,du_mm,entered_tonnes,exited_tonnes,deposited_tonnes,deposited_m3";

void put(std::string& row, double x)
{
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, x);
    row += ',';
    row.append(buf, r.ptr);
}

std::string budget_path(const ModelState& s) { return s.run.FBASE + "_budget.csv"; }

} // namespace

void open_budget(ModelState& s)
{
    auto& f = s.files;
    if (!f.budget.open(budget_path(s))) {
        *s.console.out << " ERROR: unable to open file " << budget_path(s) << "\n TORVEN 3.0 stopped.\n";
        stop_run();
    }
    // A fixed-bed run has no budget: a table left by an earlier run of the deck goes. A
    // sediment run that stops leaves the table without rows.
    if (s.run.SEDOPT != "YES")
        f.budget.close_and_delete();
    else
        f.budget.line(s.opts.METRIC ? BUDGET_HEAD_SI : BUDGET_HEAD_EN);
}

void write_budget(ModelState& s)
{
    auto& f = s.files;
    auto& loads = s.loads;
    auto& sedin = s.sedin;
    if (!f.budget.is_open()) return;
    const bool metric = s.opts.METRIC;
    const double tf = metric ? TON_TO_TONNE : 1.0;
    const double vf = metric ? CFS_TO_CMS : 1.0;
    const int nf = s.dims.NF;
    const int nt = s.dims.NSTUBE;
    const int nsec = s.dims.NSEC;
    double in = 0.0, out = 0.0, dep = 0.0, bulk = 0.0;
    std::string row;
    for (int k = 1; k <= nf; ++k) {
        double exited = 0.0, volume = 0.0;
        for (int j = 1; j <= nt; ++j) exited += loads.EXITF(k, j);
        for (int i = 1; i <= nsec; ++i) volume += loads.ACCDEPF(i, k);
        row = std::to_string(k);
        put(row, sedin.DRL(k));
        put(row, sedin.DRU(k));
        put(row, loads.SEDIN(k) * tf);
        put(row, exited * tf);
        put(row, loads.DEPOSF(k) * tf);
        put(row, volume * vf);
        f.budget.line(row);
        in += loads.SEDIN(k);
        out += exited;
        bulk += volume;
    }
    // The reach total of the deposits is the sum of the stations' own accounts, as the
    // deposition table of the report shows it.
    for (int i = 1; i <= nsec; ++i) dep += loads.ACCDEPT(i);
    row = "total,,";
    put(row, in * tf);
    put(row, out * tf);
    put(row, dep * tf);
    put(row, bulk * vf);
    f.budget.line(row);
    f.budget.close();
}

} // namespace torven
