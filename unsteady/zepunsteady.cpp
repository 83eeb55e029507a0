// Coupling of the main model with the network model: set-up, the hydraulic sub-steps of a
// model step, the scheduled operation at the downstream end, the hand-back and the tables.
#include <algorithm>
#include <cmath>

#include "geometry/geometry.hpp"
#include "input/input.hpp"
#include "steady/steady.hpp"
#include "unsteady/unsteady.hpp"

namespace torven {

namespace {

constexpr double NO_LIMIT = 999999.0; // ft, limits that no section reaches

// Discharge of the operation's rating curve (stage = h0 + a Q^b) at stage z; none below h0.
double rating_discharge(double a, double b, double h0, double z)
{
    if (a <= 1e-10 || b == 0.0 || z <= h0) return 0.0;
    return std::pow((z - h0) / a, 1.0 / b);
}

// A table of the operation, indexed by hour + 1; entries outside it are left alone, and an
// index below the table reads its first entry.
struct HourTable {
    std::vector<double>& v;
    double get(int n) const { return v[static_cast<std::size_t>(std::clamp(n, 1, static_cast<int>(v.size())) - 1)]; }
    void set(int n, double x)
    {
        if (n >= 1 && n <= static_cast<int>(v.size())) v[static_cast<std::size_t>(n - 1)] = x;
    }
};

// Whole hours and counts of the schedule, truncated, within a range any table index fits.
int whole(double x) { return static_cast<int>(std::clamp(x, -1.0e6, 1.0e6)); }

// Steps of the operation: INT of a quotient, none when the step is zero.
int steps(double num, double den, double less) { return den == 0.0 ? 0 : whole(num / den - less); }


// A boundary table of the input: types 4 and 9 take the crest, length and coefficient, or
// the rating a, b and h0, from their first DB record.
BoundaryTable input_table(ModelState& s, int type, const std::vector<double>& T, const std::vector<double>& V,
                          const std::vector<double>& W, const char* end)
{
    BoundaryTable b;
    b.type = type;
    if (T.empty())
        ERR_SUB(s, "zepunsteadyvariable", std::string("no values in the boundary table at the ") + end, -1, 0);
    if (type == 4 || type == 9) {
        b.T = {1.0};
        b.V = {T[0], V[0], W.empty() ? 0.0 : W[0]};
    } else {
        b.T = T;
        b.V = V;
    }
    return b;
}

// Sets the sub-steps of the model step: as many steps of about DTU hours as cover it.
void sub_steps(ModelState& s)
{
    auto& net = s.net;
    const double step_hours = s.run.DTDAYS * 24.0;
    const double dtu = s.opts.DTU > 0.0 ? s.opts.DTU : 1.0;
    net.NSUBH = std::max(1, static_cast<int>(std::lround(step_hours / dtu)));
    net.DTH = step_hours / net.NSUBH;
}

// A time table that the scheduled operation rewrites hour by hour, as entries at every
// whole hour from 0 on, through hour F1N and the table's last hour. A table given at whole
// hours is read at them exactly as at its own times; others cannot carry the schedule.
void hourly_table(ModelState& s, BoundaryTable& b, int F1N, const char* end)
{
    if (b.type != 1 && b.type != 2)
        ERR_SUB(s, "zepunsteadyvariable",
                std::string("the operation records need a table of times at the ") + end + ", not boundary type", -1, 1,
                b.type);
    const int n = static_cast<int>(b.T.size());
    for (int i = 0; i < n; ++i) {
        const double t = b.T[static_cast<std::size_t>(i)];
        const bool whole = std::fabs(t - std::round(t)) <= 1e-9 * std::max(1.0, std::fabs(t));
        if (!whole || (i > 0 && t <= b.T[static_cast<std::size_t>(i - 1)]))
            ERR_SUB(s, "zepunsteadyvariable",
                    std::string("the operation records need the table at the ") + end +
                        " at whole hours, each later than the last; one of its times (hours) is",
                    -1, 1, t);
    }
    const int last = std::max(F1N, whole(std::round(b.T.back())));
    std::vector<double> T, V;
    for (int h = 0; h <= last; ++h) {
        T.push_back(h);
        V.push_back(BC_INTERP(b.V, b.T, h, n, 2));
    }
    b.T = std::move(T);
    b.V = std::move(V);
}

// Cells that hold less than a film of water are given their film: a drying cell keeps it.
void keep_films(ModelState& s)
{
    auto& net = s.net;
    for (int k = 1; k < net.NXC; ++k) {
        PropGroup& pg = net.PROPNEW(k);
        if (pg(PROP_WHOLE).AP + pg(PROP_WHOLE).AIP < UNSTEADY_FLOW_MOD::AMIN &&
            !UNSTEADY_FLOW_MOD::HOLD_AREA(s, k, UNSTEADY_FLOW_MOD::AMIN, pg))
            ERR_SUB(s, "zepunsteady", "could not update water surface, tt, xc =", -1, 2, net.THOUR, k);
    }
}

// A hydraulic step that did not converge, on the report and the diagnostic file, and the
// first of the run on the console too: the sums of the discharge corrections SQ (ft^3/s)
// and area changes SA (ft^2) of its last iteration and the face of the largest correction.
void warn_not_converged(ModelState& s, double hour, double SQ, double SA, int face)
{
    auto& net = s.net;
    const bool metric = s.opts.METRIC;
    const double qf = metric ? CFS_TO_CMS : 1.0, af = metric ? FT2_TO_M2 : 1.0;
    const double tol = net.NXC * net.TOLH;
    constexpr const char* NOT_CONVERGED_EN =
        "(/,'WARNING: the unsteady flow did not converge in time step',I6,' at hour',F10.3,'.',/,"
        "'The last iteration changed the discharges by',ES10.3,' cfs (tolerance',ES9.2,')',/,"
        "'and the flow areas by',ES10.3,' ft2 (tolerance',ES9.2,'), the discharge most at station',I5,'.',/,"
        "'The run goes on from the last iterate.')";
    constexpr const char* NOT_CONVERGED_SI =
        "(/,'WARNING: the unsteady flow did not converge in time step',I6,' at hour',F10.3,'.',/,"
        "'The last iteration changed the discharges by',ES10.3,' cms (tolerance',ES9.2,')',/,"
        "'and the flow areas by',ES10.3,' m2 (tolerance',ES9.2,'), the discharge most at station',I5,'.',/,"
        "'The run goes on from the last iterate.')";
    const int station = std::clamp(face, 1, s.dims.NSEC);
    const std::string text = layout(metric ? NOT_CONVERGED_SI : NOT_CONVERGED_EN, net.ITLAST, hour, SQ * qf, tol * qf,
                                    SA * af, tol * af, station);
    report_both(s, text);
    if (net.NOCONV++ == 0) *s.console.out << '\n' << text << std::flush;
}

// Pieces a hydraulic step is cut into, at most, when the solver cannot finish it whole.
constexpr int MAX_PIECES = 16;

// Solves the hydraulic sub-step that starts at THOUR from PROPOLD into PROPNEW. A step the
// solver cannot finish is taken again as 2, 4, 8 and 16 shorter steps; when pieces of the
// shortest still do not converge, the step is reported once, by the piece whose last
// corrections were largest, and the run goes on from the last iterates. Returns the water
// that left the reach through its outlet face in the step, ft^3, as the scheme moves it.
double advance(ModelState& s, int iopt, const BoundaryTable& UP, const BoundaryTable& DN)
{
    auto& net = s.net;
    auto& w = net.work;
    const int out = net.NXC;
    const double th = net.THETA;
    const auto outflow = [&](double hours) {
        return hours * 3600.0 * (th * net.PROPNEW(out)(PROP_WHOLE).QP + (1.0 - th) * net.PROPOLD(out)(PROP_WHOLE).QP);
    };
    UNSTEADY_FLOW_MOD::UNSTEADY_FLOW(s, net.THOUR, net.DTH, 0.0, iopt, UP, DN);
    if (net.ISTOP == 0) return outflow(net.DTH);

    w.START = net.PROPOLD;
    double volume = 0.0;
    for (int pieces = 2; pieces <= MAX_PIECES; pieces *= 2) {
        const double dt = net.DTH / pieces;
        const bool last = pieces == MAX_PIECES;
        net.PROPNEW = w.START;
        volume = 0.0;
        bool done = true;
        double worst_hour = -1.0, SQ = 0.0, SA = 0.0;
        int station = 0;
        for (int p = 0; p < pieces && done; ++p) {
            net.PROPOLD = net.PROPNEW;
            const double hour = net.THOUR + p * dt;
            UNSTEADY_FLOW_MOD::UNSTEADY_FLOW(s, hour, dt, 0.0, iopt, UP, DN);
            volume += outflow(dt);
            if (net.ISTOP == 0) continue;
            if (!last) {
                done = false;
            } else if (net.ISTOP == 1) {
                if (w.SQ + w.SA > SQ + SA) {
                    worst_hour = hour + dt;
                    SQ = w.SQ;
                    SA = w.SA;
                    station = w.WORST;
                }
            } else if (net.ISTOP == 2) {
                ERR_SUB(s, "unsteady_flow", "could not update water surface, tt, xc =", -1, 2, hour + dt, w.WORST);
            } else {
                ERR_SUB(s, "unsteady_flow", "thompson solver failed, flag:", -1, 1, 2.0);
            }
        }
        if (worst_hour >= 0.0) warn_not_converged(s, worst_hour, SQ, SA, station);
        if (done) break;
    }
    net.PROPOLD = w.START;
    return volume;
}

} // namespace

namespace ZEPUNSTEADYVARIABLE_MOD {

void ZEPUNSTEADYVARIABLE(ModelState& s)
{
    auto& net = s.net;
    const auto& uns = s.uns;
    const auto& sedin = s.sedin;
    const int nsec = s.dims.NSEC;

    if (nsec < 2) ERR_SUB(s, "zepunsteadyvariable", "unsteady flow needs at least two sections", -1, 0);
    if (!uns.HAS_UT)
        ERR_SUB(s, "zepunsteadyvariable", "unsteady flow needs the boundary records UT, UB, DT and DB", -1, 0);

    net.NSTREAM = 1;
    net.NXC = nsec + net.NSTREAM;
    net.NSTRUCT = 0;
    net.GRAVU = GRAV_NETWORK;
    net.SQ2G = std::sqrt(2.0 * net.GRAVU);
    net.UCON = {MANNING_K, 0.0, 0.0, GAMMA_NETWORK};
    net.TOLH = 0.0001;
    net.MAXITH = 3000;
    // Near its solution the Newton iteration of a hydraulic step converges quadratically,
    // in a handful of passes; a step that needs more is taken again in shorter steps.
    net.NEWTON = 40;
    net.THETA = 1.0;
    sub_steps(s);

    const int nxc = net.NXC;
    net.XCUP.resize(1, 1);
    net.NXCS.resize(1, nxc - 1);
    net.STRNAME.resize(1, fixed_text("Routing Stream", 80));
    net.XCNET.resize(nxc);
    net.NPTS.resize(nxc, 0);
    net.YLLIM.resize(nxc, -NO_LIMIT);
    net.YRLIM.resize(nxc, NO_LIMIT);
    net.ZBLOW.resize(nxc, -NO_LIMIT);
    net.ZBHIGH.resize(nxc, NO_LIMIT);
    if (sedin.HAS_LM) {
        for (int k = 1; k <= std::min(nsec, sedin.CLOWER.size()); ++k) {
            net.ZBLOW(k) = sedin.CLOWER(k);
            net.ZBHIGH(k) = sedin.CUPPER(k);
        }
    }
    net.PROPNEW.resize(nxc);
    net.PROPOLD.resize(nxc);
    net.PROPSTEP.resize(nxc);
    net.IOPMODE = 0;
    net.VOLOUT = 0.0;
    net.ITLAST = 0;

    net.BCUP.resize(1);
    net.BCDN.resize(1);
    net.BCST.resize(1);
    net.BCUP(1) = input_table(s, uns.IBCUP, uns.TBCUP, uns.VBCUP, {}, "upstream end");
    net.BCDN(1) = input_table(s, uns.IBCDN, uns.TBCDN, uns.VBCDN, uns.WBCDN, "downstream end");

    // The stage of the initial steady solution: from record F1, replaced by the datum of
    // record D0 when one is given.
    net.F1V = uns.HAS_FL ? uns.F1V : -1.0;
    if (uns.IBCDN != 1) net.F1V = uns.DATUM;

    // The scheduled operation writes hourly entries 1..F1N+1 of both tables.
    if (uns.HAS_FL) {
        hourly_table(s, net.BCUP(1), uns.F1N, "upstream end");
        hourly_table(s, net.BCDN(1), uns.F1N, "downstream end");
    }
    net.RCONE = {1.0};
    net.RCPAR = {uns.RCA, uns.RCB, uns.RCH0};
}

} // namespace ZEPUNSTEADYVARIABLE_MOD

namespace ZEPUNSTEADY_MOD {

void CREATE_SECTIONS(ModelState& s)
{
    auto& net = s.net;
    auto& geo = s.geometry;
    const int nxc = net.NXC;
    for (int k = 1; k <= nxc; ++k) {
        NetSection& xc = net.XCNET(k);
        xc = NetSection{};
        xc.XCNAME = fixed_text("Routing XC", 20);
        xc.XSTA = k < nxc ? geo.STA(k) : 0.0;
    }
    for (int st = 1; st <= net.NSTREAM; ++st) {
        const int f = net.XCUP(st);
        const int l = f + net.NXCS(st) - 1;
        const auto x = [&](int k) { return net.XCNET(k).XSTA; };
        net.XCNET(f).DXC = net.XCNET(f).RLC = std::fabs(x(f + 1) - x(f)) / 2.0;
        for (int k = f + 1; k < l; ++k) {
            net.XCNET(k).DXC = std::fabs(x(k) - x(k - 1));
            net.XCNET(k).RLC = std::fabs(x(k + 1) - x(k - 1)) / 2.0;
        }
        net.XCNET(l).DXC = std::fabs(x(l) - x(l - 1));
        net.XCNET(l).RLC = net.XCNET(l).DXC / 2.0;
        for (int k = f; k <= l; ++k) {
            NetSection& xc = net.XCNET(k);
            if (xc.DXL < 1e-10) xc.DXL = xc.DXC;
            if (xc.DXR < 1e-10) xc.DXR = xc.DXC;
        }
        // Overbank reach lengths as the channel's: half the distances to the two neighbours.
        net.XCNET(f).RLL = net.XCNET(f + 1).DXL / 2.0;
        net.XCNET(f).RLR = net.XCNET(f + 1).DXR / 2.0;
        for (int k = f + 1; k < l; ++k) {
            net.XCNET(k).RLL = (net.XCNET(k).DXL + net.XCNET(k + 1).DXL) / 2.0;
            net.XCNET(k).RLR = (net.XCNET(k).DXR + net.XCNET(k + 1).DXR) / 2.0;
        }
        net.XCNET(l).RLL = net.XCNET(l).DXL / 2.0;
        net.XCNET(l).RLR = net.XCNET(l).DXR / 2.0;
    }
}

void COPY_SECTIONS(ModelState& s)
{
    auto& net = s.net;
    auto& geo = s.geometry;
    const int nxc = net.NXC;
    net.NPMAX = 1;
    for (int k = 1; k < nxc; ++k) {
        net.NPTS(k) = geo.NPOINTS(k);
        net.NPMAX = std::max(net.NPMAX, net.NPTS(k));
    }
    net.NPTS(nxc) = 0;
    for (Array2<double>* a : {&net.XPTU, &net.YPTU, &net.RPTU, &net.WPPT}) a->resize(nxc, net.NPMAX, 0.0);
    net.IBLK.resize(nxc, net.NPMAX, 0);
    for (int k = 1; k < nxc; ++k) {
        const int np = net.NPTS(k);
        const auto x = geo.XPT.row(k);
        const auto y = geo.YPT.row(k);
        const auto r = geo.RPT.row(k);
        // Network point j is point j+2 of the main model. The main model keeps on a point the
        // roughness of the segment that ends there, the network that of the segment that
        // starts there: network point j takes the roughness of main point j+3, so that every
        // segment has the same roughness in both models (the last point's entry, on the
        // right wall, is never used for a segment).
        for (int j = 1; j <= np; ++j) {
            net.XPTU(k, j) = x[j + 2];
            net.YPTU(k, j) = y[j + 2];
            net.RPTU(k, j) = r[j + 3];
        }
        net.XCNET(k).IPL = 1;
        net.XCNET(k).IPR = np;
    }
    net.XCNET(nxc).IPL = 1;
    net.XCNET(nxc).IPR = 0;
}

void OPERATION_SCHEDULE(ModelState& s)
{
    auto& net = s.net;
    const auto& u = s.uns;
    HourTable A{net.BCUP(1).V};
    HourTable B{net.BCDN(1).V};
    const int KUPA = steps(u.QAMX - u.QA0, u.DQAU, 1.0);
    const int KUPB = steps(u.QBMX - u.QB0, u.DQBU, 0.0);
    const int KDNA = steps(u.QAMX - u.QAEN, u.DQAD, 1.0);
    const int KDNB = steps(u.QBMX - u.QBEN, u.DQBD, 0.0);
    const int KPKA = steps(u.QAMX, u.DQAD, 0.0);
    const int KPKB = steps(u.QBMX, u.DQBD, 0.0);
    const double th = net.THOUR;
    const int T0 = whole(th);
    const int tend = whole(u.NHLD2 + u.NHLD1 + KUPB + th + 1.0);
    const int end = u.F1N;
    net.TEND = tend;
    // Runs n = first..last, leaving out the hours no table entry stands for.
    const int size = static_cast<int>(std::max(A.v.size(), B.v.size()));
    const auto hours = [&](int first, int last, const auto& f) {
        for (int n = std::max(first, 0); n <= std::min(last, size); ++n) f(n);
    };

    hours(T0, whole(KUPA + th), [&](int n) { A.set(n + 1, A.get(n) + u.DQAU); });
    hours(whole(KUPA + th + 1.0), tend - u.NHLD2, [&](int n) { A.set(n + 1, u.QAMX); });
    hours(T0, whole(KUPB + th), [&](int n) { B.set(n + 1, B.get(n) + u.DQBU); });
    hours(whole(KUPB + th + 1.0), tend, [&](int n) { B.set(n, u.QBMX); });

    const int a0 = tend - u.NHLD2 + 1;
    A.set(a0, KPKA * u.DQAD);
    hours(a0, a0 + KDNA, [&](int n) { A.set(n + 1, A.get(n) - u.DQAD); });
    hours(a0 + KDNA + 1, end, [&](int n) { A.set(n + 1, u.QAEN); });

    B.set(tend + 1, KPKB * u.DQBD);
    hours(tend + 1, tend + KDNB + 1, [&](int n) { B.set(n + 1, B.get(n) - u.DQBD); });
    hours(tend + KDNB + 2, end, [&](int n) { B.set(n, u.QBEN); });

    net.RCONE = {1.0};
    net.RCPAR = {u.RCA, u.RCB, u.RCH0};
}

void HAND_BACK(ModelState& s)
{
    auto& net = s.net;
    auto& geo = s.geometry;
    auto& hyd = s.hyd;
    const int nsec = s.dims.NSEC;
    // Lowest and highest points and the main-channel roughness of the present points.
    WSELIMT(s, nsec);
    for (int I = 1; I <= nsec; ++I) {
        const SecProp& w = net.PROPNEW(I)(PROP_WHOLE);
        hyd.WSEL(I) = w.WSP;
        double area = 0.0, hrad = 0.0, depth = 0.0, conv = 0.0;
        GEOMTRY(s, I, area, hrad, depth, conv, hyd.WSEL(I));
        hyd.AREA(I) = area;
        hyd.HRAD(I) = hrad;
        hyd.CONV(I) = conv;
        hyd.QSEC(I) = w.QP;
        hyd.ALPHA(I) = w.ALFP > 0.0 ? w.ALFP : 1.0;
        hyd.FROUDE(I) = depth > 0.0 && area > 0.0 ? hyd.QSEC(I) / (std::sqrt(depth * net.GRAVU / hyd.ALPHA(I)) * area) : 0.0;
        const double v = area > 0.0 ? hyd.QSEC(I) / area : 0.0;
        hyd.EGL(I) = hyd.WSEL(I) + hyd.ALPHA(I) * v * v / (2.0 * net.GRAVU);
        const auto y = geo.YPT.row(I);
        double low = y[3];
        for (int j = 4; j <= geo.NPOINTS(I) + 2; ++j) low = std::min(low, y[j]);
        geo.THALWEG(I) = low;
    }
    hyd.FROUDE(nsec + 1) = hyd.FROUDE(nsec);
}

namespace {

// The unsteady-flow tables of the report.
void report(ModelState& s)
{
    auto& net = s.net;
    auto& geo = s.geometry;
    auto& hyd = s.hyd;
    auto& out = s.files.out;
    const bool metric = s.opts.METRIC;
    const double lf = metric ? FT_TO_M : 1.0;
    const double qf = metric ? CFS_TO_CMS : 1.0;
    const double af = metric ? FT2_TO_M2 : 1.0;
    const int nsec = s.dims.NSEC;
    constexpr const char* SKIP = "(/)";
    if (net.F1V >= 0.0) {
        out.put(layout(SKIP));
        constexpr const char* VOLUME_SI =
            "(/,80('*'),/,80('*'),/,3X,'ACCUMULATED WATER THAT EXITED THE REACH (m^3)',ES12.5)";
        constexpr const char* VOLUME_EN =
            "(/,80('*'),/,80('*'),/,3X,'ACCUMULATED WATER THAT EXITED THE REACH (ft^3)',ES12.5)";
        out.put(layout(metric ? VOLUME_SI : VOLUME_EN, net.VOLOUT * qf));
    }
    out.put(layout(SKIP));
    constexpr const char* FLOW_HEAD_SI = "('STA#  STATION(m)    Flow rate in C.M.S',/,34('*'))";
    constexpr const char* FLOW_HEAD_EN = "('STA#  STATION(ft)   Flow rate in C.F.S',/,34('*'))";
    out.put(layout(metric ? FLOW_HEAD_SI : FLOW_HEAD_EN));
    constexpr const char* FLOW_ROW = "(I3,ES15.4,ES15.4)";
    for (int I = 1; I <= nsec; ++I) out.put(layout(FLOW_ROW, I, geo.STA(I) * lf, hyd.QSEC(I) * qf));
    out.put(layout(SKIP));
    constexpr const char* TABLE_HEAD_SI =
        "('STA.  STATION   WATER SURFACE   FLOW AREA  FLOW VELCTY','  ENERGY GRADE    FROUDE',/,'  #     (m)     "
        "ELEVATION (m)    ',' (m^2)       (m/s)     LINE ELEV (m)   NUMBER',/,80('*'))";
    constexpr const char* TABLE_HEAD_EN =
        "('STA.  STATION   WATER SURFACE   FLOW AREA  FLOW VELCTY','  ENERGY GRADE    FROUDE',/,'  #    (ft)     "
        "ELEVATION(ft)    ','(ft^2)      (ft/s)     LINE ELEV(ft)   NUMBER',/,80('*'))";
    out.put(layout(metric ? TABLE_HEAD_SI : TABLE_HEAD_EN));
    constexpr const char* TABLE_ROW = "(I3,ES12.4,5(1X,ES12.5))";
    for (int I = 1; I <= nsec; ++I) {
        const double v = hyd.AREA(I) > 0.0 ? hyd.QSEC(I) / hyd.AREA(I) : 0.0;
        out.put(layout(TABLE_ROW, I, geo.STA(I) * lf, hyd.WSEL(I) * lf, hyd.AREA(I) * af, v * lf, hyd.EGL(I) * lf,
                       hyd.FROUDE(I)));
    }
}

// Keeps, or brings back for a repeated pass, what a model step changes in the network.
void save_step(Network& net)
{
    net.PROPSTEP = net.PROPNEW;
    net.VOLSTEP = net.VOLOUT;
    net.IOPSTEP = net.IOPMODE;
    net.TENDSTEP = net.TEND;
    net.UPSTEP = net.BCUP(1);
    net.DNSTEP = net.BCDN(1);
}

void restore_step(Network& net)
{
    net.PROPNEW = net.PROPSTEP;
    net.VOLOUT = net.VOLSTEP;
    net.IOPMODE = net.IOPSTEP;
    net.TEND = net.TENDSTEP;
    net.BCUP(1) = net.UPSTEP;
    net.BCDN(1) = net.DNSTEP;
}

} // namespace

void ZEPUNSTEADY(ModelState& s, int ITIME)
{
    auto& net = s.net;
    const auto& u = s.uns;
    const int nxc = net.NXC;
    const int iopt = s.opts.IUNSTEADY;
    const double step_hours = net.DTH * net.NSUBH;

    COPY_SECTIONS(s);
    if (ITIME == net.ITLAST) {
        // The step again from its start, over the bed as it has moved since: the saved
        // stages and discharges on the present sections.
        restore_step(net);
        for (int k = 1; k < nxc; ++k) section_at(s, k, net.PROPNEW(k)(PROP_WHOLE).WSP, net.PROPNEW(k));
        keep_films(s);
    } else {
        const bool first = net.ITLAST == 0;
        net.ITLAST = ITIME;
        if (first) {
            CREATE_SECTIONS(s);
            net.THOUR = 0.0;
            if (net.F1V < 0.0) {
                STEADY_FLOW(s, net.THOUR, net.BCUP(1), net.BCDN(1));
            } else {
                net.VOLOUT = 0.0;
                BoundaryTable& st = net.BCST(1);
                st.type = 1;
                st.T = net.BCUP(1).T;
                st.V.assign(st.T.size(), net.F1V);
                STEADY_FLOW(s, net.THOUR, net.BCUP(1), st);
            }
        } else {
            // The bed may have moved since the last step: the properties at the stages reached.
            for (int k = 1; k < nxc; ++k) section_at(s, k, net.PROPNEW(k)(PROP_WHOLE).WSP, net.PROPNEW(k));
        }
        keep_films(s);
        save_step(net);
    }

    const BoundaryTable rating{9, {net.RCONE.begin(), net.RCONE.end()}, {net.RCPAR.begin(), net.RCPAR.end()}, {}};
    const auto rating_now = [&]() {
        return rating_discharge(u.RCA, u.RCB, u.RCH0, net.PROPNEW(nxc - 1)(PROP_WHOLE).WSP);
    };
    // Downstream series of the operation at hour n - 1.
    const auto B_at = [&](int n) {
        const auto& v = net.BCDN(1).V;
        return n >= 1 && n <= static_cast<int>(v.size()) ? v[static_cast<std::size_t>(n - 1)] : 0.0;
    };
    for (int m = 1; m <= net.NSUBH; ++m) {
        net.PROPOLD = net.PROPNEW;
        net.THOUR = (m - 1) * net.DTH + (ITIME - 1) * step_hours;
        double volume = 0.0;
        if (net.IOPMODE == 0) {
            volume = advance(s, iopt, net.BCUP(1), net.BCDN(1));
            if (u.HAS_FL) {
                net.TEND = u.F1N;
                const double QD = net.PROPNEW(nxc)(PROP_WHOLE).QP;
                const bool starts = u.FLN >= 1 ? net.THOUR == u.FLN + 1 : QD >= rating_now();
                if (starts) {
                    net.IOPMODE = -1;
                    OPERATION_SCHEDULE(s);
                }
            }
        }
        if (u.HAS_FL) {
            const long hour = std::lround(net.THOUR);
            if (net.THOUR > 0.0 && u.FLN >= 1 && B_at(static_cast<int>(hour)) <= rating_now()) net.IOPMODE = 0;
            if (net.IOPMODE == -1) volume = advance(s, iopt, net.BCUP(1), rating);
            if (net.THOUR >= net.TEND) net.IOPMODE = 0;
            if (net.THOUR > 0.0 && net.THOUR > net.TEND - u.NHLD2 - 5 && B_at(static_cast<int>(hour)) >= rating_now())
                net.IOPMODE = -1;
        }
        // Water that left the reach through its downstream face, as the scheme moved it.
        net.VOLOUT += volume;
    }

    HAND_BACK(s);
    if (s.run.IPRINT >= 0) report(s);
}

} // namespace ZEPUNSTEADY_MOD

} // namespace torven
