#include <algorithm>
#include <cmath>

#include "common/common.hpp"
#include "geometry/geometry.hpp"
#include "reservoir/reservoir.hpp"

namespace torven {
namespace {

// Smallest width and rise of a segment cut by the water surface, as in the section
// hydraulics, so that the areas of both agree.
constexpr double MIN_SPAN = 0.0001;
constexpr double SECONDS_PER_DAY = 86400.0;

double zr(const Reservoir& res, int k) { return k == 0 ? res.ZR0 : res.ZR(k); }
double vr(const Reservoir& res, int k) { return k == 0 ? res.VR0 : res.VR(k); }

// Value at x on the line through (xa, ya) and (xb, yb); ya when the two coincide in x.
double on_line(double x, double xa, double ya, double xb, double yb)
{
    if (xa == xb) return ya;
    return yb + (x - xb) * (ya - yb) / (xa - xb);
}

// Entry paired with entry IFULL for the table above entry 1: the next entry at a lower
// stage. Entries of equal stage (a section lying in a hollow below the one downstream)
// carry no slope to extrapolate with.
int upper_pair(const ModelState& s)
{
    const auto& res = s.res;
    const int n = s.dims.NSEC;
    int b = std::min(res.IFULL + 1, n);
    while (b < n && res.ZR(b) >= zr(res, res.IFULL)) ++b;
    return b;
}

// Frustum volume between two sections of flow areas a1 and a2, dx apart.
double frustum(double a1, double a2, double dx)
{
    return (a1 + a2 + std::sqrt(std::max(0.0, a1 * a2))) * dx / 3.0;
}

} // namespace

double AREAX(ModelState& s, int I, double z)
{
    auto& geo = s.geometry;
    if (z < geo.ZMIN(I)) return 0.0;
    const int L = geo.NPOINTS(I) + 3;
    const auto x = geo.XPT.row(I);
    const auto y = geo.YPT.row(I);
    double area = 0.0;
    int n = 0;
    for (int j = 3; j <= L; ++j) {
        const double xa = x[j - 1], ya = y[j - 1];
        const double xb = x[j], yb = y[j];
        if (yb < z && ya >= z) {
            // Entering the water: the triangle below z at the lower end.
            const double dy = std::max(std::fabs(yb - ya), MIN_SPAN);
            const double dx = std::max(std::fabs(xb - xa), MIN_SPAN);
            const double d = z - yb;
            geo.DEPW(++n) = d;
            area += std::max(d * dx / dy, MIN_SPAN) * d / 2.0;
        } else if (yb < z && ya < z) {
            geo.DEPW(++n) = z - yb;
            area += ((z - yb) + (z - ya)) * std::fabs(xb - xa) / 2.0;
        } else if (ya < z && j > 3) {
            // Leaving the water: the triangle below z at the upper end.
            const double dy = std::max(std::fabs(yb - ya), MIN_SPAN);
            const double dx = std::max(std::fabs(xb - xa), MIN_SPAN);
            const double d = z - ya;
            area += std::max(d * dx / dy, MIN_SPAN) * d / 2.0;
        }
    }
    return area;
}

void RCAPACITY(ModelState& s)
{
    auto& res = s.res;
    auto& geo = s.geometry;
    const int n = s.dims.NSEC;

    res.IFULL = 1;
    res.ZR(n) = geo.ZMIN(n);
    res.VR(n) = 0.0;
    for (int k = n - 1; k >= 1; --k) {
        if (res.ZR(k + 1) >= geo.ZMIN(k)) {
            // The section lies in a hollow below the pool level that first reaches it.
            res.ZR(k) = res.ZR(k + 1);
            res.VR(k) = res.VR(k + 1);
            continue;
        }
        const double z = geo.ZMIN(k);
        res.ZR(k) = z;
        // Area below z at section m, less the water of a hollow that lies below the level
        // of its own entry.
        const auto a = [&](int m) {
            const double below = res.ZR(m) > geo.ZMIN(m) ? AREAX(s, m, res.ZR(m)) : 0.0;
            return AREAX(s, m, z) - below;
        };
        // A pyramid from section k, where the pool ends, then frustums down to the dam.
        double a1 = a(k + 1);
        double v = a1 * geo.DXNEXT(k) / 3.0;
        for (int l = k + 1; l <= n - 1; ++l) {
            const double a2 = a(l + 1);
            v += frustum(a1, a2, geo.DXNEXT(l));
            a1 = a2;
        }
        res.VR(k) = v;
    }
    if (res.RSTAGE > geo.ZMIN(1)) {
        // The pool reaches past section 1.
        res.IFULL = 0;
        res.ZR0 = res.RSTAGE;
        double a1 = AREAX(s, 1, res.RSTAGE);
        double v = 0.0;
        for (int l = 2; l <= n; ++l) {
            const double al = AREAX(s, l, res.RSTAGE);
            v += frustum(a1, al, geo.DXNEXT(l - 1));
            a1 = al;
        }
        res.VR0 = v;
    }
    // A pool held at a stage limit holds that stage: its volume is the new table's
    // volume there, not the old table's volume read at another stage.
    if (EQUALS(res.RSTAGE, s.hydro.RSTGMIN) || EQUALS(res.RSTAGE, s.hydro.RSTGMAX)) res.RVOL = pool_volume(s, res.RSTAGE);
}

double pool_volume(const ModelState& s, double z)
{
    const auto& res = s.res;
    const auto& geo = s.geometry;
    const int n = s.dims.NSEC;
    if (z <= geo.ZMIN(n)) return 0.0;
    if (z < geo.ZMIN(1)) {
        for (int k = n; k >= 2; --k)
            if (z <= res.ZR(k - 1)) return on_line(z, res.ZR(k - 1), res.VR(k - 1), res.ZR(k), res.VR(k));
    }
    const int a = res.IFULL;
    const int b = upper_pair(s);
    return on_line(z, zr(res, a), vr(res, a), zr(res, b), vr(res, b));
}

double pool_stage(const ModelState& s, double v)
{
    const auto& res = s.res;
    const int n = s.dims.NSEC;
    if (v < res.VR(1)) {
        for (int k = n; k >= 2; --k)
            if (v <= res.VR(k - 1)) return on_line(v, res.VR(k - 1), res.ZR(k - 1), res.VR(k), res.ZR(k));
    }
    const int a = res.IFULL;
    const int b = upper_pair(s);
    return on_line(v, vr(res, a), zr(res, a), vr(res, b), zr(res, b));
}

void IRVOLUME(ModelState& s)
{
    auto& res = s.res;
    auto& f = s.files;
    if (res.RSTAGE <= s.geometry.ZMIN(s.dims.NSEC)) {
        constexpr const char* LOW_STAGE_OUT = "('ERROR: value of RSTAGE is too low.')";
        constexpr const char* LOW_STAGE_DBG =
            "('ERROR: value of RSTAGE (initial stage at the dam)',/,'is too low. Please revise your data.',/,'TORVEN stopped.')";
        f.out.put(layout(LOW_STAGE_OUT));
        f.dbg.put(layout(LOW_STAGE_DBG));
        stop_run(1, one_line(layout(LOW_STAGE_DBG)));
    }
    res.RVOL = pool_volume(s, res.RSTAGE);
}

void RCOEFFS(ModelState& s, int I1, int I2)
{
    auto& res = s.res;
    auto& geo = s.geometry;
    double sum = 0.0;
    for (int i = I1; i <= I2; ++i) {
        res.ACOEF(i) = TOPWIDTH(s, i, res.RSTAGE) * geo.DXSEC(i);
        sum += res.ACOEF(i);
    }
    if (sum <= 0.0) return;
    for (int i = I1; i <= I2; ++i) res.ACOEF(i) /= sum;
}

void RDISCH(ModelState& s, int N)
{
    auto& res = s.res;
    auto& hyd = s.hyd;
    auto& hydro = s.hydro;
    auto& run = s.run;
    const int n = s.dims.NSEC;
    const bool laterals = s.dims.NLAT > 0;
    const int first = res.IDAM + 1;

    res.QOUT = s.files.resv.read(N);
    res.QINRES = hyd.QSEC(std::max(1, res.IDAM));
    if (laterals)
        for (int i = first; i <= n; ++i)
            if (hydro.LATIDX(i) > 0) res.QINRES += run.QLATIN(i);

    // The pool cannot be drawn below its minimum stage (nor below empty), and at its
    // maximum stage the surplus spills: the dam then passes the inflow.
    const bool lowest = EQUALS(res.RSTAGE, hydro.RSTGMIN) || res.RVOL <= 0.0;
    const bool highest = EQUALS(res.RSTAGE, hydro.RSTGMAX);
    if ((lowest && res.QOUT > res.QINRES) || (highest && res.QOUT < res.QINRES)) res.QOUT = res.QINRES;

    res.QENTER = hyd.QSEC(std::max(1, res.IDAM));
    if (first > n) return;
    // The shares of the pool surface: water entering inside the pool shares the storage
    // below it anew among the sections from there to the dam.
    RCOEFFS(s, first, n);
    if (laterals)
        for (int i = first + 1; i <= n; ++i)
            if (hydro.LATIDX(i) > 0) RCOEFFS(s, i, n);
    pool_discharges(s, hyd.QSEC);
}

void pool_discharges(ModelState& s, Array1<double>& Q)
{
    auto& res = s.res;
    auto& hydro = s.hydro;
    auto& run = s.run;
    const int n = s.dims.NSEC;
    const bool laterals = s.dims.NLAT > 0;
    const int first = res.IDAM + 1;
    double q0 = res.QENTER;
    for (int i = first; i <= n; ++i) {
        const double qup = i == first ? res.QENTER : Q(i - 1);
        double qlat = 0.0;
        if (laterals && hydro.LATIDX(i) > 0) {
            qlat = run.QLATIN(i);
            q0 = qup + qlat;
        }
        Q(i) = qup + qlat - (q0 - res.QOUT) * res.ACOEF(i);
    }
}

void HRESERVOIR(ModelState& s, double DT)
{
    auto& res = s.res;
    auto& hydro = s.hydro;
    const double seconds = DT * SECONDS_PER_DAY;
    const double before = res.RVOL;
    const double balance = before + (res.QINRES - res.QOUT) * seconds;

    // Water that would carry the pool past a stage limit is passed by the dam: the pool
    // is drawn down to its minimum stage and no further, and spills over its maximum.
    const double vmin = pool_volume(s, hydro.RSTGMIN);
    const double vmax = pool_volume(s, hydro.RSTGMAX);
    res.RVOL = std::max(0.0, balance);
    if (res.RVOL <= vmin && vmin > 0.0) {
        res.RVOL = vmin;
        res.RSTAGE = hydro.RSTGMIN;
    } else if (res.RVOL >= vmax) {
        res.RVOL = vmax;
        res.RSTAGE = hydro.RSTGMAX;
    } else {
        res.RSTAGE = pool_stage(s, res.RVOL);
    }
    res.RSTAGE = std::min(std::max(res.RSTAGE, hydro.RSTGMIN), hydro.RSTGMAX);
    if (res.RVOL != balance && seconds > 0.0) res.QOUT = res.QINRES - (res.RVOL - before) / seconds;
}

void reservoir_tables(ModelState& s, const Array1<double>& QSECTION)
{
    auto& res = s.res;
    auto& geo = s.geometry;
    auto& hydro = s.hydro;
    auto& out = s.files.out;
    const bool metric = s.opts.METRIC;
    const double lf = metric ? FT_TO_M : 1.0;
    const double qf = metric ? CFS_TO_CMS : 1.0;

    constexpr const char* RULE_TOP = "(/,/,5X,69('*'))";
    constexpr const char* TITLE = "(27X,'RESERVOIR ROUTING TABLES')";
    constexpr const char* HEADS = "(5X,' STA.  LOCATION     DISCHARGE    A-COEFFS.      STAGE       VOLUME')";
    constexpr const char* UNITS_SI = "(5X,'   #     (m)         (m^3/s)        (-)          (m)         (m^3)')";
    constexpr const char* UNITS_EN = "(5X,'   #     (ft)       (ft^3/s)        (-)         (ft)        (ft^3)')";
    constexpr const char* RULE = "(5X,69('*'))";
    out.put(layout(RULE_TOP));
    out.put(layout(TITLE));
    out.put(layout(HEADS));
    out.put(layout(metric ? UNITS_SI : UNITS_EN));
    out.put(layout(RULE));

    constexpr const char* POOL_ROW = "(5X,I4,5(1X,ES12.5))";
    constexpr const char* RIVER_ROW = "(5X,I4,2(1X,ES12.5))";
    for (int i = 1; i <= s.dims.NSEC; ++i) {
        if (i > res.IDAM)
            out.put(layout(POOL_ROW, i, geo.STA(i) * lf, QSECTION(i) * qf, res.ACOEF(i), res.ZR(i) * lf, res.VR(i) * qf));
        else
            out.put(layout(RIVER_ROW, i, geo.STA(i) * lf, QSECTION(i) * qf));
    }

    constexpr const char* STAGE = "(5X,'STAGE AT DAM:',31X,ES12.5)";
    constexpr const char* MIN_STAGE = "(5X,'MINIMUM STAGE AT DAM:',23X,ES12.5)";
    constexpr const char* MAX_STAGE = "(5X,'MAXIMUM STAGE AT DAM:',23X,ES12.5)";
    constexpr const char* DISCHARGE = "(5X,'DISCHARGE AT DAM: ',ES12.5)";
    constexpr const char* VOLUME = "(5X,'VOLUME OF RESERVOIR:',37X,ES12.5)";
    out.put(layout(STAGE, res.RSTAGE * lf));
    out.put(layout(MIN_STAGE, hydro.RSTGMIN * lf));
    out.put(layout(MAX_STAGE, hydro.RSTGMAX * lf));
    out.put(layout(DISCHARGE, res.QOUT * qf));
    out.put(layout(VOLUME, res.RVOL * qf));
    out.put(layout(RULE));
}

} // namespace torven
